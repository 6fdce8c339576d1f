// The scene data loader: the request and its query, the answers' envelope
// and failure states, the load status, the listener list and the expansion
// of a payload into a grid.
#include "smartmap/scene/smart_data_loader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "devkit/tile_server/loopback_tile_server.h"
#include "map_base/core/data_access/data_access_mgr.h"
#include "map_base/core/grid/tests/data_service_fakes.h"
#include "map_base/core/load/tests/load_test_support.h"
#include "render/framework/framework.h"
#include "smartmap/scene/smart_loader_services.h"
#include "smartmap/scene/smart_scene_envelope.h"
#include "smartmap/smart_grid.h"
#include "smartmap/tests/smart_loader_test_support.h"

namespace smartmap {
namespace {

using loadertest::Envelope;
using loadertest::FakeLoaderHost;
using loadertest::OwnLoad;
using loadertest::WithCrc;

// Plays scene loads step by step: RequestFromMapData sends through a fake host that numbers the
// request, and the test acts as the service by calling Answer with that flag. The loader matches
// the flag, opens the envelope and queues an expand task, which the fake proxy keeps until a test
// runs it. Progress shows in two separate records, statusOf and requestsInFlight, and a status can
// stay at requested after its request is no longer tracked. The envelope functions are tested
// first, as successful answers carry their four-byte CRC word and Base64 text. The last test puts
// the data access host in place of the fake one.
std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

TEST(SceneEnvelopeTest, DecodesPaddedTextAndRefusesWhatIsNoPayload) {
  struct Case {
    std::string text;
    EnvelopeResult result;
    std::string bytes;
  };
  // Missing padding is accepted when the leftover characters still make a byte: TQ gives M. A
  // single leftover character, as in TWFuT, holds just six bits and is refused. Padding in the
  // middle, a third padding sign, a space and the URL-safe alphabet are refused too.
  const std::vector<Case> cases = {
      {"", EnvelopeResult::kOk, ""},           {"TWFu", EnvelopeResult::kOk, "Man"},
      {"TWE=", EnvelopeResult::kOk, "Ma"},     {"TQ==", EnvelopeResult::kOk, "M"},
      {"TQ", EnvelopeResult::kOk, "M"},        {"TWFuT", EnvelopeResult::kBadText, ""},
      {"TW=u", EnvelopeResult::kBadText, ""},  {"TW u", EnvelopeResult::kBadText, ""},
      {"TQ===", EnvelopeResult::kBadText, ""}, {"-_8=", EnvelopeResult::kBadText, ""},
  };
  for (const Case& c : cases) {
    // Starts with three stale bytes, so the comparison below also shows that every result,
    // refusals included, replaces what was in the vector.
    std::vector<uint8_t> out{1, 2, 3};
    EXPECT_EQ(c.result, DecodeEnvelopeText(reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size(), out))
        << c.text;
    EXPECT_EQ(Bytes(c.bytes), out) << c.text;
  }
  std::vector<uint8_t> out;
  // Eight characters decode to six bytes, so a limit of 5 refuses them and a limit of 6, which is
  // inclusive, lets them through.
  EXPECT_EQ(EnvelopeResult::kTooLarge, DecodeEnvelopeText(reinterpret_cast<const uint8_t*>("TWFuTWFu"), 8, out, 5));
  EXPECT_EQ(EnvelopeResult::kOk, DecodeEnvelopeText(reinterpret_cast<const uint8_t*>("TWFuTWFu"), 8, out, 6));
}

TEST(SceneEnvelopeTest, TheCrcWordIsCheckedBeforeDecoding) {
  const std::string body = Envelope("scene");
  std::vector<uint8_t> out;
  EnvelopeCrc crc;
  EXPECT_EQ(EnvelopeResult::kOk, OpenEnvelope(reinterpret_cast<const uint8_t*>(body.data()), body.size(), out, crc));
  EXPECT_EQ(Bytes("scene"), out);
  EXPECT_EQ(crc.expected, crc.computed);

  std::string flipped = body;
  // Byte 0 belongs to the CRC word at the front, not to the text. The computed value therefore
  // stays as it was and the expected one differs from it in its lowest bit, which the exclusive-or
  // below checks.
  flipped[0] = static_cast<char>(flipped[0] ^ 1);
  EXPECT_EQ(EnvelopeResult::kCrcMismatch,
            OpenEnvelope(reinterpret_cast<const uint8_t*>(flipped.data()), flipped.size(), out, crc));
  // The vector still held the scene from the call before, so a mismatch has to clear it.
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(crc.expected ^ 1u, crc.computed);

  // Lengths 0 to 3 can't hold the CRC word. Length 4 is the shortest envelope that can be opened,
  // as the empty payload below shows.
  for (size_t length = 0; length < 4; ++length) {
    EXPECT_EQ(EnvelopeResult::kTooShort, OpenEnvelope(reinterpret_cast<const uint8_t*>(body.data()), length, out, crc));
  }
  // The empty payload's CRC is 0.
  const std::string empty(4, '\0');
  EXPECT_EQ(EnvelopeResult::kOk, OpenEnvelope(reinterpret_cast<const uint8_t*>(empty.data()), 4, out, crc));
  EXPECT_TRUE(out.empty());
}

// An own load's key is a plain name and gets escaped as a single value. A bound data source's text
// is already a piece of query, so it goes in unchanged: a%26b must not become a%2526b.
TEST(SceneRequestQueryTest, OwnKeysAreANamedEscapedFieldDeviceGradesEscapedPostTextsKept) {
  SceneRequestParam own = OwnLoad(7, "park & lake/2");
  own.deviceGrade = "mid range";
  const std::string query = SceneRequestQuery(own);
  EXPECT_EQ(
      "smbversion=1610&scene_key=park%20%26%20lake%2F2&devicegrade=mid%20range&camerapitch=30.000000&"
      "gpslon=116.500000&gpslat=39.250000",
      query);
  // The server's form reading finds the key whole, and the fields after it.
  std::string value;
  // Without the escaping, the ampersand in the key would end the field after the word park, and
  // the rest would be read as another field.
  ASSERT_TRUE(host_network::LoopbackFormText(query, "scene_key", &value));
  EXPECT_EQ("park & lake/2", value);
  ASSERT_TRUE(host_network::LoopbackFormText(query, "devicegrade", &value));
  EXPECT_EQ("mid range", value);

  SceneRequestParam bound = OwnLoad(7, "type=1&category_id=a%26b&scene_id=9");
  // The owner key does not appear in the expected query; only the data source's own text is sent.
  bound.sceneKey = "owner";
  bound.dataSourceId = 9;
  EXPECT_EQ(
      "smbversion=1610&type=1&category_id=a%26b&scene_id=9&devicegrade=high&camerapitch=30.000000&"
      "gpslon=116.500000&gpslat=39.250000",
      SceneRequestQuery(bound));
}

// Gives each test one loader with owner guid 41 on a fake host and a view whose proxy holds tasks
// instead of running them. Members are destroyed in reverse order, so the loader goes before the
// host and the view it points to.
class SceneDataLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    loader = vitrel::MakeSmart<CZvSmartMapDataLoader>("user-1", &host);
    loader->setOwnerGuid(41);
    loader->initialise(view.Framework());
  }
  // Takes the loader off the host's listener list while both still exist.
  void TearDown() override { loader->releaseListener(); }

