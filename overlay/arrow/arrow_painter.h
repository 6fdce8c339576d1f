// The arrow painter: turns each part of a turn arrow into one renderer of a
// line technique (techniques/materials/line_technique_renderers.h) and
// queues it on the frame's layout parameter. Two families of operations:
//
//  - the part renderers (arrow_part_renderer.cpp): one part given as
//    separate streams (ArrowPartMesh) and a style (ArrowPartStyle), for
//    the 2D and 3D turn-arrow items in their normal and solid looks;
//  - the fine and gradient arrows (arrow_painter.cpp): a few large parts,
//    each one interleaved vertex array with optional indexes
//    (FineArrowRenderAttr, GradientArrowRenderAttr), with fixed draw-order
//    keys and culling per part, for the 3D turn-arrow item's fine look, the
//    winged arrow and the twisted arrow.
//
// Every operation uploads the part's data into fresh vertex and index
// buffers (client-copy usage, so the caller's arrays need to live for the
// call only), chooses the states, writes the renderer's parameter record
// and queues the renderer; the queue then owns it and the render thread
// draws it. The painter is stateless and keeps nothing between calls.
//
// Counts and sizes come from the items' mesh generators and are checked,
// not trusted: a stream shorter than its vertices need, an index at or
// beyond the vertex count, or a primitive count beyond the arrays refuses
// the part with a log line (tag "overlay.arrow3d") and queues nothing for
// it; the other parts are unaffected.
//
// Logic thread only (the layout pass of the arrow items).
#pragma once

#include <stdint.h>

#include "overlay/arrow/arrow_part_renderer.h"
#include "render/handoff/command_system.h"
#include "render/system/render_states.h"

namespace vitrel {
class LayoutParameter;
class Renderer;
class RenderSystem;
class Texture;
}  // namespace vitrel

namespace veld {

class IArrow3DMeshBuilder;
class IMapView;

// Log tag of the painter.
inline constexpr char kArrowPainterTag[] = "overlay.arrow3d";

// Buffers of the parts: client-copy usage (the buffer keeps its own copy,
// its GPU object is made when drawn) and the trace id of arrow geometry.
inline constexpr uint32_t kArrowBufferUsage = 0x800000;
inline constexpr int32_t kArrowBufferTraceId = 22;

// Render-state presets the painter selects.
inline constexpr int32_t kArrowBlendAlpha = 2;          // SRC_ALPHA / ONE_MINUS_SRC_ALPHA
inline constexpr int32_t kArrowBlendPremultiplied = 4;  // ONE / ONE_MINUS_SRC_ALPHA
inline constexpr int32_t kArrowRasterNoCull = 0;
inline constexpr int32_t kArrowRasterCullFront = 1;
inline constexpr int32_t kArrowRasterCullBack = 3;
inline constexpr int32_t kArrowDepthNone = 0;          // no depth test, no stencil
inline constexpr int32_t kArrowDepthTest = 6;          // depth test LESS
inline constexpr int32_t kArrowDepthTestStencil = 12;  // as 6, hidden where the stencil holds 15
inline constexpr int32_t kArrowStencilOnly = 17;       // no depth test, hidden where the stencil holds 15

// The custom stencil state of the stencil-textured part: depth test LESS
// with write; stencil reference 8, read mask 0xFF, write mask 0xFFFF, the
// pixel passing where 8 is greater than the stored value and replacing it
// with 8: each pixel of the part is drawn at most once.
inline constexpr uint16_t kArrowStencilOnceReference = 8;
inline constexpr uint16_t kArrowStencilOnceReadMask = 0x00FF;

// The alpha of LayoutNormalPart3D's see-through copy, and the scale of
// see-through alphas (0..255) of the solid parts (0.00392, not 1/255).
inline constexpr float kArrowSeeThroughNormalAlpha = 0.392157f;
inline constexpr float kArrowSeeThroughScale = 0.00392f;

// Draw-order keys of the fine and gradient arrow parts.
inline constexpr int64_t kArrowKeyShadow = 201496;
inline constexpr int64_t kArrowKeyShadowedWall = 201497;
inline constexpr int64_t kArrowKeyShadowedSurface = 201498;
inline constexpr int64_t kArrowKeyFineWall = 201498;
inline constexpr int64_t kArrowKeyFineSurface = 201499;
inline constexpr int64_t kArrowKeyGradientThird = 201499;
inline constexpr int64_t kArrowKeyGradientSecond = 201498;
inline constexpr int64_t kArrowKeyGradientFirst = 201497;

// Vertex layouts of the interleaved arrays.
inline constexpr uint32_t kFineArrowVertexBytes = 60;      // position, offset1, offset2, colour, texcoord
inline constexpr uint32_t kGradientArrowVertexBytes = 36;  // position, offset, texcoord, gradient distance
inline constexpr uint32_t kFineArrowMinVertexBytes = 3 * kFineArrowVertexBytes;
inline constexpr uint32_t kArrowMinIndexBytes = 6;

// One fine-arrow part: an interleaved array of 60-byte vertices, optional
// 16-bit indexes of a triangle list.
struct FineArrowRenderAttr {
  const void* vertexData = nullptr;
  const void* indexData = nullptr;
  uint32_t vertexBytes = 0;
  uint32_t indexBytes = 0;
  // Triangles: of the index list when indexes are used, else of a triangle
  // strip over the vertices.
  uint32_t primitiveCount = 0;
  float width = 0.0f;
  float matrix[16] = {};
  bool depthTested = false;
  // Hidden where the stencil holds 15 (fine parts: only with depthTested).
  bool stencilMasked = false;

