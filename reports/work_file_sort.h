#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/file_system.h"
#include "reports/work_file_format.h"

namespace rd {

/// Keys a run holds at most.
inline constexpr int kRunLength = 100;
/// Working memory the sort leaves free, in bytes.
inline constexpr int kMemoryReserve = 1000;
/// Runs merged at once; more runs are merged in several passes. Each run being merged holds one read
/// buffer, so this bounds the memory of the merge.
inline constexpr int kMergeFanIn = 64;

/// The keys a run holds with `free_memory` bytes of working memory and keys of `key_length` bytes:
/// (free memory - 1000) / key length to the nearest whole number, at most 100 and at least 1.
int run_length_for(int64_t free_memory, int key_length);

/// The gaps of the Shell sort of `count` keys, largest first: from the table 1, 4, 13, 40, 121, ...
/// (h(k + 1) = 3 h(k) + 1) up to the first gap t that is not below `count`, the gaps from index
/// max(t - 2, 1) down to 1. So 100 keys and 50 keys are sorted with 13, 4, 1.
std::vector<int> shell_sort_gaps(int count);

/// The sort of the selected records' keys through the work files QSSI.$$$ and QSSO.$$$ in the current
/// directory.
///
/// A key is the key text and the record number's two bytes, low byte first. Keys are taken in runs of
/// at most `run_length`; each run is Shell-sorted by the whole key (byte by byte, ascending or
/// descending) and its double quotes become "!". The result is the order in which merging each run,
/// one after the other, into the result of the runs before it would leave them, where a line of the
/// result counts as smaller than a key of the run with the same text: by key text; between runs,
/// the earlier run first (ascending) or the later run first (descending); within a run, in the run's
/// order. Where a run is not in order by its texts once its double quotes are "!" (a "!" and a double
/// quote at the same place of two keys), each key of a run counts, towards the result, as the largest
/// text (ascending; descending: the smallest) of the run up to it: that is where such a merge puts it.
///
/// So as not to rewrite the result once per run, the runs are written one after the other into
/// QSSO.$$$, and then merged all at once (in passes of at most kMergeFanIn runs, the two files taking
/// turns); the result ends in the file that merging run by run would have left it in: QSSI.$$$ after
/// an even number of runs, QSSO.$$$ after an odd number, byte for byte the same. The time is
/// O(n log n) for n keys; the memory is one run and one read buffer per run merged at once.
///
/// Failures of the file system are raised (61 when the disk is full); the caller then destroys the
/// sort, which closes the work files, and deletes them (delete_work_files).
class WorkFileSort {
 public:
  /// A sort of keys whose text is `text_length` characters long. Creates QSSI.$$$ empty, the result of
  /// no run.
  WorkFileSort(FileSystem& files, int text_length, bool ascending, int run_length = kRunLength);
  WorkFileSort(const WorkFileSort&) = delete;
  WorkFileSort& operator=(const WorkFileSort&) = delete;

  /// Adds the key of a selected record: its key text (`text_length` characters) and record number.
  void add(std::string_view text, int record);
  /// Sorts and merges what was added; the other work file is deleted (a failure to delete it is
  /// ignored). Gives the name of the file that holds the result, closed.
  std::string_view finish();

  /// Runs taken so far.
  int runs() const { return static_cast<int>(run_ends_.size()); }

 private:
  /// Sorts the run in memory and writes it after the runs before it.
  void write_run();
  /// Merges the runs that end at `ends` (the first starting at 0) of `input` into `output`, at most
  /// kMergeFanIn at a time; gives where the merged runs end.
  std::vector<uint64_t> merge_pass(ByteFile& input, std::string_view input_name,
                                   const std::vector<uint64_t>& ends, WorkFileWriter& output);
  /// Merges the runs [begin, end) of `input`, whose byte ranges `bounds` gives, into `output`.
  void merge_runs(ByteFile& input, std::string_view input_name, const std::vector<uint64_t>& bounds,
                  size_t first, size_t last, WorkFileWriter& output);

  FileSystem& files_;
  int text_length_;
  bool ascending_;
  int run_length_;
  std::vector<std::string> keys_;  // the run being taken: text and record bytes
  std::unique_ptr<WorkFileWriter> runs_file_;
  std::vector<uint64_t> run_ends_;
};

}  // namespace rd
