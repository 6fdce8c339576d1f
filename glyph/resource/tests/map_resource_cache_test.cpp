// The effect bundle cache with an injected clock: empty bundles while the
// bytes are on their way, delivery with its render request, registered data,
// failures and reclaim by age and by mark; Lottie bundles loaded from a
// delivered archive or registered JSON, with the texture cache's local
// images as their image assets.
#include "glyph/resource/map_resource_cache.h"

#include <string.h>

#include <memory>
#include <thread>
#include <vector>

#include "glyph/resource/tests/resource_test_support.h"
#include "gtest/gtest.h"
#include "lottie/lottie_render_param.h"
#include "qtk/codec/tests/zip_fixtures.h"
#include "render/base/message_queue.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace zrc {
namespace {

using resource_test::Answer;
using resource_test::QueuedHop;
using resource_test::RecordingHost;

class BundleCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cache.SetClock([this]() { return now; });
    cache.Init(
        nullptr, &host, nullptr, [this](int32_t reason) { reasons.push_back(reason); }, nullptr, hop.Hop(), 0, 0, 0);
  }
  void Deliver(size_t request, std::string bytes) {
    orvo_app::ResourceItem item;
    item.resourceType = orvo_app::kResourceTypeBinary;
    item.data = &bytes[0];
    item.size = static_cast<int64_t>(bytes.size());
    Answer(host.Take(request).callback, host.Take(request).id, item);
    hop.Run();
  }
  void ReclaimAt(int64_t at) {
    now = at;
    ReclaimParameter parameter;
    cache.Reclaim(&parameter);
  }

  int64_t now = 50000;
  RecordingHost host;
  QueuedHop hop;
  std::vector<int32_t> reasons;
  MapResourceCache cache;
};

TEST_F(BundleCacheTest, SecondRequestGetsTheEmptyBundleUntilTheBytesCome) {
  CZvBundleParams params;
  params.bundleType = 3;
  EXPECT_EQ(cache.GenerateBundleAsync("http://h/fx.zip", params), nullptr);
  EXPECT_NE(params.bundleId, 0u);  // keyed by the URI's text
  vitrel::SmartPtr<MapEffectBundle> second = cache.GenerateBundleAsync("http://h/fx.zip", params);
  ASSERT_TRUE(second);
  EXPECT_FALSE(second->HasData());
  ASSERT_EQ(host.Count(), 1u);
  EXPECT_EQ(host.Take(0).kind, orvo_app::kResourceTypeBinary);
  Deliver(0, "PK..zip");
  EXPECT_TRUE(second->HasData());
  auto* binary = static_cast<MapCommonBinaryBundle*>(second.Get());
  ASSERT_EQ(binary->GetSize(), 7u);
  EXPECT_EQ(memcmp(binary->GetData(), "PK..zip", 7), 0);
  EXPECT_EQ(reasons, std::vector<int32_t>{kRenderReasonBundle});

  // Other types make nothing and ask nothing.
  CZvBundleParams odd;
  odd.bundleType = 6;
  EXPECT_EQ(cache.GenerateBundleAsync("http://h/odd.bin", odd), nullptr);
  EXPECT_EQ(cache.GenerateBundleAsync("http://h/odd.bin", odd), nullptr);
  EXPECT_EQ(host.Count(), 1u);
}

TEST_F(BundleCacheTest, UnusedBundlesGoAfterTheInterval) {
  CZvBundleParams a;
  a.bundleType = 2;
  a.bundleId = 1;
  CZvBundleParams b = a;
  b.bundleId = 2;
  cache.GenerateBundle("a", 1, a);
  vitrel::SmartPtr<MapEffectBundle> heldA = cache.FindBundle(1);
  now += 1;
  cache.GenerateBundle("b", 1, b);  // last used 1 ms later
  ReclaimAt(50000 + 15001);         // a unused for 15001 ms, b for 15000
  EXPECT_EQ(cache.FindBundle(1), nullptr);
  EXPECT_FALSE(heldA->HasData());  // reset for its holders
  EXPECT_NE(cache.FindBundle(2), nullptr);

  // Within the interval since the last pass nothing runs; a mark goes at the
  // next pass.
  cache.FindBundle(2)->SetReclaimImmediately();
  ReclaimAt(now + 15000);
  EXPECT_NE(cache.FindBundle(2), nullptr);
  ReclaimAt(now + 1);
  EXPECT_EQ(cache.FindBundle(2), nullptr);
}

