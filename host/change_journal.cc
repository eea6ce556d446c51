#include "host/change_journal.h"

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <exception>

#include "host/raised_error.h"

namespace rd {

namespace {

// The header of a journal made for one change (and of a removal's): removed when the change ends.
constexpr std::array<uint8_t, 8> kMagic = {'R', 'D', 'J', 'N', 'L', 1, 0, 0};
// The header of a journal of version 2: the signature, 2, the state (kIdle or kOpen), the flags (kKept,
// and kMade while the change that made the journal is open: rolling it back takes the journal away),
// then the change's generation (8 bytes, little end first) that every entry's checksum starts from, so
// that the entries an earlier change left past this change's are never read as this change's.
constexpr uint8_t kVersion2 = 2;
// Version 3 is laid out as version 2, but names each file of its own list by its extension alone
// (".DAT" for NAME.DAT beside NAME.JNL), so that a journal copied or moved with its list's files under
// another name rolls back those files and no other list's, and keeps with each file's old length a
// sample of its old bytes, so that a journal beside files it was not written for is refused.
constexpr uint8_t kVersion3 = 3;
constexpr size_t kHeader2 = 16;
constexpr uint8_t kIdle = 0;
constexpr uint8_t kOpen = 1;
constexpr uint8_t kKept = 1;
constexpr uint8_t kMade = 2;
constexpr uint32_t kChecksumStart = 2166136261u;
constexpr uint8_t kOldLength = 1;
constexpr uint8_t kOldBytes = 2;
constexpr uint8_t kRenamed = 3;
constexpr uint8_t kRemoval = 4;
constexpr uint32_t kWasNotThere = 0xFFFFFFFF;
// kind, name length, offset, count before the name and bytes; the checksum after them.
constexpr size_t kEntryFixed = 1 + 1 + 8 + 4 + 4;
static_assert(JournaledFileSystem::entry_bytes(0, 0) == kEntryFixed);
static_assert(JournaledFileSystem::kJournalHeader == kHeader2);

uint32_t checksum(uint32_t start, const uint8_t* bytes, size_t size) {
  uint32_t hash = start;
  for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 16777619u;
  return hash;
}

// Where the checksums of a version 2 journal's entries start: the generation's bytes taken first.
uint32_t checksum_start(uint64_t generation) {
  uint8_t bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(generation >> (8 * i));
  return checksum(kChecksumStart, bytes, sizeof bytes);
}

void put_number(std::vector<uint8_t>& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint64_t get_number(const uint8_t* in, int bytes) {
  uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | in[i];
  return value;
}

// The drive part of a DOS name ("B:"), or nothing.
std::string_view drive_of(std::string_view name) {
  const size_t colon = name.find(':');
  return colon == std::string_view::npos ? std::string_view() : name.substr(0, colon + 1);
}

std::string_view without_drive(std::string_view name) { return name.substr(drive_of(name).size()); }

sigset_t deferred_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGHUP);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGQUIT);
  sigaddset(&set, SIGTERM);
  return set;
}

// Milliseconds on the coarse monotonic clock: read without a system call, to a few milliseconds.
int64_t coarse_now_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Whether one of the held-back signals is waiting, and would take effect (is not ignored).
bool deferred_signal_waiting() {
  sigset_t pending;
  if (sigpending(&pending) != 0) return false;
  for (const int number : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) {
    if (sigismember(&pending, number) != 1) continue;
    struct sigaction action {};
    if (sigaction(number, nullptr, &action) == 0 && action.sa_handler != SIG_IGN) return true;
  }
  return false;
}

bool carries_bytes(uint8_t kind) { return kind == kOldBytes || kind == kRenamed || kind == kRemoval; }

// The bytes an entry carries: an old length of version 3 carries the file's sample (none for a file that
// was not there).
size_t carried(uint8_t kind, uint32_t count, bool sampled) {
  if (kind == kOldLength) return sampled && count != kWasNotThere ? count : 0;
  return carries_bytes(kind) ? count : 0;
}

// Where a file's sample is taken: kSamples pieces of kSampleBytes spread over its old length, the
// first at its start and the last at its end, each cut at the old length (and the rest zeros).
constexpr size_t kSamples = 5;
constexpr size_t kSampleBytes = 16;
static_assert(kSamples * kSampleBytes == JournaledFileSystem::kJournalSample);
uint64_t sample_at(uint64_t old_size, size_t k) {
  if (k + 1 == kSamples) return old_size > kSampleBytes ? old_size - kSampleBytes : 0;
  return old_size / (kSamples - 1) * k;
}

// The name a journal of version 3 keeps for `name` (without the drive): the extension alone when it is
// a file of the journal's own list (`journal_file`, the journal without the drive), else all of it.
std::string entry_name(std::string_view name, std::string_view journal_file) {
  const size_t dot = name.rfind('.');
  if (dot != std::string_view::npos && dot > 0 &&
      name.substr(0, dot) == journal_file.substr(0, journal_file.size() - 4))
    return std::string(name.substr(dot));
  return std::string(name);
}

