// The generated technique pattern against a recording render system: what
// the build steps hand to the render system and the render manager, in
// which order, and what a failed or repeated build leaves behind.
#include "render/shading/generated_technique.h"

#include <string.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "render/shading/tests/recording_render_system.h"
#include "render/system/render_manager.h"
#include "render/system/shader.h"
#include "render/system/tests/render_system_stub.h"

namespace vitrel {
namespace {

using technique_test::GtLayout;
using technique_test::GtRenderSystem;

// --- descriptors ------------------------------------------------------------------------------

class GtBoundObject : public RecycleObject {
 public:
  // The tests compare this object by address alone, so there is nothing to give back here.
  void Destroy() override {}
};

// Ids are drawn at run time during static initialisation, so the descriptors and the library table
// hold their addresses, and the values are read when a technique is looked up or built.
const uint64_t kGtBlockId = AllocTechniqueId();
const uint64_t kGtIdA = AllocTechniqueId();
const uint64_t kGtIdB = AllocTechniqueId();
// Has a table row whose descriptor is null, unlike kGtIdUnknown, which has no row at all. Both
// have to end in a null technique.
const uint64_t kGtIdNoData = AllocTechniqueId();
const uint64_t kGtIdUnknown = AllocTechniqueId();

// The values are chosen so that mixed-up columns show. "uv" has semantic 3 but location 2, so a
// stream taken from the semantic would be wrong. The 0x14 of "color" is 4 components plus the 0x10
// mark for normalized, and its semantic of -1 comes back as 0xFFFFFFFF.
const VertexAttributeDesc kGtAttributes[] = {
    {"position", 0, 3, kVertexComponentFloat, kAttribInputVec3, 0, 0},
    {"color", -1, 0x14, kVertexComponentUByte, kAttribInputVec4, 1, 0},
    {"uv", 3, 2, kVertexComponentFloat, kAttribInputVec2, 2, 0},
};
// The matrix fills bytes 0 to 63, so g_scale sits at 64 and the table size given in kGtVert is 64
// + 4 = 68.
const GeneratedParamMember kGtVertMembers[] = {
    {kShaderParamMat4, "", "g_mvp", 1, 0, nullptr, 0},
    {kShaderParamFloat, "", "g_scale", 1, 64, nullptr, 0},
};
// The block reference takes no bytes of the table: it shares offset 0 with g_color and points to
// an id instead. g_color covers 0 to 15 and the four g_weights vectors 16 to 79, which gives the
// size of 80 in kGtFragA.
const GeneratedParamMember kGtFragMembers[] = {
    {kGeneratedBlockReference, "PipelineTestBlock", "_12", 1, 0, &kGtBlockId, 0},
    {kShaderParamVec4, "", "g_color", 1, 0, nullptr, 0},
    {kShaderParamVec4, "", "g_weights", 4, 16, nullptr, 0},
};
const GeneratedTextureSlot kGtFragSlots[] = {{"g_tex0", 0}, {"g_tex1", 1}};
// Slot 0 is used here and in kGtFragSlots without a clash, because the two lists end up in
// separate parameter tables.
const GeneratedTextureSlot kGtFragPipelineSlots[] = {{"g_depth", 0}};

// Shared by both techniques, which is what lets the tests see a stage being reused. The first name
// is the registry key of the shader, the second the base of the layout name, and 17 comes back
// from GetAttribute. The two texts differ, so a recorded call shows which level was picked.
const GeneratedStageDesc kGtVert = {"GT_SHARED_VERT",
                                    "SHARED_VERT",
                                    17,
                                    kGtAttributes,
                                    3,
                                    {nullptr, 0},
                                    {nullptr, 0},
                                    {68, kGtVertMembers, 2},
                                    {0, nullptr, 0},
                                    "\n#define RENDER_SYSTEM_es2\nvert2",
                                    "#version 300 es\nvert3"};
// The level-2 text is null on purpose: a stage without a text for the requested level has to yield
// an empty text, not a null pointer.
const GeneratedStageDesc kGtFragA = {"GT_A_FRAG",
                                     "A_FRAG",
                                     18,
                                     nullptr,
                                     0,
                                     {kGtFragSlots, 2},
                                     {kGtFragPipelineSlots, 1},
                                     {80, kGtFragMembers, 3},
                                     {0, nullptr, 0},
                                     nullptr,
                                     "#version 300 es\nfragA"};
// Nothing to attach: no slots, no members.
const GeneratedStageDesc kGtFragB = {"GT_B_FRAG",
                                     "B_FRAG",
                                     18,
                                     nullptr,
                                     0,
                                     {nullptr, 0},
                                     {nullptr, 0},
                                     {0, nullptr, 0},
                                     {0, nullptr, 0},
                                     "fragB2",
                                     "#version 300 es\nfragB"};

// The blend state built from this has to report 4 as color_src and 5 as alpha_dst.
const SimpleBlendDesc kGtAlphaBlend = {1, 0, 4, 5, 1, 1, 1, 1};
// Sampler and rasterizer both use preset 3. The blend state comes from the explicit description,
// with the preset index at -1.
const GeneratedTechniqueDesc kGtTechA = {"GT_TECH_A", &kGtVert, &kGtFragA, nullptr, 3, 3, nullptr, &kGtAlphaBlend, -1};
// The opposite choices of kGtTechA: -1 leaves the rasterizer state null, and blending comes from
// preset 2 because there is no description. Sampler preset 3 has no effect here, since kGtFragB
// has no texture slots.
const GeneratedTechniqueDesc kGtTechB = {"GT_TECH_B", &kGtVert, &kGtFragB, nullptr, 3, -1, nullptr, nullptr, 2};

// The smallest library that can answer requests: it supplies the table, and the base class does
// the lookup, the initialisation and the building.
class GtLibrary : public GeneratedTechniqueLibrary {
 protected:
  const GeneratedTechniqueEntry* GetTechniqueTable(uint32_t* count) const override {
    // Static, because the caller gets a pointer to the rows and reads them after this call has
    // returned. The count set below has to follow the number of rows.
    static const GeneratedTechniqueEntry kTable[] = {
        {&kGtIdA, &kGtTechA}, {&kGtIdB, &kGtTechB}, {&kGtIdNoData, nullptr}};
    *count = 3;
    return kTable;
  }
};

class GeneratedTechniqueTest : public ::testing::Test {
 protected:
  // Starts over with a fresh render system, manager and library, so the recorded calls and
  // counters begin at zero. It may be called again within a test to change the version; pointers
  // taken from the earlier system must not be used after that.
  void Make(RenderSystemVersion level) {
    rs_ = SmartPtr<GtRenderSystem>::Adopt(new GtRenderSystem(level));
    rm_ = rs_->GetRenderManager();
    GtLibrary* library = new GtLibrary();
    ASSERT_TRUE(rm_->AddTechniqueLibrary(library));
    // Adding the library gave the manager a reference of its own, so the test drops the one from
    // new and keeps no pointer.
    library->Release();
  }
  // Version 3 is the default, which is why most tests expect the text_level3 strings.
  void SetUp() override { Make(kRenderSystemGLES3); }

