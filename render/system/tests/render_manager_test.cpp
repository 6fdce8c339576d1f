/*
 * Checks the render manager's caches and registries, and the clear techniques built through it,
 * against a render system that touches no GPU. The fake factories hand out plain objects, bump a
 * counter for each kind of call and can be told to fail, so a test can tell a cached result from a
 * newly made one. Technique and uniform block look-ups go from the manager's own registry to the
 * added libraries, which build through the factories. Ownership is checked by reference counts,
 * where an object with a single owner stands at kRefCountBias. Initialize creates the manager, so
 * it has to come first.
 */
#include "render/system/render_manager.h"

#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "render/system/clear_technique_library.h"
#include "render/system/gpu_buffer.h"
#include "render/system/shader.h"
#include "render/system/technique.h"
#include "render/system/tests/render_system_stub.h"

namespace vitrel {
namespace {

// --- fakes of the render system's objects -------------------------------------------

class RmTestBlend : public BlendState {
 public:
  using BlendState::BlendState;
  void Apply() const override {}
  void ApplyFrom(const BlendState*) const override {}
};
class RmTestDepth : public DepthStencilState {
 public:
  using DepthStencilState::DepthStencilState;
  void Apply() const override {}
  void ApplyFrom(const DepthStencilState*) const override {}
};
class RmTestRaster : public RasterizerState {
 public:
  using RasterizerState::RasterizerState;
  void Apply() const override {}
  void ApplyFrom(const RasterizerState*) const override {}
};
class RmTestSampler : public SamplerState {
 public:
  using SamplerState::SamplerState;
  void ApplyToTexture(uint32_t) const override {}
  void ApplyDiffToTexture(const SamplerState*, uint32_t) const override {}
};
class RmTestScissor : public ScissorState {
 public:
  using ScissorState::ScissorState;
  void Apply() const override {}
  void ApplyDiff(const ScissorState*) const override {}
};

// A stage "compiles" any non-empty source given as code type 3.
template <class Base>
class RmTestStage : public Base {
 public:
  // A refused source returns the non-zero code 11 and leaves `source` as it was, so a new stage
  // stays invalid; MakeStage turns that code into a release and a null result.
  GPUOperateResult Create(const char* code, int32_t size, ShaderCodeType type, const char*) override {
    if (code == nullptr || size <= 0 || type != SCT_HLSL) return 11;
    source.assign(code, static_cast<size_t>(size));
    return 0;
  }
  bool IsValid() const override { return !source.empty(); }
  std::string source;
};
using RmTestVertexShader = RmTestStage<VertexShader>;
using RmTestPixelShader = RmTestStage<PixelShader>;

class RmTestProgram : public ShaderProgram {
 public:
  explicit RmTestProgram(RenderSystem* rs) : ShaderProgram(rs) {}
  // Fills the base class's stage fields and cannot fail, which is why CreateShaderProgram ignores
  // its result. The shutdown test relies on the program holding its own reference to the vertex
  // stage.
  GPUOperateResult Create(VertexShader* vs, PixelShader* ps) override {
    vertex_shader_ = vs;
    pixel_shader_ = ps;
    return 0;
  }
  bool IsValid() const override { return true; }
};

class RmTestLayout : public VertexLayout {
 public:
  std::vector<VertexInputElement> elements;
  // Own copies of the attribute names, kept beside the elements so that a check does not depend on
  // how long the creator's name strings live.
  std::vector<std::string> names;
};

class RmTestBlock : public ParameterBlock {
 public:
  RmTestBlock(const char* name, const UniformBlockDesc& desc) : name_(name), desc_(desc) {}
  const std::string& GetName() const override { return name_; }
  const UniformBlockDesc& GetDesc() const override { return desc_; }

 private:
  std::string name_;
  UniformBlockDesc desc_;
};

// A render system whose factories make the fakes above and count their
// calls. `fail_states` makes every state factory return null.
class RmTestRenderSystem : public testing_support::BareRenderSystem {
 public:
  explicit RmTestRenderSystem(RenderSystemVersion version = kRenderSystemGLES3) { SetContextVersion(version, 0); }
  // Destroy runs here, while the overrides and `calls` still exist; once the base destructor runs,
  // both are gone.
  ~RmTestRenderSystem() override { Destroy(); }

  VertexLayout* CreateVertexLayout(const VertexInputElement* elements, uint32_t count) override {
    ++calls["layout"];
    RmTestLayout* layout = new RmTestLayout();
    for (uint32_t i = 0; i < count; ++i) {
      layout->elements.push_back(elements[i]);
      layout->names.push_back(elements[i].name);
    }
    return layout;
  }
  RasterizerState* CreateRasterizerState(const RasterizerDesc& d) override {
    // The counter goes up before the failure check, here and in the other state factories, so
    // calls that returned null are counted too.
    ++calls["raster"];
    return fail_states ? nullptr : new RmTestRaster(d);
  }
  DepthStencilState* CreateDepthStencilState(const DepthStencilDesc& d) override {
    ++calls["depth"];
    return fail_states ? nullptr : new RmTestDepth(d);
  }
  BlendState* CreateBlendState(const SimpleBlendDesc& d) override {
    ++calls["simple_blend"];
    // The short form is widened to a full descriptor, so the state can later be matched by either
    // form. The separate counter shows which factory the manager chose.
    return fail_states ? nullptr : new RmTestBlend(d.ToBlendDesc());
  }
  BlendState* CreateBlendStateFromPreset(const BlendDesc& d) override {
    ++calls["blend"];
    return fail_states ? nullptr : new RmTestBlend(d);
  }
  SamplerState* CreateSamplerState(const SamplerDesc& d) override {
    ++calls["sampler"];
    return fail_states ? nullptr : new RmTestSampler(d);
  }
  ScissorState* CreateScissorState(const ScissorRect* rects, uint32_t count) override {
    ++calls["scissor"];
    return fail_states ? nullptr : new RmTestScissor(rects, count);
  }
  VertexShader* CreateVertexShader(const char* source, uint32_t length, int32_t type, const char* name) override {
    ++calls["vs"];
    return MakeStage(new RmTestVertexShader(), source, length, type, name);
  }
  PixelShader* CreatePixelShader(const char* source, uint32_t length, int32_t type, const char* name) override {
    ++calls["ps"];
    return MakeStage(new RmTestPixelShader(), source, length, type, name);
  }
  ShaderProgram* CreateShaderProgram(VertexShader* vs, PixelShader* ps) override {
    ++calls["program"];
    if (fail_programs || vs == nullptr || ps == nullptr) return nullptr;
    RmTestProgram* program = new RmTestProgram(this);
    program->Create(vs, ps);
    return program;
  }
  ParameterBlock* CreateParameterBlock(const char* name, const UniformBlockDesc& desc) override {
    ++calls["block"];
    return new RmTestBlock(name, desc);
  }

