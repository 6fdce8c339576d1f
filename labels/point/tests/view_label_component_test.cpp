#include "labels/point/view_label_component.h"

#include <gtest/gtest.h>
#include <math.h>

#include <map>
#include <string>
#include <vector>

#include "devkit/fixture/fixture_city.h"
#include "devkit/fixture/fixture_icons.h"
#include "glyph/resource/map_texture_cache.h"
#include "labels/card_info/label_style_provider.h"
#include "labels/point/point_label_item.h"
#include "labels/point/point_label_style_keys.h"
#include "labels/point/tests/fixture_icon_host.h"
#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/poi/point_label_expander.h"
#include "map_base/poi/point_label_services.h"
#include "map_data/bmd/bmd_reader.h"
#include "map_data/bmd/tile_envelope.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace view_label_component_test {

constexpr uint64_t kCitySeed = 61;
constexpr int32_t kTileLevel = 17;
constexpr int32_t kStyleId = 7;
constexpr double kTileExtent = 4096.0;

// A style holder with a card record for every label level in state 0.
vitrel::SmartPtr<maco::LabelStyleHolder> CardStyle() {
  auto holder = vitrel::MakeSmart<maco::LabelStyleHolder>();
  maco::LabelStyleRecord record;
  record.kind = maco::kLabelStyleCardKind;
  for (int32_t level = veld::kPointLabelMinLevel; level <= veld::kPointLabelMaxLevel; ++level) {
    holder->PutRecord(level, veld::kMapCoreLabelBaseState, 0, record);
  }
  return holder;
}

// The expander of a plain tile: labels go to its own list.
class CityPointExpand : public maco::CZvBmdCommonPointExpand {
 public:
  using CZvBmdCommonPointExpand::CZvBmdCommonPointExpand;
  int32_t LabelKindBase() const override { return maco::kPointLabelKindBase; }
  maco::PointLabelList* LabelList() override { return &list; }
  bool NeedsLowDeviceStyle() const override { return false; }
  maco::PointLabelList list;
};

// A view with the real label component and style table of its label
// style provider in its label services.
class View {
 public:
  View() : provider(kStyleId), styles(&provider), labels(&framework, &provider) {
    ok = framework.Init();
    framework.GetStateMachine()->SetupEntries();
    services.styles = &styles;
    services.labels = &labels;
    maco::SetPointLabelServices(&framework, &services);
  }
  ~View() {
    maco::SetPointLabelServices(&framework, nullptr);
    framework.Uninit();
  }

  bool ok = false;
  vitrel::Framework framework;
  maco::LabelStyleProvider provider;
  veld::ViewLabelStyleTable styles;
  veld::ViewLabelComponent labels;
  maco::PointLabelServices services;
};

// The first tile of the level that holds at least two of the city's POIs.
bool PoiTile(const bmd::FixtureCity& city, bmd::FixtureTileId* out, bmd::TileData* tile) {
  for (const bmd::FixtureTileId& id : city.Tiles()) {
    if (id.level != kTileLevel || !city.MakeTile(id, tile)) continue;
    size_t points = 0;
    for (const auto& group : tile->points) points += group.features.size();
    if (points >= 2) {
      *out = id;
      return true;
    }
  }
  return false;
}

