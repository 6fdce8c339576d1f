// POI cards of the fixture city on a headless OpenGL ES 3 context (Mesa):
// the city's POI records become point labels through the view's label
// component (names, icon codes, positions), a view camera at zoom 15 puts
// them at their projected places, the view's point label services make the
// card text renderer and hand the icons over from a map texture cache whose
// host serves the fixture icons. One frame is compared with a reference
// image: every card shows its icon and its name, in English, Chinese or
// Hebrew.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "devkit/egl/tests/reference_image.h"
#include "devkit/fixture/fixture_city.h"
#include "devkit/font_loader/freetype_font_loader.h"
#include "glyph/engine/glyph_engine.h"
#include "glyph/resource/map_texture_cache.h"
#include "labels/card_info/label_style_provider.h"
#include "labels/manager/card_offscreen.h"
#include "labels/point/point_label_item.h"
#include "labels/point/point_label_style_keys.h"
#include "labels/point/tests/fixture_icon_host.h"
#include "labels/point/view_label_component.h"
#include "map_base/poi/point_label_services.h"
#include "map_modules/components/card_content/card_content_constants.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_view.h"
#include "render/gles/gles_render_system.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/gles/tests/queue_draw_support.h"
#include "render/math/camera.h"
#include "render/system/render_target.h"
#include "techniques/card_label_technique_library.h"

namespace point_label_cards_gl_test {

// The name-and-icon card at density 1: the icon square, and the card of a
// short name (the square, the gap and the name's least width).
constexpr int32_t kIconSquare = 32;
constexpr int32_t kShortCardWidth = 32 + 4 + 92;

constexpr int32_t kSize = 512;
constexpr uint64_t kCitySeed = 61;
constexpr float kZoom = 15.0f;
// World units of one screen pixel at zoom 15 (256-pixel tiles).
constexpr double kUnitsPerPixel = static_cast<double>(int64_t{1} << (bmd::kWorldLevelBits - 15 - 8));
// The city's style key pair of POI cards and the label level.
constexpr uint16_t kPoiKeyA = 10;
constexpr uint16_t kPoiKeyB = 20;
constexpr int32_t kLevel = 15;
// Pixels kept free round the window's edge and between two cards.
constexpr int32_t kEdge = 8;
constexpr int32_t kCardGap = 4;
constexpr uint8_t kBackground[3] = {232, 228, 218};
// A channel differing from the background by more than this is drawn.
constexpr int kDrawnChannelDelta = 24;
// Fewest drawn pixels of an icon (a 24-pixel disc) and of a short name.
constexpr int kMinIconPixels = 200;
constexpr int kMinNamePixels = 40;
// The reference comparison: channel tolerance and share of pixels.
constexpr int kChannelTolerance = 8;
constexpr double kMaxDifferingShare = 0.01;
// Frames until every icon request has been answered and drawn.
constexpr int32_t kMaxFrames = 8;
// Where the long name's card stands: the window's centre.
constexpr int64_t kLongNameAt = static_cast<int64_t>(kSize / 2 * kUnitsPerPixel);

// The view camera of the test: zoom 15 over the city's north-west corner,
// world y growing down the screen, depth 0.5.
class CityCamera : public vitrel::Camera {
 public:
  CityCamera(double originX, double originY) : originX_(originX), originY_(originY) {}
  vitrel::Vector3f WorldToLocal(double x, double y, double z) const override {
    return vitrel::Vector3f(static_cast<float>((x - originX_) / kUnitsPerPixel),
                            static_cast<float>((y - originY_) / kUnitsPerPixel), static_cast<float>(z));
  }
  bool LocalToScreen(vitrel::Vector3f& out, const vitrel::Vector3f& local, bool) override {
    out = vitrel::Vector3f(local.x, local.y, 0.5f);
    return true;
  }

