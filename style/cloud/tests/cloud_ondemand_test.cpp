// The on-demand resource list, its requester and the request tracker with
// its notify message.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "map_base/core/util/hash_std_string.h"
#include "map_data/online_data/online_data_constants.h"
#include "style/cloud/cloud_ondemand_constants.h"
#include "style/cloud/cloud_res_ondemand.h"
#include "style/cloud/cloud_res_request_tracker.h"
#include "style/cloud/tests/cloud_test_support.h"

namespace style_cloud {
namespace {

using cloud_test::EncodeOnDemandList;

// The pointer borrows the string's memory, so the string must outlive its use; the tests keep
// theirs in named variables.
const uint8_t* Bytes(const std::string& text) { return reinterpret_cast<const uint8_t*>(text.data()); }
int32_t Length(const std::string& text) { return static_cast<int32_t>(text.size()); }

TEST(OnDemandListParse, KeepsTheFirstOfTwoEqualKeysAndHashesTheUrl) {
  // "icon_a" occurs twice. The entry with version 12 wins over the later one with 99, so three
  // entries give a list of size 2.
  const std::string file = EncodeOnDemandList(
      "list-7", {{"icon_a", "12", "http://h/a"}, {"icon_b", "3", "http://h/b"}, {"icon_a", "99", "http://h/other"}});
  MapCloudResOnDemandListInfo list;
  ASSERT_TRUE(MapCloudResOnDemandPBParser::Parse(list, Bytes(file), Length(file)));
  EXPECT_EQ("list-7", list.ListText());
  EXPECT_EQ(2u, list.Size());
  std::shared_ptr<MapCloudResOnDemandInfo> a = list.Find("icon_a");
  ASSERT_NE(nullptr, a);
  EXPECT_EQ("12", a->version);
  EXPECT_EQ("http://h/a", a->url);
  // The parser derives the store key from the URL, not from the resource key, so two versions with
  // different URLs would be stored under different hashes.
  EXPECT_EQ(veld::HashStdString("http://h/a"), a->storeKey);
  EXPECT_EQ(kOnDemandStateListed, a->state.load());
  EXPECT_EQ(0, a->failCount.load());
  EXPECT_EQ(nullptr, list.Find("icon_c"));
}

TEST(OnDemandListParse, RejectsMissingAndMalformedData) {
  const std::string good = EncodeOnDemandList("t", {{"k", "1", "u"}});
  // A list has its text in field 1 and its resources in field 2; a resource has its key, version
  // and URL in fields 1 to 3. This list lacks field 1, while its resource is complete.
  std::string noText;
  {
    std::string resource;
    cloud_test::AppendField(&resource, 1, "k");
    cloud_test::AppendField(&resource, 2, "1");
    cloud_test::AppendField(&resource, 3, "u");
    cloud_test::AppendField(&noText, 2, resource);
  }
  std::string resourceWithoutUrl;
  {
    std::string resource;
    cloud_test::AppendField(&resource, 1, "k");
    cloud_test::AppendField(&resource, 2, "1");
    cloud_test::AppendField(&resourceWithoutUrl, 1, "t");
    cloud_test::AppendField(&resourceWithoutUrl, 2, resource);
  }
  // A string whose length runs past the end of the data.
  std::string overlong = good;
  // The byte at index 1 is the length of the first string. 0x7F claims 127 bytes, far more than
  // this whole list holds.
  overlong[1] = static_cast<char>(0x7F);
  struct Case {
    const char* name;
    const uint8_t* data;
    int32_t length;
  };
  // The null case carries a positive length, and the zero and negative lengths carry valid data,
  // so each condition has to be caught on its own.
  const Case cases[] = {
      {"null data", nullptr, 10},
      {"zero length", Bytes(good), 0},
      {"negative length", Bytes(good), -4},
      {"truncated", Bytes(good), Length(good) - 1},
      {"length past the end", Bytes(overlong), Length(overlong)},
      {"required text missing", Bytes(noText), Length(noText)},
      {"required URL missing", Bytes(resourceWithoutUrl), Length(resourceWithoutUrl)},
  };
  // Rejection must also leave the list empty. The truncated data matters here, because it starts
  // like a good list and breaks off only at its last byte.
  for (const Case& c : cases) {
    MapCloudResOnDemandListInfo list;
    EXPECT_FALSE(MapCloudResOnDemandPBParser::Parse(list, c.data, c.length)) << c.name;
    EXPECT_EQ(0u, list.Size()) << c.name;
  }
}

TEST(OnDemandStoredResource, IsTheLittleEndianVersionFollowedByTheBody) {
  struct Case {
    const char* version;
    uint64_t expected;
  };
  // The version text is read as a signed decimal number up to the first character that does not
  // fit: "0x10" stops after the 0, and "abc" gives 0. Leading blanks are skipped, "-1" becomes all
  // ones when viewed as unsigned, and a number that is too large ends at the highest signed 64-bit
  // value.
  const Case cases[] = {{"12", 12u}, {"0x10", 0u},         {"abc", 0u},
                        {"  7", 7u}, {"-1", ~uint64_t{0}}, {"99999999999999999999", 0x7FFFFFFFFFFFFFFFu}};
  const std::string body = "B";
  for (const Case& c : cases) {
    std::vector<uint8_t> stored = MakeStoredOnDemandResource(c.version, Bytes(body), body.size());
    ASSERT_EQ(kOnDemandVersionBytes + 1, stored.size()) << c.version;
    uint64_t version = 0;
    // Rebuilds the number from the highest byte down, so stored[0] is added last and ends up in
    // the lowest position. This works the same on any host byte order.
    for (int i = 7; i >= 0; --i) version = (version << 8) | stored[i];
    EXPECT_EQ(c.expected, version) << c.version;
    EXPECT_EQ('B', stored[8]) << c.version;
  }
  std::vector<uint8_t> twelve = MakeStoredOnDemandResource("12", Bytes(body), body.size());
  EXPECT_EQ((std::vector<uint8_t>{12, 0, 0, 0, 0, 0, 0, 0, 'B'}), twelve);
}

class OnDemandRequesterTest : public ::testing::Test {
 protected:
  // Fills in by hand what the parser would, including the hash of the URL as the store key, so the
  // requester can be tested without a list.
  std::shared_ptr<MapCloudResOnDemandInfo> Info(const std::string& url, const std::string& version = "12") {
    auto info = std::make_shared<MapCloudResOnDemandInfo>();
    info->url = url;
    info->version = version;
    info->storeKey = veld::HashStdString(url);
    return info;
  }
  // Delivers a response for download `index` through the listener the
  // requester handed to the data layer.
  void Respond(size_t index, int32_t status, const std::string& body, int32_t length = -1) {
    std::vector<cloud_test::RecordingDownloads::Download> downloads = downloads_.downloads();
    // On a bad index the assertion leaves just this helper; the test goes on and fails at its next
    // checks.
    ASSERT_LT(index, downloads.size());
    veld::mapdata::MapDataRequestBuffer buffer;
    buffer.networkStatus = status;
    // An empty body is delivered as a null pointer, not as a pointer to an empty string. A
    // negative length stands for the real length of the body.
    buffer.data = body.empty() ? nullptr : Bytes(body);
    buffer.length = length >= 0 ? length : Length(body);
    downloads[index].listener->OnResponse(downloads[index].id, buffer);
  }

