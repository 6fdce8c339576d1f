// The renderer back end without drawing: the dynamic vertex buffer and the
// queued GPU commands, the draw renderers and their parameter binding, the
// batch's chunks and state changes, the camera, and the sprite builder's
// quads (on the program's render system; the GPU work stays queued).
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "particle/render/buffer_commands.h"
#include "particle/render/draw_renderers.h"
#include "particle/render/dynamic_vertex_buffer.h"
#include "particle/render/effect_renderer.h"
#include "particle/render/particle_render_constants.h"
#include "particle/render/particle_techniques.h"
#include "particle/render/particle_vectors.h"
#include "particle/render/sprite_builder.h"
#include "particle/render/tests/particle_gl_support.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"
#include "render/system/render_geometry.h"

namespace particle {
namespace test {
namespace {

// A layout parameter whose renderers land in one queue, in order.
struct Queued {
  // Both queue arguments point at the same member, so create, upload and draw work comes out as
  // one sequence whichever queue the code picks. The layout parameter holds that member's address,
  // so a Queued has to stay where it was built.
  Queued() { lp.SetQueues(&queue, &queue); }
  template <typename T>
  std::vector<T*> All() {
    // Filters by dynamic type and keeps the queue order. Nothing is taken out, so a later call
    // returns the earlier commands as well, and the counts the tests expect are running totals for
    // the whole test.
    std::vector<T*> out;
    for (size_t i = 0; i < queue.Size(); ++i) {
      if (auto* t = dynamic_cast<T*>(queue.GetAt(i))) out.push_back(t);
    }
    return out;
  }
  vitrel::LayoutParameter lp;
  vitrel::RefQueue<vitrel::Renderer> queue;
};

class ParticleBackendTest : public ::testing::Test {
 protected:
  // A fatal failure here makes the test framework skip the test body, so the tests use gl_ without
  // checking it again.
  void SetUp() override {
    gl_ = Gl();
    ASSERT_NE(gl_, nullptr);
  }
  EffectRendererRef MakeRenderer(int32_t quads, Queued* q) {
    return CreateEffectRenderer(quads, &gl_->framework, &q->lp);
  }
  ParticleGl* gl_ = nullptr;
};

// Sizes are in bytes at 96 per quad (four vertices of 24), so 96000 holds 1000 quads and the 960
// used further down is ten.
TEST_F(ParticleBackendTest, DynamicBufferRegionsStartAtZeroAndRefuseWhatDoesNotFit) {
  Queued q;
  auto buffer = CreateDynamicVertexBuffer(gl_->rs.Get(), &q.lp, 96000, 1);
  ASSERT_NE(buffer, nullptr);
  auto creates = q.All<VertexBufferCreateCommand>();
  ASSERT_EQ(creates.size(), 1u);
  EXPECT_EQ(creates[0]->GetOrder(), kOrderDynamicVertexCreate);
  EXPECT_EQ(creates[0]->GetDesc().size, 96000u);
  EXPECT_EQ(creates[0]->GetDesc().usage, kParticleBufferUsage);
  EXPECT_EQ(creates[0]->GetDesc().trace_id, kParticleTraceId);

  // The -1 is a sentinel: a refused Allocate, here one byte over the capacity, has to leave the
  // caller's offset as it was. A request for exactly the capacity still fits.
  int32_t offset = -1;
  void* pointer = nullptr;
  EXPECT_FALSE(buffer->Allocate(96001, &offset, &pointer));
  EXPECT_EQ(offset, -1);
  ASSERT_TRUE(buffer->Allocate(96000, &offset, &pointer));
  EXPECT_EQ(offset, 0);
  EXPECT_NE(pointer, nullptr);
  buffer->Unlock(&q.lp);
  // Each Allocate after an Unlock starts again at 0 and does not append. Two rounds are needed to
  // see it, since the first follows a full buffer and the second one that is nearly empty.
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(buffer->Allocate(960, &offset, &pointer));
    EXPECT_EQ(offset, 0);
    buffer->Unlock(&q.lp);
  }
  // Three Allocate and Unlock pairs give three uploads, and the refused request leaves none
  // behind.
  auto uploads = q.All<VertexBufferUploadCommand>();
  ASSERT_EQ(uploads.size(), 3u);
  for (auto* u : uploads) {
    EXPECT_EQ(u->GetOffset(), 0u);
    EXPECT_EQ(u->GetOrder(), kOrderDynamicVertexUpload);
    EXPECT_EQ(u->GetBuffer(), buffer->GetVertexBuffer());
  }
  // An upload carries the bytes that were allocated, not the capacity: the full 96000 the first
  // time and 960 for the small regions.
  EXPECT_EQ(uploads[0]->GetBlock()->size(), 96000u);
  EXPECT_EQ(uploads[2]->GetBlock()->size(), 960u);
  // The allocation position is the end of the last allocation.
  ASSERT_TRUE(buffer->Allocate(60000, &offset, &pointer));
  // TryAllocate goes on from the current position. 60000 + 40000 is 100000 and does not fit, while
  // 60000 + 36000 is exactly 96000 and does. The refusal must not move the position, or the second
  // request would fail too.
  EXPECT_FALSE(buffer->TryAllocate(40000, &offset, &pointer));
  EXPECT_TRUE(buffer->TryAllocate(36000, &offset, &pointer));
  buffer->Unlock(&q.lp);
  // A whole-buffer lock uploads the whole block at 0.
  EXPECT_NE(buffer->LockAll(), nullptr);
  buffer->Unlock(&q.lp);
  uploads = q.All<VertexBufferUploadCommand>();
  // Three uploads from before, one for the two regions that shared an Unlock, and one for the
  // whole-buffer lock.
  ASSERT_EQ(uploads.size(), 5u);
  EXPECT_EQ(uploads[4]->GetBlock()->size(), 96000u);
  EXPECT_EQ(uploads[4]->GetOffset(), 0u);
}

TEST_F(ParticleBackendTest, EachTechniqueOfTheSetHasItsDrawRendererKind) {
  // With both flags false the two casts must give null, which a null renderer also satisfies. The
  // soft model techniques and the id 0 are in that group.
  struct Case {
    uint64_t id;
    bool sprite;
    bool model;
  };
  const Case cases[] = {
      {PARTICLE_TECH_NOMAL, true, false},
      {PARTICLE_TECH_NOMAL_NO_TEX, true, false},
      {PARTICLE_TECH_DISTORTION, true, false},
      {PARTICLE_TECH_DISTORTION_NO_TEX, true, false},
      {MODEL_TECH_LTN, false, true},
      {MODEL_TECH_LN, false, true},
      {MODEL_TECH_LT, false, true},
      {MODEL_TECH_L, false, true},
      {MODEL_TECH_T, false, true},
      {MODEL_TECH, false, true},
      {MODEL_TECH_DIST_T, false, true},
      {MODEL_TECH_DIST, false, true},
      {MODEL_TECH_LTN_SOFT, false, false},
      {MODEL_TECH_LN_SOFT, false, false},
      {MODEL_TECH_LT_SOFT, false, false},
      {MODEL_TECH_L_SOFT, false, false},
      {MODEL_TECH_T_SOFT, false, false},
      {MODEL_TECH_SOFT, false, false},
      {MODEL_TECH_DIST_T_SOFT, false, false},
      {MODEL_TECH_DIST_SOFT, false, false},
      {0, false, false},
  };
  for (const Case& c : cases) {
    vitrel::SmartPtr<ParticleDrawRenderer> r = CreateDrawRenderer(c.id);
    EXPECT_EQ(dynamic_cast<SpriteDrawRenderer*>(r.Get()) != nullptr, c.sprite) << c.id;
    EXPECT_EQ(dynamic_cast<ModelDrawRenderer*>(r.Get()) != nullptr, c.model) << c.id;
    if (r == nullptr) continue;
    // Creating a draw renderer does not initialise it. ResolveTechnique needs the render system
    // and comes before the render command is read.
    EXPECT_FALSE(r->IsInitialized());
    r->ResolveTechnique(gl_->rs.Get());
    vitrel::RenderCommand* command = r->GetRenderCommand();
    ASSERT_NE(command, nullptr);
    r->ResolveTechnique(gl_->rs.Get());
    EXPECT_EQ(r->GetRenderCommand(), command) << "a second resolve takes no second command";
    EXPECT_EQ(r->GetStateDescr().GetTechniqueId(), c.id);
    EXPECT_NE(r->GetStateDescr().GetDirty() & vitrel::RenderStateDescr::kDirtyTechnique, 0);
  }
}

// Reads vec4 member `name` of stage table `stage` of a technique's pass.
std::vector<float> Member(vitrel::TechniquePass* pass, uint32_t stage, const char* name, size_t n = 4) {
  // A missing table or member gives an empty vector, so a comparison with expected values fails
  // without a bad read. Callers that subscript the result rely on the member being there. n counts
  // floats and is not checked against the member's size, so it must match the declaration: 3 for a
  // direction, 16 for a matrix.
  vitrel::ShaderParameter* table = pass->GetStageParameter(stage);
  const int32_t index = table != nullptr ? table->FindMember(name) : -1;
  if (index < 0) return {};
  const float* v = reinterpret_cast<const float*>(table->GetMemberData(static_cast<uint32_t>(index)));
  // The values are copied out, so a result stays as it was when a later BindParameters writes to
  // the same table.
  return std::vector<float>(v, v + n);
}

TEST_F(ParticleBackendTest, DrawRenderersWriteTheirParametersIntoTheStagesThatHaveThem) {
  vitrel::RenderManager* rm = gl_->rs->GetRenderManager();
  rm->AddTechniqueLibrary(vitrel::MakeSmart<ParticleTechniqueLibrary>().Get());
  // Untextured sprites leave the UV pair alone.
  vitrel::Technique* sprite = rm->FindTechnique(PARTICLE_TECH_NOMAL);
  ASSERT_NE(sprite, nullptr);
  vitrel::TechniquePass* pass = sprite->GetPass(0);
  // Sevens are a value the draw parameters here never hold, so finding them after a bind proves
  // the member was not written, which zeros could not show.
  const float marker[4] = {7, 7, 7, 7};
  vitrel::SetPassVec4(pass, 0, static_cast<uint32_t>(pass->GetStageParameter(0)->FindMember("mUVInversed")), marker);
  vitrel::RenderDrawParameter draw{gl_->rs.Get(), 1, sprite};
  SpriteDrawParameters sp;
  // The pair is set although textured keeps its default, so the first bind has something it could
  // write by mistake. The camera matrix set beside it must arrive in either case.
  sp.uvInversion[0] = 1;
  sp.uvInversion[1] = -1;
  sp.cameraMatrix[12] = 5;
  auto sr = CreateDrawRenderer(PARTICLE_TECH_NOMAL);
  sr->SetDrawParameters(sp);
  EXPECT_TRUE(sr->BindParameters(&draw));
  EXPECT_EQ(Member(pass, 0, "mUVInversed"), std::vector<float>({7, 7, 7, 7}));
  EXPECT_EQ(Member(pass, 0, "uMatCamera", 16)[12], 5.0f);
  // Renderer, pass and pair stay the same and only the flag changes, so the step from the sevens
  // to (1, -1, 0, 0) comes from it alone. The two unused components are written as zero, not left
  // at 7.
  sp.textured = true;
  sr->SetDrawParameters(sp);
  sr->BindParameters(&draw);
  EXPECT_EQ(Member(pass, 0, "mUVInversed"), std::vector<float>({1, -1, 0, 0}));

  // A lit model draw: light in both stages, the UV pair in the vertex one.
  vitrel::Technique* lit = rm->FindTechnique(MODEL_TECH_LT);
  ASSERT_NE(lit, nullptr);
  ModelDrawParameters mp;
  mp.lit = true;
  mp.uvInversion[0] = 1;
  mp.uvInversion[1] = -1;
  mp.lightDirection[2] = 1;
  mp.lightAmbient[0] = 0.25f;
  auto mr = CreateDrawRenderer(MODEL_TECH_LT);
  mr->SetDrawParameters(mp);
  vitrel::RenderDrawParameter modelDraw{gl_->rs.Get(), 1, lit};
  mr->BindParameters(&modelDraw);
  vitrel::TechniquePass* lp = lit->GetPass(0);
  // Stage 0 is the vertex stage and stage 1 the other one. The light direction is looked up in
  // both because each stage has its own table, and a write to one does not reach the other.
  EXPECT_EQ(Member(lp, 0, "mUVInversed")[1], -1.0f);
  EXPECT_EQ(Member(lp, 0, "LightDirection", 3), std::vector<float>({0, 0, 1}));
  EXPECT_EQ(Member(lp, 1, "LightDirection", 3), std::vector<float>({0, 0, 1}));
  EXPECT_EQ(Member(lp, 1, "LightAmbient")[0], 0.25f);
  // A model distortion draw: its UV pair into the distortion block, its
  // intensity into g_scale.
  vitrel::Technique* dist = rm->FindTechnique(MODEL_TECH_DIST_T);
  ASSERT_NE(dist, nullptr);
  ModelDrawParameters dp;
  dp.distortion = true;
  dp.distortionScale[0] = 0.75f;
  dp.uvInversion[0] = 1;
  dp.uvInversion[1] = -1;
  auto dr = CreateDrawRenderer(MODEL_TECH_DIST_T);
  dr->SetDrawParameters(dp);
  vitrel::RenderDrawParameter distDraw{gl_->rs.Get(), 1, dist};
  dr->BindParameters(&distDraw);
  EXPECT_EQ(Member(dist->GetPass(0), 0, "mUVInversed")[1], -1.0f);
  EXPECT_EQ(Member(dist->GetPass(0), 1, "g_scale")[0], 0.75f);
}

// With 16-bit indexes a quad takes 6 × 2 = 12 bytes as triangles and 8 × 2 = 16 as lines, so 1000
// quads need 12000 and 16000 bytes. The triangle buffer is queued before the line buffer, and the
// checks by position depend on that.
TEST_F(ParticleBackendTest, MaxQuadsSizesTheBuffersAndTheIndexesDrawQuadsAsTwoTriangles) {
  Queued q;
  EffectRendererRef r = MakeRenderer(1000, &q);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->GetVertexBuffer()->GetCapacity(), 96000);
  auto creates = q.All<IndexBufferCreateCommand>();
  ASSERT_EQ(creates.size(), 2u);
  EXPECT_EQ(creates[0]->GetDesc().size, 12000u);
  EXPECT_EQ(creates[0]->GetOrder(), kOrderTriangleIndexCreate);
  EXPECT_EQ(creates[1]->GetDesc().size, 16000u);
  EXPECT_EQ(creates[1]->GetOrder(), kOrderLineIndexCreate);
  auto uploads = q.All<IndexBufferUploadCommand>();
  ASSERT_EQ(uploads.size(), 2u);
  const auto* triangles = static_cast<const uint16_t*>(uploads[0]->GetBlock()->data());
  // The second quad shows how indexes are based at 4i: its vertices are 4 to 7, and both triangles
  // share the diagonal from 4 to 7. Corners run row by row, which is why the pattern is not a
  // simple walk round the quad.
  EXPECT_EQ(std::vector<uint16_t>(triangles + 6, triangles + 12), std::vector<uint16_t>({7, 5, 4, 7, 4, 6}));
  const auto* lines = static_cast<const uint16_t*>(uploads[1]->GetBlock()->data());
  // Four separate lines, one per edge: 4-5, 6-7, 4-6 and 5-7. The diagonal the triangles share is
  // not drawn.
  EXPECT_EQ(std::vector<uint16_t>(lines + 8, lines + 16), std::vector<uint16_t>({4, 5, 6, 7, 4, 6, 5, 7}));
  // 16-bit indexes: the count is clamped where 4i would wrap.
  Queued big;
  EffectRendererRef clamped = MakeRenderer(20000, &big);
  EXPECT_EQ(clamped->GetMaxQuads(), kMaxQuadsLimit);
  const auto* last = static_cast<const uint16_t*>(big.All<IndexBufferUploadCommand>()[0]->GetBlock()->data());
  // The first index of a quad is 4i + 3, so 65535 for the last one puts i at 16383 and the limit
  // at 16384 quads. The 20000 asked for would need indexes up to 79999.
  EXPECT_EQ(last[(kMaxQuadsLimit - 1) * 6], 65535);
  EXPECT_EQ(CreateEffectRenderer(1000, nullptr, &q.lp), nullptr);
}

TEST_F(ParticleBackendTest, TheCameraMatrixGivesPositionAndFront) {
  Queued q;
  EffectRendererRef r = MakeRenderer(10, &q);
  // The rotation part is the identity and the last row moves by (1, 2, 3). A row vector p that
  // lands on the origin satisfies p + (1, 2, 3) = 0, so the camera stands at (-1, -2, -3).
  const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
  r->SetCameraMatrix(m);
  EXPECT_FLOAT_EQ(r->GetCameraPosition().x, -1);
  EXPECT_FLOAT_EQ(r->GetCameraPosition().y, -2);
  EXPECT_FLOAT_EQ(r->GetCameraPosition().z, -3);
  EXPECT_FLOAT_EQ(r->GetViewDirection().z, 1);
  // BeginBuild: camera x projection for row vectors.
  const float p[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
  r->SetProjectionMatrix(p);
  // The product is read after BeginBuild, with both matrices set before it. Element 12 tells the
  // order of the factors: camera times projection scales the translation 1 to 2, while the reverse
  // would leave it at 1. Element 0 is 2 either way.
  r->BeginBuild(&q.lp);
  EXPECT_FLOAT_EQ(r->GetCameraProjectionMatrix()[12], 2);
  EXPECT_FLOAT_EQ(r->GetCameraProjectionMatrix()[0], 2);
}

// The batch draws of a queue: each draw renderer's quads.
std::vector<uint32_t> DrawnQuads(Queued& q) {
  std::vector<uint32_t> out;
  for (auto* d : q.All<SpriteDrawRenderer>()) {
    // A quad is two triangles, so half the primitive count is the number of quads. That holds for
    // filled draws only; a wireframe draw counts four lines per quad and is read directly.
    out.push_back(d->GetRenderCommand()->GetRenderGeometry()->Part(0).primitive_count / 2);
  }
  return out;
}

TEST_F(ParticleBackendTest, BatchesBreakOnStateChangesAndDrawInChunksOfTheBuffer) {
  Queued q;
  EffectRendererRef r = MakeRenderer(1000, &q);
  ParticleBatch& batch = r->GetBatch();
  BatchState state;
  batch.Begin(&q.lp, state);
  int32_t offset = 0;
  uint8_t* pointer = nullptr;
  // Reserve takes vertices, not quads or bytes. The 10000 asked for are 240000 bytes, two and a
  // half times the vertex buffer, so one reservation may exceed the buffer and is split only when
  // it is flushed.
  ASSERT_TRUE(batch.Reserve(&q.lp, 4 * 2500, &offset, &pointer, nullptr));
  memset(pointer, 0, 2500 * kQuadBytes);
  batch.Flush(&q.lp);
  // 2500 quads leave as 1000, 1000 and 500, each chunk with its own draw call, and the vertex
  // count adds up over the chunks to 10000.
  EXPECT_EQ(DrawnQuads(q), std::vector<uint32_t>({1000, 1000, 500}));
  EXPECT_EQ(r->GetDrawCallCount(), 3);
  EXPECT_EQ(r->GetDrawVertexCount(), 10000);
  for (auto* d : q.All<SpriteDrawRenderer>()) {
    EXPECT_EQ(d->GetOrder(), kOrderBatchDraw);
    EXPECT_EQ(d->GetKindTechniqueId(), PARTICLE_TECH_NOMAL_NO_TEX);
  }

  // Intensities closer than 1e-8 share a batch; another texture starts one.
  Queued q2;
  EffectRendererRef r2 = MakeRenderer(1000, &q2);
  ParticleBatch& b2 = r2->GetBatch();
  BatchState a;
  a.distortionIntensity = 0.5f;
  BatchState near = a;
  near.distortionIntensity = 0.5f + 5e-9f;
  b2.Begin(&q2.lp, a);
  b2.Reserve(&q2.lp, 4, &offset, &pointer, nullptr);
  // Begin with a matching state goes on with the open batch: the quad reserved before it stays
  // staged and nothing is drawn yet.
  b2.Begin(&q2.lp, near);
  EXPECT_EQ(r2->GetDrawCallCount(), 0);
  BatchState textured = a;
  textured.texture = reinterpret_cast<vitrel::Texture*>(&textured);  // only compared, never bound
  EXPECT_FALSE(textured.SameAs(a));
  // Begin with a different state first draws what was staged under the old one, which is the
  // single draw counted. Nothing is reserved under the textured state afterwards, so the made-up
  // texture pointer never gets as far as a draw.
  b2.Begin(&q2.lp, textured);
  EXPECT_EQ(r2->GetDrawCallCount(), 1);
  b2.Flush(&q2.lp);  // nothing staged since
  EXPECT_EQ(r2->GetDrawCallCount(), 1);

  // Distortion without a background draws nothing; wireframe draws lines
  // without texture; render mode 2 counts but draws nothing.
  Queued q3;
  EffectRendererRef r3 = MakeRenderer(100, &q3);
  BatchState d;
  d.distortion = 1;
  r3->GetBatch().Begin(&q3.lp, d);
  r3->GetBatch().Reserve(&q3.lp, 4, &offset, &pointer, nullptr);
  r3->GetBatch().Flush(&q3.lp);
  // A draw skipped for want of a background is not counted either, unlike one in render mode 2.
  EXPECT_EQ(r3->GetDrawCallCount(), 0);
  r3->SetRenderMode(kRenderModeWireframe);
  r3->GetBatch().Begin(&q3.lp, BatchState());
  r3->GetBatch().Reserve(&q3.lp, 8, &offset, &pointer, nullptr);
  r3->GetBatch().Flush(&q3.lp);
  auto drawn = q3.All<SpriteDrawRenderer>();
  ASSERT_EQ(drawn.size(), 1u);
  // 8 vertices are two quads, and at four edges each they make 8 lines.
  EXPECT_EQ(drawn[0]->GetRenderCommand()->GetRenderGeometry()->Part(0).primitive_count, 8u);
  EXPECT_EQ(drawn[0]->GetRenderCommand()->GetRenderGeometry()->Part(0).primitive_type, vitrel::kPrimitiveLines);
  r3->SetRenderMode(2);
  // Begin is not called again, so the vertices join the batch opened with the default state. The
  // flush raises the count from 1 to 2 while the queue still holds only the wireframe draw.
  r3->GetBatch().Reserve(&q3.lp, 4, &offset, &pointer, nullptr);
  r3->GetBatch().Flush(&q3.lp);
  EXPECT_EQ(r3->GetDrawCallCount(), 2);
  EXPECT_EQ(q3.All<SpriteDrawRenderer>().size(), 1u);
}

// --- sprites ------------------------------------------------------------------------------

struct SpriteRun {
  explicit SpriteRun(ParticleGl* gl, int32_t quads = 1000) : r(CreateEffectRenderer(quads, &gl->framework, &q.lp)) {
    builder = r->CreateSpriteBuilder();
    params.billboard = kBillboardFixed;
    params.rightHanded = 1;
  }
  // Gives a unit square centred on the point. The corners run lower left, lower right, upper left,
  // upper right, the order the index pattern and the expected UVs depend on.
  SpriteInstanceParams At(float x, float y, float z) const {
    SpriteInstanceParams p;
    p.world.m[3][0] = x;
    p.world.m[3][1] = y;
    p.world.m[3][2] = z;
    const Vector2 corners[4] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}};
    for (int k = 0; k < 4; ++k) p.cornerPositions[k] = corners[k];
    return p;
  }
  // Builds the instances as one node.
  void Build(const std::vector<SpriteInstanceParams>& instances) {
    // The instance count is announced before the first instance is built. Callers follow this with
    // EndBuild on the renderer before they read the vertices back.
    builder->BeginBuild(&q.lp, params, static_cast<int32_t>(instances.size()), nullptr);
    for (const auto& i : instances) builder->BuildInstance(params, i, nullptr);
    builder->EndBuild(&q.lp, params, nullptr);
  }
  // The queue has to be declared before r, whose initialiser already passes its layout parameter
  // on. Destruction runs the other way: the builder goes first, then the renderer, and the queue
  // last.
  Queued q;
  EffectRendererRef r;
  std::unique_ptr<SpriteBuilder> builder;
  SpriteNodeParams params;
};