// The file an entry's name stands for in a journal of version 3: a name that is an extension alone is
// that file beside the journal.
std::string file_named(std::string name, std::string_view journal_file, bool relative) {
  if (relative && !name.empty() && name[0] == '.')
    return std::string(journal_file.substr(0, journal_file.size() - 4)) + name;
  return name;
}

// One entry read back from a journal.
struct Entry {
  uint8_t kind;
  std::string name;
  uint64_t offset;
  uint32_t count;
  std::vector<uint8_t> bytes;
  std::vector<std::string> removed;  // a removal's files, without the drive
};

// The files a removal entry names (each a length byte and the name), when every one is a file of the
// list of the journal `journal_file` (its name without the drive); none when the bytes are damaged or
// name anything else.
std::optional<std::vector<std::string>> removed_files(const std::vector<uint8_t>& bytes,
                                                      std::string_view journal_file) {
  std::vector<std::string> names;
  for (size_t at = 0; at < bytes.size();) {
    const size_t length = bytes[at++];
    if (length == 0 || bytes.size() - at < length) return std::nullopt;
    std::string name(reinterpret_cast<const char*>(bytes.data() + at), length);
    at += length;
    if (name.find_first_of(":/\\") != std::string::npos || name.find('.') == std::string::npos ||
        name == journal_file || journal_name_of(name) != journal_file) {
      return std::nullopt;
    }
    names.push_back(std::move(name));
  }
  if (names.empty()) return std::nullopt;
  return names;
}

// What a journal's header says.
struct JournalHead {
  bool known = false;     // a header of version 1 or 2; anything else holds no entry
  bool kept = false;      // kept at its size when its change ends, not removed
  bool idle = false;      // no change open in it: nothing to roll back
  bool made = false;      // made by the change open in it
  bool relative = false;  // version 3: names its own list's files by their extensions, samples them
  uint64_t generation = 0;
  size_t entries_at = 0;  // where the entries begin
  uint32_t start = kChecksumStart;
};

JournalHead head_of(std::span<const uint8_t> bytes) {
  JournalHead head;
  if (bytes.size() >= kMagic.size() && std::equal(kMagic.begin(), kMagic.end(), bytes.begin())) {
    head.known = true;
    head.entries_at = kMagic.size();
    return head;
  }
  if (bytes.size() < kHeader2 || !std::equal(kMagic.begin(), kMagic.begin() + 5, bytes.begin()) ||
      (bytes[5] != kVersion2 && bytes[5] != kVersion3) || bytes[6] > kOpen ||
      (bytes[7] & ~(kKept | kMade)) != 0) {
    return head;
  }
  head.known = true;
  head.kept = (bytes[7] & kKept) != 0;
  head.idle = bytes[6] == kIdle;
  head.made = (bytes[7] & kMade) != 0;
  head.relative = bytes[5] == kVersion3;
  head.generation = get_number(bytes.data() + 8, 8);
  head.entries_at = kHeader2;
  head.start = checksum_start(head.generation);
  return head;
}

std::vector<uint8_t> header2(uint8_t state, bool kept, uint64_t generation, bool made = false) {
  std::vector<uint8_t> bytes(kMagic.begin(), kMagic.begin() + 5);
  bytes.push_back(kVersion3);
  bytes.push_back(state);
  bytes.push_back(static_cast<uint8_t>((kept ? kKept : 0) | (made ? kMade : 0)));
  put_number(bytes, generation, 8);
  return bytes;
}

// The header of the journal `name`, read alone (a kept journal is mostly old entries that do not count).
JournalHead read_head(FileSystem& files, std::string_view name) {
  std::unique_ptr<ByteFile> file = files.open_bytes(name, OpenMode::kRead);
  std::array<uint8_t, kHeader2> bytes{};
  const size_t count = file->read_at(0, bytes);
  return head_of(std::span<const uint8_t>(bytes.data(), count));
}

