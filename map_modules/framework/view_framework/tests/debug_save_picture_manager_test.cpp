// The debug picture capture: pixel formats and row order of the PNG files
// (read back with libpng), the file names and folder, the folder limit,
// refused names, paths and buffers, and a capture of a drawn frame read
// back from the render system.
#include "map_modules/framework/view_framework/debug_save_picture_manager.h"

#include <ctype.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <png.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "map_data/provider/data_provider.h"
#include "map_modules/framework/view_framework/city/tests/city_view_support.h"
#include "qtk/path.h"

namespace {

constexpr auto kPictureTestBound = std::chrono::seconds(60);
constexpr auto kPictureTestPause = std::chrono::milliseconds(2);

// A decoded PNG: its rows from the top, and whether it has alpha.
struct PictureTestImage {
  bool ok = false;
  bool alpha = false;
  bool eightBit = false;
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> pixels;
};

PictureTestImage PictureTestRead(const std::string& path) {
  PictureTestImage out;
  png_image image;
  memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return out;
  out.alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  out.eightBit = (image.format & PNG_FORMAT_FLAG_LINEAR) == 0;
  out.width = image.width;
  out.height = image.height;
  image.format = out.alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  out.pixels.resize(PNG_IMAGE_SIZE(image));
  out.ok = png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return out;
}

std::vector<std::string> PictureTestList(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

uint8_t* PictureTestCopy(const std::vector<uint8_t>& bytes) {
  auto* pixels = static_cast<uint8_t*>(malloc(bytes.size()));
  memcpy(pixels, bytes.data(), bytes.size());
  return pixels;
}

class DebugSavePictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kDebugCaptureCompiled) GTEST_SKIP() << "debug capture is not compiled in";
    char pattern[] = "/tmp/debug_pictures_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    logDir_ = pattern;
    data_engine::DataEngineSettings::get().setMapLogDirectory(logDir_);
    folder_ = logDir_ + "/debugpicture/map-screen";
  }
  void TearDown() override {
    data_engine::DataEngineSettings::get().setMapLogDirectory("");
    if (!logDir_.empty()) qtk::Path(logDir_).RemoveAll();
  }

  // Waits until the manager ran `count` tasks.
  static bool WaitForRuns(CDebugSavePictureManager* manager, int64_t count) {
    const auto end = std::chrono::steady_clock::now() + kPictureTestBound;
    while (manager->GetRunCount() < count && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(kPictureTestPause);
    }
    return manager->GetRunCount() >= count;
  }

  // Saves a picture and reads the one file back.
  PictureTestImage SaveAndRead(const std::vector<uint8_t>& bytes, int32_t width, int32_t height, int32_t format,
                               int32_t rowOrder) {
    CDebugSavePictureManager manager(nullptr);
    EXPECT_TRUE(manager.saveAsync(nullptr, kSavePictureScreenFolder, "engineid-1", PictureTestCopy(bytes), bytes.size(),
                                  width, height, format, rowOrder));
    EXPECT_TRUE(WaitForRuns(&manager, 1));
    const std::vector<std::string> names = PictureTestList(folder_);
    EXPECT_EQ(names.size(), 1u);
    PictureTestImage image = names.empty() ? PictureTestImage() : PictureTestRead(folder_ + "/" + names[0]);
    if (!names.empty()) unlink((folder_ + "/" + names[0]).c_str());
    return image;
  }

  std::string logDir_;
  std::string folder_;
};

