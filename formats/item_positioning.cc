#include "formats/item_positioning.h"

#include <string>
#include <vector>

#include "formats/print_formats_program.h"
#include "frame/markup_literal.h"

namespace rd {

namespace {

// Location numbers of Item Positioning.
constexpr int32_t kGridShown = 6300;
constexpr int32_t kKeyRead = 6310;
constexpr int32_t kPlaceAsked = 6320;
constexpr int32_t kEraseAsked = 6330;
constexpr int32_t kPositioningEnded = 6340;

// Positions in `move_key_codes`.
enum Action { kNotAMoveKey = 0, kPrefix, kLeft, kRight, kUp, kDown, kPlace, kErase, kEnd };
// Equals kEnd, so a code after the eighth never gives an action.
constexpr int kMoveKeys = 8;

// Rows 16 to 22 and 24, columns 1 to 30: where the command list and the legend stand.
const std::string kLegendAreaClear = "[M1601S30RS30RS30RS30RS30RS30RS30RRS30]<>";
const std::string kPromptRowClear = "[M2401ZL]<>";
// LINE and COL of the cursor, under their words on row 4.
const std::string kCursorFields = "<N043802N044502!";
const std::string kPlacePrompt = "[M2401Z]Place item number:<n001902>";
const std::string kErasePrompt = "[M2401Z]Erase item number:<n001902>";

}  // namespace

bool item_fits(const PrintFormat& format, std::span<const int16_t> lengths, int item, int line, int column,
               int width) {
  if (format.label_lines == 0) return false;
  const auto length_of = [&](int i) {
    return i >= 0 && static_cast<size_t>(i) < lengths.size() ? lengths[i] : 0;
  };
  const int length = length_of(item);
  for (int other = 1; other <= kMaxItems; ++other) {
    if (other == item || format.item_line[other] != line) continue;
    const int other_column = format.item_column[other];
    if (other_column > column) {
      // column + length is the first column after the item, so equality means the two touch, which
      // is allowed.
      if (column + length > other_column) return false;
    } else if (other_column + length_of(other) > column) {
      return false;
    }
  }
  // With a width of 30, an item of 10 fits at column 21 (31 <= 31) but not at column 22 (32).
  return column + length <= width + 1;
}

void ItemPositioning::show_grid(PrintFormat& format, const ListItems& items) {
  program_.at(kGridShown);
  program_.show(grid_.text);
  program_.show(items.list_text());
  // Has to run before the loop, which reads the placement table filled here.
  LinesToPositions(format);
  std::string placed;
  for (int item = 1; item <= kMaxItems; ++item) {
    if (format.item_line[item] == 0) continue;
    placed += grid_.position_code(format.item_line[item], format.item_column[item]) +
              markup_literal(items.placeholder(item));
  }
  program_.show(placed + "<>");
  redraw_ = false;
}

int ItemPositioning::action_of(int16_t key) const {
  const std::string& codes = program_.block().move_key_codes;
  if (key < 0) return kNotAMoveKey;
  for (size_t p = 0; p < codes.size() && p < kMoveKeys; ++p) {
    // The cast lets codes above 127 match where char is signed; the position plus one is the
    // Action value.
    if (static_cast<unsigned char>(codes[p]) == key) return static_cast<int>(p) + 1;
  }
  return kNotAMoveKey;
}

void ItemPositioning::show_cursor() {
  program_.show(kCursorFields, {line_, column_});
  // Leaves the screen cursor on the grid position.
  program_.show(grid_.position_code(line_, column_) + "<>");
}

void ItemPositioning::clear_prompt_row() {
  program_.show(kPromptRowClear);
  message_shown_ = false;
}

void ItemPositioning::run(PrintFormat& format, const ListItems& items) {
  // Skipped when the grid needs no redrawing: the screen and the placement table are then used as
  // they stand.
  if (redraw_) show_grid(format, items);
  item_ = 1;
  line_ = 1;
  column_ = 1;
  const HandoverBlock& b = program_.block();
  program_.show(kLegendAreaClear);
  program_.show("[M1606]Use Arrow Keys[RS03]To Position Cursor[RRS04H]" + markup_literal(b.place_key_name) +
                "[L] = Place Item[RS04H]" + markup_literal(b.erase_key_name) +
                "[L] = Erase Item[RRH]ESC[L] to end Item Positioning<>");
  while (true) {
    program_.at(kKeyRead);
    show_cursor();
    int16_t key = 0;
    program_.resident().screen.read_key(key);
    const int action = action_of(key);
    switch (action) {
      case kLeft:
      case kRight:
      case kUp:
      case kDown:
        // One step per key, kept within 1 to width and 1 to lines; at an edge the position stays
        // and no bell rings.
        if (action == kLeft && column_ > 1) --column_;
        if (action == kRight && column_ < grid_.width) ++column_;
        if (action == kUp && line_ > 1) --line_;
        if (action == kDown && line_ < grid_.lines) ++line_;
        if (message_shown_) clear_prompt_row();
        break;
      case kPlace:
        place(format, items);
        break;
      case kErase:
        erase(format, items);
        break;
      case kEnd:
        program_.at(kPositioningEnded);
        // Without this the placements would stay in the table and not reach the line lists.
        PositionsToLines(format);
        program_.show(kLegendAreaClear);
        return;
      default:  // not a movement key, or the extended-key prefix (RETURN in the built-in configuration)
        program_.beep();
        break;
    }
  }
}

bool ItemPositioning::ask_item(const std::string& prompt, const ListItems& items) {
  while (true) {
    // A result above 1 is taken as ESC. The typed number lands in item_, so an accepted one is
    // also the starting point for the next prompt.
    if (program_.show(prompt, {item_}) > 1) {
      clear_prompt_row();
      return false;
    }
    if (item_ >= 1 && item_ <= items.count()) return true;
    program_.beep();
  }
}

void ItemPositioning::blank(const PrintFormat& format, const ListItems& items, int item) {
  program_.show(grid_.position_code(format.item_line[item], format.item_column[item]) + items.blanker(item) +
                "<>");
}

void ItemPositioning::place(PrintFormat& format, const ListItems& items) {
  program_.at(kPlaceAsked);
  if (!ask_item(kPlacePrompt, items)) return;
  // Copied because item_ moves on to the next item further down.
  const int item = item_;
  // Checked before anything changes, so a refused item keeps its old place.
  if (!item_fits(format, items.lengths(), item, line_, column_, grid_.width)) {
    program_.show("[M2401ZHB]" + markup_literal(items.name(item)) + " won't fit there![L]<>");
    message_shown_ = true;
    return;
  }
  // blank() reads the old line and column, so it runs before they are overwritten. It also
  // precedes the drawing, since old and new place may share columns and blanking later would wipe
  // the new text.
  if (format.item_line[item] != 0) blank(format, items, item);  // it moves
  format.item_line[item] = line_;
  format.item_column[item] = column_;
  program_.show(grid_.position_code(line_, column_) + markup_literal(items.placeholder(item)) + "<>");
  clear_prompt_row();
  if (item_ < items.count()) ++item_;
  if (line_ < grid_.lines) ++line_;
}

void ItemPositioning::erase(PrintFormat& format, const ListItems& items) {
  program_.at(kEraseAsked);
  if (!ask_item(kErasePrompt, items)) return;
  const int item = item_;
  // The table entry is cleared after blank(), which still needs it to find the item on the screen.
  if (format.item_line[item] != 0) {
    blank(format, items, item);
    format.item_line[item] = 0;
    format.item_column[item] = 0;
  }
  clear_prompt_row();
}

}  // namespace rd
