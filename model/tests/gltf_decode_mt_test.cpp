// The glTF parser's decode threads: parses on several threads at once, each
// with its own decode threads, give every image its pixels.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "model/gltf_parser.h"
#include "model/gltf_resource.h"
#include "model/tests/model_test_blocks.h"
#include "qtk/codec/tests/codec_fixtures.h"
#include "render/framework/scenes/parser_parameter.h"

namespace {

// Builds a glTF asset in memory with five embedded PNG images of different widths and parses it on
// three threads at once. Primitive i uses material i, which uses texture i, which uses image i, so
// no image is left unreferenced. The threads share the asset text, which none of them writes; each
// has its own parser, resource and result slot. The checks run on the test's thread after the
// join.
std::string FiveImageAsset() {
  model_test::GltfAsset asset;
  const std::vector<float> positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  const int position = asset.Accessor(asset.View(model_test::BytesOf(positions)), model_test::kGltfFloat, 3, "VEC3");
  std::string primitives;
  std::string materials;
  std::string textures;
  std::string images;
  for (int i = 0; i < 5; ++i) {
    const std::string comma = i == 0 ? "" : ",";
    primitives += comma + "{\"attributes\":{\"POSITION\":" + std::to_string(position) +
                  "},\"material\":" + std::to_string(i) + "}";
    materials += comma + "{\"pbrMetallicRoughness\":{\"baseColorTexture\":{\"index\":" + std::to_string(i) + "}}}";
    textures += comma + "{\"source\":" + std::to_string(i) + "}";
    // Image i is 4 + i pixels wide and 4 high, so the widths 4 to 8 show when a result lands under
    // the wrong index.
    images += comma + "{\"uri\":\"data:image/png;base64," +
              model_test::Base64(codec_test::EncodeRgbGradient(static_cast<uint32_t>(4 + i), 4)) + "\"}";
  }
  asset.meshes = "[{\"primitives\":[" + primitives + "]}]";
  asset.extra = ",\"materials\":[" + materials + "],\"textures\":[" + textures + "],\"images\":[" + images + "]";
  return asset.Json();
}

TEST(GltfDecodeThreadsTest, ConcurrentParsesDecodeEveryImage) {
  const std::string asset = FiveImageAsset();
  constexpr int kParses = 3;
  std::vector<vitrel::SmartPtr<md::GLTFResource>> resources;
  for (int i = 0; i < kParses; ++i) resources.push_back(vitrel::MakeSmart<md::GLTFResource>());
  std::vector<std::thread> parses;
  // Ints, because a vector of bool packs its elements into shared words and writes to different
  // indices from several threads would race.
  std::vector<int> results(kParses, 0);
  for (int i = 0; i < kParses; ++i) {
    // The loop variable changes while the threads run, so i is captured by value; everything
    // captured by reference outlives the join.
    parses.emplace_back([&, i] {
      auto parser = vitrel::MakeSmart<md::GLTFParser>(2 + i);
      vitrel::ParserParameter param;
      param.resource = resources[static_cast<size_t>(i)].Get();
      param.bytes = reinterpret_cast<const uint8_t*>(asset.data());
      param.byte_count = static_cast<int32_t>(asset.size());
      results[static_cast<size_t>(i)] = parser->Parse(&param) != nullptr ? 1 : 0;
    });
  }
  for (std::thread& parse : parses) parse.join();
  for (int i = 0; i < kParses; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(1, results[static_cast<size_t>(i)]);
    const std::vector<md::GLTFImage>& images = resources[static_cast<size_t>(i)]->GetImages();
    ASSERT_EQ(5u, images.size());
    for (size_t k = 0; k < images.size(); ++k) {
      EXPECT_EQ(static_cast<int32_t>(4 + k), images[k].width);
      // Four bytes per pixel: image 2 is 6 by 4 and must hold 96 bytes.
      EXPECT_EQ(static_cast<size_t>(images[k].width * images[k].height * 4), images[k].pixels.size());
      EXPECT_GE(images[k].decode_thread, 0);
    }
  }
}

}  // namespace
