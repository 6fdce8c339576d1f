/*
 * Tests a map label component through its public parts: entries, modes, hits, placement, commands
 * and the refresh that binds a card. Most tests build a component, attach a LabelCardInfo and
 * either give it a layout directly with SetLayoutXml or let RefreshEntry choose one from a stored
 * layout, a POI card style or the plain name-and-icon card. The current key selects the entry that
 * counts as bound or settled, while the target key selects what is shown next. Resets unbind
 * entries, so tests that check several resets bind the card again between them. Tables of cases
 * create a fresh component per row to keep state apart.
 */
#include "labels/component/map_label_component.h"

#include <gtest/gtest.h>
#include <math.h>

#include <string>
#include <utility>
#include <vector>

#include "labels/component/tests/label_component_test_support.h"
#include "labels/poi_layout/poi_layout.h"
#include "labels/poi_layout/poi_layout_cache.h"
#include "map_base/core/param/core_user_parameter_ids.h"
#include "map_base/poi/point_label_services.h"
#include "map_modules/components/card/map_card_wrapper.h"
#include "map_modules/components/card_content/map_card_resource_mgr.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/render_view.h"
#include "render/math/camera.h"
#include "style/card/card_style_table.h"

namespace {

using label_component_test::Harness;
using veld::MapLabelComponent;

// A framework with a camera of the given viewport.
class FrameworkWithCamera {
 public:
  // The camera gets its viewport before it is handed to the render view. SetCamera is skipped when
  // Init fails, so a failed set-up shows up as ok being false and not as a call on an
  // uninitialised framework.
  FrameworkWithCamera(int16_t w, int16_t h) {
    ok = framework.Init();
    framework.GetStateMachine()->SetupEntries();
    camera = vitrel::MakeSmart<vitrel::Camera>();
    vitrel::CameraViewport viewport;
    viewport.width = w;
    viewport.height = h;
    camera->SetViewport(viewport);
    if (ok) framework.GetRenderView()->SetCamera(camera.Get(), nullptr);
  }
  // The body runs before the members are destroyed, so the framework is shut down while the camera
  // is still held here.
  ~FrameworkWithCamera() { framework.Uninit(); }

