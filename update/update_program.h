#pragma once

#include <cstdint>

#include "frame/menu_program.h"
#include "storage/data_file.h"
#include "update/record_entry.h"
#include "update/record_lookup.h"
#include "update/record_screens.h"
#include "update/select_file.h"

namespace rd {

/// RDUF: the program RDSTART starts. It owns Select File and Update File and asks for a list before it
/// passes Produce Report or Define Print Formats on.
///
/// Each part of the two commands is an object of its own: SelectFile makes a list current; an Update
/// File run opens the list's files and hands them to RecordLookup (the index choice, the key prompt,
/// finding and stepping), which shows each record through RecordEntry (the record screen and its
/// commands). The record screens, built once per selected list, are shared by all three. Every accepted
/// change is in the data file and in every index before the next prompt: the storage layer and the
/// keyed-access module write through.
class UpdateProgram : public MenuProgram {
 public:
  explicit UpdateProgram(ProgramContext& context)
      : MenuProgram(context, program_name::kUpdate),
        select_file_(*this, screens_),
        entry_(*this, screens_),
        lookup_(*this, screens_, entry_) {}

 private:
  // The parts show their screens, number their steps and reach the hand-over block through the program.
  friend class SelectFile;
  friend class RecordLookup;
  friend class RecordEntry;

  Outcome carry_out(int16_t choice) override;
  Outcome list_needed(int16_t choice) override;

  /// Select File, with the list's data file closed again at the end.
  int16_t select_file();
  /// One Update File run: opens the current list's data file (asking for a list first when none is
  /// current) and index files, builds the record screens if the list is new to them, runs the look-up
  /// and closes the files again.
  void update_file();
  /// Opens the current list's index files (after the data file: each is checked against its count).
  void open_indexes();
  void close_indexes();
  /// Opens the data file and the index files anew after a change of the list was undone: what was
  /// kept of them in memory (the data header, the pages and positions of the indexes) is as the disk
  /// has it again. The hand-over block takes the header's counters.
  void reopen_files(DataFile& data);

  RecordScreens screens_;
  SelectFile select_file_;
  RecordEntry entry_;
  RecordLookup lookup_;
};

}  // namespace rd
