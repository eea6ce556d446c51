/*
 * Runs the dialogue that defines a new list, or renames, deletes or copies the definition of an
 * existing one. Each step shows its screen and returns the step to go to next, so going back with
 * ESC is just another return value. The name prompt locks the name and either starts a blank
 * definition or reads the existing one; items, indexes and the reservation then refine it until
 * the files are created. The steps share the definition, the entered name and the free space
 * measured for its drive, while counts and lengths travel in the handover block.
 */
#include "define/define_file_program.h"

#include <algorithm>
#include <cmath>

#include "define/define_file_checks.h"
#include "define/record_capacity.h"
#include "handover/list_limits.h"
#include "host/disk_services.h"
#include "host/raised_error.h"
#include "index/index_file_format.h"
#include "storage/data_file.h"
#include "storage/journal_room.h"
#include "storage/library_file.h"
#include "storage/list_files.h"
#include "storage/list_names.h"
#include "storage/saved_list.h"

namespace rd {

namespace {

// Location numbers of the steps of Define File, shown on the fatal-error screen.
constexpr int32_t kCommandStarted = 5000;
constexpr int32_t kNameAsked = 5010;
constexpr int32_t kNameLocked = 5015;
constexpr int32_t kLibraryLookedFor = 5020;
constexpr int32_t kFreeSpaceChecked = 5030;
constexpr int32_t kDefinitionRead = 5040;
constexpr int32_t kItemsShown = 5050;
constexpr int32_t kDefinitionChecked = 5060;
constexpr int32_t kItemsAcceptanceAsked = 5070;
constexpr int32_t kIndexesShown = 5100;
constexpr int32_t kIndexAcceptanceAsked = 5110;
constexpr int32_t kCapacityWorkedOut = 5200;
constexpr int32_t kReserveAsked = 5210;
constexpr int32_t kJournalMade = 5215;
constexpr int32_t kIndexFileCreated = 5220;  // plus the index number: 5221 to 5223
constexpr int32_t kDataFileCreated = 5230;
constexpr int32_t kLibraryFileCreated = 5240;
constexpr int32_t kCreationDiskFullTold = 5250;
constexpr int32_t kExistingFileMenuShown = 5300;
constexpr int32_t kNewNameAsked = 5310;
constexpr int32_t kNewNameLookedFor = 5320;
constexpr int32_t kNewNameFreeSpaceChecked = 5330;
constexpr int32_t kNewNameLocked = 5335;
constexpr int32_t kFilesRenamed = 5340;
constexpr int32_t kRenameDiskFullTold = 5345;
constexpr int32_t kDeletionAsked = 5350;
constexpr int32_t kFilesDeleted = 5360;
constexpr int32_t kSavedListLocked = 5395;
constexpr int32_t kSavedListLookedFor = 5400;
constexpr int32_t kSavedDefinitionRead = 5410;
constexpr int32_t kSavedDataFileOpened = 5420;

// Every key a list's definition allows fits the index files.
static_assert(kMaxKeyLength <= kMaxIndexKeyLength);

// Compared with what is left after the library file's share: 9 units are refused, 10 are enough.
constexpr int kFewestFreeUnits = 10;
constexpr int16_t kNoAnswer = 1;  // a yes/no field preset to 1 offers no answer
constexpr int16_t kYes = -1;

// The screens of Define File.
const std::string kHeading = "[M0201L]** Define File **";
const std::string kNamePrompt = "[M0402LZ]File:[H]<C000800>";
// clang-format off
const std::string kItemLabels =
    "[M0420KM0501L]Title:[M0705]Item [M0020]Length"
    "[R] 1:[R] 2:[R] 3:[R] 4:[R] 5:[R] 6:[R] 7:[R] 8:[R] 9:[R]10:[R]11:[R]12:[R]13:[R]14:";
// The title, then the name and length of items 1 to 14, one item to a piece.
const std::string kItemFields =
    "[H]<A050825"
    "A080514N082102" "A090514N092102" "A100514N102102" "A110514N112102" "A120514N122102"
    "A130514N132102" "A140514N142102" "A150514N152102" "A160514N162102" "A170514N172102"
    "A180514N182102" "A190514N192102" "A200514N202102" "A210514N212102"
    ">";
// clang-format on
const std::string kItemsAcceptance = "[M2401KL]Accept (Y/N)?[H]<Y001501>";
const std::string kTotalTooLong = "[M2401ZLB]Total length is     characters too long!<N001703!";
const std::string kItemTooLong = "[M2401ZLB]Item    can not exceed    characters in length<n000602n002402!";
const std::string kIndexScreen =
    "[M1734L]Item[M1835]no.[M1938]- Primary index[M2038]- Cross index 1[M2138]- Cross index 2"
    "[H]<N193502N203502N213502";
const std::string kInvalidIndexes = "[M2401ZHBS26]Invalid index specification - Press RETURN<i007001>";
const std::string kIndexAcceptance = "[M2401ZLM0035]Accept (Y/N)?[H]<Y004901>";
const std::string kReserveBefore = "[M2401ZL]Reserve space for        records. (";
const std::string kReserveAfter = " will fill this disk)[H]<o001906>";
const std::string kReserving = "[M2401ZL]Reserving file space...<>";
const std::string kClearLine24 = "[M2401Z]<>";
const std::string kNotEnoughSpace =
    "[M2401BH]Not enough space on this disk to create a file - press RETURN<i006301>";
const std::string kExistingFileMenu =
    "[M0732L]* File Already Defined *[M0934]1 - Rename file[M1034]2 - Delete file"
    "[M1134]3 - Define new file starting[M1238]from this description[M1334]4 - Return to main menu"
    "[M1534Z]Selection:[H]<N154501>";
const std::string kNewNamePrompt = "[M1534ZL]New file name:[H]<C004900>";
const std::string kFileAlreadyExists = "[M2430HB]File already exists - press RETURN<i246501>";
// Another rdstart process has the list current, or works on that name in its own Define File.
const std::string kListInUse = "[M2401HB]List in use by another user - press RETURN<i244401>";
const std::string kDeletePrompt = "[M1534ZL]Delete file (Y/N)?[H]<Y155301>";
const std::string kNewNameShown = "[M0408Z]<A040800!";
const std::string kOtherDrive = "[M2401HB]Invalid drive or file name - <>";
const std::string kPressReturn = "Press RETURN<i000001>";

const DriveMessageStyle kDriveMessages{"[M2401HB]", "[M2401BH]", kClearLine24};

// The closing character of a field list, which decides whether its fields are edited or just
// displayed. The same text can so serve both, and items() reads the mark back to tell whether
// there can be anything new to check.
constexpr char kInput = '>';
constexpr char kDisplay = '!';

// The field list must not be empty: back() needs a last character to replace.
void set_edit_switch(std::string& field_list, char mark) { field_list.back() = mark; }
char edit_switch(const std::string& field_list) { return field_list.back(); }

// A new definition: everything blank and 0, the primary index on item 1.
FileDefinition new_definition() {
  FileDefinition definition;
  definition.set_index_item(1, 1);
  return definition;
}

}  // namespace

// These texts are kept in members, in pieces, because some pieces change between showings: the
// closing mark of the item fields, that of the index fields, and the number of records offered in
// the middle of the reserve prompt.
DefineFileProgram::DefineFileProgram(ProgramContext& context)
    : MenuProgram(context, program_name::kDefineFile),
      name_prompt_texts_{kHeading, kNamePrompt},
      items_texts_{kItemLabels, kItemFields},
      index_texts_{kIndexScreen, std::string(1, kInput)},
      reserve_texts_{kReserveBefore, "", kReserveAfter} {}

void DefineFileProgram::start() {
  // Define File's heading starts at column 1: the product name stands at the left too.
  block().menu_texts[1] = "  ";
}

MenuProgram::Outcome DefineFileProgram::carry_out(int16_t) {
  at(kCommandStarted);
  // Taken before the first step, since the name prompt makes the block forget its current list
  // once a name is accepted. leave() needs the saved name to bring that list back.
  saved_name_ = block().current_file;
  run_steps();
  // The lists the command worked on are given back; the one current now stays locked.
  resident().list_locks.keep_only({block().current_file});
  return std::nullopt;
}

// Loops until a step asks to end. kLeave brings back the list that was current at the start;
// kMainMenu ends without that, so a list just created stays current and after a deletion none is.
void DefineFileProgram::run_steps() {
  Step step = Step::kNamePrompt;
  while (true) {
    switch (step) {
      case Step::kNamePrompt:
        step = name_prompt();
        break;
      case Step::kItems:
        step = items();
        break;
      case Step::kItemsAcceptance:
        step = items_acceptance();
        break;
      case Step::kIndexes:
        step = indexes();
        break;
      case Step::kIndexAcceptance:
        step = index_acceptance();
        break;
      case Step::kReservation:
        step = reservation();
        break;
      case Step::kExistingFileMenu:
        step = existing_file_menu();
        break;
      case Step::kLeave:
        leave();
        return;
      case Step::kMainMenu:
        return;
    }
  }
}

// Asks until a usable name is locked, then branches on whether its library file exists. ESC leaves
// the command; a blank answer or a refused name asks again.
DefineFileProgram::Step DefineFileProgram::name_prompt() {
  HandoverBlock& b = block();
  ListLocks& locks = resident().list_locks;
  // A name entered before in this command, given up with ESC, is no longer worked on.
  locks.keep_only({saved_name_});
  show_title_screen();
  DriveCheck check;
  std::string trimmed;
  while (true) {
    at(kNameAsked);
    std::string answer = b.blank_file_name;
    if (show(TextRun(std::span<const std::string>(name_prompt_texts_)), {answer}) > 1) return Step::kLeave;
    if (answer == b.blank_file_name) continue;
    trimmed = trim(answer);
    check = check_drive_and_name(trimmed, kDriveMessages);
    if (!check.accepted) continue;
    // Locked before the library file is looked for: a new list too, so that no one else can define
    // it meanwhile.
    at(kNameLocked);
    if (locks.take(trimmed)) break;
    show_list_in_use();
  }
  // From here no list is current, whichever way the steps go, until create_list() succeeds or
  // leave() restores the saved one.
  b.forget_current_file();
  entered_name_ = trimmed;
  drive_letter_ = check.drive_letter;

  at(kLibraryLookedFor);
  if (!file_exists(list_file_name(entered_name_, kLibraryFileKind))) {
    at(kFreeSpaceChecked);
    // Going back to the name prompt also gives up the lock just taken, as that step begins by
    // keeping the saved list's lock alone.
    if (!free_space_check(drive_letter_)) return Step::kNamePrompt;
    definition_ = new_definition();
    set_edit_switch(items_texts_[1], kInput);
    // The next showing of the items draws the labels too; items() clears the flag again, so later
    // rounds redraw just the fields.
    items_in_full_ = true;
    return Step::kItems;
  }

  at(kDefinitionRead);
  {
    // The inner block ends the life of the library file object before the menu appears, whose
    // choices may rename or delete that very file.
    LibraryFile library = open_library_file(resident().files, entered_name_);
    definition_ = library.ReadFileDefinition();
  }
  // An existing list is shown for display alone. Its items become editable if the menu's choice 3
  // takes them over under a new name.
  set_edit_switch(items_texts_[1], kDisplay);
  at(kItemsShown);
  show_items(true);
  at(kIndexesShown);
  index_texts_[1] = std::string(1, kDisplay);
  show_indexes();
  return Step::kExistingFileMenu;
}

// The values must stand in the order of the fields in kItemFields: the title, then name and length
// in turn for each item. They refer to the definition itself, so what is typed lands there
// directly.
int16_t DefineFileProgram::show_items(bool in_full) {
  std::vector<ScreenValue> values{definition_.title};
  for (int k = 1; k <= kMaxItems; ++k) {
    values.emplace_back(definition_.item_names[k]);
    values.emplace_back(definition_.item_lengths[k]);
  }
  if (in_full) return show(TextRun(std::span<const std::string>(items_texts_)), values);
  return show(items_texts_[1], values);
}

// The index numbers are reached through accessors, so they pass through a local array for the
// screen. They are written back whatever the status, before the caller looks at it, so ESC does
// not by itself discard them.
int16_t DefineFileProgram::show_indexes() {
  std::array<int16_t, kMaxIndexes> items;
  for (int j = 1; j <= kMaxIndexes; ++j) items[j - 1] = definition_.index_item(j);
  const int16_t status =
      show(TextRun(std::span<const std::string>(index_texts_)), {items[0], items[1], items[2]});
  for (int j = 1; j <= kMaxIndexes; ++j) definition_.set_index_item(j, items[j - 1]);
  return status;
}

// Shows the items and, when they were open for editing, checks them. A refused definition returns
// to this same step with the tidying already done, so the fields show the compacted items.
DefineFileProgram::Step DefineFileProgram::items() {
  HandoverBlock& b = block();
  at(kItemsShown);
  const bool in_full = items_in_full_;
  items_in_full_ = false;
  if (show_items(in_full) > 1) return Step::kNamePrompt;
  // Nothing could be edited, so the counts and lengths that the last check left in the block still
  // hold.
  if (edit_switch(items_texts_[1]) == kDisplay) return Step::kItemsAcceptance;

  at(kDefinitionChecked);
  DefinitionCheck check = check_definition(definition_, b.max_record_length);
  for (int k = 1; k <= check.item_count; ++k) b.item_names[k] = check.trimmed_names[k];
  b.longest_item_name = static_cast<int16_t>(check.longest_item_name);
  switch (check.message) {
    case DefinitionCheck::Message::kTotalTooLong:
      show(kTotalTooLong, {check.excess});
      break;
    case DefinitionCheck::Message::kItemTooLong:
      show(kItemTooLong, {check.item, check.limit});
      break;
    case DefinitionCheck::Message::kNone:
      break;
  }
  if (check.result == DefinitionCheck::kRefused) return Step::kItems;
  // Left as the bare total, which may be below the smallest record length; reservation() raises
  // it. The item count is what indexes() judges the index numbers against.
  b.record_length = static_cast<int16_t>(check.total_length);
  b.item_count = static_cast<int16_t>(check.item_count);
  // The tidied items are shown for display, so that the acceptance question is about what will
  // really be stored. Answering no opens them for editing again.
  if (check.result == DefinitionCheck::kRearranged) {
    set_edit_switch(items_texts_[1], kDisplay);
    show_items(false);
  }
  return Step::kItemsAcceptance;
}

// ESC gives up the whole definition and returns to the name prompt, while any answer but yes goes
// back to editing the items.
DefineFileProgram::Step DefineFileProgram::items_acceptance() {
  at(kItemsAcceptanceAsked);
  int16_t answer = kNoAnswer;
  if (show(kItemsAcceptance, {answer}) > 1) return Step::kNamePrompt;
  if (answer != kYes) {
    set_edit_switch(items_texts_[1], kInput);
    return Step::kItems;
  }
  index_texts_[1] = std::string(1, kInput);
  return Step::kIndexes;
}

DefineFileProgram::Step DefineFileProgram::indexes() {
  HandoverBlock& b = block();
  at(kIndexesShown);
  if (show_indexes() > 1) {
    // The items are drawn with their labels when coming back from the index screen.
    items_in_full_ = true;
    return Step::kItems;
  }
  // Squeezed before judging, as check_indexes() relies on it: 0, 2, 5 becomes 2, 5, 0 and counts
  // as two indexes. If the check fails, the squeezed numbers are what the prompt shows next.
  squeeze_indexes(definition_);
  IndexCheck check = check_indexes(definition_, b.item_count);
  b.index_count = check.index_count;
  if (!check.valid) {
    std::string answer = b.blank_answer;
    show(kInvalidIndexes, {answer});  // ESC counts as RETURN
    show(kClearLine24);
    return Step::kIndexes;
  }
  return Step::kIndexAcceptance;
}

// ESC goes back two questions, to the acceptance of the items; an answer other than yes goes back
// one, to the index numbers.
DefineFileProgram::Step DefineFileProgram::index_acceptance() {
  at(kIndexAcceptanceAsked);
  int16_t answer = kNoAnswer;
  if (show(kIndexAcceptance, {answer}) > 1) return Step::kItemsAcceptance;
  return answer == kYes ? Step::kReservation : Step::kIndexes;
}

// Offers the number of records the disk can take, asks how many to reserve and creates the list.
// It relies on free_units_ and unit_size_ from the last successful free-space check, which must
// have been for the drive of entered_name_.
DefineFileProgram::Step DefineFileProgram::reservation() {
  HandoverBlock& b = block();
  at(kCapacityWorkedOut);
  // Raised before the capacity is worked out, since the plan depends on the record length.
  b.record_length = std::max<int16_t>(b.record_length, kMinRecordLength);
  std::vector<int> key_lengths;
  // Counting from 1 to index_count works because squeezing has put the indexes in use first; with
  // a gap left in, an unused index would be measured and a used one missed.
  for (int j = 1; j <= b.index_count; ++j) key_lengths.push_back(definition_.key_length(j));
  // The list's kept journal is counted with its files: the offer is what can be created and filled.
  const CapacityPlan plan =
      largest_fillable_record_count(free_units_, unit_size_, b.record_length, key_lengths);
  // Where not one record fits beside the index files every answer would be refused: the disk is too
  // full, as a failed free-space check says, and the name is asked again.
  if (plan.records < 0) {
    show_not_enough_space();
    b.drive_check_result = -1;
    return Step::kNamePrompt;
  }
  // The offer never exceeds what a data file can hold; at the offer the planned index sizes stay, as
  // they were planned for at least this many records.
  const int offer = std::min(plan.records, kMaxReserved);
  reserve_texts_[1] = std::to_string(offer);

  float answer = 0;
  while (true) {
    at(kReserveAsked);
    if (show(TextRun(std::span<const std::string>(reserve_texts_)), {answer}) > 1) {
      return Step::kIndexAcceptance;
    }
    // Out of range, above the offer or negative, so the count is reset to 0 and asked again. The
    // offer itself is allowed.
    if (answer > static_cast<float>(offer) || answer < 0) {
      beep();
      answer = 0;
      continue;
    }
    // The offer keeps the index sizes of the plan. For a smaller count they are worked out anew,
    // so the index files are sized for the records really reserved.
    int records = offer;
    std::vector<int> index_blocks = plan.index_blocks;
    if (answer < static_cast<float>(offer)) {
      // The field yields a float, rounded to the nearest whole number: 12.4 gives 12 and 12.5
      // gives 13. The minimum keeps rounding from passing the offer.
      records = std::min(offer, static_cast<int>(std::lround(answer)));
      index_blocks = index_blocks_for(records, key_lengths, unit_size_);
    }
    std::vector<PlannedIndex> indexes;
    // Key lengths and block counts run in parallel, entry 0 belonging to the primary index.
    for (size_t j = 0; j < key_lengths.size(); ++j) indexes.push_back({key_lengths[j], index_blocks[j]});
    if (create_list(records, indexes)) return Step::kMainMenu;
    // The disk was full: the reserve prompt again, with the count typed.
  }
}

// Returns whether the files were created. The definition goes into the block beforehand, but the
// data header only on success, as it comes from the files made.
bool DefineFileProgram::create_list(int records, const std::vector<PlannedIndex>& indexes) {
  HandoverBlock& b = block();
  b.current_file = entered_name_;
  show(kReserving);
  put_definition(definition_, b);
  // Each file written is a step of its own on the fatal-error screen.
  auto mark_step = [this](int file_kind) {
    if (file_kind == kJournalFileKind) {
      at(kJournalMade);
    } else if (file_kind == kLibraryFileKind) {
      at(kLibraryFileCreated);
    } else if (file_kind == kDataFileKind) {
      at(kDataFileCreated);
    } else {
      // The second index, for example, is marked as 5220 + 2 = 5222.
      at(kIndexFileCreated + index_number_of_file(file_kind));
    }
  };
  const std::optional<DataHeader> header = create_list_files(
      resident().files, resident().keyed_access, b.current_file, definition_, records, indexes, mark_step);
  if (!header) {
    // None of the list's files is there: no list is current, as before the creation.
    b.forget_current_file();
    at(kCreationDiskFullTold);
    tell_disk_full("[M2401ZLB]");
    return false;
  }
  put_data_header(*header, b);
  return true;
}

// Offers what can be done with an existing list, and repeats until a choice leads elsewhere.
DefineFileProgram::Step DefineFileProgram::existing_file_menu() {
  while (true) {
    at(kExistingFileMenuShown);
    // Preset anew each time round, so that RETURN alone returns to the main menu and neither
    // renames nor deletes.
    int16_t choice = 4;
    if (show(kExistingFileMenu, {choice}) > 1) return Step::kNamePrompt;
    switch (choice) {
      case 1:
      case 3: {
        // The dialogue returns this same step after a rename, or when given up, which here means
        // showing the menu again.
        Step next = new_name_dialogue(choice);
        if (next != Step::kExistingFileMenu) return next;
        break;
      }
      case 2:
        return deletion();
      case 4:
        return Step::kLeave;
      default:
        beep();
        break;
    }
  }
}

// Serves both choices that need an unused name: 1 renames the list and comes back to the menu, 3
// goes on to the items with the existing description under the new name.
DefineFileProgram::Step DefineFileProgram::new_name_dialogue(int16_t choice) {
  HandoverBlock& b = block();
  // Put back whenever an entered name is turned down, so that a failed attempt does not leave its
  // own drive check result in the block.
  const int16_t saved_check = b.drive_check_result;
  while (true) {
    at(kNewNameAsked);
    std::string answer = b.blank_file_name;
    if (show(kNewNamePrompt, {answer}) > 1) return Step::kExistingFileMenu;
    if (answer == b.blank_file_name) continue;
    std::string new_name = trim(answer);
    DriveCheck check = check_drive_and_name(new_name, kDriveMessages);
    if (!check.accepted) {
      b.drive_check_result = saved_check;
      continue;
    }
    // A rename has to stay on the drive the list is on; a new list made from its description may
    // go to another.
    if (choice == 1 && check.drive_letter != drive_letter_) {
      show(kOtherDrive);
      std::string acknowledged = b.blank_answer;
      show(kPressReturn, {acknowledged});
      show(kClearLine24);
      b.drive_check_result = saved_check;
      continue;
    }
    at(kNewNameLookedFor);
    if (file_exists(list_file_name(new_name, kLibraryFileKind))) {
      std::string acknowledged = b.blank_answer;
      show(kFileAlreadyExists, {acknowledged});
      show(kClearLine24);
      b.drive_check_result = saved_check;
      continue;
    }
    // Besides refusing a full disk, this measures the drive the new list will go to, which may be
    // another one. reservation() later works from these figures.
    if (choice == 3) {
      at(kNewNameFreeSpaceChecked);
      if (!free_space_check(check.drive_letter)) {
        b.drive_check_result = saved_check;
        return Step::kExistingFileMenu;
      }
    }
    at(kNewNameLocked);
    if (!resident().list_locks.take(new_name)) {
      show_list_in_use();
      b.drive_check_result = saved_check;
      continue;
    }
    show(kNewNameShown, {new_name});
    if (choice == 3) {
      // definition_ still holds what was read from the existing list, so editing starts from its
      // items and indexes. Nothing of the existing list is changed.
      entered_name_ = new_name;
      drive_letter_ = check.drive_letter;
      set_edit_switch(items_texts_[1], kInput);
      items_in_full_ = true;
      return Step::kItems;
    }
    rename_list(new_name);
    return Step::kExistingFileMenu;
  }
}

void DefineFileProgram::rename_list(const std::string& new_name) {
  at(kFilesRenamed);
  // The rd:: is needed: inside the class the plain name finds this method, not the function that
  // renames the files.
  if (!rd::rename_list(resident().files, entered_name_, new_name)) {
    // A list without its kept journal on a full disk: every file is under the old name still.
    at(kRenameDiskFullTold);
    tell_disk_full("[M2401ZLB]");
    resident().list_locks.keep_only({saved_name_, entered_name_});
    return;
  }
  // Changed only after the files were renamed, so entered_name_ names the list as it is on disk
  // and the menu's other choices act on it.
  entered_name_ = new_name;
  // The old name is free again, unless it is the list to be made current again when the command ends.
  resident().list_locks.keep_only({saved_name_, entered_name_});
}

// The answer starts at 0 and must become yes for anything to be deleted; ESC and other answers
// return to the menu. After a deletion the command ends without bringing back the list that was
// current before.
DefineFileProgram::Step DefineFileProgram::deletion() {
  at(kDeletionAsked);
  int16_t answer = 0;
  if (show(kDeletePrompt, {answer}) > 1 || answer != kYes) return Step::kExistingFileMenu;
  delete_list();
  return Step::kMainMenu;
}

void DefineFileProgram::delete_list() {
  at(kFilesDeleted);
  rd::delete_list(resident().files, entered_name_);
  block().forget_current_file();
}

// Makes the list that was current at the start current again. With no saved name there is nothing
// to restore.
void DefineFileProgram::leave() {
  HandoverBlock& b = block();
  if (saved_name_.empty()) return;
  // Held since the command started, unless the list was made current without its lock.
  at(kSavedListLocked);
  if (!resident().list_locks.take(saved_name_)) {
    // Without its lock the saved list must not become current again, so the command ends with no
    // list current and the user is told why.
    b.forget_current_file();
    show_list_in_use();
    return;
  }
  // The three location numbers mark the stages of the restoring, reported through at() like the
  // steps of this class.
  restore_saved_list(
      resident().files, b, saved_name_, [this](const std::string& name) { return file_exists(name); },
      {kSavedListLookedFor, kSavedDefinitionRead, kSavedDataFileOpened}, [this](int32_t step) { at(step); });
}

// Measures the drive and keeps the result for reservation(). A full disk is an ordinary outcome,
// told to the user and returned as false, whereas a failed query raises an error.
bool DefineFileProgram::free_space_check(char drive_letter) {
  HandoverBlock& b = block();
  int16_t status = 0, free_units = 0, unit_size = 0;
  // Drives are numbered from 0 for A, so C is 2.
  const int16_t drive_number = static_cast<int16_t>(drive_letter - 'A');
  resident().disk.GetDiskFreeSpace(status, free_units, unit_size, drive_number);
  // A unit size of 0 or less would make the library file's share meaningless: the query has failed.
  if (status != 0 || unit_size <= 0) {
    throw RaisedError(error_number::kFreeSpaceQueryFailed,
                      "free space of drive " + std::string(1, drive_letter));
  }
  // Rounded up to whole units, as a partly used unit is taken entirely: a file of 1000 bytes in
  // units of 512 would need (1000 + 511) / 512 = 2.
  const int library_share = (kLibraryFileBytes + unit_size - 1) / unit_size;
  const int free = free_units - library_share;
  if (free < kFewestFreeUnits) {
    show_not_enough_space();
    b.drive_check_result = -1;
    return false;
  }
  // Stored without the library file's share, so the capacity plan must not subtract it again. A
  // failed check leaves the earlier figures untouched.
  free_units_ = free;
  unit_size_ = unit_size;
  return true;
}

// Waits for the user and then clears the message line. The status is ignored, so ESC acknowledges
// as RETURN does.
void DefineFileProgram::show_list_in_use() {
  std::string answer = block().blank_answer;
  show(kListInUse, {answer});
  show(kClearLine24);
}

// Shared by the free-space check and by reservation() when the plan finds no room. It only tells
// the user; the callers set the drive check result themselves.
void DefineFileProgram::show_not_enough_space() {
  show(kClearLine24);
  std::string answer = block().blank_answer;
  show(kNotEnoughSpace, {answer});
  show(kClearLine24);
}

}  // namespace rd
