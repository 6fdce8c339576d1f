/*
 * Turns the engine's numeric codes into GL constants through constant tables local to the file.
 * Small dense codes index an array after a range check, while sparse packed format codes are found
 * by a linear search. Texture formats take a longer path: ASTC values are computed from their
 * offset in a range, a few one- and two-channel codes depend on the context version, and the rest
 * come from a row table. A code without an entry gets a fixed fallback, except that the primitive
 * mapping leaves its mode output untouched.
 */
#include "render/gles/gl_enum.h"

#include <GLES2/gl2ext.h>

#include "render/base/log.h"

namespace vitrel {
namespace {

// ES 2.0 contexts (and the unversioned 0) upload one- and two-channel 8-bit
// images as luminance textures.
bool GlEnumIsLegacyVersion(RenderSystemVersion version) {
  return version == kRenderSystemVersion0 || version == kRenderSystemGLES2;
}

// internalFormat says how GL stores the texels; format and type describe the pixels in client
// memory, so the three must form a combination GL accepts for an upload.
struct GlEnumTextureRow {
  GraphicsFormat code;
  GLenum internalFormat;
  GLenum format;
  GLenum type;
};

// Rows whose result does not depend on the version.
const GlEnumTextureRow kGlEnumTextureRows[] = {
    {0x100204, GL_RGBA32F, GL_RGBA, GL_FLOAT},
    {0x100304, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT},
    {0x100611, GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4},
    {0x100612, GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1},
    {0x200203, GL_RGB32F, GL_RGB, GL_FLOAT},
    {0x200303, GL_RGB16F, GL_RGB, GL_HALF_FLOAT},
    {0x200611, GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5},
    {0x200813, GL_RGB, GL_RGB, GL_UNSIGNED_BYTE},
    {0x300202, GL_RG32F, GL_RG, GL_FLOAT},
    {0x400201, GL_R32F, GL_RED, GL_FLOAT},
    {0x800812, GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE},
    {0xA00811, GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE},
    {0xA00812, GL_R11F_G11F_B10F, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV},
    {0xA00813, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT},
    {0xA00814, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT},
    {0xA00815, GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT},
    {0xA00816, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8},
    {0xA00817, GL_DEPTH32F_STENCIL8, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV},
    {0xA00819, GL_COMPRESSED_R11_EAC, GL_RED, GL_UNSIGNED_BYTE},
    {0xA0081A, GL_COMPRESSED_SIGNED_R11_EAC, GL_RED, GL_BYTE},
    {0xA0081B, GL_COMPRESSED_RG11_EAC, GL_RG, GL_UNSIGNED_BYTE},
    {0xA0081C, GL_COMPRESSED_SIGNED_RG11_EAC, GL_RG, GL_BYTE},
    {0xA0081D, GL_COMPRESSED_RGB8_ETC2, GL_RGB, GL_UNSIGNED_BYTE},
    {0xA0081E, GL_COMPRESSED_SRGB8_ETC2, GL_RGB, GL_UNSIGNED_BYTE},
    {0xA0081F, GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, GL_RGBA, GL_UNSIGNED_BYTE},
    {0xA00820, GL_COMPRESSED_SRGB8_PUNCHTHROUGH_ALPHA1_ETC2, GL_RGB, GL_UNSIGNED_BYTE},
    {0xA00821, GL_COMPRESSED_RGBA8_ETC2_EAC, GL_RGBA, GL_UNSIGNED_BYTE},
    {0xA00822, GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC, GL_RGB, GL_UNSIGNED_BYTE},
    {0xA0083F, GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE},
    {0xA00842, GL_SRGB8, GL_RGB, GL_UNSIGNED_BYTE},
};

// ASTC codes: 14 block sizes each, in the order of the KHR enumerations.
constexpr GraphicsFormat kGlEnumAstcFirst = 0xA00823;
// The sRGB run starts exactly where the linear run ends (0xA00823 + 14 = 0xA00831), and its own
// end, 0xA0083F, is a code of the row table again. A different count would make a range swallow
// codes that belong to its neighbour.
constexpr GraphicsFormat kGlEnumAstcSrgbFirst = 0xA00831;
constexpr uint32_t kGlEnumAstcCount = 14;
constexpr GLenum kGlEnumAstcRgba4x4 = 0x93B0;  // GL_COMPRESSED_RGBA_ASTC_4x4_KHR
constexpr GLenum kGlEnumAstcSrgb4x4 = 0x93D0;  // GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x4_KHR

struct GlEnumPair {
  GraphicsFormat code;
  GLenum value;
};

// Sized formats only, because glTexStorage2D rejects unsized ones such as GL_RGBA. Integer codes
// keep integer storage here: 0x100804 gives GL_RGBA8UI, while the multisample table below gives
// GL_RGBA8 for the same code.
const GlEnumPair kGlEnumImageFormats[] = {
    {0x100204, GL_RGBA32F}, {0x100304, GL_RGBA16F}, {0x100604, GL_RGBA16UI},    {0x100704, GL_RGBA16I},
    {0x100804, GL_RGBA8UI}, {0x100904, GL_RGBA8I},  {0x100914, GL_RGBA8_SNORM}, {0x200203, GL_RGB32F},
    {0x300202, GL_RG32F},   {0x400201, GL_R32F},    {0x400401, GL_R32UI},
};

// Four different 8-bit RGBA codes share GL_RGBA8, so the engine code cannot be recovered from the
// GL format.
const GlEnumPair kGlEnumMsaaFormats[] = {
    {0x100304, GL_RGBA16F},
    {0xA00813, GL_DEPTH_COMPONENT16},
    {0xA00814, GL_DEPTH_COMPONENT24},
    {0xA00815, GL_DEPTH_COMPONENT32F},
    {0xA00816, GL_DEPTH24_STENCIL8},
    {0xA00817, GL_DEPTH32F_STENCIL8},
    {0x100804, GL_RGBA8},
    {0x100814, GL_RGBA8},
    {0x100904, GL_RGBA8},
    {0x100914, GL_RGBA8},
    {0x200611, GL_RGB565},
    {0x400811, GL_R8},
};

// GL targets of resource kinds 1 to 17.
const GLenum kGlEnumResourceTargets[17] = {
    GL_VERTEX_SHADER, kGLInvalidTarget,        GL_FRAGMENT_SHADER, kGLInvalidTarget,    kGLInvalidTarget,
    kGLInvalidTarget, GL_TEXTURE_2D,           kGLInvalidTarget,   GL_TEXTURE_CUBE_MAP, kGLInvalidTarget,
    GL_ARRAY_BUFFER,  GL_ELEMENT_ARRAY_BUFFER, kGLInvalidTarget,   kGLInvalidTarget,    GL_TEXTURE_EXTERNAL_OES,
    kGLInvalidTarget, GL_TEXTURE_BUFFER,
};

// The position is the engine value, and the order is not GL's own: index 2 is GL_LEQUAL, whereas
// GL_NEVER + 2 would be GL_EQUAL. The function therefore has to be looked up, not computed.
const GLenum kGlEnumCompareFuncs[8] = {GL_NEVER,  GL_LESS,  GL_LEQUAL,   GL_GREATER,
                                       GL_GEQUAL, GL_EQUAL, GL_NOTEQUAL, GL_ALWAYS};

// Zero comes before keep, so a zero-initialized engine value selects GL_ZERO and not GL's default
// of GL_KEEP.
const GLenum kGlEnumStencilOps[8] = {GL_ZERO, GL_KEEP,   GL_REPLACE,   GL_INCR,
                                     GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};

const GLenum kGlEnumBlendFactors[11] = {
    GL_ZERO,
    GL_ONE,
    GL_SRC_COLOR,
    GL_ONE_MINUS_SRC_COLOR,
    GL_SRC_ALPHA,
    GL_ONE_MINUS_SRC_ALPHA,
    GL_DST_ALPHA,
    GL_ONE_MINUS_DST_ALPHA,
    GL_DST_COLOR,
    GL_ONE_MINUS_DST_COLOR,
    GL_SRC_ALPHA_SATURATE,
};

const GLenum kGlEnumBlendOps[5] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX};

}  // namespace

