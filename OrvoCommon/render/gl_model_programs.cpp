/*
 * Formats and declares the three lit model programs: the glTF one and the two batched-mesh kinds.
 * A constructor declares the inputs under the names its shader text uses, with array counts as
 * wanted. When the vertex source is asked for, a template is filled with an array size that
 * FitUniformArray cuts to the device's uniform room. JointCapacity and PieceCapacity give that
 * size to the drawing code, which must split its batches by it because the shaders clamp larger
 * indices instead of rejecting them. CreateModelProgram turns a program name into an unbuilt
 * object.
 */
#include "OrvoCommon/render/gl_model_programs.h"

#include <GLES3/gl3.h>
#include <stdio.h>

#include <algorithm>

#include "OrvoCommon/render/gl_render_constants.h"

namespace {

// GLSL ES 3.00 accepts the version directive only on the first line, so this text has to come
// first in each source it is joined into.
#define ORVO_MODEL_HEAD "#version 300 es\nprecision highp float;\n"

// The lighting shared by the three lit programs: ambient 0.5, diffuse 1.0
// scaled by the metallic factor, specular 2.5 with shininess 32 scaled by the
// roughness factor, white light without attenuation; an emissive colour
// pulls the result 60 % of the way to it.
#define ORVO_MODEL_LIGHTING_GLSL                                                          \
  "uniform vec4 inAlpha;\n"                                                               \
  "uniform vec4 inMaterialOption;\n"                                                      \
  "uniform vec4 inMaterialBaseColor;\n"                                                   \
  "uniform vec3 inViewPos;\n"                                                             \
  "uniform vec4 inMaterialEmissiveColor;\n"                                               \
  "uniform vec4 inLightPos;\n"                                                            \
  "vec4 litColor(vec3 normal, vec3 fragPos) {\n"                                          \
  "  vec3 base = inMaterialBaseColor.rgb;\n"                                              \
  "  vec3 ambient = 0.5 * base;\n"                                                        \
  "  vec3 n = normalize(normal);\n"                                                       \
  "  vec3 l = normalize(inLightPos.xyz - fragPos);\n"                                     \
  "  vec3 diffuse = max(dot(n, l), 0.0) * base * inMaterialOption.z;\n"                   \
  "  vec3 v = normalize(inViewPos - fragPos);\n"                                          \
  "  vec3 r = reflect(-l, n);\n"                                                          \
  "  vec3 specular = 2.5 * pow(max(dot(v, r), 0.0), 32.0) * base * inMaterialOption.w;\n" \
  "  vec3 result = ambient + diffuse + specular;\n"                                       \
  "  if (any(greaterThan(inMaterialEmissiveColor.rgb, vec3(0.0)))) {\n"                   \
  "    result = mix(result, inMaterialEmissiveColor.rgb, 0.6);\n"                         \
  "  }\n"                                                                                 \
  "  return vec4(result, inMaterialBaseColor.a) * inAlpha;\n"                             \
  "}\n"

// The skinned-model vertex stage; %d is the joint-matrix array size. A joint
// index outside the array reads its last element.
constexpr char kGltfVertexTemplate[] = ORVO_MODEL_HEAD
    "in vec3 inVertex;\n"
    "in vec2 inTextureCoord;\n"
    "in vec3 inNormal;\n"
    "in vec4 inWeight;\n"
    "in vec4 inJoint;\n"
    "uniform mat4 inProjectionMatrix;\n"
    "uniform mat4 inViewMatrix;\n"
    "uniform mat4 inTransformMatrix;\n"
    "uniform vec4 inMaterialOption;\n"
    "uniform vec2 inPosition;\n"
    "const int kJoints = %d;\n"
    "uniform mat4 injointMatrix[kJoints];\n"
    "out vec3 vFragPos;\n"
    "out vec3 vNormal;\n"
    "out vec2 vTexCoord;\n"
    "mat4 joint(float index) { return injointMatrix[clamp(int(index), 0, kJoints - 1)]; }\n"
    "void main() {\n"
    "  vec4 local = vec4(inVertex, 1.0);\n"
    "  if (inMaterialOption.y == 1.0) {\n"
    "    mat4 skin = inWeight.x * joint(inJoint.x) + inWeight.y * joint(inJoint.y) +\n"
    "                inWeight.z * joint(inJoint.z) + inWeight.w * joint(inJoint.w);\n"
    "    local = skin * local;\n"
    "  }\n"
    "  gl_Position = inProjectionMatrix * inViewMatrix * inTransformMatrix * local;\n"
    "  vFragPos = inVertex + vec3(inPosition, 0.0);\n"
    "  vNormal = mat3(transpose(inverse(inTransformMatrix))) * inNormal;\n"
    "  vTexCoord = inTextureCoord;\n"
    "}\n";

// The fragment stage of the glTF and assembled programs: lit, or the
// texture as it is.
constexpr char kGltfFragment[] = ORVO_MODEL_HEAD
    "in vec3 vFragPos;\n"
    "in vec3 vNormal;\n"
    "in vec2 vTexCoord;\n"
    "uniform sampler2D inTextureUnit0;\n"
    "out vec4 fragColor;\n" ORVO_MODEL_LIGHTING_GLSL
    "void main() {\n"
    "  if (inMaterialOption.x == 1.0) {\n"
    "    fragColor = litColor(vNormal, vFragPos);\n"
    "  } else {\n"
    "    fragColor = texture(inTextureUnit0, vTexCoord);\n"
    "  }\n"
    "}\n";

// The batched-mesh vertex stage; %d is the per-piece array size, the %s
// texts the texture-coordinate input, output and copy (empty for the
// building program). A piece index outside the arrays reads the last piece.
constexpr char kBatchedVertexTemplate[] = ORVO_MODEL_HEAD
    "in vec3 inVertex;\n"
    "in vec3 inNormal;\n"
    "in vec3 inExtra;\n"
    "%s"
    "uniform mat4 inProjectionMatrix;\n"
    "uniform mat4 inViewMatrix;\n"
    "const int kPieces = %d;\n"
    "uniform mat4 inTranslateMatrix[kPieces];\n"
    "uniform vec4 inPositions[kPieces];\n"
    "out vec3 vFragPos;\n"
    "out vec3 vNormal;\n"
    "%s"
    "void main() {\n"
    "  int i = clamp(int(inExtra.x), 0, kPieces - 1);\n"
    "  mat4 t = inTranslateMatrix[i];\n"
    "  gl_Position = inProjectionMatrix * inViewMatrix * t * vec4(inVertex, 1.0);\n"
    "  vFragPos = inVertex + inPositions[i].xyz;\n"
    "  vNormal = mat3(transpose(inverse(t))) * inNormal;\n"
    "%s"
    "}\n";

// The building program writes a colour only when lit.
constexpr char kBuildingFragment[] = ORVO_MODEL_HEAD
    "in vec3 vFragPos;\n"
    "in vec3 vNormal;\n"
    "out vec4 fragColor;\n" ORVO_MODEL_LIGHTING_GLSL
    "void main() {\n"
    "  if (inMaterialOption.x != 1.0) discard;\n"
    "  fragColor = litColor(vNormal, vFragPos);\n"
    "}\n";

#undef ORVO_MODEL_LIGHTING_GLSL
#undef ORVO_MODEL_HEAD

// The template formatted with its arguments into `out`, sized by a first
// measuring pass.
template <typename... Args>
void Format(std::string* out, const char* format, Args... args) {
  // With no buffer and size 0, snprintf writes nothing and returns the length the full text would
  // need, without its terminator.
  const int length = snprintf(nullptr, 0, format, args...);
  // A negative length is a formatting error; the caller then gets an empty source instead of an
  // old one.
  if (length < 0) {
    out->clear();
    return;
  }
  // The extra character is room for the terminator snprintf writes; without it the last character
  // of the shader would be cut off.
  out->assign(static_cast<size_t>(length) + 1, '\0');
  snprintf(&(*out)[0], out->size(), format, args...);
  // Drops the terminator again, so size() is the length of the text.
  out->resize(static_cast<size_t>(length));
}

// A limit of 0 or less asks GL and so needs a current context; a positive one makes no GL call.
int32_t LimitOrDevice(int32_t limit) { return limit > 0 ? limit : QueryVertexUniformVectors(); }

// Clamps before narrowing: 70000 becomes 65535, where a bare cast would wrap to 4464, and a
// negative count becomes 0.
uint16_t ToDeclaredCount(int32_t count) { return static_cast<uint16_t>(std::clamp<int32_t>(count, 0, UINT16_MAX)); }

}  // namespace

