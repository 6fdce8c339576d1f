// The lane style painter: key tables from lane render records, level slot
// tables by element group, traffic colours, textures and the
// car-not-to-cover marks.
#include "map_lane/render/lane_style_painter.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "map_base/common/common_constants.h"
#include "map_base/core/keys/frame_context.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/core/style/framework_resources.h"
#include "map_base/core/style/style_kinds.h"
#include "map_lane/render/lane_style_keys.h"
#include "map_lane/render/scene/lane_render_scene.h"
#include "qtk/tests/host_log_capture.h"
#include "render/framework/framework.h"
#include "render/math/color.h"
#include "render/resources/texture_resource.h"

namespace lane {
namespace {

using vitrel::SmartPtr;

// Builds style records from short rows, hands them to a scene as keyed tables, lets a painter turn
// them into its style block and checks what the block and the look-ups return. The order is the
// same throughout: tables go to the scene, InitStyleColorAndFlag builds, and then the results are
// read, by camera level where a look-up takes the parameters. Most tests use a painter with a
// small fixed slot layout, so that slot numbers can be written down; the last ones use the real
// group table. The texture tests add a framework with a counting resource service.
struct RecordValues {
  // Not explicit, so a table's records can be written as plain braces. The default grade of 2
  // equals the scene's grade, which gives a grade flag of 1 unless a row asks for another grade.
  RecordValues(int16_t lo, int16_t hi, uint32_t firstColor, uint32_t secondColor = 0, uint8_t recordGrade = 2,
               uint8_t flagByte = 0, std::string textureName = std::string())
      : minLevel(lo),
        maxLevel(hi),
        first(firstColor),
        second(secondColor),
        grade(recordGrade),
        flag(flagByte),
        texture(std::move(textureName)) {}
  // Both ends belong to the range: 17 to 18 fills the slots of levels 17 and 18.
  int16_t minLevel, maxLevel;
  // Packed ARGB; they end up in the block's fillColors and secondColors.
  uint32_t first, second;
  uint8_t grade;
  uint8_t flag;
  std::string texture;
};

SmartPtr<maco::CMapLaneRenderStyle> MakeStyle(const RecordValues& record) {
  SmartPtr<maco::CMapLaneRenderStyle> style = vitrel::MakeSmart<maco::CMapLaneRenderStyle>();
  style->SetLevels(record.minLevel, record.maxLevel);
  style->fillColor = record.first;
  style->strokeColor = record.second;
  style->grade = record.grade;
  style->flag = record.flag;
  // Just the name is set. The key's id keeps its default of 0, so all textures made from rows
  // share one id, which the cache test by level counts on.
  style->texture.name = record.texture;
  return style;
}

// Records are merged in the order given, which matters where their ranges overlap, since the later
// one then wins. The type can be changed to show that tables of another style kind are passed
// over.
LaneStyleRecordTableRef MakeTable(int32_t mainKey, int32_t subKey, const std::vector<RecordValues>& records,
                                  int32_t type = maco::kStyleKindLaneRender) {
  LaneStyleRecordTableRef ref;
  ref.type = type;
  ref.mainKey = mainKey;
  ref.subKey = subKey;
  SmartPtr<maco::StyleFileRecord> table = vitrel::MakeSmart<maco::StyleFileRecord>();
  for (const RecordValues& record : records) {
    SmartPtr<maco::CMapLaneRenderStyle> style = MakeStyle(record);
    table->MergeRecordForMode(style.Get(), 0, 0);
  }
  ref.table = SmartPtr<maco::StyleRecordTable>(table.Get());
  return ref;
}

LRColor4 Color(uint32_t argb) {
  float c[4];
  veld::ColorARGBToVector4f(argb, c);
  return {c[0], c[1], c[2], c[3]};
}

// Compares without tolerance, so the painter has to arrive at the very floats that Color yields.
// Failures are reported at these lines, which is why looping tests set a SCOPED_TRACE to name the
// case.
void ExpectColor(const LRColor4& got, const LRColor4& want) {
  EXPECT_EQ(got.r, want.r);
  EXPECT_EQ(got.g, want.g);
  EXPECT_EQ(got.b, want.b);
  EXPECT_EQ(got.a, want.a);
}

// A painter with a layout of its own: group 3 holds (71012, 1) on slot 5
// and (71017, 40) on slot 68; group 7 (key 0x107) holds (71012, 1) on 0.
class TestPainter : public CZvLRResourceBasePainter {
 public:
  explicit TestPainter(CZvLaneRenderScene* scene) : scene_(scene) {
    layout_[3][{71012, 1}] = 5;
    layout_[3][{71017, 40}] = 68;
    // The key has a bit above the low byte on purpose: its table is expected under 0x107 & 0xFF =
    // 7.
    layout_[0x107][{71012, 1}] = 0;
  }
  // Not owned. It is public so that a test can set it to null and play a painter that has no style
  // scene.
  CZvLaneRenderScene* scene_;
  LRColorSlotLayout layout_;

