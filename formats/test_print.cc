#include "formats/test_print.h"

#include <vector>

#include "formats/print_formats_program.h"
#include "host/printer.h"
#include "labels/label_layout.h"
#include "screen/terminal_configuration.h"

namespace rd {

namespace {

// Location numbers of Test Print.
constexpr int32_t kTestPrinted = 6400;
constexpr int32_t kPrinterNotReady = 6410;

const std::string kPrintingText = "[M2401ZL]Printing - press ESC to stop<>";
const std::string kPrinterNotReadyText = "[M2401ZLB]Printer not ready - press RETURN<i000001>";

}  // namespace

void TestPrint::run(const PrintFormat& format, const LabelDescription& accepted, const ListItems& items) {
  program_.at(kTestPrinted);
  PrintFormat layout_format = format;
  accepted.apply_to(layout_format);
  LabelValues placeholders;
  for (int item = 1; item <= items.count(); ++item) placeholders[item] = items.placeholder(item);
  LabelList row(std::vector<LabelValues>(static_cast<size_t>(layout_format.records_across), placeholders));
  LabelLayout layout(layout_format, items.lengths());
  layout.set_row_counter(row_counter_);

  Printer* printer = program_.resident().printer;
  PrintOutcome outcome = PrintOutcome::kNotReady;
  if (printer != nullptr) {
    program_.show(kPrintingText);
    ScreenDriver& screen = program_.resident().screen;
    // Keys other than ESC typed while the job is handed over are not kept.
    printer->begin([&screen] {
      int16_t key_number = 0;
      screen.poll_key(key_number);
      return key_number == TerminalConfiguration::kEscape;
    });
    PrinterLabelOutput output(*printer);
    layout.print_rows(row, output);
    outcome = printer->end();
  }
  if (outcome == PrintOutcome::kPrinted) {
    row_counter_ = layout.row_counter();
    return;
  }
  // A stopped job is told like one the printer refused: either way nothing was printed.
  program_.at(kPrinterNotReady);
  std::string answer = program_.block().blank_answer;
  program_.show(kPrinterNotReadyText, {answer});
}

}  // namespace rd
