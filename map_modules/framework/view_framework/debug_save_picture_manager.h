// A debugging aid that saves what a map view shows as PNG files. The view
// asks for a capture right after it rendered a frame (on its render thread,
// with its GL context current); the manager reads the frame buffer back
// there and hands the pixels to its own worker thread "screenCap", which
// encodes and writes the file, so the render thread never waits for
// compression or disk. Files go to "<map log directory>/debugpicture/
// <folder>/<date>-<time>-<monotonic us>-<name>.png"; before each new file
// the folder is cut to fewer than kSavePictureFolderLimit entries by
// deleting the names that sort first (the oldest).
//
// Compiled in only with the ENGINE_DEBUG_CAPTURE build option (on in Debug
// and in the sanitizer builds, off in Release): without it the manager
// starts no thread and saves nothing.
//
// Threads: debug_doScreenCap and saveAsync run on the render thread; only
// the task list crosses to the worker, under one mutex whose condition the
// worker waits on while the list is empty and the manager is not stopping.
// Destruction (on the thread that destroys the view's user parameters)
// empties the list under the mutex before it sets stopping, so no task is
// accepted or run after that point; a task being written finishes first.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

namespace vitrel {
class Framework;
}  // namespace vitrel

namespace zrc {
class CZvThread;
}  // namespace zrc

// Whether this build saves pictures at all.
#if defined(ENGINE_DEBUG_CAPTURE) && ENGINE_DEBUG_CAPTURE
inline constexpr bool kDebugCaptureCompiled = true;
#else
inline constexpr bool kDebugCaptureCompiled = false;
#endif

// Pixel formats of a picture: 16-bit RGB 5-6-5 (red in the high bits), 24-bit
// RGB; every other value is 32-bit RGBA.
inline constexpr int32_t kSavePictureRGB565 = 2;
inline constexpr int32_t kSavePictureRGB = 3;
inline constexpr int32_t kSavePictureRGBA = 4;
// Row orders: below 1 the buffer's first row is the picture's top row; 1 or
// more it is the bottom row (the render system's read-back order).
inline constexpr int32_t kSavePictureTopRowFirst = 0;
inline constexpr int32_t kSavePictureBottomRowFirst = 1;
// Room of the record's texts, terminator included.
inline constexpr size_t kSavePictureNameBytes = 50;
inline constexpr size_t kSavePicturePathBytes = 256;
// The most entries a capture folder holds once a new file is written.
inline constexpr size_t kSavePictureFolderLimit = 6000;
// Folders under the map log directory.
inline constexpr char kSavePictureRootFolder[] = "debugpicture";
inline constexpr char kSavePictureScreenFolder[] = "map-screen";
// Largest side of a picture.
inline constexpr int32_t kSavePictureMaxSide = 16384;

// Bytes of one pixel of `format`.
int32_t SavePictureBytesPerPixel(int32_t format);

// One picture to write: owns its pixels (released with free).
struct SavePictureRecord {
  SavePictureRecord() = default;
  ~SavePictureRecord();
  SavePictureRecord(const SavePictureRecord&) = delete;
  SavePictureRecord& operator=(const SavePictureRecord&) = delete;

  char name[kSavePictureNameBytes] = {};
  char path[kSavePicturePathBytes] = {};
  uint8_t* pixels = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t format = kSavePictureRGBA;
  int32_t rowOrder = kSavePictureTopRowFirst;
};

// Writes the record's picture as an 8-bit PNG (RGB for 5-6-5 pixels, RGBA
// otherwise) at its path; false when the file, libpng or memory failed (a
// file that was created may be left incomplete).
bool WriteSavePicture(const SavePictureRecord& record);

// One save; the manager's worker runs it.
class SavePictureTask {
 public:
  explicit SavePictureTask(std::unique_ptr<SavePictureRecord> record) : m_record(std::move(record)) {}
  // Writes the file.
  bool Run() { return m_record != nullptr && WriteSavePicture(*m_record); }
  const char* GetName() const { return m_record != nullptr ? m_record->name : ""; }
  const SavePictureRecord* GetRecord() const { return m_record.get(); }

 private:
  std::unique_ptr<SavePictureRecord> m_record;
};

class CDebugSavePictureManager {
 public:
  // Starts the worker (unless `startWorker` is false: tasks then stay
  // queued until destruction, which is how a busy worker looks to them).
  explicit CDebugSavePictureManager(vitrel::Framework* framework, bool startWorker = true);
  ~CDebugSavePictureManager();
  CDebugSavePictureManager(const CDebugSavePictureManager&) = delete;
  CDebugSavePictureManager& operator=(const CDebugSavePictureManager&) = delete;

  // Render thread, the view's context current: reads the `width` x
  // `height` frame buffer back and saves it as `name` in the screen folder.
  void debug_doScreenCap(vitrel::Framework* framework, int32_t width, int32_t height, const char* name);
  // Takes the `bytes`-byte pixel buffer (malloc'd; freed here on every path
  // that does not queue it) and queues its picture. False, nothing saved,
  // without a map log directory, for a buffer smaller than the picture, a
  // name or folder that is not a plain file name, or a path that does not
  // fit the record.
  bool saveAsync(vitrel::Framework* framework, const char* folderName, const char* pictureName, uint8_t* pixels,
                 size_t bytes, int32_t width, int32_t height, int32_t format, int32_t rowOrder);

  // Appends the task unless stopping; true when appended (and the worker is
  // woken).
  bool PushTask(std::unique_ptr<SavePictureTask> task);
  // The oldest task, or null.
  std::unique_ptr<SavePictureTask> PopTask();
  size_t GetQueuedCount();
  // The number of tasks the worker ran.
  int64_t GetRunCount();
  // Wakes the worker.
  void Wake();

 private:
  // The worker's loop ("screenCap").
  static void WorkerLoop(zrc::CZvThread* thread, void* userData);
  void Work();

  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_stopping = false;
  int64_t m_runCount = 0;
  std::deque<std::unique_ptr<SavePictureTask>> m_tasks;
  std::unique_ptr<zrc::CZvThread> m_worker;
};