 protected:
  CZvLaneRenderScene* GetStyleScene(CoreUserParameter*) override { return scene_; }
  // Returned by reference, so the layout has to be a member that lives as long as the painter.
  const LRColorSlotLayout& GetColorSlotLayout() override { return layout_; }
};

class LaneStylePainterTest : public testing::Test {
 protected:
  // Publishes a whole new frame context in which nothing but the zoom is set. Look-ups that take
  // the parameters follow it at once; no new Update is needed.
  void SetZoom(float zoom) {
    maco::FrameContext context;
    context.area.styleZoom = zoom;
    params_.PublishFrameContext(context);
  }
  float Update() {
    // Starts at -1, a value no build produces here, so that a test can tell an untouched level
    // from one that was reset to the default.
    float level = -1.0f;
    painter_->InitStyleColorAndFlag(&params_, level);
    return level;
  }
  // Gives null for a missing entry, which lets tests check absence without adding a key. The
  // pointer leads into the painter's current block, so use it before the next Update.
  const LRStyleColor* Fill(int32_t slot, int32_t mainKey, int32_t subKey) const {
    const auto& map = painter_->GetStyleBlock().fillColors;
    const auto it = map.find(LRStyleKey{slot, LaneStyleColorIndex(mainKey, subKey)});
    return it != map.end() ? &it->second : nullptr;
  }

