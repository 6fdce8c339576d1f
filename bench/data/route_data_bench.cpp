// Route data of about 1 MB through the route parsers, each against a
// reference doing the same reading without the parser:
//  - JSON: the parser against RapidJSON reading the same arrays (points,
//    statuses, speeds) into vectors plus the same point distances and the
//    same speed colours (smoothing, bands, blending) the parser makes (the
//    goal), and against the reading alone;
//  - binary: the parser against zlib's crc32 over the checked bytes plus
//    the same point conversion and distances;
//  - record: the parser against copying the record's vectors plus the same
//    point conversion (the goal: a record's points are converted to world
//    coordinates and distances by every parse, as the binary route's are),
//    and against the copy alone; the conversion alone is timed too, to show
//    its share of the parse.
// After the table: each ratio with its goal, and the peak heap a parse
// takes beyond its input (one parse, counted by the replaced operator new).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <math.h>
#include <rapidjson/document.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "overlay/route/map_route_overlay_binary_parser.h"
#include "overlay/route/map_route_overlay_custom_parser.h"
#include "overlay/route/map_route_overlay_data.h"
#include "overlay/route/map_route_overlay_json_parser.h"
#include "overlay/route/route_data_constants.h"
#include "overlay/route/route_parser_support.h"

namespace {

// Bytes held now through the operator new below. Each block counts with its malloc_usable_size on
// both sides, so a delete takes off exactly what its new added; memory that C code takes straight
// from malloc does not show. The counter is atomic since any thread may allocate, and its constant
// initial value makes it ready for allocations made while other statics are still being
// constructed.
std::atomic<int64_t> g_liveBytes{0};
// High-water mark of g_liveBytes. PeakParseMiB sets it back to the live count before a parse;
// otherwise it only rises.
std::atomic<int64_t> g_peakBytes{0};

// Counts a fresh block and raises the peak if needed. fetch_add returns the total before the
// addition, so the block's size is added once more: 100 bytes live and a block of 32 give live =
// 132.
void NoteAlloc(void* p) {
  if (p == nullptr) return;
  const int64_t live =
      g_liveBytes.fetch_add(static_cast<int64_t>(malloc_usable_size(p))) + static_cast<int64_t>(malloc_usable_size(p));
  // A failed exchange reloads peak with the value another thread stored. The loop therefore ends
  // either with live written or with a peak that is already as high, and a higher peak is never
  // overwritten by a lower one.
  int64_t peak = g_peakBytes.load();
  while (live > peak && !g_peakBytes.compare_exchange_weak(peak, live)) {
  }
}

}  // namespace

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
// A request for zero bytes becomes one byte, because malloc(0) may return null and that would be
// taken for exhausted memory. The throw comes before NoteAlloc, so a failed request leaves the
// counters alone.
void* operator new(size_t size) {
  void* p = malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  NoteAlloc(p);
  return p;
}
// The array forms forward to the single ones, so that each block is counted once and in one place.
void* operator new[](size_t size) { return operator new(size); }
void operator delete(void* p) noexcept {
  // The size has to be read before free, since the block may not be inspected afterwards. Deleting
  // null is legal and changes nothing.
  if (p != nullptr) g_liveBytes.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)));
  free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
// The sized forms ignore the size they are given: it is the requested one, while the counter works
// with the usable size, which can be larger.
void operator delete(void* p, size_t) noexcept { operator delete(p); }
void operator delete[](void* p, size_t) noexcept { operator delete(p); }

