/*
 * Runs card markers against a fake host that supplies zoom, theme and projection and keeps what
 * the marker sends back. Most tests set an info or layouts on the marker, run a layout pass, and
 * then read the card's build record or the host's lists of record codes and texture look-ups.
 * Direct infos build at once, while deferred ones are followed by a layout pass before they are
 * checked. The rest cover hit tests, collision rects, view events, and the text functions that
 * fill placeholders and read layout parameters.
 */
#include "overlay/point/map_deepinfo_marker.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "map_modules/base_api/tests/map_log_capture.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/point/card_marker_text.h"
#include "qtk/geo_converter.h"

namespace veld {
namespace {

constexpr double kLon = 116.39;
constexpr double kLat = 39.91;

// A view of 800 x 600 pixels whose camera puts (kLon, kLat) at (400, 300),
// one level-20 unit per pixel.
class FakeHost : public ICardMarkerHost {
 public:
  // The origin is the pixel position of (kLon, kLat); projectWorld() subtracts it and adds half
  // the view size, which puts that point at the centre.
  FakeHost() { LonLatToPixel20(kLon, kLat, originX, originY); }
  bool getCurrentZoom(float& out) override {
    // The zoom is written even when the answer is false. In the lost-zoom case the value left in
    // out is still within range, so the marker has to go by the return value.
    out = zoom;
    return hasZoom;
  }
  void getTheme(std::string& name, int32_t& mode) override {
    name = theme;
    mode = 0;
  }
  ThemeHandlerFactory* getThemeHandlerFactory() override { return nullptr; }
  float getDensity() override { return 1.0f; }
  void getViewSize(int32_t& width, int32_t& height) override {
    width = 800;
    height = 600;
  }
  // Height is ignored and the projection succeeds for any point, so a card leaves the screen only
  // by its x and y.
  bool projectWorld(double x, double y, double z, double& sx, double& sy) override {
    (void)z;
    sx = x - originX + 400.0;
    sy = y - originY + 300.0;
    return true;
  }
  // Publications and withdrawals are both stored, so records[i] belongs to codes[i].
  void setCardRecord(int32_t code, const CardMarkerRecord& record) override {
    codes.push_back(code);
    records.push_back(record);
  }
  // Answers 0 for an unknown id, 1 for a known one that is not ready and 2 for a ready one; the
  // size and kind are written only with 2. Each call is logged, which lets a test count look-ups.
  int32_t findMarkerTexture(int32_t markerId, vitrel::SmartPtr<vitrel::Texture>& texture, int32_t& width,
                            int32_t& height, int32_t& kind) override {
    lookups.push_back(markerId);
    const auto it = items.find(markerId);
    if (it == items.end()) return 0;
    if (!it->second) return 1;
    texture.Reset();  // no GPU here; the slot still takes the answer
    width = 16;
    height = 16;
    kind = 1;
    return 2;
  }
  ICardTemplateCache* getCardTemplateCache() override { return nullptr; }

  double originX = 0.0;
  double originY = 0.0;
  float zoom = 10.0f;
  bool hasZoom = true;
  std::string theme;
  std::vector<int32_t> codes;
  std::vector<CardMarkerRecord> records;
  std::vector<int32_t> lookups;
  std::map<int32_t, bool> items;  // marker id -> ready
};

class CardMarkerTest : public ::testing::Test {
 protected:
  CardMarkerTest() : marker(7, false) {
    impl().setHost(&host);
    info.xml = "<div style='width:128px;height:32px'><label id='title'>${title}</label></div>";
    // "count" has no placeholder in the XML; it is there to show which parameters an update
    // carries.
    info.params = {{"title", "a"}, {"count", "1"}};
  }
  MapDeepInfoCardMarker& impl() { return *marker.implementation(); }
  // Use it only after an info or layouts have been set, since a new marker has no card.
  CMapCardComponent& card() { return *impl().currentCard(); }
  // Places the card at (kLon, kLat) and lays it out.
  void layout() {
    marker.setPosition(vitrel::Vector3d{kLon, kLat, 0.0}, 0);
    impl().layout(nullptr, 0);
  }

