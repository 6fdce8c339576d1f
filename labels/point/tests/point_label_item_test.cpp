/*
 * Drives one point label through what a map view does with it, on a single thread: creation from a
 * style provider, text and names, culling, layout, card collision, exposure reports and the icon
 * copy. Most cases share a View, which publishes its label services on the framework, and a Styles
 * provider; CardLabel joins the two into a label ready for its first card build. Collision data
 * follows a fixed order: Prepare starts or collects the card geometry, then FetchCardResult or
 * GetCollisionShapes hands it over. The still-frame cases run that order through RunStillFrame and
 * compare a label that changes midway with one that had the change from its first frame.
 */
#include "labels/point/point_label_item.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "labels/card_info/label_style_provider.h"
#include "labels/poi_layout/poi_layout_cache.h"
#include "labels/point/point_label_factory.h"
#include "labels/point/tests/point_label_test_support.h"
#include "labels/point/view_label_component.h"
#include "map_base/common/common_plugin.h"
#include "map_base/core/node/depth_readback_component.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/poi/point_label_services.h"
#include "qtk/geo_converter.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_view.h"
#include "render/framework/scenes/component_table.h"
#include "render/math/camera.h"

namespace point_label_item_test {

using veld::PointLabelDepthInfo;

using point_label_test::FlatCamera;

// A style provider with one holder per key pair that has a card record
// for every level in states 0 and 5.
struct Styles {
  // The number 7 comes back as the styleId of labels created from this provider, which
  // CreateBindsTheStyleOrFails checks.
  Styles() : provider(7) {}

  // Puts a new holder for the pair on each call, so a second call with the same keys replaces the
  // style that later look-ups find. The provider shares the returned holder with the caller:
  // setting its status or default state afterwards changes what the factory sees.
  vitrel::SmartPtr<maco::LabelStyleHolder> Add(uint32_t keyA, uint32_t keyB, int32_t index) {
    auto holder = vitrel::MakeSmart<maco::LabelStyleHolder>();
    maco::LabelStyleRecord record;
    record.kind = maco::kLabelStyleCardKind;
    record.ownAnchor = 0;
    record.noTilt = 0;
    // Levels 1 to 20 are the whole range the factory accepts. State 2 gets no record here, which
    // the refused base state and the default-state test both depend on.
    for (int32_t level = 1; level <= 20; ++level) {
      holder->PutRecord(level, 0, 0, record);
      holder->PutRecord(level, 5, 0, record);
    }
    // The index is what a label reports through GetStyleKeys. The 0 after it is the variant, which
    // a label with styleVariantSelector 0 looks up.
    provider.PutStyle(maco::StyleKeyOf(keyA, keyB), index, 0, holder);
    return holder;
  }

  maco::LabelStyleProvider provider;
};

// A complete view for one test. Its ok flag carries the result of Init, so a test asserts it
// before using the rest. Labels are declared after the View and are therefore released before the
// framework goes down.
class View {
 public:
  View() {
    ok = framework.Init();
    // The state entries are set up before the first value is written to them; the float writes
    // that follow rely on this order.
    states()->SetupEntries();
    // These two values give the card scale that the still-frame tests start from; they later raise
    // entry 0 to 3 and expect the card to follow.
    states()->SetFloat(0, 2.0f);  // text scale
    states()->SetFloat(1, 2.0f);  // card density
    camera = vitrel::MakeSmart<FlatCamera>();
    vitrel::CameraViewport viewport;
    viewport.width = 400;
    viewport.height = 200;
    camera->SetViewport(viewport);
    // The render view is reached only after a successful Init; on failure the constructor still
    // finishes, so that the test can report ok.
    if (ok) framework.GetRenderView()->SetCamera(camera.Get(), nullptr);
    // The address of a member is published, not a copy, so a test can set services.occlusion or
    // services.events later and the label sees it on its next use.
    maco::SetPointLabelServices(&framework, &services);
    param = std::make_unique<vitrel::LayoutParameter>(&framework);
    // Opens the frame for the tests that call Layout directly with this parameter. RunStillFrame
    // begins a frame of its own each time.
    param->BeginFrame();
  }
  // Takes down in reverse: the services are withdrawn while their storage still exists, and the
  // layout parameter, made from the framework, goes before Uninit.
  ~View() {
    maco::SetPointLabelServices(&framework, nullptr);
    param.reset();
    framework.Uninit();
  }
  vitrel::StateMachine* states() { return framework.GetStateMachine(); }
  void SetZoom(float zoom) { states()->SetFloat(vitrel::kFloatStateZoom, zoom); }

