// The fields of one character on every screen of the system (yes/no answers, command letters, numbered
// choices, one-digit counts), driven through the screens by keystrokes: two answers typed one after the
// other, then RETURN. The last one typed is the answer taken; the first would have led elsewhere.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "labels/print_format.h"
#include "labels/report_definition.h"
#include "reports/report_test_fixture.h"
#include "storage/library_file.h"
#include "testing/test_list.h"
#include "testing/test_names.h"

namespace rd {
namespace {

// Declared ahead because the two types need each other: a case's check takes the fixture by
// reference, and the fixture takes the case as its test parameter.
class OneCharacterAnswerTest;

// One row of kAnswers. The test types to_prompt, answers, RETURN and after as one script, then
// calls check on the state the run left.
struct OneCharacterAnswer {
  const char* where;
  // Must end exactly at the prompt: its keys are counted to find the screen the prompt stood on,
  // so one key too many or too few compares the wrong screens.
  std::string to_prompt;  // the keys from the start of the run to the prompt
  // Plain characters only, no {RET}: its length is used as the number of keys typed, and its last
  // character is the one the field must show.
  std::string answers;    // typed at the prompt, one after another; RETURN follows
  // Empty when the answer shows at once; otherwise the keys that get the value stored, so that
  // check can read it back from the files.
  std::string after;      // the keys after that RETURN
  // A plain function pointer, so the lambdas in the table capture nothing and reach the run only
  // through the fixture's public helpers.
  void (*check)(OneCharacterAnswerTest&);
  // Below zero, no ESC is pressed. ESC is kept out of to_prompt because it is given to a poll and
  // must not count among the script's keys.
  int escape_at_poll = -1;  // ESC pressed while the report run prints, after this many polls
};

void PrintTo(const OneCharacterAnswer& c, std::ostream* os) { *os << c.where; }

// Members filed under Last name, Notes and State; the print format LABELS and the report JUNE stored.
class OneCharacterAnswerTest : public ReportTest, public ::testing::WithParamInterface<OneCharacterAnswer> {
 protected:
  // Every case starts from the same three records. Baker has a neighbour on either side in name
  // order, so Forward from it shows Clark, and the counts the cases expect (2 after a delete, 4
  // after an add) all start from 3.
  void SetUp() override {
    ListSpec spec = report_list();
    // Room beyond the three records below, since some cases add a fourth (Zed by Update File, Dunn
    // by Combine Files).
    spec.reserved = 10;
    members_.emplace(system.files(), spec);
    members_->create();
    members_->add({"Adams", "Al", "Athens", "GA", "30601", ""});
    members_->add({"Baker", "Bo", "Boston", "MA", "02101", ""});
    members_->add({"Clark", "Cy", "Chicago", "IL", "60601", ""});
    store_format("LABELS");
    store_report(new_report("JUNE"));
    // The source list for Combine Files. With one item there is one correspondence to answer, and
    // with one record a completed copy raises the count of MEMBERS from 3 to 4.
    ListSpec add;
    add.name = "ADD";
    add.items = {{"Last name", 15}};
    TestList add_list(system.files(), add);
    add_list.create();
    add_list.add({"Dunn"});
    // Fixes the free space of drive C at 354 units of 1024 bytes, 362,496 bytes in all.
    system.disk().set_free_space('C', 354, 1024);
  }

