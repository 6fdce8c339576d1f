/*
 * Turns an icon given as an encoded image or as plain pixels into a pixel block and queues it as a
 * texture upload. setTextureParam picks the decoder by icon type; the decoders end in storePixels
 * or storeRaw, which check the sizes, fill the block and mark it as not uploaded. uploadTexture
 * then commits the block to a resource queue, frees it and holds the upload until its state says
 * created. m_lock guards this state, but it exists only after setResID was called with useLock.
 */
#include "overlay/core/render/map_overlay_texture.h"

#include <string.h>

#include <algorithm>

#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "overlay/core/overlay_numeric.h"
#include "overlay/core/render/icon_anchor_shift.h"
#include "qtk/codec/image_decoder.h"
#include "qtk/codec/pixel_format.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/resources/texture_resource.h"
#include "render/system/render_system.h"
#include "render/system/texture.h"

namespace veld {
namespace {

constexpr char kTextureTag[] = "OverlayTexture";

// Bits of a format code that mark 4 and 3 bytes a pixel.
constexpr int32_t kFormatCodeFourChannels = 1 << 20;
constexpr int32_t kFormatCodeThreeChannels = 1 << 21;

// The smallest power of two not below v: 48 gives 64, 64 stays 64, and 1 or less gives 1. The
// second bound ends the loop at 1 << 30, because one more shift would overflow int32_t.
int32_t NextPowerOfTwo(int32_t v) {
  int32_t p = 1;
  while (p < v && p < (1 << 30)) p <<= 1;
  return p;
}

bool SideAllowed(int32_t side) { return side > 0 && side <= kOverlayTextureMaxSide; }

// An RGBA bitmap of the caller's: exactly width x height x 4 bytes.
bool RgbaBitmapArgsValid(const void* texture, const char* kind, const uint8_t* data, int32_t size, int32_t width,
                         int32_t height) {
  // Width is widened first so that the product is formed in 64 bits: 32768 x 32768 x 4 is 2^32,
  // which int32_t cannot hold.
  if (data != nullptr && size > 0 && width > 0 && height > 0 &&
      static_cast<int64_t>(size) == static_cast<int64_t>(width) * height * 4) {
    return true;
  }
  VELD_LOGI(kTextureTag, "[this=%p]%s error param pData = %p, nDataSize = %d, w = %d, h = %d", texture, kind,
            static_cast<const void*>(data), size, width, height);
  return false;
}

using EncodedDecoder = bool (CMapOverlayTexture::*)(const uint8_t*, int32_t, int32_t, float, float, bool, bool);
using SizedDecoder = bool (CMapOverlayTexture::*)(const uint8_t*, int32_t, int32_t, int32_t, int32_t, float, float,
                                                  bool, bool);

// The decoder of each icon type: an encoded image carries its own size, a
// bitmap takes the parameter's (shifted right by sizeShift: half raw data
// is given at twice its size); WebP bitmaps never make mipmaps.
struct IconDecoderRow {
  int32_t iconType;
  // A row sets exactly one of encoded and sized. setTextureParam calls sized whenever encoded is
  // null, without a test of its own, so a new row must fill one of them.
  EncodedDecoder encoded;
  SizedDecoder sized;
  // With a shift of 1, an icon given as 128 x 64 is decoded as 64 x 32.
  int32_t sizeShift;
  bool mipmaps;
};

constexpr IconDecoderRow kIconDecoders[] = {
    {kOverlayIconPVR, &CMapOverlayTexture::doSetTextureByPVR, nullptr, 0, true},
    {kOverlayIconPNG, &CMapOverlayTexture::doSetTextureByPNG, nullptr, 0, true},
    {kOverlayIconRGBA, nullptr, &CMapOverlayTexture::doSetTextureByBMP, 0, true},
    {kOverlayIconJPG, &CMapOverlayTexture::doSetTextureByJPG, nullptr, 0, true},
    {kOverlayIconRawData, nullptr, &CMapOverlayTexture::doSetTextureByRawData, 0, true},
    {kOverlayIconRawDataHalf, nullptr, &CMapOverlayTexture::doSetTextureByRawDataHalf, 1, true},
    {kOverlayIconWebpRGBA, nullptr, &CMapOverlayTexture::doSetTextureByBMP_WEBP, 0, false},
};

}  // namespace

// Finds the size of the texture and the place of the image in it. Without mipmaps and repeat the
// texture is as large as the image; otherwise both sides grow to powers of two and the anchor
// decides where the spare rows and columns go. A false answer may still have written to out, so
// callers must test the result before using it.
bool calcTexturePadding(int32_t anchor, int32_t w, int32_t h, bool mipmaps, bool repeat, TexturePadding* out,
                        float xRatio, float yRatio) {
  if (out == nullptr || w <= 0 || h <= 0) return false;
  if (!mipmaps && !repeat) {
    *out = TexturePadding{0, 0, w, h};
    return true;
  }
  const int32_t pw = NextPowerOfTwo(w);
  const int32_t ph = NextPowerOfTwo(h);
  const int32_t dx = pw - w;
  const int32_t dy = ph - h;
  int32_t column = 0;
  int32_t row = 0;
  if (!FixedIconAnchorShift(anchor, dx, dy, &column, &row) && anchor == kMapOverlayIconAnchorCustom) {
    // The offset is the anchor's texel in the grown texture less its texel in the image. For a
    // width of 48 grown to 64, ratio 0.5 gives 32 - 24 = 8, so the image covers columns 8 to 55;
    // ratio 1 gives 64 - 48 = 16, and 16 + 48 just fits. A ratio outside 0 to 1 would push the
    // image over the edge, hence the clamp.
    const float xr = Clamp01(xRatio);
    const float yr = Clamp01(yRatio);
    column = static_cast<int32_t>(xr * static_cast<float>(pw)) - static_cast<int32_t>(xr * static_cast<float>(w));
    row = static_cast<int32_t>(yr * static_cast<float>(ph)) - static_cast<int32_t>(yr * static_cast<float>(h));
  }
  *out = TexturePadding{row, column, pw, ph};
  // The whole image must fit, not only its first texel.
  return row >= 0 && row < ph && column >= 0 && column < pw && row + h <= ph && column + w <= pw;
}

// The render texture is created here and let go by reset; setting new pixels afterwards does not
// bring it back. Without a render system it stays null.
CMapOverlayTexture::CMapOverlayTexture(vitrel::RenderSystem* renderSystem) {
  if (renderSystem != nullptr)
    m_renderTexture = vitrel::SmartPtr<vitrel::Texture>::Adopt(renderSystem->CreateTexture());
}

CMapOverlayTexture::~CMapOverlayTexture() = default;

// The mutex is made at most once and stays even if a later call passes useLock as false. This
// method takes no lock itself, so it belongs before the texture is shared between threads.
void CMapOverlayTexture::setResID(int32_t resID, bool useLock) {
  m_resID = resID;
  if (useLock && !m_lock) m_lock = std::make_unique<qtk::Mutex>();
}

// The caller holds m_lock. The click areas, the repeat, mipmap and storage settings, the render
// texture and a pending upload are left as they were. With m_uploaded false and no pixels,
// uploadTexture answers false until a new image is stored.
void CMapOverlayTexture::clearPixelsLocked() {
  m_pixels.reset();
  m_pixelBytes = 0;
  m_width = 0;
  m_height = 0;
  m_textureWidth = 0;
  m_textureHeight = 0;
  m_dataSize = 0;
  m_anchorType = kMapOverlayIconAnchorCenter;
  m_xRatio = 0.5f;
  m_yRatio = 0.5f;
  m_uploaded = false;
}

void CMapOverlayTexture::clearData() {
  Guard guard(m_lock.get());
  clearPixelsLocked();
}

void CMapOverlayTexture::setName(const char* name) {
  Guard guard(m_lock.get());
  // The zero fill together with the count of one less than the array keeps m_name terminated,
  // because strncpy writes no terminator when the source fills its whole count.
  memset(m_name, 0, sizeof m_name);
  if (name != nullptr) strncpy(m_name, name, sizeof m_name - 1);
}

void CMapOverlayTexture::reset() {
  Guard guard(m_lock.get());
  m_renderTexture.Reset();
  m_committed.Reset();
  m_resID = kOverlayTextureInvalidResID;
  clearPixelsLocked();
}

// Param is an output too: its size and alpha flag can change below. The name, the alpha flag and
// the click areas are taken over even when the decoding fails or the icon type has no row. With
// clearFirst false, a failed decoding leaves the earlier pixels in place; with it true they are
// gone before the new ones are decoded.
bool CMapOverlayTexture::setTextureParam(OverlayTextureParam& param, bool clearFirst) {
  Guard guard(m_lock.get());
  // clearData, setName and the store methods take m_lock again while this method holds it, so the
  // mutex must let its owner lock it more than once.
  if (clearFirst) clearData();
  // param.name may use all its characters without a terminator; the extra zero byte ends the copy.
  char name[sizeof param.name + 1] = {};
  memcpy(name, param.name, sizeof param.name);
  setName(name);
  const uint8_t* data = param.dataBuffer;
  bool ok = false;
  for (const IconDecoderRow& row : kIconDecoders) {
    if (row.iconType != param.iconType) continue;
    const bool mipmaps = row.mipmaps && param.isGenMipmaps;
    ok = row.encoded != nullptr
             ? (this->*row.encoded)(data, param.dataSize, param.anchorType, param.xRatio, param.yRatio, mipmaps,
                                    param.isRepeat)
             : (this->*row.sized)(data, param.dataSize, param.anchorType, param.width >> row.sizeShift,
                                  param.height >> row.sizeShift, param.xRatio, param.yRatio, mipmaps, param.isRepeat);
    break;
  }
  // Gives the caller the size found in the encoded data. It is the image's own size, not that of
  // the padded texture. A PVR icon leaves the size in param as given.
  if (ok && (param.iconType == kOverlayIconPNG || param.iconType == kOverlayIconJPG)) {
    param.width = m_width;
    param.height = m_height;
  }
  if (param.iconType == kOverlayIconPVR || param.iconType == kOverlayIconPNG || param.iconType == kOverlayIconJPG) {
    param.isPreMulAlpha = false;
  }
  m_isPreMulAlpha = param.isPreMulAlpha;
  m_clickAreas = param.clickAreas;
  m_clickExcludedAreas = param.clickExcludedAreas;
  return ok;
}

// Makes the pixel block from tightly packed rows. The size checks come before the first field is
// written, so a refused image leaves the earlier one intact. The block in adopt is taken over only
// if it is the very buffer data points to and no padding is needed; otherwise the pixels are
// copied and the caller still owns it.
bool CMapOverlayTexture::storePixels(const uint8_t* data, uint64_t dataBytes, int32_t size, int32_t anchor, int32_t w,
                                     int32_t h, int32_t bpp, float xRatio, float yRatio, bool isGenMipmaps,
                                     bool isRepeat, PixelBlock* adopt) {
  if (data == nullptr || !SideAllowed(w) || !SideAllowed(h) || bpp <= 0) return false;
  const uint64_t rowBytes = static_cast<uint64_t>(w) * static_cast<uint64_t>(bpp);
  // Spare bytes at the end are ignored, but too few are refused, as the copy below would read past
  // the data: 48 x 48 at 3 bytes a pixel needs 6912.
  if (dataBytes < rowBytes * static_cast<uint64_t>(h)) return false;
  TexturePadding padding;
  if (!calcTexturePadding(anchor, w, h, isGenMipmaps, isRepeat, &padding, xRatio, yRatio)) return false;
  const uint64_t blockBytes =
      static_cast<uint64_t>(padding.width) * static_cast<uint64_t>(padding.height) * static_cast<uint64_t>(bpp);
  // The limit is on the padded block, which can be much larger than the image: 33 x 33 at 4 bytes
  // a pixel is 4356 bytes, its 64 x 64 block 16384.
  if (blockBytes > kOverlayTextureMaxBytes) return false;
  Guard guard(m_lock.get());
  m_xRatio = xRatio;
  m_yRatio = yRatio;
  m_width = w;
  m_height = h;
  m_anchorType = anchor;
  m_dataSize = size;
  m_isRepeat = isRepeat;
  // Frees the old block before the new one is allocated, so that the two do not take up memory
  // together.
  m_pixels.reset();
  const bool unpadded = padding.width == w && padding.height == h;
  PixelBlock block;
  if (unpadded && adopt != nullptr && adopt->get() == data) {
    block = std::move(*adopt);
  } else {
    block.reset(static_cast<uint8_t*>(malloc(static_cast<size_t>(blockBytes))));
    if (!block) {
      // The code below writes to the block without another test, so this call must not return.
      VELD_FATAL(kTextureTag, "[this=%p]out of memory for %llu bytes", static_cast<void*>(this),
                 static_cast<unsigned long long>(blockBytes));
    }
  }
  if (unpadded) {
    // An adopted block is data itself, and memcpy must not be given overlapping ranges.
    if (block.get() != data) memcpy(block.get(), data, static_cast<size_t>(blockBytes));
  } else {
    // The border around the image stays zero, which in RGBA is fully transparent.
    memset(block.get(), 0, static_cast<size_t>(blockBytes));
    const uint64_t textureRow = static_cast<uint64_t>(padding.width) * static_cast<uint64_t>(bpp);
    for (int32_t r = 0; r < h; ++r) {
      // Example: a 48 x 48 RGBA image at row 8 and column 8 of a 64 x 64 block has texture rows of
      // 256 bytes, so its first row starts at byte 8 * 256 + 8 * 4 = 2080 and each further one 256
      // bytes later.
      memcpy(block.get() + static_cast<uint64_t>(padding.row + r) * textureRow +
                 static_cast<uint64_t>(padding.column) * static_cast<uint64_t>(bpp),
             data + static_cast<uint64_t>(r) * rowBytes, static_cast<size_t>(rowBytes));
    }
  }
  m_pixels = std::move(block);
  m_textureWidth = padding.width;
  m_textureHeight = padding.height;
  m_pixelBytes = static_cast<int32_t>(blockBytes);
  m_storage = bpp == 3 ? kOverlayStorageRGB : kOverlayStorageRGBA;
  m_isGenMipmaps = isGenMipmaps;
  // Marks the block as waiting, so the next uploadTexture sends it even if an earlier image was
  // uploaded already.
  m_uploaded = false;
  return true;
}

bool CMapOverlayTexture::doSetTextureByPVR(const uint8_t* data, int32_t size, int32_t anchor, float xRatio,
                                           float yRatio, bool isGenMipmaps, bool isRepeat) {
  if (data == nullptr || size <= 0) return false;
  vitrel::ImageDecoder decoder;
  if (!decoder.CreateFromPVR(data, static_cast<uint32_t>(size))) return false;
  if (decoder.width == 0 || decoder.height == 0) {
    VELD_LOGI(kTextureTag, "[this=%p]CreateFromPVR false width = %x height = %d", static_cast<void*>(this),
              decoder.width, decoder.height);
    return false;
  }
  // Only uncompressed RGBA data has the 4 bytes a pixel the block needs.
  if (decoder.format != vitrel::kPixelFormatRGBA8) {
    VELD_LOGI(kTextureTag, "[this=%p]CreateFromPVR false format = %d", static_cast<void*>(this), decoder.format);
    return false;
  }
  // No block is offered for adoption here, so storePixels copies the pixels out of the decoder's
  // buffer.
  return storePixels(static_cast<const uint8_t*>(decoder.pixels.data()), decoder.pixels.size(), size, anchor,
                     decoder.width, decoder.height, 4, xRatio, yRatio, isGenMipmaps, isRepeat);
}

// Shared by PNG and JPG. The kind is used for the log alone and is not passed to the decoder,
// which gets just the bytes and their size.
bool CMapOverlayTexture::decodeEncoded(const char* kind, const uint8_t* data, int32_t size, int32_t anchor,
                                       float xRatio, float yRatio, bool isGenMipmaps, bool isRepeat) {
  if (data == nullptr || size <= 0) return false;
  // The decoded buffer is left to this texture (freed with free()), so an
  // image that needs no padding becomes the pixel block as it is.
  vitrel::ImageDecoder decoder(vitrel::kDataBlockBorrow);
  const bool decoded = decoder.CreateFromData(data, static_cast<uint32_t>(size));
  // Takes the buffer over before the result is tested, so that whatever a failed decoding left
  // behind is freed on return.
  PixelBlock owned(static_cast<uint8_t*>(decoder.pixels.data()));
  if (!decoded) {
    VELD_LOGI(kTextureTag, "[this=%p]CreateFrom%s false", static_cast<void*>(this), kind);
    return false;
  }
  const int32_t code = vitrel::GetGLFormatCode(decoder.format);
  if (code < 0 || ((code & kFormatCodeFourChannels) == 0 && (code & kFormatCodeThreeChannels) == 0) ||
      decoder.width == 0 || decoder.height == 0) {
    VELD_LOGI(kTextureTag, "[this=%p]CreateFrom%s false width = %x height = %d", static_cast<void*>(this), kind,
              decoder.width, decoder.height);
    return false;
  }
  const int32_t bpp = (code & kFormatCodeThreeChannels) != 0 ? 3 : 4;
  // The same buffer is passed as data and as the block to adopt, which lets storePixels move it in
  // without a copy. If the image has to be padded, owned still holds the buffer and frees it on
  // return.
  return storePixels(owned.get(), decoder.pixels.size(), size, anchor, decoder.width, decoder.height, bpp, xRatio,
                     yRatio, isGenMipmaps, isRepeat, &owned);
}

bool CMapOverlayTexture::doSetTextureByPNG(const uint8_t* data, int32_t size, int32_t anchor, float xRatio,
                                           float yRatio, bool isGenMipmaps, bool isRepeat) {
  return decodeEncoded("PNG", data, size, anchor, xRatio, yRatio, isGenMipmaps, isRepeat);
}

bool CMapOverlayTexture::doSetTextureByJPG(const uint8_t* data, int32_t size, int32_t anchor, float xRatio,
                                           float yRatio, bool isGenMipmaps, bool isRepeat) {
  return decodeEncoded("JPG", data, size, anchor, xRatio, yRatio, isGenMipmaps, isRepeat);
}

bool CMapOverlayTexture::doSetTextureByBMP(const uint8_t* data, int32_t size, int32_t anchor, int32_t width,
                                           int32_t height, float xRatio, float yRatio, bool isGenMipmaps,
                                           bool isRepeat) {
  if (!RgbaBitmapArgsValid(this, "doSetTextureByBMP", data, size, width, height)) return false;
  return storePixels(data, static_cast<uint64_t>(size), size, anchor, width, height, 4, xRatio, yRatio, isGenMipmaps,
                     isRepeat);
}

bool CMapOverlayTexture::doSetTextureByBMP_WEBP(const uint8_t* data, int32_t size, int32_t anchor, int32_t width,
                                                int32_t height, float xRatio, float yRatio, bool isGenMipmaps,
                                                bool isRepeat) {
  if (!RgbaBitmapArgsValid(this, "doSetTextureByBMP_WEBP", data, size, width, height)) return false;
  // A power of two has a single bit set, so v & (v - 1) is 0: 64 & 63 is 0, while 48 & 47 is 32.
  // The result only decides about the log line; with mipmaps storePixels pads the image to powers
  // of two anyway.
  const bool pot = (width & (width - 1)) == 0 && (height & (height - 1)) == 0;
  if (isGenMipmaps && !pot) {
    VELD_LOGI(kTextureTag,
              "[this=%p]doSetTextureByBMP_WEBP waring: npot data not support mipmaps pData = %p, nDataSize = %d, "
              "w = %d, h = %d",
              static_cast<void*>(this), static_cast<const void*>(data), size, width, height);
  }
  // A notice, not a refusal: the image goes on to storePixels, which keeps it at its own size in
  // this case.
  if (!isGenMipmaps && !isRepeat) {
    VELD_LOGI(kTextureTag, "[this=%p]非minps不需要2N : pData = %p, nDataSize = %d, w = %d, h = %d",
              static_cast<void*>(this), static_cast<const void*>(data), size, width, height);
  }
  return storePixels(data, static_cast<uint64_t>(size), size, anchor, width, height, 4, xRatio, yRatio, isGenMipmaps,
                     isRepeat);
}

// Copies the data whole, spare bytes included, and moves no pixels for the anchor. As in
// storePixels, the checks come before the first field changes, so a refused icon leaves the
// earlier one as it was.
bool CMapOverlayTexture::storeRaw(const char* kind, int32_t storage, int32_t bpp, const uint8_t* data, int32_t size,
                                  int32_t anchor, int32_t width, int32_t height, float xRatio, float yRatio,
                                  bool isGenMipmaps, bool isRepeat) {
  if (data == nullptr || size <= 0 || width <= 0 || height <= 0) return false;
  // The block is the data as given, uploaded with the image's own size: it
  // must hold the bytes of that size in its format.
  const uint64_t needed = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * static_cast<uint64_t>(bpp);
  // With bpp 2, an icon of 64 x 32 needs 4096 bytes. The upper limit is on the size given, since
  // that is what gets allocated.
  if (!SideAllowed(width) || !SideAllowed(height) || static_cast<uint64_t>(size) < needed ||
      static_cast<uint64_t>(size) > kOverlayTextureMaxBytes) {
    VELD_LOGI(kTextureTag, "[this=%p]%s refused: nDataSize = %d, w = %d, h = %d", static_cast<void*>(this), kind, size,
              width, height);
    return false;
  }
  TexturePadding padding;
  if (!calcTexturePadding(anchor, width, height, isGenMipmaps, isRepeat, &padding, xRatio, yRatio)) return false;
  Guard guard(m_lock.get());
  PixelBlock block(static_cast<uint8_t*>(malloc(static_cast<size_t>(size))));
  if (!block) VELD_FATAL(kTextureTag, "[this=%p]out of memory for %d bytes", static_cast<void*>(this), size);
  memcpy(block.get(), data, static_cast<size_t>(size));
  m_xRatio = xRatio;
  m_yRatio = yRatio;
  m_width = width;
  m_height = height;
  m_anchorType = anchor;
  m_dataSize = size;
  m_isRepeat = isRepeat;
  m_pixels = std::move(block);
  m_pixelBytes = size;
  m_textureWidth = padding.width;
  m_textureHeight = padding.height;
  m_storage = storage;
  m_isGenMipmaps = isGenMipmaps;
  m_uploaded = false;
  return true;
}

bool CMapOverlayTexture::doSetTextureByRawData(const uint8_t* data, int32_t size, int32_t anchor, int32_t width,
                                               int32_t height, float xRatio, float yRatio, bool isGenMipmaps,
                                               bool isRepeat) {
  return storeRaw("doSetTextureByRawData", kOverlayStorageRaw,
                  static_cast<int32_t>(vitrel::GetPixelFormatRowBytes(vitrel::kPixelFormatLuminance8)), data, size,
                  anchor, width, height, xRatio, yRatio, isGenMipmaps, isRepeat);
}

bool CMapOverlayTexture::doSetTextureByRawDataHalf(const uint8_t* data, int32_t size, int32_t anchor, int32_t width,
                                                   int32_t height, float xRatio, float yRatio, bool isGenMipmaps,
                                                   bool isRepeat) {
  return storeRaw("doSetTextureByRawDataHalf", kOverlayStorageRawHalf,
                  static_cast<int32_t>(vitrel::GetPixelFormatRowBytes(vitrel::kPixelFormatLuminanceAlpha8)), data, size,
                  anchor, width, height, xRatio, yRatio, isGenMipmaps, isRepeat);
}

int32_t CMapOverlayTexture::getResID() const {
  Guard guard(m_lock.get());
  return m_resID;
}

int32_t CMapOverlayTexture::getAnchorType() const {
  Guard guard(m_lock.get());
  return m_anchorType;
}

// Answers the image's own size, while getTextureSize answers the padded one: a 48 x 48 PNG with
// mipmaps gives 48 x 48 here and 64 x 64 there. Both are 0 x 0 once the data is cleared.
void CMapOverlayTexture::getSize(int32_t& width, int32_t& height) const {
  Guard guard(m_lock.get());
  width = m_width;
  height = m_height;
}

void CMapOverlayTexture::getTextureSize(int32_t& width, int32_t& height) const {
  Guard guard(m_lock.get());
  width = m_textureWidth;
  height = m_textureHeight;
}

void CMapOverlayTexture::getAnchorRatio(float& x, float& y) const {
  Guard guard(m_lock.get());
  x = m_xRatio;
  y = m_yRatio;
}

void CMapOverlayTexture::copyClickAreas(std::vector<OverlayTextureClickArea>& out) const {
  Guard guard(m_lock.get());
  out = m_clickAreas;
}

// Holds the lock across calcRect, which takes it again, so that the size and the anchor come from
// the same image.
OverlayTextureRect CMapOverlayTexture::getRect(float x, float y, float scale) {
  Guard guard(m_lock.get());
  return calcRect(m_width, m_height, x, y, scale);
}

// The rectangle an icon of w x h covers, scaled, when its anchor lies at (x, y). Example: 40 x 20
// at scale 2 with a custom anchor of ratios 0.5 and 1 at (100, 100) makes W 80 and H 40, so left
// is 60, top 60, right 140 and bottom 100.
OverlayTextureRect CMapOverlayTexture::calcRect(int32_t w, int32_t h, float x, float y, float scale) {
  Guard guard(m_lock.get());
  const double W = static_cast<double>(w) * scale;
  const double H = static_cast<double>(h) * scale;
  double l = 0.0;
  double t = 0.0;
  double shiftX = 0.0, shiftY = 0.0;
  if (FixedIconAnchorShift(m_anchorType, W, H, &shiftX, &shiftY)) {
    l = x - shiftX;
    t = y - shiftY;
  } else if (m_anchorType == kMapOverlayIconAnchorCustom) {
    // The clamped ratios are written back, so getAnchorRatio answers values as given before this
    // runs and clamped ones after it.
    m_xRatio = Clamp01(m_xRatio);
    m_yRatio = Clamp01(m_yRatio);
    l = x - W * m_xRatio;
    t = y - H * m_yRatio;
  }
  return OverlayTextureRect{l, t, l + W, t + H};
}

bool CMapOverlayTexture::uploadTexture(IMapView* view) {
  vitrel::Framework* env = view != nullptr ? view->GetMapEnv() : nullptr;
  // Without a view or an environment the queue is null: a waiting image then answers false and
  // keeps its pixels, while one already uploaded still answers true.
  return uploadTexture(env != nullptr ? env->GetResourceQueue() : nullptr);
}

// True means that the upload was queued, not that the texture has been created; that shows later
// in the state of m_committed. Callers have to call again after a true answer, because a dropped
// upload is noticed and committed anew only here.
bool CMapOverlayTexture::uploadTexture(vitrel::ResourceQueue* queue) {
  Guard guard(m_lock.get());
  if (m_uploaded) {
    // The queue drops a wrapper it did not create before a newer batch came
    // (or whose creation failed) with state 7; its owner commits it again.
    if (m_committed) {
      const int32_t state = m_committed->GetState();
      if (state == vitrel::kResourceCreated) {
        m_committed.Reset();
      } else if (state == vitrel::kResourceNotCreated && queue != nullptr) {
        queue->Commit(m_committed.Get(), false);
      }
    }
    return true;
  }
  if (!m_pixels || m_pixelBytes <= 0 || m_width == 0 || m_height == 0 || queue == nullptr) return false;
  vitrel::ImageData image;
  // The raw blocks were stored without padding and go out with the image's own size. RGB and RGBA
  // blocks were laid out in rows of the padded width, so they need the texture's size or the rows
  // would be read shifted.
  switch (m_storage) {
    case kOverlayStorageRawHalf:
      image.format = vitrel::kPixelFormatLuminanceAlpha8;
      image.width = static_cast<uint16_t>(m_width);
      image.height = static_cast<uint16_t>(m_height);
      break;
    case kOverlayStorageRaw:
      image.format = vitrel::kPixelFormatLuminance8;
      image.width = static_cast<uint16_t>(m_width);
      image.height = static_cast<uint16_t>(m_height);
      break;
    case kOverlayStorageRGB:
      image.format = vitrel::kPixelFormatRGB8;
      image.width = static_cast<uint16_t>(m_textureWidth);
      image.height = static_cast<uint16_t>(m_textureHeight);
      // Rows of 3-byte pixels follow each other without filler: 5 pixels take 15 bytes, where GL's
      // default alignment of 4 would step 16 and skew the image.
      image.unpack_alignment = 1;
      break;
    default:
      image.format = vitrel::kPixelFormatRGBA8;
      image.width = static_cast<uint16_t>(m_textureWidth);
      image.height = static_cast<uint16_t>(m_textureHeight);
      break;
  }
  // The resource keeps a copy of its own; the texture drops its pixels
  // once the resource is queued.
  if (!image.data.SetData(m_pixels.get(), static_cast<uint32_t>(m_pixelBytes), vitrel::kDataBlockBorrow)) {
    return false;
  }
  auto resource = vitrel::MakeSmart<vitrel::TextureResource>();
  if (!resource->Initialize(m_renderTexture.Get(), image, m_isGenMipmaps, kOverlayTextureTraceId)) return false;
  const int32_t preset = m_isRepeat ? (m_isGenMipmaps ? kOverlaySamplerRepeatMipmaps : kOverlaySamplerRepeat)
                                    : (m_isGenMipmaps ? kOverlaySamplerMipmaps : kOverlaySamplerPlain);
  resource->SetSamplerPreset(preset);
  // The pixels are let go only after the commit has worked. A failure up to here leaves m_pixels
  // and m_uploaded unchanged, so the next call starts over with the same block.
  if (!queue->Commit(resource.Get(), false)) return false;
  m_committed = resource;
  m_pixels.reset();
  m_pixelBytes = 0;
  m_uploaded = true;
  return true;
}

// The reference is copied under the lock, so the texture stays alive for the caller even if reset
// runs on another thread right after.
vitrel::SmartPtr<vitrel::Texture> CMapOverlayTexture::GetTexture() {
  Guard guard(m_lock.get());
  return m_renderTexture;
}

}  // namespace veld