// Each pixel format in both row orders: 5-6-5 becomes 8-bit RGB with the
// low bits 0, 24-bit RGB becomes RGBA with alpha 255, RGBA stays; the file
// holds the top row first.
TEST_F(DebugSavePictureTest, PixelFormatsAndRowOrdersGiveEightBitFilesTopRowFirst) {
  // Two rows of two pixels: the top row red and green, the bottom row blue
  // and white (5-6-5 values 0xF800, 0x07E0, 0x001F, 0xFFFF).
  const uint16_t top565[2] = {0xF800, 0x07E0};
  const uint16_t bottom565[2] = {0x001F, 0xFFFF};
  const std::vector<uint8_t> top = {248, 0, 0, 0, 252, 0};
  const std::vector<uint8_t> bottom = {0, 0, 248, 248, 252, 248};
  const auto rows565 = [&](bool bottomFirst) {
    std::vector<uint8_t> bytes(8);
    memcpy(bytes.data(), bottomFirst ? bottom565 : top565, 4);
    memcpy(bytes.data() + 4, bottomFirst ? top565 : bottom565, 4);
    return bytes;
  };
  const std::vector<uint8_t> rgbTop = {10, 20, 30, 40, 50, 60};
  const std::vector<uint8_t> rgbBottom = {70, 80, 90, 100, 110, 120};
  const std::vector<uint8_t> rgbaTop = {1, 2, 3, 4, 5, 6, 7, 8};
  const std::vector<uint8_t> rgbaBottom = {9, 10, 11, 12, 13, 14, 15, 16};
  const auto join = [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    std::vector<uint8_t> out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
  };
  const auto withAlpha = [](const std::vector<uint8_t>& rgb) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < rgb.size(); i += 3) out.insert(out.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});
    return out;
  };
  struct Case {
    const char* name;
    int32_t format;
    std::vector<uint8_t> bytes;
    int32_t rowOrder;
    bool alpha;
    std::vector<uint8_t> expected;
  };
  const Case cases[] = {
      {"565 top first", kSavePictureRGB565, rows565(false), kSavePictureTopRowFirst, false, join(top, bottom)},
      {"565 bottom first", kSavePictureRGB565, rows565(true), kSavePictureBottomRowFirst, false, join(top, bottom)},
      {"rgb bottom first", kSavePictureRGB, join(rgbBottom, rgbTop), kSavePictureBottomRowFirst, true,
       withAlpha(join(rgbTop, rgbBottom))},
      {"rgba top first", kSavePictureRGBA, join(rgbaTop, rgbaBottom), kSavePictureTopRowFirst, true,
       join(rgbaTop, rgbaBottom)},
      {"rgba bottom first", kSavePictureRGBA, join(rgbaBottom, rgbaTop), kSavePictureBottomRowFirst, true,
       join(rgbaTop, rgbaBottom)},
  };
  for (const Case& c : cases) {
    const PictureTestImage image = SaveAndRead(c.bytes, 2, 2, c.format, c.rowOrder);
    ASSERT_TRUE(image.ok) << c.name;
    EXPECT_TRUE(image.eightBit) << c.name;
    EXPECT_EQ(image.alpha, c.alpha) << c.name;
    EXPECT_EQ(image.width, 2u) << c.name;
    EXPECT_EQ(image.height, 2u) << c.name;
    EXPECT_EQ(image.pixels, c.expected) << c.name;
  }
}

// With 6000 files in the folder a capture deletes the one whose name sorts
// first and writes its own: 6000 again. The file is named date-time-
// monotonic-name.png.
TEST_F(DebugSavePictureTest, AFullFolderLosesItsFirstNameAndTheNewFileIsNamedByDateAndTime) {
  ASSERT_TRUE(qtk::Path(folder_).CreateDirectory(false));
  for (size_t i = 0; i < kSavePictureFolderLimit; ++i) {
    char name[32];
    snprintf(name, sizeof name, "0000-%05zu.png", i);
    std::ofstream(folder_ + "/" + name).put('x');
  }
  CDebugSavePictureManager manager(nullptr);
  const std::vector<uint8_t> pixel = {1, 2, 3, 4};
  ASSERT_TRUE(manager.saveAsync(nullptr, kSavePictureScreenFolder, "engineid-1", PictureTestCopy(pixel), pixel.size(),
                                1, 1, kSavePictureRGBA, kSavePictureTopRowFirst));
  ASSERT_TRUE(WaitForRuns(&manager, 1));
  const std::vector<std::string> names = PictureTestList(folder_);
  ASSERT_EQ(names.size(), kSavePictureFolderLimit);
  EXPECT_EQ(names.front(), "0000-00001.png");
  EXPECT_EQ(std::count(names.begin(), names.end(), "0000-00000.png"), 0);
  const std::string& ours = names.back();
  // yyyymmdd-hhmmss-<microseconds>-engineid-1.png
  ASSERT_GE(ours.size(), 16u);
  for (size_t i : {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14}) EXPECT_TRUE(isdigit(ours[i])) << ours;
  EXPECT_EQ(ours[8], '-');
  EXPECT_EQ(ours[15], '-');
  const size_t tail = ours.find('-', 16);
  ASSERT_NE(tail, std::string::npos);
  EXPECT_EQ(ours.substr(tail), "-engineid-1.png");
}

