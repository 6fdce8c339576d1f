// The overlay line renderers (overlay_line_renderer.h).
#include "overlay/line/overlay_line_renderer.h"

#include <math.h>
#include <string.h>

#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/business/overlay_texture_types.h"
#include "overlay/core/render/icon_quad.h"
#include "overlay/core/render/overlay_render_setup.h"
#include "render/base/parameter_table.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"
#include "render/math/math.h"
#include "render/scene/renderer.h"
#include "render/shading/technique_ids.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_geometry.h"
#include "render/system/texture.h"

namespace veld {

namespace {

constexpr char kLineRendererTag[] = "overlay.polyline";

constexpr float kChannelScale = 1.0f / 255.0f;
constexpr double kOverlayWorldWidth = 268435456.0;  // 2^28
// Added before the floor in WrapWorldXNear so that the division rounds to the nearest world copy
// instead of the one below.
constexpr double kHalfWorldWidth = 134217728.0;
// Ground metres of one level-20 world unit on the equator (the sphere's
// circumference over 2^28 units).
constexpr double kEarthMetresPerWorldUnit = 2.0 * 3.14159265358979323846 * 6378137.0 / kOverlayWorldWidth;

constexpr uint8_t kPlainLineStreams = 3;
constexpr uint8_t kArrayLineStreams = 4;
// Geometry slots of the streams.
constexpr uint8_t kSlotPositions = 0;
constexpr uint8_t kSlotAttributes = 1;
constexpr uint8_t kSlotTexCoords = 2;
constexpr uint8_t kSlotExtra = 3;
constexpr uint16_t kLineDrawPart = 0;
constexpr uint32_t kTriangleIndexes = 3;

// Per-layout buffers: client copy usage, trace id 22.
constexpr uint32_t kLineBufferUsage = 0x800000;
constexpr int32_t kLineBufferTraceId = 22;

// Blend presets: alpha blending, or premultiplied alpha.
constexpr int32_t kLineBlendAlpha = 2;
constexpr int32_t kLineBlendPremultiplied = 4;
constexpr int32_t kLineRasterNoCull = 0;

// Stencil values.
constexpr uint32_t kStencilMarkReference = 15;
constexpr uint32_t kStencilAlternateReference = 1;
constexpr uint32_t kStencilMarkReadMask = 255;
constexpr uint32_t kStencilFullMask = 0xFFFF;

// Combined depth-stencil presets of the four-stream line renderer.
constexpr int32_t kArrayPresetNone = 0;
constexpr int32_t kArrayPresetDepth = 2;
constexpr int32_t kArrayPresetDepthStencil = 14;
constexpr int32_t kArrayPresetStencil = 17;

// Width vector terms: v scale 1, v offset 0.
constexpr float kLineVScale = 1.0f;
constexpr float kLineVOffset = 0.0f;

// True when any bit of value is set; the callers pass single-bit values, so it reads as "this flag
// is on".
bool HasFlag(int32_t flags, int32_t value) { return (flags & value) != 0; }

void ArgbToFloats(int32_t argb, float out[4]) {
  // The shifts work on an unsigned copy because a colour with alpha of 128 or more is a negative
  // int32_t. Example: 0x80FF0000 gives (1, 0, 0, 0.502), with alpha taken from the top byte but
  // stored last.
  const uint32_t v = static_cast<uint32_t>(argb);
  out[0] = static_cast<float>((v >> 16) & 0xFF) * kChannelScale;
  out[1] = static_cast<float>((v >> 8) & 0xFF) * kChannelScale;
  out[2] = static_cast<float>(v & 0xFF) * kChannelScale;
  out[3] = static_cast<float>((v >> 24) & 0xFF) * kChannelScale;
}

// Builds one stencil face in which a failed stencil or depth test keeps the stored value. Only
// fragments that pass both tests can change the stencil, through passOp.
vitrel::StencilFaceDesc StencilFace(uint32_t enable, uint32_t reference, uint32_t readMask, uint32_t compare,
                                    uint32_t passOp) {
  vitrel::StencilFaceDesc face;
  face.enable = enable;
  face.reference = reference;
  face.read_mask = readMask;
  face.write_mask = kStencilFullMask;
  face.compare = compare;
  face.stencil_fail_op = vitrel::kStencilOpKeep;
  face.depth_fail_op = vitrel::kStencilOpKeep;
  face.pass_op = passOp;
  return face;
}

}  // namespace

// --- what the renderers compute -------------------------------------------------

double WrapWorldXNear(double x, double cx) {
  // The result lies in [cx - half a world, cx + half a world); a point exactly half a world to the
  // east goes to the western copy. Example: x = 268435000 and cx = 100 give a quotient just under
  // 1.5, floor 1, so x becomes -456, which is 556 units from cx instead of almost a whole world.
  return x - kOverlayWorldWidth * floor((x - cx + kHalfWorldWidth) / kOverlayWorldWidth);
}

uint64_t LineStreamBytesNeeded(int32_t vertexCount, int32_t stride, uint32_t elementBytes) {
  const uint64_t step = stride > 0 ? static_cast<uint64_t>(stride) : elementBytes;
  // The last element needs only its own bytes, not a full stride. Example: 3 vertices of 12 bytes
  // at stride 16 need 2 * 16 + 12 = 44 bytes. A vertex count of 0 would wrap the unsigned
  // subtraction, so LineMeshHoldsStreams rejects it before calling here.
  return (static_cast<uint64_t>(vertexCount) - 1) * step + elementBytes;
}

int64_t FirstIndexOutside(const void* indexes, uint32_t indexCount, uint32_t vertexCount, uint16_t* index) {
  // Rounds down to whole triangles, so 8 indexes become 6 and the last two are not examined.
  // BindLineStreams draws indexCount / 3 triangles, which is the same range; the two must change
  // together.
  const uint32_t drawn = indexCount / kTriangleIndexes * kTriangleIndexes;
  const uint16_t* words = static_cast<const uint16_t*>(indexes);
  for (uint32_t i = 0; i < drawn; ++i) {
    // Copying the bytes avoids a 16-bit load from an odd address. It also leaves the last index
    // read in *index, so the output is meaningful to the caller only when the result is not -1.
    memcpy(index, words + i, sizeof *index);
    if (*index >= vertexCount) return i;
  }
  return -1;
}

bool LineMeshHoldsStreams(const OverlayLineMesh& mesh, const LineStreamUse* uses, int32_t count, const char* tag) {
  // Requires one vertex and one whole triangle. This also makes the later casts of both counts to
  // unsigned harmless and meets the precondition of LineStreamBytesNeeded.
  if (mesh.vertexCount < 1 || mesh.indexCount < static_cast<int32_t>(kTriangleIndexes)) return false;
  if (static_cast<uint32_t>(mesh.vertexCount) > kLineMaxMeshVertices) {
    VELD_LOGW(tag, "line mesh of %d vertices, more than 16-bit indexes reach", mesh.vertexCount);
    return false;
  }
  // For ready GPU buffers only their presence is tested, because the mesh then carries no CPU
  // arrays to measure; the size and index checks further down apply to CPU arrays.
  if (mesh.buffersReady) {
    for (int32_t i = 0; i < count; ++i) {
      if (mesh.vertexBuffers[uses[i].entry] == nullptr) return false;
    }
    return mesh.indexBuffer != nullptr;
  }
  for (int32_t i = 0; i < count; ++i) {
    const int32_t n = uses[i].entry;
    const int32_t stride = mesh.strides[n];
    // Negative stream sizes have to be refused before the comparison below: cast to uint64_t, -1
    // would become a huge size and satisfy any need. A stride of 0 is accepted and means tightly
    // packed.
    if (mesh.data[n] == nullptr || stride < 0 || mesh.sizes[n] < 0) return false;
    const uint64_t need = LineStreamBytesNeeded(mesh.vertexCount, stride, uses[i].bytes);
    if (need > static_cast<uint64_t>(mesh.sizes[n])) {
      VELD_LOGW(tag, "line mesh stream %d holds %d bytes, %d vertices need %llu", n, mesh.sizes[n], mesh.vertexCount,
                static_cast<unsigned long long>(need));
      return false;
    }
  }
  const void* indexData = mesh.data[kLineMeshIndexes];
  if (indexData == nullptr ||
      static_cast<uint64_t>(mesh.indexCount) * kLineIndexBytes > static_cast<uint64_t>(mesh.sizes[kLineMeshIndexes])) {
    return false;
  }
  uint16_t index = 0;
  // Runs only after the index array is known to be present, as the scan reads every drawn index
  // from it.
  const int64_t at = FirstIndexOutside(indexData, static_cast<uint32_t>(mesh.indexCount),
                                       static_cast<uint32_t>(mesh.vertexCount), &index);
  if (at < 0) return true;
  VELD_LOGW(tag, "line mesh index %u at %u is not below the vertex count %d", index, static_cast<uint32_t>(at),
            mesh.vertexCount);
  return false;
}

bool BindLineStreams(vitrel::RenderSystem* rs, vitrel::Renderer* renderer, const OverlayLineMesh& mesh,
                     const LineStreamUse* uses, int32_t count) {
  // Expects a mesh that LineMeshHoldsStreams has accepted with the same uses, since sizes and
  // pointers are used here without another check. A false return can leave some streams already
  // bound, so the caller has to drop the renderer.
  vitrel::RenderGeometry* geometry = GetOrCreateRenderGeometry(renderer);
  if (geometry == nullptr) return false;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t entry = uses[i].entry;
    vitrel::SmartPtr<vitrel::VertexBuffer> buffer;
    if (mesh.buffersReady) {
      buffer = mesh.vertexBuffers[entry];
    } else {
      buffer = vitrel::SmartPtr<vitrel::VertexBuffer>::Adopt(vitrel::CreateVertexBufferResource(
          rs, mesh.data[entry], static_cast<uint32_t>(mesh.sizes[entry]), kLineBufferUsage, kLineBufferTraceId));
    }
    if (!buffer) return false;
    // The slot list grows only when the slot lies past its end, because slots do not arrive in
    // ascending order. Starting from an empty list, slots 0, 2, 1 give counts 1, 3, 3; resizing
    // without the test would cut slot 2 off again when slot 1 is bound.
    if (geometry->Streams().Count() <= uses[i].slot) {
      geometry->Streams().Resize(static_cast<uint8_t>(uses[i].slot + 1));
    }
    geometry->Streams().SetStream(buffer.Get(), static_cast<uint32_t>(mesh.strides[entry]),
                                  static_cast<uint32_t>(mesh.layouts[entry]), uses[i].slot);
  }
  vitrel::SmartPtr<vitrel::IndexBuffer> indexes;
  if (mesh.buffersReady) {
    indexes = mesh.indexBuffer;
  } else {
    // The buffer length comes from indexCount, not from the entry's size, so spare bytes at the
    // end of the array are not uploaded. Indexes of an incomplete last triangle are uploaded but
    // not drawn.
    indexes = vitrel::SmartPtr<vitrel::IndexBuffer>::Adopt(vitrel::CreateIndexBufferResource(
        rs, mesh.data[kLineMeshIndexes], static_cast<uint32_t>(mesh.indexCount) * kLineIndexBytes, kLineBufferUsage,
        kLineIndexBytes, kLineBufferTraceId));
  }
  if (!indexes) return false;
  SetIndexBuffer(renderer, indexes.Get());
  SetDrawElements(renderer, vitrel::kPrimitiveTriangles, 0, static_cast<uint32_t>(mesh.indexCount) / kTriangleIndexes,
                  kLineDrawPart);
  return true;
}

