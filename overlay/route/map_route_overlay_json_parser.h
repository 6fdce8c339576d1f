// The parser of JSON route documents: 2D points with distances, status
// records, road names and per-point colours, taken from explicit colours or
// computed from per-point speeds (smoothed, mapped through speed bands and
// blended over the neighbouring points). A document is taken only when it
// is JSON as it stands (nothing after the value, no key twice in an object)
// and every value it names is of its type and in its range: a known key of
// another type, an element of another type, a malformed point, status,
// road, colour, speed or band, "updateType" outside 0 to 2 or
// "versionCode" that is no whole number refuses the route, with its reason
// in the log.
#pragma once

#include <stdint.h>

#include <vector>

#include "overlay/route/map_route_overlay_parser.h"
#include "overlay/route/route_data_constants.h"

struct cJSON;

namespace veld {
namespace route_data {
struct RouteFault;
}  // namespace route_data

// One speed band: speeds from minSpeed up to below maxSpeed take color.
using speedColorParam = route_data::SpeedBand;

// Smoothed speeds (Gaussian window chosen by the count); empty for more
// than kGaussMaxCount speeds.
std::vector<double> gaussianFilter(const std::vector<int32_t>& speeds);
// Colour of the first band with minSpeed <= truncated speed < maxSpeed, or
// the default route colour.
uint32_t speedBandColor(const std::vector<speedColorParam>& bands, double speed);
// Blends each colour change over the points around it, in place; false for
// fewer than two colours.
bool colorGradient(std::vector<uint32_t>& colors);

class CMapRouteOverLayJsonParser : public CMapRouteOverLayParser {
 public:
  CMapRouteOverLayJsonParser() = default;

  bool ParseRoute(const uint8_t* pBufData, uint32_t bufDataSize, float start2DDist, float start3DDist) override;

  int32_t GetUpdateType() const override { return m_updateType; }
  int32_t GetLineStateNum() const override { return m_lineStateNum; }
  const int32_t* GetLineStates() const override { return m_lineStateNum > 0 ? m_states.data() : nullptr; }
  int32_t GetPt2DNum() const override { return static_cast<int32_t>(m_vGeoXs.size()); }
  int32_t GetPt3DNum() const override { return 0; }
  const int32_t* GetPt2DXs() const override { return m_vGeoXs.empty() ? nullptr : m_vGeoXs.data(); }
  const int32_t* GetPt2DYs() const override { return m_vGeoYs.empty() ? nullptr : m_vGeoYs.data(); }
  const float* GetPt2DDists() const override { return m_dists.empty() ? nullptr : m_dists.data(); }
  const int32_t* GetPt3DXs() const override { return nullptr; }
  const int32_t* GetPt3DYs() const override { return nullptr; }
  const int32_t* GetPt3DZs() const override { return nullptr; }
  const float* GetPt3DDists() const override { return nullptr; }
  int32_t GetPt2DFlagNum() const override { return static_cast<int32_t>(m_flags.size()); }
  const uint8_t* GetPt2DFlags() const override { return m_flags.empty() ? nullptr : m_flags.data(); }
  int32_t GetPt3DFlagNum() const override { return 0; }
  const uint8_t* GetPt3DFlags() const override { return nullptr; }
  int32_t GetRoadNameNum() const override { return m_roadNameNum; }
  const uint8_t* GetRoadNames() const override { return m_roadNames.empty() ? nullptr : m_roadNames.data(); }
  uint32_t GetRoadNamesSize() const override { return static_cast<uint32_t>(m_roadNames.size()); }
  bool Has3DIndex() const override { return false; }
  const int32_t* GetPt2DColors() const override { return m_hasColors ? m_colors.data() : nullptr; }
  const int32_t* GetPt3DColors() const override { return nullptr; }
  bool Has2DColors() const override { return m_hasColors; }
  bool Has3DColors() const override { return false; }
  bool GetPt3DRanges(std::vector<std::pair<int32_t, int32_t>>&) const override { return false; }

 private:
  // The document's checks and reads; false with m_refusal set when the
  // route is refused.
  bool ParseDocument(const uint8_t* pBufData, uint32_t bufDataSize, float start2DDist);
  // `*out` = the member `key` of `parent` (null when missing); false with
  // m_refusal set when it is there but not of the type `isType` accepts.
  bool Member(const cJSON* parent, const char* key, int (*isType)(const cJSON*), const char* type, const cJSON** out);
  bool ParseRoute2D(const cJSON* data, float startDist);
  // Each of these answers true for a missing list (nothing read) and false
  // with m_refusal set for one that is unsound (the route is refused).
  bool ParseRouteStatus(const cJSON* data);
  bool ParseRoadNames(const cJSON* data);
  bool ParseRoute2DColors(const cJSON* data);
  bool ParseRouteSpeeds(const cJSON* data);
  // The driver bands into `bands` (empty without the list).
  bool ParseDriverConfig(const cJSON* data, std::vector<speedColorParam>& bands);
  void FillColors(uint32_t color);
  void Clear();

  int32_t m_updateType = 0;
  bool m_p20 = false;
  std::vector<int32_t> m_vGeoXs;
  std::vector<int32_t> m_vGeoYs;
  std::vector<float> m_dists;
  std::vector<uint8_t> m_flags;
  std::vector<int32_t> m_states;
  int32_t m_lineStateNum = 0;
  int32_t m_roadNameNum = 0;
  std::vector<uint8_t> m_roadNames;
  bool m_hasColors = false;
  std::vector<int32_t> m_colors;
};

}  // namespace veld