  SmartPtr<GtRenderSystem> rs_;
  // Borrowed from rs_ and valid only as long as that render system lives; Make sets both together.
  RenderManager* rm_ = nullptr;
};

// --- tests ---------------------------------------------------------------------------------------

TEST(TechniqueKeyTest, SelectorAndKindReplaceOnlyTheirBits) {
  // Read from the top, the kind is 0xF (bits 40 to 43), the pass selector 0x12 (bits 32 to 39) and
  // the number 0x34567890 (the low 32 bits).
  const uint64_t base = 0x00000F1234567890ull;  // a group id of kind 0xF
  const uint64_t plain = 0x0000000000ABCDEFull;
  EXPECT_EQ(TechniqueKey::SetLightingKind(plain, 4ull << 40), 0x0000040000ABCDEFull);
  // The kind goes from F to 8 while the selector 0x12 and the number stay.
  EXPECT_EQ(TechniqueKey::SetLightingKind(base, 8ull << 40), 0x0000081234567890ull);
  // A kind of zero clears the field; it does not mean "leave as it is".
  EXPECT_EQ(TechniqueKey::SetLightingKind(base, 0), 0x0000001234567890ull);
  // The selector goes from 0x12 to 0x08. Had the new bits been or-ed in, the result would be 0x1A.
  EXPECT_EQ(TechniqueKey::SetPassSelector(base, PASSLIGHTPS << 32), 0x00000F0834567890ull);
  // A selector never leaks into the kind or the number, and replaces the old one.
  const uint64_t group = TechniqueKey::SetLightingKind(plain, 4ull << 40);
  for (uint64_t pass : {PASSPREZ, PASSSHADOW, PASSLIGHTVS, PASSLIGHTPS, uint64_t{16}, uint64_t{64}}) {
    // The selector is first filled with 0xFF, so any old bit that survives the second call shows
    // up in the comparison below.
    const uint64_t variant =
        TechniqueKey::SetPassSelector(TechniqueKey::SetPassSelector(group, 0xFFull << 32), pass << 32);
    EXPECT_EQ(TechniqueKey::PassSelector(variant), pass);
    EXPECT_EQ(TechniqueKey::LightingKind(variant), 4u);
    EXPECT_EQ(variant & 0xFFFFFFFFull, plain);
    EXPECT_TRUE(TechniqueKey::TestBits(variant, pass << 32));
    // The mask holds the selector bits that are not part of the pass. For pass 8 that is 0xFF ^
    // 0x08 = 0xF7, and none of these may be set.
    EXPECT_FALSE(TechniqueKey::TestBits(variant, (pass << 32) ^ (0xFFull << 32)));
  }
  // Marks given outside their field are cut to it.
  EXPECT_EQ(TechniqueKey::SetLightingKind(plain, ~0ull), plain | 0x00000F0000000000ull);
  EXPECT_EQ(TechniqueKey::SetPassSelector(plain, ~0ull), plain | 0x000000FF00000000ull);
}

// Levels 2 and 3 are the ones with texts. Any other level in the table, and a level whose text is
// null, gives the empty text with kind kShaderCodeNone.
TEST(GeneratedStageTextTest, TextFollowsTheLanguageLevel) {
  struct Case {
    const GeneratedStageDesc* stage;
    int32_t level;
    const char* text;  // expected, "" for the empty text
    int32_t kind;
  };
  const Case cases[] = {
      {&kGtVert, 2, kGtVert.text_level2, kShaderCodeSource},
      {&kGtVert, 3, kGtVert.text_level3, kShaderCodeSource},
      {&kGtVert, 0, "", kShaderCodeNone},
      {&kGtVert, 1, "", kShaderCodeNone},
      {&kGtVert, 4, "", kShaderCodeNone},
      {&kGtFragA, 2, "", kShaderCodeNone},  // no level-2 text
      {&kGtFragA, 3, kGtFragA.text_level3, kShaderCodeSource},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.stage->name) + " level " + std::to_string(c.level));
    const GeneratedStageText t = SelectStageText(*c.stage, c.level);
    // EXPECT_STREQ tells a null pointer from "", so this also requires a real empty string where
    // there is no text.
    EXPECT_STREQ(t.text, c.text);
    EXPECT_EQ(t.length, strlen(c.text));
    EXPECT_EQ(t.kind, c.kind);
  }
}

