// The upload scheduler on the recorder's thread with a network service that
// answers each send at once from a script (or holds an answer until the
// test gives it): streams take turns, the answer decides each file, a file
// its writer holds open is never sent, a stream keeps one task however
// often it is triggered, and a stopping recorder starts no upload.
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "telemetry/stream/stream_constants.h"
#include "telemetry/stream/stream_upload_proxy.h"
#include "telemetry/stream/stream_workspace.h"
#include "telemetry/stream/stream_writer.h"
#include "telemetry/stream/tests/stream_loopback_support.h"
#include "telemetry/stream/tests/stream_test_support.h"

namespace {

using stream_test::kNow;

enum class Outcome { kAccept, kRefuse, kFail, kHold };

// Answers every send before it returns, as the script says (accept when
// the script ran out; a held send is answered by AcceptHeld), and
// remembers what was sent.
class ScriptedNetService : public stream_test::FakeNetService {
 public:
  struct Sent {
    std::string mainType;
    std::string subType;
    std::vector<uint8_t> body;
  };

  int send(const RequestParams& params, orvo_app::IHttpResponseCallback* callback, qtk::IExecutor*, int) override {
    Outcome outcome = Outcome::kAccept;
    int id = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      sent_.push_back({params.headers.at(orvo_stream::kHeaderMainType), params.headers.at(orvo_stream::kHeaderSubType),
                       std::vector<uint8_t>(params.body, params.body + params.bodyLength)});
      if (!script_.empty()) {
        outcome = script_.front();
        script_.pop_front();
      }
      id = static_cast<int>(sent_.size());
    }
    if (outcome == Outcome::kHold) {
      std::lock_guard<std::mutex> lock(mutex_);
      held_ = callback;
      heldId_ = id;
      return id;
    }
    if (outcome == Outcome::kFail) {
      callback->OnFailure(id, 500, 0, "server error");
    } else {
      orvo_app::HttpResponse response;
      response.req_id = id;
      response.code = 200;
      response.body = outcome == Outcome::kAccept ? "{\"code\":\"1\"}" : "{\"code\":\"0\"}";
      callback->OnSuccess(response);
    }
    answered_.fetch_add(1);  // its result task is queued now
    return id;
  }
  std::string GetHost(const std::string&) override { return "http://upload.test"; }

  void script(std::deque<Outcome> outcomes) {
    std::lock_guard<std::mutex> lock(mutex_);
    script_ = std::move(outcomes);
  }
  // Sends whose answer was handed over.
  size_t answered() const { return answered_.load(); }
  // Accepts the held send, as the server's late answer would; false when
  // none is held.
  bool AcceptHeld() {
    orvo_app::IHttpResponseCallback* callback = nullptr;
    int id = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      std::swap(callback, held_);
      id = heldId_;
    }
    if (callback == nullptr) return false;
    orvo_app::HttpResponse response;
    response.req_id = id;
    response.code = 200;
    response.body = "{\"code\":\"1\"}";
    callback->OnSuccess(response);
    answered_.fetch_add(1);
    return true;
  }
  std::vector<Sent> sent() {
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_;
  }

 private:
  std::mutex mutex_;
  std::deque<Outcome> script_;
  std::vector<Sent> sent_;
  orvo_app::IHttpResponseCallback* held_ = nullptr;
  int heldId_ = 0;
  std::atomic<size_t> answered_{0};
};

orvo_app::OrvoStreamStrategy Strategy(uint16_t mainType, uint16_t subType) {
  orvo_app::OrvoStreamSubTypeStrategy group;
  group._canUpload = true;
  group._netStatuses = {orvo_app::kNetStatusWiFi};
  group._subTypes = {subType};
  group._fileMaxSize = 512000;
  group._cacheMaxSize = 100000000;
  group._expireMinutes = 100000;
  orvo_app::OrvoStreamStrategy strategy;
  strategy._mainType = mainType;
  strategy._flowLimitedPerDay = 1000000;
  strategy._flowLimitedPerMonth = 10000000;
  strategy._subTypeInfos = {group};
  return strategy;
}

// The creation time a body names (its second value, uint 64).
uint64_t BodyFileTime(const std::vector<uint8_t>& body) {
  // 0xce + 4 bytes of seconds, then 0xcf + 8 bytes.
  if (body.size() < 14 || body[0] != 0xce || body[5] != 0xcf) return 0;
  uint64_t time = 0;
  for (size_t i = 6; i < 14; ++i) time = (time << 8) | body[i];
  return time;
}

