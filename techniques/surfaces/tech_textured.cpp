#include "techniques/surfaces/tech_textured.h"

#include "render/system/render_state_presets.h"
#include "render/system/render_states.h"
#include "techniques/effect_glsl_dialect.h"
#include "techniques/lit_stage_framework.h"
#include "techniques/technique_records.h"

namespace vitrel {

// clang-format off
namespace {

// The tone pass's sampler preset (trilinear, repeated).
// The samplers given as descriptions: the words of sampler preset 2
// (trilinear, clamped to the edges) and of preset 3 (trilinear, repeated);
// the description look-up returns those presets. An external image has one
// level and clamped edges only, which the render system's bind of external
// textures takes care of.
const SamplerDesc kTxModulateSampler = {7, 3, 3, 1, 1, 7, {0, 0, 0, 0}};
const SamplerDesc kTxExternalSampler = {7, 1, 1, 1, 1, 7, {0, 0, 0, 0}};
// Vertex-output records: clip position and point size (20) plus 4 bytes a
// varying component.
constexpr int32_t kTxStageValue = 28;         // vTexCoord
constexpr int32_t kTxStageValuePreZVert = 44;  // vTexCoord, position_interp
constexpr int32_t kTxStageValuePreZFrag = 36;  // position_interp

// The modulate vertex stage's level-3 text names its dialect.
#define TX_VERT3_NAMED                                                           \
  FX_ES3 "#define RENDER_SYSTEM_es3\n"                                           \
  "#define ATTRIBUTE(n) layout(location = n) in\n#define VARYING out\n"

// --- modulate vertex stages ------------------------------------------------------------
// vTexCoord = texcoord scaled per axis by texscale, then moved by texspeed
// (callers scroll a texture by changing texspeed from frame to frame).

#define TX_MODULATE_VERT_BODY(out_decl, out_set)                                 \
  "ATTRIBUTE(0) highp vec3 position;\n"                                          \
  "ATTRIBUTE(1) highp vec2 texcoord;\n"                                          \
  "uniform highp mat4 g_mvpMatrix;\n"                                            \
  "uniform highp vec2 texspeed;\n"                                               \
  "uniform highp vec2 texscale;\n"                                               \
  "VARYING highp vec2 vTexCoord;\n" out_decl                                     \
  "void main() {\n"                                                              \
  "  gl_Position = g_mvpMatrix * vec4(position, 1.0);\n"                         \
  "  vTexCoord = vec2(texcoord.x * texscale.x, texcoord.y * texscale.y) + texspeed;\n" \
  out_set                                                                        \
  "}\n"
#define TX_PREZ_OUT "VARYING highp vec4 position_interp;\n"
#define TX_PREZ_SET "  position_interp = gl_Position;\n"


// --- modulate pixel stages --------------------------------------------------------------
// c = texel at `uv`; discarded when c.a <= g_discardAlpha; `out` x g_color.

#define TX_MODULATE_FRAG_BODY(sampler_type, extra_decl, uv, out)                 \
  "uniform " sampler_type " g_texSampler;\n" extra_decl                          \
  "uniform vec4 g_color;\n"                                                      \
  "uniform float g_discardAlpha;\n"                                              \
  "VARYING highp vec2 vTexCoord;\n"                                              \
  "void main() {\n"                                                              \
  "  vec4 c = texture2D(g_texSampler, " uv ");\n"                                \
  "  if (c.a <= g_discardAlpha) discard;\n"                                      \
  "  FragColor = " out " * g_color;\n"                                           \
  "}\n"
#define TX_PLAIN_FRAG_BODY TX_MODULATE_FRAG_BODY("sampler2D", "", "vTexCoord", "c")
// glTF: the coordinate through the uv matrix with z = w = 1, so the first two
// columns scale and rotate and the third and fourth both translate.
#define TX_GLTF_FRAG_BODY                                                        \
  TX_MODULATE_FRAG_BODY("sampler2D", "uniform highp mat4 g_uvMatrix;\n",         \
                        "(g_uvMatrix * vec4(vTexCoord, 1.0, 1.0)).xy", "c")
// Off-screen images: the texel's own alpha is dropped after the threshold.
#define TX_FBO_FRAG_BODY TX_MODULATE_FRAG_BODY("sampler2D", "", "vTexCoord", "vec4(c.rgb, 1.0)")
#define TX_OES_FRAG_BODY TX_MODULATE_FRAG_BODY("samplerExternalOES", "", "vTexCoord", "c")

// External images are sampled through samplerExternalOES; both dialects
// require the extension before anything else.
const char kTxOesFragText2[] =
    "\n#extension GL_OES_EGL_image_external : require\n#define RENDER_SYSTEM_es2\n"
    "precision mediump float;\n" FX_FRAG_DEFS2 TX_OES_FRAG_BODY;
const char kTxOesFragText3[] =
    FX_ES3 "#extension GL_OES_EGL_image_external_essl3 : require\n#define RENDER_SYSTEM_es3\n"
    "precision mediump float;\n" FX_FRAG_DEFS3 TX_OES_FRAG_BODY;

// --- depth pre-pass -----------------------------------------------------------------------
// z / w of the clip position packed into four 8-bit channels; no texture,
// no uniform (the glTF pre-pass neither applies its uv matrix nor
// discards). One text serves both pre-pass pixel stages.

#define TX_PREZ_FRAG_BODY                                                        \
  "VARYING highp vec4 position_interp;\n" VITREL_LIT_GLSL_PACK_DEPTH             \
  "void main() {\n"                                                              \
  "  FragColor = pack_depth(position_interp.z / position_interp.w);\n"           \
  "}\n"
const char kTxPreZFragText2[] =
    "\n#ifdef GL_FRAGMENT_PRECISION_HIGH\nprecision highp float;\n#else\nprecision mediump float;\n#endif\n"
    FX_FRAG_DEFS2 TX_PREZ_FRAG_BODY;
const char kTxPreZFragText3[] =
    FX_ES3 "precision highp float;\n#define VARYING in\nlayout(location = 0) out vec4 FragColor;\n"
    TX_PREZ_FRAG_BODY;

// --- TECH_TONE ------------------------------------------------------------------------------
// A full-screen tint: the position is already in clip space; the texel at
// the coordinate scaled by g_scale.xy, its colour x g_colorTint.rgb x
// g_colorTint.w, its alpha kept.

#define TX_TONE_FRAG_BODY                                                        \
  "uniform sampler2D g_texSampler;\n"                                            \
  "uniform vec4 g_colorTint;\n"                                                  \
  "uniform highp vec4 g_scale;\n"                                                \
  "VARYING highp vec2 vTexCoord;\n"                                              \
  "void main() {\n"                                                              \
  "  vec4 c = texture2D(g_texSampler, vec2(g_scale.x * vTexCoord.x, g_scale.y * vTexCoord.y));\n" \
  "  FragColor = vec4(c.rgb * g_colorTint.rgb * g_colorTint.w, c.a);\n"          \
  "}\n"

// --- stage data -------------------------------------------------------------------------------

constexpr auto kTxModulateVertMembers = LayOutStd140({
    UniformMat4("g_mvpMatrix"), UniformVec2("texspeed"), UniformVec2("texscale")
});
constexpr auto kTxModulateFragMembers = LayOutStd140({UniformVec4("g_color"), UniformFloat("g_discardAlpha")});
constexpr auto kTxGltfFragMembers = LayOutStd140({
    UniformMat4("g_uvMatrix"), UniformVec4("g_color"), UniformFloat("g_discardAlpha")
});
constexpr auto kTxToneFragMembers = LayOutStd140({UniformVec4("g_colorTint"), UniformVec4("g_scale")});
const GeneratedTextureSlot kTxTexSlots[] = {{"g_texSampler", 0}};

}  // namespace

constexpr GeneratedStageDesc kModulateVertStage = RENDERER_VERTEX_STAGE("MODULATE_VERT", kTxStageValue, kPositionTexcoordAttributes, kTxModulateVertMembers, STAGE_TEXTS(FX_VERT2, TX_VERT3_NAMED, TX_MODULATE_VERT_BODY("", "")));
constexpr GeneratedStageDesc kModulateFragStage = RENDERER_PIXEL_STAGE("MODULATE_FRAG", kTxStageValue, OwnTextures(kTxTexSlots), kTxModulateFragMembers, STAGE_TEXTS(FX_FRAG2, FX_FRAG3, TX_PLAIN_FRAG_BODY));
constexpr GeneratedStageDesc kModulateVertPreZStage = RENDERER_VERTEX_STAGE("MODULATE_VERT_PASSPREZ", kTxStageValuePreZVert, kPositionTexcoordAttributes, kTxModulateVertMembers, STAGE_TEXTS(FX_VERT2, FX_VERT3, TX_MODULATE_VERT_BODY(TX_PREZ_OUT, TX_PREZ_SET)));
constexpr GeneratedStageDesc kModulateFragPreZStage = RENDERER_PIXEL_STAGE("MODULATE_FRAG_PASSPREZ", kTxStageValuePreZFrag, kGeneratedNoTextures, kGeneratedNoParams, kTxPreZFragText2, kTxPreZFragText3);
constexpr GeneratedStageDesc kModulateGltfFragStage = RENDERER_PIXEL_STAGE("MODULATE_GLTF_FRAG", kTxStageValue, OwnTextures(kTxTexSlots), kTxGltfFragMembers, STAGE_TEXTS(FX_FRAG2_HIGH, FX_FRAG3_HIGH, TX_GLTF_FRAG_BODY));
constexpr GeneratedStageDesc kModulateGltfFragPreZStage = RENDERER_PIXEL_STAGE("MODULATE_GLTF_FRAG_PASSPREZ", kTxStageValuePreZFrag, kGeneratedNoTextures, kGeneratedNoParams, kTxPreZFragText2, kTxPreZFragText3);
constexpr GeneratedStageDesc kModulateOesFragStage = RENDERER_PIXEL_STAGE("MODULATE_OES_FRAG", kTxStageValue, OwnTextures(kTxTexSlots), kTxModulateFragMembers, kTxOesFragText2, kTxOesFragText3);
constexpr GeneratedStageDesc kFboTexFragStage = RENDERER_PIXEL_STAGE("FBO_TEX_FRAG", kTxStageValue, OwnTextures(kTxTexSlots), kTxModulateFragMembers, STAGE_TEXTS(FX_FRAG2, FX_FRAG3, TX_FBO_FRAG_BODY));
constexpr GeneratedStageDesc kToneVertStage = RENDERER_VERTEX_STAGE("TONE_VERT", kTxStageValue, kUntypedPositionTexcoordAttributes, kGeneratedNoParams, STAGE_TEXTS(FX_VERT2, FX_VERT3, FX_SCREEN_TEXCOORD_VERT_BODY));
constexpr GeneratedStageDesc kToneFragStage = RENDERER_PIXEL_STAGE("TONE_FRAG", kTxStageValue, OwnTextures(kTxTexSlots), kTxToneFragMembers, STAGE_TEXTS(FX_FRAG2, FX_FRAG3, TX_TONE_FRAG_BODY));

// name, vertex, pixel, feature mask, sampler preset, sampler, vertex sampler
// preset, blend, depth-stencil preset, depth-stencil, rasterizer preset,
// rasterizer.
const RendererTechniqueDesc kTexCommonTechnique = {
    "TECH_TEX_COMMON", &kModulateVertStage, &kModulateFragStage, 0, kPresetNone, &kTxModulateSampler, -1,
    kBlendPresetAlpha, -1, nullptr, -1, nullptr};
constexpr RendererTechniqueDesc kTexCommonPassPreZTechnique = PresetTechnique("TECH_TEX_COMMON_PASSPREZ", &kModulateVertPreZStage, &kModulateFragPreZStage, 0, kPresetNone, kBlendPresetAlpha, -1, -1);
const RendererTechniqueDesc kTexGltfTechnique = {
    "TECH_TEX_GLTF", &kModulateVertStage, &kModulateGltfFragStage, 0, kPresetNone, &kTxModulateSampler, -1,
    kBlendPresetAlpha, -1, nullptr, -1, nullptr};
constexpr RendererTechniqueDesc kTexGltfPassPreZTechnique = PresetTechnique("TECH_TEX_GLTF_PASSPREZ", &kModulateVertPreZStage, &kModulateGltfFragPreZStage, 0, kPresetNone, kBlendPresetAlpha, -1, -1);
const RendererTechniqueDesc kTexOesCommonTechnique = {
    "TECH_TEX_OES_COMMON", &kModulateVertStage, &kModulateOesFragStage, 0, kPresetNone, &kTxExternalSampler, -1,
    kBlendPresetAlpha, -1, nullptr, -1, nullptr};
const RendererTechniqueDesc kFboTexTechnique = {
    "TECH_FBO_TEX", &kModulateVertStage, &kFboTexFragStage, 0, kPresetNone, &kTxModulateSampler, -1,
    kBlendPresetAlpha, -1, nullptr, -1, nullptr};
constexpr RendererTechniqueDesc kToneTechnique = PresetTechnique("TECH_TONE", &kToneVertStage, &kToneFragStage, 0, kSamplerPresetMipmapRepeat, kPresetNone, -1, -1);
// clang-format on

}  // namespace vitrel
