/*
 * Pairs file-system calls with the ways they fail in one constant table, and sorts such pairs by
 * whether they count as a full disk.
 */
#include "testing/failed_call_kinds.h"

namespace rd {

std::span<const FailedCallKind> every_failed_call_kind() {
  using Call = FaultyFileSystem::Call;
  using Fault = FaultyFileSystem::Fault;
  // Static storage keeps the rows alive after the return, since the span handed out only points at
  // them.
  static constexpr FailedCallKind kKinds[] = {
      {"write on a full disk", Call::kWrite, Fault::kDiskFull},
      {"write with a device error", Call::kWrite, Fault::kDeviceError},
      {"write cut short", Call::kWrite, Fault::kShortWrite},
      {"write taking nothing", Call::kWrite, Fault::kNothingWritten},
      {"file growing on a full disk", Call::kReserve, Fault::kDiskFull},
      {"flush with a device error", Call::kFlush, Fault::kDeviceError},
      {"flush on a full disk", Call::kFlush, Fault::kDiskFull},
      {"open with a device error", Call::kOpen, Fault::kDeviceError},
      {"open on a full disk", Call::kOpen, Fault::kDiskFull},
      {"rename with a device error", Call::kRename, Fault::kDeviceError},
      {"delete with a device error", Call::kRemove, Fault::kDeviceError},
  };
  return kKinds;
}

bool fails_as_a_full_disk(const FailedCallKind& kind) {
  using Fault = FaultyFileSystem::Fault;
  // Only the fault decides, not the call: flush gives true with kDiskFull and false with
  // kDeviceError. Of the table's eleven rows, six give true.
  return kind.fault == Fault::kDiskFull || kind.fault == Fault::kShortWrite ||
         kind.fault == Fault::kNothingWritten;
}

}  // namespace rd
