#include "frame/framed_program.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "host/raised_error.h"
#include "testing/system_harness.h"
#include "testing/test_names.h"

namespace rd {
namespace {

// A program whose work is the test's own function.
class ProbeProgram : public FramedProgram {
 public:
  ProbeProgram(ProgramContext& context, std::function<void(ProbeProgram&)> work)
      : FramedProgram(context), work_(std::move(work)) {}

  std::optional<std::string> run_program() override {
    work_(*this);
    return std::string("NEXT");
  }

  using FramedProgram::at;
  using FramedProgram::check_drive_and_name;
  using FramedProgram::file_exists;

 private:
  std::function<void(ProbeProgram&)> work_;
};

class FramedProgramTest : public ::testing::Test {
 protected:
  void SetUp() override { system.start_up(); }

  std::optional<std::string> run(std::function<void(ProbeProgram&)> work) {
    Resident resident = system.resident();
    ProgramContext context{system.block(), resident};
    ProbeProgram program(context, std::move(work));
    auto next = program.run();
    fatal_error = context.fatal_error;
    return next;
  }

  SystemHarness system;
  std::optional<FatalError> fatal_error;
};

TEST_F(FramedProgramTest, ErrorTrapShowsNumberAndLocationThenEnds) {
  system.block().current_file = "MEMBERS";
  system.block().item_names[0] = "Members";
  system.type("{RET}");
  auto next = run([](ProbeProgram& program) {
    program.at(1234);
    throw RaisedError(133);
  });
  EXPECT_FALSE(next.has_value());
  EXPECT_TRUE(fatal_error);
  // The screen as it stood at the wait for RETURN.
  ASSERT_EQ(system.terminal().screens_at_waits().size(), 1u);
  const VirtualScreen& shown = system.terminal().screens_at_waits()[0];
  std::string row23 = shown.row_text(23), row24 = shown.row_text(24);
  EXPECT_EQ(row23.substr(0, 16), "* * FATAL ERROR:");
  EXPECT_EQ(row23.substr(17, 3), "133");
  EXPECT_EQ(row23.substr(24, 34), "*** SEE MANUAL FOR EXPLANATION ***");
  EXPECT_TRUE(shown.at(23, 29).high);
  EXPECT_EQ(row24.substr(0, 16), "* * LINE NUMBER:");
  EXPECT_EQ(row24.substr(17, 6), "  1234");
  EXPECT_EQ(row24.substr(27, 21), "PRESS 'RETURN' TO END");
  EXPECT_EQ(system.terminal().bells(), 1);
  // Then End: the screen is cleared and the list forgotten.
  EXPECT_EQ(system.row(23), "");
  EXPECT_TRUE(system.block().current_file.empty());
  EXPECT_TRUE(system.block().item_names[0].empty());
}

TEST_F(FramedProgramTest, UnexpectedFailureAlsoReachesTheErrorTrap) {
  system.type("{RET}");
  auto next = run([](ProbeProgram& program) {
    program.at(77);
    throw std::out_of_range("index");
  });
  EXPECT_FALSE(next.has_value());
  const VirtualScreen& shown = system.terminal().screens_at_waits().at(0);
  EXPECT_EQ(shown.row_text(23).substr(17, 3), " 51");
  EXPECT_EQ(shown.row_text(24).substr(17, 6), "    77");
}

// What the error trap keeps besides the screen: the number, the location and the detail the error
// carried, which the screen has no room for.
struct TrappedCase {
  const char* what;
  std::function<void()> raise;
  FatalError kept;
};

void PrintTo(const TrappedCase& c, std::ostream* os) { *os << c.what; }

class ErrorTrapKeepsTest : public FramedProgramTest, public ::testing::WithParamInterface<TrappedCase> {
 protected:
  static std::string padded(std::string row) {
    row.resize(kScreenColumns, ' ');
    return row;
  }
};

TEST_P(ErrorTrapKeepsTest, NumberLocationAndDetail) {
  system.type("{RET}");
  run([](ProbeProgram& program) {
    program.at(2000);
    GetParam().raise();
  });
  ASSERT_TRUE(fatal_error.has_value()) << GetParam().what;
  EXPECT_EQ(fatal_error->number, GetParam().kept.number) << GetParam().what;
  EXPECT_EQ(fatal_error->location, GetParam().kept.location) << GetParam().what;
  EXPECT_EQ(fatal_error->detail, GetParam().kept.detail) << GetParam().what;
  // The screen shows the number and the location only, whatever the detail.
  const VirtualScreen& shown = system.terminal().screens_at_waits().at(0);
  std::string number = std::to_string(GetParam().kept.number);
  number.insert(0, 3 - number.size(), ' ');
  EXPECT_EQ(shown.row_text(23),
            padded(std::string("* * FATAL ERROR: ") + number + "    *** SEE MANUAL FOR EXPLANATION ***"))
      << GetParam().what;
  EXPECT_EQ(shown.row_text(24), padded("* * LINE NUMBER:   2000    PRESS 'RETURN' TO END"))
      << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Errors, ErrorTrapKeepsTest,
    ::testing::Values(
        TrappedCase{"detail",
                    [] { throw RaisedError(142, "data header: high_record 9"); },
                    {142, 2000, "data header: high_record 9"}},
        TrappedCase{"no detail", [] { throw RaisedError(133); }, {133, 2000, ""}},
        // A detail that itself starts like an error message is kept whole.
        TrappedCase{"detail naming a number",
                    [] { throw RaisedError(57, "error 3 of 4"); },
                    {57, 2000, "error 3 of 4"}},
        TrappedCase{"unexpected failure", [] { throw std::out_of_range("index"); }, {51, 2000, "index"}},
        TrappedCase{"out of memory", [] { throw std::bad_alloc(); }, {7, 2000, std::bad_alloc().what()}}),
    NameBy<&TrappedCase::what>());

TEST_F(FramedProgramTest, ProgramThatEndsNormallyKeepsNoFatalError) {
  auto next = run([](ProbeProgram& program) { program.at(10); });
  EXPECT_EQ(next, "NEXT");
  EXPECT_FALSE(fatal_error.has_value());
}

TEST_F(FramedProgramTest, FileExistsTest) {
  std::ofstream(system.drive_c() / "MEMBERS.QSB") << "x";
  system.disk();  // drive B is not mapped
  bool existing = false, missing = true, elsewhere = false;
  run([&](ProbeProgram& program) {
    existing = program.file_exists("members.qsb");
    missing = program.file_exists("OTHER.QSB");
    // A file on a drive that cannot be reached is reported as existing: the failure is not "file not found".
    elsewhere = program.file_exists("Q:MEMBERS.QSB");
  });
  EXPECT_TRUE(existing);
  EXPECT_FALSE(missing);
  EXPECT_TRUE(elsewhere);
}

// The drive and name check, as RDDF shows its messages (row 24, erased after RETURN).
const DriveMessageStyle kDefineFileStyle{"[M2401HB]", "[M2401BH]", "[M2401Z]<>"};

struct NameCase {
  const char* name;
  int16_t drive_result;  // what CheckDrive reports for the drive asked about
  bool accepted;
  const char* message;  // shown on row 24 when refused
  char drive_asked;     // the drive CheckDrive was asked about; ' ' when the name never reached it
};

void PrintTo(const NameCase& c, std::ostream* os) {
  *os << printable(c.name) << ", drive result " << c.drive_result;
}

class DriveAndNameCheckTest : public FramedProgramTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(DriveAndNameCheckTest, AcceptsOrShowsItsMessage) {
  const NameCase& c = GetParam();
  for (char letter : std::string("ABCDQ")) system.disk().set_check_result(letter, c.drive_result);
  system.type("{RET}");
  DriveCheck check;
  run([&](ProbeProgram& program) { check = program.check_drive_and_name(c.name, kDefineFileStyle); });
  EXPECT_EQ(check.accepted, c.accepted);
  EXPECT_EQ(system.block().drive_check_result, c.accepted ? 0 : -1);
  EXPECT_EQ(system.disk().last_checked_drive(), c.drive_asked);
  if (c.accepted) {
    EXPECT_TRUE(system.terminal().screens_at_waits().empty());
    EXPECT_EQ(check.drive_letter, c.drive_asked);
  } else {
    ASSERT_EQ(system.terminal().screens_at_waits().size(), 1u);
    std::string row24 = system.terminal().screens_at_waits()[0].row_text(24);
    EXPECT_EQ(row24.substr(0, row24.find_last_not_of(' ') + 1), std::string(c.message) + "Press RETURN");
    EXPECT_EQ(system.terminal().bells(), 1);
    EXPECT_EQ(system.row(24), "") << "the message row is erased after RETURN";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, DriveAndNameCheckTest,
    ::testing::Values(
        NameCase{"MEMBERS", 0, true, "", 'C'},
        NameCase{"B:X", 0, true, "", 'B'},  // a drive, a colon and one more character
        NameCase{"B:", 0, false, "Invalid drive or file name - ", ' '},
        NameCase{"ABCDEFGHI", 0, false, "Invalid drive or file name - ", ' '},  // nine characters
        NameCase{"B:ABCDEFGHI", 0, true, "", 'B'},  // with a drive the length is not limited here
        NameCase{"", 0, false, "Invalid drive or file name - ", ' '},
        NameCase{"MEM.DAT", 0, false, "Invalid drive or file name - ", ' '},  // an extension
        NameCase{"MY LIST", 0, false, "Invalid drive or file name - ", ' '},
        NameCase{"A*", 0, false, "Invalid drive or file name - ", ' '},
        NameCase{"A\"B", 0, false, "Invalid drive or file name - ", ' '},
        // Never outside the drive's directory.
        NameCase{"../X", 0, false, "Invalid drive or file name - ", ' '},
        NameCase{"A/B", 0, false, "Invalid drive or file name - ", ' '},
        NameCase{"A\\B", 0, false, "Invalid drive or file name - ", ' '},
        NameCase{"A\tB", 0, false, "Invalid drive or file name - ", ' '},
        NameCase{"B:MEMBERS", 255, false, "Invalid disk drive. ", 'B'},
        NameCase{"B:MEMBERS", 3, false, "Invalid disk drive. ", 'B'},
        NameCase{"B:MEMBERS", 1, false, "Drive not ready. ", 'B'},
        NameCase{"B:MEMBERS", 2, false, "Disk is write protected. ", 'B'},
        NameCase{"Q:MEMBERS", 4, false, "Drive not in system. ", 'Q'},
        NameCase{"D:MEMBERS", 7, true, "", 'D'}),  // any other result is accepted
    [](const auto& info) {
      return spelled_test_name(info.param.name) + "_Result" + std::to_string(info.param.drive_result);
    });

}  // namespace
}  // namespace rd
