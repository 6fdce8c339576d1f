// The map texture cache: placeholders filled by loader answers, the memory
// limit, premultiplied image-list entries, failures, reclaim by age, local
// images and, on Mesa, a fixture icon that becomes a ready GPU texture.
#include "glyph/resource/map_texture_cache.h"

#include <string.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "devkit/fixture/fixture_city.h"
#include "devkit/fixture/fixture_icons.h"
#include "glyph/resource/tests/resource_test_support.h"
#include "glyph/resource/texture_resource_manager.h"
#include "gtest/gtest.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/framework/tests/resource_queue_drain.h"
#include "render/gles/gles_render_system.h"

namespace zrc {
namespace {

using resource_test::Answer;
using resource_test::ImageAnswer;
using resource_test::QueuedHop;
using resource_test::RecordingHost;

// Every test here drives the cache by hand: time moves only when a test changes `now`, the host
// answers only when a test calls a request's callback, and deliveries wait in `hop` until Run.
// Init gets a null framework, so these tests check placeholders, ids and byte counts; the upload
// to a GPU is left to TextureCacheGl at the end.
class TextureCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The lambda reads `now` at each call, so adding to it ages every entry at once. It is set
    // ahead of Init because the reclaim tests count their 15001 ms from the start value of 100000.
    cache.SetClock([this]() { return now; });
    cache.Init(
        nullptr, nullptr, &host, [this](int32_t reason) { reasons.push_back(reason); }, nullptr, hop.Hop());
  }

  // Requests `uri` and answers it with a w x h image.
  vitrel::SmartPtr<CZvMapTexture> Load(const std::string& uri, uint64_t id, int32_t w, int32_t h) {
    // The URI and id must be new to the cache. Only then is the last recorded request the one made
    // here; for a cached entry nothing is asked, and Count() - 1 would pick an older request, or
    // wrap around when there is none.
    CZvTexParamsEx params;
    params.textureId = id;
    vitrel::SmartPtr<CZvMapTexture> texture = cache.GenerateTextureAsync(uri, params, IMapTextureCache::kResTypeImage);
    RecordingHost::Request request = host.Take(host.Count() - 1);
    // Four bytes per pixel, widened to 64 bits before the multiplication so that large sizes
    // cannot overflow an int32_t.
    ImageAnswer answer(w, h, int64_t{w} * h * 4);
    Answer(request.callback, request.id, answer.item);
    // Runs the queued delivery on the test's thread while `answer` and its bytes are still alive.
    hop.Run();
    return texture;
  }

  // In milliseconds. The members below are destroyed in reverse order, so the cache goes first,
  // while the host, the hop and `reasons` that it was given in Init still exist.
  int64_t now = 100000;
  RecordingHost host;
  QueuedHop hop;
  std::vector<int32_t> reasons;
  MapTextureCache cache;
};

// Follows one placeholder from request to filled texture. The object returned by the first call is
// the one that gets the texture, so a holder need not ask again.
TEST_F(TextureCacheTest, PlaceholderGetsItsTextureAndAsksForARender) {
  CZvTexParamsEx params;
  params.textureId = 77;
  vitrel::SmartPtr<CZvMapTexture> texture =
      cache.GenerateTextureAsync("icon_7", params, IMapTextureCache::kResTypeImage);
  ASSERT_TRUE(texture);
  EXPECT_FALSE(texture->GetTexture());
  // A second request finds the placeholder; nothing more is asked.
  EXPECT_EQ(cache.GenerateTextureAsync("icon_7", params, IMapTextureCache::kResTypeImage).Get(), texture.Get());
  // Asserted rather than expected, because Take(0) below throws when no request was recorded.
  ASSERT_EQ(host.Count(), 1u);
  ImageAnswer answer(4, 2, 32);
  Answer(host.Take(0).callback, host.Take(0).id, answer.item);
  hop.Run();
  EXPECT_TRUE(texture->GetTexture());
  // 4 x 2 pixels x 4 bytes = 32, counted once although the icon was requested twice.
  EXPECT_EQ(texture->GetDataSize(), 32);
  EXPECT_EQ(cache.GetUsedBytes(), 32u);
  EXPECT_EQ(reasons, std::vector<int32_t>{kRenderReasonTexture});
  EXPECT_NE(cache.GetTextureResourceManager()->Find(77), nullptr);

  // An http URI is keyed by its text.
  CZvTexParamsEx http;
  http.textureId = 5;
  vitrel::SmartPtr<CZvMapTexture> web =
      cache.GenerateTextureAsync("http://h/a.png", http, IMapTextureCache::kResTypeImage);
  // The call writes the id it made from the text back into `http`, replacing the 5. A caller that
  // looks the texture up later must use the id as it stands after the call.
  EXPECT_NE(http.textureId, 5u);
  EXPECT_EQ(web->GetTextureId(), http.textureId);
  // Ends the open request, so that nothing is left waiting when the fixture is destroyed.
  host.Take(1).callback->OnCancel(host.Take(1).id);
  hop.Run();
}

