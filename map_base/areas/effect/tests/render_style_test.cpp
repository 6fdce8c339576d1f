// Render styles: colour transitions, the base style's key and light style,
// and the vector-component styles' record and animation paths.
#include "map_base/core/effect/render_style.h"

#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "map_base/areas/effect/tests/area_test_support.h"
#include "map_base/areas/effect/vector_component_render_style.h"
#include "map_base/core/style/light_shadow_style.h"

namespace {

using maco::ColorTransition;
using maco::PackedColor;
using maco::RenderStyleRecord;
using maco::RgbaColor;

// Compares channel by channel with a small tolerance, since fractions such as 128/255 are not
// exact in float. The text names the failing case.
void ExpectColor(const RgbaColor& expected, const RgbaColor& actual, const char* what) {
  EXPECT_NEAR(expected.r, actual.r, 1e-6f) << what;
  EXPECT_NEAR(expected.g, actual.g, 1e-6f) << what;
  EXPECT_NEAR(expected.b, actual.b, 1e-6f) << what;
  EXPECT_NEAR(expected.a, actual.a, 1e-6f) << what;
}

// Record tables by id; each answers the record of (index, level).
class FakeStyles : public maco::RenderStyleSource {
 public:
  // The request is logged before the lookup, so misses are recorded too. An unknown key answers
  // -1.
  int32_t ResolveTable(uint64_t key, int32_t kind) override {
    resolved.push_back({key, kind});
    auto it = keys.find(key);
    return it != keys.end() ? it->second : -1;
  }
  // Only an exact (table, index, level) match counts; there is no fallback to a neighbouring
  // level, so a test must store its record at the level the style asks for. On a miss the output
  // record is left untouched.
  bool FindRecord(int32_t table, int32_t index, int32_t level, RenderStyleRecord* record) override {
    auto it = records.find(std::make_tuple(table, index, level));
    if (it == records.end()) return false;
    *record = it->second;
    return true;
  }
  // The tests here leave the levels map empty, so this answers false and the styles get no level
  // limits from it.
  bool GetTableLevels(int32_t table, int32_t* min_level, int32_t* mode) override {
    auto it = levels.find(table);
    if (it == levels.end()) return false;
    *min_level = it->second.first;
    *mode = it->second.second;
    return true;
  }

