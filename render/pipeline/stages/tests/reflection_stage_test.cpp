// The planar reflection stage: the reflection matrix, which renderers it
// mirrors (and with which wrapper and values), the textures it keeps with
// and without blur; on Mesa a pipeline frame with reflected and
// reflecting renderers makes the reflection texture with the box mirrored
// in it.
#include "render/pipeline/stages/reflection_stage.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/framework/tests/resource_queue_drain.h"
#include "render/gles/gl_texture.h"
#include "render/gles/tests/draw_path_support.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/math/camera.h"
#include "render/pipeline/lighting/light.h"
#include "render/pipeline/pipeline_frame_context.h"
#include "render/pipeline/pipeline_settings.h"
#include "render/pipeline/render_parameter.h"
#include "render/pipeline/render_pipeline.h"
#include "render/pipeline/render_targets.h"
#include "render/pipeline/scene_pass.h"
#include "render/pipeline/stage_registry.h"
#include "techniques/renderer_technique_library.h"

namespace vitrel {
namespace {

// Multiplies with w = 1 so that the matrix's translation takes effect, and drops the resulting w
// without dividing by it. That suits an affine matrix such as a reflection, but not a projection.
Vector3f Apply(const Matrix4x4f& m, const Vector3f& p) {
  Vector4f in{p.x, p.y, p.z, 1.0f};
  Vector4f out;
  Matrix4x4f::MultiplyVector4f(out, m, in);
  return Vector3f{out.x, out.y, out.z};
}

TEST(ReflectionStageTest, MatrixMirrorsAcrossThePlane) {
  // 1/√2, which gives the diagonal plane's normal (s, s, 0) unit length.
  const float s = 0.70710678f;
  // A plane is (a, b, c, d) with ax + by + cz + d = 0. In the first case z = 8 lies 3 beyond z = 5
  // and lands 3 before it, at 2. In the third, (1, 0, 7) is s away from the plane, so x and y each
  // lose 2 · s · s = 1, giving (0, -1, 7).
  const struct {
    float plane[4];
    Vector3f point;
    Vector3f mirrored;
  } cases[] = {
      {{0, 0, 1, -5}, {1, 2, 8}, {1, 2, 2}},  // z = 5
      {{0, 1, 0, 0}, {3, 4, -1}, {3, -4, -1}},
      {{s, s, 0, 0}, {1, 0, 7}, {0, -1, 7}},  // x + y = 0
  };
  for (const auto& c : cases) {
    const Matrix4x4f m = ReflectionMatrix(c.plane);
    const Vector3f got = Apply(m, c.point);
    EXPECT_NEAR(got.x, c.mirrored.x, 1e-5f);
    EXPECT_NEAR(got.y, c.mirrored.y, 1e-5f);
    EXPECT_NEAR(got.z, c.mirrored.z, 1e-5f);
    const Vector3f back = Apply(m, got);  // a mirror is its own inverse
    EXPECT_NEAR(back.x, c.point.x, 1e-5f);
    EXPECT_NEAR(back.z, c.point.z, 1e-5f);
  }
}

// A reflection stage wired to a context without a full pipeline. The stage keeps pointers to the
// rig's settings and viewport, so a test edits those members in place and the next Run sees the
// change. For the same reason a rig must stay where it was built.
struct ReflectionRig {
  ReflectionRig() {
    context = SmartPtr<PipelineContext>::Adopt(new PipelineContext(nullptr, false));
    camera.SetPerspective(1.0f, 1.0f, 1.0f, 10000.0f);
    // The eye is at the origin looking along +z, so the z at which Add puts a box is also its
    // distance along the view.
    camera.LookAt(Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 1, 0));
    viewport.width = 20;
    viewport.height = 10;
    frame_buffer = MakeSmart<RenderFrameBuffer>(false, 0x202, kKeepColor, 10);
    stage = MakeSmart<ReflectionStage>();
    stage->SetContext(context.Get());
    stage->SetRegistry(context->GetStageRegistry());
    stage->SetSettings(&settings);
    stage->SetViewport(&viewport);
    stage->SetFrameBuffer(&frame_buffer);
    stage->SetEnabled(true);
  }
  // A unit box whose near face is `distance` from the eye (along +z).
  SmartPtr<Renderer> Add(uint32_t flags, uint64_t key, float distance, uint8_t enabled = 1, uint8_t culled = 0) {
    // The renderer is also kept in `renderers`, in call order, so a test can match queue entries
    // to the cases it added by index.
    SmartPtr<Renderer> r = MakeSmart<Renderer>();
    r->SetFlagWord(flags);
    r->GetStateDescr().SetTechniqueId(key);
    // The centre is pushed out by the radius of the box's bounding sphere, so the sphere's nearest
    // point lies exactly at `distance`. For 10 the centre is at about 10.866 and the sphere starts
    // at 10, which is what lets the tests probe the limit with 1999 and 2000.
    const double centre = distance + 0.8660254037844386;  // half the unit box's diagonal
    AABBox3d box;
    box.minimum = Vector3d(-0.5, -0.5, centre - 0.5);
    box.maximum = Vector3d(0.5, 0.5, centre + 0.5);
    r->SetBoundingBox(box);
    // With 0 here the bounds do not count: the table's renderer at 5000 is still mirrored although
    // the limit is 2000.
    r->PipelineState().enabled = enabled;
    r->PipelineState().culled = culled;
    renderers.push_back(r);
    return r;
  }
  // Records one frame of the stage by hand and returns what it queued, in order. The pointers are
  // raw and the node's queue entries hold the objects, so a result should be read before the next
  // Run starts the queue again.
  std::vector<RenderObj*> Run() {
    context->Layout(&camera);
    for (const SmartPtr<Renderer>& r : renderers) context->GetRendererList(1)->Push(r.Get());
    // The same index goes to BeginFrame and GetQueue, so the queue read back is the one Execute
    // has just filled.
    const int32_t index = context->GetStageRegistry()->GetWriteIndex();
    stage->GetStageNode()->BeginFrame(index);
    stage->Execute();
    std::vector<RenderObj*> objects;
    for (const StageNode::Entry& e : stage->GetStageNode()->GetQueue(index)) objects.push_back(e.object.Get());
    // Run pushes every renderer of the rig again, so the list is emptied here to keep a repeated
    // Run from seeing them twice. The tests count queue entries exactly.
    context->GetRendererList(1)->Clear();
    context->EndLayout();
    return objects;
  }

