// The map view's own render targets: the main frame buffer and its 1:1 copy
// onto the surface, and the HUD frame buffer of a view with an irregular
// shape with its composite through the framework's shape texture. All of it
// runs on the device's GL thread, inside the view's render and Blend.
#include "map_modules/framework/view/frame/map_view_frame_buffers.h"

#include <stdint.h>
#include <string.h>

#include "map_modules/framework/view/frame/map_view_frame_step.h"
#include "map_modules/framework/view/frame/map_view_transition.h"
#include "map_modules/framework/view/map_view_parts.h"
#include "map_modules/framework/view/map_view_viewport_state.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/scene/renderer.h"
#include "render/shading/builtin_technique_library.h"
#include "render/shading/technique_ids.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_geometry.h"
#include "render/system/render_manager.h"
#include "render/system/render_system.h"
#include "render/system/render_target.h"
#include "render/system/technique.h"
#include "render/system/texture.h"

namespace veld {

namespace {

constexpr char kFrameBuffersTagRender[] = "render";
constexpr char kFrameBuffersTagEagle[] = "eagle";
constexpr char kFrameBuffersTagView[] = "mapview";

// Render-state presets of the quad draws: no depth test, no culling, alpha
// blending for the composite.
constexpr uint32_t kQuadDepthStencilPreset = 0;
constexpr uint32_t kQuadRasterizerPreset = 0;
constexpr uint32_t kCompositeBlendPreset = 2;
// The surface's depth and stencil after a view drew straight onto it.
constexpr float kSurfaceClearDepth = 1.0f;
constexpr int32_t kSurfaceClearStencil = 0;
// Stage members of the composite technique's pass: the vertex stage's
// matrix; the pixel stage's texture scale and transition value.
constexpr uint32_t kStageVertex = 0;
constexpr uint32_t kStagePixel = 1;
constexpr uint32_t kMemberMatrix = 0;
constexpr uint32_t kMemberTextureScale = 0;
constexpr uint32_t kMemberTransition = 1;

uint32_t PowerOfTwoAtLeast(uint32_t extent) {
  uint32_t p = 1;
  while (p < extent) p <<= 1;
  return p;
}

int16_t ClampToInt16(int64_t v) {
  if (v > INT16_MAX) return INT16_MAX;
  if (v < INT16_MIN) return INT16_MIN;
  return static_cast<int16_t>(v);
}

void IdentityMatrix(float out[16]) {
  memset(out, 0, 16 * sizeof(float));
  out[0] = out[5] = out[10] = out[15] = 1.0f;
}

// Fills `command` to draw a 4-vertex strip of `quad` (interleaved position
// and texture coordinate) with `technique`; `textures` go to the units in
// order.
void SetUpQuadCommand(vitrel::RenderCommand* command, vitrel::RenderManager* manager, vitrel::Technique* technique,
                      uint32_t blend, vitrel::VertexBuffer* quad, vitrel::VertexBuffer* offsets,
                      vitrel::Texture** textures, uint32_t textureCount) {
  vitrel::ShaderParameterSet* set = command->GetShaderParameterSet();
  set->technique = technique;
  set->blend = manager->GetBlendStateByIndex(blend);
  set->depth_stencil = manager->GetDepthStencilStateByIndex(kQuadDepthStencilPreset);
  set->rasterizer = manager->GetRasterizerStateByIndex(kQuadRasterizerPreset);
  command->SetMode(vitrel::RenderCommand::kModeTechnique);
  vitrel::VertexBuffer* buffers[3] = {quad, quad, offsets};
  const uint32_t strides[3] = {kHudQuadStride, kHudQuadStride, 3 * sizeof(float)};
  const uint32_t streamOffsets[3] = {0, kHudQuadTexcoordOffset, 0};
  const uint32_t streams = offsets != nullptr ? 3 : 2;
  vitrel::RenderGeometry* geometry = command->GetOrCreateRenderGeometry();
  geometry->SetVertexStreamsSimple(buffers, strides, streamOffsets, streams);
  geometry->SetArrayRange(vitrel::kPrimitiveTriangleStrip, 0, 2, 0);
  geometry->SetPartTextures(textures, textureCount, 0);
}

}  // namespace

HudTargetSize HudTargetSizeOf(int32_t width, int32_t height) {
  HudTargetSize size;
  if (width <= 0 || height <= 0 || static_cast<uint32_t>(width) > kHudTargetMaxExtent ||
      static_cast<uint32_t>(height) > kHudTargetMaxExtent) {
    return size;
  }
  const uint32_t w = PowerOfTwoAtLeast(static_cast<uint32_t>(width));
  const uint32_t h = PowerOfTwoAtLeast(static_cast<uint32_t>(height));
  size.valid = true;
  size.width = static_cast<uint16_t>(w);
  size.height = static_cast<uint16_t>(h);
  size.scaleX = static_cast<float>(width) / static_cast<float>(w);
  size.scaleY = static_cast<float>(height) / static_cast<float>(h);
  return size;
}

bool ViewDrawsStraightOntoSurface(const StraightDrawInputs& in) {
  return in.aloneOnSurface && in.wholeSurface && !in.irregularShape && in.samples <= 1 && !in.frameRateGated;
}

uint32_t MainTargetAttachments(int32_t width, int32_t height, int32_t depthBits, int32_t stencilBits, int32_t samples,
                               vitrel::RenderTargetAttach* out) {
  if (out == nullptr || width <= 0 || height <= 0 || width > UINT16_MAX || height > UINT16_MAX) return 0;
  uint32_t count = 0;
  const bool multisample = samples > 1;
  const uint8_t sampleCount = static_cast<uint8_t>(samples > kMainTargetMaxSamples ? kMainTargetMaxSamples : samples);
  const auto add = [&](uint32_t point, uint32_t format, uint32_t flags) {
    vitrel::RenderTargetAttach& attachment = out[count++];
    attachment = vitrel::RenderTargetAttach();
    attachment.index = point;
    attachment.width = static_cast<uint16_t>(width);
    attachment.height = static_cast<uint16_t>(height);
    attachment.format = format;
    attachment.flags = flags | (multisample ? vitrel::kAttachMultisample : 0u);
    attachment.samples = multisample ? sampleCount : 0;
  };
  add(vitrel::kAttachColor0, kViewTargetColorFormat, 0);
  // Only the colour is copied onto the surface: a multisampled buffer keeps
  // its depth and stencil in the multisample storage alone.
  const uint32_t depthStencilFlags = multisample ? vitrel::kAttachMultisampleOnly : 0u;
  if (depthBits > 0) {
    const uint32_t format = depthBits <= kMainTargetDepth16Bits   ? kMainTargetDepth16Format
                            : depthBits <= kMainTargetDepth24Bits ? kMainTargetDepth24Format
                                                                  : kMainTargetDepthFormat;
    add(vitrel::kAttachDepth, format, vitrel::kAttachTexture | depthStencilFlags);
  }
  if (stencilBits > 0) add(vitrel::kAttachStencil, kViewTargetStencilFormat, depthStencilFlags);
  return count;
}

void HudCompositeProjection(int32_t width, int32_t height, float out[16]) {
  memset(out, 0, 16 * sizeof(float));
  out[0] = width != 0 ? 2.0f / static_cast<float>(width) : 0.0f;
  out[5] = height != 0 ? 2.0f / static_cast<float>(height) : 0.0f;
  out[10] = -0.5f;
  out[12] = -1.0f;
  out[13] = -1.0f;
  out[14] = 0.5f;
  out[15] = 1.0f;
}

void HudSurfaceKindTransform(int32_t viewportHeight, float out[16]) {
  IdentityMatrix(out);
  out[5] = viewportHeight != 0 ? 2.0f / static_cast<float>(viewportHeight) : 1.0f;
}

void HudQuadVertices(int32_t width, int32_t height, float out[kHudQuadVertexCount * kHudQuadFloatsPerVertex]) {
  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);
  const float vertices[kHudQuadVertexCount * kHudQuadFloatsPerVertex] = {
      0.0f, 0.0f, 0.0f, 0.0f, 0.0f,  //
      w,    0.0f, 0.0f, 1.0f, 0.0f,  //
      0.0f, h,    0.0f, 0.0f, 1.0f,  //
      w,    h,    0.0f, 1.0f, 1.0f,
  };
  memcpy(out, vertices, sizeof(vertices));
}

