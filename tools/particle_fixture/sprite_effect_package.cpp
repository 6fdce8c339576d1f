/*
 * Builds a complete effect package in memory: a serialised sprite effect, a computed PNG and a
 * given configuration, joined into one zip archive. The sprite record is nested in the effect's
 * tree, and the effect names its image without a folder, while the archive holds both under "fx/".
 * The image name therefore has to stay the same in both places.
 */
#include "tools/particle_fixture/sprite_effect_package.h"

#include <math.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>

#include "map_data/bmd/byte_cursor.h"
#include "particle/runtime/nodes/colour_param.h"
#include "tools/particle_fixture/effect_file_writer.h"

namespace particle {
namespace test {

namespace {

// Zip record signatures and the version a stored member needs.
constexpr uint32_t kZipLocalHeader = 0x04034b50u;
constexpr uint32_t kZipCentralHeader = 0x02014b50u;
constexpr uint32_t kZipEndOfDirectory = 0x06054b50u;
constexpr uint16_t kZipVersionStored = 10;

}  // namespace

// The values carry no tags, so their order is the format. The fixed colour kind is followed by its
// one value, and the final flag of 1 by four corners as x, y pairs.
std::string SpriteKind() {
  std::string out;
  bmd::ByteWriter w(&out);
  w.I32(0);
  w.I32(0);  // draw order
  w.I32(0);  // billboard: facing the camera
  w.I32(kColourFixed);
  w.U32(0xFFFFFFFFu);
  w.I32(0);  // no corner colours
  w.I32(1);  // corners given
  for (float v : {-0.5f, -0.5f, 0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f}) w.F32(v);
  return out;
}

std::string SpriteEffect(int32_t count) {
  EffectFile f;
  // No draw layers: the whole tree draws.
  f.layers = 0;
  f.backLayers = 0;
  // Two names that the package has no members for put "spark.png" at index 2, so a reader that
  // ignores the index and takes the first image finds nothing.
  f.colourImages = {u"unused_a.png", u"unused_b.png", u"spark.png"};
  Record sprite = Emitting(count, 10.0f, 40);
  sprite.location = {2.0f, 2.0f, 2.0f, -2.0f, -2.0f, -2.0f};
  sprite.fadeInKind = kFadeNone;
  f.root.children.push_back(TreeNode{kNodeSprite, sprite, {}, SpriteKind()});
  return WriteEffect(f);
}

std::vector<uint8_t> SparkPng() {
  const int size = 16;
  std::vector<uint8_t> rgba(size * size * 4);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const float dx = (x + 0.5f - size / 2.0f) / (size / 2.0f);
      const float dy = (y + 0.5f - size / 2.0f) / (size / 2.0f);
      // Distance from the centre, measured at pixel centres: x = 0 gives -0.9375 and x = 15 gives
      // 0.9375. A corner pixel lies at about 1.33; the clamp to 1 makes its alpha 0 and keeps the
      // casts below from negative values.
      const float d = std::min(1.0f, std::sqrt(dx * dx + dy * dy));
      uint8_t* p = &rgba[(y * size + x) * 4];
      p[0] = 255;
      p[1] = static_cast<uint8_t>(200 * (1.0f - d) + 40);
      p[2] = 40;
      p[3] = static_cast<uint8_t>(255 * (1.0f - d));
    }
  }
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  image.width = size;
  image.height = size;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t bytes = 0;
  // Without a buffer this call only reports the size needed; the second call encodes and sets
  // bytes to the length written.
  png_image_write_to_memory(&image, nullptr, &bytes, 0, rgba.data(), 0, nullptr);
  std::vector<uint8_t> out(bytes);
  png_image_write_to_memory(&image, out.data(), &bytes, 0, rgba.data(), 0, nullptr);
  out.resize(bytes);
  return out;
}

std::vector<uint8_t> StoredZip(const std::vector<std::pair<std::string, std::string>>& members) {
  std::string out;
  std::string directory;
  bmd::ByteWriter w(&out);
  bmd::ByteWriter d(&directory);
  for (const auto& [name, body] : members) {
    // Taken before the local header is written, since the directory entry must point at that
    // header's first byte. After a first member with a 1-byte name and a 5-byte body it is 30 + 1
    // + 5 = 36.
    const uint32_t offset = static_cast<uint32_t>(out.size());
    const uint32_t crc =
        static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
    const uint32_t size = static_cast<uint32_t>(body.size());
    const uint16_t nameLength = static_cast<uint16_t>(name.size());
    w.U32(kZipLocalHeader);
    for (uint16_t v : {kZipVersionStored, uint16_t{0}, uint16_t{0}, uint16_t{0}, uint16_t{0}}) w.U16(v);
    // Stored data is not compressed, so both size fields hold the same number.
    for (uint32_t v : {crc, size, size}) w.U32(v);
    w.U16(nameLength);
    w.U16(0);
    out += name;
    out += body;
    d.U32(kZipCentralHeader);
    for (uint16_t v : {kZipVersionStored, kZipVersionStored, uint16_t{0}, uint16_t{0}, uint16_t{0}, uint16_t{0}}) {
      d.U16(v);
    }
    for (uint32_t v : {crc, size, size}) d.U32(v);
    for (uint16_t v : {nameLength, uint16_t{0}, uint16_t{0}, uint16_t{0}, uint16_t{0}}) d.U16(v);
    d.U32(0);  // external attributes
    d.U32(offset);
    directory += name;
  }
  const uint32_t directoryOffset = static_cast<uint32_t>(out.size());
  out += directory;
  // Counts and name lengths have 16 bits, sizes and offsets 32, so the input must fit these
  // ranges.
  const uint16_t count = static_cast<uint16_t>(members.size());
  w.U32(kZipEndOfDirectory);
  for (uint16_t v : {uint16_t{0}, uint16_t{0}, count, count}) w.U16(v);
  w.U32(static_cast<uint32_t>(directory.size()));
  w.U32(directoryOffset);
  w.U16(0);  // no comment
  return std::vector<uint8_t>(out.begin(), out.end());
}

std::vector<uint8_t> SpriteEffectPackage(int32_t count, const std::string& config) {
  const std::vector<uint8_t> png = SparkPng();
  // The image is copied by range because PNG data contains zero bytes, which would end a C string.
  return StoredZip({{"fx/sprite.efk", SpriteEffect(count)},
                    {"fx/spark.png", std::string(png.begin(), png.end())},
                    {"fx/config.json", config}});
}

}  // namespace test
}  // namespace particle
