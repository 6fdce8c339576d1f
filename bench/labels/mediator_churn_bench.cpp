// A mediator's share of a frame of item churn: 1,000 point items enter the
// registry and the scene's layer runtime (one list task) and leave again (one
// id task), as a producer replaces what it shows. The collision thread is not
// enabled, so each task runs inside its posting call and the figure is the
// task building, the registry's three-level look-ups and the runtime's
// ordered insertion and removal. The runtime either holds nothing else or
// 5,000 standing items of the same layer, among which the churned ones are
// sorted by priority.
#include <benchmark/benchmark.h>
#include <stdint.h>

#include <cstdio>
#include <ostream>
#include <vector>

#include "bench/summary_reporter.h"
#include "collision/core/collision_item.h"
#include "collision/core/collision_mediator.h"
#include "collision/core/collision_system.h"

namespace {

using veld::collision::CollisionItemIdVector;
using veld::collision::ICollisionItemPtr;
using veld::collision::ICollisionItemPtrVector;
using veld::collision::MapCollisionIdentity;
using veld::collision::MapCollisionItem;

constexpr int64_t kChurn = 1000;
constexpr uint32_t kGroup = 1;
constexpr uint32_t kLayer = 2;

// Priorities spread over the runtime (a fixed sequence, the same every run).
uint32_t nextRandom(uint32_t* seed) {
  *seed = *seed * 1664525u + 1013904223u;
  return *seed >> 8;
}

ICollisionItemPtrVector makeItems(int64_t count, uint64_t firstId, uint32_t* seed) {
  ICollisionItemPtrVector items;
  items.reserve(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) {
    ICollisionItemPtr item = ICollisionItemPtr::Adopt(new MapCollisionItem(veld::collision::kTemplatePoint, 1));
    item->setIdentity(kGroup, kLayer, firstId + static_cast<uint64_t>(i), -1, 0);
    item->setPriority(static_cast<int32_t>(nextRandom(seed) % 1000), -1);
    item->setWorldPosition(static_cast<double>(nextRandom(seed) % 1080), static_cast<double>(nextRandom(seed) % 2340),
                           0.0);
    veld::collision::MapCollisionPointData* data = item->getPointData();
    data->width = 40.0f;
    data->height = 20.0f;
    items.push_back(item);
  }
  return items;
}

void BM_MediatorChurn(benchmark::State& state) {
  const int64_t standing = state.range(0);
  veld::collision::MapCollisionSystemImpl system;
  veld::collision::MapCollisionMediator mediator;
  mediator.setCollisionSystem(&system);
  veld::collision::MapCollisionLayerDefinition layer;
  layer.groupId = kGroup;
  layer.layerId = kLayer;
  layer.priority = 1.0f;
  mediator.addLayerDefinition(layer);

  uint32_t seed = 12345;
  ICollisionItemPtrVector fixed = makeItems(standing, 1000000, &seed);
  mediator.addCollisionItems(fixed);
  const ICollisionItemPtrVector churn = makeItems(kChurn, 0, &seed);
  CollisionItemIdVector ids;
  for (const ICollisionItemPtr& item : churn) ids.push_back(item->getIdentity());

  for (auto _ : state) {
    ICollisionItemPtrVector entering(churn);
    mediator.addCollisionItems(entering);
    mediator.removeCollisionItems(ids);
  }
  const veld::collision::CollisionLayerRuntime* runtime = system.scene()->runtime(kLayer);
  if (runtime == nullptr || static_cast<int64_t>(runtime->items.size()) != standing) {
    state.SkipWithError("the runtime does not hold the standing items alone");
  }
  state.counters["standing"] = static_cast<double>(standing);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kChurn);
}
BENCHMARK(BM_MediatorChurn)->Arg(0)->Arg(5000)->Unit(benchmark::kMicrosecond);

class ChurnReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    char line[160];
    // CPU time per iteration is in microseconds (the benchmark's unit).
    if (const benchsummary::RunFigures* alone = Find("BM_MediatorChurn", "0")) {
      snprintf(line, sizeof line, "mediator churn, 1,000 registrations and removals a frame: %.3f ms\n",
               alone->cpu_time / 1000.0);
      out << line;
    }
    if (const benchsummary::RunFigures* among = Find("BM_MediatorChurn", "5000")) {
      snprintf(line, sizeof line, "mediator churn, 1,000 registrations and removals a frame, 5,000 standing: %.3f ms\n",
               among->cpu_time / 1000.0);
      out << line;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  ChurnReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
