// Lit renderer dispatch: how a light-pass stage (the main scene pass 3001,
// the late scene pass 3010, a custom lit pass) hands each renderer of its
// list to the draw.
//
// An unlit renderer is queued as it is. A lit renderer (flag 0x2) is wrapped
// in one light-pass render object per frame: the Phong, the fake or the full
// light pass, chosen by the lighting kind of its technique key. The set-up
// picks the pass variant (bits 32-39 of the key) from the renderer's
// distance to the eye and the frame's clustered-lighting state, and gathers
// the lights into the wrapper (at most four of each kind). On the render
// thread the wrapper switches the renderer to that variant and draws it; a
// variant that no technique library defines falls back to one that exists
// (the miss is remembered per technique key, so it is looked up once).
#pragma once

#include <stdint.h>

#include <atomic>
#include <unordered_map>
#include <utility>
#include <vector>

#include "qtk/lock.h"
#include "render/framework/render_queue.h"
#include "render/math/math.h"
#include "render/pipeline/lighting/light.h"
#include "render/pipeline/lighting/renderer_flags.h"
#include "render/pipeline/pipeline_frame_context.h"
#include "render/pipeline/pipeline_stage.h"
#include "render/scene/render_obj_pool.h"
#include "render/scene/renderer.h"
#include "render/system/pipeline_features.h"

namespace vitrel {

class CustomPass;
class PipelineContext;
class RenderManager;
class RenderCommand;
struct RenderDrawParameter;
struct VPMatrixBlockData;
struct ViewportBlockData;
class RenderParameter;
class ShaderProgram;
class ShaderParameter;
class UniformBuffer;
struct ShaderMember;
class Texture;
class RenderTexture;
class Renderer;
struct DistanceFadeRecord;

// --- pipeline tables ------------------------------------------------------------------

// Writes the members of one pipeline table in declaration order: each call
// fills the member at the cursor and moves on, so a member a draw leaves out
// is skipped with Skip. Members of another kind than the call (or beyond
// the table) are left alone. Render thread.
class PipelineTableWriter {
 public:
  explicit PipelineTableWriter(ShaderParameter* table) : table_(table) {}

  void Block(UniformBuffer* buffer);
  // A storage-buffer member; null leaves the member as it is.
  void Storage(RecycleObject* buffer);
  void Data(const void* value, uint32_t bytes);
  void Float(float v) { Data(&v, sizeof v); }
  void Int(int32_t v) { Data(&v, sizeof v); }
  void Vec2(float a, float b) {
    const float v[2] = {a, b};
    Data(v, sizeof v);
  }
  void Vec4(const float* v) { Data(v, 4 * sizeof(float)); }
  void Mat4(const float* m) { Data(m, 16 * sizeof(float)); }
  void Skip() { Next(); }

 private:
  const ShaderMember* Next();

  ShaderParameter* table_;
  uint32_t cursor_ = 0;
};

// Stage tables of a program.
inline constexpr int32_t kVertexStage = 0;
inline constexpr int32_t kPixelStage = 1;

// The pipeline parameter table of a program's vertex (kVertexStage) or pixel
// stage; null when the stage has none.
ShaderParameter* LitPipelineTable(ShaderProgram* program, int32_t stage);

// A distance-fade entry's members: the vertex stages' three vectors (anchor
// and first switch, direction and second switch, first distances), the
// pixel stages' flag and second distances.
void LitWriteFadeVertex(PipelineTableWriter* w, const DistanceFadeRecord& r);
void LitWriteFadePixel(PipelineTableWriter* w, const DistanceFadeRecord& r);
// The camera members as the fake-lit stages declare them: projection,
// inverse projection, view and camera-to-world from the frame's
// view-projection block, the world matrix, then viewport size, pixel size
// and time.
void LitWriteFakeLitCamera(PipelineTableWriter* w, const VPMatrixBlockData& vp, const ViewportBlockData& viewport,
                           const float world[16]);
// The "PipelineEnvParam" buffer of a renderer: its own environment object
// when it carries one (flag 0x1000), else the frame's.
UniformBuffer* LitEnvironmentBuffer(Renderer* renderer, PipelineContext* context);

// --- pass-variant fallback ---------------------------------------------------------

// A renderer's technique switched to a pass variant.
struct SelectedPassVariant {
  RenderManager* manager = nullptr;
  RenderCommand* command = nullptr;
  uint64_t key = 0;     // the technique id before the switch
  uint64_t wanted = 0;  // the variant's technique id
};

// Switches `renderer`'s technique to its `selector` variant for a pass that
// has no fallback (another variant would write colour where depth goes).
// False, the technique left as it was, when there is nothing to draw with
// or the renderer has no such variant.
bool LitSelectPassVariant(Renderer* renderer, RenderDrawParameter* parameter, uint32_t selector,
                          SelectedPassVariant* out);

// Resolves a technique key to one whose technique exists. A key whose
// technique is found resolves to itself; a missing variant falls back, in
// order, to the per-pixel (8), the per-vertex (4) and the unlit (32)
// variants and finally the key without a selector; the first found wins.
// Every answer (also "nothing found": the requested key) is remembered per
// resource manager and key, so each key is looked up once. Each frame
// context owns one, used by its light-pass wrappers' draws on the render
// thread alone, so it takes no lock.
class PassVariantResolver {
 public:
  PassVariantResolver() = default;
  PassVariantResolver(const PassVariantResolver&) = delete;
  PassVariantResolver& operator=(const PassVariantResolver&) = delete;

