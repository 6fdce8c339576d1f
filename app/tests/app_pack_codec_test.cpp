// The pack decoders, checksum, name hash and resource URI parser.
#include <zlib.h>

#include <string>

#include "app/pack_codec.h"
#include "app/tests/pack_writer.h"
#include "gtest/gtest.h"

namespace {

using orvo_app::testing::Lz4Block;
using orvo_app::testing::ZlibBytes;
using orvo_app::testing::ZstdBytes;

// Encodes this text with the test helpers and decodes it again through each decoder, then checks
// how wrong sizes and bad input are reported. The checksum and the name hash are held against
// known values and zlib's own function, and the URI parser against a table of inputs. The tests
// share only this constant and can run in any order.
const std::string kText = "pack pack pack pack pack pack pack pack: a text that compresses";

TEST(PackCodecTest, DecodersRoundTripAndReportSizeMismatches) {
  const std::string lz4 = Lz4Block(kText);
  EXPECT_EQ(orvo_app::decompressLz4(lz4.data(), lz4.size(), kText.size(), nullptr), kText);
  EXPECT_EQ(orvo_app::lz4DecompressBlock(lz4.data(), lz4.size(), kText.size(), nullptr), kText);
  const std::string zl = ZlibBytes(kText);
  EXPECT_EQ(orvo_app::uncompressZlib(zl.data(), zl.size(), kText.size(), nullptr), kText);
  const std::string zs = ZstdBytes(kText);
  EXPECT_EQ(orvo_app::decompressZstd(zs.data(), zs.size(), kText.size(), nullptr), kText);

  // LZ4 with a larger expected size: empty, and the message replaces the text.
  std::string error = "earlier";
  EXPECT_EQ(orvo_app::decompressLz4(lz4.data(), lz4.size(), kText.size() + 5, &error), "");
  // Only the text up to ") = " is fixed; it names the block's size and the requested one, 5 more
  // than the text has.
  EXPECT_EQ(
      error.rfind(
          "failed to decompress(" + std::to_string(lz4.size()) + ", " + std::to_string(kText.size() + 5) + ") = ", 0),
      0u)
      << error;
  EXPECT_EQ(error.find("earlier"), std::string::npos);

  // zlib appends after a line break; a stream of the wrong size fails too.
  error = "earlier";
  EXPECT_EQ(orvo_app::uncompressZlib("garbage", 7, 10, &error), "");
  EXPECT_EQ(error.rfind("earlier\n", 0), 0u) << error;
  error.clear();
  EXPECT_EQ(orvo_app::uncompressZlib(zl.data(), zl.size(), kText.size() + 1, &error), "");
  EXPECT_FALSE(error.empty());
  // The line break separates two texts, so an error that was empty before stays without one.
  EXPECT_EQ(error.find('\n'), std::string::npos);

  // zstd names the library's error.
  error.clear();
  EXPECT_EQ(orvo_app::decompressZstd("not zstd", 8, 4, &error), "");
  EXPECT_EQ(error.rfind("zstd uncompress error: ", 0), 0u) << error;
  EXPECT_GT(error.size(), strlen("zstd uncompress error: "));
  // A frame that yields fewer bytes than asked is returned short.
  EXPECT_EQ(orvo_app::decompressZstd(zs.data(), zs.size(), kText.size() + 8, nullptr), kText);
}

TEST(PackCodecTest, ChecksumAndHashMatchTheirStandardForms) {
  const std::string data = "123456789";
  EXPECT_EQ(orvo_app::packCrc32(data.data(), data.size()), 0xCBF43926u);
  // The global ::crc32 is zlib's and serves as the reference; orvo_app::crc32 shares its name and
  // must agree with it on a longer text.
  EXPECT_EQ(orvo_app::crc32(kText.data(), kText.size()),
            static_cast<uint32_t>(::crc32(0, reinterpret_cast<const Bytef*>(kText.data()), kText.size())));
  EXPECT_EQ(orvo_app::packCrc32(nullptr, 0), 0u);
  EXPECT_EQ(orvo_app::packNameHash("", 0), 0u);
  EXPECT_EQ(orvo_app::elfHash("a", 1), 0x61u);
  // Each step shifts by one nibble and adds the byte: 0x61 * 16 + 0x62 = 0x672.
  EXPECT_EQ(orvo_app::packNameHash("ab", 2), 0x672u);
  // Long names fold the top nibble: the result always fits 31 bits, and
  // bytes count unsigned.
  const std::string high(40, '\xFF');
  EXPECT_LT(orvo_app::packNameHash(high.data(), high.size()), 0x80000000u);
  // A signed char would extend 0x80 to 0xFFFFFF80 before it is added.
  EXPECT_EQ(orvo_app::packNameHash("\x80", 1), 0x80u);
}

TEST(PackCodecTest, ParsesResourceUris) {
  // In rows with `ok` set, an empty type or pathParam means that the output is not checked, not
  // that it must be empty. The rows show that user information and port are dropped from the
  // location, that the location ends at "#", and that a key counts by its beginning: "typeX=1"
  // gives type 1.
  struct Case {
    const char* uri;
    bool ok;
    const char* scheme;
    const char* location;
    const char* type;
    const char* pathParam;
  } cases[] = {
      {"file:///sdcard/packs/ui.pack?type=orvo&path=a.png", true, "file", "/sdcard/packs/ui.pack", "orvo", "a.png"},
      {"http://host:8080/dir/x?type=1", true, "http", "host/dir/x", "1", ""},
      {"http://user:pw@host/x", true, "http", "host/x", "", ""},
      {"asset://ui.pack#frag?type=no", true, "asset", "ui.pack", "", ""},
      {"asset://ui.pack?typeX=1&pathY=2", true, "asset", "ui.pack", "1", "2"},
      {"asset://ui.pack?type&path", true, "asset", "ui.pack", "", ""},
      // The fifth piece keeps further "&".
      {"asset://p?a&b&c&d&path=x&type=y", true, "asset", "p", "", "x&type=y"},
      {"no separator", false, "", "", "", ""},
      {"http://@host/x", false, "", "", "", ""},      // empty user information
      {"http://user@host/x", false, "", "", "", ""},  // user information without ":"
      {"http://host:/x", false, "", "", "", ""},      // empty port
      {"http://host:8a/x", false, "", "", "", ""},
      {"http://", false, "", "", "", ""},
      {"://x", false, "", "", "", ""},
  };
  for (const Case& c : cases) {
    // The outputs start with marks, so that a refused URI can be shown to leave scheme and type
    // alone.
    std::string scheme = "s", type = "t", location, pathParam = "p";
    // The parser takes type before location, while the table lists location first.
    ASSERT_EQ(orvo_app::parseResourceUri(c.uri, &scheme, &type, &location, &pathParam), c.ok) << c.uri;
    if (!c.ok) {
      EXPECT_EQ(scheme, "s") << c.uri;  // untouched
      EXPECT_EQ(type, "t") << c.uri;
      continue;
    }
    EXPECT_EQ(scheme, c.scheme) << c.uri;
    EXPECT_EQ(location, c.location) << c.uri;
    if (*c.type) {
      EXPECT_EQ(type, c.type) << c.uri;
    }
    if (*c.pathParam) {
      EXPECT_EQ(pathParam, c.pathParam) << c.uri;
    }
  }
  std::string path;
  // Null is accepted for the parts a caller does not want.
  ASSERT_TRUE(orvo_app::splitUri("file:///a/b", nullptr, nullptr, &path, nullptr));
  EXPECT_EQ(path, "/a/b");
}

}  // namespace
