// The Lottie wrapper over the Lottie object: configuring once, loading from
// JSON and from resource packages (first document, image source, custom
// sizes), play parameters applied by their flags, the state tests, the
// forwarded frame calls, and the package readers with their bounds.
#include "lottie/map_lottie_wrapper.h"

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "devkit/egl/png_writer.h"
#include "gtest/gtest.h"
#include "lottie/lottie_archive_reader.h"
#include "lottie/lottie_render_param.h"
#include "qtk/codec/tests/zip_fixtures.h"
#include "qtk/codec/zip_archive.h"
#include "render/base/message_queue.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace zrc {
namespace {

using codec_test::BuildZip;
using orvo::lottie::LottieImageAsset;
using orvo::lottie::LottieResourceSource;

const char kAnimation[] = R"({"v":"5.7.0","ip":0,"op":60,"fr":30,"w":120,"h":80,"layers":[]})";

std::string PngBytes(uint32_t w, uint32_t h, std::vector<uint8_t>* rgba) {
  rgba->resize(size_t{w} * h * 4);
  for (size_t i = 0; i < rgba->size(); ++i) (*rgba)[i] = static_cast<uint8_t>(i * 37 + 11);
  char path[] = "/tmp/lottie_png_XXXXXX";
  const int fd = mkstemp(path);
  close(fd);
  EXPECT_TRUE(devkit::WritePngRgba(path, rgba->data(), w, h, size_t{w} * 4, devkit::PngRowOrder::kTopDown));
  std::string bytes;
  FILE* f = fopen(path, "rb");
  char buffer[4096];
  size_t n = 0;
  while (f != nullptr && (n = fread(buffer, 1, sizeof(buffer), f)) > 0) bytes.append(buffer, n);
  if (f != nullptr) fclose(f);
  unlink(path);
  return bytes;
}

// A provider that answers one name.
class OneImageProvider : public LottieResourceSource {
 public:
  std::shared_ptr<LottieImageAsset> GetImage(const std::string& name) override {
    ++asked;
    if (name != "from_provider.png") return nullptr;
    auto asset = std::make_shared<LottieImageAsset>();
    asset->name = name;
    asset->width = 1;
    asset->height = 1;
    asset->pixels = {1, 2, 3, 4};
    return asset;
  }
  int asked = 0;
};

TEST(MapLottieWrapperTest, ConfiguresOnceAndOnlyWithAFramework) {
  vitrel::SmartPtr<CMapLottieWrapper> wrapper = CMapLottieWrapper::Create();
  orvo::lottie::LottieRenderParam params;
  EXPECT_FALSE(wrapper->IsConfigured());
  ASSERT_TRUE(wrapper->LoadFromJson(kAnimation));
  // Nothing is drawn or advanced before the set-up.
  EXPECT_FALSE(wrapper->Render(&params));
  EXPECT_FALSE(wrapper->Advance(&params, 16));
  wrapper->Configure(nullptr, 5, 6, 7);
  EXPECT_FALSE(wrapper->IsConfigured());
  vitrel::Framework framework;
  wrapper->Configure(&framework, 5, 6, 7);
  EXPECT_TRUE(wrapper->IsConfigured());
  EXPECT_EQ(wrapper->GetConfiguredValue(), 5);
  EXPECT_EQ(wrapper->GetFirstSetting(), 6);
  EXPECT_EQ(wrapper->GetSecondSetting(), 7);
  EXPECT_EQ(wrapper->player()->getResourceQueue(), framework.GetResourceQueue());
  wrapper->Configure(&framework, 9, 10, 11);
  EXPECT_EQ(wrapper->GetConfiguredValue(), 5);
  EXPECT_EQ(wrapper->GetFirstSetting(), 6);
  EXPECT_EQ(wrapper->GetSecondSetting(), 7);
  // A first setting of -1 (as 32 bits) keeps the wrapper's own.
  vitrel::SmartPtr<CMapLottieWrapper> other = CMapLottieWrapper::Create();
  other->Configure(&framework, 1, 0x1FFFFFFFFll, 3);
  EXPECT_EQ(other->GetFirstSetting(), 0);
  EXPECT_EQ(other->GetSecondSetting(), 3);
  // Configured and loaded: the object updates and draws.
  EXPECT_TRUE(wrapper->Advance(&params, 16));
  EXPECT_TRUE(wrapper->Render(&params));
  EXPECT_FALSE(wrapper->Render(nullptr));
}

TEST(MapLottieWrapperTest, JsonLoadsTheFrameRangeAndTheStateTestsFollowIt) {
  vitrel::SmartPtr<CMapLottieWrapper> wrapper = CMapLottieWrapper::Create();
  // A new object has no frame.
  EXPECT_EQ(wrapper->GetFrameInfo(0).frame, -1);
  EXPECT_FALSE(wrapper->TestState(0));
  // Not an object, a frame rate of 0 (absent or not a number), or no frame
  // to play (an out point at the in point or before it, or neither given):
  // refused.
  for (const char* bad :
       {"", "{", "[]", R"({"ip":0,"op":10})", R"({"ip":0,"op":60,"fr":"x"})", R"({"ip":0,"op":60,"fr":-30})",
        R"({"fr":30,"wlayers":[]})", R"({"ip":5,"op":5,"fr":30})", R"({"ip":9,"op":2,"fr":30,"layers":[]})"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(wrapper->LoadFromJson(bad));
    EXPECT_FALSE(wrapper->TestState(0));
  }
  ASSERT_TRUE(wrapper->LoadFromJson(kAnimation));
  const LottieFrameInfo info = wrapper->GetFrameInfo(0);
  EXPECT_EQ(info.frame, 0);
  EXPECT_EQ(info.lastFrame, 59);
  EXPECT_EQ(info.totalFrames, 60);
  EXPECT_EQ(info.width, 120);
  EXPECT_FLOAT_EQ(info.frameRate, 30.0f);
  EXPECT_TRUE(wrapper->TestState(0));
  EXPECT_FALSE(wrapper->TestState(1));  // no second animation
  // A refused document keeps the one loaded.
  EXPECT_FALSE(wrapper->LoadFromJson(R"({"ip":0,"op":10,"fr":0})"));
  EXPECT_EQ(wrapper->GetFrameInfo(0).lastFrame, 59);

  EXPECT_EQ(wrapper->SetMinFrame(10), orvo::lottie::kLottieOk);
  EXPECT_EQ(wrapper->SetMaxFrame(20), orvo::lottie::kLottieOk);
  EXPECT_EQ(wrapper->GetCurrentFrame(), 10);  // pulled into the range
  EXPECT_TRUE(wrapper->SetCurrentFrame(15));
  EXPECT_TRUE(wrapper->TestStateInRange(0));
  EXPECT_FALSE(wrapper->SetCurrentFrame(21));
  EXPECT_FALSE(wrapper->SetCurrentFrame(9));
  EXPECT_EQ(wrapper->GetCurrentFrame(), 15);
  // Bounds beyond the composition are clamped into it; an upside-down range
  // is refused.
  EXPECT_EQ(wrapper->SetMaxFrame(60), orvo::lottie::kLottieOk);
  EXPECT_EQ(wrapper->GetMaxFrame(), 59);
  EXPECT_EQ(wrapper->SetMaxFrame(20), orvo::lottie::kLottieOk);
  EXPECT_EQ(wrapper->SetMinFrame(21), orvo::lottie::kLottieBadRange);
  EXPECT_EQ(wrapper->GetMinFrame(), 10);
  EXPECT_EQ(wrapper->Seek(1.0f), orvo::lottie::kLottieOk);
  EXPECT_EQ(wrapper->GetCurrentFrame(), 20);

  // Stopping rewinds only with bit 0.
  wrapper->Play();
  EXPECT_EQ(wrapper->GetPlayState(), CMapLottieWrapper::kPlaying);
  wrapper->Stop(0);
  EXPECT_EQ(wrapper->GetCurrentFrame(), 20);
  wrapper->Stop(1);
  EXPECT_EQ(wrapper->GetCurrentFrame(), 10);
  EXPECT_EQ(wrapper->GetPlayState(), CMapLottieWrapper::kStopped);
}

TEST(MapLottieWrapperTest, PlayParametersSetOnlyTheGroupsTheyName) {
  vitrel::SmartPtr<CMapLottieWrapper> wrapper = CMapLottieWrapper::Create();
  ASSERT_TRUE(wrapper->LoadFromJson(kAnimation));
  orvo::lottie::LottieImpl* player = wrapper->player();
  wrapper->SetSpeed(2.0f);
  wrapper->SetScale(3.0f);
  // Only the maximum frame: speed and scale keep their values (the record's
  // defaults are not applied).
  ASSERT_TRUE(wrapper->ApplyStyleJson(R"({"maxFrame":30})"));
  EXPECT_EQ(player->getMaxFrame(), 30);
  EXPECT_EQ(player->getMinFrame(), 0);
  EXPECT_EQ(player->getSpeed(), 2.0f);
  EXPECT_EQ(player->placement().getScale(), 3.0f);

  ASSERT_TRUE(wrapper->ApplyStyleJson(R"({"left":4,"top":-6,"anchorX":0.5,"anchorY":1,"speed":0.25,
      "repeatCount":3,"scale":1.5,"rotation":90,"flipType":2,"minFrame":5,"maxFrame":25})"));
  float left = 0, top = 0, ax = 0, ay = 0;
  player->placement().getOffset(&left, &top);
  player->placement().getAnchor(&ax, &ay);
  EXPECT_EQ(left, 4.0f);
  EXPECT_EQ(top, -6.0f);
  EXPECT_EQ(ax, 0.5f);
  EXPECT_EQ(ay, 1.0f);
  EXPECT_EQ(player->getSpeed(), 0.25f);
  EXPECT_EQ(player->getRepeatCount(), 3);
  EXPECT_EQ(player->placement().getScale(), 1.5f);
  EXPECT_EQ(player->placement().getRotation(), 90.0f);
  EXPECT_EQ(player->placement().getFlipType(), 2u);
  EXPECT_EQ(player->getMinFrame(), 5);
  EXPECT_EQ(player->getMaxFrame(), 25);

  // Numeric strings count; a speed of 0 is refused by the object; text that
  // is no object applies nothing.
  struct Case {
    const char* text;
    uint32_t flags;
    float left, top, anchorX, anchorY;
  };
  const Case cases[] = {
      {R"({"left":10,"anchorY":0.5})",
       orvo::lottie::LottiePlayParams::kOffset | orvo::lottie::LottiePlayParams::kAnchor, 10.0f, 0.0f, 0.0f, 0.5f},
      {R"({"left":"12"})", orvo::lottie::LottiePlayParams::kOffset, 12.0f, 0.0f, 0.0f, 0.0f},
      {R"({"top":null,"scale":[2]})", orvo::lottie::LottiePlayParams::kOffset | orvo::lottie::LottiePlayParams::kScale,
       0.0f, 0.0f, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    orvo::lottie::LottiePlayParams params;
    ASSERT_TRUE(orvo::lottie::ParsePlayParams(c.text, strlen(c.text), &params));
    EXPECT_EQ(params.flags, c.flags);
    EXPECT_EQ(params.left, c.left);
    EXPECT_EQ(params.top, c.top);
    EXPECT_EQ(params.anchorX, c.anchorX);
    EXPECT_EQ(params.anchorY, c.anchorY);
  }
  ASSERT_TRUE(wrapper->ApplyStyleJson(R"({"speed":0})"));
  EXPECT_EQ(player->getSpeed(), 0.25f);
  EXPECT_FALSE(wrapper->ApplyStyleJson("[1]"));
  EXPECT_FALSE(wrapper->ApplyStyleJson("{\"maxFrame\":"));
  EXPECT_EQ(player->getMaxFrame(), 25);
}

TEST(MapLottieWrapperTest, PackagesLoadTheFirstDocumentTheirImagesAndSizes) {
  std::vector<uint8_t> rgba;
  const std::string png = PngBytes(3, 2, &rgba);
  const std::vector<uint8_t> zip = BuildZip({
      {"anim/data.json", kAnimation},
      {"anim/second.json", R"({"ip":0,"op":5,"fr":25})"},
      {"images/img_0.png", png},
      {"anim/sizes.config", R"({"customSizes":[{"layerId":3,"width":40,"height":30},
                                               {"layerId":"7","width":1,"height":"2"},
                                               {"layerId":4,"width":10}]})"},
  });
  vitrel::SmartPtr<CMapLottieWrapper> wrapper = CMapLottieWrapper::Create();
  ASSERT_TRUE(wrapper->LoadFromData(zip.data(), zip.size(), nullptr));
  // "data.json" comes before "second.json" by file name.
  EXPECT_EQ(wrapper->GetFrameInfo(0).totalFrames, 60);
  const auto& sizes = wrapper->player()->animation()->getLayerSizes();
  ASSERT_EQ(sizes.size(), 2u);
  EXPECT_EQ(sizes[0].layerId, 3);
  EXPECT_EQ(sizes[0].width, 40.0f);
  EXPECT_EQ(sizes[0].height, 30.0f);
  EXPECT_EQ(sizes[1].layerId, 7);
  EXPECT_EQ(sizes[1].height, 2.0f);
  LottieResourceSource* source = wrapper->player()->getTextureLoader();
  ASSERT_NE(source, nullptr);
  std::shared_ptr<LottieImageAsset> image = source->GetImage("img_0.png");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width, 3u);
  EXPECT_EQ(image->format, LottieImageAsset::kFormatRGBA);
  EXPECT_EQ(image->pixels, rgba);
  EXPECT_EQ(source->GetImage("missing.png"), nullptr);
  EXPECT_EQ(source->GetImage("anim/data.json"), nullptr);  // not an image