  // Members are destroyed in reverse order, so the renderers and the stage go before the settings,
  // frame buffer slot, viewport and context that the stage was given.
  SmartPtr<PipelineContext> context;
  Camera camera;
  Viewport viewport;
  FrameBufferSlot frame_buffer;
  ReflectionSettings settings;
  SmartPtr<ReflectionStage> stage;
  std::vector<SmartPtr<Renderer>> renderers;
};

// Runs a table of renderers through one frame. Cases differ from the first one mainly in a single
// property, so a wrong entry count or a failed trace points at the rule concerned.
TEST(ReflectionStageTest, MirrorsOnlyReflectedLitRenderersNearerThanTheDistance) {
  ReflectionRig rig;
  // The limit is exclusive: a renderer at 1999 is mirrored, one at exactly 2000 is not.
  rig.settings.distance = 2000.0f;
  // A percentage: the wrappers carry it as a fade of 40 / 100 = 0.4.
  rig.settings.strength = 40.0f;
  rig.settings.plane[1] = 1.0f;
  // With plane[1] = 1 this is the plane y - 3 = 0, that is y = 3. The wrappers' plane_height is
  // the coefficient itself, -3, not the height 3.
  rig.settings.plane[3] = -3.0f;
  const uint32_t reflected = kRendererLit | kRendererInReflection;
  const struct {
    const char* what;
    uint32_t flags;
    uint64_t key;
    float distance;
    uint8_t enabled;
    uint8_t culled;
    bool mirrored;
  } cases[] = {
      {"lit and reflected", reflected, 0, 10.0f, 1, 0, true},
      {"Phong lit", reflected, kLightingPhong, 10.0f, 1, 0, true},
      {"just inside the distance", reflected, 0, 1999.0f, 1, 0, true},
      {"at the distance", reflected, 0, 2000.0f, 1, 0, false},
      {"far, without bounds", reflected, 0, 5000.0f, 0, 0, true},
      {"not lit", kRendererInReflection, 0, 10.0f, 1, 0, false},
      {"not reflected", kRendererLit | kRendererReceivesReflection, 0, 10.0f, 1, 0, false},
      {"fake lit", reflected, kLightingFake, 10.0f, 1, 0, false},
      {"pre-pass inputs", reflected | kRendererDepthNormalInputs, 0, 10.0f, 1, 0, false},
      {"culled", reflected, 0, 10.0f, 1, 1, false},
  };
  std::vector<const char*> expected;
  for (const auto& c : cases) {
    SmartPtr<Renderer> r = rig.Add(c.flags, c.key, c.distance, c.enabled, c.culled);
    if (c.mirrored) expected.push_back(c.what);
  }
  // Index 1 is the "Phong lit" case. Its own height range must be set before Run, since the
  // wrappers take their values while the stage executes.
  rig.renderers[1]->PipelineState().reflection_height = 50.0f;

  std::vector<RenderObj*> queue = rig.Run();
  // Three entries open the target, one wrapper follows for each mirrored case, and one entry
  // closes it. With four mirrored cases that is 3 + 4 + 1 = 8.
  ASSERT_EQ(queue.size(), 3 + expected.size() + 1);
  EXPECT_NE(dynamic_cast<BeginTargetRenderObj*>(queue[0]), nullptr);
  auto* clear = dynamic_cast<ClearRenderObj*>(queue[2]);
  ASSERT_NE(clear, nullptr);
  EXPECT_EQ(clear->GetMask(), 7);
  EXPECT_NE(dynamic_cast<EndTargetRenderObj*>(queue.back()), nullptr);
  const Matrix4x4f matrix = ReflectionMatrix(rig.settings.plane);
  // `at` walks the queue and moves on only for mirrored cases, while `i` walks the cases and the
  // renderers together. The check therefore also requires the wrappers to be queued in the order
  // the renderers were pushed.
  size_t at = 3;
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    if (!cases[i].mirrored) continue;
    SCOPED_TRACE(cases[i].what);
    auto* w = dynamic_cast<LitWrapperBase*>(queue[at++]);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->GetRenderer(), rig.renderers[i].Get());
    // The Phong wrapper must appear for the Phong key and for no other: the mirrored cases with
    // key 0 need a different lit wrapper.
    EXPECT_EQ(dynamic_cast<PhongLightPassRenderObj*>(w) != nullptr, cases[i].key == kLightingPhong);
    EXPECT_EQ(w->GetPassId(), kStageReflection);
    EXPECT_EQ(w->Reflection().mode, kReflectionModeGenerate);
    EXPECT_FLOAT_EQ(w->Reflection().fade, 0.4f);
    EXPECT_EQ(w->Reflection().plane_height, -3.0f);
    // The renderer's own height range, else the settings' (300).
    EXPECT_EQ(w->Reflection().height_range, i == 1 ? 50.0f : 300.0f);
    // Exact equality is fair here because both matrices come from the same plane values through
    // the same function.
    for (int k = 0; k < 16; ++k) EXPECT_EQ(w->reflection_matrix.m[k], matrix.m[k]) << k;
    EXPECT_EQ(w->override_rasterizer, 1);
    EXPECT_EQ(w->override_blend, 1);
    EXPECT_EQ(w->GetPassSelector(), kPassLightPS);
  }

  // The per-vertex switch picks the per-vertex variant.
  rig.settings.per_vertex = 1;
  // The table's renderers are still in the rig, so entry 3 is again the first wrapper, now
  // recorded with the changed setting.
  queue = rig.Run();
  EXPECT_EQ(static_cast<LitWrapperBase*>(queue[3])->GetPassSelector(), kPassLightVS);
}