void OGLMapping::MapTextureFormat(GraphicsFormat format, RenderSystemVersion version, GLenum& internalFormat,
                                  GLenum& glFormat, GLenum& type) {
  // Set first so that the ASTC branches need to change only internalFormat, and so that an unknown
  // code still leaves all three outputs defined.
  internalFormat = GL_RGBA;
  glFormat = GL_RGBA;
  type = GL_UNSIGNED_BYTE;

  if (format >= kGlEnumAstcFirst && format < kGlEnumAstcFirst + kGlEnumAstcCount) {
    // KHR numbers the block sizes consecutively, so the offset carries over: 0xA00827 is 4 past
    // the first code and gives 0x93B4, the 6x6 block.
    internalFormat = kGlEnumAstcRgba4x4 + (format - kGlEnumAstcFirst);
    return;
  }
  if (format >= kGlEnumAstcSrgbFirst && format < kGlEnumAstcSrgbFirst + kGlEnumAstcCount) {
    internalFormat = kGlEnumAstcSrgb4x4 + (format - kGlEnumAstcSrgbFirst);
    return;
  }
  // These codes have no entry in the row table because their result depends on the version. Both
  // forms keep GL_UNSIGNED_BYTE as the type set above; core ES 2.0 lacks GL_RED and GL_RG, hence
  // the luminance forms.
  switch (format) {
    case 0x300812:  // RG, 8-bit
      if (GlEnumIsLegacyVersion(version)) {
        internalFormat = GL_LUMINANCE_ALPHA;
        glFormat = GL_LUMINANCE_ALPHA;
      } else {
        internalFormat = GL_RG8;
        glFormat = GL_RG;
      }
      return;
    case 0x400811:  // R, 8-bit
    case 0xA00841:
      if (GlEnumIsLegacyVersion(version)) {
        internalFormat = GL_LUMINANCE;
        glFormat = GL_LUMINANCE;
      } else {
        internalFormat = GL_R8;
        glFormat = GL_RED;
      }
      return;
    default:
      break;
  }
  // Reached only by codes that neither the ranges nor the switch handled; a row added for one of
  // those would never be used.
  for (const GlEnumTextureRow& row : kGlEnumTextureRows) {
    if (row.code == format) {
      internalFormat = row.internalFormat;
      glFormat = row.format;
      type = row.type;
      return;
    }
  }
}

