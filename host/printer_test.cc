#include "host/printer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "host/raised_error.h"
#include "testing/captured_printer.h"
#include "testing/file_bytes.h"
#include "testing/temporary_directory.h"
#include "testing/test_names.h"

namespace rd {
namespace {

class PrinterTest : public ::testing::Test {
 protected:
  std::string path(const char* name) const { return (dir_ / name).string(); }
  static std::string contents(const std::string& path) { return read_file_text(path); }
  // Prints one small job: a positioned line, an empty line and a line of code page 437 characters.
  static void print_sample(Printer& printer) {
    printer.begin();
    printer.move_to_column(4);
    printer.write("AB");
    printer.move_to_column(2);  // already past: nothing moves
    printer.write("C");
    printer.end_line();
    printer.empty_lines(1);
    printer.write("M\x81ller \xE1");  // cp437: u with diaeresis, sharp s
    printer.end();
  }
  static constexpr const char* kSampleOutput = "   ABC\n\nM\xC3\xBCller \xC3\x9F\n";

  TemporaryDirectory temp_;
  const std::filesystem::path dir_ = temp_.path();
};

int16_t error_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const RaisedError& error) {
    return error.number();
  }
  return 0;
}

TEST_F(PrinterTest, BuildsLinesWithColumnsAndEmptyLinesAsUtf8) {
  CapturedPrinter printer;
  print_sample(printer);
  ASSERT_EQ(printer.jobs().size(), 1u);
  EXPECT_EQ(printer.jobs()[0], (std::vector<std::string>{"   ABC", "", "M\xC3\xBCller \xC3\x9F"}));
  EXPECT_FALSE(printer.job_open());
}

TEST_F(PrinterTest, EmptyLinesAndEndCloseALineThatHoldsText) {
  CapturedPrinter printer;
  printer.begin();
  printer.write("one");
  printer.empty_lines(2);
  printer.write("two");
  printer.end();
  EXPECT_EQ(printer.jobs()[0], (std::vector<std::string>{"one", "", "", "two"}));
}

TEST_F(PrinterTest, ControlBytesInDataLeaveAsTheirGlyphs) {
  CapturedPrinter printer;
  printer.begin();
  printer.line(
      std::string("A\x0C"
                  "B",
                  3));  // a form feed inside a damaged value
  printer.end();
  EXPECT_EQ(printer.jobs()[0][0],
            "A\xE2\x99\x80"
            "B");  // U+2640, the glyph of byte 12
}

TEST_F(PrinterTest, FilePrinterAppendsEveryJob) {
  FilePrinter printer(path("print.txt"));
  print_sample(printer);
  print_sample(printer);
  EXPECT_EQ(contents(path("print.txt")), std::string(kSampleOutput) + kSampleOutput);
}

TEST_F(PrinterTest, FilePrinterThatCannotOpenItsFileRaises25) {
  FilePrinter printer(path("no-such-directory/print.txt"));
  EXPECT_EQ(error_of([&] { printer.begin(); }), error_number::kPrinterUnavailable);
}

TEST_F(PrinterTest, CommandPrinterFeedsTheProgramsStandardInput) {
  CommandPrinter printer({"tee", "-a", path("out.txt")});
  print_sample(printer);
  print_sample(printer);
  EXPECT_EQ(contents(path("out.txt")), std::string(kSampleOutput) + kSampleOutput);
}

TEST_F(PrinterTest, CommandPrinterPassesWordsWithoutAShell) {
  // Through a shell the semicolon would end the file name at "out" and start a second command.
  CommandPrinter printer({"tee", "-a", path("out;touch marker")});
  print_sample(printer);
  EXPECT_FALSE(std::filesystem::exists(path("out")));
  EXPECT_EQ(contents(path("out;touch marker")), kSampleOutput);
}

