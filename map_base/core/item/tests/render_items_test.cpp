// Render items of the map-core effects: parameter-buffer rotation, the
// indoor block, the refresh variants of the material renderers, the batch
// layouts with a recording committer, and a plain area item drawn on a
// headless OpenGL ES 3 context and read back.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "map_base/core/effect/render_effect_base.h"
#include "map_base/core/item/batch_layout.h"
#include "map_base/core/item/effect_material_renderers.h"
#include "map_base/core/item/effect_param_buffer.h"
#include "map_base/core/item/render_item_contract.h"
#include "map_base/core/node/render_object_commiter.h"
#include "map_base/mesh/render_batch_set.h"
#include "render/framework/framework.h"
#include "render/framework/render_view.h"
#include "render/gles/gles_render_system.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/math/camera.h"
#include "render/pipeline/stage_registry.h"
#include "render/shading/technique_ids.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_geometry.h"
#include "render/system/render_manager.h"
#include "render/system/render_target.h"
#include "render/system/shader.h"
#include "render/system/technique.h"
#include "techniques/renderer_technique_library.h"

namespace maco {
namespace {

using vitrel::SmartPtr;

// Serves both as the value the default model matrix is compared with byte for byte and as the
// matrix uploaded to the pipeline tables of the drawing test.
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// --- parameter buffers ----------------------------------------------------------------------

// Marks the write block with `value` and publishes it.
void PublishMarked(EffectParamBufferBase* buffer, uint64_t value) {
  // The write block is fetched anew for each mark because publishing rotates the blocks; a pointer
  // kept from before a publish would no longer be the write block.
  buffer->WriteBlock()->counter = value;
  buffer->Publish();
}

// Runs short operation strings against the buffer and checks which mark the reader ends up with.
// In "ppa" marks 1 and 2 are published before the one acquire, so the reader sees 2 and mark 1 is
// dropped. In "pap" the second mark is still waiting, so the reader keeps 1 and the state stays
// published.
TEST(EffectParamBufferTest, RotationKeepsTheNewestPublishedBlock) {
  // Ops: 'p' publishes the next mark (1, 2, ...), 'a' acquires.
  const struct {
    const char* name;
    uint16_t mode;
    const char* ops;
    uint64_t read;  // mark of the read block at the end (0: the default block)
    uint16_t state;
  } cases[] = {
      {"acquire without publish", kParamBufferLocked, "a", 0, kParamBufferNothingNew},
      {"publish, acquire", kParamBufferLocked, "pa", 1, kParamBufferNothingNew},
      {"two publishes, one acquire: the second wins", kParamBufferLocked, "ppa", 2, kParamBufferNothingNew},
      {"publish, acquire, acquire", kParamBufferLocked, "paa", 1, kParamBufferNothingNew},
      {"publish after acquire pending", kParamBufferLocked, "pap", 1, kParamBufferPublished},
      {"three publishes", kParamBufferLocked, "pppa", 3, kParamBufferNothingNew},
      {"no lock, same rotation", kParamBufferUnlocked, "ppa", 2, kParamBufferNothingNew},
      {"waiting mode, alternating", kParamBufferLockedWaiting, "papa", 2, kParamBufferNothingNew},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SmartPtr<EffectParamBuffer<veld::RenderEffectParamBlock>> buffer =
        vitrel::MakeSmart<EffectParamBuffer<veld::RenderEffectParamBlock>>(c.mode);
    uint64_t mark = 0;
    // The mark grows on a publish only, so "papa" ends at mark 2 and not at 4. Marks start at 1,
    // which leaves 0 to stand for a block that was never published.
    for (const char* op = c.ops; *op != '\0'; ++op) {
      if (*op == 'p') PublishMarked(buffer.Get(), ++mark);
      if (*op == 'a') buffer->Acquire();
    }
    EXPECT_EQ(buffer->ReadBlock()->counter, c.read);
    EXPECT_EQ(buffer->GetState(), c.state);
    // Three distinct blocks hold the three roles.
    EXPECT_NE(buffer->ReadBlock(), buffer->WriteBlock());
  }
}

// The update list, not the test, calls for the acquire here. Each frame publishes its number,
// registers the buffer and runs the logic pass before the render pass.
TEST(EffectParamBufferTest, UpdateListAcquiresOnItsRenderPass) {
  SmartPtr<vitrel::UpdateList> updates = vitrel::MakeSmart<vitrel::UpdateList>();
  SmartPtr<EffectParamBuffer<veld::RenderEffectParamBlock>> buffer =
      vitrel::MakeSmart<EffectParamBuffer<veld::RenderEffectParamBlock>>();
  for (uint64_t frame = 1; frame <= 3; ++frame) {
    SCOPED_TRACE(frame);
    PublishMarked(buffer.Get(), frame);
    updates->AddOnce(buffer.Get());
    updates->AddOnce(buffer.Get());  // once per frame however often it is handed over
    // Registering alone must not swap the blocks: before the passes the reader still has the
    // previous frame's mark, which in frame 1 is the default 0.
    EXPECT_EQ(buffer->ReadBlock()->counter, frame - 1);
    updates->LogicPass();
    updates->RenderPass();
    EXPECT_EQ(buffer->ReadBlock()->counter, frame);
  }
}

TEST(EffectParamBufferTest, BlocksStartWithTheirDefaults) {
  SmartPtr<IndoorParamBuffer> buffer = vitrel::MakeSmart<IndoorParamBuffer>();
  const IndoorParamBlock* block = buffer->TypedReadBlock();
  EXPECT_EQ(buffer->GetMode(), kParamBufferLocked);
  // A byte comparison, so even a negative zero in the default matrix would fail here.
  EXPECT_EQ(memcmp(block->model.m, kIdentity, sizeof kIdentity), 0);
  EXPECT_FLOAT_EQ(block->width_scale, 1.0f);
  EXPECT_FLOAT_EQ(block->opacity, 1.0f);
  EXPECT_FLOAT_EQ(block->second_scale, 1.0f);
  EXPECT_FLOAT_EQ(block->far_fade_param[0], 300.0f);
  EXPECT_FLOAT_EQ(block->far_fade_param[1], 600.0f);
  EXPECT_FLOAT_EQ(block->value1, 1.0f);
  EXPECT_FLOAT_EQ(block->value2, 1.0f);
}

TEST(IndoorParamBlockTest, RaiseHeightHalvesPerLevelAboveTwenty) {
  const struct {
    float zoom;
    float factor;
    double height;
  } cases[] = {{20.0f, 1.0f, 0.35},
               {18.5f, 1.0f, 4 * 0.35},
               {18.5f, 2.0f, 8 * 0.35},
               {21.9f, 1.0f, 0.175},
               {3.0f, 1.0f, 131072 * 0.35}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zoom);
    // The tolerance is relative to the height, since the cases run from 0.175 to about 45875 and
    // one absolute bound would not suit both ends.
    EXPECT_NEAR(IndoorRaiseHeight(c.zoom, c.factor), c.height, 1e-9 * c.height);
  }
}

// A framework whose render view has a camera, which is what the block's update reads its matrices
// from. No render system is needed, as nothing is drawn.
class IndoorUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(framework_.Init());
    camera_ = vitrel::MakeSmart<vitrel::Camera>();
    // The target lies one unit aside of the point straight below the eye. Looking straight down
    // would make the view direction parallel to the z up vector and leave the view's side axis
    // undefined.
    camera_->LookAt(vitrel::Vector3f{10.0f, 20.0f, 30.0f}, vitrel::Vector3f{10.0f, 21.0f, 0.0f},
                    vitrel::Vector3f{0.0f, 0.0f, 1.0f});
    framework_.GetRenderView()->SetCamera(camera_.Get(), nullptr);
  }
  void TearDown() override { framework_.Uninit(); }

  vitrel::Framework framework_;
  SmartPtr<vitrel::Camera> camera_;
};

