/*
 * Checks the read and write loops against a host played by a script, and the errno table value by
 * value. ScriptedHost keeps the file's bytes in memory; its writer and reader both ask answer how
 * much each call may move, and answer logs the offset. A test can thus compare the result, the
 * bytes moved and the exact sequence of calls.
 */
#include "host/file_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

namespace rd {
namespace {

// One answer of a scripted host call: take (or give) this many bytes, or fail with `error` when -1.
struct Answer {
  ssize_t result;
  int error = 0;
};

// A host file of bytes whose calls answer from a script; past the script each call does all it can.
// It records the place each call was asked for, so a test sees every call the loop made.
class ScriptedHost {
 public:
  // An empty script gives a host that does everything asked in one call.
  ScriptedHost(std::vector<Answer> script, std::string bytes = "")
      : script_(std::move(script)), bytes_(bytes.begin(), bytes.end()) {}

  // The returned function holds a pointer to this object, so the host must outlive it.
  HostWrite writer() {
    return [this](const uint8_t* from, size_t size, uint64_t offset) -> ssize_t {
      const ssize_t taken = answer(size, offset);
      if (taken > 0) {
        // Grows the file but never shrinks it; a gap before offset fills with zero bytes.
        bytes_.resize(std::max<size_t>(bytes_.size(), offset + taken));
        std::copy(from, from + taken, bytes_.begin() + static_cast<ptrdiff_t>(offset));
      }
      return taken;
    };
  }
  HostRead reader() {
    return [this](uint8_t* into, size_t size, uint64_t offset) -> ssize_t {
      // At or past the end nothing is there, which keeps the unsigned subtraction from wrapping
      // and makes the call give 0.
      const size_t there = offset < bytes_.size() ? bytes_.size() - offset : 0;
      const ssize_t given = answer(std::min(size, there), offset);
      if (given > 0) std::copy_n(bytes_.begin() + static_cast<ptrdiff_t>(offset), given, into);
      return given;
    };
  }

  const std::vector<uint64_t>& offsets_asked() const { return offsets_asked_; }
  std::string bytes() const { return std::string(bytes_.begin(), bytes_.end()); }

 private:
  ssize_t answer(size_t most, uint64_t offset) {
    offsets_asked_.push_back(offset);
    if (next_ >= script_.size()) return static_cast<ssize_t>(most);
    // Failures use up an answer too, so the retry after an EINTR gets the next one.
    const Answer a = script_[next_++];
    if (a.result < 0) {
      errno = a.error;
      return -1;
    }
    // Capped at what was asked or is there, so a scripted count cannot overrun the caller's
    // buffer.
    return std::min(a.result, static_cast<ssize_t>(most));
  }

  std::vector<Answer> script_;
  size_t next_ = 0;
  std::vector<uint8_t> bytes_;
  std::vector<uint64_t> offsets_asked_;
};

// A view, not a copy: text must outlive the span.
std::span<const uint8_t> bytes_of(const std::string& text) {
  return std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

TEST(WriteFullyTest, HandsOnEveryByteOrStops) {
  const std::string kLine = "SMITH JOHN";  // ten bytes, written at offset 100
  struct WriteCase {
    const char* what;
    std::vector<Answer> script;
    int error;
    std::vector<uint64_t> offsets;  // where each call of the host was asked to write
    std::string landed;             // the bytes from offset 100 afterwards
  };
  // In the three-byte case the script covers offsets 100, 103 and 106; the fourth call, at 109, is
  // past the script and takes the one byte left.
  const WriteCase kCases[] = {
      {"all at once", {}, 0, {100}, kLine},
      {"three bytes a call", {{3}, {3}, {3}}, 0, {100, 103, 106, 109}, kLine},
      {"interrupted, then all", {{-1, EINTR}}, 0, {100, 100}, kLine},
      {"nothing taken: a full disk, asked once", {{0}}, ENOSPC, {100}, ""},
      {"part taken, then nothing", {{4}, {0}}, ENOSPC, {100, 104}, "SMIT"},
      {"disk full", {{-1, ENOSPC}}, ENOSPC, {100}, ""},
      {"device error after part", {{5}, {-1, EIO}}, EIO, {100, 105}, "SMITH"},
  };
  for (const WriteCase& c : kCases) {
    SCOPED_TRACE(c.what);
    ScriptedHost host(c.script);
    EXPECT_EQ(write_fully(host.writer(), bytes_of(kLine), 100), c.error);
    EXPECT_EQ(host.offsets_asked(), c.offsets);
    // When nothing was taken the file is empty, and substr(100) would throw; the start is
    // therefore held to the size. After "SMIT" landed the file is 104 bytes long, and the part
    // from 100 is compared.
    EXPECT_EQ(host.bytes().substr(std::min<size_t>(100, host.bytes().size())), c.landed);
  }
}

TEST(ReadFullyTest, ReadsUntilFullOrTheEnd) {
  const std::string kFile = "0123456789";
  struct ReadCase {
    const char* what;
    std::vector<Answer> script;
    size_t want;
    int error;
    std::string read;
  };
  // Reads start at offset 4 of ten bytes, so six are left: asking for 8 gives "456789", then a
  // call at offset 10 gives 0 and ends the loop.
  const ReadCase kCases[] = {
      {"the file ends first", {}, 8, 0, "456789"},
      {"two bytes a call", {{2}, {2}}, 5, 0, "45678"},
      {"interrupted, then all", {{-1, EINTR}}, 3, 0, "456"},
      {"device error", {{2}, {-1, EIO}}, 5, EIO, ""},
  };
  for (const ReadCase& c : kCases) {
    SCOPED_TRACE(c.what);
    ScriptedHost host(c.script, kFile);
    std::vector<uint8_t> out(c.want, '-');
    // A value no case expects, so a count left unset would show.
    size_t done = 99;
    EXPECT_EQ(read_fully(host.reader(), out, 4, &done), c.error);
    if (c.error == 0) {
      EXPECT_EQ(std::string(out.begin(), out.begin() + static_cast<ptrdiff_t>(done)), c.read);
    }
  }
}

// Zero and errno values without a case of their own must fall to 75.
TEST(ErrorNumberOfErrnoTest, HostErrorsToFileSystemNumbers) {
  const struct {
    int host_errno;
    int16_t number;
  } kCases[] = {
      {ENOENT, 53}, {ENOSPC, 61},  {EDQUOT, 61}, {EFBIG, 61},  {EACCES, 70}, {EPERM, 70}, {EROFS, 70},
      {EIO, 57},    {ENOTDIR, 76}, {EISDIR, 75}, {EMFILE, 75}, {EBADF, 75},  {0, 75},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.host_errno);
    EXPECT_EQ(error_number_of_errno(c.host_errno), c.number);
  }
}

}  // namespace
}  // namespace rd
