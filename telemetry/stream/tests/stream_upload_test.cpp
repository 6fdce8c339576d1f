// The upload request and the scheduler's handling of results, on one
// thread: the body's MessagePack bytes, the answer's judgement, the request
// record handed to the network service, a vanished file, a failed send, and
// what becomes of a file after an accepted, refused or failed upload.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "telemetry/stream/stream_constants.h"
#include "telemetry/stream/stream_serialize.h"
#include "telemetry/stream/stream_upload_pipe.h"
#include "telemetry/stream/stream_upload_proxy.h"
#include "telemetry/stream/stream_workspace.h"
#include "telemetry/stream/tests/stream_test_support.h"

namespace {

using orvo_stream::OrvoStreamUploadPipe;
using orvo_stream::OrvoStreamUploadProxy;
using stream_test::kNow;

std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<uint8_t> bytes;
  for (int v : values) bytes.push_back(static_cast<uint8_t>(v));
  return bytes;
}

std::vector<uint8_t> Body(uint64_t seconds, uint64_t time, const std::string& userData,
                          const std::vector<uint8_t>& content) {
  std::vector<uint8_t> body;
  OrvoStreamUploadPipe::encodeUploadBody(seconds, time, userData, content, &body);
  return body;
}

TEST(StreamUploadBody, ValuesInTheirShortestForms) {
  // 1,700,000,000 s, then a file time in microseconds, then empty user data.
  EXPECT_EQ(Bytes({0xce, 0x65, 0x53, 0xf1, 0x00, 0xcf, 0x00, 0x06, 0x0a, 0x24, 0x18, 0x20, 0x22, 0x40, 0xa0}),
            Body(1700000000ull, 1700000000123456ull, "", {}));
  const struct {
    uint64_t value;
    std::vector<uint8_t> bytes;
  } kNumbers[] = {
      {0, Bytes({0x00})},
      {127, Bytes({0x7f})},
      {128, Bytes({0xcc, 0x80})},
      {256, Bytes({0xcd, 0x01, 0x00})},
      {65536, Bytes({0xce, 0x00, 0x01, 0x00, 0x00})},
      {4294967296ull, Bytes({0xcf, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00})},
  };
  for (const auto& row : kNumbers) {
    std::vector<uint8_t> expected = row.bytes;
    expected.push_back(0x00);
    expected.push_back(0xa0);
    EXPECT_EQ(expected, Body(row.value, 0, "", {})) << row.value;
  }
  // Strings: fixstr up to 31 bytes, then str 8; binary content as bin 8/16.
  const std::vector<uint8_t> s31 = Body(0, 0, std::string(31, 'u'), {});
  EXPECT_EQ(0xbf, s31[2]);
  EXPECT_EQ(2u + 1u + 31u, s31.size());
  const std::vector<uint8_t> s32 = Body(0, 0, std::string(32, 'u'), {});
  EXPECT_EQ(Bytes({0xd9, 0x20}), std::vector<uint8_t>(s32.begin() + 2, s32.begin() + 4));
  const std::vector<uint8_t> bin = Body(0, 0, "", Bytes({1, 2, 3}));
  EXPECT_EQ(Bytes({0x00, 0x00, 0xa0, 0xc4, 0x03, 1, 2, 3}), bin);
  const std::vector<uint8_t> bin16 = Body(0, 0, "", std::vector<uint8_t>(300, 9));
  EXPECT_EQ(Bytes({0xc5, 0x01, 0x2c}), std::vector<uint8_t>(bin16.begin() + 3, bin16.begin() + 6));
  EXPECT_EQ(6u + 300u, bin16.size());
}