 public:
  // Element 3 of the data header is the count of records in use: 3 after SetUp, so an unchanged 3
  // shows that a refused add, delete or copy did nothing.
  int used() { return members_->header()[3]; }
  bool exists(const std::string& name) { return std::filesystem::exists(system.drive_c() / name); }
  // Looks the report up in the library when called, so a check sees what the run stored. No value
  // means that no report has the name, which is what the delete cases expect. The name is padded
  // before the search, and the test is on the optional itself, so slot 0 would count as found.
  std::optional<ReportDefinition> report(const std::string& name) {
    LibraryFile lib = library();
    const std::optional<int> slot = FindReport(lib, padded(name));
    if (!slot) return std::nullopt;
    return LoadReport(lib, *slot, members_->block().item_count);
  }
  // As report() does for reports: finds the padded name and loads its slot, or gives no value when
  // the format is gone.
  std::optional<PrintFormat> format(const std::string& name) {
    LibraryFile lib = library();
    const std::optional<int> slot = FindFormat(lib, padded(name));
    if (!slot) return std::nullopt;
    return LoadFormat(lib, *slot);
  }
  // Finds the record through the first index by comparing keys in the form the list itself makes
  // them, not the bare name. A name that is not there fails the test and gives -1, which no case
  // expects.
  int16_t copies_of(const std::string& last_name) {
    for (const IndexEntryRead& entry : members_->entries(1)) {
      if (entry.key == members_->key(1, last_name)) return members_->record(entry.record).copies;
    }
    ADD_FAILURE() << last_name << " is not in the list";
    return -1;
  }
  // Tells which field is being asked when the screen's text alone would not: after a "no", the
  // cursor must be back on the first field of the form. The screen is dumped on a mismatch.
  void expect_cursor(int row, int column) {
    EXPECT_EQ(system.screen().cursor_row, row) << system.screen().dump();
    EXPECT_EQ(system.screen().cursor_column, column) << system.screen().dump();
  }
  std::string row(int r) { return system.row(r); }
  bool shows(const std::string& text) { return system.screen_shows(text); }
  /// The count of the totals line that ends a report run.
  int records_matched() {
    // The count stands in the four characters from offset 4 of row 23; stoi skips the blanks
    // before a short number, so "   3" gives 3.
    EXPECT_TRUE(row(23).find("Records matched profile.") != std::string::npos) << system.screen().dump();
    return std::stoi(row(23).substr(4, 4));
  }
  // Tells whether the run ever started the program, whatever screen it ended on.
  bool ran(const std::string& program) {
    for (const std::string& name : system.programs_run()) {
      if (name == program) return true;
    }
    return false;
  }

