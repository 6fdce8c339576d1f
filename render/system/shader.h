// Shader stages and programs: the API-neutral bases.
//
// A shader stage is one compiled shader of the graphics API (vertex, pixel or
// compute) built from source text. Besides the device object it carries what
// the technique libraries describe (render/system/technique.h): its name, its two
// parameter tables (kind 0 its own, kind 1 the pipeline's), created on
// demand, and for a vertex stage its vertex layout. A program links a vertex
// and a pixel stage; a compute program wraps a compute stage. The back end
// implements them (render/gles/gl_shader.h, render/gles/gl_shader_program.h).
//
// Everything here runs on the render thread; reference counts are atomic.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>

#include "render/base/ref_counted.h"
#include "render/system/render_states.h"
#include "render/system/render_system.h"
#include "render/system/shader_parameter.h"

namespace vitrel {

// Kind of the code handed to a stage's Create. Source text (3) is the only
// kind the OpenGL ES stages accept.
enum ShaderCodeType : int32_t {
  SCT_NONE = kShaderCodeNone,
  SCT_HLSL = kShaderCodeSource,
};

// Base of the shader stages.
class Shader : public RefCounted {
 public:
  Shader() {}
  ~Shader() override {
    // The own table goes before the pipeline table.
    parameters_[0].reset();
    parameters_[1].reset();
  }
  Shader(const Shader&) = delete;
  Shader& operator=(const Shader&) = delete;

  // Compiles `code` (`code_size` bytes). 0 on success, else the stage
  // class's failure code.
  virtual GPUOperateResult Create(const char* code, int32_t code_size, ShaderCodeType type, const char* name) = 0;
  // True while a device shader exists.
  virtual bool IsValid() const = 0;

  const std::string& GetName() const { return name_; }
  void SetName(const std::string& name) { name_ = name; }

  // Device shader name (0 when none) and accounted source size; set by the
  // back end's stage classes.
  uint32_t GetHandle() const { return handle_; }
  uint32_t GetSourceSize() const { return source_size_; }
  void SetHandle(uint32_t handle, uint32_t source_size) {
    handle_ = handle;
    source_size_ = source_size;
  }

  // Parameter table of `kind` (kShaderSetOwn, kShaderSetPipeline) or null.
  ShaderParameter* GetParameter(int32_t kind) const {
    return (kind == kShaderSetOwn || kind == kShaderSetPipeline) ? parameters_[kind].get() : nullptr;
  }
  // The table of `kind`, created (with the stage's explicit-layout flag) when
  // missing; null for an unknown kind.
  ShaderParameter* GetOrCreateParameter(int32_t kind) {
    if (kind != kShaderSetOwn && kind != kShaderSetPipeline) return nullptr;
    if (parameters_[kind] == nullptr) {
      parameters_[kind] = std::make_unique<ShaderParameter>(this, kind);
      parameters_[kind]->SetExplicitLayout(explicit_layout_ != 0);
    }
    return parameters_[kind].get();
  }
  // Adds a parameter-block description to the table of its set kind; false
  // (no table is created) for a description without members.
  bool AddParameterBlock(const ShaderParamBlock& desc) {
    if (desc.members.empty()) return false;
    ShaderParameter* table = GetOrCreateParameter(desc.set_kind);
    if (table == nullptr) return false;
    table->SetExplicitLayout(explicit_layout_ != 0);
    return table->AddParameterBlock(desc);
  }
  // Adds the slots of a texture table to the table of its set kind.
  bool AddTextureSlots(const ShaderTextureTable& table) {
    ShaderParameter* target = GetOrCreateParameter(table.set_kind);
    if (target == nullptr) return false;
    return target->AddTextureSlots(table);
  }

  // Members carry declared byte offsets (as in uniform blocks).
  bool IsExplicitLayout() const { return explicit_layout_ != 0; }
  void SetExplicitLayout(bool value) { explicit_layout_ = value ? 1 : 0; }
  // The attribute the generated stage functions set (not read by the engine).
  int32_t GetAttribute() const { return attribute_; }
  void SetAttribute(int32_t value) { attribute_ = value; }

  // Number of linked programs that use this stage (kept by the programs).
  uint32_t GetProgramUseCount() const { return program_uses_; }
  void AddProgramUse() { ++program_uses_; }
  void RemoveProgramUse() {
    if (program_uses_ > 0) --program_uses_;
  }

