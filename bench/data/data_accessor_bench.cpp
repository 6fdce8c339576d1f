// Random tile reads of stored blobs of 4 to 100 KiB from an offline region
// file: through the data accessor with a memory-cache miss (the store is
// read, with and without the CRC check) and with a memory-cache hit, against
// plain sqlite3_blob_reopen + sqlite3_blob_read of the same rows, in the same
// run. After the table, one line per accessor path gives its reads per
// second relative to the plain reads (median of the repetitions), and one
// line the checked reads relative to the unchecked ones.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>

#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_smoke.h"
#include "bench/plain_blob_read.h"
#include "bench/summary_reporter.h"
#include "map_data/accessor/data_accessor.h"
#include "map_data/accessor/tests/data_accessor_test_support.h"
#include "map_data/tile/mem_tile_cache.h"
#include "map_data/tile/tile_constants.h"
#include "map_data/tile/tile_data.h"
#include "qtk/path.h"

namespace {

constexpr int kRows = 256;
constexpr int kMinBlob = 4 * 1024;
constexpr int kMaxBlob = 100 * 1024;
constexpr int kRepetitions = 5;
constexpr uint32_t kSeed = 20261218;
constexpr int16_t kRegion = 5;
constexpr uint8_t kDataType = 1;
// Room for every row in the memory cache of the hit benchmark.
constexpr int32_t kCacheBytes = 64 * 1024 * 1024;

// One provider over a scratch directory whose region file holds kRows
// CRC-prefixed tiles, shared by all benchmarks.
class Fixture {
 public:
  Fixture() {
    char pattern[] = "/tmp/accessor-bench-XXXXXX";
    if (mkdtemp(pattern) != nullptr) dir_ = pattern;
    provider_ = std::make_unique<veld::accessor_test::TestProvider>(dir_);
    path_ = provider_->offlinePath(kRegion, "m1.kpz");
    {
      veld::accessor_test::FixtureDb db(path_);
      db.exec("CREATE TABLE bb (ati INTEGER PRIMARY KEY, dst BLOB)");
      std::mt19937 random(kSeed);
      std::uniform_int_distribution<int> size(kMinBlob, kMaxBlob);
      for (int key = 1; key <= kRows; ++key) {
        const std::string payload(static_cast<size_t>(size(random)), static_cast<char>(key));
        db.putBlob("bb", "ati", "dst", key, veld::accessor_test::crcBlob(payload));
      }
    }
    provider_->names().refreshOfflineURFiles(kRegion);
  }
  ~Fixture() {
    provider_.reset();
    if (!dir_.empty()) qtk::Path(dir_).RemoveAll();
  }
  veld::accessor_test::TestProvider* provider() { return provider_.get(); }
  const std::string& path() const { return path_; }

 private:
  std::string dir_;
  std::string path_;
  std::unique_ptr<veld::accessor_test::TestProvider> provider_;
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// Reads through the accessor; `checkCrc` as the readers of offline tiles
// ask; `cached` first fills the memory cache with every row.
void accessorReads(benchmark::State& state, bool checkCrc, bool cached) {
  veld::DataAccessorImp accessor(fixture().provider());
  veld::MemCacheHandler* cache = accessor.getMemCache();
  cache->clearDataType(kDataType);
  cache->setMaxBytes(kDataType, kCacheBytes);
  if (cached) {
    for (int key = 1; key <= kRows; ++key) {
      veld::TileData warm;
      accessor.getTileData(key, kRegion, kDataType, &warm, true, false, checkCrc, 1, false, nullptr, nullptr);
    }
  }
  std::mt19937 random(kSeed);
  std::uniform_int_distribution<int> key(1, kRows);
  int64_t bytes = 0;
  for (auto _ : state) {
    veld::TileData out;
    // A miss leaves nothing in the cache, so every read goes to the store.
    const int32_t result =
        accessor.getTileData(key(random), kRegion, kDataType, &out, false, true, checkCrc, 1, false, nullptr, nullptr);
    if (result != veld::kTileDataFlagValid) {
      state.SkipWithError("read failed");
      break;
    }
    bytes += out.getSize();
    benchmark::DoNotOptimize(out.getData());
  }
  cache->clearDataType(kDataType);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  state.SetBytesProcessed(bytes);
}

void BM_AccessorMissCrc(benchmark::State& state) { accessorReads(state, true, false); }
void BM_AccessorMissNoCrc(benchmark::State& state) { accessorReads(state, false, false); }
void BM_AccessorHit(benchmark::State& state) { accessorReads(state, true, true); }

void BM_PlainBlobRead(benchmark::State& state) {
  benchsummary::PlainBlobReads(state, fixture().path(), "bb", "dst", kRows, kSeed);
}
// The checked read's own reference: the plain read and a CRC of the bytes.
void BM_PlainBlobReadCrc(benchmark::State& state) {
  benchsummary::PlainBlobReads(state, fixture().path(), "bb", "dst", kRows, kSeed, true);
}

BENCHMARK(BM_AccessorMissCrc)->Repetitions(benchsmoke::Repeats(kRepetitions))->ReportAggregatesOnly(true);
BENCHMARK(BM_AccessorMissNoCrc)->Repetitions(benchsmoke::Repeats(kRepetitions))->ReportAggregatesOnly(true);
BENCHMARK(BM_AccessorHit)->Repetitions(benchsmoke::Repeats(kRepetitions))->ReportAggregatesOnly(true);
BENCHMARK(BM_PlainBlobRead)->Repetitions(benchsmoke::Repeats(kRepetitions))->ReportAggregatesOnly(true);
BENCHMARK(BM_PlainBlobReadCrc)->Repetitions(benchsmoke::Repeats(kRepetitions))->ReportAggregatesOnly(true);

class RatioReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const double plain = ItemsPerSecond("BM_PlainBlobRead");
    if (plain <= 0) return;
    const char* names[] = {"BM_AccessorMissCrc", "BM_AccessorMissNoCrc", "BM_AccessorHit"};
    for (const char* name : names) {
      const double rate = ItemsPerSecond(name);
      if (rate <= 0) continue;
      char line[200];
      snprintf(line, sizeof(line), "%s %.4g reads/s, plain sqlite3_blob_read %.4g reads/s, ratio %.2f\n", name, rate,
               plain, rate / plain);
      out << line;
    }
    // A checked read against a plain read that takes the same CRC, with
    // its ratio to the unchecked read beside it (what the CRC costs a read
    // from the store).
    const double checked = ItemsPerSecond("BM_AccessorMissCrc");
    const double unchecked = ItemsPerSecond("BM_AccessorMissNoCrc");
    const double plainCrc = ItemsPerSecond("BM_PlainBlobReadCrc");
    if (checked > 0 && unchecked > 0 && plainCrc > 0) {
      char line[240];
      snprintf(line, sizeof(line),
               "checked read %.4g reads/s, plain read and CRC %.4g reads/s, ratio %.2f; unchecked read %.4g reads/s, "
               "checked vs unchecked %.2f\n",
               checked, plainCrc, checked / plainCrc, unchecked, checked / unchecked);
      out << line;
    }
  }

 private:
  double ItemsPerSecond(const std::string& function) const {
    const benchsummary::RunFigures* run = Find(function);
    const double* rate = run == nullptr ? nullptr : run->counter("items_per_second");
    return rate == nullptr ? 0 : *rate;
  }
};

}  // namespace

int main(int argc, char** argv) {
  RatioReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter, [] { fixture(); });
}