  bool ok = false;
  vitrel::Framework framework;
  vitrel::SmartPtr<FlatCamera> camera;
  maco::PointLabelServices services;
  std::unique_ptr<vitrel::LayoutParameter> param;
};

// Builds one entry of a depth label's list. When the factory styles a label by its name entry,
// code and subCode serve as the key pair: code 10024 with subCode 3 looks up the style put for
// 10024, 3.
PointLabelDepthInfo Entry(veld::ELabelInfoType type, const char* text, int32_t code, int32_t subCode) {
  PointLabelDepthInfo info;
  info.type = type;
  info.text = text;
  info.code = code;
  info.subCode = subCode;
  return info;
}

TEST(PointLabelItemTest, CreateBindsTheStyleOrFails) {
  View view;
  ASSERT_TRUE(view.ok);
  Styles styles;
  auto holder = styles.Add(10, 20, 3);
  styles.Add(30, 40, 4);

  // A styled label takes its holder and the per-level record of its base
  // state, and is initialised.
  auto item = veld::PointLabelFactory::Create(&view.framework, &styles.provider, 10, 20, 0x12345, 0x10001, 5, nullptr,
                                              0, 12, -1, -1);
  ASSERT_TRUE(item);
  EXPECT_TRUE(item->IsInitialised());
  EXPECT_EQ(holder.Get(), item->cardInfo()->styleHolder.Get());
  // Level 12 and base state 5 from the Create call pick the record. Comparing addresses shows that
  // the label points at the holder's own record.
  EXPECT_EQ(holder->GetRecord(12, 5, 0), item->cardInfo()->styleRecord);
  // The argument 0x12345 comes back without the bits above the low 16, giving 0x2345, while the
  // type code 0x10001 below keeps its higher bit.
  EXPECT_EQ(0x2345u, item->cardInfo()->subType);
  EXPECT_EQ(7, item->cardInfo()->styleId);
  EXPECT_EQ(0x10001u, item->cardInfo()->typeCode);
  uint32_t a = 0;
  uint32_t b = 0;
  int32_t index = 0;
  item->GetStyleKeys(&a, &b, &index);
  EXPECT_EQ(10u, a);
  EXPECT_EQ(20u, b);
  EXPECT_EQ(3, index);

  // Unknown keys fall back to the fallback keys when both are positive.
  auto fallback =
      veld::PointLabelFactory::Create(&view.framework, &styles.provider, 99, 99, 0, 0, 0, nullptr, 0, 12, 30, 40);
  // No style is put for 99, 99, so the last two arguments, 30 and 40, are looked up instead. The
  // label then reports the fallback pair and its index 4 as its own keys.
  ASSERT_TRUE(fallback);
  item->GetStyleKeys(&a, &b, &index);
  fallback->GetStyleKeys(&a, &b, &index);
  EXPECT_EQ(30u, a);
  EXPECT_EQ(4, index);

  // Failures: no provider, no style, a level outside 1..20, a disabled
  // holder, no record for the base state.
  EXPECT_FALSE(veld::PointLabelFactory::Create(&view.framework, nullptr, 10, 20, 0, 0, 0, nullptr, 0, 12, -1, -1));
  // A fallback key of 0 is not positive, so 0, 40 does not count as a fallback pair and the
  // unknown keys 99, 99 decide the outcome.
  EXPECT_FALSE(
      veld::PointLabelFactory::Create(&view.framework, &styles.provider, 99, 99, 0, 0, 0, nullptr, 0, 12, 0, 40));
  EXPECT_FALSE(
      veld::PointLabelFactory::Create(&view.framework, &styles.provider, 10, 20, 0, 0, 0, nullptr, 0, 21, -1, -1));
  // Base state 2 has no record in a holder made by Styles::Add, although the keys and the level
  // are good.
  EXPECT_FALSE(
      veld::PointLabelFactory::Create(&view.framework, &styles.provider, 10, 20, 0, 0, 2, nullptr, 0, 12, -1, -1));
  // The holder is changed in place after it was put. Level 12 and state 0 do have a record in it,
  // so the status alone refuses the next label.
  holder->status = 1;
  EXPECT_FALSE(
      veld::PointLabelFactory::Create(&view.framework, &styles.provider, 10, 20, 0, 0, 0, nullptr, 0, 12, -1, -1));

  // Level -1 leaves the label unstyled for its creator, not initialised.
  auto unstyled =
      veld::PointLabelFactory::Create(&view.framework, &styles.provider, 10, 20, 0, 0, 0, nullptr, 0, -1, -1, -1);
  // An unstyled label is not null, so a creator that passes level -1 has to ask IsInitialised to
  // tell it from a styled one.
  ASSERT_TRUE(unstyled);
  EXPECT_FALSE(unstyled->IsInitialised());
  EXPECT_FALSE(unstyled->cardInfo()->styleHolder);
}

TEST(PointLabelItemTest, CreateTakesTheHoldersDefaultState) {
  View view;
  ASSERT_TRUE(view.ok);
  Styles styles;
  auto holder = styles.Add(10, 20, 3);
  // The label below is created with base state 0, for which a record exists at level 12. That it
  // ends up in state 2 shows that the holder's default state takes precedence over the argument.
  holder->hasDefaultState = 1;
  holder->defaultState = 2;
  maco::LabelStyleRecord record;
  // Styles::Add covers just states 0 and 5, so the default state needs its own record at the
  // label's level for the creation to find one.
  holder->PutRecord(12, 2, 0, record);
  auto item =
      veld::PointLabelFactory::Create(&view.framework, &styles.provider, 10, 20, 0, 0, 0, nullptr, 0, 12, -1, -1);
  ASSERT_TRUE(item);
  EXPECT_EQ(2, item->component()->modes().targetKey.readState(true));
  EXPECT_EQ(holder->GetRecord(12, 2, 0), item->cardInfo()->styleRecord);
}

TEST(PointLabelItemTest, Create3rdLabel) {
  View view;
  ASSERT_TRUE(view.ok);
  Styles styles;
  // The pair below has the codes 10024, 19 and 80001, 2, yet its label is styled as 10024, 25: the
  // factory's table knows this combination and supplies the keys. No style is put for 10024, 19,
  // so styling by the name entry would make no label here.
  styles.Add(10024, 25, 8);
  styles.Add(10024, 3, 9);
  const std::vector<PointLabelDepthInfo> pair = {Entry(veld::kLabelInfoName, "Tower", 10024, 19),
                                                 Entry(veld::kLabelInfoDepth, "2 km", 80001, 2)};

  // Both levels lie just outside 1 to 20. The pair and its style are the ones that succeed at
  // level 15 below, so the level alone causes the refusal.
  for (int32_t level : {0, 21}) {
    EXPECT_FALSE(veld::PointLabelFactory::Create3rdLabel(&view.framework, &styles.provider, pair, 0, level)) << level;
  }
  auto item = veld::PointLabelFactory::Create3rdLabel(&view.framework, &styles.provider, pair, 0, 15);
  ASSERT_TRUE(item);
  uint32_t a = 0;
  uint32_t b = 0;
  item->GetStyleKeys(&a, &b, nullptr);
  EXPECT_EQ(10024u, a);
  EXPECT_EQ(25u, b);
  EXPECT_EQ(50, item->GetBoundEntryValue());
  EXPECT_EQ("Tower", item->component()->entries().binder.name);
  // The name entry becomes the card's name and the depth entry its one description.
  ASSERT_EQ(1u, item->component()->entries().binder.descriptions.size());
  EXPECT_EQ("2 km", item->component()->entries().binder.descriptions[0]);

  // A pair the table does not hold is styled by its name entry; without a
  // name entry, or without a style for its keys, nothing is made.
  const std::vector<PointLabelDepthInfo> other = {Entry(veld::kLabelInfoName, "Hall", 10024, 3),
                                                  Entry(veld::kLabelInfoDepth, "1 km", 80001, 1)};
  auto named = veld::PointLabelFactory::Create3rdLabel(&view.framework, &styles.provider, other, 0, 15);
  ASSERT_TRUE(named);
  named->GetStyleKeys(&a, &b, nullptr);
  // The label took 10024, 3 from the name entry of "Hall". A wrong table match would have shown 25
  // here.
  EXPECT_EQ(3u, b);
  const std::vector<PointLabelDepthInfo> depthOnly = {Entry(veld::kLabelInfoDepth, "1 km", 10024, 3)};
  // The depth entry carries the keys 10024, 3, which do have a style. The label is refused because
  // there is no name entry, not because a style is missing.
  EXPECT_FALSE(veld::PointLabelFactory::Create3rdLabel(&view.framework, &styles.provider, depthOnly, 0, 15));
  const std::vector<PointLabelDepthInfo> unstyled = {Entry(veld::kLabelInfoName, "Yard", 10024, 4)};
  EXPECT_FALSE(veld::PointLabelFactory::Create3rdLabel(&view.framework, &styles.provider, unstyled, 0, 15));
}

TEST(PointLabelItemTest, TextFromUtf8DropsCaretsAndCapsLength) {
  auto item = vitrel::MakeSmart<veld::PointLabelItem>();
  item->SetUtf8Text("Cafe^Bar", nullptr, false, nullptr);
  // The text is an array of UTF-16 units that the string constructor below reads up to a zero, so
  // it has to end with one, also when a long text is cut.
  ASSERT_NE(nullptr, item->GetText());
  EXPECT_EQ(std::u16string(u"CafeBar"), std::u16string(reinterpret_cast<const char16_t*>(item->GetText())));
  // The text and the bound name treat the caret differently: the text joins both parts, while the
  // name stops at the caret.
  EXPECT_EQ("Cafe", item->component()->entries().binder.name);

  const std::string longText(100, 'x');
  item->SetUtf8Text(longText.c_str(), nullptr, false, nullptr);
  // One hundred characters are cut to 63, and the result still ends with the zero that this length
  // is counted to.
  EXPECT_EQ(63u, std::u16string(reinterpret_cast<const char16_t*>(item->GetText())).size());

  item->SetUtf8Text("", nullptr, false, nullptr);
  // The name of the previous call, one hundred characters long, must not survive an empty text.
  EXPECT_TRUE(item->component()->entries().binder.name.empty());
}

TEST(PointLabelItemTest, NameComposedFromTwoLinesBecomesTheText) {
  View view;
  ASSERT_TRUE(view.ok);
  auto item = vitrel::MakeSmart<veld::PointLabelItem>();
  veld::CardTextLine first;
  first.text = "AB";
  veld::CardTextLine second;
  second.text = "CD";
  view.states()->SetBool(vitrel::kBoolStatePoiLocLang, true);
  // The lines are joined without a separator, AB and CD giving ABCD, and the languages run
  // parallel to the lines. The same call fills both the binder's name and the label's text.
  ASSERT_TRUE(item->names().ComposeNameFromCard(&view.framework, {first, second}, {"en", "en"}, 0, false));
  EXPECT_EQ("ABCD", item->component()->entries().binder.name);
  EXPECT_EQ(std::u16string(u"ABCD"), std::u16string(reinterpret_cast<const char16_t*>(item->GetText())));
  // Three lines build nothing and leave the text.
  EXPECT_FALSE(item->names().ComposeNameFromCard(&view.framework, {first, second, first}, {}, 0, false));
  EXPECT_EQ(std::u16string(u"ABCD"), std::u16string(reinterpret_cast<const char16_t*>(item->GetText())));
}

// The view configuration's names: index 7 is "Alt".
class ConfigNames : public veld::MultiNameProvider {
 public:
  bool getMultiName(int32_t index, std::string& out) const override {
    // Other indexes answer false and leave the out-string alone. A description "Alt" therefore
    // shows that the index 7 given to ComposeNameFromCard arrived here.
    if (index != 7) return false;
    out = "Alt";
    return true;
  }
};

// Card names take the view's alternative names and Chinese breaks through
// the view's label component; without them no alternative name is found
// and Chinese names keep their line boundaries.
TEST(PointLabelItemTest, CardNamesUseTheViewsAlternativeNamesAndChineseBreaks) {
  // Installing ViewPointLabels publishes that component's own services on the framework, so this
  // test uses a bare framework instead of a View, which publishes a set of its own.
  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  framework.GetStateMachine()->SetupEntries();
  veld::ViewPointLabels labels(7);
  ASSERT_TRUE(labels.Install(&framework));
  EXPECT_EQ(nullptr, veld::ViewMultiNamesOf(&framework));
  EXPECT_FALSE(veld::ViewChineseBreaksOf(&framework));
  ConfigNames config;
  veld::CardTextLine park;
  park.text = "Park";
  veld::CardTextLine chinese;
  chinese.text = "\xe4\xb8\xad\xe5\xb1\xb1\xe5\x85\xac\xe5\x9b\xad";
  // The breaks count characters, not bytes: the text is four characters of three bytes each, so 0,
  // 2 and 4 are its start, middle and end. With the view's Chinese breaks on, the layout keeps 2
  // and 4; the break at the very start is dropped.
  chinese.wordBreaks = {0, 2, 4};
  struct Row {
    bool sources;
    std::vector<std::string> descriptions;
    std::vector<int32_t> cjkBreaks;
  };
  // The row without sources runs second, so it also shows that withdrawing the sources reaches the
  // labels composed afterwards.
  for (const Row& row : {Row{true, {"Alt"}, {2, 4}}, Row{false, {}, {}}}) {
    SCOPED_TRACE(row.sources);
    labels.SetNameSources(row.sources ? &config : nullptr, row.sources);
    auto item = vitrel::MakeSmart<veld::PointLabelItem>();
    item->multiNameMode = 1;
    ASSERT_TRUE(item->names().ComposeNameFromCard(&framework, {park}, {"en"}, 7, true));
    EXPECT_EQ(row.descriptions, item->component()->entries().binder.descriptions);
    auto named = vitrel::MakeSmart<veld::PointLabelItem>();
    ASSERT_TRUE(named->names().ComposeNameFromCard(&framework, {chinese}, {"zh-Hans"}, 0, false));
    ASSERT_TRUE(named->component()->entries().binder.nameLayout);
    EXPECT_EQ(row.cjkBreaks, named->component()->entries().binder.nameLayout->cjkBreaks);
  }
  // The component comes off the framework while the framework is still initialised.
  labels.Uninstall();
  framework.Uninit();
}

TEST(PointLabelItemTest, LayoutRunsWithinTheZoomWindow) {
  View view;
  ASSERT_TRUE(view.ok);
  auto item = vitrel::MakeSmart<veld::PointLabelItem>();
  // The rows fit a window that opens two levels below the minimum zoom: a minimum of 15 leaves out
  // 12.9 and takes 13.5, a minimum of 3 takes 1.2, and a minimum of 4 leaves out 1.9.
  struct Case {
    float minZoom;
    float zoom;
    bool laidOut;
  };
  // Laying out moves the card to the label's position; a label outside
  // its zoom window leaves the card where it was.
  const Case cases[] = {{15.0f, 12.9f, false}, {15.0f, 13.5f, true}, {3.0f, 1.2f, true}, {4.0f, 1.9f, false}};
  for (const Case& c : cases) {
    item->component()->worldPosition = vitrel::Vector3d(0.0, 0.0, 0.0);
    item->component()->laidOut = 0;
    item->SetMinZoom(c.minZoom);
    item->SetMaxZoom(20.0f);
    item->SetWorldPosition(1000.0, 2000.0, 0.0f);
    // Setting the label's position can move the card as well, so the card is put back to zero
    // after that call. Only then does an x of 1000 prove that Layout moved it.
    item->component()->worldPosition = vitrel::Vector3d(0.0, 0.0, 0.0);
    view.SetZoom(c.zoom);
    item->Layout(view.param.get());
    EXPECT_EQ(c.laidOut, item->component()->worldPosition.x == 1000.0) << c.minZoom << " at " << c.zoom;
  }
  // Above the window likewise.
  item->SetMinZoom(1.0f);
  // The check below relies on the last row above not being laid out, which leaves the card at 0.
  // With a laid-out row at the end, x would already be 1000 before this layout.
  item->SetMaxZoom(15.0f);
  view.SetZoom(17.0f);
  item->Layout(view.param.get());
  EXPECT_EQ(0.0, item->component()->worldPosition.x);
}

// The zoom window is measured against the map's zoom level, not against the
// host's text scale that the view keeps beside it.
TEST(PointLabelItemTest, TheZoomWindowReadsTheZoomLevelNotTheTextScale) {
  View view;
  ASSERT_TRUE(view.ok);
  auto item = vitrel::MakeSmart<veld::PointLabelItem>();
  struct Case {
    float zoom;
    float textScale;
    bool laidOut;
  };
  // Each row would turn out the other way if the text scale were read as the zoom: 1.0 lies
  // outside the window of 15 to 20, and 16.5 lies inside it.
  const Case cases[] = {{16.5f, 1.0f, true}, {12.0f, 16.5f, false}};
  for (const Case& c : cases) {
    item->component()->laidOut = 0;
    item->SetMinZoom(15.0f);
    item->SetMaxZoom(20.0f);
    item->SetWorldPosition(1000.0, 2000.0, 0.0f);
    item->component()->worldPosition = vitrel::Vector3d(0.0, 0.0, 0.0);
    view.SetZoom(c.zoom);
    view.states()->SetFloat(vitrel::kFloatStateUserTextScale, c.textScale);
    item->Layout(view.param.get());
    EXPECT_EQ(c.laidOut, item->component()->worldPosition.x == 1000.0) << c.zoom << " with text scale " << c.textScale;
  }
}

TEST(PointLabelItemTest, LayoutPositionTakesANonZeroOverride) {
  auto item = vitrel::MakeSmart<veld::PointLabelItem>();
  item->SetWorldPosition(10.0, 20.0, 0.0f);
  // An override this close to zero counts as none, so the label's own 10, 20 is used together with
  // the height of 3.0 passed in.
  item->placement().position3d = vitrel::Vector3d(0.00005, 0.0, 0.0);
  EXPECT_EQ(10.0, item->placement().LayoutPosition(3.0).x);
  EXPECT_EQ(3.0, item->placement().LayoutPosition(3.0).z);
  // A real override replaces all three coordinates, and the height argument is then ignored. The
  // height is converted on the way: 10 comes back as 66.98324, a factor of 6.698324.
  item->placement().SetPosition3D(5.0, 6.0, 10.0);
  EXPECT_EQ(5.0, item->placement().LayoutPosition(3.0).x);
  EXPECT_NEAR(66.98324, item->placement().LayoutPosition(3.0).z, 1e-9);
}

TEST(PointLabelItemTest, CullingAgainstTopBandAndScreen) {
  View view;
  ASSERT_TRUE(view.ok);
  auto item = vitrel::MakeSmart<veld::PointLabelItem>();
  // Left, top, right and bottom, the same size as the View's viewport. FlatCamera gives world x
  // and y as screen x and y, so the positions below can be read as pixels.
  const float screen[4] = {0.0f, 0.0f, 400.0f, 200.0f};
  struct Case {
    double x;
    double y;
    float band;
    bool culled;
  };
  // A band of -5000 lies far above the screen and leaves the screen edges to decide. The band's
  // edge itself is culled: with a band of 30 a label at y 30 goes and one at y 31 stays. One unit
  // past the left or bottom edge is enough to be culled.
  const Case cases[] = {
      {100.0, 100.0, -5000.0f, false}, {100.0, 30.0, 30.0f, true},     {100.0, 31.0, 30.0f, false},
      {-1.0, 100.0, -5000.0f, true},   {100.0, 201.0, -5000.0f, true},
  };
  for (const Case& c : cases) {
    item->SetWorldPosition(c.x, c.y, 0.0f);
    EXPECT_EQ(c.culled, item->IsCulled(&view.framework, view.camera.Get(), screen, c.band)) << c.x << "," << c.y;
  }
  // A fixed card is not culled by the band; a screen card never.
  item->SetWorldPosition(100.0, 30.0, 0.0f);
  // Position and band are those of the culled row above, so the fixed flag alone makes the
  // difference.
  item->cardInfo()->fixed = 1;
  EXPECT_FALSE(item->IsCulled(&view.framework, view.camera.Get(), screen, 30.0f));
  item->cardInfo()->fixed = 0;
  item->component()->cardMode = veld::kCardModeScreen;
  // The point is outside the screen as well as above the band, so the screen mode has to override
  // both tests.
  item->SetWorldPosition(-100.0, -100.0, 0.0f);
  EXPECT_FALSE(item->IsCulled(&view.framework, view.camera.Get(), screen, 30.0f));
}

TEST(PointLabelItemTest, TopCullHeightOfTheView) {
  View view;
  ASSERT_TRUE(view.ok);
  vitrel::CameraViewport viewport;
  viewport.width = 1000;
  viewport.height = 2000;
  // Replaces the 400 by 200 viewport of the View, since the height of the band depends on the
  // view's size as well as on zoom and pitch.
  view.camera->SetViewport(viewport);
  view.SetZoom(19.2f);
  view.states()->SetFloat(vitrel::kFloatStateCameraPitch, 80.0f);
  EXPECT_NEAR(420.0f, veld::GetLabelTopCullHeight(&view.framework), 1e-3);
  // Zoom and pitch stay as they were, so this state alone takes the band from 420 to 0.
  view.states()->SetBool(vitrel::kBoolStateInStateList, true);
  EXPECT_EQ(0.0f, veld::GetLabelTopCullHeight(&view.framework));
}

// A label with a name whose card is built by its first collision
// preparation.
struct CardLabel {
  // The body runs after the member initialisers, so the style for 10, 20 has been put before the
  // factory asks for it. The factory may still give null, which is why each test asserts item
  // before using it.
  explicit CardLabel(View& view) : view(view) {
    item = veld::PointLabelFactory::Create(&view.framework, &styles.provider, 10, 20, 0, 0, 0, nullptr, 0, 12, -1, -1);
    if (item) {
      item->SetUtf8Text("Museum", nullptr, false, nullptr);
      item->SetWorldPosition(100.0, 100.0, 0.0f);
    }
  }
  // Held by reference, so the View must be declared before the label and outlive it.
  View& view;
  Styles styles{};
  // Members are initialised in the order of their declaration. Moving this above styles would call
  // Add on a provider that does not exist yet.
  vitrel::SmartPtr<maco::LabelStyleHolder> holder = styles.Add(10, 20, 3);
  // Declared last and so released first, while the provider it was created from is still alive.
  vitrel::SmartPtr<veld::PointLabelItem> item;
};

TEST(PointLabelItemTest, TiltedViewsWithOcclusionStillLayOut) {
  View view;
  ASSERT_TRUE(view.ok);
  view.SetZoom(12.0f);
  CardLabel label(view);
  ASSERT_TRUE(label.item);
  label.item->SetDisplayState(1, 0, 0);
  view.states()->SetBool(vitrel::kBoolStateBuildingPoiTransparent, true);
  view.states()->SetFloat(vitrel::kFloatStateCameraPitch, 50.0f);
  view.states()->SetFloat(99, 30.0f);
  // No occlusion tester is set up in this view. The tilt and the transparent buildings call for
  // one, and without an answer the label has to be laid out and count as visible.
  EXPECT_TRUE(label.item->Layout(view.param.get()));
  EXPECT_EQ(veld::kOcclusionVisible, label.item->screen().occlusion().state);
}

// The view's occlusion tester with a scripted answer for every point.
class ScriptedTester : public maco::SceneComponent {
 public:
  void Attach() override {}
  // Ignores the point and gives the scripted answer. A card may ask about several points in one
  // layout, so the tests compare asked with zero or with its earlier value, not with an exact
  // count.
  int32_t IsPointVisible(const vitrel::Vector3d&, bool, float) override {
    ++asked;
    return answer;
  }
  void HitTest(const vitrel::Vector2f&, std::vector<vitrel::Vector3d>*) override {}
  void AddUser(int32_t id) override { users.insert(id); }
  void RemoveUser(int32_t id) override { users.erase(id); }
  // Reports capturing as soon as somebody has registered, which lets a test see that the card
  // added itself as a user.
  bool IsCapturing() override { return !users.empty(); }
  void RequestCapture() override {}
  void SetCaptureInterval(float) override {}

