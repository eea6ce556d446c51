/*
 * Turns a rename's outcome into yes or no, so no RaisedError reaches the caller.
 */
#include "frame/file_exists.h"

#include "host/raised_error.h"

namespace rd {

bool file_exists(FileSystem& files, std::string_view name) {
  try {
    files.rename(name, name);
  } catch (const RaisedError& error) {
    return error.number() != error_number::kFileNotFound;
  }
  return true;
}

}  // namespace rd