// The vertices the node's draws uploaded (the last upload holds them).
std::vector<SpriteVertex> Uploaded(Queued& q) {
  // Only the last upload is read, so a builder can be run several times on one queue and each
  // result seen alone. A draw split into chunks would show just its final one. An upload that has
  // been rendered has no block left and gives an empty result.
  auto uploads = q.All<VertexBufferUploadCommand>();
  if (uploads.empty() || uploads.back()->GetBlock() == nullptr) return {};
  const auto* v = static_cast<const SpriteVertex*>(uploads.back()->GetBlock()->data());
  return std::vector<SpriteVertex>(v, v + uploads.back()->GetBlock()->size() / sizeof(SpriteVertex));
}

TEST_F(ParticleBackendTest, SpriteQuadsTakeTheirUvRectangleAndSortByDepth) {
  SpriteRun run(gl_);
  run.Build({run.At(0, 0, 0)});
  run.r->EndBuild(&run.q.lp);
  std::vector<SpriteVertex> v = Uploaded(run.q);
  ASSERT_EQ(v.size(), 4u);
  // V runs against Y: the lower two corners get 1 and the upper two 0.
  const float want[4][2] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_FLOAT_EQ(v[k].uv[0], want[k][0]) << k;
    EXPECT_FLOAT_EQ(v[k].uv[1], want[k][1]) << k;
  }
  // Keys 3, 1, 2 along the camera front (0, 0, 1).
  for (const auto& c :
       {std::make_pair(1, std::vector<float>{1, 2, 3}), std::make_pair(2, std::vector<float>{3, 2, 1})}) {
    SpriteRun sorted(gl_);
    sorted.params.sortMode = c.first;
    // Under an identity camera the front is +Z, so each sort key equals the instance's z. The
    // order 3, 1, 2 is neither ascending nor descending, so a node left unsorted fails in both
    // modes.
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    sorted.r->SetCameraMatrix(m);
    sorted.Build({sorted.At(0, 0, 3), sorted.At(0, 0, 1), sorted.At(0, 0, 2)});
    sorted.r->EndBuild(&sorted.q.lp);
    std::vector<SpriteVertex> s = Uploaded(sorted.q);
    ASSERT_EQ(s.size(), 12u);
    // Four vertices per quad, so i * 4 is the first corner of quad i. One corner is enough, since
    // these unrotated quads have the same z throughout.
    for (size_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(s[i * 4].position[2], c.second[i]) << "sort mode " << c.first;
  }
}

