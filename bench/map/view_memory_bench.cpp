// What a map costs in memory as the demo host runs it: the fixture city's
// tile server on loopback, the demo's day configuration (the lit tables,
// the sun's shadow, ambient occlusion, the fog plane), maps of 1080x1920 at the
// demo's camera, each on a render device and window of its own and drawn
// from this one thread. Maps are added one after the other; once every map
// has all its visible tiles on the GPU and its lighting in a drawn frame,
// the process's peak RSS is taken for 1, then 2, then 4 maps (the peak only
// grows, and every map lives until the end, so each figure is the peak of
// that many maps). The cost of an extra map is the growth from one map to
// four over three. Then map 0's own table: everything it holds, its GPU
// textures and the pipeline's share of them.
//
// Beside each peak the process's resident memory now, anonymous and mapped
// files (from /proc/self/smaps), with what malloc hands out (the engine's
// heap and the GL driver's, which keeps a software rasteriser's textures,
// surfaces and linked programs there; bytes handed out, touched or not) and
// the thread count; then the growth of each from one map to the most, over
// the extra maps.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdint.h>
#include <stdio.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_smoke.h"
#include "bench/demo_day_host.h"
#include "demo/host/demo_effects.h"
#include "demo/host/demo_host.h"
#include "devkit/fixture/fixture_city_lonlat.h"
#include "qtk/tests/temp_dir.h"
#include "render/base/memory_table.h"

namespace {

using namespace demo_host;  // NOLINT: the benchmark is the library's host

const int kMemWidth = benchsmoke::Pick(1080, benchsmoke::kSmokeSide);
const int kMemHeight = benchsmoke::Pick(1920, benchsmoke::kSmokeSide);
constexpr float kMemZoom = 16.0f;
constexpr float kMemPitch = 50.0f;
// The map counts whose peak is printed; the smoke run stops at two.
const int kMemMapCounts[] = {1, 2, 4};
const int kMemMostMaps = benchsmoke::Pick(4, 2);
constexpr auto kMemBound = std::chrono::seconds(120);
// Frames drawn after every map is ready: the targets made anew at the
// lighting's first frames are in use.
const int kMemSettleFrames = benchsmoke::Pick(5, 1);
constexpr double kMemMiB = 1024.0 * 1024.0;
// The demo's default fog: the fog plane veiling the horizon.
constexpr int32_t kMemFogPlane = 2;

benchdemo::DayHost& Host() { return benchdemo::DayHostOnce("view-memory-bench"); }

bool AddMap(std::vector<std::unique_ptr<DemoMap>>* maps) {
  auto map = std::make_unique<DemoMap>();
  map->index = static_cast<int>(maps->size());
  DemoSurfaceSize size;
  size.width = kMemWidth;
  size.height = kMemHeight;
  if (!DemoCreateMap(map.get(), size) || map->deviceId == -1) {
    maps->push_back(std::move(map));
    return false;
  }
  DemoRenderFrame(map.get());
  DemoSetFogType(map.get(), kMemFogPlane);
  const bmd::LonLatAnchor centre = bmd::CityLonLatAnchor();
  const bool placed = DemoSetCamera(map.get(), DemoCamera{centre.lon, centre.lat, kMemZoom, kMemPitch, 0.0f});
  maps->push_back(std::move(map));
  return placed;
}

// Draws every map until each has its visible tiles on the GPU and its day
// lighting in a frame, then the settle frames; false when the bound passed.
bool DrawUntilReady(const std::vector<std::unique_ptr<DemoMap>>& maps) {
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < kMemBound) {
    bool all = true;
    for (const std::unique_ptr<DemoMap>& map : maps) {
      DemoRenderFrame(map.get());
      const bool lit = DemoStartDayLighting(map.get()) && map->effects->AppliedFrames() > 0;
      const DemoVisible visible = DemoCountVisible(map.get());
      all = all && lit && visible.visible > 0 && visible.ready == visible.visible;
    }
    if (all) {
      for (int i = 0; i < kMemSettleFrames; ++i) {
        for (const std::unique_ptr<DemoMap>& map : maps) DemoRenderFrame(map.get());
      }
      return true;
    }
  }
  return false;
}

// The process's memory now, in KiB.
struct ProcessMemory {
  double rss = 0.0;
  double anonymous = 0.0;
  double files = 0.0;
  double malloc_used = 0.0;
  double threads = 0.0;
};

ProcessMemory ReadProcessMemory() {
  ProcessMemory out;
  FILE* smaps = fopen("/proc/self/smaps", "r");
  if (smaps == nullptr) return out;
  char line[512];
  bool file = false;
  while (fgets(line, sizeof line, smaps) != nullptr) {
    unsigned long start = 0;
    unsigned long end = 0;
    char perms[8] = {};
    if (sscanf(line, "%lx-%lx %7s", &start, &end, perms) == 3) {
      // A mapping's header, "start-end perms offset dev inode [path]": a
      // mapped file has a path that is not a bracketed name.
      int field = 0;
      file = false;
      for (const char* c = line; *c != '\0' && *c != '\n'; ++c) {
        if (*c == ' ' && c[1] != ' ' && ++field == 5) {
          file = c[1] != '\n' && c[1] != '\0' && c[1] != '[';
          break;
        }
      }
      continue;
    }
    unsigned long kb = 0;
    if (sscanf(line, "Rss: %lu kB", &kb) != 1) continue;
    out.rss += static_cast<double>(kb);
    (file ? out.files : out.anonymous) += static_cast<double>(kb);
  }
  fclose(smaps);
  const struct mallinfo2 info = mallinfo2();
  out.malloc_used = static_cast<double>(info.uordblks + info.hblkhd) / 1024.0;
  FILE* status = fopen("/proc/self/status", "r");
  if (status != nullptr) {
    int threads = 0;
    while (fgets(line, sizeof line, status) != nullptr) {
      if (sscanf(line, "Threads: %d", &threads) == 1) break;
    }
    out.threads = threads;
    fclose(status);
  }
  return out;
}

