/*
 * Registers two lit shader techniques, plain and textured, with a render manager. Static
 * initialisers draw the ids; the shader texts are assembled from shared macro bodies, and the
 * stage rows tie texts, attributes and uniforms together for the technique descriptions. A table
 * pairs the descriptions with the ids, and the library class returns that table through
 * GetTechniqueTable. InstallCrossModelTechniques is where a render system gets the library.
 */
#include "junction/cross_model_techniques.h"

#include "render/shading/generated_technique.h"
#include "render/system/render_manager.h"
#include "render/system/render_system.h"
#include "techniques/effect_glsl_dialect.h"
#include "techniques/technique_builder.h"

namespace {

struct CrossModelIds {
  uint64_t lit;
  uint64_t litTextured;
  uint32_t library;
};

// Drawn once, from this unit's static initialiser, before any thread reads
// them.
CrossModelIds DrawCrossModelIds() {
  CrossModelIds ids;
  ids.lit = vitrel::AllocTechniqueId();
  ids.litTextured = vitrel::AllocTechniqueId();
  ids.library = vitrel::NextUniqueId();
  return ids;
}

// Has to stay above the TECH_ definitions: dynamic initialisation within a unit follows the order
// of definition, and they copy from it. Static initialisers of other units have no such guarantee
// and may still read zero ids.
const CrossModelIds kIds = DrawCrossModelIds();

}  // namespace

namespace cross_tech {

extern const uint64_t TECH_CROSS_LIT_MODEL = kIds.lit;
extern const uint64_t TECH_CROSS_LIT_MODEL_TEX = kIds.litTextured;

}  // namespace cross_tech

