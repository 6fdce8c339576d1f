// The shapes fixture's layers beside librlottie's frames of the same
// layers at the same size: at most 3 % of the pixels may differ by more
// than 24 in a channel. The documents are compared without what is known to
// differ: repeaters (inert here), dashes, merge paths and masks (read, not
// applied), which the fixture's copy leaves out.
#include <gtest/gtest.h>
#include <rlottie_capi.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "lottie/tests/lottie_frame_support.h"

namespace orvo {
namespace lottie {
namespace {

constexpr int kOracleTolerance = 24;
constexpr double kOracleShare = 0.03;

// Drops the items of the known differences from every shape list.
void DropKnownDifferences(cJSON* items) {
  if (!cJSON_IsArray(items)) return;
  for (int i = cJSON_GetArraySize(items) - 1; i >= 0; --i) {
    cJSON* item = cJSON_GetArrayItem(items, i);
    const cJSON* ty = cJSON_GetObjectItemCaseSensitive(item, "ty");
    const std::string kind = cJSON_IsString(ty) ? ty->valuestring : "";
    if (kind == "rp" || kind == "mm") {
      cJSON_DeleteItemFromArray(items, i);
      continue;
    }
    cJSON_DeleteItemFromObjectCaseSensitive(item, "d");
    DropKnownDifferences(cJSON_GetObjectItemCaseSensitive(item, "it"));
  }
}

std::string ComparableDocument(const std::string& text) {
  cJSON* root = cJSON_Parse(text.c_str());
  if (root == nullptr) return std::string();
  cJSON* layer = nullptr;
  cJSON_ArrayForEach(layer, cJSON_GetObjectItemCaseSensitive(root, "layers")) {
    cJSON_DeleteItemFromObjectCaseSensitive(layer, "masksProperties");
    DropKnownDifferences(cJSON_GetObjectItemCaseSensitive(layer, "shapes"));
  }
  char* printed = cJSON_PrintUnformatted(root);
  std::string out = printed != nullptr ? printed : "";
  free(printed);
  cJSON_Delete(root);
  return out;
}

// librlottie's frame as RGBA bytes (premultiplied, top row first).
std::vector<uint8_t> OracleFrame(Lottie_Animation* animation, int32_t frame) {
  std::vector<uint32_t> argb(static_cast<size_t>(kFrameTestSize) * kFrameTestSize, 0);
  lottie_animation_render(animation, static_cast<size_t>(frame), argb.data(), kFrameTestSize, kFrameTestSize,
                          kFrameTestSize * 4);
  std::vector<uint8_t> rgba(argb.size() * 4);
  for (size_t i = 0; i < argb.size(); ++i) {
    rgba[4 * i] = static_cast<uint8_t>(argb[i] >> 16);
    rgba[4 * i + 1] = static_cast<uint8_t>(argb[i] >> 8);
    rgba[4 * i + 2] = static_cast<uint8_t>(argb[i]);
    rgba[4 * i + 3] = static_cast<uint8_t>(argb[i] >> 24);
  }
  return rgba;
}

// The share of pixels of `ours` and `theirs` that differ by more than the
// tolerance in a channel.
double DifferingShare(const std::vector<uint8_t>& ours, const std::vector<uint8_t>& theirs) {
  size_t differing = 0;
  for (size_t i = 0; i + 3 < ours.size() && i + 3 < theirs.size(); i += 4) {
    for (size_t c = 0; c < 4; ++c) {
      if (abs(static_cast<int>(ours[i + c]) - static_cast<int>(theirs[i + c])) > kOracleTolerance) {
        ++differing;
        break;
      }
    }
  }
  return ours.empty() ? 1.0 : static_cast<double>(differing) / static_cast<double>(ours.size() / 4);
}

// The document with its layer `index` alone.
std::string OneLayer(const std::string& text, int index) {
  cJSON* root = cJSON_Parse(text.c_str());
  cJSON* layers = cJSON_GetObjectItemCaseSensitive(root, "layers");
  for (int i = cJSON_GetArraySize(layers) - 1; i >= 0; --i) {
    if (i != index) cJSON_DeleteItemFromArray(layers, i);
  }
  char* printed = cJSON_PrintUnformatted(root);
  std::string out = printed != nullptr ? printed : "";
  free(printed);
  cJSON_Delete(root);
  return out;
}

TEST(LottieReferenceGlTest, ShapeLayersAgreeWithTheReferenceRenderer) {
  // Layers held to the reference renderer: the rounded rectangle with its
  // stroke, the trimmed lines, the frame with a hole. The gradient layers
  // (the ellipses; the star and polygon) are measured and reported: the
  // ramps here blend in linear light, and they differ by 5 to 8 %.
  struct Layer {
    int index;
    bool held;
  };
  const Layer layers[] = {{0, true}, {1, false}, {2, false}, {3, true}, {4, true}};
  FrameContext context;
  ASSERT_TRUE(context.Open(3, vitrel::kRenderSystemGLES3));
  const std::string document = ComparableDocument(LottieTestFile("shapes.json"));
  ASSERT_FALSE(document.empty());
  for (const Layer& layer : layers) {
    const std::string one = OneLayer(document, layer.index);
    std::unique_ptr<LottieAnimationImpl> player = LoadPlayer(one);
    ASSERT_NE(player, nullptr);
    const std::string key = "layer" + std::to_string(layer.index);
    Lottie_Animation* oracle = lottie_animation_from_data(one.c_str(), key.c_str(), "");
    ASSERT_NE(oracle, nullptr);
    for (int32_t frame : {0, 15, 30, 59}) {
      DrawFrame(&context, player.get(), frame);
      const std::vector<uint8_t> ours = context.Pixels();
      const std::vector<uint8_t> theirs = OracleFrame(oracle, frame);
      const double share = DifferingShare(ours, theirs);
      const std::string what = key + " frame " + std::to_string(frame);
      ::testing::Test::RecordProperty(what, std::to_string(share));
      if (!layer.held) continue;
      EXPECT_LE(share, kOracleShare) << what;
      if (share > kOracleShare) {
        devkit::WritePngRgba((::testing::TempDir() + "oracle_" + key + ".png").c_str(), theirs.data(), kFrameTestSize,
                             kFrameTestSize, kFrameTestSize * 4, devkit::PngRowOrder::kTopDown);
      }
    }
    lottie_animation_destroy(oracle);
  }
  context.Close();
}

}  // namespace
}  // namespace lottie
}  // namespace orvo
