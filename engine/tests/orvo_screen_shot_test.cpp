/*
 * Checks the inherited getScreenShotInto of a provider that overrides only getScreenShot. Each
 * case sets up a provider and a sink, asks for a shot into the sink, and then compares the
 * returned record with the bytes the sink received. A rejected shot must come back with valid,
 * width and size all zero.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "engine/orvo_engine_interfaces.h"
#include "engine/tests/screen_shot_test_sink.h"

namespace {

// A provider that only makes screen shots of its own: `width` x `height`
// pixels (each holding its index) in a record of `size` bytes.
class OwnShots : public IOrvoScreenShotProvider {
 public:
  OrvoScreenShot getScreenShot(double, double, double, double) override {
    OrvoScreenShot shot;
    if (!make) return shot;
    shot.valid = 1;
    shot.width = width;
    shot.height = height;
    shot.size = size;
    shot.pixels = static_cast<uint8_t*>(malloc(size));
    // The bound stops before a partial pixel: size 8 writes indices 0 and 1 only.
    for (uint32_t i = 0; i + 4 <= size; i += 4) {
      const uint32_t index = i / 4;
      memcpy(shot.pixels + i, &index, 4);
    }
    return shot;
  }
  bool make = true;
  int32_t width = 2;
  int32_t height = 3;
  // Set apart from width and height so a case can make them disagree; 2 x 3 pixels of 4 bytes need
  // 24.
  uint32_t size = 24;
};

TEST(ScreenShotIntoTest, ProvidersOfTheirOwnShotsCopyIntoTheSinkWhenItFits) {
  struct Case {
    const char* what;
    bool make;
    uint32_t size;
    size_t room;
    bool refuse;
    bool read;
  };
  const Case cases[] = {
      {"fits", true, 24, 24, false, true},
      {"more room than needed", true, 24, 64, false, true},
      {"a record smaller than its pixels", true, 8, 24, false, false},
      {"a sink with too little room", true, 24, 20, false, false},
      {"a sink that refuses", true, 24, 24, true, false},
      {"no shot", false, 24, 24, false, false},
  };
  for (const Case& c : cases) {
    OwnShots provider;
    provider.make = c.make;
    provider.size = c.size;
    VectorShotSink sink(c.room, c.refuse);
    const OrvoScreenShot shot = provider.getScreenShotInto(0, 0, 100, 100, &sink);
    // Null on success too: the caller gets the pixels only through the sink.
    EXPECT_EQ(nullptr, shot.pixels) << c.what;
    ASSERT_EQ(c.read ? 1 : 0, shot.valid) << c.what;
    if (!c.read) {
      EXPECT_EQ(0, shot.width) << c.what;
      EXPECT_EQ(0u, shot.size) << c.what;
      continue;
    }
    // The shot's own size, not the rectangle asked for.
    EXPECT_EQ(2, sink.askedWidth) << c.what;
    EXPECT_EQ(3, sink.askedHeight) << c.what;
    EXPECT_EQ(2, shot.width) << c.what;
    EXPECT_EQ(3, shot.height) << c.what;
    EXPECT_EQ(24u, shot.size) << c.what;
    uint32_t last = 0;
    // Byte 20 starts the last of six pixels, index 5, so a truncated copy shows here.
    memcpy(&last, sink.bytes.data() + 20, 4);
    EXPECT_EQ(5u, last) << c.what;
    if (c.room > 24) {
      EXPECT_EQ(0xEE, sink.bytes[24]) << c.what;
    }
  }
  OwnShots provider;
  // The rectangle matches the shot's 2 x 3, leaving the null sink as the only reason to fail.
  EXPECT_EQ(0, provider.getScreenShotInto(0, 0, 2, 3, nullptr).valid);
}

}  // namespace