  // A constructor cannot stop a gtest test by itself, so the result is kept here and the test
  // asserts it before using the framework.
  bool ok = false;
  vitrel::Framework framework;
  vitrel::SmartPtr<vitrel::Camera> camera;
};

// The constructor argument decides whether the extra card info exists: false gives a null pointer,
// true gives a pointer to a zero value. The remaining defaults matter to other tests, for instance
// dirtyLevel starts at 1 and must be set to 0 before a change in it can be seen.
TEST(MapLabelComponentTest, DefaultsOfANewComponent) {
  MapLabelComponent plain(false);
  EXPECT_EQ(nullptr, plain.GetCardInfoExtra());
  const MapLabelComponent component(true);
  ASSERT_NE(nullptr, component.GetCardInfoExtra());
  EXPECT_EQ(0, *component.GetCardInfoExtra());
  EXPECT_EQ(450u, component.fadeDurationMs);
  EXPECT_EQ(1u, component.dirtyLevel);
  EXPECT_EQ(1u, component.cardMode);
  EXPECT_EQ(2u, component.creationFlags);
  EXPECT_EQ(1, component.markStyle);
  EXPECT_EQ(1, component.animationsEnabled);
  EXPECT_EQ(1.0f, component.lastLayoutScale);
  EXPECT_TRUE(component.IsStyleReady());  // nothing to wait for without card info
}

// Both questions are about the entry of the current key. They are false before a layout is set,
// and setting one binds the entry of the key that is current at that moment.
TEST(MapLabelComponentTest, SettledAndBoundNeedTheCurrentCard) {
  MapLabelComponent component(true);
  EXPECT_FALSE(component.IsCardSettled());
  EXPECT_FALSE(component.IsCurrentEntryBound());
  component.SetLayoutXml("<div style='width:128px;height:32px'/>", 1.0f);
  // The fixed card's animations finish at once: it is settled from the start.
  EXPECT_TRUE(component.IsCardSettled());
  EXPECT_TRUE(component.IsCurrentEntryBound());
  // Another current state has no card yet.
  component.modes().currentKey.state = veld::kCardStateSelected;
  EXPECT_FALSE(component.IsCardSettled());
}

TEST(MapLabelComponentTest, AnchorMustLieInsideTheWidenedViewport) {
  const float w = 200.0f;
  const float h = 100.0f;
  struct Case {
    float x;
    float y;
    bool inside;
  };
  const Case cases[] = {
      {1.5f * w, 50.0f, false},         {1.5f * w - 1.5f, 50.0f, true}, {-0.5f * w, 50.0f, false},
      {-0.5f * w + 1.5f, 50.0f, true},  {100.0f, 1.5f * h, false},      {100.0f, 1.5f * h - 1.5f, true},
      {100.0f, -0.5f * h + 1.5f, true}, {100.0f, -0.5f * h, false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.inside, veld::CardAnchorInView(c.x, c.y, w, h)) << c.x << "," << c.y;
}

// Walks through the conditions of a hit one after another: a card must exist, its anchor must be
// in the widened viewport, and an attached card record must be prepared and have a style.
TEST(MapLabelComponentTest, HitTestUsesTheScreenAnchorInsideTheViewport) {
  FrameworkWithCamera view(200, 100);
  ASSERT_TRUE(view.ok);
  MapLabelComponent component(true);
  EXPECT_FALSE(component.hits().HitTestCard(&view.framework, false, nullptr, 0, 0, 4));  // no card
  component.SetLayoutXml("<div style='width:128px;height:32px'/>", 1.0f);
  // In screen mode the world position is taken as a screen position, so the tests can place the
  // anchor in pixels without a projection.
  component.cardMode = veld::kCardModeScreen;

  // With a 200 pixel viewport the limit is 300. The anchor at 298.5 is inside, and the touch at
  // 298 falls on the 128 pixel wide card around it.
  component.worldPosition = vitrel::Vector3d{300.0 - 1.5, 50.0, 0.0};
  EXPECT_TRUE(component.hits().HitTestCard(&view.framework, false, nullptr, 298.0f, 50.0f, 4));
  component.worldPosition = vitrel::Vector3d{300.0, 50.0, 0.0};
  // The touch is exactly on the anchor, yet the hit is refused, because an anchor at 300 is
  // already outside the widened viewport.
  EXPECT_FALSE(component.hits().HitTestCard(&view.framework, false, nullptr, 300.0f, 50.0f, 4));

  // A card record that is not prepared, or has no style, refuses hits.
  veld::LabelCardInfo info;
  component.SetCardInfo(&info);
  // The anchor moves well inside the viewport, so the refusals that follow come from the card
  // record and not from the position.
  component.worldPosition = vitrel::Vector3d{100.0, 50.0, 0.0};
  EXPECT_FALSE(component.hits().HitTestCard(&view.framework, false, nullptr, 100.0f, 50.0f, 4));
  auto holder = vitrel::MakeSmart<maco::LabelStyleHolder>();
  holder->PutRecord(0, 0, 0, maco::LabelStyleRecord());
  info.styleHolder = holder;
  // Preparing finds the record put at 0, 0, 0 just above. The holder has to be set first, since
  // the state is prepared from it.
  info.PrepareState(nullptr, 0, 0);
  EXPECT_TRUE(component.hits().HitTestCard(&view.framework, false, nullptr, 100.0f, 50.0f, 4));
  // The style is still there; clearing the prepared flag alone is enough to refuse the hit again.
  info.prepared = 0;
  EXPECT_FALSE(component.hits().HitTestCard(&view.framework, false, nullptr, 100.0f, 50.0f, 4));
}

// The zoom window includes both of its bounds: with 15 to 18, levels 15 and 18 keep the card while
// 14 and 19 reset it. ApplyZoomWindow returns true when the level is outside.
TEST(MapLabelComponentTest, ZoomWindowResetsOutsideAndKeepsOnTheBounds) {
  struct Case {
    int32_t level;
    bool outside;
  };
  const Case cases[] = {{14, true}, {15, false}, {17, false}, {18, false}, {19, true}};
  for (const Case& c : cases) {
    MapLabelComponent component(true);
    veld::LabelCardInfo info;
    component.SetCardInfo(&info);
    component.minZoom = 15.0f;
    component.maxZoom = 18.0f;
    component.SetLayoutXml("<div style='width:128px;height:32px'/>", 1.0f);
    // Makes sure the card is bound beforehand, so that an unbound entry after the call can be put
    // down to the window.
    ASSERT_TRUE(component.IsCurrentEntryBound());
    EXPECT_EQ(c.outside, component.ApplyZoomWindow(c.level, false)) << c.level;
    EXPECT_EQ(!c.outside, component.IsCurrentEntryBound()) << c.level;
  }
}

// Level 20 is outside 15 to 18, but a card that is shown and has a style is not torn down on the
// spot. The call clears prepared and sets dropHolder, while the entry stays bound and the style
// record stays available until the next refresh deals with them.
TEST(MapLabelComponentTest, ZoomWindowLeavesAShownStyledCardToTheNextRefresh) {
  MapLabelComponent component(true);
  veld::LabelCardInfo info;
  auto holder = vitrel::MakeSmart<maco::LabelStyleHolder>();
  holder->PutRecord(0, 0, 0, maco::LabelStyleRecord());
  info.styleHolder = holder;
  info.PrepareState(nullptr, 0, 0);
  component.SetCardInfo(&info);
  component.minZoom = 15.0f;
  component.maxZoom = 18.0f;
  component.SetLayoutXml("<div style='width:128px;height:32px'/>", 1.0f);
  // This mode is what sets the case apart from the previous test, where the entry is unbound at
  // once.
  component.modes().displayMode = veld::kDisplayShown;
  EXPECT_TRUE(component.ApplyZoomWindow(20, true));
  EXPECT_TRUE(component.IsCurrentEntryBound());
  EXPECT_EQ(0, info.prepared);
  EXPECT_EQ(1, info.dropHolder);
  EXPECT_NE(nullptr, info.styleRecord);
}

// The compared value is scale times density times 100, cut to an integer. At density 2 a step from
// 1.000 to 1.004 goes from 200 to 200.8 and leaves the card alone; a step to 1.006 reaches 201 and
// raises a clean card to dirty level 2.
TEST(MapLabelComponentTest, LayoutScaleJumpsOnlyWhenItsPixelHundredthsChange) {
  struct Case {
    float from;
    float to;
    float density;
    uint32_t dirtyBefore;
    uint32_t dirtyAfter;
  };
  const Case cases[] = {
      {1.000f, 1.004f, 2.0f, 0, 0},  // 200 and 200.8 share their integer part
      {1.000f, 1.006f, 2.0f, 0, 2},  // 200 and 201.2 do not
      {1.000f, 1.006f, 2.0f, 1, 1},  // only a clean card jumps
      {1.000f, 1.000f, 2.0f, 0, 0},
  };
  for (const Case& c : cases) {
    MapLabelComponent component(true);
    component.lastLayoutScale = c.from;
    component.dirtyLevel = c.dirtyBefore;
    component.placement().NoteLayoutScale(c.to, c.density);
    EXPECT_EQ(c.dirtyAfter, component.dirtyLevel) << c.to;
    // The new scale is stored even when it caused no jump, so the next comparison starts from the
    // latest scale and not from the last one that dirtied the card.
    EXPECT_FLOAT_EQ(c.to, component.lastLayoutScale);
  }
}

// The position in the array is the label kind and the value is the expected click type; -1 marks
// the kinds that give no click information.
TEST(MapLabelComponentTest, ClickInfoTypesByLabelKind) {
  const int32_t expected[] = {-1, 1, 1, 1, 1, 2, -1, -1, 1, 3};
  for (uint32_t kind = 0; kind <= 9; ++kind) {
    MapLabelComponent component(true);
    component.SetLayoutXml("<div style='width:128px;height:32px'/>", 1.0f);
    // A template id is one of the conditions for click information, as the end of this test shows,
    // so it is set here to leave the label kind as the deciding factor.
    component.entries().entry(0)->templateId = 5;
    component.labelKind = kind;
    component.worldPosition = vitrel::Vector3d{10.0, 20.0, 0.0};
    veld::CardClickInfo info;
    const bool filled = component.hits().FillClickInfo(nullptr, info);
    EXPECT_EQ(expected[kind] != -1, filled) << kind;
    if (!filled) {
      EXPECT_EQ(0, component.modes().fadeOutSuppressed) << kind;
      continue;
    }
    EXPECT_EQ(expected[kind], info.type) << kind;
    EXPECT_EQ(5, info.templateKey);
    EXPECT_EQ(10.0, info.x);
    // Taking the click information also sets the flag that makes StartFade refuse a fade-out.
    // Kinds that fill nothing must leave it at 0, or their cards would lose the fade-out.
    EXPECT_EQ(1, component.modes().fadeOutSuppressed) << kind;
  }
  // No template id, no click information.
  MapLabelComponent component(true);
  component.SetLayoutXml("<div style='width:128px;height:32px'/>", 1.0f);
  component.labelKind = 1;
  veld::CardClickInfo info;
  EXPECT_FALSE(component.hits().FillClickInfo(nullptr, info));
}

// Takes the target card through its stages: nothing bound, a card without a layout, a card with
// one, an entry that waits, and a bound entry without a card. The boolean result says whether the
// question can be answered yet, which is not the same as having rectangles.
TEST(MapLabelComponentTest, CollisionRectsOfTheTargetCard) {
  MapLabelComponent component(true);
  component.cardMode = veld::kCardModeScreen;
  std::vector<veld::CardCollisionRect> rects;
  // No card and nothing bound.
  EXPECT_FALSE(component.hits().CollectCollisionRects(nullptr, &rects, false, false, false));

  // A card without a layout answers as soon as no list is asked for.
  veld::CardEntry* entry = component.entries().entry(0);
  // Creates the card component without giving it a layout. needsBind is cleared by hand so that
  // the entry does not count as still waiting for its content.
  component.EnsureCardComponent(*entry, 1.0f);
  entry->needsBind = 0;
  EXPECT_TRUE(component.hits().CollectCollisionRects(nullptr, nullptr, false, false, false));
  EXPECT_TRUE(component.hits().CollectCollisionRects(nullptr, &rects, false, false, false));
  EXPECT_TRUE(rects.empty());

  component.SetLayoutXml("<div style='width:128px;height:32px'/>", 1.0f);
  ASSERT_TRUE(component.hits().CollectCollisionRects(nullptr, &rects, false, false, false));
  ASSERT_EQ(1u, rects.size());
  EXPECT_EQ(0, rects[0].layoutId);
  // A tagged target asks for its own layout index.
  rects.clear();
  // The rectangle comes from the same card as before; the tag of the target key is what changes
  // the reported layout id from 0 to 4.
  component.modes().targetKey.tag = 4;
  ASSERT_TRUE(component.hits().CollectCollisionRects(nullptr, &rects, false, false, false));
  EXPECT_EQ(4, rects[0].layoutId);

  // A waiting entry has no rectangles yet.
  entry->markForRebind();
  // markForRebind leaves the entry in the waiting state. Clearing needsBind shows that the waiting
  // state alone is enough for a refusal.
  entry->needsBind = 0;
  EXPECT_FALSE(component.hits().CollectCollisionRects(nullptr, &rects, false, false, false));

  // A bound entry without a card stands in with one empty record.
  MapLabelComponent bare(true);
  bare.entries().entry(0)->bound = 1;
  bare.entries().entry(0)->needsBind = 0;
  rects.clear();
  ASSERT_TRUE(bare.hits().CollectCollisionRects(nullptr, &rects, false, false, false));
  ASSERT_EQ(1u, rects.size());
  EXPECT_EQ(-1, rects[0].viewId);
  EXPECT_EQ(0.0f, rects[0].right - rects[0].left);
  // The defaults (state 3, slot 1) only with the mark-style flag.
  EXPECT_FALSE(bare.hits().CollectDefaultCollisionRects(nullptr, &rects, false));
  // The default rectangles are looked up in entry 1, not in entry 0, which is why the call before
  // this line fails although entry 0 is bound.
  bare.entries().entry(1)->bound = 1;
  bare.entries().entry(1)->needsBind = 0;
  EXPECT_TRUE(bare.hits().CollectDefaultCollisionRects(nullptr, &rects, false));
  bare.markStyle = 0;
  EXPECT_FALSE(bare.hits().CollectDefaultCollisionRects(nullptr, &rects, false));
}

// Resets the same set-up twice. The argument decides about the style holder and the binding value,
// which survive or go together; the bound entry, the laid-out flag, the phase and the icon URL are
// cleared in both cases.
TEST(MapLabelComponentTest, ResetCardKeepsOrDropsTheStyleHolder) {
  for (bool dropHolder : {false, true}) {
    MapLabelComponent component(true);
    veld::LabelCardInfo info;
    info.styleHolder = vitrel::MakeSmart<maco::LabelStyleHolder>();
    // Any value other than 0 works here, since 0 is what a dropped holder leaves behind.
    info.bindingValue = 3;
    component.SetCardInfo(&info);
    component.entries().setIconKey(7, false);
    component.entries().iconUrl = "asset://icons/7.png";
    component.SetLayoutXml("<div style='width:128px;height:32px'/>", 1.0f);
    component.laidOut = 1;
    // Starts from a phase other than the cleared one, so that the check for kPhaseCleared shows a
    // real change.
    component.modes().displayPhase = veld::kPhaseTransition;
    component.ResetCard(dropHolder);
    EXPECT_EQ(!dropHolder, static_cast<bool>(info.styleHolder)) << dropHolder;
    EXPECT_EQ(dropHolder ? 0 : 3, info.bindingValue) << dropHolder;
    EXPECT_FALSE(component.IsCurrentEntryBound());
    EXPECT_EQ(0, component.laidOut);
    EXPECT_EQ(veld::kPhaseCleared, component.modes().displayPhase);
    EXPECT_TRUE(component.entries().iconUrl.empty());
  }
}

TEST(MapLabelComponentTest, WidgetIdsAndForbidCascadeStatesFromTheJsonItem) {
  MapLabelComponent component(true);
  // A part is kept when it has exactly one dot. "title.name" becomes title and name, "badge.a.b"
  // has two dots and "icon" has none, so both are left out.
  component.entries().setStyleWidgetIds("title.name,badge.a.b,icon");
  veld::CardStringMap ids;
  component.entries().copyWidgetIds(ids);
  EXPECT_EQ((veld::CardStringMap{{"title", "name"}}), ids);
  // An empty sub-card name is ignored. After the next line the map therefore holds title and sub,
  // two entries and not three.
  component.entries().setWidgetId("", "x");
  component.entries().setWidgetId("sub", "y");
  ids.clear();
  component.entries().copyWidgetIds(ids);
  EXPECT_EQ(2u, ids.size());
  // The flag makes the copy come out empty; the widget ids do not have to be removed for that.
  component.entries().subCardsOff = 1;
  ids.clear();
  component.entries().copyWidgetIds(ids);
  EXPECT_TRUE(ids.empty());

  // The value is searched for the word forbidCascade, so other words may stand around it. State 4
  // has no key of its own and gets its answer from key 32767.
  component.entries().setForbidCascadeStates({{1, "a forbidCascade b"}, {2, "cascade"}, {32767, "forbidCascade"}});
  EXPECT_TRUE(component.entries().forbidCascadeFor(1));
  EXPECT_TRUE(component.entries().forbidCascadeFor(4));  // through the key of every state
  // The new table has neither key 1 nor the key for every state, so state 1 loses its earlier
  // answer.
  component.entries().setForbidCascadeStates({{2, "forbidCascade"}});
  EXPECT_FALSE(component.entries().forbidCascadeFor(1));  // the table was replaced
  EXPECT_TRUE(component.entries().forbidCascadeFor(2));
}

// Hiding must clear laidOut on every call, even when the mode is already hidden, because the flag
// may have been set again in between. Showing leaves the flag as it is and queues a fade-in.
TEST(MapLabelComponentTest, HidingClearsTheLaidOutFlagAndFadesTrigger) {
  Harness h;
  MapLabelComponent& component = h.component;
  component.laidOut = 1;
  component.SetDisplayMode(veld::kDisplayHidden, false, false);
  EXPECT_EQ(0, component.laidOut);
  component.laidOut = 1;
  component.SetDisplayMode(veld::kDisplayHidden, false, false);  // no change in the block
  EXPECT_EQ(0, component.laidOut);
  component.laidOut = 1;
  component.SetDisplayMode(veld::kDisplayShown, false, false);
  EXPECT_EQ(1, component.laidOut);
  // The trigger made by the mode change is queued first; collecting moves it to the pending list
  // that the checks below read.
  component.animation().collectQueued();
  ASSERT_FALSE(component.animation().pending().empty());
  EXPECT_EQ(veld::kCardAnimationFadeIn, component.animation().pending().back().kind);
}

// Tests the sources that let the world z count one by one: terrain data, the elevation query and a
// fixed card. Each is switched off again before the next is tried, so a passing check belongs to a
// single source.
TEST(MapLabelComponentTest, HeightFollowsTheWorldZOnlyWhereHeightsCount) {
  vitrel::Framework framework;
  framework.GetStateMachine()->SetupEntries();
  MapLabelComponent component(true);
  veld::LabelCardInfo info;
  component.SetCardInfo(&info);
  // A new component starts at dirty level 1, so it is cleaned first; otherwise the change to 1
  // further down could not be told from the default.
  component.dirtyLevel = 0;
  component.worldPosition = vitrel::Vector3d{0.0, 0.0, 12.6};
  // A flat map without elevation data draws the card on the ground.
  component.placement().UpdateHeight(&framework);
  EXPECT_EQ(0.0f, component.height);
  // The flag follows the world z of 12.6 and not the drawn height, which is still 0 here.
  EXPECT_EQ(1, component.heightNonZero);
  EXPECT_EQ(0u, component.dirtyLevel);

  // Terrain data keeps the rounded height, and the change dirties the card.
  framework.GetStateMachine()->SetBool(vitrel::kBoolStateTerrainData, true);
  component.placement().UpdateHeight(&framework);
  // 12.6 is rounded to 13. Later 20.2 gives 20 and 30.4 gives 30, so the height goes to the
  // nearest whole number and is not always rounded up.
  EXPECT_EQ(13.0f, component.height);
  EXPECT_EQ(1u, component.dirtyLevel);
  framework.GetStateMachine()->SetBool(vitrel::kBoolStateTerrainData, false);

  // So do a fixed card and the view's elevation query.
  struct Elevation : maco::LabelViewParameters {
    bool HasElevation() const override { return true; }
    bool GetFocusRange(int32_t&, int32_t&, int32_t&) const override { return false; }
  } elevation;
  maco::PointLabelServices services;
  services.parameters = &elevation;
  // Terrain data was turned off above, so from here on the height of 20 must come from the
  // registered services.
  ASSERT_TRUE(framework.Init());
  ASSERT_TRUE(maco::SetPointLabelServices(&framework, &services));
  component.worldPosition.z = 20.2;
  component.placement().UpdateHeight(&framework);
  EXPECT_EQ(20.0f, component.height);
  // Removes the services before the fixed card is tested. The framework is also left without a
  // pointer to these local objects when the test ends.
  ASSERT_TRUE(maco::SetPointLabelServices(&framework, nullptr));
  info.fixed = 1;
  component.worldPosition.z = 30.4;
  component.placement().UpdateHeight(&framework);
  EXPECT_EQ(30.0f, component.height);

  // Some label types keep whatever height they have.
  info.typeCode = 0x10080;
  component.worldPosition.z = 99.0;
  component.placement().UpdateHeight(&framework);
  EXPECT_EQ(30.0f, component.height);
  framework.Uninit();
}

// Both components have their own card info. The style id 77 must arrive in copyInfo, which shows
// that the contents are copied into the record the copy already has.
TEST(MapLabelComponentTest, CopyFromTakesTheCardStateAndTheRecordsContents) {
  MapLabelComponent source(true);
  veld::LabelCardInfo sourceInfo;
  sourceInfo.styleId = 77;
  source.SetCardInfo(&sourceInfo);
  source.labelKind = 5;
  source.poiId = "B000A";
  source.modes().currentKey.state = 4;
  source.worldPosition = vitrel::Vector3d{1.0, 2.0, 3.0};
  source.minZoom = 12.0f;
  source.maxZoom = 19.0f;
  source.entries().iconKey = 9;

  MapLabelComponent copy(true);
  veld::LabelCardInfo copyInfo;
  // The copy's record is attached before CopyFrom, since the contents need a place to go.
  copy.SetCardInfo(&copyInfo);
  copy.CopyFrom(source, true);
  EXPECT_EQ(5u, copy.labelKind);
  EXPECT_EQ("B000A", copy.poiId);
  EXPECT_EQ(4, copy.modes().currentKey.state);
  EXPECT_EQ(3.0, copy.worldPosition.z);
  EXPECT_EQ(19.0f, copy.maxZoom);
  EXPECT_EQ(77, copyInfo.styleId);
  EXPECT_EQ(9, copy.entries().iconKey);
}

}  // namespace

namespace {

// Follows one entry from unbound to bound. The values given to the component beforehand, such as
// name, icon, style id, cull check and float property, must all be found on the card that the
// refresh creates.
TEST(MapLabelComponentTest, RefreshBindsTheEntryToTheFixedCard) {
  MapLabelComponent component(true);
  veld::LabelCardInfo info;
  info.level = 17;
  info.styleId = 12;
  component.SetCardInfo(&info);
  // The card later reports "Cafe", so the part from the ^ on does not reach its name.
  component.entries().binder.setName("Cafe^Bar", nullptr, false);
  component.entries().setIconKey(7, true);
  component.SetFloatProperty("radius", 3.0f);

  // Without a style build the entry stays unbound and keeps asking.
  EXPECT_EQ(nullptr, component.RefreshEntry(nullptr, component.modes().currentKey, false));
  veld::CardEntry* entry = component.entries().entry(0);
  EXPECT_EQ(1, entry->needsBind);
  EXPECT_EQ(veld::kFixedCardTemplateId, entry->templateId);
  EXPECT_EQ("asset://icons/poi_7.png", component.entries().iconUrl);

  // Set before the card exists. The refresh has to pass the value on to the new card, where
  // cullCheckEnabled reads it back.
  component.SetCullCheck(true);
  veld::CMapCardComponent* card = component.RefreshEntry(nullptr, component.modes().currentKey, true);
  ASSERT_NE(nullptr, card);
  EXPECT_EQ(0, entry->needsBind);
  EXPECT_EQ(1, entry->bound);
  EXPECT_EQ("Cafe", card->name());
  EXPECT_EQ("asset://icons/poi_7.png", card->iconUri());
  EXPECT_EQ(&component, card->links().owner());
  EXPECT_EQ(12, card->pose().styleId());
  EXPECT_TRUE(card->pose().cullCheckEnabled());
  float radius = 0.0f;
  EXPECT_TRUE(card->views().floatProperty("radius", radius));
  EXPECT_EQ(3.0f, radius);
  EXPECT_EQ(veld::kCardCreateSecondExtension | veld::kCardCreateFloatProperties, card->links().creationFlags());
  // Bound: a second refresh keeps the card.
  EXPECT_EQ(card, component.RefreshEntry(nullptr, component.modes().currentKey, true));

  // An icon with a background resolves both URLs and keeps the icon.
  MapLabelComponent other(true);
  veld::LabelCardInfo otherInfo;
  other.SetCardInfo(&otherInfo);
  other.entries().binder.setName("Museum", nullptr, false);
  other.entries().setIconKey(7, false);
  other.entries().setIconBackgroundKey(8, false);
  // The URL is emptied after the key was set, so the value checked below must come from the
  // refresh.
  other.entries().iconBackgroundUrl.clear();
  ASSERT_NE(nullptr, other.RefreshEntry(nullptr, other.modes().currentKey, true));
  EXPECT_EQ("asset://icons/bg_8.png", other.entries().iconBackgroundUrl);
  EXPECT_EQ(7, other.entries().iconKey);

  // Nothing to show: nothing bound, no card.
  MapLabelComponent empty(true);
  veld::LabelCardInfo emptyInfo;
  empty.SetCardInfo(&emptyInfo);
  EXPECT_EQ(nullptr, empty.RefreshEntry(nullptr, empty.modes().currentKey, true));
  EXPECT_EQ(0, empty.entries().entry(0)->bound);
}

// A label whose style names a POI card style gets the card of its
// template: the label's name and icon bound, the pendant's template
// inserted under its prefixed ids (on the spot, or through the view's pass
// when it has one that takes it). A style whose template is missing, and
// a style naming none, keep the label card layout.
TEST(MapLabelComponentTest, RefreshBuildsTheCardFromTheStylesPoiCard) {
  auto style = std::make_shared<veld::PoiCardStyle>();
  style->name = "poi";
  auto slot = std::make_shared<veld::PoiCardStyleItem>();
  slot->name = "slot";
  // The attribute names the sub-card first and the element it goes into second: sub-card "open" is
  // inserted into the element "slot" of the main template.
  slot->attributes["pendant"] = "open:slot";
  style->items.push_back(slot);
  auto pendant = std::make_shared<veld::PoiCardStyle>();
  pendant->name = "open";
  auto table = std::make_shared<CZvCardStyleTable>();
  table->addEntry("poi",
                  "<div><img id=\"icon\" src='${icon}' style='width:8px;height:8px'/>"
                  "<label id=\"name\">${name}</label><div id=\"slot\" /></div>");
  table->addEntry("open", "<label id=\"t\">Open</label>");
  auto poi = std::make_shared<veld::PoiCardStyleSet>();
  poi->style = style;
  poi->subCards["open"] = pendant;
  // The sub-card key and this name together form the id prefix, so the element "t" of the pendant
  // is found as "open.now.t" in the finished card.
  poi->subCardNames["open"] = "now";
  poi->table = table;

  // Copies the set and then replaces just its main style, so the original used by the other rows
  // keeps its name. The table has no template called "absent", which is what makes this row fall
  // back.
  auto missing = std::make_shared<veld::PoiCardStyleSet>(*poi);
  auto missingStyle = std::make_shared<veld::PoiCardStyle>(*style);
  missingStyle->name = "absent";
  missing->style = missingStyle;
  // The view's pass: records what a label queues, and queues it or not.
  struct RecordingBuilds : veld::PoiCardBuilds {
    bool accept = true;
    veld::PoiCardStyleSetRef queued;
    std::vector<std::string> keys;
    std::shared_ptr<veld::PoiCardTicket> ticket;
    bool queue(const veld::PoiCardStyleSetRef& p, const veld::CardBindingRecord* binding,
               const std::shared_ptr<veld::PoiCardTicket>& t) override {
      queued = p;
      // The binding may be null, in which case the recorded keys are emptied so that none from an
      // earlier call remain.
      keys = binding != nullptr ? binding->keys : std::vector<std::string>();
      ticket = t;
      return accept;
    }
  };
  RecordingBuilds accepting;
  RecordingBuilds refusing;
  refusing.accept = false;
  const struct {
    const char* what;
    veld::PoiCardStyleSetRef poiCard;
    RecordingBuilds* builds;
    bool fromTemplate;
  } kCases[] = {{"the style's card", poi, nullptr, true},
                {"a missing template", missing, nullptr, false},
                {"no card", nullptr, nullptr, false},
                {"a pass that refuses it", poi, &refusing, true},
                {"the view's pass", poi, &accepting, false}};
  // The rows differ in the POI card and in the pass that may build it; everything else is set up
  // alike. A pass that refuses must lead to the same card as having no pass at all.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    auto holder = vitrel::MakeSmart<maco::LabelStyleHolder>();
    maco::LabelStyleRecord record;
    record.kind = maco::kLabelStyleCardKind;
    record.poiCard = c.poiCard;
    // The record is filed under level 17, state 0, variant 0. It is found because info.level is 17
    // and the base state is set to 0 below.
    holder->PutRecord(17, 0, 0, record);
    MapLabelComponent component(true);
    component.modes().setBaseState(0);
    veld::LabelCardInfo info;
    info.level = 17;
    info.styleHolder = holder;
    component.SetCardInfo(&info);
    // Set before the refresh, because the refresh decides whether to queue the card or to build it
    // on the spot.
    component.poiCardBuilds = c.builds;
    component.entries().binder.setName("Cafe", nullptr, false);
    component.entries().setIconKey(7, true);
    veld::CMapCardComponent* card = component.RefreshEntry(nullptr, component.modes().currentKey, true);
    ASSERT_NE(nullptr, card);
    EXPECT_EQ("asset://icons/poi_7.png", card->iconUri());
    if (c.builds == &accepting) {
      // Queued with the label's values for its own card, which shows the
      // label card content until the pass builds it.
      EXPECT_EQ(poi, accepting.queued);
      EXPECT_EQ((std::vector<std::string>{"${name}", "${icon}"}), accepting.keys);
      ASSERT_NE(nullptr, accepting.ticket);
      // The ticket must point at the card that RefreshEntry returned, since the pass will later
      // put its result there.
      EXPECT_EQ(card, accepting.ticket->card.Get());
      // The name-and-icon card meanwhile.
      veld::card::MapCardWrapper* shown = card->layouts().firstWrapper();
      ASSERT_NE(nullptr, shown);
      std::string name;
      EXPECT_TRUE(shown->getText(veld::kCardNameView, name));
      EXPECT_EQ("Cafe", name);
      EXPECT_EQ("Cafe", card->name());
      // The template checks below do not apply to a queued card, which has not been built yet.
      continue;
    }
    veld::card::MapCardWrapper* w = card->layouts().firstWrapper();
    ASSERT_NE(nullptr, w);
    std::string text;
    EXPECT_TRUE(w->getText("name", text));
    EXPECT_EQ("Cafe", text);
    // The lookup doubles as the test for the template: an element with this prefixed id exists
    // when the pendant was inserted and is absent from the label card layout.
    EXPECT_EQ(c.fromTemplate, w->getText("open.now.t", text));
    if (c.fromTemplate) {
      EXPECT_EQ("Open", text);
      EXPECT_EQ("_bottom", w->getIdString());
    }
  }
}

// A POI card shows what its point's data has: a point without an icon code
// has no icon element (no slot in the card's size, no image the card
// waits for), a badge whose field the data lacks is gone, and the name
// stands where the card starts. A point with an icon and the field keeps
// both.
TEST(MapLabelComponentTest, PoiCardLeavesOutTheIconAndBadgesTheDataLacks) {
  auto style = std::make_shared<veld::PoiCardStyle>();
  style->name = "poi";
  auto icon = std::make_shared<veld::PoiCardStyleItem>();
  icon->name = "icon";
  // Tells the style that this element takes its image from the icon value, so the element can be
  // left out when the point has no icon.
  icon->attributes["src"] = "${icon}";
  style->items.push_back(icon);
  auto slot = std::make_shared<veld::PoiCardStyleItem>();
  slot->name = "slot";
  // The pendant is known by the data field it shows, "rating", while its template is called
  // "badge". The table lookup uses the style name, the element ids use the field and the name
  // "stars".
  slot->attributes["pendant"] = "rating:slot";
  style->items.push_back(slot);
  auto pendant = std::make_shared<veld::PoiCardStyle>();
  pendant->name = "badge";
  auto table = std::make_shared<CZvCardStyleTable>();
  table->addEntry(
      "poi",
      "<div style='flex-direction:row'>"
      "<div style='width:64px;height:64px'><img id=\"icon\" src='${icon}' "
      "style='width:64px;height:64px'/></div>"
      "<div style='flex-direction:column'><label id=\"name\" style='width:100px;height:20px'>${name}</label>"
      "<div id=\"slot\" /></div></div>");
  table->addEntry("badge",
                  "<div id=\"bg\" style='padding:2px'><label id=\"t\" "
                  "style='width:30px;height:16px'>${rating}</label></div>");
  auto poi = std::make_shared<veld::PoiCardStyleSet>();
  poi->style = style;
  poi->subCards["rating"] = pendant;
  poi->subCardNames["rating"] = "stars";
  poi->table = table;
  const struct {
    const char* what;
    bool withIcon;
    bool rated;
  } kCases[] = {{"no icon, no rating", false, false},
                {"no icon, rated", false, true},
                {"an icon, no rating", true, false},
                {"an icon, rated", true, true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    auto holder = vitrel::MakeSmart<maco::LabelStyleHolder>();
    maco::LabelStyleRecord record;
    record.kind = maco::kLabelStyleCardKind;
    record.poiCard = poi;
    holder->PutRecord(17, 0, 0, record);
    MapLabelComponent component(true);
    component.modes().setBaseState(0);
    veld::LabelCardInfo info;
    info.level = 17;
    info.styleHolder = holder;
    component.SetCardInfo(&info);
    component.entries().binder.setName("Hill", nullptr, false);
    // Leaving the key unset is how a point without an icon is made; the same goes for the rating
    // property on the next line.
    if (c.withIcon) component.entries().setIconKey(7, true);
    if (c.rated) component.entries().binder.setProperties({{"${rating}", "4.2"}});
    veld::CMapCardComponent* card = component.RefreshEntry(nullptr, component.modes().currentKey, true);
    ASSERT_NE(nullptr, card);
    veld::card::MapCardWrapper* w = card->layouts().firstWrapper();
    ASSERT_NE(nullptr, w);
    veld::card::ViewGroup* root = w->getRootView();
    ASSERT_NE(nullptr, root);
    // Sizes and positions are read further down, so the layout is measured first.
    w->measure();
    const veld::card::View* image = root->findViewById("icon");
    ASSERT_NE(nullptr, image);
    // The element stays in the tree in both cases and can be found by its id; being left out means
    // that its display is set to none.
    EXPECT_EQ(c.withIcon, image->getDisplay() != veld::card::kDisplayNone);
    // The card waits for an image only when it has one to draw.
    veld::MapCardResourceMgr resources;
    EXPECT_EQ(c.withIcon, resources.registerResources(*root));
    // The drawn size: the icon slot only with an icon, the badge row
    // (16 px text and 2 px padding each side) only with a rating.
    // A POI card is laid out at twice the pixels it shows.
    constexpr float kShown = 0.5f;
    const veld::card::FrameRect& drawn = w->getContentRect();
    // With an icon the row is 64 + 100 = 164 wide and shows at 82. Without one the 100 of the name
    // remains and shows at 50. The badge is 30 + 2 * 2 = 34 wide and does not widen the column.
    EXPECT_FLOAT_EQ(kShown * (c.withIcon ? 164.0f : 100.0f), drawn.right - drawn.left);
    // The icon's 64 is the tallest part when present. Without it the column counts: 20 for the
    // name, plus 16 + 2 * 2 = 20 for a rating, which gives 40 and shows at 20.
    EXPECT_FLOAT_EQ(kShown * (c.withIcon ? 64.0f : (c.rated ? 40.0f : 20.0f)), drawn.bottom - drawn.top);
    const veld::card::View* name = root->findViewById("name");
    ASSERT_NE(nullptr, name);
    // The name starts after the 64 pixel icon slot, shown as 32. Without an icon it starts at the
    // left edge, so the slot leaves no gap.
    EXPECT_FLOAT_EQ(kShown * (c.withIcon ? 64.0f : 0.0f), name->getAbsoluteLeft() - drawn.left);
    std::string text;
    // getText comes first on purpose: when the element does not exist the expression stops there,
    // and the pointer from findViewById is not followed.
    EXPECT_EQ(c.rated, w->getText("rating.stars.t", text) &&
                           root->findViewById("rating.stars.t")->getDisplay() != veld::card::kDisplayNone);
    if (c.rated) EXPECT_EQ("4.2", text);
  }
}

// The card styles a style file gives a label: the POI card style (7000, 0)
// chooses "poi" for a POI name, its rules map a rating to the "stars"
// pendant.
std::shared_ptr<const CZvCardStyleTable> PoiCardStyles() {
  auto table = std::make_shared<CZvCardStyleTable>();
  // Registered as element 1, the number the "poi" template lists below. That link is what attaches
  // the pendant attribute to the slot.
  auto slot = vitrel::SmartPtr<veld::CardStyleElement>::Adopt(new veld::CardStyleElement("slot"));
  slot->attributes["pendant"] = "stars:slot";
  table->addElement(1, slot);
  table->addEntry("poi",
                  "<div><label id=\"title\">${poiName}</label><label id=\"tip\">${tip}</label>"
                  "<div id=\"slot\" /></div>");
  table->addTemplate("poi", {{1}, veld::kCardStyleNoId, 0, 0});
  table->addEntry("badge", "<label id=\"t\">${rating}</label>");
  table->addTemplate("badge", {{}, veld::kCardStyleNoId, 0, 0});
  // The rules are text with one rule per line. The first chooses "poi" when the data has
  // ${poiName}; the second puts the "badge" template in as sub-card "stars" when it has ${rating}.
  // The returned index ties them to the record below.
  const int32_t rules = table->addRules({"when ${poiName} poi\nsubcard ${rating} stars badge", 0});
  auto style = vitrel::MakeSmart<veld::CardStyle>();
  auto record = vitrel::MakeSmart<veld::CardTemplateRecord>();
  veld::CardTemplateEntry entry;
  // The entry refers to the template by its interned id, so the name has to go through the same
  // data store as the table.
  entry.nameId = table->dataStore()->Intern("poi");
  record->entries.push_back(entry);
  record->rulesIndex = rules;
  style->addRecord(0, 0, record);
  // The key must match the cardStyleKey that the label's style holder carries, otherwise the style
  // is not found.
  table->addStyle(veld::CardStyleKey(7000, 0), style);
  return table;
}

// A label whose style file has a card style for it shows the card the
// style's rules choose for its data: the POI name in the template, the tip
// of the zoom (12: the first, 13: the second) and the rating's pendant;
// a label of the same style without a POI name keeps the name card.
TEST(MapLabelComponentTest, RefreshBuildsTheCardTheStyleFileChoosesForTheData) {
  // Built once and shared by all rows. The pointer is to a const table, so no row can change what
  // the next one sees.
  const std::shared_ptr<const CZvCardStyleTable> cards = PoiCardStyles();
  const struct {
    int32_t level;
    bool named;
    bool rated;
    const char* tip;
  } cases[] = {{12, true, false, "Coffee"}, {13, true, true, "Espresso"}, {13, false, false, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.level) + (c.named ? " named" : "") + (c.rated ? " rated" : ""));
    auto holder = vitrel::MakeSmart<maco::LabelStyleHolder>();
    maco::LabelStyleRecord record;
    record.kind = maco::kLabelStyleCardKind;
    // The record itself has no POI card, unlike in the tests above. The card has to come from the
    // cardStyles, the key and the flag set on the holder.
    holder->PutRecord(c.level, 0, 0, record);
    holder->cardStyles = cards;
    holder->cardStyleKey = veld::CardStyleKey(7000, 0);
    holder->hasCardStyle = 1;
    MapLabelComponent component(true);
    component.modes().setBaseState(0);
    veld::LabelCardInfo info;
    info.level = c.level;
    info.styleHolder = holder;
    component.SetCardInfo(&info);
    // Differs from the ${poiName} value "Cafe" on purpose, so the text on the card tells whether
    // the template or the name card was used.
    component.entries().binder.setName("Cafe Lumen", nullptr, false);
    // The two numbers in the key are the zoom range of the tip. Level 12 falls into 3 to 12 and
    // gives "Coffee", level 13 falls into 13 to 22 and gives "Espresso".
    veld::CardStringMap properties = {{"${tip$3_12}", "Coffee"}, {"${tip$13_22}", "Espresso"}};
    if (c.named) properties["${poiName}"] = "Cafe";
    if (c.rated) properties["${rating}"] = "4.5";
    component.entries().binder.setProperties(properties);
    veld::CMapCardComponent* card = component.RefreshEntry(nullptr, component.modes().currentKey, true);
    ASSERT_NE(nullptr, card);
    veld::card::MapCardWrapper* w = card->layouts().firstWrapper();
    ASSERT_NE(nullptr, w);
    std::string text;
    if (!c.named) {
      // The title element belongs to the template, so its absence shows that the rule did not
      // choose it, even though the tips are present.
      EXPECT_FALSE(w->getText("title", text));
      EXPECT_TRUE(w->getText(veld::kCardNameView, text));
      EXPECT_EQ("Cafe Lumen", text);
      continue;
    }
    EXPECT_TRUE(w->getText("title", text));
    EXPECT_EQ("Cafe", text);
    EXPECT_TRUE(w->getText("tip", text));
    EXPECT_EQ(c.tip, text);
    EXPECT_EQ(c.rated, w->getText("stars.stars.t", text));
    if (c.rated) EXPECT_EQ("4.5", text);
  }
}

TEST(MapLabelComponentTest, TargetStateFollowsTheBaseStateAndTheStyle) {
  struct Case {
    int32_t base;
    bool focus;
    uint8_t variantTransition;
    int32_t state;
    uint8_t variant;
  };
  // Base state 3 turns into target state 0 and the others stay as they are. Variant 1 needs both
  // the focus and the style's variantTransition: base 6 with focus gives variant 1 when it is set
  // and variant 0 when it is not.
  const Case cases[] = {
      {2, true, 1, 2, 1},  {3, true, 1, 0, 1},  {5, true, 1, 5, 1},  {6, true, 1, 6, 1},
      {4, false, 1, 4, 0}, {1, false, 0, 1, 0}, {3, false, 0, 0, 0}, {6, true, 0, 0, 0},
  };
  for (const Case& c : cases) {
    MapLabelComponent component(true);
    veld::LabelCardInfo info;
    info.variantTransition = c.variantTransition;
    component.SetCardInfo(&info);
    component.modes().baseState = c.base;
    component.modes().targetKey.state = 0;
    ASSERT_TRUE(component.SelectTargetState(nullptr, c.focus, false, 16)) << c.base;
    EXPECT_EQ(c.state, component.modes().targetKey.state) << c.base << c.focus;
    EXPECT_EQ(c.variant, component.modes().targetKey.variant) << c.base << c.focus;
    EXPECT_EQ(16, info.level);
  }

  // Checking the style needs a holder; a state the style lacks falls back
  // to the base state 2 or 5, else 0, variant 0.
  MapLabelComponent component(true);
  veld::LabelCardInfo info;
  info.variantTransition = 1;
  component.SetCardInfo(&info);
  component.modes().baseState = 2;
  // The third argument asks for a check against the style. Without a holder there is nothing to
  // check against, and the call fails instead of picking a state.
  EXPECT_FALSE(component.SelectTargetState(nullptr, true, true, 16));
  auto holder = vitrel::MakeSmart<maco::LabelStyleHolder>();
  // Just state 2, variant 1 exists at level 16. Base state 2 therefore keeps variant 1, while base
  // state 5 finds no record and ends at variant 0.
  holder->PutRecord(16, 2, 1, maco::LabelStyleRecord());
  info.styleHolder = holder;
  ASSERT_TRUE(component.SelectTargetState(nullptr, true, true, 16));
  EXPECT_TRUE(component.modes().targetKey.has(2, 1));
  component.modes().baseState = 5;
  ASSERT_TRUE(component.SelectTargetState(nullptr, true, true, 16));
  EXPECT_TRUE(component.modes().targetKey.has(5, 0));
  // A locked block keeps its target.
  component.modes().locked = 1;
  component.modes().targetKey.state = 4;
  // The call succeeds but changes nothing while the block is locked: the target stays at 4, and
  // the level of -1 does not replace the stored 16.
  ASSERT_TRUE(component.SelectTargetState(nullptr, false, false, -1));
  EXPECT_EQ(4, component.modes().targetKey.state);
  EXPECT_EQ(16, info.level);
}

// A change of the selected, hold or fixed state unbinds the entries, because the card was built
// for the old state. The layout is set again before each step so that there is something to lose.
TEST(MapLabelComponentTest, FixedAndSelectedStatesResetTheEntriesOnChange) {
  MapLabelComponent component(true);
  veld::LabelCardInfo info;
  component.SetCardInfo(&info);
  component.modes().baseState = 1;
  component.SetLayoutXml("<div style='width:128px;height:32px'/>", 1.0f);
  component.dirtyLevel = 0;
  component.SetFixedState(true, false);
  // The first argument ends up in selected and the second in hold, as the later call with the two
  // swapped confirms.
  EXPECT_EQ(1, info.selected);
  EXPECT_FALSE(component.IsCurrentEntryBound());
  EXPECT_EQ(1u, component.dirtyLevel);

  // Holding after the selection ends goes back to the base state.
  component.SetLayoutXml("<div style='width:128px;height:32px'/>", 1.0f);
  // Moves the target away from the base state 1, so that the return to it can be seen.
  component.modes().targetKey.state = 4;
  component.SetFixedState(false, true);
  EXPECT_EQ(1, component.modes().targetKey.state);
  EXPECT_EQ(1, info.hold);
  EXPECT_EQ(0, info.selected);

  component.SetLayoutXml("<div style='width:128px;height:32px'/>", 1.0f);
  component.ApplyBaseState(true);
  EXPECT_EQ(5, component.modes().targetKey.state);
  EXPECT_EQ(1, info.fixed);
  EXPECT_FALSE(component.IsCurrentEntryBound());
  component.SetLayoutXml("<div style='width:128px;height:32px'/>", 1.0f);
  // Repeating the same value must not reset anything, or every refresh would cost the card its
  // binding.
  component.ApplyBaseState(true);  // no change: the entries stay
  EXPECT_TRUE(component.IsCurrentEntryBound());
}

}  // namespace

