#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/grid/grid_state_ids.h"
#include "map_base/core/keys/frame_context.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/load/tests/load_test_support.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/core/param/core_user_parameter_ids.h"
#include "map_base/poi/point_label_expander.h"
#include "map_base/poi/point_label_services.h"
#include "map_base/poi/tests/label_item_recorder.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"

namespace {

using maco::LabelName;
using maco::NameSelectionContext;
using maco::TileNameTable;

// A label style table: id_a 99 has no style, id_a 98 a suppressed one.
class PointLabelTestStyles : public maco::LabelStyleTable {
 public:
  int32_t PrepareTextStyle(int32_t style_index, uint32_t, uint32_t) override { return style_index + 100; }
  vitrel::SmartPtr<maco::PointLabelStyle> GetLabelStyle(uint16_t id_a, uint16_t, bool highlighted, int32_t level,
                                                        bool low_device) override {
    last_highlighted = highlighted;
    last_low_device = low_device;
    last_level = level;
    if (id_a == 99) return nullptr;
    auto style = vitrel::MakeSmart<maco::PointLabelStyle>();
    style->suppressed = id_a == 98;
    style->key_a = 7;
    style->key_b = 8;
    return style;
  }
  bool last_highlighted = false;
  bool last_low_device = false;
  int32_t last_level = -1;
};

// The expander of a plain tile: labels go to its own list.
class PointLabelTestExpand : public maco::CZvBmdCommonPointExpand {
 public:
  using CZvBmdCommonPointExpand::CZvBmdCommonPointExpand;
  int32_t LabelKindBase() const override { return maco::kPointLabelKindBase; }
  maco::PointLabelList* LabelList() override { return &list; }
  bool NeedsLowDeviceStyle() const override { return low_device_style; }
  using CZvBmdCommonPointExpand::SelectionContext;
  maco::PointLabelList list;
  bool low_device_style = false;
};

class PointLabelTest : public ::testing::Test {
 protected:
  PointLabelTest() {
    services_.styles = &styles_;
    services_.labels = &recorder_;
    maco::SetPointLabelServices(view_.Framework(), &services_);
  }
  ~PointLabelTest() override {
    if (core_ != nullptr) {
      maco::SetFrameContext(view_.Framework(), nullptr);
      maco::SetCullServices(view_.Framework(), nullptr);
    }
    maco::SetPointLabelServices(view_.Framework(), nullptr);
  }

  // Publishes a frame whose map state is `state` through the view's core
  // user parameters (made on first use), as the view's frame does; the
  // state machine keeps its own values.
  void PublishFrame(const maco::FrameMapState& state) {
    if (core_ == nullptr) {
      core_ = vitrel::MakeSmart<CoreUserParameter>(view_.Framework());
      ASSERT_TRUE(maco::SetCullServices(view_.Framework(), core_.Get()));
    }
    maco::FrameContext frame;
    frame.mapState = state;
    core_->PublishFrameContext(std::move(frame));
  }

  maco::PointTileInfo Tile(int32_t zoom) {
    maco::PointTileInfo tile;
    tile.zoom = zoom;
    tile.label_level = 15;
    return tile;
  }

