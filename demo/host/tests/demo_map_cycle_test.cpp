// A map destroyed and made again 50 times while another draws leaves
// nothing behind: mapdemo (the C++ host) runs two maps, then cycles the
// second (--cycle) and prints the process's threads, file descriptors, EGL
// contexts and surfaces, GL objects, resident memory and the heap in use
// before the first cycle and after each. They return to their count before
// after every cycle, resident memory after the last cycle is within 25 MiB
// of after the first, and the heap does not grow from cycle to cycle once
// the caches that fill on first use are full. The map held threads, GL
// objects and a context of its own while it lived, its context in the one
// share group of the process's maps.
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>

#include <map>
#include <sstream>
#include <string>

#include "demo/host/tests/demo_run_support.h"
#include "qtk/tests/temp_dir.h"

namespace {

constexpr int kCycles = 50;
constexpr char kCyclesText[] = "50";
// Resident memory bounds only a gross leak (a surface or a frame's worth of
// GL storage a cycle): under the address sanitizer it climbs 100 to 300 KiB
// a cycle with the heap flat (below), in the sanitizer's own pages and books,
// so a bound of 5 MiB over 49 cycles held only when the first cycle happened
// to read high and failed now and then on a loaded machine.
constexpr int64_t kResidentSlackKb = 25 * 1024;
// Heap growth from a steady cycle to the last: a map that left 50 KiB
// behind would add 2000 KiB over these 40 cycles. Resident memory cannot
// show so small a leak: the address sanitizer's allocator keeps the pages
// of freed blocks and its books of every allocation's stack grow with the
// driver's code made anew for each context, some 100 to 200 KiB a cycle.
constexpr int kSteadyCycle = 10;
constexpr int64_t kHeapSlackKb = 1024;

struct CycleCensus {
  int64_t threads = -1;
  int64_t fds = -1;
  int64_t gl = -1;
  int64_t contexts = -1;
  int64_t surfaces = -1;
  int64_t residentKb = -1;
  int64_t heapKb = -1;
  int64_t groups = -1;
  bool SameHandles(const CycleCensus& o) const {
    return threads == o.threads && fds == o.fds && gl == o.gl && contexts == o.contexts && surfaces == o.surfaces;
  }
};

// "threads T fds F gl G egl contexts C surfaces S resident R KiB heap H KiB
// groups N"
bool ParseCensus(const std::string& text, CycleCensus* out) {
  std::istringstream in(text);
  std::string w[6];
  return static_cast<bool>(in >> w[0] >> out->threads >> w[1] >> out->fds >> w[2] >> out->gl >> w[3] >> w[4] >>
                           out->contexts >> w[5] >> out->surfaces) &&
         static_cast<bool>(in >> w[0] >> out->residentKb >> w[1]) && w[0] == "resident" &&
         static_cast<bool>(in >> w[2] >> out->heapKb) && w[2] == "heap" && static_cast<bool>(in >> w[3] >> w[4]) &&
         static_cast<bool>(in >> out->groups) && w[4] == "groups";
}

std::string Show(const CycleCensus& c) {
  std::ostringstream text;
  text << "threads " << c.threads << " fds " << c.fds << " gl " << c.gl << " contexts " << c.contexts << " surfaces "
       << c.surfaces << " resident " << c.residentKb << " KiB heap " << c.heapKb << " KiB groups " << c.groups;
  return text.str();
}

TEST(DemoMapCycleTest, AMapMadeAndDestroyedFiftyTimesWhileAnotherDrawsLeavesNothingBehind) {
  qtk_test::TempDir dir("demo-map-cycle");
  const std::string out = dir / "out";
  // Freed memory is given back at once (no quarantine of the address
  // sanitizer), so that resident memory shows what the maps keep.
  const char* asan = getenv("ASAN_OPTIONS");
  const std::string asanOptions = std::string(asan != nullptr ? asan : "") + ":quarantine_size_mb=0";
  const int rc = demo_run::RunDemo(
      out, {"--maps", "2", "--width", "256", "--height", "256", "--timeout", "240", "--cycle", kCyclesText},
      {{"ASAN_OPTIONS", asanOptions}});
  const std::string run = demo_run::RunOutput(out);
  ASSERT_EQ(0, rc) << run;
  std::map<int, CycleCensus> cycles;
  CycleCensus living;
  std::istringstream lines(run);
  std::string line;
  const std::string prefix = "mapdemo: cycle ";
  while (std::getline(lines, line)) {
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    const size_t colon = line.find(": ", prefix.size());
    if (colon == std::string::npos) continue;
    CycleCensus census;
    if (!ParseCensus(line.substr(colon + 2), &census)) continue;
    if (line.find(" with map ") != std::string::npos) {
      living = census;
    } else {
      cycles[atoi(line.c_str() + prefix.size())] = census;
    }
  }
  ASSERT_EQ(static_cast<size_t>(kCycles + 1), cycles.size()) << run;
  const CycleCensus& before = cycles[0];
  // The cycled map had threads, GL objects and a context of its own.
  EXPECT_GT(living.threads, before.threads) << Show(living);
  EXPECT_GT(living.gl, before.gl) << Show(living);
  EXPECT_GT(living.contexts, before.contexts) << Show(living);
  // The maps of the process share one context group: the cycled map's
  // context joined the group of the map that draws on.
  EXPECT_EQ(living.groups, before.groups) << Show(living);
  EXPECT_EQ(before.groups, 1) << Show(before);
  for (const auto& entry : cycles) {
    EXPECT_TRUE(entry.second.SameHandles(before))
        << "after cycle " << entry.first << ": " << Show(entry.second) << "; before: " << Show(before);
  }
  const int64_t grown = cycles[kCycles].residentKb - cycles[1].residentKb;
  EXPECT_LE(grown, kResidentSlackKb) << "resident after the first cycle " << cycles[1].residentKb
                                     << " KiB, after the last " << cycles[kCycles].residentKb << " KiB";
  std::ostringstream heaps;
  for (const auto& entry : cycles) heaps << " " << entry.second.heapKb;
  EXPECT_GT(cycles[kSteadyCycle].heapKb, 0) << heaps.str();
  EXPECT_LE(cycles[kCycles].heapKb - cycles[kSteadyCycle].heapKb, kHeapSlackKb)
      << "heap in use (KiB) after each cycle:" << heaps.str();
}

}  // namespace
