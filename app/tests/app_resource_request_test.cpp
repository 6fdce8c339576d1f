// Resource requests: URI classification, the synchronous asset load of the
// request handler, asynchronous requests to the host and the host's answers.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/app_context.h"
#include "app/resource_request.h"
#include "app/tests/app_scratch_dir.h"
#include "devkit/egl/png_writer.h"
#include "gtest/gtest.h"

namespace {

using orvo_app::ResourceItem;
using orvo_app::ResourceRequest;

// Records what the map-core receiver is told.
class ResReqRecordingReceiver : public zrc::MapResourceLoaderCallBack {
 public:
  // Notes the item's fields and copies its bytes during the call, because the buffer stays with
  // the sender unless takeData is set. A test can then inspect `bytes` after the sender has let go
  // of its buffer.
  void OnSuccess(int requestId, ResourceItem& item) override {
    successIds.push_back(requestId);
    size = item.size;
    resourceType = item.resourceType;
    imageScale = item.imageScale;
    imageWidth = item.imageWidth;
    preAlpha = item.preAlpha;
    // An item without data leaves `bytes` empty, so a test tells an empty answer from a filled one
    // by the vector's length.
    if (item.data) bytes.assign(static_cast<uint8_t*>(item.data), static_cast<uint8_t*>(item.data) + item.size);
    // Clearing data and size in the item is how a receiver takes the buffer over. From then on the
    // test holds the only pointer in `taken` and must free it; left in the item, the same buffer
    // could be released twice.
    if (takeData) {
      taken = item.data;
      item.data = nullptr;
      item.size = 0;
    }
  }
  void OnFailed(int requestId, const char* message) override {
    failedIds.push_back(requestId);
    // A null message is stored as an empty string, since building a std::string from a null
    // pointer is undefined. Ids and messages therefore stay at matching indexes.
    messages.push_back(message ? message : "");
  }
  void OnCancel(int requestId) override { cancelIds.push_back(requestId); }