  uint64_t Request(const SceneRequestParam& param) {
    // A refused send still returns true here; the refusal shows in the status, not in the return
    // value.
    EXPECT_TRUE(loader->RequestFromMapData(&param));
    // The host moves nextFlag on after giving out a number, so the flag just used is one less.
    // This holds only while no other request has gone through the same host since. A refused
    // request has no flag and gives 0.
    return host.refuse ? 0 : host.nextFlag - 1;
  }

  loadtest::LoadView view;
  FakeLoaderHost host;
  vitrel::SmartPtr<CZvSmartMapDataLoader> loader;
};

TEST_F(SceneDataLoaderTest, ARequestGoesToTheViewsServiceAndIsRemembered) {
  // A null parameter is turned down before anything is recorded, so the loader still counts as
  // waiting for its first request.
  EXPECT_FALSE(loader->RequestFromMapData(nullptr));
  EXPECT_TRUE(loader->firstRequestPending());
  Request(OwnLoad(7, "park"));
  ASSERT_EQ(1u, host.sent.size());
  EXPECT_EQ("http://127.0.0.1:8080/ws/mps/scene", host.sent[0].url);
  EXPECT_EQ(SceneRequestQuery(OwnLoad(7, "park")), host.sent[0].paramText);
  EXPECT_EQ(kSceneRequestPriority, host.sent[0].priority);
  EXPECT_EQ(kSceneRequestMethodPost, host.sent[0].requestMethod) << "a GET request would carry no form";
  EXPECT_EQ(kLoadStatusRequested, loader->statusOf(7));
  EXPECT_EQ(1u, loader->requestsInFlight());
  EXPECT_FALSE(loader->firstRequestPending());

  // A second view's address is its own, also on the same thread.
  FakeLoaderHost other;
  // The base ends in a slash, and the expected address shows that the path is joined without
  // doubling it.
  other.base = "http://127.0.0.1:9090/";
  auto second = vitrel::MakeSmart<CZvSmartMapDataLoader>("user-2", &other);
  SceneRequestParam param = OwnLoad(8, "lake");
  EXPECT_TRUE(second->RequestFromMapData(&param));
  ASSERT_EQ(1u, other.sent.size());
  EXPECT_EQ("http://127.0.0.1:9090/ws/mps/scene", other.sent[0].url);
}

