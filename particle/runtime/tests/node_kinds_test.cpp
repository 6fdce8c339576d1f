// The drawable node kinds: their kind records by version and what they
// hand to recording builders installed in a manager.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map_data/bmd/byte_cursor.h"
#include "particle/runtime/effect_manager.h"
#include "particle/runtime/nodes/model_node.h"
#include "particle/runtime/nodes/ring_node.h"
#include "particle/runtime/nodes/sprite_node.h"
#include "particle/runtime/nodes/strip_nodes.h"
#include "tools/particle_fixture/effect_file_writer.h"

namespace particle {
namespace {

using test::EffectFile;
using test::RibbonKindRecord;
using test::TrackKindRecord;
using test::Record;
using test::TreeNode;

// A node record of the kind with the given kind record, and no children.
std::unique_ptr<EmitterNode> ReadKind(int32_t kind, int32_t version, const std::string& kindRecord,
                                      float magnification = 1.0f, size_t* left = nullptr,
                                      int32_t coordinateSystem = 1) {
  // Lays the node out in reading order: kind, parameter record, kind record, cue block, child
  // count. The writer and the direct appends grow the same string, so the order of these
  // statements is the order of the bytes.
  std::string bytes;
  bmd::ByteWriter w(&bytes);
  w.I32(kind);
  Record r;
  // The record is written by this version and read by options.version below. The two must agree,
  // or the reader would look for fields in the wrong places.
  r.version = version;
  bytes.append(test::Write(r));
  bytes.append(kindRecord);
  // A cue block that is a kind of 0 and nothing more, present from kVersionCue on. The integer
  // after it is the child count.
  if (version >= kVersionCue) w.I32(0);
  w.I32(0);
  // A vector of exactly the written size leaves no spare bytes behind the record, so ASan can
  // catch a read past its end.
  std::vector<uint8_t> exact(bytes.begin(), bytes.end());
  bmd::ByteCursor cursor(exact.data(), exact.size());
  NodeReadOptions options;
  options.version = version;
  options.magnification = magnification;
  options.coordinateSystem = coordinateSystem;
  std::unique_ptr<EmitterNode> node = CreateNode(nullptr, cursor, nullptr, options);
  // Zero bytes left means the reader consumed the whole record; a positive count means it missed a
  // field. The count is stored for a refused record too, so callers check the node first.
  if (left) *left = cursor.left();
  return node;
}

// The sprite fields that the cases vary. `corners` is separate from `cornerKind` because the
// default kind is followed by corner bytes in some versions (8 and 13 here) and not in others (2
// and 5), so the caller must set both to suit the version.
struct SpriteRecord {
  int32_t drawOrder = 0;
  int32_t alphaBlend = 3;    // before version 3 only
  int32_t textureIndex = 5;  // before version 3 only
  int32_t cornerKind = kCornersDefault;
  bool corners = false;  // write the 32 corner bytes
};

std::string SpriteKindRecord(int32_t version, const SpriteRecord& s) {
  std::string out;
  bmd::ByteWriter w(&out);
  w.I32(0);
  w.I32(s.drawOrder);
  // Before kVersionSpriteRenderCommon the blend and the texture index travel in the kind record,
  // in two separate places: the blend here, the texture index as the very last field.
  if (version < kVersionSpriteRenderCommon) w.I32(s.alphaBlend);
  w.I32(1);  // billboard
  w.I32(kColourFixed);
  w.U32(0xFFFFFFFFu);
  w.I32(0);  // no corner colours
  w.I32(s.cornerKind);
  if (s.corners) {
    // Corner n gets (2n + 1, 2n + 2), so corner 0 is (1, 2) and corner 3 is (7, 8). No value
    // repeats, which makes a shifted read show up in the expectations.
    for (int i = 0; i < 8; ++i) w.F32(static_cast<float>(i + 1));
  }
  if (version < kVersionSpriteRenderCommon) w.I32(s.textureIndex);
  return out;
}

// Two fields depend on the version, the second one and the billboard. An earlier version leaves
// them out entirely, so whatever follows moves up by 4 bytes for each.
std::string ModelKindRecord(int32_t version, int32_t lighting) {
  std::string out;
  bmd::ByteWriter w(&out);
  w.I32(0);
  if (version >= kVersionModelSecondField) w.I32(0);
  w.I32(0);   // model index
  w.I32(-1);  // no normal texture
  if (version >= kVersionModelBillboard) w.I32(0);
  w.I32(lighting);
  w.I32(1);  // culling
  w.I32(kColourFixed);
  w.U32(0xFFFFFFFFu);
  return out;
}

TEST(NodeKindsTest, SpriteRecordsByVersion) {
  struct Case {
    const char* name;
    int32_t version;
    SpriteRecord record;
    float magnification;
    Vector2 corner0;
    Vector2 corner3;
  };
  SpriteRecord defaults;
  SpriteRecord given;
  given.corners = true;
  // `given` keeps the default corner kind with bytes behind it, as version 8 reads it. The version
  // 5 default takes no bytes, so a version 5 record with corners has to name kCornersGiven.
  SpriteRecord explicitKind = given;
  explicitKind.cornerKind = kCornersGiven;
  const Case cases[] = {
      {"v5 default corners read nothing", 5, defaults, 1.0f, {-0.5f, -0.5f}, {0.5f, 0.5f}},
      {"v8 default corners read 32 bytes", 8, given, 1.0f, {1, 2}, {7, 8}},
      {"v8 corners are magnified", 8, given, 2.0f, {2, 4}, {14, 16}},
      {"v5 corners are not magnified", 5, explicitKind, 2.0f, {1, 2}, {7, 8}},
      {"v2 carries blend and texture", 2, defaults, 1.0f, {-0.5f, -0.5f}, {0.5f, 0.5f}},
  };
  for (const Case& c : cases) {
    // Starts at 1 so that the check against 0 passes only if ReadKind really stored the remaining
    // count.
    size_t left = 1;
    std::unique_ptr<EmitterNode> node =
        ReadKind(kNodeSprite, c.version, SpriteKindRecord(c.version, c.record), c.magnification, &left);
    ASSERT_TRUE(node) << c.name;
    EXPECT_EQ(left, 0u) << c.name;
    // The cast is not checked at run time; it relies on CreateNode building a SpriteEmitterNode
    // for kNodeSprite.
    auto* sprite = static_cast<SpriteEmitterNode*>(node.get());
    // Whichever kind the record named, the node ends up with given corners. For the default kind
    // of versions 2 and 5 the reader fills in the square from -0.5 to 0.5.
    EXPECT_EQ(sprite->cornerPositionKind, kCornersGiven) << c.name;
    EXPECT_FLOAT_EQ(sprite->cornerPositions[0].x, c.corner0.x) << c.name;
    EXPECT_FLOAT_EQ(sprite->cornerPositions[0].y, c.corner0.y) << c.name;
    EXPECT_FLOAT_EQ(sprite->cornerPositions[3].x, c.corner3.x) << c.name;
    EXPECT_FLOAT_EQ(sprite->cornerPositions[3].y, c.corner3.y) << c.name;
    // The values 3 and 5 come out of the kind record but land in params.renderCommon, so both
    // layouts deliver them in the same place.
    if (c.version < kVersionSpriteRenderCommon) {
      EXPECT_EQ(sprite->params.renderCommon.alphaBlend, 3) << c.name;
      EXPECT_EQ(sprite->params.renderCommon.textureIndex, 5) << c.name;
    }
  }
  // Cut short inside the corners: refused.
  std::string cut = SpriteKindRecord(8, given);
  // The 4 bytes removed are the eighth corner value. ReadKind still appends its closing integers,
  // so everything behind the gap moves up and the node runs out of bytes before its end.
  cut.resize(cut.size() - 4);
  EXPECT_FALSE(ReadKind(kNodeSprite, 8, cut));
}

TEST(NodeKindsTest, ModelRecordsByVersion) {
  struct Case {
    int32_t version;
    int32_t lighting;
    int32_t billboard;
  };
  // The record carries a billboard of 0 from kVersionModelBillboard on. Versions 6, 7 and 11 have
  // none and fall back to kBillboardFixed, while version 12 keeps the 0 it read.
  for (const Case& c :
       {Case{6, 1, kBillboardFixed}, Case{7, 0, kBillboardFixed}, Case{11, 1, kBillboardFixed}, Case{12, 1, 0}}) {
    size_t left = 1;
    std::unique_ptr<EmitterNode> node =
        ReadKind(kNodeModel, c.version, ModelKindRecord(c.version, c.lighting), 1.0f, &left);
    ASSERT_TRUE(node) << c.version;
    EXPECT_EQ(left, 0u) << c.version;
    auto* model = static_cast<ModelEmitterNode*>(node.get());
    EXPECT_EQ(model->billboard, c.billboard) << c.version;
    EXPECT_EQ(model->IsLitModel(), c.lighting > 0) << c.version;
    EXPECT_EQ(model->normalTextureIndex, -1) << c.version;
    EXPECT_EQ(model->culling, 1) << c.version;
  }
}

// What a recording builder was handed while drawing. It lives in the test because the manager owns
// the builder, and it has to stay valid for as long as anything is drawn. Assigning a fresh
// Built() resets every count between two draws.
struct Built {
  int32_t begins = 0;
  // The instance counts the begins announced.
  int32_t announced = 0;
  int32_t ends = 0;
  // worlds and colours grow together in BuildInstance, so one index means the same instance in
  // both, in the order of drawing, until a test clears one of them.
  std::vector<Affine43> worlds;
  std::vector<uint32_t> colours;
  Vector3 up;
};

class RecordingSprites : public SpriteBuilder {
 public:
  explicit RecordingSprites(Built* out) : out_(out) {}
  void BeginBuild(void*, const SpriteNodeParams& p, int32_t count, void*) override {
    ++out_->begins;
    out_->announced += count;
    // Checked at each begin, also in the test that sets no reference axis: the up vector handed to
    // sprites has no Z part in either.
    EXPECT_FLOAT_EQ(p.up.z, 0.0f);
  }
  void BuildInstance(const SpriteNodeParams& p, const SpriteInstanceParams& i, void*) override {
    out_->worlds.push_back(i.world);
    // Corner 0 stands for the whole sprite here, as the sprite records carry no corner colours.
    out_->colours.push_back(i.cornerColours[0]);
    out_->up = p.up;
  }
  void EndBuild(void*, const SpriteNodeParams&, void*) override { ++out_->ends; }

