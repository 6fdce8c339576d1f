// The stream recorder module on its own thread: record limits and its
// lifecycle, zombie cleaning every fourteen days, records in and past the
// recorder's blocks in call order, records queued again behind the start
// task, a rolled file reaching a
// loopback server as an upload through the host's network proxy stand-in,
// and records from four threads during rolls and uploads.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "devkit/tile_server/host_network_proxy.h"
#include "devkit/tile_server/loopback_tile_server.h"
#include "network/network_service_manager.h"
#include "network/orvo_network_service.h"
#include "telemetry/stream/stream_constants.h"
#include "telemetry/stream/stream_file.h"
#include "telemetry/stream/stream_manager.h"
#include "telemetry/stream/stream_record_pool.h"
#include "telemetry/stream/stream_scramble.h"
#include "telemetry/stream/stream_serialize.h"
#include "telemetry/stream/stream_upload_proxy.h"
#include "telemetry/stream/stream_workspace.h"
#include "telemetry/stream/stream_writer.h"
#include "telemetry/stream/tests/stream_loopback_support.h"
#include "telemetry/stream/tests/stream_test_support.h"

namespace {

using orvo_stream::OrvoStreamManager;
using stream_test::kDay;
using stream_test::kNow;

orvo_app::OrvoStreamStrategy RecorderStrategy(uint32_t fileMaxSize,
                                              uint8_t uploadMode = orvo_stream::kUploadModeAutomatic,
                                              std::set<uint16_t> subTypes = {7}) {
  orvo_app::OrvoStreamSubTypeStrategy group;
  group._canUpload = true;
  group._netStatuses = {orvo_app::kNetStatusWiFi};
  group._uploadMode = uploadMode;
  group._subTypes = std::move(subTypes);
  group._fileMaxSize = fileMaxSize;
  group._cacheMaxSize = 100000000;
  group._expireMinutes = 100000;
  orvo_app::OrvoStreamStrategy strategy;
  strategy._mainType = 3;
  strategy._flowLimitedPerDay = 1000000;
  strategy._flowLimitedPerMonth = 10000000;
  strategy._subTypeInfos = {group};
  return strategy;
}

// Installs a log for the test's life.
class ScopedLockedLog {
 public:
  ScopedLockedLog() { orvo_stream::setStreamRlqLog(&log); }
  ~ScopedLockedLog() { orvo_stream::setStreamRlqLog(nullptr); }
  stream_test::LockedLog log;
};

TEST(StreamManagerMt, RecordLimitsAndLifecycle) {
  ScopedLockedLog scoped;
  stream_test::TempRoot root;
  stream_test::SharedClock clock;
  clock.now->store(kNow);
  orvo_app::FastMessageThread thread("ORVOSTREAM", 24, nullptr);
  OrvoStreamManager manager(clock);
  EXPECT_STREQ("OrvoStream", manager.moduleName());
  EXPECT_STREQ("16.10.0.787", manager.versionText());
  ASSERT_TRUE(manager.initOrvoStream(root.path.c_str()));
  EXPECT_FALSE(manager.initOrvoStream(""));
  EXPECT_EQ(root.path, manager.workspace()->rootFolder());
  EXPECT_FALSE(manager.setMainTypeStrategy({}));
  EXPECT_TRUE(scoped.log.any("init business module is failed cause streamStrategy is empty"));
  char byte = 'b';
  // Before the start nothing is recorded.
  EXPECT_FALSE(manager.record(3, 7, &byte, 1));
  EXPECT_TRUE(scoped.log.any("can not record because checkOrvostreamCanWork not pass maintype is 3"));

  manager.startFast(&thread, nullptr);
  ASSERT_TRUE(manager.setMainTypeStrategy({{3, RecorderStrategy(orvo_stream::kFileMaxSize)}}));
  std::vector<char> largest(orvo_stream::kMaxRecordSize, 'x');
  EXPECT_TRUE(manager.record(3, 7, largest.data(), orvo_stream::kMaxRecordSize));
  // One byte more is refused before anything is read: `byte` is a single
  // byte, so a copy would read far past it.
  EXPECT_FALSE(manager.record(3, 7, &byte, orvo_stream::kMaxRecordSize + 1));
  EXPECT_TRUE(scoped.log.any("can not record because maintype:3 subtype::7 size > MAX_RECORD_SIZE"));
  EXPECT_FALSE(manager.record(3, 7, nullptr, 4));
  EXPECT_FALSE(manager.record(3, 7, &byte, 0));
  // The recorder's thread wrote the accepted record as one frame.
  uint32_t written = 0;
  ASSERT_TRUE(stream_test::RunOn(&thread, [&] {
    const orvo_stream::OrvoStreamWriter* writer = manager.writerProxy()->writerFor(3, 7);
    if (writer != nullptr && writer->currentFile() != nullptr) written = writer->currentFile()->getWrittenLength();
  }));
  EXPECT_EQ(orvo_stream::kFileHeaderSize + orvo_stream::kFrameHeaderSize + orvo_stream::kMaxRecordSize, written);
  EXPECT_EQ(orvo_stream::kStatusStarted, manager.workspace()->streamStatus());

  manager.stop();
  EXPECT_FALSE(manager.record(3, 7, &byte, 1));
  EXPECT_EQ(2, scoped.log.count("can not record because checkOrvostreamCanWork not pass"));
  EXPECT_TRUE(scoped.log.any("orvostream: orvostream is stopped"));
  manager.release();
  EXPECT_EQ(nullptr, manager.workspace()->messageThread());
}

// The recorder leaves the service it observes, even when the module-wide
// service was replaced (or removed) while it ran.
TEST(StreamManagerMt, StopUnregistersFromTheServiceItRegisteredWith) {
  struct ClearService {
    ~ClearService() { orvo_stream::setStreamNetService(nullptr); }
  } clear;
  for (bool replace : {false, true}) {
    stream_test::TempRoot root;
    stream_test::SharedClock clock;
    clock.now->store(kNow);
    stream_test::ForwardingNetService first(nullptr);
    stream_test::ForwardingNetService second(nullptr);
    orvo_app::FastMessageThread thread("ORVOSTREAM", 24, nullptr);
    OrvoStreamManager manager(clock);
    manager.initNetworkService(&first);
    manager.initOrvoStream(root.path.c_str());
    ASSERT_TRUE(manager.startFast(&thread, nullptr));
    ASSERT_TRUE(stream_test::RunOn(&thread, [] {}));
    EXPECT_EQ(1, first.registered.load()) << replace;
    orvo_stream::setStreamNetService(replace ? &second : nullptr);
    manager.stop();
    EXPECT_EQ(0, first.registered.load()) << replace;
    EXPECT_EQ(0, second.registered.load()) << replace;
  }
}

TEST(StreamManagerMt, ZombieCleaningRunsOnlyAfterFourteenDays) {
  const uint64_t last = kNow - 20 * kDay;
  const struct {
    bool saved;
    uint64_t now;
    bool cleaned;
  } kTable[] = {
      {true, last + 14 * kDay, false},
      {true, last + 14 * kDay + 1, true},
      {false, last, true},     // first start: nothing saved
      {true, last - 1, true},  // saved later than now
  };
  for (const auto& row : kTable) {
    stream_test::TempRoot root;
    if (row.saved) {
      orvo_stream::OrvoStreamWorkspace saved;
      saved.setRootFolder(root.path);
      saved._lastCleanZombieTime = last;
      ASSERT_TRUE(orvo_stream::OrvoStreamSerialize(saved).serializeToLocal(orvo_stream::kSerializeCleanZombie));
    }
    // A headerless stream file: the zombie cleaning removes it.
    stream_test::makeDirs(root.path + "/3/7");
    const std::string zombie = root.path + "/3/7/orvostream_" + std::to_string(row.now) + ".dat";
    stream_test::writeFile(zombie, std::vector<uint8_t>(10, 1));
    stream_test::SharedClock clock;
    clock.now->store(row.now);
    orvo_app::FastMessageThread thread("ORVOSTREAM", 24, nullptr);
    OrvoStreamManager manager(clock);
    manager.initOrvoStream(root.path.c_str());
    manager.startFast(&thread, nullptr);
    uint64_t stored = 0;
    ASSERT_TRUE(stream_test::RunOn(&thread, [&] { stored = manager.workspace()->_lastCleanZombieTime; }));
    EXPECT_EQ(row.cleaned, !stream_test::exists(zombie)) << row.now - last;
    EXPECT_EQ(row.cleaned ? row.now : last, stored) << row.now - last;
    manager.stop();
    if (row.cleaned) {
      // The time of the cleaning was persisted.
      orvo_stream::OrvoStreamWorkspace reloaded;
      reloaded.setRootFolder(root.path);
      orvo_stream::OrvoStreamSerialize(reloaded).serializeFromLocal(orvo_stream::kSerializeCleanZombie);
      EXPECT_EQ(row.now, reloaded._lastCleanZombieTime);
    }
  }
}

// The payloads of the frames of the writer's current file for (3, 7), in
// the order they were written, unscrambled.
std::vector<std::string> WrittenPayloads(OrvoStreamManager& manager, orvo_app::FastMessageThread* thread) {
  std::string path;
  if (!stream_test::RunOn(thread, [&] {
        const orvo_stream::OrvoStreamWriter* writer = manager.writerProxy()->writerFor(3, 7);
        if (writer != nullptr && writer->currentFile() != nullptr) path = writer->currentFile()->path();
      })) {
    return {};
  }
  const std::vector<uint8_t> bytes = stream_test::readFile(path);
  orvo_stream::OrvoStreamHeader header;
  if (!orvo_stream::OrvoStreamHeader::decode(bytes.data(), bytes.size(), &header)) return {};
  std::vector<std::string> out;
  size_t at = orvo_stream::kFileHeaderSize;
  const size_t end = std::min<size_t>(header._fileLength, bytes.size());
  while (at + orvo_stream::kFrameHeaderSize <= end) {
    orvo_stream::OrvoStreamFrameHeader frame;
    orvo_stream::OrvoStreamFrameHeader::decode(&bytes[at], end - at, &frame);
    at += orvo_stream::kFrameHeaderSize;
    if (at + frame._dataLength > end) break;
    std::string payload(reinterpret_cast<const char*>(&bytes[at]), frame._dataLength);
    orvo_stream::unscrambleStreamBytes(&payload[0], frame._dataLength);
    out.push_back(payload);
    at += frame._dataLength;
  }
  return out;
}

// Record `index`: mostly small (they travel in the recorder's blocks), every
// 40th past what a block holds (it takes the heap), each with its index.
std::string NumberedRecord(int index) {
  const size_t length = index % 40 == 39 ? 600 : 24 + index % 17;
  std::string record(length, static_cast<char>('a' + index % 26));
  const std::string number = std::to_string(index) + ":";
  record.replace(0, number.size(), number);
  return record;
}

// A burst queued behind a stalled thread: the pool adds chunks for it, the
// records past what a block holds take the heap, and every record reaches
// the file once, in the order of the calls, whichever storage it travelled
// in; afterwards every block is back and the chunks stay.
TEST(StreamManagerMt, ABurstOfRecordsKeepsItsOrderInBlocksAndOnTheHeap) {
  stream_test::TempRoot root;
  stream_test::SharedClock clock;
  clock.now->store(kNow);
  orvo_app::FastMessageThread thread("ORVOSTREAM", 24, nullptr);
  OrvoStreamManager manager(clock);
  manager.initOrvoStream(root.path.c_str());
  manager.startFast(&thread, nullptr);
  ASSERT_TRUE(manager.setMainTypeStrategy({{3, RecorderStrategy(orvo_stream::kFileMaxSize)}}));
  const uint32_t chunk = manager.recordPool().blockCount();
  auto gate = std::make_shared<std::promise<void>>();
  std::shared_future<void> open = gate->get_future().share();
  ASSERT_TRUE(manager.workspace()->post([open] { open.wait(); }));
  const int count = static_cast<int>(chunk) * 2 + 100;
  std::vector<std::string> records;
  for (int i = 0; i < count; ++i) {
    records.push_back(NumberedRecord(i));
    ASSERT_TRUE(manager.record(3, 7, &records.back()[0], static_cast<uint32_t>(records.back().size()))) << i;
  }
  // The caller's copies: overwriting its buffers now changes nothing.
  for (std::string& record : records) record[record.size() - 1] ^= 1;
  EXPECT_EQ(3 * chunk, manager.recordPool().blockCount());
  gate->set_value();
  const std::vector<std::string> written = WrittenPayloads(manager, &thread);
  ASSERT_EQ(records.size(), written.size());
  for (size_t i = 0; i < records.size(); ++i) {
    records[i][records[i].size() - 1] ^= 1;
    ASSERT_EQ(records[i], written[i]) << i;
  }
  EXPECT_EQ(3 * chunk, manager.recordPool().freeCount());
  EXPECT_EQ(3 * chunk, manager.recordPool().blockCount());
  manager.stop();
}

// Records that run before the start task finished are queued again behind
// it and keep their blocks until they are written; none is lost, and a
// recorder stopped with records still queued gives every block back.
TEST(StreamManagerMt, RecordsBeforeTheStartAreWrittenAfterIt) {
  ScopedLockedLog scoped;
  stream_test::TempRoot root;
  stream_test::SharedClock clock;
  clock.now->store(kNow);
  orvo_app::FastMessageThread thread("ORVOSTREAM", 24, nullptr);
  OrvoStreamManager manager(clock);
  manager.initOrvoStream(root.path.c_str());
  manager.startFast(&thread, nullptr);
  ASSERT_TRUE(manager.setMainTypeStrategy({{3, RecorderStrategy(orvo_stream::kFileMaxSize)}}));
  ASSERT_TRUE(stream_test::RunOn(&thread, [] {}));
  // As if the start task had not run yet.
  manager.workspace()->setStreamStatus(orvo_stream::kStatusInitial);
  std::vector<std::string> records;
  for (int i = 0; i < 50; ++i) records.push_back(NumberedRecord(i));
  for (std::string& record : records)
    ASSERT_TRUE(manager.record(3, 7, &record[0], static_cast<uint32_t>(record.size())));
  ASSERT_TRUE(stream_test::RunOn(&thread, [] {}));
  EXPECT_TRUE(scoped.log.any("will Post maintype: 3 subType: :7"));
  EXPECT_LT(manager.recordPool().freeCount(), manager.recordPool().blockCount());
  manager.workspace()->setStreamStatus(orvo_stream::kStatusStarted);
  // A record queued again just before the status changed may sit behind
  // the first of these.
  ASSERT_TRUE(stream_test::RunOn(&thread, [] {}));
  std::vector<std::string> written = WrittenPayloads(manager, &thread);
  std::sort(written.begin(), written.end());
  std::sort(records.begin(), records.end());
  EXPECT_EQ(records, written);
  EXPECT_EQ(manager.recordPool().blockCount(), manager.recordPool().freeCount());

  // Stopped while they circle: the stop drains them (written or dropped)
  // and every block is back.
  manager.workspace()->setStreamStatus(orvo_stream::kStatusInitial);
  for (std::string& record : records)
    ASSERT_TRUE(manager.record(3, 7, &record[0], static_cast<uint32_t>(record.size())));
  manager.stop();
  EXPECT_EQ(manager.recordPool().blockCount(), manager.recordPool().freeCount());
}

// The header `name` of a request, whatever its case.
std::string Header(const host_network::LoopbackRequest& request, const std::string& name) {
  for (const auto& entry : request.headers) {
    if (strcasecmp(entry.first.c_str(), name.c_str()) == 0) return entry.second;
  }
  return std::string();
}

class StreamManagerLoopbackMt : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.start());
    lbs::network::OrvoServiceInitParams hosts;
    hosts.httpRenderHost = server_.baseUrl() + "/";
    hosts.mpsHost = hosts.renderHost = hosts.tileHost2 = hosts.httpRenderHost;
    hosts.m5Host = server_.baseUrl();
    lbs::network::initOrvoNetworkService(hosts);
    relay_.registerRoute(server_.baseUrl() + "/ws/shield/orvostream/upload", lbs::network::getOrvoNetworkService());
    relay_.setHost(orvo_stream::kUploadHostKey, server_.baseUrl());
    host_ = std::make_unique<host_network::InstalledHostNetwork>();
    clock_.now->store(kNow);
  }
  void TearDown() override {
    // The recorders installed `net_` module-wide; it dies with the fixture.
    orvo_stream::setStreamNetService(nullptr);
    host_.reset();
    server_.stop();
  }
  void Answer(const char* body) {
    host_network::LoopbackRoute route;
    route.body = body;
    route.contentType = "application/json";
    server_.setRoute("/ws/shield/orvostream/upload", route);
  }
  // A started recorder of main type 3, group {7}, on `thread`.
  std::unique_ptr<OrvoStreamManager> Start(orvo_app::FastMessageThread* thread, const std::string& root,
                                           uint32_t fileMaxSize) {
    return Start(thread, root, RecorderStrategy(fileMaxSize));
  }
  std::unique_ptr<OrvoStreamManager> Start(orvo_app::FastMessageThread* thread, const std::string& root,
                                           const orvo_app::OrvoStreamStrategy& strategy) {
    auto manager = std::make_unique<OrvoStreamManager>(clock_);
    manager->initNetworkService(&net_);
    manager->initOrvoStream(root.c_str());
    manager->startFast(thread, nullptr);
    EXPECT_TRUE(manager->setMainTypeStrategy({{3, strategy}}));
    return manager;
  }
  // The path of the file the group's writer has open; empty when none.
  std::string OpenFile(orvo_app::FastMessageThread* thread, OrvoStreamManager* manager) {
    std::string path;
    stream_test::RunOn(thread, [&] {
      const orvo_stream::OrvoStreamWriter* writer = manager->writerProxy()->writerFor(3, 7);
      if (writer != nullptr && writer->currentFile() != nullptr) path = writer->currentFile()->path();
    });
    return path;
  }
  // Waits until the recorder has no listed file and no upload running.
  bool Drained(orvo_app::FastMessageThread* thread, OrvoStreamManager* manager) {
    return stream_test::WaitUntil([&] {
      bool idle = false;
      stream_test::RunOn(thread, [&] {
        const orvo_stream::OrvoStreamWorkspace::FileList* list = manager->workspace()->fileList(3, 7);
        idle = !manager->uploadProxy()->pipe()->isBusy() && (list == nullptr || list->empty());
      });
      return idle;
    });
  }

  host_network::LoopbackTileServer server_;
  lbs::network::NetworkServiceManager relay_;
  std::unique_ptr<host_network::InstalledHostNetwork> host_;
  stream_test::ForwardingNetService net_{&relay_};
  stream_test::SharedClock clock_;
};

