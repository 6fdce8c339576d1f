// The effect manager: handles, stopping and removal, start frames, speed
// and pause, and the visible areas it keeps.
#include "particle/runtime/effect_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "particle/runtime/node_container.h"
#include "particle/runtime/particle_instance.h"
#include "tools/particle_fixture/effect_file_writer.h"

namespace particle {
namespace {

using test::EffectFile;
using test::LoadWithChild;
using test::Record;
using test::TreeNode;
using test::WriteEffect;

Record OneChild(int32_t life) { return test::Emitting(1, 1.0f, life); }

struct Removal {
  EffectHandle handle;
  bool shuttingDown;
};

TEST(EffectManagerTest, HandlesCountUpAndAreNeverReused) {
  EffectManagerRef manager = vitrel::MakeSmart<EffectManager>(16, false);
  EffectRef effect = LoadWithChild(manager.Get(), OneChild(5));
  ASSERT_TRUE(effect);
  EXPECT_EQ(manager->Play(EffectRef(), Vector3{}, 0), kNoHandle);
  EXPECT_EQ(manager->Play(effect, Vector3{}, 0), 0);
  EXPECT_EQ(manager->Play(effect, Vector3{}, 0), 1);
  manager->Stop(0);
  manager->Flip();
  manager->Flip();
  EXPECT_FALSE(manager->Exists(0));
  EXPECT_TRUE(manager->Exists(1));
  EXPECT_EQ(manager->Play(effect, Vector3{}, 0), 2);
}

TEST(EffectManagerTest, StopRootsLetsChildrenLiveOutAndStopClearsAtTheFlip) {
  std::vector<Removal> removals;
  EffectHandle stopped = kNoHandle;
  {
    EffectManagerRef manager = vitrel::MakeSmart<EffectManager>(16, true);
    EffectRef effect = LoadWithChild(manager.Get(), OneChild(5));
    ASSERT_TRUE(effect);
    const EffectHandle roots = manager->Play(effect, Vector3{}, 0);
    stopped = manager->Play(effect, Vector3{}, 0);
    const EffectHandle kept = manager->Play(effect, Vector3{}, 0);
    for (EffectHandle h : {roots, stopped, kept}) {
      manager->SetRemovedCallback(h, [&removals](EffectManager*, EffectHandle handle, bool shuttingDown) {
        removals.push_back(Removal{handle, shuttingDown});
      });
    }
    manager->Update(1.0f);
    ASSERT_EQ(manager->GetLiveCount(roots), 2);  // the root particle and its child

    manager->StopRoots(roots);
    manager->Stop(stopped);
    EXPECT_FALSE(manager->Exists(stopped));
    manager->Update(1.0f);  // the flip applies both
    EXPECT_EQ(manager->GetLiveCount(stopped), 0);
    ASSERT_EQ(removals.size(), 1u);
    EXPECT_EQ(removals[0].handle, stopped);
    EXPECT_FALSE(removals[0].shuttingDown);

    // The child lives on to the end of its life; the effect goes at the
    // first flip after its last particle was freed.
    int32_t updates = 0;
    while (manager->GetLiveCount(roots) > 0 && updates < 20) {
      manager->Update(1.0f);
      ++updates;
    }
    EXPECT_GE(updates, 5);
    EXPECT_TRUE(manager->Exists(roots));
    EXPECT_EQ(removals.size(), 1u);
    manager->Update(1.0f);
    EXPECT_FALSE(manager->Exists(roots));
    ASSERT_EQ(removals.size(), 2u);
    EXPECT_EQ(removals[1].handle, roots);
    EXPECT_FALSE(removals[1].shuttingDown);
    EXPECT_TRUE(manager->Exists(kept));
  }
  ASSERT_EQ(removals.size(), 3u);
  EXPECT_TRUE(removals[2].shuttingDown);
}

TEST(EffectManagerTest, StartFramesSpeedAndPause) {
  struct Case {
    int32_t startFrame;
    float speed;
    bool paused;
    float frames;
    float time;
  };
  const Case cases[] = {
      {3, 1.0f, false, 0.0f, 3.0f},  // three single frames at creation
      {0, 0.5f, false, 2.0f, 1.0f},  // half speed
      {0, 1.0f, true, 2.0f, 0.0f},   // paused, still running
      {2, 2.0f, false, 1.5f, 5.0f},  // start frames ignore the speed
  };
  for (const Case& c : cases) {
    EffectManagerRef manager = vitrel::MakeSmart<EffectManager>(16, true);
    EffectRef effect = LoadWithChild(manager.Get(), OneChild(100));
    const EffectHandle h = manager->Play(effect, Vector3{}, c.startFrame);
    manager->SetSpeed(h, c.speed);
    manager->SetPaused(h, c.paused);
    manager->Update(c.frames);
    ASSERT_NE(manager->GetPlayState(h), nullptr);
    EXPECT_FLOAT_EQ(manager->GetPlayState(h)->time, c.time) << c.startFrame << " " << c.speed;
    EXPECT_TRUE(manager->Exists(h));
    EXPECT_EQ(manager->IsPaused(h), c.paused);
  }
  // Start frames are single frames, not one long step: the children they
  // emit one frame apart have lived different times.
  EffectManagerRef manager = vitrel::MakeSmart<EffectManager>(16, true);
  EffectRef effect = LoadWithChild(manager.Get(), test::Emitting(3, 1.0f, 100));
  const EffectHandle h = manager->Play(effect, Vector3{}, 3);
  manager->Update(0.0f);
  const SiblingGroup* group = manager->GetPlayState(h)->root->GetChild(0)->firstGroup();
  ASSERT_NE(group, nullptr);
  ASSERT_NE(group->live.head, group->live.tail);
  EXPECT_GT(group->live.head->livingTime(), group->live.tail->livingTime());
}

TEST(EffectManagerTest, SetPositionBeforeAndAfterCreation) {
  EffectManagerRef manager = vitrel::MakeSmart<EffectManager>(16, true);
  EffectRef effect = LoadWithChild(manager.Get(), OneChild(100));
  const EffectHandle h = manager->Play(effect, Vector3{1, 2, 3}, 0);
  manager->SetPosition(h, 4, 5, 6);
  manager->Update(1.0f);
  EXPECT_FLOAT_EQ(manager->GetPosition(h).x, 4.0f);
  manager->AddPosition(h, Vector3{1, 0, 0});
  const PlayState* s = manager->GetPlayState(h);
  ASSERT_NE(s, nullptr);
  ASSERT_NE(s->root, nullptr);
  // The root particle carries the moved transform.
  EXPECT_FLOAT_EQ(GetTranslation(s->root->firstGroup()->live.head->globalMatrix()).x, 5.0f);
  // Handles that are not playing give zero values and ignore setters.
  manager->SetPosition(99, 1, 1, 1);
  EXPECT_FLOAT_EQ(manager->GetTransform(99).m[0][0], 0.0f);
  EXPECT_FLOAT_EQ(manager->GetSpeed(99), 0.0f);
  EXPECT_EQ(manager->GetLiveCount(99), 0);
}

TEST(EffectManagerTest, VisibleAreasAreAddedAndRemovedByIndex) {
  EffectManagerRef manager = vitrel::MakeSmart<EffectManager>(4, false);
  EXPECT_EQ(manager->visibleAreas().Add(Vector3{0, 0, 0}, Vector3{1, 1, 1}), 0);
  EXPECT_EQ(manager->visibleAreas().Add(Vector3{5, 5, 5}, Vector3{6, 6, 6}), 1);
  EXPECT_FALSE(manager->visibleAreas().Remove(2));
  EXPECT_FALSE(manager->visibleAreas().Remove(-1));
  EXPECT_TRUE(manager->visibleAreas().Remove(0));
  ASSERT_EQ(manager->visibleAreas().areas().size(), 1u);
  // A box whose scaled half-size touches the remaining area's face.
  Affine43 m = Affine43::Scaling(2, 2, 2);
  m.m[3][0] = 4.0f;
  m.m[3][1] = 5.5f;
  m.m[3][2] = 5.5f;
  EXPECT_TRUE(IsVisibleInAny(manager->visibleAreas().areas(), m));
  manager->visibleAreas().Clear();
  EXPECT_TRUE(manager->visibleAreas().areas().empty());
}

class ReloadTexture : public vitrel::RefCounted {};

class CountingTextureLoader : public TextureLoader {
 public:
  explicit CountingTextureLoader(int* loads) : loads_(loads) {}
  TextureRef Load(const char16_t*) override {
    ++*loads_;
    return vitrel::MakeSmart<ReloadTexture>();
  }
  void Unload(const TextureRef&) override {}

