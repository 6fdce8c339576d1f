/*
 * Clears the bound target by rendering a four-corner strip through a clear technique. The entry
 * points choose a technique and the number of colours, and both quad paths meet in one draw
 * routine. That routine turns the flag bits into blend and depth-stencil states, writes the
 * colours as shader parameters and renders immediately. The render object only stores arguments
 * until its Render call replays them.
 */
#include "render/pipeline/quad_clear.h"

#include "render/system/clear_technique_library.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_geometry.h"
#include "render/system/render_manager.h"
#include "render/system/render_states.h"
#include "render/system/render_system.h"
#include "render/system/technique.h"

namespace vitrel {

namespace {

constexpr uint32_t kQuadClearVertexUsage = 0x800000;

// Draws the screen quad with the clear technique `id`, writing `colors`
// (one or two) into members 0 and 1 of the pixel stage's block.
void QuadClearDraw(RenderSystem* render_system, uint64_t id, uint32_t flags, const Vector4f* colors,
                   uint32_t color_count, int32_t stencil, float depth) {
  if (render_system == nullptr) return;
  RenderManager* manager = render_system->GetRenderManager();
  if (manager == nullptr) return;
  Technique* technique = manager->FindTechnique(id);
  TechniquePass* pass = technique != nullptr ? technique->GetPass(0) : nullptr;
  if (pass == nullptr) return;
  // Adopt takes over the reference that creation returned, so the command is released on every way
  // out of this function.
  const SmartPtr<RenderCommand> command = SmartPtr<RenderCommand>::Adopt(render_system->CreateRenderObject());
  if (command == nullptr) return;

  ShaderParameterSet* set = command->GetShaderParameterSet();
  set->technique = technique;
  set->rasterizer = manager->GetRasterizerStateByIndex(0);
  const bool write_color = (flags & kQuadClearColor) != 0;
  // Without the colour bit the quad is still drawn, because depth and stencil are written by its
  // fragments; only the blend preset changes.
  set->blend = manager->GetBlendStateByIndex(write_color ? 0 : 1);
  set->depth_stencil = manager->GetDepthStencilState(QuadClearDepthStencil(flags, stencil));
  command->SetMode(RenderCommand::kModeTechnique);

  const Vector4f none;
  for (uint32_t i = 0; i < color_count; ++i) SetPassVec4(pass, 1, i, write_color ? &colors[i].x : &none.x);

  // The quad covers the viewport. Its clip z maps to window depth
  // (z + 1) / 2, so z = 2 * depth - 1 stores exactly `depth`.
  const float z = 2.0f * depth - 1.0f;
  // Corners run bottom left, bottom right, top left, top right, the order in which a strip forms
  // two triangles covering the rectangle. Three floats per corner make the 12-byte stride below.
  const float vertices[12] = {-1.0f, -1.0f, z, 1.0f, -1.0f, z, -1.0f, 1.0f, z, 1.0f, 1.0f, z};
  const SmartPtr<VertexBuffer> held = SmartPtr<VertexBuffer>::Adopt(
      CreateVertexBufferResource(render_system, vertices, sizeof(vertices), kQuadClearVertexUsage, kTraceIdPipeline));
  // The buffer is made anew for each clear because the depth is baked into its vertices. `held`
  // keeps it alive until after the Render call.
  if (held == nullptr) return;
  VertexBuffer* buffer = held.Get();
  RenderGeometry* geometry = command->GetOrCreateRenderGeometry();
  const uint32_t stride = 12;
  geometry->SetVertexStreamsSimple(&buffer, &stride, nullptr, 1);
  geometry->SetArrayRange(kPrimitiveTriangleStrip, 0, 2, 0);
  render_system->Render(command.Get());
}

}  // namespace

DepthStencilDesc QuadClearDepthStencil(uint32_t flags, int32_t stencil) {
  DepthStencilDesc desc;
  // Both switches start off, so a clear without the depth bit neither tests nor changes the stored
  // depth. Flags 5, for example, leave depth off and set up stencil only.
  desc.depth_test = 0;
  desc.depth_write = 0;
  if ((flags & kQuadClearDepth) != 0) {
    // Depth writes need the test on; "always" lets every fragment through.
    desc.depth_test = 1;
    desc.depth_write = 1;
    desc.depth_compare = 7;
  }
  if ((flags & kQuadClearStencil) != 0) {
    // Both faces get the same setup, so the result does not depend on the winding of the quad's
    // triangles. The reference keeps only the low 16 bits of `stencil`.
    for (StencilFaceDesc* face : {&desc.front, &desc.back}) {
      face->enable = 1;
      face->reference = static_cast<uint16_t>(stencil);
      face->pass_op = 2;
    }
  }
  return desc;
}

void ClearByQuad(RenderSystem* render_system, uint32_t flags, const Vector4f& color, int32_t stencil, float depth) {
  QuadClearDraw(render_system, TECH_CLEAR_EFFECT, flags, &color, 1, stencil, depth);
}

void ClearByQuad2(RenderSystem* render_system, uint32_t flags, const Vector4f* colors, const int32_t* attachments,
                  int32_t count, int32_t stencil, float depth) {
  // Checked here because the version is read through the pointer before either path is chosen.
  if (render_system == nullptr) return;
  const int32_t version = render_system->GetParameter().m_version;
  const bool version_ok = version == 1 || version == 3 || version == 4 || version == 6;
  // The shader's two outputs are fixed to attachments 0 and 1, so a list of {1, 0} takes the
  // native path, as does a single colour or version 2.
  if (count == 2 && version_ok && colors != nullptr && attachments != nullptr && attachments[0] == 0 &&
      attachments[1] == 1) {
    QuadClearDraw(render_system, TECH_CLEAR_EFFECT2, flags, colors, 2, stencil, depth);
    return;
  }
  render_system->ClearBuffers(flags, colors, attachments, count, stencil, depth);
}

// The colour is copied, so the caller's vector need not outlive this call. Values stay until the
// next Set, and each Render repeats the same clear.
void ClearQuadRenderObj::Set(uint32_t flags, const Vector4f& color, int32_t stencil, float depth) {
  flags_ = flags;
  color_ = color;
  stencil_ = stencil;
  depth_ = depth;
}

void ClearQuadRenderObj::Render(RenderDrawParameter* parameter) {
  if (parameter != nullptr) ClearByQuad(parameter->render_system, flags_, color_, stencil_, depth_);
}

}  // namespace vitrel
