#pragma once

#include <cstdint>
#include <string>

#include "combine/combine_list.h"
#include "combine/item_correspondence.h"
#include "combine/working_memory.h"
#include "frame/menu_program.h"

namespace rd {

/// RDCF: owns Combine Files, which copies every record of one list, the Add File, into another, the To
/// File, item by item as the user sets it, and brings the To File's indexes up to date. It needs no
/// current list; with none its menu passes Produce Report and Define Print Formats to RDUF.
///
/// The command asks for the two names (each checked, and the two refused when they are one list), opens
/// both lists and checks that the To File has room for the Add File's records and its disk room for the
/// copy's journal, then hands them to
/// ItemCorrespondence (the table) and, once accepted, to RecordCopy (copying and reindexing). After a copy
/// the To File is the current list, its own title included, with its new counts; leaving the command
/// before that makes current again the list that was current when it began (none when its files are
/// gone).
class CombineProgram : public MenuProgram {
 public:
  /// `working_memory`: the free memory the copy sizes its batches from.
  explicit CombineProgram(ProgramContext& context, int working_memory = kCombineWorkingMemory)
      : MenuProgram(context, program_name::kCombine),
        working_memory_(working_memory),
        correspondence_(*this) {}

 private:
  // The parts show their screens, number their steps and reach the resident modules through the program.
  friend class ItemCorrespondence;
  friend class RecordCopy;

  /// The places the dialogue goes to next.
  enum class Step {
    kAddFile,       // on a fresh title screen
    kAddFileAgain,  // the screen as it is
    kToFile,
    kOpenLists,
    kTable,
    kCopy,
    kLeave,  // make the list current again that was current at the start
    kMainMenu,
  };

  void start() override;
  Outcome carry_out(int16_t choice) override;

  Step add_file(bool fresh);
  Step to_file();
  Step open_lists();
  Step copy();
  void leave();
  /// Closes both lists' data files.
  void close_lists();
  /// Whether `name` names an existing list; when not, "File not found" is shown and acknowledged.
  bool list_found(const std::string& name);
  /// Whether the To File's disk has the room the copy's journal may take (its free space as the disk
  /// service module tells it); 150 when the query fails.
  bool journal_room_free();
  /// Takes the lock of the list `name`; when another process holds it says so and gives false.
  bool list_free(const std::string& name);

  int working_memory_;
  std::string saved_name_;  // `current_file` when the command began
  CombineList add_;
  CombineList to_;
  ItemCorrespondence correspondence_;
};

}  // namespace rd
