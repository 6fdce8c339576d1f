// The parser of the structured route record: a traffic-state route (2D
// points with statuses and road names) or a colour-index route (3D points
// with per-point colours and index ranges).
#pragma once

#include <stdint.h>

#include <vector>

#include "overlay/route/map_route_overlay_data.h"
#include "overlay/route/map_route_overlay_parser.h"

namespace veld {

class CMapRouteOverLayCustomParser : public CMapRouteOverLayParser {
 public:
  CMapRouteOverLayCustomParser() = default;

  // A record is never read from bytes (its vectors cannot be checked
  // there): this always refuses. Records come through ParseRecord.
  bool ParseRoute(const uint8_t* pBufData, uint32_t bufDataSize, float start2DDist, float start3DDist) override;
  // Reads `data`; on failure the parser is left empty.
  bool ParseRecord(const MapRouteOverlayData& data, float start2DDist, float start3DDist);

  int32_t GetUpdateType() const override { return m_updateType; }
  int32_t GetLineStateNum() const override { return m_lineStateNum; }
  const int32_t* GetLineStates() const override { return m_lineStateNum > 0 ? m_states.data() : nullptr; }
  int32_t GetPt2DNum() const override { return static_cast<int32_t>(m_xs.size()); }
  int32_t GetPt3DNum() const override { return static_cast<int32_t>(m_xs3D.size()); }
  const int32_t* GetPt2DXs() const override { return DataOrNull(m_xs); }
  const int32_t* GetPt2DYs() const override { return DataOrNull(m_ys); }
  const float* GetPt2DDists() const override { return DataOrNull(m_dists); }
  const int32_t* GetPt3DXs() const override { return DataOrNull(m_xs3D); }
  const int32_t* GetPt3DYs() const override { return DataOrNull(m_ys3D); }
  const int32_t* GetPt3DZs() const override { return DataOrNull(m_zs3D); }
  const float* GetPt3DDists() const override { return DataOrNull(m_dists3D); }
  int32_t GetPt2DFlagNum() const override { return static_cast<int32_t>(m_flags.size()); }
  const uint8_t* GetPt2DFlags() const override { return DataOrNull(m_flags); }
  int32_t GetPt3DFlagNum() const override { return static_cast<int32_t>(m_flags3D.size()); }
  const uint8_t* GetPt3DFlags() const override { return DataOrNull(m_flags3D); }
  int32_t GetRoadNameNum() const override { return m_roadNameNum; }
  const uint8_t* GetRoadNames() const override { return DataOrNull(m_roadNames); }
  uint32_t GetRoadNamesSize() const override { return static_cast<uint32_t>(m_roadNames.size()); }
  bool Has3DIndex() const override { return m_has3DIndex; }
  const int32_t* GetPt2DColors() const override { return DataOrNull(m_colors2D); }
  const int32_t* GetPt3DColors() const override { return DataOrNull(m_colors3D); }
  bool Has2DColors() const override { return !m_colors2D.empty(); }
  bool Has3DColors() const override { return !m_colors3D.empty(); }
  bool GetPt3DRanges(std::vector<std::pair<int32_t, int32_t>>& out) const override;

 private:
  template <typename T>
  static const T* DataOrNull(const std::vector<T>& v) {
    return v.empty() ? nullptr : v.data();
  }
  // The record's checks and reads; false with m_refusal set when the
  // route is refused (ParseRecord logs it once).
  bool ReadRecord(const MapRouteOverlayData& data, float start2DDist);
  // The checks of every route form on what was read; on failure sets the
  // reason and leaves the parser empty.
  bool CheckContents();
  // Every 2D (or, with `threeD`, 3D) point inside the world, else sets the
  // refusal.
  bool PointsInWorld(const MapRouteOverlayData& data, bool threeD);
  bool ParseRoute2D(const MapRouteOverlayData& data, float startDist);
  bool ParseRouteState(const MapRouteOverlayData& data);
  void ParseRoadNames(const MapRouteOverlayData& data);
  bool ParseRoute3DOfHD(const MapRouteOverlayData& data);
  bool ParseColorIndexs(const MapRouteOverlayData& data);
  void Clear();

  int32_t m_updateType = 0;
  int32_t m_lineStateNum = 0;
  int32_t m_roadNameNum = 0;
  bool m_has3DIndex = false;
  std::vector<int32_t> m_states;
  std::vector<int32_t> m_xs;
  std::vector<int32_t> m_ys;
  std::vector<float> m_dists;
  std::vector<uint8_t> m_flags;
  std::vector<int32_t> m_xs3D;
  std::vector<int32_t> m_ys3D;
  std::vector<int32_t> m_zs3D;
  std::vector<float> m_dists3D;
  std::vector<uint8_t> m_flags3D;
  std::vector<uint8_t> m_roadNames;
  std::vector<int32_t> m_colors2D;
  std::vector<int32_t> m_colors3D;
  std::vector<std::pair<int32_t, int32_t>> m_ranges;
};

}  // namespace veld
