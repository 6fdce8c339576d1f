// Engine enumerations to OpenGL ES enumerations.
//
// Everything above the OpenGL ES back end describes pixel formats, resource
// kinds, primitive types and render states with the engine's own values;
// OGLMapping is the one place where they become GL values. Every function is
// a stateless table look-up with a defined default and never fails.
#pragma once

#include <GLES3/gl32.h>
#include <stdint.h>

#include "render/system/render_system.h"

namespace vitrel {

// Packed 32-bit pixel-format code of textures, render targets and image
// units (the codes of qtk/codec/pixel_format.h and a few more).
typedef uint32_t GraphicsFormat;

// GL target of a resource kind that has none.
inline constexpr GLenum kGLInvalidTarget = 0xFFFFFFFFu;

class OGLMapping {
 public:
  // Upload formats of a texture: starts from GL_RGBA / GL_RGBA /
  // GL_UNSIGNED_BYTE and applies the row of `format`. Versions 0 and 2 (ES 2.0)
  // get the luminance forms of the one- and two-channel 8-bit formats.
  static void MapTextureFormat(GraphicsFormat format, RenderSystemVersion version, GLenum& internalFormat,
                               GLenum& glFormat, GLenum& type);
  // Sized internal format for immutable storage and image units (GL_RGBA8 for
  // unlisted codes).
  static GLenum MapImageFormat(GraphicsFormat format);
  // Renderbuffer internal format of a multisampled attachment (GL_RGB8 for
  // unlisted codes). Logged on every call; the version does not change it.
  static void MapMSAAFormat(GLenum& out, GraphicsFormat format, RenderSystemVersion version);
  // GL target of a resource kind (1 vertex shader, 3 pixel shader, 7 2-D
  // texture, 9 cube texture, 11 vertex buffer, 12 index buffer, 15 external
  // texture, 17 buffer texture); kGLInvalidTarget for every other kind.
  static GLenum MapResourceTarget(uint32_t kind);
  // Compare function 0-7 (never ... always); above 7 GL_ALWAYS.
  static GLenum MapCompareFunc(uint32_t func);
  // Stencil operation 0-7 (zero, keep, replace, incr, decr, invert, incr
  // wrap, decr wrap); above 7 GL_KEEP.
  static GLenum MapStencilOp(uint32_t op);
  // Blend factor 0-10; above 10 GL_ONE.
  static GLenum MapBlendFactor(uint32_t factor);
  // Blend operation 1 subtract, 2 reverse subtract, 3 min, 4 max; anything
  // else GL_FUNC_ADD.
  static GLenum MapBlendOp(uint32_t op);
  // Primitive type 0 triangles, 1 triangle strip, 2 lines, 3 line loop, 4
  // line strip, 5 points: stores the GL mode in `mode` and returns the number
  // of vertices or indices that `count` primitives use. An unlisted type
  // leaves `mode` as it is and returns count * 3.
  static uint32_t MapPrimitiveType(uint32_t type, uint32_t count, GLenum& mode);
  // Usage 2 GL_DYNAMIC_DRAW, anything else GL_STATIC_DRAW.
  static GLenum MapBufferUsage(uint32_t usage);
  // Low four bits 1 read, 2 write, anything else read and write.
  static GLbitfield MapBufferAccess(uint32_t access);
  // Image access 0 read-write, 2 write-only, anything else read-only.
  static GLenum MapImageAccess(uint32_t access);
  // Cube face 1-5 the faces after +X; every other value +X.
  static GLenum MapCubeFace(uint32_t face);
};

}  // namespace vitrel
