#pragma once

// Test support for print formats: a format as Define Print Formats holds it once its description is
// accepted, for comparing a format made another way with the one the screens would store.

#include <string>

#include "labels/print_format.h"

namespace rd {

/// A new format `name` whose description is accepted with these values: "Print `across` record(s)
/// across", "`width` characters wide by `lines` lines long", "Skip `skip` line(s) between", "put
/// `between` characters between", "Skip `extra` extra line(s) every `every`"; accepting it sets the
/// default starting columns. No item is placed.
inline PrintFormat described_format(std::string name, int across, int width, int lines, int skip, int between,
                                    int extra, int every) {
  PrintFormat format;
  name.resize(kDirectoryNameWidth, ' ');
  format.name = name;
  format.records_across = static_cast<int16_t>(across);
  format.label_width = static_cast<int16_t>(width);
  format.label_lines = static_cast<int16_t>(lines);
  format.skip_lines = static_cast<int16_t>(skip);
  format.between_chars = static_cast<int16_t>(between);
  format.extra_lines = static_cast<int16_t>(extra);
  format.extra_every = static_cast<int16_t>(every);
  DefaultStartColumns(format);
  return format;
}

}  // namespace rd