// The entries of a journal's bytes, up to the first one cut short or damaged: that one was being written
// when the process died, before the write it was to protect (in a journal of version 2, also the first
// one whose checksum does not start from this change's generation: an earlier change's). A removal
// stands alone in its journal: one after other entries, or an entry after it, ends the journal too.
// `journal_file` is the journal's name without the drive.
std::vector<Entry> entries_of(const std::vector<uint8_t>& journal, std::string_view journal_file) {
  std::vector<Entry> entries;
  const JournalHead head = head_of(journal);
  if (!head.known || head.idle) return entries;
  size_t at = head.entries_at;
  while (journal.size() - at >= kEntryFixed) {
    const uint8_t* p = journal.data() + at;
    Entry e{p[0], std::string(), 0, 0, {}, {}};
    const size_t name_length = p[1];
    if (journal.size() - at < kEntryFixed + name_length) break;
    e.name.assign(reinterpret_cast<const char*>(p + 2), name_length);
    e.offset = get_number(p + 2 + name_length, 8);
    e.count = static_cast<uint32_t>(get_number(p + 10 + name_length, 4));
    const size_t data = carried(e.kind, e.count, head.relative);
    const size_t whole = kEntryFixed + name_length + data;
    if (journal.size() - at < whole) break;
    const uint8_t* sum = p + whole - 4;
    if (checksum(head.start, p, whole - 4) != get_number(sum, 4)) break;
    if (e.kind != kOldBytes && e.kind != kOldLength && e.kind != kRenamed && e.kind != kRemoval) break;
    e.bytes.assign(p + 14 + name_length, p + 14 + name_length + data);
    e.name = file_named(std::move(e.name), journal_file, head.relative);
    if (e.kind == kRenamed) {
      const std::string to =
          file_named(std::string(e.bytes.begin(), e.bytes.end()), journal_file, head.relative);
      e.bytes.assign(to.begin(), to.end());
    }
    if (!entries.empty() && entries.front().kind == kRemoval) break;
    if (e.kind == kRemoval) {
      if (!entries.empty()) break;
      auto removed = removed_files(e.bytes, journal_file);
      if (!removed) break;
      e.removed = std::move(*removed);
    }
    entries.push_back(std::move(e));
    at += whole;
  }
  return entries;
}

// Raises 156, before anything is changed, unless every file the entries of the journal `journal` name
// is one of the journal's own list and, where the journal keeps its sample, is the file the journal was
// written for: the sample's bytes as the file holds them now, or as the journal's old bytes put them back.
void check_own_files(FileSystem& files, std::string_view journal, const std::vector<Entry>& entries) {
  const std::string prefix(drive_of(journal));
  const std::string_view journal_file = without_drive(journal);
  auto refuse = [&](const std::string& name, const char* why) {
    throw RaisedError(error_number::kForeignJournal,
                      std::string(journal) + ": " + prefix + name + " " + why + "; nothing was rolled back");
  };
  for (const Entry& e : entries) {
    if (e.kind == kRemoval) continue;
    const std::string own = e.kind == kRenamed ? std::string(e.bytes.begin(), e.bytes.end()) : e.name;
    if (journal_name_of(own) != journal_file) refuse(own, "is a file of another list");
  }
  for (const Entry& e : entries) {
    if (e.kind != kOldLength || e.bytes.size() != JournaledFileSystem::kJournalSample) continue;
    // A file renamed in the change and not yet given its old name back is read under its new one.
    std::string name = e.name;
    if (!files.exists(prefix + name)) {
      for (const Entry& r : entries) {
        if (r.kind == kRenamed && r.name == name) name.assign(r.bytes.begin(), r.bytes.end());
      }
    }
    // A file the change removed (an index written anew) is made again from its old bytes.
    if (!files.exists(prefix + name)) continue;
    std::unique_ptr<ByteFile> file = files.open_bytes(prefix + name, OpenMode::kRead);
    for (size_t k = 0; k < kSamples; ++k) {
      const uint64_t at = sample_at(e.offset, k);
      const size_t count = static_cast<size_t>(std::min<uint64_t>(kSampleBytes, e.offset - at));
      std::array<int, kSampleBytes> seen;
      seen.fill(-1);
      std::array<uint8_t, kSampleBytes> now{};
      const size_t read = file->read_at(at, std::span<uint8_t>(now.data(), count));
      for (size_t i = 0; i < read; ++i) seen[i] = now[i];
      for (const Entry& old : entries) {
        if (old.kind != kOldBytes || old.name != e.name) continue;
        for (size_t i = 0; i < count; ++i) {
          if (at + i >= old.offset && at + i < old.offset + old.bytes.size())
            seen[i] = old.bytes[static_cast<size_t>(at + i - old.offset)];
        }
      }
      for (size_t i = 0; i < count; ++i) {
        if (seen[i] != e.bytes[k * kSampleBytes + i])
          refuse(e.name, "is not the file this journal was written for");
      }
    }
  }
}

std::vector<uint8_t> bytes_of(FileSystem& files, std::string_view name) {
  std::unique_ptr<ByteFile> file = files.open_bytes(name, OpenMode::kRead);
  std::vector<uint8_t> bytes(file->size());
  bytes.resize(file->read_at(0, bytes));
  return bytes;
}

}  // namespace

bool journal_is_idle(std::span<const uint8_t> journal) {
  const JournalHead head = head_of(journal);
  return head.known && head.kept && head.idle;
}

JournalEffect journal_effect(FileSystem& files, std::string_view journal) {
  if (!files.exists(journal)) return JournalEffect::kNone;
  if (const JournalHead head = read_head(files, journal); head.known && head.idle)
    return JournalEffect::kIdle;
  const std::vector<Entry> entries = entries_of(bytes_of(files, journal), without_drive(journal));
  if (!entries.empty() && entries.front().kind == kRemoval) return JournalEffect::kFinishRemoval;
  for (const Entry& e : entries) {
    if (e.kind != kOldLength || e.count != kWasNotThere) return JournalEffect::kUndo;
  }
  return JournalEffect::kUndoCreation;
}