 private:
  double originX_;
  double originY_;
};

struct Card {
  vitrel::SmartPtr<::veld::PointLabelItem> label;
  std::string name;
};

class PointLabelCardsGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::RegisterHostFontLoader();
    ASSERT_TRUE(vitrel::gl_test::OpenGles3RenderSystem(&egl_, kSize, &rs_));
    ASSERT_TRUE(vitrel::InstallTechniqueLibrary(rs_->GetRenderManager(), vitrel::CreateCardLabelTechniqueLibrary()));
    target_ = vitrel::gl_test::CreateSquareTarget(rs_.Get(), kSize);
    ASSERT_TRUE(target_);
    ASSERT_TRUE(framework_.Init());
    vitrel::StateMachine* states = framework_.GetStateMachine();
    states->SetupEntries();
    states->SetFloat(0, 1.0f);  // text scale
    states->SetFloat(1, 1.0f);  // card density
    states->SetFloat(vitrel::kFloatStateZoom, kZoom);

    glyph::GlyphEngineParam param;
    param.harfBuzz = true;
    engine_ = std::make_unique<glyph::GlyphEngine>(param, maco::kCardTextGlyphEngine);

    // One card style for every level of the base state.
    auto holder = vitrel::MakeSmart<maco::LabelStyleHolder>();
    maco::LabelStyleRecord record;
    record.kind = maco::kLabelStyleCardKind;
    for (int32_t level = veld::kPointLabelMinLevel; level <= veld::kPointLabelMaxLevel; ++level) {
      holder->PutRecord(level, veld::kMapCoreLabelBaseState, 0, record);
    }
    labels_->GetProvider()->PutStyle(maco::StyleKeyOf(kPoiKeyA, kPoiKeyB), 3, 0, holder);
    // The view installs its label services before its device gives it a
    // render system: the card text renderer comes with the first frame.
    ASSERT_TRUE(labels_->Install(&framework_));
    EXPECT_EQ(labels_->GetCardText(), nullptr);
    framework_.SetRenderSystem(rs_.Get());
    framework_.Start();
    framework_.UpdateLogic(0);
    ASSERT_NE(labels_->GetCardText(), nullptr);
    EXPECT_EQ(maco::GetPointLabelServices(&framework_)->cardText, labels_->GetCardText());

