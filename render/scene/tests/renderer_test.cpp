/*
 * Exercises the renderer's path from state description to draw call against a render system that
 * makes inert state objects and records draws. RendererTest registers one technique with a pass
 * and one without; its tests drive RenderStateDescr::Update directly or through
 * TestRenderer::Render, and read the outcome from the drawn commands, the bind count and the
 * captured log lines. PassParameterTest needs no render system: it writes through the SetPass
 * functions and inspects the stored bytes and dirty flags. Initialize has to come before a Render
 * that should draw, because it makes the command the state is resolved into.
 */
#include "render/scene/renderer.h"

#include <gtest/gtest.h>
#include <stdarg.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "qtk/host_hooks.h"
#include "render/base/engine_types.h"
#include "render/system/render_geometry.h"
#include "render/system/render_manager.h"
#include "render/system/technique.h"
#include "render/system/tests/render_system_stub.h"

namespace vitrel {
namespace {

// --- fixtures ------------------------------------------------------------------

class RendererLog : public EngineLogger {
 public:
  // Saves the current logger before replacing it, and the destructor puts it back. Two logs alive
  // at once must therefore be destroyed in reverse order of their creation.
  RendererLog() : previous_(GetLogger()) { SetLogger(this); }
  ~RendererLog() override { SetLogger(previous_); }
  void Log(uint32_t level, int, uint32_t, const char*, const char*, const char*, int, const char* format,
           ...) override {
    char text[1024];
    va_list args;
    va_start(args, format);
    // Cuts a message at 1023 characters plus the terminator, so an overlong line is shortened
    // instead of overrunning the buffer.
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    lines.push_back({level, text});
  }
  int Count(uint32_t level, const std::string& prefix) const {
    int n = 0;
    // Matches on level and on the start of the text, so a test can leave out the tail of a
    // message. A line shorter than the prefix does not match.
    for (const auto& l : lines) n += (l.level == level && l.text.compare(0, prefix.size(), prefix) == 0) ? 1 : 0;
    return n;
  }
  struct Line {
    uint32_t level;
    std::string text;
  };
  std::vector<Line> lines;