  // Expects a new stage carrying its creator's reference. On success that reference passes to the
  // caller; on failure it is released here and the caller gets null. Being static, it also lets
  // tests build stages without touching the counters.
  template <class T>
  static T* MakeStage(T* stage, const char* source, uint32_t length, int32_t type, const char* name) {
    if (stage->Create(source, static_cast<int32_t>(length), static_cast<ShaderCodeType>(type), name) != 0) {
      stage->Release();
      return nullptr;
    }
    return stage;
  }

  // Reading a missing key with [] inserts it with zero, so a test that checks calls.empty() must
  // not read a counter first.
  std::map<std::string, int> calls;
  bool fail_states = false;
  bool fail_programs = false;
};

// A library that counts the ids it is asked for and builds a one-pass
// technique (and a uniform block) for `known_id` only.
class RmCountingLibrary : public TechniqueLibrary {
 public:
  // `manager` is the one that receives the built objects; null means the manager of the render
  // system the library was added to.
  explicit RmCountingLibrary(uint64_t known, RenderManager* manager = nullptr) : known_id(known), target(manager) {
    library_id_ = NextUniqueId();
  }
  // Without a target this dereferences render_system_, which is set once the library has been
  // added to a manager, so adding must come before any request.
  RenderManager* Manager() const { return target != nullptr ? target : render_system_->GetRenderManager(); }
  void CreateTechnique(uint64_t id) override {
    Initialize();
    ++technique_asks;
    if (id != known_id) return;
    Technique* t = new Technique();
    t->AddPass(new TechniquePass("PassKnown"), true);
    Manager()->RegisterTechnique(id, t);
    // RegisterTechnique takes its own reference, so the creator's is dropped here and the registry
    // is left as the only owner.
    t->Release();
  }
  void CreateUniformBlock(uint64_t id) override {
    Initialize();
    ++block_asks;
    if (id != known_id) return;
    // One vector of four floats at offset 0 fills the 16 bytes exactly.
    UniformBlockDesc desc(id, 16);
    desc.Resize(1);
    desc.SetVec4(0, 0);
    Manager()->CreateUniformBlock("KnownBlock", desc);
  }
  uint64_t known_id;
  RenderManager* target;
  int technique_asks = 0;
  int block_asks = 0;
};

// Each test gets a fresh, already initialised render system, so the counters and state caches
// start empty and the clear library is the one library registered.
class RenderManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rs_.Initialize(nullptr, 0));
    rm_ = rs_.GetRenderManager();
    ASSERT_NE(rm_, nullptr);
  }

  RmTestRenderSystem rs_;
  RenderManager* rm_ = nullptr;
};

// --- render states ---------------------------------------------------------------------

// Rows that equal an earlier row resolve to that row; every other row is
// distinct and resolves to itself (a mistyped row would collide or move).
TEST_F(RenderManagerTest, PresetRowsResolveToTheFirstEqualRow) {
  const RenderStateDefaults& d = GetDefaultRenderStateDesc();
  // Each pair maps a repeated row to the first row with the same content: blend rows 6 and 8 equal
  // row 0, and row 12 equals row 11.
  const std::map<uint32_t, uint32_t> blend_dups = {{6, 0}, {8, 0}, {12, 11}};
  const std::map<uint32_t, uint32_t> depth_dups = {{6, 1}};
  const std::map<uint32_t, uint32_t> sampler_dups = {{16, 3}};
  // Gives the row at which a search from the top should stop: in the blend table 12 becomes 11,
  // while 7 has no entry and stays 7.
  auto expect = [](const std::map<uint32_t, uint32_t>& dups, uint32_t row) {
    auto it = dups.find(row);
    return it == dups.end() ? row : it->second;
  };
  for (uint32_t i = 0; i < kBlendPresetCount; ++i) EXPECT_EQ(FindBlendPreset(d.blend[i]), expect(blend_dups, i)) << i;
  for (uint32_t i = 0; i < kDepthStencilPresetCount; ++i) {
    EXPECT_EQ(FindDepthStencilPreset(d.depth_stencil[i]), expect(depth_dups, i)) << i;
  }
  for (uint32_t i = 0; i < kRasterizerPresetCount; ++i) EXPECT_EQ(FindRasterizerPreset(d.rasterizer[i]), i) << i;
  for (uint32_t i = 0; i < kSamplerPresetCount; ++i) {
    EXPECT_EQ(FindSamplerPreset(d.sampler[i]), expect(sampler_dups, i)) << i;
  }
  // A few rows spelled out, so that a shifted table cannot pass.
  EXPECT_EQ(d.blend[7].color_src, 7u);
  EXPECT_EQ(d.blend[7].color_dst, 1u);
  EXPECT_EQ(d.blend[10].alpha_dst, 5u);
  EXPECT_EQ(d.depth_stencil[13].front.enable, 1);
  EXPECT_EQ(d.depth_stencil[13].front.reference, 16);
  EXPECT_EQ(d.depth_stencil[13].back.enable, 0);
  EXPECT_EQ(d.depth_stencil[12].back.compare, 6u);
  EXPECT_EQ(d.sampler[9].wrap_t, 3u);
  EXPECT_EQ(d.sampler[20].compare, 1u);
}

