// Loading a glTF overlay's model off the GL thread: each overlay holds a
// GLTFModelLoader with the model bytes, the resources its URIs name and the
// scene the load fills; GLTFModelLoader::Enqueue files it on the
// process-wide load queue, whose one worker thread loads the queued models
// one at a time in the order they came and ends when the queue is empty.
//
// Threads: Enqueue and MarkDestroyed on the GL thread; the load on the
// worker. The queue holds weak references only: a loader whose overlay is
// gone (or marked destroyed) before its turn is skipped; a load already
// running completes on the worker's own reference. The scene is handed over
// through its atomic state.
#pragma once

#include <stdint.h>

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "OrvoCommon/model/gltf_scene.h"

// The load queues: one for the glTF overlays, one for the glTF items of 3D
// model tiles (tile models never wait behind overlay models).
enum class GLTFLoadQueueKind : int32_t { kOverlays = 0, kTileModels = 1 };
inline constexpr int32_t kGltfLoadQueueKinds = 2;

class GLTFModelLoader : public std::enable_shared_from_this<GLTFModelLoader> {
 public:
  GLTFModelLoader() = default;
  explicit GLTFModelLoader(GLTFLoadQueueKind queue) : queue_(queue) {}
  GLTFModelLoader(std::string modelBytes, std::map<std::string, std::string> uriResources);
  virtual ~GLTFModelLoader() = default;
  GLTFModelLoader(const GLTFModelLoader&) = delete;
  GLTFModelLoader& operator=(const GLTFModelLoader&) = delete;

  // GL thread, before Enqueue: the bytes and resources the load reads.
  void SetSource(std::string modelBytes, std::map<std::string, std::string> uriResources);
  // Marks the scene queued and files this loader for its queue's worker.
  // The loader must be held by a shared pointer.
  void Enqueue();
  // The owning overlay is going: a turn that has not come yet is skipped.
  void MarkDestroyed() { alive_.store(0); }
  bool IsAlive() const { return alive_.load() == 1; }

  GLTFScene& scene() { return scene_; }
  const std::string& modelBytes() const { return modelBytes_; }
  const std::map<std::string, std::string>& uriResources() const { return uriResources_; }

  // The worker's step: the scene's load from the bytes and resources.
  virtual void LoadOnWorker();

 private:
  GLTFLoadQueueKind queue_ = GLTFLoadQueueKind::kOverlays;
  std::atomic<int32_t> alive_{1};
  std::string modelBytes_;
  std::map<std::string, std::string> uriResources_;
  GLTFScene scene_;
};

// The FIFO of a load worker. One of each kind exists while its worker runs.
class GLTFLoadQueue {
 public:
  explicit GLTFLoadQueue(GLTFLoadQueueKind kind) : kind_(kind) {}
  // Files the loader on the running worker's queue of `kind`, or makes a
  // queue and starts its worker when none runs (failing to start one ends
  // the process).
  static void Schedule(const std::weak_ptr<GLTFModelLoader>& loader,
                       GLTFLoadQueueKind kind = GLTFLoadQueueKind::kOverlays);

 private:
  static void* Work(void* self);

  const GLTFLoadQueueKind kind_;
  std::deque<std::weak_ptr<GLTFModelLoader>> jobs_;
};
