/*
 * Gathers the lines of the open job and, when it ends, either moves them to the printed jobs or
 * drops them and counts the job.
 */
#include "testing/captured_printer.h"

namespace rd {

void CapturedPrinter::start_job() {
  open_.clear();
  job_open_ = true;
  // A negative count is never lowered, so every job fails; 2 fails two jobs and then stays at 0.
  if (unreachable_jobs_ == 0) return;
  if (unreachable_jobs_ > 0) --unreachable_jobs_;
  fail("made not ready by the test");
}

void CapturedPrinter::send_line(const std::string& utf8) {
  if (fail_at_line_ > 0 && static_cast<int>(open_.size()) + 1 >= fail_at_line_)
    return fail("failed at line " + std::to_string(fail_at_line_) + " by the test");
  open_.push_back(utf8);
}

void CapturedPrinter::finish_job() {
  if (while_handing_over_) while_handing_over_();
  if (job_failed()) {
    ++jobs_not_printed_;
  } else {
    jobs_.push_back(std::move(open_));
  }
  open_.clear();
  job_open_ = false;
}

}  // namespace rd
