// The common layers' nodes drawn on a headless context (Mesa) and compared
// with a checked-in reference image (tests/data/common_mask.png): the back
// node's textured quad (a two-colour checker repeating eight times over one
// tile, its top-left corner in view) under a stand-in map (red over the
// left half), and the mask node dimming everything. At most 0.5 percent of
// the pixels may differ by more than 4 in a channel. On a mismatch the diff
// image (mismatching pixels red over a dimmed copy of the frame) is written
// to the build directory as common_mask_diff.png.
//
// Regenerating the reference after a deliberate change of the picture: run
// this test once with ENGINE_UPDATE_REFERENCE_IMAGES=1 in the environment,
//   ENGINE_UPDATE_REFERENCE_IMAGES=1 build-asan/tests/map_base_common_tests
//       --gtest_filter='MaskRenderTest.*'
// which rewrites the PNG in the source tree instead of comparing; look at the
// new image before committing it. The pixel checks below hold either way.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "devkit/egl/tests/reference_image.h"
#include "map_base/common/common_constants.h"
#include "map_base/common/common_layers.h"
#include "map_base/common/common_layout_nodes.h"
#include "map_base/core/camera/map_core_camera.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/param/view_services.h"
#include "qtk/codec/pixel_format.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"
#include "render/framework/render_view.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/pipeline/render_targets.h"
#include "render/shading/builtin_technique_library.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_geometry.h"
#include "render/system/render_manager.h"
#include "render/system/texture.h"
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

// The back: one level-12 tile (2^16 world units), seen straight down through
// a square 90-degree view from 2^14 units, so the view is 2^15 units (64
// pixels) wide and the tile 128 pixels; the target sits 16 pixels right of
// and below the tile's top-left corner, which thus shows at pixel (16, 16).
constexpr int32_t kTileLevel = 12;
constexpr int32_t kTileX = 3000;
constexpr int32_t kTileY = 1500;
constexpr double kTileUnits = 65536.0;
constexpr double kUnitsPerPixel = 512.0;
constexpr double kCameraDistance = 16384.0;
constexpr int32_t kTileCornerPixel = 16;
// Eight repeats of a 2 x 2 texture over 128 pixels: texels of 8 pixels.
constexpr int32_t kTexelPixels = 8;
// The checker's two colours (texels (0, 0) and (1, 1) are the first).
constexpr uint8_t kCheckerA[4] = {40, 120, 220, 255};
constexpr uint8_t kCheckerB[4] = {250, 210, 60, 255};
// Nearest filtering, repeating in both directions.
constexpr uint32_t kFilterNearest = 8;
constexpr uint32_t kWrapRepeat = 1;

// Hands out the back texture as texture 1, with its data.
class OneTexture : public maco::TextureManagerComponent {
 public:
  vitrel::SmartPtr<vitrel::RefCounted> RequestTexture(int32_t kind, const maco::TextureRequest&) override {
    return kind == maco::kBackTextureFirst ? texture : nullptr;
  }
  bool HasSourceData(const vitrel::RefCounted* t) override { return t != nullptr && t == texture.Get(); }

  vitrel::SmartPtr<vitrel::RefCounted> texture;
};

class MaskRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(vitrel::gl_test::OpenGles3RenderSystem(&egl_, kSize, &rs_));
    ASSERT_TRUE(vitrel::InstallTechniqueLibrary(rs_->GetRenderManager(), new vitrel::BuiltinTechniqueLibrary()));
    ASSERT_TRUE(vitrel::InstallTechniqueLibrary(rs_->GetRenderManager(), vitrel::CreateRendererTechniqueLibrary()));
    target_ = vitrel::gl_test::CreateSquareTarget(rs_.Get(), kSize);
    ASSERT_TRUE(target_);
    framework_.SetRenderSystem(rs_.Get());
    ASSERT_TRUE(framework_.Init());
    framework_.GetStateMachine()->SetupEntries();
    draw_.render_system = rs_.Get();
  }
  void TearDown() override {
    vitrel::ServiceTable(&framework_).Remove(maco::kTextureManagerComponentKey);
    framework_.Uninit();
    textures_.Reset();
    camera_.Reset();
    target_.Reset();
    rs_->Destroy();
    rs_.Reset();
  }

  // An opaque colour over `xyz` (a strip of four vertices): the stand-in map.
  SmartPtr<vitrel::MaterialRenderer> Ground(const float xyz[12], const float colour[4]) {
    SmartPtr<vitrel::MaterialRenderer> r = MakeSmart<vitrel::MaterialRenderer>(nullptr);
    EXPECT_TRUE(r->Initialize(rs_.Get()));
    vitrel::RenderGeometry* g = r->GetRenderCommand()->GetOrCreateRenderGeometry();
    vitrel::VertexBuffer* vb =
        vitrel::CreateVertexBufferResource(rs_.Get(), xyz, 12 * sizeof(float), vitrel::kBufferResidencyClientCopy, 10);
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

  // The checker as a render texture (the kind the back's draw binds).
  SmartPtr<vitrel::RenderTexture> CheckerTexture() {
    vitrel::Texture* texture = rs_->CreateTexture();
    EXPECT_NE(texture, nullptr);
    if (texture == nullptr) return SmartPtr<vitrel::RenderTexture>();
    uint8_t texels[2 * 2 * 4];
    const uint8_t* order[4] = {kCheckerA, kCheckerB, kCheckerB, kCheckerA};
    for (int i = 0; i < 4; ++i) memcpy(texels + i * 4, order[i], 4);
    EXPECT_EQ(texture->Create(vitrel::TextureDesc(2, 2, vitrel::kFormatCodeRGBA8), texels), 0);
    vitrel::SamplerDesc sampler;
    sampler.filter = kFilterNearest;
    sampler.wrap_s = kWrapRepeat;
    sampler.wrap_t = kWrapRepeat;
    texture->SetSamplerState(rs_->GetRenderManager()->GetSamplerState(sampler));
    SmartPtr<vitrel::RenderTexture> result = MakeSmart<vitrel::RenderTexture>(
        false, vitrel::kFormatCodeRGBA8, 2, 2, sampler, false, vitrel::kRenderTextureUsageColor, texture);
    texture->Release();
    return result;
  }

  // The framework as the back node reads it: back drawn, texture 1 from the
  // texture manager, the camera above the tile's corner.
  void SetUpBack() {
    ASSERT_TRUE(framework_.GetStateMachine()->SetBool(maco::kBoolStateBackEnabled, true));
    textures_ = MakeSmart<OneTexture>();
    textures_->texture = CheckerTexture();
    ASSERT_TRUE(vitrel::ServiceTable(&framework_).Add(maco::kTextureManagerComponentKey, textures_.Get()));
    camera_ = MakeSmart<maco::MapCoreCamera>();
    const double offset = (kSize / 2 - kTileCornerPixel) * kUnitsPerPixel;
    camera_->SetTargetPoint(vitrel::Vector3d(kTileX * kTileUnits + offset, kTileY * kTileUnits + offset, 0.0));
    camera_->SetOrbit(0.0f, 0.0f, 0.0f, static_cast<float>(kCameraDistance));
    camera_->ApplyPoseToView();
    camera_->SetPerspective(static_cast<float>(M_PI / 2), 1.0f, 10.0f, 1e7f);
    camera_->SetViewport(vitrel::CameraViewport{0, 0, kSize, kSize, 0.0f, 1.0f});
    framework_.GetRenderView()->SetCamera(camera_.Get(), nullptr);
    keys_.assign(1, maco::MakeGridKey(kTileLevel, kTileX, kTileY));
  }

  // The colour the back shows at pixel (x, y) of the tile's part of the view.
  static const uint8_t* CheckerAt(int32_t x, int32_t y) {
    const int32_t cell = (x - kTileCornerPixel) / kTexelPixels + (y - kTileCornerPixel) / kTexelPixels;
    return cell % 2 == 0 ? kCheckerA : kCheckerB;
  }
  static std::vector<int> Dimmed(const uint8_t* rgb, float keep) {
    std::vector<int> out;
    for (int c = 0; c < 3; ++c) out.push_back(static_cast<int>(rgb[c] * keep + 0.5f));
    return out;
  }

  devkit::HeadlessEgl egl_;
  SmartPtr<vitrel::OGLRenderSystem> rs_;
  SmartPtr<vitrel::RenderTarget> target_;
  vitrel::Framework framework_;
  vitrel::RenderDrawParameter draw_;
  SmartPtr<OneTexture> textures_;
  SmartPtr<maco::MapCoreCamera> camera_;
  maco::KeyGroup keys_;
};