TEST(ReflectionStageTest, TexturesFollowTheViewportAndTheBlurMode) {
  ReflectionRig rig;
  // One mirrored renderer keeps the queue short: three opening entries, one wrapper and the
  // closing entry, five in all without blur.
  rig.Add(kRendererLit | kRendererInReflection, 0, 10.0f);
  std::vector<RenderObj*> queue = rig.Run();
  // A reference into the context, so the later checks see what each Run or SetEnabled has changed
  // without fetching the record again.
  ReflectionRecord& record = rig.context->GetReflectionRecord();
  RenderTexture* reflection = record.GetTexture();
  ASSERT_NE(reflection, nullptr);
  EXPECT_EQ(reflection->GetFormat(), kGraphicsFormatRGBA8);
  EXPECT_EQ(reflection->GetWidth(), 20);
  EXPECT_EQ(reflection->GetHeight(), 10);
  EXPECT_EQ(static_cast<BeginTargetRenderObj*>(queue[0])->GetSet().Get(0), reflection) << "no blur: drawn directly";
  EXPECT_EQ(rig.stage->GetIntermediateTexture(), nullptr);
  rig.Run();
  EXPECT_EQ(record.GetTexture(), reflection) << "the same size keeps the texture";

  // Fading blur: drawn into the intermediate texture, then blurred into the
  // reflection texture.
  rig.settings.blur_mode = 2;
  queue = rig.Run();
  RenderTexture* intermediate = rig.stage->GetIntermediateTexture();
  ASSERT_NE(intermediate, nullptr);
  // The blur adds three entries to the five of the plain frame: its target at index 5, the blur
  // draw at 6 and the closing entry at 7.
  ASSERT_EQ(queue.size(), 8u);
  EXPECT_EQ(static_cast<BeginTargetRenderObj*>(queue[0])->GetSet().Get(0), intermediate);
  auto* blur_target = dynamic_cast<BeginTargetRenderObj*>(queue[5]);
  ASSERT_NE(blur_target, nullptr);
  // Turning the blur on leaves the size unchanged, so the reflection texture from the first frame
  // is still in use and now receives the blurred result.
  EXPECT_EQ(blur_target->GetSet().Get(0), reflection);
  auto* blur = dynamic_cast<ReflectionBlurRenderObj*>(queue[6]);
  ASSERT_NE(blur, nullptr);
  EXPECT_EQ(blur->GetSource(), intermediate);
  EXPECT_EQ(blur->GetBlurMode(), 2);

  // A resize replaces both; disabling empties the record.
  rig.viewport.width = 40;
  rig.Run();
  // The textures are fetched anew because the old ones have been replaced, and the raw pointers
  // taken before the resize may no longer be valid.
  EXPECT_EQ(record.GetTexture()->GetWidth(), 40);
  EXPECT_EQ(rig.stage->GetIntermediateTexture()->GetWidth(), 40);
  // Disabling lets go of the textures within the call itself; no further Run is needed.
  rig.stage->SetEnabled(false);
  EXPECT_EQ(record.GetTexture(), nullptr);
  EXPECT_EQ(record.GetPlane()[3], 0.0f);
  EXPECT_EQ(rig.stage->GetIntermediateTexture(), nullptr);
}