 protected:
  std::string name_;
  uint32_t handle_ = 0;
  uint32_t source_size_ = 0;
  std::unique_ptr<ShaderParameter> parameters_[2];
  uint8_t explicit_layout_ = 0;
  int32_t attribute_ = 0;
  uint32_t program_uses_ = 0;
};

class VertexShader : public Shader {
 public:
  VertexShader() {}
  ~VertexShader() override {}

  // The layout whose element names are the stage's vertex inputs.
  VertexLayout* GetVertexLayout() const { return layout_.Get(); }
  void SetVertexLayout(VertexLayout* layout) { layout_ = layout; }

 protected:
  SmartPtr<VertexLayout> layout_;
};

class PixelShader : public Shader {
 public:
  PixelShader() {}
  ~PixelShader() override {}
};

class ComputeShader : public Shader {
 public:
  ComputeShader() {}
  ~ComputeShader() override {}

  // Local work-group size (1, 1, 1 until set).
  const uint32_t* GetWorkGroupSize() const { return work_group_size_; }
  void SetWorkGroupSize(uint32_t x, uint32_t y, uint32_t z) {
    work_group_size_[0] = x;
    work_group_size_[1] = y;
    work_group_size_[2] = z;
  }

 protected:
  uint32_t work_group_size_[3] = {1, 1, 1};
};

// Base of the linked programs: a vertex and a pixel stage (one reference
// each once linked).
class ShaderProgram : public RefCounted {
 public:
  explicit ShaderProgram(RenderSystem* render_system) : render_system_(render_system) {}
  ~ShaderProgram() override {}
  ShaderProgram(const ShaderProgram&) = delete;
  ShaderProgram& operator=(const ShaderProgram&) = delete;

  // Links the two stages. 0 on success, else the back end's failure code.
  virtual GPUOperateResult Create(VertexShader* vertex_shader, PixelShader* pixel_shader) = 0;
  virtual bool IsValid() const = 0;
  // The render manager names a program once after creating it.
  virtual void SetName(const std::string& name) { name_ = name; }

  const std::string& GetName() const { return name_; }
  RenderSystem* GetRenderSystem() const { return render_system_; }
  VertexShader* GetVertexShader() const { return vertex_shader_.Get(); }
  PixelShader* GetPixelShader() const { return pixel_shader_.Get(); }

  // Which pipeline textures and parameters a lit program reads (0 for an
  // unlit one); the light passes look at it before binding.
  uint32_t GetPipelineFeatureMask() const { return pipeline_feature_mask_; }
  void SetPipelineFeatureMask(uint32_t mask) { pipeline_feature_mask_ = mask; }

  // Releases the objects bound in the own and pipeline tables of both stages
  // (the render system drops a program's bindings this way).
  void ReleaseStageParameters() {
    Shader* stages[2] = {vertex_shader_.Get(), pixel_shader_.Get()};
    for (Shader* stage : stages) {
      if (stage == nullptr) continue;
      for (int32_t kind = kShaderSetOwn; kind <= kShaderSetPipeline; ++kind) {
        if (ShaderParameter* table = stage->GetParameter(kind)) table->ReleaseBoundObjects();
      }
    }
  }

 protected:
  std::string name_;
  RenderSystem* render_system_;
  SmartPtr<VertexShader> vertex_shader_;
  SmartPtr<PixelShader> pixel_shader_;
  void* extra_ = nullptr;
  uint32_t pipeline_feature_mask_ = 0;
};

// Base of the compute programs: one compute stage.
class ComputeProgram : public RefCounted {
 public:
  explicit ComputeProgram(RenderSystem* render_system) : render_system_(render_system) {}
  ~ComputeProgram() override {}
  ComputeProgram(const ComputeProgram&) = delete;
  ComputeProgram& operator=(const ComputeProgram&) = delete;

  virtual GPUOperateResult Create(ComputeShader* shader) = 0;
  virtual bool IsValid() const = 0;
  virtual void SetName(const std::string& name) { name_ = name; }

  const std::string& GetName() const { return name_; }
  RenderSystem* GetRenderSystem() const { return render_system_; }
  ComputeShader* GetComputeShader() const { return compute_shader_.Get(); }

 protected:
  std::string name_;
  RenderSystem* render_system_;
  SmartPtr<ComputeShader> compute_shader_;
};

}  // namespace vitrel