TEST_F(TextureCacheTest, MemoryLimitRanges) {
  struct Case {
    int32_t kb, ms, wantKb, wantMs;
  };
  // The rows run in order on one cache, so do not reorder them: the 60000 ms and 0 ms rows expect
  // the 59999 that the third row set. In the first row 5120 KB and 5000 ms are just too low and
  // give 1048576 and 15000, while 5121 and 5001 in the next are taken as they are.
  const Case cases[] = {
      {5120, 5000, 1048576, 15000},     {5121, 5001, 5121, 5001},     {1048575, 59999, 1048575, 59999},
      {1048576, 60000, 1048576, 59999}, {1048577, 0, 1048576, 59999},
  };
  for (const Case& c : cases) {
    cache.SetMemoryLimit(c.kb, c.ms);
    EXPECT_EQ(cache.GetMemoryLimitKB(), c.wantKb) << c.kb;
    EXPECT_EQ(cache.GetReclaimTime(), c.wantMs) << c.ms;
  }
}

// The limit is compared with the bytes already in use, not with what the new texture would bring
// them to. At exactly 5121 x 1024 = 5,243,904 bytes one more texture still fits, and the one after
// it fails.
TEST_F(TextureCacheTest, TexturesUpToTheLimitFitAndTheNextFails) {
  // Both are the lowest values that MemoryLimitRanges shows to be accepted, which keeps the large
  // image as small as it can be.
  cache.SetMemoryLimit(5121, 5001);
  // 256 x 5121 x 4 = 5,243,904 bytes: exactly the limit, not over it.
  vitrel::SmartPtr<CZvMapTexture> big = Load("big", 1, 256, 5121);
  ASSERT_TRUE(big->GetTexture());
  EXPECT_EQ(cache.GetUsedBytes(), 5243904u);
  vitrel::SmartPtr<CZvMapTexture> fits = Load("fits", 2, 1, 1);
  EXPECT_TRUE(fits->GetTexture());
  EXPECT_FALSE(fits->IsFailed());
  // Now over the limit; the emergency reclaim finds nothing old enough.
  now += 10;
  vitrel::SmartPtr<CZvMapTexture> over = Load("over", 3, 1, 1);
  EXPECT_FALSE(over->GetTexture());
  EXPECT_TRUE(over->IsFailed());
  // The failed texture adds nothing: 5,243,904 + 4 for "fits" = 5,243,908.
  EXPECT_EQ(cache.GetUsedBytes(), 5243908u);
  // Once the big texture has gone unused long enough, the emergency
  // reclaim makes room.
  now += 6000;
  // A look-up counts as a use. Both textures have gone unused for 6010 ms by now, over the 5001 ms
  // limit; this refreshes "fits", so that only "big" is old enough to go.
  cache.FindTexture(2);
  vitrel::SmartPtr<CZvMapTexture> after = Load("after", 4, 1, 1);
  EXPECT_TRUE(after->GetTexture());
  // Holding `big` does not protect it: the object lives on with the test, but its texture is taken
  // away.
  EXPECT_FALSE(big->GetTexture());
  EXPECT_EQ(cache.FindTexture(1), nullptr);
  // 5,243,908 - 5,243,904 for "big" + 4 for "after" = 8.
  EXPECT_EQ(cache.GetUsedBytes(), 8u);
}

TEST(Premultiply, TranslucentPixelsOnly) {
  uint8_t pixels[] = {200, 100, 50, 128, 200, 100, 50, 255, 255, 255, 255, 0};
  // The count is in pixels, so 3 covers the 12 bytes. At alpha 128 a channel of 200 becomes 100;
  // alpha 255 leaves the colour alone, alpha 0 clears it, and the alpha byte itself is kept.
  PremultiplyRgba(pixels, 3);
  const uint8_t want[] = {100, 50, 25, 128, 200, 100, 50, 255, 0, 0, 0, 0};
  EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + 12), std::vector<uint8_t>(want, want + 12));
}