// Takes the reserve off the device's vectors and divides the rest by the cost of one element. At
// 256 vectors, (256 - 16) / 4 leaves room for 60 matrices, so 200 wanted joints become 60; at 1024
// there is room for 252 and all 200 stay.
int32_t FitUniformArray(int32_t wanted, int32_t vectorsPerElement, int32_t limit) {
  const int32_t device = std::max(limit, kGles3MinVertexUniformVectors);
  // Keeps the division below defined for an element cost of 0 or less.
  const int32_t perElement = std::max(vectorsPerElement, 1);
  const int32_t capacity = std::max((device - kModelReservedVertexVectors) / perElement, 1);
  // GLSL has no arrays of length zero, so a wanted count of 0 or less still gives one element.
  return std::min(std::max(wanted, 1), capacity);
}

// Needs a current context. The start value of 0 remains if GL writes no answer, and
// FitUniformArray then counts with the ES 3.0 minimum.
int32_t QueryVertexUniformVectors() {
  GLint vectors = 0;
  glGetIntegerv(GL_MAX_VERTEX_UNIFORM_VECTORS, &vectors);
  return vectors;
}

// The names must match kGltfVertexTemplate and the fragment text letter for letter, including the
// lower-case j of injointMatrix, because values are matched to inputs by name.
GltfShaderProgram::GltfShaderProgram() {
  DeclareAttribute("inVertex", GLAttributeType::Vec3);
  DeclareAttribute("inTextureCoord", GLAttributeType::Vec2);
  DeclareAttribute("inNormal", GLAttributeType::Vec3);
  DeclareAttribute("inWeight", GLAttributeType::Vec4);
  // Joint indices arrive as floats; the shader truncates them to int and clamps them, so with 60
  // joints an index of 75 reads element 59 and a negative one reads element 0.
  DeclareAttribute("inJoint", GLAttributeType::Vec4);
  DeclareUniform("inProjectionMatrix", GLUniformType::Mat4);
  DeclareUniform("inViewMatrix", GLUniformType::Mat4);
  DeclareUniform("inTransformMatrix", GLUniformType::Mat4);
  // Multiplies all four channels of a lit colour; the unlit branch writes the texture colour
  // without it.
  DeclareUniform("inAlpha", GLUniformType::Vec4);
  // Four switches in one vector: x equal to 1 selects lighting, y equal to 1 selects skinning, z
  // scales the diffuse part and w the specular part.
  DeclareUniform("inMaterialOption", GLUniformType::Vec4);
  DeclareUniform("inMaterialBaseColor", GLUniformType::Vec4);
  DeclareUniform("inViewPos", GLUniformType::Vec3);
  DeclareUniform("inMaterialEmissiveColor", GLUniformType::Vec4);
  // Shifts only the position used for lighting. The drawn position comes from inTransformMatrix,
  // so a moved model needs both values to agree.
  DeclareUniform("inPosition", GLUniformType::Vec2);
  DeclareUniform("inTextureUnit0", GLUniformType::Sampler2D);
  DeclareUniform("inLightPos", GLUniformType::Vec4);
  DeclareUniform("injointMatrix", GLUniformType::Mat4Array, ToDeclaredCount(kGltfDefaultJointCount));
}

