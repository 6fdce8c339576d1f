// What the guidance frame tests share: a headless OpenGL ES 3 context
// (Mesa) of one square size with the renderer technique library, a view
// environment (state tables with the exposure gain, the map-core resource
// component the arrows keep their built-in textures in), a render pass of
// queued renderers through a real pipeline read back top row first, the
// screen postures (flat, or pitched with a perspective), textures, and the
// comparison with a checked-in reference image that writes a diff image on
// failure.
#pragma once

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "devkit/egl/tests/reference_image.h"
#include "map_modules/business/overlay_texture_types.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/core/render/map_core_resources.h"
#include "overlay/core/render/map_overlay_texture.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "overlay/point/tests/point_item_test_support.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/framework/render_queue.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/math/camera.h"
#include "render/pipeline/render_pipeline.h"
#include "render/system/render_manager.h"
#include "render/system/texture.h"
#include "render/system/texture_desc.h"
#include "techniques/renderer_technique_library.h"

namespace veld {
namespace frame_test {

// Reference images: a pixel differs when a channel is off by more than 8;
// at most 1 % of the pixels may differ.
inline constexpr int kReferenceChannelTolerance = 8;
inline constexpr double kReferenceMaxDifferingShare = 0.01;

// One world unit a pixel. Flat: the point item tests' orthographic view.
// Pitched (pitch > 0): a perspective camera (45 degrees vertical field)
// looking at the centre from the distance at which `width` world units span
// the screen, tilted back by the pitch toward screen bottom (+y), so that
// what lies ahead (-y) recedes and heights (+z) rise on the screen.
class FramePosture : public point_test::FlatPosture {
 public:
  float getPixelUnit() const override { return 1.0f; }
  float getPitchAngle() const override { return pitch; }
  void getViewProjectionMatrix(float out[16]) override {
    if (pitch <= 0.0f) {
      FlatPosture::getViewProjectionMatrix(out);
      return;
    }
    const double theta = pitch * 3.14159265358979 / 180.0;
    const double f = 1.0 / tan(22.5 * 3.14159265358979 / 180.0);
    const double distance = f * width / 2.0;
    const double zNear = 1.0;
    const double zFar = 10.0 * distance;
    const double a = (zFar + zNear) / (zNear - zFar);
    const double b = 2.0 * zFar * zNear / (zNear - zFar);
    const double s = sin(theta);
    const double c = cos(theta);
    // Column-major rows: x_c = f x; y_c = f (-c y + s z);
    // z_c = a (s y + c z - d) + b; w_c = -(s y + c z - d).
    const double rows[4][4] = {
        {f, 0, 0, 0}, {0, -f * c, f * s, 0}, {0, a * s, a * c, -a * distance + b}, {0, -s, -c, distance}};
    for (int col = 0; col < 4; ++col) {
      for (int row = 0; row < 4; ++row) out[col * 4 + row] = static_cast<float>(rows[row][col]);
    }
  }
  float pitch = 0.0f;
};

class FrameView : public point_test::PointTestView {
 public:
  IMapViewPosture* getPosture() const override { return const_cast<FramePosture*>(&frame); }
  vitrel::Framework* GetMapEnv() const override { return framework; }
  vitrel::StateMachine* getStateMachine() override {
    return framework != nullptr ? framework->GetStateMachine() : nullptr;
  }
  float getScreenScale() const override { return 1.0f; }
  FramePosture frame;
  vitrel::Framework* framework = nullptr;
};

// An overlay texture that hands out a ready GL texture.
class ReadyTexture : public CMapOverlayTexture {
 public:
  explicit ReadyTexture(vitrel::SmartPtr<vitrel::Texture> texture)
      : CMapOverlayTexture(nullptr), m_texture(std::move(texture)) {}
  bool uploadTexture(IMapView*) override { return true; }
  vitrel::SmartPtr<vitrel::Texture> GetTexture() override { return m_texture; }