// Image requests share the loader path with textures but end in the image list, with their pixels
// kept readable in memory.
TEST_F(TextureCacheTest, ImageRequestsFillTheImageList) {
  CZvTexParamsEx params;
  params.textureId = 9;
  std::shared_ptr<CZvMapImage> image = cache.GenerateImageAsync("atlas_icon", params, IMapTextureCache::kResTypeImage);
  ASSERT_TRUE(image);
  EXPECT_FALSE(image->HasPixels());
  EXPECT_EQ(cache.GenerateImageAsync("atlas_icon", params, IMapTextureCache::kResTypeImage), image);
  ImageAnswer answer(1, 1, 4);
  // Four values replace four, so the vector keeps its buffer and `answer.item.data` still points
  // at it.
  answer.bytes = {200, 100, 50, 128};
  Answer(host.Take(0).callback, host.Take(0).id, answer.item);
  hop.Run();
  ASSERT_TRUE(image->HasPixels());  // the same entry got the pixels
  EXPECT_TRUE(image->IsPremultiplied());
  EXPECT_EQ(std::vector<uint8_t>(image->PixelBytes(), image->PixelBytes() + 4),
            (std::vector<uint8_t>{100, 50, 25, 128}));
  // An entry filled by the loader is stamped in seconds, here 100000 / 1000 = 100. Local images
  // are stamped in milliseconds instead, see LocalImagesRedirectOrBecomeTextures.
  EXPECT_EQ(image->GetTime(), static_cast<uint64_t>(now / 1000));
  EXPECT_EQ(cache.GetTextureCount(), 0u);
  EXPECT_EQ(cache.GetImageCount(), 1u);
}

TEST_F(TextureCacheTest, FailuresDropAndAgeReclaims) {
  CZvTexParamsEx params;
  params.textureId = 3;
  vitrel::SmartPtr<CZvMapTexture> texture = cache.GenerateTextureAsync("gone", params, IMapTextureCache::kResTypeImage);
  host.Take(0).callback->OnFailed(host.Take(0).id, "404");
  hop.Run();
  EXPECT_TRUE(texture->IsFailed());
  // The cache forgets the id, while the holder's object stays and carries the failed flag.
  EXPECT_EQ(cache.FindTexture(3), nullptr);

  vitrel::SmartPtr<CZvMapTexture> kept = Load("kept", 4, 1, 1);
  vitrel::SmartPtr<CZvMapTexture> old = Load("old", 5, 1, 1);
  now += 15000;
  // Marks "kept" as used at 115000. In the pass at 115001 it is 1 ms old and "old" is 15001 ms
  // old, just past the 15000 ms limit.
  cache.FindTexture(4);
  ReclaimParameter parameter;
  parameter.nowMs = now + 1;  // 15001 ms after the cache's start
  cache.Reclaim(&parameter, 0);
  EXPECT_EQ(parameter.interval, 15000);
  EXPECT_NE(cache.FindTexture(4), nullptr);
  EXPECT_EQ(cache.FindTexture(5), nullptr);
  EXPECT_FALSE(old->GetTexture());  // the holder keeps an empty texture
  EXPECT_EQ(cache.GetTextureResourceManager()->Find(5), nullptr);
  // The 4 bytes of "old" are given back; the 4 of "kept" remain.
  EXPECT_EQ(cache.GetUsedBytes(), 4u);
  // A second pass within the interval does nothing.
  now += 20000;
  // 135000 - 19000 = 116000, which is 999 ms after the first pass at 115001 and so inside the
  // 15000 ms interval.
  parameter.nowMs = now - 19000;
  cache.Reclaim(&parameter, 0);
  EXPECT_NE(cache.FindTexture(4), nullptr);
}

