// The tile ground: colour curves and level index, the colour path over the
// visible tiles (skips, colours, level blend, flags, token), the textured
// path over the screen's keys (image choice, capacity, texture coordinates,
// 16-bit limits, zooms above the texel level) and the parameter block.
#include "map_base/areas/ground/tile_ground_effect.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "map_base/areas/ground/ground_background_effect.h"
#include "map_base/areas/ground/tile_ground_constants.h"
#include "map_base/core/camera/map_core_camera.h"
#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/effect/render_style.h"
#include "map_base/core/grid/grid_base.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/node/background_layout_node.h"
#include "map_base/core/node/node_state_ids.h"
#include "map_base/core/node/render_object_commiter.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/core/param/view_services.h"
#include "map_base/core/style/light_shadow_style.h"
#include "map_base/core/style/style_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/graphics_resource.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_view.h"
#include "render/math/camera.h"
#include "render/resources/texture_resource.h"
#include "render/system/render_geometry.h"
#include "render/system/tests/render_system_stub.h"

namespace {

using vitrel::SmartPtr;

// --- colour curves ------------------------------------------------------------------------

TEST(GroundColorCurveTest, PairsEvaluateByWhichColourIsSet) {
  // A colour of four zeros counts as unset. With x = 0.25, blue alone has alpha 0.4 x 0.75 = 0.3
  // and red alone 0.8 x 0.25 = 0.2, while the unmixed colour channels stay whole. With both set,
  // alpha is 0.2 + 0.3 = 0.5.
  const float zero[4] = {0, 0, 0, 0};
  const float red[4] = {1.0f, 0.0f, 0.0f, 0.8f};
  const float blue[4] = {0.0f, 0.0f, 1.0f, 0.4f};
  const struct {
    const char* name;
    const float* first;
    const float* second;
    float x;
    float out[4];
  } cases[] = {
      {"both unset: transparent black", zero, zero, 0.5f, {0, 0, 0, 0}},
      {"first unset: second with alpha x (1 - x)", zero, blue, 0.25f, {0.0f, 0.0f, 1.0f, 0.3f}},
      {"second unset: first with alpha x x", red, zero, 0.25f, {1.0f, 0.0f, 0.0f, 0.2f}},
      {"both set: from second to first", red, blue, 0.25f, {0.25f, 0.0f, 0.75f, 0.5f}},
      {"finished: the first", red, blue, 1.0f, {1.0f, 0.0f, 0.0f, 0.8f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    float out[4];
    // Arguments are first, second, then progress: at 1 the result is the first colour, so the
    // first is where the change ends.
    maco::EvaluateGroundColorPair(c.first, c.second, c.x, out);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(out[i], c.out[i], 1e-6f) << i;
  }
}

// Levels run from 3 to 20 and fractions are cut, not rounded: 15.6 gives 15. NaN has to end at 3
// and infinity at 20, values that a plain cast to an integer could not promise, since C++ leaves
// such casts undefined.
TEST(GroundColorCurveTest, LevelIndexIsTruncatedAndClamped) {
  const struct {
    float zoom;
    int32_t level;
  } cases[] = {{2.7f, 3},
               {3.0f, 3},
               {3.99f, 3},
               {4.0f, 4},
               {15.6f, 15},
               {19.99f, 19},
               {20.0f, 20},
               {25.0f, 20},
               {-4.0f, 3},
               {std::numeric_limits<float>::quiet_NaN(), 3},
               {std::numeric_limits<float>::infinity(), 20}};
  for (const auto& c : cases) EXPECT_EQ(maco::GroundLevelIndex(c.zoom), c.level) << c.zoom;
}

// --- layout fixture -------------------------------------------------------------------------

class GroundCommitter : public vitrel::RenderObjectCommiter {
 public:
  explicit GroundCommitter(vitrel::Framework* framework) : vitrel::RenderObjectCommiter(framework) {}
  // Keeps a reference to each item instead of queueing it, so the tests can look at the items
  // after Layout has returned.
  bool Commit(vitrel::Renderer* renderer) override {
    items.push_back(SmartPtr<vitrel::Renderer>(renderer));
    return true;
  }
  std::vector<SmartPtr<vitrel::Renderer>> items;
};

class GroundTestResource : public vitrel::GraphicsResource {};

// A tile reduced to what the ground reads from it: a key, and a resource whose state says whether
// the tile is ready.
class GroundTestGrid : public maco::GridBase {
 public:
  GroundTestGrid(uint64_t key, int32_t state) : maco::GridBase(nullptr) {
    SetGuid(key);
    resource_ = vitrel::MakeSmart<GroundTestResource>();
    resource_->SetState(state);
    SetResource(resource_.Get());
  }
  SmartPtr<GroundTestResource> resource_;
};

class GroundTestKeys : public maco::GroundKeySource {
 public:
  // Returns the member itself, so a test can change the keys between two layouts of the same
  // effect.
  const maco::KeyGroup* GetGroundKeys() override { return &keys; }
  maco::KeyGroup keys;
};

class GroundTestTextures : public maco::TextureManagerComponent {
 public:
  SmartPtr<vitrel::RefCounted> RequestTexture(int32_t kind, const maco::TextureRequest& request) override {
    // The request is recorded before the lookup, so requests for ids without an image are listed
    // too. Such an id gives null.
    requests.push_back({kind, request.variant});
    auto it = images.find(request.variant);
    return it != images.end() ? it->second : nullptr;
  }
  // With this fixed at true, the size of an image is what is left to decide whether the ground
  // keeps it.
  bool HasSourceData(const vitrel::RefCounted*) override { return true; }

  // A texture wrapper holding a `width` x `height` image (0 x 0 is kept
  // as no image).
  vitrel::RefCounted* Add(int32_t id, uint16_t width, uint16_t height) {
    SmartPtr<vitrel::TextureResource> wrapper = vitrel::MakeSmart<vitrel::TextureResource>();
    vitrel::ImageData image;
    image.width = width;
    image.height = height;
    image.format = vitrel::kPixelFormatRGBA8;
    wrapper->Initialize(nullptr, image, false, 0);
    images[id] = wrapper;
    // The map holds the reference; the plain pointer returned is for comparing and stays valid
    // while the entry is there.
    return wrapper.Get();
  }

  std::map<int32_t, SmartPtr<vitrel::RefCounted>> images;
  std::vector<std::pair<int32_t, int32_t>> requests;
};

// Level-16 keys of the generic data type (requested at the zoom itself).
uint64_t GroundKey(int32_t level, int32_t x, int32_t y) { return maco::MakeGridKeyEx(level, x, y, 0, level); }

// Sets up a framework with a stub render system, the two services the ground asks for, a camera
// and the layout fields. Each test then adds tiles or keys, sets states and calls Layout itself.
class TileGroundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(framework_.Init());
    framework_.GetStateMachine()->SetupEntries();
    framework_.SetRenderSystem(&render_system_);
    user_ = vitrel::MakeSmart<CoreUserParameter>(&framework_);
    ASSERT_TRUE(user_->InstallCullServices());
    textures_ = vitrel::MakeSmart<GroundTestTextures>();
    keys_ = vitrel::MakeSmart<GroundTestKeys>();
    ASSERT_TRUE(vitrel::ServiceTable(&framework_).Add(maco::kTextureManagerComponentKey, textures_.Get()));
    ASSERT_TRUE(vitrel::ServiceTable(&framework_).Add(maco::kGroundKeySourceService, keys_.Get()));
    camera_ = vitrel::MakeSmart<vitrel::Camera>();
    // The camera stands 50 above the ground at (100, 200) and looks down at a point one unit
    // further along y, with z as up.
    camera_->LookAt(vitrel::Vector3f{100.0f, 200.0f, 50.0f}, vitrel::Vector3f{100.0f, 201.0f, 0.0f},
                    vitrel::Vector3f{0.0f, 0.0f, 1.0f});
    framework_.GetRenderView()->SetCamera(camera_.Get(), nullptr);
    group_ = vitrel::MakeSmart<maco::TileGroup>();
    lp_.reset(new vitrel::LayoutParameter(&framework_));
    lp_->BeginFrame();
    committer_.reset(new GroundCommitter(&framework_));
    fields_.framework = &framework_;
    fields_.render_system = &render_system_;
    fields_.committer = committer_.get();
    fields_.visible_tiles = group_.Get();
    maco::SetEffectLayoutFields(lp_.get(), &fields_);
    // Both zooms belong to level 16, the level of most keys below. A progress of 1 means the
    // colour change is over, so the current colour shows alone unless a test sets another value.
    states()->SetInt(maco::kGroundIntZoomLevel, 16);
    states()->SetFloat(maco::kGroundFloatZoom, 16.4f);
    states()->SetFloat(maco::kGroundFloatProgress, 1.0f);
  }
  void TearDown() override {
    // The layout parameter lets go of the fields first, and the services leave the table before
    // the framework is shut down.
    maco::SetEffectLayoutFields(lp_.get(), nullptr);
    vitrel::ServiceTable(&framework_).Remove(maco::kGroundKeySourceService);
    vitrel::ServiceTable(&framework_).Remove(maco::kTextureManagerComponentKey);
    user_->UninstallCullServices();
    user_->DetachFramework();
    framework_.SetRenderSystem(nullptr);
    framework_.Uninit();
  }

  vitrel::StateMachine* states() { return framework_.GetStateMachine(); }

  // State 9 counts as ready in these tests, while 3 and 4 stand for tiles that are not.
  void AddGrid(uint64_t key, int32_t state = 9) {
    grids_.push_back(vitrel::MakeSmart<GroundTestGrid>(key, state));
    group_->Append(grids_.back().Get());
  }

  void SetCapacity(int32_t capacity) {
    // The capacity is the fourth of four 32-bit words; the other three stay 0.
    int32_t words[4] = {0, 0, 0, capacity};
    vitrel::Value value;
    value.SetBytes(words, sizeof words, 0);
    states()->SetValue(maco::kGroundValueCapacity, value);
  }

  vitrel::RenderGeometry* GeometryOf(vitrel::Renderer* renderer) {
    // Gives null for an item without a command, so a test fails on its assertion and does not
    // crash.
    return renderer->GetRenderCommand() != nullptr ? renderer->GetRenderCommand()->GetRenderGeometry() : nullptr;
  }

  vitrel::testing_support::BareRenderSystem render_system_;
  // Members are destroyed in reverse order, so the framework outlives the layout parameter, the
  // committer and the services declared after it.
  vitrel::Framework framework_;
  SmartPtr<CoreUserParameter> user_;
  SmartPtr<GroundTestTextures> textures_;
  SmartPtr<GroundTestKeys> keys_;
  SmartPtr<vitrel::Camera> camera_;
  SmartPtr<maco::TileGroup> group_;
  std::vector<SmartPtr<GroundTestGrid>> grids_;
  std::unique_ptr<vitrel::LayoutParameter> lp_;
  std::unique_ptr<GroundCommitter> committer_;
  maco::EffectLayoutFields fields_;
};

// --- colour path ----------------------------------------------------------------------------

TEST_F(TileGroundTest, ColourPathDrawsOneQuadPerTileAtTheDataLevel) {
  // Three tiles go in and two quads come out: the level 15 tile is left out, and the one in state
  // 3 is drawn because nothing asks for ready tiles only.
  AddGrid(GroundKey(16, 10, 20));
  AddGrid(GroundKey(15, 5, 10));      // not the data level of zoom 16
  AddGrid(GroundKey(16, 11, 20), 3);  // not ready, but boolean 149 is off
  ZoomColorTables& tables = user_->GetZoomColorStore().MutableZoomColors();
  const float current[4] = {0.2f, 0.4f, 0.6f, 1.0f};
  const float previous[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  memcpy(tables.first[16].current, current, sizeof current);
  memcpy(tables.first[16].previous, previous, sizeof previous);
  // The second table gets no previous colour here, so its pair evaluates to the current colour
  // with its alpha times the progress: 1.0 x 0.5 = 0.5, the far fade alpha checked below.
  memcpy(tables.second[16].current, current, sizeof current);
  // The flags start at kFirstLevel and need the level shifted, whereas the colour tables are
  // indexed by the level itself.
  tables.flags[16 - ZoomColorTables::kFirstLevel] = 1;
  // Halfway, red is (0.2 + 1.0) / 2 = 0.6 and blue (0.6 + 1.0) / 2 = 0.8.
  states()->SetFloat(maco::kGroundFloatProgress, 0.5f);

  SmartPtr<maco::TileGroundRenderEffect> effect = vitrel::MakeSmart<maco::TileGroundRenderEffect>();
  effect->Layout(lp_.get());
  ASSERT_EQ(committer_->items.size(), 1u);
  auto* item = dynamic_cast<maco::LowColorRenderer*>(committer_->items[0].Get());
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(effect->GetQuadCount(), 2u);
  // Two triangles per quad share corners 0 and 2, and the second quad repeats the pattern with 4
  // added.
  const std::vector<uint16_t> indexes = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
  EXPECT_EQ(effect->GetIndexes(), indexes);
  // Corners relative to the camera's local origin, as its view matrix is:
  // this camera's view is in world units (origin 0), so the corners are
  // world points on the ground.
  maco::GridRect rect{};
  ASSERT_TRUE(maco::GetGridKeyBounds(rect, GroundKey(16, 10, 20), false));
  const std::vector<float>& p = effect->GetPositions();
  // Two quads of four corners with three floats each.
  ASSERT_EQ(p.size(), 24u);
  EXPECT_FLOAT_EQ(p[0], static_cast<float>(rect.left));
  // The smaller of the two edges comes first, whichever of top and bottom that is.
  EXPECT_FLOAT_EQ(p[1], static_cast<float>(std::min(rect.top, rect.bottom)));
  EXPECT_FLOAT_EQ(p[2], 0.0f);
  EXPECT_FLOAT_EQ(p[3], static_cast<float>(rect.right));
  EXPECT_FLOAT_EQ(effect->GetBox()[5], 1.0f);

  vitrel::RenderGeometry* geometry = GeometryOf(item);
  ASSERT_NE(geometry, nullptr);
  // Counted in triangles: two for each of the two quads.
  EXPECT_EQ(geometry->Part(0).primitive_count, 4u);
  // Colour halfway from previous to current; far fade from the second
  // table with its enable byte.
  const maco::AreaColorMaterial* state = item->GetAreaState();
  EXPECT_NEAR(state->color[0], 0.6f, 1e-6f);
  EXPECT_NEAR(state->color[2], 0.8f, 1e-6f);
  EXPECT_NEAR(state->far_fade_color[3], 0.5f, 1e-6f);
  EXPECT_EQ(state->far_fade_flag, 1);
  // The matrix is compared byte for byte with the camera's own. Corners and matrix must use the
  // same origin, or the ground would be drawn out of place.
  EXPECT_EQ(memcmp(state->mvp_matrix, camera_->GetViewProjMatrix().m, sizeof state->mvp_matrix), 0);
  // Flags: the default word's bit gone, the pre-pass bit set, the kind's
  // lit bit kept (the pipeline files the item under it); blend preset 0.
  EXPECT_EQ(item->GetFlagWord(), maco::kGroundFlagPrePass | vitrel::MaterialRendererBase::kLitFlagWord);
  EXPECT_EQ(item->GetStateDescr().GetBlendPreset(), maco::kGroundBlendPreset);
  const vitrel::CommandToken& token = item->GetCommandToken();
  EXPECT_EQ(token.key, 1000);
  // The order packs two 32-bit numbers. The low one tells the kinds of ground apart in these
  // tests: 119004 for unlit colour, 119002 for lit colour and 119005 for textured.
  EXPECT_EQ(token.order & 0xFFFFFFFF, 119004);
  EXPECT_EQ(token.order >> 32, 1000000);
  EXPECT_EQ(item->GetMaterialData()->id, maco::kGroundMaterialLowColor);
  EXPECT_EQ(item->GetMaterialData()->capacity, maco::kGroundCapacityLowColor);
}

// Checks which states stop the colour path and which tiles it passes over. The effect word, the
// ready-only switch and the forced-unlit switch are varied together because they act on one
// another: ready-only lets the ground be drawn with effects off, and forced unlit takes that back.
TEST_F(TileGroundTest, ColourPathSkipsAndGates) {
  const struct {
    const char* name;
    int32_t effect_word;
    bool ready_only;
    bool force_unlit;
    bool lit;
    size_t items;
    uint32_t quads;
  } cases[] = {
      {"effects on", 16, false, false, false, 1, 3},
      {"effects off: unlit draws nothing", 1, false, false, false, 0, 0},
      {"effects off, ready tiles only: drawn, the unready tile skipped", 1, true, false, false, 1, 2},
      {"effects off, ready only and forced unlit: nothing", 1, true, true, false, 0, 0},
      {"the lit effect ignores the effect word", 1, false, false, true, 1, 3},
  };
  AddGrid(GroundKey(16, 10, 20));
  AddGrid(GroundKey(16, 11, 20));
  // The only unready tile of the three. It makes the difference between 3 quads and 2 when ready
  // tiles alone are asked for.
  AddGrid(GroundKey(16, 12, 20), 4);
  // The lit effect takes the tile record's style flags without the
  // shadow-casting bit; the unlit one ignores the style.
  SmartPtr<maco::RenderStyle> style = vitrel::MakeSmart<maco::RenderStyle>();
  // Bit 0x40 is the one followed below: it has to reach the lit item and must be absent from the
  // unlit one.
  style->SetFlags(0x100 | 0x40 | 0x3);
  maco::TileBatchRecord record;
  record.render_style = style.Get();
  fields_.record = &record;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The committer is shared by all rows, so it is emptied, while the effect is made anew and
    // starts without quads.
    committer_->items.clear();
    states()->SetInt(maco::kGroundIntEffectWord, c.effect_word);
    states()->SetBool(maco::kGroundBoolReadyTilesOnly, c.ready_only);
    states()->SetBool(maco::kGroundBoolForceUnlit, c.force_unlit);
    SmartPtr<maco::TileGroundRenderEffect> effect =
        c.lit ? SmartPtr<maco::TileGroundRenderEffect>(vitrel::MakeSmart<maco::LitTileGroundRenderEffect>())
              : vitrel::MakeSmart<maco::TileGroundRenderEffect>();
    effect->Layout(lp_.get());
    EXPECT_EQ(committer_->items.size(), c.items);
    EXPECT_EQ(effect->GetQuadCount(), c.quads);
    if (c.lit && !committer_->items.empty()) {
      EXPECT_NE(dynamic_cast<maco::LitColorRenderer*>(committer_->items[0].Get()), nullptr);
      EXPECT_EQ(committer_->items[0]->GetCommandToken().order & 0xFFFFFFFF, 119002);
      // Only the low nine bits are compared, so flags above them do not affect this check.
      EXPECT_EQ(committer_->items[0]->GetFlagWord() & 0x1FF,
                0x40u | maco::kGroundFlagPrePass | vitrel::MaterialRendererBase::kLitFlagWord);
    } else if (!committer_->items.empty()) {
      EXPECT_EQ(committer_->items[0]->GetFlagWord() & 0x40, 0u);
    }
  }
  // No visible tiles: nothing.
  committer_->items.clear();
  // Back to the word that drew three quads in the first row, so the missing tile list alone
  // explains the empty result.
  states()->SetInt(maco::kGroundIntEffectWord, 16);
  fields_.visible_tiles = nullptr;
  SmartPtr<maco::TileGroundRenderEffect> effect = vitrel::MakeSmart<maco::TileGroundRenderEffect>();
  effect->Layout(lp_.get());
  EXPECT_TRUE(committer_->items.empty());
}

TEST_F(TileGroundTest, LevelBlendMixesTheNextLevelAndBoolean165SetsTheLightBit) {
  AddGrid(GroundKey(16, 10, 20));
  ZoomColorTables& tables = user_->GetZoomColorStore().MutableZoomColors();
  // Pure red at 16 and pure green at 17 make the share of each level readable: with a factor of
  // 0.25, red is 0.75 and green 0.25.
  const float at16[4] = {1.0f, 0.0f, 0.0f, 1.0f};
  const float at17[4] = {0.0f, 1.0f, 0.0f, 1.0f};
  memcpy(tables.first[16].current, at16, sizeof at16);
  memcpy(tables.first[17].current, at17, sizeof at17);
  const struct {
    const char* name;
    uint8_t enabled;
    int32_t mode;
    // The blend needs both the enabled byte and mode 1. Without either one the colour is that of
    // level 16 alone, with red at 1.
    float red;
  } cases[] = {{"enabled, mode 1", 1, 1, 0.75f}, {"mode 0", 1, 0, 1.0f}, {"disabled", 0, 1, 1.0f}};
  states()->SetBool(maco::kGroundBoolLightFlag, true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    committer_->items.clear();
    LevelBlendRecord blend;
    blend.enabled = c.enabled;
    blend.mode = c.mode;
    blend.factor = 0.25f;
    user_->GetZoomColorStore().SetLevelBlend(blend);
    SmartPtr<maco::TileGroundRenderEffect> effect = vitrel::MakeSmart<maco::TileGroundRenderEffect>();
    effect->Layout(lp_.get());
    ASSERT_EQ(committer_->items.size(), 1u);
    auto* item = static_cast<maco::LowColorRenderer*>(committer_->items[0].Get());
    EXPECT_NEAR(item->GetAreaState()->color[0], c.red, 1e-6f);
    EXPECT_NEAR(item->GetAreaState()->color[1], 1.0f - c.red, 1e-6f);
    // With the lit bit masked out, exactly the pre-pass and light bits may be left; a further flag
    // would fail the comparison.
    EXPECT_EQ(item->GetFlagWord() & ~vitrel::MaterialRendererBase::kLitFlagWord,
              maco::kGroundFlagPrePass | maco::kGroundFlagLight);
  }
}

// The same fade record is read by two takers, the item's state and the parameter block, and both
// have to pick the ground's own record.
TEST_F(TileGroundTest, FarFadeRecordThreeReachesTheItemAndTheBlock) {
  AddGrid(GroundKey(16, 10, 20));
  RegionFade fade;
  fade.enabled = 1;
  fade.alternativeCentre[0] = 7.0f;
  fade.first.startDistance = 111.0f;
  user_->GetRegionFades().SetRegionFade(maco::kGroundFarFadeRecord, fade);
  // A decoy under another number: a lookup that took the wrong record would show 999 instead of
  // 111.
  RegionFade other;
  other.first.startDistance = 999.0f;
  user_->GetRegionFades().SetRegionFade(2, other);
  SmartPtr<maco::TileGroundRenderEffect> effect = vitrel::MakeSmart<maco::TileGroundRenderEffect>();
  effect->Layout(lp_.get());
  ASSERT_EQ(committer_->items.size(), 1u);
  const maco::MaterialParam* state = committer_->items[0]->GetOrCreateRenderState();
  EXPECT_FLOAT_EQ(state->far_fade_anchor[0], 7.0f);
  // The fourth anchor value carries the enabled byte as a float, next to the centre.
  EXPECT_FLOAT_EQ(state->far_fade_anchor[3], 1.0f);
  EXPECT_FLOAT_EQ(state->far_fade_param[0], 111.0f);

  // The block: record 3, the framework's frame count, the zoom progress.
  framework_.GetFrameRecord().logic_frame_count = 42;
  // Differs from the 1 of the fixture, so the block is shown to read the state when it is updated.
  states()->SetFloat(maco::kGroundFloatProgress, 0.25f);
  maco::TileGroundParamBlock block;
  maco::EffectUpdaterParam param;
  param.framework = &framework_;
  EXPECT_TRUE(block.UpdateBlock(&param));
  EXPECT_EQ(block.counter, 42u);
  EXPECT_FLOAT_EQ(block.progress, 0.25f);
  EXPECT_FLOAT_EQ(block.far_fade_param[0], 111.0f);
  // Without record 3 the defaults stay, even though record 2 exists.
  user_->GetRegionFades().ClearRegionFades();
  user_->GetRegionFades().SetRegionFade(2, other);
  maco::TileGroundParamBlock plain;
  // The result tells whether the ground's record was found. Without it the block keeps its default
  // start distance of 300.
  EXPECT_FALSE(plain.UpdateBlock(&param));
  EXPECT_FLOAT_EQ(plain.far_fade_param[0], 300.0f);
  SmartPtr<maco::EffectParamBufferBase> buffer(maco::CreateTileGroundParamBuffer(), vitrel::AdoptRef());
  // Checks the type of the buffer's write block, which has to be the ground's own for its fields
  // to be filled.
  EXPECT_NE(dynamic_cast<maco::TileGroundParamBlock*>(buffer->WriteBlock()), nullptr);
}

// --- textured path --------------------------------------------------------------------------

TEST_F(TileGroundTest, TexturedPathFollowsTheImageIdAndTheCapacity) {
  // The visible tile feeds the colour path and the keys below feed the textured one, so either
  // path has something to draw in each step.
  AddGrid(GroundKey(16, 10, 20));
  keys_->keys = {GroundKey(16, 10, 20), GroundKey(16, 11, 20)};
  vitrel::RefCounted* first = textures_->Add(7, 64, 64);
  vitrel::RefCounted* second = textures_->Add(8, 32, 32);
  SetCapacity(4);
  // One effect goes through all the steps, so the image kept by one row is the starting point of
  // the next and the order of the rows matters.
  SmartPtr<maco::TileGroundRenderEffect> effect = vitrel::MakeSmart<maco::TileGroundRenderEffect>();

  // Id 0 selects the colour path but does not drop the image, which is why the unknown id 9 can
  // still draw with the image of id 7. Too many keys, here 2 for a capacity of 1, draw nothing and
  // do not fall back on colour.
  const struct {
    const char* name;
    int32_t id;
    int32_t capacity;
    bool textured;  // a textured item (else a colour item or none)
    size_t items;
    vitrel::RefCounted* kept;
  } steps[] = {
      {"id 7: its image", 7, 4, true, 1, first},
      {"id 0: the colour path, the image kept", 0, 4, false, 1, first},
      {"id 9 has no texture: the earlier image goes on", 9, 4, true, 1, first},
      {"id 8: the new image", 8, 4, true, 1, second},
      {"more keys than the capacity: nothing this frame", 8, 1, false, 0, second},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    committer_->items.clear();
    states()->SetInt(maco::kGroundIntTextureId, s.id);
    SetCapacity(s.capacity);
    effect->Layout(lp_.get());
    ASSERT_EQ(committer_->items.size(), s.items);
    // Checked before the early continue, so the kept image is also tested in the step that draws
    // nothing.
    EXPECT_EQ(effect->GetSourceImage(), s.kept);
    if (s.items == 0) continue;
    auto* textured = dynamic_cast<maco::LowTextureRenderer*>(committer_->items[0].Get());
    EXPECT_EQ(textured != nullptr, s.textured);
    if (textured == nullptr) continue;
    EXPECT_EQ(textured->GetCommandToken().order & 0xFFFFFFFF, 119005);
    EXPECT_EQ(textured->GetMaterialData()->id, maco::kGroundMaterialLowTexture);
    vitrel::RenderGeometry* geometry = GeometryOf(textured);
    ASSERT_NE(geometry, nullptr);
    // Two keys make two quads, that is four triangles.
    EXPECT_EQ(geometry->Part(0).primitive_count, 4u);
    EXPECT_FLOAT_EQ(textured->GetTextureState()->color[0], 1.0f);
  }
  // The kind is the same for every image; the id travels as the request's variant.
  for (const auto& request : textures_->requests) EXPECT_EQ(request.first, maco::kGroundTextureKind);
}

TEST_F(TileGroundTest, TextureCoordinatesRepeatByTheImageSize) {
  // One 256-unit level-20 tile at x = 1000 tiles, y = 3 tiles.
  const uint64_t key = GroundKey(20, 1000, 3);
  keys_->keys = {key};
  maco::GridRect rect{};
  ASSERT_TRUE(maco::GetGridKeyBounds(rect, key, false));
  // The spans below rest on this width: 256 / 64 = 4 repeats.
  ASSERT_EQ(rect.right - rect.left, 256);
  SetCapacity(8);
  // The zoom shift moves only the start: two levels below 20 scale it by 1/4 and one level above
  // by 2, while the span stays 4. Exact mode ignores the zoom, so at 16 the scale is still 1.
  // Repeats are whole numbers, and 256 / 512 is cut to 0.
  const struct {
    const char* name;
    bool exact;
    float zoom;
    uint16_t size;
    double span;   // b - a
    double scale;  // a = frac(m x scale / size)
  } cases[] = {
      {"exact: (M - m) / 64 repeats", true, 16.0f, 64, 4.0, 1.0},
      {"zoom 20: 256 / 64 repeats, no shift", false, 20.0f, 64, 4.0, 1.0},
      {"zoom 18: shifted by two", false, 18.0f, 64, 4.0, 0.25},
      {"zoom 21: one level above the texel level scales up", false, 21.0f, 64, 4.0, 2.0},
      {"a 512-texel image repeats zero times", false, 20.0f, 512, 0.0, 1.0},
  };
  // A map-core camera gives the zoom the shift follows.
  SmartPtr<maco::MapCoreCamera> map_camera = vitrel::MakeSmart<maco::MapCoreCamera>();
  // Replaces the fixture's plain camera, which has no map zoom to set for each row.
  framework_.GetRenderView()->SetCamera(map_camera.Get(), nullptr);
  int32_t id = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    committer_->items.clear();
    textures_->Add(id, c.size, c.size);
    // The increment comes after the image was added under the same id, so each row has an image of
    // its own.
    states()->SetInt(maco::kGroundIntTextureId, id++);
    states()->SetBool(maco::kGroundBoolExactTexture, c.exact);
    map_camera->SetZoomLevel(c.zoom);
    lp_->BeginFrame();
    // Set again after the new frame begins, so the layout does not depend on the fields outlasting
    // BeginFrame.
    maco::SetEffectLayoutFields(lp_.get(), &fields_);
    SmartPtr<maco::TileGroundRenderEffect> effect = vitrel::MakeSmart<maco::TileGroundRenderEffect>();
    effect->Layout(lp_.get());
    ASSERT_EQ(committer_->items.size(), 1u);
    const std::vector<float>& uv = effect->GetTexcoords();
    ASSERT_GE(uv.size(), 8u);
    const double scaled = static_cast<double>(rect.left) * c.scale / c.size;
    // Only the fraction of the start is kept. Whole repeats look the same, and large coordinates
    // would cost a float its precision.
    EXPECT_NEAR(uv[0], scaled - floor(scaled), 1e-6);
    EXPECT_NEAR(uv[2] - uv[0], c.span, 1e-6);
    // Two values per corner: uv[5] and uv[1] are the v of corners 2 and 0, and uv[6] is the u of
    // corner 3, which lies on the same side as corner 0.
    EXPECT_NEAR(uv[5] - uv[1], c.span, 1e-6);
    EXPECT_FLOAT_EQ(uv[6], uv[0]);
  }
}

