// A map card over the fixture city, drawn by a map view through its real
// pipeline at a pitch of 60 degrees: the deep-info fixture card (a rounded
// background with a border, a clipping body with the bold title, a detail
// line and a gradient band) laid out each frame by a layout node of the
// test placed after the buildings, once straight onto the screen and once
// through the card's frame buffer (drawn into it, then shown from its
// texture). Both frames are compared with one checked-in reference
// (channel tolerance 8, at most 1 % of the pixels differing; a diff image
// next to the test binary on failure; with ENGINE_UPDATE_REFERENCE_IMAGES
// set the frame replaces the reference). Independently of the reference,
// probes on the border, inside the clipping body and on the band show
// their colours.
#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "devkit/font_loader/freetype_font_loader.h"
#include "glyph/engine/glyph_engine.h"
#include "glyph/render/glyph_pixel_buffer_creator.h"
#include "map_modules/components/card_component/card_layout_pass.h"
#include "map_modules/components/card_content/map_card_ext_fbo.h"
#include "map_modules/components/card_content/map_marker_base.h"
#include "map_modules/components/card_content/map_marker_render_ctx.h"
#include "map_modules/components/card_content/tests/recording_texture_cache.h"
#include "map_modules/components/map_card_component.h"
#include "map_modules/framework/view_framework/city/tests/city_pitched_frame_support.h"
#include "map_modules/framework/view_framework/city/tests/city_reference_support.h"
#include "map_modules/framework/view_framework/city/tests/city_view_support.h"
#include "render/framework/layout/layout_node.h"
#include "render/resources/texture_resource.h"
#include "techniques/card_label_technique_library.h"

