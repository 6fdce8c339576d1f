// Points to county codes: veld::Adcode::getAdmincodes over the fixture's
// data directory (tile maps, then boundary rings where a cell has several
// counties) against Boost.Geometry's rtree of the same county rings plus a
// covered_by test, for 100,000 points of the fixture area, one in ten on a
// county border. Cold: a fresh look-up's first pass (its city maps and
// boundary files are read then); warm: later passes. After the table, the
// warm time as a multiple of Boost's next to the goal.
#include <benchmark/benchmark.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/box.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "map_data/adcode/adcode.h"
#include "map_data/adcode/adcode_constants.h"
#include "map_data/adcode/data_persistence.h"
#include "map_data/adcode/overseas_adcode.h"
#include "map_data/adcode/tile_map_format.h"
#include "qtk/path.h"
#include "tools/adcode_fixture/adcode_fixture_writer.h"
#include "tools/adcode_fixture/fixture_adcode_data.h"
#include "tools/adcode_fixture/region_writers.h"
#include "tools/adcode_fixture/tile_map_writer.h"

namespace {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
using BgPoint = bg::model::d2::point_xy<double>;
using BgBox = bg::model::box<BgPoint>;
using BgPolygon = bg::model::polygon<BgPoint>;

constexpr int kPoints = 100000;
constexpr int kBorderEvery = 10;
constexpr double kMicro = 1000000.0;
// The most the warm pass may cost, as a multiple of Boost's time; it only decides the word printed
// in the summary, not the exit status.
constexpr double kWarmGoal = 2.0;

// The edges of a level-15 cell box in millionths of a degree, as the
// fixture's boundary files hold them.
struct Edges {
  int32_t west, south, east, north;
};

// Cell rows count down from the north, so maxY gives the south edge and minY the north one: with
// minY 0 the north edge is 180 - 90 = 90 degrees. The maxima are inclusive, hence the + 1 on the
// east side. A county ending at column n and one starting at n + 1 therefore round to the same
// border value.
Edges EdgesOf(const adcode_fixture::FixtureArea& a) {
  const double width = 360.0 / (1u << a.level), height = 180.0 / (1u << a.level);
  const double rows = static_cast<double>(1u << a.level);
  return Edges{static_cast<int32_t>(lround((a.minX * width - 180.0) * kMicro)),
               static_cast<int32_t>(lround(((rows - 1 - a.maxY) * height - 90.0) * kMicro)),
               static_cast<int32_t>(lround(((a.maxX + 1) * width - 180.0) * kMicro)),
               static_cast<int32_t>(lround(((rows - a.minY) * height - 90.0) * kMicro))};
}

// Answers region id questions by passing them back to the look-up itself, and supplies no region
// records.
class UrProvider : public adcode::IAdcodeDataProvider {
 public:
  uint32_t urIdOfAdcode(int32_t code) override {
    return adcode != nullptr ? adcode->getUrIDByAdcode(static_cast<uint32_t>(code)) : 0xFFFFFFFFu;
  }
  int32_t readUrRecords(int32_t, int32_t, uint32_t, adcode::IUrRecordVisitor*) override { return 0; }
  // Not owned. Null until Open sets it, and until then urIdOfAdcode answers 0xFFFFFFFF.
  veld::Adcode* adcode = nullptr;
};

struct Fixture {
  std::string dir;
  std::vector<veld::AdMapPoint> points;
  // County code and outline; the rtree stores positions in this vector, so it must not be
  // reordered once a tree is built.
  std::vector<std::pair<uint32_t, BgPolygon>> rings;
};

// Built once, on the first call, and then shared, so both sides answer the same points. The
// benchmarks make that first call outside their timed parts, since building writes files and
// generates every point.
Fixture& Shared() {
  static Fixture fixture = [] {
    Fixture f;
    char pattern[] = "/tmp/adcode-bench-XXXXXX";
    // mkdtemp writes the final name over the X characters, so the pattern has to be a writable
    // array and is the directory's path afterwards.
    if (mkdtemp(pattern) == nullptr || !adcode_fixture::writeFixtureDirectory(pattern, 1, nullptr)) abort();
    f.dir = pattern;
    const adcode_fixture::FixtureGeography& g = adcode_fixture::fixtureGeography();
    // Starts inside out, so that the first county's edges replace all four values.
    Edges all{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (const adcode_fixture::FixtureArea& county : g.counties) {
      const Edges e = EdgesOf(county);
      BgPolygon polygon;
      // The corners run south-west, north-west, north-east, south-east and back to the first:
      // clockwise and closed, as Boost's polygon expects by default.
      bg::append(polygon.outer(), BgPoint(e.west, e.south));
      bg::append(polygon.outer(), BgPoint(e.west, e.north));
      bg::append(polygon.outer(), BgPoint(e.east, e.north));
      bg::append(polygon.outer(), BgPoint(e.east, e.south));
      bg::append(polygon.outer(), BgPoint(e.west, e.south));
      f.rings.push_back({county.adcode, polygon});
      all = Edges{std::min(all.west, e.west), std::min(all.south, e.south), std::max(all.east, e.east),
                  std::max(all.north, e.north)};
    }
    const Edges border = EdgesOf(g.counties[0]);  // its east edge is the next county's west edge
    // A fixed seed gives the same points on every run. It must not be zero, because the shifts and
    // xors below would then yield zero forever.
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < kPoints; ++i) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      veld::AdMapPoint p;
      // The remainder keeps x from the west edge up to, but not including, the east edge; y
      // likewise stops short of the north edge and draws on the upper half of the random word.
      p.x = all.west + static_cast<int32_t>(x % static_cast<uint64_t>(all.east - all.west));
      p.y = all.south + static_cast<int32_t>((x >> 32) % static_cast<uint64_t>(all.north - all.south));
      // Only x moves to the border; y keeps its random value.
      if (i % kBorderEvery == 0) p.x = border.east;
      f.points.push_back(p);
    }
    return f;
  }();
  return fixture;
}

