#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace rd {

/// What mends a fault that a check finds.
enum class Mend {
  kRebuild,  // `rdtool rebuild` mends it from the records in the data file
  kBackup,   // a rebuild cannot: the list's files must be put back from a backup copy
};

/// One fault of a list, in words.
struct Fault {
  std::string file;  // the file it is in: "MEMBERS.DAT", or an index file with its index
  std::string text;  // what is wrong, in words
  Mend mend = Mend::kRebuild;

  bool operator==(const Fault&) const = default;
};

/// Collects the faults of a check in the order they are found. A fault that comes once per record (a
/// record without an entry, a released record off the chain) is shown for the first kShownOfAKind records
/// of its file and kind; the others are counted and told in one line after them, so that a lost index
/// of a full list is told in a few lines instead of 32,765.
class FaultReport {
 public:
  static constexpr int kShownOfAKind = 10;

  void add(const std::string& file, std::string text, Mend mend);
  /// A fault of a kind that comes once per record; `kind` names the faults of the kind in the plural, as
  /// the line about those not shown says them ("records in use without an entry").
  void add_of_kind(const std::string& file, const std::string& kind, std::string text, Mend mend);

  /// Every fault found, shown or not.
  int64_t count() const { return count_; }
  bool empty() const { return count_ == 0; }
  /// Whether a fault found in `file` needs a backup copy.
  bool needs_backup(const std::string& file) const;
  /// The faults shown, in the order found, each kind with faults not shown followed by the line
  /// "and N more KIND".
  std::vector<Fault> faults() const;

 private:
  struct Kind {
    int shown = 0;
    int64_t hidden = 0;
    size_t last_shown = 0;  // where its last shown fault stands in faults_
    Mend mend = Mend::kRebuild;
  };

  std::vector<Fault> faults_;
  std::map<std::pair<std::string, std::string>, Kind> kinds_;
  int64_t count_ = 0;
};

}  // namespace rd