TEST_F(RenderManagerTest, BlendDescriptorOfDuplicateRowIsServedByTheFirstRow) {
  const RenderStateDefaults& d = GetDefaultRenderStateDesc();
  BlendState* row0 = rm_->GetBlendStateByIndex(0);
  ASSERT_NE(row0, nullptr);
  // The descriptor look-up compares contents and stops at the first equal row, so rows 8 and 6
  // both lead to the object row 0 already has.
  EXPECT_EQ(rm_->GetBlendState(d.blend[8]), row0);
  EXPECT_EQ(rm_->GetBlendState(d.blend[6]), row0);
  EXPECT_EQ(rm_->GetBlendState(d.blend[12]), rm_->GetBlendStateByIndex(11));
  // The duplicate rows themselves are separate objects, reached by index.
  BlendState* row8 = rm_->GetBlendStateByIndex(8);
  ASSERT_NE(row8, nullptr);
  EXPECT_NE(row8, row0);
  EXPECT_EQ(rm_->GetBlendStateByIndex(8), row8);
  EXPECT_EQ(rm_->GetCustomBlendStateCount(), 0u);
  EXPECT_EQ(rs_.calls["blend"], 3);  // rows 0, 11, 8

  // The simple form of row 2 finds the preset as well.
  SimpleBlendDesc simple;
  simple.enable = 1;
  simple.src = 4;
  simple.dst = 5;
  // Whichever argument is evaluated first creates the row 2 object and the other finds it. It
  // comes from the preset factory, so the simple_blend counter stays at zero.
  EXPECT_EQ(rm_->GetSimpleBlendState(simple), rm_->GetBlendStateByIndex(2));
  EXPECT_EQ(rs_.calls["simple_blend"], 0);
}

TEST_F(RenderManagerTest, OtherDuplicatePresetsShareTheFirstRowsState) {
  const RenderStateDefaults& d = GetDefaultRenderStateDesc();
  EXPECT_EQ(rm_->GetSamplerState(d.sampler[16]), rm_->GetSamplerStateByIndex(3));
  // By index the duplicate row 16 has a state of its own, although its descriptor leads to row 3.
  EXPECT_NE(rm_->GetSamplerStateByIndex(16), rm_->GetSamplerStateByIndex(3));
  EXPECT_EQ(rm_->GetDepthStencilState(d.depth_stencil[6]), rm_->GetDepthStencilStateByIndex(1));
  EXPECT_EQ(rm_->GetRasterizerState(d.rasterizer[4]), rm_->GetRasterizerStateByIndex(4));
  EXPECT_EQ(
      rm_->GetCustomSamplerStateCount() + rm_->GetCustomDepthStencilStateCount() + rm_->GetCustomRasterizerStateCount(),
      0u);
  // Indices past the tables give no state (and read nothing beyond them).
  EXPECT_EQ(rm_->GetBlendStateByIndex(kBlendPresetCount), nullptr);
  EXPECT_EQ(rm_->GetDepthStencilStateByIndex(kDepthStencilPresetCount), nullptr);
  EXPECT_EQ(rm_->GetRasterizerStateByIndex(kRasterizerPresetCount), nullptr);
  EXPECT_EQ(rm_->GetSamplerStateByIndex(kSamplerPresetCount), nullptr);
}

TEST_F(RenderManagerTest, CustomStatesAreCreatedOncePerDescriptor) {
  BlendDesc blend;
  blend.enable = 1;
  blend.color_src = 2;
  BlendState* b = rm_->GetBlendState(blend);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(rm_->GetBlendState(blend), b);
  // Changing one alpha field is enough to miss the earlier state, so the colour and alpha parts
  // both count in the match.
  blend.alpha_dst = 3;
  EXPECT_NE(rm_->GetBlendState(blend), b);
  EXPECT_EQ(rs_.calls["blend"], 2);

  // A simple descriptor matches a custom state whose halves equal it.
  SimpleBlendDesc simple;
  simple.enable = 1;
  simple.op = 4;
  simple.src = 2;
  simple.dst = 3;
  BlendState* s = rm_->GetSimpleBlendState(simple);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(rm_->GetSimpleBlendState(simple), s);
  // The state made from the short form is found again by its full form, so both look-ups search
  // the same custom states.
  EXPECT_EQ(rm_->GetBlendState(simple.ToBlendDesc()), s);
  EXPECT_EQ(rs_.calls["simple_blend"], 1);
  EXPECT_EQ(rm_->GetCustomBlendStateCount(), 3u);

  RasterizerDesc raster;
  raster.depth_bias_units = -2000;
  RasterizerState* r = rm_->GetRasterizerState(raster);
  EXPECT_EQ(rm_->GetRasterizerState(raster), r);
  DepthStencilDesc depth;
  depth.back.pass_op = 2;
  DepthStencilState* ds = rm_->GetDepthStencilState(depth);
  EXPECT_EQ(rm_->GetDepthStencilState(depth), ds);
  // Only the front face now differs from the cached descriptor, and that must be enough to get
  // another state, so the two faces are compared separately.
  depth.front.pass_op = 2;
  EXPECT_NE(rm_->GetDepthStencilState(depth), ds);
  SamplerDesc sampler;
  sampler.reserved[3] = 1;  // the further words take part in the match
  SamplerState* smp = rm_->GetSamplerState(sampler);
  EXPECT_NE(smp, rm_->GetSamplerStateByIndex(3));
  EXPECT_EQ(rm_->GetSamplerState(sampler), smp);
  EXPECT_EQ(rs_.calls["raster"], 1);
  EXPECT_EQ(rs_.calls["depth"], 2);
  // One call for the custom state and one for preset row 3, which the comparison above asked for.
  EXPECT_EQ(rs_.calls["sampler"], 2);
}