TEST_F(SceneDataLoaderTest, ARefusedRequestFailsAndOnlyAForcedOwnLoadTellsTheHost) {
  host.refuse = true;
  SceneRequestParam plain = OwnLoad(7, "park");
  SceneRequestParam forced = OwnLoad(8, "lake");
  forced.force = true;
  // Forced like the one before, but with a data source id set: its status still lands under scene
  // 9, yet no notice is sent for it.
  SceneRequestParam forcedBound = OwnLoad(9, "type=1");
  forcedBound.force = true;
  forcedBound.dataSourceId = 10;
  for (const SceneRequestParam* param : {&plain, &forced, &forcedBound}) Request(*param);
  EXPECT_EQ(kLoadStatusRequestFailed, loader->statusOf(7));
  EXPECT_EQ(kLoadStatusRequestFailed, loader->statusOf(8));
  EXPECT_EQ(kLoadStatusRequestFailed, loader->statusOf(9));
  // A bound data source's failure is its own, not its scene's.
  SceneRequestParam bound = OwnLoad(11, "type=1&scene_id=12");
  bound.sceneKey = "owner";
  bound.dataSourceId = 12;
  Request(bound);
  EXPECT_EQ(kLoadStatusRequestFailed, loader->statusOf(12));
  EXPECT_EQ(kLoadStatusNone, loader->statusOf(11));
  // Four requests were refused and one notice came out, for scene 8: it was both forced and an own
  // load. The notice carries the loader's owner guid and the scene id as text.
  ASSERT_EQ(1u, host.notices.size());
  EXPECT_EQ(41, host.notices[0].first);
  EXPECT_EQ("8", host.notices[0].second);
  EXPECT_EQ(0u, loader->requestsInFlight());
}

