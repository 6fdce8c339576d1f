// Recorded telemetry streams.
//  - The upload content of a full 512,000-byte stream file (read, checked and
//    compressed with zstd level 1) against ZSTD_compress level 1 of the same
//    frame bytes in memory.
//  - The stream thread's side of recording: 100,000 records of 200 bytes
//    through a group writer (frames built, scrambled, checksummed, files
//    rolled at 512,000 bytes), mapped and buffered, against fwrite of the
//    same frame bytes into one file, in the same run.
//  - The caller's side of recording: the 99th percentile of one `record`
//    call of the recorder module (check, copy, post to its thread), for
//    100,000 records of 200 bytes, mapped and buffered.
// After the table, one line per comparison gives the ratio next to its goal.
#include <benchmark/benchmark.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#include <zstd.h>

#include <algorithm>
#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "app/thread_service.h"
#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "telemetry/stream/stream_constants.h"
#include "telemetry/stream/stream_file.h"
#include "telemetry/stream/stream_manager.h"
#include "telemetry/stream/stream_types.h"
#include "telemetry/stream/stream_workspace.h"
#include "telemetry/stream/stream_writer.h"

namespace {

// Sets the cost of recording and uploading telemetry beside plain zstd, plain fwrite and a fixed
// time limit. Payloads depend only on their index, so the stream writer and its fwrite reference
// start from equal data, and both upload benchmarks share one file built on first use. Each
// benchmark leaves its times or a counter with the reporter, which finds them again by benchmark
// name, argument string and counter name. Renaming one of these in a single place makes its
// summary line disappear without an error. Files go under one temporary folder per process.
constexpr uint32_t kBenchRecordBytes = 200;
// The smoke run (bench_smoke.h) writes a few.
const int kBenchRecords = benchsmoke::Pick(100000, 2000);
// The goals are inclusive upper limits: this one and the next are ratios of times, the third is in
// microseconds.
constexpr double kUploadGoal = 1.2;
constexpr double kWriterGoal = 2.0;
constexpr double kRecordP99GoalUs = 10.0;
// A fraction of the sorted calls, not a percentage; it is multiplied by the last index to pick one
// sample.
constexpr double kPercentile = 0.99;

// Record payloads that look like telemetry: some structure, some noise.
std::string BenchPayload(uint32_t index) {
  std::string payload(kBenchRecordBytes, '\0');
  // The index in the seed makes payloads repeatable yet different. The shifts below would stay at
  // zero from a zero seed, which takes an index of 0x9E3779B9, far above the record counts used
  // here.
  uint32_t x = 0x9E3779B9u ^ index;
  for (uint32_t i = 0; i < kBenchRecordBytes; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    // One byte in four is noise, 50 of the 200, and the others cycle through 16 letters. With
    // index 20 and i = 5, 25 % 16 is 9, which gives 'j'.
    payload[i] = static_cast<char>(i % 4 == 0 ? (x & 0xFF) : ('a' + (index + i) % 16));
  }
  return payload;
}

// The static runs mkdtemp once, so all callers in the process get the same folder. mkdtemp fills
// in the pattern in place, and the string copies it before the local array goes away. If no folder
// can be made, /tmp itself is used.
std::string BenchFolder() {
  static const std::string folder = [] {
    char pattern[] = "/tmp/orvostream_bench_XXXXXX";
    const char* made = mkdtemp(pattern);
    return std::string(made != nullptr ? made : "/tmp");
  }();
  return folder;
}

// A full stream file (frames up to 512,000 bytes) on disk and its frame
// region in memory.
struct UploadBenchFile {
  std::string path;
  std::vector<uint8_t> region;
};

// Built on the first call and then shared. Both upload benchmarks call this before their loops, so
// making the file is not part of their times.
const UploadBenchFile& UploadFile() {
  static const UploadBenchFile file = [] {
    UploadBenchFile f;
    f.path = BenchFolder() + "/orvostream_1.dat";
    orvo_stream::OrvoStreamFileEntry entry;
    entry.open(f.path, orvo_stream::kFileMaxSize, 1, false);
    // The file's own limit ends the loop, so the number of frames follows from the frame size and
    // is not fixed here.
    for (uint32_t i = 0; !entry.isFull(); ++i) {
      std::string payload = BenchPayload(i);
      entry.writeFrame(3, 7, &payload[0], kBenchRecordBytes);
    }
    // Closed before it is read back, so the copy in memory comes from the finished file that the
    // upload benchmark also reads.
    entry.close(orvo_stream::kFileClosedForRoll);
    FILE* in = fopen(f.path.c_str(), "rb");
    std::vector<uint8_t> bytes(orvo_stream::kFileMaxSize);
    const size_t n = in != nullptr ? fread(bytes.data(), 1, bytes.size(), in) : 0;
    if (in != nullptr) fclose(in);
    // Leaves out the file header, so the reference compresses frames only; the end at n drops the
    // part of the buffer that fread did not fill.
    f.region.assign(bytes.begin() + orvo_stream::kFileHeaderSize, bytes.begin() + n);
    return f;
  }();
  return file;
}

void BM_StreamUploadContent(benchmark::State& state) {
  const UploadBenchFile& file = UploadFile();
  std::vector<uint8_t> out;
  for (auto _ : state) {
    if (!orvo_stream::OrvoStreamFileEntry::getStreamCompressContent(file.path, out)) {
      state.SkipWithError("no upload content");
      return;
    }
    benchmark::DoNotOptimize(out.data());
  }
  // Counts the frame region, not the whole file, so that bytes per second compare directly with
  // the zstd reference.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.region.size()));
}

void BM_ZstdCompressReference(benchmark::State& state) {
  const UploadBenchFile& file = UploadFile();
  // At the size given by ZSTD_compressBound the output always has room, so compression cannot fail
  // for lack of space, and the allocation stays outside the loop.
  std::vector<uint8_t> out(ZSTD_compressBound(file.region.size()));
  for (auto _ : state) {
    const size_t n = ZSTD_compress(out.data(), out.size(), file.region.data(), file.region.size(), 1);
    if (ZSTD_isError(n)) {
      state.SkipWithError("zstd failed");
      return;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.region.size()));
}

// One group of sub type 7 with files of at most 512,000 bytes, nothing
// expiring or over its cache during the run.
void InstallBenchStrategy(orvo_stream::OrvoStreamWorkspace* workspace) {
  orvo_app::OrvoStreamSubTypeStrategy group;
  group._subTypes = {7};
  group._fileMaxSize = orvo_stream::kFileMaxSize;
  group._cacheMaxSize = orvo_stream::kCacheMaxSize;
  group._expireMinutes = 24 * 60;
  orvo_app::OrvoStreamStrategy strategy;
  strategy._subTypeInfos = {group};
  // The key 3 and the sub type 7 above must match what BM_StreamWriter passes to init and
  // recordData.
  workspace->updateOrvoStreamUserParams({{3, strategy}});
}

// Stands in for the recorder that the workspace is given: it refuses or ignores every call, so
// BM_StreamWriter measures the writer without a real recorder behind it.
class BenchRecorder : public orvo_app::IOrvoRecordStream {
 public:
  bool setMainTypeStrategy(const std::map<uint16_t, orvo_app::OrvoStreamStrategy>&) override { return false; }
  bool setCustomUploadInfo(uint16_t, uint16_t, const orvo_app::OrvoStreamUploadInfo&) override { return false; }
  bool record(uint16_t, uint16_t, char*, uint32_t) override { return false; }
  void triggerUpload(uint16_t, uint16_t) override {}
  void triggerDiskUpload(uint16_t, uint16_t) override {}
  void triggerNewStreamFile(uint16_t, uint16_t) override {}
};

void BM_StreamWriter(benchmark::State& state) {
  const bool mapped = state.range(0) != 0;
  std::vector<std::string> payloads;
  for (int i = 0; i < kBenchRecords; ++i) payloads.push_back(BenchPayload(static_cast<uint32_t>(i)));
  for (auto _ : state) {
    state.PauseTiming();
    const std::string root = BenchFolder() + (mapped ? "/mapped" : "/buffered");
    // Declared before the workspace that keeps its address, so it is destroyed after it.
    BenchRecorder recorder;
    orvo_stream::OrvoStreamWorkspace workspace;
    workspace.setRootFolder(root);
    workspace.setStreamManager(&recorder);
    InstallBenchStrategy(&workspace);
    // recordData takes a mutable pointer, so each pass gets fresh copies, made while the clock is
    // stopped; changes to the bytes cannot reach the next pass.
    std::vector<std::string> records = payloads;
    state.ResumeTiming();
    {
      // The inner block destroys the writer before the clock stops, so its closing work is timed,
      // as fclose is in the reference. In a full run the payloads alone are 20,000,000 bytes,
      // which at 512,000 a file needs at least 40 files.
      orvo_stream::OrvoStreamWriter writer(&workspace);
      writer.setMapFiles(mapped);
      writer.init(3, 7);
      for (std::string& record : records) writer.recordData(3, 7, &record[0], kBenchRecordBytes);
    }
    state.PauseTiming();
    const std::string clean = "rm -rf '" + root + "'";
    if (system(clean.c_str()) != 0) state.SkipWithError("could not clean up");
    // The next pass begins with PauseTiming, which needs a running clock.
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBenchRecords);
}

void BM_FwriteReference(benchmark::State& state) {
  std::vector<std::string> frames;
  for (int i = 0; i < kBenchRecords; ++i) {
    std::string payload = BenchPayload(static_cast<uint32_t>(i));
    orvo_stream::OrvoStreamFrameHeader header;
    header._mainType = 3;
    header._subType = 7;
    header._dataLength = kBenchRecordBytes;
    uint8_t bytes[orvo_stream::kFrameHeaderSize];
    header.encode(bytes);
    // Header and payload are joined ahead of the loop, so the timed part is one fwrite per frame
    // plus opening and closing the file.
    frames.push_back(std::string(reinterpret_cast<char*>(bytes), sizeof(bytes)) + payload);
  }
  const std::string path = BenchFolder() + "/fwrite.dat";
  for (auto _ : state) {
    // Mode "wb" empties the file, so each pass writes the same amount.
    FILE* out = fopen(path.c_str(), "wb");
    if (out == nullptr) {
      state.SkipWithError("no file");
      return;
    }
    for (const std::string& frame : frames) fwrite(frame.data(), 1, frame.size(), out);
    fclose(out);
  }
  unlink(path.c_str());
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBenchRecords);
}

