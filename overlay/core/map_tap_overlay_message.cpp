/*
 * Turns an overlay click into the forms its receivers take. One function packs the click into a
 * flat value list read by position, and another copies it into a heap-allocated result for a
 * selection query. A WIA hit is first made into an ordinary click record, so it can pass through
 * the same two functions. Nothing here keeps state between calls.
 */
#include "overlay/core/map_tap_overlay_message.h"

#include "map_modules/base_api/map_thread_message_proxy.h"
#include "render/base/value.h"

namespace veld {

namespace {

void OverlayAddInt(vitrel::Variants* list, int32_t v) {
  vitrel::Value value;
  value.SetInt32(v);
  list->Add(value);
}
void OverlayAddInt64(vitrel::Variants* list, int64_t v) {
  vitrel::Value value;
  value.SetInt64(v);
  list->Add(value);
}
void OverlayAddFloat(vitrel::Variants* list, float v) {
  vitrel::Value value;
  value.SetFloat(v);
  list->Add(value);
}
void OverlayAddText(vitrel::Variants* list, const std::string& text) {
  vitrel::Value value;
  // A text that SetString refuses goes in as an empty string, so the entry still exists and the
  // values after it keep their index.
  if (!value.SetString(text)) value.SetString("", 0);
  list->Add(value);
}

}  // namespace

qtk::shared_ptr<vitrel::Variants> BuildTapOverlayMessage(float x, float y, const MapClickInfo& info, int32_t userData,
                                                         int32_t engineId) {
  // The order of the calls below is the message format: user data is index 0, the engine id 12,
  // the events text 16. Inserting or dropping one shifts all later values for the reader.
  auto* list = new vitrel::Variants();
  OverlayAddInt(list, userData);
  OverlayAddFloat(list, x);
  OverlayAddFloat(list, y);
  OverlayAddInt64(list, info.overlayGuid);
  OverlayAddInt(list, info.itemGuid);
  OverlayAddInt(list, info.resultB);
  OverlayAddInt(list, info.areaId);
  OverlayAddInt(list, info.overlayType);
  OverlayAddInt(list, info.overlayCode);
  OverlayAddInt(list, info.layer);
  OverlayAddInt(list, info.sub);
  OverlayAddInt64(list, static_cast<int64_t>(info.itemType));
  OverlayAddInt(list, engineId);
  OverlayAddText(list, info.textA);
  OverlayAddInt(list, info.resultA);
  OverlayAddText(list, info.trackCode);
  OverlayAddText(list, info.events);
  return vitrel::Variants::MakeShared(list);
}

std::unique_ptr<MapClickInfo> NewWiaClickInfo(const WiaSelectInfo& wia, bool withFunctionCode) {
  auto info = std::make_unique<MapClickInfo>();
  info->overlayGuid = wia.guid;
  info->overlayType = kTapWiaOverlayType;
  info->overlayCode = kTapWiaOverlaySubType;
  info->layer = kTapWiaMainPriority;
  info->sub = wia.subPriority;
  info->textA = wia.extendInfo;
  if (withFunctionCode) info->functionCode = wia.functionCode;
  return info;
}

// An empty id or name is enough to reject a hit whose kind and type match.
bool IsWiaGisSelection(const WiaSelectInfo& wia) {
  return wia.kind == kTapWiaKindGis && wia.gisType == kMapPoiGisTypePoi && !wia.gisId.empty() && !wia.gisName.empty();
}

MapSelectOverlayResult* NewOverlaySelectResult(const SelectPoiInfo& query, const MapClickInfo& info, int32_t engineId,
                                               double lon, double lat) {
  auto* result = new MapSelectOverlayResult();
  result->requestId = query.requestId;
  result->engineId = engineId;
  result->winx = query.winx;
  result->winy = query.winy;
  // The record carries two positions: the query's point here, and the click's own point inside the
  // copied info.
  result->clickLon = lon;
  result->clickLat = lat;
  MapClickInfo& copy = result->info;
  copy.overlayGuid = info.overlayGuid;
  copy.itemGuid = info.itemGuid;
  copy.resultA = info.resultA;
  copy.resultB = info.resultB;
  copy.areaId = info.areaId;
  copy.overlayType = info.overlayType;
  copy.overlayCode = info.overlayCode;
  copy.layer = info.layer;
  copy.sub = info.sub;
  copy.itemType = info.itemType;
  copy.customFlag = info.customFlag;
  copy.textA = info.textA;
  copy.trackCode = info.trackCode;
  copy.functionCode = info.trackCode;
  copy.clickLon = info.clickLon;
  copy.clickLat = info.clickLat;
  VELD_LOGI("gesture", "[this=%p]map:%.2f %.2f extendInfo:%s AreaId:%d OverlayType:%d MarkerType:%d",
            static_cast<void*>(result), lon, lat, copy.textA.c_str(), copy.areaId, copy.overlayType, copy.resultB);
  return result;
}

}  // namespace veld
