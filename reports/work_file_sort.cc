#include "reports/work_file_sort.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <utility>

#include "host/raised_error.h"

namespace rd {

namespace {

constexpr size_t kMergeReadBuffer = 2048;

std::string_view other_work_file(std::string_view name) {
  return name == kSortInputFile ? kSortOutputFile : kSortInputFile;
}

// One run being merged: its reader, and the text that places its line now. That is the largest text of
// the run up to this line (ascending) or the smallest (descending): a key that a merge of the run into
// a result would have placed by an earlier, larger (smaller) text of its run stays placed by that one,
// and the result keeps it so in every later merge.
struct MergeCursor {
  WorkFileReader reader;
  std::string placing_text;
  size_t run;
};

}  // namespace

int run_length_for(int64_t free_memory, int key_length) {
  assert(key_length > 0);
  const double keys = std::round(static_cast<double>(free_memory - kMemoryReserve) / key_length);
  return static_cast<int>(std::clamp(keys, 1.0, static_cast<double>(kRunLength)));
}

std::vector<int> shell_sort_gaps(int count) {
  std::vector<int> table = {1};
  while (table.back() < count) table.push_back(3 * table.back() + 1);
  const int t = static_cast<int>(table.size());  // h(t) is the first not below `count`
  const int start = std::max(t - 2, 1);
  std::vector<int> gaps;
  for (int k = start; k >= 1; --k) gaps.push_back(table[k - 1]);
  return gaps;
}

WorkFileSort::WorkFileSort(FileSystem& files, int text_length, bool ascending, int run_length)
    : files_(files), text_length_(text_length), ascending_(ascending), run_length_(run_length) {
  assert(text_length >= 0 && run_length >= 1);
  keys_.reserve(static_cast<size_t>(run_length));
  files_.open_bytes(kSortInputFile, OpenMode::kReplace);
}

void WorkFileSort::add(std::string_view text, int record) {
  assert(static_cast<int>(text.size()) == text_length_);
  std::string key(text);
  key += static_cast<char>(record & 0xFF);
  key += static_cast<char>((record >> 8) & 0xFF);
  keys_.push_back(std::move(key));
  if (static_cast<int>(keys_.size()) == run_length_) write_run();
}

void WorkFileSort::write_run() {
  const int m = static_cast<int>(keys_.size());
  // A key goes before another when it is smaller (ascending), or greater or equal (descending). Every
  // key ends in its own record number, so no two are equal and the gaps decide nothing but the time.
  auto goes_before = [this](const std::string& a, const std::string& b) {
    return ascending_ ? a < b : !(a < b);
  };
  for (int h : shell_sort_gaps(m)) {
    for (int i = h; i < m; ++i) {
      for (int j = i; j - h >= 0 && goes_before(keys_[j], keys_[j - h]); j -= h)
        std::swap(keys_[j], keys_[j - h]);
    }
  }
  if (!runs_file_) {
    runs_file_ = std::make_unique<WorkFileWriter>(files_.open_bytes(kSortOutputFile, OpenMode::kReplace),
                                                  kSortOutputFile);
  }
  const size_t text = static_cast<size_t>(text_length_);
  for (const std::string& key : keys_) {
    const int record = static_cast<uint8_t>(key[text]) | (static_cast<uint8_t>(key[text + 1]) << 8);
    runs_file_->write_line(std::string_view(key).substr(0, text), record);
  }
  run_ends_.push_back(runs_file_->size());
  keys_.clear();
}

std::string_view WorkFileSort::finish() {
  if (!keys_.empty()) write_run();
  const std::string_view result = run_ends_.size() % 2 == 0 ? kSortInputFile : kSortOutputFile;
  if (run_ends_.empty()) {
    remove_work_file(files_, kSortOutputFile);
    return result;
  }

  runs_file_->flush();
  std::unique_ptr<WorkFileWriter> input = std::move(runs_file_);
  std::string_view input_name = kSortOutputFile;
  std::vector<uint64_t> ends = run_ends_;
  while (ends.size() > 1) {
    const std::string_view output_name = other_work_file(input_name);
    auto output =
        std::make_unique<WorkFileWriter>(files_.open_bytes(output_name, OpenMode::kReplace), output_name);
    ends = merge_pass(input->file(), input_name, ends, *output);
    output->flush();
    input = std::move(output);
    input_name = output_name;
  }
  input.reset();

  if (input_name != result) {
    // The rename needs the name free: a result file that cannot be deleted fails the sort with the
    // disk's own error, not as a rename onto a file that is there.
    if (files_.exists(result)) files_.remove(result);
    files_.rename(input_name, result);
  } else {
    remove_work_file(files_, other_work_file(result));
  }
  return result;
}

std::vector<uint64_t> WorkFileSort::merge_pass(ByteFile& input, std::string_view input_name,
                                               const std::vector<uint64_t>& ends, WorkFileWriter& output) {
  std::vector<uint64_t> bounds = {0};
  bounds.insert(bounds.end(), ends.begin(), ends.end());
  std::vector<uint64_t> merged_ends;
  for (size_t first = 0; first < ends.size(); first += kMergeFanIn) {
    const size_t last = std::min(first + kMergeFanIn, ends.size());
    merge_runs(input, input_name, bounds, first, last, output);
    merged_ends.push_back(output.size());
  }
  return merged_ends;
}

void WorkFileSort::merge_runs(ByteFile& input, std::string_view input_name,
                              const std::vector<uint64_t>& bounds, size_t first, size_t last,
                              WorkFileWriter& output) {
  std::vector<MergeCursor> cursors;
  cursors.reserve(last - first);
  for (size_t run = first; run < last; ++run) {
    MergeCursor cursor{
        WorkFileReader(input, input_name, text_length_, bounds[run], bounds[run + 1], kMergeReadBuffer),
        std::string(), run};
    if (!cursor.reader.next()) continue;
    cursor.placing_text.assign(cursor.reader.text());
    cursors.push_back(std::move(cursor));
  }
  // Ties between runs: the earlier run first when ascending, the later run first when descending.
  auto goes_before = [this](const MergeCursor& a, const MergeCursor& b) {
    if (a.placing_text != b.placing_text) {
      return ascending_ ? a.placing_text < b.placing_text : a.placing_text > b.placing_text;
    }
    return ascending_ ? a.run < b.run : a.run > b.run;
  };
  // A heap of cursor numbers whose top is the cursor whose line goes next.
  std::vector<size_t> heap;
  for (size_t i = 0; i < cursors.size(); ++i) heap.push_back(i);
  auto after = [&](size_t a, size_t b) { return goes_before(cursors[b], cursors[a]); };
  std::make_heap(heap.begin(), heap.end(), after);
  while (!heap.empty()) {
    std::pop_heap(heap.begin(), heap.end(), after);
    MergeCursor& cursor = cursors[heap.back()];
    output.write_line(cursor.reader.text(), cursor.reader.record());
    if (!cursor.reader.next()) {
      heap.pop_back();
      continue;
    }
    const std::string_view text = cursor.reader.text();
    if (ascending_ ? text > cursor.placing_text : text < cursor.placing_text)
      cursor.placing_text.assign(text);
    std::push_heap(heap.begin(), heap.end(), after);
  }
}

}  // namespace rd