TEST(ViewLabelComponentTest, AFixtureCityTileBecomesPointLabelsWithNamesAndPositions) {
  View view;
  ASSERT_TRUE(view.ok);
  const bmd::FixtureCity city(kCitySeed);
  bmd::FixtureTileId id;
  bmd::TileData tile;
  ASSERT_TRUE(PoiTile(city, &id, &tile));
  std::map<uint32_t, const bmd::FixtureCity::Poi*> pois;
  for (const bmd::FixtureCity::Poi& poi : city.pois()) pois[poi.name_id] = &poi;

  // Every POI of the tile has a label style (its key pair is its name id
  // and the tile level), except the first one: it makes no label.
  const auto holder = CardStyle();
  uint32_t unstyled = 0;
  size_t styled = 0;
  for (const auto& group : tile.points) {
    for (const auto& point : group.features) {
      if (unstyled == 0) {
        unstyled = point.p.id_a;
        continue;
      }
      view.provider.PutStyle(maco::StyleKeyOf(point.p.id_a, point.p.id_b), static_cast<int32_t>(point.p.id_a), 0,
                             holder);
      ++styled;
    }
  }

  ASSERT_GE(styled, 1u);
  ASSERT_NE(unstyled, 0u);
  bmd::TileBlob blob;
  ASSERT_TRUE(city.MakeBlob(id, &blob));
  const uint64_t key = maco::MakeGridKey(id.level, static_cast<int32_t>(id.column), static_cast<int32_t>(id.row));
  maco::GridRect bounds{};
  ASSERT_TRUE(maco::GetGridKeyBounds(bounds, key, false));
  maco::PointTileInfo info;
  info.zoom = kTileLevel;
  info.label_level = kTileLevel;
  CityPointExpand expand(&view.framework, info);
  maco::BmdPointObserver observer(&view.framework, &expand, key, bounds);
  bmd::ObserverList observers;
  observers.point = &observer;
  bmd::TileWalker walker;
  ASSERT_EQ(walker.Walk(reinterpret_cast<const uint8_t*>(blob.main.data()), blob.main.size(),
                        reinterpret_cast<const uint8_t*>(blob.names.data()), blob.names.size(), &observers),
            bmd::kResultOk);

  ASSERT_EQ(expand.list.items.size(), styled);
  ASSERT_EQ(expand.list.records.size(), styled);
  EXPECT_EQ(view.labels.MadeCount(), styled);
  const double tolerance = (static_cast<double>(bounds.right) - bounds.left) / kTileExtent + 1.0;
  for (size_t i = 0; i < expand.list.items.size(); ++i) {
    auto* label = dynamic_cast<::veld::PointLabelItem*>(expand.list.items[i].Get());
    ASSERT_NE(label, nullptr);
    uint32_t key_a = 0;
    uint32_t key_b = 0;
    int32_t index = 0;
    ASSERT_TRUE(label->GetStyleKeys(&key_a, &key_b, &index));
    SCOPED_TRACE(testing::Message() << "POI " << key_a);
    EXPECT_NE(key_a, unstyled);
    EXPECT_EQ(key_b, static_cast<uint32_t>(kTileLevel));
    ASSERT_EQ(pois.count(key_a), 1u);
    const bmd::FixtureCity::Poi& poi = *pois[key_a];

    // Styled, of the POI kind, with its icon and its name as the label
    // text and the card's name.
    EXPECT_TRUE(label->IsInitialised());
    EXPECT_EQ(label->cardInfo()->styleHolder.Get(), holder.Get());
    EXPECT_EQ(label->cardInfo()->styleRecord, holder->GetRecord(kTileLevel, 0, 0));
    EXPECT_EQ(label->label_type, static_cast<uint32_t>(maco::kPointLabelKindBase));
    EXPECT_EQ(label->component()->entries().iconKey, poi.icon);
    EXPECT_EQ(label->metricCode, maco::kPointLabelMetricCode);
    std::string name;
    ASSERT_TRUE(label->names().GetCardName(&name));
    EXPECT_EQ(name, poi.name_en);
    EXPECT_EQ(label->name, poi.name_en);
    EXPECT_NE(label->GetText(), nullptr);
    // The French sub-text is a description line of the card.
    EXPECT_EQ(label->component()->entries().binder.descriptions, std::vector<std::string>{poi.name_fr});

    // At the POI's world position (within a tile unit), in the record too.
    EXPECT_NEAR(label->world_x, static_cast<double>(poi.at.x), tolerance);
    EXPECT_NEAR(label->world_y, static_cast<double>(poi.at.y), tolerance);
    const maco::LabelRecord& record = expand.list.records[i];
    // The POI's priority in its tile orders its label and is its record's.
    EXPECT_EQ(record.priority, static_cast<int32_t>(poi.priority));
    EXPECT_EQ(label->priority, static_cast<uint64_t>(poi.priority));
    EXPECT_DOUBLE_EQ(record.x, label->world_x);
    EXPECT_DOUBLE_EQ(record.y, label->world_y);
    ASSERT_EQ(record.names.size(), 1u);
    EXPECT_EQ(record.names[0].text, poi.name_en);
  }
}

