// The line builder of the navigation end line: the polyline item's
// builder, whose built line narrows (or widens) evenly from its first
// point to its last: every vertex's extrusion is scaled by 1 + (ratio - 1)
// x t, t the vertex's position projected onto the line from its first to
// its last point (0 to 1).
//
// On the globe the points still come in the plane, relative to a level-20
// world origin. Each segment is cut into pieces of at most
// kLineGlobePieceLength, the line is stroked and tapered in the plane
// scaled to ground metres at the origin (so widths and texture lengths,
// given in metres, measure the same line as in plane mode), and every
// vertex is then carried onto the sphere: its position converted from the
// plane in double precision, its extrusion turned into the tangent frame
// there (plane x and y along the world's x and y directions on the ground,
// z along the local up). The mesh is earth-centred, in metres, 32-byte
// vertices only.
#pragma once

#include <vector>

#include "map_base/geometry/line/line_piece_input.h"
#include "overlay/line/overlay_line_builders.h"
#include "render/math/math.h"

namespace veld {

class NaviTaperLineBuilder : public PolylineLineBuilder {
 public:
  explicit NaviTaperLineBuilder(bool flat);

  // The last point's width over the first point's (1: an even line; at
  // least 0).
  void setEndRatio(float ratio) { m_ratio = ratio > 0.0f ? ratio : 0.0f; }
  float endRatio() const { return m_ratio; }

  void reset() override;
  void moveTo(bool startCap, float x, float y, float z) override;
  void lineTo(float x, float y, float z) override;
  bool finish() override;
  // Kept until the next call; a reset keeps it too.
  bool setGlobeMode(bool on, double originX, double originY) override;
  bool globeMode() const { return m_globe; }

 private:
  // Runs change(position, extrusion) on every vertex of `mesh` and stores
  // both back.
  template <class Change>
  void changeVertices(int32_t mesh, Change change);
  void taper(int32_t mesh);
  // The plane point (relative to the origin) as the build sees it.
  vitrel::Vector3f buildPoint(const vitrel::Vector3f& raw) const;
  // Carries the vertices of built mesh `mesh` onto the sphere.
  void placeOnGlobe(int32_t mesh);

  float m_ratio = 1.0f;
  bool m_hasFirst = false;
  vitrel::Vector3f m_first;
  vitrel::Vector3f m_last;

  bool m_globe = false;
  double m_originX = 0.0;
  double m_originY = 0.0;
  // Ground metres of one level-20 world unit at the origin.
  double m_metresPerUnit = 1.0;
  maco::LinePieceInput m_pieces;
  std::vector<vitrel::Vector3f> m_piecePoints;
  std::vector<double> m_pieceParams;
};

}  // namespace veld