// Refusals: no log directory, a buffer smaller than the picture, names that
// are not plain file names, a name that would not fit the record whole (it
// is never cut), zero sides. Nothing is written; the buffers are freed
// (the sanitizer build sees leaks).
TEST_F(DebugSavePictureTest, RefusedPicturesWriteNothing) {
  CDebugSavePictureManager manager(nullptr);
  const std::vector<uint8_t> pixels(16, 7);
  const std::string longName(kSavePictureNameBytes, 'n');
  struct Case {
    const char* name;
    const char* folder;
    const char* picture;
    size_t bytes;
    int32_t width;
    bool noLogDirectory;
  };
  const Case cases[] = {
      {"no log directory", kSavePictureScreenFolder, "engineid-1", 16, 2, true},
      {"short buffer", kSavePictureScreenFolder, "engineid-1", 15, 2, false},
      {"zero width", kSavePictureScreenFolder, "engineid-1", 16, 0, false},
      {"separator in the name", kSavePictureScreenFolder, "../engineid-1", 16, 2, false},
      {"parent folder", "..", "engineid-1", 16, 2, false},
      {"empty name", kSavePictureScreenFolder, "", 16, 2, false},
      {"name too long", kSavePictureScreenFolder, longName.c_str(), 16, 2, false},
  };
  for (const Case& c : cases) {
    if (c.noLogDirectory) data_engine::DataEngineSettings::get().setMapLogDirectory("");
    EXPECT_FALSE(manager.saveAsync(nullptr, c.folder, c.picture, PictureTestCopy(pixels), c.bytes, c.width, 2,
                                   kSavePictureRGBA, kSavePictureTopRowFirst))
        << c.name;
    data_engine::DataEngineSettings::get().setMapLogDirectory(logDir_);
  }
  EXPECT_FALSE(manager.saveAsync(nullptr, kSavePictureScreenFolder, "engineid-1", nullptr, 16, 2, 2, kSavePictureRGBA,
                                 kSavePictureTopRowFirst));
  EXPECT_EQ(manager.GetQueuedCount(), 0u);
  EXPECT_EQ(manager.GetRunCount(), 0);
  EXPECT_TRUE(PictureTestList(folder_).empty());
}

// A capture of a drawn frame: the render system's read-back holds the
// bottom row first, the file the top row first, matching the surface.
TEST_F(DebugSavePictureTest, ACaptureOfTheDrawnFrameIsTheSurfaceTopRowFirst) {
  constexpr int32_t kSide = 64;
  cityview::CityView view;
  ASSERT_TRUE(view.Open(kSide, kSide, 2, true)) << view.error();
  const cityview::Anchor& anchor = view.anchor();
  view.Look(anchor.lon, anchor.lat, cityview::kViewZoom);
  view.Frame(true);
  ASSERT_TRUE(cityview::RunFramesUntil(view, [&view] {
    size_t complete = 0;
    const size_t count = view.CountAtViewLevel(&complete);
    return count > 0 && complete == count;
  }));
  const std::vector<uint8_t> surface = cityview::DrawCalmFrames(view);
  {
    CDebugSavePictureManager manager(view.render());
    manager.debug_doScreenCap(view.render(), kSide, kSide, "engineid-1");
    ASSERT_TRUE(WaitForRuns(&manager, 1));
  }
  const std::vector<std::string> names = PictureTestList(folder_);
  ASSERT_EQ(names.size(), 1u);
  const PictureTestImage image = PictureTestRead(folder_ + "/" + names[0]);
  ASSERT_TRUE(image.ok);
  EXPECT_TRUE(image.alpha);
  ASSERT_EQ(image.pixels.size(), surface.size());
  EXPECT_TRUE(image.pixels == surface);
  // The frame is not symmetric top to bottom, so the row order shows.
  std::vector<uint8_t> flipped(surface.size());
  const size_t stride = static_cast<size_t>(kSide) * 4;
  for (size_t y = 0; y < static_cast<size_t>(kSide); ++y) {
    memcpy(flipped.data() + y * stride, surface.data() + (kSide - 1 - y) * stride, stride);
  }
  EXPECT_FALSE(flipped == surface);
  view.Close();
}

}  // namespace
