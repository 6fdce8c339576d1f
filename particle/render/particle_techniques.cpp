/*
 * Defines the particle and model techniques as data: GLSL texts assembled by macros, the vertex
 * layouts and uniform blocks that describe them, and a table pairing each technique id with a
 * vertex and a pixel stage. ParticleTechniqueLibrary gives out that table and adjusts two
 * distortion techniques after its base class has created them. Offsets, block sizes and array
 * lengths are written by hand, so a change to a shader's attributes or uniforms must be repeated
 * in the matching records. The ids are drawn during static initialisation, while the table refers
 * to them by address.
 */
#include "particle/render/particle_techniques.h"

#include <string.h>

#include "glyph/text/string_hash_key.h"
#include "render/system/render_manager.h"
#include "render/system/render_states.h"
#include "render/system/render_system.h"
#include "render/system/technique.h"
#include "render/system/technique_id_table.h"

namespace particle {

namespace {
// The twenty ids, drawn in table order by this unit's static initialiser.
const vitrel::TechniqueIdTable<kParticleTechniqueCount> kParticleIds =
    vitrel::AllocTechniqueIds<kParticleTechniqueCount>();
}  // namespace

// A const at namespace scope is private to its unit by default; extern makes these visible to
// others. They follow kParticleIds because statics of one unit are initialised in order of
// definition. A static initialiser in another unit must not read them, since the order between
// units is not fixed.
extern const uint64_t PARTICLE_TECH_NOMAL = kParticleIds.ids[0];
extern const uint64_t PARTICLE_TECH_NOMAL_NO_TEX = kParticleIds.ids[1];
extern const uint64_t PARTICLE_TECH_DISTORTION = kParticleIds.ids[2];
extern const uint64_t PARTICLE_TECH_DISTORTION_NO_TEX = kParticleIds.ids[3];
// From index 4 on, each even index is a single-instance technique and the next odd one its
// instanced partner, as 10 and 11 are for MODEL_TECH_L and MODEL_TECH_L_SOFT.
extern const uint64_t MODEL_TECH_LTN = kParticleIds.ids[4];
extern const uint64_t MODEL_TECH_LTN_SOFT = kParticleIds.ids[5];
extern const uint64_t MODEL_TECH_LN = kParticleIds.ids[6];
extern const uint64_t MODEL_TECH_LN_SOFT = kParticleIds.ids[7];
extern const uint64_t MODEL_TECH_LT = kParticleIds.ids[8];
extern const uint64_t MODEL_TECH_LT_SOFT = kParticleIds.ids[9];
extern const uint64_t MODEL_TECH_L = kParticleIds.ids[10];
extern const uint64_t MODEL_TECH_L_SOFT = kParticleIds.ids[11];
extern const uint64_t MODEL_TECH_T = kParticleIds.ids[12];
extern const uint64_t MODEL_TECH_T_SOFT = kParticleIds.ids[13];
extern const uint64_t MODEL_TECH = kParticleIds.ids[14];
extern const uint64_t MODEL_TECH_SOFT = kParticleIds.ids[15];
extern const uint64_t MODEL_TECH_DIST_T = kParticleIds.ids[16];
extern const uint64_t MODEL_TECH_DIST_T_SOFT = kParticleIds.ids[17];
extern const uint64_t MODEL_TECH_DIST = kParticleIds.ids[18];
extern const uint64_t MODEL_TECH_DIST_SOFT = kParticleIds.ids[19];

// Indexed in the order of the constants above, so entry 4 is MODEL_TECH_LTN. The array is static:
// the caller must not free it.
const uint64_t* BatchTechniqueIds() { return kParticleIds.ids; }

uint32_t ParticleLibraryId() {
  static const uint32_t id =
      veld::BkdrHash(kParticleLibraryName, static_cast<int32_t>(sizeof(kParticleLibraryName) - 1));
  return id;
}

namespace {

using vitrel::GeneratedParamMember;
using vitrel::GeneratedStageDesc;
using vitrel::GeneratedTechniqueDesc;
using vitrel::GeneratedTechniqueEntry;
using vitrel::GeneratedTextureSlot;
using vitrel::GeneratedUniform;
using vitrel::kGeneratedNoParams;
using vitrel::kGeneratedNoTextures;
using vitrel::VertexAttributeDesc;

// --- the two dialects -------------------------------------------------------------
// Level 2: GLSL ES 1.00 behind the RENDER_SYSTEM_es2 line; level 3: GLSL ES
// 3.00 with explicit attribute and output locations. The bodies are shared.

#define PT_VERT2 "\n#define RENDER_SYSTEM_es2\n#define ATTRIBUTE(n) attribute\n#define VARYING varying\n"
// GLSL ES 3.00 wants #version on the first line, so this text must not begin with a newline as the
// level 2 one does. Level 2 drops the number given to ATTRIBUTE, so there only the attribute's
// name can tie it to a location.
#define PT_VERT3 "#version 300 es\n#define ATTRIBUTE(n) layout(location = n) in\n#define VARYING out\n"
// Fragment shaders of GLSL ES have no default float precision, so without the precision line the
// unqualified floats and vectors in the bodies would not compile.
#define PT_FRAG2                  \
  "\n#define RENDER_SYSTEM_es2\n" \
  "precision mediump float;\n"    \
  "#define VARYING varying\n"     \
  "#define TEX2D texture2D\n"     \
  "#define OUT_COLOR gl_FragColor\n"
// GLSL ES 3.00 has neither gl_FragColor nor texture2D. OUT_COLOR and TEX2D hide that, so a body
// must use these macros and not the built-in names.
#define PT_FRAG3                                     \
  "#version 300 es\n"                                \
  "precision mediump float;\nprecision highp int;\n" \
  "#define VARYING in\n"                             \
  "#define TEX2D texture\n"                          \
  "layout(location = 0) out vec4 oFragColor;\n"      \
  "#define OUT_COLOR oFragColor\n"

// Pastes a digit onto NAME: kSpriteVert gives kSpriteVert2 and kSpriteVert3. The stage macros
// further down paste the same digits, so both texts must exist under this pattern.
#define PT_STAGE_TEXTS(NAME, BODY_VERT_OR_FRAG2, BODY_VERT_OR_FRAG3, BODY) \
  const char NAME##2 [] = BODY_VERT_OR_FRAG2 BODY;                         \
  const char NAME##3 [] = BODY_VERT_OR_FRAG3 BODY;

// --- particle geometry ----------------------------------------------------------------
// Vertices are in world space: camera space, divided by w, then projected.
// vaPosR / vaPosU are the screen positions one camera-space unit to the
// right and up (distortion: along the vertex's tangent and binormal).

#define PT_SPRITE_VARYINGS                                        \
  "VARYING highp vec4 vaColor;\nVARYING highp vec2 vaTexCoord;\n" \
  "VARYING highp vec4 vaPos;\nVARYING highp vec4 vaPosR;\nVARYING highp vec4 vaPosU;\n"
#define PT_CAMERA_UNIFORMS "uniform mat4 uMatCamera;\nuniform mat4 uMatProjection;\n"
// The including body must already hold the camera-space vertex in a vec4 named c, with w equal to
// 1. RIGHT and UP are string literals of GLSL expressions, joined into the text. Because the three
// positions are divided here, they are interpolated in the pixel stage as screen positions with w
// at 1.
#define PT_PROJECT_STEPS(RIGHT, UP)     \
  "  vec4 clip = uMatProjection * c;\n" \
  "  gl_Position = clip;\n"             \
  "  vaPos = clip / clip.w;\n"          \
  "  vec4 r = uMatProjection * (" RIGHT \
  ");\n  vaPosR = r / r.w;\n"           \
  "  vec4 u = uMatProjection * (" UP    \
  ");\n  vaPosU = u / u.w;\n"           \
  "  vaColor = atColor;\n"

// The texture's v runs through x + y * v of mUVInversed: (0, 1) leaves it alone, while (1, -1)
// flips it, so 0.25 becomes 0.75.
#define PT_SPRITE_VERT_BODY \
  "ATTRIBUTE(0) vec4 atPosition;\nATTRIBUTE(1) vec4 atColor;\nATTRIBUTE(2) vec2 atTexCoord;\n" \
  PT_CAMERA_UNIFORMS "uniform vec4 mUVInversed;\n" PT_SPRITE_VARYINGS                    \
  "void main() {\n"                                                                      \
  "  vec4 c = uMatCamera * atPosition;\n  c = c / c.w;\n"                                \
  PT_PROJECT_STEPS("c + vec4(1.0, 0.0, 0.0, 0.0)", "c + vec4(0.0, 1.0, 0.0, 0.0)")      \
  "  vaTexCoord = vec2(atTexCoord.x, mUVInversed.x + mUVInversed.y * atTexCoord.y);\n"   \
  "}\n"
// Takes no texture coordinate and no mUVInversed, which is why its stage lists two attributes and
// a 128-byte block.
#define PT_SPRITE_NO_TEX_VERT_BODY                                                                         \
  "ATTRIBUTE(0) vec4 atPosition;\nATTRIBUTE(1) vec4 atColor;\n" PT_CAMERA_UNIFORMS                         \
  "VARYING highp vec4 vaColor;\n"                                                                          \
  "VARYING highp vec4 vaPos;\nVARYING highp vec4 vaPosR;\nVARYING highp vec4 vaPosU;\n"                    \
  "void main() {\n"                                                                                        \
  "  vec4 c = uMatCamera * atPosition;\n  c = c / c.w;\n" PT_PROJECT_STEPS("c + vec4(1.0, 0.0, 0.0, 0.0)", \
                                                                           "c + vec4(0.0, 1.0, 0.0, 0.0)") "}\n"
// Declares just the varyings it reads; GLSL lets the vertex stage write others, such as vaPos,
// that go unused here.
#define PT_SPRITE_FRAG_BODY                                       \
  "uniform sampler2D uTexture0;\n"                                \
  "VARYING highp vec4 vaColor;\nVARYING highp vec2 vaTexCoord;\n" \
  "void main() { OUT_COLOR = vaColor * TEX2D(uTexture0, vaTexCoord); }\n"
#define PT_SPRITE_NO_TEX_FRAG_BODY "VARYING highp vec4 vaColor;\nvoid main() { OUT_COLOR = vaColor; }\n"

// The tips of the tangent and binormal go through the camera as points and are then pulled to one
// unit from c. The step length therefore does not depend on the camera's scale: a tangent that
// comes out 3 units long still steps by 1. Neither vector may be zero, since normalize has no
// defined result for it.
#define PT_DIST_VERT_BODY \
  "ATTRIBUTE(0) vec4 atPosition;\nATTRIBUTE(1) vec4 atColor;\nATTRIBUTE(2) vec2 atTexCoord;\n" \
  "ATTRIBUTE(3) vec3 atBinormal;\nATTRIBUTE(4) vec3 atTangent;\n"                            \
  PT_CAMERA_UNIFORMS "uniform vec4 mUVInversed;\n" PT_SPRITE_VARYINGS                       \
  "void main() {\n"                                                                         \
  "  vec3 p = atPosition.xyz;\n"                                                            \
  "  vec4 c = uMatCamera * vec4(p, 1.0);\n  c = c / c.w;\n"                                 \
  "  vec4 b = uMatCamera * vec4(p + atBinormal, 1.0);\n  b = b / b.w;\n"                    \
  "  vec4 t = uMatCamera * vec4(p + atTangent, 1.0);\n  t = t / t.w;\n"                     \
  "  b = vec4(c.xyz + normalize(b.xyz - c.xyz), 1.0);\n"                                    \
  "  t = vec4(c.xyz + normalize(t.xyz - c.xyz), 1.0);\n"                                    \
  PT_PROJECT_STEPS("t", "b")                                                                \
  "  vaTexCoord = vec2(atTexCoord.x, mUVInversed.x + mUVInversed.y * atTexCoord.y);\n"      \
  "}\n"

// The back buffer at the fragment's screen position shifted by the
// distortion texel s along the two step directions.
#define PT_DIST_SHIFT(COLOR)                                    \
  "  vec2 uv = pos + (posR - pos) * (2.0 * s.r - 1.0) * " COLOR \
  ".r * g_scale.x\n"                                            \
  "              + (posU - pos) * (2.0 * s.g - 1.0) * " COLOR   \
  ".g * g_scale.x;\n"                                           \
  "  uv = (uv + 1.0) * 0.5;\n"                                  \
  "  uv.y = mUVInversedBack.x + mUVInversedBack.y * uv.y;\n"    \
  "  OUT_COLOR = vec4(TEX2D(uBackTexture0, uv).rgb, s.a * " COLOR ".a);\n"
// Only x of g_scale is used, as the strength of the shift. mUVInversedBack flips the back buffer's
// v independently of the distortion texture's.
#define PT_DIST_UNIFORMS "uniform vec4 g_scale;\nuniform vec4 mUVInversedBack;\nuniform sampler2D uBackTexture0;\n"
// The vertex stage already divided these, so w is 1 and the division changes nothing; it gives
// PT_DIST_SHIFT the pos, posR and posU that it expects.
#define PT_DIST_PARTICLE_POS                                                \
  "  vec2 pos = vaPos.xy / vaPos.w;\n  vec2 posR = vaPosR.xy / vaPosR.w;\n" \
  "  vec2 posU = vaPosU.xy / vaPosU.w;\n"
// PT_DIST_SHIFT maps a channel from 0..1 to -1..1, so 0.5 means no shift. With s.r at 0.75, vertex
// red at 1 and g_scale.x at 0.1, the lookup moves 0.5 * 1 * 0.1 = 0.05 of the way from pos to
// posR. The result is then taken from the -1..1 screen range to 0..1, so the screen centre 0 reads
// the back buffer at 0.5.
#define PT_DIST_FRAG_BODY                                              \
  "uniform sampler2D uTexture0;\n" PT_DIST_UNIFORMS PT_SPRITE_VARYINGS \
  "void main() {\n  vec4 s = TEX2D(uTexture0, vaTexCoord);\n" PT_DIST_PARTICLE_POS PT_DIST_SHIFT("vaColor") "}\n"
#define PT_DIST_NO_TEX_FRAG_BODY      \
  PT_DIST_UNIFORMS PT_SPRITE_VARYINGS \
      "void main() {\n  vec4 s = vec4(1.0);\n" PT_DIST_PARTICLE_POS PT_DIST_SHIFT("vaColor") "}\n"

// The distortion vertex text is made once and serves both the textured and the untextured pixel
// text, so its varyings must satisfy both.
PT_STAGE_TEXTS(kSpriteVert, PT_VERT2, PT_VERT3, PT_SPRITE_VERT_BODY)
PT_STAGE_TEXTS(kSpriteNoTexVert, PT_VERT2, PT_VERT3, PT_SPRITE_NO_TEX_VERT_BODY)
PT_STAGE_TEXTS(kSpriteFrag, PT_FRAG2, PT_FRAG3, PT_SPRITE_FRAG_BODY)
PT_STAGE_TEXTS(kSpriteNoTexFrag, PT_FRAG2, PT_FRAG3, PT_SPRITE_NO_TEX_FRAG_BODY)
PT_STAGE_TEXTS(kDistVert, PT_VERT2, PT_VERT3, PT_DIST_VERT_BODY)
PT_STAGE_TEXTS(kDistFrag, PT_FRAG2, PT_FRAG3, PT_DIST_FRAG_BODY)
PT_STAGE_TEXTS(kDistNoTexFrag, PT_FRAG2, PT_FRAG3, PT_DIST_NO_TEX_FRAG_BODY)

// --- models -------------------------------------------------------------------------------
// Every model attribute is a four-component vector (the layout gives three
// for positions and directions, whose w then reads 1, and two for texture
// coordinates). Single-instance stages take matrix, window and colour from
// uniforms, instanced ones the matrix by a_InstanceID and window and colour
// from attributes.

#define PT_MODEL_ATTRIBUTES                                                                     \
  "ATTRIBUTE(0) vec4 a_Position;\nATTRIBUTE(1) vec4 a_Normal;\nATTRIBUTE(2) vec4 a_Binormal;\n" \
  "ATTRIBUTE(3) vec4 a_Tangent;\nATTRIBUTE(4) vec4 a_TexCoord;\nATTRIBUTE(5) vec4 a_Color;\n"
#define PT_INSTANCE_ATTRIBUTES \
  "ATTRIBUTE(6) float a_InstanceID;\nATTRIBUTE(7) vec4 a_UVOffset;\nATTRIBUTE(8) vec4 a_ModelColor;\n"
// Declared in both stages: one precision for both.
#define PT_LIGHT_UNIFORMS \
  "uniform mediump vec4 LightDirection;\nuniform mediump vec4 LightColor;\nuniform mediump vec4 LightAmbient;\n"
#define PT_MODEL_UNIFORMS_ONE \
  "uniform mat4 ModelMatrix;\nuniform vec4 UVOffset;\nuniform vec4 ModelColor;\nuniform mat4 ProjectionMatrix;\n"
#define PT_MODEL_UNIFORMS_MANY                                                                \
  "uniform mat4 ModelMatrix[20];\nuniform vec4 UVOffset[20];\nuniform vec4 ModelColor[20];\n" \
  "uniform mat4 ProjectionMatrix;\n"
#define PT_MODEL_VARYINGS                                                                               \
  "VARYING mediump vec4 v_Normal;\nVARYING mediump vec4 v_Binormal;\nVARYING mediump vec4 v_Tangent;\n" \
  "VARYING mediump vec4 v_TexCoord;\nVARYING lowp vec4 v_Color;\n"
#define PT_SELECT_ONE "  mat4 M = ModelMatrix;\n  vec4 window = UVOffset;\n  vec4 base = ModelColor * a_Color;\n"
#define PT_SELECT_MANY                                                        \
  "  mat4 M = ModelMatrix[int(a_InstanceID)];\n  vec4 window = a_UVOffset;\n" \
  "  vec4 base = a_ModelColor;\n"
#define PT_MODEL_COMMON                                                     \
  "  gl_Position = ProjectionMatrix * (M * a_Position);\n"                  \
  "  v_TexCoord = vec4(a_TexCoord.xy * window.zw + window.xy, 0.0, 0.0);\n" \
  "  v_TexCoord.y = mUVInversed.x + mUVInversed.y * v_TexCoord.y;\n"        \
  "  mat3 m3 = mat3(M[0].xyz, M[1].xyz, M[2].xyz);\n"
#define PT_MODEL_NO_BASIS "  v_Normal = vec4(0.0);\n  v_Binormal = vec4(0.0);\n  v_Tangent = vec4(0.0);\n"
// Lit from the normal map: the basis goes to the pixel stage.
#define PT_LIGHT_LTN                                            \
  "  v_Normal = vec4(normalize(m3 * a_Normal.xyz), 1.0);\n"     \
  "  v_Binormal = vec4(normalize(m3 * a_Binormal.xyz), 1.0);\n" \
  "  v_Tangent = vec4(normalize(m3 * a_Tangent.xyz), 1.0);\n"   \
  "  v_Color = base * vec4(LightColor.rgb, 1.0);\n"
// Lit per vertex.
#define PT_LIGHT_LT                                                                \
  PT_MODEL_NO_BASIS                                                                \
  "  float d = max(0.0, dot(normalize(m3 * a_Normal.xyz), LightDirection.xyz));\n" \
  "  v_Color = base * vec4(d * LightColor.rgb, 1.0);\n"
#define PT_LIGHT_T PT_MODEL_NO_BASIS "  v_Color = base;\n"

#define PT_MODEL_VERT(UNIFORMS, EXTRA_ATTRIBUTES, SELECT, LIGHT)                                                  \
  PT_MODEL_ATTRIBUTES EXTRA_ATTRIBUTES UNIFORMS PT_LIGHT_UNIFORMS "uniform vec4 mUVInversed;\n" PT_MODEL_VARYINGS \
                                                                  "void main() {\n" SELECT PT_MODEL_COMMON LIGHT "}\n"

PT_STAGE_TEXTS(kModelLtnVert, PT_VERT2, PT_VERT3, PT_MODEL_VERT(PT_MODEL_UNIFORMS_ONE, "", PT_SELECT_ONE, PT_LIGHT_LTN))
PT_STAGE_TEXTS(kModelLtnSoftVert, PT_VERT2, PT_VERT3,
               PT_MODEL_VERT(PT_MODEL_UNIFORMS_MANY, PT_INSTANCE_ATTRIBUTES, PT_SELECT_MANY, PT_LIGHT_LTN))
PT_STAGE_TEXTS(kModelLtVert, PT_VERT2, PT_VERT3, PT_MODEL_VERT(PT_MODEL_UNIFORMS_ONE, "", PT_SELECT_ONE, PT_LIGHT_LT))
PT_STAGE_TEXTS(kModelLtSoftVert, PT_VERT2, PT_VERT3,
               PT_MODEL_VERT(PT_MODEL_UNIFORMS_MANY, PT_INSTANCE_ATTRIBUTES, PT_SELECT_MANY, PT_LIGHT_LT))
PT_STAGE_TEXTS(kModelTVert, PT_VERT2, PT_VERT3, PT_MODEL_VERT(PT_MODEL_UNIFORMS_ONE, "", PT_SELECT_ONE, PT_LIGHT_T))
PT_STAGE_TEXTS(kModelTSoftVert, PT_VERT2, PT_VERT3,
               PT_MODEL_VERT(PT_MODEL_UNIFORMS_MANY, PT_INSTANCE_ATTRIBUTES, PT_SELECT_MANY, PT_LIGHT_T))

// Pixel stages: the normal map's texel rebuilds the normal from the
// interpolated basis; the ambient term is added after the diffuse factor.
#define PT_NORMAL_FROM_MAP                                                                          \
  "  vec4 nm = TEX2D(NormalTexture, v_TexCoord.xy);\n"                                              \
  "  vec3 n = normalize(v_Tangent.xyz * (2.0 * nm.x - 1.0) + v_Binormal.xyz * (2.0 * nm.y - 1.0)\n" \
  "                     + v_Normal.xyz * (2.0 * nm.z - 1.0));\n"                                    \
  "  float d = max(0.0, dot(n, LightDirection.xyz));\n"
#define PT_MODEL_FRAG(SAMPLERS, BODY) SAMPLERS PT_LIGHT_UNIFORMS PT_MODEL_VARYINGS "void main() {\n" BODY "}\n"
#define PT_COLOR_SAMPLER "uniform sampler2D ColorTexture;\n"
#define PT_NORMAL_SAMPLER "uniform sampler2D NormalTexture;\n"
#define PT_TEXEL "  vec4 t = TEX2D(ColorTexture, v_TexCoord.xy);\n"

PT_STAGE_TEXTS(kModelLtnFrag, PT_FRAG2, PT_FRAG3,
               PT_MODEL_FRAG(PT_COLOR_SAMPLER PT_NORMAL_SAMPLER, PT_TEXEL PT_NORMAL_FROM_MAP
                             "  vec4 c = v_Color * t;\n  c.rgb = c.rgb * d + LightAmbient.rgb;\n  OUT_COLOR = c;\n"))
PT_STAGE_TEXTS(kModelLnFrag, PT_FRAG2, PT_FRAG3,
               PT_MODEL_FRAG(PT_NORMAL_SAMPLER, PT_NORMAL_FROM_MAP
                             "  vec4 c = v_Color;\n  c.rgb = c.rgb * d + LightAmbient.rgb;\n  OUT_COLOR = c;\n"))
PT_STAGE_TEXTS(kModelLtFrag, PT_FRAG2, PT_FRAG3,
               PT_MODEL_FRAG(PT_COLOR_SAMPLER,
                             PT_TEXEL "  vec4 c = v_Color * t;\n  c.rgb += LightAmbient.rgb;\n  OUT_COLOR = c;\n"))
PT_STAGE_TEXTS(kModelLFrag, PT_FRAG2, PT_FRAG3,
               PT_MODEL_FRAG("", "  vec4 c = v_Color;\n  c.rgb += LightAmbient.rgb;\n  OUT_COLOR = c;\n"))
PT_STAGE_TEXTS(kModelTFrag, PT_FRAG2, PT_FRAG3,
               PT_MODEL_FRAG(PT_COLOR_SAMPLER, PT_TEXEL "  OUT_COLOR = v_Color * t;\n"))
PT_STAGE_TEXTS(kModelFrag, PT_FRAG2, PT_FRAG3, PT_MODEL_FRAG("", "  OUT_COLOR = v_Color;\n"))

// Model distortion: the step points are projected and left undivided.
#define PT_MODEL_DIST_VARYINGS PT_MODEL_VARYINGS "VARYING mediump vec4 v_Pos;\n"
#define PT_MODEL_DIST_VERT(UNIFORMS, EXTRA_ATTRIBUTES, SELECT)                      \
  PT_MODEL_ATTRIBUTES EXTRA_ATTRIBUTES UNIFORMS                                     \
      "uniform vec4 mUVInversed;\n" PT_MODEL_DIST_VARYINGS "void main() {\n" SELECT \
      "  vec3 p = a_Position.xyz;\n"                                                \
      "  vec4 q = M * vec4(p, 1.0);\n"                                              \
      "  vec4 n = M * vec4(p + a_Normal.xyz, 1.0);\n"                               \
      "  vec4 b = M * vec4(p + a_Binormal.xyz, 1.0);\n"                             \
      "  vec4 t = M * vec4(p + a_Tangent.xyz, 1.0);\n"                              \
      "  n = vec4(q.xyz + normalize(n.xyz - q.xyz), 1.0);\n"                        \
      "  b = vec4(q.xyz + normalize(b.xyz - q.xyz), 1.0);\n"                        \
      "  t = vec4(q.xyz + normalize(t.xyz - q.xyz), 1.0);\n"                        \
      "  vec4 clip = ProjectionMatrix * q;\n"                                       \
      "  gl_Position = clip;\n  v_Pos = clip;\n"                                    \
      "  v_Normal = ProjectionMatrix * n;\n  v_Binormal = ProjectionMatrix * b;\n"  \
      "  v_Tangent = ProjectionMatrix * t;\n"                                       \
      "  v_TexCoord = vec4(a_TexCoord.xy * window.zw + window.xy, 0.0, 0.0);\n"     \
      "  v_TexCoord.y = mUVInversed.x + mUVInversed.y * v_TexCoord.y;\n"            \
      "  v_Color = base;\n}\n"
#define PT_SELECT_DIST_MANY                                                   \
  "  mat4 M = ModelMatrix[int(a_InstanceID)];\n  vec4 window = a_UVOffset;\n" \
  "  vec4 base = a_ModelColor * a_Color;\n"
#define PT_DIST_MODEL_POS                                                           \
  "  vec2 pos = v_Pos.xy / v_Pos.w;\n  vec2 posR = v_Binormal.xy / v_Binormal.w;\n" \
  "  vec2 posU = v_Tangent.xy / v_Tangent.w;\n"
#define PT_MODEL_DIST_FRAG(TEXEL)                                          \
  "uniform sampler2D uTexture0;\n" PT_DIST_UNIFORMS PT_MODEL_DIST_VARYINGS \
  "void main() {\n" TEXEL PT_DIST_MODEL_POS PT_DIST_SHIFT("v_Color") "}\n"

PT_STAGE_TEXTS(kModelDistVert, PT_VERT2, PT_VERT3, PT_MODEL_DIST_VERT(PT_MODEL_UNIFORMS_ONE, "", PT_SELECT_ONE))
PT_STAGE_TEXTS(kModelDistSoftVert, PT_VERT2, PT_VERT3,
               PT_MODEL_DIST_VERT(PT_MODEL_UNIFORMS_MANY, PT_INSTANCE_ATTRIBUTES, PT_SELECT_DIST_MANY))
PT_STAGE_TEXTS(kModelDistTFrag, PT_FRAG2, PT_FRAG3, PT_MODEL_DIST_FRAG("  vec4 s = TEX2D(uTexture0, v_TexCoord.xy);\n"))
PT_STAGE_TEXTS(kModelDistFrag, PT_FRAG2, PT_FRAG3, PT_MODEL_DIST_FRAG("  vec4 s = vec4(1.0);\n"))

// --- attribute records --------------------------------------------------------------------
// Usage -1; format = components (+0x10 normalised); float 2 or unsigned
// byte 8; input size by component count; location; byte offset in the vertex.

constexpr int32_t kNoUsage = -1;
constexpr uint8_t kFloat = vitrel::kVertexComponentFloat;
constexpr uint8_t kUByte = vitrel::kVertexComponentUByte;
// Set together with the component count: 4 | 0x10 is 0x14, four bytes scaled so that 255 reaches
// the shader as 1.0.
constexpr uint8_t kNormalised = 0x10;

// Position takes bytes 0 to 11, colour 12 to 15 and texture coordinates 16 to 23: 24 bytes a
// vertex, a quarter of kQuadBytes. The shader declares atPosition as a vec4; its missing w reads
// as 1, which the camera transform needs. Position and colour must stay first, because the
// untextured stage takes the first two entries.
const VertexAttributeDesc kSpriteAttributes[] = {
    {"atPosition", kNoUsage, 3, kFloat, vitrel::kAttribInputVec3, 0, 0},
    {"atColor", kNoUsage, 4 | kNormalised, kUByte, vitrel::kAttribInputVec4, 1, 12},
    {"atTexCoord", kNoUsage, 2, kFloat, vitrel::kAttribInputVec2, 2, 16},
};
// Starts with the 24 bytes of a sprite vertex; two 12-byte vectors then end it at 48, a quarter of
// kDistortionQuadBytes.
const VertexAttributeDesc kDistortionAttributes[] = {
    {"atPosition", kNoUsage, 3, kFloat, vitrel::kAttribInputVec3, 0, 0},
    {"atColor", kNoUsage, 4 | kNormalised, kUByte, vitrel::kAttribInputVec4, 1, 12},
    {"atTexCoord", kNoUsage, 2, kFloat, vitrel::kAttribInputVec2, 2, 16},
    {"atBinormal", kNoUsage, 3, kFloat, vitrel::kAttribInputVec3, 3, 24},
    {"atTangent", kNoUsage, 3, kFloat, vitrel::kAttribInputVec3, 4, 36},
};
// Four 12-byte vectors, 8 bytes of texture coordinates and a 4-byte colour make a vertex of 60
// bytes. The vertex buffers of models must be written in exactly this order.
const VertexAttributeDesc kModelAttributes[] = {
    {"a_Position", kNoUsage, 3, kFloat, vitrel::kAttribInputVec3, 0, 0},
    {"a_Normal", kNoUsage, 3, kFloat, vitrel::kAttribInputVec3, 1, 12},
    {"a_Binormal", kNoUsage, 3, kFloat, vitrel::kAttribInputVec3, 2, 24},
    {"a_Tangent", kNoUsage, 3, kFloat, vitrel::kAttribInputVec3, 3, 36},
    {"a_TexCoord", kNoUsage, 2, kFloat, vitrel::kAttribInputVec2, 4, 48},
    {"a_Color", kNoUsage, 4 | kNormalised, kUByte, vitrel::kAttribInputVec4, 5, 56},
};
// One stream per attribute.
const VertexAttributeDesc kInstancedModelAttributes[] = {
    {"a_Position", kNoUsage, 4, kFloat, vitrel::kAttribInputVec4, 0, 0},
    {"a_Normal", kNoUsage, 4, kFloat, vitrel::kAttribInputVec4, 1, 0},
    {"a_Binormal", kNoUsage, 4, kFloat, vitrel::kAttribInputVec4, 2, 0},
    {"a_Tangent", kNoUsage, 4, kFloat, vitrel::kAttribInputVec4, 3, 0},
    {"a_TexCoord", kNoUsage, 4, kFloat, vitrel::kAttribInputVec4, 4, 0},
    {"a_Color", kNoUsage, 4, kFloat, vitrel::kAttribInputVec4, 5, 0},
    {"a_InstanceID", kNoUsage, 1, kFloat, vitrel::kAttribInputFloat, 6, 0},
    {"a_UVOffset", kNoUsage, 4, kFloat, vitrel::kAttribInputVec4, 7, 0},
    {"a_ModelColor", kNoUsage, 4, kFloat, vitrel::kAttribInputVec4, 8, 0},
};

// --- parameter blocks -------------------------------------------------------------------

constexpr uint32_t kMat4 = vitrel::kShaderParamMat4;
constexpr uint32_t kVec4 = vitrel::kShaderParamVec4;
// The instanced shader texts size their arrays with a literal 20 and the block offsets below are
// worked out for 20, so a change of this count has to reach both.
constexpr int16_t kInstances = kModelInstancesPerDraw;

// A mat4 takes 64 bytes and a vec4 16, so the block is 64 + 64 + 16 = 144. mUVInversed must stay
// last: the untextured stage passes the first two members only, 128 bytes.
const GeneratedParamMember kSpriteVertMembers[] = {
    GeneratedUniform(kMat4, "uMatCamera", 1, 0),
    GeneratedUniform(kMat4, "uMatProjection", 1, 64),
    GeneratedUniform(kVec4, "mUVInversed", 1, 128),
};
// Shared by the distortion pixel stages of particles and of models, because all of them include
// PT_DIST_UNIFORMS.
const GeneratedParamMember kDistFragMembers[] = {
    GeneratedUniform(kVec4, "g_scale", 1, 0),
    GeneratedUniform(kVec4, "mUVInversedBack", 1, 16),
};
// Each offset is the sum of the sizes before it, as ProjectionMatrix at 64 + 16 + 16 = 96, and the
// block ends at 224. The unlit vertex text uses this list as well, since PT_MODEL_VERT declares
// the light uniforms in every case. There is no camera uniform: the shader applies ModelMatrix and
// then ProjectionMatrix, so the camera transform must already be part of one of them.
const GeneratedParamMember kModelVertMembers[] = {
    GeneratedUniform(kMat4, "ModelMatrix", 1, 0),      GeneratedUniform(kVec4, "UVOffset", 1, 64),
    GeneratedUniform(kVec4, "ModelColor", 1, 80),      GeneratedUniform(kMat4, "ProjectionMatrix", 1, 96),
    GeneratedUniform(kVec4, "LightDirection", 1, 160), GeneratedUniform(kVec4, "LightColor", 1, 176),
    GeneratedUniform(kVec4, "LightAmbient", 1, 192),   GeneratedUniform(kVec4, "mUVInversed", 1, 208),
};
// The arrays come first: 20 matrices fill 1,280 bytes, and 20 windows and 20 colours 320 each,
// which puts ProjectionMatrix at 1,920 and the end at 2,048. The matrix of instance 3 is at 3 * 64
// = 192. The shader indexes the matrices by a_InstanceID, which must stay below 20, and takes
// window and colour from the a_UVOffset and a_ModelColor attributes instead of these arrays.
const GeneratedParamMember kModelSoftVertMembers[] = {
    GeneratedUniform(kMat4, "ModelMatrix", kInstances, 0),   GeneratedUniform(kVec4, "UVOffset", kInstances, 1280),
    GeneratedUniform(kVec4, "ModelColor", kInstances, 1600), GeneratedUniform(kMat4, "ProjectionMatrix", 1, 1920),
    GeneratedUniform(kVec4, "LightDirection", 1, 1984),      GeneratedUniform(kVec4, "LightColor", 1, 2000),
    GeneratedUniform(kVec4, "LightAmbient", 1, 2016),        GeneratedUniform(kVec4, "mUVInversed", 1, 2032),
};
// The vertex block holds the same three names at other offsets. In a linked GL program a name used
// by both stages is one uniform, so both blocks need equal values. LightDirection is not
// normalised in the shader: it must have unit length and point from the surface to the light. A
// lit channel of 0.8 with a diffuse factor of 0.5 and ambient 0.1 gives 0.8 * 0.5 + 0.1 = 0.5; a
// surface facing away keeps the ambient term alone.
const GeneratedParamMember kModelFragMembers[] = {
    GeneratedUniform(kVec4, "LightDirection", 1, 0),
    GeneratedUniform(kVec4, "LightColor", 1, 16),
    GeneratedUniform(kVec4, "LightAmbient", 1, 32),
};
// Distortion is unlit, so mUVInversed follows the projection at once and the block ends at 176.
// UVOffset holds a window as offset in xy and size in zw: with (0.5, 0, 0.25, 0.25) a u of 1
// becomes 1 * 0.25 + 0.5 = 0.75.
const GeneratedParamMember kModelDistVertMembers[] = {
    GeneratedUniform(kMat4, "ModelMatrix", 1, 0),   GeneratedUniform(kVec4, "UVOffset", 1, 64),
    GeneratedUniform(kVec4, "ModelColor", 1, 80),   GeneratedUniform(kMat4, "ProjectionMatrix", 1, 96),
    GeneratedUniform(kVec4, "mUVInversed", 1, 160),
};
// The same array layout as the lit instanced block up to 1,984, then one vec4 in place of the
// lights: 2,000 bytes.
const GeneratedParamMember kModelDistSoftVertMembers[] = {
    GeneratedUniform(kMat4, "ModelMatrix", kInstances, 0),   GeneratedUniform(kVec4, "UVOffset", kInstances, 1280),
    GeneratedUniform(kVec4, "ModelColor", kInstances, 1600), GeneratedUniform(kMat4, "ProjectionMatrix", 1, 1920),
    GeneratedUniform(kVec4, "mUVInversed", 1, 1984),
};

// Counts the members with sizeof, so MEMBERS must be the array itself and not a pointer. BYTES is
// not derived and has to follow each change of the list.
#define PT_BLOCK(MEMBERS, BYTES) \
  { BYTES, MEMBERS, static_cast<uint32_t>(sizeof(MEMBERS) / sizeof(MEMBERS[0])) }
#define PT_TEXTURES(SLOTS) \
  { SLOTS, static_cast<uint32_t>(sizeof(SLOTS) / sizeof(SLOTS[0])) }

const GeneratedTextureSlot kTexture0Slots[] = {{"uTexture0", 0}};
// The back buffer must stay in slot 1, because CreateTechnique empties slot 0 and keeps slot 1 for
// the flat model distortion.
const GeneratedTextureSlot kDistSlots[] = {{"uTexture0", 0}, {"uBackTexture0", 1}};
// The untextured particle distortion declares no uTexture0, so the back buffer moves to slot 0
// here; binding code must choose the slot by technique.
const GeneratedTextureSlot kBackOnlySlots[] = {{"uBackTexture0", 0}};
const GeneratedTextureSlot kColorNormalSlots[] = {{"ColorTexture", 0}, {"NormalTexture", 1}};
// Without a colour texture the normal map sits in slot 0, not in slot 1 as in the list above.
const GeneratedTextureSlot kNormalSlots[] = {{"NormalTexture", 0}};
const GeneratedTextureSlot kColorSlots[] = {{"ColorTexture", 0}};

// Expands to two initialisers, the list and its length, which fill two neighbouring fields of the
// stage record; braces around them would break that.
#define PT_ATTRIBUTES(LIST) LIST, static_cast<uint32_t>(sizeof(LIST) / sizeof(LIST[0]))

// --- stages -----------------------------------------------------------------------------------

#define PT_VERTEX_STAGE(VAR, BASE, TAG, ATTRIBUTES, BLOCK, TEXTS) \
  const GeneratedStageDesc VAR = {"VITREL_" BASE,                 \
                                  BASE,                           \
                                  TAG,                            \
                                  PT_ATTRIBUTES(ATTRIBUTES),      \
                                  kGeneratedNoTextures,           \
                                  kGeneratedNoTextures,           \
                                  BLOCK,                          \
                                  kGeneratedNoParams,             \
                                  TEXTS##2,                       \
                                  TEXTS##3};
// The record is filled by position, so the order of the arguments matters. A null list and a count
// of 0 stand where a vertex stage gives its attributes.
#define PT_PIXEL_STAGE(VAR, BASE, TAG, TEXTURES, BLOCK, TEXTS)                                  \
  const GeneratedStageDesc VAR = {                                                              \
      "VITREL_" BASE,     BASE,     TAG,     nullptr, 0, TEXTURES, kGeneratedNoTextures, BLOCK, \
      kGeneratedNoParams, TEXTS##2, TEXTS##3};

// The block size covers both matrices and mUVInversed, and the attribute list is the full 24-byte
// layout.
PT_VERTEX_STAGE(kSpriteVertStage, "PARTICLE_VERT", kTagSpriteVertex, kSpriteAttributes,
                PT_BLOCK(kSpriteVertMembers, 144), kSpriteVert)
// The untextured layout reads the first 16 bytes of each vertex.
const GeneratedStageDesc kSpriteNoTexVertStage = {"VITREL_PARTICLE_NO_TEX_VERT",
                                                  "PARTICLE_NO_TEX_VERT",
                                                  kTagSpriteNoTexVertex,
                                                  kSpriteAttributes,
                                                  2,
                                                  kGeneratedNoTextures,
                                                  kGeneratedNoTextures,
                                                  {128, kSpriteVertMembers, 2},
                                                  kGeneratedNoParams,
                                                  kSpriteNoTexVert2,
                                                  kSpriteNoTexVert3};
// The two plain sprite pixel texts have no uniforms besides a sampler, so they carry no parameter
// block; the distortion ones need the 32 bytes of g_scale and mUVInversedBack.
PT_PIXEL_STAGE(kSpriteFragStage, "PARTICLE_FRAG", kTagSpritePixel, PT_TEXTURES(kTexture0Slots), kGeneratedNoParams,
               kSpriteFrag)
PT_PIXEL_STAGE(kSpriteNoTexFragStage, "PARTICLE_NO_TEX_FRAG", kTagSpriteNoTexPixel, kGeneratedNoTextures,
               kGeneratedNoParams, kSpriteNoTexFrag)
PT_VERTEX_STAGE(kDistVertStage, "PARTICLE_DIST_VERT", kTagParticleDistortion, kDistortionAttributes,
                PT_BLOCK(kSpriteVertMembers, 144), kDistVert)
PT_PIXEL_STAGE(kDistFragStage, "PARTICLE_DIST_FRAG", kTagParticleDistortion, PT_TEXTURES(kDistSlots),
               PT_BLOCK(kDistFragMembers, 32), kDistFrag)
PT_PIXEL_STAGE(kDistNoTexFragStage, "PARTICLE_DIST_NO_TEX_FRAG", kTagParticleDistortion, PT_TEXTURES(kBackOnlySlots),
               PT_BLOCK(kDistFragMembers, 32), kDistNoTexFrag)

PT_VERTEX_STAGE(kModelLtnVertStage, "MODEL_LTN_VERT", kTagModel, kModelAttributes, PT_BLOCK(kModelVertMembers, 224),
                kModelLtnVert)
PT_VERTEX_STAGE(kModelLtnSoftVertStage, "MODEL_LTN_SOFT_VERT", kTagModel, kInstancedModelAttributes,
                PT_BLOCK(kModelSoftVertMembers, 2048), kModelLtnSoftVert)
PT_VERTEX_STAGE(kModelLtVertStage, "MODEL_LT_VERT", kTagModel, kModelAttributes, PT_BLOCK(kModelVertMembers, 224),
                kModelLtVert)
PT_VERTEX_STAGE(kModelLtSoftVertStage, "MODEL_LT_SOFT_VERT", kTagModel, kInstancedModelAttributes,
                PT_BLOCK(kModelSoftVertMembers, 2048), kModelLtSoftVert)
PT_VERTEX_STAGE(kModelTVertStage, "MODEL_T_VERT", kTagModel, kModelAttributes, PT_BLOCK(kModelVertMembers, 224),
                kModelTVert)
PT_VERTEX_STAGE(kModelTSoftVertStage, "MODEL_T_SOFT_VERT", kTagModel, kInstancedModelAttributes,
                PT_BLOCK(kModelSoftVertMembers, 2048), kModelTSoftVert)
PT_PIXEL_STAGE(kModelLtnFragStage, "MODEL_LTN_FRAG", kTagModel, PT_TEXTURES(kColorNormalSlots),
               PT_BLOCK(kModelFragMembers, 48), kModelLtnFrag)
PT_PIXEL_STAGE(kModelLnFragStage, "MODEL_LN_FRAG", kTagModel, PT_TEXTURES(kNormalSlots),
               PT_BLOCK(kModelFragMembers, 48), kModelLnFrag)
PT_PIXEL_STAGE(kModelLtFragStage, "MODEL_LT_FRAG", kTagModel, PT_TEXTURES(kColorSlots), PT_BLOCK(kModelFragMembers, 48),
               kModelLtFrag)
PT_PIXEL_STAGE(kModelLFragStage, "MODEL_L_FRAG", kTagModel, kGeneratedNoTextures, PT_BLOCK(kModelFragMembers, 48),
               kModelLFrag)
PT_PIXEL_STAGE(kModelTFragStage, "MODEL_T_FRAG", kTagModel, PT_TEXTURES(kColorSlots), PT_BLOCK(kModelFragMembers, 48),
               kModelTFrag)
PT_PIXEL_STAGE(kModelFragStage, "MODEL_FRAG", kTagModel, kGeneratedNoTextures, PT_BLOCK(kModelFragMembers, 48),
               kModelFrag)

PT_VERTEX_STAGE(kModelDistVertStage, "MODEL_DIST_VERT", kTagModelDistortion, kModelAttributes,
                PT_BLOCK(kModelDistVertMembers, 176), kModelDistVert)
PT_VERTEX_STAGE(kModelDistSoftVertStage, "MODEL_DIST_SOFT_VERT", kTagModelDistortion, kInstancedModelAttributes,
                PT_BLOCK(kModelDistSoftVertMembers, 2000), kModelDistSoftVert)
PT_PIXEL_STAGE(kModelDistTFragStage, "MODEL_DIST_T_FRAG", kTagModelDistortion, PT_TEXTURES(kDistSlots),
               PT_BLOCK(kDistFragMembers, 32), kModelDistTFrag)
PT_PIXEL_STAGE(kModelDistFragStage, "MODEL_DIST_FRAG", kTagModelDistortion, PT_TEXTURES(kDistSlots),
               PT_BLOCK(kDistFragMembers, 32), kModelDistFrag)

// --- techniques ------------------------------------------------------------------------------
// Every filled sampler slot: nearest / nearest-mipmap-nearest, repeat,
// anisotropy 1, no comparison.

vitrel::SamplerDesc DefaultParticleSampler() {
  vitrel::SamplerDesc d;
  d.filter = 0;
  // The same value as kSamplerWrapRepeat, set on all three axes.
  d.wrap_s = d.wrap_t = d.wrap_r = 1;
  d.max_anisotropy = 1;
  // The same value as kSamplerCompareAlways.
  d.compare = 7;
  return d;
}
// Every technique below stores the address of this one object, so it has to be static and is
// shared: a change here reaches all twenty.
const vitrel::SamplerDesc kParticleSampler = DefaultParticleSampler();

// Takes the addresses of the two stages, so several techniques can share a stage; VERT and FRAG
// must name static objects and not temporaries.
#define PT_TECHNIQUE(VAR, NAME, VERT, FRAG) \
  const GeneratedTechniqueDesc VAR = {NAME, &VERT, &FRAG, &kParticleSampler, -1, -1, nullptr, nullptr, -1};

// Three vertex stages serve the six kinds of undistorted model. The LTN one passes the basis on
// and goes with both normal-mapped pixel stages, the LT one computes the diffuse factor per vertex
// for LT and L, and the T one passes the plain colour for the two unlit kinds. The pixel stage
// then decides whether a colour texture is read. A _SOFT technique differs from its partner in the
// vertex stage alone.
PT_TECHNIQUE(kNormalTech, "PARTICLE_TECH_NOMAL", kSpriteVertStage, kSpriteFragStage)
PT_TECHNIQUE(kNormalNoTexTech, "PARTICLE_TECH_NOMAL_NO_TEX", kSpriteNoTexVertStage, kSpriteNoTexFragStage)
PT_TECHNIQUE(kDistortionTech, "PARTICLE_TECH_DISTORTION", kDistVertStage, kDistFragStage)
PT_TECHNIQUE(kDistortionNoTexTech, "PARTICLE_TECH_DISTORTION_NO_TEX", kDistVertStage, kDistNoTexFragStage)
PT_TECHNIQUE(kModelLtnTech, "MODEL_TECH_LTN", kModelLtnVertStage, kModelLtnFragStage)
PT_TECHNIQUE(kModelLtnSoftTech, "MODEL_TECH_LTN_SOFT", kModelLtnSoftVertStage, kModelLtnFragStage)
PT_TECHNIQUE(kModelLnTech, "MODEL_TECH_LN", kModelLtnVertStage, kModelLnFragStage)
PT_TECHNIQUE(kModelLnSoftTech, "MODEL_TECH_LN_SOFT", kModelLtnSoftVertStage, kModelLnFragStage)
PT_TECHNIQUE(kModelLtTech, "MODEL_TECH_LT", kModelLtVertStage, kModelLtFragStage)
PT_TECHNIQUE(kModelLtSoftTech, "MODEL_TECH_LT_SOFT", kModelLtSoftVertStage, kModelLtFragStage)
PT_TECHNIQUE(kModelLTech, "MODEL_TECH_L", kModelLtVertStage, kModelLFragStage)
PT_TECHNIQUE(kModelLSoftTech, "MODEL_TECH_L_SOFT", kModelLtSoftVertStage, kModelLFragStage)
PT_TECHNIQUE(kModelTTech, "MODEL_TECH_T", kModelTVertStage, kModelTFragStage)
PT_TECHNIQUE(kModelTSoftTech, "MODEL_TECH_T_SOFT", kModelTSoftVertStage, kModelTFragStage)
PT_TECHNIQUE(kModelTech, "MODEL_TECH", kModelTVertStage, kModelFragStage)
PT_TECHNIQUE(kModelSoftTech, "MODEL_TECH_SOFT", kModelTSoftVertStage, kModelFragStage)
PT_TECHNIQUE(kModelDistTTech, "MODEL_TECH_DIST_T", kModelDistVertStage, kModelDistTFragStage)
PT_TECHNIQUE(kModelDistTSoftTech, "MODEL_TECH_DIST_T_SOFT", kModelDistSoftVertStage, kModelDistTFragStage)
PT_TECHNIQUE(kModelDistTech, "MODEL_TECH_DIST", kModelDistVertStage, kModelDistFragStage)
PT_TECHNIQUE(kModelDistSoftTech, "MODEL_TECH_DIST_SOFT", kModelDistSoftVertStage, kModelDistFragStage)

const GeneratedTechniqueEntry kTable[kParticleTechniqueCount] = {
    {&PARTICLE_TECH_NOMAL, &kNormalTech},
    {&PARTICLE_TECH_NOMAL_NO_TEX, &kNormalNoTexTech},
    {&PARTICLE_TECH_DISTORTION, &kDistortionTech},
    {&PARTICLE_TECH_DISTORTION_NO_TEX, &kDistortionNoTexTech},
    {&MODEL_TECH_LTN, &kModelLtnTech},
    {&MODEL_TECH_LTN_SOFT, &kModelLtnSoftTech},
    {&MODEL_TECH_LN, &kModelLnTech},
    {&MODEL_TECH_LN_SOFT, &kModelLnSoftTech},
    {&MODEL_TECH_LT, &kModelLtTech},
    {&MODEL_TECH_LT_SOFT, &kModelLtSoftTech},
    {&MODEL_TECH_L, &kModelLTech},
    {&MODEL_TECH_L_SOFT, &kModelLSoftTech},
    {&MODEL_TECH_T, &kModelTTech},
    {&MODEL_TECH_T_SOFT, &kModelTSoftTech},
    {&MODEL_TECH, &kModelTech},
    {&MODEL_TECH_SOFT, &kModelSoftTech},
    {&MODEL_TECH_DIST_T, &kModelDistTTech},
    {&MODEL_TECH_DIST_T_SOFT, &kModelDistTSoftTech},
    {&MODEL_TECH_DIST, &kModelDistTech},
    {&MODEL_TECH_DIST_SOFT, &kModelDistSoftTech},
};

}  // namespace

// A null count is allowed. The entries point at the id constants instead of copying them, so the
// table itself does not depend on when the ids are drawn, but reading an id through it does. The
// table is static and must not be freed.
const vitrel::GeneratedTechniqueEntry* GetParticleTechniqueTable(uint32_t* count) {
  if (count != nullptr) *count = kParticleTechniqueCount;
  return kTable;
}

// The id comes from the library's name alone, so every instance carries the same one.
ParticleTechniqueLibrary::ParticleTechniqueLibrary() { library_id_ = ParticleLibraryId(); }

ParticleTechniqueLibrary::~ParticleTechniqueLibrary() {}

const vitrel::GeneratedTechniqueEntry* ParticleTechniqueLibrary::GetTechniqueTable(uint32_t* count) const {
  return GetParticleTechniqueTable(count);
}

// The base class has to build the technique first, because the pass changed below is then looked
// up by id. If the render system, its manager, the technique or its first pass is absent, the
// technique stays as the base class left it.
void ParticleTechniqueLibrary::CreateTechnique(uint64_t id) {
  vitrel::GeneratedTechniqueLibrary::CreateTechnique(id);
  // The ids are set at run time, so they cannot be case labels of a switch and are compared one by
  // one.
  if (id != MODEL_TECH_DIST && id != MODEL_TECH_DIST_SOFT) return;
  // The flat distortion map reads no texture in slot 0: only the back
  // buffer's sampler stays.
  vitrel::RenderManager* rm = render_system_ != nullptr ? render_system_->GetRenderManager() : nullptr;
  vitrel::Technique* technique = rm != nullptr ? rm->FindTechnique(id) : nullptr;
  vitrel::TechniquePass* pass = technique != nullptr ? technique->GetPass(0) : nullptr;
  // kDistSlots declares two samplers; any other count means that slot 1 cannot be taken for the
  // back buffer's, so the pass is left alone.
  if (pass == nullptr || pass->GetSamplerCount() != 2) return;
  // The list keeps its length of 2 with a null in front: a list of one would move the back
  // buffer's sampler to slot 0, away from the slot its texture is declared in.
  vitrel::SamplerState* states[2] = {nullptr, pass->GetSamplerState(1)};
  pass->SetSamplerStates(states, 2);
}

}  // namespace particle
