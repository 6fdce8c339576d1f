// The passes a sibling group takes in one go must give what the particle
// by particle steps give. Sprites whose rotation and scale are always bound
// to the parent take the plain update; the same sprites bound to the root,
// which for a child of the root is the same parent, take the general one:
// both give the same particles and sprites, bit for bit, whatever the
// translation, rotation, scale, colour and translation binding. A sprite
// node draws a group in one pass: it hands the builder what DrawInstance
// hands it for each particle, with UV animation, draw order, the effect's
// colour and visible areas.
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "map_data/bmd/byte_cursor.h"
#include "particle/runtime/effect_manager.h"
#include "particle/runtime/node_container.h"
#include "particle/runtime/nodes/colour_param.h"
#include "particle/runtime/nodes/instance_colour.h"
#include "particle/runtime/nodes/sprite_node.h"
#include "tools/particle_fixture/effect_file_writer.h"

namespace particle {
namespace {

using test::EffectFile;
using test::Record;
using test::TreeNode;

class KeepingSprites : public SpriteBuilder {
 public:
  void BeginBuild(void*, const SpriteNodeParams&, int32_t, void*) override {}
  void BuildInstance(const SpriteNodeParams&, const SpriteInstanceParams& i, void*) override { drawn.push_back(i); }
  void EndBuild(void*, const SpriteNodeParams&, void*) override {}
  std::vector<SpriteInstanceParams> drawn;
};

// A sprite record with an eased colour between random bounds (or a fixed
// colour) and given corner colours.
std::string SpriteKind(bool eased, int32_t drawOrder = 0) {
  std::string out;
  bmd::ByteWriter w(&out);
  w.I32(0);
  w.I32(drawOrder);
  w.I32(1);  // billboard
  if (eased) {
    w.I32(kColourEasing);
    for (uint32_t upper : {0xFF20A0FFu, 0x80FF4010u}) {
      w.U8(kColourModeRgb);
      w.U32(upper);
      w.U32(upper & 0x7F7F7F7Fu);
    }
    w.F32(0.5f);
    w.F32(-0.25f);
    w.F32(0.75f);
  } else {
    w.I32(kColourFixed);
    w.U32(0xC0804020u);
  }
  w.I32(kCornerColoursGiven);
  for (uint32_t c : {0xFFFFFFFFu, 0x80FF00FFu, 0xFF8080FFu, 0x40404040u}) w.U32(c);
  w.I32(kCornersGiven);
  for (int i = 0; i < 8; ++i) w.F32(0.25f * static_cast<float>(i) - 1.0f);
  return out;
}

struct Case {
  const char* name;
  int32_t translationKind;
  Vector3 rotation;
  Vector3 scale;
  bool eased;
  int32_t translationBinding;
  // Emissions, their interval and the pool's blocks.
  int32_t emissions = 40;
  float interval = 1.0f;
  int32_t blocks = 64;
};

// Emissions every frame with random intervals, offsets and lives.
Record Moving(int32_t translationKind, int32_t emissions = 40, float interval = 1.0f) {
  Record r = test::Emitting(emissions, interval, 12);
  r.rangesAsGiven = false;
  r.life = RangeI32{16, 6};
  r.translationKind = translationKind;
  if (translationKind == kTranslationPva) {
    r.translationBlock = {1, 2, 3, -1, 0, 1, 0.5f, 0.25f, 0, -0.5f, 0, 0.1f, 0, -0.02f, 0, 0, -0.04f, 0.01f};
  }
  return r;
}

struct Playing {
  EffectManagerRef manager;
  KeepingSprites* sprites = nullptr;
  EffectHandle handle = kNoHandle;
  // The sprite node under an emitter node rather than under the root.
  bool underEmitter = false;

  Playing(const Record& r, const std::string& kind, int32_t blocks = 64)
      : Playing(OneNode(TreeNode{kNodeSprite, r, {}, kind}), blocks) {}

  Playing(const EffectFile& f, int32_t blocks) : manager(vitrel::MakeSmart<EffectManager>(blocks, true)) {
    auto b = std::make_unique<KeepingSprites>();
    sprites = b.get();
    manager->builders().sprite = std::move(b);
    underEmitter = !f.root.children.empty() && f.root.children[0].kind == kNodeEmitter;
    EffectRef effect = test::LoadInto(manager.Get(), f);
    if (effect) handle = manager->Play(effect, Vector3{}, 0);
  }