  // Declared before painter_, whose initialiser takes its address; members are destroyed in
  // reverse, so the painter goes first.
  CZvLaneRenderScene scene_;
  CoreUserParameter params_;
  SmartPtr<TestPainter> painter_ = vitrel::MakeSmart<TestPainter>(&scene_);
};

TEST_F(LaneStylePainterTest, RecordsFillTheSlotsOfLevels17To20) {
  // Level slots start at 17, so the range 15 to 22 is cut down to slots 0 to 3, and a record for
  // level 18 alone lands in slot 18 - 17 = 1. The last three of these rows but the one for 71022
  // leave no entries, and neither does 71012/0 with its negative index.
  scene_.SetStyleRecordTables({
      MakeTable(71012, 1, {{15, 22, 0xFF102030u, 0x80405060u, 2, 1}}),
      MakeTable(71012, 0, {{17, 20, 0xFF000001u, 0}}),    // colour index -11
      MakeTable(71022, 255, {{18, 18, 0xFF000002u, 0}}),  // colour index 2804
      MakeTable(71011, 1, {{17, 20, 0xFF000003u, 0}}),    // not a lane key
      MakeTable(71013, 2, {{17, 17, 0xFF000004u, 0}}, maco::kStyleKindBuilding),
  });
  EXPECT_EQ(Update(), kLaneDefaultMinMarkingLevel);
  const LRStyleBlock& block = painter_->GetStyleBlock();
  for (int32_t slot = 0; slot < kLaneStyleLevelSlots; ++slot) {
    const LRStyleColor* fill = Fill(slot, 71012, 1);
    ASSERT_NE(fill, nullptr) << slot;
    ExpectColor(fill->target, Color(0xFF102030u));
    ExpectColor(fill->current, Color(0xFF102030u));
    const LRStyleKey key{slot, LaneStyleColorIndex(71012, 1)};
    ExpectColor(block.secondColors.at(key).target, Color(0x80405060u));
    EXPECT_TRUE(block.boolFlags.at(key));
    EXPECT_EQ(block.gradeFlags.at(key), 1.0f);
  }
  // These two indexes lie 2804 + 11 = 2815 apart, which fits a step of 256 for each of the ten
  // main keys between them and 1 for each of the 255 sub keys.
  EXPECT_EQ(LaneStyleColorIndex(71012, 0), -11);
  EXPECT_EQ(LaneStyleColorIndex(71022, 255), kLaneStyleColorIndexMax);
  ASSERT_NE(Fill(1, 71022, 255), nullptr);
  EXPECT_EQ(Fill(0, 71022, 255), nullptr);
  // (71012, 1) in four slots and (71022, 255) in one: nothing else, not
  // even for the layout's (71017, 40), whose colour stays white.
  EXPECT_EQ(block.fillColors.size(), 5u);
  // Zoom 18 reads slot 1. A key that is in the layout but has no record is answered with white and
  // not with an error.
  SetZoom(18.0f);
  ExpectColor(painter_->GetStyleColor(71017, 40, &params_), kLaneWhite);
  EXPECT_EQ(block.updateCounter, 0u);
}

TEST_F(LaneStylePainterTest, ASecondRecordOverwritesAndKeepsThePreviousColour) {
  // Both records cover level 17. The first puts blue in slot 0, then the second replaces it with
  // red, so blue moves to previous while target and current are both red at once.
  scene_.SetStyleRecordTables(
      {MakeTable(71014, 3, {{17, 17, 0xFF0000FFu, 0xFF000011u, 2, 1}, {17, 18, 0xFFFF0000u, 0xFF000022u, 1, 0}})});
  Update();
  const LRStyleColor* fill = Fill(0, 71014, 3);
  ASSERT_NE(fill, nullptr);
  ExpectColor(fill->target, Color(0xFFFF0000u));
  ExpectColor(fill->current, Color(0xFFFF0000u));
  ExpectColor(fill->previous, Color(0xFF0000FFu));
  const LRStyleKey key{0, LaneStyleColorIndex(71014, 3)};
  EXPECT_FALSE(painter_->GetStyleBlock().boolFlags.at(key));
  EXPECT_EQ(painter_->GetStyleBlock().gradeFlags.at(key), 0.0f);  // grade 1 below the scene's 2
  // The next update starts from empty colour tables: no previous colour.
  scene_.SetStyleRecordTables({MakeTable(71014, 3, {{17, 17, 0xFF00FF00u, 0}})});
  Update();
  ExpectColor(Fill(0, 71014, 3)->previous, LRColor4{});
}

TEST_F(LaneStylePainterTest, GradeFlagsCompareTheRecordsGradeWithTheCurrentOne) {
  struct Case {
    uint8_t recordGrade, currentGrade;
    float flag;
  };
  // The flag is 1 when the record's grade is at least the current one: 1 against 2 gives 0, while
  // 2 or 3 against 2 gives 1. Grade 0 against 0 still counts as reached.
  const Case cases[] = {{1, 2, 0.0f}, {2, 2, 1.0f}, {3, 2, 1.0f}, {0, 0, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.recordGrade) << " at " << int(c.currentGrade));
    std::map<LRStyleKey, LRStyleColor> fill, second;
    std::map<LRStyleKey, bool> flags;
    std::map<LRStyleKey, LRLightWeightReflectionParam> reflections;
    std::map<LRStyleKey, float> grades;
    RecordValues record{20, 20, 0xFF000000u, 0};
    record.grade = c.recordGrade;
    SmartPtr<maco::CMapLaneRenderStyle> style = MakeStyle(record);
    // Called directly with maps of its own, because the current grade is an argument here and can
    // be varied per case. One level gives one entry, in slot 20 - 17 = 3.
    AddColorAndGenElementFlag(fill, second, flags, reflections, nullptr, grades, 71016, 9, style.Get(), c.currentGrade);
    ASSERT_EQ(grades.size(), 1u);
    EXPECT_EQ(grades.begin()->second, c.flag);
    EXPECT_EQ(grades.begin()->first.slot, 3);
  }
}

TEST_F(LaneStylePainterTest, ReflectionNeedsAllThreeSwitches) {
  std::map<LRStyleKey, LRStyleColor> fill, second;
  std::map<LRStyleKey, bool> flags;
  std::map<LRStyleKey, LRLightWeightReflectionParam> reflections;
  std::map<LRStyleKey, float> grades;
  SmartPtr<maco::CMapLaneRenderStyle> style = MakeStyle({17, 17, 0, 0});
  style->reflection[0] = 0.5f;
  style->reflection[1] = 1.5f;
  style->reflection[2] = 2.5f;
  // Two of the three switches are set: the parameters are stored all the same, but the reflection
  // stays disabled.
  style->reflectionSwitches[0] = style->reflectionSwitches[1] = 1;
  AddColorAndGenElementFlag(fill, second, flags, reflections, nullptr, grades, 71012, 1, style.Get(), 2);
  EXPECT_FALSE(reflections.begin()->second.enabled);
  EXPECT_EQ(reflections.begin()->second.param1, 1.5f);
  style->reflectionSwitches[2] = 1;
  // The same maps are passed again, so this call rewrites the entry for slot 0 and begin() still
  // reads the right one.
  AddColorAndGenElementFlag(fill, second, flags, reflections, nullptr, grades, 71012, 1, style.Get(), 2);
  EXPECT_TRUE(reflections.begin()->second.enabled);
  EXPECT_EQ(reflections.begin()->second.param2, 2.5f);
}

TEST_F(LaneStylePainterTest, ColoursByCameraLevel) {
  // Levels 18 and 19 are left out on purpose, to show that a gap is not filled from the
  // neighbouring levels.
  scene_.SetStyleRecordTables({MakeTable(71015, 7, {{17, 17, 0xFF112233u, 0}, {20, 20, 0xFF445566u, 0}})});
  Update();
  struct Case {
    float zoom;
    uint32_t mainKey, subKey;
    LRColor4 colour;
  };
  // The zoom is cut to a whole level, so 17.9 reads level 17 and 20.5 reads level 20. The ends
  // differ: anything below 17 takes slot 0, but 21 is not pulled back to the last slot and gives
  // white. 71011 and sub key 256 fall outside the key ranges.
  const Case cases[] = {
      {16.5f, 71015, 7, Color(0xFF112233u)},                                 // below 17: slot 0
      {17.9f, 71015, 7, Color(0xFF112233u)}, {18.0f, 71015, 7, kLaneWhite},  // no entry at slot 1
      {20.5f, 71015, 7, Color(0xFF445566u)}, {21.0f, 71015, 7, kLaneWhite},  // slot 4 has no entries
      {17.0f, 71011, 7, kLaneWhite},         {17.0f, 71015, 256, kLaneWhite},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.zoom << " " << c.mainKey << "/" << c.subKey);
    SetZoom(c.zoom);
    ExpectColor(painter_->GetStyleColor(c.mainKey, c.subKey, &params_), c.colour);
  }
  // Without parameters there is no camera level, and the answer is white again.
  ExpectColor(painter_->GetStyleColor(71015, 7, nullptr), kLaneWhite);
}

