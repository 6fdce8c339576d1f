// The overlay line renderers: the functions that turn a built line mesh and
// the description of one pass (colour, texture, width ratio, states, shared
// per-frame parameters) into a render-engine renderer, fill its geometry,
// texture, states and uniforms, give it its draw-order token and add it to
// the item's render queue set.
//
// The line items fill the mesh record from their line builder and a pass
// record per pass on the logic thread during layout; the renderers read the
// records during the call only (the buffers they make take copies). The
// per-frame parameters, when a pass carries a parameter buffer, are copied
// from the buffer's read block on the render thread while the renderer
// binds its parameters.
//
// The mesh record's arrays are outside data as far as the renderers are
// concerned: every stream is checked against the vertex count and every
// index against the vertices before anything is uploaded.
#pragma once

#include <stdint.h>

#include "map_base/core/item/effect_param_buffer.h"
#include "render/base/ref_counted.h"
#include "render/handoff/command_system.h"
#include "render/system/render_states.h"
#include "techniques/materials/line_technique_renderers.h"

namespace vitrel {
class IndexBuffer;
class LayoutParameter;
class RefQueueSet;
class RenderSystem;
class Renderer;
class Texture;
class VertexBuffer;
}  // namespace vitrel

namespace veld {

class IMapView;
class IOverlayTexture;

// --- the mesh record ---------------------------------------------------------------

inline constexpr int32_t kLineMeshEntryCount = 11;
// Entry use.
inline constexpr int32_t kLineMeshPositions = 0;
inline constexpr int32_t kLineMeshAttributes = 1;
inline constexpr int32_t kLineMeshTexCoords = 2;
inline constexpr int32_t kLineMeshExtraStream = 3;
inline constexpr int32_t kLineMeshExtraStreamAlt = 4;
inline constexpr int32_t kLineMeshRouteStream = 5;
inline constexpr int32_t kLineMeshIndexes = 6;
inline constexpr int32_t kLineMeshRouteStream2 = 7;

// Bytes one vertex of each stream holds at least.
inline constexpr uint32_t kLinePositionBytes = 12;
inline constexpr uint32_t kLineAttributeBytes = 12;
inline constexpr uint32_t kLineTexCoordBytes = 8;
inline constexpr uint32_t kLineExtraStreamBytes = 16;
inline constexpr uint32_t kLineRouteStreamBytes = 4;
inline constexpr uint32_t kLineIndexBytes = 2;
// 16-bit indexes reach vertices 0..65,534.
inline constexpr uint32_t kLineMaxMeshVertices = 65535;

struct OverlayLineMesh {
  int32_t strides[kLineMeshEntryCount] = {};
  int32_t layouts[kLineMeshEntryCount] = {};
  // CPU arrays (entry 6: 16-bit indexes).
  const void* data[kLineMeshEntryCount] = {};
  int32_t sizes[kLineMeshEntryCount] = {};
  int32_t vertexCount = 0;
  int32_t indexCount = 0;
  // The item supplies ready GPU buffers (not owned) instead of CPU arrays.
  bool buffersReady = false;
  int32_t reserved = 0;
  vitrel::VertexBuffer* vertexBuffers[kLineMeshEntryCount] = {};
  vitrel::IndexBuffer* indexBuffer = nullptr;