TEST_F(RenderManagerTest, ScissorStatesMatchByTheWholeRectangleList) {
  ScissorRect a{1, 2, 30, 40};
  ScissorRect b{1, 2, 30, 41};
  ScissorRect ab[2] = {a, b};
  ScissorState* single = rm_->GetSingleScissorState(a);
  ASSERT_NE(single, nullptr);
  EXPECT_EQ(rm_->GetScissorState(&a, 1), single);
  EXPECT_NE(rm_->GetSingleScissorState(b), single);
  ScissorState* pair = rm_->GetScissorState(ab, 2);
  EXPECT_NE(pair, single);
  EXPECT_EQ(rm_->GetScissorState(ab, 2), pair);
  ScissorState* none = rm_->GetScissorState(nullptr, 0);
  EXPECT_TRUE(none->GetRects().empty());
  EXPECT_EQ(rm_->GetScissorState(nullptr, 5), none);  // no list means no rectangles
  // The four are {a}, {b}, {a, b} and the empty list.
  EXPECT_EQ(rm_->GetScissorStateCount(), 4u);
}

// A state the render system could not make is not cached: the next look-up
// walks the list safely and asks again.
TEST_F(RenderManagerTest, NullStatesFromTheRenderSystemAreNotCached) {
  BlendDesc blend;
  blend.color_op = 3;
  SimpleBlendDesc simple;
  // This has to miss the presets: a match would go through the preset factory and push the blend
  // count past the 5 expected below.
  simple.op = 2;
  RasterizerDesc raster;
  raster.cull_mode = 7;
  DepthStencilDesc depth;
  depth.depth_compare = 4;
  SamplerDesc sampler;
  sampler.filter = 12;
  ScissorRect rect{0, 0, 5, 5};

  rs_.fail_states = true;
  EXPECT_EQ(rm_->GetBlendState(blend), nullptr);
  EXPECT_EQ(rm_->GetSimpleBlendState(simple), nullptr);
  EXPECT_EQ(rm_->GetRasterizerState(raster), nullptr);
  EXPECT_EQ(rm_->GetDepthStencilState(depth), nullptr);
  EXPECT_EQ(rm_->GetSamplerState(sampler), nullptr);
  EXPECT_EQ(rm_->GetSingleScissorState(rect), nullptr);
  // Preset slots follow the same rule: a null from the factory leaves the slot open for another
  // try.
  EXPECT_EQ(rm_->GetBlendStateByIndex(3), nullptr);
  EXPECT_EQ(rm_->GetCustomBlendStateCount() + rm_->GetCustomRasterizerStateCount() +
                rm_->GetCustomDepthStencilStateCount() + rm_->GetCustomSamplerStateCount() +
                rm_->GetScissorStateCount(),
            0u);

  rs_.fail_states = false;
  // Asked for first after the failures and with a different descriptor, so the search has to pass
  // over anything the failed call for `blend` left behind.
  BlendDesc other = blend;
  other.color_op = 4;
  EXPECT_NE(rm_->GetBlendState(other), nullptr);
  EXPECT_NE(rm_->GetBlendState(blend), nullptr);
  EXPECT_NE(rm_->GetSimpleBlendState(simple), nullptr);
  EXPECT_NE(rm_->GetRasterizerState(raster), nullptr);
  EXPECT_NE(rm_->GetDepthStencilState(depth), nullptr);
  EXPECT_NE(rm_->GetSamplerState(sampler), nullptr);
  EXPECT_NE(rm_->GetSingleScissorState(rect), nullptr);
  EXPECT_NE(rm_->GetBlendStateByIndex(3), nullptr);
  EXPECT_EQ(rs_.calls["blend"], 5);  // 2 failed + 3 made
  // Seven failed look-ups and eight successful ones, the extra one being `other`.
  EXPECT_EQ(rs_.calls["blend"] + rs_.calls["simple_blend"] + rs_.calls["raster"] + rs_.calls["depth"] +
                rs_.calls["sampler"] + rs_.calls["scissor"],
            15);
}

// --- registries -----------------------------------------------------------------------------

TEST_F(RenderManagerTest, RegistriesKeepTheFirstEntryOfAName) {
  VertexShader* first = RmTestRenderSystem::MakeStage(new RmTestVertexShader(), "a", 1, 3, "S");
  VertexShader* second = RmTestRenderSystem::MakeStage(new RmTestVertexShader(), "b", 1, 3, "S");
  // A true result hands the caller's reference to the registry, which is why `first` is not
  // released below.
  EXPECT_TRUE(rm_->RegisterVertexShader("S", first));
  EXPECT_FALSE(rm_->RegisterVertexShader("S", second));
  EXPECT_EQ(rm_->FindVertexShader("S"), first);
  EXPECT_EQ(rm_->FindVertexShader("T"), nullptr);
  EXPECT_EQ(rm_->FindVertexShader(nullptr), nullptr);
  EXPECT_FALSE(rm_->RegisterVertexShader("U", nullptr));
  second->Release();  // not registered: still the caller's

  PixelShader* ps = RmTestRenderSystem::MakeStage(new RmTestPixelShader(), "p", 1, 3, "P");
  EXPECT_TRUE(rm_->RegisterPixelShader("P", ps));
  EXPECT_EQ(rm_->FindPixelShader("P"), ps);
  EXPECT_EQ(rm_->FindPixelShader("S"), nullptr);  // kinds are separate

  VertexLayout* layout = new RmTestLayout();
  EXPECT_TRUE(rm_->RegisterVertexLayout("S_LAYOUT", layout));
  EXPECT_EQ(layout->GetName(), "S_LAYOUT");
  VertexLayout* dup = new RmTestLayout();
  EXPECT_FALSE(rm_->RegisterVertexLayout("S_LAYOUT", dup));
  dup->Release();
  EXPECT_EQ(rm_->FindVertexLayoutByName("S_LAYOUT"), layout);
}