  std::set<int32_t> users;
  int32_t answer = maco::kPointVisible;
  int32_t asked = 0;
};

// In a tilted view the card asks the view's tester (keeping it capturing):
// the first answer is taken at once; afterwards one, two or three hidden
// answers in a row change nothing and the fourth hides the card; answers
// that decide nothing leave the state.
TEST(PointLabelItemTest, TiltedViewsAskTheViewsOcclusionTesterAndDebounceItsAnswers) {
  View view;
  ASSERT_TRUE(view.ok);
  auto core = vitrel::MakeSmart<CoreUserParameter>();
  ASSERT_TRUE(core->AttachFramework(&view.framework));
  ASSERT_TRUE(core->InstallCullServices());
  // The card reaches the tester through a chain: the core parameter attached to the framework, its
  // component table in slot 1, the host filed there under the common component id, and in that
  // host the depth readback component. With any link left out no tester is found.
  auto table = vitrel::MakeSmart<vitrel::ComponentTable>(false);
  core->GetPointLights().SetComponentTable(1, table.Get());
  auto common = vitrel::MakeSmart<vitrel::ComponentHost>();
  auto owned = std::make_unique<ScriptedTester>();
  // The host takes over ownership below; this raw pointer stays good only as long as the host
  // keeps the component.
  ScriptedTester* tester = owned.get();
  std::unique_ptr<vitrel::Component> component = std::move(owned);
  ASSERT_TRUE(common->AddComponent(maco::DepthReadbackComponent::kKey, component));
  ASSERT_TRUE(table->Add(maco::GetCommonComponentId(), common.Get()));

  view.SetZoom(12.0f);
  CardLabel label(view);
  ASSERT_TRUE(label.item);
  label.item->SetDisplayState(1, 0, 0);
  // The card's first build, handed over.
  std::vector<veld::CardCollisionRect> rects;
  std::vector<veld::CardCollisionPoint> points;
  // The layout tests a card that exists, so the first build is prepared and handed over before the
  // tilted frames begin.
  label.item->collision().Prepare(&view.framework, false);
  ASSERT_TRUE(label.item->collision().FetchCardResult(&view.framework, &rects, &points));
  view.states()->SetBool(vitrel::kBoolStateBuildingPoiTransparent, true);
  view.states()->SetFloat(vitrel::kFloatStateCameraPitch, 50.0f);
  view.states()->SetFloat(99, 30.0f);
  // Not capturing yet: the card asks it to and counts as visible.
  EXPECT_TRUE(label.item->Layout(view.param.get()));
  EXPECT_TRUE(tester->IsCapturing());
  const veld::OcclusionDebounce& occlusion = label.item->screen().occlusion();
  EXPECT_EQ(veld::kOcclusionVisible, occlusion.state);
  // The first tilted layout only registers the card. It asks for no point, so the hidden answer
  // that follows is still the first one and is taken without a wait.
  EXPECT_EQ(0, tester->asked);

  tester->answer = maco::kPointHidden;
  label.item->Layout(view.param.get());
  ASSERT_GT(tester->asked, 0) << "the laid-out card is tested";
  EXPECT_EQ(veld::kOcclusionHidden, occlusion.state) << "the first result is taken at once";
  tester->answer = maco::kPointVisible;
  // This is the first visible answer after the hidden state; the steps below go on counting from
  // it.
  label.item->Layout(view.param.get());
  EXPECT_EQ(veld::kOcclusionHidden, occlusion.state);
  struct Step {
    int32_t answer;
    int32_t state;
  };
  // One visible answer has been given already, so the first two steps are the second and third,
  // and the third step is the fourth and flips the state. Then two hidden answers count one and
  // two, the undecided one neither counts nor restarts the run, and the last two count three and
  // four, which hides the card.
  const Step steps[] = {
      {maco::kPointVisible, veld::kOcclusionHidden},  {maco::kPointVisible, veld::kOcclusionHidden},
      {maco::kPointVisible, veld::kOcclusionVisible}, {maco::kPointHidden, veld::kOcclusionVisible},
      {maco::kPointHidden, veld::kOcclusionVisible},  {maco::kPointNoCapture, veld::kOcclusionVisible},
      {maco::kPointHidden, veld::kOcclusionVisible},  {maco::kPointHidden, veld::kOcclusionHidden}};
  int32_t i = 0;
  for (const Step& step : steps) {
    tester->answer = step.answer;
    label.item->Layout(view.param.get());
    EXPECT_EQ(step.state, occlusion.state) << "step " << i;
    ++i;
  }
  // The tester the view's label services found for the frame answers
  // before the table is asked.
  ScriptedTester frameTester;
  // A registered user makes this tester capture from the start, so the next layout asks it at once
  // instead of spending a frame on registering.
  frameTester.users.insert(1);
  view.services.occlusion = &frameTester;
  const int32_t asked = tester->asked;
  label.item->Layout(view.param.get());
  EXPECT_GT(frameTester.asked, 0);
  EXPECT_EQ(asked, tester->asked);
  // The services stay published until the View goes, which is after frameTester has gone out of
  // scope, so the pointer is cleared first.
  view.services.occlusion = nullptr;
  // The chain is taken apart while all its parts are still alive: the host leaves the table, the
  // core forgets the table, and then the core lets go of its services and the framework.
  table->Remove(maco::GetCommonComponentId());
  core->GetPointLights().SetComponentTable(CorePointLights::kNoComponentTable, nullptr);
  core->UninstallCullServices();
  core->DetachFramework();
}

TEST(PointLabelItemTest, PrepareCollisionPostsOneBuildAndHandsOverTheNewestResult) {
  View view;
  ASSERT_TRUE(view.ok);
  view.SetZoom(12.0f);
  CardLabel label(view);
  ASSERT_TRUE(label.item);
  veld::PointLabelItem& item = *label.item;

  // An empty queue answers false and leaves the out-vectors alone.
  std::vector<veld::CardCollisionRect> rects(2);
  std::vector<veld::CardCollisionPoint> points(3);
  EXPECT_FALSE(item.collision().FetchCardResult(&view.framework, &rects, &points));
  EXPECT_EQ(2u, rects.size());
  EXPECT_EQ(3u, points.size());

  // Without a card the preparation posts a build and marks it in flight.
  item.collision().Prepare(&view.framework, false);
  EXPECT_TRUE(item.collision().cardResults().IsInFlight());

  // The hand-over finishes the build and gives its geometry and text runs.
  rects.clear();
  points.clear();
  EXPECT_TRUE(item.collision().FetchCardResult(&view.framework, &rects, &points));
  EXPECT_FALSE(item.collision().cardResults().IsInFlight());
  ASSERT_EQ(1u, rects.size());
  EXPECT_LT(rects[0].left, rects[0].right);
  // The single card rectangle comes with its four points.
  EXPECT_EQ(4u, points.size());
  veld::GlyphPreloadBatch batch;
  item.CollectGlyphRuns(&batch);
  // "Museum" has six letters but five different ones: the second u adds nothing, while the capital
  // M and the small m count separately.
  EXPECT_EQ(5u, batch.CharacterCount());  // M, u, s, e, m
  EXPECT_EQ(1, item.glyph_runs_collected);

  // Once the card exists the rectangles are collected at once.
  item.collision().Prepare(&view.framework, false);
  // Nothing is in flight, yet the next hand-over succeeds. IsInFlight tells whether a build is
  // pending, not whether a result is waiting.
  EXPECT_FALSE(item.collision().cardResults().IsInFlight());
  rects.clear();
  points.clear();
  EXPECT_TRUE(item.collision().FetchCardResult(&view.framework, &rects, &points));
  EXPECT_EQ(1u, rects.size());
}

// The label collision mediator reaches a point label through the base
// label's collision refresh: it prepares the card, whose geometry then
// gives the label's collision shapes.
TEST(PointLabelItemTest, TheCollisionRefreshOfTheBaseLabelPreparesTheCard) {
  View view;
  ASSERT_TRUE(view.ok);
  view.SetZoom(12.0f);
  CardLabel label(view);
  ASSERT_TRUE(label.item);
  veld::BaseLabelItem& base = *label.item;
  std::vector<veld::LabelCollisionShape> shapes;
  EXPECT_FALSE(base.GetCollisionShapes(&view.framework, &shapes)) << "nothing prepared yet";
  // The first pass goes through a card build that the hand-over has to finish; the second finds
  // the card there and collects its rectangles. Both must give usable shapes through the base
  // class.
  for (const char* step : {"card build", "collected"}) {
    SCOPED_TRACE(step);
    base.RefreshCollisionState(&view.framework);
    ASSERT_TRUE(base.GetCollisionShapes(&view.framework, &shapes));
    ASSERT_FALSE(shapes.empty());
    // The shape of the card itself comes first and is marked as the main one.
    EXPECT_EQ(1, shapes.front().main);
    ASSERT_FALSE(shapes.front().boxes.empty());
    const veld::LabelCollisionBox& box = shapes.front().boxes.front();
    EXPECT_LT(box.left, box.right);
    EXPECT_LT(box.top, box.bottom);
  }
}

// The collision shapes of two cards stand round their own anchors, from
// the card build of the first frame and from the collected rectangles of
// the next, and follow a label that moves.
TEST(PointLabelItemTest, CollisionShapesStandAtEachCardsScreenPlace) {
  View view;
  ASSERT_TRUE(view.ok);
  view.SetZoom(12.0f);
  CardLabel first(view);
  CardLabel second(view);
  ASSERT_TRUE(first.item);
  ASSERT_TRUE(second.item);
  // The factory helper puts both labels at 100, 100. They need different places, or shapes mixed
  // up between the two cards would go unnoticed.
  second.item->SetWorldPosition(300.0, 150.0, 0.0f);
  struct Step {
    const char* what;
    double moveX;
    double moveY;
  };
  const Step steps[] = {{"card build", 0.0, 0.0}, {"collected", 0.0, 0.0}, {"moved", 40.0, -20.0}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    // Only the first label moves. In the last step it stands at 140, 80 while the second must
    // still report 300, 150.
    first.item->SetWorldPosition(100.0 + step.moveX, 100.0 + step.moveY, 0.0f);
    for (CardLabel* label : {&first, &second}) {
      label->item->collision().Prepare(&view.framework, false);
      std::vector<veld::LabelCollisionShape> shapes;
      ASSERT_TRUE(label->item->GetCollisionShapes(&view.framework, &shapes));
      ASSERT_EQ(1u, shapes.size());
      // The fixed card is anchored at its centre.
      EXPECT_FLOAT_EQ(static_cast<float>(label->item->world_x), shapes[0].screenX);
      // World and screen coordinates agree under FlatCamera, so the label's own position serves as
      // the expected screen place, with no offset for the size of the card.
      EXPECT_FLOAT_EQ(static_cast<float>(label->item->world_y), shapes[0].screenY);
      EXPECT_EQ(1, shapes[0].valid);
    }
  }
}

// What a still frame of a shown label gives: whether it was laid out, its
// card scale and the collision rectangles handed over.
struct StillFrame {
  bool laidOut = false;
  float cardScale = 0.0f;
  std::vector<veld::CardCollisionRect> rects;