 private:
  int* loads_;
};

class MemoryEffectLoader : public EffectLoader {
 public:
  explicit MemoryEffectLoader(std::string bytes) : bytes_(std::move(bytes)) {}
  bool Load(const char16_t*, void** bytes, int32_t* size) override {
    copy_.assign(bytes_.begin(), bytes_.end());
    *bytes = copy_.data();
    *size = static_cast<int32_t>(copy_.size());
    return true;
  }
  void Unload(void*) override { copy_.clear(); }

 private:
  std::string bytes_;
  std::vector<uint8_t> copy_;
};

TEST(EffectManagerTest, AReloadRebuildsPlayingEffectsAndReusesEveryTexture) {
  EffectManagerRef manager = vitrel::MakeSmart<EffectManager>(16, true);
  int loads = 0;
  manager->GetSettings()->SetTextureLoader(std::make_unique<CountingTextureLoader>(&loads));
  EffectFile f;
  f.colourImages = {u"a.png", u"b.png"};
  f.root.children.push_back(TreeNode{kNodeEmitter, OneChild(100), {}, {}});
  const std::string bytes = WriteEffect(f);
  manager->GetSettings()->SetEffectLoader(std::make_unique<MemoryEffectLoader>(bytes));
  std::vector<uint8_t> exact(bytes.begin(), bytes.end());
  const std::u16string base = u"res";
  EffectRef effect = manager->LoadEffect(exact.data(), exact.size(), &base, 1.0f);
  ASSERT_TRUE(effect);
  ASSERT_EQ(loads, 2);
  vitrel::RefCounted* image = effect->GetColourImage(0);
  const EffectHandle h = manager->Play(effect, Vector3{}, 0);
  for (int i = 0; i < 3; ++i) manager->Update(1.0f);

  EffectManager* managers[] = {manager.Get()};
  EXPECT_EQ(effect->Reload(managers, 1, exact.data(), exact.size(), nullptr), 0);
  EXPECT_EQ(loads, 2);
  EXPECT_EQ(effect->GetColourImage(0), image);
  EXPECT_TRUE(!effect->resources().cache() || effect->resources().cache()->Empty());
  EXPECT_TRUE(manager->Exists(h));
  EXPECT_EQ(manager->GetLiveCount(h), 2);
  EXPECT_FLOAT_EQ(manager->GetPlayState(h)->time, 3.0f);

  EXPECT_EQ(effect->ReloadFromPath(managers, 1, u"res/e.skfe", nullptr), 0);
  EXPECT_EQ(loads, 2);
  EXPECT_EQ(effect->GetColourImage(0), image);
  manager->Update(1.0f);
  EXPECT_EQ(manager->GetLiveCount(h), 2);
}

// An effect played from a removal callback lives on: it is not taken for
// finished before its particles are made.
TEST(EffectManagerTest, AnEffectPlayedFromARemovalCallbackLivesOn) {
  EffectManagerRef manager = vitrel::MakeSmart<EffectManager>(16, true);
  EffectRef effect = LoadWithChild(manager.Get(), OneChild(100));
  ASSERT_TRUE(effect);
  const EffectHandle h = manager->Play(effect, Vector3{}, 0);
  // One more playing effect after it, so that the removal pass goes on
  // past the stopped one and reaches the new record.
  const EffectHandle kept = manager->Play(effect, Vector3{}, 0);
  EffectHandle replay = kNoHandle;
  manager->SetRemovedCallback(h, [&replay, &effect](EffectManager* m, EffectHandle, bool shuttingDown) {
    if (!shuttingDown) replay = m->Play(effect, Vector3{}, 0);
  });
  manager->Update(1.0f);
  manager->Stop(h);
  manager->Update(1.0f);
  ASSERT_NE(replay, kNoHandle);
  for (int i = 0; i < 3; ++i) manager->Update(1.0f);
  EXPECT_TRUE(manager->Exists(replay));
  EXPECT_EQ(manager->GetLiveCount(replay), 2);
  EXPECT_TRUE(manager->Exists(kept));
}

// A reload from bytes that no longer read leaves the effect without a root:
// its playing effects leave at the next flip and it can no longer be
// played.
TEST(EffectManagerTest, AReloadThatNoLongerReadsEndsThePlayingEffects) {
  EffectManagerRef manager = vitrel::MakeSmart<EffectManager>(16, true);
  EffectFile f;
  f.root.children.push_back(TreeNode{kNodeEmitter, OneChild(100), {}, {}});
  const std::string bytes = WriteEffect(f);
  std::vector<uint8_t> exact(bytes.begin(), bytes.end());
  EffectRef effect = manager->LoadEffect(exact.data(), exact.size(), nullptr, 1.0f);
  ASSERT_TRUE(effect);
  const EffectHandle h = manager->Play(effect, Vector3{}, 0);
  std::vector<Removal> removals;
  manager->SetRemovedCallback(h, [&removals](EffectManager*, EffectHandle handle, bool shuttingDown) {
    removals.push_back(Removal{handle, shuttingDown});
  });
  for (int i = 0; i < 3; ++i) manager->Update(1.0f);

  EffectManager* managers[] = {manager.Get()};
  EXPECT_EQ(effect->Reload(managers, 1, exact.data(), exact.size() / 2, nullptr), 0);
  EXPECT_FALSE(effect->GetRoot());
  EXPECT_EQ(manager->GetLiveCount(h), 0);
  manager->Update(1.0f);
  EXPECT_FALSE(manager->Exists(h));
  ASSERT_EQ(removals.size(), 1u);
  EXPECT_FALSE(removals[0].shuttingDown);
  EXPECT_EQ(manager->Play(effect, Vector3{}, 0), kNoHandle);
  // The whole file again: the effect plays as before.
  EXPECT_EQ(effect->Reload(managers, 1, exact.data(), exact.size(), nullptr), 0);
  EXPECT_NE(manager->Play(effect, Vector3{}, 0), kNoHandle);
}

// An effect refers to the manager that loaded it without holding it: a
// reload on the owner runs on that manager while it lives and is refused,
// with nothing changed, for an effect that never had an owner or whose
// owner is gone.
TEST(EffectManagerTest, AReloadOnTheOwnerNeedsAnOwnerThatStillLives) {
  EffectFile f;
  f.root.children.push_back(TreeNode{kNodeEmitter, OneChild(100), {}, {}});
  const std::string bytes = WriteEffect(f);
  std::vector<uint8_t> exact(bytes.begin(), bytes.end());
  const std::u16string first = u"first";

  EffectSettingsRef settings = CreateEffectSettings();
  settings->SetEffectLoader(std::make_unique<MemoryEffectLoader>(bytes));
  EffectRef orphan = LoadEffect(settings, exact.data(), exact.size(), &first, 1.0f, 0);
  ASSERT_TRUE(orphan);
  EmitterNode* orphanRoot = orphan->GetRoot();
  EXPECT_FALSE(orphan->ReloadFromPathOnOwner(u"res/e.skfe", nullptr));
  EXPECT_FALSE(orphan->ReloadOnOwner(exact.data(), exact.size(), nullptr));
  EXPECT_EQ(orphan->GetRoot(), orphanRoot);
  EXPECT_EQ(orphan->GetBasePath(), first);

  EffectManagerRef manager = vitrel::MakeSmart<EffectManager>(16, true);
  manager->GetSettings()->SetEffectLoader(std::make_unique<MemoryEffectLoader>(bytes));
  EffectRef effect = manager->LoadEffect(exact.data(), exact.size(), &first, 1.0f);
  ASSERT_TRUE(effect);
  const EffectHandle h = manager->Play(effect, Vector3{}, 0);
  for (int i = 0; i < 3; ++i) manager->Update(1.0f);
  // Neither the effect nor its playing record holds the manager.
  EXPECT_EQ(manager->GetRefCount(), vitrel::kRefCountBias);

  EXPECT_TRUE(effect->ReloadFromPathOnOwner(u"res/e.skfe", nullptr));
  EXPECT_EQ(effect->GetBasePath(), u"res");
  EXPECT_EQ(manager->GetLiveCount(h), 2);
  EXPECT_FLOAT_EQ(manager->GetPlayState(h)->time, 3.0f);
  const std::u16string other = u"other";
  EXPECT_TRUE(effect->ReloadOnOwner(exact.data(), exact.size(), &other));
  EXPECT_EQ(effect->GetBasePath(), other);
  EXPECT_EQ(manager->GetLiveCount(h), 2);
  // A file the loader cannot give is a failed reload.
  manager->GetSettings()->SetEffectLoader(nullptr);
  EXPECT_FALSE(effect->ReloadFromPathOnOwner(u"res/e.skfe", nullptr));
  EXPECT_EQ(effect->GetBasePath(), other);

  EffectSettings* kept = effect->GetSettings();
  kept->SetEffectLoader(std::make_unique<MemoryEffectLoader>(bytes));
  manager.Reset();
  EXPECT_FALSE(effect->ReloadFromPathOnOwner(u"res/e.skfe", nullptr));
  EXPECT_FALSE(effect->ReloadOnOwner(exact.data(), exact.size(), nullptr));
  EXPECT_EQ(effect->GetBasePath(), other);
}

}  // namespace
}  // namespace particle
