// The upload scheduler: one upload task per stream (main type and the
// group's representative sub type), each with a queue of the stream's listed
// files; a round visits the tasks in turn until one hands a file to the
// upload pipe, and every upload result starts the next round, so the listed
// files drain one after another while uploads are admitted. Everything runs
// on the recorder's thread.
#pragma once

#include <stdint.h>

#include <atomic>
#include <deque>
#include <list>
#include <memory>

#include "telemetry/stream/stream_upload_pipe.h"
#include "telemetry/stream/stream_workspace.h"

namespace orvo_stream {

class OrvoStreamWriterProxy;

class OrvoStreamUploadTask {
 public:
  OrvoStreamUploadTask(int kind, uint16_t mainType, uint16_t subType, OrvoStreamUploadPipe* pipe,
                       OrvoStreamWorkspace* workspace, const OrvoStreamWriterProxy* writers);
  virtual ~OrvoStreamUploadTask() {}
  OrvoStreamUploadTask(const OrvoStreamUploadTask&) = delete;
  OrvoStreamUploadTask& operator=(const OrvoStreamUploadTask&) = delete;

  // Fills an empty queue from the workspace's list (pipe idle only).
  virtual void trigger();
  // Hands the oldest queued file to the pipe when it can be sent; true when
  // it did. The file leaves the queue either way.
  virtual bool upload();
  // Appends the workspace's files of the stream, oldest first.
  virtual void loadUploadFiles();
  virtual void cleanInValidCustomUploadInfo();

  int kind() const { return kind_; }
  uint16_t mainType() const { return mainType_; }
  uint16_t subType() const { return subType_; }
  size_t queuedCount() const { return uploadQueue_.size(); }

 protected:
  const int kind_;
  const uint16_t mainType_;
  const uint16_t subType_;
  OrvoStreamUploadPipe* pipe_;
  OrvoStreamWorkspace* workspace_;
  const OrvoStreamWriterProxy* writers_;
  std::deque<OrvoStreamFileInfo> uploadQueue_;
};

class OrvoStreamUploadAutoTask : public OrvoStreamUploadTask {
 public:
  OrvoStreamUploadAutoTask(uint16_t mainType, uint16_t subType, OrvoStreamUploadPipe* pipe,
                           OrvoStreamWorkspace* workspace, const OrvoStreamWriterProxy* writers);
};

// Uploads only once it was triggered explicitly.
class OrvoStreamUploadTriggerTask : public OrvoStreamUploadTask {
 public:
  OrvoStreamUploadTriggerTask(uint16_t mainType, uint16_t subType, OrvoStreamUploadPipe* pipe,
                              OrvoStreamWorkspace* workspace, const OrvoStreamWriterProxy* writers);
  void trigger() override;
  // Before its first trigger: true (the round ends at this task).
  bool upload() override;

 private:
  bool isTriggered_ = false;
};

class OrvoStreamUploadProxy : public IOrvoStreamUploadListener, public IOrvoStreamUploadTrigger {
 public:
  explicit OrvoStreamUploadProxy(OrvoStreamWorkspace* workspace);
  // Detaches from the pipe, then destroys the tasks and the pipe.
  ~OrvoStreamUploadProxy() override;
  OrvoStreamUploadProxy(const OrvoStreamUploadProxy&) = delete;
  OrvoStreamUploadProxy& operator=(const OrvoStreamUploadProxy&) = delete;

  // Where the tasks learn which files the writers still hold open.
  void setWriterProxy(const OrvoStreamWriterProxy* writers) { writers_ = writers; }

  void triggerUploadAuto(int reason, uint16_t mainType, uint16_t subType);
  void triggerUploadAutoByMainType(int reason, uint16_t mainType);
  void terminate();

  // The pipe's results, on the recorder's thread.
  void OnSuccess(const OrvoStreamUploadResponse& response) override;
  void OnFailure(const OrvoStreamUploadResponse& response) override;
  // The workspace's automatic upload of a listed file.
  void autoUpload(uint16_t mainType, uint16_t subType, int reason) override {
    triggerUploadAuto(reason, mainType, subType);
  }

  OrvoStreamUploadPipe* pipe() { return uploadPipe_.get(); }
  const std::list<std::unique_ptr<OrvoStreamUploadTask>>& tasks() const { return streamUploadTasks_; }
  bool isTerminated() const { return isTerminated_.load(std::memory_order_acquire); }

 private:
  void triggerInnerUploadAutoAll();
  void triggerInnerUploadAutoByMainType(uint16_t mainType);
  void triggerInnerUploadPair(uint16_t mainType, uint16_t subType, int kind);
  OrvoStreamUploadTask* createUploadTask(int kind, uint16_t mainType, uint16_t subType);
  // One round over the tasks.
  void upload();

  OrvoStreamWorkspace* workspace_;
  const OrvoStreamWriterProxy* writers_ = nullptr;
  std::list<std::unique_ptr<OrvoStreamUploadTask>> streamUploadTasks_;
  std::unique_ptr<OrvoStreamUploadPipe> uploadPipe_;
  std::atomic<bool> isTerminated_{false};
};

}  // namespace orvo_stream