// Updates one block twice, first without and then with a style triple, so the second half starts
// from values the first half left behind.
TEST_F(IndoorUpdateTest, UpdateBuildsTheCameraRelativeMatrices) {
  IndoorParamBlock block;
  EffectUpdaterParam param;
  param.framework = &framework_;
  param.origin_x = 110.0;
  param.origin_y = 220.0;
  param.height_scale = 0.5f;
  param.opacity = 0.25f;

  // Without a style triple: f1 and f2 keep their values, h = 1.
  block.value1 = 7.0f;
  block.value2 = 8.0f;
  block.Update(&param);
  EXPECT_FLOAT_EQ(block.value1, 7.0f);
  EXPECT_FLOAT_EQ(block.value2, 8.0f);
  EXPECT_FLOAT_EQ(block.opacity, 0.25f);
  // The tile relative to the camera's local origin, as its view is: this
  // camera's view is in world units (origin 0), so the tile's origin.
  EXPECT_FLOAT_EQ(block.unscaled_model.m[12], 110.0f);
  EXPECT_FLOAT_EQ(block.unscaled_model.m[13], 220.0f);
  EXPECT_FLOAT_EQ(block.unscaled_model.m[14], 0.0f);
  // The z scale is the parameter's height scale times the style's height factor: 0.5 x 1 here, and
  // 0.5 x 2 = 1.0 once the triple supplies a factor of 2.
  EXPECT_FLOAT_EQ(block.height_scale.m[10], 0.5f);
  EXPECT_DOUBLE_EQ(block.eye[2], 30.0);
  EXPECT_EQ(memcmp(block.view.m, camera_->GetViewMatrix().m, sizeof block.view.m), 0);

  // With one: f1, f2 from it; the height factor scales S and the raise.
  const float triple[3] = {3.0f, 4.0f, 2.0f};
  param.style_values = triple;
  // The same parameter object is reused; it holds only a pointer to `triple`, which therefore has
  // to live until this call is done.
  block.Update(&param);
  EXPECT_FLOAT_EQ(block.value1, 3.0f);
  EXPECT_FLOAT_EQ(block.value2, 4.0f);
  EXPECT_FLOAT_EQ(block.height_scale.m[10], 1.0f);
  // A plain camera has no zoom: level 20, so the raise is 0.35 x h.
  EXPECT_NEAR(block.raised_model.m[14] - block.model.m[14], 0.35 * 2.0, 1e-5);
}

// The parameter carries opacity 0.1 in each call while the block holds 0.5, so a partial update
// before the early return would be seen. The three calls cover a parameter without a framework, a
// null parameter and a framework that has no camera.
TEST_F(IndoorUpdateTest, MissingCameraOrFrameworkChangesNothing) {
  IndoorParamBlock block;
  block.opacity = 0.5f;
  EffectUpdaterParam param;
  param.opacity = 0.1f;
  block.Update(&param);  // no framework
  block.Update(nullptr);
  vitrel::Framework bare;
  param.framework = &bare;  // no camera
  block.Update(&param);
  EXPECT_FLOAT_EQ(block.opacity, 0.5f);
}

// --- refresh variants --------------------------------------------------------------------------

// A buffer whose read block carries `setup`'s values.
template <class Block = veld::RenderEffectParamBlock>
SmartPtr<EffectParamBuffer<Block>> BufferWith(void (*setup)(Block*)) {
  // `setup` changes a block that already has its defaults, so what it leaves alone keeps the
  // default value. The publish and the acquire are both needed: the first hands the written block
  // over and the second makes it the read block that the renderers look at.
  SmartPtr<EffectParamBuffer<Block>> buffer = vitrel::MakeSmart<EffectParamBuffer<Block>>();
  setup(buffer->TypedWriteBlock());
  buffer->Publish();
  buffer->Acquire();
  return buffer;
}

// With progress 0.25 a fade from 0.2 to 0.6 stands at 0.3 and one from 10 to 20 at 12.5. The
// matrix entries 11 and 12 are there to show that the world and combined matrices are not mixed
// up.
void FadeBlock(veld::RenderEffectParamBlock* b) {
  b->opacity = 0.5f;
  b->progress = 0.25f;
  b->width_scale = 2.0f;
  b->second_scale = 3.0f;
  b->state_number = 4;
  b->model.m[12] = 11.0f;
  b->mvp.m[13] = 12.0f;
}

