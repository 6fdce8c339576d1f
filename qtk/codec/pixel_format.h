// Pixel format codes and texture size arithmetic.
//
// Textures, render-target attachments and GPU memory accounting describe
// pixel formats by a packed 32-bit format code; image data and the image
// decoders by a format number (0-54). Block-compressed codes are
// 0xA00819-0xA0083E.
#pragma once

#include <stdint.h>

namespace vitrel {

// Format numbers of image data (values 0-54; 57 invalid).
enum PixelFormat : int32_t {
  kPixelFormatRGBA8 = 0,
  kPixelFormatRGB8 = 1,
  kPixelFormatLuminanceAlpha8 = 3,
  kPixelFormatLuminance8 = 4,
  kPixelFormatMax = 54,
  kPixelFormatInvalid = 57,
};

inline constexpr uint32_t kFormatCodeRGBA8 = 0x100814;
inline constexpr uint32_t kFirstBlockCompressedCode = 0xA00819;
inline constexpr uint32_t kLastBlockCompressedCode = 0xA0083E;

// The code of a format number; -1 for a number outside 0-54.
int32_t GetGLFormatCode(int32_t format_number);
// The format number of a code; 57 for a code without one.
int32_t GetFormatNumber(uint32_t code);
// Bytes per pixel, or per block for block-compressed codes; 4 for a code
// not listed.
uint32_t GetFormatBytes(uint32_t code);
bool IsBlockCompressed(uint32_t code);
// Block extent of a block-compressed code; 1, 1, 1 for other codes.
void GetBlockSize(uint32_t code, uint32_t* width, uint32_t* height, uint32_t* depth);

// Bytes of one mipmap level: each extent becomes max(extent >> level, 1)
// (level taken modulo 32), block-compressed extents are rounded up to whole
// blocks; the product of the extents and the bytes of the code. 64-bit, so
// large textures do not wrap.
uint64_t CalcImageSize1D(uint32_t code, uint32_t width, uint32_t level);
uint64_t CalcImageSize2D(uint32_t code, uint32_t width, uint32_t height, uint32_t level);
uint64_t CalcImageSize3D(uint32_t code, uint32_t width, uint32_t height, uint32_t depth, uint32_t level);

// Attachment of a render target.
struct AttachmentDesc {
  uint32_t point = 0;  // 0 the first colour target; 8 depth, 9 stencil
  uint16_t width = 0;
  uint16_t height = 0;
  uint32_t format = kFormatCodeRGBA8;
  uint32_t value = 0;
  uint8_t kind = 4;
  void* texture = nullptr;

  void Set(uint32_t attach_point, uint16_t w, uint16_t h, uint32_t format_code, uint32_t v) {
    point = attach_point;
    width = w;
    height = h;
    format = format_code;
    value = v;
  }
};

}  // namespace vitrel
