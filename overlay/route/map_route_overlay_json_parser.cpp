/*
 * Reads a route from JSON text into flat arrays of points, distances, status pairs, packed road
 * names and colours. ParseRoute clears the parser and hands over to ParseDocument, which checks
 * the text, builds the cJSON tree and runs the section readers in a fixed order, points first
 * because the others compare their counts or indices with them. A damaged value refuses the whole
 * route, while an absent optional section is passed over. Speeds become colours through
 * gaussianFilter, speedBandColor and colorGradient in turn, and replace any colours read before
 * them.
 */
#include "overlay/route/map_route_overlay_json_parser.h"

#include <cjson/cJSON.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>

#include "overlay/route/json_parse_arena.h"
#include "overlay/route/route_data_check.h"
#include "overlay/route/route_parser_support.h"
#include "qtk/json_text.h"

namespace veld {

using namespace route_data;

namespace {

// With this text in "coordinateTypes" the point fields are world integers; with another text, or
// none, they are decimal degrees.
constexpr char kP20Coordinates[] = "p20";
constexpr size_t kPointFields = 2;
constexpr size_t kStatusMinFields = 2;
constexpr size_t kStatusMaxFields = 4;
constexpr int kRoadIntegers = 4;
constexpr int kBandItems = 3;
// Routes with fewer points get no colours from the document at all.
constexpr size_t kMinColorPoints = 2;
constexpr int kHexBase = 16;
constexpr size_t kColorHexDigitsMax = 8;
constexpr int kColorChannels = 4;
constexpr int kChannelBits = 8;
constexpr float kChannelMax = 255.0f;
// Both int32 limits are exact as doubles, so comparing against them loses nothing.
constexpr double kInt32Lowest = -2147483648.0;
constexpr double kInt32Highest = 2147483647.0;

// Lets a unique_ptr own the cJSON tree, so each early return in ParseDocument frees it.
struct JsonDeleter {
  void operator()(cJSON* json) const { cJSON_Delete(json); }
};

// The comma-separated fields of a text, without copying: the start of each
// field (a field ends at the next comma or the text's end).
struct Fields {
  // Above the largest count a caller accepts (kStatusMaxFields), so the start of every field that
  // gets read is stored.
  static constexpr size_t kMax = 8;
  const char* start[kMax] = {};
  size_t count = 0;  // every field, also those past kMax
};

// Empty fields count too: "1,,2" has three fields and an empty text has one. The starts point into
// `text`, which must outlive the result.
Fields SplitFields(const char* text) {
  Fields f;
  f.start[f.count++] = text;
  for (const char* p = strchr(text, ','); p != nullptr; p = strchr(p + 1, ',')) {
    if (f.count < Fields::kMax) f.start[f.count] = p + 1;
    ++f.count;
  }
  return f;
}

// The end of field `i` of `f` (the comma after it or the text's end).
const char* FieldEnd(const Fields& f, size_t i) {
  // The next field starts one past the comma, so stepping back one gives the end: in "12,345"
  // field 1 starts at offset 3 and field 0 ends at 2. Where no next start is stored, the comma is
  // searched for. `i` must be below both f.count and kMax.
  if (i + 1 < f.count && i + 1 < Fields::kMax) return f.start[i + 1] - 1;
  const char* comma = strchr(f.start[i], ',');
  return comma != nullptr ? comma : f.start[i] + strlen(f.start[i]);
}

// An integer field held to the int32 range.
bool ReadInt32Field(const Fields& f, size_t i, int32_t* out) {
  int64_t value = 0;
  // Parsed in 64 bits first, so that 2147483648 is seen as out of range and refused instead of
  // wrapping. On failure `out` is left alone.
  if (!ReadIntegerField(f.start[i], FieldEnd(f, i), &value) || value < INT32_MIN || value > INT32_MAX) return false;
  *out = static_cast<int32_t>(value);
  return true;
}

// A colour text: an optional "0x" and one to eight hexadecimal digits,
// nothing else.
bool ReadColorText(const char* text, uint32_t* out) {
  if (text == nullptr) return false;
  const char* digits = text;
  if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits += 2;
  const size_t length = strlen(digits);
  // strtoul alone would also take blanks, a sign or trailing characters; the span test keeps them
  // out, and eight digits keep the value within 32 bits. A bare "0x" has length 0 and fails.
  // "FF0000" gives 0x00FF0000, with no alpha filled in.
  if (length == 0 || length > kColorHexDigitsMax || strspn(digits, "0123456789abcdefABCDEF") != length) return false;
  *out = static_cast<uint32_t>(strtoul(digits, nullptr, kHexBase));
  return true;
}

// A JSON number inside [lowest, highest]; with `whole`, one without a
// fraction. The value is truncated toward zero.
bool ReadNumberIn(const cJSON* item, double lowest, double highest, bool whole, int32_t* out) {
  if (!cJSON_IsNumber(item)) return false;
  const double value = item->valuedouble;
  // Written as a negated "inside" test so that a NaN, which fails every comparison, is refused
  // too.
  if (!(value >= lowest && value <= highest)) return false;
  // 12.7 is refused where a whole number is asked for, and read as 12 elsewhere.
  if (whole && trunc(value) != value) return false;
  *out = SaturateToInt32(value);
  return true;
}

bool IsText(const cJSON* item) { return cJSON_IsString(item) && item->valuestring != nullptr; }

}  // namespace

// Resetting m_updateType matters: ParseDocument leaves it alone when the document has no
// "updateType", so the 0 set here is what then counts.
void CMapRouteOverLayJsonParser::Clear() {
  m_updateType = 0;
  m_p20 = false;
  m_vGeoXs.clear();
  m_vGeoYs.clear();
  m_dists.clear();
  m_flags.clear();
  m_states.clear();
  m_lineStateNum = 0;
  m_roadNameNum = 0;
  m_roadNames.clear();
  m_hasColors = false;
  m_colors.clear();
}

// Gives one colour per point and takes the size from m_vGeoXs, so the points must have been read
// before.
void CMapRouteOverLayJsonParser::FillColors(uint32_t color) {
  m_colors.assign(m_vGeoXs.size(), static_cast<int32_t>(color));
  m_hasColors = true;
}

// Looks up an optional member. True with a null `out` means absent, so callers test the pointer
// before use; false means present with the wrong type, with the refusal set. A JSON null is a
// present value and is refused.
bool CMapRouteOverLayJsonParser::Member(const cJSON* parent, const char* key, int (*isType)(const cJSON*),
                                        const char* type, const cJSON** out) {
  *out = cJSON_GetObjectItemCaseSensitive(parent, key);
  if (*out == nullptr || isType(*out)) return true;
  m_refusal.Set("\"%s\" is not %s", key, type);
  return false;
}

// Clears before reading and again after a failure, so a refused document leaves no partly filled
// arrays behind; the reason is logged in this one place.
bool CMapRouteOverLayJsonParser::ParseRoute(const uint8_t* pBufData, uint32_t bufDataSize, float start2DDist, float) {
  Clear();
  m_refusal = RouteFault();
  const bool parsed = ParseDocument(pBufData, bufDataSize, start2DDist);
  if (!parsed) {
    LogRefusal(this, m_refusal);
    Clear();
  }
  return parsed;
}

bool CMapRouteOverLayJsonParser::ParseDocument(const uint8_t* pBufData, uint32_t bufDataSize, float start2DDist) {
  // The text must be JSON as it stands: one value and nothing after it but
  // blanks (and a C text's terminating NUL), no key twice in an object.
  std::string reason;
  qtk::JsonTextRules rules;
  rules.terminatorAllowed = true;
  if (pBufData == nullptr || !qtk::CheckJsonText(pBufData, bufDataSize, rules, &reason)) {
    ROUTE_LOGI("[this=%p]error Json Data Parse Failure.\n", static_cast<void*>(this));
    m_refusal.Set("no JSON document (%s)", pBufData == nullptr ? "none given" : reason.c_str());
    return false;
  }
  // The tree is made in the thread's arena; the scope ends with the
  // parse, so that nothing the walk below calls (the logger) takes from
  // it. Freeing the tree gives the arena back for the next document.
  std::unique_ptr<cJSON, JsonDeleter> root;
  {
    const JsonArenaScope arena(bufDataSize);
    root.reset(ParseJsonText(pBufData, bufDataSize));
  }
  if (!root) {
    ROUTE_LOGI("[this=%p]error Json Data Parse Failure.\n", static_cast<void*>(this));
    m_refusal.Set("no JSON document");
    return false;
  }
  const cJSON* data = cJSON_GetObjectItemCaseSensitive(root.get(), "data");
  if (!cJSON_IsObject(data)) {
    ROUTE_LOGI("[this=%p]error The Field of [data] is no exist or type error.\n", static_cast<void*>(this));
    m_refusal.Set("\"data\" is missing or not an object");
    return false;
  }
  const cJSON* version = nullptr;
  const cJSON* updateType = nullptr;
  if (!Member(root.get(), "versionCode", cJSON_IsNumber, "a number", &version) ||
      !Member(root.get(), "updateType", cJSON_IsNumber, "a number", &updateType)) {
    return false;
  }
  int32_t versionCode = 0;
  if (version != nullptr && !ReadNumberIn(version, 0.0, kVersionCodeHighest, true, &versionCode)) {
    m_refusal.Set("\"versionCode\" %g is not a whole number from 0 to %.0f", version->valuedouble, kVersionCodeHighest);
    return false;
  }
  // Read before the points, because the update type decides whether the first distance is
  // start2DDist or 0.
  if (updateType != nullptr && !ReadNumberIn(updateType, kUpdateTypeNew, kUpdateTypeReplace, true, &m_updateType)) {
    m_refusal.Set("\"updateType\" %g is not a whole number from %d to %d", updateType->valuedouble, kUpdateTypeNew,
                  kUpdateTypeReplace);
    return false;
  }
  const cJSON* coordinates = nullptr;
  if (!Member(data, "coordinateTypes", cJSON_IsString, "a string", &coordinates)) return false;
  if (IsText(coordinates)) {
    ROUTE_LOGI("[this=%p]Coordinate Type : %s.\n", static_cast<void*>(this), coordinates->valuestring);
    m_p20 = strcmp(coordinates->valuestring, kP20Coordinates) == 0;
  }
  // The order is part of the result. The later readers need the number of points, and speeds come
  // after "point2dColors" so that, when both are given, the speed colours overwrite the others.
  if (!ParseRoute2D(data, m_updateType == kUpdateTypeContinue ? start2DDist : 0.0f) || !ParseRouteStatus(data) ||
      !ParseRoadNames(data) || !ParseRoute2DColors(data) || !ParseRouteSpeeds(data)) {
    return false;
  }
  // The checks of every route form.
  return CheckRouteContents(*this, &m_refusal);
}

// Each point is one text of two fields, "x,y" or "lon,lat". The first point that fails a check
// refuses the route.
bool CMapRouteOverLayJsonParser::ParseRoute2D(const cJSON* data, float startDist) {
  const cJSON* points = cJSON_GetObjectItemCaseSensitive(data, "point2ds");
  if (!cJSON_IsArray(points)) {
    ROUTE_LOGI("[this=%p]error The Field of [data/point2ds] is no exist or type error.\n", static_cast<void*>(this));
    m_refusal.Set("\"point2ds\" is missing or not an array");
    return false;
  }
  if (points->child == nullptr) {
    ROUTE_LOGI("[this=%p]error The Field of [data/point2ds] count is < 1.\n", static_cast<void*>(this));
    m_refusal.Set("\"point2ds\" holds no point");
    return false;
  }
  double lastX = 0.0;
  double lastY = 0.0;
  const cJSON* item = nullptr;
  cJSON_ArrayForEach(item, points) {
    const int32_t pointIndex = static_cast<int32_t>(m_vGeoXs.size());
    if (!IsText(item)) {
      m_refusal.Set("point %d is not a string", pointIndex);
      return false;
    }
    const Fields fields = SplitFields(item->valuestring);
    // The count includes fields past those stored, so "1,2,3" is refused rather than read as its
    // first two fields.
    if (fields.count != kPointFields) {
      m_refusal.Set("point %d has %d fields, not %d", pointIndex, static_cast<int32_t>(fields.count),
                    static_cast<int32_t>(kPointFields));
      return false;
    }
    // Both fields whole numbers inside the world, else the route is
    // refused: a damaged coordinate never becomes a point elsewhere.
    const char* firstEnd = FieldEnd(fields, 0);
    const char* secondEnd = FieldEnd(fields, 1);
    double x = 0.0;
    double y = 0.0;
    if (m_p20) {
      int64_t ix = 0;
      int64_t iy = 0;
      if (!ReadIntegerField(fields.start[0], firstEnd, &ix) || !ReadIntegerField(fields.start[1], secondEnd, &iy)) {
        m_refusal.Set("point %d is not two integers", pointIndex);
        return false;
      }
      if (!WorldPointInWorld(static_cast<double>(ix), static_cast<double>(iy))) {
        m_refusal.Set("point %d outside the world", pointIndex);
        return false;
      }
      x = static_cast<double>(ix);
      y = static_cast<double>(iy);
    } else {
      double lon = 0.0;
      double lat = 0.0;
      if (!ReadDecimalField(fields.start[0], firstEnd, &lon) || !ReadDecimalField(fields.start[1], secondEnd, &lat)) {
        m_refusal.Set("point %d is not two decimal numbers", pointIndex);
        return false;
      }
      if (!DegreesInWorld(lon, lat)) {
        m_refusal.Set("point %d outside the world", pointIndex);
        return false;
      }
      LonLatToWorld(lon, lat, x, y);
    }
    float dist = startDist;
    // Distances add up between the coordinates before their conversion to integers, which is why
    // lastX and lastY are kept beside the stored arrays. From a start of 50, steps of (6,8) and
    // (0,12) give 50, 60 and 72.
    if (!m_dists.empty()) {
      const double dx = x - lastX;
      const double dy = y - lastY;
      dist = static_cast<float>(m_dists.back() + sqrt(dx * dx + dy * dy));
    }
    m_vGeoXs.push_back(TruncateCoordinate(x));
    m_vGeoYs.push_back(TruncateCoordinate(y));
    m_dists.push_back(dist);
    lastX = x;
    lastY = y;
  }
  // The document carries no flags, so all points get the same one and the flag count equals the
  // point count.
  m_flags.assign(m_vGeoXs.size(), kJsonPointFlag);
  return true;
}

// The section is optional: absent or empty, it leaves no statuses and the route is still accepted.
// Once it has items, one bad record refuses the route.
bool CMapRouteOverLayJsonParser::ParseRouteStatus(const cJSON* data) {
  const cJSON* statuses = nullptr;
  if (!Member(data, "trafficStatus", cJSON_IsArray, "an array", &statuses)) return false;
  if (statuses == nullptr) {
    ROUTE_LOGI("[this=%p]error The field of [data/trafficStatus] is no exist or type error.\n",
               static_cast<void*>(this));
    return true;
  }
  if (statuses->child == nullptr) {
    ROUTE_LOGI("[this=%p]error The field of [data/trafficStatus] istatusSize < 2.\n", static_cast<void*>(this));
    return true;
  }
  std::vector<int32_t> records;
  const cJSON* item = nullptr;
  int32_t line = 0;
  cJSON_ArrayForEach(item, statuses) {
    // The status, the 2D index and up to two more integers that are not
    // used; every field an integer.
    const Fields fields = IsText(item) ? SplitFields(item->valuestring) : Fields();
    bool sound = IsText(item) && fields.count >= kStatusMinFields && fields.count <= kStatusMaxFields;
    int32_t values[kStatusMaxFields] = {};
    // Unused extra fields must be integers as well: "1,0,5,9" is kept as the pair (1, 0), while
    // "1,0,x" refuses the route.
    for (size_t f = 0; sound && f < fields.count; ++f) sound = ReadInt32Field(fields, f, &values[f]);
    if (!sound) {
      m_refusal.Set("status record %d is not a string of %d to %d integers", line,
                    static_cast<int32_t>(kStatusMinFields), static_cast<int32_t>(kStatusMaxFields));
      return false;
    }
    records.push_back(values[0]);
    records.push_back(values[1]);
    ++line;
  }
  const size_t count = records.size() / kNarrowStatusInts;
  const int32_t pointNum = GetPt2DNum();
  // There is at least one record here, since an empty array returned above.
  const int32_t first = records[1];
  // Records past the points or out of point order refuse the route, as in
  // every form.
  if (first < 0 || first >= pointNum) {
    ROUTE_LOGI("[this=%p]error trafficStatus data error. curIndex = %d, point2DSize = %d.\n", static_cast<void*>(this),
               first, pointNum);
  }
  // This loop and the test before it only log; the decision is made by CheckStatusRecords below.
  for (size_t i = 0; i + 1 < count; ++i) {
    const int32_t current = records[i * kNarrowStatusInts + 1];
    const int32_t next = records[(i + 1) * kNarrowStatusInts + 1];
    if (next < current || next >= pointNum) {
      ROUTE_LOGI("[this=%p]error trafficStatus data error. curIndex = %d, nextIndex = %d, point2DSize = %d.\n",
                 static_cast<void*>(this), current, next, pointNum);
      break;
    }
  }
  if (!CheckStatusRecords(records.data(), kNarrowStatusInts, static_cast<int32_t>(count), pointNum, &m_refusal)) {
    return false;
  }
  // Moved into the parser after the check, so a refused list never reaches m_states.
  m_states = std::move(records);
  m_lineStateNum = static_cast<int32_t>(count);
  return true;
}

// Packs each road's name and four integers into m_roadNames. A malformed road refuses the route,
// but a well-formed one that AppendRoadNameEntry does not write is only logged and skipped.
bool CMapRouteOverLayJsonParser::ParseRoadNames(const cJSON* data) {
  const cJSON* roads = nullptr;
  if (!Member(data, "roadNames", cJSON_IsArray, "an array", &roads)) return false;
  if (roads == nullptr || roads->child == nullptr) {
    ROUTE_LOGI("[this=%p]error The field of [data/roadNames] is no exist or type error.\n", static_cast<void*>(this));
    return true;
  }
  const cJSON* road = nullptr;
  int32_t index = 0;
  cJSON_ArrayForEach(road, roads) {
    // A road is its name and four integers, exactly.
    const cJSON* name = cJSON_GetArrayItem(road, 0);
    // The array test comes first and guards the rest: the integers are looked up only for a road
    // of exactly five items that starts with a text.
    bool wellFormed = cJSON_IsArray(road) && cJSON_GetArraySize(road) == 1 + kRoadIntegers && IsText(name);
    int32_t tail[kRoadIntegers] = {};
    for (int i = 0; wellFormed && i < kRoadIntegers; ++i) {
      wellFormed = ReadNumberIn(cJSON_GetArrayItem(road, 1 + i), kInt32Lowest, kInt32Highest, true, &tail[i]);
    }
    if (!wellFormed) {
      ROUTE_LOGI("[this=%p]error road %d is not a name and %d integers.", static_cast<void*>(this), index,
                 kRoadIntegers);
      m_refusal.Set("road %d is not a name and %d integers", index, kRoadIntegers);
      return false;
    }
    if (!AppendRoadNameEntry(m_roadNames, name->valuestring, tail, kRoadIntegers)) {
      ROUTE_LOGE("[this=%p]roadname size[%d] error.", static_cast<void*>(this),
                 static_cast<int32_t>(strlen(name->valuestring)));
    } else {
      // Counts written entries only, to match the blob; `index` counts all roads, so a message
      // names the position in the document.
      ++m_roadNameNum;
    }
    ++index;
  }
  return true;
}

// All colour texts are read before any count is compared, so a malformed one refuses the route
// even where the colours would not be used.
bool CMapRouteOverLayJsonParser::ParseRoute2DColors(const cJSON* data) {
  const cJSON* colors = nullptr;
  if (!Member(data, "point2dColors", cJSON_IsArray, "an array", &colors)) return false;
  if (colors == nullptr) return true;
  std::vector<int32_t> values;
  const cJSON* item = nullptr;
  cJSON_ArrayForEach(item, colors) {
    uint32_t color = 0;
    if (!IsText(item) || !ReadColorText(item->valuestring, &color)) {
      m_refusal.Set("colour %d is not a hexadecimal ARGB text", static_cast<int32_t>(values.size()));
      return false;
    }
    values.push_back(static_cast<int32_t>(color));
  }
  const size_t pointNum = m_vGeoXs.size();
  if (pointNum < kMinColorPoints) {
    ROUTE_LOGI("[this=%p]error The Field of [data/point2dColors] is no exist point.\n", static_cast<void*>(this));
    return true;
  }
  // A wrong number of colours does not refuse the route: five points with four colours, or with an
  // empty array, get kDefaultRouteColor throughout.
  if (values.size() != pointNum) {
    ROUTE_LOGI("[this=%p]error The Field of [data/point2dColors] is not equal. colorCount:%d pointCount:%d\n",
               static_cast<void*>(this), static_cast<int32_t>(values.size()), static_cast<int32_t>(pointNum));
    FillColors(kDefaultRouteColor);
    return true;
  }
  m_colors = std::move(values);
  m_hasColors = true;
  return true;
}

// Reads the speed bands, each running from minSpeed up to but not including maxSpeed. Absent or
// empty, `bands` stays empty and the caller falls back on its defaults.
bool CMapRouteOverLayJsonParser::ParseDriverConfig(const cJSON* data, std::vector<speedColorParam>& bands) {
  bands.clear();
  const cJSON* driver = nullptr;
  if (!Member(data, "driver", cJSON_IsArray, "an array", &driver)) return false;
  if (driver == nullptr || driver->child == nullptr) {
    ROUTE_LOGI("[this=%p]error The Field of [data/driverConfig] is no exist or type error.\n",
               static_cast<void*>(this));
    return true;
  }
  const cJSON* item = nullptr;
  cJSON_ArrayForEach(item, driver) {
    // A band is two numbers and a colour text, exactly.
    speedColorParam band{0, 0, 0};
    // The order of the tests matters: the colour's valuestring is touched only after IsText has
    // accepted the item.
    const bool sound = cJSON_IsArray(item) && cJSON_GetArraySize(item) == kBandItems &&
                       ReadNumberIn(cJSON_GetArrayItem(item, 0), kInt32Lowest, kInt32Highest, false, &band.minSpeed) &&
                       ReadNumberIn(cJSON_GetArrayItem(item, 1), kInt32Lowest, kInt32Highest, false, &band.maxSpeed) &&
                       IsText(cJSON_GetArrayItem(item, 2)) &&
                       ReadColorText(cJSON_GetArrayItem(item, 2)->valuestring, &band.color);
    if (!sound) {
      m_refusal.Set("driver band %d is not two numbers and a colour", static_cast<int32_t>(bands.size()));
      return false;
    }
    // A band with its limits reversed becomes empty and matches no speed, unless it is the last
    // one.
    if (band.maxSpeed < band.minSpeed) band.maxSpeed = band.minSpeed;
    bands.push_back(band);
  }
  // An empty last band is opened upward: limits 60 and 0 first become 60 and 60, then 60 to
  // kOpenBandMaxSpeed. The array had an item, so back() exists.
  if (bands.back().maxSpeed == bands.back().minSpeed) bands.back().maxSpeed = kOpenBandMaxSpeed;
  return true;
}

bool CMapRouteOverLayJsonParser::ParseRouteSpeeds(const cJSON* data) {
  std::vector<speedColorParam> bands;
  // Read even when "pointSpeeds" is absent, so a bad "driver" section refuses the route either
  // way.
  if (!ParseDriverConfig(data, bands)) return false;
  const cJSON* speeds = nullptr;
  if (!Member(data, "pointSpeeds", cJSON_IsArray, "an array", &speeds)) return false;
  if (speeds == nullptr) return true;
  std::vector<int32_t> values;
  const cJSON* item = nullptr;
  cJSON_ArrayForEach(item, speeds) {
    int32_t speed = 0;
    if (!ReadNumberIn(item, kInt32Lowest, kInt32Highest, false, &speed)) {
      m_refusal.Set("speed %d is not a number in the int32 range", static_cast<int32_t>(values.size()));
      return false;
    }
    // Negative speeds count as standing still.
    values.push_back(speed < 0 ? 0 : speed);
  }
  const size_t pointNum = m_vGeoXs.size();
  if (pointNum < kMinColorPoints) {
    ROUTE_LOGI("[this=%p]error The Field of [data/pointSpeeds] pntNum < 2.\n", static_cast<void*>(this));
    return true;
  }
  if (values.size() != pointNum) {
    ROUTE_LOGI("[this=%p]error The Field of [data/pointSpeeds] is not equal. pointSpeeds:%d pointCount:%d\n",
               static_cast<void*>(this), static_cast<int32_t>(values.size()), static_cast<int32_t>(pointNum));
    FillColors(kDefaultRouteColor);
    return true;
  }
  if (bands.empty()) bands.assign(std::begin(kDefaultSpeedBands), std::end(kDefaultSpeedBands));
  // Sizes m_colors to the points and sets m_hasColors; the indexed writes at the end need that
  // size, as m_colors may be empty until now.
  FillColors(kBlankRouteColor);
  const std::vector<double> smoothed = gaussianFilter(values);
  // gaussianFilter returns an empty list above kGaussMaxCount, so a route that long is drawn in
  // the default colour instead of being refused.
  if (smoothed.size() != values.size()) {
    ROUTE_LOGI("[this=%p]error vecSpeedsNew.size() != vecSpeeds.size() %lu %ld", static_cast<void*>(this),
               static_cast<unsigned long>(smoothed.size()), static_cast<long>(values.size()));
    FillColors(kDefaultRouteColor);
    return true;
  }
  std::vector<uint32_t> colors(pointNum);
  for (size_t i = 0; i < pointNum; ++i) colors[i] = speedBandColor(bands, smoothed[i]);
  // Fails only below two colours, a case already returned above.
  if (!colorGradient(colors)) {
    ROUTE_LOGI("[this=%p]error colorGradient failed ", static_cast<void*>(this));
    FillColors(kDefaultRouteColor);
    return true;
  }
  for (size_t i = 0; i < pointNum; ++i) m_colors[i] = static_cast<int32_t>(colors[i]);
  return true;
}

// Smooths the speeds with a normalised bell-shaped window whose width depends on their number. The
// result has one value per speed, or is empty when there are too many.
std::vector<double> gaussianFilter(const std::vector<int32_t>& speeds) {
  const size_t n = speeds.size();
  std::vector<double> out;
  if (n > kGaussMaxCount) {
    ROUTE_LOGI("error gaussian_Filter pointLen = %d ", static_cast<int32_t>(n));
    return out;
  }
  int width = kGaussWindows[0].width;
  // The last row whose fromCount is not above n wins, so the table has to be in ascending order.
  for (const GaussWindow& window : kGaussWindows) {
    if (n >= window.fromCount) width = window.width;
  }
  // The window is always odd, with 2 * half + 1 taps: widths 4 and 5 both give half 2 and five
  // taps.
  const int half = width / 2;
  std::vector<double> weights(static_cast<size_t>(2 * half + 1));
  double sum = 0.0;
  for (int i = -half; i <= half; ++i) {
    const double w = exp(-static_cast<double>(i) * i / kGaussExponentDenominator) * kGaussFactor;
    weights[static_cast<size_t>(i + half)] = w;
    sum += w;
  }
  // With weights adding up to 1, a constant speed comes out unchanged; any common factor in them
  // cancels here.
  for (double& w : weights) w /= sum;
  out.resize(n);
  const std::vector<double> values(speeds.begin(), speeds.end());
  const int64_t last = static_cast<int64_t>(n) - 1;
  for (int64_t j = 0; j <= last; ++j) {
    double value = 0.0;
    if (j - half >= 0 && j + half <= last) {
      // Inside the route: no tap reaches past an end.
      const double* at = values.data() + (j - half);
      for (size_t i = 0; i < weights.size(); ++i) value += at[i] * weights[i];
    } else {
      // Near an end, the end value stands in for the missing neighbours: for speeds 10, 20, 30 and
      // half 1, the first point averages 10, 10 and 20.
      for (int i = -half; i <= half; ++i) {
        int64_t at = j + i;
        if (at < 0) at = 0;
        if (at > last) at = last;
        value += speeds[static_cast<size_t>(at)] * weights[static_cast<size_t>(i + half)];
      }
    }
    out[static_cast<size_t>(j)] = value;
  }
  return out;
}

// The first matching band in list order wins where bands overlap. With bands 0-40 and 40-80, a
// speed of 40 falls in the second; a speed in no band gets kDefaultRouteColor.
uint32_t speedBandColor(const std::vector<speedColorParam>& bands, double speed) {
  const int32_t t = SaturateToInt32(speed);
  for (const speedColorParam& band : bands) {
    if (band.minSpeed <= t && t < band.maxSpeed) return band.color;
  }
  return kDefaultRouteColor;
}

// Blends the colours in place around each change, from the middle of the run before it to the
// middle of the run after it.
bool colorGradient(std::vector<uint32_t>& colors) {
  const size_t n = colors.size();
  if (n < 2) {
    ROUTE_LOGI("error vecColors size < 2");
    return false;
  }
  // Holds the first index, the start of each new run and the last index, in ascending order. Fewer
  // than three means there is no change to blend, which counts as success.
  std::vector<size_t> changes{0};
  for (size_t i = 1; i + 1 < n; ++i) {
    if (colors[i] != colors[i - 1]) changes.push_back(i);
  }
  changes.push_back(n - 1);
  if (changes.size() < 3) {
    ROUTE_LOGI("error changeIndexList size < 3");
    return true;
  }
  const std::vector<uint32_t> original = colors;
  for (size_t c = 1; c + 1 < changes.size(); ++c) {
    // Colours changing at index 4 of 11 give the list 0, 4, 10, so a is 2 and b is 7, and points 3
    // to 6 are blended. The b of one change is the a of the next, and neither is written, so the
    // stretches do not overlap.
    const size_t a = (changes[c - 1] + changes[c]) / 2;
    const size_t b = (changes[c] + changes[c + 1]) / 2;
    // No point lies strictly between a and b when the runs are this short.
    if (b <= a + 1) continue;
    for (int channel = 0; channel < kColorChannels; ++channel) {
      const int shift = channel * kChannelBits;
      const float from = static_cast<float>((original[a] >> shift) & 0xFFu);
      const float to = static_cast<float>((original[b] >> shift) & 0xFFu);
      const float step = (to - from) / static_cast<float>(b - a);
      float value = from;
      // With a channel going from 0 at a = 2 to 100 at b = 7, the step is 20 and points 3 to 6 get
      // 20, 40, 60 and 80.
      for (size_t k = a + 1; k < b; ++k) {
        value += step;
        // Rounding in the repeated sum may pass 0 or 255 slightly; without the clamp the converted
        // value could spill into the next channel's bits.
        const float clamped = value < 0.0f ? 0.0f : (value > kChannelMax ? kChannelMax : value);
        const uint32_t byte = static_cast<uint32_t>(clamped);
        // Replaces just this channel's byte, so the four passes together build the blended colour.
        colors[k] = (colors[k] & ~(0xFFu << shift)) | (byte << shift);
      }
    }
  }
  return true;
}

}  // namespace veld
