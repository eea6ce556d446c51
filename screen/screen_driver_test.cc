/*
 * Runs the screen driver against a scripted terminal and checks the status, the caller's
 * variables, the bells and the screens as they stood at the waits for a key. DriverTest turns a
 * vector of variant values into references, so what the driver stores can be read back from the
 * same vector. Many groups pair a table of cases with one parameterised test; keys or pastes are
 * queued before show(), because an input screen takes them from the script while the call runs.
 * The progress tests use their own fixture, with a clock that the tests advance.
 */
#include "screen/screen_driver.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "screen/terminal_configuration.h"
#include "testing/fake_clock.h"
#include "testing/scripted_terminal.h"
#include "testing/test_names.h"

namespace rd {
namespace {

using Value = std::variant<std::string, int16_t, float>;

// Gives a reference into the variant, so the variant must stay in place and keep its alternative
// while the result is used. Text and integer are tried first; a float is what remains, and
// std::get would throw for another type.
ScreenValue refer(Value& value) {
  if (auto* text = std::get_if<std::string>(&value)) return ScreenValue(*text);
  if (auto* integer = std::get_if<int16_t>(&value)) return ScreenValue(*integer);
  return ScreenValue(std::get<float>(value));
}

class DriverTest : public ::testing::Test {
 protected:
  /// Shows the run with references to `values`; `count` -1 stands for all of them.
  void show(const std::vector<std::string>& texts, std::vector<Value>& values, int count = -1) {
    // These hold the addresses of the elements of values, so an edit made by the driver appears
    // there and the vector must not grow before show_screen returns.
    std::vector<ScreenValue> refs;
    for (Value& value : values) refs.push_back(refer(value));
    const int16_t n = static_cast<int16_t>(count < 0 ? values.size() : count);
    driver.show_screen(TextRun(std::span<const std::string>(texts)), status, refs, n);
  }
  void show(const std::vector<std::string>& texts) {
    std::vector<Value> none;
    show(texts, none);
  }
  std::string cells(int row, int column, int length) const {
    // Columns count from 1 and string positions from 0: cells(1, 78, 3) takes positions 77 to 79,
    // the last three columns.
    return terminal.screen().row_text(row).substr(column - 1, length);
  }
  std::string row(int row) const {
    // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole text is
    // erased and the result is empty.
    std::string text = terminal.screen().row_text(row);
    return text.erase(text.find_last_not_of(' ') + 1);
  }

