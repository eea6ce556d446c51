#pragma once

#include <optional>
#include <string>

#include "formats/format_description.h"
#include "formats/item_positioning.h"
#include "formats/label_description.h"
#include "formats/list_items.h"
#include "formats/test_print.h"
#include "formats/vertical_alignment.h"
#include "frame/menu_program.h"
#include "labels/print_format.h"
#include "storage/library_file.h"

namespace rd {

/// RDDP: owns Define Print Formats, the command through which the user lists, creates, changes, tests,
/// saves and deletes the print formats of the current list.
///
/// The command keeps the list's library file open from start to end and works on one format in memory
/// (`format_`), new or loaded: nothing is written until Save (the format record, and for a new format
/// its directory entry) or Delete (the directory entry only). Each screen of the command is an object of
/// its own: FormatDescription (the seven values and their checks), ItemPositioning (the grid and the
/// placing of items), TestPrint (a row of sample labels and its row counter) and VerticalAlignment (the
/// starting columns). The format list, the name prompt, the command line, Save and Delete are here.
class PrintFormatsProgram : public MenuProgram {
 public:
  explicit PrintFormatsProgram(ProgramContext& context)
      : MenuProgram(context, program_name::kPrintFormats),
        description_(*this),
        positioning_(*this),
        test_print_(*this),
        alignment_(*this) {}

 private:
  // The parts show their screens, number their steps and reach the hand-over block through the program.
  friend class FormatDescription;
  friend class ItemPositioning;
  friend class TestPrint;
  friend class VerticalAlignment;

  /// Where a level of the command goes when it ends.
  enum class Next { kFormatList, kMainMenu };

  void start() override;
  Outcome carry_out(int16_t choice) override;

  /// The format list and the name prompt, and what follows the name: a loaded or a new format and its
  /// command line.
  Next format_list();
  /// The command line of the current format, until ESC (back to the format list) or a Save or Delete.
  Next command_line();
  /// Makes `format`, loaded from its slot, the current format and shows it on the grid.
  void load(PrintFormat format);
  /// A stored format whose record cannot be loaded: "Format NAME is damaged - Delete (Y/N)?" on the
  /// message row; Y frees its directory entry as Delete does, N or ESC leave it as it is.
  void offer_deletion(PrintFormat damaged);
  /// Starts a new format of `name`: all values 0, no item placed, no slot.
  void start_new(const std::string& name);
  /// The format description; on acceptance the values are taken into the format. False after ESC, with
  /// the format as it was.
  bool describe();
  /// Takes accepted description values into the format: the default starting columns when the width,
  /// the spacing or the count across changed (always for a new format), a grid of the new size when the
  /// width or the lines changed.
  void take_description(const LabelDescription& accepted);
  /// Save: the format record, and a new format's directory entry, as one change; a full disk undoes it
  /// and is told, and the command line follows with the format as it was.
  void save();
  void delete_format();

  std::string heading_;  // the name prompt under the list's title, built at program start

  // The state of one Define Print Formats command.
  std::optional<LibraryFile> library_;
  std::optional<ListItems> items_;
  PrintFormat format_;
  // The accepted layout; none for a new format until its first description is accepted.
  std::optional<LabelDescription> accepted_;
  bool done_ = false;  // a Save or Delete completed: the command ends at the main menu

  FormatDescription description_;
  ItemPositioning positioning_;
  TestPrint test_print_;
  VerticalAlignment alignment_;
};

}  // namespace rd
