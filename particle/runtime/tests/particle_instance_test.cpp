// Instance containers and particles: emission times, death by life, the
// delayed return of dead particles to the pool, bindings, UV animation and
// emission into a full pool.
#include "particle/runtime/particle_instance.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "particle/runtime/effect_manager.h"
#include "particle/runtime/node_container.h"
#include "tools/particle_fixture/effect_file_writer.h"

namespace particle {
namespace {

using test::EffectFile;
using test::LoadWithChild;
using test::Record;
using test::TreeNode;
using test::WriteEffect;

// Emissions every `interval` frames from time 0, each living `life` frames,
// placed at the parent by a zero translation and location.
Record Child(int32_t count, float interval, int32_t life) {
  Record r = test::Emitting(count, interval, life);
  r.translation = Vector3{0, 0, 0};
  r.location = {0, 0, 0, 0, 0, 0};
  return r;
}

SiblingGroup* ChildGroup(EffectManager* manager, EffectHandle h) {
  const PlayState* s = manager->GetPlayState(h);
  if (!s || !s->root) return nullptr;
  return s->root->GetChild(0)->firstGroup();
}

TEST(ParticleInstanceTest, EmissionsWithoutIntervalComeOneAtBirthAndTheRestPastTheMinimumStep) {
  EffectManagerRef manager = vitrel::MakeSmart<EffectManager>(16, true);
  EffectRef effect = LoadWithChild(manager.Get(), Child(3, 0.0f, 100));
  const EffectHandle h = manager->Play(effect, Vector3{}, 0);
  manager->Update(0.004f);  // creation; the root's first update only starts it
  EXPECT_EQ(manager->GetLiveCount(h), 2);
  manager->Update(0.002f);  // living time 0.002: the one due at 0.0015
  EXPECT_EQ(manager->GetLiveCount(h), 3);
  manager->Update(0.002f);  // past 0.003
  EXPECT_EQ(manager->GetLiveCount(h), 4);
}

TEST(ParticleInstanceTest, ALifeOfTenEndsPastTenAndTheBlockReturnsTwoUpdatesLater) {
  EffectManagerRef manager = vitrel::MakeSmart<EffectManager>(4, false);
  EffectRef effect = LoadWithChild(manager.Get(), Child(1, 1.0f, 10));
  const EffectHandle h = manager->Play(effect, Vector3{}, 0);
  manager->Update(1.0f);  // created, the child's first update starts it
  SiblingGroup* group = ChildGroup(manager.Get(), h);
  ASSERT_NE(group, nullptr);
  ParticleInstance* p = group->live.head;
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(manager->pool().GetFreeCount(), 3);
  for (int i = 1; i <= 10; ++i) {
    manager->Update(1.0f);
    ASSERT_TRUE(p->IsActive()) << "living time " << p->livingTime();
  }
  EXPECT_FLOAT_EQ(p->livingTime(), 10.0f);
  manager->Update(1.0f);
  EXPECT_EQ(p->state, kParticleKilled);
  EXPECT_EQ(manager->pool().GetFreeCount(), 3);
  manager->Update(1.0f);
  EXPECT_EQ(p->state, kParticleRemoved);  // still in memory for draw sets
  EXPECT_EQ(manager->pool().GetFreeCount(), 3);
  manager->Update(1.0f);
  EXPECT_EQ(manager->pool().GetFreeCount(), 4);
}

TEST(ParticleInstanceTest, TranslationBindingFollowsOrKeepsTheBirthPosition) {
  struct Case {
    int32_t binding;
    float x;
  };
  for (const Case& c : {Case{kBindingAlways, 10.0f}, Case{kBindingAtCreation, 1.0f}}) {
    EffectManagerRef manager = vitrel::MakeSmart<EffectManager>(4, true);
    Record r = Child(1, 1.0f, 100);
    r.translationBinding = c.binding;
    EffectRef effect = LoadWithChild(manager.Get(), r);
    const EffectHandle h = manager->Play(effect, Vector3{1, 0, 0}, 0);
    manager->Update(1.0f);
    manager->SetPosition(h, 10, 0, 0);
    manager->Update(1.0f);
    ParticleInstance* p = ChildGroup(manager.Get(), h)->live.head;
    ASSERT_NE(p, nullptr);
    EXPECT_FLOAT_EQ(GetTranslation(p->globalMatrix()).x, c.x) << "binding " << c.binding;
  }
}

// A particle's transform: its scale, then its rotation, then its
// translation, then the transform it inherits from its parent. A
// non-uniform scale keeps each factor on its own axis, and a parent turned,
// stretched and moved takes the particle along.
TEST(ParticleInstanceTest, TheTransformScalesRotatesAndMovesBeforeTheParents) {
  EffectManagerRef manager = vitrel::MakeSmart<EffectManager>(4, true);
  Record r = Child(1, 1.0f, 100);
  r.translation = Vector3{1, 2, 3};
  r.rotation = Vector3{0.1f, 0.2f, 0.3f};
  r.scale = Vector3{2, 3, 4};
  EffectRef effect = LoadWithChild(manager.Get(), r);
  ASSERT_TRUE(effect);
  const EffectHandle h = manager->Play(effect, Vector3{}, 0);
  const Affine43 placed = Affine43::Compose(Vector3{1, 2, 1}, Affine43::RotationZ(0.5f), Vector3{5, 0, 0});
  manager->SetTransform(h, placed);
  for (int i = 0; i < 2; ++i) manager->Update(1.0f);
  ParticleInstance* p = ChildGroup(manager.Get(), h)->live.head;
  ASSERT_NE(p, nullptr);
  const Affine43 own = Affine43::Compose(Vector3{2, 3, 4}, Affine43::RotationZXY(0.3f, 0.1f, 0.2f), Vector3{1, 2, 3});
  Affine43 expected;
  Multiply(expected, own, placed);
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 3; ++col)
      EXPECT_NEAR(p->globalMatrix().m[row][col], expected.m[row][col], 1e-5) << row << col;
  }
  // The position is the translation row; the velocity the move since the
  // last update (none: the parent stood still).
  EXPECT_NEAR(p->position().x, expected.m[3][0], 1e-5);
  EXPECT_NEAR(p->velocity().x, 0.0f, 1e-5);
}