namespace {

// The formula is text scale divided by density, times the component's own factor: 3 / 2 * 0.5 =
// 0.75. A density of 0 is replaced by the fallback, 3 / 4 = 0.75.
TEST(MapLabelComponentTest, ScaleIsTextScaleOverDensityTimesTheScaleFactor) {
  struct Case {
    float textScale;
    float density;
    float fallbackDensity;
    float scaleFactor;
    float scale;
  };
  const Case cases[] = {
      {3.0f, 2.0f, 9.0f, 1.0f, 1.5f},
      {3.0f, 2.0f, 9.0f, 0.5f, 0.75f},
      {3.0f, 0.0f, 4.0f, 1.0f, 0.75f},  // density 0: the view's dpi stands in
      {3.0f, 0.0f, 0.0f, 1.0f, 0.0f},   // no density at all: no scale, no division by 0
  };
  for (const Case& c : cases) {
    vitrel::Framework framework;
    vitrel::StateMachine* states = framework.GetStateMachine();
    states->SetupEntries();
    // States 0, 1 and 10 are where ComputeScale reads the text scale, the density and the fallback
    // density. The fallback of 9 in the first rows would change the result if it were used too
    // early.
    states->SetFloat(0, c.textScale);
    states->SetFloat(1, c.density);
    states->SetFloat(10, c.fallbackDensity);
    MapLabelComponent component(true);
    component.scaleFactor = c.scaleFactor;
    EXPECT_FLOAT_EQ(c.scale, component.placement().ComputeScale(&framework, vitrel::Vector3f(0, 0, 0))) << c.density;
  }
}

// An angle in degrees is turned into 360 minus the angle and then into radians. A tilt of 30
// becomes 330 degrees and a rotation of 90 becomes 270.
TEST(MapLabelComponentTest, TiltAndRotationTurnTheOtherWayInRadians) {
  MapLabelComponent component(true);
  component.commands().ApplyTilt(30.0f);  // no card: nothing happens
  component.SetLayoutXml("<div style='width:128px;height:32px'/>", 1.0f);
  veld::CMapCardComponent* card = static_cast<veld::CMapCardComponent*>(component.entries().entry(0)->card.Get());
  ASSERT_NE(nullptr, card);
  component.commands().ApplyTilt(30.0f);
  EXPECT_NEAR(330.0 * M_PI / 180.0, card->pose().tilt(), 1e-5);
  // Zero is a special case for the tilt: it stays 0 and does not become a full turn.
  component.commands().ApplyTilt(0.0f);  // a flat map is not tilted at all
  EXPECT_EQ(0.0f, card->pose().tilt());
  component.commands().SetRotation(90.0f, 0.0f, 360.0f);
  EXPECT_NEAR(270.0 * M_PI / 180.0, card->pose().rotation()[0], 1e-5);
  // The rotation has no such special case: 0 becomes 2 pi, and 360 becomes 0 on the next line.
  EXPECT_NEAR(2.0 * M_PI, card->pose().rotation()[1], 1e-5);
  EXPECT_NEAR(0.0, card->pose().rotation()[2], 1e-5);
}

}  // namespace