// Follows one request from the id to the finished pass. FindTechnique does the building on first
// use, so everything checked below is the result of that single call.
TEST_F(GeneratedTechniqueTest, BuildsTechniqueFromItsDescriptors) {
  Technique* t = rm_->FindTechnique(kGtIdA);
  ASSERT_NE(t, nullptr);
  // The manager finds the technique by its 64-bit key; the object itself does not carry that key
  // and reports -1.
  EXPECT_EQ(t->GetId(), -1);
  ASSERT_EQ(t->GetPassCount(), 1u);
  TechniquePass* pass = t->GetPass(0);
  EXPECT_EQ(pass->GetName(), "PassGT_TECH_A");

  // Stages: created once each with the level-3 text, tagged, named, registered.
  ASSERT_EQ(rs_->vertex_calls.size(), 1u);
  // The stage is created under its full name, which is also the key used by the Find calls below.
  EXPECT_EQ(rs_->vertex_calls[0].name, "GT_SHARED_VERT");
  EXPECT_EQ(rs_->vertex_calls[0].text, kGtVert.text_level3);
  EXPECT_EQ(rs_->vertex_calls[0].kind, kShaderCodeSource);
  ASSERT_EQ(rs_->pixel_calls.size(), 1u);
  VertexShader* vs = rm_->FindVertexShader("GT_SHARED_VERT");
  PixelShader* ps = rm_->FindPixelShader("GT_A_FRAG");
  ASSERT_NE(vs, nullptr);
  ASSERT_NE(ps, nullptr);
  EXPECT_EQ(vs->GetName(), "GT_SHARED_VERT");
  EXPECT_EQ(vs->GetAttribute(), 17);
  EXPECT_EQ(ps->GetAttribute(), 18);

  // The layout "<base>_LAYOUT": one stream per attribute, numbered by location.
  GtLayout* layout = static_cast<GtLayout*>(rm_->FindVertexLayoutByName("SHARED_VERT_LAYOUT"));
  // The static_cast above holds because the recording render system creates no other layout type
  // than GtLayout.
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(vs->GetVertexLayout(), layout);
  EXPECT_EQ(layout->GetName(), "SHARED_VERT_LAYOUT");
  ASSERT_EQ(layout->elements.size(), 3u);
  EXPECT_EQ(layout->elements[0].name, "position");
  EXPECT_EQ(layout->elements[0].format, VertexInputElement::MakeFormat(3, kVertexComponentFloat, false));
  EXPECT_EQ(layout->elements[0].semantic, 0u);
  // The packed 0x14 has been split into 4 components and the normalized flag.
  EXPECT_EQ(layout->elements[1].format, VertexInputElement::MakeFormat(4, kVertexComponentUByte, true));
  EXPECT_EQ(layout->elements[1].semantic, 0xFFFFFFFFu);
  EXPECT_EQ(layout->elements[1].stream, 1u);
  EXPECT_EQ(layout->elements[2].semantic, 3u);
  EXPECT_EQ(layout->elements[2].stream, 2u);
  // The attribute input type travels in the field named reserved.
  EXPECT_EQ(layout->elements[2].reserved, kAttribInputVec2);

  // The program of the pair under the technique name; links to the own tables.
  ShaderProgram* program = pass->GetProgram();
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(program->GetName(), "GT_TECH_A");
  EXPECT_EQ(program->GetVertexShader(), vs);
  EXPECT_EQ(program->GetPixelShader(), ps);
  // These compare pointers: the pass links the stage's own table and makes no copy. Index 0 is the
  // vertex stage, index 1 the pixel stage.
  EXPECT_EQ(pass->GetStageParameter(0), vs->GetParameter(kShaderSetOwn));
  EXPECT_EQ(pass->GetStageParameter(1), ps->GetParameter(kShaderSetOwn));

  // Own members in declaration order; the block reference carries the id.
  const ShaderParameter* frag = ps->GetParameter(kShaderSetOwn);
  ASSERT_NE(frag, nullptr);
  ASSERT_EQ(frag->GetMemberCount(), 3u);
  EXPECT_EQ(frag->GetMember(0).type, static_cast<int32_t>(kGeneratedBlockReference));
  EXPECT_EQ(frag->GetMember(0).block_name, "PipelineTestBlock");
  EXPECT_EQ(frag->GetMember(0).name, "_12");
  // The descriptor holds the address of the id, the finished member its value.
  EXPECT_EQ(frag->GetMember(0).binding, kGtBlockId);
  EXPECT_EQ(frag->GetMember(2).name, "g_weights");
  EXPECT_EQ(frag->GetMember(2).array_count, 4);
  // FindMember returns the position in the declaration, and g_scale is second.
  EXPECT_EQ(vs->GetParameter(kShaderSetOwn)->FindMember("g_scale"), 1);
  // Set-0 slots in the own table, set-1 slots in the pipeline table.
  ASSERT_EQ(frag->GetTextureSlotCount(), 2u);
  EXPECT_EQ(frag->GetTextureSlots()[1].sampler_name, "g_tex1");
  // A slot from a descriptor has one name, which is stored as the sampler name; the texture name
  // stays empty.
  EXPECT_EQ(frag->GetTextureSlots()[1].texture_name, "");
  ASSERT_NE(ps->GetParameter(kShaderSetPipeline), nullptr);
  EXPECT_EQ(ps->GetParameter(kShaderSetPipeline)->GetTextureSlotCount(), 1u);
  // The vertex stage has neither slots nor members for the pipeline set, so no empty table is made
  // for it.
  EXPECT_EQ(vs->GetParameter(kShaderSetPipeline), nullptr);

  // One sampler per own slot of the pixel stage; rasterizer and blend states.
  ASSERT_EQ(pass->GetSamplerCount(), 2u);
  // Both slots share the one preset object. The pipeline slot g_depth adds no sampler, or the
  // count would be 3.
  EXPECT_EQ(pass->GetSamplerState(0), rm_->GetSamplerStateByIndex(3));
  EXPECT_EQ(pass->GetSamplerState(1), rm_->GetSamplerStateByIndex(3));
  EXPECT_EQ(pass->GetRasterizerState(), rm_->GetRasterizerStateByIndex(3));
  ASSERT_NE(pass->GetBlendState(), nullptr);
  EXPECT_EQ(pass->GetBlendState()->GetDesc().color_src, 4u);
  EXPECT_EQ(pass->GetBlendState()->GetDesc().alpha_dst, 5u);
  EXPECT_EQ(pass->GetDepthStencilState(), nullptr);
}

