// The turn arrow on a globe view. The arrow's meshes are built as on the
// plane (level-20 world units around a build origin, sizes in the plane's
// world units of a pixel as the globe's camera shows them at its target),
// then carried vertex by vertex onto the sphere: each vertex goes to the
// earth-centred point of its longitude, latitude and height, relative to
// an earth-centred origin kept in double precision (the sphere point under
// the build origin), and each extrusion to the step the same world offset
// makes on the sphere there. The plane's segments of an arrow span a few
// hundred metres at most, so its pieces follow the sphere within a small
// fraction of a pixel without further subdivision; every vertex itself
// lies on the sphere.
//
// The carried streams are kept with the item until its next build; drawing
// reads them and allocates nothing.
#pragma once

#include <stdint.h>

#include <vector>

#include "overlay/arrow/arrow_builder_base.h"
#include "overlay/arrow/arrow_part_renderer.h"
#include "render/math/math.h"

namespace veld {

struct LineGlobeCamera;

// One part's carried streams: three floats a vertex each (metres, relative
// to the placement's earth-centred origin; extrusions in metres per unit
// of the plane's extrusion).
struct ArrowGlobePart {
  std::vector<float> positions;
  std::vector<float> normals;
};

class ArrowGlobePlacement {
 public:
  // The plane origin the meshes' coordinates are relative to (level-20
  // world units); the earth-centred origin becomes the sphere's point
  // under it.
  void setPlaneOrigin(const vitrel::Vector3d& planeOrigin);
  const vitrel::Vector3d& planeOrigin() const { return m_planeOrigin; }
  const double* origin() const { return m_origin; }
  // Metres of a level-20 world unit along the ground at the origin.
  double metresPerUnit() const { return m_metresPerUnit; }

  // A plane point (relative to the plane origin; its height in world
  // units) on the sphere, relative to the earth-centred origin (metres).
  void toGlobe(double x, double y, double z, double out[3]) const;

  // Carries one part of a plane mesh: its position stream (three floats a
  // vertex; with `flat` the flat mesh's four: centre x, y and the
  // extrusion x, y) and its extrusion stream (three floats; not read with
  // `flat`). False, with `out` emptied, when a stream is missing or does
  // not hold the part's vertices.
  bool carry(const ArrowPartMesh& plane, bool flat, ArrowGlobePart* out) const;

  // Carries the raised-arrow vertices of `bytes` bytes at `data` (60-byte
  // vertices: position and two extrusions, colour and texture coordinate)
  // into `out`, the colours and texture coordinates as they are. False,
  // with `out` emptied, for no data or a size that is not whole vertices.
  bool carryFine(const void* data, int32_t bytes, std::vector<ArrowFineVertex>* out) const;

  // The plane part with its position and extrusion streams replaced by
  // the carried ones (the other streams and the indexes as they are). The
  // answer points into `carried`.
  static ArrowPartMesh Carried(const ArrowPartMesh& plane, const ArrowGlobePart& carried);

  // The model-view-projection of carried meshes for `camera`, the mesh
  // raised `liftUnits` world units along the up of the origin and moved by
  // the plane shift (`shiftX`, `shiftY`) world units along the ground there;
  // the translation and its product with the view-projection in double.
  void modelViewProjection(const LineGlobeCamera& camera, double liftUnits, float out[16], double shiftX = 0.0,
                           double shiftY = 0.0) const;

  // False when the origin lies on the far side of the globe from the eye
  // (behind its horizon).
  bool facesEye(const LineGlobeCamera& camera) const;

 private:
  // The sphere's step at plane point `p` (carried to `at`) for the plane
  // step `d`: the step of one world unit along it, scaled to its length.
  void stepAt(const double p[3], const double at[3], const double d[3], double out[3]) const;

  vitrel::Vector3d m_planeOrigin;
  double m_origin[3] = {0.0, 0.0, 0.0};
  double m_up[3] = {0.0, 0.0, 1.0};
  double m_metresPerUnit = 0.0;
};

}  // namespace veld