// The node's record at the end of a sorted node carries no up vector: the
// facing quads keep the one their instances were handed with.
TEST_F(ParticleBackendTest, SortedFacingSpritesKeepTheirSize) {
  SpriteRun run(gl_);
  run.params.billboard = kBillboardFacing;
  run.params.sortMode = kSortAscending;
  run.params.up = Vector3{0, 1, 0};
  // The steps are written out instead of going through Build because EndBuild is given a different
  // record from BeginBuild. The depths 2 and 1 are out of order, so the sort has work to do.
  run.builder->BeginBuild(&run.q.lp, run.params, 2, nullptr);
  run.builder->BuildInstance(run.params, run.At(0, 0, 2), nullptr);
  run.builder->BuildInstance(run.params, run.At(0, 0, 1), nullptr);
  SpriteNodeParams end = run.params;
  end.up = Vector3{};
  run.builder->EndBuild(&run.q.lp, end, nullptr);
  run.r->EndBuild(&run.q.lp);
  std::vector<SpriteVertex> v = Uploaded(run.q);
  ASSERT_EQ(v.size(), 8u);
  for (size_t quad = 0; quad < 2; ++quad) {
    // Corners 0 and 3 are opposite ends of the unit square's diagonal and lie 1 apart in x and in
    // y. Axes made from a zero up vector would collapse the quad and bring these towards 0. The
    // absolute value allows for either direction of the axes.
    EXPECT_NEAR(fabsf(v[quad * 4 + 3].position[0] - v[quad * 4].position[0]), 1.0f, 1e-5f) << quad;
    EXPECT_NEAR(fabsf(v[quad * 4 + 3].position[1] - v[quad * 4].position[1]), 1.0f, 1e-5f) << quad;
  }
}