TEST_F(StreamManagerLoopbackMt, ARollReachesTheServerAsAnUpload) {
  ScopedLockedLog scoped;
  const struct {
    const char* answer;
    bool toTrash;
  } kTable[] = {{"{\"code\":\"1\"}", false}, {"{\"code\":1}", true}};
  size_t requests = 0;
  for (const auto& row : kTable) {
    Answer(row.answer);
    stream_test::TempRoot root;
    orvo_app::FastMessageThread thread("ORVOSTREAM", 24, nullptr);
    std::unique_ptr<OrvoStreamManager> manager = Start(&thread, root.path, 1000);
    std::string record(300, 'r');
    ASSERT_TRUE(manager->record(3, 7, &record[0], 300));
    std::string first;
    ASSERT_TRUE(stream_test::RunOn(&thread, [&] {
      const orvo_stream::OrvoStreamWriter* writer = manager->writerProxy()->writerFor(3, 7);
      if (writer != nullptr && writer->currentFile() != nullptr) first = writer->currentFile()->path();
    }));
    ASSERT_FALSE(first.empty());
    // 32 + 2 x 332 bytes written; a third frame passes 1000 and rolls.
    ASSERT_TRUE(manager->record(3, 7, &record[0], 300));
    ASSERT_TRUE(manager->record(3, 7, &record[0], 300));
    ASSERT_TRUE(server_.waitForRequests(++requests, 120000));
    const host_network::LoopbackRequest request = server_.requests().back();
    EXPECT_EQ("POST", request.method);
    EXPECT_EQ("/ws/shield/orvostream/upload?is_bin=1", request.target);
    ASSERT_GE(request.body.size(), 5u);
    EXPECT_EQ(0, memcmp(request.body.data(), "\xce\x65\x53\xf1\x00", 5));
    const uLong crc =
        crc32(0, reinterpret_cast<const Bytef*>(request.body.data()), static_cast<uInt>(request.body.size()));
    EXPECT_EQ(std::to_string(crc), Header(request, "X-OrvoStream-Crc32"));
    EXPECT_EQ("3", Header(request, "X-OrvoStream-MainType"));
    EXPECT_EQ("7", Header(request, "X-OrvoStream-SubType"));
    EXPECT_EQ("zstd-content", Header(request, "X-OrvoStream-Compress"));
    // The answer decides the file: deleted when accepted, else in the trash.
    ASSERT_TRUE(Drained(&thread, manager.get())) << row.answer;
    EXPECT_FALSE(stream_test::exists(first)) << row.answer;
    EXPECT_EQ(row.toTrash, stream_test::exists(root.path + "/trash/" + first.substr(first.rfind('/') + 1)))
        << row.answer;
    manager->stop();
  }
}

