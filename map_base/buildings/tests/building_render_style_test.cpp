// The building render style: record choice, texture mode, textures and
// colours.
#include "map_base/buildings/building_render_style.h"

#include <gtest/gtest.h>

#include <set>

#include "map_base/areas/effect/tests/area_test_support.h"

namespace {

// Named textures that also make colour textures and report loaded states.
class StyleTestTextures : public area_test::NamedTextures {
 public:
  // The returned object is a plain reference-counted one with no GPU texture behind it, so tests
  // check that a colour texture is present and what word asked for it, not its contents.
  vitrel::SmartPtr<vitrel::RefCounted> MakeColorTexture(uint32_t abgr) override {
    color_words.push_back(abgr);
    return vitrel::MakeSmart<vitrel::RefCounted>();
  }
  // By the GPU texture: the style keeps wrappers of its own over it.
  bool IsTextureLoaded(const vitrel::RefCounted* texture) override {
    // Textures count as loaded unless a test lists them, so a test names just the ones that are
    // still pending; null is never loaded.
    return texture != nullptr && not_loaded.count(area_test::GpuTextureOf(texture)) == 0;
  }
  // Grows by one word per call, so its size also tells how many colour textures were made.
  std::vector<uint32_t> color_words;
  std::set<const vitrel::Texture*> not_loaded;
};

class BuildingRenderStyleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fixture has its own manager under this key; it is taken out first so that look-ups
    // during an update reach textures_ instead.
    vitrel::ServiceTable(&fx_.framework).Remove(maco::kTextureManagerComponentKey);
    textures_ = vitrel::MakeSmart<StyleTestTextures>();
    vitrel::ServiceTable(&fx_.framework).Add(maco::kTextureManagerComponentKey, textures_.Get());
    // Four different bytes make a wrong channel order visible, and the four entries differ so that
    // a mixed-up entry shows as well.
    record_.colors[0] = {0x11223344u, 0.0f};
    record_.colors[1] = {0xFF00FF00u, 0.0f};
    record_.colors[2] = {0xFF0000FFu, 0.0f};
    record_.colors[3] = {0xFFFF0000u, 0.0f};
    record_.textures[0] = "wall.png";
    record_.textures[1] = "window.png";
    record_.scalar = 0.75f;
    table_.has_default = true;
    // The record is copied here, so a test that wants a changed record must write to
    // table_.default_record; later changes to record_ do not reach the style.
    table_.default_record = record_;
    inputs_.style_table = &table_;
    // The context points at the members, so a change to table_ or inputs_ takes effect at the next
    // Update without setting the context again.
    context_.framework = &fx_.framework;
    context_.building = &inputs_;
  }
  void TearDown() override {
    vitrel::ServiceTable(&fx_.framework).Remove(maco::kTextureManagerComponentKey);
    vitrel::ServiceTable(&fx_.framework).Add(maco::kTextureManagerComponentKey, fx_.textures.Get());
  }

  // Declared first and so destroyed last, after textures_ and the structures that point into it.
  area_test::FrameworkFixture fx_;
  vitrel::SmartPtr<StyleTestTextures> textures_;
  maco::BuildingStyleRecord record_;
  maco::BuildingStyleTable table_;
  maco::BuildingStyleInputs inputs_;
  maco::RenderStyleUpdateContext context_;
};

// The mode is a bit mask, bit 0 for texture 0 and bit 1 for texture 1. The table's flags and the
// style name ask for bits, then the enable words mask them: flags 3 with enables {1, 0} give 1. An
// enable word alone asks for nothing, as flags 0 with "f_lego" and {0, 1} give 0.
TEST_F(BuildingRenderStyleTest, TextureModeFromFlagsStyleNameAndEnableWords) {
  struct Case {
    uint32_t flags;
    const char* style_name;
    int32_t enables[2];
    uint32_t mode;
  } cases[] = {
      {0, "f_lego", {1, 1}, 1},  // the lego style wants texture 0
      {0, "f_lego", {0, 1}, 0},  // ... unless the record switches it off
      {3, "f_day", {1, 0}, 1},  {2, "", {1, 1}, 2}, {3, "", {0, 0}, 0},
  };
  for (const Case& c : cases) {
    table_.flags = c.flags;
    table_.default_record.enables[0] = c.enables[0];
    table_.default_record.enables[1] = c.enables[1];
    inputs_.style_name = c.style_name;
    // A new style per case keeps the result of one case out of the next.
    auto style = vitrel::MakeSmart<maco::BuildingRenderStyle>();
    style->Update(context_);
    EXPECT_TRUE(style->IsRecordFound());
    // No image was added in this test, so the mode states what is wanted, not which images were
    // found.
    EXPECT_EQ(c.mode, style->texture_mode) << c.flags << " " << c.style_name;
  }
}

