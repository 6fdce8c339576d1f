/*
 * Drives an online data provider through its content network path with a fake data service in
 * place of the network. A test puts a resource into the pending table, calls the provider's load
 * step, then plays the service's answer through the listener that was recorded at the send. Each
 * stage leaves its mark in three places that must agree: the table entry of the key, the state of
 * the resource and the number of requests under way. The clock is fixed, so an entry ages only
 * when a test names a later time itself.
 */
#include "map_base/core/grid/cdn_requester.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map_base/core/data_access/data_access_mgr.h"
#include "map_base/core/grid/data_provider.h"
#include "map_base/core/grid/load_services.h"
#include "map_base/core/grid/pending_request_table.h"
#include "map_base/core/grid/tests/cdn_test_support.h"
#include "map_base/core/grid/tests/common_grid_test_support.h"
#include "map_base/core/grid/tests/data_service_fakes.h"
#include "map_base/core/grid/tests/grid_test_support.h"
#include "map_base/core/keys/grid_key.h"
#include "render/framework/framework.h"
#include "render/framework/resource_state.h"
#include "render/framework/scenes/loader.h"
#include "render/framework/scenes/parser_parameter.h"

namespace {

using cdntest::CdnResource;
using cdntest::CdnSource;
using vitrel::SmartPtr;

constexpr int32_t kType = cdntest::kType;
// The fake service counts up from here by one, so the first request sent gets 900 and the next
// 901. Tests answer by computing the id instead of reading it back.
constexpr uint64_t kFirstId = 900;
constexpr uint64_t kNowMs = 7000000;

class CDNRequesterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fw_.Init());
    access_ = vitrel::MakeSmart<DataAccessMgr>(&links_);
    services_.dataAccess = access_.Get();
    ASSERT_TRUE(maco::SetLoadServices(&fw_, &services_));
    source_ = vitrel::MakeSmart<CdnSource>(&fw_);
    provider_ = vitrel::MakeSmart<maco::OnlineDataProvider>(&fw_, nullptr, kType);
    links_.map.requestId = kFirstId;
    links_.map.requestIdStep = 1;
    // With a constant clock an entry made in a test has a known age, and the expiry check can name
    // a time exactly one millisecond past the timeout.
    provider_->GetPendingRequests()->SetClock([] { return kNowMs; });
  }
  void TearDown() override {
    // The provider goes first, while the resources, the source and the load services it works with
    // still exist. The services are unhooked before the framework is uninitialised, because the
    // framework was given a plain pointer to a fixture member.
    provider_->Shutdown();
    provider_ = nullptr;
    resources_.clear();
    grids_.clear();
    source_ = nullptr;
    maco::SetLoadServices(&fw_, nullptr);
    fw_.Uninit();
  }

  // A resource of a grid of `key`, waiting in the provider's table (state 3)
  // unless told otherwise, and moved on by the loader (state 4) as the load
  // step sees it.
  CdnResource* Resource(uint64_t key, bool waiting = true) {
    SmartPtr<commongridtest::FakeGrid> grid = vitrel::MakeSmart<commongridtest::FakeGrid>(source_.Get(), key);
    grid->SetDataType(kType);
    SmartPtr<CdnResource> resource = vitrel::MakeSmart<CdnResource>();
    resource->BindGrid(grid.Get());
    // Registration comes before the move to state 4, as in the real sequence. With `waiting` false
    // the resource still reaches state 4 but its key has no table entry, which is the mismatch the
    // load step has to notice.
    if (waiting) provider_->WaitForData(resource.Get());
    resource->SetState(vitrel::kTileRequested);
    // The fixture's references keep the returned raw pointer valid until TearDown. The grid needs
    // its own reference, since a resource does not keep its grid alive and takes its key from it.
    grids_.push_back(grid);
    resources_.push_back(resource);
    return resource.Get();
  }
  bool Load(const std::vector<CdnResource*>& resources) {
    SmartPtr<vitrel::TypedObjectArray<vitrel::GraphicsResource>> requests =
        vitrel::MakeSmart<vitrel::TypedObjectArray<vitrel::GraphicsResource>>();
    for (CdnResource* resource : resources) requests->Append(resource);
    parameter_.SetRequests(requests.Get());
    const bool answer = provider_->Load(&parameter_);
    // The parameter is a fixture member and outlives this call, so the request array is detached.
    // Otherwise it could keep the resources referenced and upset the reference count check.
    parameter_.SetRequests(nullptr);
    return answer;
  }
  void Respond(uint64_t id, int32_t status, const std::string& body) {
    veld::mapdata::MapDataRequestBuffer buffer;
    buffer.networkStatus = status;
    // The buffer borrows the bytes of `body`, which must stay alive until OnResponse returns. An
    // empty body still gives a non-null pointer, with length 0.
    buffer.data = reinterpret_cast<const uint8_t*>(body.data());
    buffer.length = static_cast<int32_t>(body.size());
    // As the data service does: through the callback the request was sent
    // with.
    ASSERT_NE(links_.map.lastListener, nullptr);
    links_.map.lastListener->OnResponse(id, buffer);
  }
  maco::PendingRequestTable* Table() { return provider_->GetPendingRequests(); }
  // Call this only after a load was accepted: until then the provider has no requester and the
  // pointer would be null.
  size_t Under() { return provider_->GetCdnRequester()->GetRequestCount(); }

  vitrel::Framework fw_;
  datafake::FakeLinks links_;
  datafake::FakeLoadServices services_;
  SmartPtr<DataAccessMgr> access_;
  SmartPtr<CdnSource> source_;
  SmartPtr<maco::OnlineDataProvider> provider_;
  vitrel::LoadParameter parameter_;
  std::vector<SmartPtr<commongridtest::FakeGrid>> grids_;
  std::vector<SmartPtr<CdnResource>> resources_;
  const uint64_t key_ = maco::MakeGridKey(14, 300, 400);
};

