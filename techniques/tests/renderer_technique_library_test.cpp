// The renderer and skeleton PBR libraries and the technique construction
// scheme on a recording render system (no GL): adoption, which library is
// asked and how often, the language level and the texts it selects, the
// construction steps (stages cached by name, layouts, tables, blocks,
// samplers and states, failures that still register), the shared uniform
// blocks, and a walk over every listed id and every technique's data.
#include "techniques/renderer_technique_library.h"

#include <string.h>

#include <set>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "render/shading/builtin_technique_library.h"
#include "render/shading/tests/recording_render_system.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_manager.h"
#include "render/system/shader.h"
#include "techniques/technique_records.h"

namespace vitrel {
namespace {

using technique_test::GtLayout;
using technique_test::GtRenderSystem;

// A shared block as the render system makes it: name and layout kept.
class RtlBlock : public ParameterBlock {
 public:
  // Both arguments are copied into members, so a block stays valid after the caller's name and
  // descriptor are gone. The name becomes a std::string and therefore must not be null.
  RtlBlock(const char* name, const UniformBlockDesc& desc) : name_(name), desc_(desc) {}
  const std::string& GetName() const override { return name_; }
  // The reference points into this block, so it may be used only while the block lives.
  const UniformBlockDesc& GetDesc() const override { return desc_; }