// ---------------------------------------------------------------------------
// Targets

vitrel::RenderSystem* MapViewFrameStep::renderSystem() const {
  vitrel::Framework* env = m_view.GetMapEnv();
  return env != nullptr ? env->GetRenderSystem() : nullptr;
}

vitrel::VertexBuffer* MapViewFrameStep::quadOffsets(vitrel::RenderSystem* rs) {
  if (m_quadOffsetBuffer == nullptr) {
    const float zeros[kHudQuadVertexCount * 3] = {};
    m_quadOffsetBuffer = vitrel::SmartPtr<vitrel::VertexBuffer>::Adopt(
        vitrel::CreateVertexBufferResource(rs, zeros, sizeof(zeros), kHudQuadUsage, kViewTargetTraceId));
  }
  return m_quadOffsetBuffer.Get();
}

void MapViewFrameStep::CreateHUDFBO() {
  VELD_LOGI(kFrameBuffersTagRender, "CreateHUDFBO begin");
  vitrel::RenderSystem* rs = renderSystem();
  if (rs == nullptr) return;
  // The framework's screen: its camera's rectangle (an irregular-shape
  // view's posture draws at (0, 0) into a screen of the viewport's size).
  CZvOrvoFramework* framework = m_view.getFramework();
  if (framework == nullptr) return;
  const veld::Rect<int32_t> screen = framework->GetMapOperations()->GetScreenRect();
  // Extents that do not fit (or are negative) are refused as 0.
  const auto extent = [](int32_t low, int32_t high) {
    const int64_t length = static_cast<int64_t>(high) - low;
    return length > 0 && length <= INT32_MAX ? static_cast<int32_t>(length) : 0;
  };
  const int32_t screenWidth = extent(screen.left, screen.right);
  const int32_t screenHeight = extent(screen.top, screen.bottom);
  const HudTargetSize size = HudTargetSizeOf(screenWidth, screenHeight);
  if (!size.valid) {
    VELD_LOGE(kFrameBuffersTagRender, "[this=%p][engineid=%d]CreateHUDFBO screen %dx%d refused",
              static_cast<void*>(&m_view), m_view.getEngineId(), screenWidth, screenHeight);
    return;
  }
  if (m_hudFrameBuffer == nullptr) {
    rs->SetGraphTraceInfo(kViewTargetTraceId, kViewTargetTraceName);
    m_hudFrameBuffer = vitrel::SmartPtr<vitrel::RenderTarget>::Adopt(rs->CreateRenderTarget());
    if (m_hudFrameBuffer == nullptr) return;
  }
  // A target of this size is kept as it is (also one that took no stencil:
  // asking again each frame would remake it each frame).
  const vitrel::RenderTargetAttach* current =
      m_hudFrameBuffer->IsValid() ? m_hudFrameBuffer->GetAttachment(vitrel::kAttachColor0) : nullptr;
  if (current != nullptr && current->width == size.width && current->height == size.height) {
    m_hudTextureScale[0] = size.scaleX;
    m_hudTextureScale[1] = size.scaleY;
    return;
  }
  vitrel::RenderTargetAttach attachments[3];
  const uint32_t points[3] = {vitrel::kAttachColor0, vitrel::kAttachDepth, vitrel::kAttachStencil};
  const uint32_t formats[3] = {kViewTargetColorFormat, kHudTargetDepthFormat, kViewTargetStencilFormat};
  for (int i = 0; i < 3; ++i) {
    attachments[i].index = points[i];
    attachments[i].width = size.width;
    attachments[i].height = size.height;
    attachments[i].format = formats[i];
    attachments[i].flags = 0;
  }
  int32_t result = m_hudFrameBuffer->Create(attachments, 3, kViewTargetTraceId);
  if (m_view.getViewLogFlag()) {
    VELD_LOGI(kFrameBuffersTagEagle, "[this=%p][engineid=%d][eagle]:euResult = %d", static_cast<void*>(&m_view),
              m_view.getEngineId(), result);
  }
  if (result != 0) {
    result = m_hudFrameBuffer->Create(attachments, 2, kViewTargetTraceId);
    VELD_LOGI(kFrameBuffersTagEagle, "[this=%p][engineid=%d][eagle]:retry euResult = %d", static_cast<void*>(&m_view),
              m_view.getEngineId(), result);
  }
  m_hudTextureScale[0] = size.scaleX;
  m_hudTextureScale[1] = size.scaleY;
  VELD_LOGI(kFrameBuffersTagRender, "CreateHUDFBO end");
}