TEST_F(BuildingRenderStyleTest, ModeZeroMakesNoTextureNotEvenTheColourOne) {
  // The image exists, so an empty slot can come just from the mode and not from a failed look-up.
  textures_->Add("wall.png");
  auto style = vitrel::MakeSmart<maco::BuildingRenderStyle>();
  style->Update(context_);
  EXPECT_EQ(0u, style->texture_mode);
  for (const auto& texture : style->textures) EXPECT_FALSE(texture);
  EXPECT_TRUE(textures_->requests.empty());
  EXPECT_TRUE(textures_->color_words.empty());
  EXPECT_TRUE(style->IsLoaded()) << "nothing is wanted";
}

TEST_F(BuildingRenderStyleTest, ColourTextureTakesTheFirstColourInAbgrOrder) {
  // Alpha and green stay in place while red and blue change places: 22 and 44 swap around 33.
  EXPECT_EQ(0x11443322u, maco::ArgbToAbgr(0x11223344u));
  EXPECT_EQ(0xFF0000FFu, maco::ArgbToAbgr(0xFFFF0000u));

  table_.flags = maco::kBuildingTexture0Bit;
  textures_->Add("wall.png");
  auto style = vitrel::MakeSmart<maco::BuildingRenderStyle>();
  style->Update(context_);
  ASSERT_EQ(1u, textures_->color_words.size()) << "no third URI: the colour texture";
  EXPECT_EQ(0x11443322u, textures_->color_words[0]);
  // The flag is 0 while slot 2 holds the colour texture and 1 once it holds an image.
  EXPECT_EQ(0, style->color_texture_flag);
  EXPECT_TRUE(style->textures[2]);
  EXPECT_TRUE(style->HasTexture0());
  EXPECT_FALSE(style->HasTexture1());
  EXPECT_EQ(maco::kBuildingImageKind, textures_->requests[0].first);

  // A third image that exists replaces the colour texture.
  table_.default_record.textures[2] = "color.png";
  vitrel::RefCounted* color = textures_->Add("color.png");
  style->Update(context_);
  EXPECT_EQ(area_test::GpuTextureOf(color), area_test::GpuTextureOf(style->textures[2].Get()));
  EXPECT_EQ(1, style->color_texture_flag);
  // Still the one word from the first update: with the image found, no second colour texture is
  // made.
  EXPECT_EQ(1u, textures_->color_words.size());
}

// Each image becomes the style's own wrapper over the image's texture, with
// the slot's trace id, the binder's graph id and the sampler preset, queued
// for the render thread; an image without its data is not taken.
TEST_F(BuildingRenderStyleTest, ImagesBecomeTheStylesOwnWrappersPerSlot) {
  table_.flags = maco::kBuildingBothTextures;
  table_.default_record.textures[2] = "color.png";
  vitrel::RefCounted* images[3] = {textures_->Add("wall.png"), textures_->Add("window.png"),
                                   textures_->Add("color.png")};
  // Just image 0 gets an id, to be found again on the wrapper of slot 0.
  dynamic_cast<vitrel::TextureResource*>(images[0])->SetGuid(0x1234);
  auto style = vitrel::MakeSmart<maco::BuildingRenderStyle>();
  style->Update(context_);
  for (int i = 0; i < 3; ++i) {
    auto* wrapper = dynamic_cast<vitrel::TextureResource*>(style->textures[i].Get());
    ASSERT_NE(nullptr, wrapper) << i;
    // The wrapper must be another object than the image, while both share one GPU texture.
    EXPECT_NE(images[i], wrapper) << i;
    EXPECT_EQ(area_test::GpuTextureOf(images[i]), wrapper->GetTexture().Get()) << i;
    EXPECT_EQ(maco::kBuildingTextureTraceId + i, wrapper->GetTraceId()) << i;
    EXPECT_EQ(maco::kBuildingTextureGraphId, wrapper->GetTextureTraceId()) << i;
    EXPECT_EQ(1u, wrapper->PendingUpdateCount()) << "the sampler preset, slot " << i;
    EXPECT_EQ(vitrel::kResourceQueued, wrapper->GetState()) << i;
  }
  EXPECT_EQ(0x1234u, dynamic_cast<vitrel::TextureResource*>(style->textures[0].Get())->GetGuid());
  EXPECT_EQ(1, style->color_texture_flag);

  // Images that lost their data leave textures 0 and 1 as they were and
  // give texture 2 the colour texture.
  auto* kept = style->textures[0].Get();
  // The images can still be found by name, but now report no data.
  for (vitrel::RefCounted* image : images) textures_->without_data.push_back(image);
  style->Update(context_);
  EXPECT_EQ(kept, style->textures[0].Get());
  EXPECT_FALSE(style->textures[1]) << "texture 1 is dropped at each update";
  EXPECT_EQ(0, style->color_texture_flag);
  // The first update took color.png and made no colour texture, so this one word comes from the
  // second update.
  EXPECT_EQ(1u, textures_->color_words.size());
}

