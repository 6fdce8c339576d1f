// Techniques, passes and technique libraries (the shader parameter tables
// they link are in render/system/shader_parameter.h).
//
// A technique is what a renderer draws with: an id and an ordered list of
// passes, each pass naming a linked program and the parameter tables of its
// two shader stages. Techniques are built lazily: a technique library knows a
// fixed set of technique ids and builds a technique the first time the render
// manager (render/system/render_manager.h) is asked for its id.
//
// Every generated library follows one pattern (see ClearTechniqueLibrary for
// a complete small one):
//  - technique builder: make a Technique and a TechniquePass named
//    "Pass" + technique name, AddPass(pass, true); obtain the vertex and pixel
//    stages through their stage builders; RenderManager::CreateProgram(vs, ps,
//    technique name) into the pass; link the stages' own tables (entry 0 the
//    vertex stage's, entry 1 the pixel stage's); fill samplers where needed;
//    RegisterTechnique(id, technique) and drop the builder's reference.
//  - stage builder: return the registered stage of that name if any; for a
//    vertex stage build and register the layout "<stage>_LAYOUT"; build the
//    texture tables "<stage>_TEX" / "<stage>_PIPELINE_TEX" and the block
//    descriptions "<stage>_PARA" / "<stage>_PIPELINE_PARA"; pick the source
//    by language level; create the stage through the render system and on
//    success add the tables and blocks, set the attribute and the name and
//    register it.
//
// The shader stage classes themselves (Shader, VertexShader, PixelShader,
// ComputeShader) and the program classes live in render/system/shader.h; each stage
// keeps two ShaderParameter tables (kind 0 its own, kind 1 the pipeline's),
// filled through ShaderParameter::AddParameterBlock / AddTextureSlots.
//
// Everything here runs on the render thread; reference counts are atomic.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "render/base/recycle_object.h"
#include "render/base/ref_counted.h"
#include "render/system/shader_parameter.h"

namespace vitrel {

class RenderSystem;
class Shader;
class ShaderProgram;
class ComputeProgram;
class SamplerState;
class BlendState;
class DepthStencilState;
class RasterizerState;

// Next value of the engine-wide 32-bit id counter: 1 on the first call, then
// 2, 3, ... Safe on any thread; usable from static initialisers.
uint32_t NextUniqueId();

// --- techniques and passes -----------------------------------------------------

// One pass of a technique: the program (borrowed from the render manager),
// the stages' own parameter tables and the pass's sampler states (borrowed
// from the render manager's caches).
class TechniquePass : public RefCounted {
 public:
  TechniquePass() = default;
  explicit TechniquePass(const std::string& name) : name_(name) {}
  ~TechniquePass() override;

  const std::string& GetName() const { return name_; }
  void SetName(const std::string& name) { name_ = name; }
  ShaderProgram* GetProgram() const { return program_; }
  void SetProgram(ShaderProgram* program) { program_ = program; }
  int32_t GetField() const { return field_; }
  void SetField(int32_t value) { field_ = value; }

  // Entry 0: the vertex stage's own table; entry 1: the pixel stage's.
  ShaderParameter* GetStageParameter(uint32_t entry) const { return entry < 2 ? links_[entry] : nullptr; }
  void SetStageParameter(uint32_t entry, ShaderParameter* table) {
    if (entry < 2) links_[entry] = table;
  }

  // Render states the technique asks for (borrowed from the render
  // manager's caches); null where it sets none.
  BlendState* GetBlendState() const { return blend_state_; }
  void SetBlendState(BlendState* state) { blend_state_ = state; }
  DepthStencilState* GetDepthStencilState() const { return depth_stencil_state_; }
  void SetDepthStencilState(DepthStencilState* state) { depth_stencil_state_ = state; }
  RasterizerState* GetRasterizerState() const { return rasterizer_state_; }
  void SetRasterizerState(RasterizerState* state) { rasterizer_state_ = state; }

  void SetSamplerStates(SamplerState* const* states, uint32_t count);
  uint32_t GetSamplerCount() const { return static_cast<uint32_t>(samplers_.size()); }
  SamplerState* GetSamplerState(uint32_t index) const { return index < samplers_.size() ? samplers_[index] : nullptr; }
  // Sampler states of the vertex stage's textures (most passes have none).
  void SetVertexSamplerStates(SamplerState* const* states, uint32_t count) {
    vertex_samplers_.assign(states, states + count);
  }
  uint32_t GetVertexSamplerCount() const { return static_cast<uint32_t>(vertex_samplers_.size()); }
  SamplerState* GetVertexSamplerState(uint32_t index) const {
    return index < vertex_samplers_.size() ? vertex_samplers_[index] : nullptr;
  }
  // The pass's second pointer list.
  std::vector<void*>& GetExtraList() { return extra_; }