TEST_F(BundleCacheTest, FailedBundlesAreReturnedButAgeOut) {
  CZvBundleParams params;
  params.bundleType = 4;
  cache.GenerateBundleAsync("http://h/f.bin", params);
  host.Take(0).callback->OnFailed(host.Take(0).id, "500");
  hop.Run();
  now += 10000;
  vitrel::SmartPtr<MapEffectBundle> failed = cache.GenerateBundleAsync("http://h/f.bin", params);
  ASSERT_TRUE(failed);
  EXPECT_TRUE(failed->IsFailed());
  EXPECT_EQ(failed->GetLastUse(), 50000);  // not refreshed
  ReclaimAt(50000 + 15001);
  EXPECT_EQ(cache.FindBundle(params.bundleId), nullptr);
  // Bytes for an id evicted meanwhile make the bundle anew.
  EXPECT_TRUE(cache.GenerateBundle("x", 1, params));
  EXPECT_TRUE(cache.FindBundle(params.bundleId)->HasData());
}

TEST_F(BundleCacheTest, RegisteredDataBuildsAtOnce) {
  auto data = std::make_shared<MapAsyncData>();
  data->uri = "http://h/reg.bin";
  char bytes[] = "abc";
  data->SetData(bytes, 3, false);
  cache.AddAsyncData("reg", data);
  cache.AddAsyncData("reg", std::make_shared<MapAsyncData>());  // the first stays
  cache.AddAsyncData("null", nullptr);
  EXPECT_EQ(cache.GetAsyncDataRegistry().size(), 1u);
  CZvBundleParams params;
  params.bundleType = 5;
  EXPECT_EQ(cache.GenerateBundleAsync("reg", params), nullptr);
  vitrel::SmartPtr<MapEffectBundle> bundle = cache.GenerateBundleAsync("reg", params);
  ASSERT_TRUE(bundle);
  EXPECT_TRUE(bundle->HasData());
  EXPECT_EQ(host.Count(), 0u);

  // Registered data without bytes fetches its URI.
  auto empty = std::make_shared<MapAsyncData>();
  empty->uri = "http://h/later.bin";
  cache.AddAsyncData("later", empty);
  CZvBundleParams later;
  later.bundleType = 2;
  cache.GenerateBundleAsync("later", later);
  ASSERT_EQ(host.Count(), 1u);
  EXPECT_EQ(host.Take(0).uri, "http://h/later.bin");
  host.Take(0).callback->OnCancel(host.Take(0).id);
  hop.Run();
}

// --- Lottie bundles ----------------------------------------------------------------

const char kAnimation[] = R"({"v":"5.7.0","ip":0,"op":60,"fr":30,"w":120,"h":80,"layers":[]})";

class LottieBundleTest : public BundleCacheTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(framework.Init());
    cache.SetClock([this]() { return now; });
    cache.Init(
        &framework, &host, &images, [this](int32_t reason) { reasons.push_back(reason); }, nullptr, hop.Hop(), 7, 11,
        12);
  }
  void TearDown() override {
    cache.Uninit();
    framework.Uninit();
  }
  // Registered data keeps the caller's id (web URIs are keyed by their text).
  vitrel::SmartPtr<MapLottieBundle> Request(const std::string& uri, uint64_t id = 0) {
    CZvBundleParams params;
    params.bundleId = id;
    params.bundleType = kBundleLottie;
    cache.GenerateBundleAsync(uri, params);
    vitrel::SmartPtr<MapEffectBundle> bundle = cache.GenerateBundleAsync(uri, params);
    if (bundle == nullptr || bundle->GetType() != kBundleLottie) return nullptr;
    return vitrel::SmartPtr<MapLottieBundle>(static_cast<MapLottieBundle*>(bundle.Get()));
  }

  vitrel::Framework framework;
  MapTextureCache images;
};