TEST_F(MaskRenderTest, BackTextureUnderTheMapAndTheMaskOverAll) {
  SetUpBack();
  SmartPtr<maco::BackLayoutNode> back = MakeSmart<maco::BackLayoutNode>(&framework_);
  maco::BackKeyRecord record;
  record.keys = &keys_;
  back->SetKeyRecord(record);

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
  back->Layout(&lp);
  ASSERT_EQ(plain.Size(), 1u);
  ASSERT_EQ(blended.Size(), 0u);
  // The queue holds the only reference; keep one across its clearing.
  SmartPtr<vitrel::Renderer> quad(plain.GetAt(0));
  EXPECT_EQ(quad->GetCommandToken().order, maco::kBackCommandOrder);
  EXPECT_EQ(quad->GetFlagWord() & maco::kBackRenderFlagMask, maco::kBackRenderFlagTextured);
  plain.Clear();

  node->Layout(&lp);
  ASSERT_EQ(plain.Size() + blended.Size(), 1u);
  vitrel::Renderer* mask = plain.Empty() ? blended.GetAt(0) : plain.GetAt(0);
  EXPECT_EQ(mask->GetCommandToken().order, maco::kMaskCommandOrder);
  EXPECT_EQ(mask->GetCommandToken().key, maco::kMaskCommandKey);
  EXPECT_EQ(mask->GetCommandToken().flags, maco::kMaskCommandFlags);

  const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
  SmartPtr<vitrel::MaterialRenderer> left = Ground(kLeftHalf, red);
  const std::vector<uint8_t> image = Draw({quad.Get(), left.Get(), mask});
  // 70 percent of the frame shows through the mask: the map on the left;
  // on the right the cleared frame above the tile's top edge and the back's
  // checker below it.
  const float keep = 0.7f;
  const uint8_t white[3] = {255, 255, 255};
  ExpectNear(Pixel(image, kSize / 4, kSize / 2), {179, 0, 0});
  ExpectNear(Pixel(image, kSize / 4, kSize / 8), {179, 0, 0});
  ExpectNear(Pixel(image, 3 * kSize / 4, kTileCornerPixel / 2), Dimmed(white, keep));
  for (int32_t y : {20, 28, 44, 60}) {
    for (int32_t x : {36, 44, 52, 60}) {
      SCOPED_TRACE(::testing::Message() << "pixel " << x << "," << y);
      ExpectNear(Pixel(image, x, y), Dimmed(CheckerAt(x, y), keep));
    }
  }

  bool matches = false;
  const devkit::testing::ImageComparison c = devkit::testing::CompareWithReference(
      image, kSize, kSize, std::string(COMMON_TEST_DATA_DIR) + "/common_mask.png", kChannelTolerance,
      kMaxDifferingShare, std::string(COMMON_TEST_OUTPUT_DIR) + "/common_mask_diff.png", &matches);
  EXPECT_TRUE(c.reference_read);
  EXPECT_TRUE(matches) << c.differing << " of " << c.total << " pixels differ; diff image: " << c.diff_path;

  // Hidden, the mask node makes no renderer.
  info->show = 0;
  layer->SubmitLayout(nullptr);
  plain.Clear();
  blended.Clear();
  node->Layout(&lp);
  EXPECT_EQ(plain.Size() + blended.Size(), 0u);
}

