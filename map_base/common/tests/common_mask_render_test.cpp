// The mask node's quad drawn on a headless context (Mesa) over a stand-in
// map (red left half, blue right half), compared with a checked-in reference
// image: at most 0.5 percent of the pixels may differ by more than 4 in a
// channel. On a mismatch the diff image is written to the build directory
// (common_mask_diff.png). ENGINE_UPDATE_REFERENCE_IMAGES=1 rewrites the
// reference.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "map_base/common/common_constants.h"
#include "map_base/common/common_layers.h"
#include "map_base/common/common_layout_nodes.h"
#include "platform/egl_headless.h"
#include "platform/tests/reference_image.h"
#include "render/framework/framework.h"
#include "render/framework/layout_parameter.h"
#include "render/framework/render_queue.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/shading/builtin_technique_library.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_geometry.h"
#include "render/system/render_manager.h"
#include "techniques/materials/material_renderer.h"
#include "techniques/renderer_technique_library.h"

namespace {

using vitrel::MakeSmart;
using vitrel::SmartPtr;

constexpr int32_t kSize = 64;
constexpr int kChannelTolerance = 4;
constexpr double kMaxDifferingShare = 0.005;

// The left half of clip space as a strip, and the whole of it.
const float kLeftHalf[12] = {-1, -1, 0, 0, -1, 0, -1, 1, 0, 0, 1, 0};
const float kWhole[12] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};

class MaskRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(vitrel::gl_test::OpenGles3RenderSystem(&egl_, kSize, &rs_));
    ASSERT_TRUE(vitrel::InstallTechniqueLibrary(rs_->GetRenderManager(), new vitrel::BuiltinTechniqueLibrary()));
    ASSERT_TRUE(vitrel::InstallTechniqueLibrary(rs_->GetRenderManager(), vitrel::CreateRendererTechniqueLibrary()));
    target_ = vitrel::gl_test::CreateSquareTarget(rs_.Get(), kSize);
    ASSERT_TRUE(target_);
    framework_.SetRenderSystem(rs_.Get());
    draw_.render_system = rs_.Get();
  }
  void TearDown() override {
    target_.Reset();
    rs_->Destroy();
    rs_.Reset();
  }

  // An opaque colour over `xyz` (a strip of four vertices): the stand-in map.
  SmartPtr<vitrel::MaterialRenderer> Ground(const float xyz[12], const float colour[4]) {
    SmartPtr<vitrel::MaterialRenderer> r = MakeSmart<vitrel::MaterialRenderer>(nullptr);
    EXPECT_TRUE(r->Initialize(rs_.Get()));
    vitrel::RenderGeometry* g = r->GetRenderCommand()->GetOrCreateRenderGeometry();
    vitrel::VertexBuffer* vb = vitrel::CreateVertexBufferResource(rs_.Get(), xyz, 12 * sizeof(float),
                                                                  vitrel::kBufferResidencyClientCopy, 10);
    vitrel::VertexBuffer* buffers[1] = {vb};
    const uint32_t strides[1] = {12};
    g->SetVertexStreamsSimple(buffers, strides, nullptr, 1);
    if (vb != nullptr) vb->Release();
    g->SetArrayRange(vitrel::kPrimitiveTriangleStrip, 0, 2, 0);
    memcpy(r->GetColorParam()->color, colour, 4 * sizeof(float));
    return r;
  }

  // Draws the renderers in order into the cleared target; the image from the
  // top row.
  std::vector<uint8_t> Draw(const std::vector<vitrel::Renderer*>& renderers) {
    EXPECT_TRUE(rs_->PushRenderTarget(target_.Get()));
    vitrel::Viewport vp;
    vp.width = kSize;
    vp.height = kSize;
    rs_->SetViewport(vp);
    rs_->Clear(vitrel::kClearColor, vitrel::Vector4f{1.0f, 1.0f, 1.0f, 1.0f}, 0, 1.0f);
    for (vitrel::Renderer* r : renderers) r->Render(&draw_);
    rs_->PopRenderTarget(target_.Get());
    vitrel::ReadPixelResult result;
    EXPECT_TRUE(target_->ReadPixels(result, 0, 0, kSize, kSize, 0, vitrel::kPixelFormatRGBA8));
    std::vector<uint8_t> image(static_cast<size_t>(kSize) * kSize * 4);
    if (!result.ok) return image;
    for (int32_t y = 0; y < kSize; ++y) {
      memcpy(image.data() + static_cast<size_t>(kSize - 1 - y) * kSize * 4,
             result.pixels.data() + static_cast<size_t>(y) * result.stride, static_cast<size_t>(kSize) * 4);
    }
    return image;
  }
  static std::vector<int> Pixel(const std::vector<uint8_t>& image, int32_t x, int32_t y) {
    const size_t at = (static_cast<size_t>(y) * kSize + x) * 4;
    return {image[at], image[at + 1], image[at + 2], image[at + 3]};
  }
  static void ExpectNear(const std::vector<int>& pixel, const std::vector<int>& expected) {
    for (size_t c = 0; c < 3; ++c) EXPECT_NEAR(pixel[c], expected[c], 2) << "channel " << c;
  }

  platform::HeadlessEgl egl_;
  SmartPtr<vitrel::OGLRenderSystem> rs_;
  SmartPtr<vitrel::RenderTarget> target_;
  vitrel::Framework framework_;
  vitrel::RenderDrawParameter draw_;
};