// A namespace of its own: the view tests build as one unity source.
namespace city_card_frame {
namespace {

using cityview::CityView;
using veld::CMapCardComponent;
using veld::DrawCardFboTexture;
using veld::kCardPlaceFbo;
using veld::kMarkerFeatureFbo;
using veld::MapMarkerRenderCtx;
using veld::RunCardLayoutPass;

using namespace cityview::pitched_frame;

// The test node's id and order in the layout tree's map group: after the
// buildings (318 to 338), before the overlays' build end.
constexpr int32_t kCardNodeId = 7181;
constexpr float kCardNodeOrder = 338.6f;
constexpr int32_t kEngineId = 7414;
constexpr int32_t kTraceId = 33;
// Frames a frame-buffer card may take to finish its draws.
constexpr int kMaxFboFrames = 4;
// A probe shows its colour within this much per channel.
constexpr int kProbeTolerance = 24;

std::string FixtureLayout(const char* name) {
  std::ifstream in(std::string(CITY_CARD_FIXTURE_DIR) + "/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

using CardNode = cityview::FunctionLayoutNode;

class CityCardFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(OpenCity(view_));
    ASSERT_TRUE(vitrel::InstallTechniqueLibrary(view_.renderSystem()->GetRenderManager(),
                                                vitrel::CreateCardLabelTechniqueLibrary()));
    platform::RegisterHostFontLoader();
    glyph::GlyphEngine::registerGlobalFontCreator(platform::FreeTypeFontLoader::Create,
                                                  platform::FreeTypeFontLoader::Destroy);
    glyph::GlyphEngineParam param;
    param.harfBuzz = true;
    engine_ = std::make_unique<glyph::GlyphEngine>(param, kEngineId);
    text_ = zrc::CreateGlyphRenderer(kEngineId, view_.renderSystem(), view_.render()->GetResourceQueue(), kTraceId);
    ASSERT_NE(text_, nullptr);
  }
  void TearDown() override {
    if (node_ != nullptr) view_.render()->GetLayoutTree()->RemoveNode(node_.Get());
    node_.Reset();
    card_.Reset();
    text_.reset();
    engine_.reset();
    view_.Close();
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
    return card;
  }

  // Each frame lays the current card out in the view's map group: on the
  // screen, or from its finished frame buffer.
  void LayOutCard(vitrel::LayoutParameter* lp) {
    if (!card_) return;
    MapMarkerRenderCtx ctx;
    if (!framed_) {
      if (RunCardLayoutPass(*card_, lp, ctx)) ++drawn_;
    } else {
      if (card_->renderBase().needsDraw()) RunCardLayoutPass(*card_, lp, ctx);
      if (card_->renderBase().isFboComplete() && DrawCardFboTexture(*card_, lp, anchor_, 1.0f)) ++drawn_;
    }
    text_->uploadTextures();
  }

  // Centred, its corner on a whole pixel: a frame buffer's texels then fall
  // on the screen's pixels.
  void Place(CMapCardComponent& card) {
    const float* b = card.layouts().bounds();
    const float halfW = (b[2] - b[0]) * 0.5f;
    const float halfH = (b[3] - b[1]) * 0.5f;
    anchor_ = vitrel::Vector3f{floorf(kSide / 2.0f - halfW) + halfW, floorf(kSide / 2.0f - halfH) + halfH, 0.0f};
    card.pose().setScreenPosition(anchor_.x, anchor_.y, 0.0f);
    left_ = static_cast<int>(anchor_.x - halfW);
    top_ = static_cast<int>(anchor_.y - halfH);
    width_ = static_cast<int>(b[2] - b[0]);
    height_ = static_cast<int>(b[3] - b[1]);
  }

  void ExpectProbes(const std::vector<uint8_t>& image, const char* what) {
    // The border (#3366CC) one pixel in on the left edge, half-way down;
    // the body (#E8F0FF) inside the clip, right of the title; the band's
    // gradient starts at #3366CC at its left end (inside the border and
    // the padding, half-way down its 4 pixels).
    const struct {
      const char* name;
      int x, y;
      uint8_t rgb[3];
    } probes[] = {
        {"border", left_ + 1, top_ + height_ / 2, {0x33, 0x66, 0xCC}},
        {"clipping body", left_ + width_ - 14, top_ + 14, {0xE8, 0xF0, 0xFF}},
        {"band", left_ + 10, top_ + height_ - 10, {0x33, 0x66, 0xCC}},
    };
    for (const auto& p : probes) {
      const uint8_t* pixel = &image[(static_cast<size_t>(p.y) * kSide + static_cast<size_t>(p.x)) * 4];
      for (int ch = 0; ch < 3; ++ch) {
        EXPECT_LE(abs(static_cast<int>(p.rgb[ch]) - pixel[ch]), kProbeTolerance)
            << what << ", " << p.name << ": channel " << ch << " is " << static_cast<int>(pixel[ch]) << " at (" << p.x
            << ", " << p.y << ")";
      }
    }
    // The title's dark letters inside the clipping body.
    int dark = 0;
    for (int y = top_; y < top_ + 40; ++y) {
      for (int x = left_; x < left_ + width_; ++x) {
        const uint8_t* c = &image[(static_cast<size_t>(y) * kSide + static_cast<size_t>(x)) * 4];
        dark += c[0] < 90 && c[1] < 90 && c[2] < 90 ? 1 : 0;
      }
    }
    EXPECT_GT(dark, 60) << what << ": the title inside the clipping body";
  }

  CityView view_;
  std::unique_ptr<glyph::GlyphEngine> engine_;
  std::unique_ptr<glyph::RenderRS> text_;
  vitrel::SmartPtr<CMapCardComponent> card_;
  vitrel::SmartPtr<CardNode> node_;
  vitrel::Vector3f anchor_{0.0f, 0.0f, 0.0f};
  int left_ = 0;
  int top_ = 0;
  int width_ = 0;
  int height_ = 0;
  int drawn_ = 0;
  bool framed_ = false;
};

// The city card's images, ready at once as textures of the view's render
// system: a 12-pixel nine-patch frame (its source written in the layout) (a 3-pixel #2B7BE4 rim around
// #FFF4C2, stretching between 4 and 8 both ways) and a white vector image
// with clear corners, shown in its tint.
constexpr char kCityFrameSource[] = "https://img.city.example/frame.png";
constexpr char kCityPinSource[] = "https://img.city.example/pin.svg";
constexpr int kNinePatchSide = 12;
constexpr int kNinePatchRim = 3;
constexpr int kPinSide = 16;

class CityImageCache : public veld::RecordingTextureCache {
 public:
  explicit CityImageCache(vitrel::RenderSystem* rs) : rs_(rs) {}
  vitrel::SmartPtr<zrc::CZvMapTexture> GenerateTextureAsync(const std::string& uri, zrc::CZvTexParamsEx& params,
                                                            ResType type) override {
    vitrel::SmartPtr<zrc::CZvMapTexture> texture = RecordingTextureCache::GenerateTextureAsync(uri, params, type);
    const bool frame = uri.find(kCityFrameSource) == 0;
    const bool pin = uri.find(kCityPinSource) == 0;
    if (!frame && !pin) return texture;
    const int side = frame ? kNinePatchSide : kPinSide;
    std::vector<uint8_t> texels(static_cast<size_t>(side) * side * 4);
    for (int y = 0; y < side; ++y) {
      for (int x = 0; x < side; ++x) {
        uint8_t* t = &texels[(static_cast<size_t>(y) * side + x) * 4];
        if (frame) {
          const bool rim =
              x < kNinePatchRim || y < kNinePatchRim || x >= side - kNinePatchRim || y >= side - kNinePatchRim;
          const uint8_t c[4] = {static_cast<uint8_t>(rim ? 0x2B : 0xFF), static_cast<uint8_t>(rim ? 0x7B : 0xF4),
                                static_cast<uint8_t>(rim ? 0xE4 : 0xC2), 0xFF};
          memcpy(t, c, 4);
        } else {
          const bool corner = (x < 3 || x >= side - 3) && (y < 3 || y >= side - 3);
          memset(t, corner ? 0 : 0xFF, 4);
        }
      }
    }
    auto gpu = vitrel::SmartPtr<vitrel::Texture>::Adopt(rs_->CreateTexture());
    if (!gpu || gpu->Create(vitrel::TextureDesc(side, side, vitrel::kFormatCodeRGBA8), texels.data()) != 0) {
      return texture;
    }
    vitrel::SamplerDesc sampler;  // nearest, clamped
    sampler.filter = 8;
    sampler.wrap_s = sampler.wrap_t = 3;
    gpu->SetSamplerState(rs_->GetRenderManager()->GetSamplerState(sampler));
    auto resource = vitrel::MakeSmart<vitrel::TextureResource>();
    resource->SetTexture(gpu.Get(), 0);
    texture->SetTexture(resource.Get());
    if (frame) {
      auto patch = std::make_unique<zrc::NinePatchInfo>();
      patch->xMarks = {4, 8};
      patch->yMarks = {4, 8};
      patch->width = side;
      patch->height = side;
      texture->SetNinePatch(std::move(patch));
    }
    textures_.push_back(gpu);
    return texture;
  }