TEST_F(LaneStylePainterTest, TexturesPerLevelSlot) {
  scene_.SetStyleRecordTables(
      {MakeTable(71016, 4, {{17, 18, 0, 0, 2, 0, "dash_near"}, {20, 22, 0, 0, 2, 0, "dash_far"}})});
  Update();
  const LRStyleLevels* levels = painter_->GetStyleLevels(71016, 4);
  ASSERT_NE(levels, nullptr);
  EXPECT_EQ(levels->mainKey, 71016u);
  // Index 1 is level 18, the end of the first range; index 2 is level 19, which no record covers.
  EXPECT_EQ(levels->textures[1].name, "dash_near");
  EXPECT_TRUE(levels->textures[2].name.empty());
  EXPECT_EQ(painter_->GetStyleLevels(71016, 5), nullptr);
  struct Case {
    float zoom;
    const char* texture;  // null: none
  };
  // Zoom 15 lies below the first record and still gets the texture of level 17. At 22 there is a
  // texture too, where a colour look-up above 20 gives white. The gap at 19 gives null and not an
  // entry with an empty name.
  const Case cases[] = {
      {15.0f, "dash_near"}, {18.2f, "dash_near"}, {19.0f, nullptr}, {20.0f, "dash_far"}, {22.0f, "dash_far"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zoom);
    SetZoom(c.zoom);
    const maco::StyleTextureKey* texture = painter_->GetStyleTextureKey(71016, 4, &params_);
    if (c.texture == nullptr) {
      EXPECT_EQ(texture, nullptr);
    } else {
      ASSERT_NE(texture, nullptr);
      EXPECT_EQ(texture->name, c.texture);
    }
  }
  EXPECT_EQ(painter_->GetStyleTextureKey(71016, 4, nullptr), nullptr);
}

// The framework's resource service of the texture tests: a texture with
// an image for every name it holds, a wrapper without pixels for "pending";
// it counts the look-ups.
class FakeFrameworkResources : public vitrel::RegistryObject, public maco::FrameworkResources {
 public:
  SmartPtr<vitrel::GraphicsResource> FindResource(int32_t type, const maco::StyleTextureKey& key) override {
    // Noted before the look-up, so requests that find nothing are counted too.
    asked.emplace_back(type, key.name);
    // Uses find, since the index operator would add an empty entry for each unknown name.
    const auto found = textures.find(key.name);
    return found != textures.end() ? SmartPtr<vitrel::GraphicsResource>(found->second.Get()) : nullptr;
  }
  // Without an image the texture is never initialised, which makes it the wrapper that exists but
  // has no pixels. An earlier texture of the same name is replaced.
  SmartPtr<vitrel::TextureResource> Add(const std::string& name, bool withImage) {
    SmartPtr<vitrel::TextureResource> texture = vitrel::MakeSmart<vitrel::TextureResource>();
    if (withImage) {
      vitrel::ImageData image;
      image.width = 1;
      image.height = 1;
      image.format = vitrel::kPixelFormatRGBA8;
      uint32_t texel = 0xFFFFFFFFu;
      image.data.Attach(&texel, sizeof texel);  // copied
      // EXPECT and not ASSERT: the fatal form needs a function that returns void.
      EXPECT_TRUE(texture->Initialize(nullptr, image, false, 0));
    }
    textures[name] = texture;
    return texture;
  }
  std::map<std::string, SmartPtr<vitrel::TextureResource>> textures;
  std::vector<std::pair<int32_t, std::string>> asked;
};

class LaneStyleTextureTest : public LaneStylePainterTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(framework_.Init());
    // The painter is given just the framework in these tests and reaches the zoom through this
    // slot, so params_ must be in place before any look-up.
    framework_.GetUserSlots()[maco::kCoreUserParameterUserSlot] = &params_;
  }
  // Takes the fixture's parameters out of the slot before the framework is destroyed.
  void TearDown() override { framework_.GetUserSlots()[maco::kCoreUserParameterUserSlot] = nullptr; }
  // Kept out of SetUp so that a test can first look up a texture with no service present. The
  // tests that call it take the service out again at their end.
  void AttachResources() {
    ASSERT_TRUE(vitrel::ServiceTable(&framework_).Add(maco::kFrameworkResourcesSlot, resources_.Get()));
  }

  vitrel::Framework framework_;
  SmartPtr<FakeFrameworkResources> resources_ = vitrel::MakeSmart<FakeFrameworkResources>();
};

