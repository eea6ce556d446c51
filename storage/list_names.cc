#include "storage/list_names.h"

#include <cassert>

namespace rd {

std::string list_file_name(std::string_view base, int kind) {
  assert(kind >= 0 && kind < kListFileCount);
  std::string name(base);
  name += '.';
  name += kListExtensions.substr(3 * kind, 3);
  return name;
}

bool list_file_exists(FileSystem& fs, std::string_view name) { return fs.exists(name); }

std::string trim(std::string_view text, int run) {
  if (run <= 0) return std::string(text);
  std::string padded(text);
  padded.append(run, ' ');
  // The appended blanks make the search always succeed, at the latest at the end of the text.
  return padded.substr(0, padded.find(std::string(run, ' ')));
}

}  // namespace rd