 private:
  vitrel::SmartPtr<vitrel::Texture> m_texture;
};

// The clear colour of the frames: transparent black.
inline constexpr float kClearTransparent[4] = {0.0f, 0.0f, 0.0f, 0.0f};

// Renders `queue` through a real pipeline of `framework` over a size x size
// target cleared to `clear` (RGBA), empties the queue and answers the pixels
// as read back (bottom row first).
inline std::vector<uint8_t> RenderBottomUp(vitrel::Framework& framework, vitrel::OGLRenderSystem* rs,
                                           devkit::HeadlessEgl& egl, int32_t size,
                                           vitrel::RefQueue<vitrel::Renderer>& queue,
                                           const float clear[4] = kClearTransparent) {
  auto* pipeline = new vitrel::RenderPipeline(&framework, false);
  pipeline->SetRenderSystem(rs);
  for (int c = 0; c < 4; ++c) pipeline->GetSettings().clear_color[c] = clear[c];
  pipeline->Build();
  auto* camera = new vitrel::Camera(0);
  vitrel::CameraViewport viewport;
  viewport.width = size;
  viewport.height = size;
  camera->SetViewport(viewport);
  camera->SetPerspective(0.785f, 1.0f, 1.0f, 100.0f);
  for (size_t i = 0; i < queue.Size(); ++i) pipeline->AddRenderer(queue.GetAt(i));
  pipeline->Layout(camera);
  pipeline->Prepare();
  pipeline->Render();
  std::vector<uint8_t> bottomUp = egl.ReadPixels();
  queue.Clear();
  pipeline->Release();
  camera->Release();
  return bottomUp;
}

// `bottomUp` (size x size RGBA, bottom row first) top row first; all zero
// when its size is not that of the square.
inline std::vector<uint8_t> TopRowFirst(const std::vector<uint8_t>& bottomUp, int32_t size) {
  std::vector<uint8_t> image(bottomUp.size());
  const size_t row = static_cast<size_t>(size) * 4;
  for (int32_t y = 0; y < size && bottomUp.size() == row * size; ++y) {
    memcpy(image.data() + static_cast<size_t>(y) * row, bottomUp.data() + static_cast<size_t>(size - 1 - y) * row, row);
  }
  return image;
}

// RenderBottomUp, top row first.
inline std::vector<uint8_t> RenderTopDown(vitrel::Framework& framework, vitrel::OGLRenderSystem* rs,
                                          devkit::HeadlessEgl& egl, int32_t size,
                                          vitrel::RefQueue<vitrel::Renderer>& queue,
                                          const float clear[4] = kClearTransparent) {
  return TopRowFirst(RenderBottomUp(framework, rs, egl, size, queue, clear), size);
}

// A w x h texture of `texels` (RGBA rows), nearest and clamped; null (with
// a test failure) when the render system cannot make it.
inline vitrel::SmartPtr<vitrel::Texture> NearestTexture(vitrel::OGLRenderSystem* rs, const void* texels, int32_t w,
                                                        int32_t h) {
  vitrel::SmartPtr<vitrel::Texture> t = vitrel::SmartPtr<vitrel::Texture>::Adopt(rs->CreateTexture());
  if (!t) {
    ADD_FAILURE() << "no texture";
    return t;
  }
  if (t->Create(vitrel::TextureDesc(w, h, vitrel::kFormatCodeRGBA8), texels) != 0) {
    ADD_FAILURE() << "texture " << w << " x " << h << " not created";
    return vitrel::SmartPtr<vitrel::Texture>();
  }
  vitrel::SamplerDesc sampler;
  sampler.filter = 8;
  sampler.wrap_s = sampler.wrap_t = 3;
  t->SetSamplerState(rs->GetRenderManager()->GetSamplerState(sampler));
  return t;
}

// The `side` x `side` RGBA picture `rgba` (top row first) as overlay
// texture `id` of `textures`: encoded as a PNG, anchored at its centre and
// handed over to the GPU of `rs` through a resource queue of `framework`.
// Fails the test (fatally) when a step does not succeed.
inline void AddPngTexture(vitrel::Framework* framework, vitrel::OGLRenderSystem* rs, point_test::TextureMap* textures,
                          int32_t id, const std::vector<uint8_t>& rgba, int32_t side) {
  std::string png;
  ASSERT_TRUE(devkit::EncodePngRgba(rgba.data(), static_cast<uint32_t>(side), static_cast<uint32_t>(side),
                                    static_cast<size_t>(side) * 4, devkit::PngRowOrder::kTopDown, &png));
  auto texture = vitrel::MakeSmart<CMapOverlayTexture>(rs);
  OverlayTextureParam param;
  param.resID = id;
  param.iconType = kOverlayIconPNG;
  param.dataBuffer = reinterpret_cast<const uint8_t*>(png.data());
  param.dataSize = static_cast<int32_t>(png.size());
  param.anchorType = kMapOverlayIconAnchorCenter;
  texture->setResID(id, false);
  ASSERT_TRUE(texture->setTextureParam(param, true));
  vitrel::ResourceQueue queue(framework, false);
  ASSERT_TRUE(texture->uploadTexture(&queue));
  queue.Flush();
  ASSERT_TRUE(queue.Process(1000));
  textures->textures[id] = texture;
}

// Compares `image` (RGBA, top row first) with tests/data/<name>.png
// (ENGINE_UPDATE_REFERENCE_IMAGES rewrites it); on a mismatch
// <name>_diff.png goes to the build tree.
// The comparison alone: expects only that the image matches (a reference
// that cannot be read does not).
inline void ExpectReferenceMatch(const std::vector<uint8_t>& image, int32_t width, int32_t height,
                                 const std::string& name, devkit::testing::ImageComparison* comparison = nullptr) {
  bool matches = false;
  const devkit::testing::ImageComparison c = devkit::testing::CompareWithReference(
      image, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
      std::string(OVERLAY_TEST_DATA_DIR) + "/" + name + ".png", kReferenceChannelTolerance, kReferenceMaxDifferingShare,
      std::string(OVERLAY_TEST_OUTPUT_DIR) + "/" + name + "_diff.png", &matches);
  EXPECT_TRUE(matches) << name << ": " << c.differing << " of " << c.total
                       << " pixels differ; diff image: " << c.diff_path;
  if (comparison != nullptr) *comparison = c;
}

// The comparison after checking the image's size, expecting the reference
// read.
inline void ExpectMatchesReference(const std::vector<uint8_t>& image, int32_t width, int32_t height,
                                   const std::string& name) {
  ASSERT_EQ(image.size(), static_cast<size_t>(width) * height * 4) << name;
  devkit::testing::ImageComparison c;
  ExpectReferenceMatch(image, width, height, name, &c);
  EXPECT_TRUE(c.reference_read) << name;
}

class OverlayFrameTest : public ::testing::Test {
 protected:
  // Opens a size x size context (with a device window's depth and stencil)
  // and the environment; the view's posture covers the same size.
  void Open(int32_t size) {
    size_ = size;
    ASSERT_TRUE(vitrel::gl_test::OpenGles3RenderSystem(&egl_, size, &rs_));
    ASSERT_TRUE(vitrel::InstallTechniqueLibrary(rs_->GetRenderManager(), vitrel::CreateRendererTechniqueLibrary()));
    framework_.SetRenderSystem(rs_.Get());
    ASSERT_TRUE(framework_.Init());
    framework_.GetStateMachine()->SetupEntries();
    ASSERT_TRUE(framework_.GetStateMachine()->SetFloat(vitrel::kFloatStateExposureGain, 1.0f));
    resources_ = vitrel::MakeSmart<maco::MapCoreResourceComponent>();
    ASSERT_TRUE(vitrel::ServiceTable(&framework_).Add(maco::kMapCoreResourcesService, resources_.Get()));
    view_.framework = &framework_;
    view_.frame.width = view_.frame.height = size;
  }
  void TearDown() override {
    view_.textures->textures.clear();
    view_.framework = nullptr;
    resources_ = nullptr;
    vitrel::ServiceTable(&framework_).Remove(maco::kMapCoreResourcesService);
    framework_.Uninit();
    framework_.SetRenderSystem(nullptr);
    if (rs_) {
      rs_->Destroy();
      rs_.Reset();
    }
  }