  // Vertex data of at least three whole 60-byte vertices; with indexes, at
  // least three of them.
  bool IsValid() const;
};

// One gradient-arrow part: the fine record's fields over 36-byte vertices,
// then the gradient (start, end, strength; the fourth component is not
// used), the bloom switch and the bright band.
struct GradientArrowRenderAttr : FineArrowRenderAttr {
  float gradient[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  // TECH_ARROW_BORD_LINE_BLOOM and a bloom-source renderer.
  bool bloom = false;
  // g_gradient.w = +0.5 when set, -0.5 when not.
  bool brightBand = false;
};

// Part `part` of a built solid arrow as the painter's streams: the centre as
// the position, the extrusion as the normal, the texture coordinate, colour
// A, the progress as the gradient distance, and the indexes (empty streams
// for what the builder does not hold).
ArrowPartMesh BuiltArrowPartMesh(const IArrow3DMeshBuilder& builder, int32_t part);

class ArrowPainter {
 public:
  ArrowPainter() = delete;

  // --- part renderers ------------------------------------------------------------------
  // Each lays out one part as one renderer; `view` is not read. Nothing is
  // queued without a layout parameter with a render system, without the
  // operation's texture, or for a part that fails CheckPartMesh.

  // TECH_BROADLINE, overlay texture, streams 0 and 2.
  static void LayoutNormalPart(const IMapView* view, vitrel::LayoutParameter* layout, const ArrowPartMesh& mesh,
                               const ArrowPartStyle& style);
  // TECH_BROADLINE_3D, overlay texture, streams 0 to 2; a see-through copy
  // tests depth without the stencil.
  static void LayoutNormalPart3D(const IMapView* view, vitrel::LayoutParameter* layout, const ArrowPartMesh& mesh,
                                 const ArrowPartStyle& style);
  // The flat part on a globe view: TECH_BROADLINE_3D, overlay texture,
  // streams 0 to 2 (earth-centred centres and extrusions), states as
  // LayoutNormalPart's.
  static void LayoutGlobeNormalPart(const IMapView* view, vitrel::LayoutParameter* layout, const ArrowPartMesh& mesh,
                                    const ArrowPartStyle& style);
  // TECH_BROADLINE_3D_TEXTURE_GRADIENT, overlay texture, streams 0, 1, 2, 6;
  // back faces culled, each pixel drawn once (the custom stencil state).
  static void LayoutStencilTexturePart(const IMapView* view, vitrel::LayoutParameter* layout, const ArrowPartMesh& mesh,
                                       const ArrowPartStyle& style);
  // TECH_BROADLINE_3D_COLOR, streams 0 and 1; back faces culled.
  static void LayoutColorPart(const IMapView* view, vitrel::LayoutParameter* layout, const ArrowPartMesh& mesh,
                              const ArrowPartStyle& style);
  // TECH_BROADLINE_3D_COLOR_GRADIENT, streams 0, 1, white vertex colours
  // and 6; back faces culled.
  static void LayoutGradientPart(const IMapView* view, vitrel::LayoutParameter* layout, const ArrowPartMesh& mesh,
                                 const ArrowPartStyle& style);
  // TECH_BROADLINE_3D_ARRAY_COLOR, streams 0, 1 and 3.
  static void LayoutVertexColorPart(const IMapView* view, vitrel::LayoutParameter* layout, const ArrowPartMesh& mesh,
                                    const ArrowPartStyle& style);
  // TECH_BROADLINE_3D_COLOR_GRADIENT, streams 0, 1, 3 and 6.
  static void LayoutVertexColorGradientPart(const IMapView* view, vitrel::LayoutParameter* layout,
                                            const ArrowPartMesh& mesh, const ArrowPartStyle& style);
  // TECH_BROADLINE_3D_TEXTURE_GRADIENT, the style's render texture, streams
  // 0, 1, 2 and 6; back faces culled, the depth-stencil state the pass's.
  static void LayoutTextureGradientPart(const IMapView* view, vitrel::LayoutParameter* layout,
                                        const ArrowPartMesh& mesh, const ArrowPartStyle& style);

