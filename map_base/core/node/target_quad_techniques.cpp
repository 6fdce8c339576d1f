/*
 * Provides the two shader techniques that draw an off-screen target's quad and installs them on
 * demand. Ids drawn at static initialisation are paired in a table with the technique
 * descriptions, and a library class exposes that table to a render manager.
 * FindTargetQuadTechnique looks an id up, installs the library on a miss and looks again. Both
 * techniques share the vertex stage and the parameter layout, so a caller sets the same matrix and
 * opacity whichever it gets.
 */
#include "map_base/core/node/target_quad_techniques.h"

#include "render/shading/builtin_technique_library.h"
#include "render/shading/generated_technique.h"
#include "render/system/render_manager.h"
#include "render/system/render_system.h"
#include "render/system/technique.h"
#include "techniques/effect_glsl_dialect.h"
#include "techniques/technique_records.h"

namespace {

struct TargetQuadIds {
  uint64_t blended;
  uint64_t opaque;
  uint32_t library;
};

// Drawn once, from this unit's static initialiser, before any thread reads
// them.
TargetQuadIds DrawTargetQuadIds() {
  TargetQuadIds ids;
  ids.blended = vitrel::AllocTechniqueId();
  ids.opaque = vitrel::AllocTechniqueId();
  ids.library = vitrel::NextUniqueId();
  return ids;
}

// Must stay above the two technique ids: initialisation within a unit follows the order of
// definition, and they copy their values from here. Static initialisers of other units cannot rely
// on these values being set yet.
const TargetQuadIds kIds = DrawTargetQuadIds();

}  // namespace

namespace maco {

// A const at namespace scope has internal linkage by default; extern makes the id visible to other
// units.
extern const uint64_t TECH_MAP_TARGET_QUAD = kIds.blended;
extern const uint64_t TECH_MAP_TARGET_QUAD_OPAQUE = kIds.opaque;

}  // namespace maco