TEST(StreamUploadAnswer, OnlyTheTextOneUnderCodeAccepts) {
  const struct {
    std::string body;
    bool accepted;
    bool invalidLine;
  } kTable[] = {
      // No JSON as it stands, whatever a lenient parser makes of it.
      {std::string("{\"code") + std::string(33, '\0') + "\":\"1\"}", false, false},
      {std::string("{\"code\":\"1\"}\0", 13), false, false},
      {"{\"code\":\"1\"} trailing", false, false},
      {"{\"code\":\"0\",\"code\":\"1\"}", false, false},
      {"{\"code\":\"1\"}", true, false},
      {"{\"code\":1}", false, false},
      {"{\"code\":\"01x\"}", false, true},
      {"{\"code\":\"\"}", false, false},
      {"not json", false, false},
      {"[\"1\"]", false, false},
      {"{\"other\":\"1\"}", false, false},
      {"{\"code\":\"2147483648\"}", false, true},
      {"{\"code\":\"-1\"}", false, false},
      {"{\"code\":\" 1\"}", false, true},
      {"{\"code\":\"+1\"}", false, true},
      {"{\"code\":\"-\"}", false, true},
      {"{\"code\":\"0001\"}", true, false},
      {"{\"code\":\"99999999999999999999\"}", false, true},
  };
  for (const auto& row : kTable) {
    stream_test::ScopedLog scoped;
    orvo_app::HttpResponse response;
    response.body = row.body;
    EXPECT_EQ(row.accepted, OrvoStreamUploadPipe::checkHttpResonse(response)) << row.body.c_str();
    EXPECT_EQ(row.invalidLine, scoped.log.any("checkHttpResonse invalid code value")) << row.body.c_str();
  }
}

// Keeps the request handed to it; answers nothing by itself.
class CapturingNetService : public stream_test::FakeNetService {
 public:
  int send(const RequestParams& params, orvo_app::IHttpResponseCallback* callback, qtk::IExecutor* executor,
           int tag) override {
    sent.push_back(params);
    bodies.emplace_back(params.body, params.body + params.bodyLength);
    tags.push_back(tag);
    executors.push_back(executor);
    lastCallback = callback;
    return nextId;
  }
  void cancel(int id) override { cancelled.push_back(id); }
  std::string GetHost(const std::string& key) override { return key == "ozk.xurl" ? host : std::string(); }

  std::string host = "http://upload.test";
  int nextId = 41;
  std::vector<RequestParams> sent;
  std::vector<std::vector<uint8_t>> bodies;
  std::vector<int> tags;
  std::vector<qtk::IExecutor*> executors;
  std::vector<int> cancelled;
  orvo_app::IHttpResponseCallback* lastCallback = nullptr;
};

class StreamUploadTest : public ::testing::Test {
 protected:
  StreamUploadTest() : workspace_([this] { return clock_.now; }), proxy_(&workspace_) {
    clock_.now = kNow;
    workspace_.setRootFolder(root_.path);
    orvo_app::OrvoStreamSubTypeStrategy group;
    group._canUpload = true;
    group._netStatuses = {orvo_app::kNetStatusWiFi, orvo_app::kNetStatusCellular4G};
    group._subTypes = {7};
    group._fileMaxSize = 512000;
    group._cacheMaxSize = 100000000;
    group._expireMinutes = 100000;
    orvo_app::OrvoStreamStrategy strategy;
    strategy._mainType = 3;
    strategy._flowLimitedPerDay = 1000000;
    strategy._flowLimitedPerMonth = 10000000;
    strategy._subTypeInfos = {group};
    workspace_.updateOrvoStreamUserParams({{3, strategy}});
    orvo_stream::setStreamNetService(&net_);
  }
  ~StreamUploadTest() override { orvo_stream::setStreamNetService(nullptr); }

  // A listed file of the stream (3, 7) created at `time`.
  orvo_stream::OrvoStreamFileInfo ListFile(uint64_t time) {
    const std::string folder = workspace_.groupFolder(3, 7);
    stream_test::makeDirs(folder);
    orvo_stream::OrvoStreamFileInfo info;
    info._time = time;
    info._path = folder + "/orvostream_" + std::to_string(time) + ".dat";
    stream_test::writeFile(info._path, stream_test::makeStreamFile(time, {"alpha", "beta"}));
    info._size = stream_test::readFile(info._path).size();
    workspace_.addOrvoStreamFileInfo(3, 7, info);  // no thread: no automatic upload
    return info;
  }
  orvo_stream::OrvoStreamUploadFileInfo UploadOf(const orvo_stream::OrvoStreamFileInfo& file) {
    orvo_stream::OrvoStreamUploadFileInfo info;
    info._mainType = 3;
    info._subType = 7;
    info._fileInfo = file;
    return info;
  }