  bool takeData = false;
  void* taken = nullptr;
  std::vector<int> successIds, failedIds, cancelIds;
  std::vector<std::string> messages;
  std::vector<uint8_t> bytes;
  // The sizes and types start at -1, which no successful answer in these tests carries, so a field
  // that was never written shows up in a comparison.
  int64_t size = -1;
  int32_t resourceType = -1;
  float imageScale = 0;
  int32_t imageWidth = 0;
  bool preAlpha = true;
};

// Records the requests handed to the host.
class ResReqRecordingListener : public orvo_app::IResourceRequestListener {
 public:
  // Stores record and peer at the same index, so records[i] and peers[i] describe one request.
  // onCall runs last, when the lists already hold the request, and still inside the call from the
  // handler.
  void requireMapResource(const orvo_app::MapResourceRequestRecord& record,
                          const orvo_app::ResourceCallbackPeer& peer) override {
    records.push_back(record);
    peers.push_back(peer);
    if (onCall) onCall();
  }
  std::vector<orvo_app::MapResourceRequestRecord> records;
  std::vector<orvo_app::ResourceCallbackPeer> peers;
  // Empty unless a test sets it, hence the check before the call: invoking an empty std::function
  // throws.
  std::function<void()> onCall;
};

TEST(ResourceUriTest, ClassifiesByPrefixInOrder) {
  struct Case {
    const char* uri;
    int32_t type;
    orvo_app::ResourceSource expected;
  } cases[] = {
      {"file:///data/a.png", 1, orvo_app::kResourceSourceLocalFile},
      {"/data/a.png", 4, orvo_app::kResourceSourceLocalFile},
      {"asset://icons/a.png", 1, orvo_app::kResourceSourceAsset},
      {"path://a", 1, orvo_app::kResourceSourcePath},
      {"svgdata://<svg/>", 1, orvo_app::kResourceSourceSvgData},
      {"https://host/a.png", 1, orvo_app::kResourceSourceNetworkImage},
      {"https://host/a.bin", 4, orvo_app::kResourceSourceNetworkData},
      {"http://host/a.png", 1, orvo_app::kResourceSourceNetworkImage},
      {"http://host/a.png", 3, orvo_app::kResourceSourceNetworkData},
      {"ASSET://icons/a.png", 1, orvo_app::kResourceSourceUnknown},
      {"HTTPS://host", 1, orvo_app::kResourceSourceUnknown},
      {"asset:/", 1, orvo_app::kResourceSourceUnknown},
      {"icons/a.png", 1, orvo_app::kResourceSourceUnknown},
      {"", 1, orvo_app::kResourceSourceUnknown},
  };
  // Built without a context, since classification uses only the URI and the type. The loop holds
  // the free function and the handler's method to the same answer.
  orvo_app::ResourceRequestHandler handler;
  for (const Case& c : cases) {
    EXPECT_EQ(orvo_app::ClassifyResourceUri(c.uri, c.type), c.expected) << c.uri << " type " << c.type;
    EXPECT_EQ(handler.classifyUri(c.uri, c.type), c.expected) << c.uri;
  }
}

class ResourceLoadSyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = orvo_app::testing::MakeScratchDir("resource_request_test");
    // A failed assertion here ends SetUp, and gtest then skips the test body, so no test writes
    // into a folder that was not created.
    ASSERT_FALSE(root_.empty());
    ASSERT_EQ(mkdir((root_ + "/icons").c_str(), 0700), 0);
    ctx_.setRootDirectory(root_);
  }
  void TearDown() override { ASSERT_TRUE(orvo_app::testing::RemoveScratchDir(root_)); }
  // The length comes from the string object, so zero bytes inside the content are written too. The
  // name is relative to the root, and its folder must exist already.
  void WriteFile(const std::string& name, const std::string& bytes) {
    FILE* f = fopen((root_ + "/" + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
  // A 3 x 2 image whose pixel i is (i, 2i, 3i, 255).
  void WritePng(const std::string& name) {
    // 3 x 2 pixels of 4 bytes make 24 bytes. Pixel 5, for example, starts at offset 20 and holds
    // (5, 10, 15, 255), so swapped channels or rows would change the comparison.
    std::vector<uint8_t> pixels(3 * 2 * 4);
    for (size_t i = 0; i < 6; ++i) {
      pixels[i * 4 + 0] = static_cast<uint8_t>(i);
      pixels[i * 4 + 1] = static_cast<uint8_t>(2 * i);
      pixels[i * 4 + 2] = static_cast<uint8_t>(3 * i);
      pixels[i * 4 + 3] = 255;
    }
    ASSERT_TRUE(
        devkit::WritePngRgba((root_ + "/" + name).c_str(), pixels.data(), 3, 2, 12, devkit::PngRowOrder::kTopDown));
    // Kept for the test that decodes the file again; only reached when the PNG was written,
    // because the assertion above returns on failure.
    expectedPixels_ = pixels;
  }

  std::string root_;
  orvo_app::AppContext ctx_;
  orvo_app::ResourceRequestHandler handler_{&ctx_};
  std::vector<uint8_t> expectedPixels_;
};

// The rows fail at successive stages: the URI, the type, the kind of source, the asset path,
// opening the file and decoding it. File and network URIs are classified but not loaded here, and
// their message ends with the type number.
TEST_F(ResourceLoadSyncTest, FailuresAppendTheirMessageAndLeaveTheItem) {
  WriteFile("icons/not_an_image.png", "plain text, not an image");
  struct Case {
    const char* uri;
    int32_t type;
    std::string message;
  } cases[] = {
      {"", 1, "params uri empty"},
      {"asset://icons/a.png", 0, "invalid resource type: asset://icons/a.png"},
      {"file:///icons/a.png", 1, "resource type not support:file:///icons/a.png 1"},
      {"https://host/a.bin", 4, "resource type not support:https://host/a.bin 4"},
      {"asset://", 1, "asset path empty"},
      {"asset://icons/missing.png", 1, "open asset file failed:icons/missing.png"},
      {"asset://../outside.png", 4, "open asset file failed:../outside.png"},
      {"asset://icons/not_an_image.png", 1, "decode image failed, uri:asset://icons/not_an_image.png"},
  };
  for (const Case& c : cases) {
    ResourceRequest request;
    request.uri = c.uri;
    request.resourceType = c.type;
    ResourceItem item;
    // 77 and 5.0 are marks that no row would produce by itself, so a failing load that touched the
    // item would be noticed.
    item.resourceType = 77;
    item.imageScale = 5.0f;
    // The message is added behind existing text: the first row must end as "earlier;params uri
    // empty". A caller can thus collect the errors of several attempts in one string.
    std::string error = "earlier;";
    EXPECT_FALSE(handler_.loadSync(request, &item, &error)) << c.uri;
    EXPECT_EQ(error, "earlier;" + c.message) << c.uri;
    EXPECT_EQ(item.resourceType, 77) << c.uri;
    EXPECT_EQ(item.data, nullptr) << c.uri;
    EXPECT_EQ(item.imageScale, 5.0f) << c.uri;
  }
}

TEST_F(ResourceLoadSyncTest, WithoutAnAssetsReaderItFails) {
  // Only the reader is removed; the URI and type are valid. The exact message shows that the load
  // stops at the missing service and not at opening the file, which does not exist either.
  ctx_.getServices().assetsReader = nullptr;
  ResourceRequest request;
  request.uri = "asset://icons/a.png";
  request.resourceType = 1;
  ResourceItem item;
  std::string error;
  EXPECT_FALSE(handler_.loadSync(request, &item, &error));
  EXPECT_EQ(error, "assetsReader is null");
}

// The @2x in the name sets imageScale to 2 but does not resize anything: width and height stay the
// 3 and 2 of the file.
TEST_F(ResourceLoadSyncTest, DecodesAnImageWithTheScaleOfItsName) {
  WritePng("icons/pin@2x.png");
  ResourceRequest request;
  request.uri = "asset://icons/pin@2x.png";
  request.resourceType = 1;
  ResourceItem item;
  std::string error;
  ASSERT_TRUE(handler_.loadSync(request, &item, &error)) << error;
  EXPECT_TRUE(error.empty());
  EXPECT_EQ(item.resourceType, 1);
  EXPECT_EQ(item.imageScale, 2.0f);
  EXPECT_EQ(item.imageWidth, 3);
  EXPECT_EQ(item.imageHeight, 2);
  EXPECT_FALSE(item.preAlpha);
  // The layout of the pixels travels with them, as from the theme loader.
  EXPECT_EQ(item.rowBytes, 3 * 4);
  EXPECT_EQ(item.pixelFormat, 3);
  EXPECT_EQ(item.pixelSubFormat, 2);
  // 24 is 3 x 2 pixels of 4 bytes, with rows of 12 bytes and no padding. Size and pointer are
  // asserted before the comparison, which would otherwise read past the buffer or through null.
  ASSERT_EQ(item.size, 24);
  ASSERT_NE(item.data, nullptr);
  EXPECT_EQ(memcmp(item.data, expectedPixels_.data(), 24), 0);
  // Releasing also resets pointer and size, so the item does not keep an address that is no longer
  // valid.
  orvo_app::FreeResourceItemData(&item);
  EXPECT_EQ(item.data, nullptr);
  EXPECT_EQ(item.size, 0);
}

TEST_F(ResourceLoadSyncTest, OtherTypesGetTheBytesAsTheyAre) {
  // The explicit length 7 keeps the zero byte and what follows it; without it the string would end
  // after "abc".
  WriteFile("icons/a@3x@2x.bin", std::string("abc\0def", 7));
  // An empty file is a successful load of size 0 and not an error, as the third row expects.
  WriteFile("icons/empty.bin", "");
  struct Case {
    const char* uri;
    int32_t type;
    int64_t size;
    float scale;
  } cases[] = {
      {"asset://icons/a@3x@2x.bin", 4, 7, 3.0f},
      {"asset://icons/a@3x@2x.bin", 3, 7, 3.0f},
      {"asset://icons/empty.bin", 4, 0, 1.0f},
  };
  for (const Case& c : cases) {
    ResourceRequest request;
    request.uri = c.uri;
    request.resourceType = c.type;
    ResourceItem item;
    std::string error;
    ASSERT_TRUE(handler_.loadSync(request, &item, &error)) << c.uri << ": " << error;
    EXPECT_EQ(item.resourceType, c.type);
    EXPECT_EQ(item.size, c.size);
    EXPECT_EQ(item.imageScale, c.scale);
    // Only the 7-byte rows have content to compare. Nothing is demanded of the data pointer of the
    // empty file.
    if (c.size == 7) {
      EXPECT_EQ(memcmp(item.data, "abc\0def", 7), 0);
    }
    orvo_app::FreeResourceItemData(&item);
  }
}

TEST_F(ResourceLoadSyncTest, ScaleTierFollowsTheDensity) {
  ctx_.getAppInfo().density = 2.0f;
  EXPECT_EQ(handler_.scaleTier(), 2);
  // Between two tiers the larger one is taken here: density 2.5 gives tier 3, not 2. The density
  // is changed after the handler was built, so the tier is worked out from the current value.
  ctx_.getAppInfo().density = 2.5f;
  EXPECT_EQ(handler_.scaleTier(), 3);
}

TEST(ResourceRequestAsyncTest, WithoutAListenerTheRequestIsRefused) {
  orvo_app::ResourceRequestHandler handler;
  ResReqRecordingReceiver receiver;
  ResourceRequest request;
  request.uri = "https://host/a.png";
  request.resourceType = 1;
  request.callback = &receiver;
  // A refusal is reported only by the return value -1. The receiver hears nothing, so the caller
  // must not wait for a callback after it.
  EXPECT_EQ(handler.requestAsync(request), -1);
  EXPECT_TRUE(receiver.successIds.empty() && receiver.failedIds.empty() && receiver.cancelIds.empty());
}

TEST(ResourceRequestAsyncTest, GoesToTheEngineThatSortsLastWithGrowingIds) {
  orvo_app::ResourceRequestHandler handler;
  auto low = std::make_shared<ResReqRecordingListener>();
  auto high = std::make_shared<ResReqRecordingListener>();
  // The addresses serve as engine keys. Two elements of one array have a defined order, engines[0]
  // before engines[1], which separate variables would not guarantee.
  int engines[2];
  // The engine that sorts last is registered first, so the test can tell the order of keys from
  // the order of registration.
  handler.registerListener(&engines[1], high, true);
  handler.registerListener(&engines[0], low, true);
  // A disabled registration changes nothing.
  handler.registerListener(&engines[1], nullptr, false);
  EXPECT_EQ(handler.listenerCount(), 2u);

  ResReqRecordingReceiver receiver;
  ResourceRequest request;
  request.uri = "https://host/a.png";
  request.resourceType = 4;
  request.width = 32;
  request.height = 16;
  request.callback = &receiver;
  const int32_t first = handler.requestAsync(request);
  const int32_t second = handler.requestAsync(request);
  // Valid ids start at 1, which keeps them apart from -1 for a refusal. The second request uses
  // the same record but still gets the next id.
  EXPECT_GE(first, 1);
  EXPECT_EQ(second, first + 1);
  EXPECT_TRUE(low->records.empty());
  ASSERT_EQ(high->records.size(), 2u);
  EXPECT_EQ(high->records[0].uri, "https://host/a.png");
  EXPECT_EQ(high->records[0].resourceType, 4);
  EXPECT_EQ(high->records[0].reserved, 0);
  EXPECT_EQ(high->records[0].width, 32u);
  EXPECT_EQ(high->records[0].height, 16u);
  // The peer carries the receiver and the request id, so the host can answer with it alone; the id
  // in it must equal the one returned to the caller.
  EXPECT_EQ(high->peers[0].callback, &receiver);
  EXPECT_EQ(high->peers[0].requestId, first);
  EXPECT_EQ(high->peers[1].requestId, second);

  // Removing the last engine sends requests to the other one.
  handler.registerListener(&engines[1], nullptr, true);
  // The counter belongs to the handler and not to an engine: the id goes on at second + 1 although
  // another listener now gets the request.
  EXPECT_EQ(handler.requestAsync(request), second + 1);
  EXPECT_EQ(low->records.size(), 1u);
  handler.registerListener(&engines[0], nullptr, true);
  EXPECT_EQ(handler.requestAsync(request), -1);
}

TEST(ResourceRequestAsyncTest, TheHostIsCalledOutsideTheHandlersLock) {
  orvo_app::ResourceRequestHandler handler;
  auto listener = std::make_shared<ResReqRecordingListener>();
  // Only the addresses matter, as two different engine keys; the values are not used.
  int engine = 0, other = 0;
  handler.registerListener(&engine, listener, true);
  bool registeredMeanwhile = false;
  listener->onCall = [&] {
    // Another thread registers while the host call runs; with the lock held
    // it would wait until the call returned.
    auto done = std::async(std::launch::async, [&] { handler.registerListener(&other, nullptr, true); });
    // True only if the other registration finished within five seconds, while the host call was
    // still running. The task needs std::launch::async, because a deferred one would report
    // deferred instead of ready.
    registeredMeanwhile = done.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  };
  ResourceRequest request;
  request.uri = "https://host/a.png";
  request.resourceType = 1;
  EXPECT_GE(handler.requestAsync(request), 1);
  EXPECT_TRUE(registeredMeanwhile);
}

// The receiver gets the size the host claims, but only the smaller of claimed and held bytes is
// copied. With 16 claimed and 4 held it sees 16 bytes: 0xA0 to 0xA3, then twelve zeros.
TEST(ResourceHostAnswerTest, SuccessCopiesNoMoreThanTheHostsArrayHolds) {
  struct Case {
    int64_t claimed;
    size_t held;
    int64_t expectedSize;
  } cases[] = {
      {8, 8, 8},    // as claimed
      {16, 4, 16},  // claims more than it holds: the rest stays zero
      {3, 8, 3},    // claims less: only that much
      {0, 8, 0},
  };
  for (const Case& c : cases) {
    // Exactly `held` bytes, so reading past them is caught.
    std::unique_ptr<uint8_t[]> array(new uint8_t[c.held]);
    for (size_t i = 0; i < c.held; ++i) array[i] = static_cast<uint8_t>(0xA0 + i);
    orvo_app::HostResourceItem answer;
    answer.resourceType = 4;
    answer.preAlpha = true;
    answer.imageScale = 2.0f;
    answer.imageWidth = 7;
    // `size` is the host's claim and `length` what its array really holds. They are set
    // independently here because the two may disagree.
    answer.size = c.claimed;
    answer.bytes = array.get();
    answer.length = c.held;
    ResReqRecordingReceiver receiver;
    orvo_app::ResourceCallbackPeer peer{&receiver, 42};
    peer.onHostSuccess(answer);
    ASSERT_EQ(receiver.successIds, std::vector<int>{42}) << c.claimed;
    EXPECT_EQ(receiver.size, c.expectedSize);
    EXPECT_EQ(receiver.resourceType, 4);
    EXPECT_EQ(receiver.imageScale, 2.0f);
    EXPECT_EQ(receiver.imageWidth, 7);
    EXPECT_TRUE(receiver.preAlpha);
    // Asserted before the loop, so that a wrong length is reported as such and the loop does not
    // merely check fewer bytes.
    ASSERT_EQ(receiver.bytes.size(), static_cast<size_t>(c.expectedSize));
    for (size_t i = 0; i < receiver.bytes.size(); ++i)
      EXPECT_EQ(receiver.bytes[i], i < c.held ? 0xA0 + i : 0) << "claimed " << c.claimed << " byte " << i;
  }
}

TEST(ResourceHostAnswerTest, ImpossibleSizesReportAFailure) {
  const uint8_t bytes[4] = {1, 2, 3, 4};
  // Tries a negative size, the first value above the limit and the largest value the type can
  // hold. The four bytes and their length are valid, so the claimed size alone causes the failure.
  for (int64_t size : {int64_t{-1}, orvo_app::kMaxHostResourceBytes + 1, INT64_MAX}) {
    orvo_app::HostResourceItem answer;
    answer.size = size;
    answer.bytes = bytes;
    answer.length = sizeof(bytes);
    ResReqRecordingReceiver receiver;
    orvo_app::ResourceCallbackPeer{&receiver, 9}.onHostSuccess(answer);
    EXPECT_TRUE(receiver.successIds.empty()) << size;
    // The failure carries the request's own id, so the receiver can end the matching request
    // instead of waiting for it.
    EXPECT_EQ(receiver.failedIds, std::vector<int>{9}) << size;
  }
}

TEST(ResourceHostAnswerTest, TakenDataStaysWithTheReceiverAndNullCallbacksDropTheAnswer) {
  const uint8_t bytes[3] = {5, 6, 7};
  orvo_app::HostResourceItem answer;
  answer.size = 3;
  answer.bytes = bytes;
  answer.length = 3;
  ResReqRecordingReceiver receiver;
  receiver.takeData = true;
  orvo_app::ResourceCallbackPeer{&receiver, 1}.onHostSuccess(answer);
  ASSERT_NE(receiver.taken, nullptr);
  EXPECT_EQ(memcmp(receiver.taken, bytes, 3), 0);
  // The receiver releases the buffer with free, so the answer must hand over memory from the
  // malloc family; memory from new[] would not match.
  free(receiver.taken);

  // No receiver: nothing is touched (the bytes pointer is not even read).
  answer.bytes = nullptr;
  // Null bytes with a length of 100 would crash on any read, so passing shows that the receiver is
  // checked first.
  answer.length = 100;
  orvo_app::ResourceCallbackPeer{nullptr, 2}.onHostSuccess(answer);
  orvo_app::ResourceCallbackPeer{nullptr, 2}.onHostFailed("x");
  orvo_app::ResourceCallbackPeer{nullptr, 2}.onHostCancel();

  ResReqRecordingReceiver other;
  orvo_app::ResourceCallbackPeer{&other, 3}.onHostFailed("network down");
  orvo_app::ResourceCallbackPeer{&other, 4}.onHostCancel();
  // Failure and cancel reach separate callbacks, each with its own id, and the host's text arrives
  // unchanged.
  EXPECT_EQ(other.failedIds, std::vector<int>{3});
  EXPECT_EQ(other.messages, std::vector<std::string>{"network down"});
  EXPECT_EQ(other.cancelIds, std::vector<int>{4});
}

TEST(ResourceErrorTextTest, LongMessagesAreFormattedWhole) {
  std::string error;
  // 500 characters are long enough to expose a small fixed buffer: the result has to be 502
  // characters, with the closing "b" at its end.
  const std::string longText(500, 'x');
  orvo_app::AppendResourceError(&error, "a%sb", longText.c_str());
  EXPECT_EQ(error, "a" + longText + "b");
  const char* empty = "";
  const char* none = nullptr;
  // Through a pointer: the compiler's format check would refuse the
  // non-literal formats passed here on purpose.
  auto* const append = &orvo_app::AppendResourceError;
  append(&error, empty);
  append(&error, none);
  orvo_app::AppendResourceError(nullptr, "ignored");
  // Still 1 + 500 + 1 characters: the empty and the null format added nothing. A null destination
  // is accepted as well and the message is dropped.
  EXPECT_EQ(error.size(), 502u);
}

}  // namespace