namespace vitrel {
namespace {

// clang-format off
constexpr int32_t kCmSamplerLinearRepeat = 3;
constexpr int32_t kCmBlendAlpha = 2;
// Vertex-output records: clip position and point size, then 4 bytes a
// varying component.
constexpr int32_t kCmStageValueLit = 32;       // vNormal
// Clip position (16 bytes) and point size (4) make 20; the normal's 12 give 32, and the texture
// coordinate's 8 more give 40.
constexpr int32_t kCmStageValueTextured = 40;  // vNormal, vTexCoord

// The normal goes through untransformed, so the fragment stage measures its z in the mesh's own
// space. Empty arguments give the plain variant; the same body serves both dialects, with just the
// FX_ prefix differing.
#define CM_VERT_BODY(uv_decl, uv_copy)                                           \
  "ATTRIBUTE(0) highp vec3 position;\n"                                          \
  "ATTRIBUTE(1) highp vec3 normal;\n"                                            \
  uv_decl                                                                        \
  "uniform highp mat4 g_mvpMatrix;\n"                                            \
  "VARYING highp vec3 vNormal;\n"                                                \
  "void main() {\n"                                                              \
  "  gl_Position = g_mvpMatrix * vec4(position, 1.0);\n"                         \
  "  vNormal = normal;\n"                                                        \
  uv_copy                                                                        \
  "}\n"
#define CM_UV_DECL "ATTRIBUTE(2) highp vec2 texcoord;\nVARYING highp vec2 vTexCoord;\n"
#define CM_UV_COPY "  vTexCoord = texcoord;\n"

// Interpolation can shorten normals, hence the division by the length; a zero normal counts as
// facing the sky instead of dividing by zero. At intensity 1 a flat top gets 0.35 + 0.65 = 1.0 and
// an upright wall 0.35; at intensity 0.5 the top gets 0.675. The text cannot read
// kCrossModelAmbient, so a change there has to be repeated in the literal.
#define CM_FRAG_BODY(tex_decl, tex_apply)                                        \
  "uniform vec4 g_color;\n"                                                      \
  "uniform float g_lightIntensity;\n"                                            \
  tex_decl                                                                       \
  "VARYING highp vec3 vNormal;\n"                                                \
  "void main() {\n"                                                              \
  "  highp float l = length(vNormal);\n"                                         \
  "  float facing = l > 0.0 ? abs(vNormal.z) / l : 1.0;\n"                       \
  "  float ambient = 0.35;\n" /* kCrossModelAmbient */                          \
  "  vec4 c = vec4(g_color.rgb * (ambient + (1.0 - ambient) * g_lightIntensity * facing), g_color.a);\n" \
  tex_apply                                                                      \
  "  FragColor = c;\n"                                                           \
  "}\n"
#define CM_TEX_DECL "uniform sampler2D g_texSampler;\nVARYING highp vec2 vTexCoord;\n"
#define CM_TEX_APPLY "  c *= texture2D(g_texSampler, vTexCoord);\n"

const char kCmLitVertText2[] = FX_VERT2 CM_VERT_BODY("", "");
const char kCmLitVertText3[] = FX_VERT3 CM_VERT_BODY("", "");
const char kCmLitFragText2[] = FX_FRAG2_HIGH CM_FRAG_BODY("", "");
const char kCmLitFragText3[] = FX_FRAG3_HIGH CM_FRAG_BODY("", "");
const char kCmTexVertText2[] = FX_VERT2 CM_VERT_BODY(CM_UV_DECL, CM_UV_COPY);
const char kCmTexVertText3[] = FX_VERT3 CM_VERT_BODY(CM_UV_DECL, CM_UV_COPY);
const char kCmTexFragText2[] = FX_FRAG2_HIGH CM_FRAG_BODY(CM_TEX_DECL, CM_TEX_APPLY);
const char kCmTexFragText3[] = FX_FRAG3_HIGH CM_FRAG_BODY(CM_TEX_DECL, CM_TEX_APPLY);

const VertexAttributeDesc kCmLitAttributes[] = {PositionAttribute(0), NormalAttribute(1)};
const VertexAttributeDesc kCmTexAttributes[] = {PositionAttribute(0), NormalAttribute(1), TexcoordAttribute(2)};
const GeneratedParamMember kCmVertMembers[] = {GeneratedUniform(kShaderParamMat4, "g_mvpMatrix", 1, 0)};
// The offsets and the 20 passed to OwnParams belong together: the vec4 fills bytes 0 to 15, the
// float 16 to 19. A new uniform needs its own offset and a larger total in both pixel rows.
const GeneratedParamMember kCmFragMembers[] = {
    GeneratedUniform(kShaderParamVec4, "g_color", 1, 0),
    GeneratedUniform(kShaderParamFloat, "g_lightIntensity", 1, 16),
};
// The name has to match the sampler uniform in CM_TEX_DECL.
const GeneratedTextureSlot kCmTexSlots[] = {{"g_texSampler", 0}};

// The vertex and pixel rows of one technique carry the same stage value, because the pixel inputs
// are the vertex outputs.
RENDERER_VERTEX_STAGE_ROW(kCmLitVert, "CROSS_LIT_MODEL_VERT", kCmStageValueLit, kCmLitAttributes, OwnParams(64, kCmVertMembers), kCmLitVertText2, kCmLitVertText3)
RENDERER_PIXEL_STAGE_ROW(kCmLitFrag, "CROSS_LIT_MODEL_FRAG", kCmStageValueLit, kGeneratedNoTextures, OwnParams(20, kCmFragMembers), kCmLitFragText2, kCmLitFragText3)
RENDERER_VERTEX_STAGE_ROW(kCmTexVert, "CROSS_LIT_MODEL_TEX_VERT", kCmStageValueTextured, kCmTexAttributes, OwnParams(64, kCmVertMembers), kCmTexVertText2, kCmTexVertText3)
RENDERER_PIXEL_STAGE_ROW(kCmTexFrag, "CROSS_LIT_MODEL_TEX_FRAG", kCmStageValueTextured, OwnTextures(kCmTexSlots), OwnParams(20, kCmFragMembers), kCmTexFragText2, kCmTexFragText3)

// {name, vertex stage, pixel stage, sampler, sampler preset, rasterizer
// preset, depth-stencil, blend, blend preset}
const GeneratedTechniqueDesc kCmLitTechnique = {
    "TECH_CROSS_LIT_MODEL", &kCmLitVert, &kCmLitFrag, nullptr, -1, -1, nullptr, nullptr, kCmBlendAlpha};
const GeneratedTechniqueDesc kCmTexTechnique = {
    "TECH_CROSS_LIT_MODEL_TEX", &kCmTexVert, &kCmTexFrag, nullptr, kCmSamplerLinearRepeat, -1, nullptr, nullptr,
    kCmBlendAlpha};

// Holds the addresses of the ids, not their values, so the table does not depend on when the ids
// are drawn.
const GeneratedTechniqueEntry kCmTable[] = {
    {&cross_tech::TECH_CROSS_LIT_MODEL, &kCmLitTechnique},
    {&cross_tech::TECH_CROSS_LIT_MODEL_TEX, &kCmTexTechnique},
};
// clang-format on

class CrossModelTechniqueLibrary : public GeneratedTechniqueLibrary {
 public:
  // One id for every copy: a render manager keeps the first it is given.
  CrossModelTechniqueLibrary() { library_id_ = kIds.library; }

 protected:
  const GeneratedTechniqueEntry* GetTechniqueTable(uint32_t* count) const override {
    if (count != nullptr) *count = RecordCount(kCmTable);
    return kCmTable;
  }
};

}  // namespace
}  // namespace vitrel

vitrel::TechniqueLibrary* CreateCrossModelTechniqueLibrary() { return new vitrel::CrossModelTechniqueLibrary(); }

// Each call that finds a manager makes a new library object; the id its constructor takes from
// kIds is what marks it as a repeat.
bool InstallCrossModelTechniques(vitrel::RenderSystem* rs) {
  vitrel::RenderManager* manager = rs != nullptr ? rs->GetRenderManager() : nullptr;
  if (manager == nullptr) return false;
  // False from the manager only says it holds the library already.
  vitrel::InstallTechniqueLibrary(manager, CreateCrossModelTechniqueLibrary());
  return true;
}