// The recorder started on its thread without a network service (nothing
// is uploaded); each `record` call is timed on its own.
void BM_RecorderRecord(benchmark::State& state) {
  const bool mapped = state.range(0) != 0;
  std::vector<std::string> payloads;
  for (int i = 0; i < kBenchRecords; ++i) payloads.push_back(BenchPayload(static_cast<uint32_t>(i)));
  std::vector<double> callUs(payloads.size());
  double worstP99 = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string root = BenchFolder() + (mapped ? "/recorder_mapped" : "/recorder_buffered");
    // Declared before the recorder that runs on it, so on the early return below the recorder is
    // destroyed first.
    orvo_app::FastMessageThread thread("ORVOSTREAM", 24, nullptr);
    auto recorder = std::make_unique<orvo_stream::OrvoStreamManager>();
    // Chosen before startFast, so the mode is settled before the recorder starts on its thread.
    recorder->writerProxy()->setMapFiles(mapped);
    recorder->initOrvoStream(root.c_str());
    recorder->startFast(&thread, nullptr);
    orvo_app::OrvoStreamSubTypeStrategy group;
    group._subTypes = {7};
    group._fileMaxSize = orvo_stream::kFileMaxSize;
    group._cacheMaxSize = orvo_stream::kCacheMaxSize;
    group._expireMinutes = 24 * 60;
    orvo_app::OrvoStreamStrategy strategy;
    strategy._mainType = 3;
    strategy._flowLimitedPerDay = 1000;
    strategy._flowLimitedPerMonth = 1000;
    strategy._subTypeInfos = {group};
    if (!recorder->setMainTypeStrategy({{3, strategy}})) {
      state.SkipWithError("strategy refused");
      return;
    }
    state.ResumeTiming();
    for (size_t i = 0; i < payloads.size(); ++i) {
      const auto begin = std::chrono::steady_clock::now();
      const bool taken = recorder->record(3, 7, &payloads[i][0], kBenchRecordBytes);
      const auto end = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(taken);
      // The span holds the record call and the cost of reading the clock; callUs was sized
      // beforehand, so storing a sample allocates nothing.
      callUs[i] = std::chrono::duration<double, std::micro>(end - begin).count();
    }
    state.PauseTiming();
    // Stopped and destroyed before its folder is removed below. The clock is already paused, so
    // the reported time covers the calls and not the shutdown.
    recorder->stop();
    recorder.reset();
    std::vector<double> sorted = callUs;
    // For 100,000 calls, 0.99 * 99,999 is cut to index 98,999, leaving 1,000 calls ranked after
    // it. nth_element puts the right value at that index without sorting the rest.
    const size_t at = static_cast<size_t>(kPercentile * static_cast<double>(sorted.size() - 1));
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(at), sorted.end());
    // Keeps the worst pass, so one slow pass is not averaged away.
    worstP99 = std::max(worstP99, sorted[at]);
    const std::string clean = "rm -rf '" + root + "'";
    if (system(clean.c_str()) != 0) state.SkipWithError("could not clean up");
    state.ResumeTiming();
  }
  state.counters["p99_us"] = worstP99;
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBenchRecords);
}

