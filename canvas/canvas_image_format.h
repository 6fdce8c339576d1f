// Pixel formats of the images a canvas user hands in, their byte sizes, the
// texture flags a texture of a given size can keep, and the expansion of
// RGB 5-6-5 read-back pixels to RGBA.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace canvas_2d {

enum ImageFormat : int32_t {
  kImageFormatRGBA8888 = 0,
  kImageFormatRGB888 = 1,
  kImageFormatRGB565 = 2,
  kImageFormatA8 = 3,
};

// Bytes per pixel of the image formats.
inline constexpr uint32_t kCanvasRgbaBytesPerPixel = 4;
inline constexpr uint32_t kCanvasRgbBytesPerPixel = 3;
inline constexpr uint32_t kCanvasRgb565BytesPerPixel = 2;
inline constexpr uint32_t kCanvasA8BytesPerPixel = 1;

// width x height x bytes per pixel (64-bit: the largest images overflow 32
// bits); 0 for an unknown format.
uint64_t ImageByteSize(uint32_t width, uint32_t height, int32_t format);

// The smallest power of two not below x; 1 for 0.
uint32_t NextPow2(uint32_t x);

// The flags (kImageFlag*) a width x height texture keeps: a texture whose
// sides are not both powers of two loses repeat and mipmaps.
uint32_t SupportedTextureFlags(uint32_t width, uint32_t height, uint32_t flags);

// RGB 5-6-5 pixels, rows bottom up as GL reads them, to RGBA rows top row
// first. Empty when `count` bytes do not hold width x height pixels.
std::vector<uint8_t> ExpandRgb565BottomUp(const uint8_t* pixels, size_t count, uint32_t width, uint32_t height);

}  // namespace canvas_2d
