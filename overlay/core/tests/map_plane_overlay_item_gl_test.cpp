// The screen plane item drawn by a real pipeline frame on a headless OpenGL
// ES 3 context: the merged junction picture reads back inside its window
// rectangle, with the background where the picture was magenta, and
// nothing outside it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "canvas/tests/canvas_gl_frame.h"
#include "devkit/egl/tests/reference_image.h"
#include "overlay/core/map_plane_overlay_item.h"
#include "overlay/core/render/map_overlay_texture.h"
#include "overlay/core/tests/overlay_frame_test_support.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "overlay/point/tests/point_item_test_support.h"

namespace veld {
namespace plane_gl {
namespace {

using canvas_test::Rgb;

// Side of the square frame in pixels. It must hold the window, which spans x 20 to 84 and y 30 to
// 78, plus the probes 4 pixels outside it; the furthest of them are x = 88 and y = 82.
constexpr int32_t kSize = 128;
constexpr int32_t kPictureId = 41;
constexpr int32_t kBackgroundId = 42;
// The 16 x 8 picture is stretched over the 64 x 48 window, 4 times across and 6 times down. Its
// colour seam at column 8 therefore lands at window x 20 + 8 * 4 = 52, the middle that the probes
// are measured from.
constexpr int32_t kImageW = 16;
constexpr int32_t kImageH = 8;
// The window rectangle, top-left corner and size in screen pixels.
constexpr int32_t kWinX = 20;
constexpr int32_t kWinY = 30;
constexpr int32_t kWinW = 64;
constexpr int32_t kWinH = 48;
const Rgb kArrow = {240, 200, 20};
const Rgb kBackground = {30, 60, 200};

class GlPlaneView : public point_test::PointTestView {
 public:
  vitrel::Framework* GetMapEnv() const override { return framework; }
  vitrel::Framework* framework = nullptr;
};

// Creates real overlay textures in the view's texture map.
class GlTextureCache : public point_test::TextureMap {
 public:
  // Files the texture under the param's id in the view's map, not in this object's own. The id it
  // returns is what SetCrossImageData accepts as success; -1 tells it that the pixels were
  // refused.
  int32_t createTexture(OverlayTextureParam& param, int64_t) override {
    auto texture = vitrel::MakeSmart<CMapOverlayTexture>(renderSystem);
    texture->setResID(param.resID, false);
    if (!texture->setTextureParam(param, true)) return -1;
    target->textures[param.resID] = texture;
    return param.resID;
  }
  vitrel::RenderSystem* renderSystem = nullptr;
  // Borrowed from the view, whose map the fixture empties in TearDown before the context closes.
  point_test::TextureMap* target = nullptr;
};

std::vector<uint8_t> Fill(const Rgb& c) {
  std::vector<uint8_t> out(static_cast<size_t>(kImageW) * kImageH * 4);
  for (size_t i = 0; i < out.size(); i += 4) {
    out[i] = static_cast<uint8_t>(c.r);
    out[i + 1] = static_cast<uint8_t>(c.g);
    out[i + 2] = static_cast<uint8_t>(c.b);
    out[i + 3] = 255;
  }
  return out;
}

class PlaneGlTest : public ::testing::Test {
 protected:
  // The context opens first because the view's framework and the cache's render system are taken
  // from it. Each ASSERT leaves early, so TearDown has to cope with a half-built fixture.
  void SetUp() override {
    ASSERT_TRUE(gl_.Open(kSize, kSize));
    view_.framework = gl_.framework();
    view_.posture.width = view_.posture.height = kSize;
    overlay_ = CreateOverlayByType(kMapOverlayTypePoint, false);
    ASSERT_TRUE(overlay_);
    overlay_->getImpl()->setMapView(&view_);
    wrap_ = CreateOverlayItemByType(kMapOverlayItemTypePlane, 0, false);
    ASSERT_TRUE(wrap_);
    item_ = dynamic_cast<MapPlaneOverLayItem*>(wrap_->getImpl());
    ASSERT_NE(item_, nullptr);
    item_->setOwner(overlay_->getImpl());
    cache_.renderSystem = gl_.renderSystem();
    cache_.target = view_.textures;
    item_->setPlaneItemScreenCoord(kWinX, kWinY);
    item_->setPlaneItemScreenSize(kWinW, kWinH);
  }
  // googletest runs this even when SetUp stopped at an ASSERT, hence the null checks. The item is
  // unlinked from its overlay while both still exist, since item_ only borrows from wrap_, and the
  // textures go before the context whose render system they were made with.
  void TearDown() override {
    if (item_ != nullptr) item_->setOwner(nullptr);
    wrap_ = nullptr;
    if (overlay_) overlay_->getImpl()->setMapView(nullptr);
    overlay_ = nullptr;
    view_.textures->textures.clear();
    gl_.Close();
  }
  // Draws one frame with the item as its sole content and returns the pixels read back. Each call
  // lays the item out again, so setter changes made in between show up.
  std::vector<uint8_t> Frame() {
    return gl_.Frame([&](vitrel::LayoutParameter* layout) { item_->Layout(layout); });
  }
  // The junction picture: magenta on its left half, the arrow colour on
  // its right half; the background one colour.
  bool Merge() {
    // Starts all arrow colour; the loop then overwrites columns 0 to 7 with the key and leaves
    // their alpha at 255.
    std::vector<uint8_t> picture = Fill(kArrow);
    for (int32_t y = 0; y < kImageH; ++y) {
      for (int32_t x = 0; x < kImageW / 2; ++x) {
        uint8_t* p = &picture[(static_cast<size_t>(y) * kImageW + x) * 4];
        p[0] = kPlaneKeyRed;
        p[1] = kPlaneKeyGreen;
        p[2] = kPlaneKeyBlue;
      }
    }
    const std::vector<uint8_t> background = Fill(kBackground);
    OverlayTextureParam p;
    p.resID = kPictureId;
    p.iconType = kOverlayIconRGBA;
    p.dataBuffer = picture.data();
    p.dataSize = static_cast<int32_t>(picture.size());
    p.width = kImageW;
    p.height = kImageH;
    // The copy keeps the kind, size and byte count, which suit both images because Fill makes them
    // alike. Both params point into local vectors that live until the merge returns.
    OverlayTextureParam b = p;
    b.resID = kBackgroundId;
    b.dataBuffer = background.data();
    return item_->SetCrossImageData(p, b, &cache_);
  }