  // With a provider it is asked first, and the package serves the rest.
  OneImageProvider* provider = nullptr;
  orvo::lottie::LottieSourceRef hold = orvo::lottie::LottieSourceRef::Make(&provider);
  vitrel::SmartPtr<CMapLottieWrapper> provided = CMapLottieWrapper::Create();
  ASSERT_TRUE(provided->LoadFromData(zip.data(), zip.size(), provider));
  LottieResourceSource* both = provided->player()->getTextureLoader();
  EXPECT_NE(both->GetImage("from_provider.png"), nullptr);
  EXPECT_NE(both->GetImage("img_0.png"), nullptr);
  EXPECT_EQ(provider->asked, 2);
}

TEST(MapLottieWrapperTest, APackageWithoutAnimationStillGivesAnImageSource) {
  const std::vector<uint8_t> zip = BuildZip({{"readme.txt", "no animation"}});
  vitrel::SmartPtr<CMapLottieWrapper> wrapper = CMapLottieWrapper::Create();
  EXPECT_FALSE(wrapper->LoadFromData(zip.data(), zip.size(), nullptr));
  EXPECT_FALSE(wrapper->player()->getFlags() & orvo::lottie::kLottieFlagLoaded);
  EXPECT_NE(wrapper->player()->getTextureLoader(), nullptr);
  EXPECT_TRUE(wrapper->player()->animation()->getLayerSizes().empty());
  // Bytes that are no archive: nothing loaded, nothing read.
  const uint8_t junk[] = {'P', 'K', 3, 4, 0, 0};
  EXPECT_FALSE(wrapper->LoadFromData(junk, sizeof(junk), nullptr));
  EXPECT_FALSE(wrapper->LoadFromData(nullptr, 0, nullptr));
}

