/*
 * Turns a frame read back from the render system, or a pixel buffer handed in by a caller, into a
 * PNG on a background thread. A capture copies its pixels into a malloc'd block for saveAsync,
 * which checks sizes and names, builds the path, prunes the folder and queues a task. The worker
 * takes tasks oldest first and expands the pixels into separate rows before libpng writes them.
 * Ownership moves from buffer to record to task, so dropping a record or task frees its pixels.
 * The task list, stop flag and run count are shared between threads and touched only under
 * m_mutex.
 */
#include "map_modules/framework/view_framework/debug_save_picture_manager.h"

#include <dirent.h>
#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "map_data/provider/data_provider.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "qtk/clock.h"
#include "qtk/path.h"
#include "render/framework/framework.h"
#include "render/framework/tasks/thread_pool.h"
#include "render/system/render_system.h"

namespace {

constexpr char kSavePictureTagMaps[] = "maps";
constexpr char kSavePictureTagEagle[] = "eagle";
constexpr char kSavePictureThreadName[] = "screenCap";
constexpr int32_t kSavePictureBytes565 = 2;
constexpr int32_t kSavePictureBytesRGB = 3;
constexpr int32_t kSavePictureBytesRGBA = 4;
constexpr uint8_t kSavePictureOpaque = 255;

// A plain file name: not empty, no separator, not "." or "..".
bool SavePictureIsPlainName(const char* name) {
  if (name == nullptr || name[0] == '\0') return false;
  // Both names are pasted into a path as single components, so a name such as "a/b" would point
  // into another folder.
  if (strchr(name, '/') != nullptr) return false;
  return strcmp(name, ".") != 0 && strcmp(name, "..") != 0;
}

// Copies `text` into `out` (room `size`); false, leaving `out` empty, when
// it does not fit whole.
bool SavePictureCopyText(char* out, size_t size, const std::string& text) {
  // The added 1 is the terminator: with a size of 50, a text of 49 characters fits and one of 50
  // does not.
  if (text.size() + 1 > size) {
    out[0] = '\0';
    return false;
  }
  memcpy(out, text.c_str(), text.size() + 1);
  return true;
}

// Cuts `folder` to fewer than `limit` entries: the names that sort first go.
void SavePicturePruneFolder(const std::string& folder, size_t limit) {
  // One mutex for the whole process, not one per manager: two managers may prune the same folder,
  // and each pass lists and deletes before the next begins.
  static std::mutex pruneMutex;
  std::lock_guard<std::mutex> lock(pruneMutex);
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir)) {
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
    names.emplace_back(entry->d_name);
  }
  closedir(dir);
  if (names.size() < limit) return;
  // Stems built by saveAsync begin with a zero-padded date and time, so text order is time order
  // down to the second.
  std::sort(names.begin(), names.end());
  // Makes room for the one file about to be written: with a limit of 6000, a folder of 6000
  // entries drops 1 and a folder of 6005 drops 6.
  const size_t drop = names.size() - limit + 1;
  for (size_t i = 0; i < drop; ++i) unlink((folder + "/" + names[i]).c_str());
}