 private:
  Built* out_;
};

class RecordingModels : public ModelBuilder {
 public:
  explicit RecordingModels(Built* out) : out_(out) {}
  // Models do not fill `announced` or `up`; for them just begins, ends, worlds and colours mean
  // anything.
  void BeginBuild(void*, const ModelNodeParams&, int32_t, void*) override { ++out_->begins; }
  void BuildInstance(const ModelNodeParams&, const ModelInstanceParams& i, void*) override {
    out_->worlds.push_back(i.world);
    out_->colours.push_back(i.colour);
  }
  void EndBuild(void*, const ModelNodeParams&, void*) override { ++out_->ends; }

 private:
  Built* out_;
};

// Three sprites moving along X at one unit per frame, emitted a frame apart,
// and one model.
EffectRef LoadSpritesAndModel(EffectManager* manager, int32_t drawOrder) {
  EffectFile f;
  f.layers = 0;
  f.backLayers = 0;
  Record sprite = test::Emitting(3, 1.0f, 100);
  // A zero location, and a translation whose two velocity bounds are both (1, 0, 0), leave no
  // random spread. A sprite's x then depends on its age alone, which is what the draw order check
  // compares.
  sprite.location = {0, 0, 0, 0, 0, 0};
  sprite.translationKind = kTranslationPva;
  sprite.translationBlock = {0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
  Record model = sprite;
  // The model shares the sprites' motion but stops after one instance, so each draw is expected to
  // give one model world.
  model.maxGeneration = 1;
  SpriteRecord s;
  s.drawOrder = drawOrder;
  // Version 13 reads corner bytes even for the default corner kind. Without them the fields behind
  // would be taken for corners.
  s.corners = true;
  f.root.children.push_back(TreeNode{kNodeSprite, sprite, {}, SpriteKindRecord(13, s)});
  f.root.children.push_back(TreeNode{kNodeModel, model, {}, ModelKindRecord(13, 1)});
  return test::LoadInto(manager, f);
}

TEST(NodeKindsTest, BuildersGetInstancesInDrawOrderAndVisibleAreasCullOnlySprites) {
  for (int32_t drawOrder : {0, 1}) {
    EffectManagerRef manager = vitrel::MakeSmart<EffectManager>(16, true);
    Built sprites, models;
    manager->builders().sprite = std::make_unique<RecordingSprites>(&sprites);
    manager->builders().model = std::make_unique<RecordingModels>(&models);
    // Arrives at the sprite builder as p.up, where the check below expects y = 1.
    manager->SetReferenceAxis(Vector3{0, 1, 0});
    EffectRef effect = LoadSpritesAndModel(manager.Get(), drawOrder);
    ASSERT_TRUE(effect);
    const EffectHandle h = manager->Play(effect, Vector3{}, 0);
    // Five updates are enough for three sprites emitted a frame apart, and a life of 100 keeps
    // them all alive, hence the three instances expected below.
    for (int i = 0; i < 5; ++i) manager->Update(1.0f);
    manager->Flip();
    EXPECT_TRUE(manager->drawSet().DrawAll(nullptr));
    ASSERT_EQ(sprites.colours.size(), 3u);
    // Taken from a draw without an override, so the expected product below does not depend on
    // knowing how far the fade has brought the alpha.
    const uint32_t plain = sprites.colours[0];
    sprites = Built();
    models = Built();
    // The playing effect's colour override multiplies the corners.
    uint8_t override[4] = {255, 255, 255, 128};
    // No update or flip comes between this and the next draw, so the override has to take effect
    // on instances that already exist.
    manager->SetColour(h, override);
    EXPECT_TRUE(manager->drawSet().DrawAll(nullptr));
    EXPECT_TRUE(manager->drawSet().WasDrawn(h));
    ASSERT_EQ(sprites.worlds.size(), 3u);
    EXPECT_EQ(sprites.begins, 1);
    EXPECT_EQ(sprites.ends, 1);
    EXPECT_FLOAT_EQ(sprites.up.y, 1.0f);
    EXPECT_EQ(sprites.colours[0], MultiplyColours(plain, PackColour(255, 255, 255, 128)));
    // The low three bytes are the colour channels and the top byte is the alpha: white stays white
    // and the override changes the alpha alone.
    EXPECT_EQ(sprites.colours[0] & 0xFFFFFFu, 0xFFFFFFu);
    // Oldest first moves furthest; newest first reverses.
    const float first = GetTranslation(sprites.worlds.front()).x;
    const float last = GetTranslation(sprites.worlds.back()).x;
    if (drawOrder == 0) {
      EXPECT_GT(first, last);
    } else {
      EXPECT_LT(first, last);
    }
    ASSERT_EQ(models.worlds.size(), 1u);

    // An area far away: the sprites go, the model stays.
    manager->visibleAreas().Add(Vector3{100, 100, 100}, Vector3{101, 101, 101});
    sprites.worlds.clear();
    models.worlds.clear();
    manager->drawSet().DrawAll(nullptr);
    EXPECT_TRUE(sprites.worlds.empty());
    EXPECT_EQ(models.worlds.size(), 1u);
  }
}

// Kind 0 emits and is never drawn: an effect of emitters alone draws
// nothing. The sprites an emitter emits are drawn, every one announced to
// the builder before it comes.
TEST(NodeKindsTest, EmittersAreNeverDrawnButWhatTheyEmitIs) {
  for (bool withSprites : {false, true}) {
    EffectManagerRef manager = vitrel::MakeSmart<EffectManager>(32, true);
    Built sprites;
    manager->builders().sprite = std::make_unique<RecordingSprites>(&sprites);
    EffectFile f;
    f.layers = 0;
    f.backLayers = 0;
    Record emitted = test::Emitting(2, 1.0f, 100);
    emitted.location = {0, 0, 0, 0, 0, 0};
    // The kind record is left empty, since kind 0 has no fields of its own to write.
    TreeNode emitter{kNodeEmitter, emitted, {}, {}};
    SpriteRecord sprite;
    sprite.corners = true;
    // The child must be added before the emitter is pushed below, because push_back stores a copy
    // and a later change to `emitter` would not reach the tree.
    if (withSprites) emitter.children.push_back(TreeNode{kNodeSprite, emitted, {}, SpriteKindRecord(13, sprite)});
    f.root.children.push_back(emitter);
    EffectRef effect = test::LoadInto(manager.Get(), f);
    ASSERT_TRUE(effect);
    const EffectHandle h = manager->Play(effect, Vector3{}, 0);
    for (int i = 0; i < 6; ++i) manager->Update(1.0f);
    const int32_t expectedSprites = withSprites ? 4 : 0;  // two emitters, two sprites each
    // The root counts as one live instance and the emitters as two, giving 3 without sprites and 3
    // + 4 = 7 with them.
    EXPECT_EQ(manager->GetLiveCount(h), 1 + 2 + expectedSprites);
    // DrawAll reports whether anything was drawn, and WasDrawn reports the same for this one
    // effect. Both stay false for live emitters without sprites.
    EXPECT_EQ(manager->drawSet().DrawAll(nullptr), withSprites);
    EXPECT_EQ(manager->drawSet().WasDrawn(h), withSprites);
    EXPECT_EQ(static_cast<int32_t>(sprites.worlds.size()), expectedSprites);
    // `announced` sums the counts over all begins, so the check holds whether the four sprites
    // come in one batch or in several.
    EXPECT_EQ(sprites.announced, expectedSprites);
  }
}

// A ring record: viewing angle eased 0 -> 360, the given outer location
// (kind 0: fixed (x, y); kind 1: position-velocity-acceleration), a fixed
// inner location, a fixed ratio and three colours, the centre one of kind 3.
std::string RingKindRecord(int32_t version, int32_t outerKind, Vector2 outer, Vector2 inner) {
  std::string out;
  bmd::ByteWriter w(&out);
  w.I32(0);
  w.I32(0);  // draw order
  // As with sprites, versions before 3 carry the blend near the front of the kind record and the
  // texture index at its very end.
  if (version < 3) w.I32(1);
  w.I32(0);   // billboard
  w.I32(16);  // divisions
  w.I32(kRingParamEasing);
  // Both start values are 0 and both end values 360, so nothing is left to chance: halfway through
  // the life the angle is 180.
  for (float v : {0.0f, 0.0f, 360.0f, 360.0f, 0.0f, 0.0f, 1.0f}) w.F32(v);
  w.I32(outerKind);
  if (outerKind == kRingParamFixed) {
    w.F32(outer.x);
    w.F32(outer.y);
  } else {
    // Position, velocity and acceleration, each as two equal bounds. With a velocity of (0.5, 0)
    // and no acceleration, x at time t is outer.x + 0.5t.
    for (float v : {outer.x, outer.y, outer.x, outer.y, 0.5f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}) w.F32(v);
  }
  w.I32(kRingParamFixed);
  w.F32(inner.x);
  w.F32(inner.y);
  w.I32(kRingParamFixed);
  w.F32(0.5f);
  // The order is outer, centre, inner. If the centre colour took any bytes, the inner colour would
  // be read from the wrong place, which the innerColour check would notice.
  w.I32(kColourFixed);
  w.U32(0xFF0000FFu);
  w.I32(kColourCurves);  // reads nothing in a ring
  w.I32(kColourFixed);
  w.U32(0xFFFFFFFFu);
  if (version < 3) w.I32(4);
  return out;
}

TEST(NodeKindsTest, RingRecordsByVersionAndCoordinateSystem) {
  struct Case {
    const char* name;
    int32_t version;
    float magnification;
    int32_t coordinateSystem;
    Vector2 outer;
    Vector2 inner;
  };
  // The first two cases differ in version alone: at a magnification of 2 the outer (2, 1) stays as
  // it is in version 7 and becomes (4, 2) in version 8. In the left-handed case just y changes
  // sign.
  const Case cases[] = {
      {"v7 keeps distances", 7, 2.0f, 1, {2, 1}, {1, 0.5f}},
      {"v8 magnifies", 8, 2.0f, 1, {4, 2}, {2, 1}},
      {"left-handed negates heights", 13, 1.0f, 0, {2, -1}, {1, -0.5f}},
      {"v2 carries blend and texture, unmagnified", 2, 2.0f, 1, {2, 1}, {1, 0.5f}},
  };
  for (const Case& c : cases) {
    size_t left = 1;
    std::unique_ptr<EmitterNode> node = ReadKind(kNodeRing, c.version, RingKindRecord(c.version, 0, {2, 1}, {1, 0.5f}),
                                                 c.magnification, &left, c.coordinateSystem);
    ASSERT_TRUE(node) << c.name;
    EXPECT_EQ(left, 0u) << c.name;  // the kind-3 colour read nothing
    auto* ring = static_cast<RingEmitterNode*>(node.get());
    EXPECT_FLOAT_EQ(ring->outerLocation.fixed.x, c.outer.x) << c.name;
    EXPECT_FLOAT_EQ(ring->outerLocation.fixed.y, c.outer.y) << c.name;
    EXPECT_FLOAT_EQ(ring->innerLocation.fixed.x, c.inner.x) << c.name;
    EXPECT_FLOAT_EQ(ring->innerLocation.fixed.y, c.inner.y) << c.name;
    EXPECT_EQ(ring->divisionCount, 16) << c.name;
    EXPECT_EQ(ring->innerColour.kind, kColourFixed) << c.name;
  }
}

// Keeps its log in itself, unlike the sprite and model recorders, so a test needs a pointer to the
// builder after handing it over.
class RecordingRings : public RingBuilder {
 public:
  void BeginBuild(void*, const RingNodeParams& p, int32_t, void*) override { divisions = p.divisionCount; }
  void BuildInstance(const RingNodeParams&, const RingInstanceRecord& r, void*) override { records.push_back(r); }
  void EndBuild(void*, const RingNodeParams&, void*) override {}
  int32_t divisions = 0;
  std::vector<RingInstanceRecord> records;
};

TEST(NodeKindsTest, RingShapeAtItsLivingTime) {
  EffectManagerRef manager = vitrel::MakeSmart<EffectManager>(4, true);
  auto rings = std::make_unique<RecordingRings>();
  // Taken before the move, because the unique_ptr is empty afterwards. The pointer is good for as
  // long as the manager keeps this builder.
  RecordingRings* recorded = rings.get();
  manager->builders().ring = std::move(rings);
  EffectFile f;
  f.layers = 0;
  f.backLayers = 0;
  // One ring with a life of 20, so living time 10 is exactly its middle.
  const Record ring = test::Emitting(1, 1.0f, 20);
  f.root.children.push_back(TreeNode{kNodeRing, ring, {}, RingKindRecord(13, kRingParamRandom, {1, 0}, {1, 0.5f})});
  EffectRef effect = test::LoadInto(manager.Get(), f);
  ASSERT_TRUE(effect);
  manager->Play(effect, Vector3{}, 0);
  // The transform of the twelfth update is taken at living time 10.
  for (int i = 0; i < 12; ++i) manager->Update(1.0f);
  manager->Flip();
  manager->drawSet().DrawAll(nullptr);
  ASSERT_EQ(recorded->records.size(), 1u);
  const RingInstanceRecord& r = recorded->records[0];
  EXPECT_EQ(recorded->divisions, 16);
  EXPECT_FLOAT_EQ(r.viewingAngle, 180.0f);
  // Starts at 1 and moves 0.5 per frame for 10 frames: 1 + 0.5 * 10 = 6.
  EXPECT_FLOAT_EQ(r.outerLocation.x, 6.0f);
  EXPECT_FLOAT_EQ(r.outerLocation.y, 0.0f);
  EXPECT_FLOAT_EQ(r.centreRatio, 0.5f);
  // The alpha byte is masked off, so a fade still in progress does not matter.
  EXPECT_EQ(r.outerColour & 0xFFFFFFu, 0x0000FFu);  // red
}

TEST(NodeKindsTest, RibbonAndTrackRecordsByVersion) {
  struct RibbonCase {
    int32_t version;
    int32_t edgeKind;
    bool edges;
    float left, right;
    int32_t division;
  };
  // With default edges, versions 2 and 7 read no edge values and get -0.5 and 0.5, while version 8
  // reads -2 and 3. The spline division is 4 in version 13 and falls back to 1 in the earlier
  // ones.
  for (const RibbonCase& c :
       {RibbonCase{7, kEdgesDefault, false, -0.5f, 0.5f, 1}, RibbonCase{8, kEdgesDefault, true, -2.0f, 3.0f, 1},
        RibbonCase{12, kEdgesGiven, true, -2.0f, 3.0f, 1}, RibbonCase{13, kEdgesGiven, true, -2.0f, 3.0f, 4},
        RibbonCase{2, kEdgesDefault, false, -0.5f, 0.5f, 1}}) {
    size_t left = 1;
    std::unique_ptr<EmitterNode> node =
        ReadKind(kNodeRibbon, c.version, RibbonKindRecord(c.version, c.edgeKind, c.edges), 1.0f, &left);
    ASSERT_TRUE(node) << c.version;
    EXPECT_EQ(left, 0u) << c.version;
    auto* ribbon = static_cast<RibbonEmitterNode*>(node.get());
    EXPECT_FLOAT_EQ(ribbon->edgePositions[0], c.left) << c.version;
    EXPECT_FLOAT_EQ(ribbon->edgePositions[1], c.right) << c.version;
    EXPECT_EQ(ribbon->splineDivision, c.division) << c.version;
  }
  struct TrackCase {
    int32_t version;
    int32_t frontKind;
    float front;
    float magnification;
  };
  // A front size of kind 1 has no value in the record and stays 0. The fixed 1.5 becomes 3 at a
  // magnification of 2 in version 8, but is left alone in version 7.
  for (const TrackCase& c : {TrackCase{13, kTrackSizeFixed, 1.5f, 1.0f}, TrackCase{13, 1, 0.0f, 1.0f},
                             TrackCase{8, kTrackSizeFixed, 3.0f, 2.0f}, TrackCase{7, kTrackSizeFixed, 1.5f, 2.0f}}) {
    size_t left = 1;
    std::unique_ptr<EmitterNode> node =
        ReadKind(kNodeTrack, c.version, TrackKindRecord(c.version, c.frontKind), c.magnification, &left);
    ASSERT_TRUE(node) << c.version << " " << c.frontKind;
    EXPECT_EQ(left, 0u) << c.version << " " << c.frontKind;
    auto* track = static_cast<TrackEmitterNode*>(node.get());
    EXPECT_EQ(track->sizes[0].kind, c.frontKind);
    EXPECT_FLOAT_EQ(track->sizes[0].value, c.front);
    // Builder order: edge left, centre, right, middle left, centre, right.
    const uint32_t expected[6] = {1, 3, 5, 2, 4, 6};
    // The low byte identifies each colour. The three edge colours are the odd numbers and the
    // three middle ones the even numbers, so a mixed-up slot shows at once.
    for (int n = 0; n < 6; ++n) EXPECT_EQ(track->colours[n].fixed & 0xFFu, expected[n]) << n;
  }
}

// Serves ribbons and tracks alike. Inside the template `Record` is the template parameter and
// hides test::Record. BeginBuild logs one count per call, so the size of `counts` is the number of
// builds begun.
template <typename Params, typename Record>
class RecordingStrips : public StripBuilder<Params, Record> {
 public:
  void BeginRendering(void*, const Params&, int32_t, void*) override { ++renderings; }
  void BeginBuild(void*, const Params&, int32_t count, void*) override { counts.push_back(count); }
  void BuildInstance(const Params&, const Record& r, void*) override { records.push_back(r); }
  void EndGroup(const Params&, int32_t, void*) override { ++groupsEnded; }
  void EndBuild(void*, const Params&, void*) override {}
  int32_t renderings = 0;
  int32_t groupsEnded = 0;
  std::vector<int32_t> counts;
  std::vector<Record> records;
};

TEST(NodeKindsTest, StripsAreBuiltGroupByGroup) {
  EffectManagerRef manager = vitrel::MakeSmart<EffectManager>(16, true);
  auto ribbons = std::make_unique<RecordingStrips<RibbonNodeParams, RibbonInstanceRecord>>();
  auto tracks = std::make_unique<RecordingStrips<TrackNodeParams, TrackInstanceRecord>>();
  auto* ribbonLog = ribbons.get();
  auto* trackLog = tracks.get();
  manager->builders().ribbon = std::move(ribbons);
  manager->builders().track = std::move(tracks);
  EffectFile f;
  f.layers = 0;
  f.backLayers = 0;
  const Record strip = test::Emitting(3, 1.0f, 100);
  f.root.children.push_back(TreeNode{kNodeRibbon, strip, {}, RibbonKindRecord(13, kEdgesGiven, true)});
  // Front size kind 1 writes no value, which is why a front width of 0 is expected below.
  f.root.children.push_back(TreeNode{kNodeTrack, strip, {}, TrackKindRecord(13, 1)});
  EffectRef effect = test::LoadInto(manager.Get(), f);
  ASSERT_TRUE(effect);
  const EffectHandle h = manager->Play(effect, Vector3{}, 0);
  // The life of 100 outlasts these updates, so all three instances of each strip are still there,
  // and with the fade over any alpha below 255 comes from the override.
  for (int i = 0; i < 40; ++i) manager->Update(1.0f);  // past the fade-in
  manager->Flip();
  uint8_t half[4] = {255, 255, 255, 128};
  manager->SetColour(h, half);
  manager->drawSet().DrawAll(nullptr);

  ASSERT_EQ(ribbonLog->records.size(), 3u);
  EXPECT_EQ(ribbonLog->renderings, 1);
  EXPECT_EQ(ribbonLog->groupsEnded, 1);
  ASSERT_EQ(ribbonLog->counts.size(), 1u);
  EXPECT_EQ(ribbonLog->counts[0], 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ribbonLog->records[i].index, i);
  const RibbonInstanceRecord& first = ribbonLog->records[0];
  // The override halves the alpha at this instance, not at the next.
  EXPECT_EQ(first.colours[0], PackColour(255, 0, 0, 128));
  // Entries 0 and 1 belong to this instance's end of the segment, entries 2 and 3 to the next
  // instance's. The far end therefore still has an alpha of 255.
  EXPECT_EQ(first.colours[2], PackColour(255, 0, 0, 255));
  EXPECT_FLOAT_EQ(first.left, -2.0f);
  EXPECT_FLOAT_EQ(first.right, 3.0f);
  // The last instance has no next one: its own colour at both ends.
  const RibbonInstanceRecord& last = ribbonLog->records[2];
  // The two factors are the edge colours, opaque red on the left and opaque blue on the right,
  // with red in the lowest byte.
  EXPECT_EQ(last.colours[2], MultiplyColours(last.colour, 0xFF0000FFu));
  EXPECT_EQ(last.colours[3], MultiplyColours(last.colour, 0xFFFF0000u));

  ASSERT_EQ(trackLog->records.size(), 3u);
  const TrackInstanceRecord& t = trackLog->records[0];
  EXPECT_FLOAT_EQ(t.frontWidth, 0.0f);  // a size kind without a value
  EXPECT_FLOAT_EQ(t.middleWidth, 2.5f);
  EXPECT_FLOAT_EQ(t.backWidth, 3.5f);
  // The same numbering as in the record test above: odd for edges, even for middles, now seen
  // after the colours have passed through drawing.
  const uint32_t edges[3] = {1, 3, 5};
  const uint32_t middles[3] = {2, 4, 6};
  for (int n = 0; n < 3; ++n) {
    EXPECT_EQ(ColourChannel(t.edgeColours[n], 0), edges[n]) << n;
    EXPECT_EQ(ColourChannel(t.middleColours[n], 0), middles[n]) << n;
    // An opaque edge colour multiplied by the override's 128 keeps an alpha of 128.
    EXPECT_EQ(ColourChannel(t.edgeColours[n], 3), 128) << n;
  }
}

}  // namespace
}  // namespace particle