TEST_F(GeneratedTechniqueTest, BlockReferenceTakesABufferAndNothingElseDoes) {
  Technique* t = rm_->FindTechnique(kGtIdA);
  ASSERT_NE(t, nullptr);
  ShaderParameter* table = t->GetPass(0)->GetStageParameter(1);
  ASSERT_NE(table, nullptr);
  // Building may leave the table marked dirty. Clearing it first makes the check below speak for
  // SetBlockReference alone.
  table->ClearDirty();
  RecycleObject* buffer = new GtBoundObject();
  table->SetBlockReference(0, buffer);
  // object_index leads from the member to its place among the bound objects; it is not the member
  // index passed to SetBlockReference.
  EXPECT_EQ(table->GetBoundTexture(static_cast<uint32_t>(table->GetMember(0).object_index)), buffer);
  EXPECT_TRUE(table->IsDirty());
  EXPECT_EQ(table->GetMember(0).dirty, 1);
  // The same buffer again changes nothing.
  table->ClearDirty();
  table->SetBlockReference(0, buffer);
  EXPECT_FALSE(table->IsDirty());
  // The table has three members, so index 7 is out of range and is ignored without marking
  // anything.
  table->SetBlockReference(7, buffer);  // no such member
  EXPECT_FALSE(table->IsDirty());
  // Member 1 is the vec4 g_color. A wrong type is fatal, unlike a wrong index. EXPECT_DEATH runs
  // the call in a child process, so the table here is unchanged.
  EXPECT_DEATH(table->SetBlockReference(1, buffer), "not a block reference");
  // Unbinds the buffer before the test drops its own reference.
  table->SetBlockReference(0, nullptr);
  buffer->Release();
}

