/*
 * Turns an icon request into one textured quad and hands it to a sink. draw fills in colour,
 * window and matrix, while placeQuad takes the corners from the anchor mode and turns them with
 * PlacementMatrix. Both are static and work from the request alone, so the element's own fields do
 * not affect the quad. The zoom scale table is separate state, replaced as a whole and searched
 * per zoom level.
 */
#include "scene/placemark/icon_element.h"

#include <math.h>

#include "render/math/color.h"

namespace veld {

namespace {

constexpr double kRadiansPerDegree = 0.017453292519943;
constexpr double kZeroTolerance = 1e-6;
constexpr float kInsetLow = 0.01f;
constexpr float kInsetHigh = 0.99f;

float Radians(float degrees) { return static_cast<float>(degrees * kRadiansPerDegree); }

// m = next * m: `next` applies after what m already holds.
void Then(vitrel::Matrix4x4f& m, const vitrel::Matrix4x4f& next) { vitrel::Matrix4x4f::Multiply(m, m, next); }

vitrel::Matrix4x4f Translate(double x, double y, double z) { return vitrel::Matrix4x4f::Translation(x, y, z); }

// Builds the turn for the corners: the pivot goes to the origin, the mode's rotations follow in
// order, and the pivot goes back. Modes without a case get the identity and leave the corners
// unturned.
vitrel::Matrix4x4f PlacementMatrix(const IconRenderRequest& r) {
  const bool hasOffset = fabs(r.offset[0]) > kZeroTolerance || fabs(r.offset[1]) > kZeroTolerance;
  const bool hasTilt = fabs(r.tilt) > kZeroTolerance;
  const vitrel::Matrix4x4f toPivot = Translate(-r.pivot[0], -r.pivot[1], -r.pivot[2]);
  const vitrel::Matrix4x4f fromPivot = Translate(r.pivot[0], r.pivot[1], r.pivot[2]);
  const vitrel::Matrix4x4f offset = Translate(r.offset[0], r.offset[1], 0.0);
  const vitrel::Matrix4x4f back = Translate(-r.offset[0], -r.offset[1], 0.0);
  vitrel::Matrix4x4f m = vitrel::Matrix4x4f::Identity();
  switch (r.rotationMode) {
    case kIconRotationBillboard:
      m = toPivot;
      // Here the offset is applied once and never undone, so it shifts the icon. In the other
      // turning modes it is taken off and put back around a rotation, which only moves the centre
      // of that rotation.
      Then(m, offset);
      Then(m, vitrel::Matrix4x4f::RotationX(-Radians(r.pitch)));
      Then(m, vitrel::Matrix4x4f::RotationZ(Radians(r.mapAngle)));
      Then(m, fromPivot);
      break;
    case kIconRotationUpright:
    case kIconRotationUprightRotated:
      m = toPivot;
      if (r.rotationMode == kIconRotationUprightRotated) Then(m, vitrel::Matrix4x4f::RotationZ(Radians(r.rotation)));
      // The map angle is taken out before the tilt and put back after it, so the tilt runs about
      // the X axis of the unturned frame. With no tilt the two map turns cancel.
      Then(m, vitrel::Matrix4x4f::RotationZ(-Radians(r.mapAngle)));
      if (hasOffset) Then(m, back);
      if (hasTilt) Then(m, vitrel::Matrix4x4f::RotationX(Radians(r.tilt)));
      if (hasOffset) Then(m, offset);
      Then(m, vitrel::Matrix4x4f::RotationZ(Radians(r.mapAngle)));
      Then(m, fromPivot);
      break;
    case kIconRotationRotated:
      m = toPivot;
      // The spin is about pivot + offset, while the pitch that follows is about the pivot itself.
      if (hasOffset) Then(m, back);
      Then(m, vitrel::Matrix4x4f::RotationZ(Radians(r.rotation)));
      if (hasOffset) Then(m, offset);
      Then(m, vitrel::Matrix4x4f::RotationX(-Radians(r.pitch)));
      Then(m, fromPivot);
      break;
    default:
      break;
  }
  return m;
}

}  // namespace

void IconElement::setZoomScales(const smartmap::ZoomValue* first, const smartmap::ZoomValue* last) {
  m_zoomScales.clear();
  // `last` is one past the end. A null, empty or reversed range leaves the table empty, and
  // zoomScale then gives 1.
  if (first != nullptr && last != nullptr && first < last) m_zoomScales.assign(first, last);
}

double IconElement::zoomScale(int32_t z) const {
  for (const smartmap::ZoomValue& entry : m_zoomScales) {
    // Both ends belong to the range and the first match wins: with 3-10 at 0.5 and 10-20 at 2,
    // level 10 gives 0.5.
    if (entry.minZoom <= z && z <= entry.maxZoom) return entry.value;
  }
  return 1.0;
}

void IconElement::placeQuad(const IconRenderRequest& r, vitrel::Vector3f corners[4], float uv[4][2]) {
  const float w = r.width;
  const float h = r.height;
  float x0 = -w / 2, x1 = w / 2, y0 = -h / 2, y1 = h / 2;
  float uLeft = 0.0f, uRight = 1.0f;
  switch (r.anchorMode) {
    case 1:
      // The point is the lower left corner: a 40 by 20 icon spans x 0 to 40 and y 0 to 20. The
      // four corner modes (1, 3, 5, 7) also pull in the texture coordinate of the vertical edge
      // away from the point; the side modes keep the full width.
      x0 = 0, x1 = w, y0 = 0, y1 = h, uRight = kInsetHigh;
      break;
    case 2:
      y0 = 0, y1 = h;
      break;
    case 3:
      x0 = -w, x1 = 0, y0 = 0, y1 = h, uLeft = kInsetLow;
      break;
    case 4:
      x0 = -w, x1 = 0;
      break;
    case 5:
      x0 = -w, x1 = 0, y0 = -h, y1 = 0, uLeft = kInsetLow;
      break;
    case 6:
      y0 = -h, y1 = 0;
      break;
    case 7:
      x0 = 0, x1 = w, y0 = -h, y1 = 0, uRight = kInsetHigh;
      break;
    case 8:
      x0 = 0, x1 = w;
      break;
    case kIconAnchorCustom: {
      const float ax = r.customAnchor[0];
      const float ay = r.customAnchor[1];
      // The custom y fraction counts from the top edge. For a 40 by 20 icon, anchor (0.25, 0)
      // gives x -10 to 30 and y -20 to 0.
      x0 = -w * ax, x1 = w * (1 - ax), y0 = -h * (1 - ay), y1 = h * ay;
      break;
    }
    default:
      break;
  }
  const float xs[4] = {x0, x1, x1, x0};
  const float ys[4] = {y0, y0, y1, y1};
  const float us[4] = {uLeft, uRight, uRight, uLeft};
  const float vs[4] = {1.0f, 1.0f, 0.0f, 0.0f};
  const vitrel::Matrix4x4f m = PlacementMatrix(r);
  for (int i = 0; i < 4; ++i) {
    // The corners are placed around the anchor point before the matrix turns them, so the pivot
    // must be given in the same space as that point.
    const vitrel::Vector3f p(static_cast<float>(r.anchorPoint[0] + xs[i]), static_cast<float>(r.anchorPoint[1] + ys[i]),
                             static_cast<float>(r.anchorPoint[2]));
    corners[i] = vitrel::Vector3f::TransformAffine(p, m);
    uv[i][0] = us[i];
    uv[i][1] = vs[i];
  }
}

void IconElement::draw(IconQuadSink* sink, const IconRenderRequest& request) {
  if (sink == nullptr || !request.texture) return;
  IconQuad quad;
  quad.window[0] = request.window[0];
  // Flipping mirrors both v values without swapping them: 0.2 and 0.6 become 0.8 and 0.4.
  quad.window[1] = request.flipV ? 1.0f - request.window[1] : request.window[1];
  quad.window[2] = request.window[2];
  quad.window[3] = request.flipV ? 1.0f - request.window[3] : request.window[3];
  ColorARGBToVector4f(request.color, quad.color);
  // The request's alpha must be folded in before the premultiply step, which scales the colour by
  // the final alpha. A channel of 1 at final alpha 0.5 is sent as 0.5.
  quad.color[3] *= request.alpha;
  if (request.premultiply) {
    for (int i = 0; i < 3; ++i) quad.color[i] *= quad.color[3];
    quad.blendMode = IconQuad::kBlendPremultiplied;
  }
  vitrel::Vector3f corners[4];
  float uv[4][2];
  placeQuad(request, corners, uv);
  // The corners run around the outline, but a strip needs the last two swapped: triangles 0, 1, 3
  // and 1, 3, 2 cover the quad, where outline order would make them overlap and leave a gap.
  static const int kStripOrder[4] = {0, 1, 3, 2};
  for (int i = 0; i < 4; ++i) {
    const int c = kStripOrder[i];
    quad.positions[i][0] = corners[c].x;
    quad.positions[i][1] = corners[c].y;
    quad.positions[i][2] = corners[c].z;
    quad.uv[i][0] = uv[c][0];
    quad.uv[i][1] = uv[c][1];
  }
  for (int i = 0; i < 16; ++i) quad.mvp[i] = request.mvp[i];
  for (int i = 0; i < 3; ++i) quad.anchor[i] = static_cast<float>(request.anchorPoint[i]);
  quad.texture = request.texture;
  sink->submit(quad);
}

}  // namespace veld
