/*
 * Holds a compile-time table of shader programs and turns a row into GLSL ES 3.00 text for both
 * stages on request. CreateBuiltinProgram looks the name up; a match builds a GLBuiltinProgram,
 * whose constructor has StageText write the two sources and then registers the same row's
 * attributes and uniforms with the base class. A name outside the table goes on to
 * CreateModelProgram. Static assertions stop the build on a row whose inputs cannot be written as
 * GLSL. The table is constant, so requests share no changing state.
 */
#include "OrvoCommon/render/gl_builtin_programs.h"

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <utility>

#include "OrvoCommon/render/gl_model_programs.h"
#include "OrvoCommon/render/gl_render_constants.h"

namespace {

using AttrT = GLAttributeType;
using UnifT = GLUniformType;

// The stages whose text declares a uniform.
constexpr uint8_t kV = 1;
// The stage values are single bits, so a row's mask is tested with `&`: kVF is 1 | 2 = 3 and
// matches either stage. StageText compares its argument with `==` instead and needs exactly kV or
// kF.
constexpr uint8_t kF = 2;
constexpr uint8_t kVF = kV | kF;

// One vertex input. The name is both the identifier written into the vertex text and the name
// registered through DeclareAttribute, so a rename must also reach the stage body and whatever
// feeds it.
struct AttributeDecl {
  const char* name;
  GLAttributeType kind;
};

// One uniform. `kind` picks the GLSL type and is registered with DeclareUniform, while `stages`
// only decides which texts declare it. A body that reads a uniform needs its stage's bit here, or
// the shader fails to compile. Spellings such as aProjMartix and hight are part of the interface
// and cannot be changed in one place alone.
struct UniformDecl {
  const char* name;
  GLUniformType kind;
  uint8_t stages;
};

// The default precisions a program's stages start with.
enum class Precision : uint8_t {
  kHigh,            // highp float in both stages
  // A uniform declared in both stages must have the same precision in both, or linking fails. A
  // float uniform of such a row therefore cannot carry kVF: it would be highp in one text and
  // mediump in the other. The building row, which uses this, gives each uniform to a single stage.
  kMediumFragment,  // mediump float in the fragment stage
  // The terrain program's height lookup does integer arithmetic in both stages. GLSL ES defaults
  // to highp int in a vertex stage but mediump int in a fragment stage, so without the extra line
  // the shared text would run at two precisions.
  kHighInt,         // highp float and int in both stages
};

// What a stage's text holds after its declarations: functions, then the
// statements of main.
struct StageBody {
  // Pieces are joined in slot order and null slots are skipped. Two slots let shared text precede
  // a program's own: the multi-colour line uses kLineVertexMain, then adds its vColor assignment.
  // GLSL needs a function declared before its call, so kTerrainElevation must stand before
  // kTerrainHillShade.
  const char* functions[2];
  const char* main[2];
};

// Most inputs of one program; unused slots have no name.
constexpr int kMaxAttributes = 4;
// The terrain program fills 15 of these 16 slots. A row with more entries than a limit allows does
// not compile; a shorter row gets null names in the rest, which the loops below skip.
constexpr int kMaxUniforms = 16;
constexpr int kMaxVaryings = 2;

// One program: the declarations the draw worker feeds, in feeding order,
// and the bodies of its two stages. The builder writes each stage's text
// from these: the head, the vertex inputs, the uniforms of the stage, the
// varyings ("vec2 vTexCoord" is an output of the vertex stage and an input
// of the fragment stage), the fragment output `fragColor`, then the body.
struct ProgramEntry {
  const char* name;
  AttributeDecl attributes[kMaxAttributes];
  UniformDecl uniforms[kMaxUniforms];
  const char* varyings[kMaxVaryings];
  StageBody vertex;
  StageBody fragment;
  Precision precision = Precision::kHigh;
};

// --- shader text several programs share ------------------------------------

// The right-handed rotation about the normalised axis with its rows written
// as columns (a turn by -angle).
constexpr char kRotationGlsl[] =
    "mat4 rotation(vec3 axis, float angle) {\n"
    "  axis = normalize(axis);\n"
    "  float s = sin(angle);\n"
    "  float c = cos(angle);\n"
    "  float oc = 1.0 - c;\n"
    "  return mat4(oc * axis.x * axis.x + c, oc * axis.x * axis.y - axis.z * s,\n"
    "              oc * axis.z * axis.x + axis.y * s, 0.0,\n"
    "              oc * axis.x * axis.y + axis.z * s, oc * axis.y * axis.y + c,\n"
    "              oc * axis.y * axis.z - axis.x * s, 0.0,\n"
    "              oc * axis.z * axis.x - axis.y * s, oc * axis.y * axis.z + axis.x * s,\n"
    "              oc * axis.z * axis.z + c, 0.0,\n"
    "              0.0, 0.0, 0.0, 1.0);\n"
    "}\n";

// The line programs' vertex stage: the centre-line point pushed out by the
// half width, the texture repeating once per ratio x full width.
constexpr char kLineVertexMain[] =
    "  float halfWidth = renderSetting.x;\n"
    "  vec2 pos = attrPosition.xy + attrPosition.zw * halfWidth;\n"
    "  gl_Position = inProjMatrix * inViewMatrix * vec4(pos, 1.0, 1.0);\n"
    "  float v = (attrTexture.w + attrTexture.z * halfWidth) / (renderSetting.y * 2.0 * halfWidth);\n"
    "  vTexCoord = vec2(attrTexture.x, v);\n";

// The coloured lines' texel: repeating along v, filtered by the gradients of
// the unwrapped coordinate so the wrap leaves no seam.
constexpr char kLineColorSample[] =
    "  vec2 dx = dFdx(vTexCoord);\n"
    "  vec2 dy = dFdy(vTexCoord);\n"
    "  vec4 sampled = textureGrad(inTextureUnit, vec2(vTexCoord.x, fract(vTexCoord.y)), dx, dy);\n";

// --- the terrain program ---------------------------------------------------
//
// Draws one terrain tile as a regular vertex grid lifted by the heights of an
// RGB-encoded elevation texture (unit 0) and coloured from a surface image
// (unit 1), optionally shaded by a hill shade computed from the same
// elevations. Elevation texels decode as (R * 65536 + G * 256 + B) * f - 10000
// metres, f = 0.01 when aTileSourceInfo.z is 1 and 0.1 otherwise; the texture
// is sampled on a 257 x 257 grid whatever its size, bilinearly between texels
// fetched without filtering.

// Texel heights and the bilinear elevation on the 257 x 257 grid (one text
// for both stages).
constexpr char kTerrainElevation[] =
    "float texelHeight(int x, int y) {\n"
    "  ivec2 size = textureSize(aTextureUnit0, 0);\n"
    "  ivec2 at = ivec2(clamp(x, 0, size.x - 1), clamp(y, 0, size.y - 1));\n"
    "  vec3 c = floor(texelFetch(aTextureUnit0, at, 0).rgb * 255.0 + 0.5);\n"
    "  float f = aTileSourceInfo.z == 1.0 ? 0.01 : 0.1;\n"
    "  return (c.r * 65536.0 + c.g * 256.0 + c.b) * f - 10000.0;\n"
    "}\n"
    "float elevationAt(vec2 p) {\n"
    "  vec2 r = clamp(p, 0.0, 1.0) * 257.0;\n"
    "  int x0 = int(floor(r.x));\n"
    "  int y0 = int(floor(r.y));\n"
    "  int x1 = x0 + 1 >= 257 ? x0 : x0 + 1;\n"
    "  int y1 = y0 + 1 >= 257 ? y0 : y0 + 1;\n"
    "  float fx = r.x - float(x0);\n"
    "  float fy = r.y - float(y0);\n"
    "  return (1.0 - fy) * (1.0 - fx) * texelHeight(x0, y0) + fy * (1.0 - fx) * texelHeight(x0, y1) +\n"
    "         (1.0 - fy) * fx * texelHeight(x1, y0) + fy * fx * texelHeight(x1, y1);\n"
    "}\n";

// Lifts one grid vertex; t is its position as a fraction of the tile. When zoomInfo.y exceeds
// aTileSourceInfo.x, t is mapped into a part of the elevation texture: with tileToDemTransform (2,
// 1, 0.25), t = (0.5, 0.5) becomes d = (0.625, 0.375). Plane positions scale by 2^(20 -
// zoomInfo.y), which is 4 at 18. A u_demTextureValid of 0 gives height 0 without touching the
// texture, where a black texel would decode to -10000 metres.
constexpr char kTerrainVertexMain[] =
    "  vec2 t = demVertexTemplate.xy / tileSize;\n"
    "  vec2 d = t;\n"
    "  if (zoomInfo.y > aTileSourceInfo.x) d = (tileToDemTransform.xy + t) * tileToDemTransform.z;\n"
    "  float e = u_demTextureValid != 0.0 ? elevationAt(d) : 0.0;\n"
    "  vec2 pos = demVertexTemplate.xy * exp2(20.0 - zoomInfo.y) + tileToCenterOffset;\n"
    "  gl_Position = uMVPMatrix * vec4(pos, demVertexTemplate.z * aTileSourceInfo.y * e, 1.0);\n"
    "  vTexturePos = t;\n"
    "  vDemCoordinate = d;\n";

constexpr char kTerrainHillShade[] =
    "float hillShade(vec2 d) {\n"
    "  const float PI = 3.141592653589793;\n"
    "  float delta = 0.5 / 256.0;\n"
    "  float b = elevationAt(d + vec2(0.0, -delta));\n"
    "  float l = elevationAt(d + vec2(-delta, 0.0));\n"
    "  float r = elevationAt(d + vec2(delta, 0.0));\n"
    "  float u = elevationAt(d + vec2(0.0, delta));\n"
    "  vec2 g = vec2(r - l, u - b) * 4.0 / (u_pixelCount * u_meterPerPixel);\n"
    "  float aspect = 0.0;\n"
    "  if (g.x != 0.0) {\n"
    "    aspect = atan(g.y, -g.x);\n"
    "    if (aspect < 0.0) aspect += 2.0 * PI;\n"
    "  } else if (g.y > 0.0) {\n"
    "    aspect = PI / 2.0;\n"
    "  } else if (g.y < 0.0) {\n"
    "    aspect = 3.0 * PI / 2.0;\n"
    "  }\n"
    "  float slope = atan(length(g));\n"
    "  float s = u_zenith.y * cos(slope) + u_zenith.x * sin(slope) * cos(u_azimuth_rad - aspect);\n"
    "  return clamp(s * 1.35, 0.0, 1.0);\n"
    "}\n";

// Mode 0 draws the surface image as it is, with no rotation, bounds test or shading. Other modes
// rotate the tile position (sine in .x, cosine in .y), then scale and shift it into the image, and
// discard fragments more than 0.001 outside. Mode 1 also flips v: with no rotation and
// texture_unit_1_offset (0.5, 0.5, 0.25, 0), the tile centre lands on (0.5, 0.25) and samples
// (0.5, 0.75). Shading changes the colour and leaves alpha alone.
constexpr char kTerrainFragmentMain[] =
    "  float mode = aTileSourceInfo.w;\n"
    "  if (mode == 0.0) {\n"
    "    fragColor = texture(aTextureUnit1, vTexturePos);\n"
    "    return;\n"
    "  }\n"
    "  float s = texture_unit_1_rotate.x;\n"
    "  float c = texture_unit_1_rotate.y;\n"
    "  vec2 q = vec2(c * vTexturePos.x + s * vTexturePos.y, c * vTexturePos.y - s * vTexturePos.x);\n"
    "  vec2 f = q * texture_unit_1_offset.xy + texture_unit_1_offset.zw;\n"
    "  if (f.x < -0.001 || f.y < -0.001 || f.x > 1.001 || f.y > 1.001) discard;\n"
    "  if (mode == 1.0) f.y = 1.0 - f.y;\n"
    "  vec4 colour = texture(aTextureUnit1, f);\n"
    "  if (u_demTextureValid != 0.0) colour.rgb *= hillShade(vDemCoordinate);\n"
    "  fragColor = colour;\n";

// --- the catalogue ---------------------------------------------------------

// clang-format off
constexpr ProgramEntry kPrograms[] = {
    {gl_program_name::kGround,
     {{"aVertex", AttrT::Vec4}, {"aTextureCoord", AttrT::Vec2}},
     {{"aViewMatrix", UnifT::Mat4, kV}, {"aProjectionMatrix", UnifT::Mat4, kV}, {"aTransform", UnifT::Vec4, kV},
      {"aTextureUnit0", UnifT::Sampler2D, kF}, {"aColor", UnifT::Vec4, kF}},
     {"vec2 vTexCoord"},
     {{}, {"  float x = (aVertex.x - aTransform.x) * 10000.0 + (aVertex.z - aTransform.z);\n"
           "  float y = (aVertex.y - aTransform.y) * 10000.0 + (aVertex.w - aTransform.w);\n"
           "  gl_Position = aProjectionMatrix * aViewMatrix * vec4(x, y, 0.0, 1.0);\n"
           "  vTexCoord = aTextureCoord;\n"}},
     {{}, {"  fragColor = texture(aTextureUnit0, vTexCoord) * aColor;\n"}}},
    {gl_program_name::kPolylineSingleColor,
     {{"attrPosition", AttrT::Vec4}, {"attrTexture", AttrT::Vec4}},
     {{"inViewMatrix", UnifT::Mat4, kV}, {"inProjMatrix", UnifT::Mat4, kV}, {"renderSetting", UnifT::Vec4, kVF},
      {"inTextureUnit", UnifT::Sampler2D, kF}, {"inColor", UnifT::Vec4, kF}},
     {"vec2 vTexCoord"},
     {{}, {kLineVertexMain}},
     {{}, {kLineColorSample, "  fragColor = sampled * vec4(inColor.rgb * inColor.a, inColor.a) * renderSetting.z;\n"}}},
    {gl_program_name::kPolylineMultiColor,
     {{"attrPosition", AttrT::Vec4}, {"attrColor", AttrT::Vec4}, {"attrTexture", AttrT::Vec4}},
     {{"inViewMatrix", UnifT::Mat4, kV}, {"inProjMatrix", UnifT::Mat4, kV}, {"renderSetting", UnifT::Vec4, kVF},
      {"eraseSetting", UnifT::Vec4, kF}, {"eraseColor", UnifT::Vec4, kF}, {"inTextureUnit", UnifT::Sampler2D, kF}},
     {"vec2 vTexCoord", "vec4 vColor"},
     {{}, {kLineVertexMain, "  vColor = attrColor;\n"}},
     {{}, {kLineColorSample, "  vec4 color = eraseSetting.x == 1.0 ? eraseColor : vColor;\n"
                             "  fragColor = sampled * vec4(color.rgb * color.a, color.a) * renderSetting.z;\n"}}},
    {gl_program_name::kPolylineTexture,
     {{"attrPosition", AttrT::Vec4}, {"attrTexture", AttrT::Vec4}},
     {{"inViewMatrix", UnifT::Mat4, kV}, {"inProjMatrix", UnifT::Mat4, kV}, {"renderSetting", UnifT::Vec4, kVF},
      {"inTextureUnit", UnifT::Sampler2D, kF}},
     {"vec2 vTexCoord"},
     {{}, {kLineVertexMain}},
     {{}, {"  vec2 dx = dFdx(vTexCoord);\n"
           "  vec2 dy = dFdy(vTexCoord);\n"
           "  vec2 uv = vec2(vTexCoord.x, 1.0 - fract(vTexCoord.y));\n"
           "  vec4 sampled = textureGrad(inTextureUnit, uv, vec2(dx.x, -dx.y), vec2(dy.x, -dy.y));\n"
           "  fragColor = sampled * renderSetting.z;\n"}}},
    {gl_program_name::kMassPoints,
     {{"aPosition", AttrT::Vec3}, {"aTexCoord", AttrT::Vec2}, {"aExtrude", AttrT::Vec2}},
     {{"uRotate", UnifT::Vec4, kV}, {"uScaleVector", UnifT::Vec4, kV}, {"uViewMatrix", UnifT::Mat4, kV},
      {"uProjectionMatrix", UnifT::Mat4, kV}, {"uTextureUnit0", UnifT::Sampler2D, kF}},
     {"vec2 vTexCoord"},
     {{kRotationGlsl},
      {"  vec2 e = vec2(aExtrude.x * uScaleVector.x, aExtrude.y * uScaleVector.y);\n"
       "  mat4 m = rotation(vec3(0.0, 0.0, 1.0), uRotate.z) * rotation(vec3(1.0, 0.0, 0.0), uRotate.x);\n"
       "  vec4 q = m * vec4(e, 0.0, 1.0);\n"
       "  gl_Position = uProjectionMatrix * uViewMatrix * vec4(aPosition + q.xyz, 1.0);\n"
       "  vTexCoord = aTexCoord;\n"}},
     {{}, {"  fragColor = texture(uTextureUnit0, vTexCoord);\n"}}},
    {gl_program_name::kPolygon,
     {{"aVertex", AttrT::Vec3}},
     {{"aViewMatrix", UnifT::Mat4, kV}, {"aProjMartix", UnifT::Mat4, kV}, {"aColor", UnifT::Vec4, kF}},
     {},
     {{}, {"  gl_Position = aProjMartix * aViewMatrix * vec4(aVertex, 1.0);\n"}},
     {{}, {"  fragColor = aColor;\n"}}},
    {gl_program_name::kPolyhedron,
     {{"aVertex", AttrT::Vec3}, {"aColor", AttrT::Vec4}},
     {{"aViewMatrix", UnifT::Mat4, kV}, {"aProjMartix", UnifT::Mat4, kV}},
     {"vec4 vColor"},
     {{}, {"  gl_Position = aProjMartix * aViewMatrix * vec4(aVertex, 1.0);\n"
           "  vColor = aColor;\n"}},
     {{}, {"  fragColor = vColor;\n"}}},
    {gl_program_name::kTileOverlay,
     {{"aVertex", AttrT::Vec3}, {"aTextureCoord", AttrT::Vec2}},
     {{"aMVP", UnifT::Mat4, kV}, {"aTextureUnit0", UnifT::Sampler2D, kF}, {"uColor", UnifT::Vec4, kF}},
     {"vec2 vTexCoord"},
     {{}, {"  gl_Position = aMVP * vec4(aVertex.xy, 0.0, 1.0);\n"
           "  vTexCoord = aTextureCoord;\n"}},
     {{}, {"  fragColor = texture(aTextureUnit0, vTexCoord) * uColor;\n"}}},
    {gl_program_name::kBuilding,
     {{"aPosition", AttrT::Vec3}},
     {{"aViewMatrix", UnifT::Mat4, kV}, {"aProjMatrix", UnifT::Mat4, kV}, {"aTopColor", UnifT::Vec4, kF},
      {"aSideColor", UnifT::Vec4, kF}, {"offsetPosition", UnifT::Vec2, kV}, {"scale", UnifT::Float, kV},
      {"hight", UnifT::Float, kV}},
     {"float vRoof"},
     {{}, {"  vec2 xy = aPosition.xy + offsetPosition;\n"
           "  float z = hight > 0.0 ? (aPosition.z > 0.0 ? hight : aPosition.z) : aPosition.z * scale;\n"
           "  gl_Position = aProjMatrix * aViewMatrix * vec4(xy, z, 1.0);\n"
           "  vRoof = aPosition.z < 1.0 ? 0.0 : 1.0;\n"}},
     {{}, {"  fragColor = vRoof > 0.99 ? aTopColor : aSideColor;\n"}},
     Precision::kMediumFragment},
    // zOreBearing is declared and fed, and read by nothing.
    {gl_program_name::kMarker,
     {{"aVertex", AttrT::Vec4}, {"aTextureCoord", AttrT::Vec2}, {"aBearingTiltAlpha", AttrT::Vec4}},
     {{"aMVP", UnifT::Mat4, kV}, {"zOreBearing", UnifT::Float, kV}, {"screenScale", UnifT::Vec2, kV},
      {"aTextureUnit0", UnifT::Sampler2D, kF}},
     {"vec2 vTexCoord", "float vAlpha"},
     {{kRotationGlsl},
      {"  vec4 p = aMVP * vec4(aVertex.zw, aBearingTiltAlpha.w, 1.0);\n"
       "  p = p / p.w;\n"
       "  float b = aBearingTiltAlpha.x * 0.01745;\n"
       "  float t = aBearingTiltAlpha.y * 0.01745;\n"
       "  vec4 offset = rotation(vec3(1.0, 0.0, 0.0), t) * rotation(vec3(0.0, 0.0, 1.0), -b) *\n"
       "                vec4(aVertex.xy, 0.0, 1.0);\n"
       "  p.xy += offset.xy * screenScale;\n"
       "  gl_Position = p;\n"
       "  vTexCoord = aTextureCoord;\n"
       "  vAlpha = aBearingTiltAlpha.z;\n"}},
     {{}, {"  fragColor = texture(aTextureUnit0, vTexCoord) * vec4(vAlpha);\n"}}},
    {gl_program_name::kAggregate,
     {{"aVertex", AttrT::Vec3}, {"aColor", AttrT::Vec4}},
     {{"aViewMatrix", UnifT::Mat4, kV}, {"aProjMatrix", UnifT::Mat4, kV}, {"aOffset", UnifT::Vec2, kV},
      {"aOpacity", UnifT::Float, kF}},
     {"vec4 vColor"},
     {{}, {"  gl_Position = aProjMatrix * aViewMatrix * vec4(aVertex.xy - aOffset, aVertex.z, 1.0);\n"
           "  vColor = aColor;\n"}},
     {{}, {"  float k = vColor.a * aOpacity;\n"
           "  fragColor = vec4(vColor.r * k, vColor.g * k, vColor.b * k, k);\n"}}},
    // The sampler is left out of the declarations: never fed, it samples
    // texture unit 0.
    {gl_program_name::kParticle,
     {{"aVertex", AttrT::Vec3}, {"aTexture", AttrT::Vec2}},
     {{"aMVPMatrix", UnifT::Mat4, kV}, {"aOffset", UnifT::Vec3, kV}, {"aRotate", UnifT::Vec4, kV},
      {"aScale", UnifT::Vec3, kV}, {"aColor", UnifT::Vec4, kF}},
     {"vec2 vTexCoord"},
     {{kRotationGlsl},
      {"  mat4 t = mat4(1.0);\n"
       "  t[3] = vec4(aOffset, 1.0);\n"
       "  mat4 s = mat4(vec4(aScale.x, 0.0, 0.0, 0.0), vec4(0.0, aScale.y, 0.0, 0.0),\n"
       "                vec4(0.0, 0.0, aScale.z, 0.0), vec4(0.0, 0.0, 0.0, 1.0));\n"
       "  gl_Position = aMVPMatrix * t * rotation(aRotate.xyz, aRotate.w * 0.01745) * s * vec4(aVertex, 1.0);\n"
       "  vTexCoord = aTexture;\n"}},
     {{"uniform sampler2D aTextureUnit0;\n"}, {"  fragColor = texture(aTextureUnit0, vTexCoord) * aColor;\n"}}},
    {gl_program_name::kPolylineFootPrint,
     {{"attrPosition", AttrT::Vec2}, {"attrExtrudeX", AttrT::Vec2}, {"attrExtrudeY", AttrT::Vec2},
      {"attrTexCoord", AttrT::Vec2}},
     {{"inViewMatrix", UnifT::Mat4, kV}, {"inProjMatrix", UnifT::Mat4, kV}, {"renderSetting", UnifT::Vec4, kVF},
      {"inTextureUnit", UnifT::Sampler2D, kF}},
     {"vec2 vTexCoord"},
     {{}, {"  vec2 pos = attrPosition + attrExtrudeX * renderSetting.x + attrExtrudeY * renderSetting.y;\n"
           "  gl_Position = inProjMatrix * inViewMatrix * vec4(pos, 1.0, 1.0);\n"
           "  vTexCoord = attrTexCoord;\n"}},
     {{}, {"  fragColor = texture(inTextureUnit, vec2(vTexCoord.x, 1.0 - vTexCoord.y)) * renderSetting.z;\n"}}},
    {gl_program_name::kSprite,
     {{"aVertex", AttrT::Vec4}, {"aTexCoord", AttrT::Vec2}, {"aTexCoordBg", AttrT::Vec2}},
     {{"uTextureUnit0", UnifT::Sampler2D, kF}, {"uTextureUnit1", UnifT::Sampler2D, kF},
      {"uDrawableSize", UnifT::Vec2, kV}, {"uHasBgTexture", UnifT::Float, kF}},
     {"vec2 vTexCoord", "vec2 vTexCoordBg"},
     {{}, {"  gl_Position = vec4(aVertex.x * 2.0 / uDrawableSize.x - 1.0, -aVertex.y * 2.0 / uDrawableSize.y + 1.0,\n"
           "                     aVertex.z, 1.0);\n"
           "  vTexCoord = aTexCoord;\n"
           "  vTexCoordBg = aTexCoordBg;\n"}},
     {{}, {"  vec4 fg = texture(uTextureUnit0, vTexCoord);\n"
           "  if (uHasBgTexture > 0.5) {\n"
           "    vec4 bg = texture(uTextureUnit1, vTexCoordBg);\n"
           "    fragColor = mix(bg, fg, fg.a);\n"
           "  } else {\n"
           "    fragColor = fg;\n"
           "  }\n"}}},
    {gl_program_name::kSimpleVertexColor,
     {{"aVertex", AttrT::Vec3}, {"aColor", AttrT::Vec4}},
     {{"aMVPMatrix", UnifT::Mat4, kV}},
     {"vec4 vColor"},
     {{}, {"  gl_Position = aMVPMatrix * vec4(aVertex, 1.0);\n"
           "  vColor = aColor;\n"}},
     {{}, {"  fragColor = vColor;\n"}}},
    {gl_program_name::kSkyBox,
     {{"aVertex", AttrT::Vec3}},
     {{"aProjMatrix", UnifT::Mat4, kV}, {"aViewMatrix", UnifT::Mat4, kV}, {"skybox", UnifT::SamplerCube, kF}},
     {"vec3 vDirection"},
     {{}, {"  vec4 p = aProjMatrix * aViewMatrix * vec4(aVertex, 1.0);\n"
           "  gl_Position = p.xyww;\n"
           "  vDirection = aVertex;\n"}},
     {{}, {"  fragColor = texture(skybox, vDirection);\n"}}},
    {gl_program_name::kImageOverlay,
     {{"aVertex", AttrT::Vec4}},
     {{"aMVP", UnifT::Mat4, kV}, {"aTextureUnit0", UnifT::Sampler2D, kF}},
     {"vec2 vTexCoord"},
     {{}, {"  gl_Position = aMVP * vec4(aVertex.xy, 0.0, 1.0);\n"
           "  vTexCoord = aVertex.zw;\n"}},
     {{}, {"  fragColor = texture(aTextureUnit0, vTexCoord);\n"}}},
    {gl_program_name::kPopupOverlay,
     {{"aVertex", AttrT::Vec3}, {"aTextureCoord", AttrT::Vec2}},
     {{"aMVP", UnifT::Mat4, kV}, {"aTextureUnit0", UnifT::Sampler2D, kF}, {"uColor", UnifT::Vec4, kF}},
     {"vec2 vTexCoord"},
     {{}, {"  gl_Position = aMVP * vec4(aVertex, 1.0);\n"
           "  vTexCoord = aTextureCoord;\n"}},
     {{}, {"  fragColor = texture(aTextureUnit0, vTexCoord) * uColor;\n"}}},
    {gl_program_name::kObjModel,
     {{"aVertex", AttrT::Vec3}, {"aTextureCoord", AttrT::Vec2}},
     {{"aProjectionMatrix", UnifT::Mat4, kV}, {"aViewMatrix", UnifT::Mat4, kV}, {"aTransformMatrix", UnifT::Mat4, kV},
      {"inColor", UnifT::Vec4, kF}, {"aTextureUnit0", UnifT::Sampler2D, kF}},
     {"vec2 vTexCoord"},
     {{}, {"  gl_Position = aProjectionMatrix * aViewMatrix * aTransformMatrix * vec4(aVertex, 1.0);\n"
           "  vTexCoord = aTextureCoord;\n"}},
     {{}, {"  fragColor = texture(aTextureUnit0, vTexCoord) * inColor;\n"}}},
    {gl_program_name::kTerrainOverlay,
     {{"demVertexTemplate", AttrT::Vec3}},
     {{"uMVPMatrix", UnifT::Mat4, kV}, {"tileToCenterOffset", UnifT::Vec2, kV},
      {"tileToDemTransform", UnifT::Vec3, kV}, {"zoomInfo", UnifT::Vec2, kV}, {"tileSize", UnifT::Vec2, kV},
      {"aTileSourceInfo", UnifT::Vec4, kVF}, {"aTextureUnit0", UnifT::Sampler2D, kVF},
      {"aTextureUnit1", UnifT::Sampler2D, kF}, {"texture_unit_1_offset", UnifT::Vec4, kF},
      {"texture_unit_1_rotate", UnifT::Vec2, kF}, {"u_demTextureValid", UnifT::Float, kVF},
      {"u_meterPerPixel", UnifT::Float, kF}, {"u_zenith", UnifT::Vec2, kF}, {"u_azimuth_rad", UnifT::Float, kF},
      {"u_pixelCount", UnifT::Float, kF}},
     {"vec2 vTexturePos", "vec2 vDemCoordinate"},
     {{kTerrainElevation}, {kTerrainVertexMain}},
     {{kTerrainElevation, kTerrainHillShade}, {kTerrainFragmentMain}},
     Precision::kHighInt},
};
// clang-format on

// --- the builder -----------------------------------------------------------

// GLSL type names of the input kinds, by kind value; the array kinds need a
// size the rows do not hold and have none.
constexpr const char* kAttributeGlsl[] = {nullptr, "vec2", "vec3", "vec4", "float"};
// Indexed by the kind's number, so 6 gives sampler2D. The null at 0 is what an unused slot's zero
// kind finds; the nulls at 8 and 9 make DeclarationsAreWritable refuse a named uniform of those
// kinds.
constexpr const char* kUniformGlsl[] = {nullptr, "mat4",      "vec4",        "vec3",  "vec2",
                                        "float", "sampler2D", "samplerCube", nullptr, nullptr};
// Ties the table to the enum. If a kind moved there unnoticed, the table would hand out another
// type's name, say vec3 for a Vec2 input, and the shader would misread its data; this stops the
// build instead.
static_assert(static_cast<int>(AttrT::Vec2) == 1 && static_cast<int>(AttrT::Vec3) == 2 &&
                  static_cast<int>(AttrT::Vec4) == 3 && static_cast<int>(AttrT::Float) == 4,
              "the attribute names follow the kind values");
// The same guard for the uniform kinds that have a name, 1 to 7. A new kind needs a table entry at
// its own number and a check here.
static_assert(static_cast<int>(UnifT::Mat4) == 1 && static_cast<int>(UnifT::Vec4) == 2 &&
                  static_cast<int>(UnifT::Vec3) == 3 && static_cast<int>(UnifT::Vec2) == 4 &&
                  static_cast<int>(UnifT::Float) == 5 && static_cast<int>(UnifT::Sampler2D) == 6 &&
                  static_cast<int>(UnifT::SamplerCube) == 7,
              "the uniform names follow the kind values");

// N is deduced from the array, so a kind beyond the table answers null instead of reading past its
// end, and a negative one becomes a huge size_t with the same result. Value 5, for example, is out
// of range for the five attribute entries but is float among the uniforms.
template <typename Kind, size_t N>
constexpr const char* GlslName(const char* const (&names)[N], Kind kind) {
  const size_t at = static_cast<size_t>(kind);
  return at < N ? names[at] : nullptr;
}
// Overloading on the enum type keeps the two numberings apart: value 1 is vec2 for an attribute
// but mat4 for a uniform.
constexpr const char* GlslType(GLAttributeType kind) { return GlslName(kAttributeGlsl, kind); }
constexpr const char* GlslType(GLUniformType kind) { return GlslName(kUniformGlsl, kind); }

// Every declaration of the catalogue has a GLSL type and a stage.
constexpr bool DeclarationsAreWritable() {
  // Checks the declarations only. A stage body that uses an undeclared name still builds here and
  // fails only when its GLSL is compiled.
  for (const ProgramEntry& entry : kPrograms) {
    for (const AttributeDecl& a : entry.attributes) {
      // Unnamed slots must be passed over first: their zero kind has no GLSL name and would fail
      // every row with a free slot.
      if (a.name != nullptr && GlslType(a.kind) == nullptr) return false;
    }
    for (const UniformDecl& u : entry.uniforms) {
      // A uniform without a stage bit would still be registered by the constructor but appear in
      // neither text, so the linked program would have no location for it.
      if (u.name != nullptr && (GlslType(u.kind) == nullptr || (u.stages & kVF) == 0)) return false;
    }
  }
  return true;
}
// StageText relies on this: it appends GlslType results unchecked, and appending a null pointer to
// a std::string is undefined.
static_assert(DeclarationsAreWritable(), "a built-in program declares an input its stages cannot write");

// Must run on an empty string, since GLSL ES 3.00 accepts #version only at the very start of the
// text. The float line is needed because a fragment stage has no default float precision.
void AppendHead(Precision precision, uint8_t stage, std::string* text) {
  *text += "#version 300 es\n";
  const bool medium = precision == Precision::kMediumFragment && stage == kF;
  *text += medium ? "precision mediump float;\n" : "precision highp float;\n";
  if (precision == Precision::kHighInt) *text += "precision highp int;\n";
}

void AppendBody(const StageBody& body, std::string* text) {
  // This slot takes any global-scope text, not just functions: the particle program declares its
  // sampler here, which keeps it out of the registered inputs. Nothing is inserted between pieces,
  // so each brings its own newlines.
  for (const char* part : body.functions) {
    if (part != nullptr) *text += part;
  }
  *text += "void main() {\n";
  // The braces of main are written around the pieces, so rows hold statements only. Both pieces
  // share one scope, which is how the line programs read `sampled` after kLineColorSample has set
  // it.
  for (const char* part : body.main) {
    if (part != nullptr) *text += part;
  }
  *text += "}\n";
}

// Writes one stage with declarations ahead of the code that uses them. For the polygon program's
// fragment stage that gives the version and precision lines, `uniform vec4 aColor;`, `out vec4
// fragColor;` and a main that assigns aColor. The vertex text of the same row gets `in vec3
// aVertex;` and the two matrices instead.
std::string StageText(const ProgramEntry& entry, uint8_t stage) {
  std::string text;
  AppendHead(entry.precision, stage, &text);
  if (stage == kV) {
    for (const AttributeDecl& a : entry.attributes) {
      if (a.name != nullptr) text.append("in ").append(GlslType(a.kind)).append(" ").append(a.name).append(";\n");
    }
  }
  for (const UniformDecl& u : entry.uniforms) {
    // A uniform with both bits, such as renderSetting, is written into both texts with one type,
    // and linking merges the two into a single uniform.
    if (u.name != nullptr && (u.stages & stage) != 0) {
      text.append("uniform ").append(GlslType(u.kind)).append(" ").append(u.name).append(";\n");
    }
  }
  for (const char* varying : entry.varyings) {
    // One string yields both sides, `out float vRoof;` and `in float vRoof;` for the building, so
    // the type cannot differ between stages, which linking would reject.
    if (varying != nullptr) text.append(stage == kV ? "out " : "in ").append(varying).append(";\n");
  }
  if (stage == kF) text += "out vec4 fragColor;\n";
  AppendBody(stage == kV ? entry.vertex : entry.fragment, &text);
  return text;
}

// A built-in program: the declarations of its catalogue entry and the texts
// written from it (once per program object, when the cache makes it).
class GLBuiltinProgram : public GLShaderProgram {
 public:
  explicit GLBuiltinProgram(const ProgramEntry& entry)
      : vertex_(StageText(entry, kV)), fragment_(StageText(entry, kF)) {
    // Row order becomes registration order, which is part of what a draw command relies on, so
    // sorting a row is not a neutral edit.
    for (const AttributeDecl& a : entry.attributes) {
      if (a.name != nullptr) DeclareAttribute(a.name, a.kind);
    }
    // A uniform of both stages is registered once. A registered name may still be absent from the
    // linked program: a GLSL compiler is free to drop zOreBearing, which no body reads.
    for (const UniformDecl& u : entry.uniforms) {
      if (u.name != nullptr) DeclareUniform(u.name, u.kind);
    }
  }
  // The pointer is valid for as long as the program object lives; the string is const and never
  // reallocates.
  const char* GetVertexSource() const override { return vertex_.c_str(); }
  const char* GetFragmentSource() const override { return fragment_.c_str(); }

 private:
  const std::string vertex_;
  const std::string fragment_;
};

}  // namespace

// A table name wins over a model program of the same name. Each match builds a new object and
// writes both texts again, so callers should keep the result rather than ask per draw. For other
// names the answer of CreateModelProgram is returned unchanged.
std::shared_ptr<GLShaderProgram> CreateBuiltinProgram(const std::string& name) {
  for (const ProgramEntry& entry : kPrograms) {
    if (name == entry.name) return std::make_shared<GLBuiltinProgram>(entry);
  }
  return CreateModelProgram(name);
}

std::vector<std::string> BuiltinProgramNames() {
  std::vector<std::string> names;
  for (const ProgramEntry& entry : kPrograms) names.emplace_back(entry.name);
  // Moves the strings out of the list, which suits only a list made for this call. Names are not
  // checked for duplicates against the table.
  for (std::string& name : ModelProgramNames()) names.push_back(std::move(name));
  return names;
}