struct Lookup {
  // Declared before the look-up, which is built on a raw pointer to it: members are destroyed in
  // reverse order, so the look-up goes first.
  std::unique_ptr<adcode::DataPersistence> persistence;
  std::unique_ptr<veld::Adcode> adcode;
  UrProvider provider;
};

// Returns a look-up that has answered nothing yet. The struct is allocated on the heap, so the
// provider's address handed to the persistence stays valid when the returned pointer moves.
std::unique_ptr<Lookup> Open() {
  auto lookup = std::make_unique<Lookup>();
  lookup->persistence = adcode::getDataPersistence(Shared().dir.c_str(), adcode::kFlagSeparateFiles, 0);
  lookup->adcode = std::make_unique<veld::Adcode>(lookup->persistence.get());
  if (lookup->adcode->init() != 0) abort();
  lookup->provider.adcode = lookup->adcode.get();
  lookup->persistence->setDataProvider(&lookup->provider);
  return lookup;
}

// Asks for every point once. Adding up the first code of each successful answer gives the callers
// a value that depends on all the answers, which they pass to DoNotOptimize so the work is not
// discarded.
int64_t Pass(veld::Adcode& adcode) {
  int64_t sum = 0;
  for (const veld::AdMapPoint& p : Shared().points) {
    veld::AdminCodeArray array;
    if (adcode.getAdmincodes(p, array) == 0) sum += array.entries[0].adcode;
  }
  return sum;
}