void LineOwnMatrices(IMapView* view, const double origin[3], float model[16], float mvp[16], float* unitsPerPixel) {
  IMapPosture* posture = view != nullptr ? view->getPosture() : nullptr;
  // Without a posture the outputs keep what the caller had, which for a fresh OverlayLineParam is
  // identity matrices and 1 unit per pixel.
  if (posture == nullptr) return;
  double camera[3] = {0.0, 0.0, 0.0};
  posture->getMapCenter(camera[0], camera[1], camera[2]);
  float projectionView[16];
  posture->getViewProjectionMatrix(projectionView);
  LineModelMatrices(origin, camera, projectionView, model, mvp);
  *unitsPerPixel = posture->getPixelUnit();
}

// Falls through to the handle also when the overlay texture exists but has no render texture yet.
// The result may still be null, and DrawLineMesh then skips the mesh.
vitrel::SmartPtr<vitrel::Texture> LinePassTexture(const OverlayLinePass& pass) {
  if (pass.texture != nullptr) {
    vitrel::SmartPtr<vitrel::Texture> texture = pass.texture->GetTexture();
    if (texture) return texture;
  }
  return pass.textureHandle;
}

// Example: colour 0x80FF0000 with the colour flag and opacity 0.5 gives alpha 0.5 * 0.502 = 0.251,
// so (1, 0, 0, 0.251), or (0.251, 0, 0, 0.251) when premultiplied.
void LinePassColor(const OverlayLinePass& pass, float out[4]) {
  float color[4];
  ArgbToFloats(pass.color, color);
  if (pass.colorFlag) {
    out[0] = color[0];
    out[1] = color[1];
    out[2] = color[2];
    out[3] = pass.opacity * color[3];
  } else {
    out[0] = out[1] = out[2] = 1.0f;
    out[3] = pass.opacity;
  }
  // The fixed alpha replaces the computed one before the premultiply step, so rgb is scaled by the
  // alpha that is finally used. In the other order rgb and alpha would disagree.
  if (pass.fixedTranslucency) out[3] = kLineFixedTranslucency;
  if (pass.premultiplied) {
    out[0] *= out[3];
    out[1] *= out[3];
    out[2] *= out[3];
  }
}