  // Declared before the marker so that it is destroyed after it; the marker holds a pointer to
  // this host.
  FakeHost host;
  MapDeepInfoMarker marker;
  CardMarkerInfo info;
};

TEST_F(CardMarkerTest, DeferredInfosRebuildOnlyWhenTheLayoutKeyChanges) {
  info.paramsAsContent = true;
  marker.setCardMarkerInfoDeferred(info, 1.0f);
  layout();
  EXPECT_EQ(card().record().xmlBuildCount(), 1);
  EXPECT_EQ(card().record().lastParams().at("title"), "a");

  // The same info again: equal key, nothing is rebuilt or updated.
  marker.setCardMarkerInfoDeferred(info, 1.0f);
  layout();
  EXPECT_EQ(card().record().xmlBuildCount(), 1);
  EXPECT_TRUE(card().record().paramUpdates().empty());

  // One parameter differs: one update with one record, no rebuild.
  info.params["title"] = "b";
  marker.setCardMarkerInfoDeferred(info, 1.0f);
  layout();
  EXPECT_EQ(card().record().xmlBuildCount(), 1);
  ASSERT_EQ(card().record().paramUpdates().size(), 1u);
  // Only the parameter that differs is sent: "count" kept its value and is left out.
  ASSERT_EQ(card().record().paramUpdates()[0].size(), 1u);
  EXPECT_EQ(card().record().paramUpdates()[0][0].type, 1) << "not a content parameter";
  EXPECT_EQ(card().record().paramUpdates()[0][0].key, "title");
  EXPECT_EQ(card().record().paramUpdates()[0][0].value, "b");

  // A changed XML rebuilds with the parameters.
  info.xml = "<div id='card2' style='width:128px;height:32px'/>";
  marker.setCardMarkerInfoDeferred(info, 1.0f);
  layout();
  EXPECT_EQ(card().record().xmlBuildCount(), 2);
  EXPECT_EQ(card().record().lastXml(), "<div id='card2' style='width:128px;height:32px'/>");
}

TEST_F(CardMarkerTest, DirectInfosLayOutEachTime) {
  marker.setCardMarkerInfo(info, 1.0f);
  marker.setCardMarkerInfo(info, 1.0f);
  // Two equal infos give two builds with no layout pass between them; a direct info is not
  // compared with the one before.
  EXPECT_EQ(card().record().xmlBuildCount(), 2);
}

// A direct info's parameters fill the layout's placeholders, deferred or
// not; the set-info log gives the sizes of layouts and parameters, never
// their text.
TEST_F(CardMarkerTest, DirectInfosCarryTheirParametersAndTheLogKeepsTheirText) {
  // Must exist before the first info is set, or that info's log lines would be missed.
  maptest::MapLogCapture log;
  info.xml = "<div style='width:128px;height:32px' secret='layout-text'><label id='title'>${title}</label></div>";
  info.params = {{"title", "a"}, {"token", "value-text"}};
  marker.setCardMarkerInfo(info, 1.0f);
  ASSERT_EQ(card().record().xmlBuildCount(), 1);
  EXPECT_EQ(card().record().lastParams().at("title"), "a");
  EXPECT_EQ(card().record().lastParams().at("token"), "value-text");
  // Three infos are logged: the first, one with only a parameter changed and one with only the XML
  // changed, so each kind of change gets its chance to leak text.
  info.params["token"] = "other-value";
  marker.setCardMarkerInfo(info, 1.0f);
  info.xml = "<div style='width:128px;height:32px'/>";
  marker.setCardMarkerInfo(info, 1.0f);
  EXPECT_EQ(card().record().lastParams().at("token"), "other-value");
  // "token" is a parameter's name, so names are held back from the log as well as values.
  for (const char* text : {"layout-text", "value-text", "other-value", "token"}) {
    EXPECT_FALSE(log.Contains(text)) << text;
  }
}

TEST_F(CardMarkerTest, LayoutKeyKeepsTwoDecimalsOfDensity) {
  // builds is the running total, not the count per step. 2.00 and 2.004 both give 2.00 in the key,
  // 2.01 makes a new key and one more build, and the repeated 2.01 adds none.
  const struct {
    float density;
    int32_t builds;
  } steps[] = {{2.00f, 1}, {2.004f, 1}, {2.01f, 2}, {2.01f, 2}};
  for (const auto& step : steps) {
    marker.setCardMarkerInfoDeferred(info, step.density);
    layout();
    EXPECT_EQ(card().record().xmlBuildCount(), step.builds) << step.density;
  }
}

TEST_F(CardMarkerTest, ChangedXmlWithTheSameLayoutStartsTheContentTransition) {
  info.sameLayoutCheck = true;
  marker.setCardMarkerInfo(info, 1.0f);
  marker.setCardMarkerInfo(info, 1.0f);
  EXPECT_FALSE(card().display().hasContentTransition()) << "an equal XML has no new content";
  // The new XML keeps the size of 128 by 32, so only the content differs and the transition can
  // start.
  info.xml = "<div id='other' style='width:128px;height:32px'/>";
  marker.setCardMarkerInfo(info, 1.0f);
  EXPECT_TRUE(card().display().hasContentTransition());

  info.xml = "<div id='third' style='width:128px;height:32px'/>";
  // The XML changes here too, which alone would start a transition; the moved offset takes
  // precedence.
  info.offsetX = 4;
  marker.setCardMarkerInfo(info, 1.0f);
  EXPECT_FALSE(card().display().hasContentTransition()) << "a moved offset clears it";
}

TEST_F(CardMarkerTest, StateIndexAndVariants) {
  marker.setStateIndex(1);
  // A negative index is ignored and the earlier 1 stays.
  marker.setStateIndex(-5);
  EXPECT_EQ(marker.getStateIndex(), 1);
  marker.setStateIndex(0);

  CardLayoutVariant left;
  left.xml = "<div style='width:128px;height:32px'><label id='name'>${name}</label></div>";
  left.anchorX = 0.0f;
  left.anchorY = 0.5f;
  // The key is the code of the variant's own anchor, here 6, the number the successful switch
  // below passes.
  info.variants[CardAnchorCode(0.0f, 0.5f)] = left;
  marker.setCardMarkerInfo(info, 1.0f);
  // No variant is stored under 3, so the switch answers false and the card keeps its XML.
  EXPECT_FALSE(marker.switchLayoutVariant({{"name", "x"}}, 3, vitrel::Vector2f{0.0f, 0.0f}, false));
  EXPECT_EQ(card().record().lastXml(), info.xml) << "an unknown anchor code changes nothing";

  // The value is escaped and its own placeholder is not expanded again.
  ASSERT_TRUE(
      marker.switchLayoutVariant({{"name", "\"/><evil name=\"${name}"}}, 6, vitrel::Vector2f{2.0f, 0.0f}, false));
  EXPECT_EQ(
      card().record().lastXml(),
      "<div style='width:128px;height:32px'><label id='name'>&quot;/&gt;&lt;evil name=&quot;${name}</label></div>");
  // The left anchor comes from the variant, not from the info.
  EXPECT_FLOAT_EQ(card().pose().getAnchorX(), 0.0f);
}

TEST_F(CardMarkerTest, AnchorCodes) {
  // Anchors need not lie exactly on an edge: (0.2, 0.9) still gets code 2. An x of exactly 0.5 is
  // not enough by itself, as (0.5, 0.7) gives 0.
  const struct {
    float x, y;
    int32_t code;
  } cases[] = {{0.5f, 0.5f, 9}, {0.0f, 0.5f, 6}, {0.2f, 0.9f, 2}, {0.5f, 0.7f, 0}};
  for (const auto& c : cases) EXPECT_EQ(CardAnchorCode(c.x, c.y), c.code) << c.x << "," << c.y;
}

TEST_F(CardMarkerTest, TextureSourcesAreLookedUpUntilAllResolve) {
  maptest::MapLogCapture log;
  marker.setCardMarkerInfo(info, 1.0f);
  // Slot 1 takes its texture from marker 42, which the host does not know yet.
  impl().setCardMarkerIds(0, 0, {{1, 42}});
  layout();
  layout();
  // One message for each of the two layouts, as an unresolved id is looked up again every time.
  EXPECT_EQ(log.Count("markerId = 42 is null for mapCard"), 2);
  host.items[42] = true;
  layout();
  // The fake hands back a null texture, so the slot's entry, not the texture, shows that the id
  // resolved.
  EXPECT_EQ(card().views().slotTextures().count(1), 1u);
  const size_t lookups = host.lookups.size();
  layout();
  layout();
  EXPECT_EQ(host.lookups.size(), lookups) << "no look-ups once every id resolved";
  EXPECT_EQ(log.Count("is null for mapCard"), 2);

  // A new info asks again (its sources are set anew).
  marker.setCardMarkerInfo(info, 1.0f);
  // Marker 42 is ready by now, so the one layout after the new info costs exactly one look-up.
  impl().setCardMarkerIds(0, 0, {{1, 42}});
  layout();
  EXPECT_EQ(host.lookups.size(), lookups + 1);
}

TEST_F(CardMarkerTest, HitTestCountsTheBorder) {
  marker.setCardMarkerInfo(info, 1.0f);
  layout();
  const vitrel::Vector3d point{kLon, kLat, 0.0};
  // Halved as whole numbers. For a card of 128 by 32 at density 1 that gives 64 and 16, so x = 464
  // and y = 284 lie on the border and hit, while x = 464.01 misses.
  const double halfW = static_cast<double>(static_cast<uint32_t>(card().getWidth()) / 2);
  const double halfH = static_cast<double>(static_cast<uint32_t>(card().getHeight()) / 2);
  EXPECT_TRUE(marker.hitTest(point, static_cast<float>(400.0 + halfW), 300.0f));
  EXPECT_TRUE(marker.hitTest(point, 400.0f, static_cast<float>(300.0 - halfH)));
  EXPECT_FALSE(marker.hitTest(point, static_cast<float>(400.0 + halfW + 0.01), 300.0f));
  marker.setHittable(false);
  // The centre of the card, which would hit if the marker were still hittable.
  EXPECT_FALSE(marker.hitTest(point, 400.0f, 300.0f));
}

TEST_F(CardMarkerTest, ClickInfoTakesTheCardsEventText) {
  marker.setCardMarkerInfo(info, 1.0f);
  layout();
  card().views().setClickEventText("{\"poi\":1}");
  CardMarkerClickInfo click;
  EXPECT_TRUE(marker.hitTestWithClickInfo(vitrel::Vector3d{kLon, kLat, 0.0}, 400.0f, 300.0f, click));
  EXPECT_EQ(click.text, "{\"poi\":1}");
  CardMarkerClickInfo miss;
  // The card covers about 336 to 464 by 284 to 316, so (10, 10) misses and the click info stays
  // empty.
  EXPECT_FALSE(marker.hitTestWithClickInfo(vitrel::Vector3d{kLon, kLat, 0.0}, 10.0f, 10.0f, miss));
  EXPECT_TRUE(miss.text.empty());
}

TEST_F(CardMarkerTest, PositionTypesSetTheRenderMode) {
  marker.setCardMarkerInfo(info, 1.0f);
  // Type 2 takes the numbers as screen pixels, not as longitude and latitude.
  marker.setPosition(vitrel::Vector3d{10.0, 20.0, 0.0}, 2);
  EXPECT_EQ(card().pose().renderMode(), 4);
  EXPECT_FLOAT_EQ(card().pose().getScreenPosition().x, 10.0f);
  marker.setPosition(vitrel::Vector3d{kLon, kLat, 0.0}, 3);
  EXPECT_EQ(card().pose().renderMode(), 4) << "type 3 does nothing";
  // Still the 20 from type 2; had type 3 stored its point, y would be 39.91.
  EXPECT_FLOAT_EQ(card().pose().getScreenPosition().y, 20.0f);
  marker.setPosition(vitrel::Vector3d{kLon, kLat, 10.0}, 4);
  EXPECT_EQ(card().pose().renderMode(), 1);
  // Types 4 and 0 scale height differently: 10 becomes 42.19 with type 4 (4.219 per unit) and
  // 66.98324 with type 0 (6.698324 per unit).
  EXPECT_NEAR(card().pose().position().z, 42.19, 1e-9);
  marker.setPosition(vitrel::Vector3d{kLon, kLat, 10.0}, 0);
  EXPECT_NEAR(card().pose().position().z, 66.98324, 1e-9);
}

TEST_F(CardMarkerTest, RecordIsRepublishedOnlyWhenDirtyWhileItStaysPublished) {
  marker.setDisplayLevel(5.0, 18.0);
  marker.setCardMarkerInfo(info, 1.0f);
  host.zoom = 5.0f;  // the minimum counts as inside
  layout();
  ASSERT_EQ(host.codes, (std::vector<int32_t>{kCardRecordPublish}));
  EXPECT_STREQ(host.records[0].name, impl().name().c_str());
  EXPECT_NEAR(host.records[0].longitude, kLon, 1e-5);
  EXPECT_FLOAT_EQ(host.records[0].zoomMax, 18.0f);
  layout();
  EXPECT_EQ(host.codes.size(), 1u) << "not dirty";
  // The last publication was at zoom 5, so this is a step of 4.5.
  host.zoom = 9.5f;  // less than 5 levels from the last publication
  layout();
  EXPECT_EQ(host.codes.size(), 1u) << "a small zoom change alone is not dirty";
  // 10 - 5 is exactly 5, so the limit itself counts as dirty.
  host.zoom = 10.0f;  // 5 levels
  layout();
  EXPECT_EQ(host.codes, (std::vector<int32_t>{kCardRecordPublish, kCardRecordPublish}));
  // The info is equal to the one before, yet setting it is enough to make the record dirty.
  marker.setCardMarkerInfo(info, 1.0f);
  layout();
  EXPECT_EQ(host.codes.size(), 3u) << "a new card info is dirty";
  layout();
  EXPECT_EQ(host.codes.size(), 3u);
}

// However a card leaves the map (switched off, hidden, out of its zoom
// range, off screen), the app drops its record; when the card comes back
// unchanged, the record must be sent again, once, as it was.
TEST_F(CardMarkerTest, AWithdrawnRecordIsSentAgainWhenTheCardComesBack) {
  // The lambdas capture nothing, as they must to convert to plain function pointers; everything
  // they change comes in through the marker and the host.
  const struct {
    const char* path;
    void (*leave)(MapDeepInfoMarker&, FakeHost&);
    void (*back)(MapDeepInfoMarker&, FakeHost&);
  } cases[] = {
      {"switched off and on", [](MapDeepInfoMarker& m, FakeHost&) { m.setEnabled(false); },
       [](MapDeepInfoMarker& m, FakeHost&) { m.setEnabled(true); }},
      {"hidden and shown", [](MapDeepInfoMarker& m, FakeHost&) { m.setVisible(false, true); },
       [](MapDeepInfoMarker& m, FakeHost&) { m.setVisible(true, true); }},
      {"zoomed out of range and back", [](MapDeepInfoMarker&, FakeHost& h) { h.zoom = 18.5f; },
       [](MapDeepInfoMarker&, FakeHost& h) { h.zoom = 10.0f; }},
      {"zoomed below range and back", [](MapDeepInfoMarker&, FakeHost& h) { h.zoom = 4.5f; },
       [](MapDeepInfoMarker&, FakeHost& h) { h.zoom = 10.0f; }},
      {"the zoom lost and found", [](MapDeepInfoMarker&, FakeHost& h) { h.hasZoom = false; },
       [](MapDeepInfoMarker&, FakeHost& h) { h.hasZoom = true; }},
      {"moved off screen and back",
       [](MapDeepInfoMarker& m, FakeHost&) {
         // Twenty degrees at one level-20 unit per pixel lies far beyond the 800 pixels of the
         // view.
         m.setPosition(vitrel::Vector3d{kLon + 20.0, kLat, 0.0}, 0);
       },
       [](MapDeepInfoMarker& m, FakeHost&) {
         m.setPosition(vitrel::Vector3d{kLon, kLat, 0.0}, 0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Each case gets its own host and marker, so codes start empty and no case inherits another's
    // state. The host comes first so that it outlives the marker.
    FakeHost fresh;
    MapDeepInfoMarker m(9, false);
    m.implementation()->setHost(&fresh);
    m.setDisplayLevel(5.0, 18.0);
    m.setCardMarkerInfo(info, 1.0f);
    m.setPosition(vitrel::Vector3d{kLon, kLat, 0.0}, 0);
    m.implementation()->layout(nullptr, 0);
    ASSERT_EQ(fresh.codes, (std::vector<int32_t>{kCardRecordPublish})) << "the first publication";
    // A copy, because a reference into records would dangle once later records make the vector
    // grow.
    const CardMarkerRecord before = fresh.records[0];

    c.leave(m, fresh);
    m.implementation()->layout(nullptr, 0);
    // The second pass shows that a card which stays away is withdrawn once, not on every layout.
    m.implementation()->layout(nullptr, 0);
    EXPECT_EQ(fresh.codes, (std::vector<int32_t>{kCardRecordPublish, kCardRecordWithdraw}));
    EXPECT_FALSE(m.implementation()->isPublished());

    c.back(m, fresh);
    m.implementation()->layout(nullptr, 0);
    // Likewise, the returned card is published by the first pass and not again by the second.
    m.implementation()->layout(nullptr, 0);
    EXPECT_EQ(fresh.codes, (std::vector<int32_t>{kCardRecordPublish, kCardRecordWithdraw, kCardRecordPublish}));
    EXPECT_TRUE(m.implementation()->isPublished());
    // The check on codes above is not fatal, so records[2] may not exist. Skipping only this case
    // lets the remaining ones run, where an ASSERT would end the test.
    if (fresh.records.size() != 3) continue;
    const CardMarkerRecord& after = fresh.records[2];
    EXPECT_STREQ(after.name, before.name);
    EXPECT_DOUBLE_EQ(after.longitude, before.longitude);
    EXPECT_DOUBLE_EQ(after.latitude, before.latitude);
    EXPECT_DOUBLE_EQ(after.height, before.height);
    EXPECT_FLOAT_EQ(after.zoomMin, before.zoomMin);
    EXPECT_FLOAT_EQ(after.zoomMax, before.zoomMax);
    EXPECT_EQ(after.width, before.width);
    EXPECT_EQ(after.heightPx, before.heightPx);
    EXPECT_FLOAT_EQ(after.offsetX, before.offsetX);
    EXPECT_FLOAT_EQ(after.offsetY, before.offsetY);
  }
}

TEST_F(CardMarkerTest, NoHostNoCardNothingAnswers) {
  MapDeepInfoMarker bare(1, false);
  const vitrel::Vector3d point{kLon, kLat, 0.0};
  const float rect[4] = {0.0f, 0.0f, 800.0f, 600.0f};
  CardMarkerClickInfo click;
  EXPECT_FALSE(bare.hitTest(point, 400.0f, 300.0f));
  EXPECT_FALSE(bare.hitTestWithClickInfo(point, 400.0f, 300.0f, click));
  EXPECT_FALSE(bare.isCardOnScreen(rect));
  // Without a card the box is empty but its scale is 1, not 0.
  const PointCardMarkerBox box = bare.getScreenBox();
  EXPECT_EQ(box.width, 0u);
  EXPECT_FLOAT_EQ(box.cardScale, 1.0f);
  // With neither host nor card a layout pass must simply do nothing.
  bare.implementation()->layout(nullptr, 0);
  EXPECT_FALSE(bare.implementation()->isPublished());
}

TEST_F(CardMarkerTest, OwnerChangesKeepAnExplicitHostAndWithdrawTheRecord) {
  vitrel::SmartPtr<MapBaseOverlay> overlay = vitrel::MakeSmart<MapBaseOverlay>(0, false);
  impl().setOwner(overlay.Get());
  EXPECT_EQ(impl().getHost(), &host) << "an overlay without a view leaves the host as it is";
  marker.setCardMarkerInfo(info, 1.0f);
  layout();
  ASSERT_TRUE(impl().isPublished());
  // Losing the owner withdraws the record at once, without waiting for a layout pass.
  impl().setOwner(nullptr);
  EXPECT_FALSE(impl().isPublished());
  EXPECT_EQ(host.codes.back(), kCardRecordWithdraw);
  EXPECT_EQ(impl().getHost(), &host);

  // Without a host of its own and without a view, a marker has no view side.
  MapDeepInfoMarker bare(2, false);
  bare.implementation()->setOwner(overlay.Get());
  EXPECT_EQ(bare.implementation()->getHost(), nullptr);
  bare.implementation()->setOwner(nullptr);
}

TEST(CardMarkerText, SubstitutionEscapesAndNeverRescans) {
  // The row with ${a}${b} shows that filling is a single pass: the value of a is the text ${b},
  // and it stays as written although b is a parameter too. The {k} row shows that a placeholder
  // also works without the dollar sign.
  const struct {
    const char* xml;
    std::map<std::string, std::string> params;
    const char* expected;
  } cases[] = {
      {"<a t=\"${k}\"/>", {{"k", "x&y"}}, "<a t=\"x&amp;y\"/>"},
      {"<a t=\"${k}\"/>", {{"k", "${k}${k}"}}, "<a t=\"${k}${k}\"/>"},
      {"<a t=\"{k}\"/>", {{"k", "<b>"}}, "<a t=\"&lt;b&gt;\"/>"},
      {"${a}${b}", {{"a", "${b}"}, {"b", "'"}}, "${b}&apos;"},
      // A control character is written as a character reference; tab and
      // newline stay as they are.
      {"<a t=\"${k}\"/>", {{"k", "x\x01\t\ny"}}, "<a t=\"x&#x01;\t\ny\"/>"},
  };
  for (const auto& c : cases) {
    // Substitution edits its argument in place, so it works on a copy of the row.
    std::string xml = c.xml;
    SubstituteCardXml(xml, c.params);
    EXPECT_EQ(xml, c.expected) << c.xml;
  }
}

TEST(CardMarkerText, LayoutParamsInMemberOrder) {
  std::vector<std::pair<std::string, std::string>> pairs;
  // The repeated "b" keeps its first place but takes the later value "y". The object "o" and the
  // list "l" are dropped, while numbers, booleans and null become text.
  ASSERT_TRUE(ReadCardLayoutParams(R"({"b":"x","a":1,"o":{"n":1},"l":[1],"t":true,"z":null,"b":"y"})", pairs));
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"b", "y"}, {"a", "1"}, {"t", "true"}, {"z", "null"}};
  EXPECT_EQ(pairs, expected);
  // The root must be an object; a list is refused just like broken JSON.
  EXPECT_FALSE(ReadCardLayoutParams("[1,2]", pairs));
  EXPECT_FALSE(ReadCardLayoutParams("{", pairs));

  std::vector<std::string> keys;
  std::vector<std::string> values;
  // Works from expected, not from pairs, so it does not depend on what the two failed reads left
  // there. The 4 pairs are written once per layout: 2 * 4 = 8 keys, and keys[4] starts the second
  // layout's share.
  AppendCardLayoutPlaceholders(expected, 2, keys, values);
  ASSERT_EQ(keys.size(), 8u);
  EXPECT_EQ(keys[0], "${b}");
  EXPECT_EQ(keys[4], "${b}");
  EXPECT_EQ(values[1], "1");
}

TEST_F(CardMarkerTest, DeferredLayoutsApplyAtTheNextLayout) {
  CardMarkerLayout layouts;
  layouts.xmls = {"<div id='a' style='width:128px;height:32px'/>", "<div id='b' style='width:128px;height:32px'/>"};
  layouts.paramsJson = R"({"n":"v"})";
  marker.setCardMarkerLayouts(layouts, true);
  // The card already exists, but its layouts are only stored until the next layout pass.
  EXPECT_EQ(card().record().xmlsBuildCount(), 0);
  layout();
  EXPECT_EQ(card().record().xmlsBuildCount(), 1);
  // The one parameter n appears twice, once for each of the two XMLs.
  EXPECT_EQ(card().record().lastLayouts().keys, (std::vector<std::string>{"${n}", "${n}"}));
  layout();
  EXPECT_EQ(card().record().xmlsBuildCount(), 1) << "applied once";
}

TEST_F(CardMarkerTest, CollisionRectsApplyAStoredLayoutOnce) {
  std::vector<CardCollisionRect> rects;
  EXPECT_FALSE(marker.getCollisionRects(rects)) << "no card";
  CardMarkerLayout layout;
  layout.xmls = {"<div style='width:128px;height:32px'/>"};
  layout.anchors = {{0.5f, 0.5f}};
  marker.setCardMarkerLayouts(layout, true);
  // Only the position is set, because the fixture's layout() would apply the stored layout and
  // getCollisionRects() has to do that itself here.
  marker.setPosition(vitrel::Vector3d{kLon, kLat, 0.0}, 0);
  // The card has no layout until its stored one is applied; laid out, it
  // is its box around the point.
  ASSERT_TRUE(marker.getCollisionRects(rects));
  EXPECT_EQ(card().record().xmlsBuildCount(), 1);
  ASSERT_EQ(rects.size(), 1u);
  // A centred anchor puts half the card on each side of (400, 300): 128 / 2 = 64 gives left 336,
  // and 32 / 2 = 16 gives bottom 316.
  EXPECT_FLOAT_EQ(rects[0].left, 400.0f - 64.0f);
  EXPECT_FLOAT_EQ(rects[0].bottom, 300.0f + 16.0f);
  EXPECT_EQ(rects[0].layoutId, -1);
  EXPECT_TRUE(marker.getCollisionRects(rects));
  // Rects are appended to the caller's vector, not replaced; a caller that reuses one has to clear
  // it.
  EXPECT_EQ(rects.size(), 2u);
  EXPECT_EQ(card().record().xmlsBuildCount(), 1) << "applied once";

  // The card of the focus sub-state is another entry.
  marker.setFocusFlag(true);
  rects.clear();
  // The stored layout went to the card without focus, so the focus entry has no card to measure.
  EXPECT_FALSE(marker.getCollisionRects(rects));
  EXPECT_TRUE(rects.empty());
}

TEST_F(CardMarkerTest, ViewEventsAndQueriesGoToTheCurrentCard) {
  std::string state;
  EXPECT_FALSE(marker.queryCard("v", state)) << "no card";
  EXPECT_FALSE(marker.dispatchCardViewEvent("v", "1"));
  info.xml = "<div><label id='v' style='width:40px;height:20px'>${title}</label></div>";
  // The key is written here with its ${} and still fills the placeholder, as the query for "v"
  // returning "a" shows.
  info.params = {{"${title}", "a"}};
  marker.setCardMarkerInfo(info, 1.0f);
  layout();
  ASSERT_TRUE(impl().isPublished());
  // Publishing cleared the flag, so the dirty state seen after the event comes from the event
  // alone.
  EXPECT_FALSE(impl().isDirty());
  ASSERT_TRUE(marker.queryCard("v", state));
  EXPECT_EQ(state, "a");
  // Without a view bus the events reach the views at once.
  EXPECT_TRUE(marker.dispatchCardViewEvent("v", "1"));
  EXPECT_TRUE(impl().isDirty()) << "the record is republished";
  ASSERT_TRUE(marker.queryCard("v", state));
  EXPECT_EQ(state, "1");
  // The same value again is forced: taken, the card drawn anew.
  EXPECT_TRUE(marker.dispatchCardViewEvent("v", "1"));
  // An id no view has answers false, and so does a card event no view
  // plays.
  EXPECT_FALSE(marker.queryCard("w", state));
  EXPECT_FALSE(marker.dispatchCardViewEvent("w", "1"));
  EXPECT_FALSE(impl().sendCardEvent("press", false));
}

}  // namespace
}  // namespace veld