TEST_F(CDNRequesterTest, ARequestIsSentAndItsResponseParsedThenTheKeyIsAnswered) {
  CdnResource* resource = Resource(key_);
  EXPECT_EQ(Table()->GetEntryState(key_), maco::kPendingRegistered);

  ASSERT_TRUE(Load({resource}));
  EXPECT_EQ(parameter_.GetSource(), source_.Get());
  EXPECT_EQ(links_.map.urls, std::vector<std::string>{"tile/" + std::to_string(key_)});
  EXPECT_EQ(links_.map.networkTypes, std::vector<int32_t>{maco::kCdnRequestKind});
  // The request carries the data access manager's shared callback, not the requester itself, so a
  // response is matched to its request by id alone.
  EXPECT_EQ(links_.map.lastListener, &access_->GetCdnResponseCallback());
  EXPECT_EQ(Table()->GetEntryState(key_), maco::kPendingSent);
  EXPECT_EQ(resource->GetState(), vitrel::kTileRequested);
  EXPECT_EQ(Under(), 1u);

  Respond(kFirstId, veld::mapdata::kNetworkStatusSuccess, "tile bytes");
  ASSERT_EQ(source_->parsed.size(), 1u);
  EXPECT_EQ(source_->types, std::vector<uint32_t>{kType});
  EXPECT_EQ(source_->parsed[0].bytes, "tile bytes");
  EXPECT_EQ(source_->parsed[0].status, 0);
  EXPECT_EQ(source_->parsed[0].key, key_);
  EXPECT_EQ(source_->parsed[0].source, source_.Get());
  // Answered: the resource loads again locally and nothing is under way;
  // once the answered entry expires the table lets the resource go.
  EXPECT_EQ(Table()->GetEntryState(key_), maco::kPendingAnswered);
  EXPECT_EQ(resource->GetState(), vitrel::kTileNeedsData);
  EXPECT_EQ(Under(), 0u);
  // One millisecond past the timeout counted from the fixed clock, so the answered entry is due
  // and gets dropped.
  Table()->Expire(kNowMs + maco::kPendingRequestTimeoutMs + 1);
  EXPECT_EQ(Table()->GetEntryCount(), 0u);
  EXPECT_EQ(resource->GetState(), vitrel::kTileNeedsData);
  EXPECT_EQ(resource->GetRefCount(), vitrel::kRefCountBias);  // only the test holds it

  // A second response of the id finds nothing.
  Respond(kFirstId, veld::mapdata::kNetworkStatusSuccess, "again");
  EXPECT_EQ(source_->parsed.size(), 1u);
  // Another requester's id is not ours.
  Respond(kFirstId + 50, veld::mapdata::kNetworkStatusSuccess, "other");
  EXPECT_EQ(source_->parsed.size(), 1u);
}

// Whatever goes wrong with a response, the key must end up answered and the resource back at
// needing data, or the tile would wait until the timeout.
TEST_F(CDNRequesterTest, FailedResponsesAndResponsesWithoutHandlerStillAnswerTheKey) {
  const struct {
    const char* name;
    int32_t status;
    std::string body;
    bool withHandler;
    // How often the handler is expected to run: a failure still reaches it, while a source that
    // makes no handler records nothing.
    size_t parsed;
  } cases[] = {
      {"network failure", veld::mapdata::kNetworkStatusNetworkFailure, "error page", true, 1},
      {"empty success", veld::mapdata::kNetworkStatusSuccess, "", true, 1},
      {"no handler", veld::mapdata::kNetworkStatusSuccess, "bytes", false, 0},
  };
  uint64_t key = key_;
  uint64_t id = kFirstId;
  for (const auto& c : cases) {
    source_->parsed.clear();
    source_->withHandler = c.withHandler;
    // A new key per case, because the entry of the previous one is still in the table as answered.
    // The cases thus use key_ + 1 to key_ + 3 with the ids 900 to 902.
    CdnResource* resource = Resource(++key);
    ASSERT_TRUE(Load({resource})) << c.name;
    Respond(id++, c.status, c.body);
    ASSERT_EQ(source_->parsed.size(), c.parsed) << c.name;
    if (c.parsed == 1) {
      // The handler gets null bytes both for a failed status, whose "error page" body is dropped,
      // and for a success of length 0. The status alone tells the two apart.
      EXPECT_FALSE(source_->parsed[0].hadBytes) << c.name;
      EXPECT_EQ(source_->parsed[0].status, c.status) << c.name;
    }
    EXPECT_EQ(resource->GetState(), vitrel::kTileNeedsData) << c.name;
    EXPECT_EQ(Table()->GetEntryState(key), maco::kPendingAnswered) << c.name;
  }
}

