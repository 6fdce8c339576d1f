/*
 * Turns a resolved tap or long press into what the host receives, as value lists for notices and
 * as result records for selection queries. MapTapMessenger::sendPoiMessage puts a POI through a
 * chain of refusals, lets the smart events in its info text run, records the GIS focus and only
 * then hands the list to the sink. The messenger holds no state of its own: the focus and the
 * click and send flags live in the shared MapGisSelection, so one tap's outcome decides whether a
 * later one is refused. List positions are a contract, because the code itself reads values back
 * by index. The JSON helpers fall back to a fixed text or to their input when parsing fails.
 */
#include "map_modules/business/messages/map_tap_messages.h"

#include <cJSON.h>
#include <inttypes.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <memory>

#include "map_modules/base_api/map_thread_message_proxy.h"
#include "qtk/strings.h"
#include "render/base/value.h"
#include "render/framework/scenes/scene_api.h"

namespace veld {

namespace {

constexpr const char* kTapTag = "gesture";
// POI types whose message carries the info text instead of the info.
constexpr int32_t kTapInfoTextTypeFirst = 4;
constexpr int32_t kTapInfoTextTypeLast = 6;

struct TapJsonDeleter {
  void operator()(cJSON* json) const { cJSON_Delete(json); }
};

// A value truncated toward zero into 32 bits (0 for what does not fit).
int32_t TapTruncate(double v) {
  // The bounds are open and lie one outside the 32-bit range, because truncation brings fractions
  // back in: 2147483647.9 becomes 2147483647. NaN fails both comparisons and so gives 0. Without
  // this test the cast would be undefined for large values.
  if (!(v > -2147483649.0 && v < 2147483648.0)) return 0;
  return static_cast<int32_t>(v);
}

void TapAddInt(vitrel::Variants* list, int32_t v) {
  vitrel::Value value;
  value.SetInt32(v);
  list->Add(value);
}
void TapAddFloat(vitrel::Variants* list, float v) {
  vitrel::Value value;
  value.SetFloat(v);
  list->Add(value);
}
void TapAddText(vitrel::Variants* list, const std::string& text) {
  vitrel::Value value;
  // A text that cannot be stored becomes an empty one instead of being left out, since a skipped
  // value would shift every later position of the list.
  if (!value.SetString(text)) value.SetString("", 0);
  list->Add(value);
}
void TapAddBool(vitrel::Variants* list, bool v) {
  vitrel::Value value;
  const uint8_t byte = v ? 1 : 0;
  value.SetBytes(&byte, 1, vitrel::kValueBool);
  list->Add(value);
}

}  // namespace

// Parses the whole document on each call, so the text returned is a copy that outlives the JSON
// tree. Names match by case, and a JSON null reads the same as a missing member.
std::string TapEventMemberText(const std::string& events, const char* name) {
  std::unique_ptr<cJSON, TapJsonDeleter> root(cJSON_ParseWithLength(events.data(), events.size()));
  if (!root || !cJSON_IsObject(root.get()) || name == nullptr) return kTapNullText;
  const cJSON* member = cJSON_GetObjectItemCaseSensitive(root.get(), name);
  if (member == nullptr || cJSON_IsNull(member)) return kTapNullText;
  if (cJSON_IsString(member)) return member->valuestring != nullptr ? member->valuestring : "";
  if (cJSON_IsBool(member)) return cJSON_IsTrue(member) ? "true" : "false";
  if (cJSON_IsObject(member) || cJSON_IsArray(member)) return std::string();
  if (cJSON_IsNumber(member)) {
    const double v = member->valuedouble;
    char text[64];
    // Whole numbers print without a fraction: 12.0 gives "12", while 12.5 falls through to
    // "12.500000". The upper bound is exclusive because 2^63 itself does not fit int64_t; that
    // value takes the unsigned branch.
    if (v == floor(v) && v >= -9223372036854775808.0 && v < 9223372036854775808.0) {
      snprintf(text, sizeof text, "%" PRId64, static_cast<int64_t>(v));
    } else if (v == floor(v) && v >= 0.0 && v < 18446744073709551616.0) {
      snprintf(text, sizeof text, "%" PRIu64, static_cast<uint64_t>(v));
    } else {
      // A huge value such as 1e300 needs more digits than the buffer has, so snprintf cuts it to
      // 63 characters.
      snprintf(text, sizeof text, "%lf", v);
    }
    return text;
  }
  return kTapNullText;
}

std::string TapExtendInfoWithGis(const std::string& extendInfo, int32_t gisType, const std::string& gisId) {
  std::unique_ptr<cJSON, TapJsonDeleter> root(cJSON_ParseWithLength(extendInfo.data(), extendInfo.size()));
  if (!root || !cJSON_IsObject(root.get())) root.reset(cJSON_CreateObject());
  if (!root) return extendInfo;
  // cJSON's add functions append without looking for a member of the same name, so the old members
  // go first. Otherwise the object would hold two "gis_type" entries and a lookup would find the
  // old one.
  cJSON_DeleteItemFromObjectCaseSensitive(root.get(), "gis_type");
  cJSON_DeleteItemFromObjectCaseSensitive(root.get(), "gis_id");
  cJSON_AddNumberToObject(root.get(), "gis_type", gisType);
  cJSON_AddStringToObject(root.get(), "gis_id", gisId.c_str());
  std::unique_ptr<char, decltype(&cJSON_free)> printed(cJSON_PrintUnformatted(root.get()), &cJSON_free);
  // When printing fails the caller gets its input back unchanged, without the two GIS members.
  return printed ? std::string(printed.get()) : extendInfo;
}

std::string TapNameUtf8(const char16_t* text, size_t units) {
  if (text == nullptr || units == 0) return std::string();
  // The copy supplies the terminator the converter relies on, as the source may use all of its
  // units and have none.
  std::u16string copy(text, units);
  char buffer[kTapNameUtf8Bytes];
  const int written = qtk::Utf16ToUtf8(copy.c_str(), buffer, static_cast<int>(sizeof buffer));
  if (written <= 0) return std::string();
  return std::string(buffer, static_cast<size_t>(written));
}

// The order of the calls is the message format. Counting from 0, the id is at 3, the name at 4 and
// the info at 11, where sendPoiMessage reads them back; a value inserted earlier must move those
// indexes and raise kTapPoiMessageCount.
qtk::shared_ptr<vitrel::Variants> BuildTapPoiMessage(float x, float y, const MapPoi& poi, const std::string& events,
                                                     int32_t userData, int32_t engineId, float heightScale) {
  auto* list = new vitrel::Variants();
  TapAddInt(list, userData);
  TapAddFloat(list, x);
  TapAddFloat(list, y);
  // Non-empty events replace both texts with no fallback to the POI: a document with "name" but no
  // "poiid" sends "null" as the id.
  if (!events.empty()) {
    TapAddText(list, TapEventMemberText(events, "poiid"));
    TapAddText(list, TapEventMemberText(events, "name"));
  } else {
    TapAddText(list, poi.poiId);
    TapAddText(list, TapNameUtf8(poi.name, poi.nameLength));
  }
  TapAddInt(list, poi.labelCode);
  TapAddInt(list, poi.poiType);
  TapAddInt(list, poi.subType);
  TapAddInt(list, poi.mapx);
  TapAddInt(list, poi.mapy);
  // The height is scaled in double and truncated toward zero: mapz 7 at scale 0.5 gives 3, and -7
  // gives -3.
  TapAddInt(list, TapTruncate(static_cast<double>(poi.mapz) * static_cast<double>(heightScale)));
  const bool infoTextType = poi.poiType >= kTapInfoTextTypeFirst && poi.poiType <= kTapInfoTextTypeLast;
  TapAddText(list, infoTextType ? poi.infoText : poi.info);
  TapAddInt(list, poi.winx);
  TapAddInt(list, poi.winy);
  TapAddInt(list, poi.iconXMin);
  TapAddInt(list, poi.iconYMin);
  TapAddInt(list, poi.iconXMax);
  TapAddInt(list, poi.iconYMax);
  TapAddBool(list, poi.isFocus != 0);
  TapAddInt(list, engineId);
  TapAddInt(list, poi.mainKey);
  TapAddInt(list, poi.subKey);
  TapAddText(list, poi.gisId);
  TapAddInt(list, poi.gisType);
  return vitrel::Variants::MakeShared(list);
}

// Index 3 is the engine id here but the POI id in a POI list; the kind passed to deliverTap, 4 or
// 24, tells the two apart.
qtk::shared_ptr<vitrel::Variants> BuildTapBlankMessage(float x, float y, int32_t userData, int32_t engineId) {
  auto* list = new vitrel::Variants();
  TapAddInt(list, userData);
  TapAddFloat(list, x);
  TapAddFloat(list, y);
  TapAddInt(list, engineId);
  return vitrel::Variants::MakeShared(list);
}

// Any other gesture maps to kTapNoticeNone, and the senders still call deliverTap with it.
TapNotice TapNoticeFor(int32_t gestureType) {
  if (gestureType == MapGestureTypeClick) return kTapNoticeClick;
  if (gestureType == MapGestureTypeLongPress) return kTapNoticeLongPress;
  return kTapNoticeNone;
}

// An empty id means there is no focus to end. The sink is told before clearFocus runs, because the
// call takes its type and id from the selection. With `clear` false the selection record stays as
// it was.
void MapTapMessenger::endGisFocus(bool clear) {
  if (!m_gis->gisPoiId.empty()) m_sink->setGisState(m_gis->gisPoiType, false, m_gis->gisPoiId);
  if (clear) m_gis->clearFocus();
}

void MapTapMessenger::runSmartEvents(MapPoi* poi, bool* cameraMoved, bool* isBlock) {
  *cameraMoved = false;
  *isBlock = false;
  if (poi == nullptr || poi->info.empty()) return;
  const SmartEventsResult events = ReadSmartEvents(poi->info, poi->isGisPoi(), m_sink->smartEventCamera());
  // Camera requests go out whether or not the events block the message.
  for (const MapAnimationData& request : events.requests) m_sink->addAnimation(request);
  *cameraMoved = events.cameraMoved;
  *isBlock = events.isBlock;
  if (!events.isBlock) return;
  MapGisSelection& gis = *m_gis;
  // The old focus must end before the new fields are written, or the sink would be told to unfocus
  // the new POI and the old one would stay focused.
  endGisFocus(true);
  gis.gisName = poi->gisName;
  gis.gisPoiId = poi->gisId;
  // No POI message was sent for this focus. While this stays 0, sendPoiMessage refuses
  // non-immersive POIs with isClickType set.
  gis.isSendMessage = 0;
  gis.gisPoiType = poi->gisType;
  gis.dataState = m_sink->mapState();
  gis.secondFlag = 0;
  gis.gisCameraMoved = 0;
  gis.gisMode = kMapGisModeFocused;
  gis.gisHighlightIds.clear();
  gis.gisText = m_sink->gisText();
  m_sink->gisPosition(gis.gisClickPosition);
  m_sink->setGisState(gis.gisPoiType, true, gis.gisPoiId);
}

// Returns true only when a POI list was delivered. A false result can still have side effects:
// exposures are committed for any non-null POI, and smart events may already have moved the camera
// or the focus.
bool MapTapMessenger::sendPoiMessage(float x, float y, MapPoi* poi, const std::string& events, int32_t userData,
                                     int32_t gestureType, bool lastSendResult) {
  if (poi == nullptr) {
    VELD_LOGI(kTapTag, "[this=%p]sendPoiMessage failed-1 NULL == pMapPois ", static_cast<void*>(this));
    return false;
  }
  m_sink->commitExposures();
  MapGisSelection& gis = *m_gis;
  const bool immersive = poi->poiType == kMapPoiTypeImmersive;
  // clickEnable drops to 0 once a GIS POI message goes out, so after that a POI with isClickType
  // set passes only with an event handler. Immersive POIs skip this test and the one on
  // isSendMessage.
  if (!immersive && poi->isClickType != 0 && gis.clickEnable == 0 && !gis.hasEventHandler) {
    VELD_LOGI(kTapTag, "[this=%p]sendPoiMessage failed-2 poiType:%d isClickType:%d m_bClickEnable:%d m_event:%d",
              static_cast<void*>(this), poi->poiType, poi->isClickType, gis.clickEnable, gis.hasEventHandler ? 1 : 0);
    return false;
  }
  bool cameraMoved = false;
  bool isBlock = false;
  runSmartEvents(poi, &cameraMoved, &isBlock);
  if (poi->isGisPoi()) gis.gisCameraMoved = cameraMoved ? 1 : 0;
  if (isBlock) {
    // A blocked tap has already moved the focus in runSmartEvents; with lastSendResult set, the
    // host is sent a blank message in place of the POI one.
    if (lastSendResult) sendBlankMessage(x, y, userData, gestureType);
    VELD_LOGI(kTapTag, "[this=%p]sendPoiMessage failed-3 isBlock=true", static_cast<void*>(this));
    return false;
  }
  // This test follows the smart events, so their animations are queued even when the message is
  // refused here.
  if (!immersive && poi->isClickType != 0 && gis.isSendMessage == 0) {
    VELD_LOGI(kTapTag, "[this=%p]sendPoiMessage failed-4 poiType:%d isClickType:%d m_bIsSendMessage:%d",
              static_cast<void*>(this), poi->poiType, poi->isClickType, gis.isSendMessage);
    return false;
  }
  const int32_t engineId = m_sink->engineId();
  qtk::shared_ptr<vitrel::Variants> list =
      BuildTapPoiMessage(x, y, *poi, events, userData, engineId, m_sink->heightScale());
  if (poi->gisType == kMapPoiGisTypePoi) {
    // A POI already drawn as focused keeps the name stored when its focus began.
    if (poi->styleState != kMapGisModeFocused) gis.gisName = poi->gisName;
    gis.gisPoiId = poi->gisId;
    gis.isSendMessage = 1;
    gis.clickEnable = 0;
    gis.secondFlag = 0;
    gis.gisPoiType = poi->gisType;
    gis.dataState = m_sink->mapState();
    gis.gisMode = kMapGisModeFocused;
    gis.gisHighlightIds.clear();
    // POIs with isClickType set leave the stored text and position alone.
    if (poi->isClickType == 0) {
      gis.gisText = m_sink->gisText();
      m_sink->gisPosition(gis.gisClickPosition);
    }
    gis.gisHighlightTable = std::unordered_set<std::string>(poi->gisHighlightIds.begin(), poi->gisHighlightIds.end());
    m_sink->setGisState(gis.gisPoiType, true, gis.gisPoiId);
  }
  // The log reads the texts from the list, so it shows what is sent, including an id or name taken
  // from `events`.
  const std::string id = list->Get(3) != nullptr ? list->Get(3)->ToString() : std::string();
  const std::string name = list->Get(4) != nullptr ? list->Get(4)->ToString() : std::string();
  const std::string info = list->Get(11) != nullptr ? list->Get(11)->ToString() : std::string();
  VELD_LOGI(
      kTapTag,
      "[this=%p]poi EMessageParamCount = %d, x = %f, y = %f, poiType = %d, poiSubType = %d, mapx = %d, mapy = %d, "
      "mapz = %d, info = %s, uEngineId = %d,poiid = %s, name = %s",
      static_cast<void*>(this), list->Count(), static_cast<double>(x), static_cast<double>(y), poi->poiType,
      poi->subType, poi->mapx, poi->mapy, poi->mapz, info.c_str(), engineId, id.c_str(), name.c_str());
  // A GIS POI is reported as a click even when the gesture was a long press.
  const TapNotice notice = poi->gisType == kMapPoiGisTypePoi ? kTapNoticeClick : TapNoticeFor(gestureType);
  m_sink->deliverTap(notice, kTapPoiMessageCount, list, poi, x, y);
  return true;
}

// Also serves blocked POI taps, so smartMapBlankTap runs for those too, after the list is
// delivered.
void MapTapMessenger::sendBlankMessage(float x, float y, int32_t userData, int32_t gestureType) {
  const int32_t engineId = m_sink->engineId();
  qtk::shared_ptr<vitrel::Variants> list = BuildTapBlankMessage(x, y, userData, engineId);
  VELD_LOGI(kTapTag, "[this=%p]blank EMessageParamCount = %d, userData = %d, x = %f, y = %f uEngineId = %u \n",
            static_cast<void*>(this), list->Count(), userData, static_cast<double>(x), static_cast<double>(y),
            static_cast<unsigned>(engineId));
  m_sink->deliverTap(TapNoticeFor(gestureType), kTapBlankMessageCount, list, nullptr, x, y);
  m_sink->smartMapBlankTap();
}

MapSelectResult* NewEmptySelectResult(const SelectPoiInfo& query, int32_t engineId) {
  auto* result = new MapSelectResult();
  result->requestId = query.requestId;
  result->engineId = engineId;
  result->winx = query.winx;
  result->winy = query.winy;
  return result;
}

MapSelectPoiResult* NewPoiSelectResult(const SelectPoiInfo& query, const MapPoi& poi, int32_t engineId) {
  auto* result = new MapSelectPoiResult();
  result->requestId = query.requestId;
  result->engineId = engineId;
  result->winx = poi.winx;
  result->winy = poi.winy;
  // A position of exactly (0, 0) counts as missing; a POI at (0, 5) keeps its own.
  if (result->winx == 0 && result->winy == 0) {
    result->winx = query.winx;
    result->winy = query.winy;
  }
  // The id keeps room for its terminator.
  const size_t idLength =
      poi.poiId.size() < size_t{kTapResultIdBytes - 1} ? poi.poiId.size() : size_t{kTapResultIdBytes - 1};
  // A 25-byte id keeps its first 19 bytes, with the terminator at index 19 and poiIdLength 19, so
  // the length always matches the stored text.
  memcpy(result->poiId, poi.poiId.data(), idLength);
  result->poiId[idLength] = '\0';
  result->poiIdLength = static_cast<int32_t>(idLength);
  result->nameLength = poi.nameLength;
  // Copies the full array whatever nameLength says, so both name arrays must keep the same size;
  // the last unit is then forced to a terminator.
  memcpy(result->name, poi.name, sizeof result->name);
  result->name[kMapPoiNameMaxUnits] = u'\0';
  result->labelCode = poi.labelCode;
  result->mapx = poi.mapx;
  result->mapy = poi.mapy;
  // The height is unscaled here, unlike in the POI message.
  result->mapz = poi.mapz;
  result->iconXMin = poi.iconXMin;
  result->iconXMax = poi.iconXMax;
  result->iconYMin = poi.iconYMin;
  result->iconYMax = poi.iconYMax;
  result->poiType = poi.poiType;
  result->subType = poi.subType;
  result->isFocus = poi.isFocus;
  // Always `info`, even for types 4 to 6, whose message carries infoText.
  result->extendInfo = poi.info;
  result->extendInfoLength = static_cast<int32_t>(poi.info.size());
  result->mainKey = poi.mainKey;
  result->subKey = poi.subKey;
  result->renderPriority = poi.renderPriority;
  result->featureCode = poi.featureCode;
  result->featureCodeLength = static_cast<int32_t>(poi.featureCode.size());
  VELD_LOGI(kTapTag, "[this=%p]poiType:%d map:%d %d %d poiid:%s poiidLen:%u name:%s nameLen:%u",
            static_cast<void*>(result), poi.poiType, poi.mapx, poi.mapy, poi.mapz, result->poiId,
            static_cast<unsigned>(result->poiIdLength), TapNameUtf8(poi.name, poi.nameLength).c_str(),
            static_cast<unsigned>(poi.nameLength));
  return result;
}

}  // namespace veld
