#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/printer.h"

namespace rd {

/// A printer for tests: keeps the lines of each job in memory, as UTF-8 without line endings. It can be
/// made not ready, so that a test sees what the system does with a job that does not print.
class CapturedPrinter : public Printer {
 public:
  /// The jobs printed so far, each its lines in order.
  const std::vector<std::vector<std::string>>& jobs() const { return jobs_; }
  /// The lines of the job open now (begun and not ended).
  const std::vector<std::string>& open_job() const { return open_; }
  bool job_open() const { return job_open_; }
  /// The jobs that ended without printing (not ready or stopped).
  int jobs_not_printed() const { return jobs_not_printed_; }

  /// The next `jobs` jobs (all from now on when negative) fail at their begin: the printer is not ready.
  void make_unreachable(int jobs = -1) { unreachable_jobs_ = jobs; }
  /// From now on every job fails at its `line`-th line (from 1), as a printer that runs out of paper
  /// after it has taken some lines; the lines before it are kept in open_job() until the job ends.
  void fail_at_line(int line) { fail_at_line_ = line; }
  /// Calls `action` at the end of every job, while it is handed over: a test reads the screen then.
  void while_handing_over(std::function<void()> action) { while_handing_over_ = std::move(action); }

 protected:
  void start_job() override;
  void send_line(const std::string& utf8) override;
  void finish_job() override;

 private:
  std::vector<std::vector<std::string>> jobs_;
  std::vector<std::string> open_;
  bool job_open_ = false;
  int jobs_not_printed_ = 0;
  int unreachable_jobs_ = 0;
  int fail_at_line_ = 0;
  std::function<void()> while_handing_over_;
};

}  // namespace rd