void MapViewFrameStep::createMainFrameBuffer() {
  vitrel::RenderSystem* rs = renderSystem();
  if (rs == nullptr) return;
  rs->SetGraphTraceInfo(kViewTargetTraceId, kViewTargetTraceName);
  m_mainFrameBuffer = vitrel::SmartPtr<vitrel::RenderTarget>::Adopt(rs->CreateRenderTarget());
  m_view.parts().viewportState.clearRenderTargetOutdated();
  if (m_mainFrameBuffer == nullptr || m_mainFrameBuffer->IsValid()) return;
  const MapViewportParam viewport = m_view.parts().viewportState.getViewport();
  vitrel::RenderTargetAttach attachments[3];
  const uint32_t count = MainTargetAttachments(viewport.width, viewport.height, m_surfaceDepthBits,
                                               m_surfaceStencilBits, m_surfaceSamples, attachments);
  if (count == 0) return;
  const int32_t result = m_mainFrameBuffer->Create(attachments, count, kViewTargetTraceId);
  if (result != 0) {
    VELD_LOGE(kFrameBuffersTagRender, "[this=%p][engineid=%d]main frame buffer %dx%d: result %d",
              static_cast<void*>(&m_view), m_view.getEngineId(), viewport.width, viewport.height, result);
    return;
  }
  vitrel::Texture* color = m_mainFrameBuffer->GetAttachmentTexture(vitrel::kAttachColor0);
  vitrel::RenderManager* manager = rs->GetRenderManager();
  vitrel::SamplerState* sampler =
      manager != nullptr ? manager->GetSamplerStateByIndex(kMainTargetSamplerPreset) : nullptr;
  if (color != nullptr && sampler != nullptr) color->SetSamplerState(sampler);
}