  // Floats are compared exactly and rectangles pairwise in their order. Frames with equal inputs
  // must come out equal to the last bit, and a tolerance would hide a value left over from an
  // earlier frame.
  bool operator==(const StillFrame& o) const {
    if (laidOut != o.laidOut || cardScale != o.cardScale || rects.size() != o.rects.size()) return false;
    for (size_t i = 0; i < rects.size(); ++i) {
      const veld::CardCollisionRect& a = rects[i];
      const veld::CardCollisionRect& b = o.rects[i];
      if (a.left != b.left || a.top != b.top || a.right != b.right || a.bottom != b.bottom || a.scale != b.scale ||
          a.viewId != b.viewId || a.layoutId != b.layoutId) {
        return false;
      }
    }
    return true;
  }
};

// One frame as the labels manager, the mediator and the collision pass run
// it: culling against the viewport, layout, preparation and hand-over.
StillFrame RunStillFrame(View& view, veld::PointLabelItem& item) {
  view.param->BeginFrame();
  // Gives the label a new frame number, so that the call counts as the next frame and not as a
  // repeat of the last one.
  ++view.framework.GetFrameRecord().logic_frame_count;
  const vitrel::CameraViewport& viewport = view.camera->GetViewport();
  const float screen[4] = {0.0f, 0.0f, static_cast<float>(viewport.width), static_cast<float>(viewport.height)};
  StillFrame frame;
  // A culled label skips its layout, and laidOut stays false. Its collision preparation and
  // hand-over still run below, so rectangles can arrive for a label that was not laid out.
  if (!item.IsCulled(&view.framework, view.camera.Get(), screen, veld::GetLabelTopCullHeight(&view.framework))) {
    frame.laidOut = item.Layout(view.param.get());
  }
  item.collision().Prepare(&view.framework, false);
  std::vector<veld::CardCollisionPoint> points;
  // The result is not checked here: a failed hand-over leaves the rectangles empty, and the
  // callers assert on that or see it in the comparison.
  item.collision().FetchCardResult(&view.framework, &frame.rects, &points);
  frame.cardScale = item.screen().GetCardScale();
  return frame;
}

// A label that has stood still for some frames answers each change of its
// view or of itself as a label that had the change from its first frame,
// and differently from a label without it: nothing a still frame keeps of
// the last one outlives a change.
TEST(PointLabelItemTest, AStillLabelFollowsEachChangeAsAFreshLabelDoes) {
  using Apply = std::function<void(View&, veld::PointLabelItem&)>;
  struct Change {
    const char* what;
    Apply apply;
  };
  const Change changes[] = {
      {"moved", [](View&, veld::PointLabelItem& item) { item.SetWorldPosition(160.0, 120.0, 0.0f); }},
      {"the text scale", [](View& view, veld::PointLabelItem&) { view.states()->SetFloat(0, 3.0f); }},
      {"another camera",
       [](View& view, veld::PointLabelItem&) {
         auto camera = vitrel::MakeSmart<FlatCamera>();
         vitrel::CameraViewport viewport;
         viewport.width = 120;
         viewport.height = 90;
         camera->SetViewport(viewport);
         view.framework.GetRenderView()->SetCamera(camera.Get(), nullptr);
         // RunStillFrame culls and takes the viewport through view.camera, so the fixture has to
         // follow the camera set on the render view. This viewport is 90 high, which leaves a
         // label at y 100 outside it.
         view.camera = camera;
       }},
      {"a viewport the label is not in",
       [](View& view, veld::PointLabelItem&) {
         vitrel::CameraViewport viewport;
         viewport.width = 80;
         viewport.height = 60;
         view.camera->SetViewport(viewport);
       }},
  };
  // The fresh label below runs the sum of both counts, so the two labels are compared after the
  // same number of frames, six each.
  constexpr int kStillFrames = 3;
  constexpr int kFramesAfter = 3;
  auto shownLabel = [](View& view, CardLabel& label) {
    view.SetZoom(12.0f);
    label.item->SetDisplayState(veld::kDisplayShown, 0, 0);
  };
  // The label without a change, as still frames give it.
  StillFrame unchanged;
  {
    View view;
    ASSERT_TRUE(view.ok);
    CardLabel label(view);
    ASSERT_TRUE(label.item);
    shownLabel(view, label);
    // Keeps the last of the six frames as the reference for all the changes.
    for (int i = 0; i < kStillFrames + kFramesAfter; ++i) unchanged = RunStillFrame(view, *label.item);
    ASSERT_TRUE(unchanged.laidOut);
    ASSERT_FALSE(unchanged.rects.empty());
  }
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    StillFrame still;
    {
      View view;
      CardLabel label(view);
      ASSERT_TRUE(label.item);
      shownLabel(view, label);
      // Even the first frame must equal the reference, so a label gives its final result at once
      // and the frames before the change add no difference of their own.
      for (int i = 0; i < kStillFrames; ++i) ASSERT_EQ(unchanged, RunStillFrame(view, *label.item));
      change.apply(view, *label.item);
      for (int i = 0; i < kFramesAfter; ++i) {
        still = RunStillFrame(view, *label.item);
        // The main rectangle is the card's room at the scale it is drawn.
        ASSERT_FALSE(still.rects.empty());
        EXPECT_FLOAT_EQ(still.cardScale, still.rects[0].scale) << "frame " << i;
        // The width without a change serves as the width at scale 1. The moved label shows this:
        // it keeps its scale, and its width must still equal the old width times that scale.
        EXPECT_FLOAT_EQ((unchanged.rects[0].right - unchanged.rects[0].left) * still.cardScale,
                        still.rects[0].right - still.rects[0].left)
            << "frame " << i;
      }
    }
    StillFrame fresh;
    {
      View view;
      CardLabel label(view);
      ASSERT_TRUE(label.item);
      shownLabel(view, label);
      // The same change, but applied before the first frame, so this label has nothing older that
      // it could have kept.
      change.apply(view, *label.item);
      for (int i = 0; i < kStillFrames + kFramesAfter; ++i) fresh = RunStillFrame(view, *label.item);
    }
    EXPECT_TRUE(still == fresh) << "laid out " << still.laidOut << " / " << fresh.laidOut << ", scale "
                                << still.cardScale << " / " << fresh.cardScale << ", rects " << still.rects.size()
                                << " / " << fresh.rects.size();
    // Guards the comparison above: a change without any effect would make the still and the fresh
    // label equal for the wrong reason.
    EXPECT_FALSE(still == unchanged) << "the change must show";
  }
}