GLenum OGLMapping::MapImageFormat(GraphicsFormat format) {
  for (const GlEnumPair& pair : kGlEnumImageFormats) {
    if (pair.code == format) return pair.value;
  }
  return GL_RGBA8;
}

void OGLMapping::MapMSAAFormat(GLenum& out, GraphicsFormat format, RenderSystemVersion version) {
  // The fallback differs from MapImageFormat's: an unlisted code gets a format without alpha here.
  out = GL_RGB8;
  for (const GlEnumPair& pair : kGlEnumMsaaFormats) {
    if (pair.code == format) {
      out = pair.value;
      break;
    }
  }
  VITREL_LOGI(kLogTagOgl, "format: %d internalformat: %d version:%d", static_cast<int>(format), static_cast<int>(out),
              static_cast<int>(version));
}

GLenum OGLMapping::MapResourceTarget(uint32_t kind) {
  // Zero has to be rejected before the subtraction, which would wrap. Kind 7 reads index 6,
  // GL_TEXTURE_2D.
  if (kind < 1 || kind > 17) return kGLInvalidTarget;
  return kGlEnumResourceTargets[kind - 1];
}

// The bound in the test must equal the array length, here and in the three lookups below;
// extending a table without it leaves the new entries unreachable.
GLenum OGLMapping::MapCompareFunc(uint32_t func) { return func < 8 ? kGlEnumCompareFuncs[func] : GL_ALWAYS; }

GLenum OGLMapping::MapStencilOp(uint32_t op) { return op < 8 ? kGlEnumStencilOps[op] : GL_KEEP; }

GLenum OGLMapping::MapBlendFactor(uint32_t factor) { return factor < 11 ? kGlEnumBlendFactors[factor] : GL_ONE; }

GLenum OGLMapping::MapBlendOp(uint32_t op) { return op < 5 ? kGlEnumBlendOps[op] : GL_FUNC_ADD; }

// The result is what a draw call takes as its count. Strips share vertices, so 4 triangles need 12
// vertices as a list but 6 as a strip. A strip of zero primitives still answers 2 and a line strip
// 1, so a caller must test for an empty draw beforehand.
uint32_t OGLMapping::MapPrimitiveType(uint32_t type, uint32_t count, GLenum& mode) {
  switch (type) {
    case 0:
      mode = GL_TRIANGLES;
      return count * 3;
    case 1:
      mode = GL_TRIANGLE_STRIP;
      return count + 2;
    case 2:
      mode = GL_LINES;
      return count * 2;
    case 3:
      mode = GL_LINE_LOOP;
      // A loop closes itself with a last line back to the first vertex, so it has as many lines as
      // vertices.
      return count;
    case 4:
      mode = GL_LINE_STRIP;
      return count + 1;
    case 5:
      mode = GL_POINTS;
      return count;
    default:
      // mode is not written here, so the caller should initialize it if the type may be unlisted.
      return count * 3;
  }
}

GLenum OGLMapping::MapBufferUsage(uint32_t usage) { return usage == 2 ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW; }

GLbitfield OGLMapping::MapBufferAccess(uint32_t access) {
  // Higher bits are ignored: 0x12 maps like 2, write only. A low nibble of 0 asks for both
  // directions.
  switch (access & 0xF) {
    case 1:
      return GL_MAP_READ_BIT;
    case 2:
      return GL_MAP_WRITE_BIT;
    default:
      return GL_MAP_READ_BIT | GL_MAP_WRITE_BIT;
  }
}

GLenum OGLMapping::MapImageAccess(uint32_t access) {
  // The values do not line up with MapBufferAccess: 0 is read-write here, and an unknown value
  // gives read-only instead of both directions.
  switch (access) {
    case 0:
      return GL_READ_WRITE;
    case 2:
      return GL_WRITE_ONLY;
    default:
      return GL_READ_ONLY;
  }
}

GLenum OGLMapping::MapCubeFace(uint32_t face) {
  // GL numbers the six faces consecutively from +X, so 3 gives GL_TEXTURE_CUBE_MAP_NEGATIVE_Y.
  // Face 0 takes the last line with the same result as the sum would have.
  if (face >= 1 && face <= 5) return GL_TEXTURE_CUBE_MAP_POSITIVE_X + face;
  return GL_TEXTURE_CUBE_MAP_POSITIVE_X;
}

}  // namespace vitrel
