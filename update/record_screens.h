#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "handover/handover_block.h"
#include "handover/list_limits.h"

namespace rd {

/// The screens of Update File for the current list, built once per selected list. They are kept as
/// consecutive texts because the driver reads the record screen as a run: label 0, labels 1 to 14 and the
/// field list; the look-up prompt is a run of three texts of its own.
///
/// The field list is a template holding every item field; building writes the value column over the "XX"
/// of each used item field, and the closing mark goes at the type letter of the first field after the
/// last used item: "!" shows a record, ">" lets the user edit it.
class RecordScreens {
 public:
  // Positions in `texts`.
  static constexpr size_t kHeading = 0;
  static constexpr size_t kLookUp = 1;  // three texts: the prompt, the index names, the field
  static constexpr size_t kIndexNames = 2;
  static constexpr size_t kKeyPrompt = 4;
  static constexpr size_t kLabel0 = 5;
  static constexpr size_t kFirstLabel = 6;  // label i is kFirstLabel + i - 1
  static constexpr size_t kFieldList = kFirstLabel + kMaxItems;
  static constexpr size_t kTextCount = kFieldList + 1;

  static constexpr const char* kFieldListTemplate =
      "[M2301KH]<A08XX00N087001A09XX00A10XX00A11XX00A12XX00A13XX00A14XX00A15XX00A16XX00A17XX00A18XX00A19XX00"
      "A20XX00A21XX00 ";

  RecordScreens();

  /// Whether the screens must be built before the next Update File: true at first and after Select File.
  bool need_rebuild() const { return need_rebuild_; }
  void mark_for_rebuilding() { need_rebuild_ = true; }

  /// Builds the heading, the index names, the labels and the field list for the list the block
  /// describes, and sets `menu_texts` entry 1 so that the title screen centres the product name over the
  /// heading. The closing mark of the previous build is put back to "A" first.
  void build(HandoverBlock& block);

  /// Writes the closing mark ("!" or ">") at its position in the field list.
  void set_closing_mark(char mark) { texts[kFieldList][closing_mark_] = mark; }
  size_t closing_mark_position() const { return closing_mark_; }

  /// The key prompt and the key display for an index whose item is `key_item`.
  void build_key_texts(const HandoverBlock& block, int key_item);
  const std::string& key_display() const { return key_display_; }

  /// The heading as printed: "** Update File", the separator, the title and " **".
  const std::string& printed_heading() const { return printed_heading_; }
  /// Label `item` as printed: the name, its fill and ":", without markup.
  const std::string& printed_label(int item) const { return printed_labels_[item]; }

  std::array<std::string, kTextCount> texts;

 private:
  bool need_rebuild_ = true;
  bool built_once_ = false;
  size_t closing_mark_ = std::string(kFieldListTemplate).size() - 1;
  std::string key_display_;
  std::string printed_heading_;
  std::array<std::string, kMaxItems + 1> printed_labels_;  // 1 to 14
};

}  // namespace rd
