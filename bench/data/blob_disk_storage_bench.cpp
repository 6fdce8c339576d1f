// Random reads of stored blobs of 4 to 100 KiB: through the blob disk
// storage (pooled handler, table check, reused read handle, decoded into a
// map) against plain sqlite3_blob_reopen + sqlite3_blob_read on the same
// file, in the same run. After the table, one line gives the storage's reads
// per second relative to the plain reads (median of the repetitions).
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_smoke.h"
#include "bench/plain_blob_read.h"
#include "bench/summary_reporter.h"
#include "map_data/store/binary_data_disk_storage.h"
#include "qtk/path.h"

namespace {

constexpr int kRows = 256;
constexpr int kMinBlob = 4 * 1024;
constexpr int kMaxBlob = 100 * 1024;
constexpr int kRepetitions = 5;
constexpr uint32_t kSeed = 20261217;

// One store file with kRows blobs of random sizes, shared by both benchmarks.
class Fixture {
 public:
  Fixture() {
    char pattern[] = "/tmp/blob-bench-XXXXXX";
    if (mkdtemp(pattern) != nullptr) dir_ = pattern;
    path_ = dir_ + "/bench.kpz";
    fsdata::BinaryDataDiskStorage storage;
    storage.createBlobTable(path_, "t", "k", "b", "st", false);
    std::mt19937 random(kSeed);
    std::uniform_int_distribution<int> size(kMinBlob, kMaxBlob);
    for (int key = 1; key <= kRows; ++key) {
      std::vector<char> bytes(static_cast<size_t>(size(random)), static_cast<char>(key));
      BinaryDataBuffer buffer;
      buffer.setData(bytes.data(), static_cast<int>(bytes.size()));
      storage.addBlobDataForKey(key, "k", "b", "t", path_, buffer, kFDHandlerModeDefault, nullptr);
    }
  }
  ~Fixture() {
    if (!dir_.empty()) qtk::Path(dir_).RemoveAll();
  }
  const std::string& path() const { return path_; }

 private:
  std::string dir_;
  std::string path_;
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_StorageRead(benchmark::State& state) {
  fsdata::BinaryDataDiskStorage storage;
  std::mt19937 random(kSeed);
  std::uniform_int_distribution<int> key(1, kRows);
  int64_t bytes = 0;
  for (auto _ : state) {
    bool opened = false;
    std::unique_ptr<BinaryDataMap> map =
        storage.getBlobDataForKey(key(random), "b", "t", fixture().path(), nullptr, &opened, kFDHandlerModeDefault);
    if (!map) {
      state.SkipWithError("read failed");
      break;
    }
    bytes += map->begin()->second.getLength();
    benchmark::DoNotOptimize(map->begin()->second.getData());
    freeBinaryDataMapBuffers(map.get());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  state.SetBytesProcessed(bytes);
}

void BM_PlainBlobRead(benchmark::State& state) {
  benchsummary::PlainBlobReads(state, fixture().path(), "t", "b", kRows, kSeed);
}

BENCHMARK(BM_StorageRead)->Repetitions(benchsmoke::Repeats(kRepetitions))->ReportAggregatesOnly(true);
BENCHMARK(BM_PlainBlobRead)->Repetitions(benchsmoke::Repeats(kRepetitions))->ReportAggregatesOnly(true);

class RatioReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const double storage = ItemsPerSecond("BM_StorageRead");
    const double plain = ItemsPerSecond("BM_PlainBlobRead");
    if (storage <= 0 || plain <= 0) return;
    char line[200];
    snprintf(line, sizeof(line), "blob disk storage %.4g reads/s, plain sqlite3_blob_read %.4g reads/s, ratio %.2f\n",
             storage, plain, storage / plain);
    out << line;
  }

 private:
  // 0 when the benchmark did not count or set no rate.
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