// The line's alpha is its base alpha times the block's opacity, 0.8 x 0.5 = 0.4, unless an alpha
// transition with a matching state number replaces the base by the faded value, 0.3 x 0.5 = 0.15.
// The width fades in mode 1 and in a matching mode 0, and otherwise keeps the 5 set on the
// renderer.
TEST(EffectRefreshTest, LineFadeFollowsModeAndStateNumber) {
  SmartPtr<EffectParamBuffer<veld::RenderEffectParamBlock>> buffer = BufferWith(&FadeBlock);
  const struct {
    const char* name;
    int32_t mode;
    uint8_t state_number;
    float alpha;  // expected colour alpha
    float width;  // expected width
  } cases[] = {
      // base alpha 0.8, width as the effect set it (5), sources/targets 0.2->0.6 and 10->20.
      {"constructor mode: base alpha x opacity", kTransitionNone, 0, 0.8f * 0.5f, 5.0f},
      {"mode 1: width follows, base alpha x opacity", kTransitionColor, 0, 0.8f * 0.5f, 12.5f},
      {"mode 0, matching state: alpha and width follow", kTransitionAlpha, 4, 0.5f * 0.3f, 12.5f},
      {"mode 0, other state: opacity only", kTransitionAlpha, 3, 0.8f * 0.5f, 5.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new renderer for each case, because the refresh writes into the material state and one
    // case's width or alpha would otherwise carry over to the next.
    SmartPtr<PipelineLineRenderer> r = vitrel::MakeSmart<PipelineLineRenderer>(nullptr);
    LineEffectMaterial* state = r->GetLineState();
    state->base_alpha = 0.8f;
    state->width_param[0] = 5.0f;
    r->transition.mode = c.mode;
    r->transition.state_number = c.state_number;
    r->transition.alpha_source = 0.2f;
    r->transition.alpha_target = 0.6f;
    r->transition.width_source = 10.0f;
    r->transition.width_target = 20.0f;
    r->SetParamBuffer(buffer.Get());
    // IsReady is what performs the refresh: it copies the read block's values into the material
    // state, so the checks below are valid only after this call.
    EXPECT_TRUE(r->IsReady(nullptr));
    EXPECT_FLOAT_EQ(state->color[3], c.alpha);
    EXPECT_FLOAT_EQ(state->width_param[0], c.width);
    EXPECT_FLOAT_EQ(state->width_param[1], 6.0f);  // s1 x s2
    EXPECT_FLOAT_EQ(state->world_matrix[12], 11.0f);
    EXPECT_FLOAT_EQ(state->mvp_matrix[13], 12.0f);
  }
}

void ProgressBlock(veld::RenderEffectParamBlock* b) {
  b->progress = 0.5f;
  b->state_number = 2;
  b->far_fade_anchor[2] = 1.0f;
}

// Unlike the line, the area colour is left wholly alone when no transition applies. A colour
// transition blends all four channels, for example green from 0 to 0.5 gives 0.25, while an alpha
// transition changes the fourth alone, from 0.2 to 0.6 giving 0.4. The last case matches the state
// number but has no mode, so the mode decides first.
TEST(EffectRefreshTest, ColourFadeBlendsColoursOrAlpha) {
  const struct {
    const char* name;
    int32_t mode;
    uint8_t state_number;
    float expected[4];
  } cases[] = {
      {"mode 1 at 0.5: the mean colour", kTransitionColor, 0, {0.5f, 0.25f, 0.5f, 0.75f}},
      {"mode 0, matching state at 0.5: the mean alpha", kTransitionAlpha, 2, {0.9f, 0.9f, 0.9f, 0.4f}},
      {"mode 0, other state: untouched", kTransitionAlpha, 1, {0.9f, 0.9f, 0.9f, 0.9f}},
      {"no transition: untouched", kTransitionNone, 2, {0.9f, 0.9f, 0.9f, 0.9f}},
  };
  SmartPtr<EffectParamBuffer<veld::RenderEffectParamBlock>> buffer = BufferWith(&ProgressBlock);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SmartPtr<LowColorRenderer> r = vitrel::MakeSmart<LowColorRenderer>(nullptr);
    AreaColorMaterial* state = r->GetAreaState();
    // 0.9 is not the outcome of any fade in the table, so a channel that still reads 0.9 was not
    // written.
    for (float& v : state->color) v = 0.9f;
    const float from[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    const float to[4] = {0.0f, 0.5f, 1.0f, 0.5f};
    memcpy(r->transition.from_color, from, sizeof from);
    memcpy(r->transition.to_color, to, sizeof to);
    r->transition.mode = c.mode;
    r->transition.state_number = c.state_number;
    r->transition.alpha_source = 0.2f;
    r->transition.alpha_target = 0.6f;
    // The block's model matrix is the identity, so the world matrix must show this local shift
    // unchanged.
    r->transition.local_transform[12] = 5.0f;  // local x M moves the model
    r->SetParamBuffer(buffer.Get());
    ASSERT_TRUE(r->IsReady(nullptr));
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(state->color[i], c.expected[i]) << i;
    EXPECT_FLOAT_EQ(state->world_matrix[12], 5.0f);
    EXPECT_FLOAT_EQ(state->far_fade_anchor[2], 1.0f);
  }
}

// Checks the limits of the blend: progress 0 must give the first colour and progress 1 the second,
// with no offset at either end.
TEST(EffectRefreshTest, ColourFadeEndsAtTheTwoColours) {
  for (float t : {0.0f, 1.0f}) {
    SCOPED_TRACE(t);
    SmartPtr<EffectParamBuffer<veld::RenderEffectParamBlock>> buffer =
        vitrel::MakeSmart<EffectParamBuffer<veld::RenderEffectParamBlock>>();
    buffer->WriteBlock()->progress = t;
    buffer->Publish();
    buffer->Acquire();
    SmartPtr<LitColorRenderer> r = vitrel::MakeSmart<LitColorRenderer>(nullptr);
    const float from[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    const float to[4] = {0.5f, 0.6f, 0.7f, 0.8f};
    memcpy(r->transition.from_color, from, sizeof from);
    memcpy(r->transition.to_color, to, sizeof to);
    r->transition.mode = kTransitionColor;
    r->SetParamBuffer(buffer.Get());
    ASSERT_TRUE(r->IsReady(nullptr));
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(r->GetAreaState()->color[i], t == 0.0f ? from[i] : to[i]);
  }
}

// The number of faded entries is the smallest of the two list lengths and the table size: 3 and 5
// give 3, 70 and 70 give 64, and an empty first list gives none. Longer lists must not write past
// the 64 entries.
TEST(EffectRefreshTest, ColourTableFadeStaysWithinSixtyFourEntries) {
  const struct {
    size_t from;
    size_t to;
    size_t updated;
  } cases[] = {{3, 5, 3}, {70, 70, 64}, {0, 4, 0}};
  SmartPtr<EffectParamBuffer<veld::RenderEffectParamBlock>> buffer = BufferWith(&ProgressBlock);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    SmartPtr<PolygonBatchRenderer> r = vitrel::MakeSmart<PolygonBatchRenderer>();
    EXPECT_EQ(r->GetFlagWord(), 2u);
    r->transition.mode = kTransitionColor;
    r->transition.from_colors.assign(c.from, {0.0f, 0.0f, 0.0f, 0.0f});
    r->transition.to_colors.assign(c.to, {1.0f, 1.0f, 1.0f, 1.0f});
    r->SetParamBuffer(buffer.Get());
    ASSERT_TRUE(r->IsReady(nullptr));
    const ColorTableMaterial* state = r->GetTableState();
    size_t updated = 0;
    // Counts the entries at the midpoint of 0 and 1. The exact comparison works because 0.5 is
    // exact in a float, and the case that expects 0 shows that untouched entries do not hold it.
    for (int i = 0; i < kColorTableSize; ++i) updated += state->colors[i][0] == 0.5f;
    EXPECT_EQ(updated, c.updated);
  }
  // Alpha pairs: entry i's alpha = lerp(source, target, t), only for the pairs given.
  SmartPtr<LitPolygonBatchRenderer> lit = vitrel::MakeSmart<LitPolygonBatchRenderer>();
  lit->transition.mode = kTransitionAlpha;
  lit->transition.state_number = 2;
  // More pairs than the table has entries, so the last entry, 63, must be faded while the six
  // pairs after it are ignored. Its alpha goes from 1 to 0 and stands at 0.5.
  lit->transition.alpha_pairs.assign(70, {1.0f, 0.0f});
  lit->SetParamBuffer(buffer.Get());
  ASSERT_TRUE(lit->IsReady(nullptr));
  EXPECT_FLOAT_EQ(lit->GetTableState()->colors[63][3], 0.5f);
}

// A progress above 1 is intended: the flow line takes this field as its segment count and not as a
// blend position.
void FlowBlock(veld::RenderEffectParamBlock* b) {
  b->progress = 7.0f;
  b->width_scale = 1.5f;
  b->second_scale = 2.0f;
  b->counter = 10;
}

// Each renderer gives its own meaning to the same few block fields. The counter, 10, yields the
// flow line's v scale after the second scale of 2 is taken off, and it is the ripple's wave time
// as it stands.
TEST(EffectRefreshTest, OtherVariantsCopyTheirValues) {
  SmartPtr<EffectParamBuffer<veld::RenderEffectParamBlock>> buffer = BufferWith(&FlowBlock);
  SmartPtr<FlowLightLineRenderer> flow = vitrel::MakeSmart<FlowLightLineRenderer>();
  flow->SetParamBuffer(buffer.Get());
  ASSERT_TRUE(flow->IsReady(nullptr));
  EXPECT_FLOAT_EQ(flow->GetFlowState()->segment_count, 7.0f);
  EXPECT_FLOAT_EQ(flow->GetFlowState()->width_factor, 1.5f);
  EXPECT_FLOAT_EQ(flow->GetFlowState()->v_scale, 8.0f);  // n - s2 with s2 < n

  SmartPtr<DistanceColorLineRenderer> distance = vitrel::MakeSmart<DistanceColorLineRenderer>();
  distance->SetParamBuffer(buffer.Get());
  ASSERT_TRUE(distance->IsReady(nullptr));
  EXPECT_FLOAT_EQ(distance->GetDistanceState()->factor, 1.5f);

  // Ripple: the values the area effect keeps, the wave time from n.
  SmartPtr<WaterRippleRenderer> ripple = vitrel::MakeSmart<WaterRippleRenderer>();
  const float values[4] = {0.1f, 0.2f, 3.0f, 0.4f};
  memcpy(ripple->transition.ripple, values, sizeof values);
  ripple->transition.ripple_offset[0] = -0.5625f;
  ripple->SetParamBuffer(buffer.Get());
  ASSERT_TRUE(ripple->IsReady(nullptr));
  // The third ripple value times the block's width scale: 3.0 x 1.5 = 4.5.
  EXPECT_FLOAT_EQ(ripple->GetAreaState()->dist_to_uv_ratio, 4.5f);
  EXPECT_FLOAT_EQ(ripple->GetAreaState()->wave_time, 10.0f);
  EXPECT_FLOAT_EQ(ripple->GetAreaState()->origin_base_uv[0], -0.5625f);

  // Without a buffer every variant is ready and changes nothing.
  SmartPtr<LowTextureRenderer> texture = vitrel::MakeSmart<LowTextureRenderer>(nullptr);
  texture->GetTextureState()->world_matrix[12] = 42.0f;
  // A missing buffer must not count as not ready. The world matrix entry set to 42 just before
  // shows that the state is kept and not reset.
  EXPECT_TRUE(texture->IsReady(nullptr));
  EXPECT_FLOAT_EQ(texture->GetTextureState()->world_matrix[12], 42.0f);
}

// The four matrices get four different numbers in the same entry, so that a read of that entry
// tells which matrix a renderer took.
void IndoorBlock(IndoorParamBlock* b) {
  b->opacity = 0.5f;
  b->value2 = 9.0f;
  b->model.m[14] = 1.0f;
  b->raised_model.m[14] = 2.0f;
  b->mvp.m[14] = 3.0f;
  b->raised_mvp.m[14] = 4.0f;
}

// The plain colour renderer takes the model matrix and the scaled one the raised matrix, for both
// the world and the combined transform. Opacity and the second value do not depend on that choice,
// so one loop checks them for both renderers.
TEST(EffectRefreshTest, IndoorVariantsPickPlainOrRaisedMatrices) {
  SmartPtr<IndoorParamBuffer> buffer = BufferWith<IndoorParamBlock>(&IndoorBlock);
  SmartPtr<IndoorColorRenderer> plain = vitrel::MakeSmart<IndoorColorRenderer>(nullptr);
  SmartPtr<IndoorScaledColorRenderer> scaled = vitrel::MakeSmart<IndoorScaledColorRenderer>(nullptr);
  // The casts give both pointers one type, without which the braced list could not be deduced for
  // the loop.
  for (IndoorEffectRenderer* r :
       {static_cast<IndoorEffectRenderer*>(plain.Get()), static_cast<IndoorEffectRenderer*>(scaled.Get())}) {
    r->GetAreaState()->base_alpha = 0.8f;
    r->SetParamBuffer(buffer.Get());
    ASSERT_TRUE(r->IsReady(nullptr));
    EXPECT_FLOAT_EQ(r->GetAreaState()->color[3], 0.4f);
    EXPECT_FLOAT_EQ(r->GetAreaState()->effect_value, 9.0f);
  }
  EXPECT_FLOAT_EQ(plain->GetAreaState()->world_matrix[14], 1.0f);
  EXPECT_FLOAT_EQ(plain->GetAreaState()->mvp_matrix[14], 3.0f);
  EXPECT_FLOAT_EQ(scaled->GetAreaState()->world_matrix[14], 2.0f);
  EXPECT_FLOAT_EQ(scaled->GetAreaState()->mvp_matrix[14], 4.0f);

  SmartPtr<IndoorIndexColorRenderer> index = vitrel::MakeSmart<IndoorIndexColorRenderer>(nullptr);
  SmartPtr<IndoorLitNormalIndexColorRenderer> normal = vitrel::MakeSmart<IndoorLitNormalIndexColorRenderer>(nullptr);
  for (IndoorIndexColorRenderer* r :
       {static_cast<IndoorIndexColorRenderer*>(index.Get()), static_cast<IndoorIndexColorRenderer*>(normal.Get())}) {
    // Both renderers get the same selector, so the difference in the results comes from the
    // renderer's type: the index renderer follows the selector while the lit normal one ignores
    // it.
    r->GetIndexState()->matrix_selector = 1;
    r->SetParamBuffer(buffer.Get());
    ASSERT_TRUE(r->IsReady(nullptr));
  }
  EXPECT_FLOAT_EQ(index->GetIndexState()->world_matrix[14], 2.0f);   // selector: raised
  EXPECT_FLOAT_EQ(normal->GetIndexState()->world_matrix[14], 1.0f);  // always M
}

// --- contract helpers -------------------------------------------------------------------------------

TEST(RenderItemContractTest, TokensStencilAndBoxShift) {
  // The arguments are wider than their fields: the second keeps its low 8 bits, 0x1AB becoming
  // 0xAB, and the third its low 24 bits, 0x12345678 becoming 0x345678. Surplus bits must not spill
  // into the field above.
  const vitrel::CommandToken token = MakeCommandToken(3, 0x1AB, 0x12345678);
  EXPECT_EQ(token.key, 0);
  EXPECT_EQ(static_cast<uint64_t>(token.order), (uint64_t{3} << 32) | (0xABull << 24) | 0x345678ull);

  const vitrel::CommandToken tile = MakeTileItemToken(0x0F0000000000ABCDull, 2, 7, 100000, 0);
  EXPECT_EQ(static_cast<uint64_t>(tile.key), 0x0F0000000000ABCDull);
  // The fourth argument, 100000, is added below the second one shifted by 24 bits: 33554432 +
  // 100000 = 33654432. The third argument, 7, fills the upper half, so it outweighs both in a
  // comparison.
  EXPECT_EQ(static_cast<uint64_t>(tile.order), (uint64_t{7} << 32) | ((2u << 24) + 100000u));

  const vitrel::DepthStencilDesc desc = MakeStencilDescription(2, 0x2, 0, 1);
  EXPECT_EQ(desc.depth_test, 0u);  // only bit 0 of the enable
  EXPECT_EQ(desc.front.enable, 1);
  EXPECT_EQ(desc.front.reference, 2);
  EXPECT_EQ(desc.front.read_mask, 255);
  EXPECT_EQ(desc.front.write_mask, 0xFFFF);
  EXPECT_EQ(desc.back.compare, 4u);
  EXPECT_EQ(desc.back.pass_op, 1u);

  // Box shift: (x << (28 - level)) - origin x, x sign-extended from 24 bits.
  const uint64_t level16 = uint64_t{16} << 48;
  // At level 16 one step of x is 2^12 = 4096 units, so x = 5 gives 20480 - 20000 = 480, and
  // 0xFFFFFE reads as -2. At level 28 the step is 1. Above that the shift turns around: level 31
  // divides by 2^3, so 16 becomes 2.
  const struct {
    uint64_t key;
    double origin;
    double shift;
  } cases[] = {{level16 | 5, 20000.0, 5.0 * 4096 - 20000.0},
               {level16 | 0xFFFFFE, 0.0, -2.0 * 4096},
               {(uint64_t{28} << 48) | 3, 3.0, 0.0},
               {(uint64_t{31} << 48) | 16, 0.0, 2.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_DOUBLE_EQ(TileBoxShift(c.key, c.origin), c.shift);
  }
}

// The returned mask names the parts that were applied. With nothing set it is 0 and the
// description stays as it was, and a null description is accepted in that case.
TEST(RenderItemContractTest, OverridesApplyOnlyThePartsGiven) {
  vitrel::RenderStateDescr descr;
  const int32_t blend_before = descr.GetBlendPreset();
  RenderStateOverrides none;
  EXPECT_EQ(ApplyRenderStateOverrides(&descr, none), 0u);
  EXPECT_EQ(descr.GetBlendPreset(), blend_before);
  EXPECT_EQ(ApplyRenderStateOverrides(nullptr, none), 0u);

  BlendSource blend;
  blend.enable = 1;
  blend.src = 4;
  blend.dst = 5;
  const int32_t offset[2] = {-1, -2};
  const vitrel::DepthStencilDesc stencil = MakeStencilDescription(1, 1, 0, 1);
  RenderStateOverrides all;
  all.blend = &blend;
  all.polygon_offset = offset;
  all.depth_stencil = &stencil;
  EXPECT_EQ(ApplyRenderStateOverrides(&descr, all), kOverrideBlend | kOverridePolygonOffset | kOverrideDepthStencil);
  EXPECT_EQ(descr.GetBlendDesc().color_src, 4u);
  EXPECT_EQ(descr.GetBlendDesc().alpha_dst, 5u);
  EXPECT_EQ(descr.GetRasterizerDesc().depth_bias_units, -2);
  // Applying an explicit depth-stencil description clears the preset index, so that the lookup on
  // the next line returns the description's own values and not a preset's.
  EXPECT_EQ(descr.GetDepthStencilPreset(), vitrel::RenderStateDescr::kNoDepthStencilPreset);
  EXPECT_EQ(GetDepthStencilDescription(descr).front.reference, 1);
  // A preset index below 18 reads the default table.
  descr.SetDepthStencilPreset(0);
  // Compares addresses: for a preset the lookup returns a reference into the default table itself,
  // not a copy of the entry.
  EXPECT_EQ(&GetDepthStencilDescription(descr), &vitrel::GetDefaultRenderStateDesc().depth_stencil[0]);
}

TEST(RenderItemContractTest, MaterialReleaseHookRespectsTheLock) {
  SmartPtr<MaterialData> material = vitrel::MakeSmart<MaterialData>();
  EXPECT_EQ(material->id, -1);
  EXPECT_EQ(material->capacity, 256);
  material->PushNode();
  material->PushNode();
  material->flags = 0x30;
  // A non-zero lock word makes the release hook a no-op that returns 0 and keeps the nodes. Once
  // the word is cleared, the same call frees the nodes, returns the flags it found, 0x30, and sets
  // them to zero.
  material->lock_word = 1;
  EXPECT_EQ(material->ReleaseHook(), 0u);
  EXPECT_EQ(material->node_count, 2);
  material->lock_word = 0;
  EXPECT_EQ(material->ReleaseHook(), 0x30u);
  EXPECT_EQ(material->node_count, 0);
  EXPECT_EQ(material->flags, 0u);
  material->PushNode();  // freed by the destructor (leak-checked)
}

// --- batch layouts on a GL render system -------------------------------------------------------------

// Keeps every committed renderer, in order.
class RecordingCommitter : public vitrel::RenderObjectCommiter {
 public:
  // Takes the place of the real committer: it queues nothing for drawing and only records what the
  // finishing step hands over, so that the tests can look at the order and the identity of the
  // items.
  explicit RecordingCommitter(vitrel::Framework* framework) : vitrel::RenderObjectCommiter(framework) {}
  bool Commit(vitrel::Renderer* renderer) override {
    if (renderer == nullptr) return false;
    committed.push_back(SmartPtr<vitrel::Renderer>(renderer));
    return true;
  }
  // Stores the bare pointer, so the update item has to outlive any use of `updates`; the test that
  // reads it holds the buffer in a smart pointer of its own.
  void AddUpdate(vitrel::UpdateItem* item) override { updates.push_back(item); }
  std::vector<SmartPtr<vitrel::Renderer>> committed;
  std::vector<vitrel::UpdateItem*> updates;
};

// The effect's part of the post-processing: nothing beyond the base.
class PlainEffect : public RenderEffectBase {
 public:
  // The tests finish their items by calling FinishRenderItem directly, so this effect has no
  // layout work to do.
  void Layout(vitrel::LayoutParameter*) override {}
};

// Builds a batch over the fixture's shared buffers. Offset and stride are in bytes: a stride of 12
// is one position of three floats. Each range holds a primitive type, the first index and the
// index count.
SmartPtr<RenderBatch> Batch(uint32_t offset, uint32_t stride, std::vector<DrawRange> ranges) {
  SmartPtr<RenderBatch> batch = vitrel::MakeSmart<RenderBatch>();
  batch->vertex_offset = offset;
  batch->vertex_stride = stride;
  batch->ranges = std::move(ranges);
  return batch;
}

constexpr int kItemGlSize = 8;
// A full-screen quad in clip space as two triangles of 16-bit indexes.
const float kQuadVertices[12] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
// The triangles 0-1-2 and 2-1-3 share the edge between vertices 1 and 2 and together cover the
// whole target.
const uint16_t kQuadIndexes[6] = {0, 1, 2, 2, 1, 3};

// Gives the layouts real GL buffers, built once per test, while the render data is left empty for
// the test to fill. RunPlain then turns that data into renderers.
class BatchLayoutGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The framework comes up first and is taken down last. The techniques are installed before any
    // layout runs, as the renderers look them up by id.
    ASSERT_TRUE(framework_.Init());
    ASSERT_TRUE(vitrel::gl_test::OpenGles3RenderSystem(&egl_, kItemGlSize, &rs_));
    ASSERT_TRUE(vitrel::InstallTechniqueLibrary(rs_->GetRenderManager(), vitrel::CreateRendererTechniqueLibrary()));
    batch_set_.reset(new RenderBatchSet(rs_.Get(), 0));
    vitrel::VertexBufferDesc vertices;
    vertices.size = sizeof kQuadVertices;
    vitrel::IndexBufferDesc indexes;
    indexes.size = sizeof kQuadIndexes;
    // The buffers must be built at their full size, 48 bytes of vertices and 12 of indexes, before
    // the data is appended to them.
    ASSERT_TRUE(batch_set_->BuildVertexBuffers(vertices, true));
    ASSERT_TRUE(batch_set_->BuildIndexBuffers(indexes, true));
    ASSERT_TRUE(batch_set_->AppendVertices(0, kQuadVertices, sizeof kQuadVertices, true));
    ASSERT_TRUE(batch_set_->AppendIndexData(0, kQuadIndexes, sizeof kQuadIndexes, true));
    input_.framework = &framework_;
    input_.buffer_set = batch_set_.get();
    input_.render_system = rs_.Get();
    // The input keeps the address of `data_`, so a test can assign the batches after this set-up
    // and the layout still sees them.
    input_.render_data = &data_;
  }
  void TearDown() override {
    // The batch set was created on the render system, so it is released while that system still
    // exists.
    batch_set_.reset();
    rs_->Destroy();
    rs_.Reset();
    framework_.Uninit();
  }

  std::vector<SmartPtr<EffectRenderer>> RunPlain(const AreaLayoutParams& params) {
    std::vector<SmartPtr<EffectRenderer>> out;
    // The layout object is new on each call. What two runs have in common, such as their material
    // data, therefore cannot come from the layout itself.
    PlainAreaBatchLayout layout;
    layout.Run(input_, params, &out);
    return out;
  }

  devkit::HeadlessEgl egl_;
  SmartPtr<vitrel::OGLRenderSystem> rs_;
  vitrel::Framework framework_;
  std::unique_ptr<RenderBatchSet> batch_set_;
  EffectRenderData data_;
  BatchLayoutInput input_;
};

