// The fixture package (tools/lottie_fixtures.py) through the wrapper: its
// document becomes a composition with a solid, an image, a precomposition
// with time remapping and a hidden layer, a matte pair, a mask, markers and
// transforms; its PNG and its custom layer size reach the Lottie object;
// and its markers play as a list.
#include <stdio.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "lottie/lottie_composition.h"
#include "lottie/lottie_mask.h"
#include "lottie/lottie_position.h"
#include "lottie/lottie_transform.h"
#include "lottie/map_lottie_wrapper.h"

namespace orvo {
namespace lottie {
namespace {

std::vector<uint8_t> ReadFixture(const char* name) {
  std::vector<uint8_t> bytes;
  const std::string path = std::string(LOTTIE_TEST_DATA_DIR) + "/" + name;
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) return bytes;
  uint8_t buffer[4096];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  fclose(f);
  return bytes;
}

TEST(LottieFixtureTest, ThePackageBecomesACompositionWithItsImageAndSizes) {
  const std::vector<uint8_t> zip = ReadFixture("fixture.zip");
  ASSERT_FALSE(zip.empty());
  vitrel::SmartPtr<zrc::CMapLottieWrapper> wrapper = zrc::CMapLottieWrapper::Create();
  ASSERT_TRUE(wrapper->LoadFromData(zip.data(), zip.size(), nullptr));
  LottieImpl* impl = wrapper->player();
  const Composition* c = impl->animation()->composition();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->endFrame, 59);
  EXPECT_FLOAT_EQ(c->durationMillis(), 1966.0f);
  ASSERT_EQ(c->layers.size(), 6u);
  const int32_t types[] = {kLayerTypeSolid, kLayerTypeImage, kLayerTypePrecomp,
                           kLayerTypeShape, kLayerTypeShape, kLayerTypeSolid};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(c->layers[i]->type, types[i]) << i;
  const LayerModel& background = *c->layers[0].Get();
  EXPECT_EQ(background.solidColor, (Color{255, 255, 128, 0}));
  ASSERT_TRUE(background.transform);
  EXPECT_FALSE(background.transform->anchor || background.transform->position || background.transform->scale ||
               background.transform->rotation);
  EXPECT_TRUE(background.transform->opacity);
  // The image layer moves along a bent path and is visible from frame 10.
  const LayerModel& foreground = *c->layers[1].Get();
  ASSERT_EQ(foreground.inOutKeyframes.size(), 3u);
  EXPECT_EQ(foreground.inOutKeyframes[1].startFrame, 10.0f);
  ASSERT_TRUE(foreground.transform && foreground.transform->position);
  const auto* path = static_cast<const AnimatablePathValue*>(foreground.transform->position.Get());
  const auto* keyframe = static_cast<const PathKeyframe*>(path->getKeyframes().front().get());
  ASSERT_NE(keyframe->path, nullptr);
  EXPECT_EQ(keyframe->path->data()[3], kPathCubicTo);
  EXPECT_TRUE(c->layers[2]->timeRemap);
  EXPECT_EQ(c->precomps.at("pre_0").size(), 1u);
  EXPECT_TRUE(c->layers[3]->hidden);
  EXPECT_FALSE(c->layers[4]->HasMatte());
  ASSERT_EQ(c->layers[4]->masks.size(), 1u);
  EXPECT_EQ(c->layers[4]->masks[0]->mode, kMaskModeSubtract);
  EXPECT_TRUE(c->layers[5]->HasMatte());
  EXPECT_EQ(c->layers[5]->parent, 1);
  EXPECT_EQ(c->markers.size(), 3u);
  // The image and the custom size.
  std::shared_ptr<LottieImageAsset> image = impl->getTextureLoader()->GetImage(c->images.at("img_0").fileName);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width, 2u);
  EXPECT_EQ(image->pixels.size(), 16u);
  EXPECT_EQ(image->pixels[4 + 1], 255);  // the second pixel is green
  ASSERT_EQ(impl->animation()->getLayerSizes().size(), 1u);
  EXPECT_EQ(impl->animation()->getLayerSizes()[0].layerId, 2);
  EXPECT_EQ(impl->animation()->getLayerSizes()[0].width, 64.0f);
}

TEST(LottieFixtureTest, TheDocumentsMarkersPlayAsAList) {
  const std::vector<uint8_t> text = ReadFixture("fixture.json");
  ASSERT_FALSE(text.empty());
  vitrel::SmartPtr<zrc::CMapLottieWrapper> wrapper = zrc::CMapLottieWrapper::Create();
  ASSERT_TRUE(wrapper->LoadFromJson(std::string(text.begin(), text.end())));
  LottieImpl* impl = wrapper->player();
  int64_t now = 1000;
  impl->animation()->setClock([&now] { return now; });
  LottieState state = impl->getLottieState();
  state.repeatCount = 1;
  state.markers = {MarkerInfo{1, 0, "intro"}, MarkerInfo{1, 0, "outro"}};
  state.isMarkersChanged = true;
  ASSERT_EQ(impl->setLottieState(state), kLottieOk);
  LottieRenderParam params;
  std::vector<int32_t> frames;
  for (const int64_t at : {0, 1000, 1001, 2000, 2001}) {
    now = 1000 + at;
    impl->updateFrame(&params, -1, -1.0f);
    frames.push_back(impl->getCurrentFrame());
  }
  // intro 0..20, then outro 50..59, then nothing.
  EXPECT_EQ(frames, (std::vector<int32_t>{0, 20, 50, 59, -1}));
}

}  // namespace
}  // namespace lottie
}  // namespace orvo
