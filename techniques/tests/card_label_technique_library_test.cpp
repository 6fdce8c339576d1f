// The card and label library on a recording render system (no GL): its ids,
// adoption and initialisation, every technique built as its callers rely
// on (stages, tags, layouts, parameter blocks, samplers and blend state,
// the texts of each language level), what it does not build, and the two
// libraries' techniques of one name side by side in one render manager.
#include "techniques/card_label_technique_library.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "render/shading/technique_ids.h"
#include "render/shading/tests/recording_render_system.h"
#include "render/system/render_manager.h"
#include "render/system/shader.h"
#include "techniques/renderer_technique_library.h"
#include "techniques/tests/card_label_interfaces.h"

namespace vitrel {
namespace {

using card_label_test::ClAttribute;
using card_label_test::ClMember;
using card_label_test::ClStage;
using card_label_test::ClTechnique;
using card_label_test::ClTechniques;
using technique_test::GtLayout;
using technique_test::GtRenderSystem;

// The render system with the card and label library added.
struct ClSetup {
  explicit ClSetup(RenderSystemVersion level) : rs(level) {
    rm = rs.GetRenderManager();
    library = CreateCardLabelTechniqueLibrary();
    rm->AddTechniqueLibrary(library);
    library->Release();  // the render manager holds it
  }
  ~ClSetup() { rs.Destroy(); }
  GtRenderSystem rs;
  RenderManager* rm = nullptr;
  TechniqueLibrary* library = nullptr;
};

TEST(CardLabelLibraryTest, IdsArePlainAndDrawnInTableOrder) {
  uint32_t count = 0;
  const GeneratedTechniqueEntry* table = GetCardLabelTechniqueTable(&count);
  ASSERT_EQ(count, kCardLabelTechniqueCount);
  ASSERT_EQ(ClTechniques().size(), static_cast<size_t>(count));
  for (uint32_t i = 0; i < count; ++i) {
    SCOPED_TRACE(i);
    // The table names the techniques in the callers' order.
    EXPECT_EQ(table[i].id, ClTechniques()[i].id);
    ASSERT_NE(table[i].desc, nullptr);
    EXPECT_STREQ(table[i].desc->name, ClTechniques()[i].name);
    // No pass field, no light field: a plain technique id.
    EXPECT_EQ(TechniquePassOf(*table[i].id), 0u);
    EXPECT_EQ(TechniqueLightOf(*table[i].id), 0u);
    EXPECT_NE(*table[i].id, 0u);
    // Drawn one after the other by one initialiser.
    if (i > 0) {
      EXPECT_EQ(*table[i].id, *table[i - 1].id + 1);
    }
  }
  // The renderer library's techniques of the same names have ids of their own.
  EXPECT_NE(card_label_tech::TECH_SDF_CHAR, renderer_tech::TECH_SDF_CHAR);
  EXPECT_NE(card_label_tech::TECH_NEWLABELBATCH, renderer_tech::TECH_NEWLABELBATCH);
}

TEST(CardLabelLibraryTest, EachLibraryHasItsOwnIdAndInitialisesOnFirstUse) {
  GtRenderSystem rs(kRenderSystemGLES3);
  RenderManager* rm = rs.GetRenderManager();
  TechniqueLibrary* a = CreateCardLabelTechniqueLibrary();
  TechniqueLibrary* b = CreateCardLabelTechniqueLibrary();
  EXPECT_NE(a->GetLibraryId(), b->GetLibraryId());
  EXPECT_FALSE(a->IsInitialized());
  EXPECT_EQ(a->GetLanguageLevel(), 2);
  ASSERT_TRUE(rm->AddTechniqueLibrary(a));
  // The same library once only.
  EXPECT_FALSE(rm->AddTechniqueLibrary(a));
  a->Release();
  b->Release();

  // Block and compute requests only initialise: the level is copied and
  // nothing is built.
  a->CreateUniformBlock(card_label_tech::TECH_CARD_SHAPE);
  EXPECT_TRUE(a->IsInitialized());
  EXPECT_EQ(a->GetLanguageLevel(), 3);
  a->CreateComputeTechnique(card_label_tech::TECH_CARD_SHAPE);
  EXPECT_TRUE(rs.vertex_calls.empty());
  EXPECT_TRUE(rs.pixel_calls.empty());
  rs.Destroy();
}

// Checks a built stage against its interface.
void ExpectStage(RenderManager* rm, Shader* stage, const ClStage& want, bool vertex) {
  SCOPED_TRACE(want.name);
  ASSERT_NE(stage, nullptr);
  EXPECT_EQ(stage->GetName(), want.name);
  EXPECT_EQ(stage->GetAttribute(), want.tag);
  if (vertex) {
    EXPECT_EQ(rm->FindVertexShader(want.name), stage);
  } else {
    EXPECT_EQ(rm->FindPixelShader(want.name), stage);
  }

  // Own parameters: size and std140 offsets; samplers in binding order.
  const ShaderParameter* own = stage->GetParameter(kShaderSetOwn);
  if (want.members.empty() && want.samplers.empty()) {
    EXPECT_TRUE(own == nullptr || (own->GetMemberCount() == 0 && own->GetTextureSlotCount() == 0));
  } else {
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->GetDataSize(), want.block_size);
    ASSERT_EQ(own->GetMemberCount(), want.members.size());
    for (size_t m = 0; m < want.members.size(); ++m) {
      SCOPED_TRACE(want.members[m].name);
      EXPECT_EQ(own->GetMember(static_cast<uint32_t>(m)).name, want.members[m].name);
      EXPECT_EQ(own->GetMember(static_cast<uint32_t>(m)).type, want.members[m].type);
      EXPECT_EQ(own->GetMember(static_cast<uint32_t>(m)).byte_offset, want.members[m].offset);
      EXPECT_EQ(own->GetMember(static_cast<uint32_t>(m)).array_count, 1);
    }
    ASSERT_EQ(own->GetTextureSlotCount(), want.samplers.size());
    for (size_t s = 0; s < want.samplers.size(); ++s) {
      EXPECT_EQ(own->GetTextureSlots()[s].sampler_name, want.samplers[s]);
      EXPECT_EQ(own->GetTextureSlots()[s].slot, s);
    }
  }
  // Nothing comes from the pipeline.
  const ShaderParameter* pipeline = stage->GetParameter(kShaderSetPipeline);
  EXPECT_TRUE(pipeline == nullptr || (pipeline->GetMemberCount() == 0 && pipeline->GetTextureSlotCount() == 0));