// Follows a batch from layout to commit. Of the four batches the second has only empty ranges and
// the third has none, so items come from the first and the fourth.
TEST_F(BatchLayoutGlTest, OneItemPerDrawableBatchQueuedThroughTheCommitter) {
  data_.box[0] = 1.0;
  data_.box[3] = 2.0;
  data_.batches = {
      Batch(0, 12, {{vitrel::kPrimitiveTriangles, 0, 6}, {vitrel::kPrimitiveTriangles, 6, 0}}),
      Batch(0, 12, {{vitrel::kPrimitiveTriangles, 0, 0}, {vitrel::kPrimitiveTriangles, 3, 0}}),  // all empty
      Batch(0, 12, {}),                                                                          // no ranges
      Batch(24, 12, {{vitrel::kPrimitiveTriangles, 3, 3}}),
  };
  AreaLayoutParams params;
  const float fill[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  memcpy(params.fill_color, fill, sizeof fill);
  params.pattern = 3;
  params.fill_alpha = 0.7f;
  params.second_opacity = 0.2f;
  std::vector<SmartPtr<EffectRenderer>> items = RunPlain(params);
  ASSERT_EQ(items.size(), 2u);

  // The first batch: two parts, the second (empty) unset; the tile's buffers.
  vitrel::RenderGeometry* g = items[0]->GetRenderCommand()->GetRenderGeometry();
  ASSERT_NE(g, nullptr);
  // The empty second range keeps its place as a part with no primitives, so parts and ranges still
  // correspond by index. The first range's 6 indexes make 2 triangles.
  ASSERT_EQ(g->PartCount(), 2);
  EXPECT_EQ(g->Part(0).primitive_count, 2u);
  EXPECT_EQ(g->Part(0).first_index, 0u);
  EXPECT_EQ(g->Part(1).primitive_count, 0u);
  EXPECT_EQ(g->Streams().Count(), 1);
  EXPECT_EQ(g->Streams().Get(0).buffer, batch_set_->GetVertexBuffer());
  EXPECT_EQ(g->Indices().GetBuffer(), batch_set_->GetIndexBuffer());
  // The second item comes from the fourth batch, which begins 24 bytes in, or two vertices of 12
  // bytes.
  EXPECT_EQ(items[1]->GetRenderCommand()->GetRenderGeometry()->Streams().Get(0).offset, 24u);
  EXPECT_EQ(items[0]->GetStateDescr().GetTechniqueId(), vitrel::renderer_tech::TECH_COLOR_LOW);

  // The plain kind's values.
  auto* low = static_cast<LowColorRenderer*>(items[0].Get());
  EXPECT_EQ(low->transition.state_number, 3);
  EXPECT_FLOAT_EQ(low->transition.alpha_target, 0.7f);
  EXPECT_FLOAT_EQ(low->transition.alpha_source, 0.2f);
  EXPECT_FLOAT_EQ(low->GetAreaState()->color[2], 0.3f);

  // Post-processing and commit.
  RecordingCommitter committer(&framework_);
  SmartPtr<IndoorParamBuffer> buffer = vitrel::MakeSmart<IndoorParamBuffer>();
  TileBatchRecord record;
  record.grid_key = (uint64_t{16} << 48) | 0xFFFFFF;  // x = -1
  record.origin_x = 0.0;
  record.model_matrix[12] = 9.0f;
  EffectLayoutFields fields;
  fields.committer = &committer;
  fields.record = &record;
  fields.param_buffer = buffer.Get();
  PlainEffect effect;
  ItemFinish finish;
  finish.base_order = 100000;
  finish.sort_a = 1;
  finish.sort_b = 2;
  // Finishing fills in the token, the box, the flags, the world matrix and the parameter buffer,
  // and hands each item to the committer. The items must already have been laid out.
  for (const SmartPtr<EffectRenderer>& item : items) FinishRenderItem(&effect, item.Get(), fields, data_, finish);
  ASSERT_EQ(committer.committed.size(), 2u);
  EXPECT_EQ(committer.committed[0].Get(), items[0].Get());
  // The one buffer is handed over once per item, so two entries are recorded although both items
  // share it.
  ASSERT_EQ(committer.updates.size(), 2u);
  EXPECT_EQ(committer.updates[0], buffer.Get());
  EXPECT_EQ(items[0]->GetParamBuffer(), buffer.Get());
  // The box moves by one tile to the left: x = -1 at level 16 is -4096, which takes the range 1 to
  // 2 to -4095 to -4094.
  EXPECT_DOUBLE_EQ(items[0]->GetBoundingBox().minimum.x, 1.0 - 4096.0);
  EXPECT_DOUBLE_EQ(items[0]->GetBoundingBox().maximum.x, 2.0 - 4096.0);
  EXPECT_EQ(items[0]->GetCommandToken().key, static_cast<int64_t>(record.grid_key));
  // `sort_b` fills the upper half of the order, and below it `sort_a` shifted by 24 bits is added
  // to the base order: 16777216 + 100000 = 16877216.
  EXPECT_EQ(static_cast<uint64_t>(items[0]->GetCommandToken().order), (uint64_t{2} << 32) | ((1u << 24) + 100000u));
  EXPECT_FLOAT_EQ(items[0]->GetOrCreateRenderState()->world_matrix[12], 9.0f);
  // The default depth-stencil has depth testing off: bit 5.
  EXPECT_NE(items[0]->GetFlagWord() & kItemFlagDepthOff, 0u);
}

// A batch without indexes and an empty batch list both give no items, so there is nothing that
// could be finished or committed.
TEST_F(BatchLayoutGlTest, EmptyRenderDataLeavesTheCommitterUntouched) {
  data_.batches = {Batch(0, 12, {{vitrel::kPrimitiveTriangles, 0, 0}})};
  EXPECT_TRUE(RunPlain(AreaLayoutParams()).empty());
  data_.batches.clear();
  EXPECT_TRUE(RunPlain(AreaLayoutParams()).empty());
}

// Material data is looked up by kind through the framework, so items of one run and of separate
// runs share one object, while another kind or the lit table gets its own.
TEST_F(BatchLayoutGlTest, CallsOfOneKindShareOneMaterialData) {
  data_.batches = {Batch(0, 12, {{vitrel::kPrimitiveTriangles, 0, 6}}),
                   Batch(0, 12, {{vitrel::kPrimitiveTriangles, 0, 3}})};
  std::vector<SmartPtr<EffectRenderer>> first = RunPlain(AreaLayoutParams());
  std::vector<SmartPtr<EffectRenderer>> second = RunPlain(AreaLayoutParams());
  ASSERT_EQ(first.size(), 2u);
  ASSERT_EQ(second.size(), 2u);
  MaterialData* material = first[0]->GetMaterialData();
  ASSERT_NE(material, nullptr);
  EXPECT_EQ(material->id, kMaterialLowColor);
  EXPECT_EQ(material->capacity, kMaterialCapacity);
  EXPECT_EQ(material->in_use, 1);
  EXPECT_EQ(first[1]->GetMaterialData(), material);
  EXPECT_EQ(second[0]->GetMaterialData(), material);

  // The lit table and the other kinds have materials of their own.
  AreaLayoutParams lit;
  lit.table = EffectTable::kLit;
  std::vector<SmartPtr<EffectRenderer>> lit_items = RunPlain(lit);
  ASSERT_EQ(lit_items.size(), 2u);
  EXPECT_EQ(lit_items[0]->GetMaterialData()->id, kMaterialLitColor);
  EXPECT_NE(lit_items[0]->GetFlagWord() & 0x2u, 0u);

  std::vector<SmartPtr<EffectRenderer>> faded;
  FadeTexturedAreaBatchLayout fade;
  AreaLayoutParams fade_params;
  fade_params.fade = 0.5f;
  fade.Run(input_, fade_params, &faded);
  ASSERT_EQ(faded.size(), 2u);
  EXPECT_EQ(faded[0]->GetMaterialData()->id, kMaterialDoubleTexture);
  // The flag word may carry other bits as well, so only the one under test is compared.
  EXPECT_EQ(faded[0]->GetSecondFlags() & kSecondFlagUnlitFade, kSecondFlagUnlitFade);
  auto* fade_state = static_cast<TextureMaterial*>(faded[0]->GetOrCreateRenderState());
  EXPECT_FLOAT_EQ(fade_state->gradient_alpha, 0.5f);
  EXPECT_EQ(fade_state->use_extra_mix_factor, 1);
  EXPECT_EQ(faded[0]->GetRenderCommand()->GetRenderGeometry()->Streams().Get(1).offset, kSecondStreamOffset);
  // The three are the low colour, the lit colour and the double texture material. The second plain
  // run added none, which shows that the registry reuses an entry.
  EXPECT_EQ(MaterialRegistry::Of(&framework_)->Count(), 3u);

  // Ripple renderers are made without material data.
  AreaLayoutParams ripple;
  ripple.ripple = 1;
  std::vector<SmartPtr<EffectRenderer>> ripples = RunPlain(ripple);
  ASSERT_EQ(ripples.size(), 2u);
  EXPECT_EQ(ripples[0]->GetMaterialData(), nullptr);
}

// The layout has already prepared the item, so the Initialize call below is the second one. It
// must find the existing command and leave it as it is; appending again would give four vertex
// streams where two are expected.
TEST_F(BatchLayoutGlTest, PreparingTwiceKeepsCommandStreamsAndKey) {
  data_.batches = {Batch(0, 20, {{vitrel::kPrimitiveTriangles, 0, 6}})};
  std::vector<SmartPtr<EffectRenderer>> items;
  TexturedAreaBatchLayout layout;
  layout.Run(input_, AreaLayoutParams(), &items);
  ASSERT_EQ(items.size(), 1u);
  vitrel::RenderCommand* command = items[0]->GetRenderCommand();
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->GetRenderGeometry()->Streams().Count(), 2);
  EXPECT_EQ(items[0]->GetStateDescr().GetTechniqueId(), vitrel::renderer_tech::TECH_TEX_COMMON_LOW);
  EXPECT_TRUE(items[0]->Initialize(rs_.Get()));
  EXPECT_EQ(items[0]->GetRenderCommand(), command);
  EXPECT_EQ(command->GetRenderGeometry()->Streams().Count(), 2);
  EXPECT_EQ(command->GetRenderGeometry()->Streams().Get(1).offset, kSecondStreamOffset);
  EXPECT_EQ(items[0]->GetStateDescr().GetTechniqueId(), vitrel::renderer_tech::TECH_TEX_COMMON_LOW);
}

