/*
 * Turns an icon description into a textured, possibly tilted quad in world units and queues it for
 * drawing. The view overload of DrawIcon wraps the view's posture in an adapter and calls the main
 * one, which works on a copy of the parameters, scales pixel sizes to world units and asks
 * CalcIconCorners for four corners and their texture coordinates. CalcIconCorners places the
 * corners around the anchor, then applies the matrix from CalcBillboardMatrix on the CPU. Sizes
 * must already be in world units at that point. The finished vertices, buffers, blend and stencil
 * states go into a renderer that is added to the layout as the last step.
 */
#include "map_modules/business/overlay/icon_quad.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/business/overlay/overlay_render_setup.h"
#include "render/framework/layout_parameter.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_geometry.h"
#include "render/system/render_states.h"
#include "render/system/render_system.h"
#include "render/system/texture.h"

namespace veld {
namespace {

constexpr double kIconDegToRad = 0.017453292519943;
// In degrees. Turns no larger than this are left out of the chain, which saves a matrix product
// and keeps an untouched chain exactly the identity.
constexpr double kAngleEpsilon = 1e-8;
constexpr double kExtentEpsilon = 1e-6;
// Per-frame buffers of an icon.
constexpr uint32_t kIconBufferUsage = 0x800000;
constexpr int32_t kIconBufferTraceId = 22;
// Three position floats and two texture floats of 4 bytes each: 5 * 4 = 20. The texture pair
// starts after the position, at 3 * 4 = 12. Both numbers must follow the vertex layout written in
// DrawIcon.
constexpr uint32_t kIconVertexBytes = 20;
constexpr uint32_t kIconTexcoordOffset = 12;
constexpr uint8_t kIndexSize16 = 2;
// Blend factors and stencil codes of the render engine.
constexpr uint32_t kBlendOne = 1;
constexpr uint32_t kBlendSrcAlpha = 4;
constexpr uint32_t kBlendOneMinusSrcAlpha = 5;
constexpr uint32_t kStencilAlways = 7;
constexpr uint32_t kStencilKeep = 1;
constexpr uint32_t kStencilReplace = 2;

// A NaN fails both comparisons and comes back unchanged.
float ClampRatio(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// Column-major 4x4 matrices of doubles.
struct Mat4 {
  // The element at (row, col) is m[col * 4 + row], so the translation sits in m[12] to m[14].
  double m[16];
  static Mat4 Identity() {
    Mat4 r{};
    r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0;
    return r;
  }
  static Mat4 Translation(double x, double y, double z) {
    Mat4 r = Identity();
    r.m[12] = x;
    r.m[13] = y;
    r.m[14] = z;
    return r;
  }
  // A positive angle turns +y towards +z.
  static Mat4 RotationX(double radians) {
    Mat4 r = Identity();
    const double c = cos(radians), s = sin(radians);
    r.m[5] = c;
    r.m[6] = s;
    r.m[9] = -s;
    r.m[10] = c;
    return r;
  }
  // A positive angle turns +x towards +y: at 90 degrees the point (1, 0, 0) lands on (0, 1, 0).
  static Mat4 RotationZ(double radians) {
    Mat4 r = Identity();
    const double c = cos(radians), s = sin(radians);
    r.m[0] = c;
    r.m[1] = s;
    r.m[4] = -s;
    r.m[5] = c;
    return r;
  }
  // The product applies b first and this matrix second, which is what StepChain and About rely on.
  Mat4 operator*(const Mat4& b) const {
    Mat4 r{};
    for (int col = 0; col < 4; ++col) {
      for (int row = 0; row < 4; ++row) {
        double v = 0.0;
        for (int k = 0; k < 4; ++k) v += m[k * 4 + row] * b.m[col * 4 + k];
        r.m[col * 4 + row] = v;
      }
    }
    return r;
  }
  // Treats the input as a point with w = 1 and ignores the bottom row, which is enough for turns
  // and shifts. The arrays must not overlap, because out[0] is written before in[0] is read for
  // the next row.
  void Apply(const double in[3], double out[3]) const {
    for (int row = 0; row < 3; ++row) {
      out[row] = m[row] * in[0] + m[4 + row] * in[1] + m[8 + row] * in[2] + m[12 + row];
    }
  }
};

// Appends steps to a chain applied in order: chain = step x chain.
class StepChain {
 public:
  // Multiplying from the left makes the step added last act last, so calls read in the order in
  // which the point is moved.
  void Then(const Mat4& step) { m_ = step * m_; }
  void RotateX(double degrees) {
    if (fabs(degrees) > kAngleEpsilon) Then(Mat4::RotationX(degrees * kIconDegToRad));
  }
  void RotateZ(double degrees) {
    if (fabs(degrees) > kAngleEpsilon) Then(Mat4::RotationZ(degrees * kIconDegToRad));
  }
  void Shift(double x, double y) {
    if (fabs(x) > kExtentEpsilon || fabs(y) > kExtentEpsilon) Then(Mat4::Translation(x, y, 0.0));
  }
  // The chain taken about `p`: subtract p, apply, add p back.
  Mat4 About(const double p[3]) const {
    // Steps are written as if p were the origin. A chain of turns alone leaves p where it is;
    // shifts inside the chain move the pivot away from it.
    return Mat4::Translation(p[0], p[1], p[2]) * m_ * Mat4::Translation(-p[0], -p[1], -p[2]);
  }

 private:
  Mat4 m_ = Mat4::Identity();
};

// The anchor steps of billboard types 2 to 5 after their own first turn.
void TiltSteps(StepChain* chain, const IconDrawParam& p, float mapAngle, double ex, double ey) {
  // Takes the map's turn out first so that the tilt axis is the x axis of the unturned frame, and
  // puts it back at the end. The shifts make the tilt pivot on the half extent: with an extent of
  // 40 x 20, the point (20, 10) from the anchor moves to the origin, is unmoved by the tilt and
  // returns to (20, 10).
  chain->RotateZ(-mapAngle);
  chain->Shift(-ex, -ey);
  chain->RotateX(p.tiltAngle);
  chain->Shift(ex, ey);
  chain->RotateZ(mapAngle);
}

// Corner offsets from the anchor (top-left, top-right, bottom-right,
// bottom-left) and the texture-coordinate changes of the anchor table.
bool PlaceCorners(IconDrawParam* p, double w, double h, double offsets[8], float uv[8]) {
  // l and t are the left and top edges relative to the anchor, with y growing from top to bottom.
  // For a centred 40 x 20 icon l = -20 and t = -10, so r = 20 and b = 10.
  double l = 0, t = 0;
  switch (p->anchorType) {
    case kMapOverlayIconAnchorTopLeft:
      break;
    case kMapOverlayIconAnchorTopRight:
      l = -w;
      break;
    case kMapOverlayIconAnchorBottomLeft:
      t = -h;
      break;
    case kMapOverlayIconAnchorBottomRight:
      l = -w;
      t = -h;
      break;
    case kMapOverlayIconAnchorCenter:
      l = -w / 2;
      t = -h / 2;
      break;
    case kMapOverlayIconAnchorBottomCenter:
      l = -w / 2;
      t = -h;
      break;
    case kMapOverlayIconAnchorTopCenter:
      l = -w / 2;
      break;
    case kMapOverlayIconAnchorLeftCenter:
      t = -h / 2;
      break;
    case kMapOverlayIconAnchorRightCenter:
      l = -w;
      t = -h / 2;
      break;
    case kMapOverlayIconAnchorCustom:
      // The clamped ratios are stored back into p, and DrawIcon hands them on to its caller's
      // parameters.
      p->anchorRatio[0] = ClampRatio(p->anchorRatio[0]);
      p->anchorRatio[1] = ClampRatio(p->anchorRatio[1]);
      l = -w * p->anchorRatio[0];
      t = -h * p->anchorRatio[1];
      break;
    default:
      // An unknown anchor type puts all four corners on the anchor, giving a quad without area;
      // the texture coordinates stay as they were.
      memset(offsets, 0, 8 * sizeof(double));
      return true;
  }
  const double r = l + w, b = t + h;
  const double placed[8] = {l, t, r, t, r, b, l, b};
  memcpy(offsets, placed, sizeof placed);
  // Corner i keeps u in uv[i * 2]. The left corner anchors force the right edge's u to 1 and the
  // right corner anchors force the left edge's u to 0, whatever the rectangle said, so this must
  // run after FillUv.
  switch (p->anchorType) {
    case kMapOverlayIconAnchorTopLeft:
    case kMapOverlayIconAnchorBottomLeft:
      uv[2] = uv[4] = 1.0f;
      break;
    case kMapOverlayIconAnchorTopRight:
    case kMapOverlayIconAnchorBottomRight:
      uv[0] = uv[6] = 0.0f;
      break;
    default:
      break;
  }
  return true;
}

void FillUv(const IconDrawParam& p, float uv[8]) {
  // Expands the rectangle (left, top, right, bottom) in the same corner order as the offsets: {0,
  // 0, 0.5, 1} gives (0,0), (0.5,0), (0.5,1), (0,1).
  const float filled[8] = {p.uvRect[0], p.uvRect[1], p.uvRect[2], p.uvRect[1],
                           p.uvRect[2], p.uvRect[3], p.uvRect[0], p.uvRect[3]};
  memcpy(uv, filled, sizeof filled);
}

}  // namespace

float MapViewIconPosture::getMapAngle() const { return m_posture->getRollAngle(); }
float MapViewIconPosture::getCameraPitch() const { return m_posture->getPitchAngle(); }
void MapViewIconPosture::getCameraPosition(double& x, double& y, double& z) const {
  // When the centre cannot be had, zeros make the later subtraction a no-op instead of using unset
  // numbers.
  if (!m_posture->getMapCenter(x, y, z)) x = y = z = 0.0;
}
bool MapViewIconPosture::worldToScreen(double x, double y, double z, float& sx, float& sy) const {
  return m_posture->p20ToScreen3D(x, y, z, sx, sy);
}
float MapViewIconPosture::pixelsToWorld(float pixels) const { return m_posture->getPixelUnitLength(pixels); }
float MapViewIconPosture::pixelsToWorldAt(float pixels, float screenY) const {
  return m_posture->getPixelUnitLengthAtRow(pixels, screenY);
}
void MapViewIconPosture::getViewProjectionMatrix(float out[16]) const { m_posture->getViewProjectionMatrix(out); }
void MapViewIconPosture::getScreenSize(float& width, float& height) const { m_posture->getScreenSize(width, height); }

void InitIconDrawParam(IconDrawParam* param) {
  if (param != nullptr) *param = IconDrawParam();
}

void CalcBillboardMatrix(const IconDrawParam& p, float mapAngle, float pitch, const double pos[3],
                         const double origin[3], double out[16]) {
  // Half the extent is the pivot, measured from the anchor. It is the quad's centre when the
  // anchor is top-left and extent equals size. Both must be in the same unit as pos.
  const double ex = p.extent[0] / 2.0;
  const double ey = p.extent[1] / 2.0;
  Mat4 m = Mat4::Identity();
  StepChain anchor;
  switch (p.billboardType) {
    case kIconBillboardFacing:
      // Leans the quad back by the camera pitch while it is still unturned, then turns it with the
      // map. In the other order the lean would be about the wrong axis.
      anchor.RotateX(-pitch);
      anchor.RotateZ(mapAngle);
      m = anchor.About(pos);
      break;
    case kIconBillboardFlat:
      break;
    case kIconBillboardTilted:
      TiltSteps(&anchor, p, mapAngle, ex, ey);
      m = anchor.About(pos);
      break;
    case kIconBillboardFlatTurned:
      // Turns in the map plane about the half extent instead of about the anchor itself.
      anchor.Shift(-ex, -ey);
      anchor.RotateZ(p.rotateAngle);
      anchor.Shift(ex, ey);
      m = anchor.About(pos);
      break;
    case kIconBillboardTurnedTilted:
      anchor.RotateZ(p.rotateAngle);
      TiltSteps(&anchor, p, mapAngle, ex, ey);
      m = anchor.About(pos);
      break;
    case kIconBillboardSwung: {
      StepChain swing;
      swing.RotateX(p.tiltAngle2);
      swing.RotateZ(p.rotateAngle2);
      anchor.RotateZ(p.rotateAngle);
      TiltSteps(&anchor, p, mapAngle, ex, ey);
      // The right-hand factor acts first: the quad swings about origin, and the result then goes
      // through the anchor steps, which still pivot on the unswung pos.
      m = anchor.About(pos) * swing.About(origin);
      break;
    }
    default:
      break;
  }
  memcpy(out, m.m, sizeof m.m);
}

bool CalcIconCorners(const IIconPosture* posture, IconDrawParam* p, double corners[12], float uv[8]) {
  // On failure neither corners nor uv is written.
  if (posture == nullptr || p == nullptr || p->onGlobe) return false;
  double cx = 0, cy = 0, cz = 0;
  // For a non-zero kind everything becomes relative to the camera position: a camera x of 1000 and
  // an icon x of 1010 give 10. Small numbers lose less when DrawIcon narrows the corners to float.
  // pos and origin must be shifted alike, or the swing would pivot on a point in another frame.
  if (p->kind != 0) posture->getCameraPosition(cx, cy, cz);
  const double pos[3] = {p->position[0] - cx, p->position[1] - cy, p->position[2] - cz};
  const double origin[3] = {p->origin[0] - cx, p->origin[1] - cy, p->origin[2] - cz};
  FillUv(*p, uv);
  double offsets[8];
  PlaceCorners(p, p->size[0], p->size[1], offsets, uv);
  double m[16];
  CalcBillboardMatrix(*p, posture->getMapAngle(), posture->getCameraPitch(), pos, origin, m);
  Mat4 matrix;
  memcpy(matrix.m, m, sizeof m);
  for (int i = 0; i < 4; ++i) {
    const double corner[3] = {pos[0] + offsets[i * 2], pos[1] + offsets[i * 2 + 1], pos[2]};
    matrix.Apply(corner, &corners[i * 3]);
  }
  return true;
}

bool DrawIcon(const IIconPosture* posture, vitrel::LayoutParameter* layout, IconDrawParam* p, void* canvas) {
  if (posture == nullptr || layout == nullptr || p == nullptr) return false;
  // Placeholder: icons are not recorded into 2D canvases and globe
  // positions are not drawn yet; both answer false.
  if (canvas != nullptr || p->onGlobe) return false;
  vitrel::RenderSystem* rs = layout->GetRenderSystem();
  if (rs == nullptr) return false;
  // Sizes are rescaled in the copy, so drawing the same parameters again starts from pixels and
  // does not scale twice.
  IconDrawParam d = *p;
  if ((d.flags & kIconFlagSizeAtZoom) != 0) {
    for (int i = 0; i < 2; ++i) {
      d.size[i] = posture->pixelsToWorld(d.size[i]);
      d.extent[i] = posture->pixelsToWorld(static_cast<float>(d.extent[i]));
    }
  } else {
    float sx = 0, sy = 0;
    // The projection is needed for its screen row: the world length of a pixel is taken at that
    // row. If one pixel there is 0.5 units, a size of 32 becomes 16. A position that cannot be
    // projected is not drawn.
    if (!posture->worldToScreen(d.position[0], d.position[1], d.position[2], sx, sy)) return false;
    const float factor = posture->pixelsToWorldAt(1.0f, sy);
    for (int i = 0; i < 2; ++i) {
      d.size[i] *= factor;
      d.extent[i] *= factor;
    }
  }
  vitrel::SmartPtr<vitrel::Texture> texture;
  // The alternative is used when there is no primary source at all; a source that yields no
  // texture ends the draw.
  if (d.texture != nullptr) {
    texture = d.texture->GetTexture();
  } else {
    texture = d.altTexture;
  }
  if (!texture) return false;

  double corners[12];
  float uv[8];
  if (!CalcIconCorners(posture, &d, corners, uv)) return false;
  p->anchorRatio[0] = d.anchorRatio[0];
  p->anchorRatio[1] = d.anchorRatio[1];
  // Vertices top-left, top-right, bottom-left, bottom-right.
  static const int kOrder[4] = {0, 1, 3, 2};
  float vertices[4 * 5];
  // Corners run around the quad but vertices are stored in rows, so corners 2 and 3 swap places
  // through kOrder.
  for (int v = 0; v < 4; ++v) {
    const int c = kOrder[v];
    for (int k = 0; k < 3; ++k) vertices[v * 5 + k] = static_cast<float>(corners[c * 3 + k]);
    vertices[v * 5 + 3] = uv[c * 2];
    vertices[v * 5 + 4] = uv[c * 2 + 1];
  }
  // Top-left, top-right, bottom-left and then top-right, bottom-left, bottom-right. The two
  // triangles wind in opposite directions, so face culling would drop one of them.
  static const uint16_t kIndices[6] = {0, 1, 2, 1, 2, 3};

  vitrel::SmartPtr<vitrel::Renderer> base = GetOrCreateRenderer(layout, kIconQuadRendererId);
  // The cast relies on the renderer id standing for an IconQuadRenderer.
  IconQuadRenderer* renderer = static_cast<IconQuadRenderer*>(base.Get());
  if (renderer == nullptr || !renderer->Initialize(rs)) return false;
  vitrel::RenderCommand* command = renderer->GetRenderCommand();
  if (command == nullptr) return false;
  vitrel::SmartPtr<vitrel::VertexBuffer> vb = vitrel::SmartPtr<vitrel::VertexBuffer>::Adopt(
      vitrel::CreateVertexBufferResource(rs, vertices, sizeof vertices, kIconBufferUsage, kIconBufferTraceId));
  vitrel::SmartPtr<vitrel::IndexBuffer> ib =
      vitrel::SmartPtr<vitrel::IndexBuffer>::Adopt(vitrel::CreateIndexBufferResource(
          rs, kIndices, sizeof kIndices, kIconBufferUsage, kIndexSize16, kIconBufferTraceId));
  if (!vb || !ib) return false;
  // The geometry keeps its own references to the buffers and the texture.
  SetVertexStream0(renderer, vb.Get(), kIconVertexBytes, 0);
  // Both streams read the same interleaved buffer with the same stride and differ in their start
  // offset.
  SetVertexStream1(renderer, vb.Get(), kIconVertexBytes, kIconTexcoordOffset);
  SetIndexBuffer(renderer, ib.Get());
  SetDrawElements(renderer, vitrel::kPrimitiveTriangles, 0, 2, 0);
  SetPartResource(renderer, texture.Get(), 0);

  const bool mark = (d.flags & kIconFlagStencilMark) != 0;
  vitrel::SimpleBlendDesc blend;
  blend.enable = 1;
  // Premultiplied colours already contain their alpha, so multiplying by it again would darken
  // translucent edges.
  blend.src = d.preMulAlpha ? kBlendOne : kBlendSrcAlpha;
  blend.dst = kBlendOneMinusSrcAlpha;
  // A marking icon leaves red, green and blue untouched and puts 1 into the stencil buffer through
  // the replace operation below. Other icons keep the stencil values that are there.
  if (mark) blend.write_red = blend.write_green = blend.write_blue = 0;
  renderer->GetStateDescr().SetBlendDesc(blend.ToBlendDesc());
  vitrel::DepthStencilDesc depth;
  depth.depth_test = 0;
  depth.depth_write = (d.flags & kIconFlagDepthWrite) != 0 ? 1 : 0;
  for (vitrel::StencilFaceDesc* face : {&depth.front, &depth.back}) {
    face->enable = 1;
    face->compare = kStencilAlways;
    face->stencil_fail_op = kStencilKeep;
    face->depth_fail_op = kStencilKeep;
    if (mark) {
      face->reference = 1;
      face->read_mask = 15;
      face->write_mask = 255;
      face->pass_op = kStencilReplace;
    } else {
      face->reference = 0;
      face->read_mask = 0;
      face->write_mask = 0xFFFF;
      face->pass_op = kStencilKeep;
    }
  }
  renderer->GetStateDescr().SetDepthStencilDesc(depth);
  renderer->SetBlended(true);

  IconQuadParam* param = renderer->GetQuadParam();
  // A premultiplied texture needs all four channels scaled alike, so alpha 0.5 gives (0.5, 0.5,
  // 0.5, 0.5) and the colour is ignored. Otherwise the colour supplies red, green and blue, with
  // -1 meaning no tint; its own alpha byte is dropped in favour of d.alpha.
  if (d.preMulAlpha) {
    param->color[0] = param->color[1] = param->color[2] = d.alpha;
  } else if (d.color == -1) {
    param->color[0] = param->color[1] = param->color[2] = 1.0f;
  } else {
    float rgba[4];
    ColorARGBToVector4f(d.color, rgba);
    memcpy(param->color, rgba, 3 * sizeof(float));
  }
  param->color[3] = d.alpha;
  param->discard_alpha = 0.01f;
  posture->getViewProjectionMatrix(param->mvp_matrix);
  // The corners were already turned on the CPU, so there is no separate model transform and both
  // matrices are the view-projection.
  memcpy(param->world_matrix, param->mvp_matrix, sizeof param->mvp_matrix);
  renderer->SetCommandToken(d.renderKey);
  layout->AddRenderer(renderer);
  return true;
}

bool DrawIcon(IMapView* view, vitrel::LayoutParameter* layout, IconDrawParam* param, void* canvas) {
  IMapPosture* posture = view != nullptr ? view->getPosture() : nullptr;
  if (posture == nullptr) return false;
  // The adapter lives on the stack, so the call below must not keep its address.
  MapViewIconPosture adapter(posture);
  return DrawIcon(&adapter, layout, param, canvas);
}

}  // namespace veld