TEST_F(GeneratedTechniqueTest, SecondTechniqueReusesStageAndLayoutAndBuildsOnce) {
  Technique* a = rm_->FindTechnique(kGtIdA);
  // Taken after the first technique was built, so the expected + 1 stands for the second one
  // alone.
  const size_t techniques = rm_->GetTechniqueCount();
  Technique* b = rm_->FindTechnique(kGtIdB);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(rm_->GetTechniqueCount(), techniques + 1);
  // Both descriptors name GT_SHARED_VERT. The second build finds that stage in the registry and
  // creates neither a shader nor a layout.
  EXPECT_EQ(rs_->vertex_calls.size(), 1u);
  EXPECT_EQ(rs_->layouts_created, 1);
  EXPECT_EQ(rs_->pixel_calls.size(), 2u);
  EXPECT_EQ(a->GetPass(0)->GetProgram()->GetVertexShader(), b->GetPass(0)->GetProgram()->GetVertexShader());
  // Programs belong to a pair of stages, so a shared vertex stage does not mean a shared program.
  EXPECT_NE(a->GetPass(0)->GetProgram(), b->GetPass(0)->GetProgram());

  // Nothing to attach: no tables on the stage, no samplers; blend by preset.
  PixelShader* ps = rm_->FindPixelShader("GT_B_FRAG");
  ASSERT_NE(ps, nullptr);
  EXPECT_EQ(ps->GetParameter(kShaderSetOwn), nullptr);
  EXPECT_EQ(ps->GetParameter(kShaderSetPipeline), nullptr);
  EXPECT_EQ(b->GetPass(0)->GetStageParameter(1), nullptr);
  EXPECT_EQ(b->GetPass(0)->GetSamplerCount(), 0u);
  EXPECT_EQ(b->GetPass(0)->GetBlendState(), rm_->GetBlendStateByIndex(2));
  EXPECT_EQ(b->GetPass(0)->GetRasterizerState(), nullptr);

  // Asking again is a registry hit: nothing is created.
  const int programs = rs_->programs_created;
  EXPECT_EQ(rm_->FindTechnique(kGtIdA), a);
  EXPECT_EQ(rm_->FindTechnique(kGtIdB), b);
  EXPECT_EQ(rs_->vertex_calls.size(), 1u);
  EXPECT_EQ(rs_->pixel_calls.size(), 2u);
  EXPECT_EQ(rs_->programs_created, programs);
}

