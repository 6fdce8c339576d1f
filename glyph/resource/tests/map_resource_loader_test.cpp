// The resource loader: host requests from load parameters, the checks of
// image answers, nine-patch records, refused and unknown requests, answers
// after teardown, file-path answers and the URI form of log lines.
#include "glyph/resource/map_resource_loader.h"

#include <stdio.h>

#include <memory>

#include "glyph/resource/tests/resource_test_support.h"
#include "gtest/gtest.h"

namespace zrc {
namespace {

using resource_test::Answer;
using resource_test::ImageAnswer;
using resource_test::QueuedHop;
using resource_test::RecordingHost;
using resource_test::RecordingListener;

ResourceLoadParameter TextureLoad(const std::string& uri, uint64_t id, uint8_t hostKind = 0) {
  ResourceLoadParameter load;
  load.name = uri;
  load.userDataType = kUserDataTexture;
  load.texParams = std::make_unique<CZvTexParamsEx>();
  load.texParams->textureId = id;
  load.texParams->hostImageKind = hostKind;
  load.texParams->width = 24;
  load.texParams->height = -3;
  return load;
}

class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override { loader.Init(&host, &listener, hop.Hop()); }

  RecordingHost host;
  RecordingListener listener;
  QueuedHop hop;
  MapResourceLoader loader{nullptr};
};

TEST_F(LoaderTest, RequestsCarryKindAndUserData) {
  ResourceLoadParameter image = TextureLoad("http://h/a.png", 11);
  ResourceLoadParameter data = TextureLoad("http://h/b.png", 12, 1);
  ResourceLoadParameter bundle;
  bundle.name = "http://h/c.zip";
  bundle.userDataType = kUserDataBundle;
  bundle.bundleParams = std::make_unique<CZvBundleParams>();
  bundle.bundleParams->requestTag = 99;
  ResourceLoadParameter stray;  // type 4 without its parameters
  stray.userDataType = kUserDataBundle;
  for (ResourceLoadParameter* p : {&image, &data, &bundle, &stray}) EXPECT_TRUE(loader.RequestData(p));
  ASSERT_EQ(host.Count(), 3u);
  EXPECT_EQ(host.Take(0).kind, orvo_app::kResourceTypeImage);
  EXPECT_EQ(host.Take(0).width, 24u);
  EXPECT_EQ(host.Take(0).height, 0u);  // negative sizes are not sent
  EXPECT_EQ(host.Take(1).kind, orvo_app::kResourceTypeImageData);
  EXPECT_EQ(host.Take(2).kind, orvo_app::kResourceTypeBinary);
  EXPECT_EQ(host.Take(2).value, 99);
  EXPECT_EQ(loader.PendingCount(), 3u);
  EXPECT_EQ(image.texParams, nullptr);  // taken by the pending request

  // A failure names the pending type (3 for the image-data request) and key.
  host.Take(1).callback->OnFailed(host.Take(1).id, "gone");
  host.Take(2).callback->OnCancel(host.Take(2).id);
  EXPECT_EQ(hop.Run(), 2u);
  ASSERT_EQ(listener.failures.size(), 1u);
  EXPECT_EQ(listener.failures[0], std::make_pair(int32_t{kUserDataTextureImageData}, uint64_t{12}));
  EXPECT_EQ(loader.PendingCount(), 1u);  // the cancel is forgotten silently
  for (int32_t type : hop.types) EXPECT_EQ(type, kLoaderExecutorLogic);

  host.Take(0).callback->OnCancel(host.Take(0).id);
  hop.Run();
  loader.Uninit();
  EXPECT_FALSE(loader.RequestData(&image));
}

TEST_F(LoaderTest, ImageAnswersMustBeWholeRgbaImages) {
  struct Case {
    int32_t w, h;
    int64_t length;
    bool delivered;
  };
  const Case cases[] = {
      {2, 2, 15, false},
      {2, 2, 16, true},
      {2, 2, 17, false},
      {0, 4, 16, false},
      {-2, -2, 16, false},
      {16385, 1, 65540, false},
      {1001, 10, 40040, true},
      // 65536 x 65536 x 4 wraps to 0 in 32 bits.
      {65536, 65536, 4, false},
  };
  for (const Case& c : cases) {
    ResourceLoadParameter load = TextureLoad("http://h/i.png", 7);
    ASSERT_TRUE(loader.RequestData(&load));
    RecordingHost::Request request = host.Take(host.Count() - 1);
    ImageAnswer answer(c.w, c.h, c.length);
    Answer(request.callback, request.id, answer.item);
    hop.Run();
    EXPECT_EQ(listener.images.size(), c.delivered ? 1u : 0u) << c.w << " x " << c.h << ", " << c.length;
    if (c.delivered) {
      EXPECT_EQ(listener.images[0].id, 7u);
      EXPECT_EQ(listener.images[0].name, "http://h/i.png");
      EXPECT_EQ(listener.images[0].pixels.size(), static_cast<size_t>(c.length));
    }
    listener.images.clear();
    EXPECT_EQ(loader.PendingCount(), 0u);
  }
}

TEST_F(LoaderTest, StretchRangesMakeANinePatchRecord) {
  ResourceLoadParameter load = TextureLoad("http://h/n.png", 5);
  ASSERT_TRUE(loader.RequestData(&load));
  ImageAnswer answer(3, 2, 24);
  answer.item.padding[0] = 1;  // top, right, bottom, left
  answer.item.padding[1] = 2;
  answer.item.padding[2] = 3;
  answer.item.padding[3] = 4;
  answer.item.divX = {1, 2};
  Answer(host.Take(0).callback, host.Take(0).id, answer.item);
  hop.Run();
  ASSERT_EQ(listener.images.size(), 1u);
  const resource_test::Heard& heard = listener.images[0];
  EXPECT_TRUE(heard.ninePatch);
  EXPECT_EQ(heard.record.padding[0], 4);
  EXPECT_EQ(heard.record.padding[1], 3);
  EXPECT_EQ(heard.record.padding[2], 2);
  EXPECT_EQ(heard.record.padding[3], 1);
  EXPECT_EQ(heard.record.xMarks, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(heard.record.width, 3);
  EXPECT_EQ(heard.record.height, 2);
}

TEST_F(LoaderTest, RefusedAndUnmatchedRequestsKeepNothing) {
  host.nextId = -1;
  ResourceLoadParameter refused = TextureLoad("http://h/r.png", 1);
  EXPECT_TRUE(loader.RequestData(&refused));
  host.nextId = 0;
  ResourceLoadParameter zero = TextureLoad("http://h/z.png", 2);
  EXPECT_TRUE(loader.RequestData(&zero));
  EXPECT_EQ(loader.PendingCount(), 0u);

  // The host keeps the callback of id 0; its answer is for no known task:
  // the bytes are dropped, a failure reaches the listener as (0, 0).
  ImageAnswer answer(1, 1, 4);
  Answer(host.Take(1).callback, 0, answer.item);
  hop.Run();
  EXPECT_TRUE(listener.images.empty());
  RecordingHost::Request again = host.Take(1);
  (void)again;
  host.nextId = 1;
  ResourceLoadParameter other = TextureLoad("http://h/o.png", 3);
  ASSERT_TRUE(loader.RequestData(&other));
  host.Take(2).callback->OnFailed(12345, nullptr);
  hop.Run();
  ASSERT_EQ(listener.failures.size(), 1u);
  EXPECT_EQ(listener.failures[0], std::make_pair(0, uint64_t{0}));
  EXPECT_EQ(loader.PendingCount(), 1u);
}

TEST_F(LoaderTest, AnswersAfterUninitAreDropped) {
  ResourceLoadParameter early = TextureLoad("http://h/e.png", 1);
  ResourceLoadParameter late = TextureLoad("http://h/l.png", 2);
  ASSERT_TRUE(loader.RequestData(&early));
  ASSERT_TRUE(loader.RequestData(&late));
  // One answer is copied and posted before the teardown, one comes after.
  ImageAnswer first(1, 1, 4);
  Answer(host.Take(0).callback, host.Take(0).id, first.item);
  loader.Uninit();
  ImageAnswer second(1, 1, 4);
  Answer(host.Take(1).callback, host.Take(1).id, second.item);
  EXPECT_EQ(hop.Run(), 1u);  // its copy is freed (the leak check sees it)
  EXPECT_TRUE(listener.images.empty());
  EXPECT_EQ(loader.PendingCount(), 0u);
}

TEST_F(LoaderTest, FilePathAnswersReadTheFile) {
  char path[] = "/tmp/res_loader_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  FILE* file = fdopen(fd, "wb");
  fputs("zipbytes", file);
  fclose(file);
  struct Case {
    std::string path;
    size_t bytes;
  };
  for (const Case& c : {Case{path, 8u}, Case{"/nonexistent/x", 0u}}) {
    ResourceLoadParameter load;
    load.name = "http://h/b.zip";
    load.userDataType = kUserDataBundle;
    load.bundleParams = std::make_unique<CZvBundleParams>();
    load.bundleParams->bundleId = 40;
    ASSERT_TRUE(loader.RequestData(&load));
    RecordingHost::Request request = host.Take(host.Count() - 1);
    std::string text = c.path;
    orvo_app::ResourceItem item;
    item.resourceType = orvo_app::kResourceTypeFilePath;
    item.data = &text[0];
    item.size = static_cast<int64_t>(text.size());
    Answer(request.callback, request.id, item);
    hop.Run();
    ASSERT_EQ(listener.bundles.size(), 1u) << c.path;
    EXPECT_EQ(listener.bundles[0], std::make_pair(uint64_t{40}, static_cast<uint32_t>(c.bytes)));
    listener.bundles.clear();
  }
  remove(path);
}

TEST(UriForLog, ShowsSchemeHostAndPathOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://user:secret@tiles.example:8443/icons/a.png;v=1?token=abc#frag", "https://tiles.example/icons/a.png"},
      {"http://[::1]:80/p?q", "http://[::1]/p"},
      {"http://host", "http://host"},
      {"data:image/png;base64,AAAA", "data:"},
      {"/sdcard/icons/a.png?x", "/sdcard/icons/a.png"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(UriForLog(c.first), c.second) << c.first;
}

}  // namespace
}  // namespace zrc
