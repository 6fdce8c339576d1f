#include "OrvoCommon/render/gl_builtin_programs.h"

#include <string.h>

#include <string>
#include <utility>

#include "OrvoCommon/render/gl_model_programs.h"
#include "OrvoCommon/render/gl_render_constants.h"

namespace {

using AttrT = GLAttributeType;
using UnifT = GLUniformType;

struct AttributeDecl {
  const char* name;
  GLAttributeType kind;
};

struct UniformDecl {
  const char* name;
  GLUniformType kind;
};

// Most inputs of one program; unused slots have no name.
constexpr int kMaxDeclarations = 8;

struct ProgramEntry {
  const char* name;
  AttributeDecl attributes[kMaxDeclarations];
  UniformDecl uniforms[kMaxDeclarations];
  const char* vertex;
  const char* fragment;
};

// The rotation of the vertex stages: the right-handed rotation about the
// normalised axis with its rows written as columns (a turn by -angle).
#define ORVO_ROTATION_GLSL                                                                \
  "mat4 rotation(vec3 axis, float angle) {\n"                                             \
  "  axis = normalize(axis);\n"                                                           \
  "  float s = sin(angle);\n"                                                             \
  "  float c = cos(angle);\n"                                                             \
  "  float oc = 1.0 - c;\n"                                                               \
  "  return mat4(oc * axis.x * axis.x + c, oc * axis.x * axis.y - axis.z * s,\n"          \
  "              oc * axis.z * axis.x + axis.y * s, 0.0,\n"                               \
  "              oc * axis.x * axis.y + axis.z * s, oc * axis.y * axis.y + c,\n"          \
  "              oc * axis.y * axis.z - axis.x * s, 0.0,\n"                               \
  "              oc * axis.z * axis.x - axis.y * s, oc * axis.y * axis.z + axis.x * s,\n" \
  "              oc * axis.z * axis.z + c, 0.0,\n"                                        \
  "              0.0, 0.0, 0.0, 1.0);\n"                                                  \
  "}\n"

#define ORVO_GLSL_HEAD "#version 300 es\nprecision highp float;\n"

// The line programs' vertex stage: the centre-line point pushed out by the
// half width, the texture repeating once per ratio x full width.
#define ORVO_LINE_VERTEX_GLSL                                                                        \
  ORVO_GLSL_HEAD                                                                                     \
  "in vec4 attrPosition;\n"                                                                          \
  "in vec4 attrTexture;\n"                                                                           \
  "uniform mat4 inViewMatrix;\n"                                                                     \
  "uniform mat4 inProjMatrix;\n"                                                                     \
  "uniform vec4 renderSetting;\n"                                                                    \
  "out vec2 vTexCoord;\n"                                                                            \
  "void main() {\n"                                                                                  \
  "  float halfWidth = renderSetting.x;\n"                                                           \
  "  vec2 pos = attrPosition.xy + attrPosition.zw * halfWidth;\n"                                    \
  "  gl_Position = inProjMatrix * inViewMatrix * vec4(pos, 1.0, 1.0);\n"                             \
  "  float v = (attrTexture.w + attrTexture.z * halfWidth) / (renderSetting.y * 2.0 * halfWidth);\n" \
  "  vTexCoord = vec2(attrTexture.x, v);\n"                                                          \
  "}\n"

const ProgramEntry kPrograms[] = {
    {gl_program_name::kGround,
     {{"aVertex", AttrT::Vec4}, {"aTextureCoord", AttrT::Vec2}},
     {{"aViewMatrix", UnifT::Mat4},
      {"aProjectionMatrix", UnifT::Mat4},
      {"aTransform", UnifT::Vec4},
      {"aTextureUnit0", UnifT::Sampler2D},
      {"aColor", UnifT::Vec4}},
     ORVO_GLSL_HEAD "in vec4 aVertex;\n"
                    "in vec2 aTextureCoord;\n"
                    "uniform mat4 aViewMatrix;\n"
                    "uniform mat4 aProjectionMatrix;\n"
                    "uniform vec4 aTransform;\n"
                    "out vec2 vTexCoord;\n"
                    "void main() {\n"
                    "  float x = (aVertex.x - aTransform.x) * 10000.0 + (aVertex.z - aTransform.z);\n"
                    "  float y = (aVertex.y - aTransform.y) * 10000.0 + (aVertex.w - aTransform.w);\n"
                    "  gl_Position = aProjectionMatrix * aViewMatrix * vec4(x, y, 0.0, 1.0);\n"
                    "  vTexCoord = aTextureCoord;\n"
                    "}\n",
     ORVO_GLSL_HEAD "in vec2 vTexCoord;\n"
                    "uniform sampler2D aTextureUnit0;\n"
                    "uniform vec4 aColor;\n"
                    "out vec4 fragColor;\n"
                    "void main() { fragColor = texture(aTextureUnit0, vTexCoord) * aColor; }\n"},
    {gl_program_name::kPolylineSingleColor,
     {{"attrPosition", AttrT::Vec4}, {"attrTexture", AttrT::Vec4}},
     {{"inViewMatrix", UnifT::Mat4},
      {"inProjMatrix", UnifT::Mat4},
      {"renderSetting", UnifT::Vec4},
      {"inTextureUnit", UnifT::Sampler2D},
      {"inColor", UnifT::Vec4}},
     ORVO_LINE_VERTEX_GLSL,
     ORVO_GLSL_HEAD "in vec2 vTexCoord;\n"
                    "uniform sampler2D inTextureUnit;\n"
                    "uniform vec4 inColor;\n"
                    "uniform vec4 renderSetting;\n"
                    "out vec4 fragColor;\n"
                    "void main() {\n"
                    "  vec2 dx = dFdx(vTexCoord);\n"
                    "  vec2 dy = dFdy(vTexCoord);\n"
                    "  vec4 sampled = textureGrad(inTextureUnit, vec2(vTexCoord.x, fract(vTexCoord.y)), dx, dy);\n"
                    "  fragColor = sampled * vec4(inColor.rgb * inColor.a, inColor.a) * renderSetting.z;\n"
                    "}\n"},
    {gl_program_name::kPolylineMultiColor,
     {{"attrPosition", AttrT::Vec4}, {"attrColor", AttrT::Vec4}, {"attrTexture", AttrT::Vec4}},
     {{"inViewMatrix", UnifT::Mat4},
      {"inProjMatrix", UnifT::Mat4},
      {"renderSetting", UnifT::Vec4},
      {"eraseSetting", UnifT::Vec4},
      {"eraseColor", UnifT::Vec4},
      {"inTextureUnit", UnifT::Sampler2D}},
     ORVO_GLSL_HEAD "in vec4 attrPosition;\n"
                    "in vec4 attrColor;\n"
                    "in vec4 attrTexture;\n"
                    "uniform mat4 inViewMatrix;\n"
                    "uniform mat4 inProjMatrix;\n"
                    "uniform vec4 renderSetting;\n"
                    "out vec2 vTexCoord;\n"
                    "out vec4 vColor;\n"
                    "void main() {\n"
                    "  float halfWidth = renderSetting.x;\n"
                    "  vec2 pos = attrPosition.xy + attrPosition.zw * halfWidth;\n"
                    "  gl_Position = inProjMatrix * inViewMatrix * vec4(pos, 1.0, 1.0);\n"
                    "  float v = (attrTexture.w + attrTexture.z * halfWidth) / (renderSetting.y * 2.0 * halfWidth);\n"
                    "  vTexCoord = vec2(attrTexture.x, v);\n"
                    "  vColor = attrColor;\n"
                    "}\n",
     ORVO_GLSL_HEAD "in vec2 vTexCoord;\n"
                    "in vec4 vColor;\n"
                    "uniform sampler2D inTextureUnit;\n"
                    "uniform vec4 renderSetting;\n"
                    "uniform vec4 eraseSetting;\n"
                    "uniform vec4 eraseColor;\n"
                    "out vec4 fragColor;\n"
                    "void main() {\n"
                    "  vec4 color = eraseSetting.x == 1.0 ? eraseColor : vColor;\n"
                    "  vec2 dx = dFdx(vTexCoord);\n"
                    "  vec2 dy = dFdy(vTexCoord);\n"
                    "  vec4 sampled = textureGrad(inTextureUnit, vec2(vTexCoord.x, fract(vTexCoord.y)), dx, dy);\n"
                    "  fragColor = sampled * vec4(color.rgb * color.a, color.a) * renderSetting.z;\n"
                    "}\n"},
    {gl_program_name::kPolylineTexture,
     {{"attrPosition", AttrT::Vec4}, {"attrTexture", AttrT::Vec4}},
     {{"inViewMatrix", UnifT::Mat4},
      {"inProjMatrix", UnifT::Mat4},
      {"renderSetting", UnifT::Vec4},
      {"inTextureUnit", UnifT::Sampler2D}},
     ORVO_LINE_VERTEX_GLSL,
     ORVO_GLSL_HEAD "in vec2 vTexCoord;\n"
                    "uniform sampler2D inTextureUnit;\n"
                    "uniform vec4 renderSetting;\n"
                    "out vec4 fragColor;\n"
                    "void main() {\n"
                    "  vec2 dx = dFdx(vTexCoord);\n"
                    "  vec2 dy = dFdy(vTexCoord);\n"
                    "  vec2 uv = vec2(vTexCoord.x, 1.0 - fract(vTexCoord.y));\n"
                    "  vec4 sampled = textureGrad(inTextureUnit, uv, vec2(dx.x, -dx.y), vec2(dy.x, -dy.y));\n"
                    "  fragColor = sampled * renderSetting.z;\n"
                    "}\n"},
    {gl_program_name::kMassPoints,
     {{"aPosition", AttrT::Vec3}, {"aTexCoord", AttrT::Vec2}, {"aExtrude", AttrT::Vec2}},
     {{"uRotate", UnifT::Vec4},
      {"uScaleVector", UnifT::Vec4},
      {"uViewMatrix", UnifT::Mat4},
      {"uProjectionMatrix", UnifT::Mat4},
      {"uTextureUnit0", UnifT::Sampler2D}},
     ORVO_GLSL_HEAD "in vec3 aPosition;\n"
                    "in vec2 aTexCoord;\n"
                    "in vec2 aExtrude;\n"
                    "uniform vec4 uRotate;\n"
                    "uniform vec4 uScaleVector;\n"
                    "uniform mat4 uViewMatrix;\n"
                    "uniform mat4 uProjectionMatrix;\n"
                    "out vec2 vTexCoord;\n" ORVO_ROTATION_GLSL "void main() {\n"
                    "  vec2 e = vec2(aExtrude.x * uScaleVector.x, aExtrude.y * uScaleVector.y);\n"
                    "  mat4 m = rotation(vec3(0.0, 0.0, 1.0), uRotate.z) * rotation(vec3(1.0, 0.0, 0.0), uRotate.x);\n"
                    "  vec4 q = m * vec4(e, 0.0, 1.0);\n"
                    "  gl_Position = uProjectionMatrix * uViewMatrix * vec4(aPosition + q.xyz, 1.0);\n"
                    "  vTexCoord = aTexCoord;\n"
                    "}\n",
     ORVO_GLSL_HEAD "in vec2 vTexCoord;\n"
                    "uniform sampler2D uTextureUnit0;\n"
                    "out vec4 fragColor;\n"
                    "void main() { fragColor = texture(uTextureUnit0, vTexCoord); }\n"},
    {gl_program_name::kPolygon,
     {{"aVertex", AttrT::Vec3}},
     {{"aViewMatrix", UnifT::Mat4}, {"aProjMartix", UnifT::Mat4}, {"aColor", UnifT::Vec4}},
     ORVO_GLSL_HEAD "in vec3 aVertex;\n"
                    "uniform mat4 aViewMatrix;\n"
                    "uniform mat4 aProjMartix;\n"
                    "void main() { gl_Position = aProjMartix * aViewMatrix * vec4(aVertex, 1.0); }\n",
     ORVO_GLSL_HEAD "uniform vec4 aColor;\n"
                    "out vec4 fragColor;\n"
                    "void main() { fragColor = aColor; }\n"},
    {gl_program_name::kPolyhedron,
     {{"aVertex", AttrT::Vec3}, {"aColor", AttrT::Vec4}},
     {{"aViewMatrix", UnifT::Mat4}, {"aProjMartix", UnifT::Mat4}},
     ORVO_GLSL_HEAD "in vec3 aVertex;\n"
                    "in vec4 aColor;\n"
                    "uniform mat4 aViewMatrix;\n"
                    "uniform mat4 aProjMartix;\n"
                    "out vec4 vColor;\n"
                    "void main() {\n"
                    "  gl_Position = aProjMartix * aViewMatrix * vec4(aVertex, 1.0);\n"
                    "  vColor = aColor;\n"
                    "}\n",
     ORVO_GLSL_HEAD "in vec4 vColor;\n"
                    "out vec4 fragColor;\n"
                    "void main() { fragColor = vColor; }\n"},
    {gl_program_name::kTileOverlay,
     {{"aVertex", AttrT::Vec3}, {"aTextureCoord", AttrT::Vec2}},
     {{"aMVP", UnifT::Mat4}, {"aTextureUnit0", UnifT::Sampler2D}, {"uColor", UnifT::Vec4}},
     ORVO_GLSL_HEAD "in vec3 aVertex;\n"
                    "in vec2 aTextureCoord;\n"
                    "uniform mat4 aMVP;\n"
                    "out vec2 vTexCoord;\n"
                    "void main() {\n"
                    "  gl_Position = aMVP * vec4(aVertex.xy, 0.0, 1.0);\n"
                    "  vTexCoord = aTextureCoord;\n"
                    "}\n",
     ORVO_GLSL_HEAD "in vec2 vTexCoord;\n"
                    "uniform sampler2D aTextureUnit0;\n"
                    "uniform vec4 uColor;\n"
                    "out vec4 fragColor;\n"
                    "void main() { fragColor = texture(aTextureUnit0, vTexCoord) * uColor; }\n"},
    {gl_program_name::kBuilding,
     {{"aPosition", AttrT::Vec3}},
     {{"aViewMatrix", UnifT::Mat4},
      {"aProjMatrix", UnifT::Mat4},
      {"aTopColor", UnifT::Vec4},
      {"aSideColor", UnifT::Vec4},
      {"offsetPosition", UnifT::Vec2},
      {"scale", UnifT::Float},
      {"hight", UnifT::Float}},
     ORVO_GLSL_HEAD "in vec3 aPosition;\n"
                    "uniform mat4 aViewMatrix;\n"
                    "uniform mat4 aProjMatrix;\n"
                    "uniform vec2 offsetPosition;\n"
                    "uniform float scale;\n"
                    "uniform float hight;\n"
                    "out float vRoof;\n"
                    "void main() {\n"
                    "  vec2 xy = aPosition.xy + offsetPosition;\n"
                    "  float z = hight > 0.0 ? (aPosition.z > 0.0 ? hight : aPosition.z) : aPosition.z * scale;\n"
                    "  gl_Position = aProjMatrix * aViewMatrix * vec4(xy, z, 1.0);\n"
                    "  vRoof = aPosition.z < 1.0 ? 0.0 : 1.0;\n"
                    "}\n",
     "#version 300 es\n"
     "precision mediump float;\n"
     "in float vRoof;\n"
     "uniform vec4 aTopColor;\n"
     "uniform vec4 aSideColor;\n"
     "out vec4 fragColor;\n"
     "void main() { fragColor = vRoof > 0.99 ? aTopColor : aSideColor; }\n"},
    {gl_program_name::kMarker,
     {{"aVertex", AttrT::Vec4}, {"aTextureCoord", AttrT::Vec2}, {"aBearingTiltAlpha", AttrT::Vec4}},
     {{"aMVP", UnifT::Mat4},
      {"zOreBearing", UnifT::Float},
      {"screenScale", UnifT::Vec2},
      {"aTextureUnit0", UnifT::Sampler2D}},
     ORVO_GLSL_HEAD "in vec4 aVertex;\n"
                    "in vec2 aTextureCoord;\n"
                    "in vec4 aBearingTiltAlpha;\n"
                    "uniform mat4 aMVP;\n"
                    "uniform float zOreBearing;\n"
                    "uniform vec2 screenScale;\n"
                    "out vec2 vTexCoord;\n"
                    "out float vAlpha;\n" ORVO_ROTATION_GLSL "void main() {\n"
                    "  vec4 p = aMVP * vec4(aVertex.zw, aBearingTiltAlpha.w, 1.0);\n"
                    "  p = p / p.w;\n"
                    "  float b = aBearingTiltAlpha.x * 0.01745;\n"
                    "  float t = aBearingTiltAlpha.y * 0.01745;\n"
                    "  vec4 offset = rotation(vec3(1.0, 0.0, 0.0), t) * rotation(vec3(0.0, 0.0, 1.0), -b) *\n"
                    "                vec4(aVertex.xy, 0.0, 1.0);\n"
                    "  p.xy += offset.xy * screenScale;\n"
                    "  gl_Position = p;\n"
                    "  vTexCoord = aTextureCoord;\n"
                    "  vAlpha = aBearingTiltAlpha.z;\n"
                    "}\n",
     ORVO_GLSL_HEAD "in vec2 vTexCoord;\n"
                    "in float vAlpha;\n"
                    "uniform sampler2D aTextureUnit0;\n"
                    "out vec4 fragColor;\n"
                    "void main() { fragColor = texture(aTextureUnit0, vTexCoord) * vec4(vAlpha); }\n"},
    {gl_program_name::kAggregate,
     {{"aVertex", AttrT::Vec3}, {"aColor", AttrT::Vec4}},
     {{"aViewMatrix", UnifT::Mat4}, {"aProjMatrix", UnifT::Mat4}, {"aOffset", UnifT::Vec2}, {"aOpacity", UnifT::Float}},
     ORVO_GLSL_HEAD "in vec3 aVertex;\n"
                    "in vec4 aColor;\n"
                    "uniform mat4 aViewMatrix;\n"
                    "uniform mat4 aProjMatrix;\n"
                    "uniform vec2 aOffset;\n"
                    "out vec4 vColor;\n"
                    "void main() {\n"
                    "  gl_Position = aProjMatrix * aViewMatrix * vec4(aVertex.xy - aOffset, aVertex.z, 1.0);\n"
                    "  vColor = aColor;\n"
                    "}\n",
     ORVO_GLSL_HEAD "in vec4 vColor;\n"
                    "uniform float aOpacity;\n"
                    "out vec4 fragColor;\n"
                    "void main() {\n"
                    "  float k = vColor.a * aOpacity;\n"
                    "  fragColor = vec4(vColor.r * k, vColor.g * k, vColor.b * k, k);\n"
                    "}\n"},
    {gl_program_name::kParticle,
     {{"aVertex", AttrT::Vec3}, {"aTexture", AttrT::Vec2}},
     {{"aMVPMatrix", UnifT::Mat4},
      {"aOffset", UnifT::Vec3},
      {"aRotate", UnifT::Vec4},
      {"aScale", UnifT::Vec3},
      {"aColor", UnifT::Vec4}},
     ORVO_GLSL_HEAD
     "in vec3 aVertex;\n"
     "in vec2 aTexture;\n"
     "uniform mat4 aMVPMatrix;\n"
     "uniform vec3 aOffset;\n"
     "uniform vec4 aRotate;\n"
     "uniform vec3 aScale;\n"
     "out vec2 vTexCoord;\n" ORVO_ROTATION_GLSL "void main() {\n"
     "  mat4 t = mat4(1.0);\n"
     "  t[3] = vec4(aOffset, 1.0);\n"
     "  mat4 s = mat4(vec4(aScale.x, 0.0, 0.0, 0.0), vec4(0.0, aScale.y, 0.0, 0.0),\n"
     "                vec4(0.0, 0.0, aScale.z, 0.0), vec4(0.0, 0.0, 0.0, 1.0));\n"
     "  gl_Position = aMVPMatrix * t * rotation(aRotate.xyz, aRotate.w * 0.01745) * s * vec4(aVertex, 1.0);\n"
     "  vTexCoord = aTexture;\n"
     "}\n",
     ORVO_GLSL_HEAD "in vec2 vTexCoord;\n"
                    "uniform sampler2D aTextureUnit0;\n"
                    "uniform vec4 aColor;\n"
                    "out vec4 fragColor;\n"
                    "void main() { fragColor = texture(aTextureUnit0, vTexCoord) * aColor; }\n"},
    {gl_program_name::kPolylineFootPrint,
     {{"attrPosition", AttrT::Vec2},
      {"attrExtrudeX", AttrT::Vec2},
      {"attrExtrudeY", AttrT::Vec2},
      {"attrTexCoord", AttrT::Vec2}},
     {{"inViewMatrix", UnifT::Mat4},
      {"inProjMatrix", UnifT::Mat4},
      {"renderSetting", UnifT::Vec4},
      {"inTextureUnit", UnifT::Sampler2D}},
     ORVO_GLSL_HEAD "in vec2 attrPosition;\n"
                    "in vec2 attrExtrudeX;\n"
                    "in vec2 attrExtrudeY;\n"
                    "in vec2 attrTexCoord;\n"
                    "uniform mat4 inViewMatrix;\n"
                    "uniform mat4 inProjMatrix;\n"
                    "uniform vec4 renderSetting;\n"
                    "out vec2 vTexCoord;\n"
                    "void main() {\n"
                    "  vec2 pos = attrPosition + attrExtrudeX * renderSetting.x + attrExtrudeY * renderSetting.y;\n"
                    "  gl_Position = inProjMatrix * inViewMatrix * vec4(pos, 1.0, 1.0);\n"
                    "  vTexCoord = attrTexCoord;\n"
                    "}\n",
     ORVO_GLSL_HEAD "in vec2 vTexCoord;\n"
                    "uniform sampler2D inTextureUnit;\n"
                    "uniform vec4 renderSetting;\n"
                    "out vec4 fragColor;\n"
                    "void main() {\n"
                    "  fragColor = texture(inTextureUnit, vec2(vTexCoord.x, 1.0 - vTexCoord.y)) * renderSetting.z;\n"
                    "}\n"},
    {gl_program_name::kSprite,
     {{"aVertex", AttrT::Vec4}, {"aTexCoord", AttrT::Vec2}, {"aTexCoordBg", AttrT::Vec2}},
     {{"uTextureUnit0", UnifT::Sampler2D},
      {"uTextureUnit1", UnifT::Sampler2D},
      {"uDrawableSize", UnifT::Vec2},
      {"uHasBgTexture", UnifT::Float}},
     ORVO_GLSL_HEAD
     "in vec4 aVertex;\n"
     "in vec2 aTexCoord;\n"
     "in vec2 aTexCoordBg;\n"
     "uniform vec2 uDrawableSize;\n"
     "out vec2 vTexCoord;\n"
     "out vec2 vTexCoordBg;\n"
     "void main() {\n"
     "  gl_Position = vec4(aVertex.x * 2.0 / uDrawableSize.x - 1.0, -aVertex.y * 2.0 / uDrawableSize.y + 1.0,\n"
     "                     aVertex.z, 1.0);\n"
     "  vTexCoord = aTexCoord;\n"
     "  vTexCoordBg = aTexCoordBg;\n"
     "}\n",
     ORVO_GLSL_HEAD "in vec2 vTexCoord;\n"
                    "in vec2 vTexCoordBg;\n"
                    "uniform sampler2D uTextureUnit0;\n"
                    "uniform sampler2D uTextureUnit1;\n"
                    "uniform float uHasBgTexture;\n"
                    "out vec4 fragColor;\n"
                    "void main() {\n"
                    "  vec4 fg = texture(uTextureUnit0, vTexCoord);\n"
                    "  if (uHasBgTexture > 0.5) {\n"
                    "    vec4 bg = texture(uTextureUnit1, vTexCoordBg);\n"
                    "    fragColor = mix(bg, fg, fg.a);\n"
                    "  } else {\n"
                    "    fragColor = fg;\n"
                    "  }\n"
                    "}\n"},
    {gl_program_name::kSimpleVertexColor,
     {{"aVertex", AttrT::Vec3}, {"aColor", AttrT::Vec4}},
     {{"aMVPMatrix", UnifT::Mat4}},
     ORVO_GLSL_HEAD "in vec3 aVertex;\n"
                    "in vec4 aColor;\n"
                    "uniform mat4 aMVPMatrix;\n"
                    "out vec4 vColor;\n"
                    "void main() {\n"
                    "  gl_Position = aMVPMatrix * vec4(aVertex, 1.0);\n"
                    "  vColor = aColor;\n"
                    "}\n",
     ORVO_GLSL_HEAD "in vec4 vColor;\n"
                    "out vec4 fragColor;\n"
                    "void main() { fragColor = vColor; }\n"},
    {gl_program_name::kSkyBox,
     {{"aVertex", AttrT::Vec3}},
     {{"aProjMatrix", UnifT::Mat4}, {"aViewMatrix", UnifT::Mat4}, {"skybox", UnifT::SamplerCube}},
     ORVO_GLSL_HEAD "in vec3 aVertex;\n"
                    "uniform mat4 aProjMatrix;\n"
                    "uniform mat4 aViewMatrix;\n"
                    "out vec3 vDirection;\n"
                    "void main() {\n"
                    "  vec4 p = aProjMatrix * aViewMatrix * vec4(aVertex, 1.0);\n"
                    "  gl_Position = p.xyww;\n"
                    "  vDirection = aVertex;\n"
                    "}\n",
     ORVO_GLSL_HEAD "in vec3 vDirection;\n"
                    "uniform samplerCube skybox;\n"
                    "out vec4 fragColor;\n"
                    "void main() { fragColor = texture(skybox, vDirection); }\n"},
    {gl_program_name::kImageOverlay,
     {{"aVertex", AttrT::Vec4}},
     {{"aMVP", UnifT::Mat4}, {"aTextureUnit0", UnifT::Sampler2D}},
     ORVO_GLSL_HEAD "in vec4 aVertex;\n"
                    "uniform mat4 aMVP;\n"
                    "out vec2 vTexCoord;\n"
                    "void main() {\n"
                    "  gl_Position = aMVP * vec4(aVertex.xy, 0.0, 1.0);\n"
                    "  vTexCoord = aVertex.zw;\n"
                    "}\n",
     ORVO_GLSL_HEAD "in vec2 vTexCoord;\n"
                    "uniform sampler2D aTextureUnit0;\n"
                    "out vec4 fragColor;\n"
                    "void main() { fragColor = texture(aTextureUnit0, vTexCoord); }\n"},
    {gl_program_name::kPopupOverlay,
     {{"aVertex", AttrT::Vec3}, {"aTextureCoord", AttrT::Vec2}},
     {{"aMVP", UnifT::Mat4}, {"aTextureUnit0", UnifT::Sampler2D}, {"uColor", UnifT::Vec4}},
     ORVO_GLSL_HEAD "in vec3 aVertex;\n"
                    "in vec2 aTextureCoord;\n"
                    "uniform mat4 aMVP;\n"
                    "out vec2 vTexCoord;\n"
                    "void main() {\n"
                    "  gl_Position = aMVP * vec4(aVertex, 1.0);\n"
                    "  vTexCoord = aTextureCoord;\n"
                    "}\n",
     ORVO_GLSL_HEAD "in vec2 vTexCoord;\n"
                    "uniform sampler2D aTextureUnit0;\n"
                    "uniform vec4 uColor;\n"
                    "out vec4 fragColor;\n"
                    "void main() { fragColor = texture(aTextureUnit0, vTexCoord) * uColor; }\n"},
    {gl_program_name::kObjModel,
     {{"aVertex", AttrT::Vec3}, {"aTextureCoord", AttrT::Vec2}},
     {{"aProjectionMatrix", UnifT::Mat4},
      {"aViewMatrix", UnifT::Mat4},
      {"aTransformMatrix", UnifT::Mat4},
      {"inColor", UnifT::Vec4},
      {"aTextureUnit0", UnifT::Sampler2D}},
     ORVO_GLSL_HEAD "in vec3 aVertex;\n"
                    "in vec2 aTextureCoord;\n"
                    "uniform mat4 aProjectionMatrix;\n"
                    "uniform mat4 aViewMatrix;\n"
                    "uniform mat4 aTransformMatrix;\n"
                    "out vec2 vTexCoord;\n"
                    "void main() {\n"
                    "  gl_Position = aProjectionMatrix * aViewMatrix * aTransformMatrix * vec4(aVertex, 1.0);\n"
                    "  vTexCoord = aTextureCoord;\n"
                    "}\n",
     ORVO_GLSL_HEAD "in vec2 vTexCoord;\n"
                    "uniform sampler2D aTextureUnit0;\n"
                    "uniform vec4 inColor;\n"
                    "out vec4 fragColor;\n"
                    "void main() { fragColor = texture(aTextureUnit0, vTexCoord) * inColor; }\n"},
};

#undef ORVO_LINE_VERTEX_GLSL
#undef ORVO_GLSL_HEAD
#undef ORVO_ROTATION_GLSL

// A built-in program: the declarations and sources of its catalogue entry.
class GLBuiltinProgram : public GLShaderProgram {
 public:
  explicit GLBuiltinProgram(const ProgramEntry& entry) : entry_(entry) {
    for (const AttributeDecl& a : entry.attributes) {
      if (a.name != nullptr) DeclareAttribute(a.name, a.kind);
    }
    for (const UniformDecl& u : entry.uniforms) {
      if (u.name != nullptr) DeclareUniform(u.name, u.kind);
    }
  }
  const char* GetVertexSource() const override { return entry_.vertex; }
  const char* GetFragmentSource() const override { return entry_.fragment; }

