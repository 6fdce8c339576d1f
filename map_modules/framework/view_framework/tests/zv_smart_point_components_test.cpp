// The point placemarks' services of a view's smart-map scenes: scene
// styles as placemark styles, the scenes' style records through the view's
// scene styles, label images by name, and the text build step over the
// label glyph engine.
#include "map_modules/framework/view_framework/scene_points/zv_smart_point_components.h"

#include <gtest/gtest.h>
#include <math.h>

#include <memory>
#include <string>
#include <vector>

#include "collision/core/collision_item.h"
#include "collision/core/collision_shape.h"
#include "collision/core/tests/collision_test_support.h"
#include "glyph/engine/glyph_engine.h"
#include "glyph/engine/tests/fake_font_loader.h"
#include "glyph/resource/map_image.h"
#include "map_modules/framework/view_framework/zv_smart_component_factory.h"
#include "render/framework/framework.h"
#include "scene/placemark/smart_map_label_item.h"
#include "smartmap/smart_styles.h"

namespace veld {
namespace {

using smartmap::CZvSmartMapCardStyle;

TEST(PointStyleOfSceneStyleTest, IconAndLabelStylesBecomeIconAndTextStylesOthersNothing) {
  smartmap::CZvSmartIconStyle icon;
  icon.m_strIconName = "asset://icons/poi_1.png";
  icon.m_dScale = 1.5;
  icon.m_dAnchorX = 0.5;
  icon.m_dAnchorY = 1.0;
  icon.m_bOverlap[0] = false;
  icon.m_bOverlap[1] = true;
  icon.m_bOverlap[2] = true;
  icon.m_vecLevelValues.push_back({3, 10, 2.0});
  smartmap::CardStyleRef madeIcon = PointStyleOfSceneStyle(icon);
  ASSERT_TRUE(madeIcon);
  EXPECT_EQ(CZvSmartMapCardStyle::kTypeIcon, madeIcon->styleType);
  EXPECT_EQ(icon.m_strIconName, madeIcon->textureName);
  EXPECT_EQ(1.5, madeIcon->iconScale);
  EXPECT_EQ(0.5, madeIcon->anchor[0]);
  EXPECT_EQ(1.0, madeIcon->anchor[1]);
  EXPECT_FALSE(madeIcon->overlap);
  EXPECT_TRUE(madeIcon->mapOverlap);
  EXPECT_TRUE(madeIcon->cascadeCollision);
  ASSERT_EQ(1u, madeIcon->zoomTable.size());
  EXPECT_EQ(3, madeIcon->zoomTable[0].minZoom);
  EXPECT_EQ(10, madeIcon->zoomTable[0].maxZoom);
  EXPECT_EQ(2.0, madeIcon->zoomTable[0].value);

  // A label style is an icon style too: it still becomes a text.
  smartmap::CZvSmartLabelStyle label;
  label.m_nFontSize = 14;
  label.m_nWeight = 3;
  label.m_dOffsetX = 2.0;
  label.m_dOffsetY = -4.0;
  label.m_nTextColor = 0xFF333333u;
  label.m_fStrokeWidth = 2.0f;
  smartmap::CardStyleRef text = PointStyleOfSceneStyle(label);
  ASSERT_TRUE(text);
  EXPECT_EQ(CZvSmartMapCardStyle::kTypeText, text->styleType);
  EXPECT_EQ(14.0f, text->fontSize);
  EXPECT_EQ(3, text->fontWeightIndex);
  EXPECT_EQ(2.0, text->textOffset[0]);
  EXPECT_EQ(-4.0, text->textOffset[1]);
  EXPECT_TRUE(text->textureName.empty());
  EXPECT_TRUE(IsUnsetAnchorValue(text->anchor[0])) << "an unset anchor stays unset";
  EXPECT_EQ(0xFF333333u, text->textColor);
  EXPECT_EQ(0.0f, text->borderWidth) << "a stroke without a border colour draws no border";
  label.m_nBorderColor = 0xFFFFFFFFu;
  text = PointStyleOfSceneStyle(label);
  EXPECT_EQ(0xFFFFFFFFu, text->borderColor);
  EXPECT_EQ(2.0f, text->borderWidth);

  // A card style gives a card with its template and placement; without a
  // template it has nothing to lay out.
  EXPECT_FALSE(PointStyleOfSceneStyle(smartmap::CZvSmartCardStyle()));
  smartmap::CZvSmartCardStyle card;
  card.m_strTemplate = "<div><label>$[name]</label></div>";
  card.m_dAnchorX = 0.5;
  card.m_dAnchorY = 1.0;
  card.m_bOverlap[0] = false;
  card.m_bOverlap[2] = true;
  smartmap::CardStyleRef madeCard = PointStyleOfSceneStyle(card);
  ASSERT_TRUE(madeCard);
  EXPECT_EQ(CZvSmartMapCardStyle::kTypeCard, madeCard->styleType);
  EXPECT_EQ(card.m_strTemplate, madeCard->cardXmlTemplate);
  EXPECT_EQ(0.5, madeCard->anchor[0]);
  EXPECT_EQ(1.0, madeCard->anchor[1]);
  EXPECT_FALSE(madeCard->overlap);
  EXPECT_TRUE(madeCard->cascadeCollision);
  EXPECT_TRUE(madeCard->textureName.empty()) << "a card is no icon";
  EXPECT_FALSE(PointStyleOfSceneStyle(smartmap::CZvSmartDataStyle()));
}

// The scene styles of a framework with one scene's "poi" style map: its
// normal pair lists an icon, a label, a card and a data style; its
// "carddirect" pair only a data style.
class ScenePointServicesTest : public ::testing::Test {
 protected:
  static constexpr int64_t kPoiMap = 77;