  // Packed sort key, as built by Key, to table id.
  std::map<uint64_t, int32_t> keys;
  std::map<std::tuple<int32_t, int32_t, int32_t>, RenderStyleRecord> records;
  std::map<int32_t, std::pair<int32_t, int32_t>> levels;
  // Every ResolveTable call in order, as (key, kind). Tests use it to prove which kind was asked
  // for, or that no table was looked up at all.
  std::vector<std::pair<uint64_t, int32_t>> resolved;
};

// The zero second member matches the intensity of 0 that the tests pass to
// ColorFromArgbWithIntensity for their expected colours.
PackedColor Packed(uint32_t argb) { return PackedColor{argb, 0.0f}; }

// The first number fills the low 32 bits and the second the high ones: Key(8, 9) is 0x900000008.
// The cast through uint32_t stops a negative first number from spreading its sign into the high
// half.
uint64_t Key(int32_t a, int32_t b) {
  return static_cast<uint64_t>(static_cast<uint32_t>(a)) | (static_cast<uint64_t>(static_cast<uint32_t>(b)) << 32);
}

// Normally each channel is previous x (1 - t) + current x t, so halfway the alpha is 0.5 x 0.5 +
// 0.5 x 1 = 0.75. When one side is all zero the other keeps its RGB and only its alpha moves: blue
// fading out at t = 0.25 has alpha 0.5 x 0.75 = 0.375. Mixing towards black would darken the
// colour as well.
TEST(ColorTransitionTest, EvaluatesBetweenSidesAndFadesAZeroSide) {
  const RgbaColor red{1.0f, 0.0f, 0.0f, 1.0f};
  const RgbaColor blue{0.0f, 0.0f, 1.0f, 0.5f};
  const RgbaColor zero;
  struct Case {
    const char* name;
    RgbaColor current;
    RgbaColor previous;
    float t;
    RgbaColor expected;
  } cases[] = {
      {"halfway", red, blue, 0.5f, {0.5f, 0.0f, 0.5f, 0.75f}},
      {"finished", red, blue, 1.0f, red},
      {"previous zero: current fades in", red, zero, 0.25f, {1.0f, 0.0f, 0.0f, 0.25f}},
      {"current zero: previous fades out", zero, blue, 0.25f, {0.0f, 0.0f, 1.0f, 0.375f}},
      {"both zero", zero, zero, 0.5f, zero},
  };
  for (const Case& c : cases) {
    ColorTransition transition{c.current, c.previous};
    ExpectColor(c.expected, transition.Evaluate(c.t), c.name);
  }
}

// Intensity 0 leaves the colour as it is. The result is not clamped to 1: green 0x80 doubles from
// 128/255 to 256/255, and red reaches 2.
TEST(ColorTransitionTest, PackedColoursScaleByIntensity) {
  ExpectColor({1.0f, 128.0f / 255.0f, 0.0f, 1.0f}, maco::ColorFromArgbWithIntensity(0xFFFF8000u, 0.0f), "plain");
  ExpectColor({2.0f, 256.0f / 255.0f, 0.0f, 1.0f}, maco::ColorFromArgbWithIntensity(0xFFFF8000u, 1.0f),
              "intensity 1 doubles RGB, not alpha");
}

TEST(RenderStyleTest, KeyReadyTestAndLightStyle) {
  auto style = vitrel::MakeSmart<maco::RenderStyle>();
  // A new style already counts as having a key, although its value is 0; zero and "no key" are
  // different states.
  EXPECT_EQ(0u, style->GetSortKey());
  EXPECT_TRUE(style->HasSortKey());
  EXPECT_TRUE(style->IsRecordFound());
  // The first number goes to the low half without sign extension, so -1 fills only the low 32 bits
  // and the 2 above it survives.
  style->SetSortKey(-1, 2);
  EXPECT_EQ(0x2FFFFFFFFull, style->GetSortKey());

  // The order of the three calls matters. Asking with false not only answers false but also drops
  // the ready mark, so the last call fails although the first one passed.
  style->MarkReady();
  EXPECT_TRUE(style->IsReady(true));
  EXPECT_FALSE(style->IsReady(false));
  EXPECT_FALSE(style->IsReady(true));

  auto light = vitrel::MakeSmart<maco::LightShadowStyle>();
  light->SetFlags(0x300, 0x40);
  style->SetLightStyle(light.Get());
  EXPECT_EQ(light.Get(), style->GetLightStyle());
  // The style's flags combine both values of the light style: 0x300 and 0x40 give 0x340. Removing
  // the light style brings back the defaults, not the last flags.
  EXPECT_EQ(0x340u, style->GetFlags());
  style->SetLightStyle(nullptr);
  EXPECT_EQ(nullptr, style->GetLightStyle());
  EXPECT_EQ(maco::kRenderStyleDefaultFlags, style->GetFlags());
}

class VectorStyleTest : public ::testing::Test {
 protected:
  // The shared lookup position: record 2, level 16, and table 11 with key (5, 6) for the plain
  // style. Styles that were given a key of their own find their table through FakeStyles::keys
  // instead, so their tests fill that map and ignore table 11.
  maco::RenderStyleUpdateContext Context() {
    maco::RenderStyleUpdateContext context;
    context.framework = &fx_.framework;
    context.styles = &styles_;
    context.sort_key_a = 5;
    context.sort_key_b = 6;
    context.table_id = 11;
    context.record_index = 2;
    context.level = 16;
    return context;
  }