// A camera that pans: its local frame follows an origin of its own, which
// its matrices do not show.
class PanCamera : public FlatCamera {
 public:
  // Only x is shifted. With originX at 30, a label at world x 100 has the local x 70.
  vitrel::Vector3f WorldToLocal(double x, double y, double z) const override {
    return vitrel::Vector3f(static_cast<float>(x - originX), static_cast<float>(y), static_cast<float>(z));
  }
  double originX = 0.0;
};

// A still frame with the drawn card's place and scale, and whether the
// label kept its card layout in it.
struct KeptFrame {
  StillFrame frame;
  vitrel::Vector3f screen{0.0f, 0.0f, 0.0f};
  float poseScale = 0.0f;
  bool kept = false;

  // Leaves out kept, which says how the frame was reached and not what it shows. A label that laid
  // its card out again may still equal one that kept its layout.
  bool SameAs(const KeptFrame& o) const {
    return frame == o.frame && screen.x == o.screen.x && screen.y == o.screen.y && screen.z == o.screen.z &&
           poseScale == o.poseScale;
  }
};

// Runs a whole still frame and then reads the card under the current key. Without such a card the
// place and scale stay zero, and two frames without a card compare equal in them.
KeptFrame RunKeptFrame(View& view, veld::PointLabelItem& item) {
  KeptFrame kept;
  kept.frame = RunStillFrame(view, item);
  veld::MapLabelComponent& component = *item.component();
  // Read right after the frame, since the next frame may set it anew.
  kept.kept = component.layoutKeep.Kept();
  const veld::CMapCardComponent* card =
      veld::CardOfEntry(veld::Find(component.entries(), component.modes().currentKey, false));
  if (card != nullptr) {
    kept.screen = card->pose().getScreenPosition();
    kept.poseScale = card->pose().scale();
  }
  return kept;
}