// The view's published frame state as the map worker reads it.
class FrameStateServices : public maco::CullServices {
 public:
  explicit FrameStateServices(vitrel::Framework* framework) : results(framework) {}
  maco::CullResultContainer* GetCullResults() override { return &results; }
  bool IsDataTypeVisible(uint32_t /*dataType*/) const override { return true; }
  void Publish(const maco::FrameMapState& state) { StoreFrameMapState(state); }
  maco::CullResultContainer results;
};

// A tile expanded while the view's frame shows feature-spot icons makes
// its labels with their styles' highlighted variant; without them with
// the plain one.
TEST(ViewLabelComponentTest, TilesExpandedWithFeatureSpotIconsMakeHighlightedLabels) {
  const bmd::FixtureCity city(kCitySeed);
  bmd::FixtureTileId id;
  bmd::TileData tile;
  ASSERT_TRUE(PoiTile(city, &id, &tile));
  bmd::TileBlob blob;
  ASSERT_TRUE(city.MakeBlob(id, &blob));
  const uint64_t key = maco::MakeGridKey(id.level, static_cast<int32_t>(id.column), static_cast<int32_t>(id.row));
  maco::GridRect bounds{};
  ASSERT_TRUE(maco::GetGridKeyBounds(bounds, key, false));
  const auto plain = CardStyle();
  const auto highlighted = CardStyle();
  for (const bool spots : {false, true}) {
    SCOPED_TRACE(spots ? "feature-spot icons" : "plain");
    View view;
    ASSERT_TRUE(view.ok);
    FrameStateServices frame(&view.framework);
    maco::FrameMapState state;
    state.featureSpotIcons = spots;
    frame.Publish(state);
    ASSERT_TRUE(maco::SetCullServices(&view.framework, &frame));
    for (const auto& group : tile.points) {
      for (const auto& point : group.features) {
        const uint64_t pair = maco::StyleKeyOf(point.p.id_a, point.p.id_b);
        const int32_t index = static_cast<int32_t>(point.p.id_a);
        view.provider.PutStyle(pair, index, veld::kLabelStyleVariantPlain, plain);
        view.provider.PutStyle(pair, index, veld::kLabelStyleVariantHighlighted, highlighted);
      }
    }
    maco::PointTileInfo info;
    info.zoom = kTileLevel;
    info.label_level = kTileLevel;
    CityPointExpand expand(&view.framework, info);
    maco::BmdPointObserver observer(&view.framework, &expand, key, bounds);
    bmd::ObserverList observers;
    observers.point = &observer;
    bmd::TileWalker walker;
    ASSERT_EQ(walker.Walk(reinterpret_cast<const uint8_t*>(blob.main.data()), blob.main.size(),
                          reinterpret_cast<const uint8_t*>(blob.names.data()), blob.names.size(), &observers),
              bmd::kResultOk);
    ASSERT_FALSE(expand.list.items.empty());
    for (const auto& item : expand.list.items) {
      auto* label = dynamic_cast<::veld::PointLabelItem*>(item.Get());
      ASSERT_NE(label, nullptr);
      EXPECT_EQ(label->cardInfo()->styleHolder.Get(), spots ? highlighted.Get() : plain.Get());
    }
    maco::SetCullServices(&view.framework, nullptr);
  }
}

