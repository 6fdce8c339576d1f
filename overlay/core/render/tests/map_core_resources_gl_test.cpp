// The map-core resources of a view on a headless OpenGL ES 3 context: a
// texture nobody registered is loaded from its resource file on the first
// request and created once; an image registered first wins and its file is
// never read; a file that is missing or does not decode is asked for once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "devkit/egl/png_writer.h"
#include "overlay/core/render/map_core_resources.h"
#include "overlay/core/tests/null_gpu_texture.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/resources/texture_resource.h"
#include "render/system/texture.h"

namespace maco {
namespace {

constexpr int32_t kKind = 66;

class MapCoreResourcesGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(framework_.Init());
    ASSERT_TRUE(vitrel::gl_test::OpenGles3RenderSystem(&egl_, 16, &rs_));
    framework_.SetRenderSystem(rs_.Get());
    std::vector<uint8_t> rgba(4 * 4 * 4, 200);
    ASSERT_TRUE(devkit::EncodePngRgba(rgba.data(), 4, 4, 16, devkit::PngRowOrder::kTopDown, &png_));
    resources_ = vitrel::MakeSmart<MapCoreResourceComponent>();
    resources_->setResourceFiles(&framework_, [this](const std::string& name, std::vector<uint8_t>* bytes) {
      asked_.push_back(name);
      if (name == MapCoreResourceComponent::ResourceFileName(kKind, 13000)) {
        bytes->assign(png_.begin(), png_.end());
        return true;
      }
      if (name == MapCoreResourceComponent::ResourceFileName(kKind, 13001)) {
        *bytes = {'n', 'o', 't', ' ', 'p', 'n', 'g'};
        return true;
      }
      return false;
    });
  }
  void TearDown() override {
    resources_.Reset();
    framework_.SetRenderSystem(nullptr);
    if (rs_) {
      rs_->Destroy();
      rs_.Reset();
    }
  }

  devkit::HeadlessEgl egl_;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs_;
  vitrel::Framework framework_;
  std::string png_;
  vitrel::SmartPtr<MapCoreResourceComponent> resources_;
  std::vector<std::string> asked_;
};

TEST_F(MapCoreResourcesGlTest, AResourceFileIsLoadedOnTheFirstRequestAndCreatedOnce) {
  EXPECT_EQ("mapcore/66_13000.png", MapCoreResourceComponent::ResourceFileName(kKind, 13000));
  vitrel::SmartPtr<vitrel::Texture> first = resources_->getResource(kKind, 13000);
  ASSERT_TRUE(first);
  ASSERT_TRUE(framework_.GetResourceQueue() != nullptr);
  framework_.GetResourceQueue()->Flush();
  ASSERT_TRUE(framework_.GetResourceQueue()->Process(1000));
  EXPECT_EQ(4, first->GetDesc().width);
  EXPECT_EQ(first.Get(), resources_->getResource(kKind, 13000).Get());
  EXPECT_EQ(std::vector<std::string>{"mapcore/66_13000.png"}, asked_);

  // Damaged and missing files: null, and not asked for again.
  EXPECT_FALSE(resources_->getResource(kKind, 13001));
  EXPECT_FALSE(resources_->getResource(kKind, 13002));
  EXPECT_FALSE(resources_->getResource(kKind, 13001));
  EXPECT_FALSE(resources_->getResource(kKind, 13002));
  EXPECT_EQ(3u, asked_.size());
}

TEST_F(MapCoreResourcesGlTest, AnImageRegisteredFirstWinsAndItsFileIsNotRead) {
  auto host = vitrel::MakeSmart<veld::gpu_test::NullGpuTexture>();
  resources_->setResource(kKind, 13000, host.Get());
  EXPECT_EQ(host.Get(), resources_->getResource(kKind, 13000).Get());
  EXPECT_TRUE(asked_.empty());
  // Without a framework nothing is loaded.
  resources_->setResourceFiles(nullptr, nullptr);
  EXPECT_FALSE(resources_->getResource(kKind, 13002));
  EXPECT_TRUE(asked_.empty());
}

}  // namespace
}  // namespace maco