// The pass colour takes no part here. Example: opacity 0.5 gives (1, 1, 1, 0.5, 0.5), or five
// times 0.5 when premultiplied.
void LinePassColorFactor(const OverlayLinePass& pass, float out[5]) {
  const float a = pass.fixedTranslucency ? kLineFixedTranslucency : pass.opacity;
  const float rgb = pass.premultiplied ? a : 1.0f;
  out[0] = out[1] = out[2] = rgb;
  out[3] = out[4] = a;
}

void LinePassSideColor(const OverlayLinePass& pass, float out[4]) {
  // For the two accepted modes the alpha is the side colour's own; neither the pass opacity nor
  // fixed translucency affects it.
  if (pass.colorMode != 0 && pass.colorMode != 2) {
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    return;
  }
  ArgbToFloats(pass.sideColor, out);
  if (pass.premultiplied) {
    out[0] *= out[3];
    out[1] *= out[3];
    out[2] *= out[3];
  }
}

vitrel::DepthStencilDesc PlainLineDepthStencil(const OverlayLinePass& pass) {
  vitrel::DepthStencilDesc desc;
  desc.depth_test = HasFlag(pass.stateFlags, kLinePassDepthTest) ? 1u : 0u;
  // Depth write is the inverse of the depth test: a pass either tests against depth or has the
  // write bit set, not both.
  desc.depth_write = desc.depth_test != 0 ? 0u : 1u;
  vitrel::StencilFaceDesc face;
  // The override wins over the stencil mark flag. It draws only where the masked stencil equals
  // the masked reference, and a negative pass operation, such as the default -1, becomes operation
  // 0.
  if (pass.stencilOverride) {
    const uint32_t passOp = pass.stencilPassOp < 0 ? 0u : static_cast<uint32_t>(pass.stencilPassOp);
    face = StencilFace(1, static_cast<uint32_t>(pass.stencilReference), static_cast<uint32_t>(pass.stencilReadMask),
                       vitrel::kCompareEqual, passOp);
  } else if (HasFlag(pass.stateFlags, kLinePassStencilMark)) {
    // Draws where the stencil is not 15 and leaves the stencil unchanged, so a plain line respects
    // marks but adds none of its own.
    face =
        StencilFace(1, kStencilMarkReference, kStencilMarkReadMask, vitrel::kCompareNotEqual, vitrel::kStencilOpKeep);
  } else {
    face = StencilFace(0, 0, kStencilFullMask, vitrel::kCompareAlways, vitrel::kStencilOpKeep);
  }
  // Both faces get the same state because lines are drawn without culling; a triangle of either
  // winding must behave alike.
  desc.front = face;
  desc.back = face;
  return desc;
}

