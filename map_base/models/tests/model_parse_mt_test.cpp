// Model data parsed on the thread pool while the logic thread keeps going:
// the entity's copy of the data and the resource state word are the only
// things the two sides share.
#include <gtest/gtest.h>
#include <string.h>

#include <chrono>
#include <thread>
#include <vector>

#include "map_base/models/map_model_entity.h"
#include "map_base/models/model_constants.h"
#include "model/model_names.h"
#include "model/tests/model_test_blocks.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/tasks/async_task_proxy.h"

namespace {

constexpr int kParseEntities = 8;
constexpr auto kParseWaitLimit = std::chrono::seconds(120);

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

}  // namespace