// Covers the receiving side: the main scene pass runs here and the reflection stage does not, so
// the test decides by hand when the record holds a texture.
TEST(ReflectionStageTest, LitPassesHandTheReflectionToReflectingRenderers) {
  ReflectionRig rig;
  const float plane[4] = {0.0f, 1.0f, 0.0f, -2.0f};
  LightStageSettings light_settings;
  memcpy(light_settings.reflection_plane, plane, sizeof plane);
  // The settings' strength is a percentage and reaches the wrapper as the fade, 50 / 100 = 0.5.
  // The renderer's own strength, 0.7 for the water, is a separate value and arrives unscaled.
  light_settings.reflection_strength = 50.0f;
  light_settings.reflection_height_range = 120.0f;
  light_settings.reflection_exponent = 2.0f;
  // The pass receives the address of this pointer, so both the pointer and the settings must
  // outlive it. Being declared before `main`, they are destroyed after it.
  const LightStageSettings* slot = &light_settings;
  SmartPtr<MainScenePass> main = MakeSmart<MainScenePass>();
  main->SetContext(rig.context.Get());
  main->SetRegistry(rig.context->GetStageRegistry());
  main->SetSettingsSlot(&slot);
  SmartPtr<Renderer> water = rig.Add(kRendererLit | kRendererReceivesReflection, kLightingPhong, 10.0f);
  water->PipelineState().reflection_strength = 0.7f;
  // It asks for the reflection just as the water does, but the unlit pass flag takes it out: its
  // wrapper stays at mode 0 even once a texture exists.
  SmartPtr<Renderer> unlit =
      rig.Add(kRendererLit | kRendererReceivesReflection | kRendererUnlitPass, kLightingPhong, 10.0f);
  SmartPtr<Renderer> plain = rig.Add(kRendererLit, kLightingPhong, 10.0f);

  // Follows the steps of the rig's Run, but for the main scene pass, and picks the lit wrappers
  // out of whatever else that pass queues. The smart pointers keep the wrappers alive after the
  // frame has ended.
  auto wrappers = [&]() {
    rig.context->Layout(&rig.camera);
    for (const SmartPtr<Renderer>& r : rig.renderers) rig.context->GetRendererList(1)->Push(r.Get());
    const int32_t index = rig.context->GetStageRegistry()->GetWriteIndex();
    main->GetStageNode()->BeginFrame(index);
    main->Execute();
    std::vector<SmartPtr<LitWrapperBase>> found;
    for (const StageNode::Entry& e : main->GetStageNode()->GetQueue(index)) {
      if (auto* w = dynamic_cast<LitWrapperBase*>(e.object.Get())) found.emplace_back(w);
    }
    rig.context->GetRendererList(1)->Clear();
    rig.context->EndLayout();
    return found;
  };
  // Without a reflection texture nobody samples one.
  std::vector<SmartPtr<LitWrapperBase>> found = wrappers();
  ASSERT_EQ(found.size(), 3u);
  for (const auto& w : found) EXPECT_EQ(w->Reflection().mode, 0);

  // Fills the record directly in place of the reflection stage. The 8 x 8 size differs from the
  // rig's 20 x 10 viewport, which does not matter here since only the pointer is compared.
  RenderTexture* texture = rig.context->GetReflectionRecord().Create(plane, 8, 8)->Get();
  found = wrappers();
  ASSERT_EQ(found.size(), 3u);
  for (const auto& w : found) {
    // Wrappers are matched by their renderer, so the test does not depend on the order in which
    // the pass queued them.
    if (w->GetRenderer() != water.Get()) {
      EXPECT_EQ(w->Reflection().mode, 0);
      EXPECT_EQ(w->GetReflectionTexture(), nullptr);
      continue;
    }
    EXPECT_EQ(w->Reflection().mode, kReflectionModeUse);
    EXPECT_EQ(w->GetReflectionTexture(), texture);
    EXPECT_FLOAT_EQ(w->Reflection().strength, 0.7f);
    EXPECT_FLOAT_EQ(w->Reflection().fade, 0.5f);
    EXPECT_EQ(w->Reflection().height_range, 120.0f);
    // The fourth plane coefficient again, -2 for the plane y = 2. The light settings and the
    // record hold the same plane, so this check does not tell which of them the pass read.
    EXPECT_EQ(w->Reflection().plane_height, -2.0f);
    EXPECT_EQ(w->Reflection().exponent, 2.0f);
  }
}

