// Dynamic values and JSON text: parse and write of generated ~1 MB documents
// (map-engine-like records, and an array of numbers), side by side with
// RapidJSON's own Document and Writer. After the runs a table gives each
// speed ratio (RapidJSON time / Dyobj time, best CPU time of the
// repetitions, all from this run) next to its goal.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <stdio.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/summary_reporter.h"
#include "qtk/dyobj.h"

namespace {

// A map-engine-like document: an array of feature records with nested
// objects, short and long strings, integers of both signs, doubles and
// small arrays. Deterministic, about 1 MB.
const std::string& DyobjBenchText() {
  static const std::string text = [] {
    std::mt19937_64 rng(42);
    std::string s = "{\"version\":3,\"source\":\"bench\",\"features\":[";
    char buf[512];
    int i = 0;
    while (s.size() < 1000000) {
      if (i != 0) s += ',';
      const double lon = 116.0 + static_cast<double>(rng() % 1000000) / 1e6;
      const double lat = 39.0 + static_cast<double>(rng() % 1000000) / 1e6;
      snprintf(buf, sizeof(buf),
               "{\"id\":%d,\"poiid\":\"B0%09llu\",\"name\":\"Feature \\\"%d\\\" on road \\u00e9 %llu\","
               "\"rank\":%.3f,\"delta\":%d,\"visible\":%s,\"extra\":null,"
               "\"geometry\":{\"type\":\"Point\",\"coordinates\":[%.6f,%.6f]},"
               "\"tags\":[\"poi\",\"label\",\"z%d\"],\"style\":{\"icon\":%llu,\"size\":[%d,%d],"
               "\"anchor\":{\"x\":0.5,\"y\":1.0}}}",
               i, static_cast<unsigned long long>(rng() % 1000000000ull), i,
               static_cast<unsigned long long>(rng() % 100000), static_cast<double>(rng() % 100000) / 7.0,
               -static_cast<int>(rng() % 5000), (rng() & 1) ? "true" : "false", lon, lat, static_cast<int>(rng() % 20),
               static_cast<unsigned long long>(rng()), static_cast<int>(rng() % 64), static_cast<int>(rng() % 64));
      s += buf;
      ++i;
    }
    s += "]}";
    return s;
  }();
  return text;
}

// An array of numbers, about 1 MB: a quarter each of integers (both signs,
// up to 64 bits), coordinates with six decimals, short decimals, and doubles
// printed with 17 significant digits.
const std::string& DyobjBenchNumbersText() {
  static const std::string text = [] {
    std::mt19937_64 rng(7);
    std::string s = "[";
    char buf[64];
    for (int i = 0; s.size() < 1000000; ++i) {
      if (i != 0) s += ',';
      switch (rng() % 4) {
        case 0:
          snprintf(buf, sizeof(buf), "%lld", static_cast<long long>(rng()) >> (rng() % 60));
          break;
        case 1:
          snprintf(buf, sizeof(buf), "%.6f", -180.0 + static_cast<double>(rng() % 360000000) / 1e6);
          break;
        case 2:
          snprintf(buf, sizeof(buf), "%.2f", static_cast<double>(rng() % 1000000) / 100.0);
          break;
        default:
          snprintf(
              buf, sizeof(buf), "%.17g",
              std::ldexp(static_cast<double>(rng() >> 11), -53) * std::pow(10.0, static_cast<int>(rng() % 40) - 20));
          break;
      }
      s += buf;
    }
    s += "]";
    return s;
  }();
  return text;
}

const std::string& DyobjBenchDocument(int which) { return which == 0 ? DyobjBenchText() : DyobjBenchNumbersText(); }

void BM_DyobjParse(benchmark::State& state) {
  const std::string& text = DyobjBenchDocument(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    qtk::dyobj::Dyobj doc(new qtk::dyobj::details::DyobjAllocator());
    if (!doc.ParseJson(text.c_str())) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(doc.Size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_DyobjParse)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

template <unsigned kFlags>
void RapidJsonBenchParse(benchmark::State& state) {
  const std::string& text = DyobjBenchDocument(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    rapidjson::Document doc;
    doc.Parse<kFlags>(text.c_str());
    if (doc.HasParseError()) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(doc.IsObject() ? doc.MemberCount() : doc.Size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_RapidJsonDocumentParse(benchmark::State& state) { RapidJsonBenchParse<rapidjson::kParseDefaultFlags>(state); }
BENCHMARK(BM_RapidJsonDocumentParse)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// RapidJSON with its (slower) full-precision number conversion, for
// reference: Dyobj's numbers are correctly rounded.
void BM_RapidJsonDocumentParseFullPrecision(benchmark::State& state) {
  RapidJsonBenchParse<rapidjson::kParseFullPrecisionFlag>(state);
}
BENCHMARK(BM_RapidJsonDocumentParseFullPrecision)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void DyobjBenchWrite(benchmark::State& state, bool pretty) {
  qtk::dyobj::Dyobj doc(new qtk::dyobj::details::DyobjAllocator());
  doc.ParseJson(DyobjBenchText().c_str());
  std::string out;
  for (auto _ : state) {
    if (!doc.ToJson(out, pretty)) state.SkipWithError("write failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(out.size()));
}

template <class WriterT>
void RapidJsonBenchWrite(benchmark::State& state) {
  rapidjson::Document doc;
  doc.Parse(DyobjBenchText().c_str());
  size_t size = 0;
  for (auto _ : state) {
    // Same output path as Dyobj::ToJson: a fresh buffer, then one string.
    rapidjson::StringBuffer buffer;
    WriterT writer(buffer);
    if (!doc.Accept(writer)) state.SkipWithError("write failed");
    std::string out(buffer.GetString(), buffer.GetSize());
    size = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

void BM_DyobjWrite(benchmark::State& state) { DyobjBenchWrite(state, false); }
BENCHMARK(BM_DyobjWrite)->Unit(benchmark::kMillisecond);

void BM_RapidJsonWriter(benchmark::State& state) {
  RapidJsonBenchWrite<rapidjson::Writer<rapidjson::StringBuffer>>(state);
}
BENCHMARK(BM_RapidJsonWriter)->Unit(benchmark::kMillisecond);

void BM_DyobjWritePretty(benchmark::State& state) { DyobjBenchWrite(state, true); }
BENCHMARK(BM_DyobjWritePretty)->Unit(benchmark::kMillisecond);

void BM_RapidJsonPrettyWriter(benchmark::State& state) {
  RapidJsonBenchWrite<rapidjson::PrettyWriter<rapidjson::StringBuffer>>(state);
}
BENCHMARK(BM_RapidJsonPrettyWriter)->Unit(benchmark::kMillisecond);

// Console output as usual, plus the best CPU time per benchmark name.
class DyobjRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) continue;
      const double cpu = run.GetAdjustedCPUTime();
      auto it = best_.find(run.benchmark_name());
      if (it == best_.end() || cpu < it->second) best_[run.benchmark_name()] = cpu;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Prints one ratio row; "-" when either side did not run.
  void PrintRatio(const char* label, const char* dyobj, const char* peer, double goal) const {
    auto a = best_.find(dyobj);
    auto b = best_.find(peer);
    if (a == best_.end() || b == best_.end() || a->second <= 0) {
      printf("%-44s %8s   goal >= %.2fx\n", label, "-", goal);
      return;
    }
    const double ratio = b->second / a->second;
    printf("%-44s %7.2fx   goal >= %.2fx  %s\n", label, ratio, goal, ratio >= goal ? "met" : "NOT MET");
  }

  void PrintInfo(const char* label, const char* dyobj, const char* peer) const {
    auto a = best_.find(dyobj);
    auto b = best_.find(peer);
    if (a == best_.end() || b == best_.end() || a->second <= 0) return;
    printf("%-44s %7.2fx   (reference)\n", label, b->second / a->second);
  }

 private:
  std::map<std::string, double> best_;
};

constexpr double kDyobjParseGoal = 0.8;
constexpr double kDyobjWriteGoal = 0.9;
constexpr int kDyobjDefaultRepetitions = 5;
constexpr int kDyobjBenchKeepBytes = 1 << 30;
constexpr int kDyobjBenchMmapBytes = 32 << 20;

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  // Both sides allocate and free megabytes per iteration. By default glibc
  // hands freed memory at the top of its heap back to the system, and on
  // some machines (virtual ones above all) faulting it in again costs more
  // than the parse itself; which side meets that depends on its heap layout,
  // not on its parser. Unless --malloc_defaults is given, freed memory is
  // kept so that the figures compare the parsers.
  const auto defaults =
      std::find_if(args.begin() + 1, args.end(), [](const char* a) { return std::string(a) == "--malloc_defaults"; });
  if (defaults != args.end()) {
    args.erase(defaults);
    printf("malloc: system defaults\n");
  } else {
    mallopt(M_TRIM_THRESHOLD, kDyobjBenchKeepBytes);
    mallopt(M_MMAP_THRESHOLD, kDyobjBenchMmapBytes);
    printf("malloc: freed memory kept (trim threshold %d MB, mmap threshold %d MB)\n", kDyobjBenchKeepBytes >> 20,
           kDyobjBenchMmapBytes >> 20);
  }
  // Several repetitions by default: the table uses the best of them, which
  // is steadier on a shared machine than a single run.
  std::string repetitions = "--benchmark_repetitions=" + std::to_string(kDyobjDefaultRepetitions);
  const bool has_repetitions = std::any_of(args.begin() + 1, args.end(), [](const char* a) {
    return std::string(a).rfind("--benchmark_repetitions", 0) == 0;
  });
  if (!has_repetitions) args.push_back(&repetitions[0]);
  DyobjRatioReporter reporter;
  if (benchsummary::RunBenchmarks(static_cast<int>(args.size()), args.data(), reporter) != 0) return 1;

  printf("\nSpeed ratio (RapidJSON time / Dyobj time, best CPU time of the repetitions):\n");
  reporter.PrintRatio("parse, map document (vs Document)", "BM_DyobjParse/0", "BM_RapidJsonDocumentParse/0",
                      kDyobjParseGoal);
  reporter.PrintRatio("parse, number array (vs Document)", "BM_DyobjParse/1", "BM_RapidJsonDocumentParse/1",
                      kDyobjParseGoal);
  reporter.PrintRatio("write compact (vs Writer)", "BM_DyobjWrite", "BM_RapidJsonWriter", kDyobjWriteGoal);
  reporter.PrintRatio("write indented (vs PrettyWriter)", "BM_DyobjWritePretty", "BM_RapidJsonPrettyWriter",
                      kDyobjWriteGoal);
  reporter.PrintInfo("parse, map document (vs full-precision)", "BM_DyobjParse/0",
                     "BM_RapidJsonDocumentParseFullPrecision/0");
  reporter.PrintInfo("parse, number array (vs full-precision)", "BM_DyobjParse/1",
                     "BM_RapidJsonDocumentParseFullPrecision/1");
  return 0;
}