// What the component refuses, and that it leaves items it did not make
// alone.
TEST(ViewLabelComponentTest, RequestsWithoutAStyleOrLevelMakeNoLabel) {
  View view;
  ASSERT_TRUE(view.ok);
  view.provider.PutStyle(maco::StyleKeyOf(1, 2), 1, 0, CardStyle());
  auto styled = vitrel::MakeSmart<maco::PointLabelStyle>();
  styled->key_a = 1;
  styled->key_b = 2;
  auto unknown = vitrel::MakeSmart<maco::PointLabelStyle>();
  unknown->key_a = 3;
  unknown->key_b = 4;
  struct Case {
    const char* what;
    vitrel::SmartPtr<maco::PointLabelStyle> style;
    int32_t level;
    bool made;
  };
  const Case cases[] = {
      {"styled", styled, 15, true},
      {"no style", nullptr, 15, false},
      {"no style of the key pair", unknown, 15, false},
      {"level 0", styled, 0, false},
      {"level 21", styled, veld::kPointLabelMaxLevel + 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    maco::PointLabelRequest request;
    request.style = c.style;
    request.level = c.level;
    request.kind = maco::kSubwayLabelKindBase;
    EXPECT_EQ(view.labels.CreateLabelItem(request) != nullptr, c.made);
  }
  EXPECT_EQ(view.labels.MadeCount(), 1u);

  // The style table answers the provider's key pairs only.
  EXPECT_NE(view.styles.GetLabelStyle(1, 2, false, 15, false), nullptr);
  EXPECT_EQ(view.styles.GetLabelStyle(3, 4, false, 15, false), nullptr);

  auto other = vitrel::MakeSmart<veld::BaseLabelItem>();
  view.labels.SetNames(other.Get(), {maco::LabelName{"en", "Other"}}, 0, false);
  view.labels.SetPosition(other.Get(), 5.0, 6.0);
  maco::LabelRecord record;
  record.x = -1.0;
  view.labels.Complete(other.Get(), &record);
  EXPECT_TRUE(other->name.empty());
  EXPECT_EQ(other->world_x, 0.0);
  EXPECT_EQ(record.x, -1.0);
}

// Highlighted labels and labels of a low-device view are made with their
// own style variant when the style has one, else with the plain style; a
// variant whose holder is disabled suppresses the label.
TEST(ViewLabelComponentTest, HighlightedAndLowDeviceLabelsTakeTheirStyleVariants) {
  View view;
  ASSERT_TRUE(view.ok);
  const auto plain = CardStyle();
  const auto highlighted = CardStyle();
  const auto lowDevice = CardStyle();
  const auto disabled = CardStyle();
  disabled->status = 1;
  // Pair (1, 2) has all three variants, (3, 4) only the plain one, (5, 6)
  // a disabled highlighted variant.
  view.provider.PutStyle(maco::StyleKeyOf(1, 2), 1, veld::kLabelStyleVariantPlain, plain);
  view.provider.PutStyle(maco::StyleKeyOf(1, 2), 1, veld::kLabelStyleVariantHighlighted, highlighted);
  view.provider.PutStyle(maco::StyleKeyOf(1, 2), 1, veld::kLabelStyleVariantLowDevice, lowDevice);
  view.provider.PutStyle(maco::StyleKeyOf(3, 4), 3, veld::kLabelStyleVariantPlain, plain);
  view.provider.PutStyle(maco::StyleKeyOf(5, 6), 5, veld::kLabelStyleVariantPlain, plain);
  view.provider.PutStyle(maco::StyleKeyOf(5, 6), 5, veld::kLabelStyleVariantHighlighted, disabled);
  struct Case {
    const char* what;
    uint16_t a, b;
    bool highlighted, lowDevice;
    bool suppressed;
    const maco::LabelStyleHolder* holder;
  };
  const Case cases[] = {
      {"plain", 1, 2, false, false, false, plain.Get()},
      {"highlighted", 1, 2, true, false, false, highlighted.Get()},
      {"low device", 1, 2, false, true, false, lowDevice.Get()},
      {"highlighted in a low-device view", 1, 2, true, true, false, highlighted.Get()},
      {"no highlighted variant", 3, 4, true, false, false, plain.Get()},
      {"no low-device variant", 3, 4, false, true, false, plain.Get()},
      {"disabled variant", 5, 6, true, false, true, nullptr},
      {"its plain style", 5, 6, false, false, false, plain.Get()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vitrel::SmartPtr<maco::PointLabelStyle> style =
        view.styles.GetLabelStyle(c.a, c.b, c.highlighted, kTileLevel, c.lowDevice);
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->suppressed, c.suppressed);
    if (c.suppressed) continue;
    maco::PointLabelRequest request;
    request.style = style;
    request.level = kTileLevel;
    request.kind = maco::kSubwayLabelKindBase;
    vitrel::SmartPtr<veld::BaseLabelItem> item = view.labels.CreateLabelItem(request);
    auto* label = dynamic_cast<veld::PointLabelItem*>(item.Get());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->cardInfo()->styleHolder.Get(), c.holder);
  }
}