TEST_F(LaneStyleTextureTest, StyleTexturesComeFromTheResourceServiceByLevel) {
  scene_.SetStyleRecordTables(
      {MakeTable(71016, 4, {{17, 18, 0, 0, 2, 0, "dash_near"}, {20, 22, 0, 0, 2, 0, "dash_far"}}),
       MakeTable(71016, 5, {{17, 20, 0, 0, 2, 0, "pending"}}), MakeTable(71016, 6, {{17, 20, 0, 0, 2, 0, "absent"}})});
  Update();
  SetZoom(17.5f);
  // No service in the binder's slot: nothing, and nothing kept.
  EXPECT_FALSE(painter_->GetStyleTexture(71016, 4, &framework_));
  AttachResources();
  const SmartPtr<vitrel::TextureResource> nearTexture = resources_->Add("dash_near", true);
  const SmartPtr<vitrel::TextureResource> farTexture = resources_->Add("dash_far", true);
  resources_->Add("pending", false);
  struct Case {
    float zoom;
    uint32_t subKey;
    vitrel::TextureResource* texture;  // null: none
    const char* asked;                 // null: the service is not asked
  };
  // The order matters: dash_near is found first and so is the one kept under id 0. The second row
  // still has to return dash_far, which shows that GetStyleTexture asks the service and does not
  // answer from the cache.
  const Case cases[] = {
      {17.5f, 4, nearTexture.Get(), "dash_near"},
      {21.0f, 4, farTexture.Get(), "dash_far"},
      {19.0f, 4, nullptr, nullptr},    // no texture at level 19
      {18.0f, 5, nullptr, "pending"},  // a wrapper without pixels yet
      {18.0f, 6, nullptr, "absent"},   // the view has no such texture
      {18.0f, 9, nullptr, nullptr},    // no style entry
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.zoom << " " << c.subKey);
    // Cleared for each case, so the size of 1 below means exactly one request for this look-up.
    resources_->asked.clear();
    SetZoom(c.zoom);
    EXPECT_EQ(painter_->GetStyleTexture(71016, c.subKey, &framework_).Get(), c.texture);
    if (c.asked == nullptr) {
      EXPECT_TRUE(resources_->asked.empty());
    } else {
      ASSERT_EQ(resources_->asked.size(), 1u);
      EXPECT_EQ(resources_->asked[0].first, maco::kFrameworkResourceTexture);
      EXPECT_EQ(resources_->asked[0].second, c.asked);
    }
  }
  EXPECT_FALSE(painter_->GetStyleTexture(71016, 4, nullptr));
  // Only textures that were found are kept, by id: these keys all carry id
  // 0, so the first one found stays.
  EXPECT_EQ(painter_->GetTextureCacheSize(), 1u);
  // This key has no name, so the texture can come from nowhere but the cache entry for id 0.
  maco::StyleTextureKey idZero;
  EXPECT_EQ(painter_->LoadStyleTexture(idZero, &framework_, true).Get(), nearTexture.Get());
  vitrel::ServiceTable(&framework_).Remove(maco::kFrameworkResourcesSlot);
}

TEST_F(LaneStyleTextureTest, TheCacheAnswersByIdAndKeepsTheFirstTexture) {
  AttachResources();
  const SmartPtr<vitrel::TextureResource> first = resources_->Add("first", true);
  const SmartPtr<vitrel::TextureResource> second = resources_->Add("second", true);
  maco::StyleTextureKey key;
  key.name = "first";
  key.id = 7;
  maco::StyleTextureKey sameId;
  sameId.name = "second";
  sameId.id = 7;
  // Without the cache each call asks; the first texture found stays kept.
  EXPECT_EQ(painter_->LoadStyleTexture(key, &framework_, false).Get(), first.Get());
  // Id 7 is already kept for the first texture, but with the cache switched off the second one is
  // found by name and returned. It does not replace the kept one.
  EXPECT_EQ(painter_->LoadStyleTexture(sameId, &framework_, false).Get(), second.Get());
  EXPECT_EQ(resources_->asked.size(), 2u);
  resources_->asked.clear();
  // With the cache the id answers the kept texture without asking, even
  // after the view dropped it.
  resources_->textures.clear();
  // The key names "second" and gets the first texture: in the cache the id alone decides.
  EXPECT_EQ(painter_->LoadStyleTexture(sameId, &framework_, true).Get(), first.Get());
  EXPECT_TRUE(resources_->asked.empty());
  maco::StyleTextureKey empty;
  // Id 8 is not kept and the key has no name, so there is nothing to ask the service for.
  empty.id = 8;
  EXPECT_FALSE(painter_->LoadStyleTexture(empty, &framework_, true));
  // Without a framework there is no service to reach; with the cache off, the texture kept for id
  // 7 is not used instead.
  EXPECT_FALSE(painter_->LoadStyleTexture(key, nullptr, false));
  EXPECT_TRUE(resources_->asked.empty());
  vitrel::ServiceTable(&framework_).Remove(maco::kFrameworkResourcesSlot);
}

