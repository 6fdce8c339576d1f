// What an overlay kind hands the render device for one draw: the program by
// name, uniform values and vertex arrays by name, the primitive, index data
// and the fixed-function state. Kinds keep one per overlay or build one per
// draw and refill it before each submission.
//
// A command owns its maps, its program name and its shared index arrays; it
// owns neither the textures nor the attribute data, which must stay valid
// until the draw returns.
#pragma once

#include <stdint.h>
#include <string.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "OrvoCommon/render/gl_render_constants.h"

class GLTexture;

// A vertex array of a command: the data pointer already includes the
// attribute's offset; the stride is in bytes.
struct GLAttributeData {
  const void* data = nullptr;
  int32_t stride = 0;
};

// The 64-byte value of a uniform, read by the kind the program declares:
// Mat4 16 floats (column-major); Vec4, Vec3, Vec2, Float from the start;
// Sampler2D and SamplerCube a 32-bit texture unit; Mat4Array and Vec4Array a
// pointer to the floats and a 32-bit element count.
struct GLUniformValue {
  alignas(8) uint8_t bytes[kGLUniformValueBytes] = {};

  static GLUniformValue Floats(const float* values, int32_t count);
  static GLUniformValue Vec4(float x, float y, float z, float w);
  static GLUniformValue Int(int32_t value);
  static GLUniformValue Array(const float* values, int32_t elements);

  const float* floats() const { return reinterpret_cast<const float*>(bytes); }
  int32_t intValue() const;
  const float* arrayData() const;
  int32_t arrayCount() const;
};

class GLDrawCommand {
 public:
  GLDrawCommand() = default;
  virtual ~GLDrawCommand() = default;

  // Setters that fill the maps.
  void SetAttribute(const std::string& name, const void* data, int32_t stride) { attributes[name] = {data, stride}; }
  void SetUniform(const std::string& name, const GLUniformValue& value) { uniforms[name] = value; }
  void SetMat4(const std::string& name, const float* matrix) { uniforms[name] = GLUniformValue::Floats(matrix, 16); }
  void SetVec4(const std::string& name, float x, float y, float z, float w) {
    uniforms[name] = GLUniformValue::Vec4(x, y, z, w);
  }
  void SetFloat(const std::string& name, float value) { uniforms[name] = GLUniformValue::Floats(&value, 1); }
  void SetSampler(const std::string& name, int32_t unit) { uniforms[name] = GLUniformValue::Int(unit); }
  // The stencil state in one step: the test on or off; its function and
  // reference, compared and written under `mask`; the operation where the
  // stencil and depth tests pass (a failing stencil keeps its value); and
  // whether colour is written while the test is on.
  void SetStencil(bool test, int32_t function, uint8_t reference, uint8_t mask, int32_t passOperation, bool colour) {
    stencilTest = test;
    stencilFunction = function;
    stencilReference = reference;
    stencilMask = mask;
    stencilFailOperation = kGLStencilOpKeep;
    depthPassOperation = passOperation;
    colorDuringStencil = colour;
  }

  int32_t primitive = 0;
  int32_t vertexCount = 0;
  std::map<std::string, GLAttributeData> attributes;
  std::map<std::string, GLUniformValue> uniforms;
  std::string programName;
  int32_t indexKind = kGLIndexNone;
  std::shared_ptr<std::vector<uint16_t>> indices16;
  std::shared_ptr<std::vector<uint32_t>> indices32;
  bool depthTest = false;
  bool depthWrite = true;
  int32_t depthFunction = kGLDepthLess;
  bool colorWrite = true;
  bool blend = true;  // premultiplied-alpha blending
  bool stencilTest = false;
  uint8_t stencilReference = 0;
  uint8_t stencilMask = 0xff;  // write mask and compare mask
  int32_t stencilFunction = kGLStencilAlways;
  int32_t stencilFailOperation = kGLStencilOpKeep;
  int32_t depthPassOperation = kGLStencilOpReplace;
  bool colorDuringStencil = false;  // false: no colour writes while the stencil test is on
  bool cullFace = false;
  int32_t cullBack = 0;  // non-zero: cull back faces; 0: front faces
  bool lineWidthSet = false;
  uint32_t lineWidth = 0;
  int32_t vertexBuffer = kGLNoVertexBuffer;
  const void* bufferData = nullptr;
  int32_t bufferSize = 0;
  GLTexture* texture0 = nullptr;
  GLTexture* texture1 = nullptr;
  GLTexture* texture2 = nullptr;
};

// The name later overlay kinds use for the same command.
using DrawCommond = GLDrawCommand;