// Does not rebuild: a program that is already built keeps its array size, and JointCapacity goes
// on reporting that size.
void GltfShaderProgram::SetJointCount(int32_t count) {
  jointCount_ = count;
  SetDeclaredArrayCount("injointMatrix", ToDeclaredCount(count));
}

int32_t GltfShaderProgram::JointCapacity() const {
  // Once a GL program exists its array length is fixed, so the size written into the source is
  // returned even if the joint count or the limit has changed since.
  if (program() > 0) return formattedJoints_;
  // Read as unsigned: a negative count is as large as it gets.
  const int32_t wanted = jointCount_ < 0 ? INT32_MAX : jointCount_;
  return FitUniformArray(wanted, kVectorsPerMatrix, LimitOrDevice(vectorLimit_));
}

const char* GltfShaderProgram::GetVertexSource() const {
  // Recorded before formatting, so that JointCapacity can later report exactly the number placed
  // in the text.
  formattedJoints_ = JointCapacity();
  Format(&vertexSource_, kGltfVertexTemplate, static_cast<int>(formattedJoints_));
  // The pointer refers to the member string and is valid only until the next call formats it again
  // or the program is destroyed.
  return vertexSource_.c_str();
}

const char* GltfShaderProgram::GetFragmentSource() const { return kGltfFragment; }