  uint64_t Resolve(RenderManager* manager, uint64_t key);
  // Forgets every answer of `manager` (a manager that is shut down).
  void Forget(RenderManager* manager);
  size_t Size() const;

 private:
  struct KeyHash {
    size_t operator()(const std::pair<RenderManager*, uint64_t>& k) const {
      return std::hash<uint64_t>()(k.second) ^ (std::hash<void*>()(k.first) << 1);
    }
  };
  std::unordered_map<std::pair<RenderManager*, uint64_t>, uint64_t, KeyHash> cache_;
};

// --- light-pass wrappers -------------------------------------------------------------

// Fields every light-pass wrapper shares. Render switches the renderer to
// the wrapper's pass variant (falling back as above), resolves its render
// states, has it bind its own parameters, binds the pipeline inputs the
// technique's program declares (its pipeline feature mask: the scene
// blocks, the camera, the gathered lights and the pipeline textures) and
// has the render system draw the renderer's command. The pipeline
// textures stay bound to the command only for that draw.
class LightPassWrapperBase : public PooledRenderObj {
 public:
  static constexpr int32_t kMaxLights = 4;

  explicit LightPassWrapperBase(RenderObjAllocator* allocator);
  ~LightPassWrapperBase() override;

  // The last release (or the last but its pool's) notes the wrapper's
  // command token.
  void Release() override;
  void Render(RenderDrawParameter* parameter) override;

  // Takes a reference to the renderer and copies its command token.
  void SetRenderer(Renderer* renderer);
  Renderer* GetRenderer() const { return renderer_.Get(); }
  // Selector 4, 8, 16, 32 or 64 (stored in bits 32-39).
  void SetPassSelector(uint32_t selector) { pass_selector_ = static_cast<uint64_t>(selector) << kTechniquePassShift; }
  uint32_t GetPassSelector() const { return static_cast<uint32_t>(pass_selector_ >> kTechniquePassShift); }
  void SetPassId(int32_t id) { pass_id_ = id; }
  int32_t GetPassId() const { return pass_id_; }
  void SetFogIndex(int32_t index) { fog_index_ = index; }
  int32_t GetFogIndex() const { return fog_index_; }
  // The renderer's distance-fade entry (-1: the default entry).
  void SetFadeIndex(int32_t index) { fade_index_ = index; }
  int32_t GetFadeIndex() const { return fade_index_; }
  // Where missing variants are resolved (null: the requested variant is
  // drawn as it is).
  void SetResolver(PassVariantResolver* resolver) { resolver_ = resolver; }
  // The frame context whose render parameter, lighting values and default
  // objects the draw binds (one reference). Without one only the renderer's
  // own parameters are bound.
  void SetFrameContext(PipelineContext* context);
  PipelineContext* GetFrameContext() const { return context_.Get(); }

  // State overrides for one draw (the planar reflection pass sets them):
  // the renderer's rasterizer state with the front-face winding inverted,
  // its blend state with blending off, its depth-stencil state with both
  // stencil faces off. The renderer's own states are put back afterwards.
  uint8_t override_rasterizer = 0;
  uint8_t override_blend = 0;
  uint8_t override_depth_stencil = 0;

 protected:
  // Reflection mode of the draw (a lit wrapper's; 0 for the others).
  virtual int32_t DrawReflectionMode() const { return 0; }
  // Fills the pipeline tables of `program`'s two stages and lists the
  // pipeline textures into `textures` (at most ShaderParameterSet's limit),
  // answering their count. `p` is the frame's render parameter, `context`
  // the frame context (both present).
  virtual uint32_t BindPipeline(RenderParameter* p, PipelineContext* context, ShaderProgram* program,
                                Texture** textures) = 0;
  // The class name the draw-failure log line starts with.
  virtual const char* LogName() const = 0;
  // Releases the references the wrapper holds (renderer, frame context,
  // textures, lights).
  void DropHeld() override;

