#include "overlay/route/map_route_overlay_json_parser.h"

#include <cjson/cJSON.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <memory>

#include "overlay/route/json_parse_arena.h"
#include "overlay/route/route_data_check.h"
#include "overlay/route/route_parser_support.h"

namespace veld {

using namespace route_data;

namespace {

constexpr char kP20Coordinates[] = "p20";
constexpr size_t kPointFields = 2;
constexpr size_t kStatusMinFields = 2;
constexpr int kRoadIntegers = 4;
constexpr size_t kBandItems = 3;
constexpr size_t kMinColorPoints = 2;
constexpr int kHexBase = 16;
constexpr int kDecimalBase = 10;
// Beyond the int32 range: digits past it only saturate.
constexpr int64_t kIntTextLimit = int64_t{1} << 40;
constexpr int kColorChannels = 4;
constexpr int kChannelBits = 8;
constexpr float kChannelMax = 255.0f;

struct JsonDeleter {
  void operator()(cJSON* json) const { cJSON_Delete(json); }
};

// The comma-separated fields of a text, without copying: the start of each
// field (a field ends at the next comma or the text's end).
struct Fields {
  static constexpr size_t kMax = 8;
  const char* start[kMax] = {};
  size_t count = 0;  // every field, also those past kMax
};

Fields SplitFields(const char* text) {
  Fields f;
  f.start[f.count++] = text;
  for (const char* p = strchr(text, ','); p != nullptr; p = strchr(p + 1, ',')) {
    if (f.count < Fields::kMax) f.start[f.count] = p + 1;
    ++f.count;
  }
  return f;
}

// Integer of a field as atoi reads it (leading blanks skipped, reading
// stops at the first character of no number), saturating at the int32
// range.
int32_t TextToInt(const char* text) {
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  int64_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * kDecimalBase + (*p - '0');
    if (value > kIntTextLimit) value = kIntTextLimit;
  }
  value = negative ? -value : value;
  if (value < INT32_MIN) return INT32_MIN;
  if (value > INT32_MAX) return INT32_MAX;
  return static_cast<int32_t>(value);
}

uint32_t HexToColor(const char* text) {
  return static_cast<uint32_t>(strtoull(text != nullptr ? text : "", nullptr, kHexBase));
}

int32_t NumberToInt(const cJSON* item) { return SaturateToInt32(item->valuedouble); }

}  // namespace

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

void CMapRouteOverLayJsonParser::FillColors(uint32_t color) {
  m_colors.assign(m_vGeoXs.size(), static_cast<int32_t>(color));
  m_hasColors = true;
}

bool CMapRouteOverLayJsonParser::ParseRoute(const uint8_t* pBufData, uint32_t bufDataSize, float start2DDist, float) {
  Clear();
  if (pBufData == nullptr) {
    ROUTE_LOGI("[this=%p]error Json Data Parse Failure.\n", static_cast<void*>(this));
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
    return false;
  }
  const cJSON* data = cJSON_GetObjectItemCaseSensitive(root.get(), "data");
  if (!cJSON_IsObject(data)) {
    ROUTE_LOGI("[this=%p]error The Field of [data] is no exist or type error.\n", static_cast<void*>(this));
    return false;
  }
  const cJSON* updateType = cJSON_GetObjectItemCaseSensitive(root.get(), "updateType");
  if (cJSON_IsNumber(updateType)) m_updateType = NumberToInt(updateType);
  const cJSON* coordinates = cJSON_GetObjectItemCaseSensitive(data, "coordinateTypes");
  if (cJSON_IsString(coordinates) && coordinates->valuestring != nullptr) {
    ROUTE_LOGI("[this=%p]Coordinate Type : %s.\n", static_cast<void*>(this), coordinates->valuestring);
    m_p20 = strcmp(coordinates->valuestring, kP20Coordinates) == 0;
  }
  if (!ParseRoute2D(data, m_updateType == kUpdateTypeContinue ? start2DDist : 0.0f)) {
    Clear();
    return false;
  }
  RouteFault fault;
  if (!ParseRouteStatus(data, &fault) && fault.Found()) {
    LogRefusal(this, fault);
    Clear();
    return false;
  }
  ParseRoadNames(data);
  ParseRoute2DColors(data);
  ParseRouteSpeeds(data);
  // The checks of every route form.
  if (!CheckRouteContents(*this, &fault)) {
    LogRefusal(this, fault);
    Clear();
    return false;
  }
  return true;
}

