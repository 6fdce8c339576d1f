// The pipeline-state cache file: the render system's exported pipeline
// cache kept in "pso_cache.kpz" of the application's storage, so that a
// later start imports it instead of compiling again. Loading and exporting
// run on the GL thread; the file is written by a task on the framework's
// worker pool.
//
// File layout (32-bit integers, little-endian): version length (with its
// NUL), cache size, the engine version text with its NUL, the cache bytes.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "render/framework/tasks/task.h"

namespace vitrel {
class Framework;
class RenderSystem;
class Task;
}  // namespace vitrel

namespace veld {

inline constexpr char kPsoCacheFileName[] = "pso_cache.kpz";
inline constexpr int32_t kPsoCacheStorageModule = 102;
inline constexpr uint32_t kPsoHeaderFixedBytes = 8;
inline constexpr uint32_t kPsoSaveTaskCategory = 8;
inline constexpr uint32_t kPsoSaveTaskType = 1;
inline constexpr int32_t kPsoSaveTaskPriority = 0x100000;
// A cache file above this size is not read.
inline constexpr int64_t kPsoCacheMaxFileBytes = 64 * 1024 * 1024;

// Where the pipeline cache comes from and goes to: the render system's
// export and import.
class IPipelineCacheSource {
 public:
  virtual ~IPipelineCacheSource() {}
  // The current cache; false (or empty) when there is none.
  virtual bool exportCache(std::vector<uint8_t>* out) = 0;
  // Hands a cache read from the file; true when it was accepted.
  virtual bool importCache(const uint8_t* data, size_t size) = 0;
  // Whether the cache changed since an accepted import (the imported one is
  // stale and worth saving again).
  virtual bool changedSinceImport() { return false; }
};

// The pipeline cache of a render system (its ExportPipelineCache and
// ImportPipelineCache; the GLES one keeps its programs' binaries). Without
// a render system there is nothing to export and every import is refused.
class RenderSystemPipelineCache : public IPipelineCacheSource {
 public:
  explicit RenderSystemPipelineCache(vitrel::RenderSystem* renderSystem) : m_renderSystem(renderSystem) {}
  bool exportCache(std::vector<uint8_t>* out) override;
  bool importCache(const uint8_t* data, size_t size) override;
  bool changedSinceImport() override;

 private:
  vitrel::RenderSystem* m_renderSystem;
};

// The pipeline cache of a framework's render system.
RenderSystemPipelineCache FrameworkPipelineCache(vitrel::Framework* framework);

// Result of checking the bytes of a cache file.
enum PsoFileCheck : int32_t {
  kPsoFileOk = 0,
  kPsoFileTooShort,
  kPsoFileVersionSize,
  kPsoFileSize,
  kPsoFileVersion,
};

class PSOCache {
 public:
  // The engine version text the file carries.
  static const char* VersionText();
  // Checks `size` bytes of a file against `version`; on success
  // `*headerSize` is the offset of the cache bytes. The message of each
  // failure is PsoFileCheckText.
  static PsoFileCheck CheckFile(const uint8_t* data, size_t size, const char* version, uint32_t* headerSize);
  static const char* PsoFileCheckText(PsoFileCheck check);

  // GL thread, once the render system is up: reads the file and hands its
  // cache to `source`. True when the cache must be saved later (no file,
  // a bad file, or a refused import). `*imported` (optional) tells whether
  // the source accepted the file's cache.
  static bool LoadPSOCache(IPipelineCacheSource* source, bool* imported = nullptr);
  // Reads and checks the file; `*out` holds the whole file and
  // `*headerSize` the offset of its cache bytes.
  static bool ReadPSOFromFile(std::vector<uint8_t>* out, uint32_t* headerSize);
  // GL thread: exports the cache of `source` and emits a save task on the
  // framework's task pool. False when nothing was exported or no task was
  // taken.
  static bool SavePSOCache(vitrel::Framework* framework, IPipelineCacheSource* source);
  // Emits the save task owning `cache`; false without a task pool or when
  // the pool refuses it.
  static bool ToSavePSO(vitrel::Framework* framework, std::vector<uint8_t> cache);
  // Builds and writes the file; false for an empty cache or a failed write.
  static bool WritePSOToFile(const std::vector<uint8_t>& cache);
};

class PSOSaveTask : public zrc::AsyncTask {
 public:
  explicit PSOSaveTask(std::vector<uint8_t> cache);
  void Run() override;
  size_t size() const { return m_cache.size(); }

 private:
  std::vector<uint8_t> m_cache;
};

// The number after the name of a save task (process-wide, from 1).
int64_t NextFileSaveTaskNumber();
// Task pool 0 of `framework`, started, or null.
vitrel::Task* FrameworkTaskPool(vitrel::Framework* framework);

}  // namespace veld