    textures_.Init(&framework_, nullptr, &host_, nullptr, nullptr, hop_.Get());
    labels_->SetIconCache(&textures_);
  }

  void TearDown() override {
    cards_.clear();
    layout_.reset();
    queue_.Clear();
    blended_.Clear();
    framework_.Stop();
    labels_->Uninstall();
    labels_.reset();
    textures_.Uninit();
    camera_ = nullptr;
    framework_.Uninit();
    engine_.reset();
    target_.Reset();
    if (rs_) rs_->Destroy();
    rs_.Reset();
  }

  // The camera over the city's north-west corner.
  void LookAtCity(const bmd::FixtureCity& city) {
    double x = city.pois().front().at.x;
    double y = city.pois().front().at.y;
    for (const auto& poi : city.pois()) {
      x = std::min(x, static_cast<double>(poi.at.x));
      y = std::min(y, static_cast<double>(poi.at.y));
    }
    camera_ = vitrel::MakeSmart<CityCamera>(x, y);
    vitrel::CameraViewport viewport;
    viewport.width = kSize;
    viewport.height = kSize;
    camera_->SetViewport(viewport);
    framework_.GetRenderView()->SetCamera(camera_.Get(), nullptr);
  }

  // One POI label as the view's label component makes it, prepared for its
  // collision pass (the label lives while its item is referenced).
  ::veld::PointLabelItem* MakeLabel(const std::string& name, const char* language, uint16_t icon, int64_t x,
                                    int64_t y) {
    veld::ViewLabelComponent* component = labels_->GetComponent();
    maco::PointLabelRequest request;
    request.style = labels_->GetServices().styles->GetLabelStyle(kPoiKeyA, kPoiKeyB, false, kLevel, false);
    request.level = kLevel;
    vitrel::SmartPtr<veld::BaseLabelItem> item = component->CreateLabelItem(request);
    if (!item) return nullptr;
    component->SetIcons(item.Get(), {icon});
    component->SetNames(item.Get(), {maco::LabelName{language, name}}, static_cast<int16_t>(kLevel), false);
    component->SetPosition(item.Get(), static_cast<double>(x), static_cast<double>(y));
    auto* label = static_cast<::veld::PointLabelItem*>(item.Get());
    label->SetDisplayState(1, 0, 0);
    label->collision().Prepare(&framework_, false);
    made_.push_back(item);
    return label;
  }

  // The city's POIs as the view's label component makes them: by priority,
  // each kept when its card lies inside the window and clear of the cards
  // kept before (as the collision pass would keep them); the name in
  // English, Chinese or Hebrew by turns.
  void MakeCards(const bmd::FixtureCity& city) {
    std::vector<const bmd::FixtureCity::Poi*> pois;
    for (const auto& poi : city.pois()) pois.push_back(&poi);
    std::stable_sort(pois.begin(), pois.end(), [](const auto* a, const auto* b) { return a->priority > b->priority; });
    std::vector<std::vector<int32_t>> kept;
    for (const bmd::FixtureCity::Poi* poi : pois) {
      const int script = static_cast<int>(kept.size() % 3);
      const std::string& name = script == 0 ? poi->name_en : script == 1 ? poi->name_zh : poi->name_he;
      const char* language = script == 0 ? "en" : script == 1 ? "zh" : "he";
      ::veld::PointLabelItem* label = MakeLabel(name, language, poi->icon, poi->at.x, poi->at.y);
      ASSERT_NE(label, nullptr);
      int32_t rect[4] = {0, 0, 0, 0};
      if (!label->screen().GetCardScreenRect(&framework_, rect)) continue;
      if (rect[0] < kEdge || rect[1] < kEdge || rect[2] > kSize - kEdge || rect[3] > kSize - kEdge) continue;
      bool clear = true;
      for (const auto& r : kept) {
        clear = clear && (rect[2] + kCardGap <= r[0] || r[2] + kCardGap <= rect[0] || rect[3] + kCardGap <= r[1] ||
                          r[3] + kCardGap <= rect[1]);
      }
      if (!clear) continue;
      kept.push_back({rect[0], rect[1], rect[2], rect[3]});
      cards_.push_back(Card{vitrel::SmartPtr<::veld::PointLabelItem>(label), name});
    }
  }

  // One label frame: collision preparation and the layout pass of the
  // shown labels, then the framework's logic step (which uploads the card
  // text atlas after its layout), the icon answers and the render thread's
  // resource work. True when every card was laid out.
  // `after` (when given) draws into the frame's layout after the labels.
  bool Frame(const std::function<void(vitrel::LayoutParameter*)>& after = nullptr) {
    queue_.Clear();
    blended_.Clear();
    for (auto& card : cards_) card.label->collision().Prepare(&framework_, false);
    layout_ = std::make_unique<vitrel::LayoutParameter>(&framework_);
    // One queue keeps a frame buffer's bind, the card drawn into it and its
    // unbind in the order they were queued (as the view's render queues do).
    layout_->SetQueues(&queue_, oneQueue_ ? &queue_ : &blended_);
    layout_->BeginFrame();
    bool all = true;
    for (auto& card : cards_) all = card.label->LayoutWithAlpha(layout_.get(), 1.0f) && all;
    if (after) after(layout_.get());
    framework_.UpdateLogic(0);
    host_.AnswerAll();
    hop_.Run();
    framework_.GetResourceQueue()->Flush();
    framework_.GetResourceQueue()->Process(100000);
    return all;
  }

  bool oneQueue_ = false;

  bool AllIconsDrawn() const {
    for (const auto& card : cards_) {
      veld::CardEntry* entry =
          veld::Find(card.label->component()->entries(), card.label->component()->modes().currentKey, false);
      const auto* drawn = entry != nullptr ? static_cast<const veld::CMapCardComponent*>(entry->card.Get()) : nullptr;
      if (drawn == nullptr || !drawn->iconDrawn()) return false;
    }
    return true;
  }

  std::vector<uint8_t> Draw() {
    return vitrel::gl_test::DrawQueuesTopRowFirst(
        rs_.Get(), target_.Get(), kSize, kSize,
        vitrel::Vector4f{kBackground[0] / 255.0f, kBackground[1] / 255.0f, kBackground[2] / 255.0f, 1.0f},
        {&queue_, &blended_});
  }

  static int DrawnIn(const std::vector<uint8_t>& image, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    int n = 0;
    for (int32_t y = std::max(top, 0); y < std::min(bottom, kSize); ++y) {
      for (int32_t x = std::max(left, 0); x < std::min(right, kSize); ++x) {
        const uint8_t* p = image.data() + (static_cast<size_t>(y) * kSize + x) * 4;
        bool drawn = false;
        for (int c = 0; c < 3; ++c) {
          drawn = drawn || abs(static_cast<int>(p[c]) - static_cast<int>(kBackground[c])) > kDrawnChannelDelta;
        }
        n += drawn ? 1 : 0;
      }
    }
    return n;
  }

  devkit::HeadlessEgl egl_;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs_;
  vitrel::SmartPtr<vitrel::RenderTarget> target_;
  vitrel::Framework framework_;
  vitrel::SmartPtr<CityCamera> camera_;
  std::unique_ptr<glyph::GlyphEngine> engine_;
  point_label_test::FixtureIconHost host_;
  point_label_test::LoaderHop hop_;
  zrc::MapTextureCache textures_;
  // Held by pointer so that it goes (with the card text renderer it made)
  // before the glyph engine and the render system.
  std::unique_ptr<veld::ViewPointLabels> labels_ = std::make_unique<veld::ViewPointLabels>(7);
  std::vector<Card> cards_;
  std::vector<vitrel::SmartPtr<veld::BaseLabelItem>> made_;
  std::unique_ptr<vitrel::LayoutParameter> layout_;
  vitrel::RefQueue<vitrel::Renderer> queue_;
  vitrel::RefQueue<vitrel::Renderer> blended_;
};