  PassVariantResolver* resolver_ = nullptr;
  SmartPtr<Renderer> renderer_;
  SmartPtr<PipelineContext> context_;
  uint64_t pass_selector_ = static_cast<uint64_t>(kPassLightPS) << kTechniquePassShift;
  SmartPtr<RenderObjAllocator> allocator_;  // may be null
  int32_t pass_id_ = 3001;
  int32_t fog_index_ = -1;
  int32_t fade_index_ = -1;
};

// Reflection modes of a lit wrapper.
inline constexpr int32_t kReflectionGenerate = 1;
inline constexpr int32_t kReflectionUse = 2;

// Reflection inputs of a lit wrapper.
struct LightPassReflection {
  int32_t mode = 0;  // 0 none, 1 generate, 2 use
  float strength = 0.0f;
  float height_range = 300.0f;
  float plane_height = 0.0f;
  float fade = 0.0f;
  float exponent = 1.0f;
};

// Inputs shared by the Phong and full wrappers.
class LitWrapperBase : public LightPassWrapperBase {
 public:
  explicit LitWrapperBase(RenderObjAllocator* allocator);
  ~LitWrapperBase() override;

  // Input textures: 0 occlusion (A), 1 fog (B), 2 and 3 depth-normal (C, D).
  void SetTexture(int32_t slot, RenderTexture* texture);
  RenderTexture* GetTexture(int32_t slot) const { return slot >= 0 && slot < 4 ? textures_[slot].Get() : nullptr; }
  void SetReflectionTexture(RenderTexture* texture);
  RenderTexture* GetReflectionTexture() const { return reflection_texture_.Get(); }
  LightPassReflection& Reflection() { return reflection_; }
  // Shadow texture and the four shadow values of the main light's data.
  void SetShadowInputs(RenderTexture* texture, const float values[4]);
  RenderTexture* GetShadowTexture() const { return shadow_texture_.Get(); }
  const float* GetShadowValues() const { return shadow_values_; }

  uint8_t shadow_flag = 0;
  uint8_t occlusion_flag = 0;
  uint8_t depth_normal_flag = 0;
  // Set by the planar reflection pass (mode 1: the world matrix is
  // multiplied by it).
  Matrix4x4f reflection_matrix = Matrix4x4f::Identity();
  float reflection_alpha_factor = 1.0f;

 protected:
  int32_t DrawReflectionMode() const override { return reflection_.mode; }
  // The world matrix the draw binds: the renderer's, times the reflection
  // matrix in reflection mode 1.
  Matrix4x4f WorldTransform() const;
  // The "plane_reflection_config" value of the reflection inputs.
  void ReflectionConfig(float out[4]) const;
  // (shadow values 1-3, 1 when the shadow flag is set); zero in reflection
  // mode 1.
  void ShadowColor(float out[4]) const;
  // The texture of input `slot` (0-3), else `fallback`.
  Texture* TextureOr(int32_t slot, Texture* fallback) const;
  // The vertex stage's reflection and fade values for the features `f`.
  void WriteVertexReflectionFade(PipelineTableWriter* v, uint32_t f, const float reflection_config[4],
                                 const DistanceFadeRecord& fade) const;
  // The shadow colour when the features `f` declare a shadow.
  void WriteShadowColor(PipelineTableWriter* s, uint32_t f) const;
  // What closes the pixel stage: reflection, fade, the depth-normal matrix
  // and the bloom emission.
  void WritePixelTail(PipelineTableWriter* s, uint32_t f, const float reflection_config[4],
                      const DistanceFadeRecord& fade) const;
  // The pipeline textures of the wrapper's inputs into `out`; their count.
  uint32_t ListInputTextures(uint32_t f, PipelineContext* context, Texture** out) const;
  void DropHeld() override;

  SmartPtr<RenderTexture> textures_[4];
  SmartPtr<RenderTexture> reflection_texture_;
  SmartPtr<RenderTexture> shadow_texture_;
  float shadow_values_[4] = {0, 0, 0, 0};
  LightPassReflection reflection_;
};

// Phong-lit wrapper: the main directional light and up to four point lights.
class PhongLightPassRenderObj : public LitWrapperBase {
 public:
  explicit PhongLightPassRenderObj(RenderObjAllocator* allocator);
  ~PhongLightPassRenderObj() override;

