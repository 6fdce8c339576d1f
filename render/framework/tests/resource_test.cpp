/*
 * Checks the bookkeeping of resources, request records and small descriptions: their defaults, the
 * strings copied out, and the references taken and released on an exchange. A resource holds a
 * counted reference to its request record, while the record points back without one, so the two do
 * not keep each other alive.
 */
#include "render/framework/resource.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vitrel::kRefCountBias;
using vitrel::MakeSmart;
using vitrel::RequestInfo;
using vitrel::SmartPtr;

// The smallest concrete Resource; no test here looks at what its overrides return.
class TestResource : public vitrel::Resource {
 public:
  int32_t GetKind() const override { return 4; }
  bool IsComplete() const override { return true; }
  void Clear() override {}
};

TEST(ResourceTest, SetRequestInfoLinksTheRecordBackAndLetsTheOldOneGo) {
  SmartPtr<TestResource> resource = MakeSmart<TestResource>();
  SmartPtr<RequestInfo> first = MakeSmart<RequestInfo>();
  SmartPtr<RequestInfo> second = MakeSmart<RequestInfo>();
  EXPECT_EQ(resource->GetRequestInfo(), nullptr);

  resource->SetRequestInfo(first.Get());
  EXPECT_EQ(resource->GetRequestInfo(), first.Get());
  EXPECT_EQ(first->GetResource(), resource.Get());
  // One reference is the test's own, the other the resource's.
  EXPECT_EQ(first->GetRefCount(), kRefCountBias + 1);
  resource->SetRequestInfo(first.Get());  // already held: nothing changes
  EXPECT_EQ(first->GetRefCount(), kRefCountBias + 1);

  resource->SetRequestInfo(second.Get());
  EXPECT_EQ(second->GetResource(), resource.Get());
  EXPECT_EQ(first->GetRefCount(), kRefCountBias);
  EXPECT_EQ(first->GetResource(), nullptr) << "a record let go no longer points at the resource";

  // The record outlives the resource without a dangling back pointer.
  resource = nullptr;
  // Clearing the only pointer to the resource destroyed it, which reset the back pointer and gave
  // up its reference to the record.
  EXPECT_EQ(second->GetResource(), nullptr);
  EXPECT_EQ(second->GetRefCount(), kRefCountBias);
}

TEST(ResourceTest, NewResourceHasItsDefaultsAndExchangesFilterAndLoader) {
  SmartPtr<TestResource> resource = MakeSmart<TestResource>();
  EXPECT_EQ(resource->GetId(), -1);
  EXPECT_EQ(resource->GetFirstWord(), 0);
  EXPECT_EQ(resource->GetSecondWord(), 1);
  EXPECT_FALSE(resource->IsExpired());
  EXPECT_FALSE(resource->IsShared());
  // The slot exists even with no loader in it. It is the resource's own smart pointer, so
  // assigning through it releases the loader held.
  ASSERT_NE(resource->GetLoaderSlot(), nullptr);
  EXPECT_EQ(resource->GetLoaderSlot()->Get(), nullptr);

  SmartPtr<vitrel::Loader> loader = MakeSmart<vitrel::Loader>();
  resource->SetLoader(loader.Get());
  EXPECT_EQ(resource->GetLoaderSlot()->Get(), loader.Get());
  EXPECT_EQ(loader->GetRefCount(), kRefCountBias + 1);
  *resource->GetLoaderSlot() = nullptr;  // exchanged in place
  EXPECT_EQ(loader->GetRefCount(), kRefCountBias);

  vitrel::SetId(resource.Get(), 12);
  // A null resource is accepted and ignored.
  vitrel::SetId(static_cast<TestResource*>(nullptr), 12);
  EXPECT_EQ(resource->GetId(), 12);
}

TEST(RequestInfoTest, HostAndParamAreCopiedOut) {
  SmartPtr<RequestInfo> info = MakeSmart<RequestInfo>();
  info->SetHost("tiles.example");
  info->SetParam("v=3");
  // Starts with text in it, to show that GetHost replaces the content and does not append.
  std::string host = "old";
  std::string param;
  info->GetHost(&host);
  info->GetParam(&param);
  EXPECT_EQ(host, "tiles.example");
  EXPECT_EQ(param, "v=3");
  // A null host reads back as an empty string, which overwrites the earlier result.
  info->SetHost(nullptr);
  info->GetHost(&host);
  EXPECT_EQ(host, "");
}

TEST(ResourceRecordsTest, DescriptionsStartWithTheirDefaults) {
  vitrel::RenderTargetDescr target;
  EXPECT_EQ(target.format, 5);
  EXPECT_EQ(target.size, 0u);
  EXPECT_TRUE(target.name.empty());
  vitrel::ImageBlockDescr block;
  EXPECT_EQ(block.data, nullptr);
  EXPECT_EQ(block.byte_count, 0);
  EXPECT_EQ(block.slot, -1);

  SmartPtr<vitrel::HandlerBase> handler = MakeSmart<vitrel::HandlerBase>();
  EXPECT_EQ(handler->GetId(), -1);
  EXPECT_EQ(handler->GetHandler(), handler.Get());
  EXPECT_FALSE(handler->Cancel());
}

}  // namespace
