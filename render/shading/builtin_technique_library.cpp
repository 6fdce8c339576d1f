/*
 * Gives each built-in technique, compute pass and pipeline block an id at load time and ties it to
 * a name and a fixed row index. On the first look-up one table is built from the utility
 * techniques described here and from the effect families defined in other files, and later
 * look-ups read that same table. The library class hands the table out and creates the two
 * pipeline uniform blocks and the light culling pass on request, by id. Row order is the contract
 * between all these parts: the ids, the name table, the index constants and the family entries
 * have to agree on it.
 */
#include "render/shading/builtin_technique_library.h"

#include <stddef.h>

#include "render/base/log.h"
#include "render/shading/pipeline_block_members.h"
#include "render/system/render_manager.h"
#include "render/system/render_system.h"

namespace vitrel {
namespace builtin {

// Taken at load time, in table order.
extern const uint64_t TECH_TEXTURE_CHECK = AllocTechniqueId();
// Definitions in one file are initialised from top to bottom, so moving a line changes which id a
// technique gets. The order between files is not fixed by the language: code that runs during
// another file's static initialisation may still read 0 here. extern gives these constants
// external linkage, which const alone would not.
extern const uint64_t TECH_COLOR = AllocTechniqueId();
// Written with a lower-case l in BlOOM, as is its name string in the table; a search or a look-up
// by name needs the same spelling.
extern const uint64_t TECH_POST_BlOOM_EFFECT = AllocTechniqueId();
extern const uint64_t TECH_UBER_EFFECT = AllocTechniqueId();
extern const uint64_t TECH_UBER_BLOOM_EFFECT = AllocTechniqueId();
extern const uint64_t TECH_UBER_BLOOM_LUTBAKER_EFFECT = AllocTechniqueId();
extern const uint64_t TECH_LUT2DBAKER_EFFECT = AllocTechniqueId();
extern const uint64_t TECH_LUT2DCUSTOM_EFFECT = AllocTechniqueId();
extern const uint64_t TECH_FXAA_QUALITY_EFFECT = AllocTechniqueId();
extern const uint64_t TECH_POST_BlOOM_HIGH_EFFECT = AllocTechniqueId();
extern const uint64_t TECH_POST_DUAL_BLUR = AllocTechniqueId();
extern const uint64_t TECH_POST_DUAL_BLUR_LOW = AllocTechniqueId();
extern const uint64_t TECH_POST_RAINDROP = AllocTechniqueId();
// Rows 13 to 15, and with the later group 19 to 21 the rows that the ambient occlusion family
// refers to by number.
extern const uint64_t TECH_SSAO_HIGH = AllocTechniqueId();
extern const uint64_t TECH_SSAO_MEDIUM = AllocTechniqueId();
extern const uint64_t TECH_SSAO_LOW = AllocTechniqueId();
extern const uint64_t TECH_AVERAGE_BLUR = AllocTechniqueId();
extern const uint64_t TECH_HORIZONTAL_BLUR = AllocTechniqueId();
extern const uint64_t TECH_VERTICAL_BLUR = AllocTechniqueId();
extern const uint64_t TECH_SSAO_UNITY_HIGH = AllocTechniqueId();
extern const uint64_t TECH_SSAO_UNITY_MEDIUM = AllocTechniqueId();
extern const uint64_t TECH_SSAO_UNITY_LOW = AllocTechniqueId();
extern const uint64_t TECH_HORIZONTAL_BLUR_UNITY = AllocTechniqueId();
extern const uint64_t TECH_VERTICAL_BLUR_UNITY = AllocTechniqueId();
extern const uint64_t TECH_FINAL_BLUR = AllocTechniqueId();
// Nine shadow rows follow, 25 to 33: three filters, each with a PSSM1, a PSSM2 and a plain variant
// in that order.
extern const uint64_t TECH_PRE_SHADOW_PCF_PSSM1 = AllocTechniqueId();
extern const uint64_t TECH_PRE_SHADOW_PCF_PSSM2 = AllocTechniqueId();
extern const uint64_t TECH_PRE_SHADOW_PCF = AllocTechniqueId();
extern const uint64_t TECH_PRE_SHADOW_DPCF_PSSM1 = AllocTechniqueId();
extern const uint64_t TECH_PRE_SHADOW_DPCF_PSSM2 = AllocTechniqueId();
extern const uint64_t TECH_PRE_SHADOW_DPCF = AllocTechniqueId();
extern const uint64_t TECH_PRE_SHADOW_PCSS_PSSM1 = AllocTechniqueId();
extern const uint64_t TECH_PRE_SHADOW_PCSS_PSSM2 = AllocTechniqueId();
extern const uint64_t TECH_PRE_SHADOW_PCSS = AllocTechniqueId();
extern const uint64_t TECH_PRE_FOG = AllocTechniqueId();
extern const uint64_t FSR1_EASU = AllocTechniqueId();
extern const uint64_t FSR1_RCAS = AllocTechniqueId();
extern const uint64_t TECH_DOF_SUNMASK_EFFECT = AllocTechniqueId();
extern const uint64_t TECH_DOF_SETUP_EFFECT = AllocTechniqueId();
extern const uint64_t TECH_DOF_RECOMBINE_EFFECT = AllocTechniqueId();
extern const uint64_t TECH_BLUR_HIGH_FADING = AllocTechniqueId();
extern const uint64_t TECH_BLUR_GAUSS = AllocTechniqueId();
extern const uint64_t CUBEMAP_PASS = AllocTechniqueId();
// Compared directly in CreateComputePass, which ignores every other id.
extern const uint64_t COMP_FP_CULLING_LIGHT = AllocTechniqueId();
// This id and the next name uniform blocks and not techniques; CreatePipelineBlock is where they
// are matched.
extern const uint64_t PIPELINE_FOG_PARAM = AllocTechniqueId();
extern const uint64_t PIPELINE_DIRECT_LIGHT_SHADOW = AllocTechniqueId();

}  // namespace builtin

namespace {

// Holds the address of the id and not its value. The ids are computed at load time, while an
// address is already a constant, so the table cannot capture an id before it has been assigned.
struct BuiltinTableRow {
  const uint64_t* id;
  const char* name;
};

// The position of a row is its index everywhere else, and it has to follow the order of the id
// definitions above. The array bound is fixed: an extra row fails to compile, but a missing one
// leaves a null id pointer at the end, which BuiltinTableId would dereference. The last two names
// are not the identifiers of their ids; they are the names under which the uniform blocks are
// created.
const BuiltinTableRow kBuiltinTable[kBuiltinTableSize] = {
    {&builtin::TECH_TEXTURE_CHECK, "TECH_TEXTURE_CHECK"},
    {&builtin::TECH_COLOR, "TECH_COLOR"},
    {&builtin::TECH_POST_BlOOM_EFFECT, "TECH_POST_BlOOM_EFFECT"},
    {&builtin::TECH_UBER_EFFECT, "TECH_UBER_EFFECT"},
    {&builtin::TECH_UBER_BLOOM_EFFECT, "TECH_UBER_BLOOM_EFFECT"},
    {&builtin::TECH_UBER_BLOOM_LUTBAKER_EFFECT, "TECH_UBER_BLOOM_LUTBAKER_EFFECT"},
    {&builtin::TECH_LUT2DBAKER_EFFECT, "TECH_LUT2DBAKER_EFFECT"},
    {&builtin::TECH_LUT2DCUSTOM_EFFECT, "TECH_LUT2DCUSTOM_EFFECT"},
    {&builtin::TECH_FXAA_QUALITY_EFFECT, "TECH_FXAA_QUALITY_EFFECT"},
    {&builtin::TECH_POST_BlOOM_HIGH_EFFECT, "TECH_POST_BlOOM_HIGH_EFFECT"},
    {&builtin::TECH_POST_DUAL_BLUR, "TECH_POST_DUAL_BLUR"},
    {&builtin::TECH_POST_DUAL_BLUR_LOW, "TECH_POST_DUAL_BLUR_LOW"},
    {&builtin::TECH_POST_RAINDROP, "TECH_POST_RAINDROP"},
    {&builtin::TECH_SSAO_HIGH, "TECH_SSAO_HIGH"},
    {&builtin::TECH_SSAO_MEDIUM, "TECH_SSAO_MEDIUM"},
    {&builtin::TECH_SSAO_LOW, "TECH_SSAO_LOW"},
    {&builtin::TECH_AVERAGE_BLUR, "TECH_AVERAGE_BLUR"},
    {&builtin::TECH_HORIZONTAL_BLUR, "TECH_HORIZONTAL_BLUR"},
    {&builtin::TECH_VERTICAL_BLUR, "TECH_VERTICAL_BLUR"},
    {&builtin::TECH_SSAO_UNITY_HIGH, "TECH_SSAO_UNITY_HIGH"},
    {&builtin::TECH_SSAO_UNITY_MEDIUM, "TECH_SSAO_UNITY_MEDIUM"},
    {&builtin::TECH_SSAO_UNITY_LOW, "TECH_SSAO_UNITY_LOW"},
    {&builtin::TECH_HORIZONTAL_BLUR_UNITY, "TECH_HORIZONTAL_BLUR_UNITY"},
    {&builtin::TECH_VERTICAL_BLUR_UNITY, "TECH_VERTICAL_BLUR_UNITY"},
    {&builtin::TECH_FINAL_BLUR, "TECH_FINAL_BLUR"},
    {&builtin::TECH_PRE_SHADOW_PCF_PSSM1, "TECH_PRE_SHADOW_PCF_PSSM1"},
    {&builtin::TECH_PRE_SHADOW_PCF_PSSM2, "TECH_PRE_SHADOW_PCF_PSSM2"},
    {&builtin::TECH_PRE_SHADOW_PCF, "TECH_PRE_SHADOW_PCF"},
    {&builtin::TECH_PRE_SHADOW_DPCF_PSSM1, "TECH_PRE_SHADOW_DPCF_PSSM1"},
    {&builtin::TECH_PRE_SHADOW_DPCF_PSSM2, "TECH_PRE_SHADOW_DPCF_PSSM2"},
    {&builtin::TECH_PRE_SHADOW_DPCF, "TECH_PRE_SHADOW_DPCF"},
    {&builtin::TECH_PRE_SHADOW_PCSS_PSSM1, "TECH_PRE_SHADOW_PCSS_PSSM1"},
    {&builtin::TECH_PRE_SHADOW_PCSS_PSSM2, "TECH_PRE_SHADOW_PCSS_PSSM2"},
    {&builtin::TECH_PRE_SHADOW_PCSS, "TECH_PRE_SHADOW_PCSS"},
    {&builtin::TECH_PRE_FOG, "TECH_PRE_FOG"},
    {&builtin::FSR1_EASU, "FSR1_EASU"},
    {&builtin::FSR1_RCAS, "FSR1_RCAS"},
    {&builtin::TECH_DOF_SUNMASK_EFFECT, "TECH_DOF_SUNMASK_EFFECT"},
    {&builtin::TECH_DOF_SETUP_EFFECT, "TECH_DOF_SETUP_EFFECT"},
    {&builtin::TECH_DOF_RECOMBINE_EFFECT, "TECH_DOF_RECOMBINE_EFFECT"},
    {&builtin::TECH_BLUR_HIGH_FADING, "TECH_BLUR_HIGH_FADING"},
    {&builtin::TECH_BLUR_GAUSS, "TECH_BLUR_GAUSS"},
    {&builtin::CUBEMAP_PASS, "CUBEMAP_PASS"},
    {&builtin::COMP_FP_CULLING_LIGHT, "COMP_FP_CULLING_LIGHT"},
    {&builtin::PIPELINE_FOG_PARAM, "PipelineFogParam"},
    {&builtin::PIPELINE_DIRECT_LIGHT_SHADOW, "PipelineDirectLightShadow"},
};

// Row numbers of the three techniques that are built in this file. They are written by hand and
// have to be moved along with the rows of kBuiltinTable.
constexpr uint32_t kBuiltinTextureCheckIndex = 0;
constexpr uint32_t kBuiltinColorIndex = 1;
// The row after the gauss blur, counted from 0.
constexpr uint32_t kBuiltinCubemapIndex = 42;

// Every stage of this library is named "VITREL_" + its base name.
constexpr size_t kStagePrefixLength = sizeof("VITREL_") - 1;

// A stage of this library: set 0 only (no pipeline textures or blocks).
constexpr GeneratedStageDesc BuiltinStage(const char* name, int32_t tag, const VertexAttributeDesc* attributes,
                                          uint32_t attribute_count, GeneratedTextureTableDesc textures,
                                          GeneratedParamBlockDesc params, const char* text_level2,
                                          const char* text_level3) {
  // The base name is the tail of the same string, seven characters in: "VITREL_COLOR_VERT" gives
  // "COLOR_VERT" with no second literal. A name without the prefix would be cut at the wrong
  // place, and one shorter than seven characters would point past its end.
  return {name,   name + kStagePrefixLength, tag,         attributes, attribute_count, textures, kGeneratedNoTextures,
          params, kGeneratedNoParams,        text_level2, text_level3};
}

// clang-format off
// --- shared vertex stages -----------------------------------------------------------

// Vertex n of 0-3: x from bit 0, y from bit 1 (a strip over 0-3 covers the
// screen).
const char kBuiltinQuadVertText[] =
    "#version 300 es\n"
    "out mediump vec2 vTexCoord;\n"
    "void main() {\n"
    "  vec2 corner = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1));\n"
    "  vTexCoord = corner;\n"
    "  gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);\n"
    "}\n";

// The same output as the quad above, but read from a vertex buffer. Positions pass through
// unchanged, so the buffer has to hold clip-space corners; to match the other quad, the corner
// with texture coordinate (0, 1) belongs at (-1, 1).
const char kBuiltinQuadVboVertText[] =
    "#version 300 es\n"
    "layout(location = 0) in vec3 position;\n"
    "layout(location = 1) in vec2 texcoord;\n"
    "out mediump vec2 vTexCoord;\n"
    "void main() {\n"
    "  vTexCoord = texcoord;\n"
    "  gl_Position = vec4(position, 1.0);\n"
    "}\n";

// Vertex streams: position (usage 0), texture coordinate (usage 3) and the
// texture check's per-draw offset (no usage).
constexpr VertexAttributeDesc kPositionVec3 = {"position", 0, 3, kVertexComponentFloat, kAttribInputVec3, 0, 0};
// The 1 equals the layout location of texcoord in the level-3 vertex texts; the two have to stay
// in step.
constexpr VertexAttributeDesc kTexcoordVec2 = {"texcoord", 3, 2, kVertexComponentFloat, kAttribInputVec2, 1, 0};

const VertexAttributeDesc kBuiltinQuadVboAttributes[] = {kPositionVec3, kTexcoordVec2};

// --- utility techniques ---------------------------------------------------------------
//
// Each draws with a vertex stage whose only parameter is g_mvpMatrix and a
// pixel stage that reads either its texture slot g_texSampler (binding 0) or
// its own parameters.

const char kBuiltinColorVertText[] =
    "#version 300 es\n"
    "layout(location = 0) in vec3 position;\n"
    "uniform highp mat4 g_mvpMatrix;\n"
    "void main() {\n"
    "  gl_Position = g_mvpMatrix * vec4(position, 1.0);\n"
    "}\n";

// Writes g_color as it is, including its alpha, and samples nothing, so its row has neither a
// texture table nor a sampler.
const char kBuiltinColorFragText[] =
    "#version 300 es\n"
    "precision mediump float;\n"
    "uniform vec4 g_color;\n"
    "layout(location = 0) out vec4 oFragColor;\n"
    "void main() {\n"
    "  oFragColor = g_color;\n"
    "}\n";

// The offset is added before the matrix is applied, so it is in the same space as position: a
// vertex at x = 2 with an offset of 10 is transformed as x = 12.
const char kBuiltinTextureCheckVertText[] =
    "#version 300 es\n"
    "layout(location = 0) in vec3 position;\n"
    "layout(location = 1) in vec2 texcoord;\n"
    "layout(location = 2) in vec3 pos_offset;\n"
    "uniform highp mat4 g_mvpMatrix;\n"
    "out mediump vec2 vTexCoord;\n"
    "void main() {\n"
    "  vTexCoord = texcoord;\n"
    "  gl_Position = g_mvpMatrix * vec4(position + pos_offset, 1.0);\n"
    "}\n";

// Keeps the alpha of the texture, which the alpha blend state of this technique then uses as the
// source factor.
const char kBuiltinTextureCheckFragText[] =
    "#version 300 es\n"
    "precision mediump float;\n"
    "uniform highp sampler2D g_texSampler;\n"
    "in mediump vec2 vTexCoord;\n"
    "layout(location = 0) out vec4 oFragColor;\n"
    "void main() {\n"
    "  oFragColor = texture(g_texSampler, vTexCoord);\n"
    "}\n";

// The same for OpenGL ES 2.0 contexts: a view that draws into its own frame
// buffer copies it onto the surface with this technique, so a level-2
// render system needs it as well.
const char kBuiltinTextureCheckVertTextEs2[] =
    "\n#define RENDER_SYSTEM_es2\n"
    "attribute highp vec3 position;\n"
    "attribute highp vec2 texcoord;\n"
    "attribute highp vec3 pos_offset;\n"
    "uniform highp mat4 g_mvpMatrix;\n"
    "varying mediump vec2 vTexCoord;\n"
    "void main() {\n"
    "  vTexCoord = texcoord;\n"
    "  gl_Position = g_mvpMatrix * vec4(position + pos_offset, 1.0);\n"
    "}\n";

// Without a version line the text is GLSL ES 1.00, hence varying, texture2D and gl_FragColor. The
// uniform, sampler and attribute names are those of the level-3 texts, so one set of descriptors
// describes both.
const char kBuiltinTextureCheckFragTextEs2[] =
    "\n#define RENDER_SYSTEM_es2\n"
    "precision mediump float;\n"
    "uniform sampler2D g_texSampler;\n"
    "varying mediump vec2 vTexCoord;\n"
    "void main() {\n"
    "  gl_FragColor = texture2D(g_texSampler, vTexCoord);\n"
    "}\n";

// Takes flat 2D positions at z = 0 and a separate direction per vertex. The direction bypasses the
// matrix, so moving or scaling the drawn shape does not turn the view into the cube.
const char kBuiltinCubemapVertText[] =
    "#version 300 es\n"
    "layout(location = 0) in vec2 position;\n"
    "layout(location = 1) in vec3 coord;\n"
    "uniform highp mat4 g_mvpMatrix;\n"
    "out highp vec3 vCoord;\n"
    "void main() {\n"
    "  vCoord = coord;\n"
    "  gl_Position = g_mvpMatrix * vec4(position.x, position.y, 0.0, 1.0);\n"
    "}\n";

// vCoord need not have unit length, since a cube look-up depends only on direction; plain
// interpolation between vertices is enough. Alpha is forced to 1 whatever the cube texture holds.
const char kBuiltinCubemapFragText[] =
    "#version 300 es\n"
    "precision mediump float;\n"
    "uniform highp samplerCube g_texSampler;\n"
    "in highp vec3 vCoord;\n"
    "layout(location = 0) out vec4 oFragColor;\n"
    "void main() {\n"
    "  oFragColor = vec4(texture(g_texSampler, vCoord).rgb, 1.0);\n"
    "}\n";
// clang-format on

const VertexAttributeDesc kBuiltinColorAttributes[] = {kPositionVec3};
// Three entries, in the order of the shader locations 0 to 2. The count is repeated by hand in the
// technique's row and has to be changed with this list.
const VertexAttributeDesc kBuiltinTextureCheckAttributes[] = {
    kPositionVec3, kTexcoordVec2, {"pos_offset", -1, 3, kVertexComponentFloat, kAttribInputVec3, 2, 0}};
// Not built from the shared descriptors, because the component counts are swapped: position has
// two here and the coordinate three.
const VertexAttributeDesc kBuiltinCubemapAttributes[] = {
    {"position", 0, 2, kVertexComponentFloat, kAttribInputVec2, 0, 0},
    {"coord", 3, 3, kVertexComponentFloat, kAttribInputVec3, 1, 0},
};

// Used by all three utility vertex stages; the matrix starts at offset 0 and fills the 64-byte
// block of kBuiltinMvpParams.
const GeneratedParamMember kBuiltinMvpMembers[] = {GeneratedUniform(kShaderParamMat4, "g_mvpMatrix", 1, 0)};
const GeneratedParamMember kBuiltinColorMembers[] = {GeneratedUniform(kShaderParamVec4, "g_color", 1, 0)};
// One slot serves both the 2D sampler of the texture check and the cube sampler of the cubemap
// pass, as both texts call it g_texSampler.
const GeneratedTextureSlot kBuiltinSamplerSlot[] = {{"g_texSampler", 0}};
constexpr GeneratedParamBlockDesc kBuiltinMvpParams = {64, kBuiltinMvpMembers, 1};
constexpr GeneratedTextureTableDesc kBuiltinSampled = {kBuiltinSamplerSlot, 1};

// Alpha blending: enabled, add, source alpha, one minus source alpha.
const SimpleBlendDesc kBuiltinAlphaBlend = {1, 0, 4, 5, 1, 1, 1, 1};

// One utility technique: its table index and technique name, its stages'
// names (the vertex stage first), tag, vertex streams and pixel-stage set 0,
// its texts (level 2 or null, then level 3) and its states.
struct UtilityTechniqueRow {
  // Row in kBuiltinTable, used unchecked as the position in the technique table, so it has to be
  // below kBuiltinTechniqueCount.
  uint32_t index;
  const char* name;
  // Both need the "VITREL_" prefix, because BuiltinStage skips that many characters to find the
  // base name.
  const char* stage_names[2];
  int32_t tag;
  const VertexAttributeDesc* attributes;
  uint32_t attribute_count;
  GeneratedTextureTableDesc pixel_textures;
  GeneratedParamBlockDesc pixel_params;
  // Element 0 is null for the colour and cubemap rows, so the texture check is the one utility
  // technique with a level-2 text.
  const char* vertex_texts[2];
  const char* pixel_texts[2];
  // Null for the colour technique, which reads no texture.
  const SamplerDesc* sampler;
  const SimpleBlendDesc* blend;
};

// clang-format off
const UtilityTechniqueRow kUtilityTechniques[] = {
    {kBuiltinTextureCheckIndex, "TECH_TEXTURE_CHECK", {"VITREL_TEXTURE_CHECK_VERT", "VITREL_TEXTURE_CHECK_FRAG"},
     kBuiltinStageTag, kBuiltinTextureCheckAttributes, 3, kBuiltinSampled, kGeneratedNoParams,
     {kBuiltinTextureCheckVertTextEs2, kBuiltinTextureCheckVertText},
     {kBuiltinTextureCheckFragTextEs2, kBuiltinTextureCheckFragText}, &kBuiltinSamplerB, &kBuiltinAlphaBlend},
    {kBuiltinColorIndex, "TECH_COLOR", {"VITREL_COLOR_VERT", "VITREL_COLOR_FRAG"},
     kBuiltinColorTag, kBuiltinColorAttributes, 1, kGeneratedNoTextures, {16, kBuiltinColorMembers, 1},
     {nullptr, kBuiltinColorVertText}, {nullptr, kBuiltinColorFragText}, nullptr, nullptr},
    {kBuiltinCubemapIndex, "CUBEMAP_PASS", {"VITREL_CUBEMAP_VERT", "VITREL_CUBEMAP_FRAG"},
     kBuiltinCubemapTag, kBuiltinCubemapAttributes, 2, kBuiltinSampled, kGeneratedNoParams,
     {nullptr, kBuiltinCubemapVertText}, {nullptr, kBuiltinCubemapFragText}, &kBuiltinSamplerA, nullptr},
};
// clang-format on
constexpr size_t kUtilityTechniqueCount = sizeof(kUtilityTechniques) / sizeof(kUtilityTechniques[0]);

// The stages and technique a row describes.
struct UtilityTechnique {
  GeneratedStageDesc vertex;
  GeneratedStageDesc pixel;
  GeneratedTechniqueDesc technique;
};

// Expands one row into its two stages and the technique that joins them. The row supplies what
// differs; what the utility techniques have in common, such as the matrix block, is filled in
// here.
void BuildUtilityTechnique(const UtilityTechniqueRow& row, UtilityTechnique* out) {
  // The matrix block is passed for every row, so each utility vertex text has to declare
  // g_mvpMatrix.
  out->vertex = BuiltinStage(row.stage_names[0], row.tag, row.attributes, row.attribute_count, kGeneratedNoTextures,
                             kBuiltinMvpParams, row.vertex_texts[0], row.vertex_texts[1]);
  // Vertex streams belong to the vertex stage alone, so the pixel stage gets none; textures or
  // parameters come from the row.
  out->pixel = BuiltinStage(row.stage_names[1], row.tag, nullptr, 0, row.pixel_textures, row.pixel_params,
                            row.pixel_texts[0], row.pixel_texts[1]);
  out->technique = {row.name, &out->vertex, &out->pixel, row.sampler, -1, -1, nullptr, row.blend, -1};
}

// --- technique table ---------------------------------------------------------------------------

struct BuiltinTechniqueTable {
  // Indexed by row of kBuiltinTable. An entry whose desc stays null has an id but no technique
  // data.
  GeneratedTechniqueEntry entries[kBuiltinTechniqueCount];
  // Runs parallel to kUtilityTechniques, element for element.
  UtilityTechnique utilities[kUtilityTechniqueCount];
};

// Merges one family into the table. family_name appears only in the log line.
void BuiltinAddFamily(BuiltinTechniqueTable* table, const BuiltinTechniqueFamily& family, const char* family_name) {
  // A family with no entries array is allowed and adds nothing, whatever its count says.
  if (family.entries == nullptr) return;
  for (uint32_t i = 0; i < family.count; ++i) {
    const BuiltinTechniqueData& data = family.entries[i];
    // Checked before the index is used, since the array has exactly kBuiltinTechniqueCount
    // entries. A bad index costs only its own entry: the warning is logged and the rest of the
    // family is still added.
    if (data.index >= kBuiltinTechniqueCount) {
      VITREL_LOGW(kLogTagCore, "builtin techniques %s: index %u is not a technique", family_name, data.index);
      continue;
    }
    // The first data of an index wins.
    if (table->entries[data.index].desc == nullptr) table->entries[data.index].desc = data.desc;
  }
}

// Gives access to the one table of the process. It is built on the first call, and other threads
// that call meanwhile wait until it is complete; after that it is not modified.
const BuiltinTechniqueTable& BuiltinTable() {
  static const BuiltinTechniqueTable table = [] {
    BuiltinTechniqueTable t;
    // Has to run first. t starts without values, and the null written here is what
    // BuiltinAddFamily tests to see whether an index is still free.
    for (uint32_t i = 0; i < kBuiltinTechniqueCount; ++i) t.entries[i] = {kBuiltinTable[i].id, nullptr};
    for (size_t i = 0; i < kUtilityTechniqueCount; ++i) {
      BuildUtilityTechnique(kUtilityTechniques[i], &t.utilities[i]);
      // Assigned without looking at the old value and before the families are merged, so family
      // data for rows 0, 1 or 42 is ignored.
      t.entries[kUtilityTechniques[i].index].desc = &t.utilities[i].technique;
    }
    // The order of these calls matters only if two families supply the same index: the earlier one
    // keeps it.
    BuiltinAddFamily(&t, kBuiltinBlurTechniques, "blur");
    BuiltinAddFamily(&t, kBuiltinBloomTechniques, "bloom");
    BuiltinAddFamily(&t, kBuiltinLutTechniques, "lut");
    // Fills rows 13 to 15 and 19 to 21.
    BuiltinAddFamily(&t, kBuiltinSsaoTechniques, "ssao");
    BuiltinAddFamily(&t, kBuiltinShadowFogTechniques, "shadow_fog");
    BuiltinAddFamily(&t, kBuiltinDofTechniques, "dof");
    BuiltinAddFamily(&t, kBuiltinAaTechniques, "aa");
    return t;
  }();
  return table;
}

}  // namespace

// --- shared vertex stages ------------------------------------------------------------------------

extern const GeneratedStageDesc kBuiltinScreenQuadVertex =
    BuiltinStage("VITREL_KQ_SCREEN_TEXTURE_VERT", kBuiltinStageTag, nullptr, 0, kGeneratedNoTextures,
                 kGeneratedNoParams, nullptr, kBuiltinQuadVertText);

// For draws that bring their own quad buffer; the count 2 stands for the position and texture
// coordinate streams of kBuiltinQuadVboAttributes.
extern const GeneratedStageDesc kBuiltinScreenQuadVboVertex =
    BuiltinStage("VITREL_KQ_SCREEN_TEXTURE_VBO_VERT", kBuiltinStageTag, kBuiltinQuadVboAttributes, 2,
                 kGeneratedNoTextures, kGeneratedNoParams, nullptr, kBuiltinQuadVboVertText);

// --- table look-ups ----------------------------------------------------------------------------------

uint64_t BuiltinTableId(uint32_t index) { return index < kBuiltinTableSize ? *kBuiltinTable[index].id : 0; }

// Null past the end of the table, where BuiltinTableId gives 0. Both accept the pipeline block
// rows as well, unlike BuiltinTechniqueDesc, which stops at kBuiltinTechniqueCount.
const char* BuiltinTableName(uint32_t index) { return index < kBuiltinTableSize ? kBuiltinTable[index].name : nullptr; }

// Null has two meanings here: the index is out of range, or no family supplied data for that row.
// The first call with a valid index builds the table.
const GeneratedTechniqueDesc* BuiltinTechniqueDesc(uint32_t index) {
  return index < kBuiltinTechniqueCount ? BuiltinTable().entries[index].desc : nullptr;
}

// Describes one of the two pipeline blocks, with member offsets in bytes. On false, for a null
// desc or any other index, nothing has been written to desc.
bool BuiltinPipelineBlockDesc(uint32_t index, UniformBlockDesc* desc) {
  if (desc == nullptr) return false;
  // Two vec4s fill bytes 0 to 31, then eleven floats follow at steps of 4 from 32 to 72. The last
  // one ends at 76, the size given to the constructor, so an added float has to raise that size as
  // well.
  if (index == kBuiltinFogBlockIndex) {
    *desc = UniformBlockDesc(builtin::PIPELINE_FOG_PARAM, 76);
    // Sets the member count before the calls below fill the members in by index.
    desc->Resize(kFogMemberCount);
    desc->SetVec4(kFogMemberColorEnabled, 0);
    desc->SetVec4(kFogMemberSunColorAmount, 16);
    desc->SetFloat(kFogMemberDepthEnabled, 32);
    desc->SetFloat(kFogMemberDepthBegin, 36);
    desc->SetFloat(kFogMemberDepthEnd, 40);
    desc->SetFloat(kFogMemberDensity, 44);
    desc->SetFloat(kFogMemberDepthCurve, 48);
    desc->SetFloat(kFogMemberTransmitEnabled, 52);
    desc->SetFloat(kFogMemberTransmitCurve, 56);
    desc->SetFloat(kFogMemberHeightEnabled, 60);
    desc->SetFloat(kFogMemberHeightMin, 64);
    desc->SetFloat(kFogMemberHeightMax, 68);
    desc->SetFloat(kFogMemberHeightCurve, 72);
    return true;
  }
  // The block ends at 352: 96 bytes of parameters and four matrices of 64 bytes each.
  if (index == kBuiltinShadowBlockIndex) {
    *desc = UniformBlockDesc(builtin::PIPELINE_DIRECT_LIGHT_SHADOW, 352);
    desc->Resize(kShadowMemberCount);
    desc->SetVec4(kShadowMemberLightClamp, 0);
    desc->SetVec4(kShadowMemberColorContact, 16);
    desc->SetVec4(kShadowMemberSplitOffsets, 32);
    // The vec2 ends at 56, but the next vec4 starts at 64, because a vec4 is aligned to 16 bytes
    // in the std140 layout. Closing the gap would shift every later member.
    desc->SetVec2(kShadowMemberPixelSize, 48);
    desc->SetVec4(kShadowMemberPcssParam, 64);
    // Two ints take bytes 80 to 87; bytes 88 to 95 stay empty so that the first matrix starts on a
    // multiple of 16.
    desc->SetInt(kShadowMemberPssmCount, 80);
    desc->SetInt(kShadowMemberUsePssmBlend, 84);
    // Offsets 96, 160, 224 and 288. Adding i to the first matrix member relies on the four matrix
    // members having consecutive numbers.
    for (uint32_t i = 0; i < 4; ++i) desc->SetMat4(kShadowMemberMatrix1 + i, static_cast<int32_t>(96 + i * 64));
    return true;
  }
  return false;
}

// --- BuiltinTechniqueLibrary ----------------------------------------------------------------------

BuiltinTechniqueLibrary::BuiltinTechniqueLibrary() {}

BuiltinTechniqueLibrary::~BuiltinTechniqueLibrary() {}

// count is written without a check, so the caller has to pass a valid pointer. The returned array
// is the shared static one: it stays valid while the program runs and must not be freed.
const GeneratedTechniqueEntry* BuiltinTechniqueLibrary::GetTechniqueTable(uint32_t* count) const {
  *count = kBuiltinTechniqueCount;
  return BuiltinTable().entries;
}

// Creates the fog or shadow block whose id is given; for any other id it does nothing and reports
// nothing.
void BuiltinTechniqueLibrary::CreatePipelineBlock(uint64_t id) {
  Initialize();
  // With no render system or no manager the request is dropped silently, so the block does not
  // exist afterwards and the call has to be repeated once they are there.
  RenderManager* rm = render_system_ != nullptr ? render_system_->GetRenderManager() : nullptr;
  if (rm == nullptr) return;
  // Compares through the table, so the ids are read at call time, after they have been assigned.
  for (uint32_t index : {kBuiltinFogBlockIndex, kBuiltinShadowBlockIndex}) {
    if (id != BuiltinTableId(index)) continue;
    UniformBlockDesc desc;
    // The result can be ignored, because both indices of this loop are ones the function handles
    // and desc is not null.
    BuiltinPipelineBlockDesc(index, &desc);
    // The name comes from the same table row as the id: "PipelineFogParam" or
    // "PipelineDirectLightShadow".
    rm->CreateUniformBlock(BuiltinTableName(index), desc);
    return;
  }
}

// Builds the light culling pass, the one compute pass this method knows; the id test comes after
// Initialize, so even an unknown id runs the initialisation.
void BuiltinTechniqueLibrary::CreateComputePass(uint64_t id) {
  Initialize();
  if (id != builtin::COMP_FP_CULLING_LIGHT) return;
  BuildGeneratedComputePass(render_system_, language_level_, id, *kBuiltinLightCullingPass);
}

}  // namespace vitrel
