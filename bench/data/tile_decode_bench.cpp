// Tile decode throughput: the whole online path of one tile (response
// envelope, LZ4 blocks, then every bmd chapter through an observer) against
// raw LZ4_decompress_safe of the same payloads, over every tile of the
// fixture city and over one dense tile (a city centre of about 60,000
// points). Both count the decompressed bytes, so each summary line's ratio
// is the share of the time spent in LZ4. Beside it, the decode against LZ4
// plus the CRC-32 that the decoder takes over each response before it
// trusts it: the one piece of the decode's own work that is not LZ4's.
#include <benchmark/benchmark.h>
#include <lz4.h>
#include <stdint.h>
#include <stdio.h>

#include <ostream>
#include <string>
#include <vector>

#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "devkit/fixture/dense_tile.h"
#include "devkit/fixture/fixture_city.h"
#include "map_data/bmd/bmd_reader.h"
#include "map_data/bmd/tile_envelope.h"
#include "qtk/checksum.h"

namespace {

constexpr uint64_t kBenchSeed = 1;
constexpr int kTileDecodeRepetitions = 5;
// A response's check field (its tag byte and fixed32) closes it; the CRC
// covers every byte before it.
constexpr size_t kCheckFieldBytes = 5;

struct Corpus {
  std::vector<std::string> envelopes;  // one response per tile
  struct Block {
    std::string packed;
    int raw_size;
  };
  std::vector<Block> blocks;  // the same payloads, compressed
  int64_t raw_bytes = 0;
  int max_raw = 0;
};

std::string Pack(const std::string& raw) {
  std::string out(static_cast<size_t>(LZ4_compressBound(static_cast<int>(raw.size()))), '\0');
  out.resize(static_cast<size_t>(
      LZ4_compress_default(raw.data(), &out[0], static_cast<int>(raw.size()), static_cast<int>(out.size()))));
  return out;
}

// One envelope per tile, and its buffers as plain LZ4 blocks.
void AddTile(const bmd::TileBlob& blob, Corpus* c) {
  bmd::TileResponse response;
  response.blobs.push_back(blob);
  std::string bytes;
  if (!bmd::EncodeResponse(response, &bytes)) return;
  c->envelopes.push_back(bytes);
  for (const std::string* raw : {&blob.main, &blob.names}) {
    if (raw->empty()) continue;
    c->blocks.push_back({Pack(*raw), static_cast<int>(raw->size())});
    c->raw_bytes += static_cast<int64_t>(raw->size());
    c->max_raw = std::max(c->max_raw, static_cast<int>(raw->size()));
  }
}

// Every tile of the fixture city.
const Corpus& CityCorpus() {
  static const Corpus corpus = [] {
    Corpus c;
    bmd::FixtureCity city(kBenchSeed);
    for (const bmd::FixtureTileId& id : city.Tiles()) {
      bmd::TileBlob blob;
      if (city.MakeBlob(id, &blob)) AddTile(blob, &c);
    }
    return c;
  }();
  return corpus;
}

// The dense tile alone.
const Corpus& DenseCorpus() {
  static const Corpus corpus = [] {
    Corpus c;
    bmd::TileBlob blob;
    if (bmd::MakeDenseBlob(kBenchSeed, &blob)) AddTile(blob, &c);
    return c;
  }();
  return corpus;
}

// Touches what a plugin's expander would: every feature and point, each
// chapter's lists as the reader hands them over. The sum is kept in a local
// while a chapter is read: the coordinates are read as bytes, which may
// alias the member, so summing into it directly stores it once a point.
class CountingObserver : public bmd::BmdChapterObserver {
 public:
  uint64_t sum = 0;
  void OnMultiNameViews(const bmd::MultiLangNameViews& names) override { sum += names.size(); }
  void OnChapterFeatures(const bmd::ChapterFeatures& c) override {
    uint64_t s = 0;
    if (c.chapter == bmd::kChapterPoints) {
      for (size_t i = 0; i < c.feature_count; ++i) s += static_cast<uint32_t>(c.points[i].x);
    } else {
      for (size_t i = 0; i < c.feature_count; ++i) {
        const bmd::Feature& f = c.features[i];
        s += f.id;
        for (size_t k = 0; k < f.coords.size(); ++k) s += static_cast<uint32_t>(f.coords.x(k) + f.coords.y(k));
      }
    }
    sum += s;
  }
  void OnChapterBytes(int, const uint8_t*, size_t length) override { sum += length; }
};

// The online path: the response decoder decompresses each envelope's blocks
// into the buffer it keeps, and one walk reads every chapter of the tile
// there.
void DecodeAll(benchmark::State& state, const Corpus& c) {
  CountingObserver obs;
  bmd::ObserverList all{&obs, &obs, &obs, &obs};
  bmd::ResponseDecoder decoder;
  bmd::TileWalker walker;
  for (auto _ : state) {
    for (const std::string& env : c.envelopes) {
      if (!decoder.Decode(reinterpret_cast<const uint8_t*>(env.data()), env.size())) {
        state.SkipWithError("envelope refused");
        return;
      }
      for (const bmd::TileBlobView& blob : decoder.blobs()) {
        if (walker.Walk(blob.main, blob.main_size, blob.names, blob.names_size, &all) != bmd::kResultOk) {
          state.SkipWithError("tile refused");
          return;
        }
      }
    }
    benchmark::DoNotOptimize(obs.sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * c.raw_bytes);
}

// Raw LZ4 of the blocks; with `crc`, also the CRC of every response, as the
// decoder checks it.
void RawLz4Blocks(benchmark::State& state, const Corpus& c, bool crc) {
  std::vector<char> out(static_cast<size_t>(c.max_raw));
  for (auto _ : state) {
    if (crc) {
      uint32_t sum = 0;
      for (const std::string& env : c.envelopes) {
        if (env.size() < kCheckFieldBytes) continue;
        sum ^= qtk::Crc32(env.data(), static_cast<uint32_t>(env.size() - kCheckFieldBytes));
      }
      benchmark::DoNotOptimize(sum);
    }
    for (const Corpus::Block& b : c.blocks) {
      const int n = LZ4_decompress_safe(b.packed.data(), out.data(), static_cast<int>(b.packed.size()), b.raw_size);
      if (n != b.raw_size) {
        state.SkipWithError("LZ4 block did not decompress");
        return;
      }
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * c.raw_bytes);
}

void RawLz4All(benchmark::State& state, const Corpus& c) { RawLz4Blocks(state, c, false); }

void RawLz4CrcAll(benchmark::State& state, const Corpus& c) { RawLz4Blocks(state, c, true); }

void BM_TileDecode(benchmark::State& state) { DecodeAll(state, CityCorpus()); }
void BM_RawLz4(benchmark::State& state) { RawLz4All(state, CityCorpus()); }
void BM_TileDecodeDense(benchmark::State& state) { DecodeAll(state, DenseCorpus()); }
void BM_RawLz4Dense(benchmark::State& state) { RawLz4All(state, DenseCorpus()); }
void BM_RawLz4Crc(benchmark::State& state) { RawLz4CrcAll(state, CityCorpus()); }
void BM_RawLz4CrcDense(benchmark::State& state) { RawLz4CrcAll(state, DenseCorpus()); }

BENCHMARK(BM_TileDecode)->Repetitions(benchsmoke::Repeats(kTileDecodeRepetitions))->ReportAggregatesOnly(true);
BENCHMARK(BM_RawLz4)->Repetitions(benchsmoke::Repeats(kTileDecodeRepetitions))->ReportAggregatesOnly(true);
BENCHMARK(BM_TileDecodeDense)->Repetitions(benchsmoke::Repeats(kTileDecodeRepetitions))->ReportAggregatesOnly(true);
BENCHMARK(BM_RawLz4Dense)->Repetitions(benchsmoke::Repeats(kTileDecodeRepetitions))->ReportAggregatesOnly(true);
BENCHMARK(BM_RawLz4Crc)->Repetitions(benchsmoke::Repeats(kTileDecodeRepetitions))->ReportAggregatesOnly(true);
BENCHMARK(BM_RawLz4CrcDense)->Repetitions(benchsmoke::Repeats(kTileDecodeRepetitions))->ReportAggregatesOnly(true);

// The table, then the whole decode's speed as a fraction of raw LZ4's: one
// line for the city's tiles, one for the dense tile.
class TileDecodeRatioReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    Line(out, "tile decode:", "BM_TileDecode", "BM_RawLz4", "BM_RawLz4Crc", CityCorpus());
    Line(out, "tile decode (dense):", "BM_TileDecodeDense", "BM_RawLz4Dense", "BM_RawLz4CrcDense", DenseCorpus());
  }

 private:
  void Line(std::ostream& out, const char* head, const char* decode_name, const char* lz4_name,
            const char* lz4_crc_name, const Corpus& c) const {
    const benchsummary::RunFigures* decode = Find(decode_name);
    const benchsummary::RunFigures* lz4 = Find(lz4_name);
    const benchsummary::RunFigures* lz4_crc = Find(lz4_crc_name);
    if (decode == nullptr || lz4 == nullptr || decode->cpu_time <= 0 || lz4->cpu_time <= 0) return;
    const double with_crc = lz4_crc != nullptr && lz4_crc->cpu_time > 0 ? lz4_crc->cpu_time / decode->cpu_time : 0;
    const double mb = static_cast<double>(c.raw_bytes) / 1e6;
    // Times are per iteration (all tiles once), in nanoseconds.
    char line[300];
    snprintf(line, sizeof(line),
             "%s %zu tiles, %.2f MB raw; whole decode %.0f MB/s, raw LZ4 %.0f MB/s, ratio %.3f; "
             "against LZ4 and the response CRC %.3f\n",
             head, c.envelopes.size(), mb, mb / (decode->cpu_time * 1e-9), mb / (lz4->cpu_time * 1e-9),
             lz4->cpu_time / decode->cpu_time, with_crc);
    out << line;
  }
};

}  // namespace

int main(int argc, char** argv) {
  TileDecodeRatioReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