// --- Mesa ---------------------------------------------------------------------------

constexpr int kMirrorSize = 32;
constexpr float kMirrorPi = 3.14159265f;
// Four corners in strip order: bottom left, bottom right, top left, top right, which gives two
// triangles sharing the diagonal.
const float kMirrorQuad[12] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
// Facing the camera (which looks along +z), white.
const float kMirrorNormals[12] = {0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1};
const float kMirrorColours[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

// A white Phong-lit quad in the z = 0 plane (per-vertex normals and
// colours).
class MirrorQuad : public Renderer {
 public:
  // The flags are only stored here; Initialize hands them to the base class.
  explicit MirrorQuad(uint32_t flags) : flags_word_(flags) {}

  // Builds the geometry once; a second call returns at the guard. It must come before
  // SetTableTexture, which needs the render command made here.
  bool Initialize(RenderSystem* rs) override {
    if (IsInitialized()) return true;
    SetRenderCommand(rs->CreateRenderObject());
    RenderGeometry* g = GetRenderCommand()->GetOrCreateRenderGeometry();
    VertexBuffer* buffers[3] = {
        CreateVertexBufferResource(rs, kMirrorQuad, sizeof(kMirrorQuad), kBufferResidencyClientCopy, 10),
        CreateVertexBufferResource(rs, kMirrorNormals, sizeof(kMirrorNormals), kBufferResidencyClientCopy, 10),
        CreateVertexBufferResource(rs, kMirrorColours, sizeof(kMirrorColours), kBufferResidencyClientCopy, 10)};
    // Bytes per vertex, in the order of the buffers: three floats for position, three for the
    // normal and four for the colour.
    const uint32_t strides[3] = {12, 12, 16};
    g->SetVertexStreamsSimple(buffers, strides, nullptr, 3);
    // The references from creation are dropped only after the geometry has been given the streams.
    // A buffer that could not be made is null and is skipped.
    for (VertexBuffer* vb : buffers) {
      if (vb != nullptr) vb->Release();
    }
    // The 2 matches the two triangles that a strip of four vertices makes.
    g->SetArrayRange(kPrimitiveTriangleStrip, 0, 2, 0);
    state_.SetTechniqueId(renderer_tech::TECH_VER_COLOR_LIGHT);
    SetFlagWord(flags_word_);
    SetInitialized(true);
    return true;
  }

  // Supplies the technique's parameters by name to the first pass, and reports failure when there
  // is no technique or pass. Set ignores a name the stage's table lacks, so the list may offer
  // more than a given variant uses.
  bool BindParameters(RenderDrawParameter* p) override {
    TechniquePass* pass = p->technique != nullptr ? p->technique->GetPass(0) : nullptr;
    if (pass == nullptr) return false;
    const float white[4] = {1, 1, 1, 1};
    const float zero[4] = {0, 0, 0, 0};
    const float ramp[4] = {0, 100, 1, 0};
    // The value 1 also serves as strength and alpha below, so changing it would alter all three.
    const float exponent = 1.0f;
    Set(pass, 0, "m_far_fade_anchor", zero, &SetPassVec4);
    Set(pass, 0, "m_far_fade_vec", zero, &SetPassVec4);
    Set(pass, 0, "m_far_fade_param", ramp, &SetPassVec4);
    Set(pass, 0, "m_far_fade_color_param", ramp, &SetPassVec4);
    Set(pass, 1, "m_g_color", white, &SetPassVec4);
    Set(pass, 1, "m_g_hdrExponent", &exponent, &SetPassFloat);
    Set(pass, 1, "m_far_fade_color", zero, &SetPassVec4);
    Set(pass, 0, "m_g_strength", &exponent, &SetPassFloat);
    Set(pass, 1, "m_g_strength", &exponent, &SetPassFloat);
    Set(pass, 1, "m_g_alpha", &exponent, &SetPassFloat);
    return true;
  }

  // The colour-table texture the technique's pixel stage samples (any
  // texture: the table is off while its parameters are zero); the part is
  // not drawn without one.
  void SetTableTexture(Texture* texture) {
    GetRenderCommand()->GetOrCreateRenderGeometry()->SetPartTextures(&texture, 1, 0);
  }

  // Writes the scale on the diagonal and the translation in elements 12 to 14, and leaves the
  // other elements as they were, so it relies on them already being those of an identity matrix.
  // With scale 0.4 at y = 1.2 the quad spans y from 0.8 to 1.6.
  void Place(float x, float y, float z, float scale) {
    float* m = GetOrCreateRenderState()->world_matrix;
    m[0] = m[5] = m[10] = scale;
    m[12] = x;
    m[13] = y;
    m[14] = z;
  }

 private:
  static void Set(TechniquePass* pass, uint32_t stage, const char* name, const float* value,
                  void (*setter)(TechniquePass*, uint32_t, uint32_t, const float*)) {
    ShaderParameter* table = pass->GetStageParameter(stage);
    // -1 stands for both a missing table and an unknown name; in either case the parameter is
    // quietly left unset.
    const int32_t index = table != nullptr ? table->FindMember(name) : -1;
    if (index >= 0) setter(pass, stage, static_cast<uint32_t>(index), value);
  }

  uint32_t flags_word_;
};

// The alpha bytes of a texture (rows from the bottom), read through a frame
// buffer of our own.
std::vector<uint8_t> MirrorReadAlpha(OGLTexture* texture, int w, int h) {
  // Afterwards frame buffer 0 is bound, not the one bound before the call, so code that draws
  // later must bind its own target.
  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->GetInner()->GetName(), 0);
  std::vector<uint8_t> rgba(static_cast<size_t>(w * h * 4));
  // At four bytes a texel each row is a multiple of 4, the default pack alignment, so the rows
  // follow one another without padding.
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo);
  std::vector<uint8_t> alpha(static_cast<size_t>(w * h));
  // Alpha is the fourth byte of each texel: texel 2 has it at byte 2 · 4 + 3 = 11.
  for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = rgba[i * 4 + 3];
  return alpha;
}

