#pragma once

#include <cstdint>

#include "labels/print_format.h"

namespace rd {

/// The seven values of a format description, in the order of its fields: what the user sets on the
/// description screen. A format's accepted layout is the description as it was when the format was
/// loaded or its description last accepted.
struct LabelDescription {
  int16_t records_across = 0;
  int16_t label_width = 0;
  int16_t label_lines = 0;
  int16_t skip_lines = 0;
  int16_t between_chars = 0;
  int16_t extra_lines = 0;
  int16_t extra_every = 0;

  static LabelDescription of(const PrintFormat& format) {
    return {format.records_across, format.label_width, format.label_lines, format.skip_lines,
            format.between_chars,  format.extra_lines, format.extra_every};
  }
  void apply_to(PrintFormat& format) const {
    format.records_across = records_across;
    format.label_width = label_width;
    format.label_lines = label_lines;
    format.skip_lines = skip_lines;
    format.between_chars = between_chars;
    format.extra_lines = extra_lines;
    format.extra_every = extra_every;
  }
  bool operator==(const LabelDescription&) const = default;
};

}  // namespace rd