class StreamUploadSchedulingMt : public ::testing::Test {
 protected:
  StreamUploadSchedulingMt() : workspace_([] { return kNow; }), proxy_(&workspace_), writers_(&workspace_) {
    workspace_.setRootFolder(root_.path);
    workspace_.setStreamManager(&recorder_);
    workspace_.setUploadTrigger(&proxy_);
    proxy_.setWriterProxy(&writers_);
    workspace_.setMessageThread(&thread_);
    workspace_.setStreamStatus(orvo_stream::kStatusStarted);
    orvo_stream::setStreamNetService(&net_);
    orvo_stream::setStreamRlqLog(&log_);
    // Before the thread touches the workspace (posting orders the two).
    workspace_.updateOrvoStreamUserParams({{3, Strategy(3, 7)}, {4, Strategy(4, 1)}});
  }
  ~StreamUploadSchedulingMt() override {
    thread_.stop(false);
    thread_.join();
    orvo_stream::setStreamNetService(nullptr);
    orvo_stream::setStreamRlqLog(nullptr);
  }
  // A finished file of the stream on disk, listed without an upload.
  std::string PutFile(uint16_t mainType, uint16_t subType, uint64_t time) {
    const std::string folder = workspace_.groupFolder(mainType, subType);
    if (folder.empty()) abort();
    stream_test::makeDirs(folder);
    const std::string path = folder + "/orvostream_" + std::to_string(time) + ".dat";
    stream_test::writeFile(path, stream_test::makeStreamFile(time, {"payload"}, mainType, subType));
    return path;
  }
  bool OnStream(const std::function<void()>& work) { return stream_test::RunOn(&thread_, work); }

  stream_test::LockedLog log_;
  stream_test::TempRoot root_;
  stream_test::NullRecorder recorder_;
  orvo_app::FastMessageThread thread_{"ORVOSTREAM", 24, nullptr};
  orvo_stream::OrvoStreamWorkspace workspace_;
  orvo_stream::OrvoStreamUploadProxy proxy_;
  orvo_stream::OrvoStreamWriterProxy writers_;
  ScriptedNetService net_;
};

TEST_F(StreamUploadSchedulingMt, StreamsTakeTurnsAndTheAnswerDecidesEachFile) {
  const std::string a1 = PutFile(3, 7, kNow - 40), a2 = PutFile(3, 7, kNow - 30);
  const std::string b1 = PutFile(4, 1, kNow - 20), b2 = PutFile(4, 1, kNow - 10);
  net_.script({Outcome::kAccept, Outcome::kRefuse, Outcome::kFail, Outcome::kAccept});
  ASSERT_TRUE(OnStream([&] {
    workspace_.scanOrvoStreamFileFromDisk(3);
    workspace_.scanOrvoStreamFileFromDisk(4);
    proxy_.triggerUploadAuto(orvo_stream::kTriggerStart, 0, 0);
  }));
  // Every answer came during its send, so its result task and the round it
  // starts are queued before this barrier.
  ASSERT_TRUE(stream_test::WaitUntil([&] { return net_.answered() >= 4; })) << log_.text();
  size_t tasks = 0;
  bool busy = true;
  ASSERT_TRUE(OnStream([&] {
    // Triggering a stream again keeps its single task.
    proxy_.triggerUploadAuto(orvo_stream::kTriggerFileListed, 3, 7);
    proxy_.triggerUploadAutoByMainType(orvo_stream::kTriggerStrategySet, 4);
    tasks = proxy_.tasks().size();
    busy = proxy_.pipe()->isBusy();
  }));
  const std::vector<ScriptedNetService::Sent> sent = net_.sent();
  ASSERT_EQ(4u, sent.size());
  const struct {
    const char* mainType;
    uint64_t time;
  } kOrder[] = {{"3", kNow - 40}, {"4", kNow - 20}, {"3", kNow - 30}, {"4", kNow - 10}};
  for (size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(kOrder[i].mainType, sent[i].mainType) << i;
    EXPECT_EQ(kOrder[i].time, BodyFileTime(sent[i].body)) << i;
  }
  EXPECT_EQ(2u, tasks);
  EXPECT_FALSE(busy);
  EXPECT_FALSE(stream_test::exists(a1));  // accepted: deleted
  EXPECT_TRUE(stream_test::exists(root_.path + "/trash/orvostream_" + std::to_string(kNow - 20) + ".dat"));
  EXPECT_FALSE(stream_test::exists(b1));  // refused: trash
  EXPECT_TRUE(stream_test::exists(a2));   // failed: kept
  EXPECT_FALSE(stream_test::exists(b2));
  bool a2Listed = true;
  ASSERT_TRUE(OnStream([&] { a2Listed = !workspace_.fileList(3, 7)->empty(); }));
  EXPECT_FALSE(a2Listed);  // until the next scan lists it again
}