TEST_F(GeneratedTechniqueTest, UnknownIdsAndIdsWithoutDataBuildNothing) {
  // The baseline against which the lookups below must not add an entry, not even an empty one.
  const size_t techniques = rm_->GetTechniqueCount();
  EXPECT_EQ(rm_->FindTechnique(kGtIdNoData), nullptr);
  EXPECT_EQ(rm_->FindTechnique(kGtIdUnknown), nullptr);
  // A pass variant of a known id is another id.
  EXPECT_EQ(rm_->FindTechnique(TechniqueKey::SetPassSelector(kGtIdA, PASSLIGHTPS << 32)), nullptr);
  EXPECT_EQ(rm_->GetTechniqueCount(), techniques);
  // The lookups have to stop before any stage is requested. A failed creation would show here too,
  // since the recorder logs a call before it decides the result.
  EXPECT_TRUE(rs_->vertex_calls.empty());
  EXPECT_TRUE(rs_->pixel_calls.empty());
}

// A technique whose pixel stage fails is still returned and registered, with a pass that lacks a
// program. Callers therefore have to check GetProgram and not just the technique pointer.
TEST_F(GeneratedTechniqueTest, FailedStageLeavesTechniqueWithoutProgramForGood) {
  rs_->fail_pixel = true;
  Technique* t = rm_->FindTechnique(kGtIdA);
  ASSERT_NE(t, nullptr);
  TechniquePass* pass = t->GetPass(0);
  EXPECT_EQ(pass->GetProgram(), nullptr);
  // The vertex stage was built and its table linked, although there is no program to use it.
  EXPECT_NE(pass->GetStageParameter(0), nullptr);
  EXPECT_EQ(pass->GetStageParameter(1), nullptr);
  // The sampler count follows the slots of the pixel stage, so without that stage there are none.
  EXPECT_EQ(pass->GetSamplerCount(), 0u);
  // A failed stage is not registered under its name, while the finished vertex stage is.
  EXPECT_EQ(rm_->FindPixelShader("GT_A_FRAG"), nullptr);
  EXPECT_NE(rm_->FindVertexShader("GT_SHARED_VERT"), nullptr);

  // Registered as it is: a later request does not try again.
  rs_->fail_pixel = false;
  EXPECT_EQ(rm_->FindTechnique(kGtIdA), t);
  // The one call is the failed attempt itself.
  EXPECT_EQ(rs_->pixel_calls.size(), 1u);
  EXPECT_EQ(t->GetPass(0)->GetProgram(), nullptr);
}

