// PVR and KTX texture containers read into ImageDecoder records: levels and
// formats, ETC2 data decoded or kept, byte-swapped KTX files, cube maps, and
// containers whose sizes reach beyond their bytes.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "qtk/codec/etc_helper.h"
#include "qtk/codec/image_decoder.h"

namespace texture_container_test {
namespace {

using Bytes = std::vector<uint8_t>;

// Appends v lowest byte first. With swap the bytes are reversed beforehand, so the value lands in
// big-endian order: 0x04030201 is written as 04 03 02 01.
void Put32(Bytes* out, uint32_t v, bool swap = false) {
  if (swap) v = (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Byte i is seed + 7 * i modulo 256. As 7 is odd, 256 neighbouring bytes all differ, so data
// copied from a wrong offset shows up; separate seeds tell levels and faces apart.
Bytes Pattern(size_t n, uint8_t seed = 1) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
  return b;
}

// Takes its input by value, so the caller's file stays whole while a truncated copy is tested.
Bytes Cut(Bytes a, size_t n) {
  a.resize(n);
  return a;
}

Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Version 3 uncompressed format words: channel names, then bits per channel.
constexpr uint64_t kPvrRGBA8888 = 0x61626772ull | 0x08080808ull << 32;
// The fourth name and the fourth bit count are both zero, which is how a three-channel format is
// told from RGBA.
constexpr uint64_t kPvrRGB888 = 0x00626772ull | 0x00080808ull << 32;
constexpr uint64_t kPvrETC2RGB = 22;
constexpr uint64_t kPvrETC2RGBA = 23;
// A number with an empty high word selects a compressed format; 31 is the fifth ASTC entry,
// counted from 27.
constexpr uint64_t kPvrASTC6x6 = 31;

// Writes the 13 header words (52 bytes), height before width, then `metadata` filler bytes, then
// the data. The filler value 0xEE makes a reader that forgets to skip the metadata return wrong
// pixels. The format sits at offset 8, the mipmap count at 44 and the metadata size at 48, which
// the damage cases below patch directly.
Bytes PvrV3(uint64_t format, uint32_t w, uint32_t h, uint32_t mipmaps, const Bytes& data, uint32_t metadata = 0,
            uint32_t channel_type = 0) {
  Bytes out;
  Put32(&out, 0x03525650u);
  Put32(&out, 0);
  Put32(&out, static_cast<uint32_t>(format));
  Put32(&out, static_cast<uint32_t>(format >> 32));
  Put32(&out, 0);
  Put32(&out, channel_type);
  Put32(&out, h);
  Put32(&out, w);
  Put32(&out, 1);
  Put32(&out, 1);
  Put32(&out, 1);
  Put32(&out, mipmaps);
  Put32(&out, metadata);
  out.resize(out.size() + metadata, 0xEE);
  return Cat(out, data);
}

// Version 2 layout: the first word is the header size, and fields the reader does not use are zero
// up to byte 52. data_size is passed apart from the data so that a test can declare more than it
// supplies.
Bytes PvrV2(uint32_t w, uint32_t h, uint32_t mipmaps, uint32_t flags, const Bytes& data, uint32_t data_size) {
  Bytes out;
  Put32(&out, 52);
  Put32(&out, h);
  Put32(&out, w);
  Put32(&out, mipmaps);
  Put32(&out, flags);
  Put32(&out, data_size);
  out.resize(52, 0);
  return Cat(out, data);
}

// Header fields and images of a KTX file to build. The defaults describe one 4x4 RGBA8 level,
// which needs a single 64-byte image; tests change just the fields they are about.
struct KtxLayout {
  uint32_t gl_format = 0x1908;  // GL_RGBA
  uint32_t internal_format = 0x8058;
  uint32_t width = 4;
  uint32_t height = 4;
  uint32_t depth = 0;
  uint32_t elements = 0;
  uint32_t faces = 1;
  uint32_t levels = 1;
  std::vector<std::pair<std::string, std::string>> key_values;
  std::vector<Bytes> images;  // level by level, faces inside a level
  bool swap = false;
};

// Builds the file in order: identifier, endianness word, twelve fields, key/value block, then the
// images. Swapping touches the 32-bit words alone; identifier, strings and image bytes are the
// same in both byte orders.
Bytes Ktx(const KtxLayout& s) {
  Bytes out = {0xAB, 0x4B, 0x54, 0x58, 0x20, 0x31, 0x31, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};
  Put32(&out, 0x04030201u, s.swap);
  Bytes kv;
  for (const auto& p : s.key_values) {
    // The count covers key, terminating zero and value, but not the fill bytes that follow the
    // pair.
    const uint32_t count = static_cast<uint32_t>(p.first.size() + 1 + p.second.size());
    Put32(&kv, count, s.swap);
    kv.insert(kv.end(), p.first.begin(), p.first.end());
    kv.push_back(0);
    kv.insert(kv.end(), p.second.begin(), p.second.end());
    while (kv.size() % 4 != 0) kv.push_back(0);
  }
  // The key/value block is built before this table because its padded size is the last field.
  const uint32_t fields[12] = {0x1401,      1,       s.gl_format, s.internal_format,
                               s.gl_format, s.width, s.height,    s.depth,
                               s.elements,  s.faces, s.levels,    static_cast<uint32_t>(kv.size())};
  for (uint32_t f : fields) Put32(&out, f, s.swap);
  out = Cat(out, kv);
  const uint32_t faces = s.faces;
  for (size_t i = 0; i < s.images.size(); ++i) {
    // One size word stands before each level and is shared by its faces, so it is taken from the
    // first face; all faces of a level are expected to be equally large.
    if (i % faces == 0) Put32(&out, static_cast<uint32_t>(s.images[i].size()), s.swap);
    out = Cat(out, s.images[i]);
    while (out.size() % 4 != 0) out.push_back(0);
  }
  return out;
}

// Copies the record's pixels for comparison; a record without a buffer gives an empty vector.
Bytes Pixels(const vitrel::ImageDecoder& d) {
  const uint8_t* p = static_cast<const uint8_t*>(d.pixels.data());
  return p == nullptr ? Bytes() : Bytes(p, p + d.pixels.size());
}

// The ETC helper's buffers are released with free, so unique_ptr's default delete would not match
// them.
struct FreeDeleter {
  void operator()(uint8_t* p) const { free(p); }
};

// --- PVR ---------------------------------------------------------------------------

TEST(PvrContainerTest, LevelsAndFormatsOfBothEntryPoints) {
  // 256 + 64 + 16 + 4 = 340 bytes, the whole chain of an 8x8 RGBA picture.
  const Bytes rgba_chain = Pattern(8 * 8 * 4 + 4 * 4 * 4 + 2 * 2 * 4 + 4);
  struct Case {
    const char* what;
    Bytes file;
    bool create;  // CreateFromPVR, else DecodeByType type 3
    int32_t format;
    // Levels after the first. Version 3 counts the first level in its header (4 gives 3), while
    // version 2 leaves it out (2 gives 2) and counts for nothing without flag 0x100.
    int16_t extra;
    uint32_t bytes;
    uint8_t alpha;
  };
  // The two entry points map formats differently: the same RGB888 file becomes format 1 through
  // type 3 but leaves the preset through CreateFromPVR.
  const Case cases[] = {
      {"v3 RGBA, 4 levels", PvrV3(kPvrRGBA8888, 8, 8, 4, rgba_chain), true, 0, 3, 340, 1},
      {"v3 RGBA, 4 levels, type 3", PvrV3(kPvrRGBA8888, 8, 8, 4, rgba_chain), false, 0, 3, 340, 1},
      {"v3 with metadata", PvrV3(kPvrRGB888, 4, 2, 1, Pattern(24), 12), false, 1, 0, 24, 0},
      {"v3 RGB keeps the preset format", PvrV3(kPvrRGB888, 4, 2, 1, Pattern(24)), true, 42, 0, 24, 0},
      {"v3 no mipmap count", PvrV3(kPvrRGBA8888, 2, 2, 0, Pattern(16)), true, 0, 0, 16, 1},
      {"v3 ETC2 kept by type 3", PvrV3(kPvrETC2RGB, 8, 8, 1, Pattern(32)), false, 42, 0, 32, 0},
      {"v3 ASTC 6x6", PvrV3(kPvrASTC6x6, 12, 6, 1, Pattern(32)), true, 31, 0, 32, 1},
      {"v2 with the mipmap flag", PvrV2(4, 4, 2, 0x100 | 18, Pattern(84), 84), true, 0, 2, 84, 1},
      {"v2 without the flag", PvrV2(4, 4, 5, 18, Pattern(64), 64), true, 0, 0, 64, 1},
      {"v2 RGB565 by type 3", PvrV2(2, 2, 0, 19, Pattern(8), 8), false, 9, 0, 8, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vitrel::ImageDecoder d;
    // A preset that none of the mapped formats here uses, so a result of 42 means the reader left
    // the format alone.
    d.format = 42;
    d.keep_compressed = 1;
    const uint32_t length = static_cast<uint32_t>(c.file.size());
    ASSERT_TRUE(c.create ? d.CreateFromPVR(c.file.data(), length)
                         : d.DecodeByType(vitrel::kImageTypePVR, c.file.data(), length));
    EXPECT_EQ(d.format, c.format);
    EXPECT_EQ(d.extra_levels, c.extra);
    EXPECT_EQ(d.pixels.size(), c.bytes);
    EXPECT_EQ(d.has_alpha, c.alpha);
    // One buffer holding every level as stored.
    EXPECT_EQ(Pixels(d), Bytes(c.file.end() - c.bytes, c.file.end()));
  }
}

TEST(PvrContainerTest, Etc2DataIsDecodedUnlessKeptCompressed) {
  // An 8 x 8 RGBA picture with translucent pixels, encoded with its chain.
  Bytes px(8 * 8 * 4);
  // Rows 0 to 3 are opaque and rows 4 to 7 have alpha 64. The change falls on a 4x4 block border,
  // so every block holds a single alpha value.
  for (size_t i = 0; i < 64; ++i) {
    px[i * 4] = static_cast<uint8_t>(i * 4);
    px[i * 4 + 1] = 90;
    px[i * 4 + 2] = static_cast<uint8_t>(255 - i * 2);
    px[i * 4 + 3] = i < 32 ? 255 : 64;
  }
  vitrel::PixelFormat format = vitrel::kPixelFormatRGBA8;
  uint32_t etc_length = 0;
  vitrel::Vector2i size;
  size.x = 8;
  size.y = 8;
  std::unique_ptr<uint8_t, FreeDeleter> etc(
      vitrel::EtcHelper::Encode2ETC2(px.data(), static_cast<uint32_t>(px.size()), format, true, size, etc_length));
  ASSERT_NE(etc, nullptr);
  // The encoded chain is 64 + 16 + 16 + 16 = 112 bytes, as the 2x2 and 1x1 levels still fill a
  // block each.
  const Bytes data(etc.get(), etc.get() + etc_length);
  const Bytes file = PvrV3(kPvrETC2RGBA, 8, 8, 4, data);
  // The expected pixels come from the same decoder, so the comparison tests the container handling
  // and not the quality of the codec.
  std::unique_ptr<uint8_t, FreeDeleter> expected(
      vitrel::EtcHelper::DecodeETC2(data.data(), etc_length, size, vitrel::kPixelFormatETC2RGBA8));

  // keep_compressed is left at its default here, which selects decoding.
  vitrel::ImageDecoder decoded;
  ASSERT_TRUE(decoded.CreateFromData(file.data(), static_cast<uint32_t>(file.size())));
  EXPECT_EQ(decoded.format, vitrel::kPixelFormatRGBA8);
  EXPECT_EQ(decoded.pixels.size(), 8u * 8 * 4);
  EXPECT_EQ(decoded.has_alpha, 1);
  EXPECT_EQ(decoded.width, 8);
  EXPECT_EQ(decoded.row_size, 32u);
  // The buffer holds one level now.
  EXPECT_EQ(decoded.extra_levels, 0);
  EXPECT_EQ(Pixels(decoded), Bytes(expected.get(), expected.get() + 256));
  // Pixel 40 is the first of row 5, in the translucent half.
  EXPECT_EQ(Pixels(decoded)[4 * 40 + 3], 64);

  vitrel::ImageDecoder kept;
  kept.keep_compressed = 1;
  ASSERT_TRUE(kept.CreateFromPVR(file.data(), static_cast<uint32_t>(file.size())));
  EXPECT_EQ(kept.format, vitrel::kPixelFormatETC2RGBA8);
  EXPECT_EQ(kept.extra_levels, 3);
  // With the data kept, all four encoded levels must arrive unchanged, not just the first.
  EXPECT_EQ(Pixels(kept), data);
}

TEST(PvrContainerTest, SizesBeyondTheBytesAreRefused) {
  Bytes v3_meta_beyond = PvrV3(kPvrRGBA8888, 2, 2, 1, Pattern(16), 0);
  // The file is 52 header bytes and 16 data bytes long; offset 48 holds the metadata size.
  v3_meta_beyond[48] = 17;  // 52 + 17 > 68
  Bytes v3_meta_wraps = PvrV3(kPvrRGBA8888, 2, 2, 1, Pattern(16), 0);
  // In 32 bits 52 + 0xFFFFFFFF would come to 51 and look valid, so this case needs the sum to be
  // made in 64 bits.
  memset(&v3_meta_wraps[48], 0xFF, 4);
  struct Case {
    const char* what;
    Bytes file;
  };
  // Where a limit is tested, the data is long enough on its own: a 4x4 chain has 3 levels and 84
  // bytes, so the file with 4 levels and 200 bytes can fail only for its level count. A version 2
  // size of 0xFFFFFFF0 plus 52 would wrap to 36. Ten zero bytes lack the version 3 magic and are
  // then too short for the version 2 fields.
  const Case cases[] = {
      {"v3 header cut", Cut(PvrV3(kPvrRGBA8888, 1, 1, 1, Pattern(4)), 51)},
      {"v3 metadata beyond the input", v3_meta_beyond},
      {"v3 metadata size wrapping", v3_meta_wraps},
      {"v3 without data", PvrV3(kPvrRGBA8888, 2, 2, 1, {})},
      {"v3 first level short", PvrV3(kPvrRGBA8888, 4, 4, 1, Pattern(63))},
      {"v3 second level short", PvrV3(kPvrRGBA8888, 4, 4, 2, Pattern(64 + 15))},
      {"v3 more levels than the chain", PvrV3(kPvrRGBA8888, 4, 4, 4, Pattern(200))},
      {"v3 ETC2 first level short", PvrV3(kPvrETC2RGBA, 8, 8, 1, Pattern(63))},
      {"v3 zero width", PvrV3(kPvrRGBA8888, 0, 4, 1, Pattern(64))},
      {"v3 width beyond the cap", PvrV3(kPvrETC2RGB, 16385, 1, 1, Pattern(4104 * 8))},
      {"v2 data beyond the input", PvrV2(2, 2, 0, 18, Pattern(16), 17)},
      {"v2 data size wrapping", PvrV2(2, 2, 0, 18, Pattern(16), 0xFFFFFFF0u)},
      {"v2 header cut", Bytes(10, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool create : {true, false}) {
      vitrel::ImageDecoder d;
      // Values a refused file must leave as they are. A failed PVR load does not clear the record,
      // in contrast to a failed KTX load.
      d.format = 57;
      d.width = 7;
      d.extra_levels = 2;
      const uint32_t length = static_cast<uint32_t>(c.file.size());
      EXPECT_FALSE(create ? d.CreateFromPVR(c.file.data(), length)
                          : d.DecodeByType(vitrel::kImageTypePVR, c.file.data(), length));
      EXPECT_EQ(d.format, 57);
      EXPECT_EQ(d.width, 7);
      EXPECT_EQ(d.extra_levels, 2);
      EXPECT_EQ(d.pixels.data(), nullptr);
    }
  }
}

// --- KTX ---------------------------------------------------------------------------

TEST(KtxContainerTest, AByteSwappedFileReadsAsItsTwin) {
  KtxLayout layout;
  layout.levels = 3;
  layout.images = {Pattern(64, 1), Pattern(16, 2), Pattern(4, 3)};
  // The explicit length 8 keeps the terminating zero inside the value, and it must survive
  // reading. The three pairs need 1, 2 and 1 fill bytes, so a wrong step between pairs would lose
  // the later ones.
  layout.key_values = {{"KTXorientation", std::string("S=r,T=d", 8)}, {"tool", "x"}, {"tool", "second"}};
  KtxLayout swapped = layout;
  swapped.swap = true;

  vitrel::ImageDecoder native;
  vitrel::KtxKeyValues native_kv;
  const Bytes a = Ktx(layout);
  ASSERT_TRUE(native.DecodeByType(vitrel::kImageTypeKTX, a.data(), static_cast<uint32_t>(a.size()), &native_kv));
  EXPECT_EQ(native.format, vitrel::kPixelFormatRGBA8);
  EXPECT_EQ(native.width, 4);
  EXPECT_EQ(native.height, 4);
  EXPECT_EQ(native.extra_levels, 2);
  EXPECT_EQ(native.has_alpha, 1);
  EXPECT_EQ(Pixels(native), Cat(Cat(layout.images[0], layout.images[1]), layout.images[2]));
  ASSERT_EQ(native_kv.size(), 2u);
  EXPECT_EQ(native_kv["KTXorientation"], std::string("S=r,T=d", 8));
  EXPECT_EQ(native_kv["tool"], "x");  // the first occurrence wins

  vitrel::ImageDecoder twin;
  vitrel::KtxKeyValues twin_kv;
  const Bytes b = Ktx(swapped);
  // Makes sure the swap did change the file, as the comparisons below would otherwise prove
  // nothing.
  ASSERT_NE(a, b);
  ASSERT_TRUE(twin.CreateFromData(b.data(), static_cast<uint32_t>(b.size())));
  // The same record is loaded a second time, now collecting the key/value pairs, so the new
  // contents have to replace the old ones.
  ASSERT_TRUE(twin.DecodeByType(vitrel::kImageTypeKTX, b.data(), static_cast<uint32_t>(b.size()), &twin_kv));
  EXPECT_EQ(twin.format, native.format);
  EXPECT_EQ(twin.width, native.width);
  EXPECT_EQ(twin.height, native.height);
  EXPECT_EQ(twin.extra_levels, native.extra_levels);
  EXPECT_EQ(twin.row_size, native.row_size);
  EXPECT_EQ(Pixels(twin), Pixels(native));
  EXPECT_EQ(twin_kv, native_kv);
}

TEST(KtxContainerTest, CubeMapLevelsGiveOneImagePerFace) {
  KtxLayout layout;
  layout.gl_format = 0;
  // Compressed formats go with a client format of 0, hence the zero above.
  layout.internal_format = 0x9278;  // ETC2 RGBA8
  layout.width = layout.height = 8;
  layout.faces = 6;
  layout.levels = 3;
  Bytes all;
  for (uint32_t level = 0; level < 3; ++level) {
    for (uint32_t face = 0; face < 6; ++face) {
      // An 8x8 level has four 16-byte blocks; the 4x4 and 2x2 levels have one each. The seed runs
      // from 0 to 17, so images in a wrong order do not match.
      layout.images.push_back(Pattern(level == 0 ? 64 : 16, static_cast<uint8_t>(level * 6 + face)));
      all = Cat(all, layout.images.back());
    }
  }
  const Bytes file = Ktx(layout);
  vitrel::ImageDecoder d;
  ASSERT_TRUE(d.CreateFromData(file.data(), static_cast<uint32_t>(file.size())));
  // 3 levels of 6 faces are 18 images, and the first one is not counted.
  EXPECT_EQ(d.extra_levels, 17);
  EXPECT_EQ(d.format, vitrel::kPixelFormatETC2RGBA8);
  EXPECT_EQ(Pixels(d), all);

  // A format known to the reader without a number is copied as format 57.
  KtxLayout srgb;
  srgb.internal_format = 0x8C43;  // GL_SRGB8_ALPHA8
  srgb.images = {Pattern(64)};
  const Bytes srgb_file = Ktx(srgb);
  vitrel::ImageDecoder e;
  EXPECT_TRUE(e.DecodeByType(vitrel::kImageTypeKTX, srgb_file.data(), static_cast<uint32_t>(srgb_file.size())));
  EXPECT_EQ(e.format, vitrel::kPixelFormatInvalid);
  EXPECT_EQ(Pixels(e), srgb.images[0]);
}

TEST(KtxContainerTest, InvalidFilesLeaveAnEmptyRecord) {
  KtxLayout good;
  good.images = {Pattern(64)};
  // Applies one change to a copy of the good layout, which keeps the cases independent of each
  // other.
  auto with = [&](auto change) {
    KtxLayout s = good;
    change(s);
    return Ktx(s);
  };
  Bytes bad_endianness = Ktx(good);
  // The endianness word becomes 0x04030205, which fits neither byte order.
  bad_endianness[12] = 0x05;
  Bytes image_beyond = Ktx(good);
  // The size word still says 64, but the last image byte is gone.
  image_beyond.pop_back();
  Bytes key_values_beyond = Ktx(good);
  // Offset 60 holds the key/value size: 64 + 128 reaches past the 132 bytes of the file.
  key_values_beyond[60] = 0x80;
  Bytes identifier = Ktx(good);
  identifier[5] = '2';
  struct Case {
    const char* what;
    Bytes file;
  };
  // Each file is refused for its header, its sizes or the bytes present; all of them must end in
  // the same emptied record.
  const Case cases[] = {
      {"identifier", identifier},
      {"endianness", bad_endianness},
      {"header cut", Cut(Ktx(good), 63)},
      {"RGBA format with GL_RGB", with([](KtxLayout& s) { s.gl_format = 0x1907; })},
      {"compressed format with a client format", with([](KtxLayout& s) { s.internal_format = 0x9274; })},
      {"unknown internal format", with([](KtxLayout& s) { s.internal_format = 0x1234; })},
      {"no width", with([](KtxLayout& s) { s.width = 0; })},
      {"non-square cube", with([](KtxLayout& s) {
         // Six full images are supplied, so the missing bytes of other faces cannot be what gets
         // the file refused.
         s.faces = 6;
         s.height = 8;
         s.images.assign(6, Pattern(64));
       })},
      {"two faces", with([](KtxLayout& s) { s.faces = 2; })},
      {"depth without height", with([](KtxLayout& s) {
         s.height = 0;
         s.depth = 4;
       })},
      {"3D array", with([](KtxLayout& s) {
         s.depth = 4;
         s.elements = 2;
       })},
      {"levels beyond the chain", with([](KtxLayout& s) { s.levels = 4; })},
      {"missing level", with([](KtxLayout& s) { s.levels = 2; })},
      {"empty images", with([](KtxLayout& s) { s.images = {Bytes()}; })},
      {"image short of its level", with([](KtxLayout& s) { s.images = {Pattern(63)}; })},
      {"ETC2 image short of its blocks", with([](KtxLayout& s) {
         s.gl_format = 0;
         s.internal_format = 0x9278;
         // Width 5 needs two blocks across, 32 bytes, and the image has 16.
         s.width = 5;
         s.images = {Pattern(16)};
       })},
      {"image beyond the input", image_beyond},
      {"key/value data beyond the input", key_values_beyond},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vitrel::ImageDecoder d;
    const Bytes ok = Ktx(good);
    // Loads a good file first, so the empty fields checked below come from the failed load and not
    // from a fresh record.
    ASSERT_TRUE(d.DecodeByType(vitrel::kImageTypeKTX, ok.data(), static_cast<uint32_t>(ok.size())));
    EXPECT_FALSE(d.DecodeByType(vitrel::kImageTypeKTX, c.file.data(), static_cast<uint32_t>(c.file.size())));
    EXPECT_EQ(d.pixels.data(), nullptr);
    EXPECT_EQ(d.pixels.size(), 0u);
    EXPECT_EQ(d.width, 0);
    EXPECT_EQ(d.height, 0);
    EXPECT_EQ(d.extra_levels, 0);
    EXPECT_EQ(d.format, vitrel::kPixelFormatInvalid);
  }
}

}  // namespace
}  // namespace texture_container_test