  stream_test::ScopedLog scoped_;
  stream_test::TempRoot root_;
  stream_test::TestClock clock_;
  orvo_stream::OrvoStreamWorkspace workspace_;
  CapturingNetService net_;
  OrvoStreamUploadProxy proxy_;
};

TEST_F(StreamUploadTest, TheRequestCarriesTheBodyAndItsHeaders) {
  const orvo_stream::OrvoStreamFileInfo file = ListFile(kNow - 5);
  orvo_stream::OrvoStreamUploadFileInfo info = UploadOf(file);
  info._uploadInfo._naviId = "navi-9";
  info._uploadInfo._userData = "ud";
  OrvoStreamUploadPipe* pipe = proxy_.pipe();
  pipe->upload(info);
  ASSERT_EQ(1u, net_.sent.size());
  const auto& params = net_.sent[0];
  EXPECT_EQ(orvo_app::INetworkService::kMethodPost, params.method);
  EXPECT_EQ(0, params.requestKind);
  EXPECT_EQ(0, params.bodyFromParams);
  EXPECT_EQ("http://upload.test/ws/shield/orvostream/upload?is_bin=1", params.url);
  EXPECT_EQ(332, net_.tags[0]);
  EXPECT_EQ(nullptr, net_.executors[0]);
  EXPECT_EQ(pipe, net_.lastCallback);
  EXPECT_EQ((std::list<std::string>{"diu", "div", "_ozkmd5"}), params.signParams);
  const std::vector<uint8_t>& body = net_.bodies[0];
  const std::map<std::string, std::string> expected = {
      {"Content-Type", "application/octet-streams;charset=utf8"},
      {"X-OrvoStream-Compress", "zstd-content"},
      {"X-OrvoStream-Crc32", std::to_string(crc32(0, body.data(), static_cast<uInt>(body.size())))},
      {"X-OrvoStream-MainType", "3"},
      {"X-OrvoStream-SubType", "7"},
      {"X-OrvoStream-NaviId", "navi-9"},
  };
  EXPECT_EQ(expected, params.headers);
  // Seconds now, the file's time, the user data, then the upload content.
  std::vector<uint8_t> content;
  ASSERT_TRUE(orvo_stream::OrvoStreamFileEntry::getStreamCompressContent(file._path, content));
  EXPECT_EQ(Body(1700000000ull, file._time, "ud", content), body);
  EXPECT_EQ(0, memcmp(body.data(), "\xce\x65\x53\xf1\x00", 5));
  EXPECT_TRUE(pipe->isBusy());
  EXPECT_EQ(41, pipe->requestId());
  // Terminating cancels the request and leaves the pipe idle.
  pipe->terminate();
  EXPECT_EQ(std::vector<int>{41}, net_.cancelled);
  EXPECT_FALSE(pipe->isBusy());
  EXPECT_EQ(-1, pipe->requestId());
}

TEST_F(StreamUploadTest, NothingIsSentWhenTheBodyOrTheSendFails) {
  OrvoStreamUploadPipe* pipe = proxy_.pipe();
  // A vanished file: unlisted, nothing sent, idle.
  const orvo_stream::OrvoStreamFileInfo gone = ListFile(kNow - 9);
  ASSERT_EQ(0, remove(gone._path.c_str()));
  pipe->upload(UploadOf(gone));
  EXPECT_TRUE(net_.sent.empty());
  EXPECT_FALSE(pipe->isBusy());
  EXPECT_TRUE(workspace_.fileList(3, 7)->empty());
  EXPECT_TRUE(scoped_.log.any("makeUploadData failed cause file:" + gone._path + " not exists"));
  // A send the service refuses: no answer will come, so the pipe is idle.
  const orvo_stream::OrvoStreamFileInfo file = ListFile(kNow - 8);
  net_.nextId = -1;
  pipe->upload(UploadOf(file));
  EXPECT_EQ(1u, net_.sent.size());
  EXPECT_FALSE(pipe->isBusy());
  EXPECT_EQ(-1, pipe->requestId());
  // No host: nothing sent, idle.
  net_.host.clear();
  pipe->upload(UploadOf(file));
  EXPECT_EQ(1u, net_.sent.size());
  EXPECT_FALSE(pipe->isBusy());
  EXPECT_TRUE(scoped_.log.any("OrvoStreamUploadPipe upload failed cause GetHost is empty"));
}