TEST_F(BuildingRenderStyleTest, MissingImagesSwitchTheTexturesDown) {
  table_.flags = maco::kBuildingBothTextures;
  vitrel::RefCounted* wall = textures_->Add("wall.png");
  auto style = vitrel::MakeSmart<maco::BuildingRenderStyle>();
  style->Update(context_);
  EXPECT_FALSE(style->HasBothTextures()) << "window.png does not exist";
  EXPECT_TRUE(style->HasTexture0());
  EXPECT_FALSE(style->HasTexture1());
  // Listed by GPU texture, because the style asks about its own wrapper and not about the image
  // added here.
  textures_->not_loaded.insert(area_test::GpuTextureOf(wall));
  EXPECT_FALSE(style->IsLoaded()) << "texture 0 decides";

  vitrel::RefCounted* window = textures_->Add("window.png");
  style->Update(context_);
  EXPECT_TRUE(style->HasBothTextures());
  // Texture 0 is still listed as not loaded; the checks below list texture 1 instead, which shows
  // that both must be loaded once both are in use.
  EXPECT_FALSE(style->IsLoaded());
  textures_->not_loaded.clear();
  textures_->not_loaded.insert(area_test::GpuTextureOf(window));
  EXPECT_FALSE(style->IsLoaded());
  textures_->not_loaded.clear();
  EXPECT_TRUE(style->IsLoaded());
}

TEST_F(BuildingRenderStyleTest, RecordByStyleIndexElseDefaultAndNoneWithoutRecords) {
  maco::BuildingStyleRecord indexed = record_;
  indexed.scalar = 2.5f;
  indexed.has_rim_specular = true;
  // Entry i holds i + 1, so index 10 must read 11.
  for (int i = 0; i < maco::kBuildingRimSpecularFloats; ++i) indexed.rim_specular[i] = static_cast<float>(i + 1);
  table_.records[4] = indexed;
  maco::BuildingLayerInfo info;
  // The fraction is cut off, not rounded: 17.9 becomes level 17.
  info.level = 17.9f;
  info.style_index = 4;
  inputs_.layer_info = &info;
  inputs_.order_info[0] = 7;
  inputs_.order_info[1] = 9;
  auto style = vitrel::MakeSmart<maco::BuildingRenderStyle>();
  style->Update(context_);
  EXPECT_EQ(2.5f, style->extra_scalar);
  EXPECT_EQ(11.0f, style->rim_specular[10]);
  EXPECT_EQ(17, style->GetLevel());
  EXPECT_EQ(9, style->GetSortKeyA()) << "half a from the second integer";
  EXPECT_EQ(7, style->GetSortKeyB());

  info.style_index = -1;
  style->Update(context_);
  EXPECT_EQ(0.75f, style->extra_scalar) << "the default record";
  EXPECT_EQ(11.0f, style->rim_specular[10]) << "a record without the block keeps it";

  // Index 5 has no record, and the default does not step in although the table has one; it serves
  // the negative index above.
  info.style_index = 5;
  style->Update(context_);
  EXPECT_FALSE(style->IsRecordFound());
  inputs_.layer_info = nullptr;
  // Without layer info the default record would be used, so it has to be switched off too for the
  // look-up to fail.
  table_.has_default = false;
  style->Update(context_);
  EXPECT_FALSE(style->IsRecordFound());
  EXPECT_EQ(0, style->GetLevel());
}

TEST_F(BuildingRenderStyleTest, ColoursTakeEntriesOneTwoFourThreeThree) {
  auto style = vitrel::MakeSmart<maco::BuildingRenderStyle>();
  style->Update(context_);
  // Zero-based record entries by style colour: style colour 2 takes entry 3, and style colours 3
  // and 4 share entry 2.
  const int sources[maco::kBuildingStyleColors] = {0, 1, 3, 2, 2};
  for (int i = 0; i < maco::kBuildingStyleColors; ++i) {
    const maco::RgbaColor expected = record_.colors[sources[i]].ToRgba();
    EXPECT_EQ(expected, style->colors[i]) << i;
    EXPECT_EQ(expected, style->fade_colors[i]) << i;
  }
  EXPECT_TRUE(style->bloom_colors[0].IsZero()) << "bloom colours are not set from the record";
}

TEST_F(BuildingRenderStyleTest, VisibleNeedsReadyAndAPositiveHeightScale) {
  auto style = vitrel::MakeSmart<maco::BuildingRenderStyle>();
  // No Update runs in this test: readiness comes from MarkReady alone.
  EXPECT_FALSE(style->IsReady(true));
  style->MarkReady();
  EXPECT_TRUE(style->IsReady(true));
  style->height_scale = 0.0f;
  EXPECT_FALSE(style->IsVisible());
  EXPECT_FALSE(style->IsReady(true));
  style->height_scale = 0.5f;
  // Asking with false also drops the ready mark, so the style stays invisible below although its
  // height scale is positive again.
  EXPECT_FALSE(style->IsReady(false)) << "the base's clearing query";
  EXPECT_FALSE(style->IsVisible());
}

}  // namespace