void PrintProcessMemory(const char* what, const ProcessMemory& m) {
  printf("view memory, %s: rss %.1f MiB (anonymous %.1f, files %.1f), malloc in use %.1f MiB, threads %.1f\n", what,
         m.rss / 1024.0, m.anonymous / 1024.0, m.files / 1024.0, m.malloc_used / 1024.0, m.threads);
}

double RowMiB(const vitrel::MemoryTable& table, const char* name) {
  const vitrel::MemoryRow* row = table.Find(name);
  return row != nullptr ? static_cast<double>(row->bytes) / kMemMiB : 0.0;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!Host().ok) {
    fprintf(stderr, "view_memory_bench: the host did not start\n");
    return 1;
  }
  std::vector<std::unique_ptr<DemoMap>> maps;
  double peak_one = 0.0;
  double peak_most = 0.0;
  ProcessMemory now_one;
  ProcessMemory now_most;
  int rc = 0;
  for (const int count : kMemMapCounts) {
    if (count > kMemMostMaps) break;
    while (static_cast<int>(maps.size()) < count) {
      if (!AddMap(&maps)) {
        fprintf(stderr, "view_memory_bench: map %zu was not created\n", maps.size() - 1);
        rc = 1;
        break;
      }
    }
    if (rc != 0) break;
    if (!DrawUntilReady(maps)) {
      fprintf(stderr, "view_memory_bench: %d map(s) did not complete in time\n", count);
      rc = 1;
      break;
    }
    const double peak = static_cast<double>(DemoPeakRssKb()) / 1024.0;
    printf("view memory, %d map(s) at %dx%d: peak RSS %.1f MiB\n", count, kMemWidth, kMemHeight, peak);
    const ProcessMemory now = ReadProcessMemory();
    const std::string what = std::to_string(count) + " map(s) now";
    PrintProcessMemory(what.c_str(), now);
    if (count == 1) {
      peak_one = peak;
      now_one = now;
    }
    peak_most = peak;
    now_most = now;
  }
  if (rc == 0) {
    printf("view memory per extra map: %.1f MiB (peak of %zu maps less the peak of one, over %zu)\n",
           (peak_most - peak_one) / static_cast<double>(maps.size() - 1), maps.size(), maps.size() - 1);
    const double extra_maps = static_cast<double>(maps.size() - 1);
    ProcessMemory extra;
    extra.rss = (now_most.rss - now_one.rss) / extra_maps;
    extra.anonymous = (now_most.anonymous - now_one.anonymous) / extra_maps;
    extra.files = (now_most.files - now_one.files) / extra_maps;
    extra.malloc_used = (now_most.malloc_used - now_one.malloc_used) / extra_maps;
    extra.threads = (now_most.threads - now_one.threads) / extra_maps;
    PrintProcessMemory("growth per extra map", extra);
    vitrel::MemoryTable table;
    if (DemoCollectMemory(maps[0].get(), &table)) {
      printf(
          "view memory, one map's table: total %.2f MiB, gpu textures %.2f MiB, pipeline textures %.2f MiB, "
          "surface %.2f MiB\n",
          static_cast<double>(table.Total()) / kMemMiB, RowMiB(table, "gpu textures"),
          RowMiB(table, "gpu textures of pipeline"),
          RowMiB(table, "surface colour") + RowMiB(table, "surface depth-stencil"));
      DemoPrintMemory(stdout, 0, table);
    } else {
      fprintf(stderr, "view_memory_bench: map 0 has no render device\n");
      rc = 1;
    }
    // The last map's own table: map 0's render system made the targets the
    // maps of its share group take turns on, so the last map's shows what an
    // extra map adds.
    vitrel::MemoryTable last;
    const int last_index = static_cast<int>(maps.size()) - 1;
    if (DemoCollectMemory(maps.back().get(), &last)) {
      printf(
          "view memory, map %d's table: total %.2f MiB, gpu textures %.2f MiB, pipeline textures %.2f MiB, "
          "surface %.2f MiB\n",
          last_index, static_cast<double>(last.Total()) / kMemMiB, RowMiB(last, "gpu textures"),
          RowMiB(last, "gpu textures of pipeline"),
          RowMiB(last, "surface colour") + RowMiB(last, "surface depth-stencil"));
      DemoPrintMemory(stdout, last_index, last);
    } else {
      fprintf(stderr, "view_memory_bench: map %d has no render device\n", last_index);
      rc = 1;
    }
  }
  DemoDestroyMaps(&maps);
  return rc;
}