  if (!vertex) return;
  // The layout: one element per attribute, its own stream at its location.
  const std::string base = std::string(want.name).substr(4);
  const GtLayout* layout = static_cast<const GtLayout*>(static_cast<VertexShader*>(stage)->GetVertexLayout());
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(rm->FindVertexLayoutByName((base + "_LAYOUT").c_str()), layout);
  ASSERT_EQ(layout->elements.size(), want.attributes.size());
  for (size_t i = 0; i < want.attributes.size(); ++i) {
    const ClAttribute& a = want.attributes[i];
    SCOPED_TRACE(a.name);
    EXPECT_EQ(layout->elements[i].name, a.name);
    EXPECT_EQ(layout->elements[i].semantic, static_cast<uint32_t>(a.usage));
    EXPECT_EQ(layout->elements[i].format,
              VertexInputElement::MakeFormat(static_cast<uint32_t>(a.components),
                                             static_cast<uint32_t>(a.component_type), a.normalized));
    EXPECT_EQ(layout->elements[i].stream, static_cast<uint32_t>(a.location));
  }
}

TEST(CardLabelLibraryTest, EveryTechniqueIsBuiltAsItsCallersRelyOn) {
  ClSetup s(kRenderSystemGLES3);
  for (const ClTechnique& want : ClTechniques()) {
    SCOPED_TRACE(want.name);
    Technique* technique = s.rm->FindTechnique(*want.id);
    ASSERT_NE(technique, nullptr);
    ASSERT_EQ(technique->GetPassCount(), 1u);
    TechniquePass* pass = technique->GetPass(0);
    EXPECT_EQ(pass->GetName(), std::string("Pass") + want.name);
    ShaderProgram* program = pass->GetProgram();
    ASSERT_NE(program, nullptr);
    ASSERT_NO_FATAL_FAILURE(ExpectStage(s.rm, program->GetVertexShader(), want.vertex, true));
    ASSERT_NO_FATAL_FAILURE(ExpectStage(s.rm, program->GetPixelShader(), want.pixel, false));
    EXPECT_EQ(pass->GetStageParameter(0), program->GetVertexShader()->GetParameter(kShaderSetOwn));
    EXPECT_EQ(pass->GetStageParameter(1), program->GetPixelShader()->GetParameter(kShaderSetOwn));

    // One sampler per texture slot of the pixel stage, all of the preset.
    ASSERT_EQ(pass->GetSamplerCount(), want.pixel.samplers.size());
    for (uint32_t i = 0; i < pass->GetSamplerCount(); ++i) {
      EXPECT_EQ(pass->GetSamplerState(i), s.rm->GetSamplerStateByIndex(static_cast<uint32_t>(want.sampler_preset)));
    }
    EXPECT_EQ(pass->GetVertexSamplerCount(), 0u);
    if (want.blend_preset >= 0) {
      EXPECT_NE(pass->GetBlendState(), nullptr);
      EXPECT_EQ(pass->GetBlendState(), s.rm->GetBlendStateByIndex(static_cast<uint32_t>(want.blend_preset)));
    } else {
      EXPECT_EQ(pass->GetBlendState(), nullptr);
    }
    EXPECT_EQ(pass->GetRasterizerState(), nullptr);
    EXPECT_EQ(pass->GetDepthStencilState(), nullptr);
  }
  // Each stage was handed over once; a second round is served from the
  // registry.
  const size_t vertex_calls = s.rs.vertex_calls.size();
  const size_t pixel_calls = s.rs.pixel_calls.size();
  EXPECT_EQ(vertex_calls, ClTechniques().size());
  EXPECT_EQ(pixel_calls, ClTechniques().size());
  EXPECT_EQ(s.rs.programs_created, static_cast<int>(ClTechniques().size()));
  for (const ClTechnique& want : ClTechniques()) EXPECT_NE(s.rm->FindTechnique(*want.id), nullptr);
  EXPECT_EQ(s.rs.vertex_calls.size(), vertex_calls);
  EXPECT_EQ(s.rs.pixel_calls.size(), pixel_calls);
}

// Level 2 hands over the GLSL ES 1.00 texts, level 3 the ES 3.00 texts,
// each as source text; every stage has both.
TEST(CardLabelLibraryTest, LanguageLevelSelectsTheTexts) {
  for (RenderSystemVersion level : {kRenderSystemGLES2, kRenderSystemGLES3}) {
    SCOPED_TRACE(level);
    ClSetup s(level);
    for (const ClTechnique& want : ClTechniques()) ASSERT_NE(s.rm->FindTechnique(*want.id), nullptr);
    std::vector<technique_test::GtStageCall> calls = s.rs.vertex_calls;
    calls.insert(calls.end(), s.rs.pixel_calls.begin(), s.rs.pixel_calls.end());
    ASSERT_EQ(calls.size(), 2 * ClTechniques().size());
    for (const technique_test::GtStageCall& call : calls) {
      SCOPED_TRACE(call.name);
      EXPECT_EQ(call.name.compare(0, 4, "ZRC_"), 0);
      EXPECT_EQ(call.kind, static_cast<int32_t>(kShaderCodeSource));
      EXPECT_EQ(call.length, call.text.size());
      if (level == kRenderSystemGLES2) {
        const std::string prefix = "\n#define RENDER_SYSTEM_es2\n";
        EXPECT_EQ(call.text.compare(0, prefix.size(), prefix), 0);
        EXPECT_EQ(call.text.find("#version"), std::string::npos);
        EXPECT_EQ(call.text.find("layout("), std::string::npos);
      } else {
        const std::string prefix = "#version 300 es\n";
        EXPECT_EQ(call.text.compare(0, prefix.size(), prefix), 0);
        EXPECT_EQ(call.text.find("RENDER_SYSTEM_es2"), std::string::npos);
      }
    }
  }
}

// Ids of other libraries, groups and pass variants build nothing here; a
// stage the render system refuses leaves the technique registered without
// program.
TEST(CardLabelLibraryTest, BuildsOnlyItsOwnIdsAndRegistersFailedBuilds) {
  ClSetup s(kRenderSystemGLES3);
  for (uint64_t id : {renderer_tech::TECH_SDF_CHAR, renderer_tech::TECH_NEWLABELBATCH, renderer_tech::TECH_COLOR,
                      SetTechniquePassField(card_label_tech::TECH_SDF_CHAR, 0x08ull << 32),
                      SetTechniqueLightField(card_label_tech::TECH_CARD_SHAPE, 0x04ull << 40), uint64_t{0}}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(s.rm->FindTechnique(id), nullptr);
  }
  EXPECT_TRUE(s.rs.vertex_calls.empty());

  s.rs.fail_pixel = true;
  Technique* technique = s.rm->FindTechnique(card_label_tech::TECH_NEWLABELBATCH);
  ASSERT_NE(technique, nullptr);
  EXPECT_EQ(technique->GetPass(0)->GetProgram(), nullptr);
  EXPECT_NE(technique->GetPass(0)->GetStageParameter(0), nullptr);
  EXPECT_EQ(technique->GetPass(0)->GetStageParameter(1), nullptr);
  EXPECT_EQ(technique->GetPass(0)->GetSamplerCount(), 0u);
  // Registered as it is: asking again builds nothing more.
  const size_t calls = s.rs.pixel_calls.size();
  s.rs.fail_pixel = false;
  EXPECT_EQ(s.rm->FindTechnique(card_label_tech::TECH_NEWLABELBATCH), technique);
  EXPECT_EQ(s.rs.pixel_calls.size(), calls);
}

// A renderer-library technique named TECH_SDF_CHAR over its own stages,
// built in the same render manager as the card and label one: each id
// finds its own technique and each draws its own program.
const GeneratedParamMember kClOtherMvp[] = {GeneratedUniform(kShaderParamMat4, "g_mvpMatrix", 1, 0)};
const VertexAttributeDesc kClOtherAttributes[] = {
    RendererAttribute("position", 0, RendererFormatAt(kRendererFormatVec3, 0)),
};
const GeneratedTextureSlot kClOtherSlots[] = {{"g_texSampler", 0}};
const GeneratedStageDesc kClOtherVert = {"RENDERER_TEST_SDF_CHAR_VERT",
                                         "TEST_SDF_CHAR_VERT",
                                         28,
                                         kClOtherAttributes,
                                         1,
                                         kGeneratedNoTextures,
                                         kGeneratedNoTextures,
                                         {64, kClOtherMvp, 1},
                                         kGeneratedNoParams,
                                         "v2",
                                         "v3"};
const GeneratedStageDesc kClOtherFrag = {"RENDERER_TEST_SDF_CHAR_FRAG",
                                         "TEST_SDF_CHAR_FRAG",
                                         28,
                                         nullptr,
                                         0,
                                         {kClOtherSlots, 1},
                                         kGeneratedNoTextures,
                                         kGeneratedNoParams,
                                         kGeneratedNoParams,
                                         "f2",
                                         "f3"};

TEST(CardLabelLibraryTest, BothLibrariesDrawTheirOwnTechniqueOfOneName) {
  GtRenderSystem rs(kRenderSystemGLES3);
  RenderManager* rm = rs.GetRenderManager();
  // In the order a view's framework installs them.
  ASSERT_TRUE(InstallTechniqueLibrary(rm, CreateRendererTechniqueLibrary()));
  ASSERT_TRUE(InstallTechniqueLibrary(rm, CreateCardLabelTechniqueLibrary()));

  const uint64_t other_id = AllocTechniqueId();
  const RendererTechniqueDesc other = {
      "TECH_SDF_CHAR", &kClOtherVert, &kClOtherFrag, 0, 3, nullptr, -1, -1, -1, nullptr, -1, nullptr};
  ASSERT_TRUE(BuildRendererTechnique(&rs, 3, other_id, other));
  Technique* card = rm->FindTechnique(card_label_tech::TECH_SDF_CHAR);
  Technique* renderer = rm->FindTechnique(other_id);
  ASSERT_NE(card, nullptr);
  ASSERT_NE(renderer, nullptr);
  EXPECT_NE(card, renderer);
  EXPECT_EQ(card->GetPass(0)->GetName(), renderer->GetPass(0)->GetName());
  ShaderProgram* card_program = card->GetPass(0)->GetProgram();
  ShaderProgram* renderer_program = renderer->GetPass(0)->GetProgram();
  ASSERT_NE(card_program, nullptr);
  ASSERT_NE(renderer_program, nullptr);
  EXPECT_NE(card_program, renderer_program);
  EXPECT_EQ(card_program->GetVertexShader()->GetName(), "ZRC_SDF_CHAR_VERT");
  EXPECT_EQ(card_program->GetPixelShader()->GetName(), "ZRC_SDF_CHAR_FRAG");
  EXPECT_EQ(renderer_program->GetVertexShader()->GetName(), "RENDERER_TEST_SDF_CHAR_VERT");
  // The same holds in the other order of building.
  const uint64_t later_id = AllocTechniqueId();
  const RendererTechniqueDesc later = {
      "TECH_NEWLABELBATCH", &kClOtherVert, &kClOtherFrag, 0, 3, nullptr, -1, -1, -1, nullptr, -1, nullptr};
  ASSERT_TRUE(BuildRendererTechnique(&rs, 3, later_id, later));
  Technique* label = rm->FindTechnique(card_label_tech::TECH_NEWLABELBATCH);
  ASSERT_NE(label, nullptr);
  ASSERT_NE(label->GetPass(0)->GetProgram(), nullptr);
  EXPECT_NE(label->GetPass(0)->GetProgram(), rm->FindTechnique(later_id)->GetPass(0)->GetProgram());
  EXPECT_EQ(label->GetPass(0)->GetProgram()->GetVertexShader()->GetName(), "ZRC_COLORTEXTURE_VERT");
  rs.Destroy();
}

}  // namespace
}  // namespace vitrel