vitrel::DepthStencilDesc RouteLineDepthStencil(const OverlayLinePass& pass) {
  vitrel::DepthStencilDesc desc;
  desc.depth_test = HasFlag(pass.stateFlags, kLinePassDepthTest) ? 1u : 0u;
  // Unlike the plain renderer, depth write stays off whether or not the test is on.
  desc.depth_write = 0;
  vitrel::StencilFaceDesc face;
  if (HasFlag(pass.stateFlags, kLinePassStencilMark)) {
    const uint32_t reference = pass.alternateStencil ? kStencilAlternateReference : kStencilMarkReference;
    // Replace writes the reference where a fragment passes, and not-equal then rejects the next
    // fragment on that pixel. Overlapping parts of a translucent route are therefore blended once
    // instead of darkening. The alternate reference 1 keeps such a pass from being blocked by
    // marks of 15.
    face = StencilFace(1, reference, kStencilMarkReadMask, vitrel::kCompareNotEqual, vitrel::kStencilOpReplace);
  } else {
    face = StencilFace(0, 0, kStencilFullMask, vitrel::kCompareAlways, vitrel::kStencilOpKeep);
  }
  desc.front = face;
  desc.back = face;
  return desc;
}

int32_t ArrayLineDepthStencilPreset(int32_t stateFlags) {
  const bool depth = HasFlag(stateFlags, kLinePassDepthTest);
  const bool stencil = HasFlag(stateFlags, kLinePassStencilMark);
  // The combination is tested first; either single test before it would match and lose the other
  // state.
  if (depth && stencil) return kArrayPresetDepthStencil;
  if (depth) return kArrayPresetDepth;
  if (stencil) return kArrayPresetStencil;
  return kArrayPresetNone;
}

