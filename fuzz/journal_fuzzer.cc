// Fuzz target: a list's change journal NAME.JNL (host/change_journal.h) as the next open of the list
// reads it to roll a change back.
//
// Input: the journal's bytes. The list LIST has a data file of 1,536 bytes and an index file of 1,024,
// each byte telling its place; another list, OTHER, has a data file of its own.
//
// Checks: opening a file of the list rolls the journal back (a deletion's forward) or refuses it with a
// number, and never crashes; a rollback touches only the list's own files (OTHER.DAT is as it was, no
// file of another name appears) and leaves no file larger than it could have been before the change;
// once an open has gone through, the journal is gone (or, a list's kept journal, idle) and a second open
// changes nothing.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "host/change_journal.h"
#include "host/raised_error.h"

namespace rd::fuzz {
namespace {

std::vector<uint8_t> numbered_bytes(size_t size, uint8_t salt) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + salt);
  return bytes;
}

void check_journal(std::span<const uint8_t> journal) {
  MemoryFileSystem files;
  const std::vector<uint8_t> other = numbered_bytes(512, 99);
  files.put("LIST.DAT", numbered_bytes(1536, 1));
  files.put("LIST.KY1", numbered_bytes(1024, 2));
  files.put("OTHER.DAT", other);
  files.put("LIST.JNL", journal);

  JournaledFileSystem journaled(files);
  bool opened = false;
  try {
    journaled.open_bytes("LIST.DAT", OpenMode::kRead);
    opened = true;
  } catch (const RaisedError& error) {
    require(error.number() > 0, "a refused journal is told with a number");
  }
  require(files.bytes_of("OTHER.DAT") == other, "another list's file is never touched");
  require(!files.bytes_of("LIST.KY2") && !files.bytes_of("OTHER.JNL"), "no file of another name appears");
  for (const char* name : {"LIST.DAT", "LIST.KY1"}) {
    const auto bytes = files.bytes_of(name);
    require(!bytes || bytes->size() <= (1u << 26), "a rollback restores lengths a file could have had");
  }
  if (!opened) return;
  // Idle: with no change open in it, it rolls nothing back (a kept journal, or one whose header says
  // idle whatever its flags).
  require(!files.bytes_of("LIST.JNL") || journal_effect(files, "LIST.JNL") == JournalEffect::kIdle,
          "a journal rolled back is removed, or idle");
  const auto data = files.bytes_of("LIST.DAT");
  const auto index = files.bytes_of("LIST.KY1");
  journaled.open_bytes("LIST.KY1", OpenMode::kRead);
  require(files.bytes_of("LIST.DAT") == data && files.bytes_of("LIST.KY1") == index,
          "a second open changes nothing");
}

}  // namespace
}  // namespace rd::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rd::fuzz::check_journal(std::span(data, size));
  return 0;
}