vitrel::SmartPtr<vitrel::RenderTarget> MapViewFrameStep::getRenderTarget() {
  vitrel::RenderSystem* rs = renderSystem();
  if (rs == nullptr) return vitrel::SmartPtr<vitrel::RenderTarget>();
  vitrel::SmartPtr<vitrel::RenderTarget> target;
  if (m_view.getInitParam().supportIrregularShape) {
    CreateHUDFBO();
    target = m_hudFrameBuffer;
  } else {
    CZvOrvoFramework* framework = m_view.getFramework();
    const int32_t kind = framework != nullptr ? framework->GetRenderSystemKind() : 0;
    if (kind == kRenderKindSurfaceTargetA || kind == kRenderKindSurfaceTargetB) {
      if (m_mainFrameBuffer == nullptr) {
        m_mainFrameBuffer = vitrel::SmartPtr<vitrel::RenderTarget>::Adopt(rs->CreateRenderTarget());
        if (m_mainFrameBuffer != nullptr) m_mainFrameBuffer->Create(nullptr, 0, kSurfaceTargetTraceId);
      }
    } else if (m_mainFrameBuffer == nullptr || m_view.parts().viewportState.isRenderTargetOutdated() ||
               m_surfaceBitsChanged) {
      m_mainFrameBuffer = nullptr;
      m_surfaceBitsChanged = false;
      createMainFrameBuffer();
    }
    target = m_mainFrameBuffer;
  }
  if (target != nullptr && target->GetRefCount() <= vitrel::kRefCountBias) {
    VELD_FATAL(kFrameBuffersTagRender, "[this=%p][engineid=%d]render target %p count %d", static_cast<void*>(&m_view),
               m_view.getEngineId(), static_cast<void*>(target.Get()), target->GetRefCount());
  }
  return target;
}