int32_t LinePassBlend(const OverlayLinePass& pass) {
  // The preset has to follow the same premultiplied field that the colour functions use to scale
  // rgb. With the plain alpha preset, already scaled rgb would be multiplied by alpha a second
  // time.
  return pass.premultiplied ? kLineBlendPremultiplied : kLineBlendAlpha;
}

void LineModelMatrices(const double origin[3], const double camera[3], const float projectionView[16], float model[16],
                       float mvp[16]) {
  const double x = WrapWorldXNear(origin[0], camera[0]);
  // The camera is subtracted while the values are still double. Near x = 2^28 neighbouring floats
  // are 16 units apart, so rounding origin and camera separately would make lines jump; their
  // small difference survives the conversion to float.
  const vitrel::Matrix4x4f translation =
      vitrel::Matrix4x4f::Translation(x - camera[0], origin[1] - camera[1], origin[2] - camera[2]);
  vitrel::Matrix4x4f pv;
  memcpy(pv.m, projectionView, sizeof pv.m);
  vitrel::Matrix4x4f product;
  // The translation is applied first and the projection second, so projectionView has to expect
  // points relative to the map centre.
  vitrel::Matrix4x4f::Multiply(product, translation, pv);
  memcpy(model, translation.m, sizeof translation.m);
  memcpy(mvp, product.m, sizeof product.m);
}

// --- globe views -------------------------------------------------------------------

bool LineViewOnGlobe(IMapView* view) {
  // A missing view, a missing state machine or an unregistered globe state all count as the flat
  // map. The id is checked before it is read.
  vitrel::StateMachine* states = view != nullptr ? view->getStateMachine() : nullptr;
  return states != nullptr && states->IsValidId(vitrel::kStateTableBool, vitrel::kBoolStateGlobe) &&
         states->GetBool(vitrel::kBoolStateGlobe);
}