TEST_F(StreamUploadSchedulingMt, AFileItsWriterHoldsOpenIsNeverSent) {
  const std::string finished = PutFile(3, 7, kNow - 50);
  std::string open;
  ASSERT_TRUE(OnStream([&] {
    workspace_.scanOrvoStreamFileFromDisk(3);
    orvo_stream::OrvoStreamWriter* writer = writers_.createStreamWriter(3, 7);
    ASSERT_NE(nullptr, writer);
    std::string payload = "live";
    ASSERT_TRUE(writer->recordData(3, 7, &payload[0], 4));
    open = writer->currentFile()->path();
    // Listed as well (as a scan of a folder another process writes might).
    orvo_stream::OrvoStreamFileInfo info;
    info._time = writer->currentFile()->getCreateTime();
    info._path = open;
    workspace_.addOrvoStreamFileInfo(3, 7, info);
  }));
  ASSERT_TRUE(stream_test::WaitUntil([&] { return net_.answered() >= 1; })) << log_.text();
  // The listing's own upload, the result's round and this barrier: the
  // open file was offered at least once and never sent.
  size_t listed = 0;
  ASSERT_TRUE(OnStream([&] {
    proxy_.triggerUploadAuto(orvo_stream::kTriggerFileListed, 3, 7);
    listed = workspace_.fileList(3, 7)->size();
  }));
  const std::vector<ScriptedNetService::Sent> sent = net_.sent();
  ASSERT_EQ(1u, sent.size());
  EXPECT_EQ(kNow - 50, BodyFileTime(sent[0].body));
  EXPECT_FALSE(stream_test::exists(finished));
  EXPECT_TRUE(stream_test::exists(open));
  EXPECT_EQ(1u, listed);
}

// The server took a file, but its answer comes while the recorder stops:
// the result cannot be posted any more, so the file stays listed and the
// pipe goes idle. A round still queued on the draining thread (a listing's
// upload here) must not send that file again: the server has it already,
// and the send would only be cancelled by the stop.
TEST_F(StreamUploadSchedulingMt, AStoppingRecorderStartsNoUploadAfterALateAnswer) {
  const std::string file = PutFile(3, 7, kNow - 40);
  net_.script({Outcome::kHold});
  ASSERT_TRUE(OnStream([&] {
    workspace_.scanOrvoStreamFileFromDisk(3);
    proxy_.triggerUploadAuto(orvo_stream::kTriggerStart, 0, 0);
  }));
  ASSERT_EQ(1u, net_.sent().size());
  // The thread waits behind a gate with the round queued after it.
  auto gate = std::make_shared<std::promise<void>>();
  std::shared_future<void> open = gate->get_future().share();
  ASSERT_TRUE(workspace_.post([open] { open.wait(); }));
  ASSERT_TRUE(workspace_.post([this] { proxy_.triggerUploadAuto(orvo_stream::kTriggerFileListed, 3, 7); }));
  // The stop marks the recorder stopped before it drains the thread.
  workspace_.setStreamStatus(orvo_stream::kStatusStopped);
  ASSERT_TRUE(net_.AcceptHeld());
  EXPECT_FALSE(proxy_.pipe()->isBusy());
  gate->set_value();
  ASSERT_TRUE(OnStream([] {}));
  const std::vector<ScriptedNetService::Sent> sent = net_.sent();
  ASSERT_EQ(1u, sent.size());
  EXPECT_EQ(kNow - 40, BodyFileTime(sent[0].body));
  // Its result unprocessed, the file waits on disk for the next start.
  EXPECT_TRUE(stream_test::exists(file));
}

}  // namespace