TEST_F(StreamUploadTest, AResultThatCannotBePostedLeavesThePipeIdle) {
  // The workspace has no thread: the answer cannot reach the recorder.
  const orvo_stream::OrvoStreamFileInfo file = ListFile(kNow - 5);
  OrvoStreamUploadPipe* pipe = proxy_.pipe();
  const struct { bool success; } kTable[] = {{true}, {false}};
  for (const auto& row : kTable) {
    pipe->upload(UploadOf(file));
    ASSERT_TRUE(pipe->isBusy());
    if (row.success) {
      orvo_app::HttpResponse response;
      response.body = "{\"code\":\"1\"}";
      pipe->OnSuccess(response);
    } else {
      pipe->OnFailure(41, 500, 3, "boom");
    }
    EXPECT_FALSE(pipe->isBusy()) << row.success;
    EXPECT_EQ(-1, pipe->requestId());
  }
  EXPECT_TRUE(scoped_.log.any("POST_ORVOSTREAM_MESSAGE failed cause message thread is null"));
}

TEST_F(StreamUploadTest, ResultsDecideTheFileAndOnlyAcceptedCellularBytesCount) {
  const std::string trash = root_.path + "/trash";
  const struct {
    bool success;
    bool refused;
    bool countsVolume;
    bool onDisk;
    bool inTrash;
    uint64_t counted;
  } kTable[] = {
      {true, false, true, false, false, 1000},  // accepted over cellular: deleted, counted
      {true, false, false, false, false, 0},    // accepted over Wi-Fi: deleted, not counted
      {true, true, true, false, true, 0},       // refused: trash, not counted
      {false, false, true, true, false, 0},     // failed: kept on disk, not counted
  };
  uint64_t time = kNow - 100;
  for (const auto& row : kTable) {
    workspace_._flowRecords.clear();
    const orvo_stream::OrvoStreamFileInfo file = ListFile(++time);
    orvo_stream::OrvoStreamUploadResponse response;
    response._uploadFileInfo = UploadOf(file);
    response._uploadFileInfo._bodyLength = 1000;
    response._uploadFileInfo._countsVolume = row.countsVolume;
    response._refused = row.refused;
    if (row.success) {
      proxy_.OnSuccess(response);
    } else {
      proxy_.OnFailure(response);
    }
    EXPECT_EQ(row.onDisk, stream_test::exists(file._path)) << time;
    EXPECT_EQ(row.inTrash, stream_test::exists(trash + "/" + file._path.substr(file._path.rfind('/') + 1))) << time;
    EXPECT_TRUE(workspace_.fileList(3, 7)->empty()) << time;
    const uint64_t counted = workspace_._flowRecords.count(3) != 0 ? workspace_._flowRecords[3]._flowPerDay : 0;
    EXPECT_EQ(row.counted, counted) << time;
  }
  // The accepted cellular bytes were persisted with the flow records.
  orvo_stream::OrvoStreamWorkspace restarted;
  restarted.setRootFolder(root_.path);
  orvo_stream::OrvoStreamSerialize(restarted).serializeFromLocal(orvo_stream::kSerializeFlowRecords);
  ASSERT_EQ(1u, restarted._flowRecords.count(3));
  EXPECT_EQ(1000u, restarted._flowRecords[3]._flowPerMonth);
}

TEST_F(StreamUploadTest, UploadSendsNoVolumeBeforeTheAnswer) {
  net_.status = orvo_app::kNetStatusCellular4G;
  proxy_.pipe()->upload(UploadOf(ListFile(kNow - 5)));
  ASSERT_EQ(1u, net_.sent.size());
  EXPECT_EQ(0u, workspace_._flowRecords.count(3));
}

}  // namespace