  area_test::FrameworkFixture fx_;
  FakeStyles styles_;
};

// Subtypes outside 300 to 303, negative ones included, fall back to 300.
TEST_F(VectorStyleTest, CreatorMapsSubtypes) {
  const std::pair<int32_t, int32_t> cases[] = {{300, 300}, {301, 301}, {302, 302}, {303, 303}, {7, 300}, {-1, 300}};
  for (const auto& c : cases) {
    // The creator hands over a reference that the smart pointer adopts without adding another, so
    // the style is released at the end of each pass.
    vitrel::SmartPtr<maco::RenderStyle> style(maco::CreateVectorComponentRenderStyle(c.first), vitrel::AdoptRef());
    EXPECT_EQ(c.second, style->GetSubtype()) << c.first;
  }
}

TEST_F(VectorStyleTest, Kind7RecordFillsColoursInTheirOrder) {
  RenderStyleRecord record;
  record.kind = maco::kStyleRecordKindVectorColors;
  // Every colour is different, so a swapped entry shows up in the comparison.
  const uint32_t argb[4] = {0xFF100000u, 0xFF002000u, 0xFF000030u, 0xFF404040u};
  for (int i = 0; i < 4; ++i) record.colors[i] = Packed(argb[i]);
  // Stored at level 0 although the context asks with level 16: the plain style finds its record
  // there.
  styles_.records[std::make_tuple(11, 2, 0)] = record;

  maco::VectorComponentRenderStyle style;
  style.Update(Context());
  ASSERT_TRUE(style.IsRecordFound());
  EXPECT_EQ(5, style.GetSortKeyA());
  EXPECT_EQ(6, style.GetSortKeyB());
  // (c1, c2, c4, c3, 0) in both sets; the bloom set stays zero.
  const uint32_t order[5] = {argb[0], argb[1], argb[3], argb[2], 0};
  for (int i = 0; i < 5; ++i) {
    const RgbaColor expected = order[i] != 0 ? maco::ColorFromArgbWithIntensity(order[i], 0.0f) : RgbaColor();
    ExpectColor(expected, style.GetSubKeyColors()[i], "A");
    ExpectColor(expected, style.GetSecondColors()[i], "B");
    ExpectColor(RgbaColor(), style.GetSubKeyBloomColors()[i], "C");
  }

  // A record of another kind clears the found flag and keeps the colours.
  styles_.records[std::make_tuple(11, 2, 0)].kind = maco::kStyleRecordKindMultiColor;
  // Only the kind changed, so the colours read by the first update must still be there.
  style.Update(Context());
  EXPECT_FALSE(style.IsRecordFound());
  ExpectColor(maco::ColorFromArgbWithIntensity(argb[0], 0.0f), style.GetSubKeyColors()[0], "kept");
  // So does a missing record.
  styles_.records.clear();
  // The wrong-kind pass left the flag false. Without setting it again, the check below would pass
  // even if the update did nothing.
  style.SetRecordFound(true);
  style.Update(Context());
  EXPECT_FALSE(style.IsRecordFound());
}

TEST_F(VectorStyleTest, Kind14RecordLeavesTheFirstColourZero) {
  maco::VectorComponentMultiColorRenderStyle style;
  style.SetSortKey(8, 9);
  // The style's own key leads to table 21, so the context's key and table id play no part.
  styles_.keys[Key(8, 9)] = 21;
  RenderStyleRecord record;
  record.kind = maco::kStyleRecordKindMultiColor;
  const uint32_t argb[3] = {0xFF110000u, 0xFF002200u, 0xFF000033u};
  for (int i = 0; i < 3; ++i) record.colors[i] = Packed(argb[i]);
  // Unlike the plain style's record, this one is found at the context's level, 16.
  styles_.records[std::make_tuple(21, 2, 16)] = record;

  style.Update(Context());
  ASSERT_TRUE(style.IsRecordFound());
  ASSERT_EQ(1u, styles_.resolved.size());
  // The table is resolved under the vector colour kind even though the record inside it is of the
  // multi-colour kind. The two kinds are separate checks and must not be merged.
  EXPECT_EQ(maco::kStyleRecordKindVectorColors, styles_.resolved[0].second);
  // (0, c2, c3, c1, 0).
  const uint32_t order[5] = {0, argb[1], argb[2], argb[0], 0};
  for (int i = 0; i < 5; ++i) {
    const RgbaColor expected = order[i] != 0 ? maco::ColorFromArgbWithIntensity(order[i], 0.0f) : RgbaColor();
    ExpectColor(expected, style.GetSubKeyColors()[i], "A");
    ExpectColor(expected, style.GetSecondColors()[i], "B");
  }
}

// A zero key in the animation attribute does not mean key 0. It switches the style to the colours
// stored in the attribute, and both key halves become the "no key" value.
TEST_F(VectorStyleTest, KeyZeroAnimationMakesTheStyleReadItsAttribute) {
  maco::VectorAnimationAttribute attribute;
  attribute.id = maco::kVectorComponentMultiColorSubtype;
  attribute.sort_key = 0;
  attribute.sets[0].colors[0] = Packed(0xFF010203u);
  attribute.sets[1].colors[0] = Packed(0xFF0A0B0Cu);
  maco::VectorAnimationAttributeSet set;
  set.component = &attribute;

  maco::VectorComponentMultiColorRenderStyle style;
  style.ApplyAnimation(set);
  EXPECT_EQ(maco::kRenderStyleNoKey, style.GetSortKeyA());
  EXPECT_EQ(maco::kRenderStyleNoKey, style.GetSortKeyB());
  EXPECT_FALSE(style.HasSortKey());

  // Integer state 23 = 0: the first data set (its first colour lands in
  // entry 3).
  fx_.states()->SetInt(maco::kIntStateMapMode, 0);
  // Cleared first, so that a true afterwards can only come from the update.
  style.SetRecordFound(false);
  style.Update(Context());
  EXPECT_TRUE(style.IsRecordFound());
  // No table lookup took place: the colours came from the attribute alone.
  EXPECT_TRUE(styles_.resolved.empty());
  ExpectColor(maco::ColorFromArgbWithIntensity(0xFF010203u, 0.0f), style.GetSubKeyColors()[3], "first set");
  // The state is read on each update, so changing it takes effect without applying the animation
  // again.
  fx_.states()->SetInt(maco::kIntStateMapMode, 1);
  style.Update(Context());
  ExpectColor(maco::ColorFromArgbWithIntensity(0xFF0A0B0Cu, 0.0f), style.GetSubKeyColors()[3], "second set");

  // A non-zero key is taken as the style's key.
  attribute.sort_key = (7ull << 32) | 3u;
  // The packed key splits as in Key: the low half 3 becomes A and the high half 7 becomes B. This
  // also ends the "no key" state set above.
  style.ApplyAnimation(set);
  EXPECT_EQ(3, style.GetSortKeyA());
  EXPECT_EQ(7, style.GetSortKeyB());
}

TEST_F(VectorStyleTest, FocusStripeAndWindowDefaultTexture) {
  RenderStyleRecord record;
  record.kind = maco::kStyleRecordKindModel;
  record.ratio = 0.0f;
  // A visible white in the record, so the zero stripe colour below must come from the ratio of 0
  // and not from an empty record.
  record.colors[3] = Packed(0xFFFFFFFFu);
  styles_.keys[Key(1, 1)] = 31;
  styles_.records[std::make_tuple(31, 2, 0)] = record;

  maco::VectorComponentFocusRenderStyle focus;
  focus.SetSortKey(1, 1);
  focus.Update(Context());
  ASSERT_TRUE(focus.IsRecordFound());
  EXPECT_EQ(0, focus.stripe_switch);
  ExpectColor(RgbaColor(), focus.stripe_color, "no stripe colour with ratio 0");

  // An empty first texture name: window texture 3 is the default texture.
  auto fallback = vitrel::MakeSmart<vitrel::RefCounted>();
  vitrel::RefCounted* second = fx_.textures->Add("win2");
  // Only the second name is set. The window slots take the record's textures shifted by one: slot
  // 0 gets name 1, slot 1 gets name 2 (empty, so null) and slot 2 gets name 0 (empty, so the
  // default texture).
  styles_.records[std::make_tuple(31, 2, 0)].textures[1] = "win2";
  maco::VectorComponentWindowRenderStyle window;
  window.SetSortKey(1, 1);
  maco::RenderStyleUpdateContext context = Context();
  context.default_texture = fallback.Get();
  window.Update(context);
  ASSERT_TRUE(window.IsRecordFound());
  // Compared by GPU texture because the slot holds a wrapper, not the image itself. The default
  // texture is stored directly and can be compared by address.
  EXPECT_EQ(area_test::GpuTextureOf(second), area_test::GpuTextureOf(window.window_textures[0].Get()));
  EXPECT_EQ(nullptr, window.window_textures[1].Get());
  EXPECT_EQ(fallback.Get(), window.window_textures[2].Get());
}

// Every texture slot holds the style's own wrapper over the named image's
// texture: the slot's trace id, the binder's graph id, sampler preset 8
// pending, queued for the render thread. An image without its data leaves
// the slot as it was.
TEST_F(VectorStyleTest, TexturesBecomeWrappersWithTheSlotsTraceId) {
  RenderStyleRecord record;
  record.kind = maco::kStyleRecordKindModel;
  const char* names[3] = {"t1", "t2", "t3"};
  // Kept by position in the record, so the table below can show which name each slot draws from:
  // the windows use 1, 2, 0, while focus takes colour from 0 and normal from 1.
  vitrel::RefCounted* images[3];
  for (int i = 0; i < 3; ++i) {
    record.textures[i] = names[i];
    images[i] = fx_.textures->Add(names[i]);
  }
  styles_.keys[Key(1, 1)] = 31;
  styles_.records[std::make_tuple(31, 2, 0)] = record;

  maco::VectorComponentWindowRenderStyle window;
  window.SetSortKey(1, 1);
  window.Update(Context());
  maco::VectorComponentFocusRenderStyle focus;
  focus.SetSortKey(1, 1);
  focus.Update(Context());

  struct Case {
    const char* slot;
    // A reference to the slot itself, so both styles must outlive the table.
    const vitrel::SmartPtr<vitrel::RefCounted>& texture;
    vitrel::RefCounted* image;
    int32_t trace_id;
  } cases[] = {
      {"window 1", window.window_textures[0], images[1], 1110},
      {"window 2", window.window_textures[1], images[2], 1111},
      {"window 3", window.window_textures[2], images[0], 1112},
      {"focus colour", focus.color_texture, images[0], 1114},
      {"focus normal", focus.normal_texture, images[1], 1113},
  };
  for (const Case& c : cases) {
    // Slots are typed as plain RefCounted. The cast gives null for an empty slot or another type,
    // and the assertion stops the test before the wrapper is used.
    auto* wrapper = dynamic_cast<vitrel::TextureResource*>(c.texture.Get());
    ASSERT_NE(nullptr, wrapper) << c.slot;
    EXPECT_NE(c.image, wrapper) << c.slot << ": a wrapper of the style's own";
    EXPECT_EQ(area_test::GpuTextureOf(c.image), wrapper->GetTexture().Get()) << c.slot;
    EXPECT_EQ(c.trace_id, wrapper->GetTraceId()) << c.slot;
    EXPECT_EQ(maco::kStyleTextureGraphId, wrapper->GetTextureTraceId()) << c.slot;
    EXPECT_EQ(1u, wrapper->PendingUpdateCount()) << c.slot << ": the sampler preset";
    EXPECT_EQ(vitrel::kResourceQueued, wrapper->GetState()) << c.slot;
  }
  // Covers the requests of both styles; the first member of each is the load code.
  for (const auto& request : fx_.textures->requests) EXPECT_EQ(maco::kVectorTextureLoadCode, request.first);

  vitrel::RefCounted* kept = window.window_textures[0].Get();
  // This is image "t2", the source of window slot 0, which is why that slot is the one checked for
  // staying the same.
  fx_.textures->without_data.push_back(images[1]);
  window.Update(Context());
  EXPECT_EQ(kept, window.window_textures[0].Get()) << "an image without data leaves the slot";
}

TEST_F(VectorStyleTest, ReadyTestsAndWindowScale) {
  maco::VectorComponentRenderStyle plain;
  plain.MarkReady();
  EXPECT_TRUE(plain.IsReady(true));
  // The ready mark is still set, so the false answer comes from the height scale alone.
  plain.SetHeightScale(0.0f);
  EXPECT_FALSE(plain.IsReady(true)) << "a flat component is not visible";

  maco::VectorComponentWindowRenderStyle window;
  window.SetHeightScale(0.0f);
  window.MarkReady();
  EXPECT_TRUE(window.IsReady(true)) << "window styles test the ready flag only";

  maco::WindowScaleAttribute scale;
  // The value is present from the start; only the flag decides whether it is taken.
  scale.value = 2.5f;
  maco::VectorAnimationAttributeSet set;
  set.window_scale = &scale;
  window.ApplyAnimationScale(set);
  EXPECT_EQ(0.0f, window.window_scale) << "without flag 0x20 the value is not taken";
  // The flag is read from the second entry of the flags. Applying the scale clears it, so one set
  // flag delivers the value once and has to be raised again for the next.
  scale.flags[1] = maco::kWindowScaleValueFlag;
  window.ApplyAnimationScale(set);
  EXPECT_EQ(2.5f, window.window_scale);
  EXPECT_EQ(0, scale.flags[1]) << "the attribute's flags are cleared";
}

}  // namespace