 private:
  EngineLogger* previous_;
};

// This and the three state classes after it keep the descriptor they were made from and apply
// nothing, so tests can identify a state by its address or its descriptor without a graphics
// device.
class RendererBlend : public BlendState {
 public:
  explicit RendererBlend(const BlendDesc& d) : BlendState(d) {}
  void Apply() const override {}
  void ApplyFrom(const BlendState*) const override {}
};
class RendererRaster : public RasterizerState {
 public:
  explicit RendererRaster(const RasterizerDesc& d) : RasterizerState(d) {}
  void Apply() const override {}
  void ApplyFrom(const RasterizerState*) const override {}
};
class RendererDepth : public DepthStencilState {
 public:
  explicit RendererDepth(const DepthStencilDesc& d) : DepthStencilState(d) {}
  void Apply() const override {}
  void ApplyFrom(const DepthStencilState*) const override {}
};
class RendererSampler : public SamplerState {
 public:
  explicit RendererSampler(const SamplerDesc& d) : SamplerState(d) {}
  void ApplyToTexture(uint32_t) const override {}
  void ApplyDiffToTexture(const SamplerState*, uint32_t) const override {}
};

// A render system that makes inert state objects and counts draws.
class RendererRenderSystem : public testing_support::BareRenderSystem {
 public:
  // Expands the simple descriptor first, so both ways of making a blend state yield an object with
  // a full BlendDesc.
  BlendState* CreateBlendState(const SimpleBlendDesc& d) override { return new RendererBlend(d.ToBlendDesc()); }
  BlendState* CreateBlendStateFromPreset(const BlendDesc& d) override { return new RendererBlend(d); }
  RasterizerState* CreateRasterizerState(const RasterizerDesc& d) override { return new RendererRaster(d); }
  DepthStencilState* CreateDepthStencilState(const DepthStencilDesc& d) override { return new RendererDepth(d); }
  SamplerState* CreateSamplerState(const SamplerDesc& d) override { return new RendererSampler(d); }
  // Records the command before answering, so a draw that reports an error is still counted. The
  // pointers carry no reference and serve for comparing addresses.
  GPUOperateResult Render(RenderCommand* command) override {
    drawn.push_back(command);
    return draw_result;
  }
  std::vector<RenderCommand*> drawn;
  GPUOperateResult draw_result = 0;
};

constexpr uint64_t kRendererTechId = 0x7100000001ull;
constexpr uint64_t kRendererEmptyTechId = 0x7100000002ull;

// A renderer whose readiness and binding result are switches the test can flip between Render
// calls.
class TestRenderer : public Renderer {
 public:
  bool Initialize(RenderSystem* rs) override {
    // A repeated call returns before making a second command, so the first one stays in place.
    if (IsInitialized()) return true;
    SetRenderCommand(rs->CreateRenderObject());
    GetRenderCommand()->GetOrCreateRenderGeometry()->Streams().Resize(1);
    state_.SetTechniqueId(kRendererTechId);
    SetInitialized(true);
    return true;
  }
  bool IsReady(RenderDrawParameter*) override { return ready; }
  // Counts the call even when it is going to answer false, which separates a refused binding from
  // one that was never tried. The technique is copied to show what the draw parameter held at the
  // time of binding.
  bool BindParameters(RenderDrawParameter* p) override {
    ++binds;
    seen_technique = p->technique;
    return bind;
  }
  bool ready = true;
  bool bind = true;
  int binds = 0;
  Technique* seen_technique = nullptr;
};

// Gives each test a fresh render system with two registered techniques and a draw parameter
// pointing at that system.
class RendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rs_.Initialize(nullptr, 0));
    manager_ = rs_.GetRenderManager();
    ASSERT_NE(manager_, nullptr);
    Technique* tech = new Technique();
    TechniquePass* pass = new TechniquePass("PassTEST");
    tech->AddPass(pass, true);
    ASSERT_TRUE(manager_->RegisterTechnique(kRendererTechId, tech));
    technique_ = tech;
    // Drops the test's own reference once the technique is registered. technique_ remains as a
    // borrowed address that the tests only compare with.
    tech->Release();
    Technique* empty = new Technique();
    ASSERT_TRUE(manager_->RegisterTechnique(kRendererEmptyTechId, empty));
    empty->Release();
    parameter_.render_system = &rs_;
  }
  // Runs before the fixture's members are destroyed, so the render system shuts down while it is
  // still a complete object.
  void TearDown() override { rs_.Destroy(); }

  RendererRenderSystem rs_;
  RenderManager* manager_ = nullptr;
  Technique* technique_ = nullptr;
  RenderDrawParameter parameter_;
};

// --- render objects ------------------------------------------------------------

TEST(RenderObjTest, NewObjectAndToken) {
  // Adopt takes over the reference the new object was born with; adding another would leave the
  // object alive after the test.
  SmartPtr<RenderObj> o = SmartPtr<RenderObj>::Adopt(new RenderObj());
  // A minimum above the maximum marks a box that encloses nothing yet.
  EXPECT_GT(o->GetBoundingBox().minimum.x, o->GetBoundingBox().maximum.x);
  EXPECT_FLOAT_EQ(o->GetDepth(), 1000.0f);
  EXPECT_EQ(o->GetKind(), 0);
  o->SetCommandToken(CommandToken(0x1234567));
  // The order keeps the low 24 bits of the token value: 0x1234567 loses its leading 1 and becomes
  // 0x234567.
  EXPECT_EQ(o->GetOrder(), 0x234567);
  EXPECT_EQ(o->GetCommandToken().order, 0x234567);
}

// --- state description ---------------------------------------------------------