namespace {

// 110,000 points of 8 bytes and one flag byte each make 990,000 bytes; with the header, the counts
// and the status runs the buffer comes to 991,652.
constexpr size_t kBinaryPoints = 110000;
// Fewer points than in the binary route, since text is longer: a quoted pair with its comma takes
// 22 bytes, so the points alone fill about 880,000, and the speeds bring the text to about 1 MB.
constexpr size_t kJsonPoints = 40000;
constexpr size_t kRecordPoints = 110000;
// Length of the header and start of the point block. The header's last word, at bytes 32 to 35,
// holds the checksum, which covers everything from this offset to the end.
constexpr int32_t kBinaryPointOffset = 36;
// Divides both point counts evenly: a run spans 550 points in the binary route and the record, 200
// in the JSON text.
constexpr int kStatusRuns = 200;
constexpr int kRepetitions = 5;
// The goals are upper limits for the parser's CPU time divided by that of its reference with
// conversion.
constexpr double kJsonGoal = 2.5;
constexpr double kBinaryGoal = 1.3;
constexpr double kRecordGoal = 1.3;
constexpr double kMiB = 1024.0 * 1024.0;

// The remainder keeps the value between 419000000 and 422599999, well inside int32_t. It wraps
// once in 110,000 points, at i = 97298, which puts one long step into the route.
int32_t Lon(size_t i) { return 419000000 + static_cast<int32_t>(i * 37 % 3600000); }
int32_t Lat(size_t i) { return 143000000 + static_cast<int32_t>(i * 53 % 3600000); }

// Appends the low byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Overwrites four bytes in the same order as Put32. The vector does not grow, so at + 4 must not
// exceed its size.
void Set32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Built at the first call and kept for the whole run. The benchmarks fetch the reference ahead of
// their timed loop, so building it is not timed.
const std::vector<uint8_t>& BinaryRoute() {
  static const std::vector<uint8_t> buffer = [] {
    // The header starts as zeros and is filled in last, because the block offsets are known only
    // once the blocks have been appended. Words that are not set below stay zero.
    std::vector<uint8_t> b(kBinaryPointOffset, 0);
    Put32(b, kBinaryPoints);
    for (size_t i = 0; i < kBinaryPoints; ++i) {
      Put32(b, static_cast<uint32_t>(Lon(i)));
      Put32(b, static_cast<uint32_t>(Lat(i)));
    }
    const size_t statusAt = b.size();
    Put32(b, kStatusRuns);
    for (int r = 0; r < kStatusRuns; ++r) {
      Put32(b, static_cast<uint32_t>(r % 4));
      // Each run is a state and the index of its first point: run 3 is state 3 from point 1650,
      // and the last run starts at point 109450.
      Put32(b, static_cast<uint32_t>(r * (kBinaryPoints / kStatusRuns)));
    }
    const size_t flagAt = b.size();
    Put32(b, kBinaryPoints);
    // One flag byte for each point, so the count before it equals the point count.
    b.insert(b.end(), kBinaryPoints, 5);
    const size_t roadAt = b.size();
    // The road block is just a count of zero, so this route carries no road names.
    Put32(b, 0);
    // The header words do not follow the order of the blocks: the road offset is at 16 and the
    // flag offset at 24, though the flags come first in the buffer.
    Set32(b, 0, kBinaryPointOffset);
    Set32(b, 8, static_cast<uint32_t>(statusAt));
    Set32(b, 16, static_cast<uint32_t>(roadAt));
    Set32(b, 24, static_cast<uint32_t>(flagAt));
    // Needs all blocks in place, since it sums every byte after the header. The header itself is
    // outside the sum, so writing the offsets and this word does not change the result.
    Set32(b, kBinaryPointOffset - 4,
          static_cast<uint32_t>(
              crc32(0, b.data() + kBinaryPointOffset, static_cast<uInt>(b.size() - kBinaryPointOffset))));
    return b;
  }();
  return buffer;
}

// Builds the text once, like BinaryRoute. Consecutive points lie 7 and 5 units apart, so each step
// along the route is sqrt(74), about 8.6 units long.
const std::string& JsonRoute() {
  static const std::string text = [] {
    std::string s = "{\"updateType\":0,\"data\":{\"coordinateTypes\":\"p20\",\"point2ds\":[";
    for (size_t i = 0; i < kJsonPoints; ++i) {
      // The separator goes in front of every element but the first, which leaves no trailing
      // comma; JSON does not allow one.
      s += (i ? ",\"" : "\"") + std::to_string(220000000 + i * 7) + "," + std::to_string(101000000 + i * 5) + "\"";
    }
    s += "],\"trafficStatus\":[";
    for (int r = 0; r < kStatusRuns; ++r) {
      // A run is a quoted pair like the points: r = 3 gives "3,600", state 3 from point 600.
      s += (r ? ",\"" : "\"") + std::to_string(r % 4) + "," + std::to_string(r * (kJsonPoints / kStatusRuns)) + "\"";
    }
    s += "],\"pointSpeeds\":[";
    // Speeds are bare numbers, not strings. One value holds for 97 points and then rises by one,
    // from 0 up to 159 and round again, so smoothing and band colours have changes to work on
    // along the whole route.
    for (size_t i = 0; i < kJsonPoints; ++i) s += (i ? "," : "") + std::to_string(i / 97 % 160);
    return s + "]}}";
  }();
  return text;
}

// Uses the same Lon and Lat as the binary route, so both parsers convert the same 110,000 points.
const veld::MapRouteOverlayData& RecordRoute() {
  static const veld::MapRouteOverlayData record = [] {
    veld::MapRouteOverlayData d;
    for (size_t i = 0; i < kRecordPoints; ++i) {
      d.point2DVector.push_back({Lon(i), Lat(i)});
      d.point2DFlagVector.push_back(5);
    }
    for (int r = 0; r < kStatusRuns; ++r) {
      d.trafficStateVector.push_back({r % 4, static_cast<int32_t>(r * (kRecordPoints / kStatusRuns)), 0, 0});
    }
    // A single road entry, where the binary route has none.
    d.roadNameVector.push_back({"Main", 0, static_cast<int32_t>(kRecordPoints), 0, 0, 1000, 2});
    return d;
  }();
  return record;
}

// Size used for the throughput and for the input figure in the summary. Points and runs count with
// their element size, flags as one byte each; the road names are left out.
size_t RecordBytes(const veld::MapRouteOverlayData& d) {
  return d.point2DVector.size() * sizeof(d.point2DVector[0]) + d.point2DFlagVector.size() +
         d.trafficStateVector.size() * sizeof(d.trafficStateVector[0]);
}

// The same conversion the parsers do: world coordinates truncated, and
// distances from the stored previous point.
void ConvertPoints(const std::vector<veld::MapRouteOverlayPoint2D>& in, std::vector<int32_t>& xs,
                   std::vector<int32_t>& ys, std::vector<float>& dists) {
  // All three outputs get the input's length up front, because the loop writes by index and reads
  // back entry i - 1. Empty input leaves them empty.
  xs.resize(in.size());
  ys.resize(in.size());
  dists.resize(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    double x = 0.0, y = 0.0;
    veld::route_data::GeoToWorld(in[i].lon, in[i].lat, x, y);
    xs[i] = veld::route_data::TruncateCoordinate(x);
    ys[i] = veld::route_data::TruncateCoordinate(y);
    // The step runs from the previous point as stored, already truncated, to the present one
    // before truncation. With y whole and unchanged, a previous x of 10.7 is stored as 10, so
    // going to 13.5 adds 3.5 and not 2.8. The sum is formed in double and rounded to float at
    // every point.
    dists[i] = i == 0 ? 0.0f
                      : static_cast<float>(dists[i - 1] +
                                           sqrt((x - xs[i - 1]) * (x - xs[i - 1]) + (y - ys[i - 1]) * (y - ys[i - 1])));
  }
}

// The parser is created inside the loop, so every iteration pays for its construction, its
// allocations and its destruction, as a single parse would.
void BM_JsonParser(benchmark::State& state) {
  const std::string& text = JsonRoute();
  for (auto _ : state) {
    veld::CMapRouteOverLayJsonParser parser;
    if (!parser.ParseRoute(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()), 0.0f,
                           0.0f)) {
      // A refused route would time nothing but an early exit; the error replaces the figures, and
      // the return ends the run at once.
      state.SkipWithError("JSON route refused");
      return;
    }
    benchmark::DoNotOptimize(parser.GetPt2DColors());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// Reads the three arrays into plain vectors without deriving anything. It relies on the text from
// JsonRoute having every member, as nothing here checks the parse result.
void BM_JsonRapid(benchmark::State& state) {
  const std::string& text = JsonRoute();
  for (auto _ : state) {
    rapidjson::Document doc;
    doc.Parse(text.data(), text.size());
    // Refers into doc, as do the string pointers below, so all of them are valid only within this
    // iteration.
    const rapidjson::Value& data = doc["data"];
    std::vector<int32_t> xs, ys, states, speeds;
    for (const rapidjson::Value& p : data["point2ds"].GetArray()) {
      const char* s = p.GetString();
      const char* comma = strchr(s, ',');
      if (comma == nullptr) continue;
      // atoi stops at the first character that is no digit, here the comma, so the string need not
      // be split or copied.
      xs.push_back(atoi(s));
      ys.push_back(atoi(comma + 1));
    }
    for (const rapidjson::Value& t : data["trafficStatus"].GetArray()) {
      const char* s = t.GetString();
      const char* comma = strchr(s, ',');
      states.push_back(atoi(s));
      // States and start indexes alternate in one vector. A missing comma adds 0 as the start,
      // which keeps the pairs aligned, whereas a point without a comma is skipped altogether.
      states.push_back(comma ? atoi(comma + 1) : 0);
    }
    for (const rapidjson::Value& v : data["pointSpeeds"].GetArray()) speeds.push_back(v.GetInt());
    benchmark::DoNotOptimize(xs.data());
    benchmark::DoNotOptimize(speeds.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_BinaryParser(benchmark::State& state) {
  const std::vector<uint8_t>& b = BinaryRoute();
  for (auto _ : state) {
    veld::CMapRouteOverLayBinaryParser parser;
    if (!parser.ParseRoute(b.data(), static_cast<uint32_t>(b.size()), 0.0f, 0.0f)) {
      state.SkipWithError("binary route refused");
      return;
    }
    // The distances are handed to DoNotOptimize so that the parse counts as used.
    benchmark::DoNotOptimize(parser.GetPt2DDists());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * b.size()));
}

void BM_BinaryZlibAndConversion(benchmark::State& state) {
  const std::vector<uint8_t>& b = BinaryRoute();
  // Allocated once outside the loop: the timed part holds the copying of the points, not the
  // allocation of their buffer.
  std::vector<veld::MapRouteOverlayPoint2D> points(kBinaryPoints);
  for (auto _ : state) {
    // Sums the same range that BinaryRoute summed. The result is only kept alive, not compared
    // with the stored word.
    benchmark::DoNotOptimize(crc32(0, b.data() + kBinaryPointOffset, static_cast<uInt>(b.size() - kBinaryPointOffset)));
    // Starts 4 bytes into the block to pass the point count. The raw copy needs
    // MapRouteOverlayPoint2D to be two 32-bit values in the order lon, lat, and a little-endian
    // host, since the buffer is written low byte first.
    memcpy(points.data(), b.data() + kBinaryPointOffset + 4, kBinaryPoints * sizeof(points[0]));
    std::vector<int32_t> xs, ys;
    std::vector<float> dists;
    ConvertPoints(points, xs, ys, dists);
    benchmark::DoNotOptimize(dists.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * b.size()));
}

void BM_RecordParser(benchmark::State& state) {
  const veld::MapRouteOverlayData& d = RecordRoute();
  for (auto _ : state) {
    veld::CMapRouteOverLayCustomParser parser;
    if (!parser.ParseRecord(d, 0.0f, 0.0f)) {
      state.SkipWithError("record refused");
      return;
    }
    benchmark::DoNotOptimize(parser.GetPt2DDists());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * RecordBytes(d)));
}

void BM_RecordCopy(benchmark::State& state) {
  const veld::MapRouteOverlayData& d = RecordRoute();
  for (auto _ : state) {
    // Copies every vector of the record, the road names included.
    veld::MapRouteOverlayData copy = d;
    benchmark::DoNotOptimize(copy.point2DVector.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * RecordBytes(d)));
}

void BM_RecordCopyAndConversion(benchmark::State& state) {
  const veld::MapRouteOverlayData& d = RecordRoute();
  for (auto _ : state) {
    veld::MapRouteOverlayData copy = d;
    std::vector<int32_t> xs, ys;
    std::vector<float> dists;
    // Converts from the copy, so the copy is used and both parts of the reference are really done.
    ConvertPoints(copy.point2DVector, xs, ys, dists);
    benchmark::DoNotOptimize(dists.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * RecordBytes(d)));
}

// Works on the shared record without copying it. The summary sets this time against the whole
// parse to get the conversion's share.
void BM_RecordConversion(benchmark::State& state) {
  const veld::MapRouteOverlayData& d = RecordRoute();
  for (auto _ : state) {
    std::vector<int32_t> xs, ys;
    std::vector<float> dists;
    ConvertPoints(d.point2DVector, xs, ys, dists);
    benchmark::DoNotOptimize(dists.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * RecordBytes(d)));
}

// The reading above, then what the parser makes of the arrays: each point's
// distance along the route (the p20 coordinates taken as they are) and the
// per-point colours from the speeds (smoothed, mapped through the default
// bands, blended at each change), through the parser's own colour functions.
void BM_JsonRapidAndConversion(benchmark::State& state) {
  const std::string& text = JsonRoute();
  for (auto _ : state) {
    rapidjson::Document doc;
    doc.Parse(text.data(), text.size());
    const rapidjson::Value& data = doc["data"];
    std::vector<int32_t> xs, ys, states, speeds;
    std::vector<float> dists;
    double lastX = 0.0, lastY = 0.0;
    for (const rapidjson::Value& p : data["point2ds"].GetArray()) {
      const char* s = p.GetString();
      const char* comma = strchr(s, ',');
      if (comma == nullptr) continue;
      const double x = atoi(s);
      const double y = atoi(comma + 1);
      // Tests dists for emptiness, not an index, because entries without a comma are skipped.
      // Unlike ConvertPoints it measures from the previous point before truncation; atoi yields
      // whole numbers, so nothing is lost either way.
      dists.push_back(dists.empty() ? 0.0f
                                    : static_cast<float>(dists.back() +
                                                         sqrt((x - lastX) * (x - lastX) + (y - lastY) * (y - lastY))));
      xs.push_back(veld::route_data::TruncateCoordinate(x));
      ys.push_back(veld::route_data::TruncateCoordinate(y));
      lastX = x;
      lastY = y;
    }
    for (const rapidjson::Value& t : data["trafficStatus"].GetArray()) {
      const char* s = t.GetString();
      const char* comma = strchr(s, ',');
      states.push_back(atoi(s));
      states.push_back(comma ? atoi(comma + 1) : 0);
    }
    // Negative speeds are raised to 0 before smoothing, so they cannot pull down their neighbours.
    for (const rapidjson::Value& v : data["pointSpeeds"].GetArray()) speeds.push_back(std::max(v.GetInt(), 0));
    const std::vector<veld::speedColorParam> bands(std::begin(veld::route_data::kDefaultSpeedBands),
                                                   std::end(veld::route_data::kDefaultSpeedBands));
    const std::vector<double> smoothed = veld::gaussianFilter(speeds);
    std::vector<uint32_t> colors(smoothed.size());
    for (size_t i = 0; i < smoothed.size(); ++i) colors[i] = veld::speedBandColor(bands, smoothed[i]);
    // Changes the colours in place and blends where neighbours differ, so the band colour of every
    // point has to be set first.
    veld::colorGradient(colors);
    benchmark::DoNotOptimize(xs.data());
    benchmark::DoNotOptimize(dists.data());
    benchmark::DoNotOptimize(colors.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// The summary prints these times with "ms" behind them, so the unit has to stay milliseconds. With
// ReportAggregatesOnly the table shows the statistics over the repetitions, not each one.
BENCHMARK(BM_JsonParser)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_JsonRapid)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_JsonRapidAndConversion)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_BinaryParser)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_BinaryZlibAndConversion)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_RecordParser)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_RecordCopy)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_RecordCopyAndConversion)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_RecordConversion)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);