TEST_F(PointLabelCardsGlTest, CityPoiCardsDrawTheirIconsAndNamesInThreeScripts) {
  const bmd::FixtureCity city(kCitySeed);
  LookAtCity(city);
  MakeCards(city);
  ASSERT_GE(cards_.size(), 6u);

  int32_t frames = 0;
  do {
    ASSERT_TRUE(Frame());
  } while (!AllIconsDrawn() && ++frames < kMaxFrames);
  ASSERT_TRUE(AllIconsDrawn());
  const std::vector<uint8_t> image = Draw();

  // Every card: its icon in the icon square, its name beside it, at the
  // card's place.
  for (const auto& card : cards_) {
    int32_t r[4] = {0, 0, 0, 0};
    ASSERT_TRUE(card.label->screen().GetCardScreenRect(&framework_, r));
    const int32_t iconRight = r[0] + kIconSquare;
    EXPECT_GE(DrawnIn(image, r[0], r[1], iconRight, r[3]), kMinIconPixels) << card.name;
    EXPECT_GE(DrawnIn(image, iconRight, r[1], r[2], r[3]), kMinNamePixels) << card.name;
  }

  bool matches = false;
  const devkit::testing::ImageComparison c = devkit::testing::CompareWithReference(
      image, kSize, kSize, std::string(LABEL_POINT_TEST_DATA_DIR) + "/city_poi_cards.png", kChannelTolerance,
      kMaxDifferingShare, std::string(LABEL_POINT_TEST_OUTPUT_DIR) + "/city_poi_cards_diff.png", &matches);
  EXPECT_TRUE(matches) << c.differing << " of " << c.total << " pixels differ; diff image: " << c.diff_path;
}