// A label that has stood still keeps its card layout, and each change of
// what the layout reads (its text, its style, its place, its state, the
// view's camera and scale states) lays the card out again: the frames after
// the change are those of a label that had the change from its first
// frame.
TEST(PointLabelItemTest, AKeptCardLayoutGivesWayToEachChangeOfItsInputs) {
  using Apply = std::function<void(View&, CardLabel&)>;
  struct Change {
    const char* what;
    Apply apply;
    bool relayout;  // whether the change reaches the card layout's inputs
    bool shows;     // whether the change shows in the frame
  };
  const Change changes[] = {
      {"a longer text",
       [](View&, CardLabel& label) { label.item->SetUtf8Text("Museum of Modern Art", nullptr, false, nullptr); }, false,
       false},
      {"moved less than a pixel", [](View&, CardLabel& label) { label.item->SetWorldPosition(100.5, 100.0, 0.0f); },
       true, true},
      {"the camera panned", [](View& view, CardLabel&) { static_cast<PanCamera*>(view.camera.Get())->originX = 30.0; },
       true, false},
      {"the card scale", [](View& view, CardLabel&) { view.states()->SetFloat(0, 3.0f); }, true, true},
      {"another style put for its keys", [](View&, CardLabel& label) { label.styles.Add(10, 20, 4); }, true, false},
      {"hidden", [](View&, CardLabel& label) { label.item->SetDisplayState(veld::kDisplayHidden, 0, 0); }, true, false},
  };
  constexpr int kStillFrames = 4;
  constexpr int kFramesAfter = 3;
  // Swaps the View's camera for a PanCamera with the same viewport. The change that pans casts
  // view.camera to that type, so it may run only after this.
  auto start = [](View& view, CardLabel& label) {
    auto camera = vitrel::MakeSmart<PanCamera>();
    camera->SetViewport(view.camera->GetViewport());
    view.framework.GetRenderView()->SetCamera(camera.Get(), nullptr);
    view.camera = camera;
    view.SetZoom(12.0f);
    label.item->SetDisplayState(veld::kDisplayShown, 0, 0);
  };
  KeptFrame unchanged;
  {
    View view;
    ASSERT_TRUE(view.ok);
    CardLabel label(view);
    ASSERT_TRUE(label.item);
    start(view, label);
    for (int i = 0; i < kStillFrames + kFramesAfter; ++i) unchanged = RunKeptFrame(view, *label.item);
    ASSERT_TRUE(unchanged.frame.laidOut);
    // Without this, the later checks that a change ends the keeping could pass on a label that
    // keeps nothing at all.
    ASSERT_TRUE(unchanged.kept) << "a still label keeps its card layout";
  }
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    KeptFrame still;
    {
      View view;
      CardLabel label(view);
      ASSERT_TRUE(label.item);
      start(view, label);
      KeptFrame before;
      for (int i = 0; i < kStillFrames; ++i) before = RunKeptFrame(view, *label.item);
      // Four still frames must be enough for the label to be keeping its layout when the change
      // arrives.
      ASSERT_TRUE(before.kept);
      ASSERT_TRUE(before.SameAs(unchanged));
      change.apply(view, label);
      still = RunKeptFrame(view, *label.item);
      // Checked on the first frame after the change, because later frames may already keep the new
      // layout. A row with relayout false makes no claim either way.
      if (change.relayout) EXPECT_FALSE(still.kept) << "the change lays the card out again";
      for (int i = 1; i < kFramesAfter; ++i) still = RunKeptFrame(view, *label.item);
    }
    KeptFrame fresh;
    {
      View view;
      CardLabel label(view);
      ASSERT_TRUE(label.item);
      start(view, label);
      change.apply(view, label);
      for (int i = 0; i < kStillFrames + kFramesAfter; ++i) fresh = RunKeptFrame(view, *label.item);
    }
    EXPECT_TRUE(still.SameAs(fresh)) << "laid out " << still.frame.laidOut << " / " << fresh.frame.laidOut
                                     << ", screen " << still.screen.x << "," << still.screen.y << " / "
                                     << fresh.screen.x << "," << fresh.screen.y << ", scale " << still.poseScale
                                     << " / " << fresh.poseScale;
    // A row with shows false is not expected to stay the same either; for it only the match with
    // the fresh label counts.
    if (change.shows) EXPECT_FALSE(still.SameAs(unchanged)) << "the change must show";
  }
}

TEST(PointLabelItemTest, CardRefreshFollowsLevelAndRequestedState) {
  View view;
  ASSERT_TRUE(view.ok);
  view.SetZoom(12.0f);
  CardLabel label(view);
  ASSERT_TRUE(label.item);
  veld::PointLabelItem& item = *label.item;
  veld::MapLabelComponent& component = *item.component();
  item.SetMinZoom(10.0f);
  item.SetMaxZoom(14.0f);

  veld::CardUpdateInfo update;
  // Exactly the maximum zoom set above, which still counts as inside: the card keeps a record at
  // 14 and loses it at 15.
  update.level = 14;
  item.ApplyCardState(&view.framework, update);
  EXPECT_EQ(14, item.cardInfo()->level);
  EXPECT_NE(nullptr, item.cardInfo()->styleRecord);
  EXPECT_EQ(component.modes().targetKey.state, component.modes().currentKey.state);

  // A requested state equal to the target changes nothing.
  auto* entry = veld::Find(component.entries(), component.modes().targetKey, false);
  ASSERT_NE(nullptr, entry);
  // Serves as a marker: a refresh that switched states or rebound the entry would clear it, so its
  // survival shows that the request was passed over.
  entry->bound = 1;
  update.hasRequestedState = 1;
  update.requestedState = component.modes().targetKey.readState(true);
  item.ApplyCardState(&view.framework, update);
  EXPECT_EQ(1, entry->bound);

  // Above the maximum zoom a card without a shown state is reset.
  update.hasRequestedState = 0;
  update.level = 15;
  item.ApplyCardState(&view.framework, update);
  EXPECT_EQ(nullptr, item.cardInfo()->styleRecord);
}