 private:
  const ProgramEntry& entry_;
};

// The terrain program ("TerrainOverlayShader"): draws one terrain tile as a
// regular vertex grid lifted by the heights of an RGB-encoded elevation
// texture (unit 0) and coloured from a surface image (unit 1), optionally
// shaded by a hill shade computed from the same elevations.
//
// Elevation texels decode as (R * 65536 + G * 256 + B) * f - 10000 metres,
// f = 0.01 when aTileSourceInfo.z is 1 and 0.1 otherwise; the texture is
// sampled on a 257 x 257 grid whatever its size, bilinearly between texels
// fetched without filtering.
constexpr char kTerrainHead[] = "#version 300 es\nprecision highp float;\nprecision highp int;\n";

constexpr char kTerrainDeclarations[] =
    "uniform mat4 uMVPMatrix;\n"
    "uniform vec2 tileToCenterOffset;\n"
    "uniform vec3 tileToDemTransform;\n"
    "uniform vec2 zoomInfo;\n"
    "uniform vec2 tileSize;\n"
    "uniform vec4 aTileSourceInfo;\n"
    "uniform sampler2D aTextureUnit0;\n"
    "uniform float u_demTextureValid;\n";

// Texel heights and the bilinear elevation on the 257 x 257 grid.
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

constexpr char kTerrainVertexMain[] =
    "in vec3 demVertexTemplate;\n"
    "out vec2 vTexturePos;\n"
    "out vec2 vDemCoordinate;\n"
    "void main() {\n"
    "  vec2 t = demVertexTemplate.xy / tileSize;\n"
    "  vec2 d = t;\n"
    "  if (zoomInfo.y > aTileSourceInfo.x) d = (tileToDemTransform.xy + t) * tileToDemTransform.z;\n"
    "  float e = u_demTextureValid != 0.0 ? elevationAt(d) : 0.0;\n"
    "  vec2 pos = demVertexTemplate.xy * exp2(20.0 - zoomInfo.y) + tileToCenterOffset;\n"
    "  gl_Position = uMVPMatrix * vec4(pos, demVertexTemplate.z * aTileSourceInfo.y * e, 1.0);\n"
    "  vTexturePos = t;\n"
    "  vDemCoordinate = d;\n"
    "}\n";

constexpr char kTerrainHillShade[] =
    "uniform float u_meterPerPixel;\n"
    "uniform vec2 u_zenith;\n"
    "uniform float u_azimuth_rad;\n"
    "uniform float u_pixelCount;\n"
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

constexpr char kTerrainFragmentMain[] =
    "uniform sampler2D aTextureUnit1;\n"
    "uniform vec4 texture_unit_1_offset;\n"
    "uniform vec2 texture_unit_1_rotate;\n"
    "in vec2 vTexturePos;\n"
    "in vec2 vDemCoordinate;\n"
    "out vec4 fragColor;\n"
    "void main() {\n"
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
    "  fragColor = colour;\n"
    "}\n";

const std::string& VertexSource() {
  static const std::string source =
      std::string(kTerrainHead) + kTerrainDeclarations + kTerrainElevation + kTerrainVertexMain;
  return source;
}

const std::string& FragmentSource() {
  static const std::string source =
      std::string(kTerrainHead) + kTerrainDeclarations + kTerrainElevation + kTerrainHillShade + kTerrainFragmentMain;
  return source;
}

class GLTerrainProgram : public GLShaderProgram {
 public:
  GLTerrainProgram();
  // Assembled once per process on first use: a head, the elevation
  // functions (one text for both stages) and the main part; the fragment
  // stage adds the hill shade.
  const char* GetVertexSource() const override;
  const char* GetFragmentSource() const override;
};

GLTerrainProgram::GLTerrainProgram() {
  DeclareAttribute("demVertexTemplate", GLAttributeType::Vec3);
  DeclareUniform("uMVPMatrix", GLUniformType::Mat4);
  DeclareUniform("tileToCenterOffset", GLUniformType::Vec2);
  DeclareUniform("tileToDemTransform", GLUniformType::Vec3);
  DeclareUniform("zoomInfo", GLUniformType::Vec2);
  DeclareUniform("tileSize", GLUniformType::Vec2);
  DeclareUniform("aTileSourceInfo", GLUniformType::Vec4);
  DeclareUniform("aTextureUnit0", GLUniformType::Sampler2D);
  DeclareUniform("aTextureUnit1", GLUniformType::Sampler2D);
  DeclareUniform("texture_unit_1_offset", GLUniformType::Vec4);
  DeclareUniform("texture_unit_1_rotate", GLUniformType::Vec2);
  DeclareUniform("u_demTextureValid", GLUniformType::Float);
  DeclareUniform("u_meterPerPixel", GLUniformType::Float);
  DeclareUniform("u_zenith", GLUniformType::Vec2);
  DeclareUniform("u_azimuth_rad", GLUniformType::Float);
  DeclareUniform("u_pixelCount", GLUniformType::Float);
}

const char* GLTerrainProgram::GetVertexSource() const { return VertexSource().c_str(); }

const char* GLTerrainProgram::GetFragmentSource() const { return FragmentSource().c_str(); }

}  // namespace

std::shared_ptr<GLShaderProgram> CreateBuiltinProgram(const std::string& name) {
  if (name == gl_program_name::kTerrainOverlay) return std::make_shared<GLTerrainProgram>();
  for (const ProgramEntry& entry : kPrograms) {
    if (name == entry.name) return std::make_shared<GLBuiltinProgram>(entry);
  }
  return CreateModelProgram(name);
}

std::vector<std::string> BuiltinProgramNames() {
  std::vector<std::string> names;
  for (const ProgramEntry& entry : kPrograms) names.emplace_back(entry.name);
  names.emplace_back(gl_program_name::kTerrainOverlay);
  for (std::string& name : ModelProgramNames()) names.push_back(std::move(name));
  return names;
}
