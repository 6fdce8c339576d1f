// The inflation of fetched resources, and the pure parts of the engine
// callback adaptor: the indoor activity bytes, the UTF-8 cut of their texts
// and the tile source zoom range.
#include "jni/engine/resource_inflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "jni/engine/engine_callback_adaptor.h"

namespace {

// `plain` deflated with the given window bits (15 zlib, 31 gzip, -15 raw).
std::vector<uint8_t> Deflated(const std::vector<uint8_t>& plain, int windowBits) {
  // Zeroed fields leave the allocator hooks null, which makes zlib use its own allocator.
  z_stream stream{};
  EXPECT_EQ(Z_OK, deflateInit2(&stream, 9, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY));
  // deflateBound gives the worst-case size, so one deflate call with Z_FINISH can reach
  // Z_STREAM_END; the unused tail is cut off below.
  std::vector<uint8_t> out(deflateBound(&stream, plain.size()) + 32);
  stream.next_in = const_cast<Bytef*>(plain.data());
  stream.avail_in = static_cast<uInt>(plain.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(Z_STREAM_END, deflate(&stream, Z_FINISH));
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

std::vector<uint8_t> Text(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Repeats a ten-character pattern, so 12 bytes read "map tiles ma". The index stops at 9 and never
// reaches the literal's closing zero. Such input deflates to a small fraction of its size, which
// makes the output buffer grow during inflation.
std::vector<uint8_t> Repeated(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>("map tiles "[i % 10]);
  return bytes;
}

TEST(ResourceInflateTest, ZlibAndGzipInflateOtherBytesDoNot) {
  const std::vector<uint8_t> plain = Repeated(200000);  // far beyond the first capacity
  const std::vector<uint8_t> one = Text("x");
  const std::vector<uint8_t> zlib = Deflated(plain, 15);
  std::vector<uint8_t> truncated = zlib;
  // Half the stream has no end marker, so the bytes that do inflate must not be reported as a
  // result.
  truncated.resize(truncated.size() / 2);
  std::vector<uint8_t> corrupted = Deflated(plain, 31);
  // A gzip trailer is four CRC bytes followed by four length bytes. The sixth byte from the end is
  // therefore the third CRC byte, and flipping all its bits is certain to change it.
  corrupted[corrupted.size() - 6] ^= 0xFF;  // the gzip trailer's check value
  const struct {
    const char* what;
    std::vector<uint8_t> input;
    bool inflates;
    // Null means the output must be empty, which covers the failures as well as the empty stream
    // that inflates successfully to nothing.
    const std::vector<uint8_t>* expected;
  } cases[] = {
      {"zlib", zlib, true, &plain},
      {"gzip", Deflated(plain, 31), true, &plain},
      {"one byte inflated", Deflated(one, 15), true, &one},
      {"empty stream", Deflated({}, 31), true, nullptr},
      {"raw deflate", Deflated(plain, -15), false, nullptr},
      {"plain text", Text("{\"style\":1}"), false, nullptr},
      {"one plain byte", Text("x"), false, nullptr},
      {"truncated", truncated, false, nullptr},
      {"bad check value", corrupted, false, nullptr},
  };
  for (const auto& c : cases) {
    // Starts with leftover bytes, so a call that appends to the output or leaves it untouched on
    // failure is caught.
    std::vector<uint8_t> out = {9, 9};
    EXPECT_EQ(c.inflates,
              orvo_jni::inflateResource(c.input.data(), c.input.size(), orvo_jni::kDefaultInflateLimit, &out))
        << c.what;
    if (c.expected != nullptr) {
      EXPECT_EQ(*c.expected, out) << c.what;
    } else {
      EXPECT_TRUE(out.empty()) << c.what;
    }
  }
  std::vector<uint8_t> out;
  // A null pointer with a length and a real pointer with length 0 both count as failure.
  EXPECT_FALSE(orvo_jni::inflateResource(nullptr, 4, orvo_jni::kDefaultInflateLimit, &out));
  EXPECT_FALSE(orvo_jni::inflateResource(zlib.data(), 0, orvo_jni::kDefaultInflateLimit, &out));
}

TEST(ResourceInflateTest, TheLimitHoldsTheInflatedSize) {
  const std::vector<uint8_t> plain = Repeated(100000);
  const std::vector<uint8_t> gzip = Deflated(plain, 31);
  std::vector<uint8_t> out;
  EXPECT_TRUE(orvo_jni::inflateResource(gzip.data(), gzip.size(), plain.size(), &out));
  EXPECT_EQ(plain.size(), out.size());
  // The limit is inclusive: 100000 bytes pass at 100000 and fail at 99999. The output still holds
  // the earlier success here, so finding it empty shows that failure clears it.
  EXPECT_FALSE(orvo_jni::inflateResource(gzip.data(), gzip.size(), plain.size() - 1, &out));
  EXPECT_TRUE(out.empty());
  // The setting: 64 MiB unless changed, never 0.
  EXPECT_EQ(orvo_jni::kDefaultInflateLimit, orvo_jni::resourceInflateLimit());
  // The setter returns the previous limit, and a requested 0 is stored as 1.
  EXPECT_EQ(orvo_jni::kDefaultInflateLimit, orvo_jni::setResourceInflateLimit(0));
  EXPECT_EQ(1u, orvo_jni::resourceInflateLimit());
  // The setting outlives this test, so the default is put back for those that run later.
  orvo_jni::setResourceInflateLimit(orvo_jni::kDefaultInflateLimit);
}

TEST(IndoorActivityBytesTest, FieldsInOrderWithLittleEndianIntegersAndShortTexts) {
  IndoorActivityInfo info;
  info.name = "Mall";
  info.floorName = "F1";
  info.floorIndex = -2;
  info.poiId = "B0";
  info.furtherText = "x";
  // This list sets the number of floors sent; the name lists beside it are padded with empty texts
  // or cut to its length.
  info.floorIndexes = {1, -2};
  info.floorNames = {"F1"};              // shorter than the indexes
  info.thirdList = {"a", "b", "extra"};  // longer: the extra entry is not sent
  // 258 is 0x0102, which little-endian order writes as 2, 1, 0, 0.
  info.parkingFloors = {258};
  info.showZoom = 17.0f;  // not sent
  const std::vector<uint8_t> expected = {
      4,    'M',  'a',  'l',  'l', 0,   2,   'F', '1',  // name, second name, floor name
      0xFE, 0xFF, 0xFF, 0xFF,                           // floor index -2
      2,    'B',  '0',  1,    'x',                      // poi id, further text
      2,    0,    0,    0,                              // two floors
      1,    0,    0,    0,    2,   'F', '1', 1,   'a',  //
      0xFE, 0xFF, 0xFF, 0xFF, 0,   1,   'b',            // the missing floor name is empty
      1,    0,    0,    0,    2,   1,   0,   0,         // one parking floor: 258
  };
  EXPECT_EQ(expected, orvo_jni::serializeIndoorActivity(info));
  // An empty record takes 17 bytes: five empty texts of one length byte each, plus the floor index
  // and two list counts of four bytes each.
  EXPECT_EQ(std::vector<uint8_t>({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
            orvo_jni::serializeIndoorActivity(IndoorActivityInfo()));
}

// A text's length is sent in one byte, so 255 is the most it can hold, and the cut must not split
// a UTF-8 character.
TEST(IndoorActivityBytesTest, LongTextsAreCutOnACharacterBoundary) {
  std::string cjk;  // 100 three-byte characters: 300 bytes
  for (int i = 0; i < 100; ++i) cjk += "\xe4\xb8\xad";
  const struct {
    std::string text;
    size_t length;
  } cases[] = {
      {cjk, 255},                                         // 85 whole characters
      {"a" + cjk, 253},                                   // 1 + 84 * 3: the 85th would pass 255
      {std::string(300, 'a'), 255},                       //
      {std::string(254, 'a') + "\xf0\x9f\x98\x80", 254},  // a four-byte character at the end
      {std::string(255, 'a'), 255},                       //
      {"", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.length, orvo_jni::utf8PrefixLength(c.text, orvo_jni::kIndoorTextMaxBytes)) << c.text.size();
    IndoorActivityInfo info;
    info.floorName = c.text;
    const std::vector<uint8_t> bytes = orvo_jni::serializeIndoorActivity(info);
    // Two empty names, the floor name's length byte and its text, the four-byte floor index, two
    // more empty texts and two zero counts. This puts the floor name's length at offset 2 and its
    // text at offset 3.
    ASSERT_EQ(2 + 1 + c.length + 4 + 2 + 8, bytes.size());
    EXPECT_EQ(c.length, bytes[2]);
    EXPECT_EQ(c.text.substr(0, c.length), std::string(bytes.begin() + 3, bytes.begin() + 3 + c.length));
  }
}

// Values outside 3 to 20 move to the nearer end, so 1 gives 3 and 25 gives 20. Both ends map to
// themselves, and the int32 extremes must clamp too.
TEST(TileSourceZoomTest, ZoomsAreHeldToTheTileRange) {
  const struct {
    int32_t in, out;
  } cases[] = {{1, 3}, {25, 20}, {3, 3}, {20, 20}, {14, 14}, {-7, 3}, {INT32_MAX, 20}, {INT32_MIN, 3}};
  for (const auto& c : cases) EXPECT_EQ(c.out, orvo_jni::clampTileSourceZoom(c.in)) << c.in;
}

}  // namespace
