// The collision dispatch's frame pass while another thread moves a kind's
// address between two components and drops it: each pass reaches the kind
// at one whole address (the component and the key of one registration,
// never one's component with the other's key) or, while it is dropped, not
// at all; once the moves end the pass reaches the last one.
#include <gtest/gtest.h>
#include <stdint.h>

#include <atomic>
#include <memory>
#include <thread>

#include "map_base/common/common_collision.h"
#include "render/framework/framework.h"
#include "render/framework/scenes/component_table.h"

namespace {

using vitrel::MakeSmart;
using vitrel::SmartPtr;

constexpr uint32_t kMovedKind = maco::kCollisionKind256;
constexpr uint32_t kKeys[2] = {601, 602};
constexpr int32_t kIds[2] = {910001, 910002};

class CountingKind : public maco::CollisionKindInterface {
 public:
  explicit CountingKind(std::atomic<int>* passes) : passes_(passes) {}
  void RunCollisionPass(maco::CollisionPassContext*) override { passes_->fetch_add(1); }

 private:
  std::atomic<int>* passes_;
};

TEST(CollisionDispatchMtTest, FramePassesMeetAKindsMovesAtWholeAddresses) {
  constexpr int kMoves = 3000;
  constexpr int kPassesAtLeast = 200;
  std::atomic<int> reached[2] = {{0}, {0}};
  std::atomic<int> mixed{0};
  SmartPtr<vitrel::ComponentTable> table = MakeSmart<vitrel::ComponentTable>(false);
  for (int h = 0; h < 2; ++h) {
    SmartPtr<vitrel::ComponentHost> host = MakeSmart<vitrel::ComponentHost>();
    // The host's own key counts its passes; the other host's key, reached
    // only through a mixed address, counts as mixed.
    std::unique_ptr<vitrel::Component> own = std::make_unique<CountingKind>(&reached[h]);
    std::unique_ptr<vitrel::Component> other = std::make_unique<CountingKind>(&mixed);
    ASSERT_TRUE(host->AddComponent(kKeys[h], own));
    ASSERT_TRUE(host->AddComponent(kKeys[1 - h], other));
    ASSERT_TRUE(table->Add(kIds[h], host.Get()));
  }
  maco::CommonCollisionImp dispatch(nullptr);
  dispatch.SetComponentTable(table.Get());
  ASSERT_TRUE(maco::RegisterCollisionKind(kMovedKind, {kIds[0], kKeys[0]}));

  std::atomic<bool> movesDone{false};
  std::thread host([&] {
    for (int n = 0; n < kMoves; ++n) {
      if (n % 3 == 2) {
        maco::UnregisterCollisionKind(kMovedKind);
      } else {
        EXPECT_TRUE(maco::RegisterCollisionKind(kMovedKind, {kIds[n % 2], kKeys[n % 2]}));
      }
    }
    EXPECT_TRUE(maco::RegisterCollisionKind(kMovedKind, {kIds[1], kKeys[1]}));
    movesDone.store(true);
  });
  int passes = 0;
  while (!movesDone.load() || passes < kPassesAtLeast) {
    dispatch.RunFramePass();
    ++passes;
  }
  host.join();
  EXPECT_EQ(mixed.load(), 0);
  const int before = reached[1].load();
  EXPECT_EQ(dispatch.RunFramePass() & kMovedKind, kMovedKind);
  EXPECT_EQ(reached[1].load(), before + 1) << "the last registration";
  maco::UnregisterCollisionKind(kMovedKind);
  EXPECT_EQ(dispatch.RunFramePass() & kMovedKind, 0u);
}

}  // namespace