namespace {

TEST(LightParamBufferTest, MadeInModeZeroWithDefaultLightValues) {
  // Adopts the reference returned by the creator, as with the render styles above.
  vitrel::SmartPtr<maco::EffectParamBufferBase> buffer(maco::CreateLightParamBuffer(), vitrel::AdoptRef());
  EXPECT_EQ(maco::kParamBufferLocked, buffer->GetMode());
  // An unchecked cast: it relies on the light buffer handing out a LightParamBlock.
  auto* block = static_cast<maco::LightParamBlock*>(buffer->WriteBlock());
  const float expected[8] = {1.0f, 60.0f, 20.0f, 60.0f, 100.0f, 150.0f, 1.0f, 1.0f};
  // Gathers the fields so that one loop can compare them; a failure prints the index, where 2 to 5
  // are the reduce heights and 6 and 7 the first two scales.
  const float leading[8] = {block->build_scale,       block->height_2d,         block->reduce_heights[0],
                            block->reduce_heights[1], block->reduce_heights[2], block->reduce_heights[3],
                            block->reduce_scales[0],  block->reduce_scales[1]};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(expected[i], leading[i]) << i;
  EXPECT_EQ(1.0f, block->reduce_scales[2]);
  EXPECT_EQ(1.0f, block->reduce_scales[3]);
  EXPECT_EQ(0, block->switch_3d);
}

}  // namespace
