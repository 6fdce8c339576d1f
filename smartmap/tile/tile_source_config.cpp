/*
 * Turns a layer's JSON document into the fields of a TileSourceConfig, keeps the traffic values,
 * and writes the texts a tile request carries. ParserJsonBuffer checks and stores in a single
 * pass, so a refusal leaves the fields read before it in place and callers must go by the result.
 * SetTrafficState updates the state that BuildAppendParam prints as a JSON object.
 * AppendTileRequestQuery puts the query together: a head as made by SmartRequestHead, the escaped
 * texts, then the numeric tail.
 */
#include "smartmap/tile/tile_source_config.h"

#include <cjson/cJSON.h>
#include <stdio.h>

#include <memory>

#include "qtk/number_cast.h"
#include "qtk/strings.h"
#include "smartmap/smart_log.h"

namespace smartmap {

namespace {

// Frees the whole tree at once. The item pointers handed out by the helpers below are borrowed
// from it and must not outlive the root.
struct JsonDeleter {
  void operator()(cJSON* root) const { cJSON_Delete(root); }
};
using JsonTree = std::unique_ptr<cJSON, JsonDeleter>;

// The printed text comes from cJSON's own allocator, so it has to go back through cJSON_free and
// not through delete.
struct TextDeleter {
  void operator()(char* text) const { cJSON_free(text); }
};

// Member look-up ignores case; a member of another type reads as absent.
const cJSON* Number(const cJSON* object, const char* name) {
  // A missing member gives null, which cJSON_IsNumber answers with false, so callers need just one
  // null check for both cases.
  const cJSON* item = cJSON_GetObjectItem(object, name);
  return cJSON_IsNumber(item) ? item : nullptr;
}

const cJSON* NonEmptyArray(const cJSON* object, const char* name) {
  const cJSON* item = cJSON_GetObjectItem(object, name);
  return cJSON_IsArray(item) && cJSON_GetArraySize(item) > 0 ? item : nullptr;
}

// Coordinates go through single precision, as the service writes them; a
// value that rounds past the int32 range (INT32_MAX becomes 2^31) saturates.
int32_t ThroughFloat(const cJSON* number) { return qtk::SaturatingCast<int32_t>(static_cast<float>(number->valueint)); }

// All or nothing: a table of the wrong type or size returns before the clear, so the map keeps
// what it had. Otherwise the position in the array is the zoom and the element is the data level.
void ReadZoomTable(const cJSON* table, std::unordered_map<int32_t, int32_t>& out) {
  if (!cJSON_IsArray(table) || cJSON_GetArraySize(table) != kZoomTableEntries) return;
  out.clear();
  int32_t zoom = 0;
  for (const cJSON* level = table->child; level != nullptr; level = level->next, ++zoom) {
    // A non-number still takes its place as 0, so the entries after it keep their zooms.
    out[zoom] = cJSON_IsNumber(level) ? level->valueint : 0;
  }
}

// The numeric tail of a request query (a macro: the format is checked).
#define SMART_QUERY_TAIL "&pitch=%f&angle=%f&mode=%d&time=%d&state=%d&gpslon=%f&gpslat=%f&level=%f"

// Adds to the end of `out`, so callers can build a query piece by piece.
void AppendEscaped(const std::string& text, std::string& out) {
  qtk::UrlEscapeComponent(text.data(), static_cast<int>(text.size()), &out);
}

}  // namespace

// Returns true only when the whole document was taken. Absent optional members leave their fields
// untouched, so a config that is parsed into twice can keep values from the first document.
bool TileSourceConfig::ParserJsonBuffer(const uint8_t* buffer, int32_t length) {
  if (buffer == nullptr || length < 1) return false;
  // Only the length of the host's document is logged, never its text.
  SMART_LOGI("[this=%p]cJSON_Parse Start length = %d", static_cast<void*>(this), length);
  JsonTree root(cJSON_ParseWithLength(reinterpret_cast<const char*>(buffer), static_cast<size_t>(length)));
  if (!root || !cJSON_IsObject(root.get())) {
    SMART_LOGI("[this=%p]cJSON_Parse failed length = %d", static_cast<void*>(this), length);
    return false;
  }
  const cJSON* id = Number(root.get(), "id");
  if (id == nullptr) {
    SMART_LOGI("[this=%p]cJSON_GetObjectItem failed layerId length = %d", static_cast<void*>(this), length);
    return false;
  }
  // Stored before the check on refused ids, so the field holds the new id even when the document
  // is turned down.
  layerId = id->valueint;
  if (layerId == kTrafficLayerId || layerId == kTrafficEventLayerId) {
    SMART_LOGI("[this=%p]cJSON_Parse failed layerId = %d", static_cast<void*>(this), layerId);
    return false;
  }
  const cJSON* minZoomItem = Number(root.get(), "minzoom");
  const cJSON* maxZoomItem = Number(root.get(), "maxzoom");
  const cJSON* urlItem = cJSON_GetObjectItem(root.get(), "url");
  const cJSON* boundsItem = cJSON_GetObjectItem(root.get(), "bounds");
  const cJSON* subLayers = cJSON_GetObjectItem(root.get(), "sublyr");
  // For url, bounds and sublyr this asks only whether they are present; their types and sizes are
  // checked further down. The zooms have already been checked as numbers.
  if (minZoomItem == nullptr || maxZoomItem == nullptr || urlItem == nullptr || boundsItem == nullptr ||
      subLayers == nullptr) {
    SMART_LOGI("[this=%p]cJSON_GetObjectItem failed length = %d", static_cast<void*>(this), length);
    return false;
  }
  if (const cJSON* show = Number(root.get(), "showtype")) {
    showType = show->valueint;
    if (showType == kTileShowTypeFilterBasePoi) {
      SMART_LOGI(
          "[this=%p]m_showtype = TILESHOWTYPE_FILTER_BMD_POI: layer POIs sharing a base-map POI id are "
          "filtered out",
          static_cast<void*>(this));
    }
  }
  minZoom = minZoomItem->valueint;
  maxZoom = maxZoomItem->valueint;
  if (const cJSON* period = Number(root.get(), "update_period")) {
    // Zero and negative periods are ignored and the earlier value stays.
    if (period->valueint > 0) updatePeriod = period->valueint;
  }
  if (!cJSON_IsString(urlItem) || urlItem->valuestring == nullptr) {
    SMART_LOGI("[this=%p]cJSON_Parse failed url = NULL", static_cast<void*>(this));
    return false;
  }
  const std::string urlText = urlItem->valuestring;
  // The limit itself is allowed: 512 characters pass, 513 do not. The check comes before the
  // assignment, so a refused url does not replace the stored one.
  if (urlText.size() > kTileUrlMaxChars) {
    SMART_LOGI("[this=%p]url longer than %zu failed, length = %zu", static_cast<void*>(this), kTileUrlMaxChars,
               urlText.size());
    return false;
  }
  url = urlText;
  const cJSON* common = cJSON_GetObjectItem(root.get(), "commonparams");
  if (cJSON_IsString(common) && common->valuestring != nullptr && common->valuestring[0] != '\0') {
    commonParams = common->valuestring;
  }
  const cJSON* boundList = NonEmptyArray(root.get(), "bounds");
  const cJSON* subLayerList = NonEmptyArray(root.get(), "sublyr");
  // Catches what the check for presence let through, such as "bounds":[] or a sublyr that is no
  // array. Past this point both lists have at least one element.
  if (boundList == nullptr || subLayerList == nullptr) {
    SMART_LOGI("[this=%p]cJSON_GetArraySize nSublysCount = %d nBountsCount = %d  failed ", static_cast<void*>(this),
               cJSON_IsArray(subLayers) ? cJSON_GetArraySize(subLayers) : 0,
               cJSON_IsArray(boundsItem) ? cJSON_GetArraySize(boundsItem) : 0);
    return false;
  }
  const cJSON* first = cJSON_GetArrayItem(subLayerList, 0);
  const cJSON* sid = Number(first, "sid");
  const cJSON* type = Number(first, "type");
  // Both are needed before either is stored, so sid and type always come from the same sublayer.
  if (sid == nullptr || type == nullptr) {
    SMART_LOGI("[this=%p]cJSON_GetObjectItem pSid = %p pType = %p  failed length = %d ", static_cast<void*>(this),
               static_cast<const void*>(sid), static_cast<const void*>(type), length);
    return false;
  }
  subLayerId = sid->valueint;
  layerType = type->valueint;
  ReadZoomTable(cJSON_GetObjectItem(first, "zoom_to_datalevel"), zoomToDataLevel);
  // Only a number counts: 0 switches preloading off and other numbers switch it on, while a JSON
  // true or false reads as absent and changes nothing.
  if (const cJSON* preload = Number(first, "enable_preload")) enablePreload = preload->valueint != 0;
  if (const cJSON* preloadMin = Number(first, "preload_minzoom")) preloadMinZoom = preloadMin->valueint;

  std::vector<TileBound> made;
  made.reserve(static_cast<size_t>(cJSON_GetArraySize(boundList)));
  // Follows the sibling links, since cJSON_GetArrayItem would walk from the start of the list for
  // each index.
  for (const cJSON* element = boundList->child; element != nullptr; element = element->next) {
    const cJSON* x1 = Number(element, "x1");
    const cJSON* y1 = Number(element, "y1");
    const cJSON* x2 = Number(element, "x2");
    const cJSON* y2 = Number(element, "y2");
    if (x1 == nullptr || y1 == nullptr || x2 == nullptr || y2 == nullptr) {
      // The bounds read so far replace the old ones even on failure: if the third of three lacks a
      // corner, two remain and the result is false.
      bounds = std::move(made);
      SMART_LOGI("[this=%p]cJSON_GetArrayItem bound failed length = %d", static_cast<void*>(this), length);
      return false;
    }
    TileBound bound;
    // Corners are stored as given, without sorting, so x1 may be greater than x2.
    bound.x1 = ThroughFloat(x1);
    bound.y2 = ThroughFloat(y2);
    bound.x2 = ThroughFloat(x2);
    bound.y1 = ThroughFloat(y1);
    made.push_back(bound);
  }
  bounds = std::move(made);
  return true;
}

bool TrafficState::SetTrafficState(int8_t point, int8_t type, int8_t tmcValue, bool useTmc) {
  // Has to be worked out before the assignments below overwrite the values it compares with.
  bool changed = point != trafficPoint || type != trafficType;
  trafficPoint = point;
  trafficType = type;
  // In other cases the offered tmc is dropped and has no say in the result: type 2 with tmc 5
  // keeps the old tmc.
  if (type == 1 && useTmc) {
    changed = changed || tmcValue != tmc;
    tmc = tmcValue;
  }
  return changed;
}

std::string BuildAppendParam(const TrafficState& state, const std::string& baseJson) {
  JsonTree root;
  if (baseJson.empty()) {
    root.reset(cJSON_CreateObject());
  } else {
    root.reset(cJSON_ParseWithLength(baseJson.data(), baseJson.size()));
    // The members below can only be added to an object; an array or a bare value is treated like
    // text that failed to parse.
    if (root && !cJSON_IsObject(root.get())) root.reset();
  }
  if (!root) return std::string();
  // The traffic members go behind those of the base, so {"scene":"x"} keeps scene in front.
  cJSON_AddNumberToObject(root.get(), "traffic_point", state.trafficPoint);
  cJSON_AddNumberToObject(root.get(), "traffic_type", state.trafficType);
  cJSON_AddNumberToObject(root.get(), "tmc", state.tmc);
  if (!state.focusPoiId.empty()) cJSON_AddStringToObject(root.get(), "focus_poiId", state.focusPoiId.c_str());
  std::unique_ptr<char, TextDeleter> printed(cJSON_PrintUnformatted(root.get()));
  if (!printed) return std::string();
  std::string text = printed.get();
  // The unformatted text ends in the closing brace, so size - 1 is the place just before it. The
  // extra text goes in as it stands and must bring its comma: {"tmc":1} with ,"k":1 becomes
  // {"tmc":1,"k":1}.
  if (!state.extra.empty() && !text.empty()) text.insert(text.size() - 1, state.extra);
  return text;
}

// Escapes the grade here, once, so the result can go into a query unchanged.
std::string SmartRequestHead(const std::string& deviceGrade) {
  std::string head = kSmartRequestHead;
  head += "&devicegrade=";
  AppendEscaped(deviceGrade, head);
  return head;
}

void AppendTileRequestQuery(const TileRequestValues& values, std::string& out) {
  // Big enough for both integer pieces: the first has 27 fixed characters plus two ints of at most
  // 11 each, 50 with the terminator. Texts of unknown length are appended apart and never pass
  // through it.
  char number[64];
  // Copied without escaping, so the head must already be in query form.
  out += values.head;
  snprintf(number, sizeof number, "&lyrtype=%d&id=%d&commonparams=", values.layerType, values.subLayerId);
  out += number;
  AppendEscaped(values.commonParams, out);
  out += "&append_param=";
  AppendEscaped(values.appendParam, out);
  // Only the exact text "en" gives autoen=1; "zh", "EN" or an empty language give 0.
  snprintf(number, sizeof number, "&autoen=%d&smbversion=%d&styleversion=", values.language == "en" ? 1 : 0,
           kSmartTileFormatVersion);
  out += number;
  AppendEscaped(values.styleVersion, out);
  // Sized by a first pass: floats of any magnitude are written whole.
  const int needed =
      snprintf(nullptr, 0, SMART_QUERY_TAIL, static_cast<double>(values.pitch), static_cast<double>(values.angle),
               values.mode, values.time, values.state, values.gpsLon, values.gpsLat, static_cast<double>(values.level));
  // snprintf reports an error as a negative count; the query then ends after the style version,
  // without the tail.
  if (needed <= 0) return;
  // One byte more than the text, because snprintf also writes a terminator; the resize below takes
  // it off again so that it does not end up in the query. The arguments must match those of the
  // first pass, or the size would be wrong.
  std::string tail(static_cast<size_t>(needed) + 1, '\0');
  snprintf(&tail[0], tail.size(), SMART_QUERY_TAIL, static_cast<double>(values.pitch),
           static_cast<double>(values.angle), values.mode, values.time, values.state, values.gpsLon, values.gpsLat,
           static_cast<double>(values.level));
  tail.resize(static_cast<size_t>(needed));
  out += tail;
}

}  // namespace smartmap
