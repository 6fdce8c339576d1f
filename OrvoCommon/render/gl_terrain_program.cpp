/*
 * Supplies the GLSL that draws an elevation-lifted tile and declares its inputs to the base class.
 * Both stages are joined from shared text blocks, so uniform declarations and height decoding are
 * the same in each. The vertex stage lifts the grid points and passes on tile and elevation
 * coordinates; the fragment stage samples the surface image and may darken it by a hill shade.
 * Names in the constructor must match the GLSL spelling, because locations are looked up by name.
 */
#include "OrvoCommon/render/gl_terrain_program.h"

#include <string>

#include "OrvoCommon/render/gl_render_constants.h"

namespace {

// The version directive has to open the source, so this block comes first in both stages. GLSL ES
// gives fragment shaders no default float precision, and a uniform used in both stages must have
// the same precision in each.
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

// t is the grid point as a fraction of the tile. If zoomInfo.y exceeds aTileSourceInfo.x, t is
// offset and then scaled: tileToDemTransform (1, 0, 0.5) takes (0.5, 0.5) to (0.75, 0.25).
// Positions scale by 2^(20 - zoomInfo.y), which is 4 at 18. A texel (1, 134, 160) decodes to
// 100000 * 0.1 - 10000 = 0 metres. A vertex whose z is 0 is not lifted, and without a valid
// elevation texture the whole tile is flat.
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
  // The static string lives until the process ends, so the pointer from c_str() stays valid for
  // each program object.
  static const std::string source =
      std::string(kTerrainHead) + kTerrainDeclarations + kTerrainElevation + kTerrainVertexMain;
  return source;
}

const std::string& FragmentSource() {
  // The order matters: hillShade calls elevationAt, and GLSL requires a function to be declared
  // before its use.
  static const std::string source =
      std::string(kTerrainHead) + kTerrainDeclarations + kTerrainElevation + kTerrainHillShade + kTerrainFragmentMain;
  return source;
}

}  // namespace

GLTerrainProgram::GLTerrainProgram() {
  DeclareAttribute("demVertexTemplate", GLAttributeType::Vec3);
  // One list serves both stages, since locations belong to the linked program. None of these is an
  // array kind, so an unchanged value is not sent again.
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

std::shared_ptr<GLShaderProgram> CreateTerrainProgram() { return std::make_shared<GLTerrainProgram>(); }
