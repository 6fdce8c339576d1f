// PVR (version 3 and the version 2 layout) and KTX 1.1 texture containers
// read into an ImageDecoder record. Container bytes are outside input: every
// offset and size is checked against the input before anything is read, and
// the data must hold at least the levels the header declares (for the pixel
// types whose level size is known).
#include <stdlib.h>
#include <string.h>

#include <memory>

#include "qtk/codec/etc_helper.h"
#include "qtk/codec/image_decoder.h"

namespace vitrel {

namespace {

constexpr uint8_t kKtxFileIdentifier[12] = {0xAB, 0x4B, 0x54, 0x58, 0x20, 0x31, 0x31, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};
// The bytes 'P', 'V', 'R', 3 read as a little-endian word.
constexpr uint32_t kPvrV3Magic = 0x03525650u;
constexpr uint32_t kPvrV3HeaderBytes = 52;
constexpr uint32_t kPvrV2FieldBytes = 24;  // the fields read, up to the data size
// 12 identifier bytes, the 4-byte endianness word and twelve 4-byte fields.
constexpr uint32_t kKtxHeaderBytes = 64;

// Version 2 pixel-type numbers the version 3 formats reduce to.
constexpr uint32_t kPvrTypeRGBA4444 = 16;
constexpr uint32_t kPvrTypeRGBA5551 = 17;
constexpr uint32_t kPvrTypeRGBA8888 = 18;
constexpr uint32_t kPvrTypeRGB565 = 19;
constexpr uint32_t kPvrTypeRGB888 = 21;
constexpr uint32_t kPvrTypeI8 = 22;
constexpr uint32_t kPvrTypeAI88 = 23;
constexpr uint32_t kPvrTypePVRTC2 = 24;
constexpr uint32_t kPvrTypePVRTC4 = 25;
constexpr uint32_t kPvrTypeA8 = 27;
constexpr uint32_t kPvrTypeETC2RGB = 54;
constexpr uint32_t kPvrTypeETC2RGBA = 55;
// The 14 ASTC types are contiguous and in the order of kAstcBlocks; the size and format
// computations index by the distance from this value.
constexpr uint32_t kPvrTypeFirstASTC = 182;
constexpr uint32_t kPvrTypeLastASTC = 195;
// Block extents of the ASTC types 182-195 (4x4 to 12x12).
constexpr uint8_t kAstcBlocks[14][2] = {{4, 4}, {5, 4},  {5, 5},  {6, 5},  {6, 6},   {8, 5},   {8, 6},
                                        {8, 8}, {10, 5}, {10, 6}, {10, 8}, {10, 10}, {12, 10}, {12, 12}};

// Assembles the word from bytes, so neither the alignment of p nor the host's byte order matters.
// Widening before the shift keeps a top byte of 0x80 or more out of signed arithmetic.
uint32_t LoadLe32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint32_t Swap32(uint32_t v) { return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24); }

// A version 3 uncompressed format: channel names in the low word, bits per
// channel in the high word.
constexpr uint64_t PvrChannels(const char* names, uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
  // The first name goes to the lowest byte, as in the file. ("rgb", 5, 6, 5, 0) gives low word
  // 0x00626772 and high word 0x00050605; a short name leaves its remaining bytes zero.
  uint64_t low = 0;
  for (int i = 0; i < 4 && names[i] != 0; ++i) low |= uint64_t{static_cast<uint8_t>(names[i])} << (8 * i);
  const uint64_t high = uint64_t{b0} | uint64_t{b1} << 8 | uint64_t{b2} << 16 | uint64_t{b3} << 24;
  return low | high << 32;
}

// Turns a version 3 format into a version 2 type number so that both versions share the code that
// follows. Unknown formats give 0, which is not an error: the file is still accepted, without a
// size check.
uint32_t ReducePvrV3Format(uint64_t format, uint32_t channel_type) {
  // An empty high word means the low word is a compressed format number and not channel names.
  if ((format >> 32) == 0) {
    switch (format) {
      case 0:
      case 1:
        return kPvrTypePVRTC2;
      case 2:
      case 3:
        return kPvrTypePVRTC4;
      case 22:
        return kPvrTypeETC2RGB;
      case 23:
        return kPvrTypeETC2RGBA;
      default:
        // Format 31 becomes 182 + 4 = 186, the 6x6 entry of the block table.
        return format >= 27 && format <= 40 ? kPvrTypeFirstASTC + static_cast<uint32_t>(format - 27) : 0;
    }
  }
  // The channel type takes part in the match: 8-bit channels go with 0 and packed 16-bit pixels
  // with 4, and any other pairing ends as 0.
  if (channel_type == 0) {
    if (format == PvrChannels("a", 8, 0, 0, 0)) return kPvrTypeA8;
    if (format == PvrChannels("l", 8, 0, 0, 0)) return kPvrTypeI8;
    if (format == PvrChannels("la", 8, 8, 0, 0)) return kPvrTypeAI88;
    if (format == PvrChannels("rgb", 8, 8, 8, 0)) return kPvrTypeRGB888;
    if (format == PvrChannels("rgba", 8, 8, 8, 8)) return kPvrTypeRGBA8888;
  } else if (channel_type == 4) {
    if (format == PvrChannels("rgb", 5, 6, 5, 0)) return kPvrTypeRGB565;
    if (format == PvrChannels("rgba", 5, 5, 5, 1)) return kPvrTypeRGBA5551;
    if (format == PvrChannels("rgba", 4, 4, 4, 4)) return kPvrTypeRGBA4444;
  }
  return 0;
}

// Bytes of one w x h level of a pixel type; 0 when the size is not known
// here (the data is then taken as it is).
uint64_t PvrLevelBytes(uint32_t type, uint32_t w, uint32_t h) {
  // One side is widened first, so the product is formed in 64 bits.
  const uint64_t pixels = uint64_t{w} * h;
  switch (type) {
    case kPvrTypeRGBA8888:
      return pixels * 4;
    case kPvrTypeRGB888:
      return pixels * 3;
    case kPvrTypeRGBA4444:
    case kPvrTypeRGBA5551:
    case kPvrTypeRGB565:
    case kPvrTypeAI88:
      return pixels * 2;
    case kPvrTypeI8:
    case kPvrTypeA8:
      return pixels;
    case kPvrTypeETC2RGB:
      return EtcHelper::LevelBytes(kPixelFormatETC2RGB8, w, h);
    case kPvrTypeETC2RGBA:
      return EtcHelper::LevelBytes(kPixelFormatETC2RGBA8, w, h);
    default:
      break;
  }
  if (type >= kPvrTypeFirstASTC && type <= kPvrTypeLastASTC) {
    const uint8_t* block = kAstcBlocks[type - kPvrTypeFirstASTC];
    // Both sides are rounded up to whole 16-byte blocks: 12x6 with 6x6 blocks is 2 * 1 * 16 = 32
    // bytes.
    return uint64_t{(w + block[0] - 1) / block[0]} * ((h + block[1] - 1) / block[1]) * 16;
  }
  return 0;
}

// Levels of a full chain down to 1 x 1.
uint32_t FullChainLevels(uint32_t w, uint32_t h) {
  uint32_t side = w > h ? w : h;
  uint32_t levels = 1;
  while (side > 1) {
    side >>= 1;
    ++levels;
  }
  return levels;
}

// A PVR container's header and data, checked against the input.
struct PvrContents {
  uint32_t pixel_type = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  // Levels after the first, in the same meaning for both versions.
  uint32_t extra_levels = 0;
  // Points into the caller's input and owns nothing, so the bytes have to be copied or decoded
  // before that input goes away.
  const uint8_t* data = nullptr;
  // All data bytes of the container, which may be more than the declared levels need.
  uint32_t size = 0;
};

// Reads either version into a local PvrContents and hands it to `out` after the last check, so a
// refused file leaves `out` untouched.
bool ParsePvr(const uint8_t* bytes, uint32_t length, PvrContents* out) {
  if (bytes == nullptr || length < 4) return false;
  PvrContents c;
  // Without the magic the input is read as version 2, whose first word is the header size; the
  // checks below then have to reject foreign data.
  if (LoadLe32(bytes) == kPvrV3Magic) {
    if (length < kPvrV3HeaderBytes) return false;
    const uint64_t format = uint64_t{LoadLe32(bytes + 8)} | uint64_t{LoadLe32(bytes + 12)} << 32;
    c.pixel_type = ReducePvrV3Format(format, LoadLe32(bytes + 20));
    c.height = LoadLe32(bytes + 24);
    c.width = LoadLe32(bytes + 28);
    const uint32_t mipmaps = LoadLe32(bytes + 44);
    // Summed in 64 bits, since a metadata size near 4 GiB would otherwise wrap to a small offset
    // and pass the comparison.
    const uint64_t data_offset = uint64_t{kPvrV3HeaderBytes} + LoadLe32(bytes + 48);
    if (data_offset > length) return false;
    // Version 3 counts the first level, and a count of 0 is treated like 1.
    c.extra_levels = mipmaps > 0 ? mipmaps - 1 : 0;
    c.data = bytes + data_offset;
    // No data size is read for version 3; everything after the metadata belongs to the data.
    c.size = static_cast<uint32_t>(length - data_offset);
  } else {
    if (length < kPvrV2FieldBytes) return false;
    const uint32_t header = LoadLe32(bytes);
    c.height = LoadLe32(bytes + 4);
    c.width = LoadLe32(bytes + 8);
    const uint32_t mipmaps = LoadLe32(bytes + 12);
    const uint32_t flags = LoadLe32(bytes + 16);
    const uint32_t data_size = LoadLe32(bytes + 20);
    if (uint64_t{header} + data_size > length) return false;
    c.pixel_type = flags & 0xFFu;
    // Version 2 counts the levels after the first, and the count is ignored unless flag 0x100 is
    // set.
    c.extra_levels = (flags & 0x100u) != 0 ? mipmaps : 0;
    c.data = bytes + header;
    c.size = data_size;
  }
  // The size test also covers types without a known level size, which the sum further down would
  // let through with no data at all.
  if (c.width == 0 || c.height == 0 || c.width > kImageMaxSide || c.height > kImageMaxSide || c.size == 0) {
    return false;
  }
  // A 4x4 picture has 3 levels, so 2 extra levels pass and 3 do not. The limit also keeps the
  // shifts below under 32, where they would be undefined.
  if (c.extra_levels >= FullChainLevels(c.width, c.height)) return false;
  uint64_t needed = 0;
  for (uint32_t level = 0; level <= c.extra_levels; ++level) {
    // Sides halve per level but stay at least 1, so an 8x2 picture continues as 4x1, 2x1 and 1x1.
    const uint32_t w = c.width >> level > 0 ? c.width >> level : 1;
    const uint32_t h = c.height >> level > 0 ? c.height >> level : 1;
    needed += PvrLevelBytes(c.pixel_type, w, h);
  }
  // Surplus data is accepted. For a type of unknown size `needed` is 0 and this test does not
  // apply.
  if (c.size < needed) return false;
  *out = c;
  return true;
}

// The copy comes from malloc, or is null when that fails. Both callers pass a size that ParsePvr
// has found to be above 0.
uint8_t* CopyBytes(const uint8_t* data, uint32_t size) {
  uint8_t* copy = static_cast<uint8_t*>(malloc(size));
  if (copy != nullptr) memcpy(copy, data, size);
  return copy;
}

// GL enumerations of the KTX header.
constexpr uint32_t kGlRgb = 0x1907;
constexpr uint32_t kGlRgba = 0x1908;
constexpr uint32_t kGlBgr = 0x80E0;
constexpr uint32_t kGlBgra = 0x80E1;

// Determines which client formats a KTX header may name next to the internal format.
enum class KtxKind { kRgb, kRgba, kCompressed };

struct KtxFormat {
  uint32_t internal_format;
  KtxKind kind;
  int32_t pixel_format;  // 57 for a format known here without a number
};

// The accepted internal formats; one that is not listed makes the file invalid. Entries with
// kPixelFormatInvalid are still loaded, but KtxImageBytes has no size for them, so a new number
// here needs a case there to be checked.
constexpr KtxFormat kKtxFormats[] = {
    {0x8058, KtxKind::kRgba, 0},                          // GL_RGBA8
    {0x8051, KtxKind::kRgb, 1},                           // GL_RGB8
    {0x8D62, KtxKind::kRgb, 9},                           // GL_RGB565
    {0x881A, KtxKind::kRgba, 10},                         // GL_RGBA16F
    {0x881B, KtxKind::kRgb, 11},                          // GL_RGB16F
    {0x8C3A, KtxKind::kRgb, 16},                          // GL_R11F_G11F_B10F
    {0x9274, KtxKind::kCompressed, 21},                   // GL_COMPRESSED_RGB8_ETC2
    {0x9275, KtxKind::kCompressed, 22},                   // GL_COMPRESSED_SRGB8_ETC2
    {0x9278, KtxKind::kCompressed, 25},                   // GL_COMPRESSED_RGBA8_ETC2_EAC
    {0x9279, KtxKind::kCompressed, 26},                   // GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC
    {0x8056, KtxKind::kRgba, kPixelFormatInvalid},        // GL_RGBA4
    {0x8057, KtxKind::kRgba, kPixelFormatInvalid},        // GL_RGB5_A1
    {0x8C41, KtxKind::kRgb, kPixelFormatInvalid},         // GL_SRGB8
    {0x8C43, KtxKind::kRgba, kPixelFormatInvalid},        // GL_SRGB8_ALPHA8
    {0x8814, KtxKind::kRgba, kPixelFormatInvalid},        // GL_RGBA32F
    {0x8815, KtxKind::kRgb, kPixelFormatInvalid},         // GL_RGB32F
    {0x8D64, KtxKind::kCompressed, kPixelFormatInvalid},  // GL_ETC1_RGB8_OES
    {0x9270, KtxKind::kCompressed, kPixelFormatInvalid},  // GL_COMPRESSED_R11_EAC
    {0x9272, KtxKind::kCompressed, kPixelFormatInvalid},  // GL_COMPRESSED_RG11_EAC
    {0x9276, KtxKind::kCompressed, kPixelFormatInvalid},  // GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2
};

// Bytes of one w x h image of a KTX format with a number; 0 when not known
// here (such images are taken as they are).
uint64_t KtxImageBytes(int32_t pixel_format, uint32_t w, uint32_t h) {
  // 9 is RGB565 and 16 the packed R11F_G11F_B10F format. 22 and 26 are the sRGB variants of the
  // two ETC2 formats and take blocks of the same size.
  switch (pixel_format) {
    case kPixelFormatRGBA8:
    case 16:
      return uint64_t{w} * h * 4;
    case kPixelFormatRGB8:
      return uint64_t{w} * h * 3;
    case 9:
      return uint64_t{w} * h * 2;
    case 10:
      return uint64_t{w} * h * 8;
    case 11:
      return uint64_t{w} * h * 6;
    case kPixelFormatETC2RGB8:
    case 22:
      return EtcHelper::LevelBytes(kPixelFormatETC2RGB8, w, h);
    case kPixelFormatETC2RGBA8:
    case 26:
      return EtcHelper::LevelBytes(kPixelFormatETC2RGBA8, w, h);
    default:
      return 0;
  }
}

// The result points into the constant table, so it stays valid and is not freed; null means an
// unlisted format.
const KtxFormat* FindKtxFormat(uint32_t internal_format) {
  for (const KtxFormat& f : kKtxFormats) {
    if (f.internal_format == internal_format) return &f;
  }
  return nullptr;
}

// Uncompressed formats accept either channel order, with or without alpha as their kind demands;
// compressed data has to declare 0.
bool KtxClientFormatMatches(const KtxFormat& f, uint32_t gl_format) {
  switch (f.kind) {
    case KtxKind::kRgb:
      return gl_format == kGlRgb || gl_format == kGlBgr;
    case KtxKind::kRgba:
      return gl_format == kGlRgba || gl_format == kGlBgra;
    case KtxKind::kCompressed:
      return gl_format == 0;
  }
  return false;
}

// Whether the dimensions describe a texture: 1D (height 0), 2D, 3D (depth
// with one face), cube map (six square faces), or an array of 1D, 2D or
// cube-map images.
bool KtxTargetValid(uint32_t width, uint32_t height, uint32_t depth, uint32_t elements, uint32_t faces) {
  if (width == 0) return false;
  if (faces != 1 && faces != 6) return false;
  // A volume needs a height and can be neither a cube map nor an array. This comes first, so the
  // cube test below sees a depth of 0.
  if (depth > 0) return height > 0 && faces == 1 && elements == 0;
  if (faces == 6) return height == width;
  return true;
}

// Fill bytes after `n` bytes up to a multiple of 4.
inline uint64_t Pad4(uint64_t n) { return (4 - n % 4) % 4; }

// Reads pairs until the block ends or one is malformed. A bad pair ends the reading without an
// error: the pairs before it stay in `out`, and the picture still loads.
void ParseKtxKeyValues(const uint8_t* at, uint32_t size, bool swap, KtxKeyValues* out) {
  uint64_t pos = 0;
  while (pos + 4 <= size) {
    uint32_t count = LoadLe32(at + pos);
    if (swap) count = Swap32(count);
    pos += 4;
    // The loop condition has ensured that pos is not beyond size, so the subtraction cannot wrap.
    if (count > size - pos) return;
    const char* pair = reinterpret_cast<const char*>(at + pos);
    const void* nul = memchr(pair, 0, count);
    // A pair needs a zero to end its key; a count of 0 stops here as well.
    if (nul == nullptr) return;
    const size_t key_length = static_cast<size_t>(static_cast<const char*>(nul) - pair);
    // The value may contain zeros, a trailing one included, so it is built by length. emplace
    // keeps the first value of a repeated key.
    out->emplace(std::string(pair, key_length), std::string(pair + key_length + 1, count - key_length - 1));
    // The fill may carry pos past the end; the 64-bit loop condition then ends the reading.
    pos += count + Pad4(count);
  }
}

}  // namespace

