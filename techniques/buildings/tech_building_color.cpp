/*
 * Builds eight techniques for four parts of the plain buildings: the flat colour, the wall
 * gradient, the one-colour wall and the roof outline, with one colour pass and one depth pre-pass
 * for each. Macros assemble the shader texts from a shared body and a small material block per
 * part, then wrap each text pair in a stage record, and the technique records at the end pair a
 * vertex stage with a pixel stage. Both passes of a part use the same vertex body and material
 * block, so a change to how a point moves reaches colour and depth together. Attribute rows,
 * uniform members and texture slots repeat by hand what the GLSL strings declare, so the two sides
 * must be edited together.
 */
#include "techniques/buildings/tech_building_color.h"

#include "render/system/render_state_presets.h"
#include "techniques/lit_stage_framework.h"
#include "techniques/surfaces/tech_color_batch.h"
#include "techniques/technique_records.h"

namespace vitrel {

// clang-format off
namespace {

// Vertex-output records: clip position and point size (20) plus
// vertex_interp, normal_interp, position_interp and distant_alpha (44);
// m_vTexCoord adds 8.
constexpr int32_t kBcStageValue = 64;
// In the 44 bytes, two vec3 take 24, one vec4 takes 16 and one float takes 4; with 20 in front
// that is 64, and the vec2 m_vTexCoord makes 72. The vertex and pixel stage of a technique must be
// given the same value, and a part that declares another varying needs its own sum.
constexpr int32_t kBcStageValueTexCoord = 72;

// Used by the flat colour, the gradient and the wall. The flat colour shares the mask although its
// pixel text adds no light.
constexpr uint32_t kBcMaskLightPS = kLitFeatureExtraLights | kLitFeatureFadeAway;                       // 0x8020
// Differs from the mask above only in bit 0x1, and only the roof outline uses it, whose
// colour-pass names end in PASSLIGHTVS.
constexpr uint32_t kBcMaskLightVS = kLitFeatureExtraLights | kLitFeatureLightVS | kLitFeatureFadeAway;  // 0x8021
// The pre-pass writes depth and mask_type but no lit colour, so the light bits are left out.
constexpr uint32_t kBcMaskPreZ = kLitFeatureFadeAway;                                                  // 0x8000

// --- GLSL --------------------------------------------------------------------------

// Vertex stages: `material` may move the model-space point `p` and sets
// normal_interp (modelview is ready); then the transform and the fade-away
// value of the moved point.
#define BC_VERT_BODY(light, inputs, material)                                    \
  VITREL_LIT_GLSL_F_CAMERA light VITREL_LIT_GLSL_FADE_AWAY_VERT inputs           \
  VITREL_LIT_GLSL_F_VARYINGS                                                     \
  VITREL_LIT_GLSL_FADE_AWAY_VALUE                                                \
  "void main() {\n"                                                              \
  "  highp vec3 p = vertex_attrib;\n"                                            \
  "  highp mat4 modelview = camera_inverse_matrix * world_transform;\n" material \
  "  highp vec4 v = vec4(p, 1.0);\n"                                             \
  "  vertex_interp = (modelview * v).xyz;\n"                                     \
  "  highp vec4 clip = projection_matrix * vec4(vertex_interp, 1.0);\n"          \
  "  position_interp = clip;\n"                                                  \
  "  gl_Position = clip;\n"                                                      \
  "  gl_PointSize = 1.0;\n"                                                      \
  "  distant_alpha = calc_fadeaway_alpha((world_transform * v).xyz);\n"          \
  "}\n"
// Makes four texts per part: colour pass and pre-pass, each for ES2 and ES3. `inputs` lands before
// main and `material` inside it, after p and modelview exist and before p is transformed. The
// pre-pass texts get an empty light block, so a material block that used the light declarations
// would fail to compile there. The name suffixes made here are what BC_VERT_STAGES pastes together
// again.
#define BC_VERT_TEXTS(name, inputs, material)                                                                        \
  const char name##LightText2[] = VITREL_CB_ES2_PRELUDE BC_VERT_BODY(VITREL_LIT_GLSL_F_LIGHT, inputs, material);      \
  const char name##LightText3[] = VITREL_CB_ES3_VERT_PRELUDE BC_VERT_BODY(VITREL_LIT_GLSL_F_LIGHT, inputs, material); \
  const char name##PreZText2[] = VITREL_CB_ES2_PRELUDE BC_VERT_BODY("", inputs, material);                            \
  const char name##PreZText3[] = VITREL_CB_ES3_VERT_PRELUDE BC_VERT_BODY("", inputs, material);

// Colour-pass pixel stages: `material` sets albedo and alpha; `light` is
// the colour from them (fake light or unlit); then the fade-away output.
#define BC_FRAG_BODY(inputs, material, light)                                    \
  VITREL_LIT_GLSL_F_CAMERA VITREL_LIT_GLSL_FADE_AWAY_FRAG VITREL_LIT_GLSL_F_LIGHT \
  inputs VITREL_LIT_GLSL_F_VARYINGS                                              \
  VITREL_LIT_GLSL_FAKE_LIGHT                                                     \
  VITREL_LIT_GLSL_FADE_AWAY_OUTPUT                                               \
  "void main() {\n"                                                              \
  "  vec3 albedo = vec3(1.0);\n"                                                 \
  "  float alpha = 1.0;\n" material light                                        \
  "  float a = alpha;\n"                                                         \
  "  apply_fadeaway(color, a, distant_alpha);\n"                                 \
  "  FragColor = vec4(color, a);\n"                                              \
  "}\n"
// The normal is normalised again because interpolation shortens it: halfway between two unit
// normals at right angles the length is about 0.71. The line must declare `color`, which the body
// passes to the fade-away step next.
#define BC_LIGHT_FAKE "  vec3 color = albedo * (lightMatrix * light_result(normalize(normal_interp))).rgb;\n"
// Still declares `color`, since the shared body reads that name whichever light line is chosen.
#define BC_LIGHT_NONE "  vec3 color = albedo;\n"

// Pre-pass pixel stages: the depth clamped at 0 packed into red (finest),
// green and blue (coarsest); alpha carries mask_type.
#define BC_PREZ_FRAG_BODY(inputs)                                                \
  VITREL_LIT_GLSL_F_CAMERA VITREL_LIT_GLSL_FADE_AWAY_FRAG                        \
  "uniform highp float mask_type;\n" inputs                                      \
  VITREL_LIT_GLSL_F_VARYINGS                                                     \
  "void main() {\n"                                                              \
  "  highp float d = max(position_interp.z / position_interp.w, 0.0);\n"         \
  "  highp vec4 c = fract(d * vec4(16581375.0, 65025.0, 255.0, 1.0));\n"         \
  "  c -= c.xxyz * vec4(0.0, 1.0 / 255.0, 1.0 / 255.0, 1.0 / 255.0);\n"          \
  "  FragColor = vec4(c.y, c.z, c.w, mask_type);\n"                              \
  "}\n"
// The pre-pass texts take `inputs` but neither `material` nor `light`, so texture and colour alpha
// have no effect on the depth written. The packing removes from each channel what the next finer
// one holds: for d = 0.5 all four fractions are 0.5, and red, green and blue become 0.5 - 0.5 /
// 255 = 0.498. Reading back blue + green / 255 + red / 65025 gives 0.5 again, to within about
// 0.00000003.
#define BC_FRAG_TEXTS(name, inputs, material, light)                                                   \
  const char name##LightText2[] = VITREL_CB_ES2_PRELUDE BC_FRAG_BODY(inputs, material, light);         \
  const char name##LightText3[] = VITREL_CB_ES3_FRAG_PRELUDE BC_FRAG_BODY(inputs, material, light);    \
  const char name##PreZText2[] = VITREL_CB_ES2_PRELUDE BC_PREZ_FRAG_BODY(inputs);                      \
  const char name##PreZText3[] = VITREL_CB_ES3_FRAG_PRELUDE BC_PREZ_FRAG_BODY(inputs);

// Building colour: the normal is the view's z axis.
BC_VERT_TEXTS(kBcColorVert, "LIT_LOCATION(0) ATTRIBUTE highp vec3 vertex_attrib;\n",
              "  normal_interp = normalize((camera_inverse_matrix * vec4(0.0, 0.0, 1.0, 0.0)).xyz);\n")
BC_FRAG_TEXTS(kBcColorFrag, "uniform mediump vec4 m_g_color;\n",
              "  albedo = m_g_color.rgb;\n  alpha = m_g_color.a;\n", BC_LIGHT_NONE)

// Building gradient: a horizontal wall normal; the second texture
// coordinate is the height in whole steps of 1 / m_g_vScale, so that it
// runs from 0 at the foot to 1 at the top of a wall.
BC_VERT_TEXTS(kBcGradientVert,
              "LIT_LOCATION(0) ATTRIBUTE highp vec3 vertex_attrib;\n"
              "LIT_LOCATION(1) ATTRIBUTE highp vec2 m_texcoord;\n"
              "LIT_LOCATION(2) ATTRIBUTE highp vec2 m_normal;\n"
              "uniform highp float m_g_vScale;\n"
              "VARYING highp vec2 m_vTexCoord;\n",
              "  normal_interp = normalize((modelview * vec4(m_normal, 0.0, 0.0)).xyz);\n"
              "  m_vTexCoord = vec2(m_texcoord.x, floor(vertex_attrib.z * m_g_vScale + 0.5));\n")
BC_FRAG_TEXTS(kBcGradientFrag,
              "uniform sampler2D m_g_texSampler;\n"
              "uniform sampler2D m_g_texSampler2;\n"
              "uniform mediump vec4 m_g_color;\n"
              "uniform mediump float m_g_gradientAlpha;\n"
              "VARYING highp vec2 m_vTexCoord;\n",
              "  vec4 t1 = texture2D(m_g_texSampler, m_vTexCoord);\n"
              "  vec4 t2 = texture2D(m_g_texSampler2, m_vTexCoord);\n"
              "  vec3 rgb = m_g_gradientAlpha * t1.rgb + (1.0 - m_g_gradientAlpha) * t2.rgb;\n"
              "  float ta = t1.a >= 0.01 ? t1.a : 0.0;\n"
              "  vec4 c = vec4(rgb, ta) * m_g_color;\n"
              "  albedo = c.rgb;\n"
              "  alpha = c.a;\n",
              BC_LIGHT_FAKE)

// Wall colour: a horizontal wall normal, one colour.
BC_VERT_TEXTS(kBcWallVert,
              "LIT_LOCATION(0) ATTRIBUTE highp vec3 vertex_attrib;\n"
              "LIT_LOCATION(1) ATTRIBUTE highp vec2 m_normal;\n",
              "  normal_interp = normalize((modelview * vec4(m_normal, 0.0, 0.0)).xyz);\n")
BC_FRAG_TEXTS(kBcWallFrag, "uniform mediump vec4 m_g_color;\n",
              "  albedo = m_g_color.rgb;\n  alpha = m_g_color.a;\n", BC_LIGHT_FAKE)

// Roof outline: the point pushed along m_normal by m_g_widthParam.x before
// anything else; texture x colour, unlit.
BC_VERT_TEXTS(kBcTopLineVert,
              "LIT_LOCATION(0) ATTRIBUTE highp vec3 vertex_attrib;\n"
              "LIT_LOCATION(1) ATTRIBUTE highp vec3 m_normal;\n"
              "LIT_LOCATION(2) ATTRIBUTE highp vec2 m_texcoord;\n"
              "uniform highp vec4 m_g_widthParam;\n"
              "VARYING highp vec2 m_vTexCoord;\n",
              "  p = vertex_attrib + m_normal * m_g_widthParam.x;\n"
              "  m_vTexCoord = m_texcoord;\n"
              "  normal_interp = normalize((modelview * vec4(0.0, 0.0, 1.0, 0.0)).xyz);\n")
BC_FRAG_TEXTS(kBcTopLineFrag,
              "uniform sampler2D m_g_texSampler;\n"
              "uniform mediump vec4 m_g_color;\n"
              "VARYING highp vec2 m_vTexCoord;\n",
              "  vec4 c = texture2D(m_g_texSampler, m_vTexCoord) * m_g_color;\n"
              "  albedo = c.rgb;\n"
              "  alpha = c.a;\n",
              BC_LIGHT_NONE)

// --- stage data --------------------------------------------------------------------


constexpr auto kBcGradientAttributes = AttributesInOrder({
    kVertexAttribRow, AttributeVec2("m_texcoord", kAttributeUsageTexcoord),
    AttributeVec2("m_normal", kAttributeUsageNormal)
});
// The order follows LIT_LOCATION 0 and 1 in the wall's text. The normal has two components because
// a wall's normal is horizontal; the shader fills z with 0, and w with 0 so that the translation
// in modelview does not touch it.
constexpr auto kBcWallAttributes = AttributesInOrder({
    kVertexAttribRow, AttributeVec2("m_normal", kAttributeUsageNormal)
});
// Here the normal comes before the texture coordinate and has three components, the reverse order
// of the gradient's rows. The two lists are not interchangeable.
constexpr auto kBcTopLineAttributes = AttributesInOrder({
    kVertexAttribRow, AttributeVec3("m_normal", kAttributeUsageNormal),
    AttributeVec2("m_texcoord", kAttributeUsageTexcoord)
});

// Example for m_g_vScale = 0.05, a wall 20 high: the foot gives floor(0.5) = 0 and the top
// floor(1.5) = 1. Adding 0.5 rounds to the nearest step, so a top that comes out as 0.999 still
// gives 1. The rounding runs per vertex, and the values between come from interpolation across the
// wall.
constexpr auto kBcGradientVertMembers = LayOutStd140({UniformFloat("m_g_vScale")});
// Only x is read. The push happens in model space, before the transform, so the outline narrows
// with distance under a perspective projection. m_normal is not normalised, so its length counts:
// length 2 with x = 3 moves the point by 6.
constexpr auto kBcTopLineVertMembers = LayOutStd140({UniformVec4("m_g_widthParam")});
// Serves three parts: the flat colour, the wall and the roof outline.
constexpr auto kBcColorFragMembers = LayOutStd140({UniformVec4("m_g_color")});
// The order matches the declarations in the pixel text; under std140 the colour sits at offset 0
// and the float at 16. With m_g_gradientAlpha = 0.25 the colour is a quarter of the first texture
// and three quarters of the second. Alpha comes from the first texture alone, and a value below
// 0.01, such as 0.005, counts as 0 before m_g_color multiplies it.
constexpr auto kBcGradientFragMembers = LayOutStd140({UniformVec4("m_g_color"), UniformFloat("m_g_gradientAlpha")});
// The names must equal the sampler uniforms in the text. Swapping the two units would swap the
// mixing weights and also the texture that supplies alpha.
const GeneratedTextureSlot kBcGradientTextureSlots[] = {{"m_g_texSampler", 0}, {"m_g_texSampler2", 1}};
// The outline's single texture multiplies m_g_color, alpha included.
const GeneratedTextureSlot kBcTopLineTextureSlots[] = {{"m_g_texSampler", 0}};

// `name` must be made of string literals, because the "RENDERER_" prefix is joined to it by
// literal concatenation. The initialiser is positional, so the arguments have to stay in the field
// order of GeneratedStageDesc. The second texture list is empty for every stage here.
#define BC_STAGE(name, value, attributes, attribute_count, textures, params, pipeline, text2, text3)              \
  GeneratedStageDesc {                                                                                            \
    "RENDERER_" name, name, value, attributes, attribute_count, textures, kGeneratedNoTextures, params, pipeline, \
        text2, text3                                                                                              \
  }

// The colour-pass and pre-pass vertex (or pixel) stages of a technique share
// the name up to the pass (`stem`), the record, the inputs and the material
// block; they differ in the pipeline block and the text. `light_pass` ends
// the colour-pass name.
#define BC_VERT_STAGES(name, stem, light_pass, value, attributes, params)                                             \
  const GeneratedStageDesc name##Light =                                                                               \
      BC_STAGE(stem light_pass, value, attributes.rows, RecordCount(attributes), kGeneratedNoTextures, params, kLitFVertParamsFade, \
               name##LightText2, name##LightText3);                                                                    \
  const GeneratedStageDesc name##PreZ =                                                                                \
      BC_STAGE(stem "PASSPREZ", value, attributes.rows, RecordCount(attributes), kGeneratedNoTextures, params, kLitFPreZVertParams, \
               name##PreZText2, name##PreZText3);
// Pixel stages have no vertex attributes, hence nullptr and 0. The pre-pass stage keeps the
// textures and params of the colour pass because its text still declares them through `inputs`,
// although its main reads none of them.
#define BC_FRAG_STAGES(name, stem, light_pass, value, textures, params)                                     \
  const GeneratedStageDesc name##Light = BC_STAGE(stem light_pass, value, nullptr, 0, textures, params,     \
                                                  kLitFFragParamsFade, name##LightText2, name##LightText3); \
  const GeneratedStageDesc name##PreZ = BC_STAGE(stem "PASSPREZ", value, nullptr, 0, textures, params,      \
                                                 kLitFPreZFragParams, name##PreZText2, name##PreZText3);

// One block description shared by the three parts whose only pixel uniform in the block is
// m_g_color; adding a member for one of them would change all three.
constexpr GeneratedParamBlockDesc kBcColorFragParams = kBcColorFragMembers;

// Building colour.
BC_VERT_STAGES(kBcColorVert, "BUILDCOLOR_LOW_VERT_F_FAKE_EFFECT_FADE_AWAY_UNLIT_", "PASSLIGHTPS", kBcStageValue,
               kVertexAttribAttributes, kGeneratedNoParams)
BC_FRAG_STAGES(kBcColorFrag, "BUILDCOLOR_LOW_FRAG_F_FAKE_EFFECT_FADE_AWAY_UNLIT_", "PASSLIGHTPS", kBcStageValue,
               kGeneratedNoTextures, kBcColorFragParams)

// Building gradient.
BC_VERT_STAGES(kBcGradientVert, "BUILDING_LOW_VERT_F_FAKE_EFFECT_WITH_FADE_AWAY_", "PASSLIGHTPS", kBcStageValueTexCoord,
               kBcGradientAttributes, (kBcGradientVertMembers))
BC_FRAG_STAGES(kBcGradientFrag, "BUILDGRADIENT_LOW_FRAG_F_FAKE_EFFECT_WITH_FADE_AWAY_", "PASSLIGHTPS",
               kBcStageValueTexCoord, (OwnTextures(kBcGradientTextureSlots)),
               (kBcGradientFragMembers))

// Wall colour.
BC_VERT_STAGES(kBcWallVert, "BUILDWALLCOLOR_LOW_VERT_F_FAKE_EFFECT_WITH_FADE_AWAY_", "PASSLIGHTPS", kBcStageValue,
               kBcWallAttributes, kGeneratedNoParams)
BC_FRAG_STAGES(kBcWallFrag, "BUILDWALLCOLOR_LOW_FRAG_F_FAKE_EFFECT_WITH_FADE_AWAY_", "PASSLIGHTPS", kBcStageValue,
               kGeneratedNoTextures, kBcColorFragParams)

// Roof outline.
BC_VERT_STAGES(kBcTopLineVert, "BUILD_TOP_WIDE_LINE_VERT_F_FAKE_EFFECT_FADE_AWAY_UNLIT_", "PASSLIGHTVS",
               kBcStageValueTexCoord, kBcTopLineAttributes, (kBcTopLineVertMembers))
BC_FRAG_STAGES(kBcTopLineFrag, "BUILD_TOP_WIDE_LINE_FRAG_F_FAKE_EFFECT_FADE_AWAY_UNLIT_", "PASSLIGHTVS",
               kBcStageValueTexCoord, (OwnTextures(kBcTopLineTextureSlots)), kBcColorFragParams)

#undef BC_FRAG_STAGES
#undef BC_VERT_STAGES
#undef BC_STAGE

}  // namespace

// Takes the addresses of the stage records, so these must live as long as the technique;
// namespace-scope constants do. The last three arguments are the same for every technique here,
// and `sampler` is -1 for the parts without a texture.
#define BC_TECHNIQUE(name, vert, frag, mask, sampler) PresetTechnique(name, &vert, &frag, mask, sampler, -1, -1, -1)

// A const at namespace scope is local to its source file unless an extern declaration comes first,
// so each of these techniques needs one to be usable elsewhere. The vertex stage still fills
// normal_interp, but the unlit pixel text does not use it.
const RendererTechniqueDesc kBuildColorPassLightPSTechnique = BC_TECHNIQUE("TECH_BUILD_COLOR_PASSLIGHTPS", kBcColorVertLight, kBcColorFragLight, kBcMaskLightPS, -1);
// The vertex stage computes distant_alpha here too, but the pre-pass pixel main does not read it:
// a building that is fading still writes its full depth.
const RendererTechniqueDesc kBuildColorPassPreZTechnique = BC_TECHNIQUE("TECH_BUILD_COLOR_PASSPREZ", kBcColorVertPreZ, kBcColorFragPreZ, kBcMaskPreZ, -1);
// A repeat sampler lets m_texcoord.x run past 1 along a wall: 2.25 reads the same place as 0.25.
const RendererTechniqueDesc kBuildGradientPassLightPSTechnique =
    BC_TECHNIQUE("TECH_BUILD_GRADIENT_PASSLIGHTPS", kBcGradientVertLight, kBcGradientFragLight, kBcMaskLightPS,
                 kSamplerPresetMipmapRepeat);
// There is no discard, so pixels whose first texture has alpha 0 write depth like the others.
const RendererTechniqueDesc kBuildGradientPassPreZTechnique =
    BC_TECHNIQUE("TECH_BUILD_GRADIENT_PASSPREZ", kBcGradientVertPreZ, kBcGradientFragPreZ, kBcMaskPreZ,
                 kSamplerPresetMipmapRepeat);
// The one opaque or translucent colour is shaded by the wall's own normal, turned into view space
// by modelview, so walls facing different ways can differ in brightness.
const RendererTechniqueDesc kBuildWallColorPassLightPSTechnique = BC_TECHNIQUE("TECH_BUILD_WALL_COLOR_PASSLIGHTPS", kBcWallVertLight, kBcWallFragLight, kBcMaskLightPS, -1);
// Alpha in this pass is mask_type, not the alpha of m_g_color.
const RendererTechniqueDesc kBuildWallColorPassPreZTechnique = BC_TECHNIQUE("TECH_BUILD_WALL_COLOR_PASSPREZ", kBcWallVertPreZ, kBcWallFragPreZ, kBcMaskPreZ, -1);
// The texts come from the same macros as the other parts; texture times colour goes straight to
// the fade-away step without a light term.
const RendererTechniqueDesc kBuildTopWideLinePassLightVSTechnique =
    BC_TECHNIQUE("TECH_BUILD_TOP_WIDE_LINE_PASSLIGHTVS", kBcTopLineVertLight, kBcTopLineFragLight, kBcMaskLightVS,
                 kSamplerPresetMipmapRepeat);
// The push along m_normal is repeated in this pass, so m_g_widthParam.x must hold the same value
// as in the colour pass, or the outline's depth would not match its drawn position.
const RendererTechniqueDesc kBuildTopWideLinePassPreZTechnique =
    BC_TECHNIQUE("TECH_BUILD_TOP_WIDE_LINE_PASSPREZ", kBcTopLineVertPreZ, kBcTopLineFragPreZ, kBcMaskPreZ,
                 kSamplerPresetMipmapRepeat);

#undef BC_TECHNIQUE
// clang-format on

}  // namespace vitrel