  void SetUp() override {
    styles_ = vitrel::MakeSmart<SmartSceneStyles>();
    auto normal = vitrel::MakeSmart<maco::CMapStyleRecord>();
    auto icon = vitrel::MakeSmart<smartmap::CZvSmartIconStyle>();
    icon->m_strIconName = "poi.png";
    auto label = vitrel::MakeSmart<smartmap::CZvSmartLabelStyle>();
    label->m_nFontSize = 14;
    auto card = vitrel::MakeSmart<smartmap::CZvSmartCardStyle>();
    card->m_strTemplate = "<div><label>$[name]</label></div>";
    normal->addStyle(icon);
    normal->addStyle(label);
    normal->addStyle(card);
    normal->addStyle(vitrel::MakeSmart<smartmap::CZvSmartDataStyle>());
    auto colours = vitrel::MakeSmart<maco::CMapStyleRecord>();
    colours->addStyle(vitrel::MakeSmart<smartmap::CZvSmartDataStyle>());
    SmartSceneStyles::SceneSources sources;
    sources.pointStyles = [normal, colours](int64_t key, const std::string& pair,
                                            std::vector<smartmap::SmartStylePtr>& out) {
      if (key != kPoiMap) return;
      if (pair == smartmap::kStyleStateNormal) out.push_back(normal);
      if (pair == smartmap::kStyleStateCardDirect) out.push_back(colours);
    };
    styles_->addSceneSources(this, std::move(sources));
    services_ = styles_->pointServices(&framework_);
    ASSERT_NE(nullptr, services_);
  }