  loadtest::LoadView view_;
  PointLabelTestStyles styles_;
  maco::LabelItemRecorder recorder_;
  maco::PointLabelServices services_;
  vitrel::SmartPtr<CoreUserParameter> core_;
};

TEST(PointNameSelectionTest, NamesFollowTheLanguageZoomAndTileName) {
  struct Case {
    const char* name;
    std::string language;
    int32_t zoom;
    bool state_flag_off;
    std::vector<LabelName> feature;
    std::vector<LabelName> tile_row;  // the row of name index 5; empty: none
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {"traditional view picks zh-Hant-HK",
       "zh-Hant",
       10,
       false,
       {{"zh-Hans", "Simplified"}, {"zh-Hant-HK", "Traditional"}},
       {},
       {"Traditional"}},
      {"traditional view without one takes another", "zh-Hant", 10, false, {{"en", "English"}}, {}, {"English"}},
      {"simplified view skips zh-Hant",
       "zh-Hans",
       10,
       false,
       {{"zh-Hant", "Traditional"}, {"en", "English"}},
       {},
       {"English"}},
      {"tile name equal to the picked name is shown once",
       "zh-Hans",
       10,
       false,
       {{"en", "Same"}},
       {{"zh-Hans", "Same"}},
       {"Same"}},
      {"tile name first, then the foreign name",
       "zh-Hans",
       6,
       false,
       {{"en", "Foreign"}},
       {{"zh-Hans", "Local"}},
       {"Local", "Foreign"}},
      {"own language wins at low zoom",
       "zh-Hans",
       4,
       false,
       {{"en", "Foreign"}, {"zh-Hans", "Own"}},
       {{"zh-Hans", "Tile"}},
       {"Own"}},
      {"tile name alone at low zoom", "zh-Hans", 4, false, {{"en", "Foreign"}}, {{"zh-Hans", "Tile"}}, {"Tile"}},
      {"state flag off skips the own-language step",
       "zh-Hans",
       4,
       true,
       {{"zh-Hans", "Own"}},
       {{"zh-Hans", "Tile"}},
       {"Tile"}},
      {"entries without text do not count",
       "zh-Hant",
       10,
       false,
       {{"zh-Hant", ""}, {"en", "English"}},
       {},
       {"English"}},
      {"no names at all", "zh-Hans", 10, false, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bmd::MultiLangNamesMapVec names;
    for (const LabelName& entry : c.tile_row) names[entry.language].push_back(bmd::MultiLangName{5, entry.text});
    names["xx"].push_back(bmd::MultiLangName{6, "Other row"});
    // The same rows as the reader hands them over (texts in its buffer).
    bmd::MultiLangNameViews views;
    for (const auto& language : names) {
      for (const bmd::MultiLangName& name : language.second) views[language.first].push_back({name.id, name.text});
    }
    const TileNameTable tables[] = {TileNameTable(names), TileNameTable(views)};
    NameSelectionContext context;
    context.language = c.language;
    context.zoom = c.zoom;
    context.state_flag_off = c.state_flag_off;
    for (const TileNameTable& table : tables) {
      const maco::NameSelection got = maco::SelectPointNames(&c.feature, 5, table, context);
      std::vector<std::string> texts;
      for (const LabelName& name : got.names) texts.push_back(name.text);
      EXPECT_EQ(texts, c.texts);
    }
  }
}

TEST(PointNameSelectionTest, ForeignFlagStaysOnlyForANameOfAnotherLanguage) {
  const TileNameTable table;
  NameSelectionContext context;
  context.zoom = 10;
  context.default_foreign = true;
  const std::vector<LabelName> foreign{{"en", "English"}};
  const std::vector<LabelName> own{{"zh-Hans", "Own"}};
  EXPECT_TRUE(maco::SelectPointNames(&foreign, -1, table, context).foreign);
  EXPECT_FALSE(maco::SelectPointNames(&own, -1, table, context).foreign);
  context.default_foreign = false;
  EXPECT_FALSE(maco::SelectPointNames(&foreign, -1, table, context).foreign);
}

TEST_F(PointLabelTest, StyleRangeAndLabelStyleDecideWhetherALabelIsMade) {
  struct Case {
    const char* name;
    float minimum;
    float maximum;
    int32_t zoom;
    uint16_t id_a;
    bool made;
  };
  const Case cases[] = {
      {"below the range", 5.0f, 12.0f, 4, 1, false},
      {"low minimum shows at any lower zoom", 3.0f, 12.0f, 2, 1, true},
      {"fractional minimum floors", 4.7f, 12.0f, 4, 1, true},
      {"at the top", 5.0f, 12.0f, 12, 1, true},
      {"above the range", 5.0f, 12.0f, 13, 1, false},
      {"no label style", 5.0f, 12.0f, 8, 99, false},
      {"suppressed label style", 5.0f, 12.0f, 8, 98, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PointLabelTestExpand expand(view_.Framework(), Tile(c.zoom));
    expand.SetStyleRange(c.minimum, c.maximum);
    EXPECT_EQ(expand.CreateLabel(c.id_a, 2, maco::PointLabelParameters()), c.made);
    EXPECT_EQ(expand.GetCurrentItem() != nullptr, c.made);
  }
  EXPECT_EQ(styles_.last_level, 15);
}

TEST_F(PointLabelTest, LabelItemsCarryTheRequestAndTheCategoryKind) {
  // The styles are looked up highlighted from the published frame's switch,
  // not from the state machine, which the logic thread writes meanwhile.
  maco::FrameMapState frame;
  frame.featureSpotIcons = true;
  PublishFrame(frame);
  view_.States()->SetBool(vitrel::kBoolStateFeatureSpotIcon, false);
  for (const uint32_t style_id : {356565840u, 356565841u + 10000u}) {
    SCOPED_TRACE(style_id);
    PointLabelTestExpand expand(view_.Framework(), Tile(10));
    expand.SetStyleRange(3.0f, 20.0f);
    expand.SetStyleCode(maco::StyleCode::FromId(style_id));
    maco::PointLabelParameters parameters;
    parameters.priority = 33;
    ASSERT_TRUE(expand.CreateLabel(4, 5, parameters));
    auto* item = dynamic_cast<maco::RecordedLabelItem*>(expand.GetCurrentItem());
    EXPECT_EQ(item->metric_code, "QXT100002");
    EXPECT_EQ(item->request.priority, maco::kPointLabelPriority);
    // The feature's priority reaches the label component in its parameters.
    EXPECT_EQ(item->request.parameters.priority, 33);
    EXPECT_EQ(item->request.id_a, 4);
    EXPECT_EQ(item->request.code_words[0], static_cast<int32_t>(style_id));
    const bool category = style_id == 356565840u;
    EXPECT_EQ(item->request.kind, category ? maco::kPointLabelKindCategory : maco::kPointLabelKindBase);
  }
  EXPECT_TRUE(styles_.last_highlighted);
  const maco::StyleCode code = maco::StyleCode::FromId(356565840u);
  EXPECT_EQ(code.top, 1);
  EXPECT_EQ(code.category, 84);
  EXPECT_EQ(code.groups[0], 5);
  EXPECT_EQ(code.groups[1], 0);
  EXPECT_EQ(code.groups[2], 0);
}

// The low-device look and the view language are those of the published
// frame: the logic thread changes the lane render state and the view texts
// meanwhile. A tag longer than the view takes never reaches the frame.
TEST_F(PointLabelTest, TheLowDeviceLookAndTheLanguageAreThoseOfThePublishedFrame) {
  // Lane render bits that give the low-device look, and bits that do not.
  constexpr int32_t kLowDeviceLaneBits = 0x10;
  constexpr int32_t kFullLaneBits = 0x14;
  struct Case {
    bool low_device;
    std::string language;
    std::string carried;
  };
  const Case cases[] = {
      {true, "en", "en"},
      {false, "zh-Hant", "zh-Hant"},
      {true, std::string(maco::kFrameLanguageBytes, 'x'), std::string(maco::kFrameLanguageBytes, 'x')},
      // Refused by the view, which keeps the tag it had ("fr", set after
      // the case before): the frame carries that one.
      {false, std::string(maco::kFrameLanguageBytes + 1, 'x'), "fr"}};
  PublishFrame(maco::FrameMapState());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    view_.States()->SetInt(maco::kIntStateLaneRender, c.low_device ? kLowDeviceLaneBits : kFullLaneBits);
    core_->GetViewTexts().SetLanguage(c.language);
    PublishFrame(maco::FrameMapState());
    view_.States()->SetInt(maco::kIntStateLaneRender, c.low_device ? kFullLaneBits : kLowDeviceLaneBits);
    core_->GetViewTexts().SetLanguage("fr");
    PointLabelTestExpand expand(view_.Framework(), Tile(10));
    expand.low_device_style = true;
    expand.SetStyleRange(3.0f, 20.0f);
    ASSERT_TRUE(expand.CreateLabel(4, 5, maco::PointLabelParameters()));
    EXPECT_EQ(styles_.last_low_device, c.low_device);
    EXPECT_EQ(expand.SelectionContext().language, c.carried);
  }
}

// The observer's path: style, feature, names, position; the finished item
// reaches the expander's list with its record.
TEST_F(PointLabelTest, ObservedPointFeaturesBecomeFinishedLabels) {
  // The name selection reads the published frame's zoom and map-core flag;
  // the state machine's differ.
  maco::FrameMapState frame;
  frame.integerZoom = 10;
  frame.mapCoreFlag = 1;
  PublishFrame(frame);
  view_.States()->SetInt(maco::kIntStateCurrentZoom, 3);
  view_.States()->SetInt(maco::kIntStateMapCoreFlag, 0);
  const uint64_t key = maco::MakeGridKey(16, 100, 200);
  maco::GridRect bounds{};
  ASSERT_TRUE(maco::GetGridKeyBounds(bounds, key, false));
  PointLabelTestExpand expand(view_.Framework(), Tile(16));
  maco::BmdPointObserver observer(view_.Framework(), &expand, key, bounds);
  bmd::MultiLangNamesMapVec names;
  names["en"].push_back(bmd::MultiLangName{12, "Central Station"});
  observer.OnMultiNames(names);
  bmd::StyleRecord style;
  style.level = 16;
  style.min_level = 10.0f;
  style.max_level = 18.0f;
  style.style_id = 356565840u;
  ASSERT_TRUE(observer.OnStyleBegin(6, style));
  bmd::PointFeature named;
  named.id_a = 1;
  named.icons = {3, 4};
  named.name = "Zhongyang";
  named.name_id = 12;
  named.x = 1024;
  named.y = 2048;
  named.value = 4500;
  named.priority = 720;
  const std::string sub = "Exit A";
  named.sub_texts = {sub};
  EXPECT_TRUE(observer.OnPointFeature(6, named));
  bmd::PointFeature unnamed;
  unnamed.id_a = 2;
  unnamed.x = 5;
  unnamed.alt_x = 4096;
  unnamed.alt_y = 4096;
  EXPECT_TRUE(observer.OnPointFeature(6, unnamed));
  bmd::PointFeature no_style;
  no_style.id_a = 99;
  EXPECT_FALSE(observer.OnPointFeature(6, no_style));

  // The unnamed feature is made but never placed: only the named one is
  // finished.
  ASSERT_EQ(expand.list.items.size(), 1u);
  ASSERT_EQ(expand.list.records.size(), 1u);
  auto* item = dynamic_cast<maco::RecordedLabelItem*>(expand.list.items[0].Get());
  EXPECT_EQ(item->icons, (std::vector<uint16_t>{3, 4}));
  ASSERT_EQ(item->sub_texts.size(), 1u);
  EXPECT_EQ(item->sub_texts[0], (std::vector<LabelName>{{"zh-Hans", "Exit A"}}));
  // Zoom 10: the feature's own name is in the view's language, so the tile
  // name of id 12 is not shown before it.
  EXPECT_EQ(item->names, (std::vector<LabelName>{{"zh-Hans", "Zhongyang"}}));
  EXPECT_EQ(item->level, 16);
  EXPECT_FLOAT_EQ(item->rotation_or_scale, 45.0f);
  const double span = static_cast<double>(bounds.right) - bounds.left;
  EXPECT_DOUBLE_EQ(item->world_x, bounds.left + 1024 * span / 4096.0);
  EXPECT_DOUBLE_EQ(item->world_y, bounds.top + 2048 * (static_cast<double>(bounds.bottom) - bounds.top) / 4096.0);
  EXPECT_EQ(expand.list.records[0].kind, maco::kPointLabelKindCategory);
  // The record carries the feature's priority in its tile, not the label
  // component's fixed value.
  EXPECT_EQ(expand.list.records[0].priority, 720);
  EXPECT_EQ(expand.list.records[0].names, item->names);
  EXPECT_EQ(item->request.style_entry, 100);

  // The alternative pair wins when it is not all zero.
  double x = 0.0;
  double y = 0.0;
  observer.WorldPosition(unnamed, &x, &y);
  EXPECT_DOUBLE_EQ(x, bounds.right);
  EXPECT_DOUBLE_EQ(y, bounds.bottom);
  // Code -1 fails the chapter.
  observer.OnError(6, 0);
  EXPECT_FALSE(observer.IsFailed());
  observer.OnError(6, -1);
  EXPECT_TRUE(observer.IsFailed());
}

TEST_F(PointLabelTest, StyleLevelSetsTheMaskAndTheTileNumbersAtThatLevel) {
  const uint64_t key = maco::MakeGridKey(16, 100, 200);
  PointLabelTestExpand expand(view_.Framework(), Tile(16));
  maco::BmdPointObserver observer(view_.Framework(), &expand, key, maco::GridRect{0, 0, 4096, 4096});
  bmd::StyleRecord style;
  style.level = 14;
  observer.OnStyleBegin(6, style);
  EXPECT_EQ(observer.GetStyleLevel(), 14);
  EXPECT_EQ(observer.GetLevelMask(), 1u << 14);
  EXPECT_EQ(observer.GetTileNumbers()[0], 16);
  EXPECT_EQ(observer.GetTileNumbers()[1], 25);
  EXPECT_EQ(observer.GetTileNumbers()[2], 50);
}

}  // namespace
