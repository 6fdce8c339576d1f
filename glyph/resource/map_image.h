// The engine's in-memory RGBA image of the resource side, its nine-patch
// record and the image decoder in front of the codec module.
//
// CZvMapImage is the form in which resource answers arrive, textures are
// made and images are packed into atlases: pixels with their description, a
// name and id, a time stamp, an optional redirect name and an optional
// nine-patch record. Images are shared by std::shared_ptr.
//
// CZvImageDecoder recognises PNG, JPEG and KTX 1.1 containers by their first
// bytes and decodes them into 4-byte R, G, B, A pixels: PNG and JPEG through
// vitrel::ImageDecoder (whatever channel layout it returns is widened to
// RGBA), KTX 1.1 only when it holds uncompressed 8-bit RGBA. Input is outside
// data: sides are held to 1..16384.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "qtk/codec/data_block.h"
#include "render/system/texture_desc.h"

namespace zrc {

// Largest side of a decoded or resized image.
inline constexpr uint32_t kMapImageMaxSide = 16384;

struct NinePatchInfo {
  // Padding of the content: left, bottom, right, top.
  int32_t padding[4] = {0, 0, 0, 0};
  // Stretch marks in content pixels: each stretch range gives its first
  // position and the position after its last.
  std::vector<int32_t> xMarks;
  std::vector<int32_t> yMarks;
  int32_t width = 0;  // content size (the image without its border)
  int32_t height = 0;
};

// What the border of a nine-patch source says (the card toolkit's reading).
struct NinePatchBorder {
  int32_t paddingLeft = 0;
  int32_t paddingRight = 0;
  int32_t paddingTop = 0;
  int32_t paddingBottom = 0;
  std::vector<int32_t> xMarks;
  std::vector<int32_t> yMarks;
};

// Reads the one-pixel border of a nine-patch source of `width` x `height`
// RGBA pixels (each a 32-bit value, bytes R, G, B, A; both sides at least 3):
// every switch between a non-black and an opaque black pixel (alpha 255,
// colour 0) in the top row and the left column, minus one, is a stretch
// mark; the bottom row gives the left and right padding, the right column
// the top and bottom padding. True when any stretch mark was found.
bool ParseNinePatchBorder(const uint32_t* pixels, int32_t width, int32_t height, NinePatchBorder* border);

// Something that keeps a copy of a nine-patch record (the map texture made
// from an image).
class NinePatchReceiver {
 public:
  virtual ~NinePatchReceiver() {}
  virtual void SetNinePatch(std::unique_ptr<NinePatchInfo> record) = 0;
};

// The pixels of an image with their description.
struct MapImagePixels {
  vitrel::DataBlock data{vitrel::kDataBlockTakeOver};
  uint32_t stride = 0;  // bytes a row (16384 x 4 does not fit 16 bits)
  uint16_t width = 0;
  uint16_t height = 0;
  int32_t format = 1;  // 0 = raw RGBA
};

// A position in an image (pixels).
struct ImagePoint {
  int32_t x = 0;
  int32_t y = 0;
};

class CZvMapImage {
 public:
  CZvMapImage();
  virtual ~CZvMapImage();
  CZvMapImage(const CZvMapImage&) = delete;
  CZvMapImage& operator=(const CZvMapImage&) = delete;

  // Decodes `bytes` and takes the pixels over; an image that does not
  // decode is left as it was (logged).
  void initWithImageData(const void* bytes, size_t length);
  // Takes `width` x `height` RGBA pixels by the block's `storageMode`
  // (1 takes the bytes over; they must come from the C allocator). Nothing
  // for null bytes, a zero length or a length short of width x height x 4.
  void initWithRawData(void* bytes, size_t length, uint16_t width, uint16_t height, bool premultiplied,
                       int32_t storageMode);

  void SetName(const std::string& name, uint64_t id);
  // Replaces (and frees) the nine-patch record.
  void SetNinePatch(std::unique_ptr<NinePatchInfo> record);
  const NinePatchInfo* GetNinePatch() const { return m_ninePatch.get(); }

