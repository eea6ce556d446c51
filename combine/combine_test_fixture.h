#pragma once

// Test support for Combine Files: the whole system over a drive C holding the lists a test makes, with
// a keyed-access module that logs the calls the copy makes on the To File's indexes (and what row 5 of
// the screen said at each), and a way to run RDCF with a working memory of the test's choosing.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "combine/combine_program.h"
#include "frame/program_runner.h"
#include "index/btree_keyed_access.h"
#include "rdstart/program_catalog.h"
#include "storage/data_file.h"
#include "testing/system_harness.h"
#include "testing/test_list.h"

namespace rd {

/// One call on the keyed-access module as the copy made it.
struct KeyedCall {
  std::string call;  // "open", "begin", "insert" (one a key, of a batch too), "end", "close"
  int16_t index = 0;
  int16_t record = 0;  // insert only
  std::string key;     // insert only
  std::string row5;    // row 5 of the screen at the call, trailing blanks removed
};

/// The keyed-access module the system runs with, logging every call that changes or opens an index.
class LoggingKeyedAccess : public BTreeKeyedAccess {
 public:
  LoggingKeyedAccess(FileSystem& files, std::function<std::string()> row5)
      : BTreeKeyedAccess(files), row5_(std::move(row5)) {}

  void OpenIndex(int16_t& status, const std::string& file_name, const int16_t& index_number) override {
    log("open", index_number);
    BTreeKeyedAccess::OpenIndex(status, file_name, index_number);
  }
  void CloseIndex(int16_t& status, const int16_t& index_number) override {
    log("close", index_number);
    BTreeKeyedAccess::CloseIndex(status, index_number);
  }
  void InsertKey(int16_t& status, const int16_t& index_number, const int16_t& record_number,
                 const std::string& key) override {
    log("insert", index_number, record_number, key);
    BTreeKeyedAccess::InsertKey(status, index_number, record_number, key);
  }
  // A batch is logged as the inserts it makes, in its order.
  void InsertSortedKeys(int16_t& status, const int16_t& index_number,
                        const std::vector<IndexEntry>& batch) override {
    for (const IndexEntry& entry : batch) log("insert", index_number, entry.record, entry.key);
    BTreeKeyedAccess::InsertSortedKeys(status, index_number, batch);
  }
  void begin_long_change(int16_t& status, const int16_t& index_number) override {
    log("begin", index_number);
    BTreeKeyedAccess::begin_long_change(status, index_number);
  }
  void end_long_change(int16_t& status, const int16_t& index_number) override {
    log("end", index_number);
    BTreeKeyedAccess::end_long_change(status, index_number);
  }

  const std::vector<KeyedCall>& calls() const { return calls_; }
  void forget() { calls_.clear(); }
  /// The calls named `call`, in order.
  std::vector<KeyedCall> calls_of(const std::string& call) const {
    std::vector<KeyedCall> out;
    for (const KeyedCall& c : calls_) {
      if (c.call == call) out.push_back(c);
    }
    return out;
  }

 private:
  void log(const char* call, int16_t index, int16_t record = 0, const std::string& key = {}) {
    calls_.push_back(KeyedCall{call, index, record, key, row5_()});
  }

  std::function<std::string()> row5_;
  std::vector<KeyedCall> calls_;
};

/// The system with Combine Files' lists on drive C.
class CombineTest : public ::testing::Test {
 protected:
  CombineTest() {
    auto keys = std::make_unique<LoggingKeyedAccess>(system.files(), [this] { return system.row(5); });
    keys_ = keys.get();
    system.use_keyed_access(std::move(keys));
  }

  /// Makes a list with these records (each a list of item values).
  TestList make_list(const ListSpec& spec, const std::vector<std::vector<std::string>>& records = {}) {
    TestList list(system.files(), spec);
    list.create();
    for (const auto& values : records) list.add(values);
    return list;
  }

  /// Releases record `record` of `list` and takes its keys out of the list's indexes, as Update File's
  /// delete does.
  void release(TestList& list, int record) {
    HandoverBlock& b = list.block();
    const std::vector<std::string> values = list.values(record);
    BTreeKeyedAccess keys(system.files());
    int16_t status = 0;
    keys.InitKeyedAccess(status, 10);
    for (int16_t j = 1; j <= b.index_count; ++j) {
      keys.OpenIndex(status, list_file_name(b.current_file, index_file_kind(j)), j);
      ASSERT_EQ(status, 0);
      const int16_t number = static_cast<int16_t>(record);
      keys.DeleteKey(status, j, number, list.key(j, values[b.index_item(j) - 1]));
      ASSERT_EQ(status, 0);
      keys.CloseIndex(status, j);
    }
    DataFile data = OpenDataFile(system.files(), b);
    data.ReleaseRecord(record);
  }

  /// Types `keys` and runs the system from its start until the script runs out.
  void run(const std::string& keys) {
    system.type(keys);
    system.run_until_script_ends();
  }

  /// The same with RDCF sizing its batches from `working_memory`.
  void run_with_memory(int working_memory, const std::string& keys) {
    system.type(keys);
    Resident resident = system.resident();
    ProgramFactory factory = [working_memory](std::string_view name,
                                              ProgramContext& context) -> std::unique_ptr<Program> {
      if (name == program_name::kCombine) return std::make_unique<CombineProgram>(context, working_memory);
      return make_program(name, context);
    };
    try {
      run_system(factory, system.block(), resident);
      ADD_FAILURE() << "the run ended before the script ran out";
    } catch (const ScriptExhausted&) {
    }
  }

  /// The screen as it stood at the wait for a key `back` waits before the last (0: the last).
  const VirtualScreen& screen_at_wait(size_t back = 0) {
    const auto& waits = system.terminal().screens_at_waits();
    return waits.at(waits.size() - 1 - back);
  }

  SystemHarness system;
  LoggingKeyedAccess* keys_ = nullptr;
};

}  // namespace rd
