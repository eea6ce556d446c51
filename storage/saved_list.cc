/*
 * Fills the block from two files in turn: the definition comes from the library file, then the
 * counts from the header of the data file, which is opened through the block just filled.
 */
#include "storage/saved_list.h"

#include "storage/data_file.h"
#include "storage/file_definition.h"
#include "storage/library_file.h"
#include "storage/list_names.h"

namespace rd {

bool restore_saved_list(FileSystem& files, HandoverBlock& block, const std::string& saved_name,
                        const std::function<bool(const std::string& name)>& library_exists,
                        const RestoreLocations& locations, const std::function<void(int32_t location)>& at) {
  if (saved_name.empty()) return false;
  block.current_file = saved_name;
  at(locations.library_file_looked_for);
  if (!library_exists(list_file_name(saved_name, kLibraryFileKind))) {
    block.forget_current_file();
    return false;
  }
  // Told before the read, so a raise leaves the caller at this step: with locations 10, 20 and 30,
  // an unreadable definition leaves 20.
  at(locations.definition_read);
  {
    LibraryFile library = open_library_file(files, saved_name);
    put_definition(library.ReadFileDefinition(), block);
  }  // the library file closes before the data file opens
  at(locations.data_file_opened);
  put_data_header(OpenDataFile(files, block).header(), block);
  return true;
}

}  // namespace rd