  cloud_test::RecordingDownloads downloads_;
  cloud_test::MemoryBlobStore store_;
  cloud_test::CloudLinks links_{&downloads_, &store_};
  CloudResRequestTracker tracker_{&links_};
};

TEST_F(OnDemandRequesterTest, ASuccessStoresVersionAndBodyUnderTheUrlHash) {
  CloudResOnDemandRequester requester(&tracker_);
  auto info = Info("http://cdn/icons.bin?v=1");
  ASSERT_TRUE(requester.Request(info));
  ASSERT_EQ(1u, downloads_.downloads().size());
  // The URL goes out as listed, with network type 0.
  EXPECT_EQ("http://cdn/icons.bin?v=1", downloads_.downloads()[0].url);
  EXPECT_EQ(kOnDemandNetworkType, downloads_.downloads()[0].networkType);
  EXPECT_EQ(kOnDemandStateRequesting, info->state.load());
  EXPECT_EQ(1u, requester.PendingCount());

  // Set to a value other than 0 so that the check below proves that a success resets the count,
  // not merely that it started at 0.
  info->failCount = 3;
  Respond(0, veld::mapdata::kNetworkStatusSuccess, "BODY");
  std::string stored;
  ASSERT_TRUE(store_.Get(kOnDemandStoreDataType, kOnDemandStoreName, info->storeKey, &stored));
  EXPECT_EQ(std::string("\x0c\0\0\0\0\0\0\0BODY", 12), stored);
  EXPECT_EQ(kOnDemandStateStored, info->state.load());
  EXPECT_EQ(0, info->failCount.load());
  EXPECT_EQ(0u, requester.PendingCount());

  // A second response of the same id is no longer the requester's.
  Respond(0, veld::mapdata::kNetworkStatusSuccess, "LATE");
  // The store still holds "BODY": the first response took the id off the pending ones, so "LATE"
  // has no request left to belong to.
  ASSERT_TRUE(store_.Get(kOnDemandStoreDataType, kOnDemandStoreName, info->storeKey, &stored));
  EXPECT_EQ(std::string("\x0c\0\0\0\0\0\0\0BODY", 12), stored);
}

TEST_F(OnDemandRequesterTest, FailedResponsesCountAndNeverReachTheStore) {
  // A length of -1 stands for the real size of the body, and any other value is delivered as it
  // is. The buffer is built in the loop because Respond would replace the -7 with the real length
  // as well.
  struct Case {
    const char* name;
    int32_t status;
    std::string body;
    int32_t length;
    bool storeRefuses;
  };
  const Case cases[] = {
      {"network failure", veld::mapdata::kNetworkStatusNetworkFailure, "BODY", -1, false},
      {"http error", veld::mapdata::kNetworkStatusHttpError, "BODY", -1, false},
      {"status 0, length 0", veld::mapdata::kNetworkStatusSuccess, "BODY", 0, false},
      {"status 0, no data", veld::mapdata::kNetworkStatusSuccess, "", 4, false},
      {"status 0, negative length", veld::mapdata::kNetworkStatusSuccess, "BODY", -7, false},
      {"store refuses the write", veld::mapdata::kNetworkStatusSuccess, "BODY", -1, true},
  };
  // The recorder belongs to the fixture and keeps growing, while each case has a new requester.
  // The index follows along, so case 3 answers download 3.
  size_t index = 0;
  for (const Case& c : cases) {
    CloudResOnDemandRequester requester(&tracker_);
    auto info = Info(std::string("http://cdn/") + c.name);
    // Set anew for each case, so that a refusal in one does not carry over into another.
    store_.refuse = c.storeRefuses;
    ASSERT_TRUE(requester.Request(info)) << c.name;
    veld::mapdata::MapDataRequestBuffer buffer;
    std::vector<cloud_test::RecordingDownloads::Download> downloads = downloads_.downloads();
    buffer.networkStatus = c.status;
    buffer.data = c.body.empty() ? nullptr : Bytes(c.body);
    buffer.length = c.length == -1 ? Length(c.body) : c.length;
    downloads[index].listener->OnResponse(downloads[index].id, buffer);
    ++index;
    EXPECT_EQ(kOnDemandStateFailed, info->state.load()) << c.name;
    EXPECT_EQ(1, info->failCount.load()) << c.name;
    EXPECT_EQ(0u, requester.PendingCount()) << c.name;
  }
  // Checked once after all cases: a single write by any of them would show here.
  EXPECT_EQ(0u, store_.Count());
}

TEST_F(OnDemandRequesterTest, FailCountSixGivesNoRequestAndASuccessResetsIt) {
  CloudResOnDemandRequester requester(&tracker_);
  auto info = Info("http://cdn/flaky");
  // A failed resource may be requested again, so every attempt sends a new download and its answer
  // raises the count by one, from 0 to 6.
  for (int attempt = 0; attempt < 6; ++attempt) {
    ASSERT_TRUE(requester.Request(info)) << attempt;
    Respond(downloads_.downloads().size() - 1, veld::mapdata::kNetworkStatusHttpError, "");
  }
  EXPECT_EQ(6, info->failCount.load());
  EXPECT_FALSE(requester.Request(info));
  // The refused seventh request did not reach the data layer, so there are still six downloads.
  EXPECT_EQ(6u, downloads_.downloads().size());

  // Count 5 still asks; a success then resets the count.
  info->failCount = 5;
  ASSERT_TRUE(requester.Request(info));
  // Index 6 is the seventh download, the one sent with the count at 5.
  Respond(6, veld::mapdata::kNetworkStatusSuccess, "OK");
  EXPECT_EQ(0, info->failCount.load());
  EXPECT_EQ(kOnDemandStateStored, info->state.load());
}

TEST_F(OnDemandRequesterTest, ASendFailureCountsAndANullInfoSendsNothing) {
  CloudResOnDemandRequester requester(&tracker_);
  auto info = Info("http://cdn/x");
  // The recorder now turns down the download. This counts like a failed response: the state
  // becomes failed, the count 1, and nothing stays pending.
  downloads_.refuse = true;
  EXPECT_FALSE(requester.Request(info));
  EXPECT_EQ(kOnDemandStateFailed, info->state.load());
  EXPECT_EQ(1, info->failCount.load());
  EXPECT_EQ(0u, requester.PendingCount());
  EXPECT_FALSE(requester.Request(nullptr));

  // Without a map data manager nothing is sent, and nothing counts as a
  // failed request.
  cloud_test::CloudLinks bare(nullptr, &store_);
  CloudResRequestTracker tracker(&bare);
  CloudResOnDemandRequester orphan(&tracker);
  // The same info goes through both requesters below, so one check at the end covers both: it must
  // still be merely listed.
  auto fresh = Info("http://cdn/y");
  EXPECT_FALSE(orphan.Request(fresh));
  CloudResRequestTracker noEnvironment(nullptr);
  CloudResOnDemandRequester lonely(&noEnvironment);
  EXPECT_FALSE(lonely.Request(fresh));
  EXPECT_EQ(0, fresh->failCount.load());
  EXPECT_EQ(kOnDemandStateListed, fresh->state.load());
  // The one download is the refused attempt, which the recorder lists as well; the null info and
  // the two requesters without a manager added none.
  EXPECT_EQ(1u, downloads_.downloads().size());
}

TEST_F(OnDemandRequesterTest, RequestersSeeAllResponsesAndKeepTheirOwn) {
  // Held by pointer so that it can be destroyed in mid-test while the second requester and the
  // tracker live on.
  auto first = std::make_unique<CloudResOnDemandRequester>(&tracker_);
  CloudResOnDemandRequester second(&tracker_);
  auto a = Info("http://cdn/a", "1");
  auto b = Info("http://cdn/b", "2");
  ASSERT_TRUE(first->Request(a));
  ASSERT_TRUE(second.Request(b));
  // Both requesters observe this response, but the id is pending only with the second, so the
  // first must leave its own request alone.
  Respond(1, veld::mapdata::kNetworkStatusSuccess, "bee");
  EXPECT_EQ(kOnDemandStateStored, b->state.load());
  EXPECT_EQ(kOnDemandStateRequesting, a->state.load());
  EXPECT_EQ(1u, first->PendingCount());

  // Destruction cancels the running download and unregisters: a late
  // response of its id reaches nobody.
  first.reset();
  // Only the download still pending with the destroyed requester is cancelled; the finished one of
  // the other requester does not appear.
  EXPECT_EQ(std::vector<uint64_t>{downloads_.downloads()[0].id}, downloads_.cancelled());
  Respond(0, veld::mapdata::kNetworkStatusSuccess, "late");
  EXPECT_EQ(kOnDemandStateRequesting, a->state.load());
  std::string stored;
  EXPECT_FALSE(store_.Get(kOnDemandStoreDataType, kOnDemandStoreName, a->storeKey, &stored));
}

// Answers each download on another thread before the download call returns
// its id, as the data layer may.
class EagerDownloads : public cloud_test::RecordingDownloads {
 public:
  uint64_t downloadMapData(int32_t networkType, const std::string& url,
                           veld::mapdata::MapDataRequestListener& listener) override {
    const uint64_t id = RecordingDownloads::downloadMapData(networkType, url, listener);
    // The answer is joined before the id is returned, so a requester that held a lock across the
    // download call, and needed it again to take a response, would hang here. The join also keeps
    // the captured references valid.
    std::thread answer([&] {
      veld::mapdata::MapDataRequestBuffer buffer;
      buffer.networkStatus = status;
      buffer.data = reinterpret_cast<const uint8_t*>(body.data());
      buffer.length = static_cast<int32_t>(body.size());
      // A response of another requester's download arrives as well.
      listener.OnResponse(id + 1000, buffer);
      // The real answer comes second, after a foreign one, so the requester cannot take the first
      // early response for its own. It has to match by id once the id is known.
      listener.OnResponse(id, buffer);
    });
    answer.join();
    return id;
  }
  int32_t status = veld::mapdata::kNetworkStatusSuccess;
  std::string body = "early";
};

TEST(OnDemandRequesterEarly, AResponseBeforeTheIdIsKnownIsStillTheRequesters) {
  EagerDownloads downloads;
  cloud_test::MemoryBlobStore store;
  cloud_test::CloudLinks links(&downloads, &store);
  CloudResRequestTracker tracker(&links);
  CloudResOnDemandRequester requester(&tracker);
  auto info = std::make_shared<MapCloudResOnDemandInfo>();
  info->url = "http://cdn/early";
  info->version = "3";
  info->storeKey = veld::HashStdString(info->url);
  ASSERT_TRUE(requester.Request(info));
  // The resource is already stored when Request returns, so the request must not be set back to
  // requesting or left pending afterwards.
  EXPECT_EQ(kOnDemandStateStored, info->state.load());
  std::string stored;
  ASSERT_TRUE(store.Get(kOnDemandStoreDataType, kOnDemandStoreName, info->storeKey, &stored));
  EXPECT_EQ(std::string("\x03\0\0\0\0\0\0\0early", 13), stored);
  EXPECT_EQ(0u, requester.PendingCount());

  // A stored resource may be requested again. An early failure is counted in the same way as a
  // late one, and the entry from the first answer remains in the store.
  downloads.status = veld::mapdata::kNetworkStatusHttpError;
  ASSERT_TRUE(requester.Request(info));
  EXPECT_EQ(kOnDemandStateFailed, info->state.load());
  EXPECT_EQ(1, info->failCount.load());
  EXPECT_EQ(1u, store.Count());
}

// ---------------------------------------------------------------------------
// Tracker

TEST(CloudResRequestTrackerTest, IdsRecordsAndExpiryAtTheBoundary) {
  int64_t now = 1000000;
  // The clock is a function that reads the local variable, so the test moves time by changing it
  // and needs no waiting. Ids start at 1, which leaves 0 free as the result for a null record.
  CloudResRequestTracker tracker(nullptr, [&now] { return now; });
  EXPECT_EQ(1, tracker.NextRequestId());
  EXPECT_EQ(2, tracker.NextRequestId());

  auto record = [&](uint32_t id, int64_t age) {
    auto r = std::make_shared<CloudResRequestRecord>();
    r->requestId = id;
    // Backdates the record by the given age, so that records of different ages exist at one
    // moment.
    r->createTimeMs = tracker.NowMs() - age;
    return r;
  };
  EXPECT_EQ(3, tracker.AddRecord(record(3, kCloudRequestMaxAgeMs)));
  EXPECT_EQ(4, tracker.AddRecord(record(4, kCloudRequestMaxAgeMs + 1)));
  EXPECT_EQ(5, tracker.AddRecord(record(5, 0)));
  EXPECT_EQ(0, tracker.AddRecord(nullptr));
  EXPECT_EQ(3u, tracker.RecordCount());

  tracker.ExpireRecords(kCloudRequestMaxAgeMs);
  EXPECT_NE(nullptr, tracker.FindRecord(3));  // exactly 60000 ms old: kept
  EXPECT_EQ(nullptr, tracker.FindRecord(4));  // 60001 ms old: dropped
  EXPECT_NE(nullptr, tracker.FindRecord(5));

  // Time moves on: the remaining ones expire in turn.
  now += 1;
  // One millisecond later record 3 is 60001 ms old and goes, while record 5 is 1 ms old and stays.
  tracker.ExpireRecords(kCloudRequestMaxAgeMs);
  EXPECT_EQ(nullptr, tracker.FindRecord(3));
  EXPECT_NE(nullptr, tracker.FindRecord(5));
  EXPECT_TRUE(tracker.RemoveRecord(5));
  EXPECT_FALSE(tracker.RemoveRecord(5));
  EXPECT_EQ(0u, tracker.RecordCount());
}

TEST(CloudResRequestTrackerTest, ProxyFunctionsByEngineOutliveTheirRemovalWhileHeld) {
  CloudResRequestTracker tracker(nullptr);
  // An empty function is refused and leaves nothing registered, so whatever a lookup returns can
  // be called.
  EXPECT_FALSE(tracker.SetProxyFunction(1, RequiceResProxyFunc()));
  EXPECT_EQ(nullptr, tracker.FindProxyFunction(1));
  ASSERT_TRUE(tracker.SetProxyFunction(1, [](const std::string&, const std::string&, uint8_t**, uint64_t& version) {
    version = 11;
    return 1;
  }));
  ASSERT_TRUE(tracker.SetProxyFunction(2, [](const std::string&, const std::string&, uint8_t**, uint64_t& version) {
    version = 22;
    return 2;
  }));
  // The lookup shares ownership of the function. Removal drops only the tracker's share, so a
  // caller that looked it up earlier can still finish its call.
  std::shared_ptr<const RequiceResProxyFunc> held = tracker.FindProxyFunction(2);
  ASSERT_NE(nullptr, held);
  EXPECT_TRUE(tracker.RemoveProxyFunction(2));
  EXPECT_FALSE(tracker.RemoveProxyFunction(2));
  EXPECT_EQ(nullptr, tracker.FindProxyFunction(2));
  uint64_t version = 0;
  EXPECT_EQ(2, (*held)("theme", "name", nullptr, version));
  EXPECT_EQ(22u, version);
  // Removing the function of engine 2 left that of engine 1 in place.
  EXPECT_EQ(1, (*tracker.FindProxyFunction(1))("theme", "name", nullptr, version));
  EXPECT_EQ(11u, version);
}

class RecordingSink : public ICloudResStatusSink {
 public:
  void onThemeResourceDownloadStatus(uint32_t engineId, const MapThemeResRequestInfo& info) override {
    engines.push_back(engineId);
    infos.push_back(info);
  }
  std::vector<uint32_t> engines;
  std::vector<MapThemeResRequestInfo> infos;
};

TEST(CloudResNotifyMessageTest, ReportsOnceWhenReleasedAndRemovesTheRecord) {
  struct Case {
    const char* name;
    uint8_t notifyAsync;
    uint8_t updateResult;
    bool hasRecord;
    bool reported;
    int32_t status;
  };
  // Only the first two cases report: that takes both an asynchronous record and a record still
  // present when the message is released. The update result then merely selects the status.
  const Case cases[] = {
      {"async, succeeded", 1, 1, true, true, kThemeResUpdateSucceeded},
      {"async, failed", 1, 0, true, true, kThemeResUpdateFailed},
      {"not async", 0, 1, true, false, 0},
      {"record gone", 1, 1, false, false, 0},
  };
  for (const Case& c : cases) {
    CloudResRequestTracker tracker(nullptr);
    RecordingSink sink;
    int hookCalls = 0;
    const int32_t id = tracker.NextRequestId();
    auto record = std::make_shared<CloudResRequestRecord>();
    record->themeId = "theme_9";
    record->requestId = static_cast<uint32_t>(id);
    record->secondText = "second";
    record->notifyAsync = c.notifyAsync;
    record->completionHook = [&hookCalls] { ++hookCalls; };
    if (c.hasRecord) tracker.AddRecord(record);
    auto engineRef = std::make_shared<int>(0);
    {
      // The message does its work when it is destroyed at the end of this block, so setting the
      // result has no visible effect yet. Until then it shares the engine reference, which gives a
      // use count of 2.
      MapCloudResReqNotifyMsg message(engineRef, &tracker, &sink, 7, id);
      message.setUpdateResult(c.updateResult);
      EXPECT_TRUE(sink.infos.empty()) << c.name;  // nothing before the release
      EXPECT_EQ(2, engineRef.use_count()) << c.name;
    }
    EXPECT_EQ(1, engineRef.use_count()) << c.name;
    // The record is gone in every case, including the one that is not asynchronous and reports
    // nothing.
    EXPECT_EQ(nullptr, tracker.FindRecord(id)) << c.name;
    EXPECT_EQ(c.reported ? 1 : 0, hookCalls) << c.name;
    ASSERT_EQ(c.reported ? 1u : 0u, sink.infos.size()) << c.name;
    if (c.reported) {
      EXPECT_EQ(7u, sink.engines[0]);
      EXPECT_EQ("theme_9", sink.infos[0].themeId);
      EXPECT_EQ(id, sink.infos[0].requestId);
      EXPECT_EQ(c.status, sink.infos[0].status);
      EXPECT_EQ("second", sink.infos[0].secondText);
    }
    // The hook is signalled once, also when signalled again.
    record->SignalCompletion();
    EXPECT_EQ(1, hookCalls) << c.name;
  }
}

}  // namespace
}  // namespace style_cloud