TEST_F(RendererTest, PresetIndexOrDescriptor) {
  RenderCommand* command = rs_.CreateRenderObject();
  RenderStateDescr d;
  EXPECT_EQ(d.GetRasterizerDesc().cull_mode, 2u);
  EXPECT_EQ(d.GetBlendPreset(), 13);
  BlendDesc additive;
  additive.enable = 1;
  additive.color_dst = additive.alpha_dst = 1;
  struct Case {
    int32_t blend, raster, depth;
    bool presets;
  };
  // The two rows sit on either side of a limit. Presets 12, 4 and 17 select states by index, while
  // 13, 5 and 18, one higher each, make Update use the descriptors instead.
  const Case cases[] = {{12, 4, 17, true}, {13, 5, 18, false}};
  for (const Case& c : cases) {
    d.SetBlendDesc(additive);
    d.SetBlendPreset(c.blend);
    d.SetRasterizerPreset(c.raster);
    d.SetDepthStencilPreset(c.depth);
    ASSERT_TRUE(d.Update(manager_, command));
    const ShaderParameterSet* set = command->GetShaderParameterSet();
    if (c.presets) {
      EXPECT_EQ(set->blend, manager_->GetBlendStateByIndex(12));
      EXPECT_EQ(set->rasterizer, manager_->GetRasterizerStateByIndex(4));
      EXPECT_EQ(set->depth_stencil, manager_->GetDepthStencilStateByIndex(17));
    } else {
      ASSERT_NE(set->blend, nullptr);
      // The 1 comes from the additive descriptor, which shows that preset 13 led to the descriptor
      // and not to a table entry.
      EXPECT_EQ(set->blend->GetDesc().color_dst, 1u);
      EXPECT_EQ(set->rasterizer->GetDesc().cull_mode, 2u);
      // The render system makes a new object per call, so equal addresses mean the manager hands
      // out one shared state for equal descriptors.
      EXPECT_EQ(set->rasterizer, manager_->GetRasterizerState(d.GetRasterizerDesc()));
      EXPECT_EQ(set->depth_stencil, manager_->GetDepthStencilState(DepthStencilDesc()));
    }
    EXPECT_EQ(d.GetDirty(), 0);
  }
  command->Release();
}

TEST_F(RendererTest, SamplersAndTechnique) {
  RenderCommand* command = rs_.CreateRenderObject();
  RenderStateDescr d;
  // A null array is ignored whatever the count says, and no dirty flag is raised.
  d.SetSamplers(nullptr, 3);
  EXPECT_EQ(d.GetDirty(), 0);
  SamplerDesc samplers[3];
  samplers[1].filter = 0;
  samplers[1].wrap_s = samplers[1].wrap_t = 3;  // preset row 0
  d.SetSamplers(samplers, 3);
  d.SetPipelineSamplers(samplers, 1);
  d.SetSamplers(samplers, 2);  // fewer: the array is reused
  EXPECT_EQ(d.GetSamplerCount(), 2u);
  d.SetTechniqueId(kRendererTechId);
  ASSERT_TRUE(d.Update(manager_, command));
  const ShaderParameterSet* set = command->GetShaderParameterSet();
  // Two samplers are resolved although three were set earlier: the later, smaller count decides,
  // and the leftover third entry is not passed on.
  ASSERT_EQ(set->samplers.size(), 2u);
  EXPECT_EQ(set->samplers[1], manager_->GetSamplerStateByIndex(0));
  // An untouched SamplerDesc resolves to the same object as preset 3, so a default descriptor
  // shares the preset's state.
  EXPECT_EQ(set->samplers[0], manager_->GetSamplerStateByIndex(3));
  ASSERT_EQ(set->pipeline_samplers.size(), 1u);
  EXPECT_EQ(set->technique, technique_);
  EXPECT_EQ(set->dirty, 1);
  command->Release();
}

TEST_F(RendererTest, InvalidTechniques) {
  RendererLog log;
  RenderCommand* command = rs_.CreateRenderObject();
  RenderStateDescr d;
  d.SetTraceId(77);
  // Found but without passes: logged and still stored.
  d.SetTechniqueId(kRendererEmptyTechId);
  EXPECT_TRUE(d.Update(manager_, command));
  // A technique without passes still counts as resolved, unlike an unknown id, for which Update
  // answers false.
  EXPECT_EQ(command->GetShaderParameterSet()->technique, manager_->FindTechnique(kRendererEmptyTechId));
  EXPECT_EQ(log.Count(kLogLevelInfo, "RenderStateDescr Update:technique is invalid tracdId:77"), 1);
  // Unknown: logged, nothing resolved, every flag kept for the next try.
  d.SetTechniqueId(0x7100000099ull);
  d.SetBlendPreset(2);
  EXPECT_FALSE(d.Update(manager_, command));
  EXPECT_EQ(d.GetDirty(), RenderStateDescr::kDirtyTechnique | RenderStateDescr::kDirtyBlend);
  // The shorter prefix matches both reports, the one for the technique without passes and the one
  // for the unknown id, hence 2.
  EXPECT_EQ(log.Count(kLogLevelInfo, "RenderStateDescr Update:technique is invalid"), 2);
  command->Release();
  EXPECT_DEATH(d.Update(nullptr, command), "");
}

