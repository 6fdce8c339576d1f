// lmkv store throughput: set and get per second of 1 KiB values in plain and
// index mode, next to plain SQLite doing the same work on a table of the same
// shape in the same run (a cached REPLACE statement in its own exclusive
// transaction per write; a re-pointed blob handle per read). Gets hand over
// an owned copy; reads let the caller see the bytes in the store's reused
// block. After the table, one line per operation gives the store's speed as
// a fraction of SQLite's (reads and gets both against SQLite's reads).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "map_data/lmkv/lmkv.h"
#include "qtk/path.h"

namespace {

constexpr size_t kValueBytes = 1024;
constexpr int64_t kKeys = 2000;
constexpr int kRepetitions = 3;

// A temporary directory for one benchmark run. Declare it before the store or table that lives in
// it: locals are destroyed in reverse order, so the database goes first and its files are removed
// after.
class BenchDir {
 public:
  BenchDir() {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal. On failure the path stays empty and the destructor removes nothing.
    char text[] = "/tmp/lmkv-bench-XXXXXX";
    if (mkdtemp(text) != nullptr) path_ = text;
  }
  ~BenchDir() {
    if (!path_.empty()) qtk::Path(path_).RemoveAll();
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::vector<uint8_t> valueBytes() {
  std::vector<uint8_t> v(kValueBytes);
  // The cast keeps the low byte: i = 0 gives 7, i = 1 gives 38, i = 9 gives 286 - 256 = 30. As 31
  // is odd, the pattern runs through all 256 byte values before it repeats.
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint8_t>(i * 31 + 7);
  return v;
}

std::unique_ptr<lmkv::ILMKV> makeStore(bool index, const std::string& dir) {
  if (index) {
    // The shift is done in 64 bits because 2^31 does not fit a 32-bit int.
    return lmkv::createIndexedLMKV(dir, "bench.db", lmkv::Options(), 1, 400, 10000, int64_t{1} << 31);
  }
  return lmkv::createLMKV(dir, "bench.db", lmkv::Options());
}

// range(0): 0 plain mode, 1 index mode.
void BM_LmkvSet(benchmark::State& state) {
  BenchDir dir;
  auto store = makeStore(state.range(0) != 0, dir.path());
  const std::vector<uint8_t> bytes = valueBytes();
  lmkv::Buffer value;
  value.assign(bytes.data(), bytes.size(), true);
  int64_t key = 0;
  for (auto _ : state) {
    // Keys run from 1 to 2000 and start over: counter 1999 writes key 2000, counter 2000 writes
    // key 1 again. After the first round each set replaces an existing value.
    if (!store->set(key % kKeys + 1, value)) {
      state.SkipWithError("set failed");
      break;
    }
    ++key;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_LmkvGet(benchmark::State& state) {
  BenchDir dir;
  auto store = makeStore(state.range(0) != 0, dir.path());
  const std::vector<uint8_t> bytes = valueBytes();
  lmkv::Buffer value;
  value.assign(bytes.data(), bytes.size(), true);
  // The store is filled before the timed loop, so only the gets are measured.
  for (int64_t k = 1; k <= kKeys; ++k) store->set(k, value);
  int64_t key = 0;
  for (auto _ : state) {
    // A new buffer per pass, so that making and freeing the owned copy is part of the time.
    lmkv::Buffer out;
    // Spreads the keys instead of reading them in order: counters 0, 1, 2 give keys 1, 1920, 1839.
    // 7919 shares no factor with 2000, so each key comes up once in every 2000 gets.
    if (!store->get((key * 7919) % kKeys + 1, out)) {
      state.SkipWithError("get failed");
      break;
    }
    benchmark::DoNotOptimize(out.data());
    ++key;
  }
  state.SetItemsProcessed(state.iterations());
}

// Reads for a caller that only looks at the bytes: no owned copy.
void BM_LmkvRead(benchmark::State& state) {
  BenchDir dir;
  auto store = makeStore(state.range(0) != 0, dir.path());
  const std::vector<uint8_t> bytes = valueBytes();
  lmkv::Buffer value;
  value.assign(bytes.data(), bytes.size(), true);
  for (int64_t k = 1; k <= kKeys; ++k) store->set(k, value);
  int64_t key = 0;
  // Built once outside the loop, so its construction is not timed. It marks the pointer and size
  // as used without copying the bytes.
  const lmkv::ILMKV::Reader reader = [](const uint8_t* data, uint64_t size) {
    benchmark::DoNotOptimize(data);
    benchmark::DoNotOptimize(size);
  };
  for (auto _ : state) {
    // The same key order as in BM_LmkvGet, so the two differ by the way the bytes are handed over.
    if (!store->read((key * 7919) % kKeys + 1, reader)) {
      state.SkipWithError("read failed");
      break;
    }
    ++key;
  }
  state.SetItemsProcessed(state.iterations());
}

// Plain SQLite on the same table shape.
class RawTable {
 public:
  explicit RawTable(const std::string& path) {
    sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // The page size applies only to a database that has no content yet, so it is set before the
    // table is created. With synchronous off SQLite does not wait for the disk to flush.
    sqlite3_exec(db_, "PRAGMA synchronous = OFF; PRAGMA page_size = 8192;", nullptr, nullptr, nullptr);
    // A single INTEGER primary key is SQLite's rowid itself, which is why get can pass the key as
    // the row of a blob handle.
    sqlite3_exec(db_, "CREATE TABLE kv_table (key INTEGER, data BLOB, PRIMARY KEY (key) ON CONFLICT REPLACE)", nullptr,
                 nullptr, nullptr);
    // Preparing needs the table to exist, so this follows its creation.
    sqlite3_prepare_v2(db_, "REPLACE INTO kv_table VALUES (?,?)", -1, &replace_, nullptr);
  }
  ~RawTable() {
    // The blob handle and the statement go first, since sqlite3_close refuses a connection that
    // still has either. Both calls accept null.
    sqlite3_blob_close(blob_);
    sqlite3_finalize(replace_);
    sqlite3_close(db_);
  }
  bool set(int64_t row, const std::vector<uint8_t>& bytes) {
    // A blob handle expires when its row is changed, so it is dropped before the write and the
    // next get opens a new one.
    sqlite3_blob_close(blob_);
    blob_ = nullptr;
    if (sqlite3_exec(db_, "begin exclusive transaction", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
    sqlite3_bind_int64(replace_, 1, row);
    // SQLITE_STATIC means SQLite reads the caller's bytes without copying them; they have to stay
    // valid until the step is done.
    sqlite3_bind_blob(replace_, 2, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
    const int rc = sqlite3_step(replace_);
    sqlite3_reset(replace_);
    // The transaction is ended before the step's result is looked at, so a failed step does not
    // leave it open.
    return sqlite3_exec(db_, "end transaction", nullptr, nullptr, nullptr) == SQLITE_OK && rc == SQLITE_DONE;
  }
  bool get(int64_t row, std::vector<uint8_t>* out) {
    // The first get opens a read-only handle; later ones move it to another row, which saves
    // preparing a new lookup each time.
    const int rc = blob_ != nullptr ? sqlite3_blob_reopen(blob_, row)
                                    : sqlite3_blob_open(db_, "main", "kv_table", "data", row, 0, &blob_);
    if (rc != SQLITE_OK) return false;
    out->resize(static_cast<size_t>(sqlite3_blob_bytes(blob_)));
    return sqlite3_blob_read(blob_, out->data(), static_cast<int>(out->size()), 0) == SQLITE_OK;
  }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* replace_ = nullptr;
  // Null while no row is open, which is how get chooses between opening and re-pointing.
  sqlite3_blob* blob_ = nullptr;
};

void BM_SqliteSet(benchmark::State& state) {
  BenchDir dir;
  RawTable table(dir.path() + "/raw.db");
  const std::vector<uint8_t> bytes = valueBytes();
  int64_t key = 0;
  for (auto _ : state) {
    // Keys here run from 0 to 1999, as many as the store's runs use.
    if (!table.set(key % kKeys, bytes)) {
      state.SkipWithError("set failed");
      break;
    }
    ++key;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_SqliteGet(benchmark::State& state) {
  BenchDir dir;
  RawTable table(dir.path() + "/raw.db");
  const std::vector<uint8_t> bytes = valueBytes();
  for (int64_t k = 0; k < kKeys; ++k) table.set(k, bytes);
  // Reused across passes: all values are 1024 bytes, so only the first get allocates.
  std::vector<uint8_t> out;
  int64_t key = 0;
  for (auto _ : state) {
    if (!table.get((key * 7919) % kKeys, &out)) {
      state.SkipWithError("get failed");
      break;
    }
    benchmark::DoNotOptimize(out.data());
    ++key;
  }
  state.SetItemsProcessed(state.iterations());
}

// The argument picks the mode. Rates are taken from wall time, and the repetitions are reported as
// aggregates only.
BENCHMARK(BM_LmkvSet)
    ->Arg(0)
    ->Arg(1)
    ->UseRealTime()
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_SqliteSet)->UseRealTime()->Repetitions(benchsmoke::Repeats(kRepetitions))->ReportAggregatesOnly(true);
BENCHMARK(BM_LmkvGet)
    ->Arg(0)
    ->Arg(1)
    ->UseRealTime()
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_LmkvRead)
    ->Arg(0)
    ->Arg(1)
    ->UseRealTime()
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_SqliteGet)->UseRealTime()->Repetitions(benchsmoke::Repeats(kRepetitions))->ReportAggregatesOnly(true);

// The console table, then per operation and mode the store's operations per
// second and their fraction of plain SQLite's.
class LmkvRatioReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const char* modes[] = {"plain", "index"};
    const std::pair<const char*, const char*> ops[] = {{"Set", "Set"}, {"Get", "Get"}, {"Read", "Get"}};
    for (const auto& [op, reference] : ops) {
      const benchsummary::RunFigures* raw = Find(std::string("BM_Sqlite") + reference);
      for (int mode = 0; mode < 2; ++mode) {
        // The loop index is both the benchmark's argument and the index into modes, so the order
        // of the names has to match Arg(0) and Arg(1).
        const benchsummary::RunFigures* store = Find(std::string("BM_Lmkv") + op, std::to_string(mode));
        // A benchmark that was filtered out gets no line.
        if (store == nullptr || store->real_time <= 0) continue;
        char line[200];
        // For example, 2000 ns per operation gives 500000 per second.
        const double perSecond = 1e9 / store->real_time;  // times are in ns
        if (raw != nullptr && raw->real_time > 0) {
          // The ratio of speeds is the inverse ratio of times: SQLite at 4000 ns against the store
          // at 2000 ns prints 2.00x, so above 1 the store is faster.
          snprintf(line, sizeof(line), "lmkv %s %s: %.0f per second, %.2fx plain SQLite's %.0f per second\n", op,
                   modes[mode], perSecond, raw->real_time / store->real_time, 1e9 / raw->real_time);
        } else {
          snprintf(line, sizeof(line), "lmkv %s %s: %.0f per second\n", op, modes[mode], perSecond);
        }
        out << line;
      }
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  LmkvRatioReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