// A white 1 x 1 texture of our own, wrapped (its storage made here).
SmartPtr<OGLTexture> MirrorWhiteTexture(OGLRenderSystem* rs) {
  const uint8_t white[4] = {255, 255, 255, 255};
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  // The default minifying filter expects mipmaps, and with level 0 alone the texture would be
  // incomplete when sampled through its own parameters.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glBindTexture(GL_TEXTURE_2D, 0);
  TextureDesc desc;
  // The description must agree with the storage made above, since the wrapper is given an existing
  // texture name.
  desc.format = kGraphicsFormatRGBA8;
  desc.width = 1;
  desc.height = 1;
  SmartPtr<OGLTexture> texture = MakeSmart<OGLTexture>(rs);
  // A result other than 0 is a failure and gives a null pointer, which the caller checks before
  // using the texture.
  if (texture->Create(name, kOGLTextureWrapped, desc) != 0) return nullptr;
  return texture;
}

// Texels of the reflection texture (rows from the bottom) for the box of
// half-size 0.4 at height 1.2 seen from 5 units with a 45-degree field of
// view: its mirror image spans rows 4-9 around the middle column.
struct MirrorProbe {
  int column;
  int row;
  bool covered;
  const char* what;
};
// At 5 units the view reaches 5 · tan(22.5°) ≈ 2.07 up and down. The mirrored box spans y from
// -1.6 to -0.8, which maps to rows 3.64 to 9.82, so the texel centres of rows 4 to 9 are covered.
// Rows 3 and 10 probe just outside. Across, it covers columns 13 to 18, and the upright box would
// cover rows 22 to 27, which include row 24.
const MirrorProbe kMirrorProbes[] = {
    {16, 7, true, "the mirrored box"},        {16, 24, false, "where the box itself stands"},
    {3, 7, false, "beside the mirrored box"}, {16, 16, false, "the plane's horizon"},
    {16, 3, false, "below the mirrored box"}, {16, 10, false, "above the mirrored box"},
};
// A covered texel is nearly opaque (the height fade takes a little).
constexpr uint8_t kMirrorCoveredAlpha = 200;