void BM_AdcodeCold(benchmark::State& state) {
  for (auto _ : state) {
    // Opening is kept out of the time, as is building the shared fixture when this is the first
    // benchmark to need it.
    state.PauseTiming();
    std::unique_ptr<Lookup> lookup = Open();
    state.ResumeTiming();
    benchmark::DoNotOptimize(Pass(*lookup->adcode));
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}

void BM_AdcodeWarm(benchmark::State& state) {
  std::unique_ptr<Lookup> lookup = Open();
  // An untimed pass, so that the loop starts with what a first pass reads already loaded.
  Pass(*lookup->adcode);
  for (auto _ : state) benchmark::DoNotOptimize(Pass(*lookup->adcode));
  state.SetItemsProcessed(state.iterations() * kPoints);
}

// Works in two steps: the tree finds the counties whose bounding box holds the point, then the
// exact test runs on those rings only.
void BM_BoostRtreeWithin(benchmark::State& state) {
  using Value = std::pair<BgBox, size_t>;
  std::vector<Value> values;
  const Fixture& f = Shared();
  for (size_t i = 0; i < f.rings.size(); ++i) values.push_back({bg::return_envelope<BgBox>(f.rings[i].second), i});
  // Built from the whole range at once, before timing, so the loop measures queries alone; nodes
  // hold at most 8 entries.
  bgi::rtree<Value, bgi::quadratic<8, 4>> tree(values.begin(), values.end());
  std::vector<Value> hits;
  for (auto _ : state) {
    int64_t sum = 0;
    for (const veld::AdMapPoint& p : f.points) {
      const BgPoint q(p.x, p.y);
      // Emptied but not freed, so later queries reuse the memory.
      hits.clear();
      tree.query(bgi::intersects(q), std::back_inserter(hits));
      for (const Value& hit : hits) {
        // covered_by counts the boundary as inside, where within would reject a border point. Such
        // a point can match both neighbours; the break takes the first match, so each point adds
        // at most one code, as in Pass.
        if (bg::covered_by(q, f.rings[hit.second].second)) {
          sum += f.rings[hit.second].first;
          break;
        }
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}

// Overseas questions alternating over `countries` countries, each with one
// city over its own cell: every question changes the decoder's current
// region, and beyond four countries the city lists leave their cache.
struct OverseasSet {
  // Deleted by the benchmark that made the set, after it has released the look-up and the
  // persistence.
  std::string dir;
  std::unique_ptr<adcode::DataPersistence> persistence;
  std::unique_ptr<veld::OverseasAdcode> lookup;
  std::vector<veld::AdMapPoint> points;
  // Parallel to points: countries[k] is the country whose city covers points[k].
  std::vector<uint32_t> countries;
};

// Writes a single container file holding the region data, its index and the tile map, then opens a
// look-up on it. Any failure aborts, so a caller always gets a usable set.
std::unique_ptr<OverseasSet> MakeOverseas(int countries) {
  auto set = std::make_unique<OverseasSet>();
  char pattern[] = "/tmp/adcode-overseas-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) abort();
  set->dir = pattern;
  adcode_fixture::OverseasWriter writer;
  adcode_fixture::TileMapSpec map;
  adcode_fixture::TileMapLevelSpec level;
  level.levelId = 14;
  for (int i = 0; i < countries; ++i) {
    // Five countries get the codes 100, 110, 120, 130 and 140, and their cities 100001001 up to
    // 140001001, which fits 32 bits.
    const uint32_t code = 100 + 10 * static_cast<uint32_t>(i);
    adcode_fixture::OverseasCountryDef country;
    country.code = code;
    country.name = u"[zh]Guo[en]Land";
    adcode_fixture::OverseasAreaDef city;
    city.code = code * 1000000 + 1001;
    city.type = 3;
    city.name = u"[zh]Shi[en]City";
    country.areas.push_back(city);
    writer.add(country);
    // Columns lie ten apart (1000, 1010, 1020), so no two countries share a cell or touch.
    const uint16_t x = static_cast<uint16_t>(1000 + 10 * i), y = 2000;
    level.records.push_back(adcode_fixture::shapedRecord(x, y, x + 1, y + 1, city.code, adcode::kShapeBitmap,
                                                         [](uint32_t, uint32_t) { return true; }));
    const double width = 360.0 / (1u << 14), height = 180.0 / (1u << 14);
    veld::AdMapPoint p;
    // The cell's centre: column 1000 gives 1000.5 * 360 / 16384 - 180, about -158.016357 degrees,
    // stored as -158016357. Half a cell of margin means that cutting off the fraction cannot move
    // the point into a neighbouring cell.
    p.x = static_cast<int32_t>(((x + 0.5) * width - 180.0) * kMicro);
    // Rows count from the north, so latitude is taken down from 90: row 2000 gives 68021850.
    p.y = static_cast<int32_t>((90.0 - (y + 0.5) * height) * kMicro);
    set->points.push_back(p);
    set->countries.push_back(code);
  }
  // Added only now that its records are complete, because push_back stores a copy.
  map.levels.push_back(level);
  std::vector<uint8_t> info, index;
  writer.build(&info, &index);
  adcode_fixture::ContainerSections sections;
  sections.tile = adcode_fixture::encodeTileMap(map);
  sections.region = std::string(info.begin(), info.end());
  sections.regionIndex = std::string(index.begin(), index.end());
  if (!adcode_fixture::writeFile(set->dir + "/" + adcode::kOverseasFileName,
                                 adcode_fixture::encodeContainer(sections))) {
    abort();
  }
  set->persistence = adcode::getDataPersistence(set->dir.c_str(), adcode::kFlagOverseas, 0);
  set->lookup = std::make_unique<veld::OverseasAdcode>(set->persistence.get());
  if (set->lookup->init() != 0) abort();
  return set;
}

void BM_OverseasAlternating(benchmark::State& state) {
  std::unique_ptr<OverseasSet> set = MakeOverseas(static_cast<int>(state.range(0)));
  size_t i = 0;
  for (auto _ : state) {
    // Steps through the countries in turn, 0, 1, 0, 1 for two of them, so consecutive questions
    // never concern the same country.
    const size_t k = i++ % set->points.size();
    veld::AdminCodeArray array;
    set->lookup->getAdmincodes(set->points[k], array);
    std::shared_ptr<const std::vector<veld::AdCityInfo>> cities =
        set->lookup->getCityInfoList(static_cast<int32_t>(set->countries[k]));
    benchmark::DoNotOptimize(cities);
  }
  // The look-up holds a raw pointer to the persistence and so goes first; the directory is removed
  // once both are gone.
  set->lookup.reset();
  set->persistence.reset();
  qtk::Path(set->dir).RemoveAll();
}

constexpr int kRepetitions = 3;
// Two countries fit the city list cache and five do not. PrintSummary finds these runs by the
// texts "2" and "5", so change both places together.
BENCHMARK(BM_OverseasAlternating)->Arg(2)->Arg(5)->Repetitions(benchsmoke::Repeats(kRepetitions));
BENCHMARK(BM_AdcodeCold)->Unit(benchmark::kMillisecond)->Repetitions(benchsmoke::Repeats(kRepetitions));
BENCHMARK(BM_AdcodeWarm)->Unit(benchmark::kMillisecond)->Repetitions(benchsmoke::Repeats(kRepetitions));
BENCHMARK(BM_BoostRtreeWithin)->Unit(benchmark::kMillisecond)->Repetitions(benchsmoke::Repeats(kRepetitions));

class AdcodeRatioReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const benchsummary::RunFigures* warm = Find("BM_AdcodeWarm");
    const benchsummary::RunFigures* cold = Find("BM_AdcodeCold");
    const benchsummary::RunFigures* boost = Find("BM_BoostRtreeWithin");
    // Find gives null for a benchmark that did not run, for instance under a filter. Without the
    // warm or the Boost figures nothing is printed, the overseas lines included.
    if (warm == nullptr || boost == nullptr || boost->cpu_time <= 0) return;
    // Both times cover one pass over the same points, so lower is better: 30 ms against Boost's 20
    // ms prints 1.50x and "met", and exactly 2.0 still meets the goal.
    const double ratio = warm->cpu_time / boost->cpu_time;
    char line[200];
    snprintf(line, sizeof(line), "getAdmincodes warm at %.2fx Boost rtree + covered_by (goal <= %.1fx) %s\n", ratio,
             kWarmGoal, ratio <= kWarmGoal ? "met" : "MISSED");
    out << line;
    if (cold != nullptr) {
      snprintf(line, sizeof(line), "getAdmincodes cold at %.2fx Boost\n", cold->cpu_time / boost->cpu_time);
      out << line;
    }
    for (const char* countries : {"2", "5"}) {
      const benchsummary::RunFigures* alternating = Find("BM_OverseasAlternating", countries);
      if (alternating == nullptr) continue;
      snprintf(line, sizeof(line), "overseas point and city list alternating over %s countries: %.0f ns\n", countries,
               alternating->cpu_time);
      out << line;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  AdcodeRatioReporter reporter;
  const int status = benchsummary::RunBenchmarks(argc, argv, reporter);
  // Runs after the last benchmark, because every look-up opened by the cold and warm ones reads
  // from this directory.
  qtk::Path(Shared().dir).RemoveAll();
  return status;
}