// The output is written only after every check has passed, so on false the caller's camera is
// unchanged.
bool LineGlobeCameraOf(IMapView* view, LineGlobeCamera* out) {
  IMapPosture* posture = view != nullptr ? view->getPosture() : nullptr;
  if (posture == nullptr || out == nullptr) return false;
  IIconPosture::GlobeCamera camera;
  if (!MapViewIconPosture(posture).getGlobeCamera(camera)) return false;
  // A pixel at the target: the eye's distance to it over the focal length
  // in pixels (half the screen height times the projection's y scale).
  double target[3];
  if (!posture->getCameraEcef(target)) return false;
  float projection[16];
  posture->getProjectionMatrix(projection);
  float width = 0.0f;
  float height = 0.0f;
  posture->getScreenSize(width, height);
  const double dx = target[0] - camera.eye[0];
  const double dy = target[1] - camera.eye[1];
  const double dz = target[2] - camera.eye[2];
  // Example: a height of 1080 and a y scale of 2 give a focal length of 1080 pixels; an eye
  // 1,080,000 m from the target then sees 1000 m per pixel.
  const double focal = 0.5 * static_cast<double>(height) * static_cast<double>(projection[5]);
  const double metres = sqrt(dx * dx + dy * dy + dz * dz) / focal;
  // The comparisons are negated so that NaN fails them too. They also catch a zero screen height
  // and an eye that sits on the target.
  if (!(focal > 0.0) || !isfinite(metres) || !(metres > 0.0)) return false;
  memcpy(out->eye, camera.eye, sizeof out->eye);
  memcpy(out->viewProjection, camera.viewProjection, sizeof out->viewProjection);
  out->metresPerPixel = static_cast<float>(metres);
  return true;
}

float LineBuildUnitsPerPixel(IMapView* view) {
  IMapPosture* posture = view != nullptr ? view->getPosture() : nullptr;
  if (posture == nullptr) return 0.0f;
  // The unit of the result depends on the view: world units on the flat map, metres on the globe.
  // A mesh's build and its width ratio must therefore use the same kind of view.
  if (!LineViewOnGlobe(view)) return posture->getPixelUnit();
  LineGlobeCamera camera;
  return LineGlobeCameraOf(view, &camera) ? camera.metresPerPixel : 0.0f;
}

float LineWorldUnitsPerPixel(IMapView* view) {
  IMapPosture* posture = view != nullptr ? view->getPosture() : nullptr;
  if (posture == nullptr) return 0.0f;
  if (!LineViewOnGlobe(view)) return posture->getPixelUnit();
  LineGlobeCamera camera;
  double target[3];
  if (!LineGlobeCameraOf(view, &camera) || !posture->getCameraEcef(target)) return 0.0f;
  const double r = sqrt(target[0] * target[0] + target[1] * target[1] + target[2] * target[2]);
  // The distance from the earth's axis over the distance from its centre is the cosine of the
  // geocentric latitude. World units shrink on the ground by this factor: at 60 degrees one unit
  // is 0.149 * 0.5 = 0.075 m, so 1 m per pixel is about 13.4 units per pixel.
  const double across = r > 0.0 ? sqrt(target[0] * target[0] + target[1] * target[1]) / r : 0.0;  // cos(latitude)
  const double metresPerUnit = kEarthMetresPerWorldUnit * across;
  // A target on the axis, or at the earth's centre, gives 0 here and would otherwise divide by
  // zero.
  if (!(metresPerUnit > 0.0)) return 0.0f;
  return static_cast<float>(static_cast<double>(camera.metresPerPixel) / metresPerUnit);
}

