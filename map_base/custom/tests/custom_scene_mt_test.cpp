// Entities are added, shown, moved and dropped by client threads while the
// cull visitor, the collision pass and the registries' expiry pass run.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "map_base/custom/custom_collision.h"
#include "map_base/custom/custom_constants.h"
#include "map_base/custom/custom_scene.h"
#include "map_base/custom/tests/custom_test_support.h"
#include "render/framework/framework.h"
#include "render/framework/visitor.h"
#include "render/math/camera.h"

namespace {

using vitrel::MakeSmart;
using vitrel::SmartPtr;
using namespace custom_test;  // NOLINT

constexpr int kClients = 2;
constexpr int kEntitiesPerClient = 200;
constexpr int kMinimumFrames = 50;

TEST(CustomSceneMtTest, ClientsChangeEntitiesWhileTheFramePassesRun) {
  vitrel::Framework framework;
  ObstacleWorld world;
  SmartPtr<maco::CustomScene> scene = MakeSmart<maco::CustomScene>();
  scene->SetOwner(&framework);
  scene->SetComponentTable(world.table.Get());
  SmartPtr<maco::CustomLayerBase> models = scene->EnsureLayer(maco::kCustomModelLayerKind);
  SmartPtr<maco::CustomLayerBase> skeletons = scene->EnsureLayer(maco::kCustomSkeletonLayerKind);

  std::atomic<int> clients_done{0};
  std::atomic<int> frames{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
      maco::CustomLayerBase* layer = c == 0 ? models.Get() : skeletons.Get();
      maco::CustomModelRegistry* registry = layer->GetRegistry();
      std::vector<SmartPtr<BoxEntity>> held;
      for (int i = 0; i < kEntitiesPerClient; ++i) {
        const uint64_t id = static_cast<uint64_t>(c * kEntitiesPerClient + i);
        SmartPtr<BoxEntity> entity = MakeSmart<BoxEntity>(Box(i % 20, i % 7, 0, 5));
        entity->SetResource(world.ready.Get());
        registry->AddEntity(id, entity.Get());
        SmartPtr<maco::CustomEntityState> state = registry->FindEntityState(id);
        state->mode.store(maco::kCollideMutual | maco::kCollideObstacle);
        state->priority.store(static_cast<float>(i % 5));
        held.push_back(entity);
        if (i % 3 == 0) state->moved.store(true);
        if (i % 3 == 0 && i > 0) registry->RemoveEntity(id - 1);
        if (i % 4 == 0) held.erase(held.begin());
      }
      // Wait until the passes saw the changes for a while.
      while (frames.load() < kMinimumFrames) std::this_thread::yield();
      clients_done.fetch_add(1);
    });
  }

  // The obstacle kind is not locked: the passes alone reach it, on this
  // thread.
  vitrel::Camera camera;
  LookDown(&camera);
  vitrel::VisitorParameter param(&framework);
  param.SetCamera(&camera);
  int64_t clock = 0;
  while (clients_done.load() < kClients) {
    scene->OnCulling(&param);
    maco::RunCustomCollisionPass(scene.Get());
    scene->UpdateRegistries(clock += 1000);
    scene->OnHousekeeping(&param);
    frames.fetch_add(1);
  }
  for (std::thread& t : clients) t.join();
  // The registrations still hold only entities of the lists.
  scene->GetRegistrar()->ClearAll();
  EXPECT_EQ(world.kind->boxes, 0u);
  EXPECT_GE(frames.load(), kMinimumFrames);
}

}  // namespace