  static EffectFile OneNode(const TreeNode& n) {
    EffectFile f;
    // No draw layers: a draw of everything takes the tree from its root.
    f.layers = 0;
    f.backLayers = 0;
    f.root.children.push_back(n);
    return f;
  }

  NodeContainer* Sprites() const {
    const PlayState* s = manager->GetPlayState(handle);
    NodeContainer* top = s && s->root ? s->root->GetChild(0) : nullptr;
    return top && underEmitter ? top->GetChild(0) : top;
  }
  SiblingGroup* Group() const { return Sprites() ? Sprites()->firstGroup() : nullptr; }
};

Playing Plain(const Case& c, int32_t rotationAndScaleBinding) {
  Record r = Moving(c.translationKind, c.emissions, c.interval);
  r.rotation = c.rotation;
  r.scale = c.scale;
  r.translationBinding = c.translationBinding;
  r.rotationBinding = r.scaleBinding = rotationAndScaleBinding;
  return Playing(r, SpriteKind(c.eased), c.blocks);
}

void ExpectSameBits(const void* a, const void* b, size_t n, const std::string& what) {
  EXPECT_EQ(memcmp(a, b, n), 0) << what;
}

TEST(GroupPassTest, PlainAndGeneralUpdatesGiveTheSameParticlesAndSprites) {
  const Case cases[] = {
      {"PVA, rotated, scaled, eased, bound at creation", kTranslationPva, {0.1f, 0.2f, 0.3f}, {2, 1, 0.5f}, true, 1},
      {"fixed move, no rotation or scale, fixed colour", kTranslationFixed, {0, 0, 0}, {1, 1, 1}, false, 1},
      {"PVA without binding, rotated, unit scale", kTranslationPva, {-0.4f, 0, 1.2f}, {1, 1, 1}, true, 0},
      {"fixed move without binding, scaled only", kTranslationFixed, {0, 0, 0}, {3, 3, 3}, true, 0},
      // Five births a frame: a group holds many times the first room of its
      // arrays, which grow under way, with deaths all along them.
      {"PVA, many at a time, bound at creation",
       kTranslationPva,
       {0.1f, 0.2f, 0.3f},
       {1, 1, 1},
       true,
       1,
       300,
       0.2f,
       256},
  };
  for (const Case& c : cases) {
    Playing plain = Plain(c, kBindingAlways);
    Playing general = Plain(c, kBindingRoot);
    ASSERT_NE(plain.handle, kNoHandle) << c.name;
    ASSERT_NE(general.handle, kNoHandle) << c.name;
    const uint8_t tint[4] = {200, 255, 128, 255};
    int32_t compared = 0;
    for (int32_t frame = 0; frame < 30; ++frame) {
      // The parent moves and turns: the inherited rows change under way,
      // and half way the effect is tinted.
      const Affine43 placed =
          Affine43::Compose(Vector3{1, 1.5f, 1}, Affine43::RotationZ(0.05f * frame), Vector3{0.5f * frame, 0, -1});
      for (Playing* run : {&plain, &general}) {
        run->manager->SetTransform(run->handle, placed);
        if (frame == 15) run->manager->SetColour(run->handle, tint);
        run->manager->Update(1.0f);
        run->sprites->drawn.clear();
        run->manager->drawSet().DrawAll(nullptr);
      }
      const std::string at = std::string(c.name) + ", frame " + std::to_string(frame);
      SiblingGroup* a = plain.Group();
      SiblingGroup* b = general.Group();
      ASSERT_TRUE(a && b) << at;
      ASSERT_EQ(a->live.count, b->live.count) << at;
      for (ParticleInstance *p = a->live.head, *q = b->live.head; p && q; p = p->next, q = q->next) {
        ExpectSameBits(&p->globalMatrix(), &q->globalMatrix(), sizeof(Affine43), at + ": matrix");
        ExpectSameBits(&p->position(), &q->position(), sizeof(Vector3), at + ": position");
        ExpectSameBits(&p->velocity(), &q->velocity(), sizeof(Vector3), at + ": velocity");
        ExpectSameBits(InstanceColourState(p), InstanceColourState(q), sizeof(ColourState), at + ": colour");
        ExpectSameBits(p->childColour(), q->childColour(), 4, at + ": child colour");
        EXPECT_EQ(p->livingTime(), q->livingTime()) << at;
        EXPECT_EQ(p->state, q->state) << at;
        ++compared;
      }
      ASSERT_EQ(plain.sprites->drawn.size(), general.sprites->drawn.size()) << at;
      if (a->live.count > 0) EXPECT_FALSE(plain.sprites->drawn.empty()) << at;
      for (size_t i = 0; i < plain.sprites->drawn.size(); ++i) {
        ExpectSameBits(&plain.sprites->drawn[i], &general.sprites->drawn[i], sizeof(SpriteInstanceParams),
                       at + ": sprite " + std::to_string(i));
      }
    }
    // Particles were born and died on the way.
    EXPECT_GT(compared, 100) << c.name;
  }
}

// The sprites DrawInstance gives for the group's live particles in draw
// order.
std::vector<SpriteInstanceParams> OneByOne(Playing& run, int32_t drawOrder) {
  run.sprites->drawn.clear();
  auto* node = static_cast<SpriteEmitterNode*>(run.Sprites()->node());
  SiblingGroup* g = run.Group();
  if (drawOrder == 0) {
    for (ParticleInstance* p = g->live.head; p; p = p->next) node->DrawInstance(p, p->next, run.manager.Get());
  } else {
    for (ParticleInstance* p = g->live.tail; p; p = p->prev) node->DrawInstance(p, p->prev, run.manager.Get());
  }
  return run.sprites->drawn;
}

std::vector<SpriteInstanceParams> Grouped(Playing& run) {
  run.sprites->drawn.clear();
  run.manager->drawSet().DrawAll(nullptr);
  return run.sprites->drawn;
}

void ExpectSameSprites(const std::vector<SpriteInstanceParams>& a, const std::vector<SpriteInstanceParams>& b,
                       const std::string& what) {
  ASSERT_EQ(a.size(), b.size()) << what;
  for (size_t i = 0; i < a.size(); ++i) {
    ExpectSameBits(&a[i], &b[i], sizeof(SpriteInstanceParams), what + ": sprite " + std::to_string(i));
  }
}

TEST(GroupPassTest, ASpriteGroupDrawsAsItsParticlesOneByOne) {
  struct DrawCase {
    const char* name;
    int32_t uvKind;
    int32_t drawOrder;
    bool tinted;
    bool area;
  };
  const DrawCase cases[] = {
      {"whole texture, oldest first", kUvWhole, 0, false, false},
      {"whole texture, newest first, tinted", kUvWhole, 1, true, false},
      {"whole texture, newest first, in an area", kUvWhole, 1, false, true},
      {"animation, oldest first, in an area", kUvAnimation, 0, false, true},
      {"animation, newest first, tinted, in an area", kUvAnimation, 1, true, true},
  };
  for (const DrawCase& c : cases) {
    Record r = Moving(kTranslationPva);
    r.uvKind = c.uvKind;
    r.uvFrameLength = 1;
    Playing run(r, SpriteKind(true, c.drawOrder));
    ASSERT_NE(run.handle, kNoHandle) << c.name;
    if (c.tinted) {
      const uint8_t tint[4] = {90, 255, 180, 200};
      run.manager->SetColour(run.handle, tint);
    }
    for (int32_t frame = 0; frame < 20; ++frame) run.manager->Update(1.0f);
    if (c.area) {
      // An area up to the median x takes about half of the particles.
      std::vector<float> xs;
      for (ParticleInstance* p = run.Group()->live.head; p; p = p->next) xs.push_back(p->position().x);
      std::sort(xs.begin(), xs.end());
      ASSERT_FALSE(xs.empty()) << c.name;
      run.manager->visibleAreas().Add(Vector3{-1e6f, -1e6f, -1e6f}, Vector3{xs[xs.size() / 2], 1e6f, 1e6f});
    }
    run.sprites->drawn.clear();
    run.manager->drawSet().DrawAll(nullptr);
    const std::vector<SpriteInstanceParams> grouped = run.sprites->drawn;

    run.sprites->drawn.clear();
    auto* node = static_cast<SpriteEmitterNode*>(run.Sprites()->node());
    SiblingGroup* g = run.Group();
    ASSERT_NE(g, nullptr) << c.name;
    if (c.drawOrder == 0) {
      for (ParticleInstance* p = g->live.head; p; p = p->next) node->DrawInstance(p, p->next, run.manager.Get());
    } else {
      for (ParticleInstance* p = g->live.tail; p; p = p->prev) node->DrawInstance(p, p->prev, run.manager.Get());
    }
    const std::vector<SpriteInstanceParams>& single = run.sprites->drawn;
    ASSERT_FALSE(grouped.empty()) << c.name;
    if (c.area) {
      EXPECT_LT(grouped.size(), static_cast<size_t>(g->live.count)) << c.name;
    }
    ASSERT_EQ(grouped.size(), single.size()) << c.name;
    for (size_t i = 0; i < grouped.size(); ++i) {
      ExpectSameBits(&grouped[i], &single[i], sizeof(SpriteInstanceParams),
                     std::string(c.name) + ": sprite " + std::to_string(i));
    }
  }
}

// A plain sprite group's update leaves what its draw reads; whatever
// happens to the particles between the update and the draw, the draw shows
// the particles as they are then.
TEST(GroupPassTest, ADrawAfterChangesSinceTheUpdateShowsTheParticlesAsTheyAre) {
  struct Change {
    const char* name;
    int32_t drawOrder;
    void (*apply)(Playing& run);
    bool leavesNone;
  };
  const Change changes[] = {
      {"nothing, drawn twice", 0, [](Playing& run) { Grouped(run); }, false},
      {"the group killed", 0, [](Playing& run) { run.Sprites()->Kill(false); }, true},
      {"a base transform applied", 0,
       [](Playing& run) { run.Sprites()->ApplyBase(false, Affine43::Translation(3, -2, 1), true); }, false},
      {"a base transform applied, newest first", 1,
       [](Playing& run) { run.Sprites()->ApplyBase(false, Affine43::RotationZ(0.5f), true); }, false},
      {"two updates of the effect alone", 1,
       [](Playing& run) {
         run.manager->UpdateHandle(run.handle, 1.0f);
         run.manager->UpdateHandle(run.handle, 1.0f);
       },
       false},
  };
  for (const Change& c : changes) {
    Playing run(Moving(kTranslationPva), SpriteKind(true, c.drawOrder));
    ASSERT_NE(run.handle, kNoHandle) << c.name;
    for (int32_t frame = 0; frame < 12; ++frame) run.manager->Update(1.0f);
    ASSERT_GT(run.Group()->live.count, 0) << c.name;
    Grouped(run);
    c.apply(run);
    const std::vector<SpriteInstanceParams> grouped = Grouped(run);
    const std::vector<SpriteInstanceParams> single = OneByOne(run, c.drawOrder);
    if (c.leavesNone) {
      EXPECT_TRUE(grouped.empty()) << c.name;
    } else {
      EXPECT_FALSE(grouped.empty()) << c.name;
    }
    ExpectSameSprites(grouped, single, c.name);
  }
}

// Sprites under emitter particles that die before them: one sibling group
// per parent, each keeping its live particles' values in rows in list
// order through births, deaths and its parent's end. From then on the
// particles keep the rows their parent last had; a draw of the groups gives
// what DrawInstance gives particle by particle.
TEST(GroupPassTest, PlainGroupsKeepTheirRowsThroughTheirParentsEnd) {
  struct ParentCase {
    const char* name;
    int32_t parentLife;
    int32_t translationBinding;
    int32_t drawOrder;
  };
  const ParentCase cases[] = {
      {"parents die early, children bound at creation", 6, kBindingAtCreation, 0},
      {"parents die later, children unbound, newest first", 14, kBindingNone, 1},
  };
  for (const ParentCase& c : cases) {
    Record parents = test::Emitting(3, 4.0f, c.parentLife);
    parents.translationKind = kTranslationPva;
    parents.translationBlock = {0, 0, 0, 0, 0, 0, 0.5f, 0.25f, 0, -0.5f, 0, 0.1f, 0, 0.01f, 0, 0, 0.02f, 0};
    Record children = Moving(kTranslationPva, 60, 0.5f);
    children.translationBinding = c.translationBinding;
    children.rotationBinding = children.scaleBinding = kBindingAlways;
    EffectFile f = Playing::OneNode(TreeNode{kNodeEmitter, parents, {}, {}});
    f.root.children[0].children.push_back(TreeNode{kNodeSprite, children, {}, SpriteKind(true, c.drawOrder)});
    Playing run(f, 256);
    ASSERT_NE(run.handle, kNoHandle) << c.name;
    // The rows each orphaned particle had when its parent went.
    std::vector<std::pair<const ParticleInstance*, Affine43>> orphans;
    int32_t orphanFrames = 0;
    for (int32_t frame = 0; frame < 40; ++frame) {
      const std::string at = std::string(c.name) + ", frame " + std::to_string(frame);
      run.manager->Update(1.0f);
      NodeContainer* sprites = run.Sprites();
      ASSERT_NE(sprites, nullptr) << at;
      bool orphaned = false;
      std::vector<SpriteInstanceParams> single;
      for (SiblingGroup* g = sprites->firstGroup(); g; g = g->nextInContainer) {
        ASSERT_TRUE(g->plain) << at;
        ASSERT_EQ(g->rows.count, g->live.count) << at;
        int32_t slot = 0;
        for (ParticleInstance* p = g->live.head; p; p = p->next, ++slot) {
          ASSERT_EQ(p->rows(), &g->rows) << at;
          ASSERT_EQ(p->slot(), slot) << at;
          if (p->parent()) continue;
          orphaned = true;
          auto known = std::find_if(orphans.begin(), orphans.end(), [&](const auto& o) { return o.first == p; });
          if (known == orphans.end()) {
            orphans.emplace_back(p, p->globalMatrix());
          } else {
            ExpectSameBits(known->second.m, p->globalMatrix().m, sizeof(float) * 9, at + ": the parent's last rows");
          }
        }
        for (ParticleInstance* p = g->dying.head; p; p = p->next) {
          EXPECT_EQ(p->rows(), nullptr) << at;
          orphans.erase(std::remove_if(orphans.begin(), orphans.end(), [&](const auto& o) { return o.first == p; }),
                        orphans.end());
        }
        auto* node = static_cast<SpriteEmitterNode*>(sprites->node());
        run.sprites->drawn.clear();
        if (c.drawOrder == 0) {
          for (ParticleInstance* p = g->live.head; p; p = p->next) node->DrawInstance(p, p->next, run.manager.Get());
        } else {
          for (ParticleInstance* p = g->live.tail; p; p = p->prev) node->DrawInstance(p, p->prev, run.manager.Get());
        }
        single.insert(single.end(), run.sprites->drawn.begin(), run.sprites->drawn.end());
      }
      if (orphaned) ++orphanFrames;
      ExpectSameSprites(Grouped(run), single, at);
    }
    // Some groups lived on without their parent for a while.
    EXPECT_GT(orphanFrames, 3) << c.name;
  }
}

// Rows grow through the manager's allocator. Once it gives nothing a plain
// group takes no particles past the room its rows have; the ones it holds
// go on moving and are drawn as they are.
TEST(GroupPassTest, APlainGroupWhoseRowsCannotGrowTakesNoMoreParticles) {
  Playing run(Moving(kTranslationPva, 300, 0.2f), SpriteKind(true), 256);
  ASSERT_NE(run.handle, kNoHandle);
  for (int32_t frame = 0; frame < 2; ++frame) run.manager->Update(1.0f);
  SiblingGroup* g = run.Group();
  ASSERT_NE(g, nullptr);
  const int32_t room = g->rows.capacity;
  ASSERT_GT(room, 0);
  run.manager->pool().SetAllocFunction([](size_t) -> void* { return nullptr; });
  bool filled = false;
  for (int32_t frame = 0; frame < 20; ++frame) {
    const std::string at = "frame " + std::to_string(frame);
    run.manager->Update(1.0f);
    g = run.Group();
    ASSERT_NE(g, nullptr) << at;
    EXPECT_EQ(g->rows.capacity, room) << at;
    ASSERT_LE(g->live.count, room) << at;
    EXPECT_EQ(g->rows.count, g->live.count) << at;
    filled = filled || g->live.count == room;
    Grouped(run);
    ExpectSameSprites(Grouped(run), OneByOne(run, 0), at);
  }
  EXPECT_TRUE(filled);
}

}  // namespace
}  // namespace particle