TEST(LottieArchiveReaderTest, EntriesPastTheBoundAreRefused) {
  const std::string body(100, 'x');
  const std::vector<uint8_t> zip = BuildZip({{"big.json", body}, {"small.json", "{}"}});
  vitrel::ZipArchive archive(zip.data(), static_cast<uint32_t>(zip.size()));
  std::string out;
  EXPECT_FALSE(orvo::lottie::LottieArchiveReader::ReadEntry(archive, "big.json", 99, &out));
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(orvo::lottie::LottieArchiveReader::ReadEntry(archive, "big.json", 100, &out));
  EXPECT_EQ(out, body);
  // A read must give the size the directory claims.
  EXPECT_FALSE(orvo::lottie::LottieArchiveReader::ReadEntry(archive, "big.json", 1000, &out, 101));
  EXPECT_FALSE(orvo::lottie::LottieArchiveReader::ReadEntry(archive, "none.json", 100, &out));
  // Only documents that parse are collected.
  std::map<std::string, orvo::lottie::LottieDocument> documents;
  orvo::lottie::ReadPackageDocuments(zip.data(), zip.size(), &documents);
  ASSERT_EQ(documents.size(), 1u);
  EXPECT_EQ(documents.begin()->first, "small.json");
}

// Sets the view's thread ids into a framework's value states, as the view
// does at its set-up.
void SetViewThreads(vitrel::Framework* framework, int64_t logic, int64_t gl) {
  vitrel::Value value;
  value.SetInt64(gl);
  framework->GetStateMachine()->SetupValue(vitrel::kValueStateGLThread, value);
  value.SetInt64(logic);
  framework->GetStateMachine()->SetupValue(vitrel::kValueStateLogicThread, value);
}