TEST_F(TileGroundTest, TexturedGroundRefusesWhatSixteenBitIndexesCannotReach) {
  // A capacity above 16,383 quads would need indexes past 65,534.
  textures_->Add(3, 64, 64);
  states()->SetInt(maco::kGroundIntTextureId, 3);
  // Larger than the number of keys, so the refusal comes from the index limit and not from the
  // capacity.
  SetCapacity(20000);
  keys_->keys.clear();
  // Fills a block of 128 x 128 = 16,384 different tiles, one more than the limit.
  for (int32_t i = 0; i < 16384; ++i) keys_->keys.push_back(GroundKey(16, i % 128, i / 128));
  SmartPtr<maco::TileGroundRenderEffect> effect = vitrel::MakeSmart<maco::TileGroundRenderEffect>();
  effect->Layout(lp_.get());
  EXPECT_TRUE(committer_->items.empty());
  // One quad fewer fits, with the last index at 65,531.
  keys_->keys.pop_back();
  // The same effect is laid out again, which shows that a refused layout leaves nothing behind
  // that would stop the next one.
  effect->Layout(lp_.get());
  ASSERT_EQ(committer_->items.size(), 1u);
  EXPECT_EQ(effect->GetQuadCount(), maco::kGroundMaxQuads);
  // The last quad is number 16,382 counted from 0. Its vertices begin at 16,382 x 4 = 65,528, so
  // its fourth corner is 65,531.
  EXPECT_EQ(effect->GetIndexes()[(maco::kGroundMaxQuads - 1) * 6 + 4], 65531);
}