// The layout is registered even though the shader that needed it failed. The stage is not, so
// another technique with the same stage tries again and picks up the existing layout.
TEST_F(GeneratedTechniqueTest, FailedVertexStageKeepsItsLayoutForTheNextAttempt) {
  rs_->fail_vertex = true;
  Technique* a = rm_->FindTechnique(kGtIdA);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->GetPass(0)->GetProgram(), nullptr);
  EXPECT_EQ(a->GetPass(0)->GetStageParameter(0), nullptr);
  EXPECT_NE(rm_->FindVertexLayoutByName("SHARED_VERT_LAYOUT"), nullptr);
  rs_->fail_vertex = false;
  Technique* b = rm_->FindTechnique(kGtIdB);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(b->GetPass(0)->GetProgram(), nullptr);
  EXPECT_EQ(rs_->layouts_created, 1);
  // One failed call for the first technique and one successful call for the second.
  EXPECT_EQ(rs_->vertex_calls.size(), 2u);
}

TEST_F(GeneratedTechniqueTest, OtherLevelsGetEmptyTexts) {
  for (RenderSystemVersion level : {kRenderSystemGLES2, kRenderSystemVersion1}) {
    // Replaces the system from SetUp, so the counts below start from zero for each version.
    Make(level);
    // An empty text does not stop the build: the recorder returns a shader for it, and the
    // technique is registered as usual.
    ASSERT_NE(rm_->FindTechnique(kGtIdA), nullptr);
    ASSERT_EQ(rs_->vertex_calls.size(), 1u);
    ASSERT_EQ(rs_->pixel_calls.size(), 1u);
    if (level == kRenderSystemGLES2) {
      EXPECT_EQ(rs_->vertex_calls[0].text, kGtVert.text_level2);
      EXPECT_EQ(rs_->vertex_calls[0].kind, kShaderCodeSource);
    } else {
      EXPECT_EQ(rs_->vertex_calls[0].length, 0u);
      EXPECT_EQ(rs_->vertex_calls[0].kind, kShaderCodeNone);
    }
    // The pixel stage has no level-2 text.
    EXPECT_EQ(rs_->pixel_calls[0].length, 0u);
    EXPECT_EQ(rs_->pixel_calls[0].kind, kShaderCodeNone);
  }
}

// The library reads the level from the render system on its first request and keeps it, even if
// the context version changes later.
TEST_F(GeneratedTechniqueTest, LibraryLevelIsTakenOnceAtFirstRequest) {
  GtLibrary* library = new GtLibrary();
  EXPECT_FALSE(library->IsInitialized());
  // 2 is the value before initialisation, not one read from the render system, which is at version
  // 3 here.
  EXPECT_EQ(library->GetLanguageLevel(), 2);
  ASSERT_TRUE(rm_->AddTechniqueLibrary(library));
  // This serves as the first request: whatever else it does, it has to trigger the initialisation.
  library->CreateUniformBlock(kGtIdA);
  EXPECT_TRUE(library->IsInitialized());
  EXPECT_EQ(library->GetLanguageLevel(), 3);
  // From here on the render system reports version 2, while the library has to go on using 3.
  rs_->SetContextVersion(kRenderSystemGLES2, 0);
  // Asks the library directly, so the fixture's own library, which has the same ids, cannot answer
  // in its place.
  library->CreateTechnique(kGtIdB);
  EXPECT_EQ(library->GetLanguageLevel(), 3);
  EXPECT_EQ(rs_->pixel_calls.back().text, kGtFragB.text_level3);
  // Every library object has its own id.
  GtLibrary* other = new GtLibrary();
  EXPECT_NE(other->GetLibraryId(), library->GetLibraryId());
  other->Release();
  library->Release();
}

