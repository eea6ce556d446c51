#pragma once

#include <cstdint>
#include <span>

#include "formats/list_items.h"
#include "formats/positioning_grid.h"
#include "labels/print_format.h"

namespace rd {

class PrintFormatsProgram;

/// Whether item `item` of length `lengths[item]` fits at label line `line`, column `column` of `format`
/// on a label `width` wide: the label has lines, the item overlaps no other item of that line (touching
/// is allowed, and its own old place does not count) and it ends inside the label.
bool item_fits(const PrintFormat& format, std::span<const int16_t> lengths, int item, int line, int column,
               int width);

/// Item Positioning: the label as a dotted grid, a cursor moved over it with the configured cursor keys,
/// and the place and erase keys that put an item of the list at the cursor or take one off. Placements
/// change only the format's placement table (`item_line`, `item_column`) while the grid is shown; the
/// line lists are rebuilt from it when the user ends with ESC. Owns the grid and the cursor.
class ItemPositioning {
 public:
  explicit ItemPositioning(PrintFormatsProgram& program) : program_(program) {}

  /// Sets the grid up for a label of `width` characters and `lines` lines (the accepted layout).
  void set_up_grid(int width, int lines) { grid_ = PositioningGrid::for_label(width, lines); }
  /// The grid is shown again at the next start of Item Positioning.
  void mark_for_redrawing() { redraw_ = true; }
  /// Shows the grid, the item list and every placed item of `format` at its place, the placement
  /// table taken from the line lists.
  void show_grid(PrintFormat& format, const ListItems& items);
  /// Runs Item Positioning on `format` until ESC, which rebuilds its line lists.
  void run(PrintFormat& format, const ListItems& items);

  const PositioningGrid& grid() const { return grid_; }

 private:
  /// What a key read at the grid does: its position in `move_key_codes` (1 the extended-key prefix, 2
  /// to 8 left, right, up, down, place, erase, end), 0 when it is not there.
  int action_of(int16_t key) const;
  void show_cursor();
  /// Asks for an item number with `prompt`; false after ESC.
  bool ask_item(const std::string& prompt, const ListItems& items);
  void place(PrintFormat& format, const ListItems& items);
  void erase(PrintFormat& format, const ListItems& items);
  /// Takes item `item` off its place on the grid.
  void blank(const PrintFormat& format, const ListItems& items, int item);
  void clear_prompt_row();

  PrintFormatsProgram& program_;
  PositioningGrid grid_ = PositioningGrid::for_label(0, 0);
  bool redraw_ = true;
  int16_t item_ = 1;  // the item number offered at the place and erase prompts
  int16_t line_ = 1;
  int16_t column_ = 1;
  bool message_shown_ = false;  // a "won't fit" message stands on the prompt row
};

}  // namespace rd