// Each row answers one fresh request and checks the status, the notices and that no task was
// queued. A notice needs both a failed status and a forced load: state 2 is forced but leaves the
// status alone, and the one-byte body fails without force, so neither sends one.
TEST_F(SceneDataLoaderTest, FailedAnswersSetTheStatusByState) {
  struct Case {
    int32_t state;
    std::string body;
    bool force;
    int32_t status;
    size_t notices;
  };
  const std::vector<Case> cases = {
      {kAnswerStateRefused, "", true, kLoadStatusRequestFailed, 1},
      {kAnswerStateFailed, "", false, kLoadStatusRequestFailed, 0},
      // Other failure states leave the request's status.
      {2, "", true, kLoadStatusRequested, 0},
      // A success without a body keeps waiting; one too short for its CRC
      // word is a failed answer.
      {0, "", false, kLoadStatusRequested, 0},
      {0, "abc", true, kLoadStatusRequestFailed, 1},
      {0, "a", false, kLoadStatusRequestFailed, 0},
  };
  // A new id for each row keeps a status left by one row from passing for the result of the next.
  int64_t id = 1;
  for (const Case& c : cases) {
    host.notices.clear();
    SceneRequestParam param = OwnLoad(id, "park");
    param.force = c.force;
    const uint64_t flag = Request(param);
    host.Answer(flag, c.state, c.body);
    EXPECT_EQ(c.status, loader->statusOf(id)) << "state " << c.state << " body " << c.body.size();
    EXPECT_EQ(c.notices, host.notices.size()) << "state " << c.state;
    // The request is dropped in every row, even where the status stays at requested. That status
    // alone does not show that an answer is still expected.
    EXPECT_EQ(0u, loader->requestsInFlight());
    EXPECT_TRUE(view.proxy->tasks.empty());
    ++id;
  }
}

TEST_F(SceneDataLoaderTest, ABadCrcIsLoggedWithBothValuesAndNotRetried) {
  loadtest::LogCapture log;
  const uint64_t flag = Request(OwnLoad(7, "park"));
  std::string body = Envelope("scene");
  // Byte 1 is part of the CRC word, so the text behind it stays intact and only the comparison
  // fails.
  body[1] = static_cast<char>(body[1] ^ 0x10);
  host.Answer(flag, 0, body);
  // The status stops at received, as no expansion follows to move it on, and the request is no
  // longer tracked.
  EXPECT_EQ(kLoadStatusReceived, loader->statusOf(7));
  EXPECT_TRUE(view.proxy->tasks.empty());
  EXPECT_EQ(0u, loader->requestsInFlight());
  ASSERT_EQ(1u, log.Count("Crc Failed m_nSceneID 7"));
  EnvelopeCrc crc;
  // Works out both values again from the damaged body, so the log line is compared with real
  // numbers instead of fixed text.
  CheckEnvelopeCrc(reinterpret_cast<const uint8_t*>(body.data()), body.size(), crc);
  EXPECT_EQ(1u,
            log.Count("unDataCrc: " + std::to_string(crc.expected) + ", unCalcCrc: " + std::to_string(crc.computed)));

  // Text that decodes to nothing valid is not asked for again either.
  const uint64_t second = Request(OwnLoad(8, "lake"));
  // WithCrc puts a matching word in front, so this body passes the CRC check and fails at the
  // decoding step, since an exclamation mark is not a Base64 character.
  host.Answer(second, 0, WithCrc("!!!!"));
  EXPECT_EQ(kLoadStatusReceived, loader->statusOf(8));
  EXPECT_TRUE(view.proxy->tasks.empty());
}

TEST_F(SceneDataLoaderTest, AnEmptyPayloadMakesATaskThatFindsNothingToParse) {
  loadtest::LogCapture log;
  SceneRequestParam param = OwnLoad(0, "park");
  // With scene id 0 the status is kept under the data source id, so 12 is the key to ask for
  // below.
  param.dataSourceId = 12;
  const uint64_t flag = Request(param);
  EXPECT_EQ(kLoadStatusRequested, loader->statusOf(12));
  host.Answer(flag, 0, std::string(4, '\0'));
  EXPECT_EQ(kLoadStatusNone, loader->statusOf(12));
  // An empty payload is not treated as an error by the loader: the task is queued as usual, and
  // the lack of content is found and logged when it runs.
  ASSERT_EQ(1u, view.proxy->tasks.size());
  auto* task = dynamic_cast<CZvSmartMapExpandTask*>(view.proxy->tasks[0].Get());
  ASSERT_NE(nullptr, task);
  EXPECT_EQ("0", task->kmzId());
  EXPECT_EQ("12", task->dataSourceText());
  EXPECT_EQ(41, task->ownerGuid());
  // The name ends with the scene id and the data source id, 0 and 12 here.
  EXPECT_EQ("SmartMapExpand--1-4096-0-12", task->GetName());
  EXPECT_TRUE(task->buffer().empty());
  EXPECT_FALSE(task->RunTask());
  EXPECT_EQ(1u, log.Count("!IsValid m_kmzID 0"));
}

