// The keyed-access module beside two well-kept stores doing the same key work, in one run, so that every
// figure is read as a ratio: LMDB (a B+tree in a memory map) and SQLite (a B-tree table). For each size
// (1,000, 4,000, 16,000 and 32,765 keys, so that the growth with the size stays visible) the same random
// keys of 23 bytes are inserted in one order, found in another, read in key order and deleted; each
// change is written through to the file (its own transaction in LMDB and SQLite), none is synced to the
// disk. The counters are microseconds per operation for Roster Desk, and its time over each anchor's.
// LMDB and SQLite are linked by this benchmark only, never by the tests or the programs.

#include <benchmark/benchmark.h>
#include <lmdb.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "host/drive_map.h"
#include "host/host_file_system.h"
#include "index/btree_keyed_access.h"
#include "testing/benchmark_size.h"
#include "testing/temporary_directory.h"

namespace rd {
namespace {

constexpr int16_t kKeyLength = 23;

struct Entry {
  std::string key;
  int16_t record;
};

// Keys of 4 to 15 letters padded with blanks to 23, as a list's names are.
std::vector<Entry> random_entries(int count) {
  std::mt19937 random(32765);
  std::vector<Entry> entries;
  for (int i = 0; i < count; ++i) {
    std::string key(kKeyLength, ' ');
    const int letters = 4 + static_cast<int>(random() % 12);
    for (int c = 0; c < letters; ++c) key[c] = static_cast<char>('A' + random() % 26);
    entries.push_back({key, static_cast<int16_t>(i + 3)});
  }
  return entries;
}

[[noreturn]] void fail(const char* what, long status) {
  std::fprintf(stderr, "%s: status %ld\n", what, status);
  std::exit(1);
}

// Seconds each phase took.
struct Phases {
  double insert = 0, find = 0, scan = 0, erase = 0;
};

// The work every store does: `insert` each entry, `find` each again in the order of `shuffled`, `scan`
// them all in key order (giving how many it read), `erase` each in the order of `shuffled`.
struct Store {
  std::function<void(const Entry&)> insert;
  std::function<void(const Entry&)> find;
  std::function<int()> scan;
  std::function<void(const Entry&)> erase;
};

Phases time_store(const Store& store, const std::vector<Entry>& entries, const std::vector<Entry>& shuffled) {
  using Clock = std::chrono::steady_clock;
  auto seconds = [](Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
  };
  Phases phases;
  auto start = Clock::now();
  for (const Entry& e : entries) store.insert(e);
  phases.insert = seconds(start);
  start = Clock::now();
  for (const Entry& e : shuffled) store.find(e);
  phases.find = seconds(start);
  start = Clock::now();
  if (store.scan() != static_cast<int>(entries.size())) fail("scan", 0);
  phases.scan = seconds(start);
  start = Clock::now();
  for (const Entry& e : shuffled) store.erase(e);
  phases.erase = seconds(start);
  return phases;
}

Phases roster_desk(const std::filesystem::path& dir, const std::vector<Entry>& entries,
                   const std::vector<Entry>& shuffled) {
  DriveMap drives(dir);
  HostFileSystem files(drives);
  BTreeKeyedAccess access(files);
  int16_t status;
  access.InitKeyedAccess(status, 10);
  // The size Define File plans for this many records.
  const auto blocks = static_cast<int16_t>((entries.size() + 1) / (95.875 / (kKeyLength + 2) - 0.233) + 13);
  access.CreateIndex(status, "PERF.KY1", kKeyLength, blocks);
  if (status != 0) fail("CreateIndex", status);
  access.OpenIndex(status, "PERF.KY1", 1);
  if (status != 0) fail("OpenIndex", status);
  Store store;
  store.insert = [&](const Entry& e) {
    access.InsertKey(status, 1, e.record, e.key);
    if (status > 102) fail("InsertKey", status);
  };
  store.find = [&](const Entry& e) {
    int16_t record = 0;
    std::string key = e.key;
    access.FindKey(status, 1, record, key);
    if (status != 0) fail("FindKey", status);
  };
  store.scan = [&] {
    access.RewindIndex(status, 1);
    int16_t record = 0;
    std::string key(kKeyLength, ' ');
    int count = 0;
    for (access.NextKey(status, 1, record, key); status == 0; access.NextKey(status, 1, record, key)) ++count;
    return count;
  };
  store.erase = [&](const Entry& e) {
    access.DeleteKey(status, 1, e.record, e.key);
    if (status != 0) fail("DeleteKey", status);
  };
  const Phases phases = time_store(store, entries, shuffled);
  access.CloseIndex(status, 1);
  return phases;
}

// The key with its record number after it, big-endian, so that byte order is entry order.
std::string lmdb_key(const Entry& e) {
  std::string key = e.key;
  key += static_cast<char>(static_cast<uint16_t>(e.record) >> 8);
  key += static_cast<char>(e.record & 0xFF);
  return key;
}

Phases lmdb(const std::filesystem::path& dir, const std::vector<Entry>& entries,
            const std::vector<Entry>& shuffled) {
  MDB_env* env = nullptr;
  if (int rc = mdb_env_create(&env); rc != 0) fail("mdb_env_create", rc);
  mdb_env_set_mapsize(env, size_t{64} << 20);
  if (int rc = mdb_env_open(env, dir.c_str(), MDB_NOSYNC | MDB_NOMETASYNC, 0644); rc != 0)
    fail("mdb_env_open", rc);
  MDB_dbi dbi;
  {
    MDB_txn* txn;
    mdb_txn_begin(env, nullptr, 0, &txn);
    if (int rc = mdb_dbi_open(txn, nullptr, 0, &dbi); rc != 0) fail("mdb_dbi_open", rc);
    mdb_txn_commit(txn);
  }
  // Each change its own transaction, written to the map as the index writes each change to its file.
  auto change = [&](const Entry& e, bool put) {
    std::string key = lmdb_key(e);
    MDB_val k{key.size(), key.data()};
    MDB_val v{0, nullptr};
    MDB_txn* txn;
    mdb_txn_begin(env, nullptr, 0, &txn);
    const int rc = put ? mdb_put(txn, dbi, &k, &v, 0) : mdb_del(txn, dbi, &k, nullptr);
    if (rc != 0) fail(put ? "mdb_put" : "mdb_del", rc);
    mdb_txn_commit(txn);
  };
  MDB_txn* reader;
  mdb_txn_begin(env, nullptr, MDB_RDONLY, &reader);
  mdb_txn_reset(reader);
  Store store;
  store.insert = [&](const Entry& e) { change(e, true); };
  store.find = [&](const Entry& e) {
    mdb_txn_renew(reader);
    std::string key = lmdb_key(e);
    MDB_val k{key.size(), key.data()};
    MDB_val v;
    if (int rc = mdb_get(reader, dbi, &k, &v); rc != 0) fail("mdb_get", rc);
    mdb_txn_reset(reader);
  };
  store.scan = [&] {
    mdb_txn_renew(reader);
    MDB_cursor* cursor;
    mdb_cursor_open(reader, dbi, &cursor);
    MDB_val k, v;
    int count = 0;
    for (int rc = mdb_cursor_get(cursor, &k, &v, MDB_FIRST); rc == 0;
         rc = mdb_cursor_get(cursor, &k, &v, MDB_NEXT))
      ++count;
    mdb_cursor_close(cursor);
    mdb_txn_reset(reader);
    return count;
  };
  store.erase = [&](const Entry& e) { change(e, false); };
  const Phases phases = time_store(store, entries, shuffled);
  mdb_txn_abort(reader);
  mdb_env_close(env);
  return phases;
}

Phases sqlite(const std::filesystem::path& dir, const std::vector<Entry>& entries,
              const std::vector<Entry>& shuffled) {
  sqlite3* db = nullptr;
  if (int rc = sqlite3_open((dir / "perf.db").c_str(), &db); rc != SQLITE_OK) fail("sqlite3_open", rc);
  // Written through to the file at every statement, never synced: as the index is measured.
  for (const char* sql :
       {"PRAGMA synchronous=OFF", "PRAGMA journal_mode=MEMORY",
        "CREATE TABLE keys(key BLOB NOT NULL, record INTEGER NOT NULL, PRIMARY KEY(key, record)) "
        "WITHOUT ROWID"}) {
    if (int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr); rc != SQLITE_OK) fail(sql, rc);
  }
  sqlite3_stmt *insert, *find, *scan, *erase;
  sqlite3_prepare_v2(db, "INSERT INTO keys VALUES(?, ?)", -1, &insert, nullptr);
  sqlite3_prepare_v2(db, "SELECT record FROM keys WHERE key = ? AND record = ?", -1, &find, nullptr);
  sqlite3_prepare_v2(db, "SELECT key, record FROM keys ORDER BY key, record", -1, &scan, nullptr);
  sqlite3_prepare_v2(db, "DELETE FROM keys WHERE key = ? AND record = ?", -1, &erase, nullptr);
  auto run = [](sqlite3_stmt* statement, const Entry& e, int wanted, const char* what) {
    sqlite3_bind_blob(statement, 1, e.key.data(), static_cast<int>(e.key.size()), SQLITE_STATIC);
    sqlite3_bind_int(statement, 2, e.record);
    if (int rc = sqlite3_step(statement); rc != wanted) fail(what, rc);
    sqlite3_reset(statement);
  };
  Store store;
  store.insert = [&](const Entry& e) { run(insert, e, SQLITE_DONE, "insert"); };
  store.find = [&](const Entry& e) { run(find, e, SQLITE_ROW, "find"); };
  store.scan = [&] {
    int count = 0;
    while (sqlite3_step(scan) == SQLITE_ROW) ++count;
    sqlite3_reset(scan);
    return count;
  };
  store.erase = [&](const Entry& e) { run(erase, e, SQLITE_DONE, "delete"); };
  const Phases phases = time_store(store, entries, shuffled);
  for (sqlite3_stmt* statement : {insert, find, scan, erase}) sqlite3_finalize(statement);
  sqlite3_close(db);
  return phases;
}

void key_work_against_anchors(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::vector<Entry> entries = random_entries(count);
  std::vector<Entry> shuffled = entries;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
  Phases ours, theirs_lmdb, theirs_sqlite;
  auto add = [](Phases& sum, const Phases& more) {
    sum.insert += more.insert;
    sum.find += more.find;
    sum.scan += more.scan;
    sum.erase += more.erase;
  };
  for (auto _ : state) {
    // The three in turn in every iteration, each in a fresh directory, so that all see the same machine.
    {
      const TemporaryDirectory directory;
      add(ours, roster_desk(directory.path(), entries, shuffled));
    }
    {
      const TemporaryDirectory directory;
      add(theirs_lmdb, lmdb(directory.path(), entries, shuffled));
    }
    {
      const TemporaryDirectory directory;
      add(theirs_sqlite, sqlite(directory.path(), entries, shuffled));
    }
  }
  const double operations = static_cast<double>(count) * static_cast<double>(state.iterations());
  auto report = [&](const char* phase, double Phases::*field) {
    state.counters[std::string(phase) + "_us"] = ours.*field * 1e6 / operations;
    state.counters[std::string(phase) + "_vs_lmdb"] = ours.*field / (theirs_lmdb.*field);
    state.counters[std::string(phase) + "_vs_sqlite"] = ours.*field / (theirs_sqlite.*field);
  };
  report("insert", &Phases::insert);
  report("find", &Phases::find);
  report("scan", &Phases::scan);
  report("delete", &Phases::erase);
}
// The four sizes, or one small one in the smoke pass.
void sizes(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgName("keys");
  if (benchmark_smoke_pass()) {
    benchmark->Arg(300)->Iterations(1);
    return;
  }
  for (const int keys : {1000, 4000, 16000, 32765}) benchmark->Arg(keys);
  benchmark->Iterations(3);
}
BENCHMARK(key_work_against_anchors)->Apply(sizes)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace rd

BENCHMARK_MAIN();
