// Buildings giving way, timed: a building chapter block of 2,000 buildings
// read by the chapter parser (buildings per second), and the per-building
// tests of one collision pass over 5,000 building boxes against 50
// collision shapes and the camera-ray triangles of a 20-point route (ray
// mode 1). After the table: buildings per second and the pass time against
// its goal of 1 ms.
#include <benchmark/benchmark.h>
#include <stdint.h>
#include <stdio.h>

#include <ostream>
#include <string>
#include <vector>

#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "map_base/buildings/chapter/building_chapter_parser.h"
#include "map_base/common/base_collision_filter.h"
#include "qtk/geo_converter.h"
#include "qtk/grid_key.h"

namespace {

constexpr int kChapterBuildings = 2000;
constexpr int kPassBuildings = 5000;
constexpr int kPassShapes = 50;
constexpr int kRoutePoints = 20;
constexpr double kPassGoalMicros = 1000.0;
constexpr int kRepetitions = 5;

// Appends v seven bits at a time, lowest group first, with the top bit set on every byte except
// the last. 2000 becomes 0xD0 0x0F: the low seven bits are 0x50 plus the continuation bit, and
// 2000 >> 7 is 15. The loop tests at the end so that zero still writes one byte.
void Var(std::vector<uint8_t>* out, uint32_t v) {
  do {
    uint8_t byte = v & 0x7F;
    v >>= 7;
    if (v != 0) byte |= 0x80;
    out->push_back(byte);
  } while (v != 0);
}

// Writes the lowest byte first at a fixed width, so 77 in four bytes is 4D 00 00 00. The width
// must not exceed 8, since a shift by 64 bits is undefined.
void Le(std::vector<uint8_t>* out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Most significant bit first; the section ends on a whole byte.
class BitSection {
 public:
  void Put(uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) bits_.push_back(((value >> i) & 1) != 0);
  }
  // Packs the collected bits and fills the last byte with zeros on the right; 33 bits give five
  // bytes with seven bits of padding. The bits are then cleared, so the same object can start the
  // next section. With no bits it writes nothing.
  void End(std::vector<uint8_t>* out) {
    for (size_t i = 0; i < bits_.size(); i += 8) {
      uint8_t byte = 0;
      for (size_t j = 0; j < 8; ++j) byte = static_cast<uint8_t>((byte << 1) | (i + j < bits_.size() && bits_[i + j]));
      out->push_back(byte);
    }
    bits_.clear();
  }

 private:
  std::vector<bool> bits_;
};

// 2,000 buildings on one square footprint, each with two part blocks.
std::vector<uint8_t> ChapterBlock() {
  std::vector<uint8_t> b;
  b.push_back(8);
  Var(&b, 1);
  Var(&b, 1);
  Var(&b, 4);
  BitSection bits;
  bits.Put(10, 8);
  bits.Put(10, 8);
  bits.Put(0, 1);
  bits.Put(1, 1);
  bits.Put(5, 5);
  bits.End(&b);
  // Three steps are enough for the four corners of a square of side 10; the edge back to the start
  // is not written.
  const int32_t deltas[3][2] = {{10, 0}, {0, 10}, {-10, 0}};
  for (const auto& d : deltas) {
    // Masking keeps the low five bits of the two's complement value, so -10 is stored as 22
    // (10110). Five bits hold -16 to 15, which limits how large a step can be.
    bits.Put(static_cast<uint32_t>(d[0]) & 31, 5);
    bits.Put(static_cast<uint32_t>(d[1]) & 31, 5);
    bits.Put(0, 1);
  }
  bits.End(&b);
  b.push_back(0);
  Var(&b, 1);
  Le(&b, 77, 4);
  Var(&b, kChapterBuildings);
  for (int i = 0; i < kChapterBuildings; ++i) {
    // The part is assembled on its own because its byte length has to be written ahead of it. Both
    // lengths come first, then both copies. A part takes 11 bytes and a whole building 36.
    std::vector<uint8_t> part;
    part.push_back(1);
    for (uint32_t v : {0u, 0u, 0u, 3u, 4u}) Var(&part, v);
    Le(&part, 7, 2);
    Var(&part, 0);
    Var(&part, 12);
    part.push_back(0x05);
    Le(&b, 1000 + i, 8);
    Var(&b, 0);
    Var(&b, 30);
    Le(&b, 2, 2);
    Var(&b, static_cast<uint32_t>(part.size()));
    Var(&b, static_cast<uint32_t>(part.size()));
    b.insert(b.end(), part.begin(), part.end());
    b.insert(b.end(), part.begin(), part.end());
  }
  return b;
}

void BM_ChapterParse(benchmark::State& state) {
  const std::vector<uint8_t> block = ChapterBlock();
  maco::BuildingChapterContext context;
  context.level = 15;
  context.grid_key = qtk::MakeGridKey(15, 27000, 5000);
  context.west = 116.0;
  context.east = 116.01;
  context.south = 39.9;
  context.north = 39.91;
  // Returns the same style for every building, so none is turned away for lack of one.
  context.style = [](int32_t, uint32_t, const maco::BuildingFeatureAttrs*) {
    maco::BuildingChapterStyle style;
    style.part_switch = true;
    style.style_value = 1;
    return std::optional<maco::BuildingChapterStyle>(style);
  };
  int64_t emitted = 0;
  context.emit = [&emitted](const maco::BuildingChapterBuilding&) {
    ++emitted;
    return true;
  };
  for (auto _ : state) {
    // A new parser for each iteration keeps state from carrying over; its construction is part of
    // the measured time.
    maco::BuildingChapterParser parser(context);
    benchmark::DoNotOptimize(parser.Parse(block.data(), static_cast<uint32_t>(block.size())));
  }
  // emitted runs across all iterations, so it is compared with iterations times 2,000. Without
  // this check, a parse that gave up early would show up as a very good rate.
  if (emitted != static_cast<int64_t>(state.iterations()) * kChapterBuildings) state.SkipWithError("buildings lost");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kChapterBuildings);
}