// A delivered archive becomes an animation configured for the view; bytes
// that hold none leave the bundle empty and failed; a reclaim resets it.
TEST_F(LottieBundleTest, DeliveredArchivesLoadConfiguredAnimations) {
  vitrel::SmartPtr<MapLottieBundle> bundle = Request("http://h/anim.zip");
  ASSERT_TRUE(bundle);
  EXPECT_FALSE(bundle->HasData());
  EXPECT_EQ(bundle->GetFrameInfo().frame, -1);
  ASSERT_EQ(host.Count(), 1u);
  const std::vector<uint8_t> zip = codec_test::BuildZip({{"anim/data.json", kAnimation}});
  Deliver(0, std::string(zip.begin(), zip.end()));
  ASSERT_TRUE(bundle->HasData());
  EXPECT_FALSE(bundle->IsFailed());
  EXPECT_EQ(reasons, std::vector<int32_t>{kRenderReasonBundle});
  EXPECT_EQ(bundle->GetFrameInfo().totalFrames, 60);
  EXPECT_EQ(bundle->GetFrameInfo().width, 120);
  vitrel::SmartPtr<CMapLottieWrapper> wrapper = bundle->GetWrapper();
  ASSERT_TRUE(wrapper);
  EXPECT_EQ(wrapper->GetConfiguredValue(), 7);
  EXPECT_EQ(wrapper->player()->getResourceQueue(), framework.GetResourceQueue());
  EXPECT_EQ(wrapper->GetFirstSetting(), 11);
  EXPECT_EQ(wrapper->GetSecondSetting(), 12);

  vitrel::SmartPtr<MapLottieBundle> bad = Request("http://h/bad.zip");
  ASSERT_TRUE(bad);
  ASSERT_EQ(host.Count(), 2u);
  Deliver(1, "not an archive");
  EXPECT_FALSE(bad->HasData());
  EXPECT_TRUE(bad->IsFailed());
  EXPECT_EQ(bad->GetWrapper(), nullptr);

  // Unused past the interval: erased and reset; a holder of the wrapper
  // keeps its animation.
  ReclaimAt(now + MapResourceCache::kDefaultReclaimIntervalMs + 1);
  EXPECT_EQ(cache.GetBundleCount(), 0u);
  EXPECT_FALSE(bundle->HasData());
  EXPECT_EQ(bundle->GetFrameInfo().frame, -1);
  EXPECT_EQ(wrapper->GetFrameInfo(0).totalFrames, 60);
}

// With the view's thread ids, an archive loaded on another thread (a
// loader's own) gives a bundle with content and the header's frame info at
// once; the view's logic thread builds the animation at its next update.
TEST_F(LottieBundleTest, ArchivesLoadedOffTheLogicThreadWaitForItsUpdate) {
  vitrel::Value logic;
  logic.SetInt64(static_cast<int64_t>(vitrel::CurrentThreadId()));
  ASSERT_TRUE(framework.GetStateMachine()->SetupValue(vitrel::kValueStateLogicThread, logic));
  auto bundle = vitrel::MakeSmart<MapLottieBundle>(now, &framework, 0, 0, 0);
  const std::vector<uint8_t> zip = codec_test::BuildZip({{"anim/data.json", kAnimation}});
  std::thread loader([&] { bundle->SetData(zip.data(), zip.size()); });
  loader.join();
  ASSERT_TRUE(bundle->HasData());
  EXPECT_FALSE(bundle->IsFailed());
  EXPECT_EQ(bundle->GetFrameInfo().frame, -1);
  EXPECT_EQ(bundle->GetFrameInfo().totalFrames, 60);
  EXPECT_EQ(bundle->GetFrameInfo().width, 120);
  vitrel::SmartPtr<CMapLottieWrapper> wrapper = bundle->GetWrapper();
  ASSERT_TRUE(wrapper->player()->isThreadSafe());
  EXPECT_FALSE(wrapper->player()->getFlags() & orvo::lottie::kLottieFlagLoaded);
  EXPECT_FALSE(bundle->GetSavedState(nullptr)) << "not built yet";
  orvo::lottie::LottieRenderParam params;
  EXPECT_TRUE(wrapper->Advance(&params, 1000));
  EXPECT_NE(wrapper->player()->getTextureLoader(), nullptr);
  EXPECT_EQ(wrapper->GetFrameInfo(0).totalFrames, 60);
  // Built: the first ask on the logic thread saves its state.
  orvo::lottie::LottieState saved;
  EXPECT_TRUE(bundle->GetSavedState(&saved));
  EXPECT_EQ(saved.maxFrame, 59);
}