// A long POI name is drawn whole: its card is wider than the fixed card
// and the name's letters reach past the fixed card's right edge (the name
// was cut with an ellipsis inside a card of fixed width).
TEST_F(PointLabelCardsGlTest, ALongPoiNameIsDrawnWholeInACardSizedToIt) {
  const bmd::FixtureCity city(kCitySeed, bmd::FixtureNameScripts::kThree, bmd::kFixtureSixLanguages[0],
                              bmd::FixturePoiNames::kLong);
  LookAtCity(city);
  // The city's first POI has a long name.
  const std::string name = city.pois().front().name_en;
  ASSERT_GE(name.size(), bmd::kFixtureLongNameMin);
  // The window's top-left corner is the city's north-west corner.
  int64_t x = city.pois().front().at.x;
  int64_t y = city.pois().front().at.y;
  for (const auto& poi : city.pois()) {
    x = std::min(x, poi.at.x);
    y = std::min(y, poi.at.y);
  }
  ::veld::PointLabelItem* label = MakeLabel(name, "en", city.pois().front().icon, x + kLongNameAt, y + kLongNameAt);
  ASSERT_NE(label, nullptr);
  cards_.push_back(Card{vitrel::SmartPtr<::veld::PointLabelItem>(label), name});
  int32_t frames = 0;
  do {
    ASSERT_TRUE(Frame());
  } while (!AllIconsDrawn() && ++frames < kMaxFrames);
  ASSERT_TRUE(AllIconsDrawn());
  const std::vector<uint8_t> image = Draw();
  int32_t r[4] = {0, 0, 0, 0};
  ASSERT_TRUE(label->screen().GetCardScreenRect(&framework_, r));
  ASSERT_GE(r[0], 0);
  ASSERT_LE(r[2], kSize);
  const int32_t fixedRight = r[0] + kShortCardWidth;
  EXPECT_GT(r[2], fixedRight) << "the card is as wide as its name";
  EXPECT_GE(DrawnIn(image, fixedRight, r[1], r[2], r[3]), kMinNamePixels) << "the name's tail is drawn";
}

// The label scene's card offscreen manager: label cards drawn into their
// frame buffers (draw count 0: once) and shown from their textures look as
// the same cards drawn directly (at most 1 % of the pixels off by more than
// 8); handed back, they draw directly again.
TEST_F(PointLabelCardsGlTest, LabelCardsDrawnThroughTheOffscreenManagerMatchTheDirectDraw) {
  const bmd::FixtureCity city(kCitySeed);
  LookAtCity(city);
  MakeCards(city);
  ASSERT_GE(cards_.size(), 3u);
  cards_.resize(3);
  oneQueue_ = true;
  int32_t frames = 0;
  do {
    ASSERT_TRUE(Frame());
  } while (!AllIconsDrawn() && ++frames < kMaxFrames);
  ASSERT_TRUE(AllIconsDrawn());
  const std::vector<uint8_t> direct = Draw();

  veld::CardOffscreenManager offscreen;
  std::vector<veld::CMapCardComponent*> held;
  for (const auto& card : cards_) {
    veld::CardEntry* entry =
        veld::Find(card.label->component()->entries(), card.label->component()->modes().currentKey, false);
    ASSERT_NE(nullptr, entry);
    auto* shown = static_cast<veld::CMapCardComponent*>(entry->card.Get());
    ASSERT_TRUE(offscreen.Add(vitrel::SmartPtr<veld::CMapCardComponent>(shown), 0));
    held.push_back(shown);
  }
  EXPECT_EQ(3u, offscreen.Count());
  bool drawn = false;
  ASSERT_TRUE(Frame([&](vitrel::LayoutParameter* layout) { drawn = offscreen.Draw(layout); }));
  EXPECT_TRUE(drawn);
  const std::vector<uint8_t> throughFrameBuffers = Draw();
  for (veld::CMapCardComponent* card : held) {
    EXPECT_TRUE(card->renderBase().isFboComplete()) << "one complete draw finishes the texture";
  }
  size_t differing = 0;
  for (size_t i = 0; i + 3 < direct.size(); i += 4) {
    bool off = false;
    for (int c = 0; c < 3; ++c) off = off || abs(direct[i + c] - throughFrameBuffers[i + c]) > kChannelTolerance;
    differing += off ? 1 : 0;
  }
  EXPECT_LE(static_cast<double>(differing), kMaxDifferingShare * kSize * kSize) << differing << " pixels differ";
  EXPECT_GT(DrawnIn(throughFrameBuffers, 0, 0, kSize, kSize), kMinIconPixels) << "the cards show";

  // A refresh draws the frame buffers again; handed back, a card draws
  // directly.
  EXPECT_TRUE(offscreen.Update(nullptr, true));
  EXPECT_FALSE(held[0]->renderBase().isFboComplete());
  EXPECT_TRUE(offscreen.Remove(held[0], veld::kCardPlaceWorld));
  EXPECT_FALSE(offscreen.Remove(held[0], veld::kCardPlaceWorld));
  EXPECT_FALSE(held[0]->renderBase().hasFbo());
  EXPECT_EQ(2u, offscreen.Count());
}

}  // namespace point_label_cards_gl_test