  canvas_test::GlFrame gl_;
  GlPlaneView view_;
  GlTextureCache cache_;
  MapOverlayWrap overlay_;
  MapOverlayItemWrap wrap_;
  MapPlaneOverLayItem* item_ = nullptr;
};

TEST_F(PlaneGlTest, TheMergedPictureFillsItsWindowWithTheBackgroundWhereItWasMagenta) {
  ASSERT_TRUE(Merge());
  EXPECT_EQ(item_->getTextureResId(), kPictureId);
  const std::vector<uint8_t> image = Frame();
  ASSERT_EQ(image.size(), static_cast<size_t>(kSize * kSize * 4));
  // One draw only: the merge has already put the background into the picture's pixels, and no
  // separate background id was set.
  EXPECT_EQ(gl_.queued(), 1u);
  struct Probe {
    const char* name;
    int x, y;
    Rgb want;
  };
  const Rgb clear = canvas_test::GlFrame::ClearColor();
  const Probe probes[] = {
      {"left half, top", kWinX + 4, kWinY + 4, kBackground},
      {"left half, bottom", kWinX + kWinW / 2 - 4, kWinY + kWinH - 4, kBackground},
      {"right half, top", kWinX + kWinW / 2 + 4, kWinY + 4, kArrow},
      {"right half, bottom", kWinX + kWinW - 4, kWinY + kWinH - 4, kArrow},
      {"left of the window", kWinX - 4, kWinY + kWinH / 2, clear},
      {"above the window", kWinX + kWinW / 2, kWinY - 4, clear},
      {"right of the window", kWinX + kWinW + 4, kWinY + kWinH / 2, clear},
      {"below the window", kWinX + kWinW / 2, kWinY + kWinH + 4, clear},
  };
  // Failures are gathered over all probes, so each one is reported and the frame is saved once.
  bool ok = true;
  for (const Probe& probe : probes) {
    const bool near = gl_.Near(image, probe.x, probe.y, probe.want);
    EXPECT_TRUE(near) << probe.name << " at " << probe.x << ", " << probe.y << " is "
                      << gl_.Describe(image, probe.x, probe.y);
    ok = ok && near;
  }
  if (!ok) gl_.Save(image, "plane_merged.png");
  // The whole frame against the reference (at most 1 % of the pixels off
  // by more than 8 in a channel).
  frame_test::ExpectReferenceMatch(image, kSize, kSize, "plane_merged_frame");
}

TEST_F(PlaneGlTest, NothingIsDrawnWithoutAPictureTextureOrAWindow) {
  ASSERT_TRUE(Merge());
  // A background alone, an unknown picture id, then an empty window.
  item_->setTextureBkResId(kPictureId);
  // The background id names a texture that does exist, so the empty queue comes from the missing
  // picture id alone.
  item_->setTextureResId(-1);
  Frame();
  EXPECT_EQ(gl_.queued(), 0u);
  // Id 141 was never created, so a lookup that finds nothing must skip the draw as well.
  item_->setTextureResId(kPictureId + 100);
  Frame();
  EXPECT_EQ(gl_.queued(), 0u);
  item_->setTextureResId(kPictureId);
  // Zero width is enough to make the window empty, even with the height and both ids valid.
  item_->setPlaneItemScreenSize(0, kWinH);
  Frame();
  EXPECT_EQ(gl_.queued(), 0u);
  item_->setPlaneItemScreenSize(kWinW, kWinH);
  // Both ids now name the same merged texture, so two layers are queued and the left half still
  // shows the background colour.
  const std::vector<uint8_t> image = Frame();
  // The background layer goes under the picture.
  EXPECT_EQ(gl_.queued(), 2u);
  EXPECT_TRUE(gl_.Near(image, kWinX + 4, kWinY + 4, kBackground)) << gl_.Describe(image, kWinX + 4, kWinY + 4);
}

}  // namespace
}  // namespace plane_gl
}  // namespace veld
