// The material renderer protocol without a GPU: initialisation, parameter
// binding by (block, member), the far-fade rule, the recording release and
// the routing of lit kinds.
#include "techniques/materials/material_renderer.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "render/math/camera.h"
#include "render/pipeline/lighting/lit_dispatch.h"
#include "render/pipeline/pipeline_frame_context.h"
#include "render/pipeline/stage_registry.h"
#include "render/system/render_geometry.h"
#include "render/system/render_manager.h"
#include "render/system/technique.h"
#include "render/system/tests/render_system_stub.h"
#include "techniques/materials/tests/member_table_technique.h"
#include "techniques/renderer_technique_library.h"

namespace vitrel {
namespace {

using namespace testing_support;

// Counts the render commands handed out.
class MaterialCountingSystem : public testing_support::BareRenderSystem {
 public:
  // Counts each call and leaves the creation to the base, so commands a test creates itself are
  // counted as well.
  RenderCommand* CreateRenderObject() override {
    ++commands;
    return BareRenderSystem::CreateRenderObject();
  }
  int commands = 0;
};

// A kind that binds the far-fade anchor (V.0) and vector (V.1).
class FarFadeKind : public MaterialRendererBase {
 public:
  // Static because the constructor calls it to build the base class argument, before the object
  // exists. It sets no technique_id, which the initialisation test relies on.
  static MaterialKind Kind() {
    MaterialKind kind;
    kind.stream_count = 3;
    kind.binds_far_fade = true;
    return kind;
  }
  FarFadeKind() : MaterialRendererBase(Kind(), nullptr) {}

