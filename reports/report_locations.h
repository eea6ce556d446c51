#pragma once

#include <cstdint>

namespace rd {

/// Location numbers of Produce Report (RDPR, 8000 to 8499), shown on the fatal-error screen for the
/// step that failed.
namespace report_location {
// The report-name screen.
constexpr int32_t kCommandStarted = 8000;  // the list's library file opened
constexpr int32_t kReportsListed = 8010;
constexpr int32_t kNameAsked = 8020;
constexpr int32_t kReportLookedFor = 8030;
constexpr int32_t kReportLoaded = 8040;
constexpr int32_t kNewReportAsked = 8050;
constexpr int32_t kMaximumShown = 8060;
constexpr int32_t kDamagedReportAsked = 8070;  // a stored report that cannot be loaded: delete it?
constexpr int32_t kDamagedReportDeleted = 8080;
constexpr int32_t kCommandEnded = 8090;  // the library file closed, back to the menu
// The options screen.
constexpr int32_t kOptionsDrawn = 8100;  // the labels and the format list
constexpr int32_t kFormAsked = 8110;
constexpr int32_t kFormatLoaded = 8120;  // the print format looked for and loaded into the block
constexpr int32_t kOutputFileChecked = 8130;
constexpr int32_t kAcceptAsked = 8140;
constexpr int32_t kReportDeleted = 8150;
// The profile screen, storing and the hand-over.
constexpr int32_t kProfileScreen = 8200;
constexpr int32_t kReportStored = 8300;
constexpr int32_t kStoreDiskFullTold = 8305;  // the disk was full: the report is not stored
constexpr int32_t kHandedOver = 8310;
}  // namespace report_location

}  // namespace rd
