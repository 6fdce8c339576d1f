// Detailed indoor and indoor parking tiles as the indoor load task hands
// them to the tile parser: the first byte picks the data type (bits 0-1:
// 35, 25, 26 or 27) and the car park head mode (bit 2), bit 3 turns corner
// rounding on and bit 4 makes every floor buildable; the rest is the tile
// (zlib-packed for 25 and 26 when it starts with a zlib header). A style
// manager holds an area, a shop, a POI and a road style so that decoded
// buildings reach the geometry builders.
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "map_base/core/style/style_manager.h"
#include "map_base/core/style/style_record.h"
#include "map_base/indoor/indoor_record_constants.h"
#include "map_base/indoor/indoor_shop_batch.h"
#include "map_base/indoor/senior/senior_indoor_parser.h"
#include "map_base/indoor/senior/senior_indoor_parser_constants.h"
#include "map_base/indoor/senior/senior_indoor_source.h"

namespace {

constexpr int32_t kFuzzDataTypes[] = {maco::kIndoorDetailDataType, maco::kIndoorParkingDataType,
                                      maco::kIndoorParkingPreloadType, maco::kIndoorParkingLastDataType};

void AddList(std::vector<vitrel::SmartPtr<maco::StyleRecordTable>>* lists, uint16_t main_key, uint16_t sub_key,
             int32_t type, maco::StyleItem* item) {
  auto list = vitrel::MakeSmart<maco::StyleRecordTable>();
  list->SetId((static_cast<uint64_t>(main_key) << 32) | sub_key);
  list->SetType(type);
  item->SetLevels(0, 22);
  list->MergeRecordForMode(item, 0, 0);
  lists->push_back(list);
}

maco::StyleManager* FuzzStyles() {
  static vitrel::SmartPtr<maco::StyleManager> manager = [] {
    auto made = vitrel::MakeSmart<maco::StyleManager>(nullptr);
    std::vector<vitrel::SmartPtr<maco::StyleRecordTable>> lists;
    AddList(&lists, 1, 1, maco::kIndoorStyleTypeArea, vitrel::MakeSmart<maco::StyleItem>(0, 22).Get());
    AddList(&lists, 1, 2, maco::kIndoorStyleTypeBuilding, vitrel::MakeSmart<maco::IndoorPartStyle>().Get());
    AddList(&lists, 50005, 3, maco::kIndoorStyleTypeBuilding, vitrel::MakeSmart<maco::IndoorPartStyle>().Get());
    AddList(&lists, 1, 3, maco::kIndoorStyleTypePoi, vitrel::MakeSmart<maco::StyleItem>(0, 22).Get());
    AddList(&lists, 1, 4, maco::kIndoorStyleTypeLine, vitrel::MakeSmart<maco::StyleItem>(0, 22).Get());
    std::vector<maco::StyleRecord*> records;
    for (const auto& list : lists) records.push_back(list.Get());
    for (int32_t slot = 0; slot < 2; ++slot) {
      made->InstallRecords(slot, records.data(), static_cast<int32_t>(records.size()));
    }
    return made;
  }();
  return manager.Get();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  const int32_t data_type = kFuzzDataTypes[mode & 3];
  maco::IndoorParseContext context;
  context.style_manager = FuzzStyles();
  context.scene_type = data_type == maco::kIndoorDetailDataType ? 0 : maco::kIndoorParkingSceneType;
  context.corner_rounding = (mode & 8) != 0;
  context.refresh_flag = true;
  maco::SeniorIndoorParser parser((mode & 4) != 0);
  parser.SetContext(context);
  auto resource = vitrel::MakeSmart<maco::SeniorIndoorGridResource>();
  resource->variant_at_build = (mode & 16) != 0;
  parser.ParseBytes(data + 1, size - 1, data_type, resource.Get());
  return 0;
}