TEST_F(CDNRequesterTest, KeysThatAreNotWaitingOrAlreadySentAreNotRequestedAgain) {
  CdnResource* unregistered = Resource(key_, false);
  CdnResource* first = Resource(key_ + 1);
  CdnResource* second = Resource(key_ + 1);  // same key, waits on the same entry
  // One load of three resources sends one request. The first has no entry, the second is sent, and
  // the third finds the entry already sent by the second; both skipped ones go back to state 3.
  ASSERT_TRUE(Load({unregistered, first, second}));
  EXPECT_EQ(links_.map.urls.size(), 1u);
  EXPECT_EQ(unregistered->GetState(), vitrel::kTileNeedsOnline);
  EXPECT_EQ(first->GetState(), vitrel::kTileRequested);
  EXPECT_EQ(second->GetState(), vitrel::kTileNeedsOnline);
  EXPECT_EQ(Under(), 1u);
}

TEST_F(CDNRequesterTest, AKeyWhoseRequestCannotBeSentIsAnsweredAtOnce) {
  // No request text, then no request id from the data service: the resources
  // do not wait for an answer that cannot come.
  CdnResource* noText = Resource(key_);
  noText->withText = false;
  ASSERT_TRUE(Load({noText}));
  EXPECT_TRUE(links_.map.urls.empty());
  EXPECT_EQ(noText->GetState(), vitrel::kTileNeedsData);
  EXPECT_EQ(Table()->GetEntryState(key_), maco::kPendingAnswered);

  // From here the fake returns 0 as the request id, which stands for a request that was not
  // accepted.
  links_.map.requestId = 0;
  CdnResource* refused = Resource(key_ + 1);
  ASSERT_TRUE(Load({refused}));
  // The one text recorded is that of the refused request: the fake notes it before returning 0,
  // while the resource without a text never got that far.
  EXPECT_EQ(links_.map.urls.size(), 1u);
  EXPECT_EQ(refused->GetState(), vitrel::kTileNeedsData);
  EXPECT_EQ(Table()->GetEntryState(key_ + 1), maco::kPendingAnswered);
  EXPECT_EQ(Under(), 0u);
}

TEST_F(CDNRequesterTest, AResponseDeliveredInsideTheSendIsNotLost) {
  // The listener runs before the download call has returned the id to the sender. The request must
  // therefore be findable by then, and must not be noted as under way afterwards, or the count
  // would stay at 1.
  links_.map.onDownload = [](uint64_t id, veld::mapdata::MapDataRequestListener& listener) {
    veld::mapdata::MapDataRequestBuffer buffer;
    buffer.networkStatus = veld::mapdata::kNetworkStatusNetworkFailure;
    listener.OnResponse(id, buffer);
  };
  CdnResource* resource = Resource(key_);
  ASSERT_TRUE(Load({resource}));
  EXPECT_EQ(resource->GetState(), vitrel::kTileNeedsData);
  EXPECT_EQ(Table()->GetEntryState(key_), maco::kPendingAnswered);
  EXPECT_EQ(Under(), 0u);
}

TEST_F(CDNRequesterTest, TheCdnPathIsRefusedWhenDisabledOrNotWantedBySource) {
  CdnResource* resource = Resource(key_);
  provider_->SetCdnEnabled(false);
  EXPECT_FALSE(Load({resource}));
  provider_->SetCdnEnabled(true);
  source_->SetWanted(false);
  EXPECT_FALSE(Load({resource}));
  // The requester is made on demand: two refused loads have not created one.
  EXPECT_EQ(provider_->GetCdnRequester(), nullptr);
  EXPECT_FALSE(provider_->Load(nullptr));
  parameter_.SetRequests(nullptr);
  EXPECT_FALSE(provider_->Load(&parameter_));
  EXPECT_TRUE(links_.map.urls.empty());
}

TEST_F(CDNRequesterTest, AfterShutdownResponsesAreIgnored) {
  CdnResource* resource = Resource(key_);
  ASSERT_TRUE(Load({resource}));
  provider_->Shutdown();
  EXPECT_EQ(Under(), 0u);
  // The manager's callback is still alive after the provider's shutdown, so the late response does
  // get delivered, but it no longer leads to a request. The key is not answered either, and the
  // resource stays in state 4.
  Respond(kFirstId, veld::mapdata::kNetworkStatusSuccess, "late");
  EXPECT_TRUE(source_->parsed.empty());
  EXPECT_EQ(resource->GetState(), vitrel::kTileRequested);
}

}  // namespace
