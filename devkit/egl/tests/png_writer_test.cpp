/*
 * Writes PNG files into a fresh temporary directory, reads them back through libpng's simplified
 * API to compare pixels, and checks that refused or failed writes leave nothing behind. The
 * fixture makes the directory before a test and removes it afterwards. The small source image is
 * computed by formula, so the byte expected at any position can be worked out from its row, column
 * and channel.
 */
#include "devkit/egl/png_writer.h"

#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

class PngWriterTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X in place, so the template must be a writable array.
    char tmpl[] = "/tmp/png_writer_test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    // rmdir removes only an empty directory, so the name of any further file a test writes has to
    // be added to this list. For names not written, remove just fails.
    for (const char* name : {"a.png", "b.png", "big.png"}) remove((dir_ + "/" + name).c_str());
    rmdir(dir_.c_str());
  }

  static bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
  }

  // Reads a PNG back as 8-bit RGBA rows, top first.
  static bool ReadPng(const std::string& path, uint32_t* width, uint32_t* height, std::vector<uint8_t>* rgba) {
    // The simplified API needs the version set before the read begins. The format is set between
    // begin and finish, and decides both the buffer size and the conversion.
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGBA;
    rgba->resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba->data(), 0, nullptr)) {
      png_image_free(&image);
      return false;
    }
    *width = image.width;
    *height = image.height;
    return true;
  }

  std::string dir_;
};

// 5x3 pixels, every byte different, rows padded to a 28-byte stride.
constexpr uint32_t kPngW = 5;
constexpr uint32_t kPngH = 3;
constexpr size_t kPngStride = kPngW * 4 + 8;

// Values run from 1 to 2 * 64 + 4 * 8 + 3 + 1 = 164 without repeats: channels stay below the step
// of 8, and a row's offsets below 64.
uint8_t PngByte(uint32_t row, uint32_t x, uint32_t channel) {
  return static_cast<uint8_t>(row * 64 + x * 8 + channel + 1);
}

std::vector<uint8_t> PngSource() {
  // 0xee (238) lies above every value PngByte gives for this image, so padding taken for pixels
  // shows up as a mismatch.
  std::vector<uint8_t> pixels(kPngStride * kPngH, 0xee);
  for (uint32_t row = 0; row < kPngH; ++row) {
    for (uint32_t x = 0; x < kPngW; ++x) {
      for (uint32_t c = 0; c < 4; ++c) pixels[row * kPngStride + x * 4 + c] = PngByte(row, x, c);
    }
  }
  return pixels;
}

TEST_F(PngWriterTest, RowsComeBackInImageOrder) {
  struct Case {
    devkit::PngRowOrder order;
    bool flipped;
  };
  const Case cases[] = {{devkit::PngRowOrder::kTopDown, false}, {devkit::PngRowOrder::kBottomUp, true}};
  std::vector<uint8_t> source = PngSource();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flipped);
    std::string path = dir_ + "/a.png";
    ASSERT_TRUE(devkit::WritePngRgba(path.c_str(), source.data(), kPngW, kPngH, kPngStride, c.order));
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> back;
    ASSERT_TRUE(ReadPng(path, &width, &height, &back));
    ASSERT_EQ(width, kPngW);
    ASSERT_EQ(height, kPngH);
    for (uint32_t y = 0; y < kPngH; ++y) {
      // With kBottomUp the file's top row, y = 0, must hold memory row 2.
      uint32_t source_row = c.flipped ? kPngH - 1 - y : y;
      for (uint32_t x = 0; x < kPngW; ++x) {
        for (uint32_t ch = 0; ch < 4; ++ch) {
          ASSERT_EQ(back[(y * kPngW + x) * 4 + ch], PngByte(source_row, x, ch))
              << "y=" << y << " x=" << x << " channel " << ch;
        }
      }
    }
  }
}

TEST_F(PngWriterTest, BadArgumentsAndUnwritablePathsFail) {
  std::vector<uint8_t> source = PngSource();
  const uint8_t* px = source.data();
  std::string ok_path = dir_ + "/b.png";
  struct Case {
    const char* what;
    std::string path;
    const uint8_t* pixels;
    uint32_t width, height;
    size_t stride;
  };
  // Each case spoils one argument. The too-wide one has a huge stride so that the size limit, not
  // the stride check, refuses it; the short stride is 19 where 20 is needed.
  const Case cases[] = {
      {"null pixels", ok_path, nullptr, kPngW, kPngH, kPngStride},
      {"zero width", ok_path, px, 0, kPngH, kPngStride},
      {"zero height", ok_path, px, kPngW, 0, kPngStride},
      {"short stride", ok_path, px, kPngW, kPngH, kPngW * 4 - 1},
      {"too wide", ok_path, px, devkit::kPngMaxDimension + 1, 1, SIZE_MAX},
      {"empty path", "", px, kPngW, kPngH, kPngStride},
      {"missing directory", dir_ + "/no/such/dir/b.png", px, kPngW, kPngH, kPngStride},
      {"path is a directory", dir_, px, kPngW, kPngH, kPngStride},
      {"path is a device", "/dev/null", px, kPngW, kPngH, kPngStride},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(
        devkit::WritePngRgba(c.path.c_str(), c.pixels, c.width, c.height, c.stride, devkit::PngRowOrder::kTopDown));
    EXPECT_FALSE(Exists(ok_path));
  }
  EXPECT_FALSE(devkit::WritePngRgba(nullptr, px, kPngW, kPngH, kPngStride, devkit::PngRowOrder::kTopDown));
  struct stat st;
  // The device node must still be there: the failure path may not remove or replace it.
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// A write that runs out of room (here: the file size limit) fails and leaves
// no half-written file.
TEST_F(PngWriterTest, FailedWriteLeavesNoFile) {
  constexpr uint32_t kSide = 256;
  std::vector<uint8_t> noise(kSide * kSide * 4);
  uint32_t state = 12345;
  // Pseudo-random bytes hardly compress, so the 262144-byte image stays far above the 4096-byte
  // limit set below.
  for (uint8_t& b : noise) {
    state = state * 1103515245u + 12345u;
    b = static_cast<uint8_t>(state >> 24);
  }
  std::string path = dir_ + "/big.png";

  struct rlimit old_limit;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  struct sigaction ignore = {};
  struct sigaction old_action;
  ignore.sa_handler = SIG_IGN;
  // Going over the limit raises SIGXFSZ, which ends the process by default; when it is ignored,
  // the write fails with EFBIG instead.
  ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &old_action), 0);
  struct rlimit small = old_limit;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  bool written =
      devkit::WritePngRgba(path.c_str(), noise.data(), kSide, kSide, kSide * 4, devkit::PngRowOrder::kTopDown);
  // Both settings hold for the whole process, so they are put back before the checks and the
  // second write.
  setrlimit(RLIMIT_FSIZE, &old_limit);
  sigaction(SIGXFSZ, &old_action, nullptr);

  EXPECT_FALSE(written);
  EXPECT_FALSE(Exists(path));
  // The same image now succeeds, so it was the limit that failed the first write.
  ASSERT_TRUE(devkit::WritePngRgba(path.c_str(), noise.data(), kSide, kSide, kSide * 4, devkit::PngRowOrder::kTopDown));
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> back;
  ASSERT_TRUE(ReadPng(path, &width, &height, &back));
  EXPECT_EQ(back, noise);
}

}  // namespace