// --- renderers -------------------------------------------------------------------

TEST_F(RendererTest, RenderDrawsTheCommandWithItsTechnique) {
  SmartPtr<TestRenderer> r = MakeSmart<TestRenderer>();
  EXPECT_EQ(r->GetKind(), 1);
  ASSERT_TRUE(r->Initialize(&rs_));
  r->Render(&parameter_);
  ASSERT_EQ(rs_.drawn.size(), 1u);
  EXPECT_EQ(rs_.drawn[0], r->GetRenderCommand());
  EXPECT_EQ(parameter_.technique_set, 1);
  EXPECT_EQ(parameter_.technique, technique_);
  EXPECT_EQ(r->seen_technique, technique_);

  // Not ready, or nothing bound: no draw.
  r->ready = false;
  r->Render(&parameter_);
  // Still 1 from the first Render: readiness is tested before binding, so a renderer that is not
  // ready never reaches BindParameters.
  EXPECT_EQ(r->binds, 1);
  r->ready = true;
  r->bind = false;
  // Here binding is attempted and refused, and the draw is skipped, leaving the first command as
  // the only one recorded.
  r->Render(&parameter_);
  EXPECT_EQ(rs_.drawn.size(), 1u);

  RendererLog log;
  r->bind = true;
  // A non-zero draw result is reported as an error. The message carries the result as its code and
  // the order of the command token as its tag, here 46 and 5.
  rs_.draw_result = 46;
  r->SetCommandToken(CommandToken(5));
  r->Render(&parameter_);
  EXPECT_EQ(log.Count(kLogLevelInfo, "Renderer render error code:46 id:0,tag:5,flag:0"), 1);
}

// The host's second log channel: keeps (level, text) of every line.
class RendererSink : public qtk::IHostLogSink {
 public:
  // The hooks are a member, so they live as long as they are installed. The destructor uninstalls
  // them in its body, which runs before the members are destroyed.
  RendererSink() {
    hooks_.SetLogSink(this);
    qtk::HostHooks::Install(&hooks_);
  }
  ~RendererSink() override { qtk::HostHooks::Install(nullptr); }
  void Log(const char*, const char*, const char*, int, int, int level, const char* format, ...) override {
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    lines.push_back({static_cast<uint32_t>(level), text});
  }
  std::vector<RendererLog::Line> lines;

 private:
  qtk::HostHooks hooks_;
};

TEST_F(RendererTest, FailuresDrawNothing) {
  RendererLog log;
  RendererSink sink;
  // Before Initialize there is no command to resolve into: a logged failure,
  // not a crash.
  SmartPtr<TestRenderer> fresh = MakeSmart<TestRenderer>();
  fresh->Render(&parameter_);
  // The long number is 2^64 - 1, the all-ones id of a state description that was never given a
  // technique.
  EXPECT_EQ(log.Count(kLogLevelError, "Renderer error init:0 tech:18446744073709551615 dirty=0"), 1);

  SmartPtr<TestRenderer> r = MakeSmart<TestRenderer>();
  r->Initialize(&rs_);
  r->GetStateDescr().SetTechniqueId(0x7100000099ull);
  r->Render(&parameter_);
  r->Render(&parameter_);
  // 485331304601 is 0x7100000099 in decimal. The failed lookup keeps the technique's dirty flag,
  // 256, so the second Render tries again and reports again, giving 2 lines.
  EXPECT_EQ(log.Count(kLogLevelError, "Renderer error init:1 tech:485331304601 dirty=256"), 2);
  EXPECT_TRUE(rs_.drawn.empty());
  // State is resolved before parameters are bound, so a failed resolve leaves BindParameters
  // uncalled.
  EXPECT_EQ(r->binds, 0);
  // Each report also went to the host's channel at level 4, word for word.
  ASSERT_EQ(sink.lines.size(), 3u);
  EXPECT_EQ(sink.lines[1].level, 4u);
  EXPECT_EQ(sink.lines[2].text, "Renderer error init:1 tech:485331304601 dirty=256 id:0,tag:0,flag:0");
}