TEST_F(RenderManagerTest, ProgramsAreKeyedByNameAndStagePair) {
  VertexShader* vs = RmTestRenderSystem::MakeStage(new RmTestVertexShader(), "v", 1, 3, "V");
  PixelShader* ps1 = RmTestRenderSystem::MakeStage(new RmTestPixelShader(), "p", 1, 3, "P1");
  PixelShader* ps2 = RmTestRenderSystem::MakeStage(new RmTestPixelShader(), "p", 1, 3, "P2");
  rm_->RegisterVertexShader("V", vs);
  rm_->RegisterPixelShader("P1", ps1);
  rm_->RegisterPixelShader("P2", ps2);

  // A missing stage is refused before the factory is called, hence zero program calls.
  EXPECT_EQ(rm_->CreateProgram(nullptr, ps1, "TECH"), nullptr);
  EXPECT_EQ(rm_->CreateProgram(vs, nullptr, "TECH"), nullptr);
  EXPECT_EQ(rs_.calls["program"], 0);

  // The result is borrowed: the manager keeps the reference, and the test does not release it.
  ShaderProgram* p = rm_->CreateProgram(vs, ps1, "TECH");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->GetName(), "TECH");
  EXPECT_EQ(rm_->CreateProgram(vs, ps1, "TECH"), p);
  // Two libraries with a technique of the same name never share a program.
  ShaderProgram* other = rm_->CreateProgram(vs, ps2, "TECH");
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, p);
  EXPECT_EQ(rs_.calls["program"], 2);

  // A failed link is not cached.
  rs_.fail_programs = true;
  EXPECT_EQ(rm_->CreateProgram(vs, ps2, "OTHER"), nullptr);
  rs_.fail_programs = false;
  EXPECT_NE(rm_->CreateProgram(vs, ps2, "OTHER"), nullptr);
  // Two links, then one that failed and its repeat: four factory calls, of which three programs
  // are kept.
  EXPECT_EQ(rs_.calls["program"], 4);
  EXPECT_EQ(rm_->GetProgramCount(), 3u);
}

TEST_F(RenderManagerTest, LibrariesAreRegisteredOnceAndAskedOnDemand) {
  // Needs more than 32 bits, so a look-up that cut the id short would ask for 0x34567890 and miss
  // the library.
  const uint64_t known = 0x1234567890ull;
  RmCountingLibrary* a = new RmCountingLibrary(1);
  RmCountingLibrary* b = new RmCountingLibrary(known);
  const size_t before = rm_->GetTechniqueLibraryCount();  // the clear library
  EXPECT_FALSE(rm_->AddTechniqueLibrary(nullptr));
  EXPECT_TRUE(rm_->AddTechniqueLibrary(a));
  EXPECT_FALSE(rm_->AddTechniqueLibrary(a));
  EXPECT_TRUE(rm_->AddTechniqueLibrary(b));
  EXPECT_EQ(rm_->GetTechniqueLibraryCount(), before + 2);
  EXPECT_EQ(a->GetRenderSystem(), &rs_);
  // One reference belongs to the test and one to the manager; the refused second add took none.
  EXPECT_EQ(a->GetRefCount(), kRefCountBias + 1);

  // An id nobody knows: every library asked once per look-up, nothing kept.
  EXPECT_EQ(rm_->FindTechnique(999999), nullptr);
  EXPECT_EQ(rm_->FindTechnique(999999), nullptr);
  EXPECT_EQ(a->technique_asks, 2);
  EXPECT_EQ(b->technique_asks, 2);

  // A known id stops at its library and is built once.
  Technique* t = rm_->FindTechnique(known);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetPass(0)->GetName(), "PassKnown");
  EXPECT_EQ(rm_->FindTechnique(known), t);
  // Two asks for the unknown id and one that built the technique. The repeated look-up is answered
  // by the registry.
  EXPECT_EQ(b->technique_asks, 3);
  EXPECT_EQ(t->GetRefCount(), kRefCountBias);  // the registry's reference

  // Registering under a taken id or a null technique fails.
  Technique* dup = new Technique();
  EXPECT_FALSE(rm_->RegisterTechnique(known, dup));
  EXPECT_FALSE(rm_->RegisterTechnique(77, nullptr));
  dup->Release();
  a->Release();
  b->Release();
}

TEST_F(RenderManagerTest, UniformBlocksAreCreatedOnceAndFoundThroughLibraries) {
  // A default descriptor is not valid, and it has to be turned down before any block is created.
  UniformBlockDesc invalid;
  EXPECT_FALSE(rm_->CreateUniformBlock("Bad", invalid));
  EXPECT_EQ(rs_.calls["block"], 0);

  // Two vectors at 0 and 16 take 32 bytes and eleven floats follow, so the total is 32 + 11 * 4 =
  // 76.
  UniformBlockDesc fog(42, 76);
  fog.Resize(13);
  fog.SetVec4(0, 0);
  fog.SetVec4(1, 16);
  // Member 2 lands at 32 and member 12 at 32 + 4 * 10 = 72, the last four bytes of the block.
  for (uint32_t i = 2; i < 13; ++i) fog.SetFloat(i, static_cast<int32_t>(32 + 4 * (i - 2)));
  EXPECT_TRUE(rm_->CreateUniformBlock("PipelineFogParam", fog));
  // A repeated request reports success because the block exists, but makes no second one.
  EXPECT_TRUE(rm_->CreateUniformBlock("PipelineFogParam", fog));
  EXPECT_EQ(rs_.calls["block"], 1);
  ParameterBlock* block = rm_->FindUniformBlock(42);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->GetName(), "PipelineFogParam");
  EXPECT_EQ(block->GetDesc().members[12].offset, 72);

  RmCountingLibrary* lib = new RmCountingLibrary(7);
  rm_->AddTechniqueLibrary(lib);
  EXPECT_EQ(rm_->FindUniformBlock(8), nullptr);
  ParameterBlock* built = rm_->FindUniformBlock(7);
  ASSERT_NE(built, nullptr);
  EXPECT_EQ(built->GetName(), "KnownBlock");
  EXPECT_EQ(rm_->FindUniformBlock(7), built);
  // One ask for id 8, which built nothing, and one for id 7; the second look-up of 7 is served
  // from the registry.
  EXPECT_EQ(lib->block_asks, 2);
  lib->Release();
}