// Camera-facing and rotated quads: the frame the builder keeps while the
// view and the up vector stay is made again when either changes, and every
// quad is what the whole steps give (decomposition, billboard axes, depth
// offset, corners through the frame).
TEST_F(ParticleBackendTest, BillboardQuadsFollowTheViewAndUpFromQuadToQuad) {
  struct BillboardCase {
    const char* name;
    int32_t billboard;
    float depthOffset;
    bool byParticle;
  };
  const BillboardCase cases[] = {
      {"facing", kBillboardFacing, 0.0f, false},
      {"facing, depth offset by the particle's scale", kBillboardFacing, 0.5f, true},
      {"rotated, depth offset by distance", kBillboardRotated, 0.5f, false},
      {"Y axis fixed", kBillboardYAxisFixed, 0.0f, false},
  };
  // The second camera is turned about Y, and its rows keep unit length because 0.64 + 0.36 = 1;
  // the same holds for the second up vector. The view thus changes in direction and position
  // without adding a scale.
  const float cameras[2][16] = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -50, 1},
                                {0.8f, 0, 0.6f, 0, 0, 1, 0, 0, -0.6f, 0, 0.8f, 0, 3, -2, -40, 1}};
  const Vector3 ups[2] = {{0, 1, 0}, {0.6f, 0.8f, 0}};
  for (const BillboardCase& c : cases) {
    SpriteRun run(gl_);
    run.params.billboard = c.billboard;
    run.params.depthOffset = c.depthOffset;
    run.params.depthOffsetScaledByParticle = c.byParticle ? 1 : 0;
    run.params.depthOffsetScaledByCamera = c.byParticle ? 0 : 1;
    std::vector<SpriteInstanceParams> instances;
    for (int i = 0; i < 3; ++i) {
      SpriteInstanceParams p = run.At(static_cast<float>(i), 1.0f - i, 0.5f * i);
      // Each instance has its own uneven scale and turn but keeps the place At gave it. A frame
      // wrongly carried from one quad to the next, or a swapped scale component, therefore shows
      // up in the corners.
      const Affine43 turned = Affine43::Compose(Vector3{1.0f + i, 2.0f, 0.5f + i},
                                                Affine43::RotationZXY(0.3f * i, 0.2f, -0.4f), GetTranslation(p.world));
      p.world = turned;
      instances.push_back(p);
    }
    // The view changes, then the up vector alone.
    const int steps[3][2] = {{0, 0}, {1, 0}, {1, 1}};
    // One builder and one renderer serve all three steps, so anything kept from the step before is
    // still there. Comparing only the view would miss the last step, where just the up vector
    // differs.
    for (const auto& step : steps) {
      const std::string at =
          std::string(c.name) + ", camera " + std::to_string(step[0]) + ", up " + std::to_string(step[1]);
      run.r->SetCameraMatrix(cameras[step[0]]);
      run.params.up = ups[step[1]];
      run.Build(instances);
      run.r->EndBuild(&run.q.lp);
      const std::vector<SpriteVertex> v = Uploaded(run.q);
      ASSERT_EQ(v.size(), 4 * instances.size()) << at;
      for (size_t i = 0; i < instances.size(); ++i) {
        const Affine43& m = instances[i].world;
        Vector3 s, t, x, y, z;
        Affine43 r;
        // The expected quad is worked out from scratch for each instance, with nothing kept. The
        // scale is split off first, since the billboard axes replace the rotation and the scale
        // has to be put back on the corners.
        Decompose(m, s, r, t);
        BillboardAxes(c.billboard, run.r->GetViewDirection(), run.params.up, r, &x, &y, &z);
        Affine43 b;
        // The x axis goes in negated because BillboardAxes returns it pointing the other way: for
        // an upright quad seen along +Z it gives x = -1.
        SetRow3(b, 0, Scale3(x, -1.0f));
        SetRow3(b, 1, y);
        SetRow3(b, 2, z);
        SetRow3(b, 3, t);
        // The offset moves the translation row and may shrink the axes, so it has to come before
        // the corners are transformed.
        ApplyDepthOffset(c.depthOffset, b, run.r->GetCameraPosition(), s, !c.byParticle, c.byParticle);
        for (int k = 0; k < 4; ++k) {
          const Vector2& corner = instances[i].cornerPositions[k];
          const Vector3 want = TransformPoint(Vector3{corner.x * s.x, corner.y * s.y, 0.0f}, b);
          const SpriteVertex& got = v[4 * i + static_cast<size_t>(k)];
          // Compared for exact equality, not within a tolerance. A change in the order of the
          // builder's float operations can fail here even when the result is as good, so these
          // steps and the builder's must stay in line.
          EXPECT_EQ(got.position[0], want.x) << at << ", quad " << i << ", corner " << k;
          EXPECT_EQ(got.position[1], want.y) << at << ", quad " << i << ", corner " << k;
          EXPECT_EQ(got.position[2], want.z) << at << ", quad " << i << ", corner " << k;
        }
      }
    }
  }
}