 private:
  // Optional because the list is built in SetUp, once its spec is filled in. The helpers above
  // rely on it being set there.
  std::optional<TestList> members_;
};

// The strings from here on are initialised in the order they are written, and kAnswers is built
// from them, so each must stay above whatever uses it.
const std::string kUpdate = "UF{RET}MEMBERS{RET}";  // then the index choice
// The first RETURN passes the index choice with nothing typed, which leaves the search on Last
// name; Baker is then the key searched for.
const std::string kAtBaker = kUpdate + "{RET}Baker{RET}";
// Zed is not among the stored names, so the program asks whether to add it, and Y opens the new
// record.
const std::string kNewZed = kUpdate + "{RET}Zed{RET}Y{RET}";  // the new record's screen
// RETURN through the record screen: the key item, the copies and items 2 to 6.
const std::string kThroughRecord = "{RET}{RET}{RET}{RET}{RET}{RET}{RET}";

// Gives an empty string for 0, so a form's first field needs no special case. For a new list,
// returns(26) passes thirteen blank items, two fields each (name and length).
std::string returns(int n) {
  std::string keys;
  for (int i = 0; i < n; ++i) keys += "{RET}";
  return keys;
}

// Define File of a new list: the title, one item, the other thirteen left blank.
const std::string kNewItems = "DF{RET}NEW{RET}Club{RET}Name{RET}10{RET}" + returns(26);
// Used with the two helpers below, whose counts must add up to the seven fields of the
// description. For "lines long", 2 RETURNs come before the answer, its own RETURN makes 3, and
// saved_after_field(3) gives the other 4.
const std::string kFormats = "SF{RET}MEMBERS{RET}DP{RET}";
// The description of LABELS asked: RETURN over `before` of its seven fields to the one answered.
std::string to_description_field(int before) { return kFormats + "LABELS{RET}F{RET}" + returns(before); }
// The rest of the description, accepted, and the format saved.
std::string saved_after_field(int field) { return returns(7 - field) + "Y{RET}S{RET}"; }
// The form helpers below follow the same sum with twelve fields: for "sort direction", 4 before,
// the answer's own RETURN, then returns(7).
const std::string kReports = "SF{RET}MEMBERS{RET}PR{RET}";
// The options form of JUNE asked: RETURN over `before` of its twelve fields.
std::string to_form_field(int before) { return kReports + "JUNE{RET}N{RET}" + returns(before); }
// The rest of the form, the options and the profile accepted: JUNE is stored and run.
std::string stored_after_form_field(int field) { return returns(12 - field) + "Y{RET}Y{RET}"; }
// Y accepts the stored options unchanged, which leaves the run at the acceptance of the profile;
// one more Y there starts the report.
const std::string kProfileOfJune = kReports + "JUNE{RET}Y{RET}";
const std::string kCombine = "CF{RET}ADD{RET}MEMBERS{RET}{RET}";  // the one item of ADD goes to item 1

// clang-format off
const OneCharacterAnswer kAnswers[] = {
    // Update File.
    {"index choice", kUpdate, "13", "",
     [](OneCharacterAnswerTest& t) { EXPECT_TRUE(t.row(5).starts_with("State:")) << t.row(5); }},
    {"not found, add: no", kUpdate + "{RET}Zed{RET}", "YN", "",
     [](OneCharacterAnswerTest& t) {
       // Row 5 asks for a name again with nothing in it, and row 8, where the new record's first
       // item would stand, is blank.
       EXPECT_EQ(t.row(5), "Last name:");
       EXPECT_EQ(t.row(8), "");
     }},
    {"not found, add: yes", kUpdate + "{RET}Zed{RET}", "NY", "",
     [](OneCharacterAnswerTest& t) { EXPECT_TRUE(t.row(8).starts_with("Last name.: Zed")) << t.row(8); }},
    {"record command: forward", kAtBaker, "DF", "",
     [](OneCharacterAnswerTest& t) { EXPECT_TRUE(t.row(8).starts_with("Last name.: Clark")) << t.row(8); }},
    {"record command: delete", kAtBaker, "FD", "",
     [](OneCharacterAnswerTest& t) { EXPECT_TRUE(t.row(23).starts_with("Delete (Y/N)?")) << t.row(23); }},
    {"delete record: no keeps it", kAtBaker + "D{RET}", "YN", "",
     [](OneCharacterAnswerTest& t) { EXPECT_EQ(t.used(), 3); }},
    {"delete record: yes deletes it", kAtBaker + "D{RET}", "NY", "",
     [](OneCharacterAnswerTest& t) { EXPECT_EQ(t.used(), 2); }},
    {"accept new record: no edits it again", kNewZed + kThroughRecord, "YN", "",
     [](OneCharacterAnswerTest& t) {
       // Nothing is stored yet, and editing starts over at the key item: "Last name.: " takes 12
       // characters, so its field begins at column 13.
       EXPECT_EQ(t.used(), 3);
       t.expect_cursor(8, 13);
     }},
    {"accept new record: yes adds it", kNewZed + kThroughRecord, "NY", "",
     [](OneCharacterAnswerTest& t) { EXPECT_EQ(t.used(), 4); }},
    {"copies of a record", kNewZed + "{RET}", "23", returns(5) + "Y{RET}",
     [](OneCharacterAnswerTest& t) { EXPECT_EQ(t.copies_of("Zed"), 3); }},

    // Define File.
    {"accept items: no edits them again", kNewItems, "YN", "",
     [](OneCharacterAnswerTest& t) { t.expect_cursor(5, 8); }},
    {"accept items: yes asks the indexes", kNewItems, "NY", "",
     [](OneCharacterAnswerTest& t) { t.expect_cursor(19, 35); }},
    {"accept indexes: no edits them again", kNewItems + "Y{RET}" + returns(3), "YN", "",
     [](OneCharacterAnswerTest& t) { t.expect_cursor(19, 35); }},
    {"accept indexes: yes asks the room", kNewItems + "Y{RET}" + returns(3), "NY", "",
     [](OneCharacterAnswerTest& t) { EXPECT_TRUE(t.row(24).starts_with("Reserve space for")) << t.row(24); }},
    {"existing file action", "DF{RET}MEMBERS{RET}", "24", "",
     [](OneCharacterAnswerTest& t) {
       // Had the 2 typed first been taken, the delete question would be up instead of the menu.
       EXPECT_TRUE(t.shows("Enter selection:"));
       EXPECT_TRUE(t.exists("MEMBERS.QSB"));
     }},
    {"delete file: no keeps it", "DF{RET}MEMBERS{RET}2{RET}", "YN", "",
     [](OneCharacterAnswerTest& t) { EXPECT_TRUE(t.exists("MEMBERS.QSB")); }},
    {"delete file: yes deletes it", "DF{RET}MEMBERS{RET}2{RET}", "NY", "",
     [](OneCharacterAnswerTest& t) {
       // Both files of the list must go, the library and the data file.
       EXPECT_FALSE(t.exists("MEMBERS.QSB"));
       EXPECT_FALSE(t.exists("MEMBERS.DAT"));
     }},

    // Define Print Formats.
    {"new format: no", kFormats + "NEWONE{RET}", "YN", "",
     [](OneCharacterAnswerTest& t) { t.expect_cursor(4, 9); }},
    {"new format: yes describes it", kFormats + "NEWONE{RET}", "NY", "",
     [](OneCharacterAnswerTest& t) { t.expect_cursor(6, 13); }},
    {"format command: description", kFormats + "LABELS{RET}", "DF", "",
     [](OneCharacterAnswerTest& t) { t.expect_cursor(6, 13); }},
    {"format command: delete", kFormats + "LABELS{RET}", "FD", "",
     [](OneCharacterAnswerTest& t) { EXPECT_TRUE(t.row(24).starts_with("Delete (Y/N)?")) << t.row(24); }},
    {"delete format: no keeps it", kFormats + "LABELS{RET}D{RET}", "YN", "",
     [](OneCharacterAnswerTest& t) { EXPECT_TRUE(t.format("LABELS").has_value()); }},
    {"delete format: yes deletes it", kFormats + "LABELS{RET}D{RET}", "NY", "",
     [](OneCharacterAnswerTest& t) { EXPECT_FALSE(t.format("LABELS").has_value()); }},
    {"records across", to_description_field(0), "21", saved_after_field(1),
     [](OneCharacterAnswerTest& t) { EXPECT_EQ(t.format("LABELS")->records_across, 1); }},
    {"lines long", to_description_field(2), "45", saved_after_field(3),
     [](OneCharacterAnswerTest& t) { EXPECT_EQ(t.format("LABELS")->label_lines, 5); }},
    {"lines between records", to_description_field(3), "32", saved_after_field(4),
     [](OneCharacterAnswerTest& t) { EXPECT_EQ(t.format("LABELS")->skip_lines, 2); }},
    {"characters between records", to_description_field(4), "31", saved_after_field(5),
     [](OneCharacterAnswerTest& t) { EXPECT_EQ(t.format("LABELS")->between_chars, 1); }},
    {"extra lines", to_description_field(5), "12", "3" + saved_after_field(6),
     [](OneCharacterAnswerTest& t) {
       // The 3 that opens this case's after string goes into the seventh field, so the two values
       // show that each answer reached its own field.
       EXPECT_EQ(t.format("LABELS")->extra_lines, 2);
       EXPECT_EQ(t.format("LABELS")->extra_every, 3);
     }},
    {"accept description: no edits it again", to_description_field(7), "YN", "",
     [](OneCharacterAnswerTest& t) { t.expect_cursor(6, 13); }},
    {"accept description: yes asks the command", to_description_field(7), "NY", "",
     [](OneCharacterAnswerTest& t) { EXPECT_EQ(t.row(24), "    Selection:"); }},

    // Produce Report: the report name, the options and their acceptance.
    {"new procedure: no", kReports + "NEW{RET}", "YN", "",
     [](OneCharacterAnswerTest& t) { t.expect_cursor(4, 10); }},
    {"new procedure: yes asks its options", kReports + "NEW{RET}", "NY", "",
     [](OneCharacterAnswerTest& t) { t.expect_cursor(6, 32); }},
    {"sort direction", to_form_field(4), "AD", stored_after_form_field(5),
     [](OneCharacterAnswerTest& t) { EXPECT_EQ(t.report("JUNE")->sort_direction, "D"); }},
    {"output device", to_form_field(5), "DC", stored_after_form_field(6),
     [](OneCharacterAnswerTest& t) { EXPECT_EQ(t.report("JUNE")->device_letter, "C"); }},
    {"continuous forms", to_form_field(7), "YN", stored_after_form_field(8),
     [](OneCharacterAnswerTest& t) { EXPECT_EQ(t.report("JUNE")->continuous_forms, kNo); }},
    {"compress blank lines", to_form_field(8), "YN", stored_after_form_field(9),
     [](OneCharacterAnswerTest& t) { EXPECT_EQ(t.report("JUNE")->compress_lines, kNo); }},
    {"compress blank spaces", to_form_field(9), "NY", stored_after_form_field(10),
     [](OneCharacterAnswerTest& t) { EXPECT_EQ(t.report("JUNE")->compress_spaces, kYes); }},
    {"copies per record", to_form_field(11), "23", stored_after_form_field(12),
     [](OneCharacterAnswerTest& t) { EXPECT_EQ(t.report("JUNE")->copies, 3); }},
    {"accept options: no asks them", kReports + "JUNE{RET}", "DN", "",
     [](OneCharacterAnswerTest& t) { t.expect_cursor(6, 32); }},
    {"accept options: delete asks", kReports + "JUNE{RET}", "ND", "",
     [](OneCharacterAnswerTest& t) { EXPECT_TRUE(t.row(20).starts_with("Delete (Y/N)?")) << t.row(20); }},
    {"accept options: yes shows the profile", kReports + "JUNE{RET}", "NY", "",
     [](OneCharacterAnswerTest& t) { EXPECT_EQ(t.row(5), "Profile: Include all records"); }},
    {"delete report at the options: no keeps it", kReports + "JUNE{RET}D{RET}", "YN", "",
     [](OneCharacterAnswerTest& t) { EXPECT_TRUE(t.report("JUNE").has_value()); }},
    {"delete report at the options: yes deletes it", kReports + "JUNE{RET}D{RET}", "NY", "",
     [](OneCharacterAnswerTest& t) { EXPECT_FALSE(t.report("JUNE").has_value()); }},

    // Produce Report: the selection profile.
    {"comparison", kProfileOfJune + "N{RET}4{RET}", "12", "GA{RET}5{RET}",
     [](OneCharacterAnswerTest& t) { EXPECT_EQ(t.row(6), "  State equals GA"); }},
    {"conjunction", kProfileOfJune + "N{RET}4{RET}2{RET}GA{RET}", "15", "",
     [](OneCharacterAnswerTest& t) { EXPECT_TRUE(t.row(20).starts_with("Accept (Y/N)?")) << t.row(20); }},
    {"accept profile: no enters it", kProfileOfJune, "YN", "",
     [](OneCharacterAnswerTest& t) {
       // The Y typed first would have run the report, so besides the item prompt the check makes
       // sure that RDPRX was not started.
       EXPECT_TRUE(t.row(20).starts_with("Item:")) << t.row(20);
       EXPECT_FALSE(t.ran("RDPRX"));
     }},
    {"accept profile: yes runs the report", kProfileOfJune, "DY", "",
     [](OneCharacterAnswerTest& t) { EXPECT_TRUE(t.ran("RDPRX")); }},
    {"delete report at the profile: no keeps it", kProfileOfJune + "D{RET}", "YN", "",
     [](OneCharacterAnswerTest& t) { EXPECT_TRUE(t.report("JUNE").has_value()); }},
    {"delete report at the profile: yes deletes it", kProfileOfJune + "D{RET}", "NY", "",
     [](OneCharacterAnswerTest& t) { EXPECT_FALSE(t.report("JUNE").has_value()); }},

    // The report run: ESC while it prints asks whether to cancel.
    {"cancel the run: no goes on", kProfileOfJune + "Y{RET}", "YN", "",
     [](OneCharacterAnswerTest& t) { EXPECT_EQ(t.records_matched(), 3); },
     0},
    {"cancel the run: yes ends it", kProfileOfJune + "Y{RET}", "NY", "",
     [](OneCharacterAnswerTest& t) { EXPECT_EQ(t.records_matched(), 0); },
     0},

    // Combine Files.
    {"accept correspondence: no asks it again", kCombine, "YN", "",
     [](OneCharacterAnswerTest& t) {
       // Dunn was not copied, and the cursor is back on the correspondence field.
       EXPECT_EQ(t.used(), 3);
       t.expect_cursor(7, 28);
     }},
    {"accept correspondence: yes copies", kCombine, "NY", "",
     [](OneCharacterAnswerTest& t) { EXPECT_EQ(t.used(), 4); }},
};
// clang-format on

TEST_P(OneCharacterAnswerTest, TakesTheLastAnswerTyped) {
  const OneCharacterAnswer& c = GetParam();
  // Set before the run starts, because the key is delivered while the report polls for it.
  if (c.escape_at_poll >= 0) system.terminal().press_while_polling("{ESC}", c.escape_at_poll);
  system.type(c.to_prompt + c.answers + "{RET}" + c.after);
  // The run stops when the keys are used up, so the screen and files that check reads are those
  // left by the last key.
  system.run_until_script_ends();
  // Called before the cursor checks, so a case that took the wrong turn still reports its own
  // mismatch even when the ASSERT below ends the test.
  c.check(*this);

  // At the prompt and after each answer typed, the cursor stands on the answer's field.
  const size_t at_prompt = ScriptedTerminal::parse(c.to_prompt).size();
  // waits[n] is taken as the screen after n keys. A token such as {RET} counts as one key, so
  // kUpdate has 11 (U, F, RETURN, seven letters, RETURN): waits[11] shows the prompt, waits[12]
  // and waits[13] the screens after the two answers.
  const auto& waits = system.terminal().screens_at_waits();
  // Must be an ASSERT: the highest index read below is at_prompt plus the number of answers, so
  // with 11 and 2 there must be at least 14 screens.
  ASSERT_GT(waits.size(), at_prompt + c.answers.size()) << "the script was not typed that far";
  const VirtualScreen& asked = waits[at_prompt];
  // A cursor that stays put after each answer is what makes the next one overwrite it; had it
  // moved on, the second character would have landed outside the field.
  for (size_t k = 1; k <= c.answers.size(); ++k) {
    const VirtualScreen& typed = waits[at_prompt + k];
    EXPECT_EQ(typed.cursor_row, asked.cursor_row) << "after answer " << k;
    EXPECT_EQ(typed.cursor_column, asked.cursor_column) << "after answer " << k;
  }
  // The screen after the last answer but before RETURN. The cursor still stands on the field, so
  // the cell under it holds the answer; the cast gives the character the type of a screen cell's
  // byte.
  const VirtualScreen& last = waits[at_prompt + c.answers.size()];
  EXPECT_EQ(last.at(last.cursor_row, last.cursor_column).character, static_cast<uint8_t>(c.answers.back()))
      << "the field shows the last answer";
}

// Tests are named from where, and GoogleTest needs different names within a suite, so each new
// case needs a text of its own.
INSTANTIATE_TEST_SUITE_P(EveryScreen, OneCharacterAnswerTest, ::testing::ValuesIn(kAnswers),
                         NameBy<&OneCharacterAnswer::where>());

}  // namespace
}  // namespace rd