TEST_F(RenderManagerTest, ShutdownReleasesEverythingOnlyOnceReady) {
  // A separate manager is used because the fixture's one is already ready after Initialize, while
  // this one starts out not ready.
  RenderManager rm(&rs_);
  VertexShader* vs = RmTestRenderSystem::MakeStage(new RmTestVertexShader(), "v", 1, 3, "V");
  PixelShader* ps = RmTestRenderSystem::MakeStage(new RmTestPixelShader(), "p", 1, 3, "P");
  vs->AddRef();  // watch the counts from outside
  rm.RegisterVertexShader("V", vs);
  rm.RegisterPixelShader("P", ps);
  ShaderProgram* program = rm.CreateProgram(vs, ps, "PROG");
  // Without this reference the program would go in Shutdown and drop its hold on vs before the
  // counts are read.
  program->AddRef();
  BlendState* blend = rm.GetBlendStateByIndex(2);
  blend->AddRef();
  // Aimed at the local manager; by default the library would register its technique with the
  // fixture's manager.
  RmCountingLibrary* lib = new RmCountingLibrary(5, &rm);
  rm.AddTechniqueLibrary(lib);
  ASSERT_NE(rm.FindTechnique(5), nullptr);

  rm.Shutdown();  // not ready: nothing happens
  EXPECT_EQ(rm.FindVertexShader("V"), vs);
  EXPECT_NE(rm.FindTechnique(5), nullptr);
  EXPECT_EQ(lib->GetRefCount(), kRefCountBias + 1);

  rm.SetReady();
  rm.Shutdown();
  EXPECT_FALSE(rm.IsReady());
  EXPECT_EQ(rm.FindVertexShader("V"), nullptr);
  EXPECT_EQ(rm.GetProgramCount(), 0u);
  EXPECT_EQ(rm.GetTechniqueLibraryCount(), 0u);
  EXPECT_EQ(rm.FindTechnique(5), nullptr);          // the library is gone too
  // There were three holders before the shutdown; the reference that went is the registry's, which
  // it took over at registration.
  EXPECT_EQ(vs->GetRefCount(), kRefCountBias + 1);  // ours and the program's
  program->Release();                               // the program lets go of vs
  EXPECT_EQ(vs->GetRefCount(), kRefCountBias);
  EXPECT_EQ(blend->GetRefCount(), kRefCountBias);
  EXPECT_EQ(lib->GetRefCount(), kRefCountBias);
  // The test keeps the old object alive until after this check, so a new one cannot happen to
  // reuse its address.
  EXPECT_NE(rm.GetBlendStateByIndex(2), blend);  // a new preset object
  vs->Release();
  blend->Release();
  lib->Release();
}

// A manager destroyed without ever becoming ready still lets go of what it
// holds.
TEST_F(RenderManagerTest, DestructorReleasesWhatANeverReadyManagerHolds) {
  SamplerState* sampler = nullptr;
  VertexLayout* layout = new RmTestLayout();
  layout->AddRef();
  {
    RenderManager rm(&rs_);
    rm.RegisterVertexLayout("L", layout);
    sampler = rm.GetSamplerStateByIndex(0);
    // The getter lends its pointer; without this reference the sampler would be destroyed together
    // with the manager.
    sampler->AddRef();
    EXPECT_EQ(layout->GetRefCount(), kRefCountBias + 1);
  }
  EXPECT_EQ(layout->GetRefCount(), kRefCountBias);
  EXPECT_EQ(sampler->GetRefCount(), kRefCountBias);
  layout->Release();
  sampler->Release();
}

// --- the render system's manager ------------------------------------------------------------

TEST(RenderManagerLifecycleTest, InitializeRegistersTheClearLibraryAndDestroyEmptiesTheManager) {
  RmTestRenderSystem rs;
  EXPECT_EQ(rs.GetRenderManager(), nullptr);
  ASSERT_TRUE(rs.Initialize(nullptr, 0));
  RenderManager* rm = rs.GetRenderManager();
  ASSERT_NE(rm, nullptr);
  EXPECT_TRUE(rm->IsReady());
  EXPECT_EQ(rm->GetTechniqueLibraryCount(), 1u);
  ASSERT_NE(rm->FindTechnique(TECH_CLEAR_EFFECT), nullptr);

  // Initialising again keeps the one library.
  ASSERT_TRUE(rs.Initialize(nullptr, 0));
  EXPECT_EQ(rm->GetTechniqueLibraryCount(), 1u);

  rs.Destroy();
  // Destroy empties the manager but keeps the object, so `rm` stays usable here and after the next
  // Initialize.
  EXPECT_EQ(rs.GetRenderManager(), rm);
  EXPECT_EQ(rm->GetTechniqueLibraryCount(), 0u);
  EXPECT_EQ(rm->GetVertexShaderCount(), 0u);
  EXPECT_EQ(rm->FindTechnique(TECH_CLEAR_EFFECT), nullptr);

  ASSERT_TRUE(rs.Initialize(nullptr, 0));
  EXPECT_EQ(rm->GetTechniqueLibraryCount(), 1u);
  EXPECT_NE(rm->FindTechnique(TECH_CLEAR_EFFECT), nullptr);
}