TEST_F(RendererTest, NotReadyBindsNothingDrawsNothingLogsNothing) {
  RendererLog log;
  RendererSink sink;
  SmartPtr<TestRenderer> r = MakeSmart<TestRenderer>();
  ASSERT_TRUE(r->Initialize(&rs_));
  r->ready = false;
  r->Render(&parameter_);
  r->Render(&parameter_);
  EXPECT_EQ(r->binds, 0);
  EXPECT_TRUE(rs_.drawn.empty());
  // Not being ready is an ordinary wait and not a failure, so neither log channel receives a line
  // however often Render is called.
  EXPECT_TRUE(log.lines.empty());
  EXPECT_TRUE(sink.lines.empty());
}

TEST_F(RendererTest, TokenAndBoxGoToTheCommand) {
  SmartPtr<TestRenderer> r = MakeSmart<TestRenderer>();
  const AABBox3d box(Vector3d(1, 2, 3), Vector3d(4, 5, 6));
  r->SetBoundingBox(box);  // no command yet: the own box
  EXPECT_EQ(r->GetBoundingBox().maximum.z, 6);
  r->Initialize(&rs_);
  // Once a command exists, the box is read from its geometry, which is still empty. The box set
  // before Initialize is not carried over and has to be set again.
  EXPECT_GT(r->GetBoundingBox().minimum.x, r->GetBoundingBox().maximum.x);
  r->SetBoundingBox(box);
  EXPECT_EQ(r->GetRenderCommand()->GetRenderGeometry()->Box().minimum.y, 2);

  // 0x3000010 loses everything above its low 24 bits and leaves 0x10. Setting the token on the
  // renderer passes that order on to the command and also makes it the trace id of the state
  // description.
  r->SetCommandToken(CommandToken(0x3000010));
  EXPECT_EQ(r->GetRenderCommand()->GetCommandToken().order, 0x10);
  EXPECT_EQ(r->GetStateDescr().GetTraceId(), 0x10u);
}

// Counts the records a renderer makes.
class RecordCountingRenderer : public TestRenderer {
 public:
  // Counts the call and leaves the making to the base class, so the record under test is the
  // ordinary one.
  maco::MaterialParam* CreateRenderState() override {
    ++created;
    return TestRenderer::CreateRenderState();
  }
  int created = 0;
};

