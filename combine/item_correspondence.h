#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "combine/combine_list.h"
#include "handover/list_limits.h"
#include "storage/file_definition.h"

namespace rd {

class CombineProgram;

/// For each Add File item 1 to 14, the To File item that receives it; 0 = the item is not copied.
using ItemMap = std::array<int16_t, kMaxItems + 1>;

/// The names the table shows for the items of a list: the trimmed name, or for an item without a name
/// (the continuation of the named item above it) a blank, that name, "/" and its place in the run, the
/// named item being part 1: " NAME/2". Entry 0 is unused.
std::array<std::string, kMaxItems + 1> item_display_names(const FileDefinition& definition);

/// The correspondence table of Combine Files: the two lists' items side by side, a "To" field for each
/// Add File item, the check of the typed numbers, the "!" and "*" marks with their legends, and Accept.
class ItemCorrespondence {
 public:
  explicit ItemCorrespondence(CombineProgram& program) : program_(program) {}

  enum class Answer { kAccepted, kEscaped };

  /// Asks the table for `add` into `to`, every entry starting at 0, until it is accepted (Y) or left
  /// with ESC; N, or no answer, asks it again with the values typed.
  Answer run(const CombineList& add, const CombineList& to);

  /// The correspondence as last typed.
  const ItemMap& item_map() const { return item_map_; }

 private:
  /// The table screen for the two lists, its field list closed after the Add File's last item.
  void build_table(const CombineList& add, const CombineList& to);
  /// Shows the marks of the rows and their legends, when any mark is set.
  void show_marks(const CombineList& add, const CombineList& to);

  CombineProgram& program_;
  ItemMap item_map_{};
  std::string table_;
};

}  // namespace rd