TEST_F(BatchLayoutGlTest, LastReleaseOfAMaterialItemRecordsItsToken) {
  data_.batches = {Batch(0, 12, {{vitrel::kPrimitiveTriangles, 0, 6}})};
  // A known token with key 1 is stored first, so that the checks can tell an unchanged slot from
  // one written by a release.
  const vitrel::CommandToken before = MakeTileItemToken(1, 0, 0, 1, 0);
  vitrel::StoreGlobalCommandToken(vitrel::kDiagnosticReleasedToken, before);
  {
    // A ripple item has no material data: its release records nothing.
    AreaLayoutParams ripple;
    ripple.ripple = 1;
    std::vector<SmartPtr<EffectRenderer>> items = RunPlain(ripple);
    ASSERT_EQ(items.size(), 1u);
    // Key 77 must not turn up in the slot. The closing brace destroys the vector, which drops the
    // last reference to the item.
    items[0]->SetCommandToken(MakeTileItemToken(77, 0, 0, 1, 0));
  }
  EXPECT_EQ(vitrel::GetGlobalCommandToken(vitrel::kDiagnosticReleasedToken).key, 1);
  {
    std::vector<SmartPtr<EffectRenderer>> items = RunPlain(AreaLayoutParams());
    ASSERT_EQ(items.size(), 1u);
    // The same steps for an item that has material data: its last release at the closing brace
    // must replace key 1 by 88.
    items[0]->SetCommandToken(MakeTileItemToken(88, 0, 0, 1, 0));
  }
  EXPECT_EQ(vitrel::GetGlobalCommandToken(vitrel::kDiagnosticReleasedToken).key, 88);
}

