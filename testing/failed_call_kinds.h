#pragma once

// The kinds of failed call the failed-call loops go through, one table for the loops that drive the
// whole system (testing/failed_call_loop.h) and for those that call a layer below the programs.

#include <gtest/gtest.h>

#include <ostream>
#include <span>

#include "testing/faulty_file_system.h"

namespace rd {

/// One kind of call that fails, and how.
struct FailedCallKind {
  const char* what;
  FaultyFileSystem::Call call;
  FaultyFileSystem::Fault fault;
};

inline void PrintTo(const FailedCallKind& kind, std::ostream* os) { *os << kind.what; }

/// Every kind a loop goes through: a write on a full disk, with a device error, cut short, taking
/// nothing; a file that cannot grow; a flush with a device error and on a full disk; an open, a rename
/// and a delete with a device error, and an open on a full disk.
std::span<const FailedCallKind> every_failed_call_kind();

/// Every kind of every_failed_call_kind, as the parameters of a test.
inline auto each_failed_call_kind() {
  return ::testing::ValuesIn(every_failed_call_kind().begin(), every_failed_call_kind().end());
}

/// Whether the calls of `kind` fail as a full disk does (61, or 108 for an index that cannot grow): a
/// write on a full disk, cut short or taking nothing, a file that cannot grow, a flush or an open on a
/// full disk.
bool fails_as_a_full_disk(const FailedCallKind& kind);

}  // namespace rd