  // A w x h texture of `texels` (RGBA rows), nearest and clamped, as the
  // view's overlay texture `id`.
  void AddTexture(int32_t id, const std::vector<uint8_t>& texels, int32_t w, int32_t h) {
    vitrel::SmartPtr<vitrel::Texture> t = NearestTexture(rs_.Get(), texels.data(), w, h);
    ASSERT_TRUE(t);
    view_.textures->textures[id] = vitrel::MakeSmart<ReadyTexture>(t);
  }

  // Uploads everything the frame queued for the render side, renders
  // `queue` over a clear (0, 0, 0, 0) target and answers the image top row
  // first. One Process stops once its budget is spent and keeps the rest for
  // the next render half, so it runs until nothing is left: on a loaded
  // machine a single call may leave items undrawn.
  std::vector<uint8_t> Render(vitrel::RefQueue<vitrel::Renderer>& queue) {
    framework_.GetResourceQueue()->Flush();
    while (framework_.GetResourceQueue()->Process(uploadBudgetMs_)) {
    }
    return RenderTopDown(framework_, rs_.Get(), egl_, size_, queue);
  }

  // RGBA at screen pixel (x, y) from the top left; -1s outside.
  std::vector<int> At(const std::vector<uint8_t>& image, int x, int y) const {
    const size_t at = (static_cast<size_t>(y) * size_ + static_cast<size_t>(x)) * 4;
    if (x < 0 || y < 0 || x >= size_ || at + 3 >= image.size()) return {-1, -1, -1, -1};
    return {image[at], image[at + 1], image[at + 2], image[at + 3]};
  }
  // Pixels with any alpha.
  int Lit(const std::vector<uint8_t>& image) const {
    int lit = 0;
    for (size_t i = 3; i < image.size(); i += 4) lit += image[i] > 0 ? 1 : 0;
    return lit;
  }
  // The world point at screen pixel (x, y) of the flat view.
  Coord3D<double> World(double x, double y, double z = 0.0) const {
    return {view_.frame.cx - size_ / 2.0 + x, view_.frame.cy - size_ / 2.0 + y, z};
  }