// --- the clear techniques over the fake render system ------------------------------------------

TEST(ClearLibraryTest, TechniqueIdsAreTakenInOrder) {
  EXPECT_NE(TECH_CLEAR_EFFECT, 0u);
  EXPECT_EQ(TECH_CLEAR_EFFECT2, TECH_CLEAR_EFFECT + 1);
  const uint32_t next = AllocTechniqueId();
  // Only "greater", because ids come from one counter for the whole process and other tests may
  // have taken some already.
  EXPECT_GT(next, TECH_CLEAR_EFFECT2);
  EXPECT_EQ(AllocTechniqueId(), next + 1);
}

TEST(ClearLibraryTest, SourcesAreTheFixedTextsOfEachLevel) {
  // Byte lengths of the fixed texts.
  EXPECT_EQ(strlen(ClearVertexSource(2)), 135u);
  EXPECT_EQ(strlen(ClearVertexSource(3)), 132u);
  EXPECT_EQ(strlen(ClearPixelSource(2)), 96u);
  EXPECT_EQ(strlen(ClearPixelSource(3)), 164u);
  EXPECT_EQ(strlen(Clear2PixelSource(3)), 246u);
  for (int level : {2}) {
    // A search with rfind from position 0 can match only at the very beginning, so a result of 0
    // means the text starts with this prefix.
    EXPECT_EQ(std::string(ClearVertexSource(level)).rfind("\n#define RENDER_SYSTEM_es2\n", 0), 0u);
    EXPECT_EQ(std::string(ClearPixelSource(level)).rfind("\n#define RENDER_SYSTEM_es2\n", 0), 0u);
    EXPECT_EQ(std::string(Clear2PixelSource(level)).rfind("\n#define RENDER_SYSTEM_es2\n", 0), 0u);
    // ES 2.0 has no output locations.
    EXPECT_EQ(std::string(Clear2PixelSource(level)).find("layout"), std::string::npos);
  }
  // GLSL ES wants the version line first, so this text must not open with a line break as the
  // level 2 ones do.
  EXPECT_EQ(std::string(Clear2PixelSource(3)).rfind("#version 300 es\n", 0), 0u);
  // Levels with no text give null, which the fake stage then refuses to compile.
  EXPECT_EQ(ClearVertexSource(1), nullptr);
  EXPECT_EQ(ClearPixelSource(4), nullptr);
}

TEST(ClearLibraryTest, BuildsTheOneColourTechnique) {
  RmTestRenderSystem rs(kRenderSystemGLES3);
  ASSERT_TRUE(rs.Initialize(nullptr, 0));
  RenderManager* rm = rs.GetRenderManager();

  // The technique does not exist yet; this look-up makes the manager ask the clear library, which
  // creates the layout, stages and program through the factories.
  Technique* t = rm->FindTechnique(TECH_CLEAR_EFFECT);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetId(), static_cast<int32_t>(TECH_CLEAR_EFFECT));
  ASSERT_EQ(t->GetPassCount(), 1u);
  TechniquePass* pass = t->GetPass(0);
  EXPECT_EQ(pass->GetName(), "PassTECH_CLEAR_EFFECT");
  ASSERT_NE(pass->GetProgram(), nullptr);
  EXPECT_EQ(pass->GetProgram()->GetName(), "TECH_CLEAR_EFFECT");

  // The downcast holds because the factories of this render system create these very types.
  auto* vs = static_cast<RmTestVertexShader*>(rm->FindVertexShader("VITREL_CLEAR_VERT"));
  auto* ps = static_cast<RmTestPixelShader*>(rm->FindPixelShader("VITREL_CLEAR_FRAG"));
  ASSERT_NE(vs, nullptr);
  ASSERT_NE(ps, nullptr);
  EXPECT_EQ(vs->source, ClearVertexSource(3));
  EXPECT_EQ(ps->source, ClearPixelSource(3));
  EXPECT_EQ(vs->GetAttribute(), kClearStageAttribute);
  EXPECT_EQ(ps->GetAttribute(), kClearStageAttribute);
  EXPECT_EQ(pass->GetProgram()->GetVertexShader(), vs);
  EXPECT_EQ(pass->GetProgram()->GetPixelShader(), ps);

  // The layout: one float3 attribute "position", registered by its name.
  auto* layout = static_cast<RmTestLayout*>(rm->FindVertexLayoutByName("CLEAR_VERT_LAYOUT"));
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(vs->GetVertexLayout(), layout);
  ASSERT_EQ(layout->names.size(), 1u);
  EXPECT_EQ(layout->names[0], "position");
  EXPECT_EQ(layout->elements[0].format, VertexInputElement::MakeFormat(3, kVertexComponentFloat, false));
  EXPECT_EQ(layout->elements[0].offset, 0u);

  // The vertex stage has no parameters; the pixel stage's own table holds
  // g_color, linked into the pass as entry 1.
  EXPECT_EQ(vs->GetParameter(kShaderSetOwn), nullptr);
  // Entry 0 belongs to the vertex stage and entry 1 to the pixel stage; a stage without parameters
  // leaves its entry null.
  EXPECT_EQ(pass->GetStageParameter(0), nullptr);
  ShaderParameter* own = ps->GetParameter(kShaderSetOwn);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(pass->GetStageParameter(1), own);
  EXPECT_EQ(ps->GetParameter(kShaderSetPipeline), nullptr);
  ASSERT_EQ(own->GetMemberCount(), 1u);
  EXPECT_EQ(own->GetMember(0).name, "g_color");
  EXPECT_EQ(own->GetMember(0).type, kShaderParamVec4);
  EXPECT_EQ(own->GetDataSize(), 16u);

  // Asking again builds nothing.
  EXPECT_EQ(rm->FindTechnique(TECH_CLEAR_EFFECT), t);
  EXPECT_EQ(rs.calls["vs"], 1);
  EXPECT_EQ(rs.calls["ps"], 1);
  EXPECT_EQ(rs.calls["program"], 1);
  EXPECT_EQ(rs.calls["layout"], 1);
}

