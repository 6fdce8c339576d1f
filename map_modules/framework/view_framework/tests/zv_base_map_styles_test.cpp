// The base map's style cache: area styles are built from the style the view
// shows and built again when another style is shown, also when a map mode
// switch fills the same style manager with the other style (a new style
// table or version) rather than installing another manager.
#include "map_modules/framework/view_framework/zv_base_map_styles.h"

#include <gtest/gtest.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "map_base/areas/polygon/polygon_constants.h"
#include "map_base/areas/polygon/polygon_sub_resource.h"
#include "map_base/core/style/style_lookup.h"
#include "map_base/core/style/style_manager.h"
#include "map_base/core/style/style_record_builders.h"
#include "map_base/core/style/style_table.h"

namespace {

constexpr int32_t kBaseStylesAreaId = 4242;
constexpr int32_t kBaseStylesPolygonKind = 2;  // the style file kind of area records
constexpr int32_t kBaseStylesLevel = 15;
constexpr uint32_t kBaseStylesDay = 0xFFCCEECCu;
constexpr uint32_t kBaseStylesNight = 0xFF203020u;

// The area record of kBaseStylesAreaId filled with `argb` at every level.
vitrel::SmartPtr<maco::StyleRecord> BaseStylesArea(uint32_t argb) {
  vitrel::SmartPtr<maco::StyleFileRecord> record = vitrel::MakeSmart<maco::StyleFileRecord>();
  record->SetId(maco::MakeStyleRecordId(kBaseStylesAreaId, 0));
  record->SetType(kBaseStylesPolygonKind);
  vitrel::SmartPtr<maco::StyleLevelItem> item = vitrel::MakeSmart<maco::StyleLevelItem>();
  item->SetLevels(0, 22);
  item->fillColor = argb;
  record->MergeRecord(item.Get());
  return vitrel::SmartPtr<maco::StyleRecord>(record.Get());
}

// The fill colour the area style gives at kBaseStylesLevel (0 for none).
uint32_t BaseStylesFill(CZvBaseMapStyleCache* cache, vitrel::SmartPtr<maco::LayoutStyleTable>* table) {
  maco::StandardStyle style;
  if (!cache->FindArea(kBaseStylesAreaId, 0, &style) || !style.table) return 0;
  *table = style.table;
  auto* polygon = dynamic_cast<const maco::PolygonStyleTable*>(style.table.Get());
  const maco::RenderStyleRecord* area =
      polygon != nullptr ? polygon->AreaEntryOf(polygon->GetRecord(kBaseStylesLevel)) : nullptr;
  return area != nullptr ? area->colors[0].argb : 0;
}

TEST(BaseMapStyleCacheTest, TheSameManagerFilledWithAnotherStyleGivesItsAreas) {
  // How the style framework fills its one manager for another mode: new
  // records with a new style table and version, or (a merged style) new
  // records under a new version only.
  const struct {
    const char* what;
    bool newTable;
    uint64_t nextVersion;
  } kCases[] = {
      {"new style table", true, 1},
      {"new version", false, 2},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    auto manager = vitrel::MakeSmart<maco::StyleManager>(1, "s", nullptr, 1);
    manager->TakeStyleTable(std::make_shared<maco::StyleTable>());
    manager->ReplaceRecords(maco::kStyleRecordSetMain, {BaseStylesArea(kBaseStylesDay)});
    auto cache = vitrel::MakeSmart<CZvBaseMapStyleCache>([&](const std::function<void(maco::StyleManager*)>& use) {
      use(manager.Get());
      return true;
    });
    vitrel::SmartPtr<maco::LayoutStyleTable> day;
    EXPECT_EQ(kBaseStylesDay, BaseStylesFill(cache.Get(), &day));
    ASSERT_TRUE(day);

    // The mode switch.
    manager->ReplaceRecords(maco::kStyleRecordSetMain, {BaseStylesArea(kBaseStylesNight)});
    if (c.newTable) manager->TakeStyleTable(std::make_shared<maco::StyleTable>());
    manager->SetVersion(c.nextVersion);
    vitrel::SmartPtr<maco::LayoutStyleTable> night;
    EXPECT_EQ(kBaseStylesNight, BaseStylesFill(cache.Get(), &night));
    EXPECT_NE(day.Get(), night.Get());
    // Asked again under the same style: the built table is kept.
    vitrel::SmartPtr<maco::LayoutStyleTable> again;
    BaseStylesFill(cache.Get(), &again);
    EXPECT_EQ(night.Get(), again.Get());
  }
}

}  // namespace
