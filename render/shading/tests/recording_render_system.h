// A render system that records the stage texts it is given and hands out
// inert stages, programs, layouts and states: the technique tests check what
// the build steps pass to the render system without a GL context.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "render/system/render_manager.h"
#include "render/system/shader.h"
#include "render/system/tests/render_system_stub.h"

namespace vitrel {
namespace technique_test {

// The render system below creates this object directly and never calls Create, so no text reaches
// it. It reports itself valid all the same; failure is played by returning null instead.
class GtVertexShader : public VertexShader {
 public:
  GPUOperateResult Create(const char*, int32_t, ShaderCodeType, const char*) override { return 0; }
  bool IsValid() const override { return true; }
};
class GtPixelShader : public PixelShader {
 public:
  GPUOperateResult Create(const char*, int32_t, ShaderCodeType, const char*) override { return 0; }
  bool IsValid() const override { return true; }
};
class GtComputeShader : public ComputeShader {
 public:
  GPUOperateResult Create(const char*, int32_t, ShaderCodeType, const char*) override { return 0; }
  bool IsValid() const override { return true; }
};
// Keeps the two stages it is given, so that a test can compare the program's stages with those in
// the registry.
class GtProgram : public ShaderProgram {
 public:
  explicit GtProgram(RenderSystem* rs) : ShaderProgram(rs) {}
  GPUOperateResult Create(VertexShader* vs, PixelShader* ps) override {
    vertex_shader_ = vs;
    pixel_shader_ = ps;
    return 0;
  }
  bool IsValid() const override { return true; }
};
// The compute counterpart of GtProgram, with a single stage to remember.
class GtComputeProgram : public ComputeProgram {
 public:
  explicit GtComputeProgram(RenderSystem* rs) : ComputeProgram(rs) {}
  GPUOperateResult Create(ComputeShader* shader) override {
    compute_shader_ = shader;
    return 0;
  }
  bool IsValid() const override { return true; }
};
// Hands the description to the base class and does nothing when applied, since there is no GL
// context. The blend, rasterizer and depth-stencil classes below follow the same pattern.
class GtSampler : public SamplerState {
 public:
  explicit GtSampler(const SamplerDesc& d) : SamplerState(d) {}
  void ApplyToTexture(uint32_t) const override {}
  void ApplyDiffToTexture(const SamplerState*, uint32_t) const override {}
};
class GtBlend : public BlendState {
 public:
  explicit GtBlend(const BlendDesc& d) : BlendState(d) {}
  void Apply() const override {}
  void ApplyFrom(const BlendState*) const override {}
};
class GtRasterizer : public RasterizerState {
 public:
  explicit GtRasterizer(const RasterizerDesc& d) : RasterizerState(d) {}
  void Apply() const override {}
  void ApplyFrom(const RasterizerState*) const override {}
};
class GtDepthStencil : public DepthStencilState {
 public:
  explicit GtDepthStencil(const DepthStencilDesc& d) : DepthStencilState(d) {}
  void Apply() const override {}
  void ApplyFrom(const DepthStencilState*) const override {}
};

// A copy of one vertex input element. The name is an owned string, so it stays readable after the
// caller's array is gone.
struct GtElement {
  std::string name;
  // CreateVertexLayout fills these by position, so a change of order here has to be made there as
  // well.
  uint32_t semantic, reserved, format, stream, offset;
};
class GtLayout : public VertexLayout {
 public:
  std::vector<GtElement> elements;
};

// One request for a stage, with name and text copied so that tests can look at them after the
// build has ended.
struct GtStageCall {
  std::string name;
  std::string text;
  // The length as passed by the caller, kept beside the text so that an empty text can be checked
  // directly.
  uint32_t length;
  int32_t kind;
};

class GtRenderSystem : public testing_support::BareRenderSystem {
 public:
  // The version is set before Initialize, so it is already in place while that runs.
  explicit GtRenderSystem(RenderSystemVersion level) {
    SetContextVersion(level, 0);
    Initialize(nullptr, 0);
  }

  VertexLayout* CreateVertexLayout(const VertexInputElement* e, uint32_t count) override {
    ++layouts_created;
    GtLayout* layout = new GtLayout();
    for (uint32_t i = 0; i < count; ++i) {
      // A null name becomes "", because a std::string must not be built from a null pointer.
      layout->elements.push_back(GtElement{e[i].name != nullptr ? e[i].name : "", e[i].semantic, e[i].reserved,
                                           e[i].format, e[i].stream, e[i].offset});
    }
    return layout;
  }
  VertexShader* CreateVertexShader(const char* text, uint32_t length, int32_t kind, const char* name) override {
    // Recorded before the failure switch is read, so a failed attempt counts as a call. The text
    // is cut to the given length and does not rely on a terminator.
    vertex_calls.push_back(GtStageCall{name, std::string(text, length), length, kind});
    return fail_vertex ? nullptr : new GtVertexShader();
  }
  PixelShader* CreatePixelShader(const char* text, uint32_t length, int32_t kind, const char* name) override {
    pixel_calls.push_back(GtStageCall{name, std::string(text, length), length, kind});
    // Null is how a failed creation is reported to the build steps.
    return fail_pixel ? nullptr : new GtPixelShader();
  }
  // Has no failure switch: a compute stage is always handed out.
  ComputeShader* CreateComputeShader(const char* text, uint32_t length, int32_t kind, const char* name) override {
    compute_calls.push_back(GtStageCall{name, std::string(text, length), length, kind});
    return new GtComputeShader();
  }
  ShaderProgram* CreateShaderProgram(VertexShader* vs, PixelShader* ps) override {
    ++programs_created;
    GtProgram* p = new GtProgram(this);
    // Passes the pair on at once, so the program already knows its stages when the caller receives
    // it.
    p->Create(vs, ps);
    return p;
  }
  ComputeProgram* CreateComputeProgram(ComputeShader* shader) override {
    GtComputeProgram* p = new GtComputeProgram(this);
    p->Create(shader);
    return p;
  }
  SamplerState* CreateSamplerState(const SamplerDesc& d) override { return new GtSampler(d); }
  // Expands the short description to the full one, so tests read the same fields from GetDesc
  // whether the state came from a description or a preset.
  BlendState* CreateBlendState(const SimpleBlendDesc& d) override { return new GtBlend(d.ToBlendDesc()); }
  BlendState* CreateBlendStateFromPreset(const BlendDesc& d) override { return new GtBlend(d); }
  RasterizerState* CreateRasterizerState(const RasterizerDesc& d) override { return new GtRasterizer(d); }
  DepthStencilState* CreateDepthStencilState(const DepthStencilDesc& d) override { return new GtDepthStencil(d); }

  // The call lists and counters grow for the whole life of the render system and are not reset
  // between requests; a test that needs fresh ones makes a new system.
  std::vector<GtStageCall> vertex_calls;
  std::vector<GtStageCall> pixel_calls;
  std::vector<GtStageCall> compute_calls;
  int layouts_created = 0;
  int programs_created = 0;
  // Read at each creation call, so a test can let one build fail and clear the switch for the
  // next.
  bool fail_vertex = false;
  bool fail_pixel = false;
};

}  // namespace technique_test
}  // namespace vitrel
