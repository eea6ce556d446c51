/*
 * Keeps the faults of a check in the order found and limits how many of one kind are shown for a
 * file. add_of_kind counts those over the limit, and faults() puts the closing line for them into
 * the copy it returns, so more faults can be added afterwards.
 */
#include "repair/fault_report.h"

#include <algorithm>

namespace rd {

void FaultReport::add(const std::string& file, std::string text, Mend mend) {
  faults_.push_back(Fault{file, std::move(text), mend});
  ++count_;
}

void FaultReport::add_of_kind(const std::string& file, const std::string& kind, std::string text, Mend mend) {
  Kind& of_kind = kinds_[{file, kind}];
  // Relies on kBackup standing after kRebuild in Mend: the closing line carries the graver of the
  // two.
  of_kind.mend = std::max(of_kind.mend, mend);
  ++count_;
  if (of_kind.shown == kShownOfAKind) {
    ++of_kind.hidden;
    return;
  }
  ++of_kind.shown;
  // Taken before the push, so it is the index of the fault about to be added.
  of_kind.last_shown = faults_.size();
  faults_.push_back(Fault{file, std::move(text), mend});
}

bool FaultReport::needs_backup(const std::string& file) const {
  return std::any_of(faults_.begin(), faults_.end(),
                     [&](const Fault& fault) { return fault.file == file && fault.mend == Mend::kBackup; });
}

std::vector<Fault> FaultReport::faults() const {
  std::vector<std::vector<Fault>> after(faults_.size());
  for (const auto& [file_and_kind, kind] : kinds_) {
    // Of 14 damaged pages, 10 are shown and the tenth is followed by "and 4 more damaged pages".
    if (kind.hidden == 0) continue;
    after[kind.last_shown].push_back(
        Fault{file_and_kind.first, "and " + std::to_string(kind.hidden) + " more " + file_and_kind.second,
              kind.mend});
  }
  std::vector<Fault> out;
  for (size_t i = 0; i < faults_.size(); ++i) {
    out.push_back(faults_[i]);
    out.insert(out.end(), after[i].begin(), after[i].end());
  }
  return out;
}

}  // namespace rd