TEST_F(SceneDataLoaderTest, APayloadIsExpandedIntoAGridForTheScene) {
  const std::string scene = loadertest::ReadCityScene();
  ASSERT_FALSE(scene.empty());
  auto receiver = std::make_shared<loadertest::RecordingReceiver>();
  loader->setReceiver(receiver);
  SceneRequestParam param = OwnLoad(7, "fixture_city");
  param.screenWidth = 512;
  param.screenHeight = 256;
  const uint64_t flag = Request(param);
  host.Answer(flag, 0, Envelope(scene));
  // The loader's status is cleared as soon as the task is queued, before anything is parsed. It
  // therefore says nothing about whether the expansion succeeds.
  EXPECT_EQ(kLoadStatusNone, loader->statusOf(7));
  ASSERT_EQ(1u, view.proxy->tasks.size());
  auto* task = dynamic_cast<CZvSmartMapExpandTask*>(view.proxy->tasks[0].Get());
  ASSERT_NE(nullptr, task);
  EXPECT_FALSE(task->checkFlag());
  // The loader has already opened the envelope, so the task holds exactly the scene's bytes and
  // not the longer Base64 text.
  EXPECT_EQ(scene.size(), task->buffer().size());
  view.RunAndDrop(0);
  ASSERT_EQ(1u, receiver->count());
  const SmartExpandResult& result = receiver->results[0];
  EXPECT_EQ(41, result.ownerGuid);
  EXPECT_EQ("fixture_city", result.sceneKey);
  EXPECT_EQ("7", result.kmzId);
  ASSERT_NE(nullptr, result.grid.Get());
  EXPECT_FALSE(result.grid->m_items.empty());

  // A receiver gone before the run ends is not called.
  const uint64_t again = Request(param);
  host.Answer(again, 0, Envelope(scene));
  ASSERT_EQ(1u, view.proxy->tasks.size());
  // Drops the test's only reference while the task is still queued, so the run has to cope with a
  // receiver that no longer exists.
  receiver.reset();
  view.RunAndDrop(0);
}

// Here the task is given the whole envelope and opens it itself, unlike the tasks the loader makes
// from an answer. It reports through a status cell owned by the caller, which has to outlive the
// task because the task may still write to it while being destroyed.
TEST_F(SceneDataLoaderTest, ARawBufferIsCheckedAndDecodedByTheTask) {
  const std::string scene = loadertest::ReadCityScene();
  auto receiver = std::make_shared<loadertest::RecordingReceiver>();
  std::atomic<int32_t> status{kLoadStatusEntrusted};
  {
    auto task = vitrel::MakeSmart<CZvSmartMapExpandTask>(view.Framework(), 3, "5", "5", "cfg", &status);
    task->setReceiver(receiver);
    const std::string body = Envelope(scene);
    task->setRawBuffer(reinterpret_cast<const uint8_t*>(body.data()), static_cast<uint32_t>(body.size()));
    EXPECT_TRUE(task->RunTask());
  }
  // Read after the task is gone, so this also shows that its destruction does not overwrite a
  // successful result.
  EXPECT_EQ(kLoadStatusExpanded, status.load());
  EXPECT_EQ(1u, receiver->count());

  // A bad CRC parses nothing; the cell becomes 7 when the task goes.
  status.store(kLoadStatusEntrusted);
  {
    auto task = vitrel::MakeSmart<CZvSmartMapExpandTask>(view.Framework(), 3, "5", "5", "cfg", &status);
    task->setReceiver(receiver);
    std::string body = Envelope(scene);
    body[0] = static_cast<char>(body[0] ^ 1);
    task->setRawBuffer(reinterpret_cast<const uint8_t*>(body.data()), static_cast<uint32_t>(body.size()));
    EXPECT_FALSE(task->RunTask());
    // RunTask leaves the cell alone on failure; the change to not expanded comes when the scope
    // ends and the last reference to the task goes.
    EXPECT_EQ(kLoadStatusEntrusted, status.load());
  }
  EXPECT_EQ(kLoadStatusNotExpanded, status.load());
  EXPECT_EQ(1u, receiver->count());
}