TEST_F(MaskRenderTest, MaskDimsTheWholeMap) {
  // The mask layer shows black at 0.3, as the default dynamic mask does.
  SmartPtr<maco::MaskLayer> layer = MakeSmart<maco::MaskLayer>(&framework_);
  SmartPtr<maco::MaskLayoutNode> node = MakeSmart<maco::MaskLayoutNode>();
  layer->SetLayoutNode(node.Get());
  maco::MaskInfo* info = layer->GetMaskInfo();
  info->rgba[3] = 0.3f;
  info->show = 1;
  layer->SubmitLayout(nullptr);

  vitrel::LayoutParameter lp(&framework_);
  vitrel::RendererQueue plain;
  vitrel::RendererQueue blended;
  lp.SetQueues(&plain, &blended);
  node->Layout(&lp);
  ASSERT_EQ(plain.Size() + blended.Size(), 1u);
  vitrel::Renderer* mask = plain.Empty() ? blended.GetAt(0) : plain.GetAt(0);
  EXPECT_EQ(mask->GetCommandToken().order, maco::kMaskCommandOrder);
  EXPECT_EQ(mask->GetCommandToken().key, maco::kMaskCommandKey);
  EXPECT_EQ(mask->GetCommandToken().flags, maco::kMaskCommandFlags);

  const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
  SmartPtr<vitrel::MaterialRenderer> left = Ground(kLeftHalf, red);
  const std::vector<uint8_t> image = Draw({left.Get(), mask});
  // 70 percent of the map shows through: red on the left, white on the right.
  ExpectNear(Pixel(image, kSize / 4, kSize / 2), {179, 0, 0});
  ExpectNear(Pixel(image, 3 * kSize / 4, kSize / 2), {179, 179, 179});

  bool matches = false;
  const platform::testing::ImageComparison c = platform::testing::CompareWithReference(
      image, kSize, kSize, std::string(COMMON_TEST_DATA_DIR) + "/common_mask.png", kChannelTolerance,
      kMaxDifferingShare, std::string(COMMON_TEST_OUTPUT_DIR) + "/common_mask_diff.png", &matches);
  EXPECT_TRUE(c.reference_read);
  EXPECT_TRUE(matches) << c.differing << " of " << c.total << " pixels differ; diff image: " << c.diff_path;

  // Hidden, the node makes no renderer.
  info->show = 0;
  layer->SubmitLayout(nullptr);
  plain.Clear();
  blended.Clear();
  node->Layout(&lp);
  EXPECT_EQ(plain.Size() + blended.Size(), 0u);
}

}  // namespace