// A pipeline frame turns the stage on only when reflected and reflecting
// renderers meet, and then sizes the reflection texture to the camera.
TEST(ReflectionStageGlTest, FrameWithBothKindsMakesTheReflectionTexture) {
  // Declared first so that the GL context outlives everything below, including the final Destroy
  // of the render system.
  devkit::HeadlessEgl egl;
  SmartPtr<OGLRenderSystem> rs;
  ASSERT_TRUE(gl_test::OpenGles3RenderSystem(&egl, kMirrorSize, &rs));
  ASSERT_TRUE(InstallTechniqueLibrary(rs->GetRenderManager(), CreateRendererTechniqueLibrary()));
  {
    // The inner block makes the framework, pipeline, quads and table texture go away before the
    // render system is destroyed.
    Framework framework;
    framework.SetRenderSystem(rs.Get());
    ASSERT_TRUE(framework.Init());
    SmartPtr<RenderPipeline> pipeline = SmartPtr<RenderPipeline>::Adopt(new RenderPipeline(&framework, false));
    pipeline->SetRenderSystem(rs.Get());
    pipeline->Build();
    const float plane[4] = {0.0f, 1.0f, 0.0f, 0.0f};
    pipeline->GetSettings().SetReflectionPlane(plane);
    Camera camera(0);
    CameraViewport viewport;
    viewport.width = kMirrorSize;
    viewport.height = kMirrorSize;
    camera.SetViewport(viewport);
    // The angle is in radians: π / 4 is the 45 degrees that the probe rows are worked out from.
    camera.SetPerspective(kMirrorPi / 4.0f, 1.0f, 1.0f, 100.0f);
    camera.LookAt(Vector3f{0, 0, -5}, Vector3f{0, 0, 0}, Vector3f{0, 1, 0});

    SmartPtr<MirrorQuad> box = MakeSmart<MirrorQuad>(kRendererLit | kRendererInReflection);
    // Without kRendererInReflection the water is not drawn into the reflection texture, so the
    // covered texels there come from the box alone.
    SmartPtr<MirrorQuad> water = MakeSmart<MirrorQuad>(kRendererLit | kRendererReceivesReflection);
    ASSERT_TRUE(box->Initialize(rs.Get()));
    ASSERT_TRUE(water->Initialize(rs.Get()));
    box->Place(0.0f, 1.2f, 0.0f, 0.4f);
    // Renderers are added anew for each frame and before Layout, which lets one frame hold the
    // water alone and the next hold both. The return value is the record's texture after
    // rendering, or null when the stage stayed off.
    auto frame = [&](std::vector<MirrorQuad*> quads) {
      for (MirrorQuad* quad : quads) pipeline->AddRenderer(quad);
      pipeline->Layout(&camera);
      // The frame context's default textures get their storage, as the
      // render thread's resource step gives it.
      framework.GetResourceQueue()->Flush();
      vitrel::queue_test::DrainResourceQueue(framework.GetResourceQueue());
      pipeline->Prepare();
      pipeline->Render();
      return pipeline->GetContext()->GetReflectionRecord().GetTexture();
    };
    EXPECT_EQ(frame({water.Get()}), nullptr) << "nothing to reflect";
    RenderTexture* reflection = frame({box.Get(), water.Get()});
    ASSERT_NE(reflection, nullptr);
    EXPECT_EQ(reflection->GetWidth(), kMirrorSize);
    EXPECT_EQ(reflection->GetHeight(), kMirrorSize);
    EXPECT_EQ(pipeline->GetContext()->GetReflectionRecord().GetPlane()[1], 1.0f);
    EXPECT_NE(reflection->GetTexture(), nullptr) << "its storage was made when the frame bound it";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // With their table texture the quads draw: the box above the plane
    // y = 0 shows mirrored below it in the reflection texture (cleared to
    // transparent, the mirrored box opaque), nothing where the box itself
    // stands, and the frame records no render error.
    SmartPtr<OGLTexture> table = MirrorWhiteTexture(rs.Get());
    ASSERT_NE(table, nullptr);
    box->SetTableTexture(table.Get());
    water->SetTableTexture(table.Get());
    // The earlier frames ran without a table texture; clearing the record here makes the final
    // check speak for the last frame only.
    rs->GetErrorRecord().Clear();
    reflection = frame({box.Get(), water.Get()});
    ASSERT_NE(reflection, nullptr);
    auto* texture = static_cast<OGLTexture*>(reflection->GetTexture());
    ASSERT_NE(texture, nullptr);
    const std::vector<uint8_t> alpha = MirrorReadAlpha(texture, kMirrorSize, kMirrorSize);
    ASSERT_EQ(alpha.size(), static_cast<size_t>(kMirrorSize * kMirrorSize));
    for (const auto& c : kMirrorProbes) {
      // Rows count from the bottom in both the probes and the pixels read, so no flip is needed.
      // Column 16 of row 7 is at 7 · 32 + 16 = 240.
      const uint8_t a = alpha[static_cast<size_t>(c.row * kMirrorSize + c.column)];
      if (c.covered) {
        EXPECT_GE(a, kMirrorCoveredAlpha) << c.what << " at column " << c.column << ", row " << c.row;
      } else {
        // Exactly 0, because an uncovered texel keeps the transparent clear; any stray drawing
        // that writes alpha would show.
        EXPECT_EQ(a, 0) << c.what << " at column " << c.column << ", row " << c.row;
      }
    }
    EXPECT_EQ(rs->GetErrorRecord().GetCode(), 0) << rs->GetErrorRecord().GetMessage();
    // The quads and the pipeline are released, and the framework is detached, while the render
    // system still exists.
    box.Reset();
    water.Reset();
    pipeline.Reset();
    framework.SetRenderSystem(nullptr);
  }
  // Comes after the block so that the objects using the render system have already been released.
  rs->Destroy();
}

}  // namespace
}  // namespace vitrel
