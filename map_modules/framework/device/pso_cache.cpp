/*
 * Carries the render system's pipeline cache from one run to the next in a host store file that is
 * tied to the engine version. Loading runs on the caller's thread: the file is read, its header
 * checked, the bytes behind the header imported, and the caller learns whether a new save is
 * needed. Saving exports on the caller's thread, then moves the bytes into a task on the
 * framework's pool, which writes the file. Writer and checker must agree on one layout: version
 * length, cache size, version text with its terminator, cache bytes.
 */
#include "map_modules/framework/device/pso_cache.h"

#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <utility>

#include "map_modules/base_api/host_file_store.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/framework/device/map_business_factory.h"
#include "qtk/clock.h"
#include "render/framework/framework.h"
#include "render/framework/tasks/async_task_proxy.h"
#include "render/framework/tasks/framework_task.h"
#include "render/system/render_system.h"

namespace veld {

namespace {

constexpr char kPsoTag[] = "maps";
constexpr char kPsoTaskName[] = "PSOSaveTask";
// Room for the 11 letters of the prefix, at most 20 characters of a signed 64-bit number and the
// terminator, 32 in all.
constexpr size_t kPsoTaskNameChars = 48;

// Joins the bytes lowest first, so neither the host's byte order nor the alignment of `p` matters:
// 01 02 00 00 gives 513. The casts come before the shifts because a promoted byte shifted by 24
// could reach the sign bit of an int.
uint32_t PsoReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void PsoWriteU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

}  // namespace

// `out` is cleared before the render system is looked at, so bytes from an earlier call don't
// survive a failure. An export that succeeds with no bytes counts as failed.
bool RenderSystemPipelineCache::exportCache(std::vector<uint8_t>* out) {
  if (out == nullptr) return false;
  out->clear();
  return m_renderSystem != nullptr && m_renderSystem->ExportPipelineCache(out) && !out->empty();
}

bool RenderSystemPipelineCache::importCache(const uint8_t* data, size_t size) {
  return m_renderSystem != nullptr && m_renderSystem->ImportPipelineCache(data, size);
}

bool RenderSystemPipelineCache::changedSinceImport() {
  return m_renderSystem != nullptr && m_renderSystem->PipelineCacheChangedSinceImport();
}

RenderSystemPipelineCache FrameworkPipelineCache(vitrel::Framework* framework) {
  return RenderSystemPipelineCache(framework != nullptr ? framework->GetRenderSystem() : nullptr);
}

// `fetch_add` returns the value before the addition, so the first number is 1, and callers on
// different threads never get the same one.
int64_t NextFileSaveTaskNumber() {
  static std::atomic<int64_t> number{0};
  return number.fetch_add(1, std::memory_order_acq_rel) + 1;
}

vitrel::Task* FrameworkTaskPool(vitrel::Framework* framework) {
  zrc::AsyncTaskProxyTable* table = framework != nullptr ? framework->GetTaskProxyTable() : nullptr;
  if (table == nullptr) return nullptr;
  // The table keeps its own reference for as long as the framework lives.
  return table->getProxy(zrc::kTaskProxyPool).Get();
}

const char* PSOCache::VersionText() { return kMapEngineVersion; }

const char* PSOCache::PsoFileCheckText(PsoFileCheck check) {
  switch (check) {
    case kPsoFileOk:
      return "ok";
    case kPsoFileTooShort:
      return "file size is too short!";
    case kPsoFileVersionSize:
      return "version size changed!";
    case kPsoFileSize:
      return "file size error!";
    case kPsoFileVersion:
      return "version changed!";
  }
  return "unknown";
}

// The order of the checks matters: the size is tested before the two length fields are read, and
// the exact total before the version text is compared, which keeps `memcmp` inside the buffer. For
// a version "1.2.3" the stored length must be 6, and with 100 cache bytes the file must hold 106
// bytes plus the fixed part.
PsoFileCheck PSOCache::CheckFile(const uint8_t* data, size_t size, const char* version, uint32_t* headerSize) {
  if (data == nullptr || size <= kPsoHeaderFixedBytes) return kPsoFileTooShort;
  const size_t versionBytes = strlen(version) + 1;
  const uint32_t versionLength = PsoReadU32(data);
  const uint32_t cacheSize = PsoReadU32(data + 4);
  if (versionLength != versionBytes) return kPsoFileVersionSize;
  // 64-bit sum: two 32-bit fields cannot overflow it.
  if (static_cast<uint64_t>(size) != static_cast<uint64_t>(versionLength) + cacheSize + kPsoHeaderFixedBytes) {
    return kPsoFileSize;
  }
  if (memcmp(data + kPsoHeaderFixedBytes, version, versionBytes) != 0) return kPsoFileVersion;
  // Offset of the first cache byte; it is written only for a file that passed every check.
  if (headerSize != nullptr) *headerSize = versionLength + kPsoHeaderFixedBytes;
  return kPsoFileOk;
}

// On failure `out` and `headerSize` stay untouched. The store hands over a buffer that must be
// released with `free` on each way out.
bool PSOCache::ReadPSOFromFile(std::vector<uint8_t>* out, uint32_t* headerSize) {
  HostFileStore* store = GetHostFileStore();
  void* data = nullptr;
  int64_t length = 0;
  if (store == nullptr || !store->read(kPsoCacheStorageModule, kPsoCacheFileName, 0, &data, &length) ||
      data == nullptr || length <= 0) {
    // Also reached when no buffer was set, where `free` on null does nothing.
    free(data);
    VELD_LOGI(kPsoTag, "get pso file error");
    return false;
  }
  if (length > kPsoCacheMaxFileBytes) {
    free(data);
    VELD_LOGI(kPsoTag, "ReadVulkanPipelineCache error");
    return false;
  }
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  uint32_t header = 0;
  const PsoFileCheck check = CheckFile(bytes, static_cast<size_t>(length), VersionText(), &header);
  if (check != kPsoFileOk) {
    VELD_LOGI(kPsoTag, "%s", PsoFileCheckText(check));
    free(data);
    return false;
  }
  // The copy keeps the header, so the caller has to skip `headerSize` bytes to reach the cache.
  out->assign(bytes, bytes + length);
  free(data);
  *headerSize = header;
  VELD_LOGI(kPsoTag, "read vulkan pipeline cache success! size:%i", static_cast<int>(out->size() - header));
  return true;
}

// Returns true when a new save is needed, and `imported` receives the opposite. Only a successful
// import clears the need; an unreadable file, a failed check, a null source or a refused import
// all leave it set.
bool PSOCache::LoadPSOCache(IPipelineCacheSource* source, bool* imported) {
  VELD_LOGI(kPsoTag, "to load PSO cache");
  const int64_t start = qtk::WallClockMillis();
  std::vector<uint8_t> file;
  uint32_t header = 0;
  bool needSave = true;
  if (ReadPSOFromFile(&file, &header)) {
    VELD_LOGI(kPsoTag, "lod PSO cache buf:%p, size:%i", static_cast<const void*>(file.data()),
              static_cast<int>(file.size()));
    needSave = source == nullptr || !source->importCache(file.data() + header, file.size() - header);
  } else {
    VELD_LOGI(kPsoTag, "lod PSO failed!");
  }
  if (imported != nullptr) *imported = !needSave;
  VELD_LOGI(kPsoTag, "time cost:%lu, m_isPSONeedToSave:%i", static_cast<unsigned long>(qtk::WallClockMillis() - start),
            needSave ? 1 : 0);
  return needSave;
}

// True means only that the write was queued; a later write failure shows up in the log, not here.
bool PSOCache::SavePSOCache(vitrel::Framework* framework, IPipelineCacheSource* source) {
  std::vector<uint8_t> cache;
  // The export's result isn't used: a null source or an empty export is caught by the emptiness
  // test below.
  if (source != nullptr) source->exportCache(&cache);
  VELD_LOGI(kPsoTag, "to save PSO cache buf:%p, size:%i", static_cast<const void*>(cache.data()),
            static_cast<int>(cache.size()));
  if (cache.empty()) return false;
  return ToSavePSO(framework, std::move(cache));
}

bool PSOCache::ToSavePSO(vitrel::Framework* framework, std::vector<uint8_t> cache) {
  vitrel::Task* proxy = FrameworkTaskPool(framework);
  if (proxy == nullptr) {
    VELD_LOGI(kPsoTag, "proxy is nullptr");
    return false;
  }
  VELD_LOGI(kPsoTag, "to save PSO cache buf:%p, size:%i", static_cast<const void*>(cache.data()),
            static_cast<int>(cache.size()));
  // The bytes are moved, not copied, so `cache` must not be used after this line. The local
  // reference keeps the task alive for the failure log below, even if the pool refused it.
  vitrel::SmartPtr<PSOSaveTask> task = vitrel::MakeSmart<PSOSaveTask>(std::move(cache));
  // A refused task goes with the last reference, and its copy with it.
  const bool added = zrc::AsyncTaskProxy::addTaskIfRunning(proxy, task.Get());
  if (!added) {
    VELD_LOGI(kPsoTag, "add task failed, task:%p, taskProxy status:%i", static_cast<void*>(task.Get()),
              static_cast<int>(proxy->GetState()));
  }
  return added;
}

bool PSOCache::WritePSOToFile(const std::vector<uint8_t>& cache) {
  if (cache.empty()) {
    VELD_LOGI(kPsoTag, "data invalid");
    return false;
  }
  const char* version = VersionText();
  // Counts the terminator, as `CheckFile` does, so the copy below stores it and the later
  // comparison covers it.
  const uint32_t versionLength = static_cast<uint32_t>(strlen(version) + 1);
  const uint32_t cacheSize = static_cast<uint32_t>(cache.size());
  const size_t fileSize = static_cast<size_t>(versionLength) + cache.size() + kPsoHeaderFixedBytes;
  uint8_t* buffer = static_cast<uint8_t*>(malloc(fileSize));
  if (buffer == nullptr) {
    VELD_LOGI(kPsoTag, "memory malloc failed");
    return false;
  }
  PsoWriteU32(buffer, versionLength);
  PsoWriteU32(buffer + 4, cacheSize);
  memcpy(buffer + kPsoHeaderFixedBytes, version, versionLength);
  memcpy(buffer + kPsoHeaderFixedBytes + versionLength, cache.data(), cache.size());
  HostFileStore* store = GetHostFileStore();
  const bool written = store != nullptr && store->write(kPsoCacheStorageModule, kPsoCacheFileName, 0, buffer,
                                                        static_cast<int64_t>(fileSize), false);
  free(buffer);
  if (!written) {
    VELD_LOGI(kPsoTag, "write vulkan pipeline cache failed");
    return false;
  }
  VELD_LOGI(kPsoTag, "write vulkan pipeline cache success! fileSize:%i,cacheSize:%i", static_cast<int>(fileSize),
            static_cast<int>(cacheSize));
  return true;
}

// One number serves both as the name's suffix and as the owner id, so two save tasks share
// neither.
PSOSaveTask::PSOSaveTask(std::vector<uint8_t> cache)
    : zrc::AsyncTask(nullptr, kPsoSaveTaskCategory, kPsoSaveTaskPriority, kPsoSaveTaskType), m_cache(std::move(cache)) {
  const int64_t number = NextFileSaveTaskNumber();
  char name[kPsoTaskNameChars];
  snprintf(name, sizeof(name), "%s%" PRId64, kPsoTaskName, number);
  SetName(name);
  SetOwnerGuid(number);
}

void PSOSaveTask::Run() {
  if (m_cache.empty()) return;
  VELD_LOGI(kPsoTag, "do save PSO cache buf:%p, size:%i", static_cast<const void*>(m_cache.data()),
            static_cast<int>(m_cache.size()));
  PSOCache::WritePSOToFile(m_cache);
  // Swapping with a temporary frees the memory at once, while `clear` would keep the capacity for
  // as long as someone holds the task. A second run then finds nothing and returns early.
  std::vector<uint8_t>().swap(m_cache);
}

}  // namespace veld
