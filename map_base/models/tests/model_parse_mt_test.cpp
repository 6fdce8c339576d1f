// Model data parsed on the thread pool while the logic thread keeps going:
// the entity's copy of the data and the resource state word are the only
// things the two sides share. Parsed resources are then committed on the
// logic thread while the render thread creates earlier ones.
#include <gtest/gtest.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "map_base/models/custom_model_resource.h"
#include "map_base/models/map_model_entity.h"
#include "map_base/models/model_constants.h"
#include "model/gltf_resource.h"
#include "model/model_names.h"
#include "model/tests/model_test_blocks.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/graphics_resource.h"
#include "render/framework/tasks/async_task_proxy.h"
#include "render/system/tests/render_geometry_fakes.h"

namespace {

constexpr int kParseEntities = 8;
constexpr auto kParseWaitLimit = std::chrono::seconds(120);
constexpr int kCommitEntities = 24;
constexpr int32_t kRenderBudgetMs = 1000;

// The framework with a two-thread pool registered as the model task proxy.
class PoolFramework {
 public:
  PoolFramework() {
    ok_ = framework_.Init();
    if (!ok_) return;
    // A render system that makes (fake) buffers: a glTF model is created
    // only once its vertex buffer is.
    framework_.SetRenderSystem(&render_system_);
    framework_.GetStateMachine()->SetupEntries();
    framework_.Start();
    pool_ = vitrel::MakeSmart<zrc::AsyncTaskProxy>(&framework_);
    ok_ = pool_->CreateThreadPool(std::vector<zrc::ThreadAttribute>(2), nullptr, nullptr, 1);
    if (!ok_) return;
    pool_->StartThreadPool();
    vitrel::AsyncState::Start(pool_.Get());
    ok_ = framework_.GetTaskProxyTable()->registerProxy(zrc::kTaskProxyPool, pool_.Get());
  }
  ~PoolFramework() {
    if (pool_) {
      framework_.GetTaskProxyTable()->Remove(zrc::kTaskProxyPool);
      pool_->Shut();
      pool_->DestroyThreadPool();
    }
    framework_.Stop();
    framework_.SetRenderSystem(nullptr);
    framework_.Uninit();
  }
  bool ok() const { return ok_; }
  vitrel::Framework* get() { return &framework_; }