namespace {

// A layout found in the card-data store is enough to bind the entry, even when a style build is
// forbidden, and it is preferred when one is allowed. Without a stored layout the entry is bound
// just when the style may be built.
TEST(MapLabelComponentTest, StoredLayoutBindsTheCardWithoutAStyleBuild) {
  struct Case {
    const char* what;
    bool stored;
    uint32_t flagBits;
    bool allowStyleBuild;
    bool bound;
    bool fromStore;
  };
  const Case cases[] = {
      {"stored, no style build", true, 0, false, true, true},
      {"stored without transitions", true, veld::PoiLayoutTemplate::kFlagNoTransition, false, true, true},
      {"stored, style build allowed: the store wins", true, 0, true, true, true},
      {"not stored, no style build: nothing", false, 0, false, false, false},
      {"not stored, style build: the style's card", false, 0, true, true, false},
  };
  for (const Case& c : cases) {
    // Declared before the component, so it is destroyed after it. The component holds a plain
    // pointer to this cache.
    veld::PoiLayoutCache cache(nullptr);
    cache.Init(nullptr, nullptr);
    auto templatePart = vitrel::MakeSmart<veld::PoiLayoutTemplate>();
    templatePart->flagBits = c.flagBits;
    auto dataPart = vitrel::MakeSmart<veld::PoiLayoutData>();
    if (c.stored) {
      auto layout = vitrel::MakeSmart<veld::PoiLayout>(templatePart, dataPart);
      // Filed under the fixed card's template id, because that is the id the refresh picks for
      // this label and looks up in the store.
      cache.Put(static_cast<uint64_t>(veld::kFixedCardTemplateId), layout.Get());
    }
    MapLabelComponent component(true);
    veld::LabelCardInfo info;
    component.SetCardInfo(&info);
    component.entries().binder.setName("Cafe", nullptr, false);
    component.cardDataStore = &cache;
    veld::CMapCardComponent* card = component.RefreshEntry(nullptr, component.modes().currentKey, c.allowStyleBuild);
    veld::CardEntry* entry = component.entries().entry(0);
    EXPECT_EQ(c.bound ? 1 : 0, entry->bound) << c.what;
    ASSERT_EQ(c.bound, card != nullptr) << c.what;
    if (card == nullptr) continue;
    // Compares pointers, not contents: the card must use the stored parts themselves, and a card
    // built from the style has none.
    EXPECT_EQ(c.fromStore ? templatePart.Get() : nullptr, card->layoutTemplate()) << c.what;
    EXPECT_EQ(c.fromStore ? dataPart.Get() : nullptr, card->layoutData()) << c.what;
    EXPECT_EQ(c.flagBits != 0, card->display().noTransitionFlag()) << c.what;
    EXPECT_TRUE(card->hasLayout()) << c.what;
    // The name is not part of the stored layout. It comes from the label's binder and must be on
    // the card whichever way the layout was found.
    EXPECT_EQ("Cafe", card->name()) << c.what;
    EXPECT_EQ(&component, card->links().owner()) << c.what;
    EXPECT_EQ(0, entry->waiting) << c.what;
  }
}

// A stored request answers the label when the template key, the name and the position all agree.
// Binding then copies the variant of that request into the card info; in every other case the
// selector keeps its value.
TEST(MapLabelComponentTest, NameBindingTakesTheAnsweredRequestsVariant) {
  // The store holds one request filed under template key 77, "Cafe" at
  // (30, 40), made by a label of variant 6.
  constexpr int64_t kKey = 77;
  struct Case {
    const char* what;
    bool store;
    const char* name;
    const char* nameProperty;
    int64_t styleId;
    double dx;
    bool bound;
  };
  // Each failing row breaks one condition and leaves the others intact. The two tolerance rows
  // show that an offset of 1e-9 still matches while 1e-6 does not.
  const Case cases[] = {
      {"same key, name and place", true, "Cafe", nullptr, kKey, 0.0, true},
      {"the name from the ${name} value", true, "", "Cafe", kKey, 0.0, true},
      {"within the position tolerance", true, "Cafe", nullptr, kKey, 1e-9, true},
      {"beyond the position tolerance", true, "Cafe", nullptr, kKey, 1e-6, false},
      {"another name", true, "Bar", nullptr, kKey, 0.0, false},
      {"another template key", true, "Cafe", nullptr, kKey + 1, 0.0, false},
      {"no name at all", true, "", nullptr, kKey, 0.0, false},
      {"no card-data store", false, "Cafe", nullptr, kKey, 0.0, false},
  };
  for (const Case& c : cases) {
    veld::PoiLayoutCache cache(nullptr);
    cache.Init(nullptr, nullptr);
    veld::PoiIconRequest filed;
    filed.layoutId = static_cast<uint64_t>(kKey);
    filed.text = "Cafe";
    filed.x = 30.0;
    filed.y = 40.0;
    filed.styleVariant = 6;
    cache.AddIconRequest(filed);

    MapLabelComponent component(true);
    veld::LabelCardInfo info;
    info.styleId = c.styleId;
    // Starts at 2 so that it differs from the 6 of the stored request; the check below can then
    // tell a taken variant from an untouched one.
    info.styleVariantSelector = 2;
    component.SetCardInfo(&info);
    if (c.name[0] != '\0') component.entries().binder.setName(c.name, nullptr, false);
    // Tests the second source of the name: when the binder has no name set, the ${name} property
    // is used for the request.
    if (c.nameProperty != nullptr) component.entries().binder.setProperties({{"${name}", c.nameProperty}});
    component.worldPosition = vitrel::Vector3d(30.0 + c.dx, 40.0, 5.0);
    component.cardDataStore = c.store ? &cache : nullptr;
    // A record of an earlier binding never outlives a failed one.
    component.nameBinding = std::make_unique<veld::CardNameBinding>();

    EXPECT_EQ(c.bound, component.BindNameTemplate(nullptr)) << c.what;
    EXPECT_EQ(c.bound ? 6 : 2, info.styleVariantSelector) << c.what;
    // Asserted, because the checks after it read through the pointer when the binding succeeded.
    ASSERT_EQ(c.bound, component.nameBinding != nullptr) << c.what;
    if (!c.bound) continue;
    EXPECT_EQ(static_cast<uint64_t>(kKey), component.nameBinding->templateKey) << c.what;
    EXPECT_EQ("Cafe", component.nameBinding->name) << c.what;
    EXPECT_EQ(6, component.nameBinding->styleVariant) << c.what;
    EXPECT_FALSE(component.nameBinding->hasLayout) << c.what;
  }
  // Without card info there is no key to ask under.
  MapLabelComponent bare(true);
  veld::PoiIconRequest query;
  EXPECT_FALSE(bare.FillNameRequestKey(&query));
  EXPECT_FALSE(bare.BindNameTemplate(nullptr));
}

}  // namespace

