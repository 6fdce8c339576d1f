/*
 * Turns names, ids and state descriptions into shared render objects and holds them until
 * shutdown. State requests are first compared with the fixed preset tables, then with the custom
 * states already made, and go to the render system only when both miss. Techniques, compute passes
 * and uniform blocks are looked up by id, and a miss asks the added libraries in turn to create
 * and register the object. Pointers handed out by the lookups are borrowed, so callers take their
 * own reference to outlive ReleaseAll. The lock covers the library list alone; the name lists,
 * program cache and state caches are used without it, so calls that touch them must not overlap.
 */
#include "render/system/render_manager.h"

#include <string.h>

#include "render/system/gpu_buffer.h"
#include "render/system/render_state_presets.h"
#include "render/system/render_system.h"
#include "render/system/shader.h"
#include "render/system/technique.h"

namespace vitrel {

namespace {

// Blend rows: write mask R, G, B, A, enable, colour op, src, dst, alpha op,
// src, dst.
constexpr uint32_t kRmBlendRows[kBlendPresetCount][11] = {
    {1, 1, 1, 1, 0, 0, 1, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0}, {1, 1, 1, 1, 1, 0, 4, 5, 0, 4, 5},
    {0, 0, 0, 0, 1, 0, 4, 5, 0, 4, 5}, {1, 1, 1, 1, 1, 0, 1, 5, 0, 1, 5}, {1, 1, 1, 1, 1, 0, 1, 0, 0, 1, 0},
    {1, 1, 1, 1, 0, 0, 1, 0, 0, 1, 0}, {1, 1, 1, 1, 1, 0, 7, 1, 0, 7, 1}, {1, 1, 1, 1, 0, 0, 1, 0, 0, 1, 0},
    {1, 1, 1, 1, 1, 0, 4, 5, 0, 1, 0}, {1, 1, 1, 1, 1, 0, 4, 5, 0, 1, 5}, {1, 1, 1, 1, 1, 0, 4, 5, 0, 5, 1},
    {1, 1, 1, 1, 1, 0, 4, 5, 0, 5, 1},
};

// Depth-stencil rows: depth test, depth write, depth func, then the stencil
// face (enable, reference, function) used on the front face, and whether the
// back face is the same (else the default face).
struct RmDepthRow {
  // The table fills this struct by position, so reordering fields silently changes the meaning of
  // the rows.
  uint32_t test, write, func;
  uint8_t stencil;
  uint16_t ref;
  uint32_t stencil_func;
  // False leaves the back face as DepthStencilDesc constructs it. Rows 10 and 13 are equal in all
  // other columns, so this flag alone tells them apart.
  bool back_as_front;
};
// A row's position is its preset index, so new rows must keep the existing ones in place. A row
// missing at the end would still compile and be filled with zeros, while one too many is a compile
// error.
constexpr RmDepthRow kRmDepthRows[kDepthStencilPresetCount] = {
    {0, 0, 1, 0, 0, 7, true},  {1, 0, 1, 0, 0, 7, true},   {1, 0, 2, 0, 0, 7, true},  {1, 0, 3, 0, 0, 7, true},
    {1, 0, 5, 0, 0, 7, true},  {1, 0, 6, 0, 0, 7, true},   {1, 0, 1, 0, 0, 7, true},  {1, 1, 2, 0, 0, 7, true},
    {1, 0, 7, 0, 0, 7, true},  {1, 1, 1, 1, 16, 5, true},  {1, 0, 2, 1, 16, 5, true}, {1, 1, 2, 1, 32, 5, true},
    {1, 0, 1, 1, 15, 6, true}, {1, 0, 2, 1, 16, 5, false}, {1, 0, 2, 1, 15, 6, true}, {0, 0, 1, 1, 16, 5, true},
    {0, 0, 1, 1, 32, 5, true}, {0, 0, 1, 1, 15, 6, true},
};

// Rasterizer rows: fill, cull, flag word, front face, bias factor, units.
constexpr int32_t kRmRasterRows[kRasterizerPresetCount][6] = {
    {2, 0, 1, 1, 0, 0}, {2, 1, 1, 1, 0, 0}, {2, 1, 1, 0, 0, 0}, {2, 2, 1, 1, 0, 0}, {2, 2, 1, 0, 0, 0},
};

// Sampler rows: filter, wrap S, T, R, max anisotropy, compare function.
constexpr uint32_t kRmSamplerRows[kSamplerPresetCount][6] = {
    {0, 3, 3, 1, 1, 7},  {0, 1, 1, 1, 1, 7}, {7, 3, 3, 1, 1, 7},  {7, 1, 1, 1, 1, 7},  {7, 3, 1, 1, 1, 7},
    {8, 3, 3, 1, 1, 7},  {8, 1, 1, 1, 1, 7}, {11, 3, 3, 1, 1, 7}, {11, 1, 1, 1, 1, 7}, {11, 1, 3, 1, 1, 7},
    {11, 3, 1, 1, 1, 7}, {6, 1, 1, 1, 1, 7}, {6, 3, 3, 1, 1, 7},  {0, 3, 3, 1, 1, 1},  {0, 1, 1, 1, 1, 1},
    {7, 3, 3, 1, 1, 1},  {7, 1, 1, 1, 1, 7}, {8, 3, 3, 1, 1, 1},  {8, 1, 1, 1, 1, 1},  {11, 3, 3, 1, 1, 1},
    {11, 1, 1, 1, 1, 1},
};

// The rows the techniques quote by name (render_state_presets.h).
static_assert(kRmBlendRows[kBlendPresetAlpha][4] == 1 && kRmBlendRows[kBlendPresetAlpha][6] == 4 &&
                  kRmBlendRows[kBlendPresetAlpha][7] == 5,
              "alpha blend row");
// Moving a row without its preset constant stops the build here, but only the columns tested are
// guarded.
static_assert(kRmDepthRows[kDepthPresetLessEqualWrite].test == 1 &&
                  kRmDepthRows[kDepthPresetLessEqualWrite].write == 1 &&
                  kRmDepthRows[kDepthPresetLessEqualWrite].func == 2,
              "less-equal depth row");
// Both rows cull the same side and must differ in front face, 1 against 0; with equal values the
// two presets would be one state.
static_assert(kRmRasterRows[kRasterizerPresetCullBack][1] == 2 && kRmRasterRows[kRasterizerPresetCullBack][3] == 1 &&
                  kRmRasterRows[kRasterizerPresetCullBackClockwise][1] == 2 &&
                  kRmRasterRows[kRasterizerPresetCullBackClockwise][3] == 0,
              "back-culling rows");
// Filter and wrap S are tested, but wrap T and R, anisotropy and compare are not, so edits to
// those columns go unnoticed by the build.
static_assert(kRmSamplerRows[kSamplerPresetMipmapClamp][0] == 7 && kRmSamplerRows[kSamplerPresetMipmapClamp][1] == 3 &&
                  kRmSamplerRows[kSamplerPresetMipmapRepeat][0] == 7 &&
                  kRmSamplerRows[kSamplerPresetMipmapRepeat][1] == 1 &&
                  kRmSamplerRows[kSamplerPresetLinearClamp][0] == 11 &&
                  kRmSamplerRows[kSamplerPresetLinearClamp][1] == 3,
              "sampler rows");

// Shared by the full and the simple comparison. Values must be equal, not just both non-zero: a
// mask byte of 255 does not match a row holding 1.
bool RmSameMask(const BlendDesc& a, uint8_t r, uint8_t g, uint8_t b, uint8_t al) {
  return a.write_red == r && a.write_green == g && a.write_blue == b && a.write_alpha == al;
}

// Factors count even when blending is off. A description with enable 0, source 4 and destination 5
// misses row 0, which has enable 0 with 1 and 0, and ends up as a custom state.
bool RmSameBlend(const BlendDesc& a, const BlendDesc& b) {
  return RmSameMask(a, b.write_red, b.write_green, b.write_blue, b.write_alpha) && a.enable == b.enable &&
         a.color_op == b.color_op && a.color_src == b.color_src && a.color_dst == b.color_dst &&
         a.alpha_op == b.alpha_op && a.alpha_src == b.alpha_src && a.alpha_dst == b.alpha_dst;
}

// A full descriptor matches a simple one when both halves equal it.
bool RmMatchesSimple(const BlendDesc& a, const SimpleBlendDesc& s) {
  // A simple description has one operation and one factor pair, used for colour and alpha alike.
  // Enable 1, op 0, source 4, destination 5 with a full mask matches row 2 but not row 9, whose
  // alpha factors are 1 and 0.
  return a.enable == s.enable && a.color_op == s.op && a.alpha_op == s.op && a.color_src == s.src &&
         a.alpha_src == s.src && a.color_dst == s.dst && a.alpha_dst == s.dst &&
         RmSameMask(a, s.write_red, s.write_green, s.write_blue, s.write_alpha);
}

// Reference, masks and operations are compared even on a disabled face, so two faces that both
// have stencil off can still count as different.
bool RmSameFace(const StencilFaceDesc& a, const StencilFaceDesc& b) {
  return a.enable == b.enable && a.reference == b.reference && a.read_mask == b.read_mask &&
         a.write_mask == b.write_mask && a.compare == b.compare && a.stencil_fail_op == b.stencil_fail_op &&
         a.depth_fail_op == b.depth_fail_op && a.pass_op == b.pass_op;
}

// A new field in the descriptor has to be added to this comparison too, otherwise states that
// differ only there would be shared.
bool RmSameDepthStencil(const DepthStencilDesc& a, const DepthStencilDesc& b) {
  return a.depth_test == b.depth_test && a.depth_write == b.depth_write && a.depth_compare == b.depth_compare &&
         RmSameFace(a.front, b.front) && RmSameFace(a.back, b.back);
}

bool RmSameRasterizer(const RasterizerDesc& a, const RasterizerDesc& b) {
  return a.fill_mode == b.fill_mode && a.cull_mode == b.cull_mode && a.flags == b.flags &&
         a.front_face == b.front_face && a.depth_bias_factor == b.depth_bias_factor &&
         a.depth_bias_units == b.depth_bias_units;
}

// The reserved bytes take part, so a description whose reserved bytes differ from those of a
// freshly constructed SamplerDesc misses the presets as well.
bool RmSameSampler(const SamplerDesc& a, const SamplerDesc& b) {
  return a.filter == b.filter && a.wrap_s == b.wrap_s && a.wrap_t == b.wrap_t && a.wrap_r == b.wrap_r &&
         a.max_anisotropy == b.max_anisotropy && a.compare == b.compare &&
         memcmp(a.reserved, b.reserved, sizeof(a.reserved)) == 0;
}

// Linear search by the registered object's name; first equal one wins.
template <class T>
T* RmFindByName(const std::vector<SmartPtr<T>>& list, const char* name) {
  // Comparing a std::string with a null pointer is undefined, so null is answered as not found
  // before the loop.
  if (name == nullptr) return nullptr;
  for (const SmartPtr<T>& object : list) {
    // No null test is needed on the entries, because the code that appends to these lists rejects
    // null objects first.
    if (object->GetName() == name) return object.Get();
  }
  return nullptr;
}

// Appends `object` under `name` unless the name is taken; keeps the caller's
// reference when appended.
template <class T>
bool RmRegisterByName(std::vector<SmartPtr<T>>& list, const char* name, T* object) {
  // On any false result no reference has changed hands, and the caller still has to release the
  // object.
  if (name == nullptr || object == nullptr) return false;
  if (RmFindByName(list, name) != nullptr) return false;
  // The object is renamed to the key before it joins the list, since RmFindByName looks at the
  // object's own name and would otherwise never find it under this key.
  if (object->GetName() != name) object->SetName(name);
  list.push_back(SmartPtr<T>::Adopt(object));
  return true;
}

// Empties the list first, then drops the references: a destructor that
// looks into the manager finds the list empty.
template <class T>
void RmReleaseList(std::vector<SmartPtr<T>>& list) {
  // The references drop when this local goes out of scope, after the swap has already emptied the
  // member.
  std::vector<SmartPtr<T>> old;
  old.swap(list);
}

// The array is taken by reference so that its length N is deduced and every slot is covered,
// whatever the preset count is.
template <class T, size_t N>
void RmReleaseSlots(SmartPtr<T> (&slots)[N]) {
  for (SmartPtr<T>& slot : slots) slot.Reset();
}

// Keeps the creator's reference of a state the render system made, when it
// made one.
template <class T>
T* RmKeepState(std::vector<SmartPtr<T>>& list, T* created) {
  // A failed creation is not remembered: null goes back to the caller, and the next request with
  // the same description tries again.
  if (created != nullptr) list.push_back(SmartPtr<T>::Adopt(created));
  return created;
}

}  // namespace

// --- presets --------------------------------------------------------------------------

void RenderStateDefaults::Init() {
  // Each descriptor starts from its own constructor defaults and only the table's columns are
  // overwritten, so fields without a column keep those defaults.
  for (uint32_t i = 0; i < kBlendPresetCount; ++i) {
    const uint32_t* r = kRmBlendRows[i];
    BlendDesc d;
    d.write_red = static_cast<uint8_t>(r[0]);
    d.write_green = static_cast<uint8_t>(r[1]);
    d.write_blue = static_cast<uint8_t>(r[2]);
    d.write_alpha = static_cast<uint8_t>(r[3]);
    d.enable = r[4];
    d.color_op = r[5];
    d.color_src = r[6];
    d.color_dst = r[7];
    d.alpha_op = r[8];
    d.alpha_src = r[9];
    d.alpha_dst = r[10];
    blend[i] = d;
  }
  for (uint32_t i = 0; i < kDepthStencilPresetCount; ++i) {
    const RmDepthRow& r = kRmDepthRows[i];
    DepthStencilDesc d;
    d.depth_test = r.test;
    d.depth_write = r.write;
    d.depth_compare = r.func;
    d.front.enable = r.stencil;
    d.front.reference = r.ref;
    d.front.compare = r.stencil_func;
    // The copy has to follow the three front assignments, or the back face would miss the row's
    // stencil values. Row 9 gives both faces enable 1, reference 16 and compare 5.
    if (r.back_as_front) d.back = d.front;
    depth_stencil[i] = d;
  }
  for (uint32_t i = 0; i < kRasterizerPresetCount; ++i) {
    const int32_t* r = kRmRasterRows[i];
    RasterizerDesc d;
    d.fill_mode = static_cast<uint32_t>(r[0]);
    d.cull_mode = static_cast<uint32_t>(r[1]);
    d.flags = static_cast<uint32_t>(r[2]);
    d.front_face = static_cast<uint16_t>(r[3]);
    d.depth_bias_factor = r[4];
    d.depth_bias_units = r[5];
    rasterizer[i] = d;
  }
  for (uint32_t i = 0; i < kSamplerPresetCount; ++i) {
    const uint32_t* r = kRmSamplerRows[i];
    SamplerDesc d;
    d.filter = r[0];
    d.wrap_s = r[1];
    d.wrap_t = r[2];
    d.wrap_r = r[3];
    d.max_anisotropy = r[4];
    d.compare = r[5];
    sampler[i] = d;
  }
}

// Built once on the first call; C++ makes the initialisation of a local static safe across
// threads. The object is never deleted, so it stays valid even for code that runs during static
// destruction.
const RenderStateDefaults& GetDefaultRenderStateDesc() {
  static const RenderStateDefaults* defaults = [] {
    RenderStateDefaults* d = new RenderStateDefaults();
    d->Init();
    return d;
  }();
  return *defaults;
}

// Returns the lowest matching index, or kBlendPresetCount for no match. Rows 0, 6 and 8 are equal,
// as are 11 and 12, so a search by description yields 0 or 11 and never the later twins.
uint32_t FindBlendPreset(const BlendDesc& desc) {
  const RenderStateDefaults& d = GetDefaultRenderStateDesc();
  for (uint32_t i = 0; i < kBlendPresetCount; ++i) {
    if (RmSameBlend(d.blend[i], desc)) return i;
  }
  return kBlendPresetCount;
}

// Only rows whose colour and alpha halves agree can be found this way; the others need the full
// description or their index.
uint32_t FindSimpleBlendPreset(const SimpleBlendDesc& desc) {
  const RenderStateDefaults& d = GetDefaultRenderStateDesc();
  for (uint32_t i = 0; i < kBlendPresetCount; ++i) {
    if (RmMatchesSimple(d.blend[i], desc)) return i;
  }
  return kBlendPresetCount;
}

// Rows 1 and 6 are equal, so their description is answered with 1. kDepthStencilPresetCount means
// no match and must not be used as an index.
uint32_t FindDepthStencilPreset(const DepthStencilDesc& desc) {
  const RenderStateDefaults& d = GetDefaultRenderStateDesc();
  for (uint32_t i = 0; i < kDepthStencilPresetCount; ++i) {
    if (RmSameDepthStencil(d.depth_stencil[i], desc)) return i;
  }
  return kDepthStencilPresetCount;
}

uint32_t FindRasterizerPreset(const RasterizerDesc& desc) {
  const RenderStateDefaults& d = GetDefaultRenderStateDesc();
  for (uint32_t i = 0; i < kRasterizerPresetCount; ++i) {
    if (RmSameRasterizer(d.rasterizer[i], desc)) return i;
  }
  return kRasterizerPresetCount;
}

// Rows 3 and 16 are equal, so their description is answered with 3.
uint32_t FindSamplerPreset(const SamplerDesc& desc) {
  const RenderStateDefaults& d = GetDefaultRenderStateDesc();
  for (uint32_t i = 0; i < kSamplerPresetCount; ++i) {
    if (RmSameSampler(d.sampler[i], desc)) return i;
  }
  return kSamplerPresetCount;
}

uint32_t AllocTechniqueId() { return NextUniqueId(); }

// --- lifecycle ------------------------------------------------------------------------------

namespace {

// Library sessions of all managers: 1, 2, 3, ... (0 is none).
std::atomic<uint32_t> g_library_sessions{0};

// fetch_add returns the value before the addition, so the first caller gets 0 + 1 = 1. Relaxed
// order is enough because only distinct numbers matter; no other data is published through this
// counter.
uint32_t NextLibrarySession() { return g_library_sessions.fetch_add(1, std::memory_order_relaxed) + 1; }

}  // namespace

RenderManager::RenderManager(RenderSystem* render_system)
    : render_system_(render_system), session_(NextLibrarySession()), lock_(std::make_unique<qtk::RWLock>()) {
  qtk::RWLockInit(lock_.get());
}

// ReleaseAll takes the lock, so the lock is destroyed last. After a Shutdown that did release, the
// second ReleaseAll finds empty containers and merely moves on to another session number.
RenderManager::~RenderManager() {
  Shutdown();
  // A manager that never became ready still owns what was registered.
  ReleaseAll();
  qtk::RWLockDestroy(lock_.get());
}

// The flag is cleared before the release, so a repeated or nested call returns at once.
void RenderManager::Shutdown() {
  if (!ready_) return;
  ready_ = false;
  ReleaseAll();
}

// Can run more than once. Programs go before the shaders they were built from, and the libraries
// go last.
void RenderManager::ReleaseAll() {
  std::vector<ProgramEntry> programs;
  programs.swap(programs_);
  programs.clear();
  RmReleaseList(compute_programs_);
  RmReleaseList(vertex_shaders_);
  RmReleaseList(pixel_shaders_);
  RmReleaseList(compute_shaders_);
  RmReleaseList(vertex_layouts_);
  RmReleaseList(custom_blend_);
  RmReleaseSlots(blend_presets_);
  RmReleaseList(custom_rasterizer_);
  RmReleaseSlots(rasterizer_presets_);
  RmReleaseList(custom_depth_stencil_);
  RmReleaseSlots(depth_stencil_presets_);
  RmReleaseList(custom_sampler_);
  RmReleaseSlots(sampler_presets_);
  RmReleaseList(scissor_states_);
  techniques_.Clear();
  compute_techniques_.Clear();
  uniform_blocks_.Clear();
  // Declared ahead of the locked section so that the library references drop at the end of the
  // function, after the unlock. A library destructor that asks for the lock therefore does not
  // block on this thread.
  std::vector<SmartPtr<TechniqueLibrary>> libraries;
  qtk::RWLockWriteLock(lock_.get());
  libraries.swap(libraries_);
  // Stored while the write lock is held, so code under the read lock never sees the emptied list
  // together with the old session number.
  session_.store(NextLibrarySession(), std::memory_order_release);
  qtk::RWLockUnlock(lock_.get());
}

// --- libraries ---------------------------------------------------------------------------------

bool RenderManager::AddTechniqueLibrary(TechniqueLibrary* library) {
  if (library == nullptr) return false;
  bool added = true;
  qtk::RWLockWriteLock(lock_.get());
  for (const SmartPtr<TechniqueLibrary>& existing : libraries_) {
    // Identity is the library id, not the pointer. A second library with a known id is refused and
    // left untouched.
    if (existing->GetLibraryId() == library->GetLibraryId()) {
      added = false;
      break;
    }
  }
  if (added) {
    // Set before the library joins the list, because a lookup may ask it to create objects as soon
    // as the lock is free.
    library->SetRenderSystem(render_system_);
    // Plain construction rather than Adopt, so unlike the Register methods this does not take over
    // the caller's reference. List order is also the order in which lookups ask the libraries.
    libraries_.emplace_back(library);
  }
  qtk::RWLockUnlock(lock_.get());
  return added;
}

// --- layouts, stages, programs ---------------------------------------------------------------

bool RenderManager::RegisterVertexLayout(const char* name, VertexLayout* layout) {
  return RmRegisterByName(vertex_layouts_, name, layout);
}

VertexLayout* RenderManager::FindVertexLayoutByName(const char* name) const {
  return RmFindByName(vertex_layouts_, name);
}

VertexShader* RenderManager::FindVertexShader(const char* name) const { return RmFindByName(vertex_shaders_, name); }

// Success hands the caller's reference to the manager; after false, for a null argument or a taken
// name, the caller keeps it.
bool RenderManager::RegisterVertexShader(const char* name, VertexShader* shader) {
  return RmRegisterByName(vertex_shaders_, name, shader);
}

PixelShader* RenderManager::FindPixelShader(const char* name) const { return RmFindByName(pixel_shaders_, name); }

bool RenderManager::RegisterPixelShader(const char* name, PixelShader* shader) {
  return RmRegisterByName(pixel_shaders_, name, shader);
}

ComputeShader* RenderManager::FindComputeShader(const char* name) const { return RmFindByName(compute_shaders_, name); }

bool RenderManager::RegisterComputeShader(const char* name, ComputeShader* shader) {
  return RmRegisterByName(compute_shaders_, name, shader);
}

// A program is shared only when both shaders and the name agree, so the same shader pair under two
// names gives two programs.
ShaderProgram* RenderManager::CreateProgram(VertexShader* vertex_shader, PixelShader* pixel_shader, const char* name) {
  if (vertex_shader == nullptr || pixel_shader == nullptr) return nullptr;
  const char* key = name != nullptr ? name : "";
  for (const ProgramEntry& entry : programs_) {
    if (entry.vertex_shader == vertex_shader && entry.pixel_shader == pixel_shader && entry.program->GetName() == key) {
      return entry.program.Get();
    }
  }
  SmartPtr<ShaderProgram> program =
      SmartPtr<ShaderProgram>::Adopt(render_system_->CreateShaderProgram(vertex_shader, pixel_shader));
  // Failures are not cached, so a later call asks the render system again.
  if (program == nullptr) return nullptr;
  // Named before it is stored, since the search above compares the program's own name.
  program->SetName(key);
  programs_.push_back(ProgramEntry{std::move(program), vertex_shader, pixel_shader});
  // The local pointer was moved from in the line before, so the result has to be read from the
  // stored entry.
  return programs_.back().program.Get();
}

ComputeProgram* RenderManager::CreateComputeProgram(ComputeShader* shader) {
  if (shader == nullptr) return nullptr;
  // The cache goes by shader name, not by pointer: a shader named "Blur" is stored as "Prog_Blur",
  // and another shader object of that name is given the same program.
  const std::string key = "Prog_" + shader->GetName();
  if (ComputeProgram* existing = RmFindByName(compute_programs_, key.c_str())) return existing;
  SmartPtr<ComputeProgram> program = SmartPtr<ComputeProgram>::Adopt(render_system_->CreateComputeProgram(shader));
  if (program == nullptr) return nullptr;
  program->SetName(key);
  compute_programs_.push_back(std::move(program));
  return compute_programs_.back().Get();
}

// --- techniques, compute passes, uniform blocks --------------------------------------------------

bool RenderManager::RegisterTechnique(uint64_t id, Technique* technique) { return techniques_.Insert(id, technique); }

// A known id is answered without touching the library lock. A miss is not recorded, so an id that
// no library can make walks the whole list on every call.
Technique* RenderManager::FindTechnique(uint64_t id) {
  if (Technique* found = techniques_.Find(id)) return found;
  Technique* found = nullptr;
  qtk::RWLockReadLock(lock_.get());
  for (const SmartPtr<TechniqueLibrary>& library : libraries_) {
    // The library delivers through RegisterTechnique, and the second Find picks the result up. It
    // runs under the read lock, so it must not call AddTechniqueLibrary or Shutdown, which would
    // wait for the write lock this thread is blocking.
    library->CreateTechnique(id);
    found = techniques_.Find(id);
    if (found != nullptr) break;
  }
  qtk::RWLockUnlock(lock_.get());
  return found;
}

bool RenderManager::RegisterComputeTechnique(uint64_t id, ComputePass* pass) {
  return compute_techniques_.Insert(id, pass);
}

// Works as FindTechnique does, with the library registering its pass through
// RegisterComputeTechnique under the same id.
ComputePass* RenderManager::FindComputeTechnique(uint64_t id) {
  if (ComputePass* found = compute_techniques_.Find(id)) return found;
  ComputePass* found = nullptr;
  qtk::RWLockReadLock(lock_.get());
  for (const SmartPtr<TechniqueLibrary>& library : libraries_) {
    library->CreateComputeTechnique(id);
    found = compute_techniques_.Find(id);
    if (found != nullptr) break;
  }
  qtk::RWLockUnlock(lock_.get());
  return found;
}

bool RenderManager::CreateUniformBlock(const char* name, const UniformBlockDesc& desc) {
  if (!desc.IsValid()) return false;
  // An existing id counts as success and the new description is not compared with the old one; the
  // first block registered stays in use.
  if (uniform_blocks_.Find(desc.id) != nullptr) return true;
  const SmartPtr<ParameterBlock> block =
      SmartPtr<ParameterBlock>::Adopt(render_system_->CreateParameterBlock(name != nullptr ? name : "", desc));
  if (block == nullptr) return false;
  // The local pointer gives up the creator's reference on return, so the block lives on only
  // through a reference held by the table.
  uniform_blocks_.Insert(desc.id, block.Get());
  return true;
}

// Libraries are expected to answer through the manager's CreateUniformBlock, which files the block
// under desc.id; that id must equal the one asked for here, or the search goes on to the next
// library.
ParameterBlock* RenderManager::FindUniformBlock(uint64_t id) {
  if (ParameterBlock* found = uniform_blocks_.Find(id)) return found;
  ParameterBlock* found = nullptr;
  qtk::RWLockReadLock(lock_.get());
  for (const SmartPtr<TechniqueLibrary>& library : libraries_) {
    library->CreateUniformBlock(id);
    found = uniform_blocks_.Find(id);
    if (found != nullptr) break;
  }
  qtk::RWLockUnlock(lock_.get());
  return found;
}

// --- render states ------------------------------------------------------------------------------------

BlendState* RenderManager::GetBlendStateByIndex(uint32_t index) {
  // Also catches the "no match" value of the preset searches, which equals the count.
  if (index >= kBlendPresetCount) return nullptr;
  // Slots are filled on first use, and one whose creation failed stays null and is tried again.
  // Equal rows still have separate slots, so index 6 gives a different object from index 0, which
  // is the one a search by description returns.
  if (blend_presets_[index] == nullptr) {
    blend_presets_[index] = SmartPtr<BlendState>::Adopt(
        render_system_->CreateBlendStateFromPreset(GetDefaultRenderStateDesc().blend[index]));
  }
  return blend_presets_[index].Get();
}

// Trying the presets first keeps a preset's description from also becoming a custom state, so
// requests by description share one object.
BlendState* RenderManager::GetBlendState(const BlendDesc& desc) {
  const uint32_t preset = FindBlendPreset(desc);
  if (preset < kBlendPresetCount) return GetBlendStateByIndex(preset);
  for (const SmartPtr<BlendState>& state : custom_blend_) {
    if (RmSameBlend(state->GetDesc(), desc)) return state.Get();
  }
  return RmKeepState(custom_blend_, render_system_->CreateBlendStateFromPreset(desc));
}

BlendState* RenderManager::GetSimpleBlendState(const SimpleBlendDesc& desc) {
  const uint32_t preset = FindSimpleBlendPreset(desc);
  if (preset < kBlendPresetCount) return GetBlendStateByIndex(preset);
  // Simple and full requests share this list, so a state made from a full description with equal
  // halves is reused here, and the reverse.
  for (const SmartPtr<BlendState>& state : custom_blend_) {
    if (RmMatchesSimple(state->GetDesc(), desc)) return state.Get();
  }
  return RmKeepState(custom_blend_, render_system_->CreateBlendState(desc));
}

RasterizerState* RenderManager::GetRasterizerStateByIndex(uint32_t index) {
  if (index >= kRasterizerPresetCount) return nullptr;
  if (rasterizer_presets_[index] == nullptr) {
    rasterizer_presets_[index] = SmartPtr<RasterizerState>::Adopt(
        render_system_->CreateRasterizerState(GetDefaultRenderStateDesc().rasterizer[index]));
  }
  return rasterizer_presets_[index].Get();
}

// Custom states are compared through the description they report, so reuse depends on GetDesc
// returning what was passed at creation.
RasterizerState* RenderManager::GetRasterizerState(const RasterizerDesc& desc) {
  const uint32_t preset = FindRasterizerPreset(desc);
  if (preset < kRasterizerPresetCount) return GetRasterizerStateByIndex(preset);
  for (const SmartPtr<RasterizerState>& state : custom_rasterizer_) {
    if (RmSameRasterizer(state->GetDesc(), desc)) return state.Get();
  }
  return RmKeepState(custom_rasterizer_, render_system_->CreateRasterizerState(desc));
}

DepthStencilState* RenderManager::GetDepthStencilStateByIndex(uint32_t index) {
  if (index >= kDepthStencilPresetCount) return nullptr;
  if (depth_stencil_presets_[index] == nullptr) {
    depth_stencil_presets_[index] = SmartPtr<DepthStencilState>::Adopt(
        render_system_->CreateDepthStencilState(GetDefaultRenderStateDesc().depth_stencil[index]));
  }
  return depth_stencil_presets_[index].Get();
}

DepthStencilState* RenderManager::GetDepthStencilState(const DepthStencilDesc& desc) {
  const uint32_t preset = FindDepthStencilPreset(desc);
  if (preset < kDepthStencilPresetCount) return GetDepthStencilStateByIndex(preset);
  for (const SmartPtr<DepthStencilState>& state : custom_depth_stencil_) {
    if (RmSameDepthStencil(state->GetDesc(), desc)) return state.Get();
  }
  return RmKeepState(custom_depth_stencil_, render_system_->CreateDepthStencilState(desc));
}

SamplerState* RenderManager::GetSamplerStateByIndex(uint32_t index) {
  if (index >= kSamplerPresetCount) return nullptr;
  if (sampler_presets_[index] == nullptr) {
    sampler_presets_[index] =
        SmartPtr<SamplerState>::Adopt(render_system_->CreateSamplerState(GetDefaultRenderStateDesc().sampler[index]));
  }
  return sampler_presets_[index].Get();
}

SamplerState* RenderManager::GetSamplerState(const SamplerDesc& desc) {
  const uint32_t preset = FindSamplerPreset(desc);
  if (preset < kSamplerPresetCount) return GetSamplerStateByIndex(preset);
  for (const SmartPtr<SamplerState>& state : custom_sampler_) {
    if (RmSameSampler(state->GetDesc(), desc)) return state.Get();
  }
  return RmKeepState(custom_sampler_, render_system_->CreateSamplerState(desc));
}

// There are no scissor presets; each distinct rectangle list becomes a state that is kept until
// ReleaseAll, and the search is linear over them.
ScissorState* RenderManager::GetScissorState(const ScissorRect* rects, uint32_t count) {
  // Null means no rectangles whatever count says, which also keeps the comparison loop from
  // reading through the null pointer.
  if (rects == nullptr) count = 0;
  for (const SmartPtr<ScissorState>& state : scissor_states_) {
    const std::vector<ScissorRect>& held = state->GetRects();
    // Equal lengths are required before the loop, since it indexes both lists with the same i.
    // With count 0 the loop does nothing and a state without rectangles matches.
    if (held.size() != count) continue;
    bool same = true;
    // Order matters: the same two rectangles swapped are a different state. The loop ends at the
    // first difference.
    for (uint32_t i = 0; i < count && same; ++i) same = held[i] == rects[i];
    if (same) return state.Get();
  }
  return RmKeepState(scissor_states_, render_system_->CreateScissorState(rects, count));
}

}  // namespace vitrel