TEST_F(RendererTest, ParameterRecordIsMadeOnceWithItsDefaults) {
  SmartPtr<RecordCountingRenderer> r = MakeSmart<RecordCountingRenderer>();
  maco::MaterialParam* record = r->GetOrCreateRenderState();
  ASSERT_NE(record, nullptr);
  // The second call must return the same record without calling CreateRenderState again, which the
  // counter confirms.
  EXPECT_EQ(r->GetOrCreateRenderState(), record);
  EXPECT_EQ(r->created, 1);
  EXPECT_EQ(record->GetRefCount(), kRefCountBias);  // the renderer's reference only
  for (int i = 0; i < 16; ++i) {
    // In a 4x4 matrix stored as 16 floats the diagonal lies at 0, 5, 10 and 15, the multiples of
    // 5, so this checks for the identity.
    EXPECT_EQ(record->world_matrix[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
    EXPECT_EQ(record->mvp_matrix[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
  }
  const float fade[4] = {300.0f, 600.0f, 1.0f, 0.0f};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(record->far_fade_param[i], fade[i]);
    EXPECT_EQ(record->far_fade_color_param[i], fade[i]);
    EXPECT_EQ(record->far_fade_anchor[i], 0.0f);
  }
  EXPECT_EQ(record->far_fade_flag, 0);
}

TEST_F(RendererTest, FlagWordCarriesTheRenderFlagByte) {
  SmartPtr<TestRenderer> r = MakeSmart<TestRenderer>();
  EXPECT_EQ(r->GetFlagWord(), 1u);
  // The blended bit of the render-flag byte is flag-word bit 0x80000, the
  // bit the layout parameter routes on; the other bits stay as they are.
  r->SetFlagWord(0x2 | 0x100);
  // Bit 0x80000 is bit 3 of the byte that starts at bit 16, since 0x80000 >> 16 is 0x08. Setting
  // it must leave 0x2 and 0x100 alone.
  r->SetBlended(true);
  EXPECT_EQ(r->GetFlagWord(), 0x2u | 0x100u | 0x80000u);
  // Writing the whole word also changes what IsBlended answers, because both views share the same
  // bits.
  r->SetFlagWord(0x80002);
  EXPECT_TRUE(r->IsBlended());
  r->SetBlended(false);
  EXPECT_EQ(r->GetFlagWord(), 0x2u);
  // The byte replaces bits 16 to 23 only: 0xFF becomes 0xFF0000 and the 0x2 below it stays, giving
  // 0xFF0002.
  r->SetRenderFlags(0xFF);
  EXPECT_EQ(r->GetFlagWord(), 0xFF0002u);

  const RendererPipelineState& state = r->PipelineState();
  EXPECT_EQ(state.lighting, 0);
  EXPECT_EQ(state.enabled, 1);
  EXPECT_EQ(state.culled, 0);
  EXPECT_EQ(state.light_mask, -1);
}

TEST_F(RendererTest, ParameterObjectsAreCountedReferences) {
  SmartPtr<RefCounted> ibl = MakeSmart<RefCounted>();
  SmartPtr<RefCounted> environment = MakeSmart<RefCounted>();
  SmartPtr<RefCounted> adjustment = MakeSmart<RefCounted>();
  {
    // The inner scope ends the renderer's life before the final counts are read, while the three
    // objects are still held outside.
    SmartPtr<TestRenderer> r = MakeSmart<TestRenderer>();
    r->SetIblObject(ibl.Get());
    r->SetEnvironmentObject(environment.Get());
    r->SetColorAdjustmentObject(adjustment.Get());
    EXPECT_EQ(r->GetIblObject(), ibl.Get());
    EXPECT_EQ(ibl->GetRefCount(), kRefCountBias + 1);
    // Replacing releases the previous object; setting it again keeps one.
    r->SetEnvironmentObject(ibl.Get());
    r->SetEnvironmentObject(ibl.Get());
    EXPECT_EQ(environment->GetRefCount(), kRefCountBias);
    // One reference for the IBL slot and one for the environment slot: an object placed in two
    // slots is counted once per slot.
    EXPECT_EQ(ibl->GetRefCount(), kRefCountBias + 2);
    EXPECT_EQ(adjustment->GetRefCount(), kRefCountBias + 1);
  }
  // The renderer's destruction released every object.
  EXPECT_EQ(ibl->GetRefCount(), kRefCountBias);
  EXPECT_EQ(adjustment->GetRefCount(), kRefCountBias);
}

// The geometry helpers act on the command's geometry once there is one:
// triangles from vertices without an index stream, from index values with
// one; a dynamic parameter is a counted reference that starts as the
// identity.
TEST_F(RendererTest, GeometryHelpersAndTheDynamicParameter) {
  SmartPtr<TestRenderer> r = MakeSmart<TestRenderer>();
  r->SetDrawArrays(0, 0, 2);  // no command yet: nothing
  r->SetIndexBuffer(nullptr);
  EXPECT_EQ(r->GetRenderCommand(), nullptr);
  ASSERT_TRUE(r->Initialize(&rs_));
  RenderGeometry* g = r->GetRenderCommand()->GetOrCreateRenderGeometry();
  // Without index data the numbers are taken as first vertex 3 and 2 triangles.
  r->SetDrawArrays(0, 3, 2);
  EXPECT_EQ(g->Part(0).arrays, 1);
  EXPECT_EQ(g->Part(0).first_vertex, 3u);
  EXPECT_EQ(g->Part(0).primitive_count, 2u);
  EXPECT_EQ(g->Part(0).primitive_type, kPrimitiveTriangles);
  const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
  g->Indices().SetIndexData(indices, sizeof indices, 2);
  // The same call now fills first_index instead of first_vertex, because the geometry has an index
  // stream. The range is only recorded here, as no draw follows.
  r->SetDrawArrays(0, 6, 4);
  EXPECT_EQ(g->Part(0).arrays, 0);
  EXPECT_EQ(g->Part(0).first_index, 6u);
  EXPECT_EQ(g->Part(0).primitive_count, 4u);
  r->SetIndexBuffer(nullptr);  // clears the index stream
  EXPECT_EQ(g->Indices().GetSource(), kStreamSourceNone);

  SmartPtr<DynamicParam> param = MakeSmart<DynamicParam>();
  EXPECT_EQ(param->GetMatrix()[0], 1.0f);
  EXPECT_EQ(param->GetMatrix()[12], 0.0f);
  r->SetDynamicParam(param.Get());
  EXPECT_EQ(param->GetRefCount(), kRefCountBias + 1);
  // Null empties the slot and gives the reference back, leaving the test as the only holder.
  r->SetDynamicParam(nullptr);
  EXPECT_EQ(param->GetRefCount(), kRefCountBias);
}

TEST_F(RendererTest, ReleasingTheRendererReturnsItsCommand) {
  // Declared outside the scope so that the address can be compared after the renderer is gone.
  RenderCommand* command;
  {
    SmartPtr<TestRenderer> r = MakeSmart<TestRenderer>();
    r->Initialize(&rs_);
    command = r->GetRenderCommand();
  }
  // Asking for a new command returns the old address, which shows that the renderer let go of its
  // command and that the render system reuses it.
  EXPECT_EQ(rs_.CreateRenderObject(), command);
  command->Release();
}

// --- pass parameters ---------------------------------------------------------------

class PassParameterTest : public ::testing::Test {
 protected:
  // Builds a table with one member per value type, places it at stage 1 and leaves stage 0 without
  // a table.
  void SetUp() override {
    table_ = new ShaderParameter(nullptr, kShaderSetOwn);
    ShaderParamBlock block("TEST_PARA", kShaderSetOwn);
    block.Resize(7);
    const int32_t types[7] = {kShaderParamFloat,   kShaderParamVec3, kShaderParamVec4, kShaderParamMat4,
                              kShaderParamTexture, kShaderParamInt,  kShaderParamVec4};
    for (int i = 0; i < 7; ++i) {
      block.members[i].type = types[i];
      block.members[i].array_count = 1;
      block.members[i].name = "m" + std::to_string(i);
    }
    block.members[6].array_count = 3;  // vec4[3]
    ASSERT_TRUE(table_->AddParameterBlock(block));
    pass_ = new TechniquePass("PassTEST");
    pass_->SetStageParameter(1, table_);
    const float zero[16] = {};
    // Writes zeros first so that later comparisons start from known bytes. These writes may raise
    // dirty flags, so the flags are cleared at the end. Member 4 is the texture and gets no value.
    SetPassFloat(pass_, 1, 0, zero);
    SetPassVec3(pass_, 1, 1, zero);
    SetPassVec4(pass_, 1, 2, zero);
    SetPassMat4(pass_, 1, 3, zero);
    const int32_t zero_int = 0;
    SetPassInt(pass_, 1, 5, &zero_int);
    const float zero_array[12] = {};
    SetPassArray(pass_, 1, 6, zero_array, sizeof zero_array);
    table_->ClearDirty();
  }
  void TearDown() override {
    // The pass refers to the table, so it is released before the table is deleted.
    pass_->Release();
    delete table_;
  }
  float StoredFloat(uint32_t member, uint32_t i = 0) const {
    float f;
    // Copies the bytes because the member data is raw storage; i selects the 4-byte component
    // within a vector, matrix or array.
    memcpy(&f, table_->GetMemberData(member) + i * 4, 4);
    return f;
  }

  ShaderParameter* table_ = nullptr;
  TechniquePass* pass_ = nullptr;
};

TEST_F(PassParameterTest, ValuesWithinToleranceLeaveTheTableClean) {
  struct Case {
    float value;
    bool changes;
  };
  // The tolerance lies between 9e-9 and 2e-8 and applies to both signs. A change below it neither
  // marks the member nor alters the stored 0.
  const Case cases[] = {{5e-9f, false}, {-9e-9f, false}, {2e-8f, true}};
  for (const Case& c : cases) {
    table_->ClearDirty();
    const float zero = 0.0f;
    SetPassFloat(pass_, 1, 0, &zero);  // back to the stored 0 (clean: unchanged)
    table_->ClearDirty();
    SetPassFloat(pass_, 1, 0, &c.value);
    EXPECT_EQ(table_->IsDirty(), c.changes) << c.value;
    EXPECT_EQ(table_->GetMember(0).dirty != 0, c.changes) << c.value;
    EXPECT_EQ(StoredFloat(0), c.changes ? c.value : 0.0f) << c.value;
  }
  const float v3[3] = {0.0f, 3e-9f, 0.0f};
  SetPassVec3(pass_, 1, 1, v3);
  // Only the last component differs, which is enough to have the vector written.
  const float v4[4] = {0.0f, 0.0f, 0.0f, 0.5f};
  table_->ClearDirty();
  SetPassVec3(pass_, 1, 1, v3);
  EXPECT_FALSE(table_->IsDirty());
  SetPassVec4(pass_, 1, 2, v4);
  EXPECT_TRUE(table_->IsDirty());
  EXPECT_EQ(StoredFloat(2, 3), 0.5f);
}

TEST_F(PassParameterTest, DirtyMembersAndMatricesCopyExactly) {
  const float a = 1e-9f;
  const float b = 3e-9f;
  SetPassFloat(pass_, 1, 0, &a);  // within tolerance of 0: stays clean
  EXPECT_FALSE(table_->IsDirty());
  const float big = 1.0f;
  SetPassFloat(pass_, 1, 0, &big);
  // A dirty member takes every write, however small the change.
  SetPassFloat(pass_, 1, 0, &b);
  EXPECT_EQ(StoredFloat(0), b);

  table_->ClearDirty();
  float m[16] = {};
  // Far below the tolerance for single floats, yet it must be stored, because matrices are
  // compared by their bytes.
  m[5] = 1e-12f;  // any byte difference counts for matrices
  SetPassMat4(pass_, 1, 3, m);
  EXPECT_TRUE(table_->IsDirty());
  EXPECT_EQ(StoredFloat(3, 5), 1e-12f);
}

TEST_F(PassParameterTest, IntegersAndArrays) {
  // Integers compare exactly: any change copies, the same value does not.
  const int32_t one = 1;
  SetPassInt(pass_, 1, 5, &one);
  EXPECT_TRUE(table_->IsDirty());
  int32_t stored;
  memcpy(&stored, table_->GetMemberData(5), 4);
  EXPECT_EQ(stored, 1);
  table_->ClearDirty();
  SetPassInt(pass_, 1, 5, &one);
  EXPECT_FALSE(table_->IsDirty());

  // Arrays compare per component with the float tolerance.
  float array[12] = {};
  // Component 11 is the last of the 12, so the comparison has to reach the end of the array and
  // still find it within tolerance.
  array[11] = 5e-9f;
  SetPassArray(pass_, 1, 6, array, sizeof array);
  EXPECT_FALSE(table_->IsDirty());
  // Index 9 is the second component of the third vec4, as 9 = 2 * 4 + 1.
  array[9] = 0.25f;
  SetPassArray(pass_, 1, 6, array, sizeof array);
  EXPECT_TRUE(table_->IsDirty());
  EXPECT_EQ(StoredFloat(6, 9), 0.25f);
  // A longer source writes no more than the member holds.
  table_->ClearDirty();
  // 16 floats are 64 bytes, but the vec4[3] member holds 48, so the first 12 are copied and index
  // 11 is the last one written.
  float longer[16];
  for (int i = 0; i < 16; ++i) longer[i] = 7.0f;
  SetPassArray(pass_, 1, 6, longer, sizeof longer);
  EXPECT_EQ(StoredFloat(6, 11), 7.0f);
  EXPECT_EQ(table_->GetMember(6).byte_size, 48);
}

TEST_F(PassParameterTest, OutOfRangeAndMissingTables) {
  const float v[4] = {1, 2, 3, 4};
  // The member count is one past the last valid index, here 7 with members 0 to 6, and the write
  // is ignored.
  SetPassVec3(pass_, 1, table_->GetMemberCount(), v);
  SetPassVec3(pass_, 0, 1, v);  // no vertex-stage table
  SetPassVec3(pass_, 2, 1, v);  // no such stage
  SetPassVec3(nullptr, 1, 1, v);
  EXPECT_FALSE(table_->IsDirty());
  // Member 4 is a texture, and writing a vector to it ends the process. The death test does this
  // in a child process, so the fixture here carries on to TearDown.
  EXPECT_DEATH(SetPassVec4(pass_, 1, 4, v), "");
}

}  // namespace
}  // namespace vitrel
