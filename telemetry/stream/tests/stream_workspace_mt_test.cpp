// The workspace's one cross-thread step: a listed file posts an automatic
// upload to the recorder's thread, which runs it there; a stopped recorder
// posts nothing.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/thread_service.h"
#include "telemetry/stream/stream_constants.h"
#include "telemetry/stream/stream_workspace.h"
#include "telemetry/stream/tests/stream_test_support.h"

namespace {

// Remembers the uploads asked for and the thread that asked.
class RecordingTrigger : public orvo_stream::IOrvoStreamUploadTrigger {
 public:
  void autoUpload(uint16_t mainType, uint16_t subType, int reason) override {
    std::lock_guard<std::mutex> lock(mutex);
    calls.push_back({mainType, subType, reason});
    thread = std::this_thread::get_id();
    changed.notify_all();
  }
  bool waitFor(size_t count) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(120), [&] { return calls.size() >= count; });
  }

  struct Call {
    uint16_t mainType, subType;
    int reason;
  };
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Call> calls;
  std::thread::id thread;
};

TEST(StreamWorkspaceMt, ListedFilesAskForAnUploadOnTheRecorderThread) {
  stream_test::TempRoot root;
  orvo_stream::OrvoStreamWorkspace workspace;
  workspace.setRootFolder(root.path);
  RecordingTrigger trigger;
  workspace.setUploadTrigger(&trigger);
  orvo_app::FastMessageThread thread("ORVOSTREAM", 0, nullptr);
  workspace.setMessageThread(&thread);
  workspace.setStreamStatus(orvo_stream::kStatusStarted);
  orvo_stream::OrvoStreamFileInfo info;
  info._time = 5;
  info._path = root.path + "/orvostream_5.dat";
  workspace.addOrvoStreamFileInfo(3, 7, info);
  // The stream thread: the workspace is its own there; the test waits on the
  // trigger only.
  ASSERT_TRUE(trigger.waitFor(1));
  {
    std::lock_guard<std::mutex> lock(trigger.mutex);
    EXPECT_EQ(3, trigger.calls[0].mainType);
    EXPECT_EQ(7, trigger.calls[0].subType);
    EXPECT_EQ(orvo_stream::kTriggerFileListed, trigger.calls[0].reason);
    EXPECT_NE(std::this_thread::get_id(), trigger.thread);
  }
  // Once stopped, nothing is posted.
  stream_test::ScopedLog scoped;
  workspace.setStreamStatus(orvo_stream::kStatusStopped);
  EXPECT_FALSE(workspace.post([] {}));
  EXPECT_TRUE(scoped.log.any("POST_ORVOSTREAM_MESSAGE failed cause s_orvoStreamManager is stopped"));
  thread.stop(false);
  thread.join();
  std::lock_guard<std::mutex> lock(trigger.mutex);
  EXPECT_EQ(1u, trigger.calls.size());
}

}  // namespace