// Programs that cannot take a job: each raises 25 somewhere between begin and end, and the test process
// goes on (no SIGPIPE, no hang).
struct UnreachableCommand {
  std::vector<std::string> argv;
  int lines;
  const char* why;
};

void PrintTo(const UnreachableCommand& c, std::ostream* os) {
  *os << c.why << ":";
  for (const std::string& word : c.argv) *os << " " << word;
}

class UnreachableCommandTest : public PrinterTest,
                               public ::testing::WithParamInterface<UnreachableCommand> {};

TEST_P(UnreachableCommandTest, Raises25) {
  CommandPrinter printer(GetParam().argv);
  int16_t error = error_of([&] {
    printer.begin();
    for (int i = 0; i < GetParam().lines; ++i) printer.line(std::string(100, 'x'));
    printer.end();
  });
  EXPECT_EQ(error, error_number::kPrinterUnavailable) << GetParam().why;
}

INSTANTIATE_TEST_SUITE_P(
    Programs, UnreachableCommandTest,
    ::testing::Values(UnreachableCommand{{"/nonexistent/lp"}, 1, "the program is not there"},
                      UnreachableCommand{{"rd-no-such-printer-program"}, 1, "not on PATH"},
                      UnreachableCommand{{"false"}, 1, "exits with status 1"},
                      // head stops reading after one byte: the rest of 1 MB meets a closed pipe.
                      UnreachableCommand{{"head", "-c", "1"}, 10000, "stops reading early"}),
    NameBy<&UnreachableCommand::why>());

TEST_F(PrinterTest, ACommandPrinterCanPrintAgainAfterAFailedJob) {
  CommandPrinter failing({"false"});
  EXPECT_EQ(error_of([&] { print_sample(failing); }), error_number::kPrinterUnavailable);
  CommandPrinter working({"tee", path("out.txt")});
  EXPECT_EQ(error_of([&] { print_sample(working); }), 0);
  EXPECT_EQ(contents(path("out.txt")), kSampleOutput);
}

TEST_F(PrinterTest, SettingChoosesFileOrCommand) {
  std::string file = path("setting.txt");
  auto file_printer = printer_from_setting(("file:" + file).c_str());
  print_sample(*file_printer);
  EXPECT_EQ(contents(file), kSampleOutput);

  std::string out = path("command.txt");
  auto command_printer = printer_from_setting(("command:tee  -a " + out).c_str());
  print_sample(*command_printer);
  EXPECT_EQ(contents(out), kSampleOutput);
}

TEST_F(PrinterTest, SettingsThatNameNoPrinterFailAtTheFirstJob) {
  for (const char* setting : {"lp", "file:", "command:", "command:   ", "|lp -d office"}) {
    auto printer = printer_from_setting(setting);
    EXPECT_EQ(error_of([&] { printer->begin(); }), error_number::kPrinterUnavailable) << setting;
  }
}

TEST_F(PrinterTest, WithoutASettingLpIsLookedUpOnPath) {
  const char* saved = std::getenv("PATH");
  std::string saved_path = saved ? saved : "";
  // A fake lp that keeps what it is given.
  std::string lp = path("lp");
  {
    std::ofstream script(lp);
    script << "#!/bin/sh\ncat >> '" << path("lp-got.txt") << "'\n";
  }
  ::chmod(lp.c_str(), 0755);
  ::setenv("PATH", (dir_.string() + ":/usr/bin:/bin").c_str(), 1);
  EXPECT_EQ(find_on_path("lp"), lp);
  auto printer = printer_from_setting(nullptr);
  print_sample(*printer);
  EXPECT_EQ(contents(path("lp-got.txt")), kSampleOutput);

  ::setenv("PATH", path("empty-dir").c_str(), 1);
  auto missing = printer_from_setting("");
  EXPECT_EQ(error_of([&] { missing->begin(); }), error_number::kPrinterUnavailable);
  ::setenv("PATH", saved_path.c_str(), 1);
}

}  // namespace
}  // namespace rd