// Runs `call` on a thread of its own (a host or loader thread) and waits.
template <typename Call>
void OnAnotherThread(Call call) {
  std::thread other(call);
  other.join();
}

// With the view's thread ids, a load on another thread is answered by its
// header at once and built by the next update on the logic thread; other
// threads read the frames the updates published. A view without ids keeps
// loads at once on any thread.
TEST(MapLottieWrapperTest, LoadsFromOtherThreadsWaitForTheLogicThreadsUpdate) {
  vitrel::Framework plain;
  vitrel::SmartPtr<CMapLottieWrapper> unbound = CMapLottieWrapper::Create();
  unbound->Configure(&plain, 0, 0, 0);
  EXPECT_FALSE(unbound->player()->isThreadSafe());

  vitrel::Framework framework;
  const uint64_t logic = vitrel::CurrentThreadId();
  SetViewThreads(&framework, static_cast<int64_t>(logic), 4321);
  vitrel::SmartPtr<CMapLottieWrapper> wrapper = CMapLottieWrapper::Create();
  wrapper->Configure(&framework, 0, 0, 0);
  ASSERT_TRUE(wrapper->player()->isThreadSafe());
  EXPECT_EQ(wrapper->player()->getUpdateThreadId(), logic);
  EXPECT_EQ(wrapper->player()->getGlThreadId(), 4321u);

  LottieFrameInfo seen;
  int32_t w = 0, h = 0;
  float rate = 0.0f;
  OnAnotherThread([&] {
    EXPECT_TRUE(wrapper->LoadFromJson(kAnimation));
    // A document without frames is refused and leaves the header answered.
    EXPECT_FALSE(wrapper->LoadFromJson(R"({"ip":0,"op":10,"fr":0,"w":1,"h":1})"));
    seen = wrapper->GetFrameInfo(0);
    wrapper->GetSize(&w, &h);
    rate = wrapper->GetFrameRate();
  });
  EXPECT_EQ(seen.frame, -1) << "nothing shown before the update builds it";
  EXPECT_EQ(seen.lastFrame, 59);
  EXPECT_EQ(seen.totalFrames, 60);
  EXPECT_EQ(seen.width, 120);
  EXPECT_EQ(w, 120);
  EXPECT_EQ(h, 80);
  EXPECT_FLOAT_EQ(rate, 30.0f);
  EXPECT_FALSE(wrapper->player()->getFlags() & orvo::lottie::kLottieFlagLoaded);

  orvo::lottie::LottieRenderParam params;
  EXPECT_TRUE(wrapper->Advance(&params, 1000)) << "the update builds the document handed over";
  EXPECT_EQ(wrapper->player()->animation()->messageQueue().PendingCount(), 0u);
  wrapper->SetRepeatCount(-1);
  wrapper->Advance(&params, 1000);
  wrapper->Advance(&params, 1500);
  const int32_t shown = wrapper->GetCurrentFrame();
  EXPECT_EQ(shown, 15);
  EXPECT_EQ(wrapper->SetMaxFrame(40), orvo::lottie::kLottieOk);
  wrapper->Advance(&params, 1500);
  OnAnotherThread([&] {
    seen = wrapper->GetFrameInfo(0);
    EXPECT_EQ(wrapper->GetCurrentFrame(), shown);
    EXPECT_TRUE(wrapper->TestStateInRange(0));
  });
  EXPECT_EQ(seen.frame, shown);
  EXPECT_EQ(seen.lastFrame, 40) << "a new range reaches the other threads";

  // On the logic thread a fresh wrapper loads at once.
  vitrel::SmartPtr<CMapLottieWrapper> own = CMapLottieWrapper::Create();
  own->Configure(&framework, 0, 0, 0);
  ASSERT_TRUE(own->LoadFromJson(kAnimation));
  EXPECT_TRUE(own->player()->getFlags() & orvo::lottie::kLottieFlagLoaded);
  OnAnotherThread([&] { seen = own->GetFrameInfo(0); });
  EXPECT_EQ(seen.frame, 0);
  EXPECT_EQ(seen.lastFrame, 59);
}