TEST_F(MaskRenderTest, BackQueuesNothingWithoutADrawableTexture) {
  SetUpBack();
  SmartPtr<maco::BackLayoutNode> back = MakeSmart<maco::BackLayoutNode>(&framework_);
  maco::BackKeyRecord record;
  record.keys = &keys_;
  back->SetKeyRecord(record);
  vitrel::LayoutParameter lp(&framework_);
  vitrel::RendererQueue plain;
  vitrel::RendererQueue blended;
  lp.SetQueues(&plain, &blended);

  // A handle the draw cannot bind, then the back switched off, then no keys.
  textures_->texture = MakeSmart<vitrel::RefCounted>();
  back->Layout(&lp);
  EXPECT_EQ(plain.Size() + blended.Size(), 0u);
  textures_->texture = CheckerTexture();
  ASSERT_TRUE(framework_.GetStateMachine()->SetBool(maco::kBoolStateBackEnabled, false));
  back->Layout(&lp);
  EXPECT_EQ(plain.Size() + blended.Size(), 0u);
  ASSERT_TRUE(framework_.GetStateMachine()->SetBool(maco::kBoolStateBackEnabled, true));
  keys_.clear();
  back->Layout(&lp);
  EXPECT_EQ(plain.Size() + blended.Size(), 0u);

  // With all of them it queues the quad, which draws with the camera's
  // view-projection matrix.
  keys_.assign(1, maco::MakeGridKey(kTileLevel, kTileX, kTileY));
  back->Layout(&lp);
  ASSERT_EQ(plain.Size(), 1u);
  auto* quad = dynamic_cast<maco::BackQuadRenderObj*>(plain.GetAt(0));
  ASSERT_NE(quad, nullptr);
  EXPECT_EQ(quad, back->GetRenderer());
  const maco::BackQuadFrame& frame = quad->TakeFrame();
  EXPECT_EQ(frame.texture.Get(), textures_->texture.Get());
  EXPECT_EQ(memcmp(frame.matrix, camera_->GetViewProjMatrix().m, sizeof frame.matrix), 0);
}

TEST_F(MaskRenderTest, BackMakesOneRendererAndDrawsEachFrameWithItsOwnQuad) {
  SetUpBack();
  SmartPtr<maco::BackLayoutNode> back = MakeSmart<maco::BackLayoutNode>(&framework_);
  maco::BackKeyRecord record;
  record.keys = &keys_;
  back->SetKeyRecord(record);
  vitrel::LayoutParameter lp(&framework_);
  vitrel::RendererQueue plain;
  vitrel::RendererQueue blended;
  lp.SetQueues(&plain, &blended);

  // Every renderer the frames queue is held here, so that no address comes
  // back for a new one.
  std::vector<SmartPtr<vitrel::Renderer>> made;
  const uint8_t white[3] = {255, 255, 255};
  for (int32_t frame = 0; frame < 5; ++frame) {
    SCOPED_TRACE(::testing::Message() << "frame " << frame);
    // The tile's top-left corner moves 4 pixels right and down per frame.
    const int32_t corner = kTileCornerPixel + 4 * frame;
    const double offset = (kSize / 2 - corner) * kUnitsPerPixel;
    camera_->SetTargetPoint(vitrel::Vector3d(kTileX * kTileUnits + offset, kTileY * kTileUnits + offset, 0.0));
    camera_->ApplyPoseToView();
    plain.Clear();
    back->Layout(&lp);
    ASSERT_EQ(plain.Size(), 1u);
    SmartPtr<vitrel::Renderer> renderer(plain.GetAt(0));
    bool known = false;
    for (const SmartPtr<vitrel::Renderer>& r : made) known = known || r.Get() == renderer.Get();
    if (!known) made.push_back(renderer);
    // Drawn, it shows this frame's quad: the checker right of and below the
    // corner, the cleared frame left of and above it.
    const std::vector<uint8_t> image = Draw({renderer.Get()});
    ExpectNear(Pixel(image, corner + 3, corner + 3), Dimmed(kCheckerA, 1.0f));
    ExpectNear(Pixel(image, corner - 3, corner + 3), Dimmed(white, 1.0f));
    ExpectNear(Pixel(image, corner + 3, corner - 3), Dimmed(white, 1.0f));
  }
  plain.Clear();
  EXPECT_EQ(made.size(), 1u);
}

}  // namespace