bool CMapRouteOverLayJsonParser::ParseRoute2D(const cJSON* data, float startDist) {
  const cJSON* points = cJSON_GetObjectItemCaseSensitive(data, "point2ds");
  if (!cJSON_IsArray(points)) {
    ROUTE_LOGI("[this=%p]error The Field of [data/point2ds] is no exist or type error.\n", static_cast<void*>(this));
    return false;
  }
  if (points->child == nullptr) {
    ROUTE_LOGI("[this=%p]error The Field of [data/point2ds] count is < 1.\n", static_cast<void*>(this));
    return false;
  }
  double lastX = 0.0;
  double lastY = 0.0;
  const cJSON* item = nullptr;
  cJSON_ArrayForEach(item, points) {
    if (!cJSON_IsString(item) || item->valuestring == nullptr) break;
    const Fields fields = SplitFields(item->valuestring);
    if (fields.count != kPointFields) continue;
    // Both fields whole numbers inside the world, else the route is
    // refused: a damaged coordinate never becomes a point elsewhere.
    const char* firstEnd = fields.start[1] - 1;
    const char* secondEnd = fields.start[1] + strlen(fields.start[1]);
    const int32_t pointIndex = static_cast<int32_t>(m_vGeoXs.size());
    double x = 0.0;
    double y = 0.0;
    RouteFault fault;
    if (m_p20) {
      int64_t ix = 0;
      int64_t iy = 0;
      if (!ReadIntegerField(fields.start[0], firstEnd, &ix) || !ReadIntegerField(fields.start[1], secondEnd, &iy)) {
        fault.Set("point %d is not two integers", pointIndex);
      } else if (!WorldPointInWorld(static_cast<double>(ix), static_cast<double>(iy))) {
        fault.Set("point %d outside the world", pointIndex);
      }
      x = static_cast<double>(ix);
      y = static_cast<double>(iy);
    } else {
      double lon = 0.0;
      double lat = 0.0;
      if (!ReadDecimalField(fields.start[0], firstEnd, &lon) || !ReadDecimalField(fields.start[1], secondEnd, &lat)) {
        fault.Set("point %d is not two decimal numbers", pointIndex);
      } else if (!DegreesInWorld(lon, lat)) {
        fault.Set("point %d outside the world", pointIndex);
      } else {
        LonLatToWorld(lon, lat, x, y);
      }
    }
    if (fault.Found()) {
      LogRefusal(this, fault);
      return false;
    }
    float dist = startDist;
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
  m_flags.assign(m_vGeoXs.size(), kJsonPointFlag);
  return true;
}

bool CMapRouteOverLayJsonParser::ParseRouteStatus(const cJSON* data, RouteFault* fault) {
  const cJSON* statuses = cJSON_GetObjectItemCaseSensitive(data, "trafficStatus");
  if (!cJSON_IsArray(statuses)) {
    ROUTE_LOGI("[this=%p]error The field of [data/trafficStatus] is no exist or type error.\n",
               static_cast<void*>(this));
    return false;
  }
  if (statuses->child == nullptr) {
    ROUTE_LOGI("[this=%p]error The field of [data/trafficStatus] istatusSize < 2.\n", static_cast<void*>(this));
    return false;
  }
  std::vector<int32_t> records;
  const cJSON* item = nullptr;
  cJSON_ArrayForEach(item, statuses) {
    if (!cJSON_IsString(item) || item->valuestring == nullptr) break;
    const Fields fields = SplitFields(item->valuestring);
    if (fields.count < kStatusMinFields) continue;
    // Only the status and the 2D index are used of the up to four fields.
    for (size_t f = 0; f < kStatusMinFields; ++f) records.push_back(TextToInt(fields.start[f]));
  }
  const size_t count = records.size() / kNarrowStatusInts;
  if (count == 0) return true;
  const int32_t pointNum = GetPt2DNum();
  const int32_t first = records[1];
  // Records past the points or out of point order refuse the route, as in
  // every form.
  if (first < 0 || first >= pointNum) {
    ROUTE_LOGI("[this=%p]error trafficStatus data error. curIndex = %d, point2DSize = %d.\n", static_cast<void*>(this),
               first, pointNum);
    CheckStatusRecords(records.data(), kNarrowStatusInts, static_cast<int32_t>(count), pointNum, fault);
    return false;
  }
  for (size_t i = 0; i + 1 < count; ++i) {
    const int32_t current = records[i * kNarrowStatusInts + 1];
    const int32_t next = records[(i + 1) * kNarrowStatusInts + 1];
    if (next < current || next >= pointNum) {
      ROUTE_LOGI("[this=%p]error trafficStatus data error. curIndex = %d, nextIndex = %d, point2DSize = %d.\n",
                 static_cast<void*>(this), current, next, pointNum);
      CheckStatusRecords(records.data(), kNarrowStatusInts, static_cast<int32_t>(count), pointNum, fault);
      return false;
    }
  }
  m_states = std::move(records);
  m_lineStateNum = static_cast<int32_t>(count);
  return true;
}

bool CMapRouteOverLayJsonParser::ParseRoadNames(const cJSON* data) {
  const cJSON* roads = cJSON_GetObjectItemCaseSensitive(data, "roadNames");
  if (!cJSON_IsArray(roads) || roads->child == nullptr) {
    ROUTE_LOGI("[this=%p]error The field of [data/roadNames] is no exist or type error.\n", static_cast<void*>(this));
    return false;
  }
  const cJSON* road = nullptr;
  int32_t index = 0;
  cJSON_ArrayForEach(road, roads) {
    if (!cJSON_IsArray(road)) break;
    // A road is its name and four integers, exactly.
    const cJSON* name = cJSON_GetArrayItem(road, 0);
    bool wellFormed = cJSON_GetArraySize(road) == 1 + kRoadIntegers && cJSON_IsString(name) && name->valuestring;
    int32_t tail[kRoadIntegers] = {};
    for (int i = 0; wellFormed && i < kRoadIntegers; ++i) {
      const cJSON* value = cJSON_GetArrayItem(road, 1 + i);
      wellFormed = cJSON_IsNumber(value);
      if (wellFormed) tail[i] = NumberToInt(value);
    }
    if (!wellFormed) {
      ROUTE_LOGI("[this=%p]error road %d is not a name and %d integers, skipped.", static_cast<void*>(this), index,
                 kRoadIntegers);
    } else if (!AppendRoadNameEntry(m_roadNames, name->valuestring, tail, kRoadIntegers)) {
      ROUTE_LOGE("[this=%p]roadname size[%d] error.", static_cast<void*>(this),
                 static_cast<int32_t>(strlen(name->valuestring)));
    } else {
      ++m_roadNameNum;
    }
    ++index;
  }
  return true;
}

bool CMapRouteOverLayJsonParser::ParseRoute2DColors(const cJSON* data) {
  const cJSON* colors = cJSON_GetObjectItemCaseSensitive(data, "point2dColors");
  if (colors == nullptr) return true;
  if (!cJSON_IsArray(colors)) {
    ROUTE_LOGI("[this=%p]error The Field of [data/point2dColors] is no exist or type error.\n",
               static_cast<void*>(this));
    return false;
  }
  const size_t pointNum = m_vGeoXs.size();
  if (pointNum < kMinColorPoints) {
    ROUTE_LOGI("[this=%p]error The Field of [data/point2dColors] is no exist point.\n", static_cast<void*>(this));
    return false;
  }
  FillColors(kBlankRouteColor);
  const int colorCount = cJSON_GetArraySize(colors);
  if (static_cast<size_t>(colorCount) != pointNum) {
    ROUTE_LOGI("[this=%p]error The Field of [data/point2dColors] is not equal. colorCount:%d pointCount:%d\n",
               static_cast<void*>(this), colorCount, static_cast<int32_t>(pointNum));
    FillColors(kDefaultRouteColor);
    return false;
  }
  size_t i = 0;
  const cJSON* item = nullptr;
  cJSON_ArrayForEach(item, colors) {
    if (!cJSON_IsString(item) || i >= pointNum) break;
    m_colors[i++] = static_cast<int32_t>(HexToColor(item->valuestring));
  }
  return true;
}

bool CMapRouteOverLayJsonParser::ParseDriverConfig(const cJSON* data, std::vector<speedColorParam>& bands) {
  const cJSON* driver = cJSON_GetObjectItemCaseSensitive(data, "driver");
  if (!cJSON_IsArray(driver) || driver->child == nullptr) {
    ROUTE_LOGI("[this=%p]error The Field of [data/driverConfig] is no exist or type error.\n",
               static_cast<void*>(this));
    return false;
  }
  bands.clear();
  const cJSON* item = nullptr;
  cJSON_ArrayForEach(item, driver) {
    if (!cJSON_IsArray(item)) continue;
    if (static_cast<size_t>(cJSON_GetArraySize(item)) < kBandItems) break;
    const cJSON* low = cJSON_GetArrayItem(item, 0);
    const cJSON* high = cJSON_GetArrayItem(item, 1);
    const cJSON* color = cJSON_GetArrayItem(item, 2);
    // A band needs two numbers and a colour text; another band is skipped.
    if (!cJSON_IsNumber(low) || !cJSON_IsNumber(high) || !cJSON_IsString(color)) {
      ROUTE_LOGI("[this=%p]error driver band is not two numbers and a colour, skipped.", static_cast<void*>(this));
      continue;
    }
    speedColorParam band{NumberToInt(low), NumberToInt(high), HexToColor(color->valuestring)};
    if (band.maxSpeed < band.minSpeed) band.maxSpeed = band.minSpeed;
    bands.push_back(band);
  }
  if (bands.empty()) return false;
  if (bands.back().maxSpeed == bands.back().minSpeed) bands.back().maxSpeed = kOpenBandMaxSpeed;
  return true;
}

bool CMapRouteOverLayJsonParser::ParseRouteSpeeds(const cJSON* data) {
  const cJSON* speeds = cJSON_GetObjectItemCaseSensitive(data, "pointSpeeds");
  if (speeds == nullptr) return true;
  if (!cJSON_IsArray(speeds)) {
    ROUTE_LOGI("[this=%p]error The Field of [data/pointSpeeds] is no exist or type error.\n", static_cast<void*>(this));
    return false;
  }
  const size_t pointNum = m_vGeoXs.size();
  if (pointNum < kMinColorPoints) {
    ROUTE_LOGI("[this=%p]error The Field of [data/pointSpeeds] pntNum < 2.\n", static_cast<void*>(this));
    return false;
  }
  FillColors(kBlankRouteColor);
  const int speedCount = cJSON_GetArraySize(speeds);
  if (static_cast<size_t>(speedCount) != pointNum) {
    ROUTE_LOGI("[this=%p]error The Field of [data/pointSpeeds] is not equal. pointSpeeds:%d pointCount:%d\n",
               static_cast<void*>(this), speedCount, static_cast<int32_t>(pointNum));
    FillColors(kDefaultRouteColor);
    return true;
  }
  std::vector<speedColorParam> bands;
  if (!ParseDriverConfig(data, bands)) bands.assign(std::begin(kDefaultSpeedBands), std::end(kDefaultSpeedBands));
  std::vector<int32_t> values;
  values.reserve(pointNum);
  const cJSON* item = nullptr;
  cJSON_ArrayForEach(item, speeds) {
    if (!cJSON_IsNumber(item)) break;
    const int32_t speed = NumberToInt(item);
    values.push_back(speed < 0 ? 0 : speed);
  }
  if (values.size() != pointNum) {
    ROUTE_LOGI("[this=%p]error vecSpeeds.size() != pntNum %lu %d ", static_cast<void*>(this),
               static_cast<unsigned long>(values.size()), static_cast<int32_t>(pointNum));
    FillColors(kDefaultRouteColor);
    return true;
  }
  const std::vector<double> smoothed = gaussianFilter(values);
  if (smoothed.size() != values.size()) {
    ROUTE_LOGI("[this=%p]error vecSpeedsNew.size() != vecSpeeds.size() %lu %ld", static_cast<void*>(this),
               static_cast<unsigned long>(smoothed.size()), static_cast<long>(values.size()));
    FillColors(kDefaultRouteColor);
    return true;
  }
  std::vector<uint32_t> colors(pointNum);
  for (size_t i = 0; i < pointNum; ++i) colors[i] = speedBandColor(bands, smoothed[i]);
  if (!colorGradient(colors)) {
    ROUTE_LOGI("[this=%p]error colorGradient failed ", static_cast<void*>(this));
    FillColors(kDefaultRouteColor);
    return true;
  }
  for (size_t i = 0; i < pointNum; ++i) m_colors[i] = static_cast<int32_t>(colors[i]);
  return true;
}

std::vector<double> gaussianFilter(const std::vector<int32_t>& speeds) {
  const size_t n = speeds.size();
  std::vector<double> out;
  if (n > kGaussMaxCount) {
    ROUTE_LOGI("error gaussian_Filter pointLen = %d ", static_cast<int32_t>(n));
    return out;
  }
  int width = kGaussWindows[0].width;
  for (const GaussWindow& window : kGaussWindows) {
    if (n >= window.fromCount) width = window.width;
  }
  const int half = width / 2;
  std::vector<double> weights(static_cast<size_t>(2 * half + 1));
  double sum = 0.0;
  for (int i = -half; i <= half; ++i) {
    const double w = exp(-static_cast<double>(i) * i / kGaussExponentDenominator) * kGaussFactor;
    weights[static_cast<size_t>(i + half)] = w;
    sum += w;
  }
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

uint32_t speedBandColor(const std::vector<speedColorParam>& bands, double speed) {
  const int32_t t = SaturateToInt32(speed);
  for (const speedColorParam& band : bands) {
    if (band.minSpeed <= t && t < band.maxSpeed) return band.color;
  }
  return kDefaultRouteColor;
}

bool colorGradient(std::vector<uint32_t>& colors) {
  const size_t n = colors.size();
  if (n < 2) {
    ROUTE_LOGI("error vecColors size < 2");
    return false;
  }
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
    const size_t a = (changes[c - 1] + changes[c]) / 2;
    const size_t b = (changes[c] + changes[c + 1]) / 2;
    if (b <= a + 1) continue;
    for (int channel = 0; channel < kColorChannels; ++channel) {
      const int shift = channel * kChannelBits;
      const float from = static_cast<float>((original[a] >> shift) & 0xFFu);
      const float to = static_cast<float>((original[b] >> shift) & 0xFFu);
      const float step = (to - from) / static_cast<float>(b - a);
      float value = from;
      for (size_t k = a + 1; k < b; ++k) {
        value += step;
        const float clamped = value < 0.0f ? 0.0f : (value > kChannelMax ? kChannelMax : value);
        const uint32_t byte = static_cast<uint32_t>(clamped);
        colors[k] = (colors[k] & ~(0xFFu << shift)) | (byte << shift);
      }
    }
  }
  return true;
}

}  // namespace veld