  // Declared before the driver, which binds a reference to it and must be built after it and
  // destroyed before it.
  ScriptedTerminal terminal;
  ScreenDriver driver{terminal};
  // The driver's statuses are 0, 1 and 2, so -9 shows that a call set none.
  int16_t status = -9;
};

// ---- Values on display ------------------------------------------------------------------------------

struct DisplayCase {
  const char* comment;
  std::string list;  // a field list at row 1, column 1
  Value value;
  // A # is background that must survive next to the field, so " 5#" proves that the field is two
  // cells wide.
  std::string shown;  // the cells from `column` on
  int column = 1;
};

// The width decides the form of a number: 12.345 in five cells keeps two decimals and is rounded
// to 12.35, 12.0 loses its decimals and becomes 12 with three blanks before it, and 123 in two
// cells turns into asterisks. A yes/no field covers one cell even with length 05, and a field at
// column 78 with length 05 keeps the three cells up to column 80.
const DisplayCase kDisplayCases[] = {
    {"text padded to the field", "<A010105!", std::string("ab"), "ab   "},
    {"text cut to the field", "<A010103!", std::string("abcdef"), "abc#"},
    {"text of length 00 takes the variable's length", "<A010100!", std::string("MAIL"), "MAIL#"},
    {"a value is never read as markup", "<A010108!", std::string("[B]<x>[C"), "[B]<x>[C"},
    {"integer right-aligned", "<N010102!", int16_t{5}, " 5#"},
    {"negative integer", "<N010104!", int16_t{-12}, " -12"},
    {"integer too wide for its field", "<N010102!", int16_t{123}, "**#"},
    {"whole decimal number without decimals", "<O010105!", 12.0f, "   12"},
    {"location number in six digits", "<O010106!", 1234.0f, "  1234"},
    {"decimal number with its decimals", "<O010105!", 99.6f, " 99.6"},
    {"decimals cut to the field", "<O010105!", 12.345f, "12.35"},
    {"negative decimal number", "<O010105!", -2.5f, " -2.5"},
    {"decimal number too wide", "<O010103!", 12345.0f, "***"},
    {"yes", "<Y010101!", int16_t{-1}, "Y#"},
    {"no", "<y010101!", int16_t{0}, "N#"},
    {"yes/no preset to 1 offers no answer", "<Y010101!", int16_t{1}, " #"},
    {"yes/no is one character whatever its length", "<Y010105!", int16_t{-1}, "Y#"},
    {"acknowledgement shows the blank answer", "<I010101!", std::string(" "), " #"},
    {"a field of the wrong kind shows blanks", "<N010103!", std::string("abc"), "   #"},
    {"a field is cut at column 80", "<A017805!", std::string("abcde"), "abc", 78},
};

class DisplayTest : public DriverTest, public ::testing::WithParamInterface<DisplayCase> {};

TEST_P(DisplayTest, ShowsValue) {
  const DisplayCase& c = GetParam();
  // Fills row 1 with # and writes the list once without values. The second screen starts without
  // [C], so the # beyond the field are still there to show where it ends.
  show({"[C]" + std::string(80, '#') + "[M0101H]" + c.list});
  std::vector<Value> values = {c.value};
  show({"[M0101H]" + c.list}, values);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(cells(1, c.column, c.shown.size()), c.shown);
  EXPECT_TRUE(terminal.screen().at(1, c.column).high) << "fields are drawn in the intensity of the list";
}

// GoogleTest finds this overload through the namespace of the argument and uses it to print the
// parameter; without it a failure would list the bytes of the struct.
void PrintTo(const DisplayCase& c, std::ostream* os) { *os << c.comment; }

INSTANTIATE_TEST_SUITE_P(Display, DisplayTest, ::testing::ValuesIn(kDisplayCases),
                         NameBy<&DisplayCase::comment>());

// ---- The screens the system shows -------------------------------------------------------------------

TEST_F(DriverTest, CurrentFileLineShowsNameAndCounts) {
  std::vector<Value> values = {std::string("B:MAIL"), 12.0f, 86.0f};
  // Row 00 in the three specifications means the row the text is on. [S21] skips from column 23 to
  // 44, leaving room for the name at 24 and the first count in columns 38 to 42; the second count
  // fills 57 to 61, before Remaining at 63.
  show({"[M2210L]Current file:[S21]Records used       Remaining[H]<A002400O003805O005705!"}, values);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(row(22), "         Current file: B:MAIL           12 Records used    86 Remaining");
  EXPECT_FALSE(terminal.screen().at(22, 10).high);
  EXPECT_TRUE(terminal.screen().at(22, 24).high);
  EXPECT_TRUE(terminal.screen().at(22, 42).high);
  EXPECT_FALSE(terminal.screen().at(22, 44).high);
  EXPECT_TRUE(terminal.screens_at_waits().empty());
}

TEST_F(DriverTest, FatalErrorScreenThenEndPrompt) {
  std::vector<Value> values = {int16_t{133}, 1234.0f};
  show({"[M2301KLB]* * FATAL ERROR:[S08]*** [H]SEE MANUAL FOR EXPLANATION[L] ***[R]* * LINE NUMBER:[H]"
        "<N231803O241806!"},
       values);
  EXPECT_EQ(status, 0);
  // The markup itself rings the bell here, through the callback given to the writer: nothing has
  // been typed yet, and the count is already 1.
  EXPECT_EQ(terminal.bells(), 1);
  EXPECT_EQ(row(23), "* * FATAL ERROR: 133    *** SEE MANUAL FOR EXPLANATION ***");
  EXPECT_EQ(row(24), "* * LINE NUMBER:   1234");
  EXPECT_TRUE(terminal.screen().at(23, 29).high);
  // Intensity changes inside the row: SEE MANUAL FOR EXPLANATION fills columns 29 to 54 after [H],
  // and [L] makes the text from 55 on low again. The value at column 18 is high because the list
  // follows another [H].
  EXPECT_FALSE(terminal.screen().at(23, 55).high);
  EXPECT_TRUE(terminal.screen().at(23, 18).high);

  terminal.type("{RET}");
  std::vector<Value> answer = {std::string(" ")};
  show({"[M2428L]PRESS 'RETURN' TO END[H]<I005101>"}, answer);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(row(24), "* * LINE NUMBER:   1234    PRESS 'RETURN' TO END");
  ASSERT_EQ(terminal.screens_at_waits().size(), 1u);
  EXPECT_EQ(terminal.screens_at_waits()[0].cursor_row, 24);
  EXPECT_EQ(terminal.screens_at_waits()[0].cursor_column, 51);
}

TEST_F(DriverTest, AcceptPromptTakesYes) {
  terminal.type("y{RET}");
  std::vector<Value> values = {int16_t{1}};
  show({"[M2301KL]Accept (Y/N)?[H]<y001501>"}, values);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(std::get<int16_t>(values[0]), -1);
  // At the first wait the preset 1 still shows as a blank, offering no answer, with the cursor on
  // it at column 15; the typed y then becomes the configured Y on the screen and -1 in the
  // variable.
  const VirtualScreen& first_wait = terminal.screens_at_waits().at(0);
  EXPECT_EQ(first_wait.row_text(23).substr(0, 16), "Accept (Y/N)?   ");
  EXPECT_EQ(first_wait.cursor_row, 23);
  EXPECT_EQ(first_wait.cursor_column, 15);
  EXPECT_EQ(cells(23, 15, 1), "Y");
}

// The list opens in the second text and its closing mark is in the third, so the driver must read
// on to learn that it is an input list. Six keys give six waits, one per digit and one per RETURN.
TEST_F(DriverTest, FieldListContinuedInTheNextTextIsOneInputList) {
  terminal.type("1{RET}2{RET}3{RET}");
  std::vector<Value> values = {int16_t{0}, int16_t{0}, int16_t{0}};
  show({"[M0101]", "<N193502N203502N213502", ">"}, values);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(values, (std::vector<Value>{int16_t{1}, int16_t{2}, int16_t{3}}));
  EXPECT_EQ(terminal.screens_at_waits().size(), 6u);
  EXPECT_EQ(cells(19, 35, 2) + cells(20, 35, 2) + cells(21, 35, 2), " 1 2 3");
}

// The ! stands where a third specification would begin, so the list ends there and what follows is
// not read as fields: "JOHN " is given but not shown, and row 9 stays blank. SMITH fills columns
// 16 to 20 and the 3 stands at column 70, which the expected row builds from 15 blanks, 5 letters
// and 49 blanks.
TEST_F(DriverTest, PreparedListWithClosingMarkOverTheThirdLetterShowsTwoValuesAndAsksNone) {
  std::vector<Value> values = {std::string("SMITH"), int16_t{3}, std::string("JOHN ")};
  show({"[M2301KH]<A081600N087001!09XX00A10XX00"}, values);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(terminal.screens_at_waits().empty());
  EXPECT_EQ(row(8), std::string(15, ' ') + "SMITH" + std::string(49, ' ') + "3");
  EXPECT_EQ(row(9), "");
}

TEST_F(DriverTest, RowAndColumnZeroAreWhereTheListIsReached) {
  std::vector<Value> values = {int16_t{7}, int16_t{42}};
  // Row 00 stands for row 12, where [M1201] put the text; the columns are given. The 7 is
  // right-aligned in columns 6 and 7 and the 42 fills 24 and 25. A small type letter n is taken
  // like N.
  show({"[M1201]Item<n000602n002402!"}, values);
  EXPECT_EQ(row(12), "Item  7                42");
}

TEST_F(DriverTest, ValuesAndFieldsThatDoNotPairUp) {
  // More fields than values: the others stay blank; count larger than the values given is cut.
  std::vector<Value> values = {std::string("abc"), std::string("def")};
  // The count 5 is cut to the two values present, so the third field, at column 9, stays blank. In
  // the next screen count 1 hides the second value although it is in the vector.
  show({"[M0101]<A010103A010503A010903!"}, values, 5);
  EXPECT_EQ(row(1), "abc def");
  show({"[C]<A010103A010503!"}, values, 1);
  EXPECT_EQ(row(1), "abc");
  // More values than fields: the later values are not touched.
  terminal.type("x{RET}");
  show({"[C]<A010103>"}, values);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(values, (std::vector<Value>{std::string("x  "), std::string("def")}));
}

// ---- Malformed field lists --------------------------------------------------------------------------

struct BadListCase {
  const char* comment;
  std::vector<std::string> texts;
  std::string row1;  // trailing blanks removed
};

// Two text values "abc" and "def"; none of these screens waits for a key.
const BadListCase kBadLists[] = {
    {"unknown type letter: the field is skipped, its value too", {"<X010103A010503!"}, "    def"},
    {"bad digit in a specification", {"<A01x103A010503!"}, "    def"},
    {"row 99", {"<A990103A010503!"}, "    def"},
    {"row 25", {"<A250103A010503!"}, "    def"},
    {"column 81", {"<A018103A010503!"}, "    def"},
    {"numeric field of length 00", {"<N010100A010503!"}, "    def"},
    {"unpatched XX placeholder", {"<A01XX03A010503!"}, "    def"},
    {"short specification closed by !", {"<A01010!"}, ""},
    {"short specification closed by >: nothing to edit", {"<A0101>"}, ""},
    {"list not closed at the end of the run: display only", {"<A010103A0105", "03"}, "abc def"},
    {"short specification at the end of the run", {"<A010103A01"}, "abc"},
    {"empty list closed by > is display only", {"<>"}, ""},
};

class BadListTest : public DriverTest, public ::testing::WithParamInterface<BadListCase> {};

// A bad specification still uses up its value: where the first field is skipped, def appears at
// column 5 and abc nowhere, instead of abc moving to the second field. Lists closed by > are among
// the cases, but with no readable field the driver has nothing to ask and returns status 0 at
// once.
TEST_P(BadListTest, ShowsWhatItCanAndReturns) {
  const BadListCase& c = GetParam();
  std::vector<Value> values = {std::string("abc"), std::string("def")};
  show(c.texts, values);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(terminal.screens_at_waits().empty());
  EXPECT_EQ(row(1), c.row1);
  EXPECT_EQ(values, (std::vector<Value>{std::string("abc"), std::string("def")}));
}

void PrintTo(const BadListCase& c, std::ostream* os) { *os << c.comment; }

INSTANTIATE_TEST_SUITE_P(BadLists, BadListTest, ::testing::ValuesIn(kBadLists),
                         NameBy<&BadListCase::comment>());

// ---- Editing one field ------------------------------------------------------------------------------

struct EditCase {
  const char* comment;
  std::string list;  // one input field at row 5
  Value before;
  std::string keys;
  Value after;
  int status;
  int bells;
};

// The cursor decides what a character hits. With ATLANTA, two Rights and X give ATXANTA with the
// cursor one further on, Left goes back and Y gives ATYANTA. In a field of four, ABCDE rings for
// E, backspace removes D and X gives ABCX. A count of 5 in two cells is edited as a blank and 5,
// so Home and 1 make 15. 40000 is refused at RETURN with a bell; Home and 1 then turn it into
// 10000, which fits.
const EditCase kEditCases[] = {
    // Text.
    {"first character replaces the whole value", "<A050107>", std::string("ATLANTA"), "BOSTON{RET}",
     std::string("BOSTON "), 1, 0},
    {"overwrite after Home", "<A050107>", std::string("ATLANTA"), "{HOME}X{RET}", std::string("XTLANTA"), 1,
     0},
    {"overwrite after Left and Right", "<A050107>", std::string("ATLANTA"), "{RIGHT}{RIGHT}X{LEFT}Y{RET}",
     std::string("ATYANTA"), 1, 0},
    {"Left stops at the first character", "<A050107>", std::string("ATLANTA"), "{LEFT}{LEFT}X{RET}",
     std::string("XTLANTA"), 1, 0},
    {"Del deletes at the cursor and pads", "<A050107>", std::string("ATLANTA"), "{RIGHT}{DEL}{RET}",
     std::string("ALANTA "), 1, 0},
    {"Del on the first character", "<A050107>", std::string("ATLANTA"), "{DEL}{DEL}{RET}",
     std::string("LANTA  "), 1, 0},
    {"character 127 deletes too", "<A050107>", std::string("ATLANTA"), "\x7f{RET}", std::string("TLANTA "), 1,
     0},
    {"backspace moves left and deletes", "<A050107>", std::string("ATLANTA"), "{RIGHT}{RIGHT}{BS}{RET}",
     std::string("ALANTA "), 1, 0},
    {"backspace on the first character deletes nothing", "<A050107>", std::string("ATLANTA"), "{BS}X{RET}",
     std::string("XTLANTA"), 1, 0},
    {"a full field refuses each character typed after it", "<A050104>", std::string("    "), "ABCDEFG{RET}",
     std::string("ABCD"), 1, 3},
    {"backspace in a full field takes the last character back", "<A050104>", std::string("    "),
     "ABCDE{BS}X{RET}", std::string("ABCX"), 1, 1},
    {"Left in a full field, then the last position is typed again", "<A050104>", std::string("    "),
     "ABCD{LEFT}XY{RET}", std::string("ABCX"), 1, 1},
    {"Del after the last position deletes nothing", "<A050104>", std::string("    "), "ABCD{DEL}E{RET}",
     std::string("ABCD"), 1, 1},
    {"the last position reached by Right is typed once", "<A050103>", std::string("abc"),
     "{RIGHT}{RIGHT}XY{RET}", std::string("abX"), 1, 1},
    {"Right stops at the last position", "<A050103>", std::string("abc"),
     "{RIGHT}{RIGHT}{RIGHT}{RIGHT}X{RET}", std::string("abX"), 1, 0},
    {"RETURN alone changes nothing", "<A050107>", std::string("ATLANTA"), "{RET}", std::string("ATLANTA"), 0,
     0},
    {"the same value typed again is no change", "<A050107>", std::string("ATLANTA"), "ATLANTA{RET}",
     std::string("ATLANTA"), 0, 0},
    {"ESC gives status 2 and keeps the variable", "<A050107>", std::string("ATLANTA"), "BOSTON{ESC}",
     std::string("ATLANTA"), 2, 0},
    {"a control character is not taken", "<A050103>", std::string("abc"), "{TAB}{RET}", std::string("abc"), 0,
     1},
    {"a key without a meaning here rings", "<A050103>", std::string("abc"), "{F9}{F3}{F4}{RET}",
     std::string("abc"), 0, 3},
    {"UTF-8 e-acute is one code page byte", "<A050101>", std::string(" "), "é{RET}", std::string("\x82"), 1,
     0},
    {"C takes letters as capitals", "<C050102>", std::string("  "), "sf{RET}", std::string("SF"), 1, 0},
    {"C takes other characters as they are", "<C050102>", std::string("  "), "?{RET}", std::string("? "), 1,
     0},
    {"a variable shorter than its field keeps its length", "<A050107>", std::string("AB"), "WXYZ{RET}",
     std::string("WX"), 1, 2},
    {"a variable longer than its field keeps its tail", "<A050103>", std::string("abcdef"), "X{RET}",
     std::string("X  def"), 1, 0},
    {"length 00 edits the whole variable", "<A050100>", std::string("abcd"),
     "{HOME}{RIGHT}{RIGHT}{RIGHT}X{RET}", std::string("abcX"), 1, 0},

    // Integer.
    {"digit replaces the count", "<N050102>", int16_t{0}, "5{RET}", int16_t{5}, 1, 0},
    {"overwrite after Home", "<N050102>", int16_t{5}, "{HOME}1{RET}", int16_t{15}, 1, 0},
    {"Del of a digit", "<N050102>", int16_t{12}, "{DEL}{RET}", int16_t{2}, 1, 0},
    {"emptied field is 0", "<N050102>", int16_t{12}, "{DEL}{DEL}{RET}", int16_t{0}, 1, 0},
    {"letters and minus are not taken", "<N050103>", int16_t{0}, "a-5{RET}", int16_t{5}, 1, 2},
    {"same number typed again is no change", "<N050102>", int16_t{5}, "5{RET}", int16_t{5}, 0, 0},
    {"untouched negative number stays", "<N050103>", int16_t{-7}, "{RET}", int16_t{-7}, 0, 0},
    {"a number above 32767 keeps the user in the field", "<N050105>", int16_t{0}, "40000{RET}{HOME}1{RET}",
     int16_t{10000}, 1, 1},

    // Decimal number.
    {"decimal number with a point", "<O050105>", 0.0f, "99.6{RET}", 99.6f, 1, 0},
    {"a second point is not taken", "<O050105>", 0.0f, "1.2.3{RET}", 1.23f, 1, 1},
    {"shown decimals do not overwrite the variable", "<O050105>", 12.345f, "{RET}", 12.345f, 0, 0},
    {"moving over the value is no change", "<O050105>", 12.345f, "{RIGHT}{LEFT}{RET}", 12.345f, 0, 0},
    {"point alone is 0", "<O050103>", 7.0f, ".{RET}", 0.0f, 1, 0},

    // Yes/no.
    {"y answers yes", "<y050101>", int16_t{1}, "y{RET}", int16_t{-1}, 1, 0},
    {"n answers no", "<Y050101>", int16_t{1}, "n{RET}", int16_t{0}, 1, 0},
    {"Y over yes is no change", "<Y050101>", int16_t{-1}, "Y{RET}", int16_t{-1}, 0, 0},
    {"other letters are not taken", "<Y050101>", int16_t{0}, "x1{RET}", int16_t{0}, 0, 2},
    {"RETURN without an answer keeps the preset", "<Y050101>", int16_t{1}, "{RET}", int16_t{1}, 0, 0},
    {"a second answer replaces the first", "<Y050101>", int16_t{0}, "yn{RET}", int16_t{0}, 0, 0},
    {"backspace takes an answer back", "<Y050101>", int16_t{1}, "y{BS}n{RET}", int16_t{0}, 1, 0},
    {"backspace takes the only answer back: the preset stays", "<Y050101>", int16_t{1}, "y{BS}{RET}",
     int16_t{1}, 0, 0},
    {"Del takes the only answer back", "<Y050101>", int16_t{1}, "n{DEL}{RET}", int16_t{1}, 0, 0},

    // Acknowledgement.
    {"Press RETURN takes RETURN", "<I050101>", std::string(" "), "{RET}", std::string(" "), 0, 0},
    {"Press RETURN takes no characters", "<i050101>", std::string(" "), "x{DEL}{RET}", std::string(" "), 0,
     2},
    {"Press RETURN left with ESC", "<I050101>", std::string(" "), "{ESC}", std::string(" "), 2, 0},
};

class EditTest : public DriverTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(EditTest, EditsValue) {
  const EditCase& c = GetParam();
  terminal.type(c.keys);
  std::vector<Value> values = {c.before};
  show({"[M0501H]" + c.list}, values);
  EXPECT_EQ(status, c.status);
  EXPECT_EQ(values[0], c.after);
  EXPECT_EQ(terminal.bells(), c.bells);
  // No key left over means that the dialogue ended with the last key of the script and not before
  // it.
  EXPECT_EQ(terminal.keys_left(), 0u);
  if (auto* text = std::get_if<std::string>(&values[0])) {
    EXPECT_EQ(text->size(), std::get<std::string>(c.before).size());
  }
}

void PrintTo(const EditCase& c, std::ostream* os) { *os << c.comment; }

// Named by the field's type letter and the comment: the same edit is tried on fields of several types.
INSTANTIATE_TEST_SUITE_P(Edit, EditTest, ::testing::ValuesIn(kEditCases), [](const auto& info) {
  // The character after < is the type letter. It keeps names apart that share a comment:
  // "overwrite after Home" exists for A and for N, and GoogleTest demands unique names.
  return "Field" + info.param.list.substr(1, 1) + "_" + test_name(info.param.comment);
});

// ---- A full field ----------------------------------------------------------------------------------

// More is typed into a field of two characters or more at row 5, column 10, than it holds: the value
// keeps the first characters, every character after them is refused with the bell, and the cursor rests
// just after the field.
struct FullFieldCase {
  const char* comment;
  std::string list;
  Value before;
  // Longer than the field, so that the surplus is refused. In the field of 25 for N, 22 zeros and
  // 123 fill it and 456 is refused; for O, 21 zeros and 99.5 fill it and 678 is refused, which is
  // why the values are 123 and 99.5.
  std::string typed;
  Value after;
  int refused;
  int holds;  // the characters the field takes
};

// clang-format off
const FullFieldCase kFullFieldCases[] = {
    {"A, 2",  "<A051002>", std::string(2, ' '),  "ILLINOIS",                      std::string("IL"), 6, 2},
    {"A, 25", "<A051025>", std::string(25, ' '), "NORTH CAROLINA AND VIRGINIA",
     std::string("NORTH CAROLINA AND VIRGIN"), 2, 25},
    {"N, 2",  "<N051002>", int16_t{0},           "123",                           int16_t{12},       1, 2},
    {"N, 25", "<N051025>", int16_t{0},           std::string(22, '0') + "123456", int16_t{123},      3, 25},
    {"O, 2",  "<O051002>", 0.0f,                 "123",                           12.0f,             1, 2},
    {"O, 25", "<O051025>", 0.0f,                 std::string(21, '0') + "99.5678", 99.5f,            3, 25},
    {"C, 2",  "<C051002>", std::string(2, ' '),  "sfx",                           std::string("SF"), 1, 2},
    {"C, 25", "<C051025>", std::string(25, ' '), "abcdefghijklmnopqrstuvwxyz",
     std::string("ABCDEFGHIJKLMNOPQRSTUVWXY"), 1, 25},
};
// clang-format on

class FullFieldTest : public DriverTest, public ::testing::WithParamInterface<FullFieldCase> {};

TEST_P(FullFieldTest, KeepsWhatWasTypedAndRefusesTheRest) {
  const FullFieldCase& c = GetParam();
  terminal.type(c.typed + "{RET}");
  std::vector<Value> values = {c.before};
  show({"[M0501H]" + c.list}, values);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(values[0], c.after);
  EXPECT_EQ(terminal.bells(), c.refused);
  const std::vector<VirtualScreen>& waits = terminal.screens_at_waits();
  // One wait for each character, a refused one included, and one for RETURN: 123 gives four.
  ASSERT_EQ(waits.size(), c.typed.size() + 1);
  // The last wait comes before RETURN is handled, so the row still shows the characters as typed,
  // starting at column 10, and not the display form of a number.
  const VirtualScreen& at_return = waits.back();
  EXPECT_EQ(at_return.cursor_row, 5);
  EXPECT_EQ(at_return.cursor_column, 10 + c.holds) << "the cursor rests just after the field";
  if (auto* text = std::get_if<std::string>(&c.after)) {
    EXPECT_EQ(at_return.row_text(5).substr(9, c.holds), *text);
  }
  EXPECT_EQ(at_return.row_text(5).substr(9 + c.holds), std::string(80 - 9 - c.holds, ' '))
      << "nothing spills past the field";
}

void PrintTo(const FullFieldCase& c, std::ostream* os) { *os << c.comment; }

INSTANTIATE_TEST_SUITE_P(FieldTypesAndLengths, FullFieldTest, ::testing::ValuesIn(kFullFieldCases));

// ---- A field of one character -------------------------------------------------------------------------

// Two characters or more typed into a field of one character at row 5, column 10 (a yes/no answer, a
// command letter, a numbered choice): each replaces the one there, so the last one the field takes is
// the answer, and the cursor stays on the field.
struct OneCharacterCase {
  const char* comment;
  std::string list;
  Value before;
  std::string typed;
  // The last character the field takes decides: 24 gives 4, and 3a gives 3 because a is refused.
  Value after;
  int bells;  // characters the field does not take
};

// clang-format off
const OneCharacterCase kOneCharacterCases[] = {
    {"Y, yes then no",            "<Y051001>", int16_t{1},          "yn",  int16_t{0},        0},
    {"Y, no then yes",            "<y051001>", int16_t{0},          "ny",  int16_t{-1},       0},
    {"Y, 2 is one character",     "<Y051002>", int16_t{1},          "ny",  int16_t{-1},       0},
    {"Y, 25 is one character",    "<Y051025>", int16_t{1},          "yyn", int16_t{0},        0},
    {"Y, a letter it does not take leaves the answer", "<Y051001>", int16_t{1}, "nx", int16_t{0}, 1},
    {"C, the last command letter", "<C051001>", std::string(1, ' '), "df", std::string("F"),  0},
    {"A, 1",                      "<A051001>", std::string(1, ' '), "IL",  std::string("L"),  0},
    {"A, a variable of one character in a longer field", "<A051005>", std::string(1, ' '), "IL",
     std::string("L"), 0},
    {"N, the last choice",        "<N051001>", int16_t{0},          "24",  int16_t{4},        0},
    {"N, a letter it does not take leaves the choice", "<n051001>", int16_t{1}, "3a", int16_t{3}, 1},
    {"O, 1",                      "<O051001>", 0.0f,                "12",  2.0f,              0},
};
// clang-format on

class OneCharacterTest : public DriverTest, public ::testing::WithParamInterface<OneCharacterCase> {};

TEST_P(OneCharacterTest, TakesTheLastCharacterTypedAndKeepsTheCursorOnTheField) {
  const OneCharacterCase& c = GetParam();
  terminal.type(c.typed + "{RET}");
  std::vector<Value> values = {c.before};
  show({"[M0501H]" + c.list}, values);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(values[0], c.after);
  EXPECT_EQ(terminal.bells(), c.bells);
  const std::vector<VirtualScreen>& waits = terminal.screens_at_waits();
  ASSERT_EQ(waits.size(), c.typed.size() + 1);
  // Unlike in a longer field the cursor does not move on, so column 10 holds at the first wait,
  // after each character, and before RETURN.
  for (const VirtualScreen& wait : waits) {
    EXPECT_EQ(wait.cursor_row, 5);
    EXPECT_EQ(wait.cursor_column, 10) << "the cursor stays on the field";
  }
  const char last = c.typed.back();
  if (std::holds_alternative<std::string>(c.after)) {
    // A typed yes/no letter is shown as configured, Y or N, hence toupper, which leaves digits
    // alone. After a refusal the last character typed is not the one on the screen (for nx the N
    // stays), so those cases are left out.
    EXPECT_EQ(waits.back().row_text(5).substr(9, 1), std::get<std::string>(c.after));
  } else if (c.bells == 0) {
    EXPECT_EQ(waits.back().at(5, 10).character, static_cast<uint8_t>(std::toupper(last)));
  }
  EXPECT_EQ(waits.back().row_text(5).substr(10), std::string(70, ' ')) << "nothing spills past the field";
}

void PrintTo(const OneCharacterCase& c, std::ostream* os) { *os << c.comment; }

INSTANTIATE_TEST_SUITE_P(FieldTypes, OneCharacterTest, ::testing::ValuesIn(kOneCharacterCases),
                         NameBy<&OneCharacterCase::comment>());

// ---- A paste ---------------------------------------------------------------------------------------------

// A paste into the field at row 5, column 10: typed into it character by character up to its first line
// end, with one bell for all it refused. A longer field keeps the first characters, up to its length; a
// field of one character keeps the last character of that line it takes, as it does when those
// characters are typed quickly (a terminal without bracketed paste sends them as one paste).
struct PasteCase {
  const char* comment;
  std::string list;
  Value before;
  std::string pasted;  // "\n" is a line end (the terminal's 13)
  Value after;
  // At most one, however many characters or lines are refused: 1x234 loses x, 3 and 4 for one
  // bell.
  int bells;
};

// clang-format off
const PasteCase kPasteCases[] = {
    {"A, 2 takes the first two",         "<A051002>", std::string(2, ' '), "ILLINOIS",  std::string("IL"), 1},
    {"A, 10 takes all of a short paste", "<A051010>", std::string(10, ' '), "BOSTON",
     std::string("BOSTON    "), 0},
    {"A, 10 takes the first line only",  "<A051010>", std::string(10, ' '), "BOSTON\nYORK",
     std::string("BOSTON    "), 1},
    {"A, a line end at the end is no text", "<A051010>", std::string(10, ' '), "BOSTON\n",
     std::string("BOSTON    "), 0},
    {"N, 2 refuses letters and the rest", "<N051002>", int16_t{0},          "1x234",     int16_t{12},       1},
    {"Y, yes then no",                   "<Y051001>", int16_t{1},           "yn",        int16_t{0},        0},
    {"Y, a pasted word",                 "<Y051001>", int16_t{1},           "Yes",       int16_t{-1},       1},
    {"Y, the first line only",           "<Y051001>", int16_t{1},           "n\ny",     int16_t{0},        1},
    {"C, the last letter",               "<C051001>", std::string(1, ' '),  "dfb",       std::string("B"),  0},
    {"N, the last digit",                "<N051001>", int16_t{0},           "241",       int16_t{1},        0},
};
// clang-format on

class PasteTest : public DriverTest, public ::testing::WithParamInterface<PasteCase> {};

TEST_P(PasteTest, IsTypedIntoTheFieldUpToItsFirstLineEnd) {
  const PasteCase& c = GetParam();
  terminal.paste(c.pasted);
  // RETURN has to follow as a key of its own, because a line end inside a paste does not finish
  // the field.
  terminal.type("{RET}");
  std::vector<Value> values = {c.before};
  show({"[M0501H]" + c.list}, values);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(values[0], c.after);
  EXPECT_EQ(terminal.bells(), c.bells);
  EXPECT_EQ(terminal.screens_at_waits().size(), 2u) << "a paste is one input";
  EXPECT_EQ(terminal.keys_left(), 0u) << "nothing of the paste reaches another prompt";
}

void PrintTo(const PasteCase& c, std::ostream* os) { *os << c.comment; }

INSTANTIATE_TEST_SUITE_P(Fields, PasteTest, ::testing::ValuesIn(kPasteCases), NameBy<&PasteCase::comment>());

TEST_F(DriverTest, AFullFieldAtTheRightEdgeKeepsTheCursorOnTheScreen) {
  terminal.type("ABC{RET}");
  std::vector<Value> values = {std::string("  ")};
  // The field covers columns 79 and 80, so the place just after it would be column 81. A and B are
  // taken, C rings, and the cursor is expected on column 80, the last one.
  show({"[M0501]<A057902>"}, values);
  EXPECT_EQ(std::get<std::string>(values[0]), "AB");
  EXPECT_EQ(terminal.bells(), 1);
  EXPECT_EQ(terminal.screens_at_waits().back().cursor_column, 80);
}

TEST_F(DriverTest, EnteringShowsTheValueWithTheCursorOnItsFirstCharacter) {
  // B replaces ATLANTA because it is typed before an editing key, leaving six blanks; Right then
  // moves over a blank. The three waits see the field as entered, after B and after Right, with
  // the cursor at columns 10, 11 and 12.
  terminal.type("B{RIGHT}{RET}");
  std::vector<Value> values = {std::string("ATLANTA")};
  show({"[M0501H]<A051007>"}, values);
  const auto& waits = terminal.screens_at_waits();
  ASSERT_EQ(waits.size(), 3u);
  EXPECT_EQ(waits[0].row_text(5).substr(9, 7), "ATLANTA");
  EXPECT_EQ(waits[0].cursor_column, 10);
  EXPECT_EQ(waits[1].row_text(5).substr(9, 7), "B      ");
  EXPECT_EQ(waits[1].cursor_column, 11);
  EXPECT_EQ(waits[2].cursor_column, 12);
  EXPECT_TRUE(waits[1].at(5, 10).high);
}

TEST_F(DriverTest, NumberIsShownRightAlignedAgainWhenTheFieldIsLeft) {
  // The second wait sees the 5 where it was typed, at the left; RETURN calls leave() and redraws,
  // so the third wait, already in the next field, sees it right-aligned. ESC ends the screen
  // there.
  terminal.type("5{RET}{ESC}");
  std::vector<Value> values = {int16_t{0}, int16_t{0}};
  show({"[M0501]<N050102N060102>"}, values, 2);
  ASSERT_EQ(terminal.screens_at_waits().size(), 3u);
  EXPECT_EQ(terminal.screens_at_waits()[1].row_text(5).substr(0, 2), "5 ");
  EXPECT_EQ(terminal.screens_at_waits()[2].row_text(5).substr(0, 2), " 5");
}

// ---- Moving between fields --------------------------------------------------------------------------

struct MoveCase {
  const char* comment;
  std::string keys;
  std::vector<int16_t> after;
  int status;
};

// Three counts, all 0 before.
const MoveCase kMoveCases[] = {
    {"RETURN goes through the fields", "1{RET}2{RET}3{RET}", {1, 2, 3}, 1},
    {"Down goes to the next field and finishes on the last", "{DOWN}5{DOWN}{DOWN}", {0, 5, 0}, 1},
    {"F2 is Down, F1 is Up", "{F2}5{F1}7{F2}{F2}{F2}", {7, 5, 0}, 1},
    {"Up goes back", "{DOWN}5{UP}7{RET}{RET}{RET}", {7, 5, 0}, 1},
    {"Up on the first field stays there", "{UP}4{RET}{RET}{RET}", {4, 0, 0}, 1},
    {"a field entered again is replaced by the first character",
     "12{DOWN}{UP}3{RET}{RET}{RET}",
     {3, 0, 0},
     1},
    {"a field entered again keeps its edit", "12{DOWN}{UP}{RET}{RET}{RET}", {12, 0, 0}, 1},
    {"changed back is no change", "5{DOWN}{UP}0{RET}{RET}{RET}", {0, 0, 0}, 0},
    {"ESC in a later field keeps every variable", "1{RET}2{RET}{ESC}", {0, 0, 0}, 2},
};

class MoveTest : public DriverTest, public ::testing::WithParamInterface<MoveCase> {};

// Going back with Up enters the field afresh: 12, Down, Up, 3 gives 3, while the same path without
// a digit keeps 12. The comparison is made when the screen is finished, so a 5 set back to 0 gives
// status 0. After ESC in the third field the two edits before it are dropped.
TEST_P(MoveTest, MovesBetweenFields) {
  const MoveCase& c = GetParam();
  terminal.type(c.keys);
  std::vector<Value> values = {int16_t{0}, int16_t{0}, int16_t{0}};
  show({"[M0101]<N193502N203502N213502>"}, values);
  EXPECT_EQ(status, c.status);
  EXPECT_EQ(values, (std::vector<Value>{c.after[0], c.after[1], c.after[2]}));
  EXPECT_EQ(terminal.keys_left(), 0u);
}

void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.comment; }

INSTANTIATE_TEST_SUITE_P(Move, MoveTest, ::testing::ValuesIn(kMoveCases), NameBy<&MoveCase::comment>());

TEST_F(DriverTest, CursorFollowsTheFieldBeingEdited) {
  terminal.type("{DOWN}{DOWN}{UP}{ESC}");
  std::vector<Value> values = {int16_t{0}, int16_t{0}, int16_t{0}};
  show({"[M0101]<N193502N203502N213502>"}, values);
  std::vector<std::pair<int, int>> cursors;
  for (const VirtualScreen& screen : terminal.screens_at_waits()) {
    cursors.emplace_back(screen.cursor_row, screen.cursor_column);
  }
  EXPECT_EQ(cursors, (std::vector<std::pair<int, int>>{{19, 35}, {20, 35}, {21, 35}, {20, 35}}));
}

TEST_F(DriverTest, FieldWithoutValueStopsTheCursorButTakesNoCharacters) {
  terminal.type("x{RET}y{RET}");
  std::vector<Value> values = {std::string("abc")};
  // Count 1 leaves the second field without a value. The cursor stops there, y rings the bell, and
  // RETURN still finishes the screen, with status 1 from the first field.
  show({"[M0101]<A010103A010503>"}, values, 1);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(std::get<std::string>(values[0]), "x  ");
  EXPECT_EQ(terminal.bells(), 1);
}

TEST_F(DriverTest, UnchangedFieldsAreNotWrittenBack) {
  // Only the second field is edited; the first keeps its exact value, not the one shown.
  terminal.type("{RET}3{RET}");
  // Five cells show the first number as 12.35, so writing back what is shown would lose digits;
  // RETURN without an edit must leave the variable untouched.
  std::vector<Value> values = {12.345678f, 0.0f};
  show({"[M0101]<O010105O020105>"}, values);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(values, (std::vector<Value>{12.345678f, 3.0f}));
}

// ---- Keys -------------------------------------------------------------------------------------------

struct KeyCase {
  const char* keys;
  int16_t number;
};

// A key definition has two alternatives, so different keys share a number: Down and F2 give 2, Up
// and F1 give 3, Del and character 127 give 5. Keys that match no definition, such as a and Tab,
// give -1.
const KeyCase kKeyCases[] = {
    {"{RET}", 0},    {"{HOME}", 1}, {"{DOWN}", 2}, {"{F2}", 2},  {"{UP}", 3},   {"{F1}", 3},
    {"{F9}", 4},     {"{DEL}", 5},  {"\x7f", 5},   {"{ESC}", 7}, {"{BS}", 8},   {"{LEFT}", 9},
    {"{RIGHT}", 10}, {"{F3}", 11},  {"{F4}", 12},  {"a", -1},    {"{TAB}", -1},
};

class ReadKeyTest : public DriverTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(ReadKeyTest, GivesTheKeyDefinitionNumber) {
  terminal.type(GetParam().keys);
  int16_t key = -9;
  driver.read_key(key);
  EXPECT_EQ(key, GetParam().number);
}

void PrintTo(const KeyCase& c, std::ostream* os) { *os << printable(c.keys); }

INSTANTIATE_TEST_SUITE_P(Keys, ReadKeyTest, ::testing::ValuesIn(kKeyCases), NameBy<&KeyCase::keys>());

TEST_F(DriverTest, ExtendedKeyWithoutDefinitionMatchesNone) {
  terminal.press({0, 1});
  int16_t key = -9;
  driver.read_key(key);
  EXPECT_EQ(key, -1);
}

TEST_F(DriverTest, ReadKeyShowsTheScreenFirst) {
  // This screen asks nothing and adds no wait, so the single wait below is that of read_key. The
  // text starts at column 10 and three letters leave the cursor at column 13.
  show({"[M0510]abc<>"});
  terminal.type("{F3}");
  int16_t key = 0;
  driver.read_key(key);
  ASSERT_EQ(terminal.screens_at_waits().size(), 1u);
  EXPECT_EQ(terminal.screens_at_waits()[0].row_text(5).substr(9, 3), "abc");
  EXPECT_EQ(terminal.screens_at_waits()[0].cursor_column, 13);
}

TEST_F(DriverTest, PollKeyGivesMinusTwoWhenNothingWaits) {
  int16_t key = 0;
  driver.poll_key(key);
  EXPECT_EQ(key, -2);
  // From here on polls take from the script. The x gives -1, a key without a definition, which
  // differs from the -2 of the empty script.
  terminal.set_poll_sees_script(true);
  terminal.type("{ESC}x");
  driver.poll_key(key);
  EXPECT_EQ(key, 7);
  driver.poll_key(key);
  EXPECT_EQ(key, -1);
  driver.poll_key(key);
  EXPECT_EQ(key, -2);
}

// A key pressed in the middle of output reaches the polls it was meant for and no wait: the script stays
// for the prompts.
TEST_F(DriverTest, KeysPressedWhilePollingComeAtTheirPollAndLeaveTheScript) {
  terminal.type("{RET}");
  // The first two polls find nothing and the next two find ESC and x, giving 7 and -1; the fifth
  // finds nothing again.
  terminal.press_while_polling("{ESC}x", 2);
  std::vector<int16_t> keys;
  for (int poll = 0; poll < 5; ++poll) {
    int16_t key = 0;
    driver.poll_key(key);
    keys.push_back(key);
  }
  EXPECT_EQ(keys, (std::vector<int16_t>{-2, -2, 7, -1, -2}));
  EXPECT_EQ(terminal.polls(), 5);
  // The RETURN typed into the script is still there for read_key, which gives 0.
  EXPECT_EQ(terminal.keys_left(), 1u);
  int16_t key = -9;
  driver.read_key(key);
  EXPECT_EQ(key, 0);
}

// ---- Configuration ----------------------------------------------------------------------------------

TEST_F(DriverTest, InstalledConfigurationGivesLettersSignsAndKeys) {
  // Starting from the built-in text keeps the characters that are not changed below valid. Sixteen
  // general characters come first, so offset 16 is the character of the first key definition,
  // RETURN.
  std::string config = TerminalConfiguration::built_in_text();
  config[0] = ',';   // decimal point
  config[9] = '_';   // minus
  config[11] = 'J';  // yes
  config[12] = 'N';  // no
  config[16] = 10;   // RETURN is line feed
  int16_t errors = -1;
  driver.install_configuration(config, errors);
  ASSERT_EQ(errors, 0);

  std::vector<Value> shown = {2.5f, int16_t{-3}, int16_t{-1}};
  // The configured signs appear in the display: a decimal comma in columns 1 to 4, an underscore
  // as minus in 6 to 8, and J for yes at column 10.
  show({"[M0101]<O010104N010603Y011001!"}, shown);
  EXPECT_EQ(row(1), " 2,5  _3 J");

  terminal.press({10, 0});
  int16_t key = -9;
  driver.read_key(key);
  EXPECT_EQ(key, 0);
  terminal.press({13, 0});
  driver.read_key(key);
  EXPECT_EQ(key, -1);

  // The small j is taken as the new yes letter, and character 10 has to finish both fields, since
  // 13 no longer matches RETURN.
  terminal.type("yj");
  terminal.press({10, 0});
  terminal.type("1,5");
  terminal.press({10, 0});
  std::vector<Value> edited = {int16_t{0}, 0.0f};
  show({"[M0101]<Y010101O020104>"}, edited);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(terminal.bells(), 1);  // "y" is not a yes letter now
  EXPECT_EQ(edited, (std::vector<Value>{int16_t{-1}, 1.5f}));
}

TEST_F(DriverTest, FaultyConfigurationIsNotInstalled) {
  std::string config = TerminalConfiguration::built_in_text();
  config[11] = ' ';  // no yes letter
  config[16] = 0;    // no RETURN
  int16_t errors = 0;
  driver.install_configuration(config, errors);
  // One fault for the missing yes letter and one for the missing RETURN. With faults the parsed
  // configuration is dropped, so RETURN still gives 0 below.
  EXPECT_EQ(errors, 2);
  terminal.type("{RET}");
  int16_t key = -9;
  driver.read_key(key);
  EXPECT_EQ(key, 0);
}

// ---- Progress screens ---------------------------------------------------------------------------------

// A driver over a clock that stands still until advanced, showing the item of the record at work as a
// long piece of work does for every record.
struct ProgressDriver {
  void progress(const std::string& item) {
    std::string value = item;
    const int16_t one = 1;
    driver.show_progress(TextRun(kItem), {value}, one);
  }
  // What the terminal was last given, against written_item, which reads the driver's own screen;
  // the two differ while a progress screen waits to be drawn. Position 12 is column 13, where the
  // field starts.
  std::string drawn_item() const { return terminal.screen().row_text(5).substr(12, 5); }
  std::string written_item() const { return driver.screen().row_text(5).substr(12, 5); }