TEST_F(TextureCacheTest, AnswersForErasedPlaceholdersAndMaterialTextures) {
  // The placeholder ages out before its image arrives: the image makes a new
  // cached texture under the same id.
  CZvTexParamsEx params;
  params.textureId = 8;
  vitrel::SmartPtr<CZvMapTexture> placeholder =
      cache.GenerateTextureAsync("slow", params, IMapTextureCache::kResTypeImage);
  now += 15001;
  ReclaimParameter parameter;
  parameter.nowMs = now;
  cache.Reclaim(&parameter, 0);
  EXPECT_EQ(cache.FindTexture(8), nullptr);
  ImageAnswer answer(1, 1, 4);
  // Reclaiming the placeholder did not end its request, so the callback recorded at the start
  // still takes the answer.
  Answer(host.Take(0).callback, host.Take(0).id, answer.item);
  hop.Run();
  vitrel::SmartPtr<CZvMapTexture> renewed = cache.FindTexture(8);
  ASSERT_TRUE(renewed);
  // `placeholder` is still held, so its address cannot have been reused and the two pointers
  // really tell two objects apart.
  EXPECT_NE(renewed.Get(), placeholder.Get());
  EXPECT_TRUE(renewed->GetTexture());
  EXPECT_FALSE(placeholder->GetTexture());

  // Material textures: the load function's texture at once, or a
  // placeholder for good; no bytes are counted.
  const uint32_t used = cache.GetUsedBytes();
  CZvTexParamsEx made;
  made.textureId = 30;
  auto make = [](vitrel::Framework*, const CZvTexParamsEx&, int32_t, int32_t) {
    return vitrel::MakeSmart<vitrel::TextureResource>(0);
  };
  // The texture is there when the call returns; no host answer and no run of the hop is needed.
  EXPECT_TRUE(cache.GenerateMaterialTextureAsync(made, 1, 2, make)->GetTexture());
  CZvTexParamsEx none;
  none.textureId = 31;
  auto nothing = [](vitrel::Framework*, const CZvTexParamsEx&, int32_t, int32_t) {
    return vitrel::SmartPtr<vitrel::TextureResource>();
  };
  vitrel::SmartPtr<CZvMapTexture> empty = cache.GenerateMaterialTextureAsync(none, 1, 2, nothing);
  EXPECT_FALSE(empty->GetTexture());
  // The entry for id 31 is found again, so the working load function passed this time does not
  // fill it.
  EXPECT_EQ(cache.GenerateMaterialTextureAsync(none, 1, 2, make).Get(), empty.Get());
  EXPECT_FALSE(empty->GetTexture());
  EXPECT_EQ(cache.GetUsedBytes(), used);
  // The one request is the one for "slow": material textures never reach the host here.
  EXPECT_EQ(host.Count(), 1u);
}

TEST_F(TextureCacheTest, CollectUnusedKeepsHeldResources) {
  vitrel::SmartPtr<CZvMapTexture> held = Load("held", 1, 1, 1);
  MapTextureResourceManager* manager = cache.GetTextureResourceManager();
  auto loose = vitrel::MakeSmart<vitrel::TextureResource>(0);
  ASSERT_TRUE(manager->Register(2, loose.Get()));
  // Drops the test's own reference, which leaves resource 2 without a holder. Resource 1 is still
  // held through the cached texture.
  loose.Reset();
  manager->CollectUnused();
  EXPECT_NE(manager->Find(1), nullptr);
  EXPECT_EQ(manager->Find(2), nullptr);
}

// A texture reports the pixel ratio its source was loaded at (the display
// scale of its file), a nine-patch source whose border the cache takes off
// too.
TEST_F(TextureCacheTest, TexturesReportThePixelRatioOfTheirSource) {
  constexpr uint32_t kBlack = 0xFF000000u;
  // 3 x 3 with black top-centre and left-centre pixels: a nine-patch border
  // around one content pixel.
  const uint32_t pixels[9] = {0, kBlack, 0, kBlack, 0x11223344u, 0, 0, 0, 0};
  // The icon rows use the same pixels without the nine-patch flag, which shows that the flag, and
  // not the black pixels, decides whether a border is taken off.
  struct Case {
    const char* uri;
    uint64_t id;
    float scale;
    bool ninePatch;
    int8_t ratio;
  } cases[] = {
      {"icon_1x", 31, 1.0f, false, 1},  {"icon_2x", 32, 2.0f, false, 2},  {"icon_3x", 33, 3.0f, false, 3},
      {"bubble_2x", 34, 2.0f, true, 2}, {"bubble_3x", 35, 3.0f, true, 3},
  };
  for (const Case& c : cases) {
    CZvTexParamsEx params;
    params.textureId = c.id;
    params.hasNinePatch = c.ninePatch ? 1 : 0;
    vitrel::SmartPtr<CZvMapTexture> texture =
        cache.GenerateTextureAsync(c.uri, params, IMapTextureCache::kResTypeImage);
    ASSERT_TRUE(texture) << c.uri;
    RecordingHost::Request request = host.Take(host.Count() - 1);
    ImageAnswer answer(3, 3, sizeof pixels);
    // Copies into the existing buffer, 3 x 3 x 4 = 36 bytes, so that `item.data` stays valid.
    memcpy(answer.bytes.data(), pixels, sizeof pixels);
    answer.item.imageScale = c.scale;
    Answer(request.callback, request.id, answer.item);
    hop.Run();
    ASSERT_TRUE(texture->GetTexture()) << c.uri;
    EXPECT_EQ(c.ratio, texture->GetPixelRatio()) << c.uri;
    EXPECT_EQ(c.ninePatch, texture->GetNinePatch() != nullptr) << c.uri << ": the border taken off";
  }
}

