/*
 * Checks TerminalSession against real tmux sessions, with small shell scripts standing in for the
 * program. Each session test writes a script into a fresh directory, starts it, and then waits on
 * the screen or on the end of the session, since output arrives in its own time. The menu check
 * needs no session and works on plain strings.
 */
#include "testing/terminal_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "testing/temporary_directory.h"

namespace rd {
namespace {

// A program for the session: a shell script in the directory, made executable.
std::string script(const std::filesystem::path& directory, const std::string& body) {
  const std::filesystem::path path = directory / "program";
  // The temporary stream closes at the end of this statement, so the script is complete before it
  // is made executable and run.
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path.string();
}

TEST(TerminalSessionTest, TheProgramRunsOnATerminalOf80By24OfTheTypeAndVariablesGiven) {
  // Declared before the session, so it is destroyed after it and the program's directory outlives
  // the program.
  const TemporaryDirectory directory;
  TerminalSession session(
      script(directory.path(), "echo \"$(stty size) $TERM $ROSTER_SYNC $(pwd)\"; exec cat"), directory.path(),
      {"ROSTER_SYNC=off"});
  ASSERT_TRUE(session.started());
  // stty prints rows before columns. The text before the path takes 25 of the 80 columns, so a
  // path over 55 characters would wrap and not be found.
  EXPECT_TRUE(session.wait_for_text("24 80 xterm-256color off " + directory.path().string(),
                                    std::chrono::seconds(10)))
      << session.screen();
}

TEST(TerminalSessionTest, TextAndNamedKeysAreTypedAndTheScreenIsReadBack) {
  const TemporaryDirectory directory;
  // Each line read is shown again in brackets, an escape as "ESC".
  TerminalSession session(
      script(
          directory.path(),
          "stty -echo; while IFS= read -r line; do printf '[%s]\\n' \"$line\" | sed 's/\\x1b/ESC/g'; done"),
      directory.path());
  ASSERT_TRUE(session.started());
  // {x} names no key and goes as plain text. The line becomes four tmux commands (text, Enter,
  // Escape, Enter), and type must read all four replies or the next screen read would get a stale
  // one.
  session.type("it's \"{x}\" $HOME;{RET}{ESC}{RET}");
  EXPECT_TRUE(session.wait_for_text("[it's \"{x}\" $HOME;]", std::chrono::seconds(10))) << session.screen();
  EXPECT_TRUE(session.wait_for_text("[ESC]", std::chrono::seconds(10))) << session.screen();
  const std::string screen = session.screen();
  EXPECT_EQ(std::count(screen.begin(), screen.end(), '\n'), 24) << screen;
}

TEST(TerminalSessionTest, AProgramThatEndsEndsTheSessionAndNoWaitOutlastsIt) {
  const TemporaryDirectory directory;
  TerminalSession session(script(directory.path(), "read answer"), directory.path());
  ASSERT_TRUE(session.started());
  session.type("{RET}");
  EXPECT_TRUE(session.wait_for_end(std::chrono::seconds(10)));
  // The wait gives up because the terminal has gone, not because its time ran out.
  EXPECT_FALSE(session.wait_for_text("never shown", std::chrono::minutes(10)));
  // wait_for_end asks through a separate process and leaves started_ alone; a failed screen read
  // is what clears it.
  EXPECT_FALSE(session.started());
}

TEST(TerminalSessionTest, ScreensOfTheMainMenuAreToldFromOthers) {
  EXPECT_TRUE(shows_main_menu("  ROSTER DESK\n\n  Enter selection:\n"));
  // The title without the prompt is not enough, nor is the prompt without the title.
  EXPECT_FALSE(shows_main_menu("  ROSTER DESK\n  Accept(Y/N)?\n"));
  EXPECT_FALSE(shows_main_menu("Enter selection:\n"));
}

}  // namespace
}  // namespace rd