void MapViewFrameStep::dropFrameBuffers() {
  m_mainFrameBuffer = nullptr;
  m_hudFrameBuffer = nullptr;
  m_hudQuadBuffer = nullptr;
  m_hudQuadSize[0] = 0;
  m_hudQuadSize[1] = 0;
}

void MapViewFrameStep::setSurfaceBuffers(int32_t depthBits, int32_t stencilBits, int32_t samples, bool aloneOnSurface) {
  m_aloneOnSurface = aloneOnSurface;
  depthBits = depthBits > 0 ? depthBits : 0;
  stencilBits = stencilBits > 0 ? stencilBits : 0;
  samples = samples > 1 ? samples : 0;
  if (depthBits == m_surfaceDepthBits && stencilBits == m_surfaceStencilBits && samples == m_surfaceSamples) return;
  m_surfaceDepthBits = depthBits;
  m_surfaceStencilBits = stencilBits;
  m_surfaceSamples = samples;
  m_surfaceBitsChanged = true;
}

void MapViewFrameStep::bindRenderTarget() {
  m_boundTarget = nullptr;
  m_drewIntoTarget = false;
  m_drewStraight = false;
  // A view draws into its main frame buffer (of the surface's depth,
  // stencil and samples), copied onto the surface in Blend; switched off, it
  // draws straight onto the surface.
  const bool irregular = m_view.getInitParam().supportIrregularShape;
  if (!irregular && !m_mainFrameBufferOn) return;
  const MapViewportParam viewport = m_view.parts().viewportState.getViewport();
  StraightDrawInputs straight;
  straight.aloneOnSurface = m_aloneOnSurface;
  straight.wholeSurface = viewport.x == 0 && viewport.y == 0 && viewport.width == viewport.screenWidth &&
                          viewport.height == viewport.screenHeight;
  straight.irregularShape = irregular;
  straight.samples = m_surfaceSamples;
  straight.frameRateGated = m_fpsControl;
  if (ViewDrawsStraightOntoSurface(straight)) {
    // The buffer's storage goes; it is made again when the view stops
    // drawing straight.
    m_mainFrameBuffer = nullptr;
    m_drewStraight = true;
    return;
  }
  vitrel::SmartPtr<vitrel::RenderTarget> target = getRenderTarget();
  // A target without a frame buffer of its own (kinds 7 and 8, or one whose
  // attachments failed) leaves drawing on the surface.
  if (target == nullptr || !target->IsValid()) return;
  if (renderSystem()->PushRenderTarget(target.Get())) {
    m_boundTarget = std::move(target);
    m_drewIntoTarget = true;
  }
}

void MapViewFrameStep::unbindRenderTarget() {
  // The target bound for this render, even when a viewport change made a
  // new one meanwhile.
  if (m_boundTarget == nullptr) return;
  if (vitrel::RenderSystem* rs = renderSystem()) rs->PopRenderTarget(m_boundTarget.Get());
  m_boundTarget = nullptr;
}

// ---------------------------------------------------------------------------
// Blend

