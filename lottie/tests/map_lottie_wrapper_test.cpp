// The Lottie wrapper and its player: configuring once, loading from JSON
// and from zip archives (first animation, image source, custom sizes),
// style JSON applied by its flags, the state tests, the forwarded frame
// calls, and the bounds of archive reading.
#include "lottie/map_lottie_wrapper.h"

#include <stdio.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "devkit/egl/png_writer.h"
#include "gtest/gtest.h"
#include "lottie/lottie_archive_reader.h"
#include "qtk/codec/tests/zip_fixtures.h"
#include "qtk/codec/zip_archive.h"
#include "render/framework/framework.h"

namespace zrc {
namespace {

using codec_test::BuildZip;
using orvo::lottie::LottieImageAsset;
using orvo::lottie::LottieImpl;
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
  EXPECT_FALSE(wrapper->IsConfigured());
  // Nothing is drawn or advanced before the set-up.
  EXPECT_FALSE(wrapper->Render(nullptr, 0, 1.0f));
  wrapper->Configure(nullptr, 5, 6, 7);
  EXPECT_FALSE(wrapper->IsConfigured());
  vitrel::Framework framework;
  wrapper->Configure(&framework, 5, 6, 7);
  EXPECT_TRUE(wrapper->IsConfigured());
  EXPECT_EQ(wrapper->GetConfiguredValue(), 5);
  EXPECT_EQ(wrapper->player()->GetFirstSetting(), 6);
  EXPECT_EQ(wrapper->player()->GetSecondSetting(), 7);
  wrapper->Configure(&framework, 9, 10, 11);
  EXPECT_EQ(wrapper->GetConfiguredValue(), 5);
  EXPECT_EQ(wrapper->player()->GetFirstSetting(), 6);
  EXPECT_EQ(wrapper->player()->GetSecondSetting(), 7);
  // A first setting of -1 (as 32 bits) keeps the player's own.
  LottieImpl player;
  player.SetupRenderSettings(0x1FFFFFFFFll, 3);
  EXPECT_EQ(player.GetFirstSetting(), 0);
  EXPECT_EQ(player.GetSecondSetting(), 3);
  // The player draws nothing yet and says so.
  EXPECT_FALSE(wrapper->Render(nullptr, 0, 1.0f));
  EXPECT_FALSE(wrapper->Advance(16));
}

TEST(MapLottieWrapperTest, JsonLoadsTheFrameRangeAndTheStateTestsFollowIt) {
  vitrel::SmartPtr<CMapLottieWrapper> wrapper = CMapLottieWrapper::Create();
  // A new player has no frame.
  EXPECT_EQ(wrapper->GetFrameInfo(0).frame, -1);
  EXPECT_FALSE(wrapper->TestState(0));
  for (const char* bad : {"", "{", "[]", R"({"ip":10,"op":10})", R"({"ip":0,"op":1e300})", R"({"op":"60"})"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(wrapper->LoadFromJson(bad));
    EXPECT_FALSE(wrapper->TestState(0));
  }
  ASSERT_TRUE(wrapper->LoadFromJson(kAnimation));
  const orvo::lottie::LottieState state = wrapper->GetFrameInfo(0);
  EXPECT_EQ(state.frame, 0);
  EXPECT_EQ(state.lastFrame, 59);
  EXPECT_EQ(state.totalFrames, 60);
  EXPECT_EQ(state.width, 120);
  EXPECT_FLOAT_EQ(state.frameRate, 30.0f);
  EXPECT_TRUE(wrapper->TestState(0));
  EXPECT_FALSE(wrapper->TestState(1));  // no second animation

  EXPECT_EQ(wrapper->SetMinFrame(10), LottieImpl::kOk);
  EXPECT_EQ(wrapper->SetMaxFrame(20), LottieImpl::kOk);
  EXPECT_EQ(wrapper->GetCurrentFrame(), 10);  // pulled into the range
  EXPECT_TRUE(wrapper->SetCurrentFrame(15));
  EXPECT_TRUE(wrapper->TestStateInRange(0));
  EXPECT_FALSE(wrapper->SetCurrentFrame(21));
  EXPECT_FALSE(wrapper->SetCurrentFrame(9));
  EXPECT_EQ(wrapper->GetCurrentFrame(), 15);
  EXPECT_EQ(wrapper->SetMaxFrame(60), LottieImpl::kFailed);
  EXPECT_EQ(wrapper->SetMinFrame(21), LottieImpl::kFailed);
  EXPECT_EQ(wrapper->Seek(1.0f), LottieImpl::kOk);
  EXPECT_EQ(wrapper->GetCurrentFrame(), 20);

  // Stopping rewinds only with bit 0.
  wrapper->Play();
  EXPECT_EQ(wrapper->GetPlayState(), LottieImpl::kPlaying);
  wrapper->Stop(0);
  EXPECT_EQ(wrapper->GetCurrentFrame(), 20);
  wrapper->Stop(1);
  EXPECT_EQ(wrapper->GetCurrentFrame(), 10);
  EXPECT_EQ(wrapper->GetPlayState(), LottieImpl::kStopped);
}

TEST(MapLottieWrapperTest, PlayerStatesAreCheckedBeforeTheyApply) {
  LottieImpl player;
  orvo::lottie::LottieState state;
  state.frame = 0;
  EXPECT_EQ(player.SetState(state), LottieImpl::kNotLoaded);
  cJSON* document = cJSON_Parse(kAnimation);
  ASSERT_TRUE(player.Load(document));
  cJSON_Delete(document);
  struct Case {
    int32_t minFrame, lastFrame, frame, answer;
  };
  const Case cases[] = {{0, 60, 0, LottieImpl::kBadRange},
                        {-1, 10, 0, LottieImpl::kBadRange},
                        {20, 10, 15, LottieImpl::kBadRange},
                        {5, 10, 11, LottieImpl::kFailed},
                        {5, 10, 7, LottieImpl::kOk}};
  for (const Case& c : cases) {
    state.minFrame = c.minFrame;
    state.lastFrame = c.lastFrame;
    state.frame = c.frame;
    EXPECT_EQ(player.SetState(state), c.answer) << c.minFrame << " " << c.lastFrame << " " << c.frame;
  }
  EXPECT_EQ(player.GetCurrentFrame(), 7);
  EXPECT_EQ(player.GetMaxFrame(), 10);
}

TEST(MapLottieWrapperTest, StyleJsonSetsOnlyTheGroupsItNames) {
  vitrel::SmartPtr<CMapLottieWrapper> wrapper = CMapLottieWrapper::Create();
  ASSERT_TRUE(wrapper->LoadFromJson(kAnimation));
  LottieImpl* player = wrapper->player();
  wrapper->SetSpeed(2.0f);
  wrapper->SetScale(3.0f);
  // Only the maximum frame: speed and scale keep their values (the record's
  // defaults are not applied).
  ASSERT_TRUE(wrapper->ApplyStyleJson(R"({"maxFrame":30})"));
  EXPECT_EQ(player->GetMaxFrame(), 30);
  EXPECT_EQ(player->GetMinFrame(), 0);
  EXPECT_EQ(player->GetSpeed(), 2.0f);
  EXPECT_EQ(player->GetScale(), 3.0f);

  ASSERT_TRUE(wrapper->ApplyStyleJson(R"({"left":4,"top":-6,"anchorX":0.5,"anchorY":1,"speed":0.25,
      "repeatCount":3,"scale":1.5,"rotation":90,"flipType":2,"minFrame":5,"maxFrame":25})"));
  int32_t left = 0, top = 0;
  player->GetPosition(&left, &top);
  float ax = 0, ay = 0;
  player->GetAnchor(&ax, &ay);
  EXPECT_EQ(left, 4);
  EXPECT_EQ(top, -6);
  EXPECT_EQ(ax, 0.5f);
  EXPECT_EQ(ay, 1.0f);
  EXPECT_EQ(player->GetSpeed(), 0.25f);
  EXPECT_EQ(player->GetRepeatCount(), 3);
  EXPECT_EQ(player->GetScale(), 1.5f);
  EXPECT_EQ(player->GetRotation(), 90.0f);
  EXPECT_EQ(player->GetFlipType(), 2);
  EXPECT_EQ(player->GetMinFrame(), 5);
  EXPECT_EQ(player->GetMaxFrame(), 25);

  // Values of another type or out of range are left out; text that is no
  // object applies nothing.
  orvo::lottie::LottieStyle style;
  const std::string odd = R"({"left":"4","speed":1e300,"repeatCount":1e12,"scale":null,"rotation":-45})";
  ASSERT_TRUE(orvo::lottie::LottieStyleReader::Parse(odd.data(), odd.size(), &style));
  EXPECT_EQ(style.flags, orvo::lottie::LottieStyle::kRotation);
  EXPECT_FALSE(wrapper->ApplyStyleJson("[1]"));
  EXPECT_FALSE(wrapper->ApplyStyleJson("{\"maxFrame\":"));
  EXPECT_EQ(player->GetMaxFrame(), 25);
}

TEST(MapLottieWrapperTest, ArchivesLoadTheFirstAnimationTheirImagesAndSizes) {
  std::vector<uint8_t> rgba;
  const std::string png = PngBytes(3, 2, &rgba);
  const std::vector<uint8_t> zip = BuildZip({
      {"anim/data.json", kAnimation},
      {"anim/second.json", R"({"ip":0,"op":5})"},
      {"images/img_0.png", png},
      {"anim/.config", R"({"customSizes":[{"layerId":"logo","width":40,"height":30},
                                          {"layerId":7,"width":1,"height":1},
                                          {"layerId":"huge","width":99999,"height":1}]})"},
  });
  vitrel::SmartPtr<CMapLottieWrapper> wrapper = CMapLottieWrapper::Create();
  ASSERT_TRUE(wrapper->LoadFromData(zip.data(), zip.size(), nullptr));
  EXPECT_EQ(wrapper->GetFrameInfo(0).totalFrames, 60);
  const auto& sizes = wrapper->player()->GetCustomLayerSizes();
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_EQ(sizes[0].layerId, "logo");
  EXPECT_EQ(sizes[0].width, 40);
  EXPECT_EQ(sizes[0].height, 30);
  LottieResourceSource* source = wrapper->player()->GetResourceSource();
  ASSERT_NE(source, nullptr);
  std::shared_ptr<LottieImageAsset> image = source->GetImage("img_0.png");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width, 3u);
  EXPECT_EQ(image->format, LottieImageAsset::kFormatRGBA);
  EXPECT_EQ(image->pixels, rgba);
  EXPECT_EQ(source->GetImage("missing.png"), nullptr);
  EXPECT_EQ(source->GetImage("anim/data.json"), nullptr);  // not an image

  // With a provider it is asked first, and the archive serves the rest.
  OneImageProvider* provider = nullptr;
  orvo::lottie::LottieSourceRef hold = orvo::lottie::LottieSourceRef::Make(&provider);
  vitrel::SmartPtr<CMapLottieWrapper> provided = CMapLottieWrapper::Create();
  ASSERT_TRUE(provided->LoadFromData(zip.data(), zip.size(), provider));
  LottieResourceSource* both = provided->player()->GetResourceSource();
  EXPECT_NE(both->GetImage("from_provider.png"), nullptr);
  EXPECT_NE(both->GetImage("img_0.png"), nullptr);
  EXPECT_EQ(provider->asked, 2);
}

TEST(MapLottieWrapperTest, AnArchiveWithoutAnimationStillGivesAnImageSource) {
  const std::vector<uint8_t> zip = BuildZip({{"readme.txt", "no animation"}});
  vitrel::SmartPtr<CMapLottieWrapper> wrapper = CMapLottieWrapper::Create();
  EXPECT_FALSE(wrapper->LoadFromData(zip.data(), zip.size(), nullptr));
  EXPECT_FALSE(wrapper->player()->IsLoaded());
  EXPECT_NE(wrapper->player()->GetResourceSource(), nullptr);
  EXPECT_TRUE(wrapper->player()->GetCustomLayerSizes().empty());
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
  EXPECT_FALSE(orvo::lottie::LottieArchiveReader::ReadEntry(archive, "none.json", 100, &out));
  // Only documents that parse are collected.
  const auto documents = orvo::lottie::LottieArchiveReader::ReadJsonEntries(zip.data(), zip.size());
  ASSERT_EQ(documents.size(), 1u);
  EXPECT_EQ(documents[0].name, "small.json");
}

}  // namespace
}  // namespace zrc
