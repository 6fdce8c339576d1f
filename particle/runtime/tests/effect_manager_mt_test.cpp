// A host thread plays, moves and stops effects while the logic thread
// updates, flips and draws the same manager; a host thread reloads an
// effect on its owner while the owner goes away; two managers (two views)
// draw the ribbons and tracks of one effect at once, each on its own
// thread, while a host thread sets their reference axes.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "particle/runtime/effect_manager.h"
#include "particle/runtime/nodes/strip_nodes.h"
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

// Counts the strips it is asked to build and checks each instance record
// against the group being built.
template <typename Params, typename Record>
class CheckingStrips : public StripBuilder<Params, Record> {
 public:
  void BeginRendering(void*, const Params&, int32_t, void*) override {}
  void BeginBuild(void*, const Params&, int32_t count, void*) override {
    groupCount = count;
    next = 0;
  }
  void BuildInstance(const Params&, const Record& r, void*) override {
    if (r.index != next++ || r.instanceCount != groupCount) ++mismatches;
    ++built;
  }
  void EndGroup(const Params&, int32_t, void*) override {}
  void EndBuild(void*, const Params&, void*) override {}
  int32_t groupCount = 0;
  int32_t next = 0;
  int64_t built = 0;
  int64_t mismatches = 0;
};

using CheckingRibbons = CheckingStrips<RibbonNodeParams, RibbonInstanceRecord>;
using CheckingTracks = CheckingStrips<TrackNodeParams, TrackInstanceRecord>;

TEST(EffectManagerMtTest, TwoManagersDrawTheStripsOfOneEffectAtOnce) {
  constexpr int kRounds = 300;
  EffectManagerRef managers[2] = {vitrel::MakeSmart<EffectManager>(64, true),
                                  vitrel::MakeSmart<EffectManager>(64, true)};
  CheckingRibbons* ribbons[2];
  CheckingTracks* tracks[2];
  for (int m = 0; m < 2; ++m) {
    auto r = std::make_unique<CheckingRibbons>();
    auto t = std::make_unique<CheckingTracks>();
    ribbons[m] = r.get();
    tracks[m] = t.get();
    managers[m]->builders().ribbon = std::move(r);
    managers[m]->builders().track = std::move(t);
  }
  test::EffectFile f;
  f.layers = 0;
  f.backLayers = 0;
  const test::Record strip = test::Emitting(3, 1.0f, 1000);
  f.root.children.push_back(test::TreeNode{kNodeRibbon, strip, {}, test::RibbonKindRecord(13, kEdgesGiven, true)});
  f.root.children.push_back(test::TreeNode{kNodeTrack, strip, {}, test::TrackKindRecord(13, kTrackSizeFixed)});
  // Loaded by the first manager, played by both: the nodes are shared.
  EffectRef effect = test::LoadInto(managers[0].Get(), f);
  ASSERT_TRUE(effect);
  for (EffectManagerRef& manager : managers) ASSERT_GE(manager->Play(effect, Vector3{}, 0), 0);
  std::atomic<bool> drawing{true};
  std::thread host([&] {
    int i = 0;
    while (drawing.load(std::memory_order_acquire)) {
      managers[i % 2]->SetReferenceAxis(Vector3{0.0f, (i % 3) == 0 ? 1.0f : 0.0f, 1.0f});
      ++i;
    }
  });
  std::thread views[2];
  for (int m = 0; m < 2; ++m) {
    views[m] = std::thread([&, m] {
      for (int i = 0; i < kRounds; ++i) {
        managers[m]->Update(1.0f);
        managers[m]->drawSet().DrawAll(nullptr);
        (void)managers[m]->GetReferenceAxis();
      }
    });
  }
  for (std::thread& view : views) view.join();
  drawing.store(false, std::memory_order_release);
  host.join();
  for (int m = 0; m < 2; ++m) {
    EXPECT_GT(ribbons[m]->built, 0) << m;
    EXPECT_GT(tracks[m]->built, 0) << m;
    EXPECT_EQ(ribbons[m]->mismatches, 0) << m;
    EXPECT_EQ(tracks[m]->mismatches, 0) << m;
  }
}

}  // namespace
}  // namespace particle
