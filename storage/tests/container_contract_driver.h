// Test helpers for cache containers: a container that answers every pass at
// once with a fixed resident size, and a driver that runs a container through
// clean, calculate-clean, gc, calculate-GC and their cancels, failing on a
// pass that is answered twice or not at all.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "storage/containers/cache_container.h"

namespace orvo_app {

// Answers each pass inside the start call with `resident` bytes.
class NullCacheContainer : public ICacheContainer {
 public:
  explicit NullCacheContainer(int32_t type, int64_t resident = 0) : type_(type), resident_(resident) {}
  int32_t getContainerType() override { return type_; }
  std::vector<CacheItem> getManagedCacheItems() override { return items_; }
  void setCacheItemInfo(const std::vector<CacheItem>& items) override { items_ = items; }
  void clean(int64_t s, int32_t t, FileNode*, FileNode*, ICleanCallback* c) override {
    calls.push_back("clean");
    if (c) c->onClean(s, t, CleanResult::kFinished, resident_);
  }
  bool cancelClean(int64_t, int32_t) override { return false; }
  void calculateClean(int64_t s, int32_t t, FileNode*, FileNode*, ICleanCallback* c) override {
    calls.push_back("calculateClean");
    if (c) c->onClean(s, t, CleanResult::kFinished, resident_);
  }
  bool cancelCalculateClean(int64_t, int32_t) override { return false; }
  void gc(int64_t s, int32_t t, FileNode*, FileNode*, IGarbageCollectCallback* c) override {
    calls.push_back("gc");
    if (c) c->onGarbageCollected(s, t, resident_);
  }
  bool cancelGc(int64_t, int32_t) override { return false; }
  void calculateGC(int64_t s, int32_t t, FileNode*, FileNode*, IGarbageCollectCallback* c) override {
    calls.push_back("calculateGC");
    if (c) c->onGarbageCollected(s, t, resident_);
  }
  bool cancelCalculateGC(int64_t, int32_t) override { return false; }
  std::vector<std::string> getCacheFolders() override {
    std::vector<std::string> folders;
    for (const CacheItem& item : items_) folders.push_back(item.path);
    return folders;
  }
  std::vector<std::string> calls;

 private:
  int32_t type_;
  int64_t resident_;
  std::vector<CacheItem> items_;
};

// Counts the answers of one pass and checks the pair it was started with.
class AnswerCounter : public ICleanCallback, public IGarbageCollectCallback {
 public:
  AnswerCounter(int64_t sequenceId, int32_t taskType) : sequenceId_(sequenceId), taskType_(taskType) {}
  void onClean(int64_t s, int32_t t, CleanResult, int64_t resident) override { answer(s, t, resident); }
  void onGarbageCollected(int64_t s, int32_t t, int64_t resident) override { answer(s, t, resident); }
  void onCancelled(int64_t s, int32_t t) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++cancelled_;
    check(s, t);
    changed_.notify_all();
  }
  // Waits (generously) for the first answer, then a little longer for a
  // second one that must not come.
  int answers(std::chrono::milliseconds bound = std::chrono::seconds(20)) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, bound, [this] { return ended_ + cancelled_ > 0; });
    changed_.wait_for(lock, std::chrono::milliseconds(50), [this] { return ended_ + cancelled_ > 1; });
    return ended_ + cancelled_;
  }
  int ended() {
    std::lock_guard<std::mutex> lock(mutex_);
    return ended_;
  }
  int64_t resident() {
    std::lock_guard<std::mutex> lock(mutex_);
    return resident_;
  }

 private:
  void answer(int64_t s, int32_t t, int64_t resident) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++ended_;
    resident_ = resident;
    check(s, t);
    changed_.notify_all();
  }
  void check(int64_t s, int32_t t) {
    EXPECT_EQ(s, sequenceId_);
    EXPECT_EQ(t, taskType_);
  }
  int64_t sequenceId_;
  int32_t taskType_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int ended_ = 0;
  int cancelled_ = 0;
  int64_t resident_ = -1;
};

// Runs `container` through every pass and a cancel of each, over the two
// trees (either may be null); every pass must be answered exactly once.
inline void DriveContainerContract(ICacheContainer* container, FileNode* root, FileNode* externalRoot,
                                   std::chrono::milliseconds bound = std::chrono::seconds(20)) {
  container->setCacheItemInfo(container->getManagedCacheItems());
  const char* const passes[] = {"clean", "calculateClean", "gc", "calculateGC"};
  int64_t sequence = 100;
  for (const char* pass : passes) {
    for (bool cancel : {false, true}) {
      SCOPED_TRACE(std::string(pass) + (cancel ? " then cancel" : ""));
      const int32_t taskType = cancel ? 2 : 1;
      AnswerCounter counter(++sequence, taskType);
      const std::string name = pass;
      if (name == "clean") {
        container->clean(sequence, taskType, root, externalRoot, &counter);
        if (cancel) container->cancelClean(sequence, taskType);
      } else if (name == "calculateClean") {
        container->calculateClean(sequence, taskType, root, externalRoot, &counter);
        if (cancel) container->cancelCalculateClean(sequence, taskType);
      } else if (name == "gc") {
        container->gc(sequence, taskType, root, externalRoot, &counter);
        if (cancel) container->cancelGc(sequence, taskType);
      } else {
        container->calculateGC(sequence, taskType, root, externalRoot, &counter);
        if (cancel) container->cancelCalculateGC(sequence, taskType);
      }
      EXPECT_EQ(counter.answers(bound), 1);
    }
  }
}

}  // namespace orvo_app
