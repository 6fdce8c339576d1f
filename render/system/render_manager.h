// The render manager: per-render-system registry of everything that is
// expensive to create and shared by many draws.
//
// It keeps vertex layouts, vertex, pixel and compute shader stages, linked
// programs, techniques (built on demand by technique libraries), compute
// passes, uniform blocks and the immutable render-state objects (blend,
// rasterizer, depth-stencil, sampler, scissor), presets and custom ones. It
// never compiles anything itself: every object is made by a factory of the
// render system and only cached here. Nothing is evicted before Shutdown.
//
// Ownership: registered stages, layouts, programs and states keep the
// reference with which the render system created them; techniques, compute
// passes and uniform blocks get one added reference when they enter their
// map. Every pointer the manager returns is borrowed and lives until
// Shutdown.
//
// Threads: everything runs on the render thread, except that the library
// list is guarded by the manager's read-write lock (AddTechniqueLibrary and
// Shutdown write, on-demand look-ups read while they call into libraries).
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "qtk/lock.h"
#include "render/base/ref_counted.h"
#include "render/system/render_states.h"

namespace vitrel {

class RenderSystem;
class TechniqueLibrary;
class Technique;
class ComputePass;
class VertexLayout;
class Shader;
class VertexShader;
class PixelShader;
class ComputeShader;
class ShaderProgram;
class ComputeProgram;
class SamplerState;
class ParameterBlock;
struct UniformBlockDesc;

// A fresh technique id from the engine-wide id counter. Libraries take their
// ids with it in their static initialisers.
uint32_t AllocTechniqueId();

// Preset tables: 13 blend, 18 depth-stencil, 5 rasterizer and 21 sampler
// descriptors, filled on first use.
inline constexpr uint32_t kBlendPresetCount = 13;
inline constexpr uint32_t kDepthStencilPresetCount = 18;
inline constexpr uint32_t kRasterizerPresetCount = 5;
inline constexpr uint32_t kSamplerPresetCount = 21;

struct RenderStateDefaults {
  BlendDesc blend[kBlendPresetCount];
  DepthStencilDesc depth_stencil[kDepthStencilPresetCount];
  RasterizerDesc rasterizer[kRasterizerPresetCount];
  SamplerDesc sampler[kSamplerPresetCount];

  // Writes the preset values.
  void Init();
};

// The process-wide preset block (initialised on the first call; thread-safe).
const RenderStateDefaults& GetDefaultRenderStateDesc();

// Preset row of a descriptor (first row equal field by field), or the row
// count when none.
uint32_t FindBlendPreset(const BlendDesc& desc);
uint32_t FindSimpleBlendPreset(const SimpleBlendDesc& desc);
uint32_t FindDepthStencilPreset(const DepthStencilDesc& desc);
uint32_t FindRasterizerPreset(const RasterizerDesc& desc);
uint32_t FindSamplerPreset(const SamplerDesc& desc);

// A hash map from 64-bit ids to reference-counted objects holding one
// reference each, optionally guarded by a read-write lock.
template <class T>
class RenderManagerMap {
 public:
  explicit RenderManagerMap(qtk::RWLock* lock = nullptr) : lock_(lock) {}
  ~RenderManagerMap() { Clear(); }
  RenderManagerMap(const RenderManagerMap&) = delete;
  RenderManagerMap& operator=(const RenderManagerMap&) = delete;

  // Borrowed object under `id`, or null.
  T* Find(uint64_t id) const {
    if (lock_ != nullptr) qtk::RWLockReadLock(lock_);
    auto it = map_.find(id);
    T* found = it != map_.end() ? it->second.Get() : nullptr;
    if (lock_ != nullptr) qtk::RWLockUnlock(lock_);
    return found;
  }
  // Inserts with an added reference; false for null or an id present.
  bool Insert(uint64_t id, T* object) {
    if (object == nullptr) return false;
    if (lock_ != nullptr) qtk::RWLockWriteLock(lock_);
    auto entry = map_.try_emplace(id);
    if (entry.second) entry.first->second = object;
    if (lock_ != nullptr) qtk::RWLockUnlock(lock_);
    return entry.second;
  }
  // Drops every reference (after the lock is released).
  void Clear() {
    std::unordered_map<uint64_t, SmartPtr<T>> old;
    if (lock_ != nullptr) qtk::RWLockWriteLock(lock_);
    old.swap(map_);
    if (lock_ != nullptr) qtk::RWLockUnlock(lock_);
  }
  size_t Size() const { return map_.size(); }

 private:
  qtk::RWLock* lock_;
  std::unordered_map<uint64_t, SmartPtr<T>> map_;
};

class RenderManager {
 public:
  explicit RenderManager(RenderSystem* render_system);
  // Releases everything still registered, ready or not.
  ~RenderManager();
  RenderManager(const RenderManager&) = delete;
  RenderManager& operator=(const RenderManager&) = delete;

  void SetReady() { ready_ = true; }
  bool IsReady() const { return ready_; }
  // Releases every registered object and library (does nothing until
  // SetReady). Afterwards every look-up misses until libraries are added
  // again.
  void Shutdown();
  // The manager's library session: an engine-wide unique id taken when the
  // manager is made and again by every Shutdown that releases its
  // libraries. A library added under one session is still registered while
  // the session is the same. Readable on any thread.
  uint32_t GetSession() const { return session_.load(std::memory_order_acquire); }

  RenderSystem* GetRenderSystem() const { return render_system_; }

  // --- technique libraries -------------------------------------------------

  // False for null or when a library with the same library id is registered;
  // else adds a reference, stores the render system in the library and
  // appends it.
  bool AddTechniqueLibrary(TechniqueLibrary* library);
  size_t GetTechniqueLibraryCount() const { return libraries_.size(); }