namespace vitrel {
namespace {

// clang-format off
// Vertex-output record: clip position, point size, vTexCoord.
constexpr int32_t kTqStageValue = 28;

// ATTRIBUTE and VARYING are not GLSL keywords. The FX_ prefix placed before this body has to
// define them, which lets one body serve both dialects.
#define TQ_VERT_BODY                                                             \
  "ATTRIBUTE(0) highp vec3 position;\n"                                          \
  "ATTRIBUTE(1) highp vec2 texcoord;\n"                                          \
  "uniform highp mat4 g_mvpMatrix;\n"                                            \
  "VARYING highp vec2 vTexCoord;\n"                                              \
  "void main() {\n"                                                              \
  "  vTexCoord = texcoord;\n"                                                    \
  "  gl_Position = g_mvpMatrix * vec4(position, 1.0);\n"                         \
  "}\n"
// The alpha argument must be a quoted GLSL expression, since it is joined to the neighbouring
// string literals. Colour is passed through without being multiplied by alpha. With a texture
// alpha of 0.5 and an opacity of 0.5, the blended variant outputs 0.25 and the opaque one 0.5.
#define TQ_FRAG_BODY(alpha)                                                      \
  "uniform float g_opacity;\n"                                                   \
  "uniform sampler2D g_texSampler;\n"                                            \
  "VARYING highp vec2 vTexCoord;\n"                                              \
  "void main() {\n"                                                              \
  "  vec4 c = texture2D(g_texSampler, vTexCoord);\n"                             \
  "  FragColor = vec4(c.rgb, " alpha ");\n"                                      \
  "}\n"

const char kTqVertText2[] = FX_VERT2 TQ_VERT_BODY;
const char kTqVertText3[] = FX_VERT3 TQ_VERT_BODY;
const char kTqBlendedFragText2[] = FX_FRAG2_HIGH TQ_FRAG_BODY("c.a * g_opacity");
const char kTqBlendedFragText3[] = FX_FRAG3_HIGH TQ_FRAG_BODY("c.a * g_opacity");
const char kTqOpaqueFragText2[] = FX_FRAG2_HIGH TQ_FRAG_BODY("g_opacity");
const char kTqOpaqueFragText3[] = FX_FRAG3_HIGH TQ_FRAG_BODY("g_opacity");

// Indices 0 and 1 agree with the ATTRIBUTE numbers in the vertex text and with the order in which
// RenderTargetBase::Draw binds its streams, position first.
const VertexAttributeDesc kTqAttributes[] = {PositionAttribute(0), TexcoordAttribute(1)};
// The names in these records repeat the uniform names in the shader text, so a rename has to be
// made in both places.
const GeneratedParamMember kTqVertMembers[] = {GeneratedUniform(kShaderParamMat4, "g_mvpMatrix", 1, 0)};
const GeneratedParamMember kTqFragMembers[] = {GeneratedUniform(kShaderParamFloat, "g_opacity", 1, 0)};
const GeneratedTextureSlot kTqSlots[] = {{"g_texSampler", 0}};

RENDERER_VERTEX_STAGE_ROW(kTqVert, "MAP_TARGET_QUAD_VERT", kTqStageValue, kTqAttributes, OwnParams(64, kTqVertMembers), kTqVertText2, kTqVertText3)
RENDERER_PIXEL_STAGE_ROW(kTqBlendedFrag, "MAP_TARGET_QUAD_FRAG", kTqStageValue, OwnTextures(kTqSlots), OwnParams(16, kTqFragMembers), kTqBlendedFragText2, kTqBlendedFragText3)
RENDERER_PIXEL_STAGE_ROW(kTqOpaqueFrag, "MAP_TARGET_QUAD_OPAQUE_FRAG", kTqStageValue, OwnTextures(kTqSlots), OwnParams(16, kTqFragMembers), kTqOpaqueFragText2, kTqOpaqueFragText3)

// {name, vertex stage, pixel stage, sampler, sampler preset, rasterizer
// preset, depth-stencil, blend, blend preset}: the draw sets its own states.
const GeneratedTechniqueDesc kTqBlendedTechnique = {
    "TECH_MAP_TARGET_QUAD", &kTqVert, &kTqBlendedFrag, &kBuiltinSamplerB, -1, -1, nullptr, nullptr, -1};
const GeneratedTechniqueDesc kTqOpaqueTechnique = {
    "TECH_MAP_TARGET_QUAD_OPAQUE", &kTqVert, &kTqOpaqueFrag, &kBuiltinSamplerB, -1, -1, nullptr, nullptr, -1};

// Each entry holds the address of an id, not its value, so the ids must remain objects with static
// lifetime.
const GeneratedTechniqueEntry kTqTable[] = {
    {&maco::TECH_MAP_TARGET_QUAD, &kTqBlendedTechnique},
    {&maco::TECH_MAP_TARGET_QUAD_OPAQUE, &kTqOpaqueTechnique},
};
// clang-format on

class TargetQuadTechniqueLibrary : public GeneratedTechniqueLibrary {
 public:
  // One id for every copy: a render manager keeps the first it is given.
  TargetQuadTechniqueLibrary() { library_id_ = kIds.library; }

 protected:
  const GeneratedTechniqueEntry* GetTechniqueTable(uint32_t* count) const override {
    if (count != nullptr) *count = RecordCount(kTqTable);
    return kTqTable;
  }
};

}  // namespace
}  // namespace vitrel

namespace maco {

vitrel::Technique* FindTargetQuadTechnique(vitrel::RenderSystem* rs, bool opaque) {
  vitrel::RenderManager* manager = rs != nullptr ? rs->GetRenderManager() : nullptr;
  if (manager == nullptr) return nullptr;
  const uint64_t id = opaque ? TECH_MAP_TARGET_QUAD_OPAQUE : TECH_MAP_TARGET_QUAD;
  // The usual path once the library is installed; nothing is allocated here.
  if (vitrel::Technique* found = manager->FindTechnique(id)) return found;
  // First need in this manager: install the library (false only says the
  // manager holds it already) and ask again.
  vitrel::InstallTechniqueLibrary(manager, new vitrel::TargetQuadTechniqueLibrary());
  // Can still be null if the technique is not available after the install, so callers have to
  // check the result, as Draw does.
  return manager->FindTechnique(id);
}

}  // namespace maco
