// The gzip inflaters: round trips, the cap on inflated bytes, and streams
// that do not end cleanly.
#include "qtk/codec/gzip.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <vector>

#include "qtk/codec/tests/codec_fixtures.h"

namespace {

using Inflater = int32_t (*)(const uint8_t*, uint32_t, uint8_t**, uint32_t*, uint32_t);

struct Inflated {
  int32_t rc = -1;
  std::vector<uint8_t> bytes;
};

// Runs one inflater and checks its output contract. On success the callee hands over a heap
// buffer, which is copied into the result and released here with free. On a nonzero return both
// out-parameters must still hold the marker values set below, so each failure case in this file
// also checks that nothing was written.
Inflated InflateWith(Inflater inflater, const std::vector<uint8_t>& in, uint32_t cap = vitrel::kGzipMaxOutputBytes) {
  Inflated result;
  uint8_t* out = reinterpret_cast<uint8_t*>(1);  // untouched on failure
  uint32_t length = 12345;
  result.rc = inflater(in.data(), static_cast<uint32_t>(in.size()), &out, &length, cap);
  if (result.rc == 0) {
    result.bytes.assign(out, out + length);
    free(out);
  } else {
    EXPECT_EQ(out, reinterpret_cast<uint8_t*>(1));
    EXPECT_EQ(length, 12345u);
  }
  return result;
}

TEST(GzipTest, BothInflatersRoundTripAndHoldTheCap) {
  std::vector<uint8_t> text;
  // The modulus 10 covers the ten characters and skips the literal's terminating NUL.
  for (int i = 0; i < 50000; ++i) text.push_back(static_cast<uint8_t>("map tiles "[i % 10]));
  const std::vector<uint8_t> gz = codec_test::Gzip(text);
  // 16 MiB of zeros in about 16 KiB: the buffer has to grow many times.
  const std::vector<uint8_t> zeros(16u << 20, 0);
  const std::vector<uint8_t> bomb = codec_test::Gzip(zeros);
  ASSERT_LT(bomb.size(), 40000u);
  for (Inflater inflater : {&vitrel::Orvobase_Gzdecompress, &vitrel::Orvobase_GzdecompressDoubling}) {
    // A failed run leaves bytes empty, so this comparison checks the return code too.
    EXPECT_EQ(InflateWith(inflater, gz).bytes, text);
    // Exactly the cap succeeds; one byte under it fails.
    EXPECT_EQ(InflateWith(inflater, gz, static_cast<uint32_t>(text.size())).rc, 0);
    EXPECT_EQ(InflateWith(inflater, gz, static_cast<uint32_t>(text.size() - 1)).rc, -1);
    EXPECT_EQ(InflateWith(inflater, bomb, 1u << 20).rc, -1);
    // Uses the default cap, so this also requires kGzipMaxOutputBytes to be at least 16 MiB.
    const Inflated all = InflateWith(inflater, bomb);
    ASSERT_EQ(all.rc, 0);
    EXPECT_EQ(all.bytes.size(), zeros.size());
  }
}

TEST(GzipTest, StreamsThatDoNotEndCleanlyFail) {
  const std::vector<uint8_t> gz = codec_test::Gzip(std::vector<uint8_t>(4000, 'a'));
  // The gzip trailer is 8 bytes, CRC-32 then length; dropping 6 leaves only half of the CRC.
  std::vector<uint8_t> cut(gz.begin(), gz.end() - 6);  // trailer incomplete
  std::vector<uint8_t> body(gz.begin(), gz.begin() + 14);
  std::vector<uint8_t> bad_crc = gz;
  // Size minus 6 is the third of the four CRC bytes, so the deflate data and the length stay valid
  // and only the checksum disagrees.
  bad_crc[bad_crc.size() - 6] ^= 1;
  // Right magic bytes, but the method byte is 1 where deflate is 8.
  const std::vector<uint8_t> junk = {0x1F, 0x8B, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  const std::vector<uint8_t>* const bads[] = {&cut, &body, &bad_crc, &junk};
  for (Inflater inflater : {&vitrel::Orvobase_Gzdecompress, &vitrel::Orvobase_GzdecompressDoubling}) {
    for (const std::vector<uint8_t>* bad : bads) EXPECT_EQ(InflateWith(inflater, *bad).rc, -1);
    uint8_t* out = nullptr;
    uint32_t length = 0;
    // Null input with a nonzero length, then a valid pointer with zero length.
    EXPECT_EQ(inflater(nullptr, 10, &out, &length, vitrel::kGzipMaxOutputBytes), -1);
    EXPECT_EQ(inflater(gz.data(), 0, &out, &length, vitrel::kGzipMaxOutputBytes), -1);
  }
}

}  // namespace