// The PNG rows of `record`: each allocated and filled, in file order.
// Null (nothing left allocated) when memory runs out.
png_bytep* SavePictureRows(const SavePictureRecord& record, size_t rowBytes) {
  const size_t height = static_cast<size_t>(record.height);
  const size_t width = static_cast<size_t>(record.width);
  // calloc leaves each row pointer null, so the failure path below can free the whole array while
  // only some rows exist: free ignores null.
  auto* rows = static_cast<png_bytep*>(calloc(height, sizeof(png_bytep)));
  if (rows == nullptr) return nullptr;
  const uint8_t* source = record.pixels;
  for (size_t n = 0; n < height; ++n) {
    // The source is read front to back and only the destination index changes. With 3 rows in
    // bottom-first order, source rows 0, 1, 2 land in rows 2, 1, 0.
    const size_t y = record.rowOrder < kSavePictureBottomRowFirst ? n : height - 1 - n;
    auto* row = static_cast<png_bytep>(calloc(rowBytes, 1));
    if (row == nullptr) {
      for (size_t i = 0; i < height; ++i) free(rows[i]);
      free(static_cast<void*>(rows));
      return nullptr;
    }
    rows[y] = row;
    if (record.format == kSavePictureRGB565) {
      for (size_t x = 0; x < width; ++x, source += kSavePictureBytes565) {
        uint16_t v = 0;
        // Copied through memcpy because a byte pointer need not be aligned for a 16-bit load.
        memcpy(&v, source, sizeof v);
        // Each channel moves to the top of its byte and the low bits stay zero, so 0xFFFF becomes
        // 248, 252, 248.
        row[x * 3] = static_cast<uint8_t>((v >> 8) & 0xF8);
        row[x * 3 + 1] = static_cast<uint8_t>((v >> 3) & 0xFC);
        row[x * 3 + 2] = static_cast<uint8_t>((v << 3) & 0xFF);
      }
    } else if (record.format == kSavePictureRGB) {
      for (size_t x = 0; x < width; ++x, source += kSavePictureBytesRGB) {
        memcpy(row + x * 4, source, kSavePictureBytesRGB);
        // The row came zeroed from calloc, so without this the pixel would be fully transparent.
        row[x * 4 + 3] = kSavePictureOpaque;
      }
    } else {
      // rowBytes is width * 4 in this branch, which is also the size of a source row, as the
      // pixels are packed without padding.
      memcpy(row, source, rowBytes);
      source += rowBytes;
    }
  }
  return rows;
}

void SavePictureFreeRows(png_bytep* rows, size_t height) {
  if (rows == nullptr) return;
  for (size_t i = 0; i < height; ++i) free(rows[i]);
  free(static_cast<void*>(rows));
}

}  // namespace

// Must stay in step with the branches of SavePictureRows: saveAsync sizes its buffer check with
// this value, and the row code then reads that many bytes per pixel with no bound of its own.
int32_t SavePictureBytesPerPixel(int32_t format) {
  if (format == kSavePictureRGB565) return kSavePictureBytes565;
  if (format == kSavePictureRGB) return kSavePictureBytesRGB;
  return kSavePictureBytesRGBA;
}

SavePictureRecord::~SavePictureRecord() { free(pixels); }

// The record carries no buffer length, so whoever fills it must make sure that pixels holds width
// * height pixels of its format; saveAsync checks this before queuing.
bool WriteSavePicture(const SavePictureRecord& record) {
  if (record.pixels == nullptr || record.width <= 0 || record.height <= 0 || record.width > kSavePictureMaxSide ||
      record.height > kSavePictureMaxSide) {
    return false;
  }
  FILE* file = fopen(record.path, "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (png == nullptr || info == nullptr) {
    png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    fclose(file);
    return false;
  }
  const bool rgb = record.format == kSavePictureRGB565;
  // Size of a row in the file, not in the source: 100 pixels make 300 bytes from 5-6-5 input and
  // 400 from 24-bit RGB, which is widened to RGBA.
  const size_t rowBytes = static_cast<size_t>(record.width) * (rgb ? 3 : 4);
  // Filled before libpng runs, so that an error it raises finds nothing
  // half made here.
  png_bytep* rows = SavePictureRows(record, rowBytes);
  if (rows == nullptr) {
    png_destroy_write_struct(&png, &info);
    fclose(file);
    return false;
  }
  const size_t height = static_cast<size_t>(record.height);
  // With no error handler given, libpng reports a failure by jumping back here. rows, height and
  // file are set before this call and not changed after it, so their values still hold when the
  // cleanup runs.
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    SavePictureFreeRows(rows, height);
    fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(record.width), static_cast<png_uint_32>(record.height), 8,
               rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  SavePictureFreeRows(rows, height);
  // Buffered bytes may be written out only at this point, so a full disk can first show up in this
  // result.
  return fclose(file) == 0;
}

CDebugSavePictureManager::CDebugSavePictureManager(vitrel::Framework* framework, bool startWorker) {
  (void)framework;
  if (!kDebugCaptureCompiled || !startWorker) return;
  const zrc::ThreadAttribute attribute{1, 0, 0, 0};
  // The thread may be running before this assignment finishes. Work does not read m_worker, and
  // the members it does use are constructed before this body starts.
  m_worker = std::make_unique<zrc::CZvThread>(attribute, &CDebugSavePictureManager::WorkerLoop, kSavePictureThreadName,
                                              this, nullptr, 0);
}