TEST_F(LaneStylePainterTest, TrafficColoursAndTheMarkingLevel) {
  struct Case {
    int16_t markingMin;
    float level;
  };
  // The marking level is the lowest level of the record for 71017/40 if it is usable: 18 is passed
  // on as it is, while 0 and 21 both give 20, the same as when there is no such record.
  const Case cases[] = {{0, 20.0f}, {18, 18.0f}, {21, 20.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.markingMin);
    scene_.SetStyleRecordTables({
        MakeTable(71019, 3, {{17, 20, 0xFF00FF00u, 0}}),
        MakeTable(71019, 15, {{17, 20, 0xFFFF0000u, 0}}),  // no traffic slot: logged, ignored
        MakeTable(71017, 40, {{c.markingMin, 20, 0xFF000000u, 0}}),
    });
    EXPECT_EQ(Update(), c.level);
    EXPECT_TRUE(painter_->HasTmcColors());
    ExpectColor(painter_->GetStyleBlock().tmcColors[3], Color(0xFF00FF00u));
    // The entry just before the refused sub key 15 stays untouched.
    ExpectColor(painter_->GetStyleBlock().tmcColors[14], LRColor4{});
  }
  // A style without 71019 records must also withdraw the traffic colours of the style before it.
  scene_.SetStyleRecordTables({MakeTable(71012, 1, {{17, 20, 0xFF00FF00u, 0}})});
  Update();
  EXPECT_FALSE(painter_->HasTmcColors());
}

TEST_F(LaneStylePainterTest, WithoutAStyleSceneOrTablesOldTablesStay) {
  scene_.SetStyleRecordTables({MakeTable(71012, 1, {{17, 17, 0xFF0000FFu, 0, 2, 1, "t"}})});
  Update();
  const LRStyleKey key{0, LaneStyleColorIndex(71012, 1)};
  // A style without the key: its colour goes, its flag stays.
  scene_.SetStyleRecordTables({MakeTable(71013, 1, {{17, 17, 0xFF0000FFu, 0}})});
  Update();
  EXPECT_EQ(Fill(0, 71012, 1), nullptr);
  EXPECT_TRUE(painter_->GetStyleBlock().boolFlags.at(key));
  // Nor does its texture: textures come from the current style only.
  EXPECT_EQ(painter_->GetStyleLevels(71012, 1), nullptr);
  ASSERT_NE(painter_->GetStyleLevels(71013, 1), nullptr);

  // No scene: the marking level is not touched and the level tables and
  // style levels stay.
  const size_t tables = painter_->GetStyleBlock().levelTables[0].size();
  // Stops here if there are no tables, since the later comparison would otherwise hold as 0 == 0.
  ASSERT_GT(tables, 0u);
  painter_->scene_ = nullptr;
  // The -1 set in Update comes back, which proves that the level was not written.
  EXPECT_EQ(Update(), -1.0f);
  EXPECT_EQ(painter_->GetStyleBlock().levelTables[0].size(), tables);
  ASSERT_NE(painter_->GetStyleLevels(71013, 1), nullptr);

  // A scene without tables: the marking level is reset, nothing built.
  painter_->scene_ = &scene_;
  scene_.SetStyleRecordTables({});
  // An empty table set differs from a missing scene: the level is written and the fill colours are
  // emptied.
  EXPECT_EQ(Update(), kLaneDefaultMinMarkingLevel);
  EXPECT_TRUE(painter_->GetStyleBlock().fillColors.empty());
}

TEST_F(LaneStylePainterTest, LevelTablesTakeTheLayoutsSlots) {
  scene_.SetStyleRecordTables({
      MakeTable(71012, 1, {{17, 19, 0xFF203040u, 0}}),
      MakeTable(71017, 40, {{20, 20, 0xFF506070u, 0}}),
  });
  Update();
  const LRStyleBlock& block = painter_->GetStyleBlock();
  // Slots 0 to 2 are levels 17 to 19, covered by the first record; slot 3 is level 20, covered by
  // the second. So each slot has one of the two colours in group 3 and leaves the other at its
  // default.
  for (int32_t slot = 0; slot < kLaneStyleLevelSlots; ++slot) {
    SCOPED_TRACE(slot);
    const auto& tables = block.levelTables[static_cast<size_t>(slot)];
    // One table for each of the layout's two groups, in every slot, coloured or not.
    ASSERT_EQ(tables.size(), 2u);
    const LRLevelColorTable& group3 = tables.at(3);
    EXPECT_EQ(group3.limit, kLaneLevelTableLimit);
    EXPECT_EQ(group3.flags[0], 1.0f);
    EXPECT_EQ(group3.flags[5], 1.0f);
    EXPECT_EQ(group3.flags[68], 1.0f);  // a slot with a key is flagged, coloured or not
    EXPECT_EQ(group3.flags[6], 0.0f);
    ExpectColor(group3.colors[5], slot < 3 ? Color(0xFF203040u) : LRColor4{});
    ExpectColor(group3.colors[68], slot == 3 ? Color(0xFF506070u) : LRColor4{});
    // Group key 0x107 is group 7.
    ExpectColor(tables.at(7).colors[0], slot < 3 ? Color(0xFF203040u) : LRColor4{});
  }
}

