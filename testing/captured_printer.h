#pragma once

#include <string>
#include <vector>

#include "host/printer.h"

namespace rd {

/// A printer for tests: keeps the lines of each job in memory, as UTF-8 without line endings. It can be
/// made unreachable, so that a test sees error 25 arise where the system prints.
class CapturedPrinter : public Printer {
 public:
  /// The jobs finished (ended) so far, each its lines in order.
  const std::vector<std::vector<std::string>>& jobs() const { return jobs_; }
  /// The lines of the job open now (begun and not ended).
  const std::vector<std::string>& open_job() const { return open_; }
  bool job_open() const { return job_open_; }
  /// From now on every job fails to begin with error 25.
  void make_unreachable() { unreachable_ = true; }

 protected:
  void start_job() override;
  void send_line(const std::string& utf8) override { open_.push_back(utf8); }
  void finish_job() override;

 private:
  std::vector<std::vector<std::string>> jobs_;
  std::vector<std::string> open_;
  bool job_open_ = false;
  bool unreachable_ = false;
};

}  // namespace rd