namespace {

// The indoor-style refresh keeps the card of an indoor-styled label only
// while the view's indoor-style predicate (state 59: bit 4 set, bit 2
// clear) holds at level 16 or more; the other refreshes reset it exactly
// then.
TEST(MapLabelComponentTest, IndoorRefreshFollowsTheViewsIndoorStylePredicate) {
  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  framework.GetStateMachine()->SetupEntries();
  // Without a framework there is no state to read, and the answer is false.
  EXPECT_FALSE(veld::IsIndoorStyleActive(nullptr));
  struct Row {
    int32_t state59;
    bool predicate;
  };
  // 0x10 has bit 4 alone and holds. 0x14 adds bit 2 and fails, 0x11 adds bit 0, which does not
  // matter, and 0x04 lacks bit 4.
  for (const Row& row : {Row{0, false}, Row{0x10, true}, Row{0x14, false}, Row{0x11, true}, Row{0x04, false}}) {
    framework.GetStateMachine()->SetInt(maco::kIntStateLaneRender, row.state59);
    EXPECT_EQ(row.predicate, veld::IsIndoorStyleActive(&framework)) << row.state59;
  }
  struct Case {
    bool indoor;
    int32_t event;
    int32_t level;
    bool reset;
  };
  // With the predicate true, the two kinds of refresh are opposites: at level 16 the indoor event
  // keeps the card and event 0 resets it, at level 15 it is the other way round. The level is
  // tested together with the predicate, so 15 counts as not indoor.
  const Case cases[] = {{true, veld::kCardUpdateIndoorEvent, 16, false},
                        {false, veld::kCardUpdateIndoorEvent, 16, true},
                        {true, veld::kCardUpdateIndoorEvent, 15, true},
                        {true, 0, 16, true},
                        {false, 0, 16, false},
                        {true, 0, 15, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.reset, veld::IndoorRefreshResetsCard(c.indoor, c.event, c.level))
        << c.indoor << " " << c.event << " " << c.level;
  }
  framework.Uninit();
}

}  // namespace