TEST_F(GeneratedTechniqueTest, InstalledLibraryIsOwnedByTheManager) {
  EXPECT_EQ(CreateNoTechniqueLibrary(), nullptr);
  // A null library is a normal result of CreateNoTechniqueLibrary, and installing it returns
  // false.
  EXPECT_FALSE(InstallTechniqueLibrary(rm_, CreateNoTechniqueLibrary()));
  const size_t libraries = rm_->GetTechniqueLibraryCount();
  GtLibrary* library = new GtLibrary();
  // Installing hands the caller's reference over to the manager. Without this extra one the test
  // would have no claim on the object it inspects below.
  library->AddRef();  // the test's look at it
  EXPECT_TRUE(InstallTechniqueLibrary(rm_, library));
  EXPECT_EQ(rm_->GetTechniqueLibraryCount(), libraries + 1);
  EXPECT_EQ(library->GetRenderSystem(), rs_.Get());
  // Two references read as kRefCountBias + 1, so a single one reads as kRefCountBias.
  EXPECT_EQ(library->GetRefCount(), kRefCountBias + 1);  // the manager's and the test's
  library->Release();
}

// Without a render system the build steps return null or false, and do so before touching any
// registry.
TEST(GeneratedTechniqueNullTest, NullRenderSystemBuildsNothing) {
  EXPECT_EQ(GetOrCreateVertexStage(nullptr, 3, kGtVert), nullptr);
  EXPECT_EQ(GetOrCreatePixelStage(nullptr, 3, kGtFragA), nullptr);
  EXPECT_FALSE(BuildGeneratedTechnique(nullptr, 3, kGtIdA, kGtTechA));
  GtLibrary* library = new GtLibrary();
  library->CreateTechnique(kGtIdA);  // no owner yet
  // The first request counts as initialisation even when there is no render system to take a level
  // from.
  EXPECT_TRUE(library->IsInitialized());
  library->Release();
}

TEST_F(GeneratedTechniqueTest, ComputePassGetsProgramAndStage) {
  // With a null id pointer the binding comes from the last column, so "indices" gets binding 1.
  // The 80 of "lights" comes back as its declared_offset.
  const GeneratedParamMember members[] = {
      {kShaderParamBuffer, "LightsBlock", "lights", 1, 80, nullptr, 0},
      {kShaderParamBuffer, "IndexBlock", "indices", 1, 4, nullptr, 1},
  };
  const GeneratedStageDesc stage = {"GT_CULL_COMP",
                                    "CULL_COMP",
                                    28,
                                    nullptr,
                                    0,
                                    {nullptr, 0},
                                    {nullptr, 0},
                                    {84, members, 2},
                                    {0, nullptr, 0},
                                    "cull2",
                                    "#version 310 es\ncull3"};
  // Only the first work group dimension is given; a zero has to come out as 1, as the check on
  // index 1 shows.
  const GeneratedComputeDesc desc = {"GT_CULL", &stage, {128, 0, 0}};
  const uint64_t id = AllocTechniqueId();
  // Built directly and not through a library, under a fresh id that no table contains.
  ASSERT_TRUE(BuildGeneratedComputePass(rs_.Get(), 3, id, desc));
  ComputePass* pass = rm_->FindComputeTechnique(id);
  ASSERT_NE(pass, nullptr);
  EXPECT_EQ(pass->GetName(), "PassGT_CULL");
  ASSERT_NE(pass->GetProgram(), nullptr);
  // The pass is named after the technique descriptor, but the program after the stage.
  EXPECT_EQ(pass->GetProgram()->GetName(), "Prog_GT_CULL_COMP");
  ComputeShader* shader = rm_->FindComputeShader("GT_CULL_COMP");
  ASSERT_NE(shader, nullptr);
  EXPECT_EQ(shader->GetWorkGroupSize()[0], 128u);
  EXPECT_EQ(shader->GetWorkGroupSize()[1], 1u);
  ASSERT_NE(pass->GetParameter(), nullptr);
  EXPECT_EQ(pass->GetParameter()->GetMember(1).binding, 1u);
  EXPECT_EQ(pass->GetParameter()->GetMember(0).declared_offset, 80);
  EXPECT_EQ(rs_->compute_calls.back().text, stage.text_level3);
  // A second registration keeps the first pass.
  EXPECT_FALSE(BuildGeneratedComputePass(rs_.Get(), 3, id, desc));
  EXPECT_EQ(rm_->FindComputeTechnique(id), pass);
  // The refused registration must not request the stage from the render system again.
  EXPECT_EQ(rs_->compute_calls.size(), 1u);
}

}  // namespace
}  // namespace vitrel