std::string journal_name_of(std::string_view file_name) {
  const size_t dot = file_name.rfind('.');
  const size_t start = drive_of(file_name).size();
  std::string base(dot == std::string_view::npos || dot < start ? file_name : file_name.substr(0, dot));
  return base + ".JNL";
}

// A file of the journaled file system: inside a change of its list every change to it is journaled
// first and its writes are held by the file system until the journal is flushed; reads see them.
class JournaledByteFile : public ByteFile {
 public:
  JournaledByteFile(JournaledFileSystem& owner, std::string_view name, std::unique_ptr<ByteFile> real)
      : owner_(owner), name_(name), key_(owner.key_of(name)), real_(std::move(real)) {}

  uint64_t size() override {
    const uint64_t real_size = real_->size();
    const JournaledFileSystem::FileState* state = owner_.held_state(key_);
    return state == nullptr ? real_size : std::max(real_size, state->held_end());
  }

  size_t read_at(uint64_t offset, std::span<uint8_t> out) override {
    const JournaledFileSystem::FileState* state = owner_.held_state(key_);
    if (state == nullptr) return real_->read_at(offset, out);
    // The file's bytes, with the held blocks laid over them; past the file's end and up to a held block
    // lies a gap of zero bytes, as a write past the end makes.
    std::fill(out.begin(), out.end(), 0);
    const uint64_t wanted_end = offset + out.size();
    uint64_t end = offset + real_->read_at(offset, out);
    if (state->held_end() > offset) end = std::max(end, std::min(wanted_end, state->held_end()));
    constexpr uint64_t kBlock = JournaledFileSystem::kBlock;
    for (auto it = state->held.lower_bound(offset / kBlock);
         it != state->held.end() && it->first * kBlock < wanted_end; ++it) {
      const uint64_t start = it->first * kBlock;
      const uint64_t from = std::max(start, offset);
      const uint64_t to = std::min(start + it->second.length, wanted_end);
      if (from < to)
        std::memcpy(out.data() + (from - offset), it->second.bytes.data() + (from - start), to - from);
    }
    return static_cast<size_t>(end - offset);
  }

  void write_at(uint64_t offset, std::span<const uint8_t> bytes) override {
    if (!owner_.in_change_) return real_->write_at(offset, bytes);
    owner_.stop_if_signalled();
    JournaledFileSystem::FileState& state = owner_.protect(name_, real_.get(), offset, offset + bytes.size());
    owner_.hold(state, *real_, offset, bytes);
    if (owner_.held_bytes_ > JournaledFileSystem::kMostHeld) owner_.write_through();
  }

  // Taking room only makes the file longer, but a longer file is a change on the disk: its old length
  // goes in the journal, flushed, before it.
  void reserve(uint64_t size) override {
    if (owner_.in_change_) {
      owner_.stop_if_signalled();
      owner_.protect(name_, real_.get(), size, size);
      if (size > real_->size()) owner_.write_through();
    }
    real_->reserve(size);
  }

  void truncate(uint64_t size) override {
    if (owner_.in_change_) {
      owner_.stop_if_signalled();
      owner_.protect(name_, real_.get(), size, std::max(size, this->size()));
      owner_.write_through();
    }
    real_->truncate(size);
  }

  void flush() override { real_->flush(); }

 private:
  JournaledFileSystem& owner_;
  std::string name_;
  std::filesystem::path key_;
  std::unique_ptr<ByteFile> real_;
};

JournaledFileSystem::~JournaledFileSystem() {
  if (in_change_) abandon_change();
}

std::filesystem::path JournaledFileSystem::key_of(std::string_view name) const {
  return real_.drives().resolve(name);
}

void JournaledFileSystem::finish_removal_of(std::string_view name) {
  const std::string journal = journal_name_of(name);
  if (journal == name || (in_change_ && key_of(journal) == journal_key_) || !real_.exists(journal)) return;
  if (journal_effect(real_, journal) == JournalEffect::kFinishRemoval) roll_back(journal);
}

bool JournaledFileSystem::exists(std::string_view name) {
  finish_removal_of(name);
  return real_.exists(name);
}

std::optional<FileIdentity> JournaledFileSystem::identity(std::string_view name) {
  finish_removal_of(name);
  return real_.identity(name);
}

std::unique_ptr<ByteFile> JournaledFileSystem::open_bytes(std::string_view name, OpenMode mode) {
  const std::string journal = journal_name_of(name);
  if (journal != name && !(in_change_ && key_of(journal) == journal_key_) && real_.exists(journal)) {
    roll_back(journal);
  }
  if (in_change_ && (mode == OpenMode::kCreate || mode == OpenMode::kReplace)) {
    // Emptied or created at the open: journaled, and the journal flushed, before it.
    protect(name, nullptr, 0, mode == OpenMode::kReplace ? UINT64_MAX : 0);
    const bool creates = !real_.exists(name);
    if (creates || mode == OpenMode::kReplace) write_through();
    if (creates) names_changed_ = true;
  }
  return std::make_unique<JournaledByteFile>(*this, name, real_.open_bytes(name, mode));
}