GLBatchedModelProgram::GLBatchedModelProgram(Kind kind) : kind_(kind) {
  // Must select the same kind as GetVertexSource and GetFragmentSource, so that texture inputs are
  // declared only where the shader text has them.
  const bool textured = kind == Kind::AssembledGltf;
  DeclareAttribute("inVertex", GLAttributeType::Vec3);
  if (textured) DeclareAttribute("inTextureCoord", GLAttributeType::Vec2);
  DeclareAttribute("inNormal", GLAttributeType::Vec3);
  // Only x is read, as the index of the vertex's piece in both per-piece arrays.
  DeclareAttribute("inExtra", GLAttributeType::Vec3);
  DeclareUniform("inProjectionMatrix", GLUniformType::Mat4);
  DeclareUniform("inViewMatrix", GLUniformType::Mat4);
  DeclareUniform("inAlpha", GLUniformType::Vec4);
  DeclareUniform("inMaterialOption", GLUniformType::Vec4);
  DeclareUniform("inMaterialBaseColor", GLUniformType::Vec4);
  DeclareUniform("inViewPos", GLUniformType::Vec3);
  DeclareUniform("inMaterialEmissiveColor", GLUniformType::Vec4);
  if (textured) DeclareUniform("inTextureUnit0", GLUniformType::Sampler2D);
  DeclareUniform("inLightPos", GLUniformType::Vec4);
  // WantedPieces reads kind_, which is already set by the initializer list. The count is the uncut
  // 55 or 70, so the device limit is not needed yet; Build replaces it.
  DeclareUniform("inTranslateMatrix", GLUniformType::Mat4Array, ToDeclaredCount(WantedPieces()));
  // The offset of a piece enters only the lighting position; its matrix alone places it on screen.
  DeclareUniform("inPositions", GLUniformType::Vec4Array, ToDeclaredCount(WantedPieces()));
}

int32_t GLBatchedModelProgram::WantedPieces() const {
  return kind_ == Kind::AssembledGltf ? kAssembleGltfPieceCount : kTileBuildingPieceCount;
}

// Set this before Build: PieceCapacity is worked out from the limit at each call, so a later
// change would move its answer away from the compiled array size.
void GLBatchedModelProgram::SetVertexVectorLimit(int32_t limit) { vectorLimit_ = limit; }

// All 55 assembled pieces fit from 291 vectors on (55 * 5 + 16) and all 70 building pieces from
// 366; at the minimum of 256 both kinds are cut to 48.
int32_t GLBatchedModelProgram::PieceCapacity() const {
  return FitUniformArray(WantedPieces(), kVectorsPerBatchedPiece, LimitOrDevice(vectorLimit_));
}

// Replaces the constructor's counts before the base class builds. GetVertexSource uses the same
// PieceCapacity, so declarations and shader arrays agree.
void GLBatchedModelProgram::Build() {
  // The declarations say what the source holds.
  const uint16_t pieces = ToDeclaredCount(PieceCapacity());
  SetDeclaredArrayCount("inTranslateMatrix", pieces);
  SetDeclaredArrayCount("inPositions", pieces);
  GLShaderProgram::Build();
}

const char* GLBatchedModelProgram::GetVertexSource() const {
  const bool textured = kind_ == Kind::AssembledGltf;
  // The arguments must keep the order of the template's placeholders: input line, piece count,
  // output line, copy statement. A swap would hand snprintf an argument of the wrong type.
  Format(&vertexSource_, kBatchedVertexTemplate, textured ? "in vec2 inTextureCoord;\n" : "",
         static_cast<int>(PieceCapacity()), textured ? "out vec2 vTexCoord;\n" : "",
         textured ? "  vTexCoord = inTextureCoord;\n" : "");
  return vertexSource_.c_str();
}

// The glTF fragment text reads vTexCoord, which the vertex stage writes only for AssembledGltf;
// pairing it with the building kind would fail to link.
const char* GLBatchedModelProgram::GetFragmentSource() const {
  return kind_ == Kind::AssembledGltf ? kGltfFragment : kBuildingFragment;
}

// Each call makes a separate object. A name added here also belongs in ModelProgramNames.
std::shared_ptr<GLShaderProgram> CreateModelProgram(const std::string& name) {
  if (name == gl_program_name::kGltf) return std::make_shared<GltfShaderProgram>();
  if (name == gl_program_name::kAssembleGltf) {
    return std::make_shared<GLBatchedModelProgram>(GLBatchedModelProgram::Kind::AssembledGltf);
  }
  if (name == gl_program_name::kTileBuilding3D) {
    return std::make_shared<GLBatchedModelProgram>(GLBatchedModelProgram::Kind::TileBuilding);
  }
  return nullptr;
}

std::vector<std::string> ModelProgramNames() {
  return {gl_program_name::kGltf, gl_program_name::kAssembleGltf, gl_program_name::kTileBuilding3D};
}