void LineGlobeModelMatrices(const LineGlobeCamera& camera, float model[16], float mvp[16]) {
  const vitrel::Matrix4x4f translation =
      vitrel::Matrix4x4f::Translation(-camera.eye[0], -camera.eye[1], -camera.eye[2]);
  memcpy(model, translation.m, sizeof translation.m);
  // The product in double: the eye's earth-sized translation meets the
  // view-projection once, rounded at the end only.
  const float* pv = camera.viewProjection;
  // Translating by minus the eye leaves the first three columns as they are and changes only the
  // fourth, which becomes the old value minus the row's dot product with the eye. Example: a row
  // (2, 0, 0, 1) with the eye at x = 100 gets 1 - 200 = -199.
  for (int32_t r = 0; r < 4; ++r) {
    for (int32_t c = 0; c < 3; ++c) mvp[c * 4 + r] = pv[c * 4 + r];
    double w = static_cast<double>(pv[12 + r]);
    for (int32_t k = 0; k < 3; ++k) w -= static_cast<double>(pv[k * 4 + r]) * camera.eye[k];
    mvp[12 + r] = static_cast<float>(w);
  }
}

// --- the renderers -----------------------------------------------------------------

OverlayLineParam::OverlayLineParam() {
  // The model array has no initializer of its own, and a renderer may bind before any block is
  // published or without a posture, so both matrices start as identity.
  const vitrel::Matrix4x4f identity = vitrel::Matrix4x4f::Identity();
  memcpy(model, identity.m, sizeof model);
  memcpy(mvp_matrix, identity.m, sizeof mvp_matrix);
}

OverlayLineParam::~OverlayLineParam() {}

OverlayPlainLineRenderer::OverlayPlainLineRenderer()
    : vitrel::BroadLineMaterialRenderer(kPlainLineStreams, &vitrel::renderer_tech::TECH_BROADLINE_3D) {}

OverlayPlainLineRenderer::OverlayPlainLineRenderer(uint8_t streamCount, const uint64_t* techniqueId)
    : vitrel::BroadLineMaterialRenderer(streamCount, techniqueId) {}

OverlayPlainLineRenderer::~OverlayPlainLineRenderer() {}

maco::MaterialParam* OverlayPlainLineRenderer::CreateRenderState() { return new OverlayLineParam(); }

// The downcast holds because CreateRenderState makes an OverlayLineParam. A subclass that
// overrides it must return that type or one derived from it; BindMaterial relies on the same rule.
OverlayLineParam* OverlayPlainLineRenderer::GetOverlayParam() {
  return static_cast<OverlayLineParam*>(GetOrCreateRenderState());
}

void OverlayPlainLineRenderer::BindMaterial(vitrel::TechniquePass* pass, maco::MaterialParam* param) {
  auto* line = static_cast<OverlayLineParam*>(param);
  if (m_shared) {
    // The newest block the logic side published (the same block again when
    // nothing new came).
    m_shared->Acquire();
    const veld::RenderEffectParamBlock* block = m_shared->ReadBlock();
    // With no block to read, the values from the previous bind stay in use, or the constructor's
    // defaults on the first one.
    if (block != nullptr) {
      memcpy(line->model, block->model.m, sizeof line->model);
      memcpy(line->mvp_matrix, block->mvp.m, sizeof line->mvp_matrix);
      line->unitsPerPixel = block->width_scale;
    }
  }
  // The mesh's line attributes are half widths in world units of the
  // build; over the build's world scale (in the width ratio) they are
  // pixels, times the current world units per pixel world units again.
  line->width_param[0] = line->widthRatio;
  // Set after the block is copied, since the copy may have just changed unitsPerPixel. Example: a
  // half width of 10 units built at 2 units per pixel has ratio 0.5, which is 5 pixels; at 4 units
  // per pixel now it becomes 20 units, still 5 pixels on screen.
  line->width_param[1] = line->unitsPerPixel;
  line->width_param[2] = kLineVScale;
  line->width_param[3] = kLineVOffset;
  // The base binding comes last so that it receives the refreshed matrices and width vector.
  vitrel::BroadLineMaterialRenderer::BindMaterial(pass, param);
}

// Only the stream count and the technique differ; the parameter copy and the width vector come
// from the inherited BindMaterial.
OverlayArrayLineRenderer::OverlayArrayLineRenderer()
    : OverlayPlainLineRenderer(kArrayLineStreams, &vitrel::renderer_tech::TECH_BROADLINE_3D_ARRAY) {}