 private:
  std::string name_;
  UniformBlockDesc desc_;
};

// A recording render system whose shared blocks are RtlBlock objects. The block tests need it to
// read back the name and layout that a library handed over, and to count how many blocks were
// really made.
class RtlRenderSystem : public GtRenderSystem {
 public:
  explicit RtlRenderSystem(RenderSystemVersion level) : GtRenderSystem(level) {}
  ParameterBlock* CreateParameterBlock(const char* name, const UniformBlockDesc& desc) override {
    // Nothing is cached at this level: two calls with the same name give two objects and a count
    // of 2. A block that the manager failed to remember would therefore show up as an extra
    // creation. The new object is handed to the caller and no pointer to it is kept here.
    ++blocks_created;
    return new RtlBlock(name, desc);
  }
  int blocks_created = 0;
};

// Counts the requests that reach a library.
template <class Library>
class RtlCounting : public Library {
 public:
  // Counts before forwarding, so a request that ends up building nothing is counted as well. The
  // tests tell a lookup served from the registry (count unchanged) from one that walked the
  // libraries (count up by one) by this number alone.
  void CreateTechnique(uint64_t id) override {
    ++technique_calls;
    Library::CreateTechnique(id);
  }
  // Same scheme as for techniques: the count goes up on arrival, whether or not the base class
  // then makes a block.
  void CreateUniformBlock(uint64_t id) override {
    ++block_calls;
    Library::CreateUniformBlock(id);
  }
  int technique_calls = 0;
  int block_calls = 0;
};
using RtlRenderer = RtlCounting<RendererTechniqueLibrary>;
using RtlSkeleton = RtlCounting<SkeletonPbrTechniqueLibrary>;

// Fixture without state of its own. Tests make their render systems themselves, because a library
// fixes its language level at the first request and techniques stay registered, so sharing one
// system would let tests affect each other.
class RendererTechniqueLibraryTest : public ::testing::Test {
 protected:
  // Hands a freshly created library to the manager and drops the creator's reference. Callers go
  // on reading counters through their raw pointer afterwards, which relies on the reference the
  // manager holds. ASSERT_TRUE in a void helper leaves just the helper: if adoption fails, Release
  // is skipped and the calling test continues.
  void Adopt(RenderSystem* rs, TechniqueLibrary* library) {
    ASSERT_TRUE(rs->GetRenderManager()->AddTechniqueLibrary(library));
    library->Release();
  }
};

// --- adoption and requests -------------------------------------------------------------

TEST_F(RendererTechniqueLibraryTest, BothLibrariesAreAdoptedAndEachInstanceHasItsOwnId) {
  RtlRenderSystem rs(kRenderSystemGLES3);
  RenderManager* rm = rs.GetRenderManager();
  TechniqueLibrary* renderer = CreateRendererTechniqueLibrary();
  TechniqueLibrary* skeleton = CreateSkeletonPbrTechniqueLibrary();
  TechniqueLibrary* second = CreateRendererTechniqueLibrary();
  EXPECT_NE(renderer->GetLibraryId(), skeleton->GetLibraryId());
  // Ids belong to instances, not to kinds: two renderer libraries differ as well. Adoption depends
  // on this, since a library whose id is already present is refused.
  EXPECT_NE(renderer->GetLibraryId(), second->GetLibraryId());
  EXPECT_FALSE(renderer->IsInitialized());
  // Before the first request the level already reads as ES 2, so that value does not show that a
  // level was chosen. IsInitialized is what tells the two situations apart.
  EXPECT_EQ(renderer->GetLanguageLevel(), kRenderSystemGLES2);
  const size_t before = rm->GetTechniqueLibraryCount();  // the render system's own

  EXPECT_TRUE(rm->AddTechniqueLibrary(renderer));
  EXPECT_FALSE(rm->AddTechniqueLibrary(renderer));  // same library id
  EXPECT_TRUE(rm->AddTechniqueLibrary(skeleton));
  EXPECT_TRUE(rm->AddTechniqueLibrary(second));
  EXPECT_EQ(renderer->GetRenderSystem(), &rs);
  // Four adds were tried and the repeated one was refused, hence three more than the starting
  // count.
  EXPECT_EQ(rm->GetTechniqueLibraryCount(), before + 3);
  renderer->Release();
  skeleton->Release();
  second->Release();
}

TEST_F(RendererTechniqueLibraryTest, KnownIdIsBuiltOnceAndServedFromTheRegistry) {
  RtlRenderSystem rs(kRenderSystemGLES3);
  RenderManager* rm = rs.GetRenderManager();
  RtlRenderer* library = new RtlRenderer();
  Adopt(&rs, library);

  // The first lookup misses the registry, goes to the library and finds the technique that the
  // library registered. The lookup further down must return the same pointer with the call count
  // still at 1, and with no further vertex stage or program made.
  Technique* technique = rm->FindTechnique(renderer_tech::TECH_COLOR);
  ASSERT_NE(technique, nullptr);
  EXPECT_EQ(library->technique_calls, 1);
  ASSERT_EQ(technique->GetPassCount(), 1u);
  TechniquePass* pass = technique->GetPass(0);
  EXPECT_EQ(pass->GetName(), "PassTECH_COLOR");
  ASSERT_NE(pass->GetProgram(), nullptr);
  EXPECT_EQ(pass->GetProgram()->GetName(), "TECH_COLOR");
  // The pass points at the manager's own preset object, so comparing pointers is enough. What
  // preset 2 contains is checked in CitedPresetsHoldTheirStates.
  EXPECT_EQ(pass->GetBlendState(), rm->GetBlendStateByIndex(2));
  // A null state means that the technique names none. It is not replaced by a default state
  // object.
  EXPECT_EQ(pass->GetDepthStencilState(), nullptr);
  EXPECT_EQ(pass->GetRasterizerState(), nullptr);
  EXPECT_EQ(pass->GetSamplerCount(), 0u);

  EXPECT_EQ(rm->FindTechnique(renderer_tech::TECH_COLOR), technique);
  EXPECT_EQ(library->technique_calls, 1);
  EXPECT_EQ(rs.vertex_calls.size(), 1u);
  EXPECT_EQ(rs.programs_created, 1);
}

// Ids no library builds come back empty, and every request for them walks
// the libraries again.
TEST_F(RendererTechniqueLibraryTest, UnbuiltIdsFindNothingAndAreNotRemembered) {
  RtlRenderSystem rs(kRenderSystemGLES3);
  RenderManager* rm = rs.GetRenderManager();
  RtlRenderer* library = new RtlRenderer();
  Adopt(&rs, library);
  struct Case {
    const char* what;
    uint64_t id;
  };
  // SetTechniquePassField replaces the pass part of an id, and the values are shifted by 32 to
  // reach that part. The first and third cases thus ask for family members for which this library
  // has no data, the second for a bare base id, and the last for an id freshly allocated that is
  // in no table.
  const Case cases[] = {
      {"TECH_COLOR with the per-pixel light pass", SetTechniquePassField(renderer_tech::TECH_COLOR, 0x08ull << 32)},
      {"base id of a lit family", renderer_tech::TECH_BUILD_COLOR},
      {"base id of a lit family, light pass 0x40",
       SetTechniquePassField(renderer_tech::TECH_COLOR_LIGHT, 0x40ull << 32)},
      {"a skeleton PBR id asked of the renderer library",
       renderer_tech::TECH_PIPELINE_SKELETON_UBO_PBR_PRO_PASSLIGHTPS},
      {"an id of no list", static_cast<uint64_t>(AllocTechniqueId())},
  };
  for (const Case& c : cases) {
    // The counter runs on across the cases, so each case measures from its own start: two lookups
    // that both miss must add exactly 2. If misses were remembered, the second lookup would add
    // nothing.
    const int before = library->technique_calls;
    EXPECT_EQ(rm->FindTechnique(c.id), nullptr) << c.what;
    EXPECT_EQ(rm->FindTechnique(c.id), nullptr) << c.what;
    EXPECT_EQ(library->technique_calls, before + 2) << c.what;
  }
  // Misses must not leave empty entries behind in the registry.
  EXPECT_EQ(rm->GetTechniqueCount(), 0u);
}

TEST_F(RendererTechniqueLibraryTest, FirstLibraryInTheListBuildsWhatItKnows) {
  RtlRenderSystem rs(kRenderSystemGLES3);
  RenderManager* rm = rs.GetRenderManager();
  RtlSkeleton* skeleton = new RtlSkeleton();
  RtlRenderer* first = new RtlRenderer();
  RtlRenderer* second = new RtlRenderer();
  // The order of adoption is the order in which the manager asks, so these three lines decide the
  // counts below: the skeleton library is asked and passes, the first renderer library builds, and
  // the walk ends before the second one.
  Adopt(&rs, skeleton);
  Adopt(&rs, first);
  Adopt(&rs, second);

  ASSERT_NE(rm->FindTechnique(renderer_tech::TECH_COLOR), nullptr);
  EXPECT_EQ(skeleton->technique_calls, 1);  // asked first, knows nothing of it
  EXPECT_EQ(first->technique_calls, 1);
  EXPECT_EQ(second->technique_calls, 0);
  // Being asked is enough to initialise a library, even when it builds nothing. The second
  // renderer library was never asked and so stays uninitialised.
  EXPECT_TRUE(skeleton->IsInitialized());
  EXPECT_FALSE(second->IsInitialized());
}

// The level decides which text and code kind reach the stage calls, while the stage names stay the
// same. A level without texts still gives a registered technique: both stages are requested, with
// kind none and length 0.
TEST_F(RendererTechniqueLibraryTest, LanguageLevelSelectsTheTexts) {
  struct Case {
    RenderSystemVersion level;
    const char* prefix;
    int32_t kind;
  };
  const Case cases[] = {
      {kRenderSystemGLES3, "#version 300 es\n", kShaderCodeSource},
      {kRenderSystemGLES2, "\n#define RENDER_SYSTEM_es2\n", kShaderCodeSource},
      {kRenderSystemVersion1, "", kShaderCodeNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    // A new render system and library are needed per level: within one library the first request
    // fixes the level, and a second lookup of TECH_COLOR would come from the registry without any
    // stage call.
    RtlRenderSystem rs(c.level);
    Adopt(&rs, CreateRendererTechniqueLibrary());
    ASSERT_NE(rs.GetRenderManager()->FindTechnique(renderer_tech::TECH_COLOR), nullptr);
    ASSERT_EQ(rs.vertex_calls.size(), 1u);
    ASSERT_EQ(rs.pixel_calls.size(), 1u);
    // The braced list copies the two recorded calls, so one loop body checks the vertex and the
    // pixel stage alike.
    for (const technique_test::GtStageCall& call : {rs.vertex_calls[0], rs.pixel_calls[0]}) {
      EXPECT_EQ(call.text.compare(0, strlen(c.prefix), c.prefix), 0) << call.name;
      EXPECT_EQ(call.length, call.text.size());
      EXPECT_EQ(call.kind, c.kind);
      if (c.kind == kShaderCodeNone) {
        EXPECT_EQ(call.length, 0u);
      }
    }
    EXPECT_EQ(rs.vertex_calls[0].name, "RENDERER_COLOR_MASK_VERT");
    EXPECT_EQ(rs.pixel_calls[0].name, "RENDERER_COLOR_FRAG");
  }
}

TEST_F(RendererTechniqueLibraryTest, FirstRequestFixesTheLanguageLevel) {
  RtlRenderSystem rs(kRenderSystemGLES3);
  TechniqueLibrary* library = CreateRendererTechniqueLibrary();
  ASSERT_TRUE(rs.GetRenderManager()->AddTechniqueLibrary(library));
  // A request for a uniform block counts as a first request too: it initialises the library and
  // fixes the level at ES 3 before any technique has been asked for.
  EXPECT_EQ(rs.GetRenderManager()->FindUniformBlock(renderer_tech::PipelineVPMatrix) != nullptr, true);
  EXPECT_EQ(library->GetLanguageLevel(), kRenderSystemGLES3);
  // The context changes after the level was fixed. The technique built next must still use the ES
  // 3.00 text, so stages made before and after the change belong to the same language.
  rs.SetContextVersion(kRenderSystemGLES2, 0);
  ASSERT_NE(rs.GetRenderManager()->FindTechnique(renderer_tech::TECH_COLOR), nullptr);
  EXPECT_EQ(library->GetLanguageLevel(), kRenderSystemGLES3);
  ASSERT_EQ(rs.vertex_calls.size(), 1u);
  // 16 is the length of "#version 300 es\n" with its line break, so the whole version line is
  // compared.
  EXPECT_EQ(rs.vertex_calls[0].text.compare(0, 16, "#version 300 es\n"), 0);
  // Released last because the test reads the library through this pointer up to here.
  library->Release();
}

// A library whose routes add test data for TECH_COLOR_PASSPREZ and for an
// id outside its list.
class RtlRoutedRenderer : public RendererTechniqueLibrary {
 public:
  // Keeps the pointer and does not copy the data, so the description must outlive the library. The
  // test passes an object of namespace scope.
  explicit RtlRoutedRenderer(const RendererTechniqueDesc* extra, uint64_t outside) : extra_(extra), outside_(outside) {}

 protected:
  // Answers two ids with the same test data and leaves the rest to the real routes.
  // TECH_COLOR_PASSPREZ is in the library's list and the outside id is not, so comparing the two
  // shows that data alone is not enough to get a technique built.
  const RendererTechniqueDesc* RouteOf(uint64_t id) const override {
    if (id == renderer_tech::TECH_COLOR_PASSPREZ || id == outside_) return extra_;
    return RendererTechniqueLibrary::RouteOf(id);
  }

 private:
  const RendererTechniqueDesc* extra_;
  uint64_t outside_;
};

// Declared ahead because the test below uses it before its definition, which needs the stage
// tables further down. Without extern, a const object here would be a definition and would need
// its initialiser at once.
extern const RendererTechniqueDesc kRtlPrezTechnique;

// The pipeline asks for a pass variant by replacing the pass field of the
// renderer's id: TECH_COLOR with 0x01 reaches TECH_COLOR_PASSPREZ's data,
// with 0x08 nothing; an id outside the list builds nothing even with data.
TEST_F(RendererTechniqueLibraryTest, PassFieldSelectsTheFamilyMember) {
  RtlRenderSystem rs(kRenderSystemGLES3);
  RenderManager* rm = rs.GetRenderManager();
  const uint64_t outside = AllocTechniqueId();
  Adopt(&rs, new RtlRoutedRenderer(&kRtlPrezTechnique, outside));

  // Writing 0x01 into the pass field of TECH_COLOR gives the id of TECH_COLOR_PASSPREZ itself. The
  // next lookup, by the listed name, must therefore return the same object and not a second
  // technique.
  Technique* prez = rm->FindTechnique(SetTechniquePassField(renderer_tech::TECH_COLOR, 0x01ull << 32));
  ASSERT_NE(prez, nullptr);
  EXPECT_EQ(prez, rm->FindTechnique(renderer_tech::TECH_COLOR_PASSPREZ));
  EXPECT_EQ(prez->GetPass(0)->GetName(), "PassTECH_COLOR_PASSPREZ");
  Technique* color = rm->FindTechnique(renderer_tech::TECH_COLOR);
  ASSERT_NE(color, nullptr);
  EXPECT_NE(color, prez);
  EXPECT_EQ(color->GetPass(0)->GetName(), "PassTECH_COLOR");
  EXPECT_EQ(rm->FindTechnique(SetTechniquePassField(renderer_tech::TECH_COLOR, 0x08ull << 32)), nullptr);
  // RouteOf does return data for this id, yet nothing is built, because the id is not in the
  // library's list.
  EXPECT_EQ(rm->FindTechnique(outside), nullptr);
}

// --- every id, every technique's data ---------------------------------------------------------

// Each listed id builds a technique exactly when it has data, named after
// the id, and only in its own library.
TEST_F(RendererTechniqueLibraryTest, EveryListedIdBuildsExactlyWhenItHasData) {
  for (TechniqueLibraryKind kind : {kTechniqueLibraryRenderer, kTechniqueLibrarySkeletonPbr}) {
    RtlRenderSystem rs(kRenderSystemGLES3);
    RenderManager* rm = rs.GetRenderManager();
    Adopt(&rs,
          kind == kTechniqueLibraryRenderer ? CreateRendererTechniqueLibrary() : CreateSkeletonPbrTechniqueLibrary());
    uint32_t count = 0;
    const TechniqueIdEntry* table = GetTechniqueIdTable(kind, &count);
    size_t built = 0;
    for (uint32_t i = 0; i < count; ++i) {
      SCOPED_TRACE(table[i].name);
      // The expected outcome comes straight from the route table, without going through the
      // library. Lookup and table must agree in both directions: no technique without data, and no
      // data without a technique.
      const RendererTechniqueDesc* desc = FindTechniqueRoute(kind, *table[i].id);
      Technique* technique = rm->FindTechnique(*table[i].id);
      ASSERT_EQ(technique != nullptr, desc != nullptr);
      if (technique == nullptr) continue;
      ++built;
      EXPECT_EQ(technique->GetPass(0)->GetName(), std::string("Pass") + table[i].name);
      ASSERT_NE(technique->GetPass(0)->GetProgram(), nullptr);
      EXPECT_EQ(technique->GetPass(0)->GetProgram()->GetName(), table[i].name);
    }
    // Ids that found nothing must add no entry, and two listed ids with the same value would make
    // built larger than the registry's count. Equality rules out both.
    EXPECT_EQ(rm->GetTechniqueCount(), built);
  }
}

// The route tables name ids of their own library with the matching data, and
// every stage of every technique follows the stage conventions: names,
// std140 offsets and sizes, block references to one of the 14 blocks by
// its name, and an ES 3.00 text.
TEST_F(RendererTechniqueLibraryTest, EveryTechniqueDataFollowsTheConventions) {
  // Techniques share stages, so the pointers are gathered in a set first and each stage is checked
  // once. A null stage pointer gets in here as well and is caught by the first assertion of the
  // second loop.
  std::set<const GeneratedStageDesc*> stages;
  for (TechniqueLibraryKind kind : {kTechniqueLibraryRenderer, kTechniqueLibrarySkeletonPbr}) {
    uint32_t count = 0;
    const RendererTechniqueRoute* routes = GetTechniqueRoutes(kind, &count);
    uint32_t id_count = 0;
    const TechniqueIdEntry* ids = GetTechniqueIdTable(kind, &id_count);
    for (uint32_t i = 0; i < count; ++i) {
      // Route entries with a null id are passed over. The pointer has to be tested before the id
      // is read through it.
      if (routes[i].id == nullptr) continue;
      ASSERT_NE(routes[i].desc, nullptr);
      const char* name = FindTechniqueName(*routes[i].id);
      ASSERT_NE(name, nullptr);
      EXPECT_STREQ(routes[i].desc->name, name);
      bool own = false;
      // Compares id values and not pointers, scanning the whole id table of the same kind. A route
      // to an id of the other library leaves own false.
      for (uint32_t k = 0; k < id_count; ++k) own = own || *ids[k].id == *routes[i].id;
      EXPECT_TRUE(own) << name;
      stages.insert(routes[i].desc->vertex_stage);
      stages.insert(routes[i].desc->pixel_stage);
    }
  }
  for (const GeneratedStageDesc* stage : stages) {
    ASSERT_NE(stage, nullptr);
    SCOPED_TRACE(stage->name);
    EXPECT_EQ(std::string(stage->name), std::string("RENDERER_") + stage->base_name);
    // An ES 3.00 text is required of each stage here. The ES 2 text is not looked at, since a
    // stage may go without one, as kRtlPlainFrag does.
    ASSERT_NE(stage->text_level3, nullptr);
    EXPECT_EQ(std::string(stage->text_level3).compare(0, 16, "#version 300 es\n"), 0);
    for (const GeneratedParamBlockDesc* block : {&stage->params, &stage->pipeline_params}) {
      // On failure this holds the index of the offending member, or the member count when the
      // members fit but the block size does not. The message prints it for that reason.
      uint32_t bad = 0;
      EXPECT_TRUE(CheckStd140Block(*block, &bad)) << "member " << bad;
      for (uint32_t m = 0; m < block->count; ++m) {
        const GeneratedParamMember& member = block->members[m];
        // Plain members are covered by the std140 check above. What follows applies to references
        // to shared blocks alone, which must carry an id.
        if (member.type != kGeneratedBlockReference) continue;
        ASSERT_NE(member.block_id, nullptr) << member.name;
        const PipelineUniformBlock b = FindPipelineUniformBlock(*member.block_id);
        // kUniformBlockCount doubles as the answer for an id that belongs to no shared block, so
        // it must be ruled out before b is used to look up a name.
        ASSERT_NE(b, kUniformBlockCount) << member.name;
        EXPECT_STREQ(member.block_name, GetPipelineUniformBlockName(b));
      }
    }
  }
}

// --- construction scheme ---------------------------------------------------------------------------

const char kRtlText2[] = "\n#define RENDER_SYSTEM_es2\nvoid main() {}\n";
// The recording render system compiles nothing, so a text needs no more than a recognisable first
// line.
const char kRtlText3[] = "#version 300 es\nvoid main() {}\n";

// Attributes as name, usage, and packed format. The middle row gives its format as a plain packed
// number, where its neighbours use RendererFormatAt. The layout test reads that row back as two
// floats in stream 1, so both ways of writing a format are covered.
const VertexAttributeDesc kRtlPolygonAttributes[] = {
    RendererAttribute("position", 0, RendererFormatAt(kRendererFormatVec3, 0)),
    RendererAttribute("texcoord", 3, 0x100300202ull),
    RendererAttribute("color", 4, RendererFormatAt(kRendererFormatUByte4Norm, 2)),
};
// Offsets by std140: the matrix fills bytes 0 to 63, the float sits at 64 and ends at 68, and the
// vec2 needs a multiple of 8 and so moves to 72. It ends at 80, which is the block size given in
// the stage below.
const GeneratedParamMember kRtlPolygonOwn[] = {
    {kShaderParamMat4, "", "g_mvpMatrix", 1, 0, nullptr, 0},
    {kShaderParamFloat, "", "g_alpha", 1, 64, nullptr, 0},
    {kShaderParamVec2, "", "g_offset", 1, 72, nullptr, 0},
};
// A reference to a shared block takes no bytes in the stage's own data, hence offset 0 here and
// size 0 in the stage. It holds the address of the block's id, and the id is read through that
// pointer.
const GeneratedParamMember kRtlPolygonPipeline[] = {
    {kGeneratedBlockReference, "PipelineVPMatrix", "_270", 1, 0, &renderer_tech::PipelineVPMatrix, 0},
};
// Filled by position, so the order must follow GeneratedStageDesc: names, attributes, own and
// pipeline textures, own and pipeline parameters, then the ES 2 and ES 3 texts. The second name
// matters as well: the vertex layout is registered as that name followed by _LAYOUT.
const GeneratedStageDesc kRtlPolygonVert = {"RENDERER_POLYGON_VERT",
                                            "POLYGON_VERT",
                                            28,
                                            kRtlPolygonAttributes,
                                            3,
                                            {nullptr, 0},
                                            {nullptr, 0},
                                            {80, kRtlPolygonOwn, 3},
                                            {0, kRtlPolygonPipeline, 1},
                                            kRtlText2,
                                            kRtlText3};

// Slots are numbered separately in the own list and the pipeline list, so both start at 0. Only
// the own list decides how many samplers a pass gets.
const GeneratedTextureSlot kRtlMaskTextures[] = {{"g_texSampler", 0}, {"g_maskSampler", 1}};
const GeneratedTextureSlot kRtlMaskPipelineTextures[] = {{"reflection_texture", 0}};
const GeneratedParamMember kRtlMaskOwn[] = {{kShaderParamVec4, "", "g_color", 1, 0, nullptr, 0}};
const GeneratedStageDesc kRtlMaskFrag = {"RENDERER_TEST_MASK_FRAG",
                                         "TEST_MASK_FRAG",
                                         28,
                                         nullptr,
                                         0,
                                         {kRtlMaskTextures, 2},
                                         {kRtlMaskPipelineTextures, 1},
                                         {16, kRtlMaskOwn, 1},
                                         {0, nullptr, 0},
                                         kRtlText2,
                                         kRtlText3};
// A pixel stage without own parameters or textures.
const GeneratedStageDesc kRtlPlainFrag = {"RENDERER_TEST_PLAIN_FRAG",
                                          "TEST_PLAIN_FRAG",
                                          20,
                                          nullptr,
                                          0,
                                          {nullptr, 0},
                                          {nullptr, 0},
                                          {0, nullptr, 0},
                                          {0, nullptr, 0},
                                          nullptr,
                                          kRtlText3};

// Filter 7, clamp / clamp / repeat, anisotropy 1, compare always: preset 2.
const SamplerDesc kRtlSamplerLikePreset2 = {7, 3, 3, 1, 1, 7, {0, 0, 0, 0}};
// Cull none, clockwise front: no preset has it.
RasterizerDesc RtlOwnRasterizer() {
  // Starts from a default descriptor and sets four fields, so the others keep the defaults of
  // RasterizerDesc. The result must differ from the presets, because
  // PassStatesAreThoseTheTechniqueNames expects one custom state to be made from it.
  RasterizerDesc d;
  d.fill_mode = 2;
  d.cull_mode = 0;
  d.flags = 1;
  d.front_face = 0;
  return d;
}
// Technique data refers to a rasterizer by pointer, so the descriptor needs an address that
// outlasts the technique description.
const RasterizerDesc kRtlOwnRasterizer = RtlOwnRasterizer();

// Filled by position. -1 stands for no preset and null for no descriptor. The name has to be that
// of the id it is routed to, because the pass name is made from it: TECH_COLOR_PASSPREZ gives
// PassTECH_COLOR_PASSPREZ.
const RendererTechniqueDesc kRtlPrezTechnique = {
    "TECH_COLOR_PASSPREZ", &kRtlPolygonVert, &kRtlPlainFrag, 0, -1, nullptr, -1, 2, -1, nullptr, -1, nullptr};

// A description with two stages and nothing else: no feature mask, no presets, no descriptors.
// Tests then set by name the fields they are about. It stores pointers, so name and stages must
// outlive the description; the tests pass literals and namespace-scope tables.
RendererTechniqueDesc RtlDesc(const char* name, const GeneratedStageDesc* vs, const GeneratedStageDesc* ps) {
  return RendererTechniqueDesc{name, vs, ps, 0, -1, nullptr, -1, -1, -1, nullptr, -1, nullptr};
}

TEST_F(RendererTechniqueLibraryTest, StagesAreBuiltWithTheirTablesAndSharedByName) {
  RtlRenderSystem rs(kRenderSystemGLES3);
  RenderManager* rm = rs.GetRenderManager();
  const uint64_t id_a = AllocTechniqueId();
  const uint64_t id_b = AllocTechniqueId();
  // Building directly, without a library, registers the technique under the given id. The later
  // FindTechnique calls are then served from the registry, so no library has to be adopted in this
  // test. The argument 3 is the language level.
  ASSERT_TRUE(BuildRendererTechnique(&rs, 3, id_a, RtlDesc("TEST_MULTI_STYLE", &kRtlPolygonVert, &kRtlMaskFrag)));
  ASSERT_TRUE(BuildRendererTechnique(&rs, 3, id_b, RtlDesc("TEST_TXT_MASK", &kRtlPolygonVert, &kRtlPlainFrag)));

  // The shared vertex stage and its layout were made once.
  EXPECT_EQ(rs.vertex_calls.size(), 1u);
  EXPECT_EQ(rs.layouts_created, 1);
  VertexShader* vs = rm->FindVertexShader("RENDERER_POLYGON_VERT");
  ASSERT_NE(vs, nullptr);
  EXPECT_EQ(vs->GetName(), "RENDERER_POLYGON_VERT");
  EXPECT_EQ(vs->GetAttribute(), 28);
  Technique* a = rm->FindTechnique(id_a);
  Technique* b = rm->FindTechnique(id_b);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->GetPass(0)->GetProgram()->GetVertexShader(), vs);
  EXPECT_EQ(b->GetPass(0)->GetProgram()->GetVertexShader(), vs);
  // Stage 0 of a pass is the vertex stage and stage 1 the pixel stage. The pass refers to the
  // stage's own parameter table itself, so two techniques over one vertex stage share that table
  // by pointer.
  EXPECT_EQ(a->GetPass(0)->GetStageParameter(0), vs->GetParameter(kShaderSetOwn));
  EXPECT_EQ(b->GetPass(0)->GetStageParameter(0), vs->GetParameter(kShaderSetOwn));
  // A pixel stage without own parameters or textures has no set-0 table.
  EXPECT_EQ(b->GetPass(0)->GetStageParameter(1), nullptr);
  ASSERT_NE(a->GetPass(0)->GetStageParameter(1), nullptr);

  // The layout, named after the stage, from the packed format codes.
  VertexLayout* layout = rm->FindVertexLayoutByName("POLYGON_VERT_LAYOUT");
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(vs->GetVertexLayout(), layout);
  // The cast holds because layouts in this test come from the recording render system, which makes
  // them as GtLayout.
  const GtLayout* recorded = static_cast<const GtLayout*>(layout);
  ASSERT_EQ(recorded->elements.size(), 3u);
  EXPECT_EQ(recorded->elements[1].name, "texcoord");
  EXPECT_EQ(recorded->elements[1].semantic, 3u);
  EXPECT_EQ(recorded->elements[1].stream, 1u);
  EXPECT_EQ(recorded->elements[1].format, VertexInputElement::MakeFormat(2, kVertexComponentFloat, false));
  // The last argument tells a normalised format from a plain one. The colour must arrive as four
  // unsigned bytes mapped to the range 0 to 1.
  EXPECT_EQ(recorded->elements[2].format, VertexInputElement::MakeFormat(4, kVertexComponentUByte, true));
  EXPECT_EQ(recorded->elements[2].stream, 2u);

  // Own block: members packed one after another; the pipeline block holds
  // the block reference with the block's id.
  const ShaderParameter* own = vs->GetParameter(kShaderSetOwn);
  ASSERT_NE(own, nullptr);
  ASSERT_EQ(own->GetMemberCount(), 3u);
  EXPECT_EQ(own->GetMember(1).name, "g_alpha");
  EXPECT_EQ(own->GetMember(1).byte_offset, 64u);
  EXPECT_EQ(own->GetMember(1).declared_offset, 64);
  // 68 rounded up to the vec2's alignment of 8. This is the offset written in the stage's table,
  // carried through unchanged.
  EXPECT_EQ(own->GetMember(2).declared_offset, 72);
  const ShaderParameter* pipeline = vs->GetParameter(kShaderSetPipeline);
  ASSERT_NE(pipeline, nullptr);
  ASSERT_EQ(pipeline->GetMemberCount(), 1u);
  EXPECT_EQ(pipeline->GetMember(0).block_name, "PipelineVPMatrix");
  EXPECT_EQ(pipeline->GetMember(0).name, "_270");
  // The id of the shared block travels in the member's binding, cut down to 32 bits, so the
  // expected value is cut in the same way.
  EXPECT_EQ(pipeline->GetMember(0).binding, static_cast<uint32_t>(renderer_tech::PipelineVPMatrix));

  // Texture tables: own slots numbered in list order, the pipeline's apart.
  PixelShader* ps = rm->FindPixelShader("RENDERER_TEST_MASK_FRAG");
  ASSERT_NE(ps, nullptr);
  const ShaderParameter* ps_own = ps->GetParameter(kShaderSetOwn);
  ASSERT_EQ(ps_own->GetTextureSlotCount(), 2u);
  EXPECT_EQ(ps_own->GetTextureSlots()[1].sampler_name, "g_maskSampler");
  EXPECT_EQ(ps_own->GetTextureSlots()[1].slot, 1u);
  ASSERT_NE(ps->GetParameter(kShaderSetPipeline), nullptr);
  EXPECT_EQ(ps->GetParameter(kShaderSetPipeline)->GetTextureSlotCount(), 1u);
}

// Programs are keyed by technique name and stage pair: two techniques of
// one name over different stages (two libraries' TECH_COLOR) never share a
// program, while a second technique over the same pair and name does.
TEST_F(RendererTechniqueLibraryTest, ProgramsAreKeyedByNameAndStagePair) {
  RtlRenderSystem rs(kRenderSystemGLES3);
  RenderManager* rm = rs.GetRenderManager();
  // Three separate ids, because a second build under a used id would be refused and would never
  // get as far as the program.
  const uint64_t ids[3] = {AllocTechniqueId(), AllocTechniqueId(), AllocTechniqueId()};
  ASSERT_TRUE(BuildRendererTechnique(&rs, 3, ids[0], RtlDesc("TEST_SAME_NAME", &kRtlPolygonVert, &kRtlMaskFrag)));
  ASSERT_TRUE(BuildRendererTechnique(&rs, 3, ids[1], RtlDesc("TEST_SAME_NAME", &kRtlPolygonVert, &kRtlPlainFrag)));
  ASSERT_TRUE(BuildRendererTechnique(&rs, 3, ids[2], RtlDesc("TEST_SAME_NAME", &kRtlPolygonVert, &kRtlMaskFrag)));
  ShaderProgram* p0 = rm->FindTechnique(ids[0])->GetPass(0)->GetProgram();
  ShaderProgram* p1 = rm->FindTechnique(ids[1])->GetPass(0)->GetProgram();
  ShaderProgram* p2 = rm->FindTechnique(ids[2])->GetPass(0)->GetProgram();
  ASSERT_NE(p0, nullptr);
  ASSERT_NE(p1, nullptr);
  EXPECT_NE(p0, p1);
  EXPECT_EQ(p1->GetPixelShader(), rm->FindPixelShader("RENDERER_TEST_PLAIN_FRAG"));
  EXPECT_EQ(p2, p0);
  // Three techniques but two programs: the first and third have the same name, vertex stage and
  // pixel stage, while the second differs in its pixel stage. With a key of the name alone, the
  // second would have received the first one's program and drawn with the wrong pixel stage.
  EXPECT_EQ(rs.programs_created, 2);
}

// A stage that cannot be made is none; the technique is registered anyway,
// the missing stage's link stays empty, the vertex layout stays registered
// and the next technique using the stage tries again.
TEST_F(RendererTechniqueLibraryTest, FailedStagesStillRegisterTheTechnique) {
  struct Case {
    const char* what;
    bool fail_vertex;
    bool fail_pixel;
  };
  const Case cases[] = {{"vertex stage fails", true, false}, {"pixel stage fails", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RtlRenderSystem rs(kRenderSystemGLES3);
    RenderManager* rm = rs.GetRenderManager();
    // The flags make the recording system refuse one kind of stage. They stay set for the whole
    // case, so the second build below meets the same failure.
    rs.fail_vertex = c.fail_vertex;
    rs.fail_pixel = c.fail_pixel;
    const uint64_t id = AllocTechniqueId();
    // The result reports whether the technique was registered, not whether its stages were made.
    // Callers have to look at the pass's program to learn that.
    EXPECT_TRUE(BuildRendererTechnique(&rs, 3, id, RtlDesc("TEST_FAILING", &kRtlPolygonVert, &kRtlMaskFrag)));
    Technique* technique = rm->FindTechnique(id);
    ASSERT_NE(technique, nullptr);
    TechniquePass* pass = technique->GetPass(0);
    // A program needs both stages, so losing either one leaves it empty, and none is created.
    EXPECT_EQ(pass->GetProgram(), nullptr);
    EXPECT_EQ(pass->GetStageParameter(0) == nullptr, c.fail_vertex);
    EXPECT_EQ(pass->GetStageParameter(1) == nullptr, c.fail_pixel);
    // No pixel stage, no own textures: no sampler list.
    EXPECT_EQ(pass->GetSamplerCount(), 0u);
    EXPECT_NE(rm->FindVertexLayoutByName("POLYGON_VERT_LAYOUT"), nullptr);
    EXPECT_EQ(rs.programs_created, 0);

    const size_t vertex_calls = rs.vertex_calls.size();
    const size_t pixel_calls = rs.pixel_calls.size();
    // The stage that failed is not in the registry and is requested again, which adds one call.
    // The other stage is found by name and adds none. The layout was registered during the first
    // attempt, despite the failed stage, and is reused, so the layout count stays at 1.
    EXPECT_TRUE(
        BuildRendererTechnique(&rs, 3, AllocTechniqueId(), RtlDesc("TEST_RETRY", &kRtlPolygonVert, &kRtlMaskFrag)));
    EXPECT_EQ(rs.vertex_calls.size(), vertex_calls + (c.fail_vertex ? 1 : 0));
    EXPECT_EQ(rs.pixel_calls.size(), pixel_calls + (c.fail_pixel ? 1 : 0));
    EXPECT_EQ(rs.layouts_created, 1);
  }
}

TEST_F(RendererTechniqueLibraryTest, SamplersFollowThePixelStagesOwnTextures) {
  RtlRenderSystem rs(kRenderSystemGLES3);
  RenderManager* rm = rs.GetRenderManager();
  struct Case {
    const char* what;
    const GeneratedStageDesc* pixel;
    int32_t preset;
    const SamplerDesc* sampler;
    uint32_t count;
    SamplerState* expected;
  };
  // The length of the list is the number of the pixel stage's own textures, and each entry is the
  // same state. The pipeline texture of kRtlMaskFrag is not counted, so the result is 2 and not 3.
  // A sampler without textures, or textures without a sampler, gives an empty list.
  const Case cases[] = {
      {"preset 3 for two textures", &kRtlMaskFrag, 3, nullptr, 2, rm->GetSamplerStateByIndex(3)},
      {"own descriptor equal to preset 2", &kRtlMaskFrag, -1, &kRtlSamplerLikePreset2, 2,
       rm->GetSamplerStateByIndex(2)},
      {"no own textures", &kRtlPlainFrag, 3, nullptr, 0, nullptr},
      {"textures but no sampler named", &kRtlMaskFrag, -1, nullptr, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RendererTechniqueDesc desc = RtlDesc("TEST_SAMPLERS", &kRtlPolygonVert, c.pixel);
    desc.sampler_preset = c.preset;
    desc.sampler = c.sampler;
    // The cases share one render system and one technique name, so a fresh id is what keeps them
    // apart. Sampler lists belong to the pass, so cases that share a program can still differ in
    // them.
    const uint64_t id = AllocTechniqueId();
    ASSERT_TRUE(BuildRendererTechnique(&rs, 3, id, desc));
    TechniquePass* pass = rm->FindTechnique(id)->GetPass(0);
    ASSERT_EQ(pass->GetSamplerCount(), c.count);
    for (uint32_t i = 0; i < c.count; ++i) EXPECT_EQ(pass->GetSamplerState(i), c.expected);
  }
  // The descriptor equal to preset 2 was resolved to the preset object, so no custom state may
  // have been made.
  EXPECT_EQ(rm->GetCustomSamplerStateCount(), 0u);
}

TEST_F(RendererTechniqueLibraryTest, PassStatesAreThoseTheTechniqueNames) {
  RtlRenderSystem rs(kRenderSystemGLES3);
  RenderManager* rm = rs.GetRenderManager();
  RendererTechniqueDesc presets = RtlDesc("TEST_PRESETS", &kRtlPolygonVert, &kRtlPlainFrag);
  presets.blend_preset = 2;
  presets.depth_stencil_preset = 7;
  presets.rasterizer_preset = 4;
  const uint64_t presets_id = AllocTechniqueId();
  ASSERT_TRUE(BuildRendererTechnique(&rs, 3, presets_id, presets));
  TechniquePass* pass = rm->FindTechnique(presets_id)->GetPass(0);
  EXPECT_EQ(pass->GetBlendState(), rm->GetBlendStateByIndex(2));
  EXPECT_EQ(pass->GetDepthStencilState(), rm->GetDepthStencilStateByIndex(7));
  EXPECT_EQ(pass->GetRasterizerState(), rm->GetRasterizerStateByIndex(4));
  // Reads the state through the pass, to show that the preset reached by number is the one with
  // depth test and depth write on and comparison 2.
  const DepthStencilDesc& depth = pass->GetDepthStencilState()->GetDesc();
  EXPECT_EQ(depth.depth_test, 1u);
  EXPECT_EQ(depth.depth_write, 1u);
  EXPECT_EQ(depth.depth_compare, 2u);
  EXPECT_EQ(pass->GetRasterizerState()->GetDesc().cull_mode, 2u);
  EXPECT_EQ(pass->GetRasterizerState()->GetDesc().front_face, 0u);

  RendererTechniqueDesc own = RtlDesc("TEST_OWN_STATES", &kRtlPolygonVert, &kRtlPlainFrag);
  own.rasterizer = &kRtlOwnRasterizer;
  own.rasterizer_preset = 3;  // the descriptor wins
  const uint64_t own_id = AllocTechniqueId();
  ASSERT_TRUE(BuildRendererTechnique(&rs, 3, own_id, own));
  TechniquePass* own_pass = rm->FindTechnique(own_id)->GetPass(0);
  ASSERT_NE(own_pass->GetRasterizerState(), nullptr);
  // Preset 3 has cull mode 2, so a 0 here can only come from the descriptor.
  EXPECT_EQ(own_pass->GetRasterizerState()->GetDesc().cull_mode, 0u);
  EXPECT_EQ(own_pass->GetRasterizerState()->GetDesc().front_face, 0u);
  // No preset matches the descriptor, so the manager had to make exactly one custom state. A
  // descriptor equal to a preset would have left this at 0, as the sampler test shows.
  EXPECT_EQ(rm->GetCustomRasterizerStateCount(), 1u);
  EXPECT_EQ(own_pass->GetBlendState(), nullptr);
  EXPECT_EQ(own_pass->GetDepthStencilState(), nullptr);
}

const GeneratedTextureSlot kRtlHeatTextures[] = {{"g_heatSampler", 0}, {"g_rampSampler", 1}};
// A vertex stage with two textures of its own, which kRtlPolygonVert lacks. It takes just the
// first row of the shared attribute table, since the count is given apart from the rows.
const GeneratedStageDesc kRtlHeatVert = {"RENDERER_TEST_HEAT_VERT",
                                         "TEST_HEAT_VERT",
                                         28,
                                         kRtlPolygonAttributes,
                                         1,
                                         {kRtlHeatTextures, 2},
                                         {nullptr, 0},
                                         {80, kRtlPolygonOwn, 3},
                                         {0, nullptr, 0},
                                         nullptr,
                                         kRtlText3};

// The feature mask goes into the program (when there is one); a vertex stage
// that samples textures of its own gets its own sampler list.
TEST_F(RendererTechniqueLibraryTest, FeatureMaskAndVertexSamplers) {
  RtlRenderSystem rs(kRenderSystemGLES3);
  RenderManager* rm = rs.GetRenderManager();
  RendererTechniqueDesc desc = RtlDesc("TEST_HEAT", &kRtlHeatVert, &kRtlMaskFrag);
  // The number itself does not matter to the test; it has to come back from the program unchanged.
  desc.pipeline_feature_mask = 0x311CA;
  desc.sampler_preset = 2;
  // Chosen to differ from the pixel sampler preset above, so that swapped lists would be noticed:
  // 3 must appear on the vertex side and 2 on the pixel side.
  desc.vertex_sampler_preset = 3;
  const uint64_t id = AllocTechniqueId();
  ASSERT_TRUE(BuildRendererTechnique(&rs, 3, id, desc));
  TechniquePass* pass = rm->FindTechnique(id)->GetPass(0);
  ASSERT_NE(pass->GetProgram(), nullptr);
  EXPECT_EQ(pass->GetProgram()->GetPipelineFeatureMask(), 0x311CAu);
  ASSERT_EQ(pass->GetVertexSamplerCount(), 2u);
  EXPECT_EQ(pass->GetVertexSamplerState(0), rm->GetSamplerStateByIndex(3));
  EXPECT_EQ(pass->GetVertexSamplerState(1), rm->GetSamplerStateByIndex(3));
  ASSERT_EQ(pass->GetSamplerCount(), 2u);
  EXPECT_EQ(pass->GetSamplerState(0), rm->GetSamplerStateByIndex(2));

  // Without a mask the program keeps 0; vertex stages without own textures
  // get no list.
  const uint64_t plain = AllocTechniqueId();
  RendererTechniqueDesc plain_desc = RtlDesc("TEST_PLAIN", &kRtlPolygonVert, &kRtlPlainFrag);
  // A preset named for a stage without own textures has no effect, which the empty list below
  // confirms.
  plain_desc.vertex_sampler_preset = 3;
  ASSERT_TRUE(BuildRendererTechnique(&rs, 3, plain, plain_desc));
  TechniquePass* plain_pass = rm->FindTechnique(plain)->GetPass(0);
  EXPECT_EQ(plain_pass->GetProgram()->GetPipelineFeatureMask(), 0u);
  EXPECT_EQ(plain_pass->GetVertexSamplerCount(), 0u);
}

// The presets the techniques cite by number hold the states they rely on.
TEST(RendererTechniquePresetTest, CitedPresetsHoldTheirStates) {
  // These are the default tables from which presets are taken by number. Technique data holds just
  // the number, so reordering or editing an entry would silently change how techniques draw; this
  // test pins the entries they cite.
  const RenderStateDefaults& d = GetDefaultRenderStateDesc();
  const BlendDesc& blend = d.blend[2];
  // The lowest bit survives the chain only if it is set in all four write flags, so one comparison
  // covers the four channels.
  EXPECT_EQ(blend.write_red & blend.write_green & blend.write_blue & blend.write_alpha & 1, 1);
  EXPECT_NE(blend.enable, 0u);
  EXPECT_EQ(blend.color_op, 0u);
  EXPECT_EQ(blend.color_src, 4u);
  EXPECT_EQ(blend.color_dst, 5u);
  EXPECT_EQ(blend.alpha_op, 0u);
  EXPECT_EQ(blend.alpha_src, 4u);
  EXPECT_EQ(blend.alpha_dst, 5u);

  const DepthStencilDesc& depth = d.depth_stencil[7];
  EXPECT_NE(depth.depth_test, 0u);
  EXPECT_NE(depth.depth_write, 0u);
  EXPECT_EQ(depth.depth_compare, 2u);
  // Stencil must be off on both faces, with the full 16-bit masks in place.
  for (const StencilFaceDesc* face : {&depth.front, &depth.back}) {
    EXPECT_EQ(face->enable, 0u);
    EXPECT_EQ(face->compare, 7u);
    EXPECT_EQ(face->read_mask, 0xFFFFu);
    EXPECT_EQ(face->write_mask, 0xFFFFu);
  }

  struct RasterCase {
    uint32_t preset;
    uint16_t front_face;
  };
  // The two presets agree in culling and in having no depth bias, and differ in the front face.
  // Picking the wrong one would therefore cull the opposite side of a mesh.
  for (const RasterCase& c : {RasterCase{3, 1}, RasterCase{4, 0}}) {
    const RasterizerDesc& r = d.rasterizer[c.preset];
    EXPECT_EQ(r.cull_mode, 2u) << c.preset;
    // Compared as zero or not zero, so any nonzero value counts as the same winding.
    EXPECT_EQ(r.front_face != 0, c.front_face != 0) << c.preset;
    EXPECT_EQ(r.depth_bias_factor, 0) << c.preset;
    EXPECT_EQ(r.depth_bias_units, 0) << c.preset;
  }

  struct SamplerCase {
    uint32_t preset, filter, wrap_s, wrap_t;
  };
  // Wrap 3 clamps to the edge, 1 repeats.
  const SamplerCase samplers[] = {{2, 7, 3, 3}, {3, 7, 1, 1}, {7, 11, 3, 3}};
  // A row reads preset, filter, wrap s, wrap t: {7, 11, 3, 3} says that preset 7 uses filter 11
  // and clamps in both directions.
  for (const SamplerCase& c : samplers) {
    const SamplerDesc& s = d.sampler[c.preset];
    EXPECT_EQ(s.filter, c.filter) << c.preset;
    EXPECT_EQ(s.wrap_s, c.wrap_s) << c.preset;
    EXPECT_EQ(s.wrap_t, c.wrap_t) << c.preset;
    // Any wrap other than 2 and 3 repeats.
    EXPECT_TRUE(s.wrap_r != 2 && s.wrap_r != 3) << c.preset;
    EXPECT_EQ(s.max_anisotropy, 1u) << c.preset;
    EXPECT_TRUE(s.compare == 0 || s.compare >= 7) << c.preset;  // no depth comparison
  }
}

TEST_F(RendererTechniqueLibraryTest, AnIdRegisteredTwiceKeepsTheFirstTechnique) {
  RtlRenderSystem rs(kRenderSystemGLES3);
  RenderManager* rm = rs.GetRenderManager();
  const uint64_t id = AllocTechniqueId();
  ASSERT_TRUE(BuildRendererTechnique(&rs, 3, id, RtlDesc("TEST_FIRST", &kRtlPolygonVert, &kRtlPlainFrag)));
  Technique* first = rm->FindTechnique(id);
  // The id is taken, so the build reports false, and the pass name below still shows the first
  // description. A caller must not take false to mean that no technique exists under the id.
  EXPECT_FALSE(BuildRendererTechnique(&rs, 3, id, RtlDesc("TEST_SECOND", &kRtlPolygonVert, &kRtlMaskFrag)));
  EXPECT_EQ(rm->FindTechnique(id), first);
  EXPECT_EQ(first->GetPass(0)->GetName(), "PassTEST_FIRST");
  // Without a render system there is no manager to register with, so the build ends with false.
  EXPECT_FALSE(BuildRendererTechnique(nullptr, 3, id, RtlDesc("TEST_NONE", &kRtlPolygonVert, &kRtlPlainFrag)));
}

TEST(RendererTechniqueStd140Test, OffsetsAndSizesFollowTheRules) {
  const uint64_t block_id = 7;
  // A lit stage's own block.
  const GeneratedParamMember lit[] = {
      {kShaderParamMat4, "", "world_transform", 1, 0, nullptr, 0},
      {kShaderParamFloat, "", "radiance_ambient_contribution", 1, 64, nullptr, 0},
      {kShaderParamVec4, "", "shadow_color", 1, 80, nullptr, 0},
      {kShaderParamMat4, "", "ominiLightData", 4, 96, nullptr, 0},
      {kShaderParamInt, "", "omni_light_indices", 4, 352, nullptr, 0},
      {kShaderParamInt, "", "omni_light_count", 1, 416, nullptr, 0},
      {kShaderParamVec4, "", "plane_reflection_config", 1, 432, nullptr, 0},
      {kShaderParamVec2, "", "reflection_general_param", 1, 448, nullptr, 0},
      {kShaderParamInt, "", "fade_away_color_enable", 1, 456, nullptr, 0},
      {kShaderParamVec4, "", "fade_away_color", 1, 464, nullptr, 0},
      {kShaderParamFloat, "", "useEmissiveForBloom", 1, 480, nullptr, 0},
  };
  const GeneratedParamMember refs[] = {
      {kGeneratedBlockReference, "PipelineVPMatrix", "_270", 1, 0, &block_id, 0},
      {kGeneratedBlockReference, "PipelineViewport", "_283", 1, 0, &block_id, 0},
  };
  // The vec3 ends at byte 12 and the float fits right behind it. Elements of the float array take
  // 16 bytes apiece, so the array runs from 16 to 64, and the vec2 there ends the block at 72.
  const GeneratedParamMember vec3_float[] = {
      {kShaderParamVec3, "", "a", 1, 0, nullptr, 0},
      {kShaderParamFloat, "", "b", 1, 12, nullptr, 0},
      {kShaderParamFloat, "", "c", 3, 16, nullptr, 0},
      {kShaderParamVec2, "", "d", 1, 64, nullptr, 0},
  };
  // A vec4 must start at a multiple of 16, so offset 4 is wrong and member 1 is reported. The size
  // of 20 used below is 4 + 16, consistent with the wrong offset, so the fault lies in the
  // alignment alone.
  const GeneratedParamMember misplaced[] = {
      {kShaderParamFloat, "", "a", 1, 0, nullptr, 0},
      {kShaderParamVec4, "", "b", 1, 4, nullptr, 0},
  };
  struct Case {
    const char* what;
    GeneratedParamBlockDesc block;
    bool ok;
    uint32_t bad;
  };
  // In the lit block the four matrices run from 96 to 352, the four ints take 16 bytes each up to
  // 416, and the last float ends at 484. The size is the end of the last member and is not rounded
  // up to 16: 496 fails with index 11, the member count, as no single member is at fault.
  const Case cases[] = {
      {"lit block", {484, lit, 11}, true, 0},
      {"lit block rounded up", {496, lit, 11}, false, 11},
      {"block references only", {0, refs, 2}, true, 0},
      {"vec3 then float, float array", {72, vec3_float, 4}, true, 0},
      {"vec4 not aligned", {20, misplaced, 2}, false, 1},
      {"empty block", {0, nullptr, 0}, true, 0},
  };
  for (const Case& c : cases) {
    // A start value that no case expects, so an index left unwritten on failure would be noticed.
    // After success the index is not examined.
    uint32_t bad = 99;
    EXPECT_EQ(CheckStd140Block(c.block, &bad), c.ok) << c.what;
    if (!c.ok) {
      EXPECT_EQ(bad, c.bad) << c.what;
    }
  }
}

// A declared block is laid out by the same rules the check holds blocks
// to: each case gives the offsets and the block size the layout must come
// to, and the laid-out block must pass the check.
TEST(RendererTechniqueStd140Test, DeclaredBlocksAreLaidOutByTheRules) {
  // Static, because the constant tables below store its address, and the address of an ordinary
  // local variable is not a constant expression.
  static const uint64_t block_id = 7;
  // The first float ends at 4, the vec2 moves up to 8 and ends at 16, and the last float ends the
  // block at 20.
  static constexpr auto packed = LayOutStd140({UniformFloat("a"), UniformVec2("b"), UniformFloat("c")});
  // A vec3 is aligned to 16 but takes 12 bytes, so the float goes into bytes 12 to 15. The second
  // vec3 starts at 16 and ends the block at 28.
  static constexpr auto vec3_tail = LayOutStd140({UniformVec3("a"), UniformFloat("b"), UniformVec3("c")});
  // The array begins at the next multiple of 16 and its three elements take 48 bytes, so the vec2
  // lands on 64 and the block ends at 72.
  static constexpr auto arrays = LayOutStd140({UniformFloat("a"), UniformFloat("b", 3), UniformVec2("c")});
  // A mat3 takes three columns of 16 bytes, from 16 to 64, and the mat4 goes from 64 to 128. The
  // int ends at 132, so the int4 array moves to 144, and its two elements end at 176.
  static constexpr auto matrices =
      LayOutStd140({UniformFloat("a"), UniformMat3("m"), UniformMat4("n"), UniformInt("i"), UniformInt4("j", 2)});
  // References between plain members must not move them: the vec4 still starts at 0 and the float
  // follows at 16. The references themselves get offset 0 wherever they stand.
  static constexpr auto refs = LayOutStd140({UniformBlockRef("PipelineVPMatrix", &block_id), UniformVec4("a"),
                                             UniformBlockRef("PipelineViewport", &block_id), UniformFloat("b")});
  struct Case {
    const char* what;
    GeneratedParamBlockDesc block;
    std::vector<int32_t> offsets;
    uint32_t size;
  };
  // The laid-out tables convert to block descriptions that point to their members, which are
  // static and so stay valid. First(n) gives a description of the leading members with its own
  // size: the first two array members end at 64, and a lone reference has size 0.
  const Case cases[] = {
      {"scalars and vec2 pack", packed, {0, 8, 16}, 20},
      {"a float fills a vec3's tail", vec3_tail, {0, 12, 16}, 28},
      {"array elements take 16 bytes", arrays, {0, 16, 64}, 72},
      {"matrices by columns, int4 array", matrices, {0, 16, 64, 128, 144}, 176},
      {"block references take nothing", refs, {0, 0, 0, 16}, 20},
      {"first two of the array case", arrays.First(2), {0, 16}, 64},
      {"first member only", refs.First(1), {0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Must stop the test on a mismatch, because the loop below indexes the expected offsets by the
    // block's member count.
    ASSERT_EQ(c.block.count, c.offsets.size());
    EXPECT_EQ(c.block.size, c.size);
    for (uint32_t i = 0; i < c.block.count; ++i) EXPECT_EQ(c.block.members[i].offset, c.offsets[i]) << i;
    uint32_t bad = 99;
    EXPECT_TRUE(CheckStd140Block(c.block, &bad)) << "member " << bad;
  }

  // Names, types, array lengths and block references come through as given.
  EXPECT_STREQ(arrays.members[1].name, "b");
  EXPECT_EQ(arrays.members[1].type, static_cast<uint32_t>(kShaderParamFloat));
  EXPECT_EQ(arrays.members[1].count, 3);
  EXPECT_EQ(refs.members[2].type, kGeneratedBlockReference);
  EXPECT_STREQ(refs.members[2].block_name, "PipelineViewport");
  EXPECT_STREQ(refs.members[2].name, "");
  EXPECT_EQ(refs.members[2].block_id, &block_id);
  EXPECT_STREQ(refs.members[3].block_name, "");
  EXPECT_EQ(refs.members[3].block_id, nullptr);
}

// Declared attributes take their row's index as location, and the format
// and usage of their row, exactly as the packed attribute records do.
TEST(RendererTechniqueStd140Test, DeclaredAttributesTakeLocationsInOrder) {
  // The rows carry no location; their place in the list supplies it. Position gets 0, color 1,
  // texcoord 2 and d 3, so moving a row changes the locations of the rows after it.
  static constexpr auto table = AttributesInOrder(
      {kPositionRow, AttributeUByte4Norm("color", kAttributeUsageColor), kTexcoordRow, AttributeFloat("d")});
  const VertexAttributeDesc expected[] = {
      PositionAttribute(0),
      RendererAttribute("color", 4, RendererFormatAt(kRendererFormatUByte4Norm, 1)),
      TexcoordAttribute(2),
      RendererAttribute("d", -1, RendererFormatAt(kRendererFormatFloat, 3)),
  };
  // The list is a view of the static table and not a copy, which the comparison of row pointers at
  // the end relies on.
  const AttributeList all = table;
  ASSERT_EQ(all.count, 4u);
  EXPECT_EQ(RecordCount(table), 4u);
  for (uint32_t i = 0; i < all.count; ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_STREQ(all.rows[i].name, expected[i].name);
    EXPECT_EQ(all.rows[i].usage, expected[i].usage);
    EXPECT_EQ(all.rows[i].components, expected[i].components);
    EXPECT_EQ(all.rows[i].component_type, expected[i].component_type);
    EXPECT_EQ(all.rows[i].input_size, expected[i].input_size);
    EXPECT_EQ(all.rows[i].location, i);
    EXPECT_EQ(all.rows[i].offset, 0u);
  }
  const AttributeList first = table.First(2);
  // Taking the first rows shortens the count and keeps the same row pointer, so stages can share
  // one table.
  EXPECT_EQ(first.rows, all.rows);
  EXPECT_EQ(first.count, 2u);
}

// --- shared uniform blocks --------------------------------------------------------------------------

TEST_F(RendererTechniqueLibraryTest, EachSharedBlockIsCreatedOnceWithItsLayout) {
  RtlRenderSystem rs(kRenderSystemGLES3);
  RenderManager* rm = rs.GetRenderManager();
  RtlSkeleton* skeleton = new RtlSkeleton();
  // Adopted first, so the skeleton library is the one that meets the block requests, and its
  // counter is the one to watch.
  Adopt(&rs, skeleton);
  Adopt(&rs, CreateRendererTechniqueLibrary());
  std::set<ParameterBlock*> buffers;
  for (int32_t i = 0; i < kUniformBlockCount; ++i) {
    const PipelineUniformBlock block = static_cast<PipelineUniformBlock>(i);
    SCOPED_TRACE(GetPipelineUniformBlockName(block));
    const uint64_t id = GetPipelineUniformBlockId(block);
    ParameterBlock* buffer = rm->FindUniformBlock(id);
    ASSERT_NE(buffer, nullptr);
    // insert reports false for a pointer already in the set, so two blocks that share a buffer
    // fail here.
    EXPECT_TRUE(buffers.insert(buffer).second);
    EXPECT_EQ(buffer->GetName(), GetPipelineUniformBlockName(block));
    EXPECT_EQ(buffer->GetDesc().id, id);
    // Taken after the first lookup. The second one must find the buffer in the registry without
    // asking the library again.
    const int calls = skeleton->block_calls;
    EXPECT_EQ(rm->FindUniformBlock(id), buffer);
    EXPECT_EQ(skeleton->block_calls, calls);
  }
  EXPECT_EQ(rs.blocks_created, kUniformBlockCount);
  EXPECT_EQ(skeleton->block_calls, kUniformBlockCount);  // the first library answers each
  // Two bone palettes whose only members share a name are two buffers.
  EXPECT_NE(rm->FindUniformBlock(renderer_tech::m_BoneMatrixBlock),
            rm->FindUniformBlock(renderer_tech::m_g_boneMatrixBlock));
  // The pipeline's shadow block, an unknown id, the invalid id: nothing.
  for (uint64_t id : {builtin::PIPELINE_DIRECT_LIGHT_SHADOW, static_cast<uint64_t>(AllocTechniqueId()),
                      UniformBlockDesc::kInvalidId}) {
    EXPECT_EQ(rm->FindUniformBlock(id), nullptr);
  }
  // The refused ids must not have created a buffer on the way to returning nothing.
  EXPECT_EQ(rs.blocks_created, kUniformBlockCount);
}

TEST(PipelineUniformBlockLayoutTest, LayoutsMatchTheBlockTables) {
  struct Member {
    int32_t type, offset, count;
  };
  struct Case {
    PipelineUniformBlock block;
    const char* name;
    uint32_t size;
    std::vector<Member> members;
  };
  // Sizes end with the last member and are not rounded: PipelineEnvParam has four vec4 and two
  // floats, 64 + 8 = 72. Array elements take at least 16 bytes: nine floats in PipelineSHParams
  // fill 144, and the matrix behind them brings it to 208. A palette of 250 matrices is 250 * 64 =
  // 16000 bytes, and 1000 vec4 give the same size.
  const Case cases[] = {
      {kUniformBlockPipelineVPMatrix,
       "PipelineVPMatrix",
       256,
       {{kShaderParamMat4, 0, 1}, {kShaderParamMat4, 64, 1}, {kShaderParamMat4, 128, 1}, {kShaderParamMat4, 192, 1}}},
      {kUniformBlockPipelineViewport,
       "PipelineViewport",
       24,
       {{kShaderParamVec2, 0, 1}, {kShaderParamVec2, 8, 1}, {kShaderParamFloat, 16, 1}, {kShaderParamFloat, 20, 1}}},
      {kUniformBlockPipelineDepthMapParam,
       "PipelineDepthMapParam",
       16,
       {{kShaderParamFloat, 0, 1}, {kShaderParamFloat, 4, 1}, {kShaderParamFloat, 8, 1}, {kShaderParamFloat, 12, 1}}},
      {kUniformBlockPipelineEnvParam,
       "PipelineEnvParam",
       72,
       {{kShaderParamVec4, 0, 1},
        {kShaderParamVec4, 16, 1},
        {kShaderParamVec4, 32, 1},
        {kShaderParamVec4, 48, 1},
        {kShaderParamFloat, 64, 1},
        {kShaderParamFloat, 68, 1}}},
      {kUniformBlockPipelineDirectLight,
       "PipelineDirectLight",
       64,
       {{kShaderParamVec4, 0, 1}, {kShaderParamVec4, 16, 1}, {kShaderParamVec4, 32, 1}, {kShaderParamVec4, 48, 1}}},
      {kUniformBlockPipelineIBL,
       "PipelineIBL",
       72,
       {{kShaderParamMat4, 0, 1}, {kShaderParamFloat, 64, 1}, {kShaderParamInt, 68, 1}}},
      {kUniformBlockPipelineSHParams, "PipelineSHParams", 208, {{kShaderParamFloat, 0, 9}, {kShaderParamMat4, 144, 1}}},
      {kUniformBlockPipelineThreeChannelSHParams, "PipelineThreeChannelSHParams", 144, {{kShaderParamVec3, 0, 9}}},
      {kUniformBlockPipelineColorAdjustment,
       "PipelineColorAdjustment",
       12,
       {{kShaderParamFloat, 0, 1}, {kShaderParamFloat, 4, 1}, {kShaderParamInt, 8, 1}}},
      {kUniformBlockToonBoneMatrix, "BoneMatrixBlock", 16000, {{kShaderParamMat4, 0, 250}}},
      {kUniformBlockPbrBoneMatrix, "m_BoneMatrixBlock", 16000, {{kShaderParamMat4, 0, 250}}},
      {kUniformBlockUnlitBoneMatrix, "m_g_boneMatrixBlock", 16000, {{kShaderParamMat4, 0, 250}}},
      {kUniformBlockColorPalette, "ColorPaletteBlock", 256, {{kShaderParamVec4, 0, 16}}},
      {kUniformBlockTileOrigin, "TileOriginBlock", 16000, {{kShaderParamVec4, 0, 1000}}},
  };
  // Keeps the table complete: a block added to the enumeration without a row here stops the test.
  ASSERT_EQ(sizeof(cases) / sizeof(cases[0]), static_cast<size_t>(kUniformBlockCount));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(GetPipelineUniformBlockName(c.block), c.name);
    UniformBlockDesc layout;
    ASSERT_TRUE(MakePipelineUniformBlockLayout(c.block, &layout));
    EXPECT_EQ(layout.id, GetPipelineUniformBlockId(c.block));
    EXPECT_EQ(layout.size, c.size);
    // Stops on a different member count before the loop indexes both lists.
    ASSERT_EQ(layout.members.size(), c.members.size());
    for (size_t i = 0; i < c.members.size(); ++i) {
      EXPECT_EQ(layout.members[i].type, c.members[i].type) << i;
      EXPECT_EQ(layout.members[i].offset, c.members[i].offset) << i;
      EXPECT_EQ(layout.members[i].count, c.members[i].count) << i;
    }
  }
  UniformBlockDesc none;
  // The count is one past the last block. It must be refused and must have no name, so callers can
  // use it to mean no block.
  EXPECT_FALSE(MakePipelineUniformBlockLayout(kUniformBlockCount, &none));
  EXPECT_EQ(GetPipelineUniformBlockName(kUniformBlockCount), nullptr);
}

}  // namespace
}  // namespace vitrel

namespace vitrel {
namespace {

// Uniform vectors (vec4 rows) a plain uniform of a GLSL ES 1.00 stage takes at
// most: a matrix takes a row per column, everything else one row per element.
int32_t UniformRows(const GeneratedParamMember& m) {
  // Textures and buffers are left out of the sum, as they take no uniform vector here.
  if (m.type == kShaderParamTexture || m.type == kShaderParamBuffer) return 0;
  // No packing of small members is assumed: a single float counts as a whole row. The sum is
  // therefore an upper estimate, which suits a check against a limit.
  const int32_t per = m.type == kShaderParamMat4 ? 4 : m.type == kShaderParamMat3 ? 3 : 1;
  // A count of zero or less is taken as one element. An array multiplies the rows of its element:
  // 33 mat4 give 33 * 4 = 132.
  return per * (m.count > 0 ? m.count : 1);
}

// Adds the own and the pipeline parameters, because both draw on the same limit. For kRtlHeatVert
// this gives 4 for the matrix and 1 each for the float and the vec2, 6 in all.
int32_t StageUniformRows(const GeneratedStageDesc& stage) {
  int32_t rows = 0;
  for (const GeneratedParamBlockDesc* block : {&stage.params, &stage.pipeline_params}) {
    for (uint32_t i = 0; i < block->count; ++i) rows += UniformRows(block->members[i]);
  }
  return rows;
}

// Every technique with GLSL ES 1.00 texts keeps its vertex stage within the
// uniform vectors every ES 2.0 device has (GL_MAX_VERTEX_UNIFORM_VECTORS is
// at least 128 there; Mesa offers far more, so a link test cannot see it).
TEST(RendererLibraryLimitsTest, Level2VertexStagesFitTheUniformsEveryEs2DeviceHas) {
  constexpr int32_t kEs2MinVertexUniformVectors = 128;
  // Known to need more: the colour batches' 64-entry colour, far-fade colour
  // and switch tables (192 vectors and more); they wait for a change of their
  // own. The 33-matrix plain palettes take 132 vectors by themselves: the
  // skeletal animation's 137 with the projection and the push, the
  // self-contained glTF model's 141 with its camera and model matrices. On a
  // device at the minimum their level-2 programs do not link and they draw
  // no skinned model at level 2. The test fails when any of them fits, so
  // the list stays true.
  const std::set<std::string> kOverEs2Minimum = {"TECH_COLOR_BATCH", "TECH_COLOR_POLYGON_BATCH_PASSLIGHTPS",
                                                 "TECH_SKELETON_ANIM", "TECH_SKELETON_ANIM_BORDER",
                                                 "TECH_SKELETON_ANIM_PBR"};
  for (TechniqueLibraryKind kind : {kTechniqueLibraryRenderer, kTechniqueLibrarySkeletonPbr}) {
    uint32_t count = 0;
    const RendererTechniqueRoute* routes = GetTechniqueRoutes(kind, &count);
    for (uint32_t i = 0; i < count; ++i) {
      // Entries without an id or a vertex stage have nothing to measure. The tests stand in this
      // order because the line below reads through the stage pointer.
      if (routes[i].id == nullptr || routes[i].desc->vertex_stage == nullptr) continue;
      const GeneratedStageDesc& vertex = *routes[i].desc->vertex_stage;
      // Without an ES 2 text the stage is never built at that level, so the limit does not concern
      // it.
      if (vertex.text_level2 == nullptr) continue;
      const bool known = kOverEs2Minimum.count(routes[i].desc->name) != 0;
      // Works in both directions: a technique not on the list must stay within 128, and one on the
      // list must exceed it. Exactly 128 still fits. Whoever brings a listed technique under the
      // limit has to take its name off the list, and enlarging another one past 128 fails here by
      // name.
      EXPECT_EQ(StageUniformRows(vertex) > kEs2MinVertexUniformVectors, known) << routes[i].desc->name;
    }
  }
}

}  // namespace
}  // namespace vitrel