TEST_F(SceneDataLoaderTest, WithoutARunningPoolTheExpansionIsNotStarted) {
  // This framework is neither initialised nor given a task proxy, so there is nowhere to queue the
  // work.
  vitrel::Framework bare;
  auto alone = vitrel::MakeSmart<CZvSmartMapDataLoader>("user-2", &host);
  alone->initialise(&bare);
  SceneRequestParam param = OwnLoad(7, "park");
  EXPECT_TRUE(alone->RequestFromMapData(&param));
  // The envelope is valid, so the missing pool is what stops the load. Its payload is no scene,
  // which doesn't matter as it is never parsed.
  host.Answer(host.nextFlag - 1, 0, Envelope("x"));
  EXPECT_EQ(kLoadStatusNotExpanded, alone->statusOf(7));
  EXPECT_EQ(0u, alone->requestsInFlight());
  // The fixture's host lives on after this test body, so this loader has to leave its list first.
  alone->releaseListener();
}

// Both loaders listen on one host list, so an answer is offered to each and the flag decides whose
// it is. The refusal of scene 7 must leave the second loader's status and its open request
// untouched.
TEST_F(SceneDataLoaderTest, OnlyTheLoaderThatSentTheRequestReacts) {
  auto second = vitrel::MakeSmart<CZvSmartMapDataLoader>("user-2", &host);
  second->initialise(view.Framework());
  SceneRequestParam mine = OwnLoad(7, "park");
  SceneRequestParam theirs = OwnLoad(8, "lake");
  const uint64_t flag = Request(mine);
  EXPECT_TRUE(second->RequestFromMapData(&theirs));
  ASSERT_EQ(2u, host.list.size());
  host.Answer(flag, kAnswerStateRefused, "");
  EXPECT_EQ(kLoadStatusRequestFailed, loader->statusOf(7));
  EXPECT_EQ(kLoadStatusRequested, second->statusOf(8));
  EXPECT_EQ(1u, second->requestsInFlight());
  second->releaseListener();
  EXPECT_EQ(1u, host.list.size());
}

// The service answers on its own thread, which may run before the send
// returns the request's flag: the answer still reaches its request; an
// answer to another flag meanwhile is not taken for it.
TEST_F(SceneDataLoaderTest, AnAnswerArrivingBeforeTheSendReturnsReachesItsRequest) {
  const std::string body = Envelope(loadertest::ReadCityScene());
  const struct {
    const char* name;
    int32_t state;
    bool withBody;
    uint64_t answeredOffset;  // the answered flag, from the sent one
    int32_t status;
    size_t tasks;
    size_t inFlight;
  } kCases[] = {
      {"complete", 0, true, 0, kLoadStatusNone, 1, 0},
      {"refused", kAnswerStateRefused, false, 0, kLoadStatusRequestFailed, 0, 0},
      {"another flag", 0, true, 50, kLoadStatusRequested, 0, 1},
  };
  int64_t sceneId = 20;
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    view.proxy->tasks.clear();
    ++sceneId;
    // The hook runs inside the send, and the join makes the answer finish before the send can
    // return. The loader doesn't know the flag yet, so it has to keep the early answer and match
    // it afterwards. It also can't hold, across the send, a lock that its callback needs, or this
    // would hang.
    host.whileSending = [&](uint64_t flag) {
      std::thread service([&] { host.Answer(flag + row.answeredOffset, row.state, row.withBody ? body : ""); });
      service.join();
    };
    SceneRequestParam param = OwnLoad(sceneId, "fixture_city");
    param.force = true;
    const uint64_t flag = Request(param);
    // The hook refers to this row and must not stay set for later requests.
    host.whileSending = nullptr;
    EXPECT_EQ(row.status, loader->statusOf(sceneId));
    EXPECT_EQ(row.tasks, view.proxy->tasks.size());
    // An answer to the sent flag plus 50 matches nothing, so that row still has one request open
    // and no task.
    EXPECT_EQ(row.inFlight, loader->requestsInFlight());
    if (row.inFlight == 0) continue;
    // Its own answer, later, is taken as usual.
    host.Answer(flag, 0, body);
    EXPECT_EQ(kLoadStatusNone, loader->statusOf(sceneId));
    EXPECT_EQ(1u, view.proxy->tasks.size());
    EXPECT_EQ(0u, loader->requestsInFlight());
  }
  // Only the refused forced load told the host.
  EXPECT_EQ(1u, host.notices.size());
}

