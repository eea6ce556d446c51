#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "frame/menu_program.h"
#include "storage/file_definition.h"
#include "storage/list_files.h"

namespace rd {

/// RDDF: owns Define File. The command asks for a list's file name; a new name leads through the items
/// screen, the index screen and the reservation of room to the creation of the list's files (index files,
/// data file, library file, in this order), after which the new list is current. An existing name shows
/// the stored definition and indexes and offers to rename the list, delete it, define a new list from its
/// description, or return. Leaving the command makes the list current that was current before, if its
/// library file still exists.
///
/// Every name the command works on is locked first (ListLocks): the name entered at "File:", and a new
/// name for a rename or a new list from a description. A name whose lock another process holds is
/// refused with "List in use by another user - press RETURN" on line 24 and asked again, nothing read
/// or changed. The list current at the start stays locked until the command ends, when only the list
/// then current is kept locked.
class DefineFileProgram : public MenuProgram {
 public:
  explicit DefineFileProgram(ProgramContext& context);

 private:
  /// The places the dialogue of the command goes to next.
  enum class Step {
    kNamePrompt,  // on a fresh title screen
    kItems,
    kItemsAcceptance,
    kIndexes,
    kIndexAcceptance,
    kReservation,
    kExistingFileMenu,
    kLeave,     // restore the list that was current at the start
    kMainMenu,  // back to the menu as things stand
  };

  void start() override;
  Outcome carry_out(int16_t choice) override;
  /// The dialogue of the command, from the name prompt to the step that leaves it.
  void run_steps();

  Step name_prompt();
  Step items();
  Step items_acceptance();
  Step indexes();
  Step index_acceptance();
  Step reservation();
  Step existing_file_menu();
  /// Choices 1 (rename) and 3 (define a new list from this description).
  Step new_name_dialogue(int16_t choice);
  Step deletion();
  void leave();

  /// Runs the free-space check on `drive_letter`: error 150 when the query fails; false (message shown,
  /// `drive_check_result` -1) when fewer than 10 units remain beside the library file.
  bool free_space_check(char drive_letter);
  /// The not-enough-space message on line 24, acknowledged and erased again.
  void show_not_enough_space();
  /// The list-in-use message on line 24, acknowledged and erased again.
  void show_list_in_use();
  /// Shows the items screen: both texts, or only the field list (the labels stay on the screen).
  int16_t show_items(bool in_full);
  int16_t show_indexes();
  /// Makes the new list current in the hand-over block and writes its files. False when the disk was
  /// full: none of the files is there, no list is current, and the full disk has been told.
  bool create_list(int records, const std::vector<PlannedIndex>& indexes);
  void rename_list(const std::string& new_name);
  void delete_list();

  // The command's own state; nothing of it crosses to another program.
  std::string saved_name_;    // `current_file` when the command started
  std::string entered_name_;  // trimmed, "NAME" or "D:NAME"
  char drive_letter_ = ' ';   // the drive of the entered name
  int free_units_ = 0;        // F and U of the last free-space check
  int unit_size_ = 0;
  FileDefinition definition_;  // the working definition, names and title at their full width
  bool items_in_full_ = true;  // the next showing of the items screen writes its labels too

  std::array<std::string, 2> name_prompt_texts_;
  std::array<std::string, 2> items_texts_;  // the closing mark of texts 1 is the edit switch
  std::array<std::string, 2> index_texts_;  // text 1 is the closing mark alone
  std::array<std::string, 3> reserve_texts_;
};

}  // namespace rd