// Two kinds of local image: "card_bg" only names another URI to load from, "card_dot" carries its
// own pixels.
TEST_F(TextureCacheTest, LocalImagesRedirectOrBecomeTextures) {
  auto redirect = std::make_shared<CZvMapImage>();
  redirect->SetName("card_bg", 0);
  redirect->SetRedirectName("http://h/bg.png");
  redirect->SetNinePatchFlag(true);
  cache.AddLocalImage(redirect);
  auto local = std::make_shared<CZvMapImage>();
  auto* bytes = static_cast<uint8_t*>(calloc(16, 1));
  // kDataBlockTakeOver hands the calloc block to the image, so the test must not free it. 2 x 2
  // pixels x 4 bytes = 16.
  local->initWithRawData(bytes, 16, 2, 2, false, vitrel::kDataBlockTakeOver);
  local->SetName("card_dot", 0);
  cache.AddLocalImage(local);

  CZvTexParamsEx params;
  params.textureId = 21;
  vitrel::SmartPtr<CZvMapTexture> dot = cache.GenerateTextureAsync("card_dot", params, IMapTextureCache::kResTypeImage);
  ASSERT_TRUE(dot);
  // Filled within the call itself, since the pixels are already here; the hop has not been run.
  EXPECT_TRUE(dot->GetTexture());
  EXPECT_FALSE(local->HasPixels());  // handed over to the texture
  EXPECT_EQ(host.Count(), 0u);

  CZvTexParamsEx bg;
  bg.textureId = 22;
  cache.GenerateTextureAsync("card_bg", bg, IMapTextureCache::kResTypeImage);
  ASSERT_EQ(host.Count(), 1u);
  // The host is asked for the redirect target and never sees the name "card_bg".
  EXPECT_EQ(host.Take(0).uri, "http://h/bg.png");
  host.Take(0).callback->OnCancel(host.Take(0).id);
  hop.Run();

  EXPECT_EQ(cache.GetLocalImage("card_dot"), local);
  // GetLocalImage in the line above stamped the image with the clock, so the order of these two
  // checks matters.
  EXPECT_EQ(local->GetTime(), static_cast<uint64_t>(now));
  now += 1000;
  // Refreshes "card_bg" at 101000. "card_dot" keeps its stamp of 100000 and is 1000 ms old, one
  // more than the 999 allowed.
  cache.GetLocalImage("card_bg");
  cache.ReclaimLocalImages(now, 999);
  EXPECT_FALSE(cache.HasLocalImage("card_dot"));
  EXPECT_TRUE(cache.HasLocalImage("card_bg"));
}

TEST_F(TextureCacheTest, LocalImagesAndRequestsStayOnTheirThread) {
  // The first use binds the thread; another thread ends the process.
  EXPECT_FALSE(cache.HasLocalImage("x"));
  CZvTexParamsEx params;
  params.textureId = 40;
  cache.GenerateTextureAsync("icon_40", params, IMapTextureCache::kResTypeImage);
  // A death test runs its statement in a child process, so this process and its cache carry on.
  // The empty pattern accepts any message.
  EXPECT_DEATH(
      {
        std::thread other([this]() { cache.HasLocalImage("x"); });
        other.join();
      },
      "");
  EXPECT_DEATH(
      {
        std::thread other([this]() {
          CZvTexParamsEx more;
          more.textureId = 41;
          cache.GenerateTextureAsync("http://h/41.png", more, IMapTextureCache::kResTypeImage);
        });
        other.join();
      },
      "");
  // Request 0 is the one for "icon_40"; what the child processes did is not recorded in this host.
  host.Take(0).callback->OnCancel(host.Take(0).id);
  hop.Run();
}