TEST(ClearLibraryTest, SecondTechniqueReusesTheVertexStage) {
  RmTestRenderSystem rs(kRenderSystemGLES3);
  ASSERT_TRUE(rs.Initialize(nullptr, 0));
  RenderManager* rm = rs.GetRenderManager();
  Technique* one = rm->FindTechnique(TECH_CLEAR_EFFECT);
  Technique* two = rm->FindTechnique(TECH_CLEAR_EFFECT2);
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  ShaderProgram* p1 = one->GetPass(0)->GetProgram();
  ShaderProgram* p2 = two->GetPass(0)->GetProgram();
  ASSERT_NE(p2, nullptr);
  EXPECT_NE(p1, p2);
  EXPECT_EQ(p2->GetName(), "TECH_CLEAR_EFFECT2");
  EXPECT_EQ(two->GetPass(0)->GetName(), "PassTECH_CLEAR_EFFECT2");
  // The vertex stage is registered by name and found again, so both programs share that object
  // while each has its own pixel stage.
  EXPECT_EQ(p1->GetVertexShader(), p2->GetVertexShader());
  EXPECT_EQ(rs.calls["vs"], 1);
  EXPECT_EQ(rs.calls["layout"], 1);
  EXPECT_EQ(rs.calls["ps"], 2);
  EXPECT_EQ(rs.calls["program"], 2);

  ShaderParameter* own = p2->GetPixelShader()->GetParameter(kShaderSetOwn);
  ASSERT_NE(own, nullptr);
  ASSERT_EQ(own->GetMemberCount(), 2u);
  EXPECT_EQ(own->GetMember(0).name, "color1");
  EXPECT_EQ(own->GetMember(1).name, "color2");
  // color2 must start right after color1, one 16-byte vector later; together they make the 32
  // bytes checked below.
  EXPECT_EQ(own->GetMember(1).byte_offset - own->GetMember(0).byte_offset, 16);
  EXPECT_EQ(own->GetDataSize(), 32u);
}

TEST(ClearLibraryTest, SourceFollowsTheLanguageLevel) {
  for (RenderSystemVersion version : {kRenderSystemGLES2, kRenderSystemGLES3}) {
    // A new render system for each version, because stages are registered by name and a second
    // level would otherwise get the first level's texts.
    RmTestRenderSystem rs(version);
    ASSERT_TRUE(rs.Initialize(nullptr, 0));
    RenderManager* rm = rs.GetRenderManager();
    ASSERT_NE(rm->FindTechnique(TECH_CLEAR_EFFECT2), nullptr);
    auto* vs = static_cast<RmTestVertexShader*>(rm->FindVertexShader("VITREL_CLEAR_VERT"));
    auto* ps = static_cast<RmTestPixelShader*>(rm->FindPixelShader("VITREL_CLEAR2_FRAG"));
    ASSERT_NE(vs, nullptr);
    ASSERT_NE(ps, nullptr);
    EXPECT_EQ(vs->source, ClearVertexSource(version));
    EXPECT_EQ(ps->source, Clear2PixelSource(version));
  }
}

// A level without sources: the stages fail, nothing but the layout is
// registered, and the technique still exists with a pass without program.
TEST(ClearLibraryTest, UnknownLanguageLevelGivesATechniqueWithoutProgram) {
  RmTestRenderSystem rs(kRenderSystemVersion1);
  ASSERT_TRUE(rs.Initialize(nullptr, 0));
  RenderManager* rm = rs.GetRenderManager();
  Technique* t = rm->FindTechnique(TECH_CLEAR_EFFECT);
  ASSERT_NE(t, nullptr);
  // Stages that fail come back null, and CreateProgram turns null stages away without calling the
  // factory, hence the zero program calls below.
  EXPECT_EQ(t->GetPass(0)->GetProgram(), nullptr);
  EXPECT_EQ(rm->GetVertexShaderCount() + rm->GetPixelShaderCount() + rm->GetProgramCount(), 0u);
  EXPECT_NE(rm->FindVertexLayoutByName("CLEAR_VERT_LAYOUT"), nullptr);
  EXPECT_EQ(rs.calls["program"], 0);

  // The second technique reuses the registered layout.
  ASSERT_NE(rm->FindTechnique(TECH_CLEAR_EFFECT2), nullptr);
  EXPECT_EQ(rs.calls["layout"], 1);
  EXPECT_EQ(rm->GetVertexLayoutCount(), 1u);
}

TEST(ClearLibraryTest, OtherIdsCreateNothing) {
  RmTestRenderSystem rs(kRenderSystemGLES3);
  ASSERT_TRUE(rs.Initialize(nullptr, 0));
  RenderManager* rm = rs.GetRenderManager();
  // A fresh id cannot equal that of either clear technique, so no library serves it.
  const uint32_t foreign = AllocTechniqueId();
  EXPECT_EQ(rm->FindTechnique(foreign), nullptr);
  EXPECT_EQ(rm->FindUniformBlock(foreign), nullptr);
  EXPECT_EQ(rm->FindComputeTechnique(foreign), nullptr);
  // Holds only because no counter was read before; it also shows that Initialize itself creates
  // nothing through the counted factories.
  EXPECT_TRUE(rs.calls.empty());
  // The clear library is registered, but its techniques are built on first request, so there are
  // none yet.
  EXPECT_EQ(rm->GetTechniqueCount(), 0u);
}

}  // namespace
}  // namespace vitrel
