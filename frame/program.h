#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "frame/resident.h"

namespace rd {

/// Names by which control passes from program to program.
namespace program_name {
inline constexpr std::string_view kStart = "RDSTART";
inline constexpr std::string_view kUpdate = "RDUF";
inline constexpr std::string_view kDefineFile = "RDDF";
inline constexpr std::string_view kPrintFormats = "RDDP";
inline constexpr std::string_view kReport = "RDPR";
inline constexpr std::string_view kReportRun = "RDPRX";
inline constexpr std::string_view kCombine = "RDCF";
}  // namespace program_name

/// One of the seven programs. A program is built afresh each time control passes to it and destroyed when
/// it passes control on; only the hand-over block survives.
class Program {
 public:
  virtual ~Program() = default;
  /// Runs the program to its end: gives the name of the program to pass control to, or none when the run
  /// of the system ends (End, a fatal error, or a start-up failure).
  virtual std::optional<std::string> run() = 0;
};

/// Builds the program of a name, or nullptr for a name no program has.
using ProgramFactory = std::function<std::unique_ptr<Program>(std::string_view name, ProgramContext&)>;

}  // namespace rd
