#include "testing/captured_printer.h"

#include "host/raised_error.h"

namespace rd {

void CapturedPrinter::start_job() {
  if (unreachable_)
    throw RaisedError(error_number::kPrinterUnavailable, "printer: made unreachable by the test");
  open_.clear();
  job_open_ = true;
}

void CapturedPrinter::finish_job() {
  jobs_.push_back(std::move(open_));
  open_.clear();
  job_open_ = false;
}

}  // namespace rd