// An upload the buffer cannot hold is logged and dropped; the buffer keeps
// working for the next one.
TEST_F(ParticleBackendTest, AnUploadOutsideItsBufferIsDroppedNotFatal) {
  Queued q;
  auto buffer = CreateDynamicVertexBuffer(gl_->rs.Get(), &q.lp, 96, 1);
  ASSERT_NE(buffer, nullptr);
  vitrel::RenderDrawParameter draw{gl_->rs.Get(), 0, nullptr};
  // The buffer's create command is the first thing queued. It has to be rendered before the
  // uploads, which need a valid GL buffer to write to.
  q.queue.GetAt(0)->Render(&draw);
  ASSERT_TRUE(buffer->GetVertexBuffer()->IsValid());
  const std::vector<uint8_t> bytes(960, 1);
  auto tooBig = vitrel::MakeSmart<VertexBufferUploadCommand>(buffer->GetVertexBuffer(), bytes.data(), 960u, 0u);
  tooBig->Render(&draw);
  // The block is released after a refused upload just as after a good one, so a null block means
  // the command was handled, not that the data arrived.
  EXPECT_EQ(tooBig->GetBlock(), nullptr);
  auto fits = vitrel::MakeSmart<VertexBufferUploadCommand>(buffer->GetVertexBuffer(), bytes.data(), 96u, 0u);
  fits->Render(&draw);
  EXPECT_EQ(fits->GetBlock(), nullptr);
  // GL keeps an error until it is read, so one check at the end covers both uploads. A write past
  // the end of a buffer would have left GL_INVALID_VALUE.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ParticleBackendTest, InstancesBeyondMaxQuadsAreDroppedAndDepthOffsetsMoveTowardsTheCamera) {
  SpriteRun run(gl_, 1000);
  // One instance more than the renderer holds: the builder stops at 1000 and the draw has 4000
  // vertices, with no second chunk for the extra one.
  std::vector<SpriteInstanceParams> many(1001, run.At(0, 0, 0));
  run.Build(many);
  run.r->EndBuild(&run.q.lp);
  EXPECT_EQ(static_cast<SpriteRenderer*>(run.builder.get())->GetBuiltCount(), 1000);
  EXPECT_EQ(run.r->GetDrawVertexCount(), 4000);

  // 10 units in front of a camera at the origin, offset 2 scaled by
  // distance: 2 nearer, axes scaled by 0.8.
  Affine43 m;
  m.m[3][2] = 10.0f;
  // The new distance 8 over the old 10 gives the factor 0.8. Being nearer and smaller by the same
  // ratio, the quad looks the same size from the camera and only its depth changes.
  ApplyDepthOffset(2.0f, m, Vector3{0, 0, 0}, Vector3{1, 1, 1}, true, false);
  EXPECT_FLOAT_EQ(m.m[3][2], 8.0f);
  EXPECT_FLOAT_EQ(m.m[0][0], 0.8f);
  EXPECT_FLOAT_EQ(m.m[1][1], 0.8f);
  // Scaled by the particle: the mean scale 2 doubles the step.
  Affine43 s;
  s.m[3][2] = 10.0f;
  ApplyDepthOffset(2.0f, s, Vector3{0, 0, 0}, Vector3{2, 2, 2}, false, true);
  // The step is 2 × 2 = 4, which takes 10 to 6. Scaling by the particle leaves the axes at 1,
  // unlike scaling by distance.
  EXPECT_FLOAT_EQ(s.m[3][2], 6.0f);
  EXPECT_FLOAT_EQ(s.m[0][0], 1.0f);
  // A rotated billboard whose Z axis is almost vertical gets no roll.
  Affine43 r = Affine43::RotationX(-1.5260f);  // R2.y about 0.999
  Vector3 x, y, z;
  BillboardAxes(kBillboardRotated, Vector3{0, 0, 1}, Vector3{0, 1, 0}, r, &x, &y, &z);
  // Although the input is turned almost 90 degrees about X, the axes come out as for an upright
  // quad. So close to vertical the roll would hang on tiny differences in the rotation.
  EXPECT_NEAR(x.x, -1.0f, 1e-5f);
  EXPECT_NEAR(y.y, 1.0f, 1e-5f);
}

}  // namespace
}  // namespace test
}  // namespace particle