  vitrel::Framework framework_;
  vitrel::SmartPtr<SmartSceneStyles> styles_;
  ScenePointServices* services_ = nullptr;
};

TEST_F(ScenePointServicesTest, StyleRecordsHoldTheIconTextAndCardOfTheScenesRecords) {
  EXPECT_EQ(services_, styles_->pointServices(&framework_)) << "one per view";
  EXPECT_EQ(nullptr, styles_->pointServices(nullptr));
  const struct {
    int64_t key;
    const char* pair;
    size_t records;
  } kCases[] = {
      {kPoiMap, smartmap::kStyleStateNormal, 1},
      {kPoiMap, smartmap::kStyleStateCardDirect, 0},  // colours only: no record
      {kPoiMap + 1, smartmap::kStyleStateNormal, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.pair);
    std::vector<smartmap::StyleRecordRef> records;
    services_->getStyleRecords(c.key, c.pair, records);
    ASSERT_EQ(c.records, records.size());
    if (records.empty()) continue;
    ASSERT_EQ(3u, records[0]->styles.size());
    EXPECT_EQ(CZvSmartMapCardStyle::kTypeIcon, records[0]->styles[0]->styleType);
    EXPECT_EQ("poi.png", records[0]->styles[0]->textureName);
    EXPECT_EQ(CZvSmartMapCardStyle::kTypeText, records[0]->styles[1]->styleType);
    EXPECT_EQ(CZvSmartMapCardStyle::kTypeCard, records[0]->styles[2]->styleType);
  }
  // Without a scene (its host's sources removed) nothing is found.
  styles_->removeSceneSources(this);
  std::vector<smartmap::StyleRecordRef> none;
  services_->getStyleRecords(kPoiMap, smartmap::kStyleStateNormal, none);
  EXPECT_TRUE(none.empty());
}

TEST_F(ScenePointServicesTest, LabelImagesAreTheScenesDecodedImagesByName) {
  auto decoded = std::make_shared<zrc::CZvMapImage>();
  std::vector<uint8_t> pixels(4 * 4 * 4, 255);
  decoded->initWithRawData(pixels.data(), pixels.size(), 4, 4, false, vitrel::kDataBlockCopy);
  auto empty = std::make_shared<zrc::CZvMapImage>();
  std::vector<std::string> asked;
  SmartSceneStyles::SceneSources sources;
  sources.labelImages = [&](const std::string& name) -> std::shared_ptr<zrc::CZvMapImage> {
    asked.push_back(name);
    if (name == "poi.png") return decoded;
    if (name == "broken.png") return empty;
    return nullptr;
  };
  styles_->addSceneSources(this, std::move(sources));
  EXPECT_TRUE(services_->hasTexture("poi.png"));
  EXPECT_FALSE(services_->hasTexture("broken.png")) << "an image without pixels is no texture";
  EXPECT_FALSE(services_->hasTexture("other.png"));
  EXPECT_FALSE(services_->hasTexture(""));
  bool loadable = false;
  EXPECT_TRUE(services_->findImage("poi.png", loadable));
  EXPECT_TRUE(loadable);
  // Not asked to load, or no render system to upload with: no texture, and
  // nothing kept.
  EXPECT_EQ(nullptr, services_->getTexture("poi.png", MakeImageRequest("poi.png"), false));
  EXPECT_EQ(nullptr, services_->getTexture("poi.png", MakeImageRequest("poi.png"), true));
  EXPECT_EQ(0u, services_->textureCount());
  // Ground overlays of a view (no image source of their own) look up the same images.
  EXPECT_FALSE(styles_->findImage(&framework_, "ground.png"));
  EXPECT_EQ((std::vector<std::string>{"poi.png", "broken.png", "other.png", "poi.png", "poi.png", "ground.png"}),
            asked);
}

TEST_F(ScenePointServicesTest, TextsAreSizedByTheLabelGlyphEngineAndWaitWithoutIt) {
  auto make = [](const char* text, int32_t size) {
    auto element = vitrel::MakeSmart<smartmap::TextLabelElement>();
    element->text = text;
    element->fontSize = size;
    return element;
  };
  smartmap::TextLabelElementRef park = make("Park", 16);
  services_->texts()->add(park.Get());
  ASSERT_EQ(1u, services_->texts()->size());
  // No glyph engine: the text is not measured and waits for a later frame.
  services_->buildTexts();
  EXPECT_EQ(smartmap::TextLabelElement::kUnbuilt, park->state);
  EXPECT_EQ(0u, services_->texts()->size());
  EXPECT_EQ(0.0f, park->width);

  glyph_test::FakeFontLoader loader;
  {
    glyph::GlyphEngine engine(glyph::GlyphEngine::Param(), 1);
    glyph_test::InstallFake(engine.getDataLoader(), &loader);
    smartmap::TextLabelElementRef dense = make("Pond", 16);
    dense->density = 2.0f;
    smartmap::TextLabelElementRef blank = make("", 16);
    // A second point's text of the same key: it waits for the next build.
    smartmap::TextLabelElementRef twin = make("Park", 16);
    for (const auto& text : {park, dense, blank, twin}) services_->texts()->add(text.Get());
    EXPECT_EQ(smartmap::TextLabelElement::kUnbuilt, twin->state);
    services_->buildTexts();
    // The test font's glyphs are half their size wide.
    EXPECT_EQ(smartmap::TextLabelElement::kBuilt, park->state);
    EXPECT_FLOAT_EQ(4 * 8.0f, park->width);
    EXPECT_FLOAT_EQ(16.0f, park->height);
    EXPECT_FLOAT_EQ(4 * 16.0f, dense->width) << "measured at the screen's density";
    EXPECT_FLOAT_EQ(32.0f, dense->height);
    EXPECT_EQ(smartmap::TextLabelElement::kUnbuilt, blank->state);
    services_->texts()->add(twin.Get());
    services_->buildTexts();
    EXPECT_EQ(smartmap::TextLabelElement::kBuilt, twin->state);
    EXPECT_FLOAT_EQ(park->width, twin->width);
  }
}

// An icon quad of four corners about its anchor (x right, y up, pixels),
// as the icon element places them: strip order p0, p1, p3, p2.
IconQuad QuadOf(const float corners[4][2]) {
  IconQuad quad;
  quad.anchor[0] = 100.0f;
  quad.anchor[1] = 200.0f;
  const int strip[4] = {0, 1, 3, 2};
  for (int i = 0; i < 4; ++i) {
    quad.positions[i][0] = quad.anchor[0] + corners[strip[i]][0];
    quad.positions[i][1] = quad.anchor[1] + corners[strip[i]][1];
  }
  return quad;
}

// A turned icon keeps its own size and shows its angle on the screen
// (clockwise, y down); an upright one is its box about the anchor.
TEST(ScreenIconQuadsTest, AQuadIsItsOwnBoxTurnedByTheAngleOfItsBottomEdge) {
  struct Case {
    const char* name;
    float degrees;  // counter-clockwise on the map (y up)
    float anchorShift[2];
  };
  const Case cases[] = {
      {"upright", 0.0f, {0.0f, 0.0f}},
      {"quarter turn", 90.0f, {0.0f, 0.0f}},
      {"thirty degrees", 30.0f, {0.0f, 0.0f}},
      {"turned about a bottom anchor", -45.0f, {0.0f, 10.0f}},
  };
  for (const Case& c : cases) {
    // A 40 x 20 box, its anchor `anchorShift` from the box's centre.
    const float box[4][2] = {{-20.0f, -10.0f}, {20.0f, -10.0f}, {20.0f, 10.0f}, {-20.0f, 10.0f}};
    const float r = c.degrees * 3.14159265f / 180.0f;
    float turned[4][2];
    for (int i = 0; i < 4; ++i) {
      const float x = box[i][0] + c.anchorShift[0];
      const float y = box[i][1] + c.anchorShift[1];
      turned[i][0] = cosf(r) * x - sinf(r) * y;
      turned[i][1] = sinf(r) * x + cosf(r) * y;
    }
    float out[4];
    float angle = 0.0f;
    ASSERT_TRUE(ScreenIconQuads::ScreenQuadBox(QuadOf(turned), 0.0f, out, &angle)) << c.name;
    EXPECT_NEAR(-r, angle, 1e-4f) << c.name << ": a counter-clockwise turn on the map is clockwise in y-down pixels";
    EXPECT_NEAR(40.0f, out[2] - out[0], 1e-3f) << c.name;
    EXPECT_NEAR(20.0f, out[3] - out[1], 1e-3f) << c.name;
    // The anchor keeps its place in the box (y down: up on the map is
    // negative).
    EXPECT_NEAR(-20.0f + c.anchorShift[0], out[0], 1e-3f) << c.name;
    EXPECT_NEAR(-10.0f - c.anchorShift[1], out[1], 1e-3f) << c.name;
  }
  const float flat[4][2] = {{0.0f, 0.0f}, {0.0f, 0.0f}, {0.0f, 0.0f}, {0.0f, 0.0f}};
  float out[4];
  float angle = 0.0f;
  EXPECT_FALSE(ScreenIconQuads::ScreenQuadBox(QuadOf(flat), 0.0f, out, &angle)) << "a quad without area draws nothing";
  // A billboard turned by the map's angle (as the icon element places it)
  // is upright on a map turned by that angle; a quad not turned back turns
  // with the map.
  const float box[4][2] = {{-20.0f, -10.0f}, {20.0f, -10.0f}, {20.0f, 10.0f}, {-20.0f, 10.0f}};
  const float mapAngle = 40.0f;
  const float r = mapAngle * 3.14159265f / 180.0f;
  float turned[4][2];
  for (int i = 0; i < 4; ++i) {
    turned[i][0] = cosf(r) * box[i][0] - sinf(r) * box[i][1];
    turned[i][1] = sinf(r) * box[i][0] + cosf(r) * box[i][1];
  }
  ASSERT_TRUE(ScreenIconQuads::ScreenQuadBox(QuadOf(turned), mapAngle, out, &angle));
  EXPECT_NEAR(0.0f, angle, 1e-4f) << "a billboard stays upright";
  EXPECT_NEAR(40.0f, out[2] - out[0], 1e-3f);
  ASSERT_TRUE(ScreenIconQuads::ScreenQuadBox(QuadOf(box), mapAngle, out, &angle));
  EXPECT_NEAR(r, angle, 1e-4f) << "a quad fixed on the map turns with it";
}

// A text box sits on its screen point by its anchor, moved by its offset.
TEST(ScreenPointTextsTest, ATextBoxSitsOnItsPointByItsAnchorAndOffset) {
  struct Case {
    const char* name;
    int32_t anchorMode;
    double anchor[2];
    double offset[2];
    float left;
    float top;
  };
  const Case cases[] = {
      {"centred", kIconAnchorCentre, {0.0, 0.0}, {0.0, 0.0}, 50.0f - 30.0f, 80.0f - 10.0f},
      {"left middle (text to the right)", kIconAnchorCustom, {0.0, 0.5}, {0.0, 0.0}, 50.0f, 70.0f},
      {"bottom centre (text above)", kIconAnchorCustom, {0.5, 1.0}, {0.0, 0.0}, 20.0f, 60.0f},
      {"offset", kIconAnchorCustom, {0.0, 0.0}, {4.0, -6.0}, 54.0f, 74.0f},
  };
  for (const Case& c : cases) {
    PlacemarkTextRequest request;
    request.screen[0] = 50.0;
    request.screen[1] = 80.0;
    request.width = 60.0f;
    request.height = 20.0f;
    request.anchorMode = c.anchorMode;
    request.anchor[0] = c.anchor[0];
    request.anchor[1] = c.anchor[1];
    request.offset[0] = c.offset[0];
    request.offset[1] = c.offset[1];
    float origin[2];
    ScreenPointTexts::TextOrigin(request, origin);
    EXPECT_FLOAT_EQ(c.left, origin[0]) << c.name;
    EXPECT_FLOAT_EQ(c.top, origin[1]) << c.name;
  }
}

// A text takes its first candidate clear of its own icon: the centre one
// covers a centred icon, the side ones do not; a text that may overlap
// keeps its first; one with only covering candidates is hidden.
TEST(ScenePointComponentTest, ATextTakesItsFirstCandidateClearOfItsIcon) {
  PlacemarkShape icon;
  icon.width = 24.0f;
  icon.height = 24.0f;
  icon.anchor = PlacemarkAnchor{0.5, 0.5};
  auto candidate = [&](int32_t direction, double x, double y) {
    PlacemarkCandidate c;
    c.direction = direction;
    c.mainAnchor = icon.anchor;
    c.anchor = PlacemarkAnchor{x, y};
    c.width = 100.0f;
    c.height = 20.0f;
    return c;
  };
  struct Case {
    const char* name;
    std::vector<PlacemarkCandidate> candidates;
    bool overlap;
    int32_t chosen;
  };
  const Case cases[] = {
      {"centre then left", {candidate(kDirectionCentre, 0.5, 0.5), candidate(kDirectionLeft, 1.0, 0.5)}, false, 1},
      {"below first", {candidate(kDirectionBelow, 0.5, 0.0), candidate(kDirectionLeft, 1.0, 0.5)}, false, 0},
      {"may overlap", {candidate(kDirectionCentre, 0.5, 0.5)}, true, 0},
      {"only covering", {candidate(kDirectionCentre, 0.5, 0.5), candidate(kDirectionFree, 0.5, 0.5)}, false, -1},
      {"no candidates", {}, false, -1},
  };
  for (const Case& c : cases) {
    PlacemarkShape text;
    text.overlap = c.overlap;
    text.candidates = c.candidates;
    EXPECT_EQ(c.chosen, ScenePointComponent::ClearCandidate(icon, text)) << c.name;
  }
}

// A point with a centred 24 px icon whose text may go below or above it,
// a cascading text beside it, a card and a text that may overlap.
PlacemarkCollisionItem MakeCollidingPoint(uint32_t firstId) {
  PlacemarkCollisionItem point;
  point.minZoom = 10.0f;
  point.maxZoom = 18.0f;
  point.priority = 7;
  point.id = 99;
  point.main.itemId = firstId;
  point.main.enabled = true;
  point.main.width = 24.0f;
  point.main.height = 24.0f;
  point.main.anchor = PlacemarkAnchor{0.5, 0.5};
  auto candidate = [&](int32_t direction, double x, double y, float w, float h) {
    PlacemarkCandidate c;
    c.direction = direction;
    c.mainAnchor = point.main.anchor;
    c.anchor = PlacemarkAnchor{x, y};
    c.width = w;
    c.height = h;
    return c;
  };
  PlacemarkShape& text = point.addShape(0);
  text.itemId = firstId + 1;
  text.kind = smartmap::CZvSmartMapIconLabelItem::kKindText;
  text.candidates = {candidate(kDirectionBelow, 0.5, 0.0, 80.0f, 20.0f),
                     candidate(kDirectionAbove, 0.5, 1.0, 80.0f, 20.0f)};
  PlacemarkShape& free = point.addShape(0);
  free.itemId = firstId + 2;
  free.kind = smartmap::CZvSmartMapIconLabelItem::kKindText;
  free.overlap = true;
  free.candidates = {candidate(kDirectionCentre, 0.5, 0.5, 30.0f, 10.0f)};
  PlacemarkShape& card = point.addShape(0);
  card.itemId = firstId + 3;
  card.kind = smartmap::CZvSmartMapIconLabelItem::kKindCard;
  card.candidates = {candidate(kDirectionCentre, 0.5, 1.0, 120.0f, 60.0f)};
  PlacemarkShape& cascade = point.addShape(1);
  cascade.itemId = firstId + 4;
  cascade.kind = smartmap::CZvSmartMapIconLabelItem::kKindText;
  cascade.cascade = true;
  cascade.candidates = {candidate(kDirectionBelow, 0.5, 0.0, 40.0f, 16.0f)};
  return point;
}

collision::ICollisionItemPtr MakeItem(uint64_t id) {
  auto item = vitrel::MakeSmart<collision::MapCollisionItem>(collision::kTemplateLine, 2u);
  item->setIdentity(1, 2, id, -1, 0);
  return item;
}

// The item carries the point's range, priority and main box at its
// position; its first non-overlapping text becomes the primary candidates
// (one box per candidate, placed from the main box's corner) and its
// cascading text the secondary ones; the overlapping text and the card
// stay out. A point without a main box gives no item.
TEST(ScenePointCollisionTest, TheItemHoldsTheMainBoxAndTheTextCandidatesOfThePoint) {
  const PlacemarkCollisionItem point = MakeCollidingPoint(10);
  const double position[3] = {116.4, 39.9, 5.0};
  collision::ICollisionItemPtr item = MakeItem(1);
  ASSERT_TRUE(FillScenePointCollisionItem(point, position, *item));
  EXPECT_EQ(item->getLevelRange(), std::make_pair(10.0f, 18.0f));
  EXPECT_EQ(item->getPriority(), 7);
  EXPECT_EQ(item->getOrderKey(), 99u);
  EXPECT_EQ(item->getTemplateData()->projectionMode, 1);
  EXPECT_DOUBLE_EQ(item->getWorldPosition().x, 116.4);
  EXPECT_DOUBLE_EQ(item->getWorldPosition().y, 39.9);
  const collision::MapCollisionPointData* data = item->getPointData();
  EXPECT_FLOAT_EQ(data->width, 24.0f);
  EXPECT_FLOAT_EQ(data->anchorX, 0.5f);
  EXPECT_TRUE(data->ownBoxIncluded);

  const collision::MapCollisionCandidateList& primary = *item->getCandidateList(true);
  ASSERT_EQ(primary.size(), 1u);
  EXPECT_EQ(primary[0].resultId, 11);
  ASSERT_EQ(primary[0].candidates.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const collision::MapCollisionCandidate& c = primary[0].candidates[i];
    EXPECT_EQ(c.slot, static_cast<int32_t>(i));
    ASSERT_EQ(c.glyphs.size(), 1u);
    double box[4];
    ASSERT_TRUE(ScenePointCandidateBox(point.main, point.shapes[0][0].candidates[i], box));
    // The main box's corner is 12 px left of and above the point.
    EXPECT_EQ(c.glyphs[0].offsetX, static_cast<int32_t>(lround(box[0] + 12.0))) << i;
    EXPECT_EQ(c.glyphs[0].offsetY, static_cast<int32_t>(lround(box[1] + 12.0))) << i;
    EXPECT_FLOAT_EQ(c.glyphs[0].width, 80.0f);
    EXPECT_FLOAT_EQ(c.glyphs[0].height, 20.0f);
  }
  const collision::MapCollisionCandidateList& secondary = *item->getCandidateList(false);
  ASSERT_EQ(secondary.size(), 1u);
  EXPECT_EQ(secondary[0].resultId, 14);
  EXPECT_EQ(secondary[0].candidates.size(), 1u);

  PlacemarkCollisionItem flat = point;
  flat.main.height = 0.0f;
  EXPECT_FALSE(FillScenePointCollisionItem(flat, position, *MakeItem(2)));
}

// Through the collision world: a point whose icon sits where another
// point's text would go below it pushes that text above; the result sends
// it there, keeps the overlapping text at its first candidate and the card
// at its own. A point the world hides is not shown; a text without a
// chosen slot is hidden.
TEST(ScenePointCollisionTest, APointsTextMovesAwayFromAnotherPointsIcon) {
  collision::testing::OrthoProxy proxy;
  const collision::MapCollisionParam param = collision::testing::makeParam(&proxy);
  // The smart-map layer of the view: its items collide with every item
  // type but one.
  collision::MapCollisionLayerDefinition layer;
  layer.collisionSets = 0x7FFFFFBFu;
  const PlacemarkCollisionItem a = MakeCollidingPoint(10);
  const PlacemarkCollisionItem b = MakeCollidingPoint(20);
  // Screen = (world - 1000) / 2: a at (300, 300), b's icon where a's
  // text below would be (its box from 12 to 32 px below a's point).
  const double atA[3] = {1600.0, 1600.0, 0.0};
  const double atB[3] = {1600.0, 1600.0 + 2.0 * 30.0, 0.0};
  collision::ICollisionItemPtr itemA = MakeItem(1);
  collision::ICollisionItemPtr itemB = MakeItem(2);
  ASSERT_TRUE(FillScenePointCollisionItem(a, atA, *itemA));
  ASSERT_TRUE(FillScenePointCollisionItem(b, atB, *itemB));
  itemB->setPriority(100, -1);
  ASSERT_TRUE(collision::testing::prepare(*itemB, layer, param));
  ASSERT_TRUE(collision::testing::prepare(*itemA, layer, param));
  collision::CollisionWorld world(1000, 1000, 0, 0, 2);
  collision::CollisionContext context;
  context.world = &world;
  collision::placeRuntimeItems({itemB.Get(), itemA.Get()}, context);

  collision::MapCollisionResult resultA;
  itemA->getTemplateData()->fillResult(resultA);
  PlacemarkCollisionResult out;
  PlacemarkCollisionRecord placement;
  ScenePointResultOf(resultA, a, out, placement);
  EXPECT_TRUE(out.visible);
  EXPECT_EQ(out.itemId, 10u);
  EXPECT_EQ(placement.direction, kDirectionCentre);
  ASSERT_EQ(out.further[0].size(), 3u);
  EXPECT_EQ(out.further[0][0].itemId, 11u);
  EXPECT_EQ(out.further[0][0].direction, kDirectionAbove);
  EXPECT_EQ(out.further[0][1].direction, kDirectionCentre);
  EXPECT_EQ(out.further[0][2].shapeKind, 1);
  EXPECT_EQ(out.further[0][2].direction, kDirectionCentre);

  collision::MapCollisionResult resultB;
  itemB->getTemplateData()->fillResult(resultB);
  ScenePointResultOf(resultB, b, out, placement);
  EXPECT_EQ(out.further[0][0].direction, kDirectionBelow);

  collision::MapCollisionResult hidden;
  hidden.shown = false;
  ScenePointResultOf(hidden, a, out, placement);
  EXPECT_FALSE(out.visible);
  EXPECT_EQ(out.further[0][0].direction, kDirectionNone);
  EXPECT_EQ(out.further[1][0].direction, kDirectionNone);
}

}  // namespace
}  // namespace veld
