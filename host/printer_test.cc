#include "host/printer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "testing/captured_printer.h"
#include "testing/file_bytes.h"
#include "testing/file_size_limit.h"
#include "testing/temporary_directory.h"
#include "testing/test_names.h"

namespace rd {
namespace {

class PrinterTest : public ::testing::Test {
 protected:
  std::string path(const char* name) const { return (dir_ / name).string(); }
  static std::string contents(const std::string& path) { return read_file_text(path); }
  // Prints one small job: a positioned line, an empty line and a line of code page 437 characters.
  static PrintOutcome print_sample(Printer& printer) {
    printer.begin();
    printer.move_to_column(4);
    printer.write("AB");
    printer.move_to_column(2);  // already past: nothing moves
    printer.write("C");
    printer.end_line();
    printer.empty_lines(1);
    printer.write("M\x81ller \xE1");  // cp437: u with diaeresis, sharp s
    return printer.end();
  }
  static constexpr const char* kSampleOutput = "   ABC\n\nM\xC3\xBCller \xC3\x9F\n";

  TemporaryDirectory temp_;
  const std::filesystem::path dir_ = temp_.path();
};

// True when this process has no child, running or waiting to be reaped.
bool no_child_left() { return ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD; }

TEST_F(PrinterTest, BuildsLinesWithColumnsAndEmptyLinesAsUtf8) {
  CapturedPrinter printer;
  EXPECT_EQ(print_sample(printer), PrintOutcome::kPrinted);
  ASSERT_EQ(printer.jobs().size(), 1u);
  EXPECT_EQ(printer.jobs()[0], (std::vector<std::string>{"   ABC", "", "M\xC3\xBCller \xC3\x9F"}));
  EXPECT_FALSE(printer.job_open());
  EXPECT_EQ(printer.failure(), "");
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

// A failure in the middle of a job is kept to its end; the lines after it are not sent, and the next
// job starts afresh.
TEST_F(PrinterTest, AJobThatFailsDropsTheRestAndTheNextJobPrints) {
  CapturedPrinter printer;
  printer.fail_at_line(2);
  printer.begin();
  printer.line("first");
  printer.line("second");
  EXPECT_TRUE(printer.job_failed());
  printer.line("third");
  EXPECT_EQ(printer.open_job(), (std::vector<std::string>{"first"}));
  EXPECT_EQ(printer.end(), PrintOutcome::kNotReady);
  EXPECT_EQ(printer.failure(), "failed at line 2 by the test");
  EXPECT_TRUE(printer.jobs().empty());
  EXPECT_EQ(printer.jobs_not_printed(), 1);

  printer.fail_at_line(0);
  EXPECT_EQ(print_sample(printer), PrintOutcome::kPrinted);
  EXPECT_FALSE(printer.job_failed());
  EXPECT_EQ(printer.failure(), "");
  EXPECT_EQ(printer.jobs().size(), 1u);
}

TEST_F(PrinterTest, EndWithoutBeginPrintsNothing) {
  CapturedPrinter printer;
  printer.line("stray");
  EXPECT_EQ(printer.end(), PrintOutcome::kNotReady);
  EXPECT_TRUE(printer.jobs().empty());
}

TEST_F(PrinterTest, FilePrinterAppendsEveryJob) {
  FilePrinter printer(path("print.txt"));
  EXPECT_EQ(print_sample(printer), PrintOutcome::kPrinted);
  EXPECT_EQ(print_sample(printer), PrintOutcome::kPrinted);
  EXPECT_EQ(contents(path("print.txt")), std::string(kSampleOutput) + kSampleOutput);
}

// Destinations that cannot take a job at all: the job is not ready and nothing is left behind.
struct UnwritableFile {
  const char* path;  // "@" stands for the test's directory
  const char* failure_begins;
};

class UnwritableFileTest : public PrinterTest, public ::testing::WithParamInterface<UnwritableFile> {
 protected:
  std::string destination() const {
    std::string named = GetParam().path;
    return named.starts_with("@") ? dir_.string() + named.substr(1) : named;
  }
};

TEST_P(UnwritableFileTest, IsNotReadyAndLeavesNoFile) {
  const std::string destination = this->destination();
  const bool existed = std::filesystem::exists(destination);
  FilePrinter printer(destination);
  EXPECT_EQ(print_sample(printer), PrintOutcome::kNotReady);
  EXPECT_TRUE(printer.failure().starts_with(GetParam().failure_begins + destination)) << printer.failure();
  EXPECT_EQ(std::filesystem::exists(destination), existed);
  EXPECT_EQ(std::filesystem::is_regular_file(destination), false);
}

INSTANTIATE_TEST_SUITE_P(
    Destinations, UnwritableFileTest,
    ::testing::Values(UnwritableFile{"@/no-such-directory/print.txt", "cannot open "},  // missing directory
                      UnwritableFile{"/dev/full", "cannot write "},  // a device that is always full
                      UnwritableFile{"@", "cannot open "}));         // a directory, not a file

TEST_F(PrinterTest, AFifoThatNobodyReadsIsNotReadyInsteadOfHanging) {
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0644), 0);
  FilePrinter printer(path("fifo"));
  EXPECT_EQ(print_sample(printer), PrintOutcome::kNotReady);
  EXPECT_TRUE(printer.failure().starts_with("cannot open " + path("fifo"))) << printer.failure();
}

// A disk that fills up in the middle of a job: the file goes back to what it was before the job.
TEST_F(PrinterTest, AFileTheFailedJobCreatedIsRemoved) {
  FilePrinter printer(path("print.txt"));
  {
    FileSizeLimit disk_full_after(4);  // part of the first line goes in, then the disk is full
    EXPECT_EQ(print_sample(printer), PrintOutcome::kNotReady);
  }
  EXPECT_TRUE(printer.failure().starts_with("cannot write " + path("print.txt"))) << printer.failure();
  EXPECT_FALSE(std::filesystem::exists(path("print.txt")));
}

TEST_F(PrinterTest, AFileWithEarlierJobsIsCutBackToThem) {
  FilePrinter printer(path("print.txt"));
  ASSERT_EQ(print_sample(printer), PrintOutcome::kPrinted);
  {
    // Room for the first two lines of the second job and part of its third.
    FileSizeLimit disk_full_after(std::string(kSampleOutput).size() + 10);
    EXPECT_EQ(print_sample(printer), PrintOutcome::kNotReady);
  }
  EXPECT_EQ(contents(path("print.txt")), kSampleOutput);
  // Once there is room again, the next job is appended as usual.
  EXPECT_EQ(print_sample(printer), PrintOutcome::kPrinted);
  EXPECT_EQ(contents(path("print.txt")), std::string(kSampleOutput) + kSampleOutput);
}

TEST_F(PrinterTest, AFilePrinterPrintsOnceItsDirectoryIsThere) {
  const std::string destination = path("spool/print.txt");
  FilePrinter printer(destination);
  EXPECT_EQ(print_sample(printer), PrintOutcome::kNotReady);
  std::filesystem::create_directory(path("spool"));
  EXPECT_EQ(print_sample(printer), PrintOutcome::kPrinted);
  EXPECT_EQ(contents(destination), kSampleOutput);
}

TEST_F(PrinterTest, AJobLeftWithoutItsEndIsNotKept) {
  {
    FilePrinter abandoned(path("print.txt"));
    abandoned.begin();
    abandoned.line("half a job");
  }
  EXPECT_FALSE(std::filesystem::exists(path("print.txt")));

  FilePrinter printer(path("print.txt"));
  ASSERT_EQ(print_sample(printer), PrintOutcome::kPrinted);
  printer.begin();
  printer.line("half a job");
  EXPECT_EQ(print_sample(printer), PrintOutcome::kPrinted);  // begins anew over the open job
  EXPECT_EQ(contents(path("print.txt")), std::string(kSampleOutput) + kSampleOutput);
}

TEST_F(PrinterTest, CommandPrinterFeedsTheProgramsStandardInput) {
  CommandPrinter printer({"tee", "-a", path("out.txt")});
  EXPECT_EQ(print_sample(printer), PrintOutcome::kPrinted);
  EXPECT_EQ(print_sample(printer), PrintOutcome::kPrinted);
  EXPECT_EQ(contents(path("out.txt")), std::string(kSampleOutput) + kSampleOutput);
  EXPECT_TRUE(no_child_left());
}

TEST_F(PrinterTest, CommandPrinterPassesWordsWithoutAShell) {
  // Through a shell the semicolon would end the file name at "out" and start a second command.
  CommandPrinter printer({"tee", "-a", path("out;touch marker")});
  print_sample(printer);
  EXPECT_FALSE(std::filesystem::exists(path("out")));
  EXPECT_EQ(contents(path("out;touch marker")), kSampleOutput);
}

// Programs that cannot take a job: each is not ready, the test process goes on (no SIGPIPE, no hang)
// and the program is reaped.
struct UnreachableCommand {
  std::vector<std::string> argv;
  int lines;
  const char* why;
  const char* failure_begins;
};

void PrintTo(const UnreachableCommand& c, std::ostream* os) {
  *os << c.why << ":";
  for (const std::string& word : c.argv) *os << " " << word;
}

class UnreachableCommandTest : public PrinterTest,
                               public ::testing::WithParamInterface<UnreachableCommand> {};

TEST_P(UnreachableCommandTest, IsNotReady) {
  CommandPrinter printer(GetParam().argv);
  printer.begin();
  for (int i = 0; i < GetParam().lines; ++i) printer.line(std::string(100, 'x'));
  EXPECT_EQ(printer.end(), PrintOutcome::kNotReady);
  EXPECT_TRUE(printer.failure().starts_with(GetParam().failure_begins)) << printer.failure();
  EXPECT_TRUE(no_child_left());
}

INSTANTIATE_TEST_SUITE_P(
    Programs, UnreachableCommandTest,
    ::testing::Values(
        UnreachableCommand{
            {"/nonexistent/lp"}, 1, "the program is not there", "cannot start /nonexistent/lp"},
        UnreachableCommand{
            {"rd-no-such-printer-program"}, 1, "not on PATH", "cannot start rd-no-such-printer-program"},
        // Exits with status 1 (or is gone before the line arrives).
        UnreachableCommand{{"false"}, 1, "exits with status 1", "false "},
        // head stops reading after one byte: the rest of 1 MB meets a closed pipe.
        UnreachableCommand{{"head", "-c", "1"}, 10000, "stops reading early", "head stopped taking lines"}),
    NameBy<&UnreachableCommand::why>());

TEST_F(PrinterTest, ACommandPrinterCanPrintAgainAfterAFailedJob) {
  CommandPrinter failing({"false"});
  EXPECT_EQ(print_sample(failing), PrintOutcome::kNotReady);
  CommandPrinter working({"tee", path("out.txt")});
  EXPECT_EQ(print_sample(working), PrintOutcome::kPrinted);
  EXPECT_EQ(contents(path("out.txt")), kSampleOutput);
}

// Programs that never finish taking the job. Each sleeps 30 seconds, which stands for never: a stop
// that did not work shows as a job that printed (or failed) then, not as a test that hangs.
struct NeverEndingCommand {
  std::vector<std::string> argv;
  int lines;  // 10000 lines of 100 fill the pipe long before the end of the job
};

class NeverEndingCommandTest : public PrinterTest,
                               public ::testing::WithParamInterface<NeverEndingCommand> {};

TEST_P(NeverEndingCommandTest, IsStoppedWhenTheCallerAsksAndTheProgramIsReaped) {
  CommandPrinter printer(GetParam().argv);
  int asked = 0;
  printer.begin([&asked] { return ++asked == 3; });
  for (int i = 0; i < GetParam().lines; ++i) printer.line(std::string(100, 'x'));
  EXPECT_EQ(printer.end(), PrintOutcome::kStopped);
  EXPECT_EQ(asked, 3) << "asked between waits until it said yes, then no more";
  EXPECT_TRUE(no_child_left());
  // The printer is free for the next job.
  CommandPrinter working({"tee", path("out.txt")});
  EXPECT_EQ(print_sample(working), PrintOutcome::kPrinted);
}

INSTANTIATE_TEST_SUITE_P(Programs, NeverEndingCommandTest,
                         ::testing::Values(
                             // Takes a short job into the pipe and never exits: the wait for it is stopped.
                             NeverEndingCommand{{"sleep", "30"}, 1},
                             // Never reads: the writes into the full pipe are stopped.
                             NeverEndingCommand{{"sleep", "30"}, 10000},
                             // Ignores SIGTERM: it is killed after the grace.
                             NeverEndingCommand{{"sh", "-c", "trap '' TERM; exec sleep 30"}, 1}));

TEST_F(PrinterTest, ACommandPrinterLeftWithAJobOpenEndsItsProgram) {
  {
    CommandPrinter abandoned({"sleep", "30"});
    abandoned.begin();
    abandoned.line("half a job");
  }
  EXPECT_TRUE(no_child_left());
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
  for (const char* setting : {"lp", "file:", "command:", "command:   ", "pdf:", "|lp -d office"}) {
    auto printer = printer_from_setting(setting);
    EXPECT_EQ(print_sample(*printer), PrintOutcome::kNotReady) << setting;
    EXPECT_NE(printer->failure().find("is neither file:PATH, command:PROGRAM ARGUMENTS nor pdf:DIRECTORY"),
              std::string::npos)
        << setting;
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
  EXPECT_EQ(print_sample(*missing), PrintOutcome::kNotReady);
  EXPECT_EQ(missing->failure(), "ROSTER_PRINTER is not set and lp is not on PATH");
  ::setenv("PATH", saved_path.c_str(), 1);
}

}  // namespace
}  // namespace rd
