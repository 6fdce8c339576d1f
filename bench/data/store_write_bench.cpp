// Store writes per second: one row per transaction ("begin exclusive" ...
// "commit", synchronous=OFF as the map-data stores run), through SQLite's
// default VFS (the plain library), through the engine's page-1 header alone,
// and through the header over the compressing layer with each module.
// After the table, one line per stack gives its rate as a fraction of the
// plain library's.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_smoke.h"
#include "map_data/vfs/store_vfs.h"

namespace {

constexpr int kRowBytes = 2048;
constexpr int kKeySpace = 4096;  // rows are replaced once the key space is full

// Writes per second by stack name, filled in by storeWrites and read by main once the benchmarks
// have run. Being a map, it prints in order of name, not in the order of the runs.
std::map<std::string, double>& rates() {
  static std::map<std::string, double> r;
  return r;
}

// Half-compressible content: text with runs, like tile payloads.
std::vector<uint8_t> rowData(int key) {
  std::vector<uint8_t> data(kRowBytes);
  // The xorshift steps below would stay at zero for ever from a zero seed; the constant keeps the
  // seed nonzero for the small keys used here and makes each key's row different.
  uint32_t x = 0x9E3779B9u ^ static_cast<uint32_t>(key);
  for (size_t i = 0; i < data.size(); ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    // Every 64 bytes hold 32 generated bytes, then 32 letters that cycle from 'a' to 'g'. Byte 32
    // is 'e', as 32 % 7 is 4.
    data[i] = (i % 64 < 32) ? static_cast<uint8_t>(x) : static_cast<uint8_t>('a' + i % 7);
  }
  return data;
}

// Runs one stack in a temporary directory of its own. A null vfs selects SQLite's default, and
// query is appended to the file's URI to pick the compressing module.
void storeWrites(benchmark::State& state, const char* name, const char* vfs, const char* query) {
  if (fsdata::registerStoreVfs() != SQLITE_OK) {
    state.SkipWithError("registration failed");
    return;
  }
  // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the X
  // characters.
  char dir[] = "/tmp/store_bench_XXXXXX";
  if (!mkdtemp(dir)) {
    state.SkipWithError("no temporary directory");
    return;
  }
  std::string path = std::string(dir) + "/bench.kpz";
  std::string uri = "file:" + path + query;
  sqlite3* db = nullptr;
  // SQLITE_OPEN_URI makes SQLite read the name as a URI; without it the "file:" prefix and the
  // query would be taken as part of a plain file name.
  sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI, vfs);
  sqlite3_exec(db, "PRAGMA synchronous = OFF; CREATE TABLE t(k INTEGER PRIMARY KEY, v BLOB)", nullptr, nullptr,
               nullptr);
  sqlite3_stmt* put = nullptr;
  sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO t VALUES (?, ?)", -1, &put, nullptr);
  std::vector<std::vector<uint8_t>> rows;
  // The row contents are made before the clock starts. Write 64 uses row 0 again under key 64, and
  // write 4096 returns to key 0 and replaces its row.
  for (int k = 0; k < 64; ++k) rows.push_back(rowData(k));
  int key = 0;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    sqlite3_exec(db, "begin exclusive transaction", nullptr, nullptr, nullptr);
    sqlite3_bind_int(put, 1, key % kKeySpace);
    const std::vector<uint8_t>& row = rows[key % rows.size()];
    // SQLITE_STATIC tells SQLite not to copy the blob, so the rows must stay alive and unchanged
    // while bound; they outlive the statement, which is finalized below.
    sqlite3_bind_blob(put, 2, row.data(), static_cast<int>(row.size()), SQLITE_STATIC);
    if (sqlite3_step(put) != SQLITE_DONE) {
      state.SkipWithError(sqlite3_errmsg(db));
      break;
    }
    // A statement that has been stepped must be reset before new values can be bound to it in the
    // next iteration.
    sqlite3_reset(put);
    if (sqlite3_exec(db, "end transaction", nullptr, nullptr, nullptr) != SQLITE_OK) {
      state.SkipWithError(sqlite3_errmsg(db));
      break;
    }
    ++key;
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The statement goes first: sqlite3_close refuses to close a connection that still has
  // unfinalized statements.
  sqlite3_finalize(put);
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations());
  // The library may call this function several times while it settles on an iteration count; each
  // call overwrites the rate, so the last run's stays.
  if (seconds > 0) rates()[name] = static_cast<double>(state.iterations()) / seconds;
  // The journal may not exist, and a failed unlink is ignored. Both names are tried before rmdir,
  // which removes only an empty directory.
  for (const char* suffix : {"", "-journal"}) unlink((path + suffix).c_str());
  rmdir(dir);
}

// The names given here are the keys of rates(), so they must differ from one another, and main
// looks up "plain library" by exactly this spelling.
void BM_PlainLibrary(benchmark::State& s) { storeWrites(s, "plain library", nullptr, ""); }
void BM_StoreHeader(benchmark::State& s) { storeWrites(s, "store header", fsdata::kStoreHeaderVfsName, ""); }
void BM_StorePlainFile(benchmark::State& s) { storeWrites(s, "store VFS, plain file", fsdata::kStoreVfsName, ""); }
void BM_StoreZstd(benchmark::State& s) { storeWrites(s, "store VFS, zstd", fsdata::kStoreVfsName, "?jq=zstd"); }
void BM_StoreZlib(benchmark::State& s) { storeWrites(s, "store VFS, zlib", fsdata::kStoreVfsName, "?jq=zlib"); }
void BM_StoreBsr(benchmark::State& s) { storeWrites(s, "store VFS, bsr", fsdata::kStoreVfsName, "?jq=bsr"); }

BENCHMARK(BM_PlainLibrary)->MinTime(benchsmoke::Pick(1.0, 0.000001));
BENCHMARK(BM_StoreHeader)->MinTime(benchsmoke::Pick(1.0, 0.000001));
BENCHMARK(BM_StorePlainFile)->MinTime(benchsmoke::Pick(1.0, 0.000001));
BENCHMARK(BM_StoreZstd)->MinTime(benchsmoke::Pick(1.0, 0.000001));
BENCHMARK(BM_StoreZlib)->MinTime(benchsmoke::Pick(1.0, 0.000001));
BENCHMARK(BM_StoreBsr)->MinTime(benchsmoke::Pick(1.0, 0.000001));

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // If the plain library was not run, this lookup adds it with a rate of 0, and every fraction
  // prints as 0.00. Otherwise 30,000 writes/s against a base of 40,000 prints 0.75.
  double base = rates()["plain library"];
  for (const auto& r : rates()) {
    printf("%-24s %9.0f writes/s  %.2f of the plain library\n", r.first.c_str(), r.second,
           base > 0 ? r.second / base : 0.0);
  }
  return 0;
}