int32_t MapViewFrameStep::blitMainFrameBuffer() {
  if (m_drewStraight) {
    // The frame is on the surface already, with the scene's depth (drawn
    // there, or handed over by the pipeline's final copy): what the host
    // draws onto the surface after the frame (its GL slot) is tested against
    // the map's buildings and ground. The stencil goes back to its clear
    // value; whoever draws with it next clears its own.
    vitrel::RenderSystem* rs = renderSystem();
    if (rs == nullptr) return -1;
    rs->Clear(vitrel::kClearStencil, vitrel::Vector4f{0.0f, 0.0f, 0.0f, 0.0f}, kSurfaceClearStencil,
              kSurfaceClearDepth);
    return 0;
  }
  vitrel::RenderSystem* rs = renderSystem();
  if (rs == nullptr || m_mainFrameBuffer == nullptr || !m_mainFrameBuffer->IsValid()) return -1;
  vitrel::Texture* color = m_mainFrameBuffer->GetAttachmentTexture(vitrel::kAttachColor0);
  vitrel::RenderManager* manager = rs->GetRenderManager();
  vitrel::Technique* technique =
      manager != nullptr ? manager->FindTechnique(vitrel::builtin::TECH_TEXTURE_CHECK) : nullptr;
  vitrel::TechniquePass* pass = technique != nullptr ? technique->GetPass(0) : nullptr;
  if (color == nullptr || pass == nullptr) return -1;

  if (m_copyQuadBuffer == nullptr) {
    // The whole target in clip space.
    const float vertices[kHudQuadVertexCount * kHudQuadFloatsPerVertex] = {
        -1.0f, -1.0f, 0.0f, 0.0f, 0.0f,  //
        1.0f,  -1.0f, 0.0f, 1.0f, 0.0f,  //
        -1.0f, 1.0f,  0.0f, 0.0f, 1.0f,  //
        1.0f,  1.0f,  0.0f, 1.0f, 1.0f,
    };
    m_copyQuadBuffer = vitrel::SmartPtr<vitrel::VertexBuffer>::Adopt(
        vitrel::CreateVertexBufferResource(rs, vertices, sizeof(vertices), kHudQuadUsage, kViewTargetTraceId));
  }
  vitrel::VertexBuffer* offsets = quadOffsets(rs);
  const vitrel::SmartPtr<vitrel::RenderCommand> command =
      vitrel::SmartPtr<vitrel::RenderCommand>::Adopt(rs->CreateRenderObject());
  if (m_copyQuadBuffer == nullptr || offsets == nullptr || command == nullptr) return -1;

  const MapViewportParam viewport = m_view.parts().viewportState.getViewport();
  const vitrel::Viewport saved = rs->GetViewport();
  vitrel::Viewport target;
  target.x = ClampToInt16(viewport.x);
  target.y = ClampToInt16(static_cast<int64_t>(viewport.screenHeight) - viewport.height - viewport.y);
  target.width = ClampToInt16(viewport.width);
  target.height = ClampToInt16(viewport.height);
  target.min_depth = 0.0f;
  target.max_depth = 1.0f;
  rs->SetViewport(target);
  float identity[16];
  IdentityMatrix(identity);
  vitrel::SetPassMat4(pass, kStageVertex, kMemberMatrix, identity);
  SetUpQuadCommand(command.Get(), manager, technique, kMainTargetCopyBlendPreset, m_copyQuadBuffer.Get(), offsets,
                   &color, 1);
  rs->Render(command.Get());
  rs->SetViewport(saved);
  return 0;
}