 private:
  vitrel::RenderSystem* rs_;
  std::vector<vitrel::SmartPtr<vitrel::Texture>> textures_;
};

// The node of `id` in a card's node tree, depth first.
const veld::MapMarkerBase* CityNode(const veld::MapMarkerBase& node, const std::string& id) {
  if (node.getId() == id && node.getWidth() > 0.0f) return &node;
  for (const auto& child : node.children()) {
    if (const veld::MapMarkerBase* found = CityNode(*child, id)) return found;
  }
  return nullptr;
}

// The city fixture card over the city at pitch 60: a rounded background
// with its border, a clipping body holding a tinted vector image and the
// bold title, a nine-patch frame around the detail line and a line along
// its foot, drawn directly and through its frame buffer, both held to one
// reference; probes on the border, on both sides of the body's edge, on
// the nine-patch's corners and middle, on the tinted image and the line.
TEST_F(CityCardFrameTest, TheCityFixtureCardHoldsToItsReferenceDirectlyAndThroughItsFrameBuffer) {
  cityview::LookAtAnchorPitched(view_, kZoom, kPitch);
  view_.Frame(true);
  ASSERT_TRUE(cityview::RunFramesUntil(view_, [this] { return cityview::BuildingsSettled(view_); }));
  ASSERT_TRUE(AddMapGroupNode(view_, &node_, kCardNodeId, kCardNodeOrder,
                              [this](vitrel::LayoutParameter* lp) { LayOutCard(lp); }));
  CityImageCache images(view_.renderSystem());
  const auto cityCard = [&](bool frameBuffer) {
    auto card = vitrel::MakeSmart<CMapCardComponent>(0u, vitrel::SmartPtr<vitrel::RefCounted>());
    card->pose().setDensity(1.0f);
    card->setGlyphRenderer(kEngineId, text_.get());
    card->layouts().resources().setTextureCache(&images);
    if (frameBuffer) {
      card->renderBase().setFeatures(kMarkerFeatureFbo);
      card->setRenderMode(kCardPlaceFbo, 0);
    }
    const std::map<std::string, std::string> params = {
        {"${title}", "Harbour Museum"}, {"${detail}", "Open until 18:00"}, {"${pin}", kCityPinSource}};
    card->setLayoutXML(FixtureLayout("city.card.xml"), params, nullptr, 1.0f, 0.5f, 0.5f, nullptr);
    return card;
  };
  // Frames until the card has drawn (its images arrive in its first
  // passes), then the calm frame.
  const auto settle = [&](const char* what) {
    for (int frames = 0; drawn_ == 0 && frames < kMaxFboFrames * 2; ++frames) {
      // Placed by its bounds once its images have let it build.
      Place(*card_);
      view_.Frame(false);
      view_.DrawFrame();
    }
    EXPECT_GT(drawn_, 0) << what << ": the card was not drawn";
    Place(*card_);
    return cityview::DrawCalmFrames(view_);
  };
  const auto probe = [&](const std::vector<uint8_t>& image, const char* what) {
    const veld::MapMarkerBase& root = card_->layouts().root();
    const veld::MapMarkerBase* body = CityNode(root, "body");
    const veld::MapMarkerBase* frame = CityNode(root, "frame");
    const veld::MapMarkerBase* pin = CityNode(root, "pin");
    ASSERT_NE(nullptr, body) << what;
    ASSERT_NE(nullptr, frame) << what;
    ASSERT_NE(nullptr, pin) << what;
    const auto at = [&](float x, float y) {
      return std::pair<int, int>{left_ + static_cast<int>(x), top_ + static_cast<int>(y)};
    };
    const float bodyMid = body->getY() + body->getHeight() * 0.5f;
    const float frameMid = frame->getY() + frame->getHeight() * 0.5f;
    const struct {
      const char* name;
      std::pair<int, int> p;
      uint32_t rgb;
    } probes[] = {
        {"border", at(1.0f, 50.0f), 0x3366CC},
        {"inside the body's edge", at(body->getX() + 2.0f, bodyMid), 0xE8F0FF},
        {"outside the body's edge", at(body->getX() - 2.0f, bodyMid), 0xFFFFFF},
        {"nine-patch top-left corner", at(frame->getX() + 1.0f, frame->getY() + 1.0f), 0x2B7BE4},
        {"nine-patch bottom-right corner",
         at(frame->getX() + frame->getWidth() - 2.0f, frame->getY() + frame->getHeight() - 2.0f), 0x2B7BE4},
        {"nine-patch middle", at(frame->getX() + frame->getWidth() - 8.0f, frameMid), 0xFFF4C2},
        {"tinted image", at(pin->getX() + pin->getWidth() * 0.5f, pin->getY() + pin->getHeight() * 0.5f), 0xE4572B},
        {"line", at(100.0f, 88.0f), 0x22AA44},
    };
    for (const auto& p : probes) {
      const uint8_t* pixel = &image[(static_cast<size_t>(p.p.second) * kSide + static_cast<size_t>(p.p.first)) * 4];
      for (int ch = 0; ch < 3; ++ch) {
        const int want = static_cast<int>((p.rgb >> (16 - 8 * ch)) & 0xFF);
        EXPECT_LE(abs(want - pixel[ch]), kProbeTolerance)
            << what << ", " << p.name << ": channel " << ch << " is " << static_cast<int>(pixel[ch]) << " at ("
            << p.p.first << ", " << p.p.second << ")";
      }
    }
  };

  card_ = cityCard(false);
  ASSERT_TRUE(card_->layouts().hasCard());
  const std::vector<uint8_t> direct = settle("directly");
  ASSERT_EQ(direct.size(), static_cast<size_t>(kSide) * kSide * 4);
  probe(direct, "directly");
  cityview::ExpectMatchesReference(direct, kSide, "city_card_fixture_pitch60", kChannelTolerance, kMaxDifferingShare);

  drawn_ = 0;
  framed_ = true;
  card_ = cityCard(true);
  const std::vector<uint8_t> framed = settle("through its frame buffer");
  ASSERT_TRUE(card_->renderBase().isFboComplete());
  probe(framed, "through its frame buffer");
  cityview::ExpectMatchesReference(framed, kSide, "city_card_fixture_pitch60", kChannelTolerance, kMaxDifferingShare);
  card_.Reset();
}

TEST_F(CityCardFrameTest, TheFixtureCardOverTheCityHoldsToOneReferenceDirectlyAndThroughItsFrameBuffer) {
  cityview::LookAtAnchorPitched(view_, kZoom, kPitch);
  view_.Frame(true);
  ASSERT_TRUE(cityview::RunFramesUntil(view_, [this] { return cityview::BuildingsSettled(view_); }));
  ASSERT_TRUE(AddMapGroupNode(view_, &node_, kCardNodeId, kCardNodeOrder,
                              [this](vitrel::LayoutParameter* lp) { LayOutCard(lp); }));

  card_ = Card(false);
  ASSERT_TRUE(card_->layouts().hasCard());
  Place(*card_);
  const std::vector<uint8_t> direct = cityview::DrawCalmFrames(view_);
  ASSERT_EQ(direct.size(), static_cast<size_t>(kSide) * kSide * 4);
  ASSERT_GT(drawn_, 0) << "the card was not drawn";
  ExpectProbes(direct, "directly");
  cityview::ExpectMatchesReference(direct, kSide, "city_card_deep_info_pitch60", kChannelTolerance, kMaxDifferingShare);

  drawn_ = 0;
  framed_ = true;
  card_ = Card(true);
  Place(*card_);
  for (int frames = 0; !card_->renderBase().isFboComplete() && frames < kMaxFboFrames; ++frames) {
    view_.Frame(false);
    view_.DrawFrame();
  }
  ASSERT_TRUE(card_->renderBase().isFboComplete());
  const std::vector<uint8_t> framed = cityview::DrawCalmFrames(view_);
  ASSERT_GT(drawn_, 0) << "the card's texture was not drawn";
  ExpectProbes(framed, "through its frame buffer");
  cityview::ExpectMatchesReference(framed, kSide, "city_card_deep_info_pitch60", kChannelTolerance, kMaxDifferingShare);
}

}  // namespace
}  // namespace city_card_frame