TEST(PointLabelItemTest, LevelWithoutStyleRecordKeepsTheShownCardsRecord) {
  View view;
  ASSERT_TRUE(view.ok);
  maco::LabelStyleProvider provider(7);
  auto holder = vitrel::MakeSmart<maco::LabelStyleHolder>();
  maco::LabelStyleRecord record;
  // Just level 12 has a record, so the refresh to level 13 below finds the holder but no record in
  // it.
  holder->PutRecord(12, 0, 0, record);
  provider.PutStyle(maco::StyleKeyOf(10, 20), 3, 0, holder);
  for (bool shown : {true, false}) {
    auto item = veld::PointLabelFactory::Create(&view.framework, &provider, 10, 20, 0, 0, 0, nullptr, 0, 12, -1, -1);
    ASSERT_TRUE(item);
    // The record belongs to the holder, so the address is enough to tell whether the label still
    // points at the same one.
    const maco::LabelStyleRecord* before = item->cardInfo()->styleRecord;
    ASSERT_NE(nullptr, before);
    if (shown) item->SetDisplayState(1, 0, 0);
    veld::CardUpdateInfo update;
    update.level = 13;
    item->ApplyCardState(&view.framework, update);
    if (shown) {
      // The record stays; the reset waits for the next refresh.
      EXPECT_EQ(before, item->cardInfo()->styleRecord);
      // The shown card keeps drawing from its old record but is marked as not prepared, so a later
      // refresh takes it up again.
      EXPECT_EQ(0, item->cardInfo()->prepared);
    } else {
      EXPECT_EQ(nullptr, item->cardInfo()->styleRecord);
      // Only the record is dropped. The holder stays bound and can serve the label again at a
      // level that has one.
      EXPECT_TRUE(item->cardInfo()->styleHolder);
    }
  }
}

// The holder a label keeps between frames follows every change of the
// provider's put styles, its keys and its variant.
TEST(PointLabelItemTest, KeptStyleHolderFollowsTheProviderKeysAndVariant) {
  Styles styles;
  auto first = styles.Add(10, 20, 3);
  auto other = styles.Add(30, 40, 4);
  auto item = vitrel::MakeSmart<veld::PointLabelItem>();
  veld::MapLabelComponent& component = *item->component();
  veld::LabelCardInfo& info = *item->cardInfo();
  // The label is made without the factory, so the provider and the keys that LoadStyleHolder reads
  // are set by hand.
  component.styleProvider = &styles.provider;
  info.keys.keyA = 10;
  info.keys.keyB = 20;
  ASSERT_TRUE(component.LoadStyleHolder(nullptr));
  ASSERT_EQ(first.Get(), info.styleHolder.Get());

  auto replaced = vitrel::MakeSmart<maco::LabelStyleHolder>();
  auto variant = vitrel::MakeSmart<maco::LabelStyleHolder>();
  struct Step {
    const char* what;
    std::function<void()> change;
    // A plain pointer is enough because the local smart pointers keep the holders alive through
    // the loop, also after the provider has replaced them.
    const maco::LabelStyleHolder* expected;
    int32_t index;
  };
  // The steps build on each other and depend on their order: the keys 30, 40 set in the fourth
  // step are still in force in the fifth, where the reset drops the holder but not the keys.
  const Step steps[] = {
      {"nothing changed", [] {}, first.Get(), 3},
      {"the pair's style put again", [&] { styles.provider.PutStyle(maco::StyleKeyOf(10, 20), 3, 0, replaced); },
       replaced.Get(), 3},
      {"a variant put and selected",
       [&] {
         styles.provider.PutStyle(maco::StyleKeyOf(10, 20), 3, 2, variant);
         info.styleVariantSelector = 2;
       },
       variant.Get(), 3},
      {"the label's keys changed",
       [&] {
         info.styleVariantSelector = 0;
         info.keys.keyA = 30;
         info.keys.keyB = 40;
       },
       other.Get(), 4},
      {"the holder dropped by a reset", [&] { info.Reset(true); }, other.Get(), 4},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    // Twice: the look-up and the kept answer agree.
    for (int frame = 0; frame < 2; ++frame) {
      ASSERT_TRUE(component.LoadStyleHolder(nullptr));
      EXPECT_EQ(step.expected, info.styleHolder.Get());
      EXPECT_EQ(step.index, info.keys.styleIndex);
    }
  }
  // A key pair without a style answers false every time.
  info.keys.keyA = 99;
  EXPECT_FALSE(component.LoadStyleHolder(nullptr));
  // The second call shows that a miss is not kept and later given out as an answer.
  EXPECT_FALSE(component.LoadStyleHolder(nullptr));
  // The holder of the previous keys must go as well, or the label would be drawn in a style that
  // is not its own.
  EXPECT_FALSE(info.styleHolder);
}

TEST(PointLabelItemTest, SubCardValuesFromTheirStyles) {
  Styles styles;
  auto sub = styles.Add(50, 60, 11);
  maco::LabelStyleRecord record;
  record.kind = maco::kLabelStyleCardKind;
  record.values[0] = 77;
  // Replaces the state 5 record that Add put for level 12. The value 77 found below shows that
  // sub-cards are read at the label's level and in state 5.
  sub->PutRecord(12, 5, 0, record);
  styles.Add(70, 80, 12);  // records of kind 4, value 0
  auto item = vitrel::MakeSmart<veld::PointLabelItem>();
  item->component()->styleProvider = &styles.provider;
  item->cardInfo()->level = 12;
  // The sub-card entries name their pair in the opposite order to Add: 60, 50 here finds the style
  // put for 50, 60. The pair 1, 1 has no style.
  item->cardInfo()->subCards = {{60, 50}, {80, 70}, {1, 1}};
  item->component()->BindSubCards(nullptr);
  const auto& values = item->cardInfo()->subCardValues;
  // The styleless third sub-card adds no value, so three sub-cards give two values. The names
  // carry the place in the list.
  ASSERT_EQ(2u, values.size());
  EXPECT_EQ(77, values.at("sub_card0"));
  EXPECT_EQ(0, values.at("sub_card1"));
}

TEST(PointLabelItemTest, ExposureOfAFlaggedLabelGoesToChannel4) {
  View view;
  ASSERT_TRUE(view.ok);
  view.SetZoom(12.0f);
  struct Channel : maco::LabelEventChannel {
    bool Append(const maco::LabelEventRecord& record) override {
      records.push_back(record);
      return true;
    }
    void Flush() override { ++flushes; }
    std::vector<maco::LabelEventRecord> records;
    int flushes = 0;
  };
  struct Tracker : maco::LabelEventTracker {
    // Other kinds get no channel, so a record found here can only have been sent to kind 4.
    maco::LabelEventChannel* GetChannel(int32_t kind) override { return kind == 4 ? &channel : nullptr; }
    Channel channel;
  };
  Tracker tracker;
  view.services.events = &tracker;
  int64_t now = 1000;
  // The clock reads now by reference, so assigning to now is all it takes to move time on.
  veld::PointLabelExposure::SetClock([&now] { return now; });
  veld::LabelExposureSwitches flaggedOnly;
  flaggedOnly.flaggedLabels = 1;
  veld::SetPointLabelExposureSwitches(flaggedOnly);

  CardLabel flagged(view);
  CardLabel plain(view);
  ASSERT_TRUE(flagged.item);
  ASSERT_TRUE(plain.item);
  // Only this label is flagged. The plain one is laid out on the same frames, so a single record
  // for both shows that it was left alone.
  flagged.item->exposure().state().exposureWanted = true;
  flagged.item->component()->poiId = "B0001";
  for (CardLabel* label : {&flagged, &plain}) label->item->SetDisplayState(1, 0, 0);

  // Laid out on consecutive frames: nothing at 299 ms, one report at 300,
  // none after it while the showing goes on.
  auto& frames = view.framework.GetFrameRecord().logic_frame_count;
  for (int64_t t : {1000, 1150, 1299, 1300, 1400}) {
    now = t;
    ++frames;
    for (CardLabel* label : {&flagged, &plain}) EXPECT_TRUE(label->item->Layout(view.param.get())) << t;
    if (t == 1299) {
      EXPECT_TRUE(tracker.channel.records.empty());
    }
  }
  ASSERT_EQ(1u, tracker.channel.records.size());
  EXPECT_EQ("orvo.P00063.0.D114", tracker.channel.records[0].eventId);
  EXPECT_EQ("B0001", tracker.channel.records[0].poiId);
  // One flush goes with the one record, so the report is sent on and not left in the channel.
  EXPECT_EQ(1, tracker.channel.flushes);

  // A skipped frame restarts the clock.
  frames += 2;
  // The gap makes this layout the start of a new showing. At 1700 it has lasted 200 ms and nothing
  // is sent; at 1800 it has reached 300 ms and the second report goes out.
  now = 1500;
  flagged.item->Layout(view.param.get());
  now = 1700;
  ++frames;
  flagged.item->Layout(view.param.get());
  EXPECT_EQ(1u, tracker.channel.records.size());
  now = 1800;
  ++frames;
  flagged.item->Layout(view.param.get());
  EXPECT_EQ(2u, tracker.channel.records.size());

  // The switches and the clock are set for the whole program and not for this view. They are put
  // back for the tests that follow, and because the clock refers to a local variable of this test.
  veld::SetPointLabelExposureSwitches(veld::LabelExposureSwitches());
  veld::PointLabelExposure::SetClock(nullptr);
}

// A projector that shifts longitude and latitude into world units, or
// refuses every point.
class ShiftProjector : public veld::LonLatProjector {
 public:
  explicit ShiftProjector(bool projects) : projects_(projects) {}
  bool Project(double lon, double lat, double heightMetres, vitrel::Vector3d* world) const override {
    // A refusal leaves the out-point untouched. The factors below differ between the ground axes
    // and the height, so mixed-up values would show in the results.
    if (!projects_) return false;
    *world = vitrel::Vector3d(lon * 1000.0, lat * 1000.0, heightMetres * 2.0);
    return true;
  }

