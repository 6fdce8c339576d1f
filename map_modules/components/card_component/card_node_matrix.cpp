/*
 * Composes the transform that carries a card node's vertices to clip space, one factor at a time,
 * each acting after the earlier ones. A screen node passes through mirror, rotations and scales,
 * then a pixel position and the target's projection; a node with a 3-D placement leaves that path
 * after the size scale and ends in the camera's view-projection. A globe card takes a shorter
 * chain with the same camera ending. Element rectangles are looked up into the draw record first,
 * because the matrix is built from the position, size and mirror found there.
 */
#include "map_modules/components/card_component/card_node_matrix.h"

#include <math.h>

#include <array>

#include "map_modules/components/card_content/card_content_constants.h"
#include "map_modules/components/card_content/map_card_control.h"
#include "qtk/geo_converter.h"
#include "render/math/camera.h"
#include "render/math/math.h"

namespace veld {

namespace {

constexpr double kNodePi = 3.14159265358979323846;
constexpr double kNodeRadiansPerDegree = kNodePi / 180.0;
constexpr float kNodeSizeTolerance = 1e-8f;

vitrel::Matrix4x4f NodeTranslate(float x, float y, float z = 0.0f) { return vitrel::Matrix4x4f::Translation(x, y, z); }

vitrel::Matrix4x4f NodeScale(float x, float y, float z = 1.0f) {
  vitrel::Matrix4x4f m = vitrel::Matrix4x4f::Identity();
  m.m[0] = x;
  m.m[5] = y;
  m.m[10] = z;
  return m;
}

// m followed by x (x applied after m).
void NodeThen(vitrel::Matrix4x4f& m, const vitrel::Matrix4x4f& x) { vitrel::Matrix4x4f::Multiply(m, m, x); }

// Angles within the tolerance give an exact identity, as the X and Y helpers do.
vitrel::Matrix4x4f NodeRotationZ(float angle) {
  if (fabs(angle) <= kCardNoRotation) return vitrel::Matrix4x4f::Identity();
  return vitrel::Matrix4x4f::RotationZ(angle);
}

vitrel::Matrix4x4f NodeRotationX(float angle) {
  vitrel::Matrix4x4f m;
  CardRotationXDouble(angle, m);
  return m;
}

vitrel::Matrix4x4f NodeRotationY(float angle) {
  vitrel::Matrix4x4f m;
  CardRotationY(angle, m);
  return m;
}

bool NodeFinite(float v) { return isfinite(v) != 0; }

}  // namespace

void CardRotationY(float angle, vitrel::Matrix4x4f& out) {
  // Identity comes first because only the four entries of the turned plane are written below, and
  // the return for tiny angles leaves with this value.
  out = vitrel::Matrix4x4f::Identity();
  if (fabs(angle) <= kCardNoRotation) return;
  const float c = cosf(angle);
  const float s = sinf(angle);
  // Column-major: x' = c x + s z, z' = -s x + c z.
  out.m[0] = c;
  out.m[2] = -s;
  out.m[8] = s;
  out.m[10] = c;
}

// Sine and cosine stay in double until they are stored. A quarter turn gives m[6] = 1 and m[9] =
// -1, so the point (0, 1, 0) lands on (0, 0, 1).
void CardRotationXDouble(double angle, vitrel::Matrix4x4f& out) {
  out = vitrel::Matrix4x4f::Identity();
  if (fabs(angle) <= kCardNoRotation) return;
  const double c = cos(angle);
  const double s = sin(angle);
  // Column-major: y' = c y - s z, z' = s y + c z.
  out.m[5] = static_cast<float>(c);
  out.m[6] = static_cast<float>(s);
  out.m[9] = static_cast<float>(-s);
  out.m[10] = static_cast<float>(c);
}

vitrel::Vector3f CardRelativePosition(const MapCardControl& control, const double point[3]) {
  // Subtracted in double and only then narrowed: near 200000000 neighbouring floats are 16 apart,
  // so narrowing both points first would lose small distances.
  return vitrel::Vector3f(static_cast<float>(point[0] - control.worldPosition[0]),
                          static_cast<float>(point[1] - control.worldPosition[1]),
                          static_cast<float>(point[2] - control.worldPosition[2]));
}

bool LookupCardElementRect(const MapCardControl& control, int32_t placement, const std::string& name,
                           CardNodeDrawRecord& record) {
  if (placement != kCardPlacementElementRect) return false;
  const auto it = control.rects.find(name);
  if (it == control.rects.end()) return false;
  // The registered rectangle holds edges while the record wants extents: {10, 20, 110, 50} becomes
  // position (10, 20) and size (100, 30).
  const std::array<float, 4>& r = it->second;
  record.frameRect[0] = r[0];
  record.frameRect[1] = r[1];
  record.frameRect[2] = r[2] - r[0];
  record.frameRect[3] = r[3] - r[1];
  record.position[0] = r[0];
  record.position[1] = r[1];
  record.size[0] = r[2] - r[0];
  record.size[1] = r[3] - r[1];
  // Only the two plain mirrors are moved, so a second lookup on the same record leaves the mode as
  // it is.
  if (record.flipMode == kCardFlipVertical) {
    record.flipMode = kCardFlipVerticalReferenced;
  } else if (record.flipMode == kCardFlipHorizontal) {
    record.flipMode = kCardFlipHorizontalReferenced;
  }
  return true;
}

bool BuildCardNodeMatrix(const MapCardControl& control, const CardMatrixTarget& target,
                         const CardNodeDrawRecord& record, vitrel::Matrix4x4f& out) {
  // A zero or broken node scale would put infinities into every vertex.
  if (!(fabsf(record.nodeScale) > kNodeSizeTolerance) || !NodeFinite(record.nodeScale) ||
      !NodeFinite(record.densityRatio)) {
    // The size test is a negated comparison so that NaN fails it too; nodeScale is a divisor
    // further down.
    return false;
  }
  // The target: the viewport, or in frame-buffer mode the frame buffer when
  // it is not the viewport itself.
  float width = target.width;
  float height = target.height;
  float originX = control.screenPosition[0];
  float originY = control.screenPosition[1];
  if (control.cardMode == kCardPlaceFbo) {
    const float fw = static_cast<float>(control.fboSize[0]);
    const float fh = static_cast<float>(control.fboSize[1]);
    // A frame buffer of another size has its own pixel grid, so the card starts at its origin and
    // the screen position is dropped. One of equal size keeps the screen position.
    if (fabsf(fw - width) > kNodeSizeTolerance || fabsf(fh - height) > kNodeSizeTolerance) {
      width = fw;
      height = fh;
      originX = 0.0f;
      originY = 0.0f;
    }
  }
  const bool placed3d = record.placed3d != nullptr;
  if (placed3d && target.camera == nullptr) return false;
  // The target size matters to the pixel projection only, which a 3-D node does not reach.
  if (!placed3d && (!(width > 0.0f) || !(height > 0.0f))) return false;

  vitrel::Matrix4x4f m;
  const float* fv = record.flipValues;
  // The mirror is the first factor, so it works on the node's coordinates before they are turned
  // or scaled.
  CardFlipMatrix(record.flipMode, fv[0], fv[1], fv[2], fv[3], fv[4], m);

  const float centreX = record.position[0] + record.size[0] * 0.5f;
  const float centreY = record.position[1] + record.size[1] * 0.5f;
  const float* r = record.rotation;
  if (r != nullptr && (r[0] != 0.0f || r[1] != 0.0f || r[2] != 0.0f)) {
    // nodeScale is divided out only by the size scale further down, so the pivot has to carry it
    // here: position 10, size 40 and nodeScale 2 give a centre of 30 and a pivot of 60.
    const float tx = centreX * record.nodeScale;
    const float ty = centreY * record.nodeScale;
    NodeThen(m, NodeTranslate(-tx, -ty));
    // Z turns first, then Y, then X. Rotations do not commute, so another order gives another
    // pose.
    NodeThen(m, NodeRotationZ(r[2]));
    NodeThen(m, NodeRotationY(r[1]));
    NodeThen(m, NodeRotationX(r[0]));
    NodeThen(m, NodeTranslate(tx, ty));
  }
  if (control.rotationPointFlag) {
    const float px = static_cast<float>(control.rotationPoint[0]);
    const float py = static_cast<float>(control.rotationPoint[1]);
    NodeThen(m, NodeTranslate(-px, -py));
    NodeThen(m, NodeRotationZ(control.rotationPointAngle));
    NodeThen(m, NodeTranslate(px, py));
  }
  const float* cr = control.cardRotation;
  const bool cardRotated = fabs(cr[0]) > kCardNoRotation || cr[1] != 0.0f || cr[2] != 0.0f;
  if (cardRotated) {
    // A y-down node also needs a half turn about X. Turning by -cr[1] about Y and then by half a
    // turn about X equals the half turn first and +cr[1] after it, so flipped and plain nodes end
    // up with the same card rotation.
    if (record.flip) {
      NodeThen(m, NodeRotationY(-cr[1]));
      NodeThen(m, NodeRotationX(static_cast<float>(cr[0] + kNodePi)));
    } else {
      NodeThen(m, NodeRotationY(cr[1]));
      NodeThen(m, NodeRotationX(cr[0]));
    }
    NodeThen(m, NodeRotationZ(cr[2]));
  } else if (record.flip && !placed3d) {
    // Without card angles a y-down screen node still needs its half turn; a 3-D node takes its
    // orientation from the first angle below.
    NodeThen(m, NodeRotationX(static_cast<float>(kNodePi)));
  }
  // The scales below turn about points of the node; once a y-down node was
  // turned into the y-up frame its points have their y negated.
  const float ySign = record.flip && (cardRotated || !placed3d) ? -1.0f : 1.0f;
  if (fabsf(record.scaleFactor - 1.0f) > kNodeSizeTolerance || record.secondFactor != 0.0f) {
    const float sy = record.secondFactor != 0.0f ? record.secondFactor : record.scaleFactor;
    // Moving a point to the origin, scaling and moving back keeps that point fixed: with a factor
    // of 2 about x = 10, x = 15 goes to 20. The extra scale below works the same way.
    NodeThen(m, NodeTranslate(-centreX, -ySign * centreY));
    NodeThen(m, NodeScale(record.scaleFactor, sy));
    NodeThen(m, NodeTranslate(centreX, ySign * centreY));
  }
  if (control.extraScale[0] != 1.0f || control.extraScale[1] != 1.0f) {
    const float ox = record.position[0] + record.offsetPoint[0];
    const float oy = ySign * (record.position[1] + record.offsetPoint[1]);
    NodeThen(m, NodeTranslate(-ox, -oy));
    NodeThen(m, NodeScale(control.extraScale[0], control.extraScale[1]));
    NodeThen(m, NodeTranslate(ox, oy));
  }
  // Here nodeScale leaves and the pixel density enters: scales[1] = 1, densityRatio = 3 and
  // nodeScale = 2 give 1.5, so a coordinate of 80 becomes 120 before scales[2] or scales[3]. The
  // placement follows later and is not scaled by this.
  const float s = control.scales[1] * record.densityRatio / record.nodeScale;
  NodeThen(m, NodeScale(control.scales[2] * s, s * control.scales[3]));

  float x = originX + record.additions[0];
  // Counted upwards: originY = 100 in a target 800 high gives 700. Only the screen branch uses x
  // and y.
  float y = height - originY + record.additions[1];
  if (!record.flip) x += control.offsets[0];
  y += control.offsets[1];

  if (placed3d) {
    vitrel::Camera& camera = *target.camera;
    const CardNode3d& node = *record.placed3d;
    // With angles[0] = 30 the turn is -30 degrees for a flipped node and -210 for a plain one.
    const float first = (record.flip ? 0.0f : -kCardNodeHalfTurnDegrees) - node.angles[0];
    NodeThen(m, NodeRotationX(static_cast<float>(first * kNodeRadiansPerDegree)));
    NodeThen(m, NodeRotationY(static_cast<float>(node.angles[1] * kNodeRadiansPerDegree)));
    NodeThen(m, NodeRotationZ(static_cast<float>(node.angles[2] * kNodeRadiansPerDegree)));
    // Coming after the turns, this stretches along the axes of the world, not along the node's
    // own.
    NodeThen(m, NodeScale(node.scale[0], node.scale[1], node.scale[2]));
    // The card's world anchor relative to the camera's origin, where its
    // view-projection works.
    const double* w = control.worldPosition;
    const vitrel::Vector3f local = camera.WorldToLocal(w[0], w[1], w[2]);
    NodeThen(m, NodeTranslate(local.x + record.additions[0], local.y + record.additions[1], local.z));
    // Keep this ahead of the read of the view-projection. It also means that building a matrix
    // acts on the shared camera.
    camera.UpdateMatrices();
    NodeThen(m, camera.GetViewProjMatrix());
  } else {
    NodeThen(m, NodeTranslate(x, y));
    if (control.flipFlag) {
      // Into a y-up frame: rows counted from the top of the target.
      NodeThen(m, NodeRotationX(static_cast<float>(kNodePi)));
      // The half turn negates y and this shift adds the height, so y = 700 in a target 800 high
      // ends at 100.
      NodeThen(m, NodeTranslate(0.0f, height));
    }
    vitrel::Matrix4x4f clip;
    // Uses the size chosen above, so a frame buffer is projected by its own extent and not by the
    // viewport's.
    CardPixelToClip(width, height, clip);
    NodeThen(m, clip);
  }
  // Checking the finished product also covers the inputs that were not tested one by one, and out
  // is written only after it.
  for (float v : m.m) {
    if (!NodeFinite(v)) return false;
  }
  out = m;
  return true;
}

bool BuildCardGlobeMatrix(const MapCardControl& control, vitrel::Camera* camera, const float angles[3],
                          vitrel::Matrix4x4f& out) {
  if (camera == nullptr) return false;
  double lon = 0.0;
  double lat = 0.0;
  PixelToLonLat(kCardGlobeLevel, control.worldPosition[0], control.worldPosition[1], lon, lat);
  double sx = 0.0;
  double sy = 0.0;
  double sz = 0.0;
  LonLatToSphere(lon, lat, 0.0, control.globeRadius, sx, sy, sz);
  // The card is turned about its own origin before it is moved to its place on the sphere; the
  // other order would swing it around the camera's local origin.
  vitrel::Matrix4x4f m = vitrel::Matrix4x4f::Identity();
  const float a0 = angles != nullptr ? angles[0] : 0.0f;
  const float a1 = angles != nullptr ? angles[1] : 0.0f;
  const float a2 = angles != nullptr ? angles[2] : 0.0f;
  NodeThen(m, NodeRotationZ(-a0));
  NodeThen(m, NodeRotationY(a1));
  NodeThen(m, NodeRotationX(a2));
  const vitrel::Vector3f local = camera->WorldToLocal(sx, sy, sz);
  NodeThen(m, NodeTranslate(local.x, local.y, local.z));
  camera->UpdateMatrices();
  NodeThen(m, camera->GetViewProjMatrix());
  // A product that is not finite is refused as well, with out left as it was.
  for (float v : m.m) {
    if (!NodeFinite(v)) return false;
  }
  out = m;
  return true;
}

}  // namespace veld
