// The four requests a cache container takes (calculate or run a clean,
// calculate or run a gc) and their cancellations, routed to one request and
// one cancellation function of the container that are told which of the
// four they serve. The custom and the third-party containers take their
// requests this way.
#pragma once

#include <stdint.h>

#include "storage/containers/cache_container.h"

namespace orvo_app {

enum class CacheRequestKind { kCalculateClean, kClean, kCalculateGc, kGc };

inline bool isCleanRequest(CacheRequestKind kind) {
  return kind == CacheRequestKind::kClean || kind == CacheRequestKind::kCalculateClean;
}
// A request that only reports what would remain, deleting nothing.
inline bool isCalculateRequest(CacheRequestKind kind) {
  return kind == CacheRequestKind::kCalculateClean || kind == CacheRequestKind::kCalculateGc;
}

// `Container` is ICacheContainer or an interface derived from it.
template <class Container>
class CacheRequestRouter : public Container {
 public:
  void clean(int64_t sequenceId, int32_t taskType, FileNode* root, FileNode* externalRoot,
             ICleanCallback* callback) final {
    request(CacheRequestKind::kClean, sequenceId, taskType, root, externalRoot, callback, nullptr);
  }
  bool cancelClean(int64_t sequenceId, int32_t taskType) final {
    return cancelRequest(CacheRequestKind::kClean, sequenceId, taskType);
  }
  void calculateClean(int64_t sequenceId, int32_t taskType, FileNode* root, FileNode* externalRoot,
                      ICleanCallback* callback) final {
    request(CacheRequestKind::kCalculateClean, sequenceId, taskType, root, externalRoot, callback, nullptr);
  }
  bool cancelCalculateClean(int64_t sequenceId, int32_t taskType) final {
    return cancelRequest(CacheRequestKind::kCalculateClean, sequenceId, taskType);
  }
  void gc(int64_t sequenceId, int32_t taskType, FileNode* root, FileNode* externalRoot,
          IGarbageCollectCallback* callback) final {
    request(CacheRequestKind::kGc, sequenceId, taskType, root, externalRoot, nullptr, callback);
  }
  bool cancelGc(int64_t sequenceId, int32_t taskType) final {
    return cancelRequest(CacheRequestKind::kGc, sequenceId, taskType);
  }
  void calculateGC(int64_t sequenceId, int32_t taskType, FileNode* root, FileNode* externalRoot,
                   IGarbageCollectCallback* callback) final {
    request(CacheRequestKind::kCalculateGc, sequenceId, taskType, root, externalRoot, nullptr, callback);
  }
  bool cancelCalculateGC(int64_t sequenceId, int32_t taskType) final {
    return cancelRequest(CacheRequestKind::kCalculateGc, sequenceId, taskType);
  }

 protected:
  // A request of `kind` with its callback: the clean callback for the two
  // clean kinds, the gc callback for the two gc kinds (the other is null).
  virtual void request(CacheRequestKind kind, int64_t sequenceId, int32_t taskType, FileNode* root,
                       FileNode* externalRoot, ICleanCallback* cleanCallback, IGarbageCollectCallback* gcCallback) = 0;
  // The cancellation of the request of `kind`; the interface's answer.
  virtual bool cancelRequest(CacheRequestKind kind, int64_t sequenceId, int32_t taskType) = 0;
};

}  // namespace orvo_app