BENCHMARK(BM_StreamUploadContent)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(benchsmoke::Repeats(5))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ZstdCompressReference)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(benchsmoke::Repeats(5))
    ->ReportAggregatesOnly(true);
// Real time is used because waiting for files does not show in CPU time. The arguments 1 and 0 are
// the strings the summary searches for.
BENCHMARK(BM_StreamWriter)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(benchsmoke::Repeats(3))
    ->ReportAggregatesOnly(true);
// The count is fixed at three, so p99_us is the worst of three full passes, however long they
// take.
BENCHMARK(BM_RecorderRecord)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FwriteReference)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(benchsmoke::Repeats(3))
    ->ReportAggregatesOnly(true);

// A comparison whose runs are absent, for example because of a benchmark filter, is left out while
// the others still print.
class OrvoStreamReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    char line[240];
    const benchsummary::RunFigures* upload = Find("BM_StreamUploadContent");
    const benchsummary::RunFigures* zstd = Find("BM_ZstdCompressReference");
    if (upload != nullptr && zstd != nullptr && zstd->cpu_time > 0) {
      // The unrounded ratio is judged: 1.204 prints as 1.20x and still counts as MISSED.
      const double ratio = upload->cpu_time / zstd->cpu_time;
      snprintf(line, sizeof(line),
               "stream upload content: a 512000-byte file takes %.2fx the time of ZSTD_compress level 1 "
               "(goal <= %.1fx) %s\n",
               ratio, kUploadGoal, ratio <= kUploadGoal ? "met" : "MISSED");
      out << line;
    }
    const benchsummary::RunFigures* plain = Find("BM_FwriteReference");
    for (const char* mode : {"1", "0"}) {
      const benchsummary::RunFigures* writer = Find("BM_StreamWriter", mode);
      if (writer == nullptr || plain == nullptr || plain->real_time <= 0) continue;
      // Both sides handle kBenchRecords records per iteration, so the times divide directly
      // without scaling.
      const double ratio = writer->real_time / plain->real_time;
      snprintf(line, sizeof(line),
               "stream writer (%s): %d records of %u bytes take %.2fx the time of fwrite of the same frames "
               "(goal <= %.1fx) %s\n",
               mode[0] == '1' ? "mapped" : "buffered", kBenchRecords, kBenchRecordBytes, ratio, kWriterGoal,
               ratio <= kWriterGoal ? "met" : "MISSED");
      out << line;
    }
    for (const char* mode : {"1", "0"}) {
      const benchsummary::RunFigures* record = Find("BM_RecorderRecord", mode);
      // The counter is already in microseconds and does not follow the benchmark's millisecond
      // unit.
      const double* p99 = record != nullptr ? record->counter("p99_us") : nullptr;
      if (p99 == nullptr) continue;
      snprintf(line, sizeof(line),
               "stream record (%s): the caller's p99 of record for %d records of %u bytes is %.2f us "
               "(goal <= %.0f us) %s\n",
               mode[0] == '1' ? "mapped" : "buffered", kBenchRecords, kBenchRecordBytes, *p99, kRecordP99GoalUs,
               *p99 <= kRecordP99GoalUs ? "met" : "MISSED");
      out << line;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  OrvoStreamReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