TEST(ParticleInstanceTest, PositionVelocityAccelerationAtItsLivingTime) {
  EffectManagerRef manager = vitrel::MakeSmart<EffectManager>(4, true);
  Record r = Child(1, 1.0f, 100);
  r.translationKind = kTranslationPva;
  // Bounds equal: position (1, 0, 0), velocity (0.5, 0, 0), acceleration 0.
  r.translationBlock = {1, 0, 0, 1, 0, 0, 0.5f, 0, 0, 0.5f, 0, 0, 0, 0, 0, 0, 0, 0};
  EffectRef effect = LoadWithChild(manager.Get(), r);
  ASSERT_TRUE(effect);
  const EffectHandle h = manager->Play(effect, Vector3{}, 0);
  for (int i = 0; i < 12; ++i) manager->Update(1.0f);
  ParticleInstance* p = ChildGroup(manager.Get(), h)->live.head;
  ASSERT_NE(p, nullptr);
  // The transform of an update uses the living time before it: 10 here.
  EXPECT_FLOAT_EQ(p->livingTime(), 11.0f);
  EXPECT_FLOAT_EQ(GetTranslation(p->globalMatrix()).x, 6.0f);
}

TEST(ParticleInstanceTest, UvAnimationOnceHoldsTheLastFrame) {
  EffectManagerRef manager = vitrel::MakeSmart<EffectManager>(4, true);
  Record r = Child(1, 1.0f, 1000);
  r.uvKind = kUvAnimation;  // 4 x 2 frames of 4 frames each, played once
  EffectRef effect = LoadWithChild(manager.Get(), r);
  ASSERT_TRUE(effect);
  const EffectHandle h = manager->Play(effect, Vector3{}, 0);
  manager->Update(1.0f);
  ParticleInstance* p = ChildGroup(manager.Get(), h)->live.head;
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 3; ++i) manager->Update(40.0f);
  const UvRect uv = p->GetUvRect();
  EXPECT_FLOAT_EQ(uv.x, 0.75f);
  EXPECT_FLOAT_EQ(uv.y, 0.5f);
  EXPECT_FLOAT_EQ(uv.width, 0.25f);
  EXPECT_FLOAT_EQ(uv.height, 0.5f);
}

TEST(ParticleInstanceTest, AFullPoolEndsEmissionWithoutWalkingEveryDueParticle) {
  EffectManagerRef manager = vitrel::MakeSmart<EffectManager>(8, true);
  // A billion emissions due at once.
  EffectRef effect = LoadWithChild(manager.Get(), Child(1000000000, 0.0f, 1000000));
  const EffectHandle h = manager->Play(effect, Vector3{}, 0);
  manager->Update(1.0f);
  manager->Update(1.0e6f);
  EXPECT_EQ(manager->pool().GetFreeCount(), 0);
  EXPECT_EQ(manager->GetLiveCount(h), 9);  // the pool and the root particle
  manager->Stop(h);
  manager->Update(1.0f);
  for (int i = 0; i < 3; ++i) manager->Flip();
  EXPECT_EQ(manager->pool().GetFreeCount(), 8);
}

// Values a file may hold that no effect would use stay defined (UBSan
// stops on an integer overflow or a conversion out of range): UV frame
// counts whose product passes the integer range, and an emission interval
// that is no number when the pool is full.
TEST(ParticleInstanceTest, ExtremeFileValuesKeepFramesAndEmissionsDefined) {
  {
    EffectManagerRef manager = vitrel::MakeSmart<EffectManager>(4, true);
    Record r = Child(1, 1.0f, 100);
    r.uvKind = kUvAnimation;
    r.uvFramesAcross = 1 << 25;
    r.uvFramesDown = 1 << 14;
    r.uvFrameLength = 1 << 20;
    EffectRef effect = LoadWithChild(manager.Get(), r);
    ASSERT_TRUE(effect);
    const EffectHandle h = manager->Play(effect, Vector3{}, 0);
    for (int i = 0; i < 3; ++i) manager->Update(1.0f);
    ParticleInstance* p = ChildGroup(manager.Get(), h)->live.head;
    ASSERT_NE(p, nullptr);
    // The start frame (1 to 3) of the first row.
    const UvRect uv = p->GetUvRect();
    EXPECT_GE(uv.x, 0.25f);
    EXPECT_LE(uv.x, 0.75f);
    EXPECT_FLOAT_EQ(uv.y, 0.0f);
  }
  {
    // One pool block: the first child takes it, the second finds the pool
    // full with an interval that is no number.
    EffectManagerRef manager = vitrel::MakeSmart<EffectManager>(1, true);
    EffectFile f;
    const Record r = Child(5, std::numeric_limits<float>::quiet_NaN(), 100);
    f.root.children = {TreeNode{kNodeEmitter, r, {}, {}}, TreeNode{kNodeEmitter, r, {}, {}}};
    EffectRef effect = test::LoadInto(manager.Get(), f);
    ASSERT_TRUE(effect);
    const EffectHandle h = manager->Play(effect, Vector3{}, 0);
    for (int i = 0; i < 3; ++i) manager->Update(1.0f);
    EXPECT_EQ(manager->GetLiveCount(h), 2);
  }
}

}  // namespace
}  // namespace particle
