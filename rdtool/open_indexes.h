#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "index/keyed_access.h"

namespace rd {

/// The indexes a command opened: closed again whatever becomes of the command, the last opened first,
/// before its change is committed or rolled back. An index marked as being changed (a long change) and
/// not closed by close() keeps its mark, so that a change cut short where no journal undoes it leaves an
/// index that says so when it is next opened.
class OpenIndexes {
 public:
  explicit OpenIndexes(KeyedAccess& keyed_access) : keyed_access_(keyed_access) {}
  OpenIndexes(const OpenIndexes&) = delete;
  OpenIndexes& operator=(const OpenIndexes&) = delete;
  ~OpenIndexes();

  /// Opens the index file `file` as index `number`; a status past 103 is raised as its error number.
  void open(const std::string& file, int16_t number);
  /// Opens indexes 1 to `count` of list `base`, as Update File opens them.
  void open_all(std::string_view base, int16_t count);
  /// Marks index `number` (of `file`, for the message) as being changed until close().
  void mark(int16_t number, const std::string& file);
  /// Ends the index's long change, when marked, and closes it.
  void close(int16_t number, const std::string& file);

 private:
  KeyedAccess& keyed_access_;
  std::vector<int16_t> open_;
  std::vector<int16_t> marked_;
};

}  // namespace rd