// The icons of a view with a map texture cache: the cache is asked once
// for an icon, and an icon whose load failed is not asked for again while
// cards keep asking every frame.
TEST(ViewLabelComponentTest, CardIconsAskTheCacheOnceAndForgetFailures) {
  point_label_test::FixtureIconHost host;
  point_label_test::LoaderHop hop;
  zrc::MapTextureCache cache;
  cache.Init(nullptr, nullptr, &host, nullptr, nullptr, hop.Get());
  veld::ViewCardIcons icons(&cache);
  EXPECT_EQ(icons.CardIcon(""), nullptr);
  EXPECT_EQ(host.RequestCount(), 0u);

  const std::string missing = "asset://icons/poi_99.png";
  for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(icons.CardIcon(missing), nullptr);
  EXPECT_EQ(host.RequestCount(), 1u);
  EXPECT_EQ(host.AnswerAll(), 1u);
  hop.Run();
  for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(icons.CardIcon(missing), nullptr);
  EXPECT_EQ(host.RequestCount(), 1u);
  // Another icon is still asked for.
  EXPECT_EQ(icons.CardIcon(bmd::FixtureIconUri(1)), nullptr);
  EXPECT_EQ(host.RequestCount(), 2u);
  host.AnswerAll();
  hop.Run();
  cache.Uninit();

  veld::ViewCardIcons none(nullptr);
  EXPECT_EQ(none.CardIcon(bmd::FixtureIconUri(1)), nullptr);
}

// A traffic stretch's depth label: a point label of the request's key pair
// and kind whose text is the request's texts in order, shown at the
// request's level until a level update moves it; none without a text or a
// style of the key pair.
TEST(ViewLabelComponentTest, DepthLabelsJoinTheirTextsAndFollowTheLevel) {
  View view;
  ASSERT_TRUE(view.ok);
  constexpr uint32_t kDepthKind = 40002;
  const uint64_t key = maco::StyleKeyOf(kDepthKind, 1);
  view.provider.PutStyle(key, 1, 0, CardStyle());
  maco::DepthLabelRequest request;
  request.styleKey = key;
  request.kind = static_cast<int32_t>(kDepthKind);
  request.depthInfoId = 9;
  request.integerLevel = 16;
  request.labelValue = 50;
  request.texts = {{1, false, "1.5\xE5\x85\xAC\xE9\x87\x8C, ", key}, {1, true, "7\xE5\x88\x86\xE9\x92\x9F", key}};
  vitrel::SmartPtr<veld::BaseLabelItem> made = view.labels.CreateDepthLabel(request);
  auto* label = dynamic_cast<veld::PointLabelItem*>(made.Get());
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->name, "1.5\xE5\x85\xAC\xE9\x87\x8C, 7\xE5\x88\x86\xE9\x92\x9F");
  EXPECT_EQ(label->label_type, kDepthKind);
  EXPECT_EQ(label->GetFeatureId(), 9u);
  EXPECT_EQ(label->priority, 50u);
  EXPECT_FLOAT_EQ(label->GetMinDisplayZoom(), 16.0f);
  EXPECT_FLOAT_EQ(label->GetMaxDisplayZoom(), 16.0f);
  view.labels.SetPosition(label, 1000.0, 2000.0);
  EXPECT_EQ(label->world_x, 1000.0);
  view.labels.UpdateDepthLabel(label, 17);
  EXPECT_FLOAT_EQ(label->GetMinDisplayZoom(), 17.0f);
  EXPECT_FLOAT_EQ(label->GetMaxDisplayZoom(), 17.0f);
  // An item made elsewhere is left alone.
  auto other = vitrel::MakeSmart<veld::BaseLabelItem>();
  view.labels.UpdateDepthLabel(other.Get(), 17);
  EXPECT_EQ(other->GetMaxDisplayZoom(), 0.0f);

  maco::DepthLabelRequest empty = request;
  empty.texts.clear();
  EXPECT_EQ(view.labels.CreateDepthLabel(empty), nullptr);
  maco::DepthLabelRequest unstyled = request;
  unstyled.styleKey = maco::StyleKeyOf(kDepthKind, 2);
  EXPECT_EQ(view.labels.CreateDepthLabel(unstyled), nullptr);
}

}  // namespace view_label_component_test
