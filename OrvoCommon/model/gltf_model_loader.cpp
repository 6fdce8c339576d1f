#include "OrvoCommon/model/gltf_model_loader.h"

#include <pthread.h>
#include <stdlib.h>

#include <utility>

#include "platform/log.h"

namespace {

inline constexpr char kLoadWorkerLogTag[] = "mapcore";
inline constexpr char kMsgWorkerStartFailed[] = "glTF load worker: the thread could not be started (%d)";

// The scheduling lock guards the running queue's reference and its jobs:
// the worker's decision to end and Schedule's choice between filing on the
// running queue and starting a new one are taken under it, so a filed
// loader always has a worker.
std::mutex& SchedulingLock() {
  static std::mutex* lock = new std::mutex;  // lives to process exit
  return *lock;
}

// Empty while no worker of the kind runs; lives to process exit (a worker
// may still end after static destruction began).
std::shared_ptr<GLTFLoadQueue>& RunningQueue(GLTFLoadQueueKind kind) {
  static auto* queues = new std::shared_ptr<GLTFLoadQueue>[kGltfLoadQueueKinds];
  return queues[static_cast<int32_t>(kind)];
}

}  // namespace

GLTFModelLoader::GLTFModelLoader(std::string modelBytes, std::map<std::string, std::string> uriResources)
    : modelBytes_(std::move(modelBytes)), uriResources_(std::move(uriResources)) {}

void GLTFModelLoader::SetSource(std::string modelBytes, std::map<std::string, std::string> uriResources) {
  modelBytes_ = std::move(modelBytes);
  uriResources_ = std::move(uriResources);
}

void GLTFModelLoader::Enqueue() {
  scene_.MarkQueued();
  GLTFLoadQueue::Schedule(weak_from_this(), queue_);
}

void GLTFModelLoader::LoadOnWorker() { scene_.Load(modelBytes_, uriResources_); }

void GLTFLoadQueue::Schedule(const std::weak_ptr<GLTFModelLoader>& loader, GLTFLoadQueueKind kind) {
  std::lock_guard<std::mutex> hold(SchedulingLock());
  std::shared_ptr<GLTFLoadQueue>& running = RunningQueue(kind);
  if (running != nullptr) {
    running->jobs_.push_back(loader);
    return;
  }
  running = std::make_shared<GLTFLoadQueue>(kind);
  running->jobs_.push_back(loader);
  // The worker holds its own reference to the queue.
  auto own = std::make_unique<std::shared_ptr<GLTFLoadQueue>>(running);
  pthread_t thread;
  const int result = pthread_create(&thread, nullptr, &GLTFLoadQueue::Work, own.get());
  if (result != 0) {
    platform::LogPrint(platform::kLogFatal, kLoadWorkerLogTag, kMsgWorkerStartFailed, result);
    abort();
  }
  own.release();  // now the worker's
  pthread_detach(thread);
}

void* GLTFLoadQueue::Work(void* self) {
  std::unique_ptr<std::shared_ptr<GLTFLoadQueue>> own(static_cast<std::shared_ptr<GLTFLoadQueue>*>(self));
  GLTFLoadQueue& queue = **own;
  for (;;) {
    std::weak_ptr<GLTFModelLoader> next;
    {
      std::lock_guard<std::mutex> hold(SchedulingLock());
      if (queue.jobs_.empty()) {
        if (RunningQueue(queue.kind_).get() == &queue) RunningQueue(queue.kind_).reset();
        return nullptr;
      }
      next = std::move(queue.jobs_.front());
      queue.jobs_.pop_front();
    }
    std::shared_ptr<GLTFModelLoader> loader = next.lock();
    if (loader != nullptr && loader->IsAlive() && loader->scene().GetState() == kGltfSceneQueued) {
      loader->LoadOnWorker();
    }
  }
}