  void ExpectReference(const std::vector<uint8_t>& image, const std::string& name) {
    ExpectMatchesReference(image, size_, size_, name);
  }

  int32_t size_ = 0;
  // The render half's creation budget; below zero each Process creates one
  // item, as when every call overruns.
  int32_t uploadBudgetMs_ = 1000;
  devkit::HeadlessEgl egl_;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs_;
  vitrel::Framework framework_;
  vitrel::SmartPtr<maco::MapCoreResourceComponent> resources_;
  FrameView view_;
};

// The frame fixture with a default overlay on its view and the items the
// test gave that overlay, which TearDown detaches again.
class OverlayItemsFrameTest : public OverlayFrameTest {
 protected:
  // Open(size) with the view at `zoom` and the overlay on it.
  void OpenWithOverlay(int32_t size, float zoom) {
    ASSERT_NO_FATAL_FAILURE(Open(size));
    view_.frame.zoom = zoom;
    overlay_ = CreateOverlayByType(kMapOverlayTypeDefault, false);
    ASSERT_TRUE(overlay_);
    overlay_->getImpl()->setMapView(&view_);
  }
  void TearDown() override {
    for (MapBaseOverlayItem* item : owned_) item->setOwner(nullptr);
    owned_.clear();
    ReleaseItems();
    if (overlay_) overlay_->getImpl()->setMapView(nullptr);
    overlay_.Reset();
    OverlayFrameTest::TearDown();
  }
  // Drops the test's references to its items, after they left the overlay.
  virtual void ReleaseItems() {}

  MapOverlayWrap overlay_;
  std::vector<MapBaseOverlayItem*> owned_;
};

}  // namespace frame_test
}  // namespace veld