// The state a bundle's animation was built with stays saved while users of
// the shared animation change its range; a reset drops it.
TEST_F(LottieBundleTest, BundlesKeepTheStateTheirAnimationWasBuiltWith) {
  vitrel::SmartPtr<MapLottieBundle> bundle = Request("http://h/anim.zip");
  ASSERT_TRUE(bundle);
  EXPECT_FALSE(bundle->GetSavedState(nullptr));
  const std::vector<uint8_t> zip = codec_test::BuildZip({{"anim/data.json", kAnimation}});
  Deliver(0, std::string(zip.begin(), zip.end()));
  vitrel::SmartPtr<CMapLottieWrapper> wrapper = bundle->GetWrapper();
  ASSERT_TRUE(wrapper);
  ASSERT_EQ(wrapper->SetMinFrame(20), orvo::lottie::kLottieOk);
  orvo::lottie::LottieState saved;
  ASSERT_TRUE(bundle->GetSavedState(&saved));
  EXPECT_EQ(saved.minFrame, 0);
  EXPECT_EQ(saved.maxFrame, 59);
  bundle->Reset();
  EXPECT_FALSE(bundle->GetSavedState(nullptr));
}

// Registered archive bytes build the animation at once, without asking
// the host; registered data with neither bytes nor JSON makes no bundle.
TEST_F(LottieBundleTest, RegisteredArchivesBuildTheAnimationWithoutTheHost) {
  const std::vector<uint8_t> zip = codec_test::BuildZip({{"anim/data.json", kAnimation}});
  auto data = std::make_shared<MapAsyncData>();
  data->SetData(const_cast<uint8_t*>(zip.data()), zip.size(), false);
  cache.AddAsyncData("zipped", data);
  cache.AddAsyncData("empty", std::make_shared<MapAsyncData>());

  vitrel::SmartPtr<MapLottieBundle> bundle = Request("zipped", 41);
  ASSERT_TRUE(bundle);
  ASSERT_TRUE(bundle->HasData());
  EXPECT_EQ(host.Count(), 0u);
  EXPECT_EQ(bundle->GetFrameInfo().totalFrames, 60);
  EXPECT_TRUE(bundle->GetWrapper());

  // Registered data with nothing in it makes no bundle.
  EXPECT_FALSE(Request("empty", 42));
}

// Registered JSON builds the animation at once; its images come from the
// texture cache's local images (RGBA), and from none once the cache is
// torn down.
TEST_F(LottieBundleTest, RegisteredJsonTakesItsImagesFromTheLocalImages) {
  auto local = std::make_shared<CZvMapImage>();
  auto* bytes = static_cast<uint8_t*>(malloc(2 * 3 * 4));
  for (int i = 0; i < 24; ++i) bytes[i] = static_cast<uint8_t>(i * 10);
  local->initWithRawData(bytes, 24, 2, 3, false, vitrel::kDataBlockTakeOver);
  local->SetName("img_0.png", 0);
  images.AddLocalImage(local);

  auto data = std::make_shared<MapAsyncData>();
  data->json = kAnimation;
  cache.AddAsyncData("anim", data);
  auto broken = std::make_shared<MapAsyncData>();
  broken->json = "{\"ip\":";
  cache.AddAsyncData("broken", broken);

  vitrel::SmartPtr<MapLottieBundle> bundle = Request("anim", 31);
  ASSERT_TRUE(bundle);
  ASSERT_TRUE(bundle->HasData());
  EXPECT_EQ(host.Count(), 0u);
  EXPECT_EQ(bundle->GetFrameInfo().totalFrames, 60);
  vitrel::SmartPtr<CMapLottieWrapper> wrapper = bundle->GetWrapper();
  orvo::lottie::LottieResourceSource* source = wrapper->player()->getTextureLoader();
  ASSERT_NE(source, nullptr);
  std::shared_ptr<orvo::lottie::LottieImageAsset> asset = source->GetImage("img_0.png");
  ASSERT_NE(asset, nullptr);
  EXPECT_EQ(asset->width, 2u);
  EXPECT_EQ(asset->height, 3u);
  EXPECT_EQ(asset->format, orvo::lottie::LottieImageAsset::kFormatRGBA);
  EXPECT_EQ(asset->pixels, std::vector<uint8_t>(local->PixelBytes(), local->PixelBytes() + 24));
  EXPECT_EQ(source->GetImage("missing.png"), nullptr);

  vitrel::SmartPtr<MapLottieBundle> failed = Request("broken", 32);
  ASSERT_TRUE(failed);
  EXPECT_FALSE(failed->HasData());
  EXPECT_TRUE(failed->IsFailed());

  cache.Uninit();
  EXPECT_EQ(source->GetImage("img_0.png"), nullptr);
}

}  // namespace
}  // namespace zrc
