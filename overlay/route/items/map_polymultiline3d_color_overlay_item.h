// The multi-segment coloured line: several polylines that do not connect,
// drawn as one item with one style, one builder and one set of passes.
// Each segment keeps its converted points, its drop marks and the thinning
// tolerance last applied to it; the colour arrays are indexed by the point
// index within a segment, so every segment starts at colour 0. The
// segments are always built in 2D (the flow style plays no part).
#pragma once

#include <stdint.h>

#include <vector>

#include "overlay/route/items/map_polyline3d_color_overlay_item.h"
#include "render/math/math.h"

namespace veld {

class MapPolyMultiLine3DColorOverlayItem : public MapPolyline3DColorOverlayItem {
 public:
  MapPolyMultiLine3DColorOverlayItem(int32_t code, bool threadSafe);
  ~MapPolyMultiLine3DColorOverlayItem() override;

  // Locked. Replaces every segment; coordinate types 0 and 4 convert x and
  // y from degrees (z unchanged), type 1 copies, other types give zero
  // points. The item bound grows over the converted points.
  void setMultiPoints(const std::vector<std::vector<vitrel::Vector3d>>& segments, OverlayCoordType type);

  bool recalculate(IMapView* view, bool allow3D) override;
  void updateClipRect(IMapView* view, bool allow3D) override;
  void buildLine3D(IMapView* view) override;
  // Thins every segment whose tolerance changed.
  void thinSegments(IMapView* view);
  // The 2D build of every segment.
  void buildSegments2D(IMapView* view);

  // Locked copies.
  std::vector<std::vector<vitrel::Vector3d>> getSegments() const;
  std::vector<std::vector<uint8_t>> getSegmentMarks() const;
  std::vector<int32_t> getSegmentTolerances() const;

 protected:
  void copySegmentAndUpdateItemBound(const std::vector<vitrel::Vector3d>& source, std::vector<vitrel::Vector3d>& target,
                                     std::vector<uint8_t>& marks, OverlayCoordType type);
  // The avoidance areas of every segment of more than one point.
  void registerSegments(IMapView* view);

  std::vector<std::vector<vitrel::Vector3d>> m_segments;
  std::vector<std::vector<uint8_t>> m_segmentMarks;
  std::vector<int32_t> m_segmentTolerances;
};

}  // namespace veld
