#include "render/shading/builtin_technique_library.h"

#include "render/base/log.h"
#include "render/shading/pipeline_block_members.h"
#include "render/system/render_manager.h"
#include "render/system/render_system.h"

namespace vitrel {
namespace builtin {

// Taken at load time, in table order.
extern const uint64_t TECH_TEXTURE_CHECK = AllocTechniqueId();
extern const uint64_t TECH_COLOR = AllocTechniqueId();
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
extern const uint64_t COMP_FP_CULLING_LIGHT = AllocTechniqueId();
extern const uint64_t PIPELINE_FOG_PARAM = AllocTechniqueId();
extern const uint64_t PIPELINE_DIRECT_LIGHT_SHADOW = AllocTechniqueId();

}  // namespace builtin

namespace {

struct BuiltinTableRow {
  const uint64_t* id;
  const char* name;
};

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

constexpr uint32_t kBuiltinTextureCheckIndex = 0;
constexpr uint32_t kBuiltinColorIndex = 1;
constexpr uint32_t kBuiltinCubemapIndex = 42;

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

const char kBuiltinQuadVboVertText[] =
    "#version 300 es\n"
    "layout(location = 0) in vec3 position;\n"
    "layout(location = 1) in vec2 texcoord;\n"
    "out mediump vec2 vTexCoord;\n"
    "void main() {\n"
    "  vTexCoord = texcoord;\n"
    "  gl_Position = vec4(position, 1.0);\n"
    "}\n";

const VertexAttributeDesc kBuiltinQuadVboAttributes[] = {
    {"position", 0, 3, kVertexComponentFloat, kAttribInputVec3, 0, 0},
    {"texcoord", 3, 2, kVertexComponentFloat, kAttribInputVec2, 1, 0},
};

// --- TECH_COLOR ------------------------------------------------------------------------

const char kBuiltinColorVertText[] =
    "#version 300 es\n"
    "layout(location = 0) in vec3 position;\n"
    "uniform highp mat4 g_mvpMatrix;\n"
    "void main() {\n"
    "  gl_Position = g_mvpMatrix * vec4(position, 1.0);\n"
    "}\n";

const char kBuiltinColorFragText[] =
    "#version 300 es\n"
    "precision mediump float;\n"
    "uniform vec4 g_color;\n"
    "layout(location = 0) out vec4 oFragColor;\n"
    "void main() {\n"
    "  oFragColor = g_color;\n"
    "}\n";

const VertexAttributeDesc kBuiltinColorAttributes[] = {
    {"position", 0, 3, kVertexComponentFloat, kAttribInputVec3, 0, 0},
};
const GeneratedParamMember kBuiltinColorVertMembers[] = {
    {kShaderParamMat4, "", "g_mvpMatrix", 1, 0, nullptr, 0},
};
const GeneratedParamMember kBuiltinColorFragMembers[] = {
    {kShaderParamVec4, "", "g_color", 1, 0, nullptr, 0},
};

const GeneratedStageDesc kBuiltinColorVert = {
    "VITREL_COLOR_VERT", "COLOR_VERT", kBuiltinColorTag, kBuiltinColorAttributes, 1,
    {nullptr, 0}, {nullptr, 0}, {64, kBuiltinColorVertMembers, 1}, {0, nullptr, 0},
    nullptr, kBuiltinColorVertText};
const GeneratedStageDesc kBuiltinColorFrag = {
    "VITREL_COLOR_FRAG", "COLOR_FRAG", kBuiltinColorTag, nullptr, 0,
    {nullptr, 0}, {nullptr, 0}, {16, kBuiltinColorFragMembers, 1}, {0, nullptr, 0},
    nullptr, kBuiltinColorFragText};
const GeneratedTechniqueDesc kBuiltinColorTechnique = {
    "TECH_COLOR", &kBuiltinColorVert, &kBuiltinColorFrag, nullptr, -1, -1, nullptr, nullptr, -1};

// --- TECH_TEXTURE_CHECK -------------------------------------------------------------------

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

const char kBuiltinTextureCheckFragTextEs2[] =
    "\n#define RENDER_SYSTEM_es2\n"
    "precision mediump float;\n"
    "uniform sampler2D g_texSampler;\n"
    "varying mediump vec2 vTexCoord;\n"
    "void main() {\n"
    "  gl_FragColor = texture2D(g_texSampler, vTexCoord);\n"
    "}\n";

const VertexAttributeDesc kBuiltinTextureCheckAttributes[] = {
    {"position", 0, 3, kVertexComponentFloat, kAttribInputVec3, 0, 0},
    {"texcoord", 3, 2, kVertexComponentFloat, kAttribInputVec2, 1, 0},
    {"pos_offset", -1, 3, kVertexComponentFloat, kAttribInputVec3, 2, 0},
};
const GeneratedParamMember kBuiltinTextureCheckVertMembers[] = {
    {kShaderParamMat4, "", "g_mvpMatrix", 1, 0, nullptr, 0},
};
const GeneratedTextureSlot kBuiltinTextureCheckSlots[] = {{"g_texSampler", 0}};

const GeneratedStageDesc kBuiltinTextureCheckVert = {
    "VITREL_TEXTURE_CHECK_VERT", "TEXTURE_CHECK_VERT", kBuiltinStageTag, kBuiltinTextureCheckAttributes, 3,
    {nullptr, 0}, {nullptr, 0}, {64, kBuiltinTextureCheckVertMembers, 1}, {0, nullptr, 0},
    kBuiltinTextureCheckVertTextEs2, kBuiltinTextureCheckVertText};
const GeneratedStageDesc kBuiltinTextureCheckFrag = {
    "VITREL_TEXTURE_CHECK_FRAG", "TEXTURE_CHECK_FRAG", kBuiltinStageTag, nullptr, 0,
    {kBuiltinTextureCheckSlots, 1}, {nullptr, 0}, {0, nullptr, 0}, {0, nullptr, 0},
    kBuiltinTextureCheckFragTextEs2, kBuiltinTextureCheckFragText};
// Alpha blending: enabled, add, source alpha, one minus source alpha.
const SimpleBlendDesc kBuiltinTextureCheckBlend = {1, 0, 4, 5, 1, 1, 1, 1};
const GeneratedTechniqueDesc kBuiltinTextureCheckTechnique = {
    "TECH_TEXTURE_CHECK", &kBuiltinTextureCheckVert, &kBuiltinTextureCheckFrag, &kBuiltinSamplerB, -1, -1,
    nullptr, &kBuiltinTextureCheckBlend, -1};

// --- CUBEMAP_PASS ----------------------------------------------------------------------------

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

const char kBuiltinCubemapFragText[] =
    "#version 300 es\n"
    "precision mediump float;\n"
    "uniform highp samplerCube g_texSampler;\n"
    "in highp vec3 vCoord;\n"
    "layout(location = 0) out vec4 oFragColor;\n"
    "void main() {\n"
    "  oFragColor = vec4(texture(g_texSampler, vCoord).rgb, 1.0);\n"
    "}\n";

const VertexAttributeDesc kBuiltinCubemapAttributes[] = {
    {"position", 0, 2, kVertexComponentFloat, kAttribInputVec2, 0, 0},
    {"coord", 3, 3, kVertexComponentFloat, kAttribInputVec3, 1, 0},
};
const GeneratedParamMember kBuiltinCubemapVertMembers[] = {
    {kShaderParamMat4, "", "g_mvpMatrix", 1, 0, nullptr, 0},
};
const GeneratedTextureSlot kBuiltinCubemapSlots[] = {{"g_texSampler", 0}};

const GeneratedStageDesc kBuiltinCubemapVert = {
    "VITREL_CUBEMAP_VERT", "CUBEMAP_VERT", kBuiltinCubemapTag, kBuiltinCubemapAttributes, 2,
    {nullptr, 0}, {nullptr, 0}, {64, kBuiltinCubemapVertMembers, 1}, {0, nullptr, 0},
    nullptr, kBuiltinCubemapVertText};
const GeneratedStageDesc kBuiltinCubemapFrag = {
    "VITREL_CUBEMAP_FRAG", "CUBEMAP_FRAG", kBuiltinCubemapTag, nullptr, 0,
    {kBuiltinCubemapSlots, 1}, {nullptr, 0}, {0, nullptr, 0}, {0, nullptr, 0},
    nullptr, kBuiltinCubemapFragText};
const GeneratedTechniqueDesc kBuiltinCubemapTechnique = {
    "CUBEMAP_PASS", &kBuiltinCubemapVert, &kBuiltinCubemapFrag, &kBuiltinSamplerA, -1, -1, nullptr, nullptr, -1};
// clang-format on

// --- technique table ---------------------------------------------------------------------------

struct BuiltinTechniqueTable {
  GeneratedTechniqueEntry entries[kBuiltinTechniqueCount];
};

void BuiltinAddFamily(BuiltinTechniqueTable* table, const BuiltinTechniqueFamily& family, const char* family_name) {
  if (family.entries == nullptr) return;
  for (uint32_t i = 0; i < family.count; ++i) {
    const BuiltinTechniqueData& data = family.entries[i];
    if (data.index >= kBuiltinTechniqueCount) {
      VITREL_LOGW(kLogTagCore, "builtin techniques %s: index %u is not a technique", family_name, data.index);
      continue;
    }
    // The first data of an index wins.
    if (table->entries[data.index].desc == nullptr) table->entries[data.index].desc = data.desc;
  }
}

const BuiltinTechniqueTable& BuiltinTable() {
  static const BuiltinTechniqueTable table = [] {
    BuiltinTechniqueTable t;
    for (uint32_t i = 0; i < kBuiltinTechniqueCount; ++i) t.entries[i] = {kBuiltinTable[i].id, nullptr};
    t.entries[kBuiltinTextureCheckIndex].desc = &kBuiltinTextureCheckTechnique;
    t.entries[kBuiltinColorIndex].desc = &kBuiltinColorTechnique;
    t.entries[kBuiltinCubemapIndex].desc = &kBuiltinCubemapTechnique;
    BuiltinAddFamily(&t, kBuiltinBlurTechniques, "blur");
    BuiltinAddFamily(&t, kBuiltinBloomTechniques, "bloom");
    BuiltinAddFamily(&t, kBuiltinLutTechniques, "lut");
    BuiltinAddFamily(&t, kBuiltinSsaoTechniques, "ssao");
    BuiltinAddFamily(&t, kBuiltinShadowFogTechniques, "shadow_fog");
    BuiltinAddFamily(&t, kBuiltinDofTechniques, "dof");
    BuiltinAddFamily(&t, kBuiltinAaTechniques, "aa");
    return t;
  }();
  return table;
}

}  // namespace

// clang-format off
// --- shared vertex stages ------------------------------------------------------------------------

extern const GeneratedStageDesc kBuiltinScreenQuadVertex = {
    "VITREL_KQ_SCREEN_TEXTURE_VERT", "KQ_SCREEN_TEXTURE_VERT", kBuiltinStageTag, nullptr, 0,
    {nullptr, 0}, {nullptr, 0}, {0, nullptr, 0}, {0, nullptr, 0},
    nullptr, kBuiltinQuadVertText};

extern const GeneratedStageDesc kBuiltinScreenQuadVboVertex = {
    "VITREL_KQ_SCREEN_TEXTURE_VBO_VERT", "KQ_SCREEN_TEXTURE_VBO_VERT", kBuiltinStageTag,
    kBuiltinQuadVboAttributes, 2,
    {nullptr, 0}, {nullptr, 0}, {0, nullptr, 0}, {0, nullptr, 0},
    nullptr, kBuiltinQuadVboVertText};
// clang-format on

// --- table look-ups ----------------------------------------------------------------------------------

uint64_t BuiltinTableId(uint32_t index) { return index < kBuiltinTableSize ? *kBuiltinTable[index].id : 0; }

const char* BuiltinTableName(uint32_t index) { return index < kBuiltinTableSize ? kBuiltinTable[index].name : nullptr; }

const GeneratedTechniqueDesc* BuiltinTechniqueDesc(uint32_t index) {
  return index < kBuiltinTechniqueCount ? BuiltinTable().entries[index].desc : nullptr;
}

bool BuiltinPipelineBlockDesc(uint32_t index, UniformBlockDesc* desc) {
  if (desc == nullptr) return false;
  if (index == kBuiltinFogBlockIndex) {
    *desc = UniformBlockDesc(builtin::PIPELINE_FOG_PARAM, 76);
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
  if (index == kBuiltinShadowBlockIndex) {
    *desc = UniformBlockDesc(builtin::PIPELINE_DIRECT_LIGHT_SHADOW, 352);
    desc->Resize(kShadowMemberCount);
    desc->SetVec4(kShadowMemberLightClamp, 0);
    desc->SetVec4(kShadowMemberColorContact, 16);
    desc->SetVec4(kShadowMemberSplitOffsets, 32);
    desc->SetVec2(kShadowMemberPixelSize, 48);
    desc->SetVec4(kShadowMemberPcssParam, 64);
    desc->SetInt(kShadowMemberPssmCount, 80);
    desc->SetInt(kShadowMemberUsePssmBlend, 84);
    for (uint32_t i = 0; i < 4; ++i) desc->SetMat4(kShadowMemberMatrix1 + i, static_cast<int32_t>(96 + i * 64));
    return true;
  }
  return false;
}

// --- BuiltinTechniqueLibrary ----------------------------------------------------------------------

BuiltinTechniqueLibrary::BuiltinTechniqueLibrary() {}

BuiltinTechniqueLibrary::~BuiltinTechniqueLibrary() {}

const GeneratedTechniqueEntry* BuiltinTechniqueLibrary::GetTechniqueTable(uint32_t* count) const {
  *count = kBuiltinTechniqueCount;
  return BuiltinTable().entries;
}

void BuiltinTechniqueLibrary::CreatePipelineBlock(uint64_t id) {
  Initialize();
  RenderManager* rm = render_system_ != nullptr ? render_system_->GetRenderManager() : nullptr;
  if (rm == nullptr) return;
  for (uint32_t index : {kBuiltinFogBlockIndex, kBuiltinShadowBlockIndex}) {
    if (id != BuiltinTableId(index)) continue;
    UniformBlockDesc desc;
    BuiltinPipelineBlockDesc(index, &desc);
    rm->CreateUniformBlock(BuiltinTableName(index), desc);
    return;
  }
}

void BuiltinTechniqueLibrary::CreateComputePass(uint64_t id) {
  Initialize();
  if (id != builtin::COMP_FP_CULLING_LIGHT) return;
  BuildGeneratedComputePass(render_system_, language_level_, id, *kBuiltinLightCullingPass);
}

}  // namespace vitrel