CDebugSavePictureManager::~CDebugSavePictureManager() {
  std::deque<std::unique_ptr<SavePictureTask>> unwritten;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Swapped out rather than cleared in place, so the pixel buffers are freed after the mutex is
    // released. The flag is set under the same lock, so a PushTask either lands before the swap or
    // sees the flag and refuses.
    unwritten.swap(m_tasks);
    m_stopping = true;
  }
  m_wake.notify_all();
  // Queued tasks go unwritten, with their pixels.
  unwritten.clear();
  // Joins: a task being written finishes first.
  m_worker.reset();
}

bool CDebugSavePictureManager::PushTask(std::unique_ptr<SavePictureTask> task) {
  if (task == nullptr) return false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Refusing destroys the task on return, together with its record and pixels.
    if (m_stopping) return false;
    m_tasks.push_back(std::move(task));
  }
  // Called after the lock is dropped, so the woken worker does not have to wait for this thread to
  // release the mutex.
  Wake();
  return true;
}

std::unique_ptr<SavePictureTask> CDebugSavePictureManager::PopTask() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_tasks.empty()) return nullptr;
  std::unique_ptr<SavePictureTask> task = std::move(m_tasks.front());
  m_tasks.pop_front();
  return task;
}

size_t CDebugSavePictureManager::GetQueuedCount() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_tasks.size();
}

int64_t CDebugSavePictureManager::GetRunCount() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_runCount;
}

// One notification is enough, as a manager starts at most one worker.
void CDebugSavePictureManager::Wake() { m_wake.notify_one(); }

void CDebugSavePictureManager::WorkerLoop(zrc::CZvThread* /*thread*/, void* userData) {
  static_cast<CDebugSavePictureManager*>(userData)->Work();
}

void CDebugSavePictureManager::Work() {
  std::unique_lock<std::mutex> lock(m_mutex);
  while (true) {
    // The wait and the list are under one mutex: a task pushed after the
    // list was found empty is seen before the worker sleeps.
    m_wake.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
    if (m_stopping) break;
    std::unique_ptr<SavePictureTask> task = std::move(m_tasks.front());
    m_tasks.pop_front();
    // Encoding and disk access run unlocked, so a PushTask from the render thread waits only for
    // short list operations. The task is also destroyed before relocking, which keeps the release
    // of a large buffer out of the lock.
    lock.unlock();
    task->Run();
    task.reset();
    lock.lock();
    // Counts finished runs whatever their result: a task whose file could not be opened counts
    // too.
    ++m_runCount;
  }
}

void CDebugSavePictureManager::debug_doScreenCap(vitrel::Framework* framework, int32_t width, int32_t height,
                                                 const char* name) {
  if (!kDebugCaptureCompiled) return;
  vitrel::RenderSystem* rs = framework != nullptr ? framework->GetRenderSystem() : nullptr;
  vitrel::ReadPixelResult read;
  // The null and size tests come first, so ReadPixel is reached only with a render system and a
  // size in range. The result must then match the request with no padding at the row ends, since
  // the copy below and SavePictureRows treat the pixels as one packed block.
  const bool ok = rs != nullptr && width > 0 && height > 0 && width <= kSavePictureMaxSide &&
                  height <= kSavePictureMaxSide &&
                  rs->ReadPixel(read, 0, 0, width, height, 0, vitrel::kPixelFormatRGBA8) && read.ok &&
                  read.width == width && read.height == height && read.stride == width * kSavePictureBytesRGBA &&
                  read.pixels.size() >= static_cast<size_t>(read.stride) * static_cast<size_t>(height);
  // Fits an int32_t: the largest accepted picture takes 16384 * 4 * 16384 = 1,073,741,824 bytes.
  const int32_t bufferSize = ok ? read.stride * height : 0;
  VELD_LOGI(kSavePictureTagEagle, "[this=%p]name=%s, isScreenShot=%d, rect=[%d,%d,%d,%d], bufferSize=%d",
            static_cast<void*>(this), name != nullptr ? name : "", ok ? 1 : 0, 0, 0, width, height, bufferSize);
  if (!ok) return;
  // Allocated with malloc because the record releases its pixels with free.
  auto* pixels = static_cast<uint8_t*>(malloc(static_cast<size_t>(bufferSize)));
  if (pixels == nullptr) return;
  memcpy(pixels, read.pixels.data(), static_cast<size_t>(bufferSize));
  // A null or unfit name is not caught before this call: saveAsync refuses it and frees the copy.
  saveAsync(framework, kSavePictureScreenFolder, name, pixels, static_cast<size_t>(bufferSize), width, height,
            kSavePictureRGBA, kSavePictureBottomRowFirst);
}