  void reset() { *this = OverlayLineMesh(); }
  bool hasEntry(int32_t entry) const {
    return entry >= 0 && entry < kLineMeshEntryCount &&
           (buffersReady ? vertexBuffers[entry] != nullptr : (data[entry] != nullptr && sizes[entry] > 0));
  }
};

// --- the pass record ---------------------------------------------------------------

// State-flag values of a pass.
inline constexpr int32_t kLinePassDepthTest = 2;    // depth test, no depth write
inline constexpr int32_t kLinePassStencilMark = 4;  // hidden where the stencil holds the reference
// Alpha of a fixed-translucency pass: 60/255.
inline constexpr float kLineFixedTranslucency = 0.23529412f;
inline constexpr uint32_t kLineOpaqueWhite = 0xFFFFFFFFu;

struct OverlayLinePass {
  // The pass's overlay texture (not owned); when none, textureHandle.
  IOverlayTexture* texture = nullptr;
  double origin[3] = {0.0, 0.0, 0.0};
  float widthRatio = 1.0f;
  int32_t color = static_cast<int32_t>(kLineOpaqueWhite);
  int32_t stateFlags = 0;
  bool premultiplied = false;
  bool fixedTranslucency = false;
  bool colorFlag = false;
  int32_t routeValues[3] = {0, 0, 0};
  int32_t sideColor = static_cast<int32_t>(kLineOpaqueWhite);
  int64_t reserved64[4] = {0, 0, 0, 0};
  float reservedFloat = 1.0f;
  int32_t colorMode = 0;
  // Shared model, model-view-projection and pixel scale (not owned); when
  // none, the renderer computes its own from the view.
  maco::EffectParamBufferBase* renderParameters = nullptr;
  // The texture loaded by name.
  vitrel::SmartPtr<vitrel::Texture> textureHandle;
  float opacity = 1.0f;
  bool alternateStencil = false;
  float reservedFloat2 = 1.0f;
  bool stencilOverride = false;
  int32_t stencilReadMask = 1;
  int32_t stencilReference = 1;
  int32_t stencilPassOp = -1;
  bool alternateExtraStream = false;
  // The byte table of the five-stream route renderer (not owned).
  const uint8_t* byteTable = nullptr;
  int32_t byteTableLength = 0;
};

// --- what the renderers compute -------------------------------------------------

// The colour uniform of the plain and route renderers: rgb from the colour
// (each channel / 255) and alpha = opacity x the colour's alpha with the
// colour flag, else white at the opacity; fixed translucency forces alpha to
// 60/255; with a premultiplied texture rgb is multiplied by alpha.
void LinePassColor(const OverlayLinePass& pass, float out[4]);
// The colour factor of the four-stream line renderer: (r, g, b, a, a) with
// a = 60/255 under fixed translucency, else the opacity, and r = g = b = a
// for a premultiplied texture, else 1.
void LinePassColorFactor(const OverlayLinePass& pass, float out[5]);
// The side colour of the route renderers for colour modes 0 and 2 (own
// alpha, premultiplied like the colour), else zero.
void LinePassSideColor(const OverlayLinePass& pass, float out[4]);
// The render texture of the pass: its overlay texture's, else the texture
// loaded by name.
vitrel::SmartPtr<vitrel::Texture> LinePassTexture(const OverlayLinePass& pass);
// The bytes a stream of `vertexCount` (at least 1) elements of
// `elementBytes` needs at `stride` bytes apart (0: tightly packed).
uint64_t LineStreamBytesNeeded(int32_t vertexCount, int32_t stride, uint32_t elementBytes);
// The position of the first drawn index (whole triangles of the
// `indexCount` 16-bit indexes, which may be unaligned) that is not below
// `vertexCount`, or -1 when every one is; `*index` that index.
int64_t FirstIndexOutside(const void* indexes, uint32_t indexCount, uint32_t vertexCount, uint16_t* index);
// A stream a line renderer draws: the mesh entry, the geometry slot it is
// bound to and the bytes of one element.
struct LineStreamUse {
  int32_t entry;
  uint8_t slot;
  uint32_t bytes;
};
// The mesh holds every stream of `uses` for its vertex count (at most what
// 16-bit indexes reach): its GPU buffers when they are made, else CPU
// arrays large enough, whose drawn indexes (whole triangles) all name a
// vertex. A fault is logged under `tag`.
bool LineMeshHoldsStreams(const OverlayLineMesh& mesh, const LineStreamUse* uses, int32_t count, const char* tag);
// Binds the streams of `uses` to their slots in that order (the mesh's GPU
// buffers when made, else per-layout buffers of its CPU arrays), the index
// buffer and draw part 0 over the whole triangles. False when a buffer is
// missing or cannot be made.
bool BindLineStreams(vitrel::RenderSystem* rs, vitrel::Renderer* renderer, const OverlayLineMesh& mesh,
                     const LineStreamUse* uses, int32_t count);
// The matrices of a pass drawn with its own camera, from the view's
// posture: the model matrix, the model-view-projection matrix and the
// world units per pixel. Nothing is written without a posture.
void LineOwnMatrices(IMapView* view, const double origin[3], float model[16], float mvp[16], float* unitsPerPixel);
// The depth and stencil state of the plain renderer.
vitrel::DepthStencilDesc PlainLineDepthStencil(const OverlayLinePass& pass);
// The depth and stencil state of the route renderers.
vitrel::DepthStencilDesc RouteLineDepthStencil(const OverlayLinePass& pass);
// The combined state code of the four-stream line renderer: 2 with the
// depth value alone, 14 with depth and stencil, 17 with the stencil alone,
// 0 with neither.
int32_t ArrayLineDepthStencilPreset(int32_t stateFlags);
// Blend 4 (premultiplied) or 2.
int32_t LinePassBlend(const OverlayLinePass& pass);
// The model matrix (translation by origin minus camera, x wrapped to the
// copy nearest the camera) and the model-view-projection matrix.
void LineModelMatrices(const double origin[3], const double camera[3], const float projectionView[16], float model[16],
                       float mvp[16]);
// x brought to the copy of the world nearest `cx`.
double WrapWorldXNear(double x, double cx);

// --- globe views -------------------------------------------------------------------

// True while the view shows the globe (its globe state is set): the line
// items build their meshes earth-centred then.
bool LineViewOnGlobe(IMapView* view);

// The camera a globe view's lines are drawn with: the eye in earth-centred
// metres, the view-projection (column-major) of points taken relative to
// the eye, and the ground metres one pixel spans at the camera's target.
struct LineGlobeCamera {
  double eye[3] = {0.0, 0.0, 0.0};
  float viewProjection[16] = {};
  float metresPerPixel = 0.0f;
};
// False without a posture or a globe camera, or for values that are not
// finite.
bool LineGlobeCameraOf(IMapView* view, LineGlobeCamera* out);
// The units of a line build per pixel: ground metres per pixel on the
// globe, else the posture's world units per pixel (0 without a posture or
// a globe camera).
float LineBuildUnitsPerPixel(IMapView* view);
// Level-20 world units per pixel, as the plane measures them: on the globe
// the ground metres of a pixel at the camera's target over the metres of a
// world unit at its latitude (0 without a posture or a globe camera).
float LineWorldUnitsPerPixel(IMapView* view);
// The model matrix of an earth-centred mesh (translation by minus the eye)
// and its model-view-projection matrix.
void LineGlobeModelMatrices(const LineGlobeCamera& camera, float model[16], float mvp[16]);

// --- the renderers -----------------------------------------------------------------

// The per-frame values a line renderer draws with, shared through a
// parameter buffer or computed from the view. The width ratio, the world
// units per pixel and the hdr exponent make the width uniform and the
// colour factor.
class OverlayLineParam : public vitrel::LineMaterialParam {
 public:
  OverlayLineParam();
  ~OverlayLineParam() override;