 private:
  vitrel::geometry_fakes::FakeBufferRenderSystem render_system_;
  vitrel::Framework framework_;
  vitrel::SmartPtr<zrc::AsyncTaskProxy> pool_;
  bool ok_ = false;
};

// A model container holding the unit square as an OBJ block, or one
// triangle as a glTF asset.
std::vector<uint8_t> ObjContainer() {
  return model_test::MakeDat(
      {{md::kSegmentObj, model_test::ObjPayload(model_test::MakeObjBlock(model_test::kSquareObj))}});
}
std::vector<uint8_t> GltfContainer() {
  const std::string asset = model_test::MakeTriangleGltf();
  return model_test::MakeDat({{md::kSegmentGltf, std::vector<uint8_t>(asset.begin(), asset.end())}});
}

vitrel::SmartPtr<renderer::ModelEntity> MakeEntity(bool gltf, bool async, vitrel::Framework* framework) {
  vitrel::SmartPtr<renderer::ModelEntity> entity;
  if (gltf) {
    auto map_gltf = vitrel::MakeSmart<maco::MapGLTFEntity>();
    map_gltf->SetFramework(framework);
    entity = map_gltf;
  } else {
    entity = vitrel::MakeSmart<maco::CustomModelEntity>();
  }
  entity->SetAsyncParse(async);
  entity->SetResource(entity->CreateResource().Get());
  return entity;
}

// What the parser left in the resource: the square's OBJ object or the
// triangle's one batch.
bool HoldsParsedModel(vitrel::GraphicsResource* resource) {
  if (auto* gltf = dynamic_cast<md::GLTFResource*>(resource)) return gltf->GetBatches().size() == 1;
  auto* custom = dynamic_cast<maco::CustomModelResource*>(resource);
  return custom != nullptr && custom->GetModelResource() != nullptr && !custom->GetModelResource()->Objects().empty();
}

bool WaitForState(vitrel::GraphicsResource* resource, int32_t state) {
  const auto deadline = std::chrono::steady_clock::now() + kParseWaitLimit;
  while (resource->GetState() != state && resource->GetState() != maco::kModelStateTaskFailed &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return resource->GetState() == state;
}

TEST(ModelParseConcurrencyTest, EntitiesParsedOnThePoolReachStateSevenFromTheirOwnCopies) {
  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  framework.GetStateMachine()->SetupEntries();
  framework.Start();
  auto pool = vitrel::MakeSmart<zrc::AsyncTaskProxy>(&framework);
  ASSERT_TRUE(pool->CreateThreadPool(std::vector<zrc::ThreadAttribute>(2), nullptr, nullptr, 1));
  pool->StartThreadPool();
  vitrel::AsyncState::Start(pool.Get());
  ASSERT_TRUE(framework.GetTaskProxyTable()->registerProxy(zrc::kTaskProxyPool, pool.Get()));

  std::vector<vitrel::SmartPtr<maco::CustomModelEntity>> entities;
  for (int i = 0; i < kParseEntities; ++i) {
    auto entity = vitrel::MakeSmart<maco::CustomModelEntity>();
    entity->SetAsyncParse(true);
    entity->SetResource(entity->CreateResource().Get());
    std::vector<uint8_t> bytes = model_test::MakeDat(
        {{md::kSegmentObj, model_test::ObjPayload(model_test::MakeObjBlock(model_test::kSquareObj))}});
    vitrel::DataBlock block(vitrel::kDataBlockBorrow);
    block.SetData(bytes.data(), static_cast<uint32_t>(bytes.size()), vitrel::kDataBlockBorrow);
    EXPECT_FALSE(entity->SetData(&framework, &block));
    entity->Update(&framework);  // queues the parse task
    // The caller's bytes change while the task may be parsing.
    memset(bytes.data(), 0xEE, bytes.size());
    entities.push_back(entity);
  }
  const auto deadline = std::chrono::steady_clock::now() + kParseWaitLimit;
  for (auto& entity : entities) {
    while (entity->GetResource()->GetState() != maco::kModelStateParsed &&
           entity->GetResource()->GetState() != maco::kModelStateTaskFailed &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(maco::kModelStateParsed, entity->GetResource()->GetState());
    double lo[3];
    double hi[3];
    ASSERT_TRUE(entity->GetBoundingBox(lo, hi, false));
    EXPECT_DOUBLE_EQ(1.0, hi[0]);
  }
  framework.GetTaskProxyTable()->Remove(zrc::kTaskProxyPool);
  pool->Shut();
  pool->DestroyThreadPool();
  entities.clear();
  framework.Stop();
  framework.Uninit();
}

// The entity goes as soon as its parse task is queued: the task parses from
// what it holds itself (the data copy, the parser, the resource), never from
// the entity.
TEST(ModelParseConcurrencyTest, EntitiesDroppedWhileTheirParseTaskRunsLeaveTheResourceParsed) {
  PoolFramework framework;
  ASSERT_TRUE(framework.ok());
  std::vector<vitrel::SmartPtr<vitrel::GraphicsResource>> resources;
  for (int i = 0; i < kParseEntities; ++i) {
    for (bool gltf : {false, true}) {
      SCOPED_TRACE(gltf ? "glTF" : "OBJ");
      vitrel::SmartPtr<renderer::ModelEntity> entity = MakeEntity(gltf, true, framework.get());
      std::vector<uint8_t> bytes = gltf ? GltfContainer() : ObjContainer();
      vitrel::DataBlock block(vitrel::kDataBlockBorrow);
      block.SetData(bytes.data(), static_cast<uint32_t>(bytes.size()), vitrel::kDataBlockBorrow);
      entity->SetData(framework.get(), &block);
      ASSERT_EQ(maco::kModelStateDataReady, entity->GetResource()->GetState());
      entity->Update(framework.get());  // queues the parse task
      resources.push_back(entity->GetResource());
      entity = nullptr;
    }
  }
  for (auto& resource : resources) {
    EXPECT_TRUE(WaitForState(resource.Get(), maco::kModelStateParsed)) << resource->GetState();
    EXPECT_TRUE(HoldsParsedModel(resource.Get()));
  }
}

// The logic thread commits parsed resources and ends its frames while the
// render thread begins its own and creates what the last frame handed over;
// a batch the render thread never took comes back parsed and is committed
// again. Every resource ends created, its parsed model intact.
TEST(ModelParseConcurrencyTest, ResourcesCommittedWhileTheRenderThreadCreatesAreEachCreated) {
  PoolFramework framework;
  ASSERT_TRUE(framework.ok());
  std::vector<vitrel::SmartPtr<renderer::ModelEntity>> entities;
  for (int i = 0; i < kCommitEntities; ++i) {
    const bool gltf = i % 2 == 1;
    entities.push_back(MakeEntity(gltf, false, framework.get()));
    std::vector<uint8_t> bytes = gltf ? GltfContainer() : ObjContainer();
    vitrel::DataBlock block(vitrel::kDataBlockBorrow);
    block.SetData(bytes.data(), static_cast<uint32_t>(bytes.size()), vitrel::kDataBlockBorrow);
    ASSERT_TRUE(entities.back()->SetData(framework.get(), &block));
    ASSERT_EQ(maco::kModelStateParsed, entities.back()->GetResource()->GetState());
  }

  std::atomic<bool> done{false};
  std::thread render([&] {
    while (!done.load(std::memory_order_acquire)) {
      framework.get()->BeginRender(kRenderBudgetMs);
      std::this_thread::yield();
    }
  });
  const auto deadline = std::chrono::steady_clock::now() + kParseWaitLimit;
  size_t created = 0;
  while (created < entities.size() && std::chrono::steady_clock::now() < deadline) {
    created = 0;
    for (auto& entity : entities) {
      const int32_t state = entity->GetResource()->GetState();
      if (state == vitrel::kResourceCreated) {
        ++created;
      } else if (state == maco::kModelStateParsed) {
        entity->Update(framework.get());  // commits
        EXPECT_EQ(vitrel::kResourceQueued, entity->GetResource()->GetState());
      }
    }
    framework.get()->CommitFrame(kRenderBudgetMs);
  }
  done.store(true, std::memory_order_release);
  render.join();
  EXPECT_EQ(entities.size(), created);
  for (auto& entity : entities) {
    EXPECT_EQ(vitrel::kResourceCreated, entity->GetResource()->GetState());
    EXPECT_TRUE(HoldsParsedModel(entity->GetResource().Get()));
  }
}

}  // namespace
