#include "techniques/renderer_technique_library.h"

#include "render/render_states.h"
#include "render/render_manager.h"

namespace vitrel {

namespace renderer_tech {

// Taken at load time, in declaration order.
extern const uint64_t TECH_COLOR = AllocTechniqueId();
extern const uint64_t TECH_COLOR_LIGHT = TechniqueKey::SetLightingKind(AllocTechniqueId(), kLightDefault);

}  // namespace renderer_tech

namespace {

// Size of one vertex-output record of the colour stages (clip position and
// point size, no varyings).
constexpr int32_t kRendererColorStageValue = 20;
constexpr int32_t kRendererBlendAlpha = 2;

// --- TECH_COLOR ---------------------------------------------------------------------
// Vertex: clip position = g_mvpMatrix x (position, 1). Pixel: g_color x
// g_hdrExponent, alpha included.

const char kRendererColorMaskVertText2[] =
    "\n#define RENDER_SYSTEM_es2\n"
    "attribute highp vec3 position;\n"
    "uniform highp mat4 g_mvpMatrix;\n"
    "void main() {\n"
    "  gl_Position = g_mvpMatrix * vec4(position, 1.0);\n"
    "}\n";

const char kRendererColorMaskVertText3[] =
    "#version 300 es\n"
    "layout(location = 0) in highp vec3 position;\n"
    "uniform highp mat4 g_mvpMatrix;\n"
    "void main() {\n"
    "  gl_Position = g_mvpMatrix * vec4(position, 1.0);\n"
    "}\n";

const char kRendererColorFragText2[] =
    "\n#define RENDER_SYSTEM_es2\n"
    "precision mediump float;\n"
    "uniform vec4 g_color;\n"
    "uniform float g_hdrExponent;\n"
    "void main() {\n"
    "  gl_FragColor = g_color * g_hdrExponent;\n"
    "}\n";

const char kRendererColorFragText3[] =
    "#version 300 es\n"
    "precision mediump float;\n"
    "uniform vec4 g_color;\n"
    "uniform float g_hdrExponent;\n"
    "layout(location = 0) out vec4 oFragColor;\n"
    "void main() {\n"
    "  oFragColor = g_color * g_hdrExponent;\n"
    "}\n";

const VertexAttributeDesc kRendererColorMaskAttributes[] = {
    {"position", 0, 3, kVertexComponentFloat, kAttribInputVec3, 0, 0},
};
const GeneratedParamMember kRendererColorMaskVertMembers[] = {
    {kShaderParamMat4, "", "g_mvpMatrix", 1, 0, nullptr, 0},
};
const GeneratedParamMember kRendererColorFragMembers[] = {
    {kShaderParamVec4, "", "g_color", 1, 0, nullptr, 0},
    {kShaderParamFloat, "", "g_hdrExponent", 1, 16, nullptr, 0},
};

const GeneratedStageDesc kRendererColorMaskVert = {
    "RENDERER_COLOR_MASK_VERT", "COLOR_MASK_VERT", kRendererColorStageValue, kRendererColorMaskAttributes, 1,
    {nullptr, 0}, {nullptr, 0}, {64, kRendererColorMaskVertMembers, 1}, {0, nullptr, 0},
    kRendererColorMaskVertText2, kRendererColorMaskVertText3};
const GeneratedStageDesc kRendererColorFrag = {
    "RENDERER_COLOR_FRAG", "COLOR_FRAG", kRendererColorStageValue, nullptr, 0,
    {nullptr, 0}, {nullptr, 0}, {20, kRendererColorFragMembers, 2}, {0, nullptr, 0},
    kRendererColorFragText2, kRendererColorFragText3};
const GeneratedTechniqueDesc kRendererColorTechnique = {
    "TECH_COLOR", &kRendererColorMaskVert, &kRendererColorFrag, nullptr, -1, -1, nullptr, nullptr,
    kRendererBlendAlpha};

const GeneratedTechniqueEntry kRendererTechniqueTable[] = {
    {&renderer_tech::TECH_COLOR, &kRendererColorTechnique},
};

}  // namespace

RendererTechniqueLibrary::RendererTechniqueLibrary() {}

RendererTechniqueLibrary::~RendererTechniqueLibrary() {}

const GeneratedTechniqueEntry* RendererTechniqueLibrary::GetTechniqueTable(uint32_t* count) const {
  *count = static_cast<uint32_t>(sizeof(kRendererTechniqueTable) / sizeof(kRendererTechniqueTable[0]));
  return kRendererTechniqueTable;
}

TechniqueLibrary* CreateRendererTechniqueLibrary() { return new RendererTechniqueLibrary(); }

}  // namespace vitrel