TEST_F(StreamManagerLoopbackMt, AnExplicitUploadNamesTheGroupsFirstSubType) {
  Answer("{\"code\":\"1\"}");
  stream_test::TempRoot root;
  orvo_app::FastMessageThread thread("ORVOSTREAM", 24, nullptr);
  std::unique_ptr<OrvoStreamManager> manager =
      Start(&thread, root.path, RecorderStrategy(orvo_stream::kFileMaxSize, orvo_stream::kUploadModeTriggered, {7, 9}));
  std::string record(100, 'e');
  ASSERT_TRUE(manager->record(3, 9, &record[0], 100));
  const std::string first = OpenFile(&thread, manager.get());
  ASSERT_FALSE(first.empty());
  // Not the group's first member: nothing happens.
  manager->triggerUpload(3, 9);
  EXPECT_EQ(first, OpenFile(&thread, manager.get()));
  EXPECT_TRUE(server_.requests().empty());
  // The first member: a new file, and the finished one is uploaded.
  manager->triggerUpload(3, 7);
  ASSERT_TRUE(server_.waitForRequests(1, 120000));
  ASSERT_TRUE(Drained(&thread, manager.get()));
  EXPECT_NE(first, OpenFile(&thread, manager.get()));
  EXPECT_FALSE(stream_test::exists(first));
  EXPECT_EQ(1u, server_.requests().size());
  manager->stop();
}

