// Entities are added, shown, moved and dropped by client threads while the
// cull visitor, the collision pass and the registries' expiry pass run; and
// model and skeleton objects get data (some of it shared by name between
// the threads), collision settings and their layouts meanwhile.
#include <gtest/gtest.h>
#include <math.h>

#include <atomic>
#include <thread>
#include <vector>

#include "map_base/custom/custom_collision.h"
#include "map_base/custom/custom_constants.h"
#include "map_base/custom/custom_model_objects.h"
#include "map_base/custom/custom_scene.h"
#include "map_base/custom/tests/custom_test_support.h"
#include "model/model_names.h"
#include "model/tests/model_test_blocks.h"
#include "platform/tests/wait_until.h"
#include "qtk/codec/data_block.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/layout/visitor.h"
#include "render/math/camera.h"

namespace {

using vitrel::MakeSmart;
using vitrel::SmartPtr;
using namespace custom_test;  // NOLINT

constexpr int kClients = 2;
constexpr int kEntitiesPerClient = 200;
constexpr int kMinimumFrames = 50;

// The frame passes on this thread (cull, collision, the registries' expiry
// and housekeeping), one frame after another, counted in `frames`, until
// every client counted itself done.
void RunFramePassesUntilClientsAreDone(vitrel::Framework* framework, maco::CustomScene* scene,
                                       const std::atomic<int>& clients_done, std::atomic<int>& frames) {
  vitrel::Camera camera;
  LookDown(&camera);
  vitrel::VisitorParameter param(framework);
  param.SetCamera(&camera);
  int64_t clock = 0;
  while (clients_done.load() < kClients) {
    scene->OnCulling(&param);
    maco::RunCustomCollisionPass(scene);
    scene->UpdateRegistries(clock += 1000);
    scene->OnHousekeeping(&param);
    frames.fetch_add(1);
  }
}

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
      engine_test::WaitUntil([&] { return frames.load() >= kMinimumFrames; });
      clients_done.fetch_add(1);
    });
  }

  // The obstacle kind is not locked: the passes alone reach it, on this
  // thread.
  RunFramePassesUntilClientsAreDone(&framework, scene.Get(), clients_done, frames);
  for (std::thread& t : clients) t.join();
  // The registrations still hold only entities of the lists.
  scene->GetRegistrar()->ClearAll();
  EXPECT_EQ(world.kind->boxes, 0u);
  EXPECT_GE(frames.load(), kMinimumFrames);
}

constexpr int kObjectsPerClient = 40;
constexpr int kMinimumMoves = 2000;

std::vector<uint8_t> GltfContainer(const char* entry) {
  const std::string gltf = model_test::MakeTriangleGltf();
  return model_test::MakeDat({{entry, std::vector<uint8_t>(gltf.begin(), gltf.end())}});
}

TEST(CustomSceneMtTest, ObjectsTakeDataAndLayOutWhileTheFramePassesRun) {
  vitrel::Framework framework;
  ObstacleWorld world;
  SmartPtr<maco::CustomScene> scene = MakeSmart<maco::CustomScene>();
  scene->SetOwner(&framework);
  scene->SetComponentTable(world.table.Get());
  SmartPtr<maco::CustomLayerBase> models = scene->EnsureLayer(maco::kCustomModelLayerKind);
  SmartPtr<maco::CustomLayerBase> skeletons = scene->EnsureLayer(maco::kCustomSkeletonLayerKind);
  const std::vector<uint8_t> gltf = GltfContainer(md::kSegmentGltf);
  const std::vector<uint8_t> uv = GltfContainer(md::kSegmentGltfUv);

  std::atomic<int> clients_done{0};
  std::atomic<int> frames{0};
  std::atomic<int> taken{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
      vitrel::LayoutParameter lp(&framework);
      for (int i = 0; i < kObjectsPerClient; ++i) {
        std::vector<uint8_t> bytes = i % 2 == 0 ? gltf : uv;
        vitrel::DataBlock block(vitrel::kDataBlockBorrow);
        block.SetData(bytes.data(), static_cast<uint32_t>(bytes.size()), vitrel::kDataBlockBorrow);
        // Names repeat across the threads: the second one shares.
        const std::string name = "model-" + std::to_string(i % 10);
        if (c == 0) {
          maco::ModelImp model(models.Get());
          if (model.SetData(name, block)) taken.fetch_add(1);
          model.SetCollision(maco::kCollideMutual | maco::kCollideObstacle, static_cast<float>(i % 3));
          model.SetVisible(i % 5 != 0);
          model.Layout(&lp);
        } else {
          maco::MapSkeletonImp skeleton(skeletons.Get());
          if (skeleton.SetData(&framework, name, block)) taken.fetch_add(1);
          skeleton.SetCollision(maco::kCollideObstacle, static_cast<float>(i % 4));
          skeleton.SetVisible(i % 3 != 0);
          skeleton.Layout(&lp);
        }
      }
      engine_test::WaitUntil([&] { return frames.load() >= kMinimumFrames; });
      clients_done.fetch_add(1);
    });
  }

  RunFramePassesUntilClientsAreDone(&framework, scene.Get(), clients_done, frames);
  for (std::thread& t : clients) t.join();
  EXPECT_EQ(taken.load(), kClients * kObjectsPerClient);
  EXPECT_LE(models->GetRegistry()->ResourceCount(), 10u) << "one resource per name";
  scene->GetRegistrar()->ClearAll();
  EXPECT_EQ(world.kind->boxes, 0u);
}

