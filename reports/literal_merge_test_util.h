#pragma once

// Test support for the work-file sort: the sort as first written, run by run, to hold the fast one to.
// Each run of keys is Shell-sorted in memory and merged at once with the result so far, which is read
// and written again in full: the result file is rewritten once per run, a cost that grows with the
// square of the list. Kept literal on purpose: every step is as the sort was described, and none of it
// is shared with WorkFileSort.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/file_system.h"

namespace rd {

class LiteralWorkFileSort {
 public:
  /// Creates "QSSI.$$$" empty: the result so far.
  LiteralWorkFileSort(FileSystem& files, int text_length, bool ascending, int run_length)
      : files_(files), text_length_(text_length), ascending_(ascending), run_length_(run_length) {
    files_.open_bytes(result_so_far_, OpenMode::kReplace);
  }

  void add(std::string_view text, int record) {
    std::string key(text);
    key += static_cast<char>(record % 256);
    key += static_cast<char>(record / 256);
    table_.push_back(std::move(key));
    if (static_cast<int>(table_.size()) == run_length_) MergeRun();
  }

  /// Merges the last run; deletes the other file. Gives the name of the result.
  std::string finish() {
    if (!table_.empty()) MergeRun();
    try {
      files_.remove(other_);
    } catch (...) {
    }
    return result_so_far_;
  }

 private:
  struct Line {
    std::string text;
    int record;
  };

  void MergeRun() {
    const int m = static_cast<int>(table_.size());
    // Keys numbered from 1, as the description counts them.
    auto key = [&](int i) -> std::string& { return table_[i - 1]; };
    auto must_go_before = [&](const std::string& a, const std::string& b) {
      return ascending_ ? a < b : a >= b;
    };
    std::vector<int> h = {0, 1};
    while (h.back() < m) h.push_back(3 * h.back() + 1);
    const int t = static_cast<int>(h.size()) - 1;
    for (int g = std::max(t - 2, 1); g >= 1; --g) {
      for (int i = h[g] + 1; i <= m; ++i) {
        int j = i;
        while (j - h[g] >= 1 && must_go_before(key(j), key(j - h[g]))) {
          std::swap(key(j), key(j - h[g]));
          j -= h[g];
        }
      }
    }
    for (int i = 1; i <= m; ++i) {
      for (int k = 0; k < text_length_; ++k) {
        if (key(i)[k] == '"') key(i)[k] = '!';
      }
    }

    std::string out;
    auto write = [&](std::string_view text, int record) {
      out += '"';
      out += text;
      out += "\",";
      out += std::to_string(record);
      out += "\r\n";
    };
    int i = 1;
    for (const Line& line : read_lines(result_so_far_)) {
      while (i <= m && (ascending_ ? line.text > key(i) : !(line.text > key(i)))) {
        write(std::string_view(key(i)).substr(0, text_length_), record_of(key(i)));
        ++i;
      }
      write(line.text, line.record);
    }
    for (; i <= m; ++i) write(std::string_view(key(i)).substr(0, text_length_), record_of(key(i)));
    files_.open_bytes(other_, OpenMode::kReplace)
        ->write_at(0, std::span(reinterpret_cast<const uint8_t*>(out.data()), out.size()));
    std::swap(result_so_far_, other_);
    table_.clear();
  }

  int record_of(const std::string& key) const {
    return static_cast<uint8_t>(key[text_length_]) + 256 * static_cast<uint8_t>(key[text_length_ + 1]);
  }

  std::vector<Line> read_lines(const std::string& name) {
    auto file = files_.open_bytes(name, OpenMode::kRead);
    std::string bytes(file->size(), '\0');
    file->read_at(0, std::span(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()));
    std::vector<Line> lines;
    size_t at = 0;
    while (at < bytes.size()) {
      Line line;
      line.text = bytes.substr(at + 1, text_length_);
      at += text_length_ + 3;
      const size_t end = bytes.find("\r\n", at);
      line.record = std::stoi(bytes.substr(at, end - at));
      at = end + 2;
      lines.push_back(std::move(line));
    }
    return lines;
  }

  FileSystem& files_;
  int text_length_;
  bool ascending_;
  int run_length_;
  std::vector<std::string> table_;
  std::string result_so_far_ = "QSSI.$$$";
  std::string other_ = "QSSO.$$$";
};

}  // namespace rd