// The state keeps the two switches as bytes while the shader members are read here as floats. Any
// non-zero byte, such as 7 or 255, must arrive as 1.0, and neither switch may affect the other.
TEST_F(BatchLayoutGlTest, DoubleTextureBindsItsSwitchesAsZeroOrOne) {
  vitrel::Technique* technique =
      rs_->GetRenderManager()->FindTechnique(vitrel::renderer_tech::TECH_DOUBLE_TEX_COMMON_PIPELINE_PASSLIGHTVS);
  ASSERT_NE(technique, nullptr);
  vitrel::ShaderParameter* pixel = technique->GetPass(0)->GetStageParameter(1);
  ASSERT_NE(pixel, nullptr);
  const int32_t coord = pixel->FindMember("m_g_useExtraCoord");
  const int32_t mix = pixel->FindMember("m_g_useExtraMixFactor");
  ASSERT_GE(coord, 0);
  ASSERT_GE(mix, 0);
  SmartPtr<DoubleTextureRenderer> r = vitrel::MakeSmart<DoubleTextureRenderer>(nullptr);
  // Binding is called directly and not through a frame, so the test fills in the technique that a
  // render pass would otherwise have chosen.
  vitrel::RenderDrawParameter draw;
  draw.render_system = rs_.Get();
  draw.technique_set = 1;
  draw.technique = technique;
  const struct {
    uint8_t coord_byte;
    uint8_t mix_byte;
    float coord;
    float mix;
  } cases[] = {{7, 0, 1.0f, 0.0f}, {0, 255, 0.0f, 1.0f}, {1, 1, 1.0f, 1.0f}};
  for (const auto& c : cases) {
    r->GetTextureState()->use_extra_coord = c.coord_byte;
    r->GetTextureState()->use_extra_mix_factor = c.mix_byte;
    ASSERT_TRUE(r->BindParameters(&draw));
    // Starts at a value no switch can produce, so that a copy that did not happen could not pass
    // for a 0 or a 1.
    float bound = -1.0f;
    memcpy(&bound, pixel->GetMemberData(static_cast<uint32_t>(coord)), sizeof bound);
    EXPECT_EQ(bound, c.coord);
    memcpy(&bound, pixel->GetMemberData(static_cast<uint32_t>(mix)), sizeof bound);
    EXPECT_EQ(bound, c.mix);
  }
}