// Leaves the list from inside its own callback. A removal that waits for running callbacks must
// recognise its own thread here, or it would wait for itself forever.
class RemovingListener : public SmartResponseListener {
 public:
  explicit RemovingListener(SmartResponseListenerList* list) : m_list(list) {}
  void OnResponseSmartmap(uint64_t, const veld::mapdata::MapDataRequestBuffer&) override {
    ++calls;
    m_list->remove(this);
  }
  int calls = 0;

 private:
  SmartResponseListenerList* m_list;
};

TEST(SmartResponseListenerListTest, AListenerRemovedInItsOwnCallbackReturnsAndIsNotCalledAgain) {
  SmartResponseListenerList list;
  RemovingListener first(&list);
  RemovingListener second(&list);
  list.add(&first);
  list.add(&first);
  list.add(nullptr);
  list.add(&second);
  // Four calls to add leave two entries: the repeated listener and the null one are ignored.
  EXPECT_EQ(2u, list.size());
  veld::mapdata::MapDataRequestBuffer answer;
  // The first listener removes itself in the middle of this dispatch, and the second must still
  // get its call, so changing the list may not skip the entries after it.
  list.dispatch(1, answer);
  EXPECT_EQ(1, first.calls);
  EXPECT_EQ(1, second.calls);
  EXPECT_EQ(0u, list.size());
  list.dispatch(2, answer);
  EXPECT_EQ(1, first.calls);
}

}  // namespace
}  // namespace smartmap

namespace smartmap {
namespace {

TEST(SmartDataAccessHostTest, ScenesRequestThroughTheViewsDataAccessWithItsAddress) {
  datafake::FakeLinks links;
  // The fake data service gives this number to the request, and the answer below has to carry the
  // same one to be matched.
  links.map.requestId = 900;
  auto access = vitrel::MakeSmart<DataAccessMgr>(&links);
  std::string base = "http://127.0.0.1:7000/";
  std::vector<std::string> notices;
  // The address is fetched through a function that refers to base, so changing that string later
  // affects the next request without making a new host.
  SmartDataAccessHost host(
      access.Get(), [&] { return base; }, [&](int32_t, const std::string& id) { notices.push_back(id); });
  loadtest::LoadView view;
  auto loader = vitrel::MakeSmart<CZvSmartMapDataLoader>("user", &host);
  loader->initialise(view.Framework());
  SceneRequestParam param = loadertest::OwnLoad(7, "park");
  param.force = true;
  ASSERT_TRUE(loader->RequestFromMapData(&param));
  ASSERT_EQ(1u, links.map.urls.size());
  EXPECT_EQ("http://127.0.0.1:7000/ws/mps/scene", links.map.urls[0]);
  EXPECT_EQ(kLoadStatusRequested, loader->statusOf(7));

  // The data service answers through the list the request named.
  veld::mapdata::MapDataRequestBuffer answer;
  answer.networkStatus = kAnswerStateRefused;
  host.responseListeners()->OnResponse(900, answer);
  EXPECT_EQ(kLoadStatusRequestFailed, loader->statusOf(7));
  // The load was forced and is an own one, so its refusal also reaches the notice function, with
  // the scene id as text.
  EXPECT_EQ(std::vector<std::string>{"7"}, notices);

  // Without a base address nothing goes out.
  base.clear();
  // Returns true even though nothing can be sent; the unchanged count of addresses and the failed
  // status are what show it.
  ASSERT_TRUE(loader->RequestFromMapData(&param));
  EXPECT_EQ(1u, links.map.urls.size());
  EXPECT_EQ(kLoadStatusRequestFailed, loader->statusOf(7));
  loader->releaseListener();
}

}  // namespace
}  // namespace smartmap