TEST_F(StreamManagerLoopbackMt, FourThreadsRecordWhileFilesRollAndUpload) {
  Answer("{\"code\":\"1\"}");
  stream_test::TempRoot root;
  orvo_app::FastMessageThread thread("ORVOSTREAM", 24, nullptr);
  std::unique_ptr<OrvoStreamManager> manager = Start(&thread, root.path, 2000);
  constexpr int kThreads = 4;
  constexpr int kRecordsEach = 40;
  std::atomic<int> refused{0};
  std::vector<std::thread> callers;
  for (int t = 0; t < kThreads; ++t) {
    callers.emplace_back([&, t] {
      std::string payload(200, static_cast<char>('a' + t));
      for (int i = 0; i < kRecordsEach; ++i) {
        if (!manager->record(3, 7, &payload[0], static_cast<uint32_t>(payload.size()))) refused.fetch_add(1);
      }
    });
  }
  // Meanwhile uploads start as files roll.
  ASSERT_TRUE(server_.waitForRequests(1, 120000));
  for (std::thread& caller : callers) caller.join();
  EXPECT_EQ(0, refused.load());
  ASSERT_TRUE(Drained(&thread, manager.get()));
  // 160 frames of 232 bytes at most 8 per 2000-byte file: at least 19 files
  // rolled and were uploaded; the last stays open.
  EXPECT_GE(server_.requests().size(), 19u);
  manager->stop();
}

}  // namespace