 private:
  std::string name_;
  ShaderProgram* program_ = nullptr;
  BlendState* blend_state_ = nullptr;
  DepthStencilState* depth_stencil_state_ = nullptr;
  RasterizerState* rasterizer_state_ = nullptr;
  int32_t field_ = -1;
  ShaderParameter* links_[2] = {nullptr, nullptr};
  std::vector<SamplerState*> samplers_;
  std::vector<SamplerState*> vertex_samplers_;
  std::vector<void*> extra_;
};

class Technique : public RefCounted {
 public:
  Technique() = default;
  ~Technique() override = default;

  // Adds `pass`, taking over the caller's reference. A pass with the same
  // name is replaced when `replace` is true (and `pass` is kept), else left
  // as it is (and `pass` is released); either way the existing index is
  // returned. Otherwise the pass is appended and its index returned. -1 for
  // a null pass.
  int32_t AddPass(TechniquePass* pass, bool replace);
  // As above for a pass the caller keeps holding: the technique takes a
  // reference of its own.
  int32_t AddPass(SmartPtr<TechniquePass> pass, bool replace);

  int32_t GetId() const { return id_; }
  void SetId(int32_t id) { id_ = id; }
  uint32_t GetPassCount() const { return static_cast<uint32_t>(passes_.size()); }
  TechniquePass* GetPass(uint32_t index) const { return index < passes_.size() ? passes_[index].Get() : nullptr; }

 private:
  int32_t id_ = -1;
  std::vector<SmartPtr<TechniquePass>> passes_;
};

// A compute dispatch: its program, the compute stage's own table, and the
// textures (one reference each) and sampler states (borrowed) of its slots.
class ComputePass : public RefCounted {
 public:
  // Takes the stage table from `program` when the program is valid.
  ComputePass(const std::string& name, ComputeProgram* program);
  ~ComputePass() override = default;

  // Releases the bound textures, clears the samplers and releases the
  // objects bound in the stage's table.
  void Reset();

  const std::string& GetName() const { return name_; }
  ComputeProgram* GetProgram() const { return program_; }
  ShaderParameter* GetParameter() const { return parameter_; }
  uint16_t GetSlotCount() const { return static_cast<uint16_t>(textures_.size()); }
  // Out-of-range slots are ignored.
  void SetTexture(uint32_t slot, RecycleObject* texture);
  RecycleObject* GetTexture(uint32_t slot) const { return slot < textures_.size() ? textures_[slot].Get() : nullptr; }
  void SetSamplerState(uint32_t slot, SamplerState* state) {
    if (slot < samplers_.size()) samplers_[slot] = state;
  }
  SamplerState* GetSamplerState(uint32_t slot) const { return slot < samplers_.size() ? samplers_[slot] : nullptr; }

 private:
  std::string name_;
  ComputeProgram* program_;
  ShaderParameter* parameter_ = nullptr;
  std::vector<SmartPtr<RecycleObject>> textures_;
  std::vector<SamplerState*> samplers_;
};

// --- technique libraries ------------------------------------------------------------

// Shader sources of one stage as a library keeps them.
struct TechniqueSourceRecord {
  std::string texts[5];
};

// A named attribute list kept by a library.
struct TechniqueAttributeList {
  std::string name;
  std::vector<std::string> attributes;
};

// What a library keeps for its whole life.
struct TechniqueLibraryData {
  std::vector<int64_t> values;
  std::vector<std::unique_ptr<ShaderParamBlock>> blocks;
  std::vector<std::unique_ptr<TechniqueSourceRecord>> sources;
  std::vector<std::unique_ptr<TechniqueAttributeList>> attribute_lists;
  std::vector<std::unique_ptr<ShaderTextureTable>> texture_tables;
};

// Base of the technique libraries. A concrete library takes a fresh library
// id from NextUniqueId in its constructor; its CreateTechnique,
// CreateUniformBlock and CreateComputeTechnique first call Initialize, then
// build and register what the id names (an unknown id does nothing).
class TechniqueLibrary : public RefCounted {
 public:
  TechniqueLibrary();
  ~TechniqueLibrary() override;

  // First call only: marks the library initialised and copies the render
  // system's language level (2: ES 2.0 shaders, 3: ES 3.x shaders).
  virtual void Initialize();
  virtual void CreateTechnique(uint64_t id) = 0;
  // No effect in every library.
  virtual void OnHook() {}
  virtual void CreateUniformBlock(uint64_t id) { (void)id; }
  virtual void CreateComputeTechnique(uint64_t id) { (void)id; }

  uint32_t GetLibraryId() const { return library_id_; }
  RenderSystem* GetRenderSystem() const { return render_system_; }
  // Stored by RenderManager::AddTechniqueLibrary.
  void SetRenderSystem(RenderSystem* render_system) { render_system_ = render_system; }
  bool IsInitialized() const { return initialized_ != 0; }
  int32_t GetLanguageLevel() const { return language_level_; }
  TechniqueLibraryData& GetData() { return *data_; }

 protected:
  uint32_t library_id_ = 0;
  RenderSystem* render_system_ = nullptr;
  std::unique_ptr<TechniqueLibraryData> data_;
  uint8_t initialized_ = 0;
  int32_t language_level_ = 2;
};

}  // namespace vitrel