// Peak heap of one parse beyond what was live before it, in MiB.
template <typename Parse>
double PeakParseMiB(Parse parse) {
  // Setting the peak to the present live count makes that the zero line: 5 MiB live before and a
  // top of 8 MiB give 3. The result cannot be negative, because the peak only rises from there.
  // Allocations by other threads during the parse would be counted as well.
  const int64_t before = g_liveBytes.load();
  g_peakBytes.store(before);
  parse();
  return static_cast<double>(g_peakBytes.load() - before) / kMiB;
}

struct PeakFigures {
  double json = 0, binary = 0, record = 0;
  double jsonInput = 0, binaryInput = 0, recordInput = 0;
};
// Filled by MeasurePeaks and read by PrintSummary, which prints zeros if the measuring has not run
// before it.
PeakFigures g_peaks;

void MeasurePeaks() {
  // The inputs are fetched before any measuring. Were one built inside a measured call, its own
  // megabyte would count towards that parse's peak.
  const std::string& text = JsonRoute();
  const std::vector<uint8_t>& b = BinaryRoute();
  const veld::MapRouteOverlayData& d = RecordRoute();
  g_peaks.jsonInput = text.size() / kMiB;
  g_peaks.binaryInput = b.size() / kMiB;
  g_peaks.recordInput = RecordBytes(d) / kMiB;
  // The parser lives inside the lambda, so its construction is measured too. It is gone when the
  // call returns, but the peak keeps the highest point reached.
  g_peaks.json = PeakParseMiB([&] {
    veld::CMapRouteOverLayJsonParser parser;
    parser.ParseRoute(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()), 0.0f, 0.0f);
  });
  g_peaks.binary = PeakParseMiB([&] {
    veld::CMapRouteOverLayBinaryParser parser;
    parser.ParseRoute(b.data(), static_cast<uint32_t>(b.size()), 0.0f, 0.0f);
  });
  g_peaks.record = PeakParseMiB([&] {
    veld::CMapRouteOverLayCustomParser parser;
    parser.ParseRecord(d, 0.0f, 0.0f);
  });
}

