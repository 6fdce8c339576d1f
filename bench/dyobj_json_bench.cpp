// Dynamic values and JSON text: parse and write of a generated ~1 MB
// document, side by side with RapidJSON's own Document and Writer.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <stdio.h>

#include <random>
#include <string>

#include "qtk/dyobj.h"

namespace {

// A map-engine-like document: an array of feature records with nested
// objects, short and long strings, integers of both signs, doubles and
// small arrays. Deterministic, about 1 MB.
const std::string& DyobjBenchText() {
  // Made once, on the first call, which each benchmark makes before its timed loop.
  static const std::string text = [] {
    std::mt19937_64 rng(42);
    std::string s = "{\"version\":3,\"source\":\"bench\",\"features\":[";
    // A record has to fit in 512 characters with its terminator; snprintf would cut a longer one
    // and leave broken JSON.
    char buf[512];
    int i = 0;
    // The size is tested before a record is added, so the text ends past 1,000,000 bytes by less
    // than one record plus the closing brackets.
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
               -static_cast<int>(rng() % 5000), (rng() & 1) ? "true" : "false", lon, lat,
               static_cast<int>(rng() % 20), static_cast<unsigned long long>(rng()), static_cast<int>(rng() % 64),
               static_cast<int>(rng() % 64));
      s += buf;
      ++i;
    }
    s += "]}";
    return s;
  }();
  return text;
}

void BM_DyobjParse(benchmark::State& state) {
  const std::string& text = DyobjBenchText();
  for (auto _ : state) {
    // A new document per iteration makes every parse start from nothing; making and destroying it
    // is part of the measured time, as in the RapidJSON benchmark.
    qtk::dyobj::Dyobj doc(new qtk::dyobj::details::DyobjAllocator());
    if (!doc.ParseJson(text.c_str())) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(doc.Size());
  }
  // Throughput is counted over the input text, which both parse benchmarks share, so their bytes
  // per second compare directly.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_DyobjParse)->Unit(benchmark::kMillisecond);

void BM_RapidJsonDocumentParse(benchmark::State& state) {
  const std::string& text = DyobjBenchText();
  for (auto _ : state) {
    rapidjson::Document doc;
    // Parse leaves its input unchanged, unlike RapidJSON's in-situ parsing, so the shared text can
    // be read again in the next iteration.
    doc.Parse(text.c_str());
    if (doc.HasParseError()) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(doc.MemberCount());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_RapidJsonDocumentParse)->Unit(benchmark::kMillisecond);

// The document is parsed once before the loop, so only the writing is timed.
void DyobjBenchWrite(benchmark::State& state, bool pretty) {
  qtk::dyobj::Dyobj doc(new qtk::dyobj::details::DyobjAllocator());
  doc.ParseJson(DyobjBenchText().c_str());
  std::string out;
  for (auto _ : state) {
    if (!doc.ToJson(out, pretty)) state.SkipWithError("write failed");
    benchmark::DoNotOptimize(out.data());
  }
  // Counted over the text written, not the text parsed. Pretty output is longer for the same
  // document, so compare its bytes per second with the other pretty writer and not with the
  // compact ones.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(out.size()));
}

// WriterT is a RapidJSON handler built over a StringBuffer; Accept walks the document and hands it
// each value in turn.
template <class WriterT>
void RapidJsonBenchWrite(benchmark::State& state) {
  rapidjson::Document doc;
  doc.Parse(DyobjBenchText().c_str());
  // Kept outside the loop because the output string ends with each iteration, while the byte count
  // needs its length afterwards.
  size_t size = 0;
  for (auto _ : state) {
    // Same output path as Dyobj::ToJson: a fresh buffer, then one string.
    rapidjson::StringBuffer buffer;
    // A RapidJSON writer keeps its nesting state and takes one root value, so each iteration makes
    // a new one along with its buffer.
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

void BM_RapidJsonWriter(benchmark::State& state) { RapidJsonBenchWrite<rapidjson::Writer<rapidjson::StringBuffer>>(state); }
BENCHMARK(BM_RapidJsonWriter)->Unit(benchmark::kMillisecond);

void BM_DyobjWritePretty(benchmark::State& state) { DyobjBenchWrite(state, true); }
BENCHMARK(BM_DyobjWritePretty)->Unit(benchmark::kMillisecond);

void BM_RapidJsonPrettyWriter(benchmark::State& state) {
  RapidJsonBenchWrite<rapidjson::PrettyWriter<rapidjson::StringBuffer>>(state);
}
BENCHMARK(BM_RapidJsonPrettyWriter)->Unit(benchmark::kMillisecond);

}  // namespace

// Defines main, so it has to stand outside the unnamed namespace. The BENCHMARK lines above have
// registered their functions by the time it runs.
BENCHMARK_MAIN();
