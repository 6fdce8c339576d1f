// A host thread plays, moves and stops effects while the logic thread
// updates, flips and draws the same manager; and a host thread reloads an
// effect on its owner while the owner goes away.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "particle/runtime/effect_manager.h"
#include "tools/particle_fixture/effect_file_writer.h"

namespace particle {
namespace {

TEST(EffectManagerMtTest, HostThreadPlaysStopsAndMovesWhileTheLogicThreadUpdates) {
  EffectManagerRef manager = vitrel::MakeSmart<EffectManager>(64, true);
  test::EffectFile f;
  test::Record child;
  child.maxGeneration = 4;
  child.life = RangeI32{3, 3};
  f.root.children.push_back(test::TreeNode{kNodeEmitter, child, {}, {}});
  EffectRef effect = test::LoadInto(manager.Get(), f);
  ASSERT_TRUE(effect);

  constexpr int kPlays = 200;
  std::atomic<bool> hostDone{false};
  std::atomic<int> removed{0};
  std::thread host([&] {
    EffectHandle previous = kNoHandle;
    for (int i = 0; i < kPlays; ++i) {
      const EffectHandle h = manager->Play(effect, Vector3{static_cast<float>(i), 0, 0}, 0);
      manager->SetRemovedCallback(h, [&removed](EffectManager*, EffectHandle, bool) { ++removed; });
      manager->SetPosition(h, 1.0f, 2.0f, 3.0f);
      if (previous != kNoHandle) manager->Stop(previous);
      previous = h;
    }
    manager->Stop(previous);
    hostDone = true;
  });
  // The logic thread runs until the host is done and every effect left.
  while (!hostDone || removed.load() < kPlays) {
    manager->Update(1.0f);
    manager->drawSet().DrawAll(nullptr);
  }
  host.join();
  EXPECT_EQ(removed.load(), kPlays);
  for (int i = 0; i < 3; ++i) manager->Flip();
  EXPECT_EQ(manager->pool().GetFreeCount(), 64);
}

// The host reloads on the owner until the owner is gone; the logic thread
// updates and then drops the last reference to the manager. A reload runs
// either wholly before the destruction (the owner's lock keeps it out) or
// finds no owner.
TEST(EffectManagerMtTest, AReloadOnTheOwnerAndTheOwnersDestructionExcludeEachOther) {
  EffectManagerRef manager = vitrel::MakeSmart<EffectManager>(64, true);
  test::EffectFile f;
  f.root.children.push_back(test::TreeNode{kNodeEmitter, test::Emitting(2, 1.0f, 100), {}, {}});
  const std::string bytes = test::WriteEffect(f);
  const std::vector<uint8_t> exact(bytes.begin(), bytes.end());
  EffectRef effect = manager->LoadEffect(exact.data(), exact.size(), nullptr, 1.0f);
  ASSERT_TRUE(effect);
  const EffectHandle h = manager->Play(effect, Vector3{}, 0);

  std::atomic<int> reloads{0};
  std::thread host([&] {
    while (effect->ReloadOnOwner(exact.data(), exact.size(), nullptr)) ++reloads;
  });
  // Some reloads meet the running manager before it goes.
  while (reloads.load() < 20) {
    manager->Update(1.0f);
    manager->drawSet().DrawAll(nullptr);
  }
  EXPECT_TRUE(manager->Exists(h));
  manager.Reset();
  host.join();
  EXPECT_FALSE(effect->ReloadOnOwner(exact.data(), exact.size(), nullptr));
  EXPECT_TRUE(effect->GetRoot());
}

}  // namespace
}  // namespace particle
