// The debug picture manager's worker across threads: tasks pushed from two
// threads are all written (no wake-up is lost), queued tasks are dropped
// unwritten at destruction, and destruction right after pushing never
// hangs.
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "map_data/provider/data_provider.h"
#include "map_modules/framework/view_framework/debug_save_picture_manager.h"
#include "qtk/path.h"

namespace {

constexpr auto kPictureMtBound = std::chrono::seconds(120);
constexpr auto kPictureMtPause = std::chrono::milliseconds(1);
constexpr int kPictureMtPerThread = 40;
constexpr int kPictureMtRounds = 20;

size_t PictureMtCount(const std::string& folder) {
  size_t count = 0;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      if (entry->d_name[0] != '.') ++count;
    }
    closedir(dir);
  }
  return count;
}

class DebugSavePictureMtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kDebugCaptureCompiled) GTEST_SKIP() << "debug capture is not compiled in";
    char pattern[] = "/tmp/debug_pictures_mt_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    logDir_ = pattern;
    data_engine::DataEngineSettings::get().setMapLogDirectory(logDir_);
    folder_ = logDir_ + "/debugpicture/map-screen";
  }
  void TearDown() override {
    data_engine::DataEngineSettings::get().setMapLogDirectory("");
    if (!logDir_.empty()) qtk::Path(logDir_).RemoveAll();
  }

  // Queues one 2 x 2 picture named `name`; whether it was queued.
  static bool Save(CDebugSavePictureManager* manager, const std::string& name) {
    constexpr size_t kBytes = 16;
    auto* pixels = static_cast<uint8_t*>(malloc(kBytes));
    memset(pixels, 0x5A, kBytes);
    return manager->saveAsync(nullptr, kSavePictureScreenFolder, name.c_str(), pixels, kBytes, 2, 2, kSavePictureRGBA,
                              kSavePictureTopRowFirst);
  }

  std::string logDir_;
  std::string folder_;
};

TEST_F(DebugSavePictureMtTest, TasksFromTwoThreadsAreAllWritten) {
  CDebugSavePictureManager manager(nullptr);
  std::vector<std::thread> producers;
  for (int t = 0; t < 2; ++t) {
    producers.emplace_back([&manager, t] {
      for (int i = 0; i < kPictureMtPerThread; ++i) {
        EXPECT_TRUE(Save(&manager, "t" + std::to_string(t) + "-" + std::to_string(i)));
      }
    });
  }
  for (std::thread& producer : producers) producer.join();
  const int64_t total = 2 * kPictureMtPerThread;
  const auto end = std::chrono::steady_clock::now() + kPictureMtBound;
  while (manager.GetRunCount() < total && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(kPictureMtPause);
  }
  EXPECT_EQ(manager.GetRunCount(), total);
  EXPECT_EQ(PictureMtCount(folder_), static_cast<size_t>(total));
}

// Three tasks still queued when the manager goes: none is written and their
// buffers are freed; a stopping manager takes none.
TEST_F(DebugSavePictureMtTest, DestroyingWithQueuedTasksWritesNone) {
  auto manager = std::make_unique<CDebugSavePictureManager>(nullptr, false);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Save(manager.get(), "queued-" + std::to_string(i)));
  EXPECT_EQ(manager->GetQueuedCount(), 3u);
  manager.reset();
  EXPECT_EQ(PictureMtCount(folder_), 0u);
}

// Destruction right after a burst of pushes, while the worker writes:
// the destructor returns every time and no more files exist than were
// pushed.
TEST_F(DebugSavePictureMtTest, DestructionAfterABurstNeverHangs) {
  size_t pushed = 0;
  for (int round = 0; round < kPictureMtRounds; ++round) {
    CDebugSavePictureManager manager(nullptr);
    for (int i = 0; i < 5; ++i) pushed += Save(&manager, "r" + std::to_string(round) + "-" + std::to_string(i)) ? 1 : 0;
  }
  EXPECT_EQ(pushed, static_cast<size_t>(kPictureMtRounds) * 5);
  EXPECT_LE(PictureMtCount(folder_), pushed);
}

}  // namespace