// ---------------------------------------------------------------------------
// On Mesa

// A fixture POI's icon, requested by its URI: the host answers with the
// fixture's PNG for that URI decoded to RGBA.
TEST(TextureCacheGl, FixtureIconBecomesAReadyTexture) {
  // Declared first so that the GL context outlives everything that uses it.
  devkit::HeadlessEgl egl;
  ASSERT_TRUE(egl.Init(devkit::HeadlessEglOptions()));
  const vitrel::RenderSystemVersion version =
      egl.es_major_version() >= 3 ? vitrel::kRenderSystemGLES3 : vitrel::kRenderSystemGLES2;
  auto rs = vitrel::SmartPtr<vitrel::OGLRenderSystem>::Adopt(new vitrel::OGLRenderSystem(version));
  rs->SetContextVersion(version, egl.es_major_version() >= 3 ? egl.es_minor_version() : 0);
  ASSERT_TRUE(rs->Initialize(nullptr, 0));
  {
    // The inner block destroys the cache and the framework before the render system is shut down
    // below.
    vitrel::Framework framework;
    ASSERT_TRUE(framework.Init());
    framework.SetRenderSystem(rs.Get());
    RecordingHost host;
    QueuedHop hop;
    std::vector<int32_t> reasons;
    MapTextureCache cache;
    cache.Init(
        &framework, nullptr, &host, [&reasons](int32_t reason) { reasons.push_back(reason); }, nullptr, hop.Hop());
    const bmd::FixtureCity city(1);
    ASSERT_FALSE(city.pois().empty());
    const uint16_t code = city.pois().front().icon;
    CZvTexParamsEx params;
    params.textureId = 1000 + code;
    vitrel::SmartPtr<CZvMapTexture> icon =
        cache.GenerateTextureAsync(bmd::FixtureIconUri(code), params, IMapTextureCache::kResTypeImage);
    ASSERT_TRUE(icon);
    EXPECT_FALSE(icon->IsTextureReady());

    // The host serves the requested URI: the fixture PNG decoded to RGBA.
    ASSERT_EQ(host.Count(), 1u);
    // From here the test plays the host: it looks up the PNG for the requested URI, decodes it and
    // answers with the pixels.
    std::string png;
    ASSERT_TRUE(bmd::ServeFixtureIcon(host.Take(0).uri, &png)) << host.Take(0).uri;
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(bmd::MakeFixtureIconPixels(code, &rgba));
    CZvImageDecoder::DecodeImageDataResult decoded = CZvImageDecoder::decodeImageData(png.data(), png.size());
    // Only the byte count is compared with the fixture's own pixels, not the contents.
    ASSERT_EQ(decoded.length, rgba.size());
    orvo_app::ResourceItem item;
    item.resourceType = orvo_app::kResourceTypeImage;
    // The item points into `decoded`, which stays in scope until the hop has delivered the image.
    item.data = decoded.pixels;
    item.size = static_cast<int64_t>(decoded.length);
    item.imageWidth = bmd::kFixtureIconSize;
    item.imageHeight = bmd::kFixtureIconSize;
    Answer(host.Take(0).callback, host.Take(0).id, item);
    hop.Run();
    EXPECT_EQ(reasons, std::vector<int32_t>{kRenderReasonTexture});
    EXPECT_FALSE(icon->IsTextureReady());  // queued for the render side
    // Plays the render side on this thread, where the context was set up; only now does the
    // texture become ready.
    vitrel::queue_test::DrainResourceQueue(framework.GetResourceQueue());
    EXPECT_TRUE(icon->IsTextureReady());
    // Uninit releases the texture even though `icon` is still held. It comes before
    // framework.Uninit because the cache was given a pointer to the framework.
    cache.Uninit();
    EXPECT_FALSE(icon->IsTextureReady());
    framework.Uninit();
  }
  rs->Destroy();
}

}  // namespace
}  // namespace zrc