void JournaledFileSystem::begin_change(std::string_view journal) {
  assert(!in_change_);
  // A new generation for each change: the entries of earlier changes left in a kept journal never
  // check with it.
  generation_ = random_();
  entry_start_ = checksum_start(generation_);
  keep_size_ = 0;
  kept_ = false;
  made_journal_ = false;
  const sigset_t deferred = deferred_signals();
  pthread_sigmask(SIG_BLOCK, &deferred, &saved_mask_);
  in_change_ = true;
  journal_ = std::string(journal);
  drive_prefix_ = std::string(drive_of(journal));
  journal_key_ = key_of(journal);
  journal_size_ = 0;
  files_.clear();
  held_writes_.clear();
  held_bytes_ = 0;
  names_changed_ = false;
  journal_let_go_ = false;
  begun_ms_ = coarse_now_ms();
  next_look_ms_ = begun_ms_ + kShortChange.count();
  stopped_ = false;
}

void JournaledFileSystem::stop_if_signalled() {
  // Never while a failure is on its way out already (a write made by a destructor).
  if (stopped_ || std::uncaught_exceptions() > 0) return;
  const int64_t now = coarse_now_ms();
  if (now < next_look_ms_) return;
  next_look_ms_ = now + 5;
  if (!deferred_signal_waiting()) return;
  // Once: the writes made on the way out (indexes closed) go on into the change that is rolled back.
  stopped_ = true;
  throw RaisedError(error_number::kDeviceIo, "a signal stopped the change of " + journal_);
}

JournaledFileSystem::FileState& JournaledFileSystem::protect(std::string_view name, ByteFile* file,
                                                             uint64_t from, uint64_t to) {
  const std::filesystem::path key = key_of(name);
  auto it = files_.find(key);
  std::unique_ptr<ByteFile> reader;
  if (it == files_.end()) {
    FileState state;
    state.stored_name = std::string(without_drive(name));
    state.existed = file != nullptr || real_.exists(name);
    if (state.existed && file == nullptr) {
      reader = real_.open_bytes(name, OpenMode::kRead);
      file = reader.get();
    }
    state.old_size = state.existed ? file->size() : 0;
    state.entry_name = entry_name(state.stored_name, without_drive(journal_));
    if (state.existed) {
      std::array<uint8_t, kJournalSample> sample{};
      for (size_t k = 0; k < kSamples; ++k) {
        const uint64_t at = sample_at(state.old_size, k);
        const size_t count = static_cast<size_t>(std::min<uint64_t>(kSampleBytes, state.old_size - at));
        file->read_at(at, std::span<uint8_t>(sample.data() + k * kSampleBytes, count));
      }
      append_entry(kOldLength, state.entry_name, state.old_size, kJournalSample, sample.data());
    } else {
      append_entry(kOldLength, state.entry_name, 0, kWasNotThere, nullptr);
    }
    it = files_.emplace(key, std::move(state)).first;
  }
  FileState& state = it->second;
  to = std::min(to, state.old_size);
  if (from < to) {
    std::vector<uint8_t> block;
    for (uint64_t b = from / kBlock; b * kBlock < to; ++b) {
      if (state.saved_blocks.contains(b)) continue;
      if (file == nullptr) {
        reader = real_.open_bytes(name, OpenMode::kRead);
        file = reader.get();
      }
      block.resize(std::min(kBlock, state.old_size - b * kBlock));
      block.resize(file->read_at(b * kBlock, block));
      append_entry(kOldBytes, state.entry_name, b * kBlock, static_cast<uint32_t>(block.size()),
                   block.data());
      state.saved_blocks.insert(b);
    }
  }
  return state;
}

void JournaledFileSystem::hold(FileState& state, ByteFile& file, uint64_t offset,
                               std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const uint64_t at = offset + done;
    const uint64_t number = at / kBlock;
    const auto [it, added] = state.held.try_emplace(number);
    HeldBlock& block = it->second;
    if (added) {
      // Nothing of this block is held yet, so the file holds what the change has left of it.
      block.length = static_cast<uint32_t>(file.read_at(number * kBlock, block.bytes));
      held_bytes_ += kBlock;
    }
    const size_t in_block = static_cast<size_t>(at - number * kBlock);
    const size_t count = std::min<size_t>(kBlock - in_block, bytes.size() - done);
    std::memcpy(block.bytes.data() + in_block, bytes.data() + done, count);
    block.length = std::max(block.length, static_cast<uint32_t>(in_block + count));
    done += count;
  }
  held_writes_.push_back(HeldWrite{&state, offset, std::vector<uint8_t>(bytes.begin(), bytes.end())});
  held_bytes_ += bytes.size();
}