TEST_F(LaneStylePainterTest, CarNotToCoverMarksListedSubKeys) {
  scene_.SetStyleRecordTables({MakeTable(71012, 1, {{17, 20, 0xFF203040u, 0}})});
  Update();
  // Held across the edit below to check that a change goes to a new block and not into one that a
  // reader may still have.
  const std::shared_ptr<const LRStyleBlock> before = painter_->StyleSnapshot();
  // Fills by hand the position lists that the marking searches. They come in blocks of 23, one for
  // each entry of mainKeys, so positions 23 to 45 belong to 71017.
  painter_->EditStyleBlock([](LRStyleBlock& block) {
    LRLevelColorTable& table = block.levelTables[1].at(3);
    // Entry 0 is another main key; entry 1 (positions 23-45) is 71017.
    table.mainKeys = {71012, 71017};
    table.subPositions.assign(2 * kLaneSubPositionBlock, 0);
    table.subPositions[5] = 17;  // under 71012: not a match
    table.subPositions[23 + 2] = 17;
    table.subPositions[23 + 9] = 25;
    table.overflags.assign(30, 0.0f);  // position 32 lies beyond
  });
  qtk_test::HostLogCapture log;
  // Sub key 17 is found at 23 + 2 = 25 and marks that position. Sub key 25 is found at 23 + 9 =
  // 32, past the 30 overflags, and is logged without a write. Sub key 99 appears nowhere in the
  // lists.
  painter_->setCarNotToCover(71017, 17);
  painter_->setCarNotToCover(71017, 25);
  painter_->setCarNotToCover(71017, 99);
  const LRLevelColorTable& table = painter_->GetStyleBlock().levelTables[1].at(3);
  EXPECT_EQ(table.overflags[25], 1.0f);
  EXPECT_EQ(table.overflags[5], 0.0f);
  size_t marked = 0;
  // Counts the marks in the whole table, so a stray mark at another position would show up as
  // well.
  for (float f : table.overflags) marked += f == 1.0f ? 1 : 0;
  EXPECT_EQ(marked, 1u);
  EXPECT_TRUE(log.sinkHas("error subPos=32, overflagSz=30"));
  // A snapshot taken before keeps what it saw; the new one has the marks.
  EXPECT_TRUE(before->levelTables[1].at(3).overflags.empty());
  EXPECT_EQ(painter_->StyleSnapshot()->levelTables[1].at(3).overflags[25], 1.0f);
}

TEST(LaneResourcePainter, LayoutIsTheStyleGroupTable) {
  CZvLaneRenderScene scene;
  scene.SetStyleRecordTables({MakeTable(71012, 1, {{17, 20, 0xFF203040u, 0}})});
  SmartPtr<CZvLRResourcePainter> painter = vitrel::MakeSmart<CZvLRResourcePainter>(&scene);
  CoreUserParameter params;
  float level = 0.0f;
  painter->InitStyleColorAndFlag(&params, level);
  const auto& groups = LRStyleGroupTable::Instance().GroupMembers();
  ASSERT_FALSE(groups.empty());
  const LRStyleBlock& block = painter->GetStyleBlock();
  size_t withKey = 0;
  for (const auto& group : groups) {
    // The block files its tables under the low byte of the group key, so the key is cut down the
    // same way before the look-up.
    const auto table = block.levelTables[0].find(static_cast<int8_t>(group.first & 0xFF));
    ASSERT_NE(table, block.levelTables[0].end()) << group.first;
    // Members are keyed by main key in the upper 32 bits and sub key in the lower ones. The 64-bit
    // type is needed, as a 32-bit value cannot be shifted by 32.
    const auto member = group.second.find((uint64_t{71012} << 32) | 1u);
    // Groups without 71012/1, and slots beyond the colour array, have nothing to compare.
    if (member == group.second.end() || member->second >= kLaneColorSlotCount) continue;
    ++withKey;
    ExpectColor(table->second.colors[static_cast<size_t>(member->second)], Color(0xFF203040u));
  }
  // Makes sure that the loop compared at least one colour and did not skip every group.
  EXPECT_GT(withKey, 0u);
}