  // Stream 0 into slot 0 and the draw call of draw part 0: indexCount / 3
  // triangles of stream 5's indexes when `style.indexed`, else
  // vertexCount / 2 lines. `positionBytes` is the element size of stream 0
  // (16 for TECH_BROADLINE, 12 for the 3D techniques). False (nothing
  // drawn) when a buffer cannot be made.
  static bool BindPartGeometry(vitrel::RenderSystem* renderSystem, vitrel::Renderer* renderer,
                               const ArrowPartMesh& mesh, const ArrowPartStyle& style, uint32_t positionBytes);
  // One vertex buffer from stream `stream` of `mesh`, bound to vertex-stream
  // slot `slot` of `renderer` with the stream's stride and offset 0. Only
  // the bytes the part's vertices read are copied ((vertexCount - 1) x
  // stride + `elementBytes`, which CheckPartMesh found inside the stream).
  // False when no buffer could be made.
  static bool UploadPartStream(vitrel::RenderSystem* renderSystem, vitrel::Renderer* renderer,
                               const ArrowPartMesh& mesh, int32_t stream, uint8_t slot, uint32_t elementBytes);

  // Whether `mesh` holds what an operation reads: at most
  // kArrowMaxPartVertices vertices, every stream of `streams`
  // (with the element sizes `elementBytes`) present, with a non-negative
  // stride, and long enough for vertexCount vertices; when `indexed`,
  // stream 5 present and holding indexCount 16-bit indexes whose drawn
  // ones lie below vertexCount. A refusal is logged with `operation`.
  static bool CheckPartMesh(const ArrowPartMesh& mesh, bool indexed, const int32_t* streams,
                            const uint32_t* elementBytes, int32_t count, const char* operation);

  // --- fine and gradient arrows --------------------------------------------------------

  // One fine-arrow part (TECH_DOUBLE_OFFSET_BROADLINE, 60-byte vertices in
  // five streams). Nothing without a record or a texture; a record that
  // fails IsValid or whose primitive count or indexes exceed its arrays is
  // logged and not drawn.
  static void LayoutFineArrowPart(const IMapView* view, vitrel::LayoutParameter* layout, FineArrowRenderAttr* attr,
                                  vitrel::Texture* texture, vitrel::CullMode cull, const vitrel::CommandToken& token);
  // One gradient-arrow part (TECH_ARROW_BORD_LINE or its bloom variant,
  // 36-byte vertices in four streams, the technique's alpha blending);
  // `textureStep` scrolls the texture.
  // Nothing without a record or a texture; a record whose primitive count
  // or indexes exceed its arrays is logged and not drawn.
  static void LayoutGradientArrowPart(const IMapView* view, vitrel::LayoutParameter* layout,
                                      GradientArrowRenderAttr* attr, vitrel::Texture* texture, vitrel::CullMode cull,
                                      const vitrel::CommandToken& token, float textureStep);
  // The 3D turn-arrow item's fine look: shadow (only with its texture),
  // wall (front faces culled), surface; nothing unless the surface and wall
  // textures are both given.
  static void LayoutShadowedFineArrow(const IMapView* view, vitrel::LayoutParameter* layout,
                                      FineArrowRenderAttr* surface, FineArrowRenderAttr* wall,
                                      FineArrowRenderAttr* shadow, vitrel::Texture* surfaceTexture,
                                      vitrel::Texture* wallTexture, vitrel::Texture* shadowTexture);
  // The winged arrow: wall (front faces culled), surface; nothing unless
  // both textures are given.
  static void LayoutFineArrow(const IMapView* view, vitrel::LayoutParameter* layout, FineArrowRenderAttr* surface,
                              FineArrowRenderAttr* wall, vitrel::Texture* surfaceTexture, vitrel::Texture* wallTexture);
  // The twisted arrow: the third, second and first part, back faces culled,
  // all with `textureStep`; nothing without the texture.
  static void LayoutGradientArrow(const IMapView* view, vitrel::LayoutParameter* layout, GradientArrowRenderAttr* first,
                                  GradientArrowRenderAttr* second, GradientArrowRenderAttr* third,
                                  vitrel::Texture* texture, float textureStep);

  // The rasterizer preset of a cull mode: front 1, back 3, anything else
  // (no culling) 0.
  static int32_t RasterizerPresetOf(vitrel::CullMode cull);
};

}  // namespace veld