const JournaledFileSystem::FileState* JournaledFileSystem::held_state(
    const std::filesystem::path& key) const {
  if (held_bytes_ == 0) return nullptr;
  const auto it = files_.find(key);
  return it == files_.end() || it->second.held.empty() ? nullptr : &it->second;
}

void JournaledFileSystem::write_through() {
  write_pending();
  if (held_writes_.empty()) return;
  // Made as the change made them (not merged block by block), so that the files go through the same
  // states as without the journal: one file's mark of a change in progress before another's records.
  for (const HeldWrite& write : held_writes_) {
    std::unique_ptr<ByteFile>& file = write.state->file;
    if (!file) file = real_.open_bytes(drive_prefix_ + write.state->stored_name, OpenMode::kUpdate);
    file->write_at(write.offset, write.bytes);
  }
  held_writes_.clear();
  for (auto& [key, state] : files_) state.held.clear();
  held_bytes_ = 0;
}

void JournaledFileSystem::rename(std::string_view from, std::string_view to) {
  if (!in_change_) {
    finish_removal_of(from);
    finish_removal_of(to);
  }
  // A file that is not there is not moved: nothing to put back (and a file of the new name must stay).
  if (in_change_ && real_.exists(from)) {
    const std::string new_name = entry_name(without_drive(to), without_drive(journal_));
    append_entry(kRenamed, entry_name(without_drive(from), without_drive(journal_)), 0,
                 static_cast<uint32_t>(new_name.size()), reinterpret_cast<const uint8_t*>(new_name.data()));
    write_through();
    let_go(from, true);
    names_changed_ = true;
  }
  real_.rename(from, to);
}

void JournaledFileSystem::remove(std::string_view name) {
  if (in_change_) {
    write_through();
    let_go(name, false);
    names_changed_ = true;
  }
  real_.remove(name);
}

void JournaledFileSystem::let_go(std::string_view name, bool flush) {
  const auto it = files_.find(key_of(name));
  if (it == files_.end() || !it->second.file) return;
  if (flush) it->second.file->flush();
  it->second.file.reset();
}

void JournaledFileSystem::open_journal() {
  if (real_.exists(journal_)) {
    std::unique_ptr<ByteFile> file = real_.open_bytes(journal_, OpenMode::kUpdate);
    std::array<uint8_t, kHeader2> bytes{};
    const size_t count = file->read_at(0, bytes);
    const JournalHead head = head_of(std::span<const uint8_t>(bytes.data(), count));
    if (head.known && head.kept && head.idle) {
      // The list's kept journal: the change writes inside the room it holds.
      kept_ = true;
      kept_size_ = file->size();
      journal_file_ = std::move(file);
      return;
    }
  }
  journal_file_ = real_.open_bytes(journal_, OpenMode::kReplace);
  made_journal_ = true;
  kept_ = keep_size_ > 0;
  kept_size_ = keep_size_;
}

void JournaledFileSystem::write_pending() {
  if (pending_.empty()) return;
  const bool first = !journal_file_;
  if (first) {
    open_journal();
    const std::vector<uint8_t> header = header2(kOpen, kept_, generation_, made_journal_);
    pending_.insert(pending_.begin(), header.begin(), header.end());
  }
  journal_file_->write_at(journal_size_, pending_);
  journal_size_ += pending_.size();
  pending_.clear();
  journal_file_->flush();
  // A journal whose name a power cut could lose would protect nothing.
  if (first && made_journal_) real_.flush_directory(journal_);
}

void JournaledFileSystem::keep_journal(std::string_view journal, uint64_t size) {
  if (in_change_) {
    assert(key_of(journal) == journal_key_ && !journal_file_);
    if (real_.exists(journal)) return;
    // Made by this change (its header says so, so rolling it back takes the journal away too), and its
    // room taken at once, before any file of the list is written: a disk without it fails here.
    keep_size_ = size;
    open_journal();
    const std::vector<uint8_t> header = header2(kOpen, true, generation_, true);
    journal_file_->write_at(0, header);
    journal_size_ = header.size();
    journal_file_->flush();
    real_.flush_directory(journal_);
    journal_file_->reserve(keep_size_);
    journal_file_->flush();
    return;
  }
  if (real_.exists(journal)) {
    // A journal of a change never ended is left to the next open of a file of its list.
    const JournalHead head = read_head(real_, journal);
    if (!head.known || !head.kept || !head.idle) return;
    std::unique_ptr<ByteFile> file = real_.open_bytes(journal, OpenMode::kUpdate);
    if (file->size() < size) {
      file->reserve(size);
      file->flush();
    }
    return;
  }
  // Made as a change of its own, holding its header alone: a failure or a death part way leaves no
  // journal.
  begin_change(journal);
  try {
    keep_journal(journal, size);
    commit_change();
  } catch (const RaisedError&) {
    abandon_change();
    throw;
  }
}