TEST_F(TileGroundTest, ColourGroundLeavesOutQuadsPastSixteenBitIndexes) {
  // 16,384 level-16 tiles: the last one would need vertex 65,535.
  for (int32_t i = 0; i < 16384; ++i) AddGrid(GroundKey(16, i % 128, i / 128));
  // Unlike the textured path, which gives up the whole ground, the colour path draws what fits and
  // leaves out the one tile too many.
  SmartPtr<maco::TileGroundRenderEffect> effect = vitrel::MakeSmart<maco::TileGroundRenderEffect>();
  effect->Layout(lp_.get());
  ASSERT_EQ(committer_->items.size(), 1u);
  EXPECT_EQ(effect->GetQuadCount(), maco::kGroundMaxQuads);
  const std::vector<uint16_t>& indexes = effect->GetIndexes();
  ASSERT_EQ(indexes.size(), static_cast<size_t>(maco::kGroundMaxQuads) * 6);
  // Looks for the largest index in the whole list, so a value that wrapped round or ran over
  // anywhere would change the result or the size.
  EXPECT_EQ(*std::max_element(indexes.begin(), indexes.end()), 65531);
}

TEST_F(TileGroundTest, AnImageWithoutSizeIsNotKept) {
  // A visible tile and a key are both given, so the item that comes out shows which path was
  // taken.
  AddGrid(GroundKey(16, 10, 20));
  keys_->keys = {GroundKey(16, 10, 20)};
  SetCapacity(4);
  textures_->Add(5, 0, 0);
  states()->SetInt(maco::kGroundIntTextureId, 5);
  SmartPtr<maco::TileGroundRenderEffect> effect = vitrel::MakeSmart<maco::TileGroundRenderEffect>();
  effect->Layout(lp_.get());
  // The texture service does return a wrapper for id 5, and a size of 0 x 0 is what rules it out.
  // Repeats are counted by dividing by the image size, so a zero must not get that far.
  EXPECT_EQ(effect->GetSourceImage(), nullptr);
  ASSERT_EQ(committer_->items.size(), 1u);
  // With no image kept from before, the ground falls back on the colour path and is still drawn.
  EXPECT_NE(dynamic_cast<maco::LowColorRenderer*>(committer_->items[0].Get()), nullptr);
}