  // Copies pixels, flags, name, id, time, redirect name and a copy of the
  // nine-patch record of `other`.
  void Assign(const CZvMapImage& other);
  // A new canvas of `width` x `height` RGBA pixels (format 0) keeping the
  // top-left part of the old pixels and zero elsewhere. False (nothing
  // changed) for a side of 0 or above 16384.
  bool Resize(uint16_t width, uint16_t height);
  // Copies the `width` x `height` rectangle at `sourcePosition` of `source`
  // to `destinationPosition` of `destination`. Nothing unless both images
  // hold raw RGBA pixels and the rectangle lies inside both.
  static void CopyRect(const CZvMapImage& source, CZvMapImage& destination, ImagePoint sourcePosition,
                       ImagePoint destinationPosition, int32_t width, int32_t height);
  // Turns a nine-patch source (a one-pixel border of marks around the
  // content) into its content and a nine-patch record, which `texture` gets
  // a copy of. False, nothing changed, without stretch marks.
  static bool ExtractNinePatch(CZvMapImage* image, NinePatchReceiver* texture);

  bool HasPixels() const { return m_hasPixels != 0; }
  bool IsPremultiplied() const { return m_premultiplied != 0; }
  bool HasNinePatchFlag() const { return m_hasNinePatch != 0; }
  void SetNinePatchFlag(bool on) { m_hasNinePatch = on ? 1 : 0; }
  uint8_t GetAttribute() const { return m_attribute; }
  void SetAttribute(uint8_t attribute) { m_attribute = attribute; }
  void SetPremultiplied(bool on) { m_premultiplied = on ? 1 : 0; }
  // The pixel bytes for changing them in place (null without pixels).
  uint8_t* MutablePixelBytes() { return static_cast<uint8_t*>(m_pixels.data.data()); }
  // Drops the pixels (the description stays).
  void ReleasePixels() {
    m_pixels.data.Release();
    m_hasPixels = 0;
  }
  const MapImagePixels& Pixels() const { return m_pixels; }
  uint16_t Width() const { return m_pixels.width; }
  uint16_t Height() const { return m_pixels.height; }
  const uint8_t* PixelBytes() const { return static_cast<const uint8_t*>(m_pixels.data.data()); }
  const std::string& GetName() const { return m_name; }
  uint64_t GetId() const { return m_id; }
  uint64_t GetTime() const { return m_time; }
  void SetTime(uint64_t time) { m_time = time; }
  const std::string& GetRedirectName() const { return m_redirectName; }
  void SetRedirectName(const std::string& name) { m_redirectName = name; }
  // The place in an image atlas: left, top, right, bottom.
  float atlasRect[4] = {0, 0, 0, 0};

 private:
  // Replaces the pixels by a copy of `other`'s bytes and description.
  void CopyPixelsFrom(const MapImagePixels& other);

  uint8_t m_hasPixels = 0;
  uint8_t m_premultiplied = 0;
  uint8_t m_hasNinePatch = 0;
  uint8_t m_attribute = 1;
  MapImagePixels m_pixels;
  std::string m_name;
  uint64_t m_id = 0;
  uint64_t m_time = 0;
  std::string m_redirectName;
  std::unique_ptr<NinePatchInfo> m_ninePatch;
};

// Container types of CZvImageDecoder::DetectImageType.
enum MapImageType : int32_t {
  kMapImageJPEG = 0,
  kMapImagePNG = 1,
  kMapImageKTX = 3,
  kMapImageUnknown = 4,
};

class CZvImageDecoder {
 public:
  struct DecodeImageDataResult {
    DecodeImageDataResult() = default;
    DecodeImageDataResult(const DecodeImageDataResult&) = delete;
    DecodeImageDataResult& operator=(const DecodeImageDataResult&) = delete;
    DecodeImageDataResult(DecodeImageDataResult&& other) noexcept;
    DecodeImageDataResult& operator=(DecodeImageDataResult&& other) noexcept;
    // Frees pixels not taken over.
    ~DecodeImageDataResult();

    vitrel::TextureDesc desc;  // format code 0x100814 (RGBA8) once decoded
    bool premultiplied = false;
    // C-allocator buffer of width x height x 4 bytes (free() it, or set it
    // null after taking it over); null with a length of 0 when nothing
    // decoded.
    uint8_t* pixels = nullptr;
    size_t length = 0;
  };

  static DecodeImageDataResult decodeImageData(const void* bytes, size_t length);
  static MapImageType DetectImageType(const void* bytes, size_t length);
};

}  // namespace zrc
