// Depth of field techniques of the built-in library: the circle-of-confusion
// mask from scene depth, the far / near layer setup (two colour outputs) and
// the recombine over the sharp scene.
//
// Mask encoding: 0.5 in focus; above 0.5 the far blur amount is
// (m - 0.5) * 2, below 0.5 the near blur amount is 1 - 2m.
#include "render/shading/builtin_technique_library.h"

namespace vitrel {
// clang-format off
namespace {

// The version line has to open the text, so this macro comes first in each shader below. The float
// precision line is needed because GLSL ES gives fragment shaders no default precision for float.
#define DOF_FX_HEAD                \
  "#version 300 es\n"              \
  "precision highp float;\n"       \
  "in mediump vec2 vTexCoord;\n"

const char kDofSunmaskText[] = DOF_FX_HEAD
    "layout(location = 0) out vec4 oFragColor;\n"
    "uniform sampler2D g_texSampler;\n"
    "uniform vec4 bufferParam;\n"
    "uniform vec4 dofFocalParam;\n"
    "void main() {\n"
    "  float d = dot(texture(g_texSampler, vTexCoord).rgb, vec3(1.0 / 65025.0, 1.0 / 255.0, 1.0));\n"
    "  float z = 1.0 / (bufferParam.z * (1.0 - d) + bufferParam.w);\n"
    "  float near = clamp((dofFocalParam.x - z) / dofFocalParam.w, 0.0, 1.0);\n"
    "  float far = clamp((z - (dofFocalParam.x + dofFocalParam.y)) / dofFocalParam.z, 0.0, 1.0);\n"
    "  float m = far > near ? far * 0.5 + 0.5 : (1.0 - near) * 0.5;\n"
    "  oFragColor = vec4(m, m, m, 1.0);\n"
    "}\n";

// Each tap's colour is weighted by its blur amount and alpha sums the same weights, so both
// outputs are premultiplied. At scale 1, one tap of four with mask 0.75 leaves 0.125 in the far
// alpha. A tap feeds at most one layer, which keeps near and far colours apart.
const char kDofSetupText[] = DOF_FX_HEAD
    "layout(location = 0) out vec4 oFarColor;\n"
    "layout(location = 1) out vec4 oNearColor;\n"
    "uniform sampler2D g_texSampler1;\n"
    "uniform sampler2D g_texSampler2;\n"
    "uniform vec4 dofFocalParam;\n"
    "uniform vec4 dofFocalScaleParam;\n"
    "uniform vec4 BufferSizeAndInvSize;\n"
    "uniform vec4 ViewSizeAndInvSize;\n"
    "uniform mat4 projectionMatrix;\n"
    "const vec2 kTaps[4] = vec2[4](vec2(-1.0, 1.0), vec2(1.0, 1.0), vec2(1.0, -1.0), vec2(-1.0, -1.0));\n"
    "void main() {\n"
    "  vec2 h = BufferSizeAndInvSize.zw * 0.5;\n"
    "  vec4 far = vec4(0.0);\n"
    "  vec4 near = vec4(0.0);\n"
    "  for (int i = 0; i < 4; ++i) {\n"
    "    vec2 u = vTexCoord + h * kTaps[i];\n"
    "    vec4 c = vec4(texture(g_texSampler1, u).rgb, 1.0);\n"
    "    float m = min(1.0, texture(g_texSampler2, u).r);\n"
    "    vec2 amounts = m > 0.5 ? vec2((m - 0.5) * 2.0, 0.0) : vec2(0.0, 1.0 - 2.0 * m);\n"
    "    amounts *= dofFocalScaleParam.x;\n"
    "    far += c * amounts.x;\n"
    "    near += c * amounts.y;\n"
    "  }\n"
    "  oFarColor = far * 0.25;\n"
    "  oNearColor = near * 0.25;\n"
    "}\n";

// Dividing by alpha undoes the weighting from the setup pass; the 0.0001 terms make an empty layer
// return the sharp colour instead of dividing by zero. A far alpha of 0.0625 gives s = 0.5 and a
// blend of 0.5. The k step then restores the sharp colour where the pixel's own far amount is
// small, so far blur does not spill onto focused pixels. Near comes last, because it may cover
// sharp pixels, and is fully opaque from alpha 0.2.
const char kDofRecombineText[] = DOF_FX_HEAD
    "layout(location = 0) out vec4 oFragColor;\n"
    "uniform sampler2D g_texSampler1;\n"
    "uniform sampler2D g_texSampler2;\n"
    "uniform sampler2D g_texSampler3;\n"
    "uniform sampler2D g_texSampler4;\n"
    "uniform vec4 dofFocalParam;\n"
    "uniform vec4 dofFocalScaleParam;\n"
    "void main() {\n"
    "  vec3 c = texture(g_texSampler1, vTexCoord).rgb;\n"
    "  float m = min(1.0, texture(g_texSampler2, vTexCoord).r);\n"
    "  float f = m > 0.5 ? (m - 0.5) * 2.0 : 0.0;\n"
    "  vec4 far = texture(g_texSampler3, vTexCoord);\n"
    "  vec3 farColour = (c * 0.0001 + far.rgb) / (far.a + 0.0001);\n"
    "  float s = pow(far.a, 0.25);\n"
    "  vec3 r = mix(c, farColour, s * s * (3.0 - 2.0 * s));\n"
    "  float k = clamp((0.25 - f * dofFocalScaleParam.x) * 4.0, 0.0, 1.0);\n"
    "  r = mix(r, c, k * k);\n"
    "  vec4 near = texture(g_texSampler4, vTexCoord);\n"
    "  vec3 nearColour = (c * 0.0001 + near.rgb) / (near.a + 0.0001);\n"
    "  r = mix(r, nearColour, clamp(near.a * 5.0, 0.0, 1.0));\n"
    "  oFragColor = vec4(r, 0.0);\n"
    "}\n";

#undef DOF_FX_HEAD

const GeneratedTextureSlot kDofSunmaskSlots[] = {{"g_texSampler", 0}};
// The setup stage takes the first two entries and the recombine stage all four, so the order
// matters to both.
const GeneratedTextureSlot kDofSlots[] = {
    {"g_texSampler1", 0}, {"g_texSampler2", 1}, {"g_texSampler3", 2}, {"g_texSampler4", 3}};

// Two vec4 of 16 bytes each make the 32 given as block size in the stage below.
const GeneratedParamMember kDofSunmaskMembers[] = {
    {kShaderParamVec4, "", "bufferParam", 1, 0, nullptr, 0},
    {kShaderParamVec4, "", "dofFocalParam", 1, 16, nullptr, 0},
};
// The recombine stage takes the first two members.
const GeneratedParamMember kDofSetupMembers[] = {
    {kShaderParamVec4, "", "dofFocalParam", 1, 0, nullptr, 0},
    {kShaderParamVec4, "", "dofFocalScaleParam", 1, 16, nullptr, 0},
    {kShaderParamVec4, "", "BufferSizeAndInvSize", 1, 32, nullptr, 0},
    {kShaderParamVec4, "", "ViewSizeAndInvSize", 1, 48, nullptr, 0},
    {kShaderParamMat4, "", "projectionMatrix", 1, 64, nullptr, 0},
};

const GeneratedStageDesc kDofSunmaskFrag = {
    "VITREL_DOF_SUNMASK_FRAG", "DOF_SUNMASK_FRAG", kBuiltinStageTag, nullptr, 0, {kDofSunmaskSlots, 1},
    {nullptr, 0}, {32, kDofSunmaskMembers, 2}, {0, nullptr, 0}, nullptr, kDofSunmaskText};
// The block size of 128 is four vec4 plus the 64-byte matrix that starts at offset 64.
const GeneratedStageDesc kDofSetupFrag = {
    "VITREL_DOF_SETUP_FRAG", "DOF_SETUP_FRAG", kBuiltinStageTag, nullptr, 0, {kDofSlots, 2},
    {nullptr, 0}, {128, kDofSetupMembers, 5}, {0, nullptr, 0}, nullptr, kDofSetupText};
// Taking two members of the shared table works only while dofFocalParam and dofFocalScaleParam
// stay first, at offsets 0 and 16.
const GeneratedStageDesc kDofRecombineFrag = {
    "VITREL_DOF_RECOMBINE_FRAG", "DOF_RECOMBINE_FRAG", kBuiltinStageTag, nullptr, 0, {kDofSlots, 4},
    {nullptr, 0}, {32, kDofSetupMembers, 2}, {0, nullptr, 0}, nullptr, kDofRecombineText};

const GeneratedTechniqueDesc kDofSunmaskTechnique = {
    "TECH_DOF_SUNMASK_EFFECT", &kBuiltinScreenQuadVertex, &kDofSunmaskFrag, &kBuiltinSamplerA, -1, -1, nullptr,
    nullptr, -1};
const GeneratedTechniqueDesc kDofSetupTechnique = {
    "TECH_DOF_SETUP_EFFECT", &kBuiltinScreenQuadVertex, &kDofSetupFrag, &kBuiltinSamplerA, -1, -1, nullptr,
    nullptr, -1};
const GeneratedTechniqueDesc kDofRecombineTechnique = {
    "TECH_DOF_RECOMBINE_EFFECT", &kBuiltinScreenQuadVertex, &kDofRecombineFrag, &kBuiltinSamplerA, -1, -1, nullptr,
    nullptr, -1};

// The first number of an entry is its key in the library; the entry count is repeated by hand in
// the family below.
const BuiltinTechniqueData kDofEntries[] = {
    {37, &kDofSunmaskTechnique}, {38, &kDofSetupTechnique}, {39, &kDofRecombineTechnique}};

}  // namespace

extern const BuiltinTechniqueFamily kBuiltinDofTechniques = {kDofEntries, 3};
// clang-format on

}  // namespace vitrel