// --- the background layer's effect ----------------------------------------------------------

// The background node's effect 600 is the tile ground over the layer's
// visible tiles, lit while the render-effect word has the lit bit; the lit
// ground takes the layer's own light-shadow style (receives shadows and the
// reflection, never casts), the unlit one none.
TEST_F(TileGroundTest, BackgroundEffectLaysTheGroundOutWithTheLayersOwnStyle) {
  AddGrid(GroundKey(16, 10, 20));
  SmartPtr<maco::LightShadowStyle> style = vitrel::MakeSmart<maco::LightShadowStyle>();
  // The layer's style asks for casting as well, so the check for a missing cast bit below tests
  // that the ground removes it.
  style->SetShadowProduce(true);
  style->SetShadowReceive(true);
  style->SetReflectionReceive(true);
  const uint32_t receives = maco::kLightShadowShadowReceive | maco::kLightShadowReflectionReceive;
  struct Case {
    const char* name;
    int32_t effect_word;
    bool with_style;
    bool lit;
    uint32_t receive_bits;
  };
  // The last row offers a style to an unlit ground, which has to ignore it: no receive bits may
  // appear although the style has them.
  const Case cases[] = {
      {"lit with the layer's style", maco::kBackgroundLightStyleBit | 0xC00, true, true, receives},
      {"lit, the layer has no style", maco::kBackgroundLightStyleBit, false, true, 0},
      {"unlit effects: no light style", 0xC00, true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before the effect is made, since the choice between lit and unlit is taken at that
    // moment.
    states()->SetInt(maco::kIntStateBackgroundEffect, c.effect_word);
    SmartPtr<maco::BackgroundEffect> effect = maco::CreateBackgroundEffect(&framework_, maco::kTileGroundDataType);
    auto* ground = dynamic_cast<maco::GroundBackgroundEffect*>(effect.Get());
    ASSERT_NE(ground, nullptr);
    EXPECT_EQ(ground->IsLit(), c.lit);
    maco::BackgroundLayerContext layer;
    layer.visible_tiles = group_.Get();
    layer.light_style = c.with_style ? style.Get() : nullptr;
    vitrel::RefQueue<vitrel::Renderer> queue;
    vitrel::RefQueue<vitrel::Renderer> blended;
    // The background effect makes its own committer from the layout parameter, so its items arrive
    // in these queues and the fixture's committer stays empty.
    lp_->SetQueues(&queue, &blended);
    lp_->SetContext(maco::kBackgroundLayerSlot, &layer);
    effect->Layout(lp_.get());
    // The layer and the queues are locals of this loop, so the layout parameter must not keep
    // pointing at them.
    lp_->SetContext(maco::kBackgroundLayerSlot, nullptr);
    lp_->SetQueues(nullptr, nullptr);
    // The fields the test laid out with before are back.
    EXPECT_EQ(maco::GetEffectLayoutFields(lp_.get()), &fields_);
    EXPECT_TRUE(committer_->items.empty());
    ASSERT_EQ(queue.Size() + blended.Size(), 1u);
    // Which queue receives the item is not what is tested, so the single item is taken from the
    // one that has it.
    vitrel::Renderer* item = queue.Size() == 1 ? queue.GetAt(0) : blended.GetAt(0);
    if (c.lit) {
      EXPECT_NE(dynamic_cast<maco::LitColorRenderer*>(item), nullptr);
    } else {
      EXPECT_NE(dynamic_cast<maco::LowColorRenderer*>(item), nullptr);
    }
    const uint32_t flags = item->GetFlagWord();
    EXPECT_EQ(flags & receives, c.receive_bits);
    // Holds for every row, including the one whose style asks for casting.
    EXPECT_EQ(flags & maco::kGroundFlagShadowCast, 0u);
    EXPECT_NE(flags & maco::kGroundFlagPrePass, 0u);
  }
}

TEST_F(TileGroundTest, BackgroundEffectsOtherThanTheGroundAndLayoutsWithoutTilesDrawNothing) {
  AddGrid(GroundKey(16, 10, 20));
  // An id other than the tile ground's gives null, so a caller has to check the result before
  // using it.
  EXPECT_FALSE(maco::CreateBackgroundEffect(&framework_, maco::kBackgroundEffectViewType));
  EXPECT_FALSE(maco::CreateBackgroundEffect(&framework_, maco::kBackgroundEffectLightStyle));
  SmartPtr<maco::BackgroundEffect> effect = maco::CreateBackgroundEffect(&framework_, maco::kTileGroundDataType);
  ASSERT_TRUE(effect);
  vitrel::RefQueue<vitrel::Renderer> queue;
  vitrel::RefQueue<vitrel::Renderer> blended;
  lp_->SetQueues(&queue, &blended);
  // No layer handed over, then a layer without tiles.
  effect->Layout(lp_.get());
  maco::BackgroundLayerContext layer;
  // The fixture's own layout fields still list a visible tile. Nothing may be drawn all the same,
  // because the background effect goes by the layer and returns before it reaches the ground.
  lp_->SetContext(maco::kBackgroundLayerSlot, &layer);
  effect->Layout(lp_.get());
  lp_->SetContext(maco::kBackgroundLayerSlot, nullptr);
  lp_->SetQueues(nullptr, nullptr);
  // One check at the end covers both layouts, as neither may have queued anything.
  EXPECT_EQ(queue.Size() + blended.Size(), 0u);
}

}  // namespace