 private:
  bool projects_;
};

TEST(PointLabelItemTest, PositionFromLonLatThroughTheViewsProjector) {
  const double lonLat[2] = {116.4, 39.9};
  auto item = vitrel::MakeSmart<veld::PointLabelItem>();
  // Longitude 116.4 becomes x 116400 and latitude 39.9 becomes y 39900, while a height of 5
  // becomes 10. The label and its card both take the point over.
  ASSERT_TRUE(item->SetPositionFromLonLat(lonLat, ShiftProjector(true), 5.0));
  EXPECT_DOUBLE_EQ(116400.0, item->world_x);
  EXPECT_DOUBLE_EQ(39900.0, item->world_y);
  EXPECT_FLOAT_EQ(10.0f, item->height);
  EXPECT_DOUBLE_EQ(116400.0, item->component()->worldPosition.x);
  EXPECT_DOUBLE_EQ(10.0, item->component()->worldPosition.z);
  // Only a screen card takes the level-20 world point as its anchor.
  EXPECT_FALSE(item->placement().anchorOverride);
  item->component()->cardMode = veld::kCardModeScreen;
  ASSERT_TRUE(item->SetPositionFromLonLat(lonLat, ShiftProjector(true), 0.0));
  double x = 0.0, y = 0.0, z = 0.0;
  veld::LonLatToP20(lonLat[0], lonLat[1], 0.0, 20, x, y, z);
  ASSERT_TRUE(item->placement().anchorOverride);
  // The anchor holds whole numbers cut off toward zero, so the expected value goes through the
  // same cast.
  EXPECT_EQ(static_cast<int32_t>(x), item->placement().anchorOverride[0]);
  EXPECT_EQ(static_cast<int32_t>(y), item->placement().anchorOverride[1]);
  // A point the projector refuses changes nothing.
  const double elsewhere[2] = {1.0, 2.0};
  EXPECT_FALSE(item->SetPositionFromLonLat(elsewhere, ShiftProjector(false), 0.0));
  // Had the refused point been taken, x would have become 1000.
  EXPECT_DOUBLE_EQ(116400.0, item->world_x);
}

TEST(PointLabelItemTest, IconCopyGoesToTheViewsIconRequests) {
  struct Case {
    const char* what;
    uint32_t kind;
    int64_t iconKey;
    bool hasStore;
    bool made;
    bool urlEntry;
  };
  const Case cases[] = {
      {"plain label", 0, 7, true, true, false},
      {"kind 9 hands its icon URL", veld::kLabelKindIconUrl, 7, true, true, true},
      {"no icon", 0, 0, true, false, false},
      {"no card-data store", 0, 7, false, false, false},
  };
  for (const Case& c : cases) {
    // Declared before the label, which keeps a plain pointer to it, so the store outlives its
    // user.
    veld::PoiLayoutCache store(nullptr);
    auto item = vitrel::MakeSmart<veld::PointLabelItem>();
    item->SetUtf8Text("Cafe", nullptr, false, nullptr);
    item->SetWorldPosition(30.0, 40.0, 0.0f);
    // This flag and the variant selector below get values other than their defaults, so the checks
    // can tell what the copy starts afresh from what the request takes over.
    item->depthInfoShown = 1;
    item->cardInfo()->styleVariantSelector = 3;
    item->component()->labelKind = c.kind;
    item->component()->entries().iconKey = c.iconKey;
    item->component()->entries().iconUrl = "asset://icons/poi_7.png";
    item->component()->cardDataStore = c.hasStore ? &store : nullptr;
    EXPECT_EQ(c.made, veld::PointLabelFactory::CreateIconCopy(item.Get(), nullptr)) << c.what;
    // The request is filed under the source's template key, name and
    // position.
    veld::PoiIconRequest found;
    ASSERT_TRUE(item->component()->FillNameRequestKey(&found)) << c.what;
    EXPECT_EQ("Cafe", found.text) << c.what;
    ASSERT_EQ(c.made, store.FindIconRequest(&found)) << c.what;
    // An empty request finds nothing even when the store holds one, so the match above came from
    // the filled key.
    veld::PoiIconRequest unkeyed;
    EXPECT_FALSE(store.FindIconRequest(&unkeyed)) << c.what;
    // In the rows without an icon key or a store, nothing was filed and there is no copy to look
    // at.
    if (!c.made) continue;
    EXPECT_EQ(c.kind == veld::kLabelKindIconUrl, found.kind9) << c.what;
    EXPECT_EQ(3, found.styleVariant) << c.what;
    EXPECT_EQ(c.urlEntry ? 1u : 0u, found.strings.count("icons_10000")) << c.what;
    if (c.urlEntry) {
      EXPECT_EQ("asset://icons/poi_7.png", found.strings.at("icons_10000")) << c.what;
    }
    auto* copy = static_cast<veld::PointLabelItem*>(found.label.Get());
    ASSERT_NE(nullptr, copy) << c.what;
    EXPECT_NE(item.Get(), copy) << c.what;
    EXPECT_EQ("Cafe", copy->component()->entries().binder.name) << c.what;
    EXPECT_DOUBLE_EQ(30.0, copy->world_x) << c.what;
    EXPECT_EQ(0, copy->depthInfoShown) << c.what;
    EXPECT_TRUE(copy->StyleHidesCard()) << c.what;
    EXPECT_EQ(veld::kLabelKindIconCopy, copy->component()->labelKind) << c.what;
    EXPECT_FLOAT_EQ(3.0f, copy->GetMinDisplayZoom()) << c.what;
    EXPECT_FLOAT_EQ(20.0f, copy->GetMaxDisplayZoom()) << c.what;
    // The copy is held in state 5: base state and target agree, and the force flag below is on. It
    // is left uninitialised all the same.
    EXPECT_EQ(5, copy->component()->modes().baseState) << c.what;
    EXPECT_EQ(5, copy->component()->modes().targetKey.state) << c.what;
    EXPECT_TRUE(copy->component()->IsForceBaseState()) << c.what;
    EXPECT_FALSE(copy->IsInitialised()) << c.what;
    // The copy's name binding finds the request made for it and takes the
    // source's style variant selector.
    copy->cardInfo()->styleVariantSelector = 0;
    // The copy has the source's name and position, so the request key it builds is the one the
    // source filed. The selector is cleared first, so the 3 below can only come from that request.
    copy->component()->cardDataStore = &store;
    EXPECT_TRUE(copy->component()->BindNameTemplate(nullptr)) << c.what;
    EXPECT_EQ(3, copy->cardInfo()->styleVariantSelector) << c.what;
    ASSERT_TRUE(copy->component()->nameBinding) << c.what;
    EXPECT_EQ("Cafe", copy->component()->nameBinding->name) << c.what;
    // The source keeps its own state.
    EXPECT_EQ(1, item->depthInfoShown) << c.what;
    EXPECT_FALSE(item->StyleHidesCard()) << c.what;
    // Making the copy gave it a kind of its own and set its hidden style; neither may leak back
    // into the source.
    EXPECT_EQ(c.kind, item->component()->labelKind) << c.what;
  }
}

TEST(PointLabelItemTest, SubCardsAddTheirAttributeAndNameBinding) {
  auto item = vitrel::MakeSmart<veld::PointLabelItem>();
  veld::CardTextLine first;
  first.text = "AB";
  veld::CardTextLine second;
  second.text = "CD";
  // Without a sub-card list nothing is added.
  EXPECT_FALSE(item->names().AddSubCard(nullptr, {first}, {"en"}));
  EXPECT_TRUE(item->cardInfo()->subCards.empty());

  // With two sub-cards in the list the added one gets index 2, which is where the name sub_card2
  // in the checks below comes from.
  item->cardInfo()->subCards = {{60, 50}, {80, 70}};
  ASSERT_TRUE(item->names().AddSubCard(nullptr, {first, second}, {"en", "en"}));
  ASSERT_EQ(3u, item->cardInfo()->subCards.size());
  ASSERT_TRUE(item->cardInfo()->subCards[2].data);
  EXPECT_EQ("ABCD", item->cardInfo()->subCards[2].data->name);
  EXPECT_EQ("0", item->component()->entries().updateDivStyle.at("sub_card2"));
  std::string bound;
  // The name of the new sub-card can be reached from card templates through the binder, under its
  // place in the list, and not only through the list itself.
  ASSERT_TRUE(item->component()->entries().binder.getProperty("${sub_card2.0.name}", bound));
  EXPECT_EQ("ABCD", bound);
  // Three lines build no name: nothing is added.
  EXPECT_FALSE(item->names().AddSubCard(nullptr, {first, second, first}, {}));
  // A refused name must not leave an empty sub-card behind, since that would shift the index of
  // the next one added.
  EXPECT_EQ(3u, item->cardInfo()->subCards.size());

  item->names().ClearSubCards();
  EXPECT_TRUE(item->cardInfo()->subCards.empty());
}

}  // namespace point_label_item_test