 protected:
  uint32_t BindPipeline(RenderParameter* p, PipelineContext* context, ShaderProgram* program,
                        Texture** textures) override;
  const char* LogName() const override { return "PhongLightPassRenderObj"; }
  void DropHeld() override;

 public:

  void SetDirectionalLight(DirectionalLightObj* light);
  DirectionalLightObj* GetDirectionalLight() const { return directional_.Get(); }
  // Ignored when four are held.
  void AddPointLight(LightObj* light);
  int32_t GetPointLightCount() const { return point_count_; }
  LightObj* GetPointLight(int32_t i) const { return i >= 0 && i < point_count_ ? point_[i].Get() : nullptr; }

 private:
  SmartPtr<DirectionalLightObj> directional_;
  int32_t point_count_ = 0;
  SmartPtr<LightObj> point_[kMaxLights];
};

// Fake-lit wrapper: no lights of its own (the frame's fake-light values).
class FakeLightPassRenderObj : public LightPassWrapperBase {
 public:
  explicit FakeLightPassRenderObj(RenderObjAllocator* allocator);
  ~FakeLightPassRenderObj() override;

 protected:
  uint32_t BindPipeline(RenderParameter* p, PipelineContext* context, ShaderProgram* program,
                        Texture** textures) override;
  const char* LogName() const override { return "FakeLightPassRenderObj"; }
};

// Fully lit wrapper: up to four directional, point and spot lights each.
class LightPassRenderObj : public LitWrapperBase {
 public:
  explicit LightPassRenderObj(RenderObjAllocator* allocator);
  ~LightPassRenderObj() override;

 protected:
  uint32_t BindPipeline(RenderParameter* p, PipelineContext* context, ShaderProgram* program,
                        Texture** textures) override;
  const char* LogName() const override { return "LightPassRenderObj"; }
  void DropHeld() override;

 public:

  // Each ignored when four of its kind are held.
  void AddDirectionalLight(LightObj* light);
  void AddPointLight(LightObj* light);
  void AddSpotLight(LightObj* light);
  int32_t GetDirectionalLightCount() const { return directional_count_; }
  int32_t GetPointLightCount() const { return point_count_; }
  int32_t GetSpotLightCount() const { return spot_count_; }
  LightObj* GetDirectionalLight(int32_t i) const;
  LightObj* GetPointLight(int32_t i) const;
  LightObj* GetSpotLight(int32_t i) const;

 private:
  int32_t directional_count_ = 0;
  SmartPtr<LightObj> directional_[kMaxLights];
  int32_t point_count_ = 0;
  SmartPtr<LightObj> point_[kMaxLights];
  int32_t spot_count_ = 0;
  SmartPtr<LightObj> spot_[kMaxLights];
};

// --- light-pass stages -------------------------------------------------------------------

// Input slots of a light-pass stage (addresses of pipeline-owned cells;
// any may be null).
enum LightPassInput : int32_t {
  kLightPassInputOcclusion = 0,     // A
  kLightPassInputFog = 1,           // B
  kLightPassInputDepthNormal = 2,   // C
  kLightPassInputDepthNormal2 = 3,  // D
};

// Wrapper kinds.
enum LightPassKind : int32_t {
  kLightPassFull = 0,
  kLightPassPhong = 1,
  kLightPassFake = 2,
};

// Base of the stages that draw lit renderers.
class LightPassStage : public PipelineStage {
 public:
  explicit LightPassStage(int32_t pass_id);
  ~LightPassStage() override;

  // Dispatches one renderer (logic thread).
  void DispatchRenderer(Renderer* renderer);

  // Links (the pipeline sets them once).
  void SetFrameTargetSlot(void* const* slot) { frame_target_slot_ = slot; }
  void* const* GetFrameTargetSlot() const { return frame_target_slot_; }
  void SetContextSlot(const SmartPtr<PipelineContext>* slot) { context_slot_ = slot; }
  void SetInputSlot(int32_t input, const TextureSlot* slot);
  void SetSettingsSlot(const LightStageSettings* const* slot) { settings_slot_ = slot; }

  // The stage id (a custom pass's stage gets its id when it is added).
  int32_t GetPassId() const { return id_; }
  // The frame context: the context slot's value, else the stage's context.
  PipelineContext* GetFrameContext() const;
  RenderObjAllocator* GetAllocator(int32_t kind) const {
    return kind >= 0 && kind < 3 ? allocators_[kind].Get() : nullptr;
  }