// What a block holds, key by key, for comparing two builds.
std::vector<std::string> BlockText(const LRStyleBlock& block) {
  std::vector<std::string> out;
  // Reused for each line; snprintf gets its size and cuts off anything longer.
  char line[160];
  for (const auto& entry : block.fillColors) {
    snprintf(line, sizeof(line), "fill %d/%d %g %g %g %g", entry.first.slot, entry.first.colorIndex,
             entry.second.target.r, entry.second.target.g, entry.second.target.b, entry.second.target.a);
    out.push_back(line);
  }
  for (const auto& entry : block.boolFlags) {
    snprintf(line, sizeof(line), "flag %d/%d %d", entry.first.slot, entry.first.colorIndex, entry.second ? 1 : 0);
    out.push_back(line);
  }
  for (size_t slot = 0; slot < block.levelTables.size(); ++slot) {
    for (const auto& table : block.levelTables[slot]) {
      float sum = 0.0f;
      // Each channel has a weight of its own, so that swapped channels change the sum: a full red
      // adds 1, a full alpha 8. A flag adds 16 and a car-not-to-cover mark 32, which makes a
      // single new mark visible in the text.
      for (const LRColor4& c : table.second.colors) sum += c.r + 2.0f * c.g + 4.0f * c.b + 8.0f * c.a;
      for (float f : table.second.flags) sum += 16.0f * f;
      for (float f : table.second.overflags) sum += 32.0f * f;
      snprintf(line, sizeof(line), "level %zu group %d %g", slot, table.first, sum);
      out.push_back(line);
    }
  }
  // Style levels enter by their number, not by their content.
  snprintf(line, sizeof(line), "levels %zu", block.styleLevels.size());
  out.push_back(line);
  return out;
}

// The lane scenes of several views are handed one table set (the built-in
// lane style's): their painters share the block the first one built while
// any holds it, and a painter that changes its block or has other tables
// gets one of its own.
TEST(LaneResourcePainter, PaintersOfOneTableSetShareTheirFirstBuild) {
  // Sharing goes by the table set object and not by its content, so the pointer made here is
  // handed to two scenes while the third gets an equal copy.
  const auto tables = std::make_shared<const LaneStyleRecordTables>(
      LaneStyleRecordTables{MakeTable(71012, 1, {{17, 20, 0xFF203040u, 0x80102030u, 2, 1}}),
                            MakeTable(kLaneStyleTmcMainKey, 3, {{17, 20, 0xFF00FF00u, 0}}),
                            MakeTable(kLaneStyleMarkingMainKey, kLaneStyleMarkingSubKey, {{18, 20, 0xFFFFFFFFu, 0}})});
  // The same records in a table set of their own.
  const auto copy = std::make_shared<const LaneStyleRecordTables>(*tables);
  CZvLaneRenderScene scenes[3];
  scenes[0].ShareStyleRecordTables(tables);
  scenes[1].ShareStyleRecordTables(tables);
  scenes[2].ShareStyleRecordTables(copy);
  SmartPtr<CZvLRResourcePainter> painters[3];
  float levels[3] = {0.0f, 0.0f, 0.0f};
  CoreUserParameter params;
  // Painter 0 builds first and keeps its block, so that painter 1 can find it when its turn comes.
  for (int i = 0; i < 3; ++i) {
    painters[i] = vitrel::MakeSmart<CZvLRResourcePainter>(&scenes[i]);
    painters[i]->InitStyleColorAndFlag(&params, levels[i]);
  }
  const std::shared_ptr<const LRStyleBlock> first = painters[0]->StyleSnapshot();
  EXPECT_EQ(painters[1]->StyleSnapshot(), first) << "one table set, one block";
  EXPECT_NE(painters[2]->StyleSnapshot(), first) << "other tables build their own";
  EXPECT_EQ(BlockText(*painters[2]->StyleSnapshot()), BlockText(*first)) << "and the same content";
  for (int i = 0; i < 3; ++i) {
    // 18 is the lowest level of the marking record. Painter 1 takes over a finished block and must
    // still report the level and the traffic colours.
    EXPECT_EQ(levels[i], 18.0f) << i;
    EXPECT_TRUE(painters[i]->HasTmcColors()) << i;
  }
  ExpectColor(painters[1]->GetStyleBlock().tmcColors[3], Color(0xFF00FF00u));

  // A rebuild from the same tables keeps the shared block.
  scenes[1].ShareStyleRecordTables(tables);
  painters[1]->InitStyleColorAndFlag(&params, levels[1]);
  EXPECT_EQ(painters[1]->StyleSnapshot(), first);

  // A change of one painter's block is its own.
  const std::vector<std::string> before = BlockText(*first);
  // Painter 0 has to leave the shared block and go on with a copy, while painter 1 stays where it
  // was.
  painters[0]->setCarNotToCover(kLaneStyleMarkingMainKey, kLaneCarNotToCoverSubKeys[0]);
  EXPECT_NE(painters[0]->StyleSnapshot(), first);
  EXPECT_EQ(painters[1]->StyleSnapshot(), first);
  EXPECT_EQ(BlockText(*first), before) << "a shared block is never changed";

  // New tables: a block of their own.
  scenes[1].SetStyleRecordTables({MakeTable(71012, 1, {{19, 20, 0xFF445566u, 0}})});
  painters[1]->InitStyleColorAndFlag(&params, levels[1]);
  EXPECT_NE(painters[1]->StyleSnapshot(), first);
  // The new tables have no marking record, so the level goes from 18 back to the default of 20,
  // and the traffic colours go with the old block.
  EXPECT_EQ(levels[1], 20.0f);
  EXPECT_FALSE(painters[1]->HasTmcColors());
}

}  // namespace
}  // namespace lane