  float model[16];
  float widthRatio = 1.0f;
  float unitsPerPixel = 1.0f;
  // Route renderers.
  float routeValues[3] = {0.0f, 0.0f, 0.0f};
  float colorModeOn = 0.0f;
  float sideColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  // The four-stream line renderer's colour factor.
  float colorFactor[5] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
};

// The plain three-stream renderer (TECH_BROADLINE_3D: positions, line
// attributes, texture coordinates). With a parameter buffer attached, its
// binding copies the buffer's read block first.
class OverlayPlainLineRenderer : public vitrel::BroadLineMaterialRenderer {
 public:
  OverlayPlainLineRenderer();
  ~OverlayPlainLineRenderer() override;

  maco::MaterialParam* CreateRenderState() override;
  OverlayLineParam* GetOverlayParam();
  void AttachParameters(maco::EffectParamBufferBase* buffer) { m_shared = buffer; }
  maco::EffectParamBufferBase* GetParameters() const { return m_shared.Get(); }

 protected:
  OverlayPlainLineRenderer(uint8_t streamCount, const uint64_t* techniqueId);
  void BindMaterial(vitrel::TechniquePass* pass, maco::MaterialParam* param) override;

 private:
  vitrel::SmartPtr<maco::EffectParamBufferBase> m_shared;
};

// The four-stream line renderer (TECH_BROADLINE_3D_ARRAY: the three streams
// and a per-vertex colour); its colour is the colour factor.
class OverlayArrayLineRenderer : public OverlayPlainLineRenderer {
 public:
  OverlayArrayLineRenderer();
  ~OverlayArrayLineRenderer() override;
};

// --- the functions -----------------------------------------------------------------

// The four-stream renderer when mesh entry 3 holds data, else the plain
// renderer. Nothing is drawn without a texture.
void DrawLineMesh(IMapView* view, vitrel::LayoutParameter* layout, vitrel::RefQueueSet* queues,
                  const OverlayLineMesh& mesh, const OverlayLinePass& pass, const vitrel::CommandToken& token);

}  // namespace veld