  // A string object, since TextRun keeps its address and refuses a character pointer. The length
  // 00 makes the field as long as the value, five characters in these tests.
  const std::string kItem = "[M0513ZH]<a051300!";
  ScriptedTerminal terminal;
  FakeClock clock;
  // The driver comes last, because its constructor binds the other two and reads the clock.
  ScreenDriver driver{terminal, clock};
};

TEST(ProgressScreenTest, IsDrawnAtMostOncePerIntervalAndAlwaysWritten) {
  ProgressDriver t;
  t.progress("One  ");
  EXPECT_EQ(t.terminal.shows(), 0) << "no interval has passed since the driver began";
  EXPECT_EQ(t.written_item(), "One  ");
  // One millisecond short of the interval: the second screen is written but not drawn. The next
  // millisecond makes it due, since the comparison includes the interval itself.
  t.clock.advance(ScreenDriver::kProgressInterval - 1);
  t.progress("Two  ");
  EXPECT_EQ(t.terminal.shows(), 0);
  t.clock.advance(1);
  t.progress("Three");
  EXPECT_EQ(t.terminal.shows(), 1);
  EXPECT_EQ(t.drawn_item(), "Three");
  for (int i = 0; i < 100; ++i) t.progress("Four ");
  EXPECT_EQ(t.terminal.shows(), 1) << "the interval counts from the last drawing";
  EXPECT_EQ(t.drawn_item(), "Three");
  EXPECT_EQ(t.written_item(), "Four ");
}

TEST(ProgressScreenTest, WhatWasLeftUnshownComesWithTheNextDrawing) {
  struct Case {
    const char* comment;
    std::function<void(ProgressDriver&)> next;
  };
  const Case cases[] = {
      {"another screen",
       [](ProgressDriver& t) {
         int16_t status = 0;
         const std::string text = "[M0101L]Done<>";
         const int16_t none = 0;
         // The progress item sits in row 5 of the same virtual screen, so drawing Done in row 1
         // brings it along.
         t.driver.show_screen(TextRun(text), status, {}, none);
         EXPECT_EQ(t.terminal.screen().row_text(1).substr(0, 4), "Done");
       }},
      {"a key read",
       [](ProgressDriver& t) {
         int16_t key = 0;
         t.terminal.type("{RET}");
         t.driver.read_key(key);
       }},
      {"a poll once the interval has passed",
       [](ProgressDriver& t) {
         int16_t key = 0;
         // No time has passed, so the pending screen is not yet due; after the interval the second
         // poll draws it before looking for a key.
         t.driver.poll_key(key);
         EXPECT_EQ(t.terminal.shows(), 0) << "polled within the interval: nothing drawn";
         t.clock.advance(ScreenDriver::kProgressInterval);
         t.driver.poll_key(key);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comment);
    ProgressDriver t;
    t.progress("One  ");
    // Replaces One before it was drawn: the terminal shows the latest item and skips the earlier
    // one.
    t.progress("Last ");
    ASSERT_EQ(t.terminal.shows(), 0);
    c.next(t);
    EXPECT_EQ(t.terminal.shows(), 1);
    EXPECT_EQ(t.drawn_item(), "Last ");
  }
}

TEST(ProgressScreenTest, AnInputScreenIsShownAndAnsweredAtOnce) {
  ProgressDriver t;
  t.terminal.type("Y{RET}");
  const std::string question = "[M0101L]Go on?<Y011001>";
  int16_t answer = 0;
  const int16_t one = 1;
  // The clock is not advanced, so the drawing does not depend on the interval: a readable field in
  // a list closed by > sends show_progress into the key loop. The temporary vector refers to
  // answer, so the yes arrives there as -1.
  t.driver.show_progress(TextRun(question), {answer}, one);
  EXPECT_EQ(answer, -1);
  EXPECT_GE(t.terminal.shows(), 1);
}

}  // namespace
}  // namespace rd