// Stores every level as it is in the file. ETC2 and ASTC data are neither decoded nor given a
// number here, and alpha is not touched, which is where this differs from CreateFromPVR.
bool ImageDecoder::DecodePvrType(const uint8_t* data, uint32_t length) {
  PvrContents c;
  if (!ParsePvr(data, length, &c)) return false;
  // Types without a case below keep the format the record already has.
  int32_t mapped = format;
  switch (c.pixel_type) {
    case kPvrTypeRGBA8888:
      mapped = kPixelFormatRGBA8;
      break;
    case kPvrTypeRGB565:
      mapped = 9;
      break;
    case kPvrTypeRGB888:
      mapped = kPixelFormatRGB8;
      break;
    case kPvrTypeAI88:
      mapped = kPixelFormatLuminanceAlpha8;
      break;
    case kPvrTypeA8:
      mapped = 5;
      break;
    default:
      break;
  }
  uint8_t* copy = CopyBytes(c.data, c.size);
  if (copy == nullptr) return false;
  if (!AttachContainer(copy, c.size, c.width, c.height, static_cast<int32_t>(c.extra_levels))) return false;
  // Set after the data has been attached, so a failure above does not leave a new format with old
  // pixels.
  format = mapped;
  return true;
}

// Loads a PVR file and settles format and alpha together. ETC2 data is decoded to RGBA unless
// keep_compressed is set; other types are copied with all their levels. RGB888 and RGB565 have no
// branch, so they keep the record's format.
bool ImageDecoder::CreateFromPVR(const void* data, uint32_t length) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  if (bytes == nullptr || length == 0) return false;
  PvrContents c;
  if (!ParsePvr(bytes, length, &c)) return false;

  int32_t mapped = format;
  // Starts from the record's flag: the branches below can turn alpha on, but a type without alpha
  // does not turn it off.
  bool alpha = has_alpha != 0;
  bool etc2 = false;
  if (c.pixel_type == kPvrTypeRGBA8888) {
    mapped = kPixelFormatRGBA8;
    alpha = true;
  } else if (c.pixel_type == kPvrTypeAI88) {
    mapped = kPixelFormatLuminanceAlpha8;
    alpha = true;
  } else if (c.pixel_type == kPvrTypeA8) {
    mapped = 5;
    alpha = true;
  } else if (c.pixel_type == kPvrTypeETC2RGB) {
    mapped = kPixelFormatETC2RGB8;
    etc2 = true;
  } else if (c.pixel_type == kPvrTypeETC2RGBA) {
    mapped = kPixelFormatETC2RGBA8;
    alpha = true;
    etc2 = true;
  } else if (c.pixel_type >= kPvrTypeFirstASTC && c.pixel_type <= kPvrTypeLastASTC) {
    // Type 186 gives 27 + 4 = 31, the same number the version 3 header uses.
    mapped = 27 + static_cast<int32_t>(c.pixel_type - kPvrTypeFirstASTC);
    alpha = true;
  }

  if (etc2 && keep_compressed == 0) {
    // Level 0 only: the record then holds one RGBA level.
    Vector2i size;
    size.x = static_cast<int32_t>(c.width);
    size.y = static_cast<int32_t>(c.height);
    // c.size may span the whole chain, while `size` names the first level, whose pixels are what
    // gets attached.
    uint8_t* rgba = EtcHelper::DecodeETC2(c.data, c.size, size, mapped);
    if (rgba == nullptr) return false;
    // The count of extra levels is 0 although the file may have more, because the new buffer has
    // no room for them.
    if (!AttachContainer(rgba, c.width * c.height * 4, c.width, c.height, 0)) return false;
    format = kPixelFormatRGBA8;
  } else {
    uint8_t* copy = CopyBytes(c.data, c.size);
    if (copy == nullptr) return false;
    if (!AttachContainer(copy, c.size, c.width, c.height, static_cast<int32_t>(c.extra_levels))) return false;
    format = mapped;
  }
  has_alpha = alpha ? 1 : 0;
  FinishRecord();
  return pixels.data() != nullptr && pixels.size() != 0;
}