int32_t MapViewFrameStep::blendIrregularShape() {
  vitrel::StateMachine* states = m_view.getStateMachine();
  const bool running = states != nullptr && states->GetBool(vitrel::kBoolStateMapRunning);
  vitrel::RenderSystem* rs = renderSystem();
  if (!m_frameRendered || !running || rs == nullptr || m_hudFrameBuffer == nullptr || !m_hudFrameBuffer->IsValid()) {
    return -1;
  }
  vitrel::SmartPtr<MapViewTransition> object = vitrel::ServiceTable(m_view.GetMapEnv()).Find(kFadeTransitionService);
  MapViewTransition* transition = object.Get();
  CZvOrvoFramework* framework = m_view.getFramework();
  vitrel::SmartPtr<vitrel::Texture> shape =
      framework != nullptr ? framework->GetShapeTexture() : vitrel::SmartPtr<vitrel::Texture>();
  if (transition == nullptr || shape == nullptr) return -1;
  vitrel::RenderManager* manager = rs->GetRenderManager();
  vitrel::Technique* technique =
      manager != nullptr ? manager->FindTechnique(vitrel::renderer_tech::TECH_FBOEAGLEEYE) : nullptr;
  vitrel::TechniquePass* pass = technique != nullptr ? technique->GetPass(0) : nullptr;
  vitrel::Texture* hud = m_hudFrameBuffer->GetAttachmentTexture(vitrel::kAttachColor0);
  if (pass == nullptr || hud == nullptr) return -1;

  const MapViewportParam viewport = m_view.parts().viewportState.getViewport();
  const float scale = m_view.parts().viewportState.getViewportScale();
  const int32_t width = static_cast<int32_t>(static_cast<float>(viewport.width) * scale);
  const int32_t height = static_cast<int32_t>(static_cast<float>(viewport.height) * scale);
  const int32_t x = static_cast<int32_t>(static_cast<float>(viewport.x) * scale);
  const int32_t y = static_cast<int32_t>(static_cast<float>(viewport.y) * scale);
  const int32_t screenHeight = static_cast<int32_t>(static_cast<float>(viewport.screenHeight) * scale);
  if (width <= 0 || height <= 0) return -1;

  const int32_t kind = framework->GetRenderSystemKind();
  const bool surfaceKind = kind == kRenderKindSurfaceTargetA || kind == kRenderKindSurfaceTargetB;
  const vitrel::Viewport saved = rs->GetViewport();
  float matrix[16];
  if (surfaceKind) {
    HudSurfaceKindTransform(viewport.height, matrix);
  } else {
    vitrel::Viewport target;
    target.x = ClampToInt16(x);
    target.y = ClampToInt16(static_cast<int64_t>(screenHeight) - height - y);
    target.width = ClampToInt16(width);
    target.height = ClampToInt16(height);
    target.min_depth = 0.0f;
    target.max_depth = 1.0f;
    rs->SetViewport(target);
    HudCompositeProjection(width, height, matrix);
  }
  const float textureScale[2] = {m_hudTextureScale[0], m_hudTextureScale[1]};
  const float transitionValue = transition->GetValue();
  vitrel::SetPassMat4(pass, kStageVertex, kMemberMatrix, matrix);
  vitrel::SetPassVec2(pass, kStagePixel, kMemberTextureScale, textureScale);
  vitrel::SetPassFloat(pass, kStagePixel, kMemberTransition, &transitionValue);

  // The quad is rebuilt only when the rectangle's size changed.
  if (m_hudQuadBuffer == nullptr || m_hudQuadSize[0] != width || m_hudQuadSize[1] != height) {
    float vertices[kHudQuadVertexCount * kHudQuadFloatsPerVertex];
    HudQuadVertices(width, height, vertices);
    m_hudQuadBuffer = vitrel::SmartPtr<vitrel::VertexBuffer>::Adopt(
        vitrel::CreateVertexBufferResource(rs, vertices, kHudQuadBytes, kHudQuadUsage, kViewTargetTraceId));
    m_hudQuadSize[0] = ClampToInt16(width);
    m_hudQuadSize[1] = ClampToInt16(height);
    m_hudRect[0] = x;
    m_hudRect[1] = y;
    m_hudRect[2] = width;
    m_hudRect[3] = height;
  }
  const vitrel::SmartPtr<vitrel::RenderCommand> command =
      vitrel::SmartPtr<vitrel::RenderCommand>::Adopt(rs->CreateRenderObject());
  int32_t result = -1;
  if (m_hudQuadBuffer != nullptr && command != nullptr) {
    vitrel::Texture* textures[2] = {hud, shape.Get()};
    SetUpQuadCommand(command.Get(), manager, technique, kCompositeBlendPreset, m_hudQuadBuffer.Get(), nullptr, textures,
                     2);
    rs->Render(command.Get());
    result = 0;
  }
  if (!surfaceKind) rs->SetViewport(saved);
  if (m_view.getViewLogFlag()) {
    VELD_LOGI(kFrameBuffersTagView, "[this=%p][engineid=%d]HUD composite %d,%d %dx%d result %d",
              static_cast<void*>(&m_view), m_view.getEngineId(), x, y, width, height, result);
  }
  return result;
}

}  // namespace veld
