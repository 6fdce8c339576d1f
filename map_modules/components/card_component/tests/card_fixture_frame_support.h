// The deep-info fixture card drawn on a headless OpenGL ES context (Mesa)
// at 256 x 128 with the host fonts: straight onto the screen, and through
// its frame buffer (drawn into it, then shown from its texture), both held
// to one reference (at most 1 % of the pixels off by more than 8; a diff
// image beside the test program on failure). Its title sits in the body, a
// clipping view, and must show there. The ES 3 and the ES 2.0 programs run
// the same frames.
#pragma once

#include <gtest/gtest.h>
#include <math.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "canvas/tests/canvas_gl_frame.h"
#include "devkit/egl/tests/reference_image.h"
#include "devkit/font_loader/freetype_font_loader.h"
#include "glyph/engine/glyph_engine.h"
#include "glyph/render/glyph_pixel_buffer_creator.h"
#include "map_modules/components/card_component/card_layout_pass.h"
#include "map_modules/components/card_content/map_card_ext_fbo.h"
#include "map_modules/components/card_content/map_marker_render_ctx.h"
#include "map_modules/components/map_card_component.h"
#include "render/framework/render_view.h"
#include "render/math/camera.h"
#include "techniques/card_label_technique_library.h"

namespace veld {
namespace card_fixture_frame {

constexpr int32_t kWidth = 256;
constexpr int32_t kHeight = 128;
constexpr int32_t kEngineId = 7413;
constexpr int32_t kTraceId = 33;
constexpr int kChannelTolerance = 8;
constexpr double kMaxDifferingShare = 0.01;
// Frames a frame-buffer card may take to finish its draws.
constexpr int kMaxFboFrames = 4;

std::string FixtureLayout(const char* name) {
  std::ifstream in(std::string(CARD_FIXTURE_DIR) + "/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A card placed at the frame's centre with its corner on a whole pixel (a
// frame buffer's texels then fall on the screen's pixels): its anchor and
// its top left pixel.
struct CentredCard {
  vitrel::Vector3f anchor;
  int left;
  int top;
};

inline CentredCard CentreOnWholePixel(CMapCardComponent& card) {
  const float* b = card.layouts().bounds();
  const float halfW = (b[2] - b[0]) * 0.5f;
  const float halfH = (b[3] - b[1]) * 0.5f;
  CentredCard centred;
  centred.anchor =
      vitrel::Vector3f{floorf(kWidth / 2.0f - halfW) + halfW, floorf(kHeight / 2.0f - halfH) + halfH, 0.0f};
  card.pose().setScreenPosition(centred.anchor.x, centred.anchor.y, 0.0f);
  centred.left = static_cast<int>(centred.anchor.x - halfW);
  centred.top = static_cast<int>(centred.anchor.y - halfH);
  return centred;
}

class CardFixtureFrame : public ::testing::Test {
 protected:
  explicit CardFixtureFrame(bool es2) : es2_(es2) {}
  void SetUp() override {
    if (!frame_.Open(kWidth, kHeight, es2_))
      GTEST_SKIP() << (es2_ ? "no OpenGL ES 2.0 context" : "no OpenGL ES 3 context");
    ASSERT_TRUE(vitrel::InstallTechniqueLibrary(frame_.renderSystem()->GetRenderManager(),
                                                vitrel::CreateCardLabelTechniqueLibrary()));
    camera_ = vitrel::MakeSmart<vitrel::Camera>(0);
    vitrel::CameraViewport viewport;
    viewport.width = kWidth;
    viewport.height = kHeight;
    camera_->SetViewport(viewport);
    frame_.framework()->GetRenderView()->SetCamera(camera_.Get(), nullptr);
    platform::RegisterHostFontLoader();
    // Again on every test: a test of other fonts may have replaced the
    // process-wide creator since the first registration.
    glyph::GlyphEngine::registerGlobalFontCreator(platform::FreeTypeFontLoader::Create,
                                                  platform::FreeTypeFontLoader::Destroy);
    glyph::GlyphEngineParam param;
    param.harfBuzz = true;
    engine_ = std::make_unique<glyph::GlyphEngine>(param, kEngineId);
    text_ =
        zrc::CreateGlyphRenderer(kEngineId, frame_.renderSystem(), frame_.framework()->GetResourceQueue(), kTraceId);
    ASSERT_NE(text_, nullptr);
  }
  void TearDown() override {
    text_.reset();
    engine_.reset();
    if (frame_.framework() != nullptr && camera_) frame_.framework()->GetRenderView()->SetCamera(nullptr, nullptr);
    camera_.Reset();
    frame_.Close();
  }

  vitrel::SmartPtr<CMapCardComponent> Card(bool frameBuffer) {
    auto card = vitrel::MakeSmart<CMapCardComponent>(0u, vitrel::SmartPtr<vitrel::RefCounted>());
    card->pose().setDensity(1.0f);
    card->setGlyphRenderer(kEngineId, text_.get());
    if (frameBuffer) {
      card->renderBase().setFeatures(kMarkerFeatureFbo);
      card->setRenderMode(kCardPlaceFbo, 0);
    }
    const std::map<std::string, std::string> params = {
        {"${title}", "Harbour Museum"}, {"${detail}", "Open until 18:00"}, {"${icon}", ""}, {"${frame}", ""}};
    card->setLayoutXML(FixtureLayout("deep_info.card.xml"), params, nullptr, 1.0f, 0.5f, 0.5f, nullptr);
    card->pose().setScreenPosition(kWidth / 2.0f, kHeight / 2.0f, 0.0f);
    return card;
  }

  std::vector<uint8_t> Frame(const std::function<void(vitrel::LayoutParameter*)>& layout) {
    return frame_.Frame([&](vitrel::LayoutParameter* param) {
      layout(param);
      text_->uploadTextures();
    });
  }

  void ExpectReference(const std::vector<uint8_t>& image, const std::string& name) {
    bool matches = false;
    const devkit::testing::ImageComparison c = devkit::testing::CompareWithReference(
        image, kWidth, kHeight, std::string(CARD_FRAME_DATA_DIR) + "/card_deep_info_256x128.png", kChannelTolerance,
        kMaxDifferingShare, std::string(CARD_FRAME_OUTPUT_DIR) + "/" + name + "_diff.png", &matches);
    EXPECT_TRUE(c.reference_read) << name;
    EXPECT_TRUE(matches) << name << ": " << c.differing << " of " << c.total
                         << " pixels differ; diff image: " << c.diff_path;
  }

  // The card drawn directly and through its frame buffer, each against the
  // one reference; `suffix` names the diff images.
  void DrawsDirectlyAndThroughItsFrameBuffer(const std::string& suffix);

  bool es2_;
  canvas_test::GlFrame frame_;
  vitrel::SmartPtr<vitrel::Camera> camera_;
  std::unique_ptr<glyph::GlyphEngine> engine_;
  std::unique_ptr<glyph::RenderRS> text_;
};

inline void CardFixtureFrame::DrawsDirectlyAndThroughItsFrameBuffer(const std::string& suffix) {
  auto direct = Card(false);
  ASSERT_TRUE(direct->layouts().hasCard());
  const CentredCard centred = CentreOnWholePixel(*direct);
  const vitrel::Vector3f anchor = centred.anchor;
  const float* b = direct->layouts().bounds();
  std::vector<uint8_t> image;
  // The first frame rasterises the glyphs; the second draws with them.
  for (int n = 0; n < 2; ++n) {
    image = Frame([&](vitrel::LayoutParameter* layout) {
      MapMarkerRenderCtx ctx;
      EXPECT_TRUE(RunCardLayoutPass(*direct, layout, ctx));
    });
  }
  // The title (#1A1A1A) inside the body (#E8F0FF), above its underline.
  const int left = centred.left;
  const int top = centred.top;
  int dark = 0;
  for (int y = top; y < top + 40; ++y) {
    for (int x = left; x < left + static_cast<int>(b[2] - b[0]); ++x) {
      const canvas_test::Rgb c = frame_.At(image, x, y);
      dark += c.r >= 0 && c.r < 90 && c.g < 90 && c.b < 90 ? 1 : 0;
    }
  }
  EXPECT_GT(dark, 60) << "the title inside the clipping body";
  ExpectReference(image, "card_deep_info_direct" + suffix);

  auto framed = Card(true);
  framed->pose().setScreenPosition(anchor.x, anchor.y, 0.0f);
  int frames = 0;
  while (!framed->renderBase().isFboComplete() && frames < kMaxFboFrames) {
    ++frames;
    Frame([&](vitrel::LayoutParameter* layout) {
      MapMarkerRenderCtx ctx;
      RunCardLayoutPass(*framed, layout, ctx);
    });
  }
  ASSERT_TRUE(framed->renderBase().isFboComplete());
  image = Frame([&](vitrel::LayoutParameter* layout) {
    MapMarkerRenderCtx ctx;
    if (framed->renderBase().needsDraw()) RunCardLayoutPass(*framed, layout, ctx);
    EXPECT_TRUE(DrawCardFboTexture(*framed, layout, anchor, 1.0f));
  });
  ExpectReference(image, "card_deep_info_fbo" + suffix);
}

}  // namespace card_fixture_frame
}  // namespace veld