// A model object moves and rescales its entity on its client's thread
// while the cull visitor and the collision pass read the entity's world
// box: every box they see is one the object published, whole (position
// and scale of one call, never half of one and half of the next).
TEST(CustomSceneMtTest, MovesArePublishedWholeToTheFramePasses) {
  vitrel::Framework framework;
  ObstacleWorld world;
  SmartPtr<maco::CustomScene> scene = MakeSmart<maco::CustomScene>();
  scene->SetOwner(&framework);
  scene->SetComponentTable(world.table.Get());
  SmartPtr<maco::CustomLayerBase> models = scene->EnsureLayer(maco::kCustomModelLayerKind);
  const std::vector<uint8_t> bytes = GltfContainer(md::kSegmentGltf);
  maco::ModelImp model(models.Get());
  {
    std::vector<uint8_t> copy = bytes;
    vitrel::DataBlock block(vitrel::kDataBlockBorrow);
    block.SetData(copy.data(), static_cast<uint32_t>(copy.size()), vitrel::kDataBlockBorrow);
    ASSERT_TRUE(model.SetData("moving", block));
  }
  model.SetCollision(maco::kCollideMutual | maco::kCollideObstacle, 1.0f);
  renderer::ModelEntity* entity = model.GetEntity();
  const maco::CustomEntityState* state = model.GetEntityState();
  ASSERT_NE(entity, nullptr);
  vitrel::AABBox3d unit;
  ASSERT_TRUE(maco::CustomWorldBox(entity, state, &unit));
  const double width = unit.maximum.x - unit.minimum.x;
  ASSERT_GT(width, 0.0);

  std::atomic<bool> moving{true};
  std::atomic<int> frames{0};
  std::thread client([&] {
    // Position (k, k, 0) goes with scale 1 + k % 3.
    for (int k = 0;; ++k) {
      model.SetPosition(vitrel::Vector3d(k % 100, k % 100, 0.0));
      model.SetScale(vitrel::Vector3f{1.0f + static_cast<float>(k % 3), 1.0f, 1.0f});
      if (k >= kMinimumMoves && frames.load() >= kMinimumFrames) break;
    }
    moving.store(false);
  });

  vitrel::Camera camera;
  LookDown(&camera);
  vitrel::VisitorParameter param(&framework);
  param.SetCamera(&camera);
  int torn = 0;
  while (moving.load()) {
    scene->OnCulling(&param);
    maco::RunCustomCollisionPass(scene.Get());
    vitrel::AABBox3d box;
    if (maco::CustomWorldBox(entity, state, &box)) {
      const double scale = (box.maximum.x - box.minimum.x) / width;
      const double x = box.minimum.x - unit.minimum.x * scale;
      const double y = box.minimum.y - unit.minimum.y * scale;
      // x and y always come from one move, the scale from one call.
      if (fabs(x - y) > 1e-6 || fabs(scale - floor(scale + 0.5)) > 1e-6) ++torn;
    }
    frames.fetch_add(1);
  }
  client.join();
  EXPECT_EQ(torn, 0);
  EXPECT_GE(frames.load(), kMinimumFrames);
  scene->GetRegistrar()->ClearAll();
  EXPECT_EQ(world.kind->boxes, 0u);
}

}  // namespace