class RouteDataReporter : public benchsummary::SummaryReporter {
 protected:
  void Ratio(std::ostream& out, const char* label, const char* ours, const char* reference, double goal) const {
    const benchsummary::RunFigures* a = Find(ours);
    const benchsummary::RunFigures* r = Find(reference);
    // Prints nothing when either benchmark has no figures, for instance because a filter left it
    // out, or when the reference time would make the division meaningless.
    if (a == nullptr || r == nullptr || r->cpu_time <= 0) return;
    const double ratio = a->cpu_time / r->cpu_time;
    char line[200];
    // A goal of 0 marks a line for information only, without a verdict. With a goal, 6 ms against
    // 4 ms gives 1.50x, which misses 1.3. The unrounded ratio decides, so 1.304 prints as 1.30x
    // and still misses.
    if (goal > 0) {
      snprintf(line, sizeof line, "%s: %.2f ms, %.2fx the time of %s (goal <= %.1fx) %s\n", label, a->cpu_time, ratio,
               reference, goal, ratio <= goal ? "met" : "MISSED");
    } else {
      snprintf(line, sizeof line, "%s: %.2f ms, %.2fx the time of %s\n", label, a->cpu_time, ratio, reference);
    }
    out << line;
  }
  void PrintSummary(std::ostream& out) const override {
    Ratio(out, "route json 1 MB", "BM_JsonParser", "BM_JsonRapid", 0);
    Ratio(out, "route json 1 MB with conversion", "BM_JsonParser", "BM_JsonRapidAndConversion", kJsonGoal);
    Ratio(out, "route binary 1 MB", "BM_BinaryParser", "BM_BinaryZlibAndConversion", kBinaryGoal);
    Ratio(out, "route record 1 MB", "BM_RecordParser", "BM_RecordCopy", 0);
    Ratio(out, "route record 1 MB with conversion", "BM_RecordParser", "BM_RecordCopyAndConversion", kRecordGoal);
    // Here the parser is the reference, so the ratio is the conversion's part of the parse: 0.60x
    // would mean 60 percent.
    Ratio(out, "route record 1 MB conversion alone", "BM_RecordConversion", "BM_RecordParser", 0);
    char line[240];
    // Does not depend on Find, so the heap line appears whichever benchmarks ran.
    snprintf(line, sizeof line,
             "route peak heap: json %.2f MiB (input %.2f), binary %.2f MiB (input %.2f), record %.2f MiB (input "
             "%.2f)\n",
             g_peaks.json, g_peaks.jsonInput, g_peaks.binary, g_peaks.binaryInput, g_peaks.record, g_peaks.recordInput);
    out << line;
  }
};

}  // namespace

int main(int argc, char** argv) {
  RouteDataReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter, MeasurePeaks);
}