  // --- layouts, stages, programs ------------------------------------------------

  // Register operations keep the caller's reference when they append and
  // never replace an entry of the same name (false; the caller keeps its
  // object).
  bool RegisterVertexLayout(const char* name, VertexLayout* layout);
  VertexLayout* FindVertexLayoutByName(const char* name) const;
  VertexShader* FindVertexShader(const char* name) const;
  bool RegisterVertexShader(const char* name, VertexShader* shader);
  PixelShader* FindPixelShader(const char* name) const;
  bool RegisterPixelShader(const char* name, PixelShader* shader);
  ComputeShader* FindComputeShader(const char* name) const;
  bool RegisterComputeShader(const char* name, ComputeShader* shader);

  // The program of `name` linking exactly these two stages, created through
  // the render system on first use (two libraries with a technique of the
  // same name never share a program). Null when a stage is null or creation
  // fails (a failure is not cached).
  ShaderProgram* CreateProgram(VertexShader* vertex_shader, PixelShader* pixel_shader, const char* name);
  // The compute program named "Prog_" + the stage's name; null for null.
  ComputeProgram* CreateComputeProgram(ComputeShader* shader);

  // --- techniques, compute passes, uniform blocks -----------------------------

  bool RegisterTechnique(uint64_t id, Technique* technique);
  // The technique, built on demand by the libraries; null when none knows
  // the id.
  Technique* FindTechnique(uint64_t id);
  bool RegisterComputeTechnique(uint64_t id, ComputePass* pass);
  ComputePass* FindComputeTechnique(uint64_t id);
  // False for an invalid description; true otherwise, creating the block
  // through the render system and registering it under the description's id
  // on first use.
  bool CreateUniformBlock(const char* name, const UniformBlockDesc& desc);
  ParameterBlock* FindUniformBlock(uint64_t id);

  // --- render states ----------------------------------------------------------------
  //
  // By descriptor: a preset row equal to the descriptor, else an equal custom
  // state, else a new state from the render system (kept only when the
  // render system made one). By index: the preset, created on first use;
  // indices past the table give null.

  BlendState* GetBlendStateByIndex(uint32_t index);
  BlendState* GetBlendState(const BlendDesc& desc);
  BlendState* GetSimpleBlendState(const SimpleBlendDesc& desc);
  RasterizerState* GetRasterizerStateByIndex(uint32_t index);
  RasterizerState* GetRasterizerState(const RasterizerDesc& desc);
  DepthStencilState* GetDepthStencilStateByIndex(uint32_t index);
  DepthStencilState* GetDepthStencilState(const DepthStencilDesc& desc);
  SamplerState* GetSamplerStateByIndex(uint32_t index);
  SamplerState* GetSamplerState(const SamplerDesc& desc);
  // Existing state with exactly these rectangles, else a new one.
  ScissorState* GetScissorState(const ScissorRect* rects, uint32_t count);
  ScissorState* GetSingleScissorState(const ScissorRect& rect) { return GetScissorState(&rect, 1); }

  // Counts of the registries (diagnostics and tests).
  size_t GetProgramCount() const { return programs_.size(); }
  size_t GetVertexShaderCount() const { return vertex_shaders_.size(); }
  size_t GetPixelShaderCount() const { return pixel_shaders_.size(); }
  size_t GetVertexLayoutCount() const { return vertex_layouts_.size(); }
  size_t GetTechniqueCount() const { return techniques_.Size(); }
  size_t GetCustomBlendStateCount() const { return custom_blend_.size(); }
  size_t GetCustomRasterizerStateCount() const { return custom_rasterizer_.size(); }
  size_t GetCustomDepthStencilStateCount() const { return custom_depth_stencil_.size(); }
  size_t GetCustomSamplerStateCount() const { return custom_sampler_.size(); }
  size_t GetScissorStateCount() const { return scissor_states_.size(); }

 private:
  // Releases every registered object and library.
  void ReleaseAll();

  RenderSystem* render_system_;
  bool ready_ = false;
  std::atomic<uint32_t> session_;
  std::unique_ptr<qtk::RWLock> lock_;
  std::vector<SmartPtr<TechniqueLibrary>> libraries_;
  std::vector<SmartPtr<VertexLayout>> vertex_layouts_;
  std::vector<SmartPtr<VertexShader>> vertex_shaders_;
  std::vector<SmartPtr<PixelShader>> pixel_shaders_;
  std::vector<SmartPtr<ComputeShader>> compute_shaders_;
  std::vector<SmartPtr<BlendState>> custom_blend_;
  SmartPtr<BlendState> blend_presets_[kBlendPresetCount];
  std::vector<SmartPtr<DepthStencilState>> custom_depth_stencil_;
  SmartPtr<DepthStencilState> depth_stencil_presets_[kDepthStencilPresetCount];
  std::vector<SmartPtr<RasterizerState>> custom_rasterizer_;
  SmartPtr<RasterizerState> rasterizer_presets_[kRasterizerPresetCount];
  std::vector<SmartPtr<SamplerState>> custom_sampler_;
  SmartPtr<SamplerState> sampler_presets_[kSamplerPresetCount];
  std::vector<SmartPtr<ScissorState>> scissor_states_;
  // A linked program and the stage pair it was created from (the stages are
  // compared only).
  struct ProgramEntry {
    SmartPtr<ShaderProgram> program;
    VertexShader* vertex_shader;
    PixelShader* pixel_shader;
  };
  std::vector<ProgramEntry> programs_;
  std::vector<SmartPtr<ComputeProgram>> compute_programs_;
  RenderManagerMap<Technique> techniques_;
  RenderManagerMap<ComputePass> compute_techniques_;
  RenderManagerMap<ParameterBlock> uniform_blocks_;
};

}  // namespace vitrel