 protected:
  void SetupPhong(Renderer* renderer, const RendererPipelineState& state);
  void SetupFake(Renderer* renderer, const RendererPipelineState& state);
  void SetupFull(Renderer* renderer, const RendererPipelineState& state);
  // A Phong or fully lit wrapper of `pool`: the pass variant, the frame's
  // lights it takes, then its inputs; submitted.
  template <class Wrapper>
  void SetupLit(RenderObjPool<Wrapper>& pool, LightPassKind kind, Renderer* renderer,
                const RendererPipelineState& state, bool clustered);
  // What every wrapper takes first: the renderer, the stage id, the fog
  // index, the view distance and the frame's variant resolver.
  void BeginWrapper(LightPassWrapperBase* w, Renderer* renderer, const RendererPipelineState& state,
                    PipelineContext* context);
  // Depth-normal inputs and the occlusion flag of a lit wrapper, then
  // submits it (the stage's reference goes with `w`).
  void FinishLitWrapper(SmartPtr<LitWrapperBase> w, uint32_t flags);
  // A lit wrapper's pass variant and input textures: the unlit pass with
  // the occlusion input for an unlit renderer (false), else the variant the
  // renderer's lighting and depth choose with the occlusion and fog inputs
  // (true, the variant in `*selector`).
  bool SelectLitPass(LitWrapperBase* w, LightPassKind kind, uint32_t flags, const RendererPipelineState& state,
                     bool clustered, uint32_t* selector);
  RenderTexture* Input(int32_t input) const;
  const LightStageSettings& Settings() const;
  // Distance from the eye to the renderer's bounding sphere into the
  // wrapper's depth; unchanged without an eye point or a box.
  void SetViewDistance(RenderObj* wrapper, Renderer* renderer) const;

  // The pass id the stage was made with; wrappers take the stage id (id_),
  // which the pipeline sets for custom passes.
  int32_t pass_id_;
  void* const* frame_target_slot_ = nullptr;
  const SmartPtr<PipelineContext>* context_slot_ = nullptr;
  const TextureSlot* inputs_[4] = {nullptr, nullptr, nullptr, nullptr};
  const LightStageSettings* const* settings_slot_ = nullptr;
  // 0 full light pass, 1 Phong, 2 fake.
  SmartPtr<RenderObjAllocator> allocators_[3];
  // The wrappers of each kind, made again every frame.
  RenderObjPool<LightPassRenderObj> full_pool_;
  RenderObjPool<PhongLightPassRenderObj> phong_pool_;
  RenderObjPool<FakeLightPassRenderObj> fake_pool_;
  uint8_t flag_ = 0;
};

// The stage of a custom lit pass: each frame it dispatches the renderers
// the pass collected and empties the pass's list.
class CustomLightPassStage : public LightPassStage {
 public:
  // `pass` owns this stage; `renderers` is the pass's renderer list (both
  // borrowed, they outlive the stage).
  CustomLightPassStage(CustomPass* pass, RefQueue<Renderer>* renderers);
  ~CustomLightPassStage() override;

  void OnEnable() override;
  void OnDisable() override;
  void Run() override;

  CustomPass* GetPass() const { return pass_; }

 private:
  CustomPass* pass_;
  RefQueue<Renderer>* renderers_;
};

// Gathers the lights of `list` into `wrapper` for `renderer` (under the
// list's lock). `test_bounds`: point and spot lights must overlap the
// renderer's box; `shadow`: the wrapper's shadow flag when a directional
// light is taken.
void GatherLights(LightList* list, PhongLightPassRenderObj* wrapper, Renderer* renderer, bool test_bounds, bool shadow);
void GatherLights(LightList* list, LightPassRenderObj* wrapper, Renderer* renderer, bool test_bounds, bool shadow);
// The same over the frame's sorted lights (logic thread, no lock).
void GatherLights(const std::vector<SmartPtr<LightObj>>& lights, PhongLightPassRenderObj* wrapper, Renderer* renderer,
                  bool test_bounds, bool shadow);
void GatherLights(const std::vector<SmartPtr<LightObj>>& lights, LightPassRenderObj* wrapper, Renderer* renderer,
                  bool test_bounds, bool shadow);

// The wrapper kind of a lit renderer's technique key.
LightPassKind LightPassKindOf(uint64_t technique_key);
// The pass selector of a lit renderer: `flags` its flag word, `lighting`
// its lighting byte, `distance` its view distance, `limit` the
// fragment-light distance, `clustered` the frame's clustered lighting
// (before the depth-normal selector 64, which the set-up applies last).
uint32_t ChoosePassSelector(LightPassKind kind, uint32_t flags, uint8_t lighting, float distance, float limit,
                            bool clustered);

}  // namespace vitrel
