/*
 * Files each lock in a map under the path its name resolves to, so every lookup compares paths,
 * and erasing an entry destroys its lock object.
 */
#include "frame/list_locks.h"

#include <vector>

namespace rd {

bool ListLocks::take(std::string_view name) {
  std::filesystem::path key = key_of(name);
  if (held_.contains(key)) return true;
  // Nothing is stored on a null lock, so a refused list does not read as held.
  std::unique_ptr<FileLock> lock = files_.lock(name);
  if (!lock) return false;
  held_.emplace(std::move(key), std::move(lock));
  return true;
}

bool ListLocks::holds(std::string_view name) const { return held_.contains(key_of(name)); }

void ListLocks::keep_only(std::initializer_list<std::string_view> names) {
  std::vector<std::filesystem::path> kept;
  for (std::string_view name : names) {
    if (!name.empty()) kept.push_back(key_of(name));
  }
  std::erase_if(held_, [&](const auto& entry) {
    for (const auto& key : kept) {
      if (entry.first == key) return false;
    }
    return true;
  });
}

}  // namespace rd