// The entry walk: file names, the later of two equal names, entries that
// are passed over (hidden, directories, another suffix case).
TEST(LottieArchiveReaderTest, EntriesAreKnownByTheirFileNames) {
  const std::vector<uint8_t> zip = BuildZip({
      {"a/anim.json", R"({"from":"a"})"},
      {"b\\anim.json", R"({"from":"b"})"},
      {"__MACOSX/._anim.json", R"({"from":"mac"})"},
      {"images/", ""},
      {"img.PNG", "not read"},
      {"x/y.png", "png bytes"},
  });
  std::map<std::string, orvo::lottie::LottieDocument> documents;
  orvo::lottie::ReadPackageDocuments(zip.data(), zip.size(), &documents);
  ASSERT_EQ(documents.size(), 1u);
  const cJSON* from = cJSON_GetObjectItemCaseSensitive(documents["anim.json"].get(), "from");
  ASSERT_TRUE(cJSON_IsString(from));
  EXPECT_STREQ(from->valuestring, "b");
  std::map<std::string, orvo::lottie::LottieImageItem> images;
  orvo::lottie::ReadPackageImages(zip.data(), zip.size(), &images);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images.begin()->first, "y.png");
  EXPECT_EQ(std::string(images["y.png"].data.begin(), images["y.png"].data.end()), "png bytes");
  EXPECT_EQ(images["y.png"].type, orvo::lottie::kLottieImagePng);
}

}  // namespace
}  // namespace zrc