 protected:
  // The anchor is written just as it arrives in `param`. The zero depth expected when the flag is
  // off therefore has to be settled outside this hook.
  void BindMaterial(TechniquePass* pass, maco::MaterialParam* param) override {
    MaterialSetVector(pass, 0, 0, param->far_fade_anchor);
    MaterialSetVector(pass, 0, 1, param->far_fade_vec);
  }
};

// The colour kind on the lit group id, as lit kinds built on it are.
class LitColorKind : public MaterialRenderer {
 public:
  static MaterialKind Kind() {
    MaterialKind kind;
    // The kind keeps the address of the id, not its value, so the id has to outlive every renderer
    // built from the kind.
    kind.technique_id = &renderer_tech::TECH_COLOR_LIGHT;
    kind.lit = true;
    kind.recording_release = true;
    return kind;
  }
  LitColorKind() : MaterialRenderer(Kind(), nullptr) {}
};

// The constructor takes the order; key and flags are filled in afterwards. Three distinct
// arguments let a test notice swapped fields.
CommandToken MaterialToken(int64_t key, int64_t order, int64_t flags) {
  CommandToken token(order);
  token.key = key;
  token.flags = flags;
  return token;
}

// A light-pass stage that only dispatches.
class MaterialLitStage : public LightPassStage {
 public:
  MaterialLitStage() : LightPassStage(3001) {}
  // Empty because the test calls DispatchRenderer itself and then inspects the queue.
  void Run() override {}
};

// gtest builds a new fixture for each test, so the command count starts at 0 and a technique
// registered in one test is unknown to the next.
class MaterialRendererTest : public StubRenderSystemTest<MaterialCountingSystem> {};

// Follows the descriptor's technique id and dirty flags through a failed, a first and a repeated
// Initialize, then through a descriptor resolved beforehand and a kind that has no technique.
TEST_F(MaterialRendererTest, InitializeTakesOneCommandAndMarksANewTechniqueOnly) {
  SmartPtr<MaterialRenderer> r = MakeSmart<MaterialRenderer>(nullptr);
  // A null render system is refused without leaving a trace: the technique id stays unset, and the
  // same object can be initialised properly afterwards.
  EXPECT_FALSE(r->Initialize(nullptr));
  EXPECT_FALSE(r->IsInitialized());
  EXPECT_EQ(r->GetStateDescr().GetTechniqueId(), RenderStateDescr::kNoTechnique);

  ASSERT_TRUE(r->Initialize(&rs_));
  EXPECT_TRUE(r->IsInitialized());
  EXPECT_EQ(rs_.commands, 1);
  EXPECT_EQ(r->GetRenderCommand()->GetRenderGeometry()->Streams().Count(), 1);
  EXPECT_EQ(r->GetStateDescr().GetTechniqueId(), renderer_tech::TECH_COLOR);
  EXPECT_EQ(r->GetStateDescr().GetDirty(), RenderStateDescr::kDirtyTechnique);

  // A second call changes nothing: same command, flags as the first left them.
  RenderCommand* command = r->GetRenderCommand();
  ASSERT_TRUE(r->Initialize(&rs_));
  EXPECT_EQ(rs_.commands, 1);
  EXPECT_EQ(r->GetRenderCommand(), command);
  EXPECT_EQ(r->GetStateDescr().GetDirty(), RenderStateDescr::kDirtyTechnique);

  // The id already in a resolved descriptor does not mark the technique
  // changed again.
  Technique* technique = new Technique();
  ASSERT_TRUE(rs_.GetRenderManager()->RegisterTechnique(renderer_tech::TECH_COLOR, technique));
  // Drops the creating reference; the manager still has to find the technique when Update resolves
  // the id below.
  technique->Release();
  SmartPtr<MaterialRenderer> resolved = MakeSmart<MaterialRenderer>(nullptr);
  resolved->GetStateDescr().SetTechniqueId(renderer_tech::TECH_COLOR);
  RenderCommand* scratch = rs_.CreateRenderObject();
  // Setting the id marks the descriptor dirty and Update resolves it, clearing the mark. Without
  // this step the check for 0 after Initialize could not tell an old mark from a new one.
  ASSERT_TRUE(resolved->GetStateDescr().Update(rs_.GetRenderManager(), scratch));
  scratch->Release();
  ASSERT_TRUE(resolved->Initialize(&rs_));
  EXPECT_EQ(resolved->GetStateDescr().GetDirty(), 0);

  // A kind without a technique of its own leaves the descriptor's.
  SmartPtr<FarFadeKind> untyped = MakeSmart<FarFadeKind>();
  ASSERT_TRUE(untyped->Initialize(&rs_));
  EXPECT_EQ(untyped->GetStateDescr().GetTechniqueId(), RenderStateDescr::kNoTechnique);
  // Three streams, from the kind's stream_count, against the single one of the colour kind above.
  EXPECT_EQ(untyped->GetRenderCommand()->GetRenderGeometry()->Streams().Count(), 3);
}

TEST_F(MaterialRendererTest, ColourKindBindsByBlockAndMemberAndLeavesCleanBlocksClean) {
  // List position is the member index: block 0 holds the matrix as member 0, block 1 the colour as
  // member 0 and the exponent as member 1.
  MemberTableTechnique t({kTableMat4}, {kTableVec4, kTableFloat});
  SmartPtr<MaterialRenderer> r = MakeSmart<MaterialRenderer>(nullptr);
  maco::ColorMaterialParam* param = r->GetColorParam();
  EXPECT_EQ(param->hdr_exponent, 1.0f);
  const float color[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  memcpy(param->color, color, sizeof color);
  param->hdr_exponent = 2.5f;
  // One odd value at index 12 has to come back at index 12, which shows the matrix is copied
  // without being transposed.
  param->mvp_matrix[12] = 7.0f;

  RenderDrawParameter p = t.Parameter();
  ASSERT_TRUE(r->BindParameters(&p));
  EXPECT_EQ(t.Floats(0, 0, 16)[12], 7.0f);
  EXPECT_EQ(t.Floats(1, 0, 4), std::vector<float>(color, color + 4));
  EXPECT_EQ(t.Floats(1, 1, 1)[0], 2.5f);
  EXPECT_TRUE(t.Table(0)->IsDirty());
  EXPECT_TRUE(t.Table(1)->IsDirty());

  // Uploaded (marks cleared): binding the same values again marks nothing.
  t.ClearDirty();
  // Binding compares with the stored values, so a repeated bind costs no upload.
  ASSERT_TRUE(r->BindParameters(&p));
  EXPECT_FALSE(t.Table(0)->IsDirty());
  EXPECT_FALSE(t.Table(1)->IsDirty());
  // A change marks only its own block and member.
  param->hdr_exponent = 3.0f;
  ASSERT_TRUE(r->BindParameters(&p));
  EXPECT_FALSE(t.Table(0)->IsDirty());
  EXPECT_TRUE(t.Table(1)->IsDirty());
  // Going from 2.5 to 3.0 marks member 1, while the unchanged colour in the same block keeps a
  // clean mark.
  EXPECT_EQ(t.Table(1)->GetMember(0).dirty, 0);
  EXPECT_NE(t.Table(1)->GetMember(1).dirty, 0);

  // Without a resolved technique there is no pass parameter set: nothing is
  // bound, and the draw may go on.
  RenderDrawParameter empty;
  t.ClearDirty();
  param->hdr_exponent = 4.0f;
  // Returns true although nothing was written: the new exponent 4.0 leaves the pixel table clean.
  EXPECT_TRUE(r->BindParameters(&empty));
  EXPECT_FALSE(t.Table(1)->IsDirty());
}

TEST_F(MaterialRendererTest, FarFadeAnchorDepthIsBoundOnlyWithTheFlag) {
  struct Case {
    uint8_t flag;
    float bound_z;
  };
  // With an anchor depth of 5, flag 0 binds 0 and flag 1 binds 5.
  const Case cases[] = {{0, 0.0f}, {1, 5.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.flag));
    // New tables for each case, so a value bound in the first cannot satisfy the second.
    MemberTableTechnique t({kTableVec4, kTableVec4}, {});
    SmartPtr<FarFadeKind> r = MakeSmart<FarFadeKind>();
    maco::MaterialParam* param = r->GetOrCreateRenderState();
    const float anchor[4] = {1.0f, 2.0f, 5.0f, 1.0f};
    memcpy(param->far_fade_anchor, anchor, sizeof anchor);
    param->far_fade_flag = c.flag;
    RenderDrawParameter p = t.Parameter();
    ASSERT_TRUE(r->BindParameters(&p));
    // x, y and w pass through in both cases; the flag affects z alone.
    const std::vector<float> bound = t.Floats(0, 0, 4);
    EXPECT_EQ(bound[0], 1.0f);
    EXPECT_EQ(bound[1], 2.0f);
    EXPECT_EQ(bound[2], c.bound_z);
    EXPECT_EQ(bound[3], 1.0f);
  }
}

TEST_F(MaterialRendererTest, LastReleaseRecordsTheTokenOnlyWithAHeldObject) {
  struct Case {
    const char* name;
    bool held;
    bool recorded;
  };
  const Case cases[] = {{"held object", true, true}, {"no held object", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CommandToken before = MaterialToken(1, 2, 3);
    // The token slot is global and outlives a case, so it is reset to a known value before each
    // renderer is made.
    StoreGlobalCommandToken(kDiagnosticReleasedToken, before);
    SmartPtr<RefCounted> held = MakeSmart<RefCounted>();
    MaterialRenderer* r = new MaterialRenderer(c.held ? held.Get() : nullptr);
    // The bias itself stands for the one reference `held` owns; a renderer given the object adds
    // one more.
    EXPECT_EQ(held->GetRefCount(), kRefCountBias + (c.held ? 1 : 0));
    r->SetCommandToken(MaterialToken(0x11, 0x22, 0x33));
    r->AddRef();
    r->Release();  // not the last reference: nothing recorded
    EXPECT_EQ(GetGlobalCommandToken(kDiagnosticReleasedToken).key, before.key);
    r->Release();
    const CommandToken after = GetGlobalCommandToken(kDiagnosticReleasedToken);
    // With a held object the key changes from 1 to 0x11; without one it stays 1.
    EXPECT_EQ(after.key, c.recorded ? 0x11 : before.key);
    EXPECT_EQ(after.order, c.recorded ? 0x22 : before.order);
    EXPECT_EQ(after.flags, c.recorded ? 0x33 : before.flags);
    // The renderer is gone and released its held object.
    EXPECT_EQ(held->GetRefCount(), kRefCountBias);
  }
  MaterialRenderer* released = new MaterialRenderer(nullptr);
  released->Release();
  // The death check runs its statement in a child process, so the test process itself goes on.
  EXPECT_DEATH(released->Release(), "");
}

TEST_F(MaterialRendererTest, LitKindsGoThroughTheLightPassOthersQueueThemselves) {
  SmartPtr<PipelineContext> context = SmartPtr<PipelineContext>::Adopt(new PipelineContext(nullptr, false));
  context->SetRenderContext(&rs_);
  SmartPtr<StageRegistry> registry = SmartPtr<StageRegistry>::Adopt(new StageRegistry(false));
  SmartPtr<MaterialLitStage> stage = SmartPtr<MaterialLitStage>::Adopt(new MaterialLitStage());
  stage->SetContext(context.Get());
  stage->SetRegistry(registry.Get());
  LightStageSettings settings;
  const LightStageSettings* settings_pointer = &settings;
  // The stage gets the address of the pointer, so both the settings and the pointer must stay in
  // place while renderers are dispatched.
  stage->SetSettingsSlot(&settings_pointer);
  Camera camera;
  // The camera sits at the origin looking along +z, which puts the boxes at z 99 to 101 straight
  // ahead of it.
  camera.LookAt(Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 1, 0));
  camera.UpdateMatrices();

  SmartPtr<LitColorKind> lit = MakeSmart<LitColorKind>();
  SmartPtr<MaterialRenderer> plain = MakeSmart<MaterialRenderer>(nullptr);
  // The flag word tells the two routes apart: 2 for the lit kind, 1 for the plain one.
  EXPECT_EQ(lit->GetFlagWord(), 2u);
  EXPECT_EQ(plain->GetFlagWord(), 1u);
  for (MaterialRendererBase* r :
       {static_cast<MaterialRendererBase*>(lit.Get()), static_cast<MaterialRendererBase*>(plain.Get())}) {
    ASSERT_TRUE(r->Initialize(&rs_));
    r->SetBoundingBox(AABBox3d(Vector3d(-1, -1, 99), Vector3d(1, 1, 101)));
    context->GetRendererList(1)->Push(r);
  }
  // Layout needs the camera's updated matrices and the filled renderer list, so it follows both
  // and precedes the dispatch.
  context->Layout(&camera);
  // Dispatch order decides queue order: the lit renderer's entry is at index 0, the plain one's at
  // index 1.
  stage->DispatchRenderer(lit.Get());
  stage->DispatchRenderer(plain.Get());

  // Dispatch fills the queue at the registry's write index, so the entries are looked up there.
  const std::vector<StageNode::Entry>& queue = stage->GetNode()->GetQueue(registry->GetWriteIndex());
  ASSERT_EQ(queue.size(), 2u);
  // The group's default-light kind picks the Phong wrapper, per-pixel.
  auto* wrapper = dynamic_cast<PhongLightPassRenderObj*>(queue[0].object.Get());
  // The cast gives null if the lit renderer was queued directly or in another kind of wrapper.
  ASSERT_NE(wrapper, nullptr);
  EXPECT_EQ(wrapper->GetRenderer(), lit.Get());
  EXPECT_EQ(wrapper->GetPassSelector(), static_cast<uint32_t>(PASSLIGHTPS));
  EXPECT_EQ(queue[1].object.Get(), plain.Get());
}

// The first two inputs are multiplied, 3 x 0.5 = 1.5, the other two move down one place, and the
// last output is 0.
TEST(MaterialParamTest, LineWidthUniform) {
  LineMaterialParam line;
  line.width_param[0] = 3.0f;
  line.width_param[1] = 0.5f;
  line.width_param[2] = 7.0f;
  line.width_param[3] = 9.0f;
  float width[4];
  line.WidthUniform(width);
  EXPECT_EQ(width[0], 1.5f);
  EXPECT_EQ(width[1], 7.0f);
  EXPECT_EQ(width[2], 9.0f);
  EXPECT_EQ(width[3], 0.0f);
}

}  // namespace
}  // namespace vitrel