// Runs the unlit and the lit table renderer through one set of checks. Marks are put at entry 63
// of the colours and entry 5 of the switches, because a wrong element size or a table cut short
// would show at these positions and not at entry 0.
TEST_F(BatchLayoutGlTest, ColourTablesBindInTheTechniquesTypes) {
  const struct {
    const char* name;
    uint64_t technique;
    bool lit;
  } cases[] = {{"unlit", vitrel::renderer_tech::TECH_COLOR_POLYGON_BATCH_PASSLIGHTPS, false},
               {"lit", vitrel::renderer_tech::TECH_COLOR_LIGHT_POLYGON_BATCH_PASSLIGHTPS, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vitrel::Technique* technique = rs_->GetRenderManager()->FindTechnique(c.technique);
    ASSERT_NE(technique, nullptr);
    // Both branches need a common type, hence the conversion of the lit renderer to a pointer of
    // its base class.
    SmartPtr<PolygonBatchRenderer> r =
        c.lit ? SmartPtr<PolygonBatchRenderer>(vitrel::MakeSmart<LitPolygonBatchRenderer>())
              : vitrel::MakeSmart<PolygonBatchRenderer>();
    ColorTableMaterial* state = r->GetTableState();
    state->colors[63][1] = 0.75f;
    state->far_fade_enables[5] = 1.0f;
    state->use_bloom = 1;
    vitrel::RenderDrawParameter draw;
    draw.render_system = rs_.Get();
    draw.technique_set = 1;
    draw.technique = technique;
    ASSERT_TRUE(r->BindParameters(&draw));
    vitrel::ShaderParameter* vertex = technique->GetPass(0)->GetStageParameter(0);
    ASSERT_NE(vertex, nullptr);
    const int32_t colors = vertex->FindMember("m_colors");
    const int32_t enables = vertex->FindMember("m_far_fade_color_enables");
    ASSERT_GE(colors, 0);
    ASSERT_GE(enables, 0);
    float entry[4];
    // Each colour takes 16 bytes, so entry 63 begins at byte 1008.
    memcpy(entry, vertex->GetMemberData(static_cast<uint32_t>(colors)) + 63 * 16, sizeof entry);
    EXPECT_EQ(entry[1], 0.75f);
    int32_t enable = 0;
    // Integer arrays are uploaded tightly packed (glUniform1iv).
    memcpy(&enable, vertex->GetMemberData(static_cast<uint32_t>(enables)) + 5 * sizeof(int32_t), sizeof enable);
    EXPECT_EQ(enable, 1);
    // The bloom switch is looked up for the lit technique alone; for the unlit one the test makes
    // no claim about it.
    if (c.lit) {
      vitrel::ShaderParameter* pixel = technique->GetPass(0)->GetStageParameter(1);
      const int32_t bloom = pixel->FindMember("m_g_useBloom");
      ASSERT_GE(bloom, 0);
      float value = 0.0f;
      memcpy(&value, pixel->GetMemberData(static_cast<uint32_t>(bloom)), sizeof value);
      EXPECT_EQ(value, 1.0f);
    }
  }
}

// Identity camera, projection and world for the technique's pipeline
// tables (the light pass sets them in a frame).
void IdentityPipelineTables(vitrel::Technique* technique) {
  vitrel::ShaderProgram* program = technique->GetPass(0)->GetProgram();
  // A failed assertion leaves this function only, which is why the caller wraps the call in
  // ASSERT_NO_FATAL_FAILURE.
  ASSERT_NE(program, nullptr);
  for (vitrel::Shader* stage : {static_cast<vitrel::Shader*>(program->GetVertexShader()),
                                static_cast<vitrel::Shader*>(program->GetPixelShader())}) {
    vitrel::ShaderParameter* table = stage != nullptr ? stage->GetParameter(vitrel::kShaderSetPipeline) : nullptr;
    if (table == nullptr) continue;
    for (const char* name : {"projection_matrix", "camera_inverse_matrix", "world_transform"}) {
      const int32_t member = table->FindMember(name);
      // A stage may declare just some of the three matrices, or have no pipeline table at all, so
      // whatever is absent is passed over.
      if (member >= 0) table->SetMember(static_cast<uint32_t>(member), kIdentity, sizeof kIdentity);
    }
  }
}

// Draws an item straight through its own Render call, without a pipeline. With all pipeline
// matrices set to the identity, the quad's corners at -1 and 1 are clip coordinates already and
// fill the target.
TEST_F(BatchLayoutGlTest, LowColourQuadReadsBackItsColour) {
  data_.batches = {Batch(0, 12, {{vitrel::kPrimitiveTriangles, 0, 6}})};
  SmartPtr<vitrel::RenderTarget> target = vitrel::gl_test::CreateSquareTarget(rs_.Get(), kItemGlSize);
  ASSERT_TRUE(target);
  const uint64_t pass_id = vitrel::renderer_tech::TECH_COLOR_LOW_PASSLIGHTPS;
  vitrel::Technique* technique = rs_->GetRenderManager()->FindTechnique(pass_id);
  ASSERT_NE(technique, nullptr);
  ASSERT_NO_FATAL_FAILURE(IdentityPipelineTables(technique));

  const struct {
    const char* name;
    int32_t mode;
    float progress;
    uint8_t expected[4];
  } cases[] = {
      {"fill colour as laid out", kTransitionNone, 1.0f, {51, 102, 204, 255}},
      {"colour fade at 0.5 from red to blue", kTransitionColor, 0.5f, {128, 0, 128, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AreaLayoutParams params;
    const float fill[4] = {0.2f, 0.4f, 0.8f, 1.0f};
    const float red[4] = {1, 0, 0, 1};
    const float blue[4] = {0, 0, 1, 1};
    memcpy(params.fill_color, fill, sizeof fill);
    memcpy(params.color_a, red, sizeof red);
    memcpy(params.color_b, blue, sizeof blue);
    params.color_mode = c.mode;
    std::vector<SmartPtr<EffectRenderer>> items = RunPlain(params);
    ASSERT_EQ(items.size(), 1u);
    SmartPtr<EffectParamBuffer<veld::RenderEffectParamBlock>> buffer =
        vitrel::MakeSmart<EffectParamBuffer<veld::RenderEffectParamBlock>>();
    buffer->WriteBlock()->progress = c.progress;
    // No update list runs here, so the test publishes and acquires by itself; without both calls
    // the renderer would read a default block and not this progress.
    buffer->Publish();
    buffer->Acquire();
    items[0]->SetParamBuffer(buffer.Get());
    // The light pass asks for its own variant of the family.
    items[0]->GetStateDescr().SetTechniqueId(pass_id);

    ASSERT_TRUE(rs_->PushRenderTarget(target.Get()));
    vitrel::Viewport vp;
    vp.width = kItemGlSize;
    vp.height = kItemGlSize;
    rs_->SetViewport(vp);
    // Cleared to opaque black, so a quad that was not drawn would fail on the colour channels.
    // Alpha would not reveal it, being 255 both in the clear and in the expected values.
    rs_->Clear(vitrel::kClearColor, vitrel::Vector4f{0.0f, 0.0f, 0.0f, 1.0f}, 0, 1.0f);
    vitrel::RenderDrawParameter draw;
    draw.render_system = rs_.Get();
    items[0]->Render(&draw);
    // Undoes the push before the read-back, so that the next case starts with the same target
    // stack.
    rs_->PopRenderTarget(target.Get());
    vitrel::ReadPixelResult pixels;
    ASSERT_TRUE(target->ReadPixels(pixels, 0, 0, kItemGlSize, kItemGlSize, 0, vitrel::kPixelFormatRGBA8));
    ASSERT_TRUE(pixels.ok);
    // Pixel (4, 4) of the 8 x 8 target. The row step uses the stride reported by the read-back, as
    // rows may be longer than their 32 bytes of pixels.
    const size_t centre = static_cast<size_t>(kItemGlSize / 2) * pixels.stride + (kItemGlSize / 2) * 4;
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(pixels.pixels[centre + i], c.expected[i], 2) << i;
  }
}

}  // namespace
}  // namespace maco