// Stands in for a filter attached to a live scene: the base gets a null pointer, and the eye
// position comes from the field below. That field must be set before the ray tests run.
class PassFilter : public maco::BaseCollisionFilter {
 public:
  PassFilter() : BaseCollisionFilter(nullptr) {}
  bool DoCollision(vitrel::VisitorParameter*) override { return true; }
  vitrel::Vector3d eye;

 protected:
  bool GetEyePosition(vitrel::Vector3d* out) override {
    *out = eye;
    return true;
  }
};

void BM_CollisionPass(benchmark::State& state) {
  PassFilter filter;
  double ox = 0, oy = 0, oz = 0;
  veld::LonLatToP20(116.40, 39.90, 0, 20, ox, oy, oz);
  filter.eye = vitrel::Vector3d(ox + 3000, oy - 6000, 4000);
  // 50 shapes scattered over the area, 5,000 buildings in a grid.
  for (int s = 0; s < kPassShapes; ++s) {
    // Ten columns and five rows: shape 23 is column 3, row 2, at +2100 and +2800. The spacing is
    // ten times that of the building grid, so each shape shares its lower corner with a building
    // and overlaps that building's box.
    const double x = ox + (s % 10) * 700.0;
    const double y = oy + (s / 10) * 1400.0;
    uint32_t id = 0;
    filter.AddCollisionBox(vitrel::AABBox3d({x, y, 0}, {x + 40, y + 40, 50}), nullptr, &id, 150.0f);
  }
  std::vector<vitrel::Vector3d> route;
  for (int i = 0; i < kRoutePoints; ++i) route.push_back({116.40 + i * 0.0005, 39.90 + i * 0.0002, 0});
  filter.SetCameraRayPoints(route, maco::kCameraRaySegments);
  std::vector<vitrel::AABBox3d> boxes;
  for (int i = 0; i < kPassBuildings; ++i) {
    const double x = ox + (i % 100) * 70.0;
    const double y = oy + (i / 100) * 140.0;
    // Heights cycle through seven values from 100 to 340, so neighbouring boxes meet the rays at
    // different heights.
    boxes.emplace_back(vitrel::Vector3d{x, y, 0}, vitrel::Vector3d{x + 30, y + 30, 100.0 + (i % 7) * 40.0});
  }
  // In x and y the first box's minimum and the last box's maximum bound the whole grid, 6960 by
  // 6890, and every shape lies within that.
  vitrel::AABBox3d area(boxes.front().minimum, boxes.back().maximum);
  for (auto _ : state) {
    // As a pass does per tile: the shapes collected, then flattened once.
    maco::CollisionShapeSet set;
    filter.CollectCollisionShapes(&set, area);
    // The plain pointers borrow from set, which stays alive to the end of the iteration.
    std::vector<const maco::CollisionShape*> shapes;
    for (const maco::CollisionShapePtr& shape : set) shapes.push_back(shape.get());
    int hidden = 0;
    for (const vitrel::AABBox3d& box : boxes) {
      bool hit = false;
      filter.TestCollisionShapeList(&hit, shapes, box, maco::kCollisionSceneLevel);
      // The ray test runs just for boxes that no shape has hidden, so the pass time depends on how
      // many boxes the shapes catch.
      if (!hit) filter.TestCameraRay(&hit, box);
      hidden += hit ? 1 : 0;
    }
    benchmark::DoNotOptimize(hidden);
  }
}

BENCHMARK(BM_ChapterParse)->Repetitions(benchsmoke::Repeats(kRepetitions))->ReportAggregatesOnly(true);
// The summary prints this benchmark's time as microseconds and compares it with kPassGoalMicros,
// so the unit here and that constant must change together.
BENCHMARK(BM_CollisionPass)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);

class BuildingCollisionReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    char line[160];
    // Find gives null for a benchmark that has no result, such as one filtered out on the command
    // line; its summary line is then left out.
    if (const benchsummary::RunFigures* parse = Find("BM_ChapterParse")) {
      if (const double* rate = parse->counter("items_per_second")) {
        snprintf(line, sizeof line, "building chapter: %.0f buildings/s\n", *rate);
        out << line;
      }
    }
    if (const benchsummary::RunFigures* pass = Find("BM_CollisionPass")) {
      snprintf(line, sizeof line, "collision pass: %.1f us per pass of %d buildings (goal <= %.0f us) %s\n",
               pass->cpu_time, kPassBuildings, kPassGoalMicros, pass->cpu_time <= kPassGoalMicros ? "met" : "MISSED");
      out << line;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  BuildingCollisionReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