// Works in two passes over the images: the first checks every size and adds them up, the second
// copies into one buffer of that total. Any failure empties the record, including what an earlier
// load put there. `key_values` may be null.
bool ImageDecoder::DecodeKtxType(const uint8_t* data, uint32_t length, KtxKeyValues* key_values) {
  auto invalid = [this] {
    pixels.Release();
    width = 0;
    height = 0;
    extra_levels = 0;
    format = kPixelFormatInvalid;
    return false;
  };
  if (data == nullptr || length < kKtxHeaderBytes || memcmp(data, kKtxFileIdentifier, sizeof kKtxFileIdentifier) != 0) {
    return invalid();
  }
  const uint32_t endianness = LoadLe32(data + 12);
  if (endianness != 0x04030201u && endianness != 0x01020304u) return invalid();
  // The word is loaded as little-endian, so a file written in big-endian order shows its bytes
  // reversed, and every later 32-bit word needs a swap.
  const bool swap = endianness == 0x01020304u;
  uint32_t field[12];
  for (int i = 0; i < 12; ++i) {
    // Twelve words from offset 16 end exactly at byte 64. Fields 0, 1 and 4 are read but not
    // checked.
    field[i] = LoadLe32(data + 16 + 4 * i);
    if (swap) field[i] = Swap32(field[i]);
  }
  const uint32_t gl_format = field[2];
  const uint32_t internal_format = field[3];
  const uint32_t w = field[5];
  const uint32_t h = field[6];
  const uint32_t depth = field[7];
  const uint32_t elements = field[8];
  const uint32_t faces = field[9];
  // A level count of 0 is read as a single level.
  const uint32_t levels = field[10] > 0 ? field[10] : 1;
  const uint32_t key_value_bytes = field[11];
  if (uint64_t{kKtxHeaderBytes} + key_value_bytes > length) return invalid();

  const KtxFormat* f = FindKtxFormat(internal_format);
  if (f == nullptr || !KtxClientFormatMatches(*f, gl_format)) return invalid();
  if (!KtxTargetValid(w, h, depth, elements, faces)) return invalid();
  // A 1D texture has height 0, which counts as 1 for the chain. As with PVR, the limit keeps the
  // level shifts under 32.
  if (w > kImageMaxSide || h > kImageMaxSide || levels > FullChainLevels(w, h > 0 ? h : 1)) return invalid();

  // Every image of every level and face within the input, and as large as
  // its level needs.
  uint64_t pos = uint64_t{kKtxHeaderBytes} + key_value_bytes;
  uint64_t total = 0;
  for (uint32_t level = 0; level < levels; ++level) {
    if (pos + 4 > length) return invalid();
    uint32_t image_size = LoadLe32(data + pos);
    if (swap) image_size = Swap32(image_size);
    pos += 4;
    const uint32_t lw = w >> level > 0 ? w >> level : 1;
    const uint32_t lh = h >> level > 0 ? h >> level : 1;
    const uint32_t ld = depth >> level > 0 ? depth >> level : 1;
    // The size word covers all slices or all array elements, but one face of a cube map. For an
    // RGBA8 volume of 4x4x4, level 1 needs 2 * 2 * 4 * 2 = 32 bytes. KtxTargetValid has ruled out
    // depth together with elements, so at most one of the two factors exceeds 1.
    if (image_size < KtxImageBytes(f->pixel_format, lw, lh) * ld * (elements > 0 ? elements : 1)) return invalid();
    for (uint32_t face = 0; face < faces; ++face) {
      // The image bytes alone must be present; fill bytes missing after the last image do no harm,
      // as nothing is read there.
      if (pos + image_size > length) return invalid();
      pos += image_size + Pad4(image_size);
      total += image_size;
    }
  }
  // Images of size 0 pass the level test for formats without a known size, so an empty total is
  // caught here.
  if (total == 0 || total > kImageMaxBytes) return invalid();

  uint8_t* buffer = static_cast<uint8_t*>(malloc(static_cast<size_t>(total)));
  if (buffer == nullptr) return invalid();
  // Walks the same offsets again without range checks, relying on the first pass. Both loops have
  // to step in the same way, or the copy would leave the checked range.
  pos = uint64_t{kKtxHeaderBytes} + key_value_bytes;
  uint64_t at = 0;
  for (uint32_t level = 0; level < levels; ++level) {
    uint32_t image_size = LoadLe32(data + pos);
    if (swap) image_size = Swap32(image_size);
    pos += 4;
    for (uint32_t face = 0; face < faces; ++face) {
      memcpy(buffer + at, data + pos, image_size);
      // Fill bytes are skipped in the input and not copied, so the images lie back to back, level
      // by level with the faces inside a level.
      at += image_size;
      pos += image_size + Pad4(image_size);
    }
  }
  if (key_values != nullptr) ParseKtxKeyValues(data + kKtxHeaderBytes, key_value_bytes, swap, key_values);
  // Counts every image after the first: 3 levels of 6 faces give 17, a plain one-level picture 0.
  if (!AttachContainer(buffer, static_cast<uint32_t>(total), w, h, static_cast<int32_t>(levels * faces - 1))) {
    return invalid();
  }
  // This can be kPixelFormatInvalid for a listed format without a number; the load still succeeds,
  // so callers cannot take that format alone as a failure.
  format = f->pixel_format;
  return true;
}

}  // namespace vitrel