bool CDebugSavePictureManager::saveAsync(vitrel::Framework* /*framework*/, const char* folderName,
                                         const char* pictureName, uint8_t* pixels, size_t bytes, int32_t width,
                                         int32_t height, int32_t format, int32_t rowOrder) {
  std::unique_ptr<SavePictureRecord> record = std::make_unique<SavePictureRecord>();
  // The record owns the pixels from here on: every refusal frees them.
  record->pixels = pixels;
  if (!kDebugCaptureCompiled || pixels == nullptr) return false;
  const std::string logDirectory = data_engine::DataEngineSettings::get().mapLogDirectory();
  if (logDirectory.empty()) {
    VELD_LOGI(kSavePictureTagMaps, "[this=%p]pszMaplogPath.c_str() = NULL", static_cast<void*>(this));
    return false;
  }
  // Negative sides count as 0, so the casts cannot turn them into huge values. The product may
  // wrap for oversized sides where size_t has 32 bits, but the next test refuses those by side
  // length whatever the product is.
  const size_t needed = static_cast<size_t>(width > 0 ? width : 0) * static_cast<size_t>(height > 0 ? height : 0) *
                        static_cast<size_t>(SavePictureBytesPerPixel(format));
  if (width <= 0 || height <= 0 || width > kSavePictureMaxSide || height > kSavePictureMaxSide || bytes < needed) {
    VELD_LOGE(kSavePictureTagMaps, "[this=%p]picture %dx%d format %d refused: %zu bytes", static_cast<void*>(this),
              width, height, format, bytes);
    return false;
  }
  if (!SavePictureIsPlainName(folderName) || !SavePictureIsPlainName(pictureName)) {
    VELD_LOGE(kSavePictureTagMaps, "[this=%p]picture name refused", static_cast<void*>(this));
    return false;
  }
  qtk::DateTime now{};
  qtk::LocalDateTimeOf(qtk::WallClockMicros(), &now);
  char stem[kSavePictureNameBytes * 2];
  // The monotonic microseconds tell apart captures taken within one second. The tighter bound is
  // the record's name, 49 characters: date, time and separators take 17, so a 12-digit counter
  // leaves 20 for pictureName.
  const int stemLength =
      snprintf(stem, sizeof stem, "%04d%02d%02d-%02d%02d%02d-%ld-%s", now.year, now.month, now.day, now.hour,
               now.minute, now.second, static_cast<long>(qtk::MonotonicMicros()), pictureName);
  const std::string folder = logDirectory + "/" + kSavePictureRootFolder + "/" + folderName;
  const std::string path = folder + "/" + stem + ".png";
  // A name or path that does not fit is refused, never cut: a cut path
  // would write some other file.
  if (stemLength < 0 || static_cast<size_t>(stemLength) >= sizeof stem ||
      !SavePictureCopyText(record->name, sizeof record->name, stem) ||
      !SavePictureCopyText(record->path, sizeof record->path, path)) {
    VELD_LOGE(kSavePictureTagMaps, "[this=%p]picture path does not fit: %s", static_cast<void*>(this), path.c_str());
    return false;
  }
  const qtk::Path folderPath(folder);
  if (!folderPath.ExistsAny()) folderPath.CreateDirectory(false);
  SavePicturePruneFolder(folder, kSavePictureFolderLimit);
  VELD_LOGI(kSavePictureTagMaps, "[this=%p]filename = %s", static_cast<void*>(this), record->path);
  record->width = width;
  record->height = height;
  record->format = format;
  record->rowOrder = rowOrder;
  // A refused task is destroyed here with its pixels.
  return PushTask(std::make_unique<SavePictureTask>(std::move(record)));
}