void JournaledFileSystem::append_entry(uint8_t kind, const std::string& name, uint64_t offset, uint32_t count,
                                       const uint8_t* bytes) {
  const size_t start = pending_.size();
  pending_.push_back(kind);
  pending_.push_back(static_cast<uint8_t>(name.size()));
  pending_.insert(pending_.end(), name.begin(), name.end());
  put_number(pending_, offset, 8);
  put_number(pending_, count, 4);
  pending_.insert(pending_.end(), bytes, bytes + carried(kind, count, true));
  put_number(pending_, checksum(entry_start_, pending_.data() + start, pending_.size() - start), 4);
}

void JournaledFileSystem::remove_all_sparing(std::string_view journal, std::span<const std::string> names,
                                             std::string_view spare) {
  assert(!in_change_);
  const std::string prefix(drive_of(journal));
  std::vector<std::string> there;
  for (const std::string& name : names) {
    assert(drive_of(name) == prefix && journal_name_of(name) == journal);
    if (real_.exists(name)) there.emplace_back(without_drive(name));
  }
  if (there.empty()) return;
  const sigset_t deferred = deferred_signals();
  sigset_t saved;
  pthread_sigmask(SIG_BLOCK, &deferred, &saved);
  struct SignalsBack {
    sigset_t mask;
    ~SignalsBack() { pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
  } signals_back{saved};

  // The journal: a removal (of version 1) naming every file of `there`.
  auto removal_journal = [&] {
    std::vector<uint8_t> listed;
    for (const std::string& name : there) {
      listed.push_back(static_cast<uint8_t>(name.size()));
      listed.insert(listed.end(), name.begin(), name.end());
    }
    pending_.assign(kMagic.begin(), kMagic.end());
    entry_start_ = kChecksumStart;
    append_entry(kRemoval, std::string(), 0, static_cast<uint32_t>(listed.size()), listed.data());
    std::vector<uint8_t> bytes = std::move(pending_);
    pending_.clear();
    return bytes;
  };
  // Written over the bytes of a file there, within its length: no byte of the disk is needed. What lies
  // past the removal's entry ends the journal.
  auto write_in_place = [&] {
    std::unique_ptr<ByteFile> file = real_.open_bytes(journal, OpenMode::kUpdate);
    file->write_at(0, removal_journal());
    file->flush();
    real_.flush_directory(journal);
  };
  bool kept = false;
  if (real_.exists(journal)) {
    const JournalHead head = read_head(real_, journal);
    kept = head.known && head.kept && head.idle;
  }
  try {
    if (kept) {
      // The list's kept journal holds the room.
      write_in_place();
    } else {
      std::unique_ptr<ByteFile> file = real_.open_bytes(journal, OpenMode::kReplace);
      file->write_at(0, removal_journal());
      file->flush();
      // The journal's name is lasting before the first removal: a power cut cannot lose the point of no
      // return and leave a list half removed with nothing to finish it.
      real_.flush_directory(journal);
    }
  } catch (const RaisedError& error) {
    // Nothing is removed yet: the files stay. A journal left cut short names nothing to remove.
    try {
      if (real_.exists(journal)) real_.remove(journal);
    } catch (const RaisedError&) {
    }
    const std::string spared(without_drive(spare));
    const auto lender = std::find(there.begin(), there.end(), spared);
    if (kept || error.number() != error_number::kDiskFull || spare.empty() || lender == there.end() ||
        there.size() < 2) {
      throw;
    }
    // No byte free: the spare file lends its room. Renamed (which takes no byte), it is the journal;
    // cut short before the journal is flushed, the list lacks that file alone, and the journal, holding
    // nothing, is removed at the next open.
    real_.rename(spare, journal);
    there.erase(lender);
    write_in_place();
  }
  // From here the removal goes forward: a failure leaves the journal, and the next open finishes it.
  remove_listed(prefix, there, journal);
}

void JournaledFileSystem::remove_listed(const std::string& prefix, const std::vector<std::string>& names,
                                        std::string_view journal) {
  // Another process finishing the same removal may take a file away between the look and the removal:
  // gone is what is wanted.
  auto remove_if_there = [this](const std::string& name) {
    try {
      if (real_.exists(name)) real_.remove(name);
    } catch (const RaisedError& error) {
      if (error.number() != error_number::kFileNotFound) throw;
    }
  };
  for (const std::string& name : names) remove_if_there(prefix + name);
  // The files' going is lasting before the journal goes, and the journal's going after.
  real_.flush_directory(journal);
  remove_if_there(std::string(journal));
  real_.flush_directory(journal);
}

void JournaledFileSystem::commit_change() {
  assert(in_change_);
  // Nothing of a change that holds no bytes and made no journal reached a file: its entries protect
  // nothing and go unwritten.
  if (journal_file_ || !held_writes_.empty()) {
    write_through();
    for (auto& [key, state] : files_) {
      const std::string name = drive_prefix_ + state.stored_name;
      if (state.file) {
        state.file->flush();
      } else if (real_.exists(name)) {
        real_.open_bytes(name, OpenMode::kUpdate)->flush();
      }
    }
  }
  // Files made, renamed or removed are lasting before the journal that would undo them goes; the
  // journal gone is lasting before the change counts as made.
  if (names_changed_) real_.flush_directory(journal_);
  if (journal_file_ && kept_) {
    // Idle again, the change's entries no longer counting: the journal keeps its room for the next.
    // That is the commit; when it fails, the header says "open" again, so that abandoning the change
    // undoes it as at any other failure of the commit.
    try {
      journal_file_->write_at(0, header2(kIdle, true, generation_));
      journal_file_->flush();
    } catch (const RaisedError&) {
      try {
        journal_file_->write_at(0, header2(kOpen, true, generation_, made_journal_));
      } catch (const RaisedError&) {
        // The change stays made, and the failure is still told.
      }
      throw;
    }
    // Room it took beyond what it kept (a big change, an import) goes back to the disk.
    if (journal_file_->size() > kept_size_) journal_file_->truncate(kept_size_);
    journal_file_.reset();
  } else if (journal_file_) {
    journal_file_.reset();
    journal_let_go_ = true;
    real_.remove(journal_);
    real_.flush_directory(journal_);
  }
  end_change();
}

bool JournaledFileSystem::abandon_change() {
  if (!in_change_) return true;
  pending_.clear();
  // Without a journal nothing of the change reached a file, unless the commit let its journal go.
  const bool written = journal_file_ != nullptr;
  bool undone = !journal_let_go_;
  journal_file_.reset();
  try {
    if (written) roll_back(journal_);
    if (written && kept_ && real_.exists(journal_)) {
      std::unique_ptr<ByteFile> file = real_.open_bytes(journal_, OpenMode::kUpdate);
      if (file->size() > kept_size_) file->truncate(kept_size_);
    }
  } catch (const RaisedError&) {
    // The journal stays: the next open of the list rolls it back.
    undone = false;
  }
  end_change();
  return undone;
}

void JournaledFileSystem::end_change() {
  in_change_ = false;
  files_.clear();
  held_writes_.clear();
  held_bytes_ = 0;
  pending_.clear();
  journal_file_.reset();
  pthread_sigmask(SIG_SETMASK, &saved_mask_, nullptr);
}

bool JournaledFileSystem::roll_back(std::string_view journal) {
  if (!real_.exists(journal)) return false;
  // A kept journal with no change open holds nothing to undo, and keeps its room.
  if (const JournalHead head = read_head(real_, journal); head.known && head.idle) return true;
  std::vector<uint8_t> bytes;
  {
    std::unique_ptr<ByteFile> file = real_.open_bytes(journal, OpenMode::kRead);
    bytes.resize(file->size());
    bytes.resize(file->read_at(0, bytes));
  }
  const std::string prefix(drive_of(journal));
  const std::vector<Entry> entries = entries_of(bytes, without_drive(journal));
  if (!entries.empty() && entries.front().kind == kRemoval) {
    remove_listed(prefix, entries.front().removed, journal);
    return true;
  }
  check_own_files(real_, journal, entries);
  // Renamed files back under their old names first (the last renamed first; one already back, or never
  // moved, is left), then the old bytes, then every file its old length (or gone, when the change made
  // it).
  for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
    if (e->kind != kRenamed) continue;
    const std::string from = prefix + e->name;
    const std::string to = prefix + std::string(e->bytes.begin(), e->bytes.end());
    if (real_.exists(to) && !real_.exists(from)) real_.rename(to, from);
  }
  std::map<std::string, std::unique_ptr<ByteFile>> open;
  auto file_of = [&](const std::string& name) -> ByteFile& {
    auto& file = open[name];
    if (!file) file = real_.open_bytes(prefix + name, OpenMode::kCreate);
    return *file;
  };
  for (const Entry& e : entries) {
    if (e.kind == kOldBytes) file_of(e.name).write_at(e.offset, e.bytes);
  }
  std::vector<std::string> made;
  for (const Entry& e : entries) {
    if (e.kind != kOldLength) continue;
    if (e.count == kWasNotThere) {
      made.push_back(e.name);
    } else {
      file_of(e.name).truncate(e.offset);
    }
  }
  for (auto& [name, file] : open) file->flush();
  open.clear();
  for (const std::string& name : made) {
    if (real_.exists(prefix + name)) real_.remove(prefix + name);
  }
  // The names put back and the files made gone are lasting before the journal goes (or is idle again),
  // and its going before the files are used again.
  real_.flush_directory(journal);
  if (const JournalHead head = head_of(bytes); head.kept && !head.made) {
    std::unique_ptr<ByteFile> file = real_.open_bytes(journal, OpenMode::kUpdate);
    file->write_at(0, header2(kIdle, true, head.generation));
    file->flush();
    return true;
  }
  real_.remove(journal);
  real_.flush_directory(journal);
  return true;
}

}  // namespace rd