OverlayArrayLineRenderer::~OverlayArrayLineRenderer() {}

// --- the functions -----------------------------------------------------------------

void DrawLineMesh(IMapView* view, vitrel::LayoutParameter* layout, vitrel::RefQueueSet* queues,
                  const OverlayLineMesh& mesh, const OverlayLinePass& pass, const vitrel::CommandToken& token) {
  if (queues == nullptr) return;
  vitrel::SmartPtr<vitrel::Texture> texture = LinePassTexture(pass);
  if (!texture) return;
  vitrel::RenderSystem* rs = LayoutRenderSystem(layout);
  if (rs == nullptr) return;
  // Entry 3 decides on the four-stream renderer even when the pass selects the alternate entry 4.
  // If entry 4 is then empty, the stream check fails and nothing is drawn.
  const bool withExtra = mesh.hasEntry(kLineMeshExtraStream);
  const int32_t extraEntry = pass.alternateExtraStream ? kLineMeshExtraStreamAlt : kLineMeshExtraStream;
  // Streams 0, 2 and 1 (in that order, as the buffers are made), then the
  // further stream when the mesh has one.
  const LineStreamUse uses[] = {{kLineMeshPositions, kSlotPositions, kLinePositionBytes},
                                {kLineMeshTexCoords, kSlotTexCoords, kLineTexCoordBytes},
                                {kLineMeshAttributes, kSlotAttributes, kLineAttributeBytes},
                                {extraEntry, kSlotExtra, kLineExtraStreamBytes}};
  // The count takes a prefix of uses, so the optional stream has to stay last in that array.
  const int32_t streams = withExtra ? kArrayLineStreams : kPlainLineStreams;
  if (!LineMeshHoldsStreams(mesh, uses, streams, kLineRendererTag)) return;

  vitrel::SmartPtr<OverlayPlainLineRenderer> renderer;
  if (withExtra) {
    renderer = vitrel::MakeSmart<OverlayArrayLineRenderer>();
  } else {
    renderer = vitrel::MakeSmart<OverlayPlainLineRenderer>();
  }
  if (!renderer->Initialize(rs)) return;
  if (!BindLineStreams(rs, renderer.Get(), mesh, uses, streams)) return;
  SetPartResource(renderer.Get(), texture.Get(), kLineDrawPart);

  OverlayLineParam* param = renderer->GetOverlayParam();
  // With a shared buffer the matrices stay at their defaults here, because BindMaterial overwrites
  // them from the read block at draw time.
  if (pass.renderParameters != nullptr) {
    renderer->AttachParameters(pass.renderParameters);
  } else {
    LineOwnMatrices(view, pass.origin, param->model, param->mvp_matrix, &param->unitsPerPixel);
  }
  // The width ratio belongs to this mesh's build and is not part of the shared block, so it is set
  // in both cases.
  param->widthRatio = pass.widthRatio;
  param->hdr_exponent = LayoutExposureGain(view, layout);

  vitrel::RenderStateDescr& state = renderer->GetStateDescr();
  state.SetBlendPreset(LinePassBlend(pass));
  state.SetRasterizerPreset(kLineRasterNoCull);
  if (withExtra) {
    LinePassColorFactor(pass, param->colorFactor);
    // The ordinary colour uniform takes the leading floats of the factor, so both carry the same
    // rgb and alpha.
    memcpy(param->color, param->colorFactor, sizeof param->color);
    state.SetDepthStencilPreset(ArrayLineDepthStencilPreset(pass.stateFlags));
  } else {
    LinePassColor(pass, param->color);
    // The preset is cleared because this renderer describes its depth and stencil state in full,
    // including the stencil override that the four-stream presets do not take into account.
    state.SetDepthStencilPreset(vitrel::RenderStateDescr::kNoDepthStencilPreset);
    state.SetDepthStencilDesc(PlainLineDepthStencil(pass));
  }
  // The token and all states are set before the push, after which the renderer belongs to the
  // queue's draw order.
  renderer->SetCommandToken(token);
  queues->Push(renderer.Get());
}

}  // namespace veld
