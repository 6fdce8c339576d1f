/*
 * Drives a labels manager against a fake host and collector and checks the labels, maps and filter
 * lists it leaves behind. Most tests follow one path: labels are collected and merged with the
 * current map, prepared by filters and the screen test, selected by key for collision, then added
 * to show trees that fading, hit tests and removal read. Tests set label fields between refreshes,
 * because a refresh carries state over from predecessors and resets hide masks. Filters are locals
 * lent to the manager, so tests take them out of its list before returning. Two tests at the end
 * cover the card offscreen manager and the tap selection records by themselves.
 */
#include "labels/manager/labels_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_clock.h"
#include "labels/manager/card_offscreen.h"
#include "labels/manager/filters/label_filter_constants.h"
#include "labels/manager/filters/poi_filter_set.h"
#include "labels/manager/label_selection_records.h"
#include "labels/manager/tests/label_manager_fakes.h"
#include "map_modules/components/card_content/card_content_constants.h"
#include "map_modules/components/map_card_component.h"

namespace {

using label_manager_test::FakeLabelRef;
using label_manager_test::KeyFilter;
using label_manager_test::MakeLabel;
using label_manager_test::ManagerFixture;

// --- merging a refresh -------------------------------------------------------------------

TEST(LabelsManagerMerge, RecollectedLabelKeepsAlphaAndFlagOfItsPredecessor) {
  ManagerFixture f;
  FakeLabelRef old = MakeLabel(7);
  FakeLabelRef gone = MakeLabel(8);
  FakeLabelRef same = MakeLabel(9);
  f.Refresh({old, gone, same});
  // These values are set after the first refresh, as if gained while shown, so they can reach the
  // new label only through the merge.
  old->alpha = 0.75f;
  old->flag = 3;
  same->alpha = 0.5f;

  FakeLabelRef fresh = MakeLabel(7);
  // Starting from 0 makes the 0.75 below attributable to the predecessor alone.
  fresh->alpha = 0.0f;
  // Key 7 arrives as a new object, key 9 as the same object and key 8 not at all: the three
  // outcomes a merge tells apart.
  f.Refresh({fresh, same});

  EXPECT_FLOAT_EQ(0.75f, fresh->alpha);
  EXPECT_EQ(3, fresh->flag);
  EXPECT_EQ(old.Get(), fresh->cardFrom);
  // The predecessor and the label that was not collected again leave; the
  // label collected again as itself stays and keeps its own alpha.
  EXPECT_EQ(1, old->leaveCount);
  // Being absent from the new collection is enough to be told to leave; no successor is needed.
  EXPECT_EQ(1, gone->leaveCount);
  EXPECT_EQ(0, same->leaveCount);
  EXPECT_FLOAT_EQ(0.5f, same->alpha);
  EXPECT_EQ(0, fresh->leaveCount);
  // Keys 7 and 9 remain. The size is asserted first so that a lost label stops the test before
  // at(7) could throw.
  ASSERT_EQ(2u, f.manager->GetCurrentMap().size());
  EXPECT_EQ(fresh.Get(), f.manager->GetCurrentMap().at(7).Get());
  EXPECT_TRUE(f.manager->GetCollectMap().empty());
}

TEST(LabelsManagerMerge, PointLabelWithAnotherDataRecordIsToldToLeaveLineLabelsAreNot) {
  ManagerFixture f;
  FakeLabelRef oldPoint = MakeLabel(1);
  FakeLabelRef oldLine = MakeLabel(2, veld::kLabelKindLine);
  // The keys match across both refreshes, but the record id goes from 10 to 11. In the test above
  // the ids were equal and the successor was not told to leave.
  oldPoint->recordId = 10;
  oldLine->alpha = 0.25f;
  f.Refresh({oldPoint, oldLine});

  FakeLabelRef newPoint = MakeLabel(1);
  newPoint->recordId = 11;
  FakeLabelRef newLine = MakeLabel(2, veld::kLabelKindLine);
  f.Refresh({newPoint, newLine});

  // Both sides of the replaced point label are told: the old one because it is replaced, the new
  // one because its data record differs.
  EXPECT_EQ(1, newPoint->leaveCount);
  EXPECT_EQ(1, oldPoint->leaveCount);
  // A line predecessor is dropped without being told; its alpha carries.
  EXPECT_EQ(0, oldLine->leaveCount);
  // Line labels take over the alpha but not the card.
  EXPECT_EQ(nullptr, newLine->cardFrom);
  EXPECT_FLOAT_EQ(0.25f, newLine->alpha);
}

TEST(LabelsManagerMerge, EmptyRefreshClearsOnlyWhenAllTilesWereReady) {
  struct Case {
    bool allReady;
    bool clears;
  };
  // Both cases start with one label current and shown, then refresh with nothing; only the
  // readiness of the tiles differs.
  for (const Case& c : {Case{true, true}, Case{false, false}}) {
    SCOPED_TRACE(c.allReady);
    ManagerFixture f;
    FakeLabelRef shown = MakeLabel(5);
    f.Refresh({shown});
    f.manager->AddShowLabel(shown.Get());
    ASSERT_EQ(1u, f.manager->GetShowKeys(0).size());
    // Taken as a baseline, so that clears made during the setup do not count.
    const int clearsBefore = f.collector->clears;

    f.Refresh({}, c.allReady);

    // The current map empties and its label leaves in both cases. What depends on readiness is the
    // show tree, the show keys and the collector's own Clear().
    EXPECT_TRUE(f.manager->GetCurrentMap().empty());
    EXPECT_EQ(1, shown->leaveCount);
    EXPECT_EQ(c.clears ? 0u : 1u, f.manager->GetShowKeys(0).size());
    EXPECT_EQ(c.clears ? 0u : 1u, f.manager->GetShowTree(0).size());
    EXPECT_EQ(clearsBefore + (c.clears ? 1 : 0), f.collector->clears);
  }
}

TEST(LabelsManagerMerge, CollectionLogsSizeAndToldListenersOnlyWhenCompleteOrForced) {
  ManagerFixture f;
  KeyFilter occlusion(1, veld::kLabelFilterTypeOcclusion);
  KeyFilter refreshFilter(2, veld::kLabelFilterTypeRefresh);
  // The built-in occlusion filter is taken out first, so that the context handed to listeners can
  // name the test's own one.
  f.manager->Filters().RemoveFilter(f.manager->Filters().GetOcclusionFilter());
  f.manager->Filters().AddFilter(&occlusion);
  f.manager->Filters().AddFilter(&refreshFilter);
  struct Seen {
    int calls = 0;
    veld::LabelRefreshContext last;
  } seen;
  // The lambda captures nothing and reaches its counter through the user pointer, so seen has to
  // outlive the registration.
  veld::LabelRefreshListener listener{[](void* user, const veld::LabelRefreshContext& ctx) {
                                        auto* s = static_cast<Seen*>(user);
                                        ++s->calls;
                                        s->last = ctx;
                                      },
                                      &seen};
  EXPECT_TRUE(f.manager->AddRefreshListener(listener));
  // A listener with the same contents is refused the second time, which keeps one refresh from
  // calling it twice.
  EXPECT_FALSE(f.manager->AddRefreshListener(listener));

  FakeLabelRef a = MakeLabel(1);
  // A leftover bit serves as a probe: an incomplete collection must leave it, a forced one must
  // clear it.
  a->hide_mask = veld::kLabelHiddenByFilter;
  f.collector->Set({a, MakeLabel(2)});
  f.collector->allReady = false;
  // Called directly instead of through Refresh(), since a preparation afterwards would also touch
  // the masks this test reads.
  f.manager->ProcessAllGirdsLabels(true, false);
  EXPECT_EQ(0, seen.calls);
  EXPECT_EQ(veld::kLabelHiddenByFilter, a->hide_mask);
  // The size is recorded even though the collection is incomplete and no listener is told.
  EXPECT_EQ(2, f.host.stats[veld::kFrameStatCollectedLabels]);
  EXPECT_TRUE(f.manager->IsCollected());
  EXPECT_FALSE(f.manager->IsAllReady());

  // The tiles are still not ready; the second argument alone makes the manager clear the masks and
  // tell the listeners.
  f.manager->ProcessAllGirdsLabels(true, true);
  EXPECT_EQ(1, seen.calls);
  EXPECT_EQ(0u, a->hide_mask);
  EXPECT_EQ(0, seen.last.value);
  EXPECT_EQ(&occlusion, seen.last.occlusionFilter);
  EXPECT_EQ(&refreshFilter, seen.last.refreshFilter);

  EXPECT_TRUE(f.manager->RemoveRefreshListener(listener));
  EXPECT_FALSE(f.manager->RemoveRefreshListener(listener));
  // The filters were declared after the fixture and are destroyed before it, so they must leave
  // the list while the manager is still alive.
  f.manager->Filters().RemoveFilter(&occlusion);
  f.manager->Filters().RemoveFilter(&refreshFilter);
}

// --- filters over the current map --------------------------------------------------------

TEST(LabelsManagerFilters, PointLabelOf3DStyleIsNeverFilteredOthersGetTheirBits) {
  ManagerFixture f;
  // Writes down the default: the occlusion bypass plays no part in this test.
  f.host.bools[veld::kBoolOcclusionBypass] = false;
  KeyFilter style(45, veld::kLabelFilterTypeStyle);
  // Hiding everything means that a label with an empty mask was spared by the manager and not by
  // the filter.
  style.hideAll = true;
  f.manager->Filters().AddFilter(&style);

  FakeLabelRef plain = MakeLabel(1);
  FakeLabelRef point3D = MakeLabel(2);
  point3D->style3D = true;
  FakeLabelRef line3D = MakeLabel(3, veld::kLabelKindLine);
  line3D->style3D = true;
  f.Refresh({plain, point3D, line3D});

  EXPECT_EQ(veld::kLabelHiddenByFilter, plain->hide_mask);
  // A point label of 3D style keeps an empty mask although the filter would hide it.
  EXPECT_EQ(0u, point3D->hide_mask);
  // Only point labels are spared by a 3D style.
  EXPECT_EQ(veld::kLabelHiddenByFilter, line3D->hide_mask);
  f.manager->Filters().RemoveFilter(&style);
}

TEST(LabelsManagerFilters, OcclusionFiltersRunWhenRegisteredAndHideNothingUnderTheBypass) {
  ManagerFixture f;
  KeyFilter occlusion(1, veld::kLabelFilterTypeOcclusion);
  occlusion.hideAll = true;
  // With the built-in filter gone, the occlusion bit and the call count can come only from the
  // filter below.
  f.manager->Filters().RemoveFilter(f.manager->Filters().GetOcclusionFilter());
  f.manager->Filters().AddFilter(&occlusion);

  // Registered through the special mode: bit 4.
  f.host.specialMode = true;
  // The component exists, the camera reports 3D state 1 and occlusion is in use; under these
  // answers and the special mode the filter runs.
  f.host.hasOcclusion = true;
  f.host.camera3DState = 1;
  f.host.occlusionInUse = true;
  FakeLabelRef a = MakeLabel(1);
  f.Refresh({a});
  EXPECT_EQ(veld::kLabelHiddenOccluded, a->hide_mask);
  // back() on an empty vector is undefined, so the test stops here if nothing was registered.
  ASSERT_FALSE(f.host.registrations.empty());
  // The registration is made under the manager's own id.
  EXPECT_EQ(std::make_pair(f.manager->GetManagerId(), true), f.host.registrations.back());

  // Parameter 222: registered, but occlusion hides nothing.
  f.host.specialMode = false;
  f.host.bools[veld::kBoolOcclusionBypass] = true;
  // Later phases use a new label, so that a mask left from the phase before cannot be mistaken for
  // a result.
  FakeLabelRef b = MakeLabel(2);
  f.Refresh({b});
  EXPECT_EQ(0u, b->hide_mask);
  EXPECT_TRUE(f.host.registrations.back().second);

  // Neither: unregistered, the filter is not run.
  f.host.bools[veld::kBoolOcclusionBypass] = false;
  // Remembered because an empty mask alone would not show whether the filter ran; an unchanged
  // count does.
  const int calls = occlusion.calls;
  FakeLabelRef c = MakeLabel(3);
  f.Refresh({c});
  EXPECT_EQ(0u, c->hide_mask);
  EXPECT_EQ(calls, occlusion.calls);
  EXPECT_FALSE(f.host.registrations.back().second);
  f.manager->Filters().RemoveFilter(&occlusion);
}

TEST(LabelsManagerFilters, PreparationWithoutNewCollectionKeepsFilterBitAndRunsNoStyleFilters) {
  ManagerFixture f;
  KeyFilter style(45, veld::kLabelFilterTypeStyle);
  f.manager->Filters().AddFilter(&style);
  label_manager_test::FakeLabelRef a = label_manager_test::MakeLabel(1);
  label_manager_test::FakeLabelRef b = label_manager_test::MakeLabel(2);
  f.Refresh({a, b});
  // All three bits are set at once, so one preparation shows which are cleared and which one
  // survives.
  a->hide_mask = veld::kLabelHiddenByFilter | veld::kLabelHiddenOffScreen | veld::kLabelHiddenOccluded;
  b->hide_mask = veld::kLabelHiddenOffScreen;
  // The filter would now hide both labels. b ending with an empty mask therefore proves that it
  // did not run.
  style.hides = {1, 2};
  // The refresh above already ran the filter, so the count starts over.
  style.calls = 0;

  f.manager->PrepareForCollision(nullptr);

  // Bits 2 and 4 are cleared, the filter bit stays; the type-2 filters run
  // only over a new collection.
  EXPECT_EQ(veld::kLabelHiddenByFilter, a->hide_mask);
  EXPECT_EQ(0u, b->hide_mask);
  EXPECT_EQ(0, style.calls);

  // A new collection clears every mask and filters again, once per label.
  f.Refresh({a, b});
  EXPECT_EQ(veld::kLabelHiddenByFilter, a->hide_mask);
  EXPECT_EQ(veld::kLabelHiddenByFilter, b->hide_mask);
  // Two labels, two calls: a new collection passes through the style filter a single time.
  EXPECT_EQ(2, style.calls);
  f.manager->Filters().RemoveFilter(&style);
}

TEST(LabelsManagerFilters, RunFiltersSkipsLabelsAlreadyHidden) {
  ManagerFixture f;
  KeyFilter style(45, veld::kLabelFilterTypeStyle);
  f.manager->Filters().AddFilter(&style);
  FakeLabelRef offScreen = MakeLabel(1);
  FakeLabelRef visible = MakeLabel(2);
  f.Refresh({offScreen, visible});
  // Set by hand after the refresh, since a later preparation would clear this bit again.
  offScreen->hide_mask = veld::kLabelHiddenOffScreen;
  style.hideAll = true;
  style.calls = 0;

  f.manager->RunFilters(static_cast<uint32_t>(veld::kLabelFilterTypeStyle));

  // Only the visible label reaches the filter. The hidden one also keeps its bit as it was, with
  // no filter bit added.
  EXPECT_EQ(1, style.calls);
  EXPECT_EQ(veld::kLabelHiddenOffScreen, offScreen->hide_mask);
  EXPECT_EQ(veld::kLabelHiddenByFilter, visible->hide_mask);
  f.manager->Filters().RemoveFilter(&style);
}

TEST(LabelsManagerFilters, ViewStatusFilterHidesPointLabelsWhileStatusOne) {
  ManagerFixture f;
  // Measured instead of written as a number, so the test does not depend on how many filters the
  // manager installs.
  const size_t builtIn = f.manager->Filters().GetFilterList().size();
  f.manager->Filters().updateViewStatusFilter(0);  // nothing to remove: only logs
  EXPECT_EQ(builtIn, f.manager->Filters().GetFilterList().size());

  f.manager->Filters().updateViewStatusFilter(1);
  ASSERT_EQ(builtIn + 1, f.manager->Filters().GetFilterList().size());
  // The list is sorted by ascending priority, so being at the front means having the lowest
  // number.
  EXPECT_EQ(veld::kViewStatusFilterPriority, f.manager->Filters().GetFilterList().filters().front()->GetPriority());
  FakeLabelRef point = MakeLabel(1);
  FakeLabelRef line = MakeLabel(2, veld::kLabelKindLine);
  f.Refresh({point, line});
  EXPECT_EQ(veld::kLabelHiddenByFilter, point->hide_mask);
  EXPECT_EQ(0u, line->hide_mask);

  // Status 2 leaves the filter in the list but stops it from hiding point labels; status 0 is what
  // takes it out.
  f.manager->Filters().updateViewStatusFilter(2);
  f.manager->Filters().updateViewStatusFilter(3);  // above 2: changes nothing
  EXPECT_EQ(builtIn + 1, f.manager->Filters().GetFilterList().size());
  // A new key gives a label whose mask was not touched while the status was 1.
  FakeLabelRef point2 = MakeLabel(3);
  f.Refresh({point2});
  EXPECT_EQ(0u, point2->hide_mask);

  f.manager->Filters().updateViewStatusFilter(0);
  EXPECT_EQ(builtIn, f.manager->Filters().GetFilterList().size());
}

TEST(LabelsManagerFilters, ProviderFiltersJoinTheListAtConstruction) {
  label_manager_test::FakeHost host;
  KeyFilter first(70, 2);
  KeyFilter second(20, 2);
  // The manager asks for the provider filters while it is constructed, so they are set before it
  // and the fixture, which builds its own manager, is not used.
  host.providerFilters[0] = &first;
  host.providerFilters[1] = &second;
  // A manager can be built without a collector; this test collects nothing.
  veld::LabelsManager manager(&host, nullptr);
  std::vector<int32_t> priorities;
  for (const veld::LabelFilter* fl : manager.Filters().GetFilterList().filters())
    priorities.push_back(fl->GetPriority());
  // The provider filters of priority 20 and 70 are sorted in among the built-in ones, not appended
  // behind them.
  EXPECT_EQ((std::vector<int32_t>{20, veld::kType2FilterPriority, 70, veld::kOcclusionFilterPriority}), priorities);
  EXPECT_EQ(&manager, host.listener);
  manager.Filters().RemoveFilter(&first);
  manager.Filters().RemoveFilter(&second);
}

// --- screen test, camera snapshot, IO task ----------------------------------------------

TEST(LabelsManagerPrepare, ScreenTestUsesWidenedRectAndSparesOthersBelowTheCutoff) {
  ManagerFixture f;
  // At zoom 18 these reduce the margins of 10: x becomes 10 - 4 = 6 and y becomes 10 - 6 = 4, so
  // the rectangle is -6, -4, 518, 516. At zoom 15 the full 10 applies.
  f.host.ints[veld::kIntLabelMarginX] = 4;
  f.host.ints[veld::kIntLabelMarginY] = 6;
  struct Case {
    float zoom;
    float cutoff;
    int32_t lineRect[4];
    bool pointTested;
  };
  const Case cases[] = {
      {15.0f, 1.0f, {-10, -10, 522, 522}, true},
      {18.0f, 1.0f, {-6, -4, 518, 516}, true},
      {15.0f, 0.0f, {-10, -10, 522, 522}, false},
  };
  // The fixture is shared, so the zoom and cutoff are set again for each case, while new labels
  // start with zero counters.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zoom);
    f.host.pose.zoom = c.zoom;
    f.host.cutoff = c.cutoff;
    FakeLabelRef point = MakeLabel(1);
    // Both labels would answer off screen, so an empty mask on the point label means it was not
    // asked.
    point->offScreen = true;
    FakeLabelRef line = MakeLabel(2, veld::kLabelKindLine);
    line->offScreen = true;
    f.Refresh({point, line});
    EXPECT_EQ(veld::kLabelHiddenOffScreen, line->hide_mask);
    // Built as vectors because comparing the arrays directly would compare their addresses.
    EXPECT_EQ(std::vector<int32_t>(c.lineRect, c.lineRect + 4),
              std::vector<int32_t>(line->lastRect, line->lastRect + 4));
    // With cutoff 0 the point label is not tested, yet the line label still is.
    EXPECT_EQ(c.pointTested ? 1 : 0, point->screenTests);
    EXPECT_EQ(c.pointTested ? veld::kLabelHiddenOffScreen : 0u, point->hide_mask);
  }
}

TEST(LabelsManagerPrepare, NoScreenTestWithoutCameraOrWithEmptyRect) {
  ManagerFixture f;
  FakeLabelRef a = MakeLabel(1);
  a->offScreen = true;
  // The label would report itself off screen, so the count of zero shows that the manager did not
  // ask at all.
  f.host.hasCamera = false;
  f.Refresh({a});
  EXPECT_EQ(0, a->screenTests);

  f.host.hasCamera = true;
  const int32_t empty[4] = {0, 0, 0, 0};
  // The camera is back, so the empty rectangle is now the one reason left to skip the test.
  f.manager->Viewport().SetScreenRect(empty, 0, 0);
  f.manager->PrepareForCollision(nullptr);
  EXPECT_EQ(0, a->screenTests);
}

TEST(LabelsManagerPrepare, GenerationCountsCameraChangesOnly) {
  ManagerFixture f;
  f.Refresh({});
  const uint32_t g = f.manager->GetGeneration();
  // The first preparation counts as a change, because there was no earlier pose to compare with.
  EXPECT_EQ(1u, g);
  f.manager->PrepareForCollision(nullptr);
  EXPECT_EQ(g, f.manager->GetGeneration());
  f.host.pose.tilt = 30.0f;
  f.manager->PrepareForCollision(nullptr);
  EXPECT_EQ(g + 1, f.manager->GetGeneration());
  // One component of the orientation is enough: a pose with the same zoom and tilt still counts as
  // changed.
  f.host.pose.orientation[2] = 0.5f;
  f.manager->PrepareForCollision(nullptr);
  EXPECT_EQ(g + 2, f.manager->GetGeneration());
}

class FixedClock : public orvo_app::IClockProvider {
 public:
  // Far from the wall-clock value, so a task named from the wrong clock would fail the comparison.
  int64_t monotonicMicros() override { return 5; }
  int64_t wallClockMicros() override { return 1234567890123LL; }
};

TEST(LabelsManagerPrepare, LabelIoTaskIsNamedFromTheWallClockOutsideFirstFrameMode) {
  FixedClock clock;
  // Installed before the refresh, because the task is named and launched while preparing.
  orvo_app::SetClockProvider(&clock, orvo_app::kClockProvidesWallClock);
  ManagerFixture f;
  f.Refresh({});
  ASSERT_EQ(1u, f.host.ioTasks.size());
  EXPECT_EQ("poi-io-1234567890123", f.host.ioTasks[0].first);
  EXPECT_EQ(1234567890123ULL, f.host.ioTasks[0].second);
  // First-frame mode launches nothing, so the preparation below leaves the count at 1.
  f.host.firstFrame = true;
  f.manager->PrepareForCollision(nullptr);
  EXPECT_EQ(1u, f.host.ioTasks.size());
  // The clock is a local of this test, so it is uninstalled before it goes out of scope and before
  // other tests ask for the time.
  orvo_app::SetClockProvider(nullptr, orvo_app::kClockProvidesWallClock);
}

// --- collision keys ----------------------------------------------------------------------

TEST(LabelsManagerKeys, SelectsDisplayableLabelsIntoTheirClass) {
  struct Case {
    const char* what;
    float minZoom;
    float maxZoom;
    uint16_t ownMin;
    uint16_t ownMax;
    bool selected;
  };
  // Current zoom 15.5.
  const Case cases[] = {
      {"inside", 10.0f, 18.0f, 0, 20, true},
      {"minimum above zoom", 15.6f, 18.0f, 0, 20, false},
      {"minimum 3 counts as 1", 3.0f, 18.0f, 0, 20, true},
      {"maximum below the integer zoom", 10.0f, 14.9f, 0, 20, false},
      {"maximum equal to the integer zoom", 10.0f, 15.0f, 0, 20, true},
      {"own minimum above zoom", 10.0f, 18.0f, 16, 20, false},
      {"own maximum below the integer zoom", 10.0f, 18.0f, 0, 14, false},
      {"own maximum equal to the integer zoom", 10.0f, 18.0f, 0, 15, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ManagerFixture f;
    // Minimums are compared with 15.5 and maximums with its integer part 15. So a minimum of 15.6
    // rejects the label, while a maximum of 15.0 accepts it although 15.0 lies below 15.5.
    f.manager->Viewport().SetCurrentZoom(15.5f);
    FakeLabelRef label = MakeLabel(1);
    label->min_display_zoom = c.minZoom;
    label->max_display_zoom = c.maxZoom;
    label->ownMin = c.ownMin;
    label->ownMax = c.ownMax;
    FakeLabelRef card = MakeLabel(2);
    // The card is selected in every case, which keeps the selection from being empty; an empty
    // selection would clear the manager.
    card->showClass = 1;
    f.Refresh({label, card});
    veld::BaseLabelHashMap k0, k1;
    f.manager->SelectCollisionKeys(k0, k1);
    EXPECT_EQ(c.selected ? 1u : 0u, k0.count(1));
    EXPECT_EQ(1u, k1.count(2));
    // A label of class 1 goes to the second map alone.
    EXPECT_EQ(0u, k0.count(2));
  }
}

TEST(LabelsManagerKeys, HiddenLabelsLeaveAndEmptySelectionClearsAll) {
  ManagerFixture f;
  FakeLabelRef hidden = MakeLabel(1);
  hidden->offScreen = true;
  FakeLabelRef unstyled = MakeLabel(2);
  // A label without styles is skipped as well, but skipping it does not tell it to leave.
  unstyled->hasStyles = false;
  f.Refresh({hidden, unstyled});
  // Checks the setup: the screen test of the refresh has to have hidden this label.
  ASSERT_TRUE(hidden->IsHidden());
  veld::BaseLabelHashMap k0, k1;
  f.manager->SelectCollisionKeys(k0, k1);
  EXPECT_TRUE(k0.empty());
  EXPECT_TRUE(k1.empty());
  // The hidden label is told to leave when skipped; nothing selected clears
  // everything, which tells each label of the current map once more.
  EXPECT_EQ(2, hidden->leaveCount);
  EXPECT_EQ(1, unstyled->leaveCount);
  EXPECT_TRUE(f.manager->GetCurrentMap().empty());
}

// --- show groups -------------------------------------------------------------------------

TEST(LabelsManagerShow, GroupsByPriorityStyleTypeAnd3D) {
  struct Case {
    const char* what;
    int32_t kind;
    uint16_t priority;
    int32_t styleType;
    bool style3D;
    uint16_t group;  // 0: not shown
  };
  const Case cases[] = {
      {"priority", veld::kLabelKindPoint, 120, 0, false, 120},
      {"priority 0 is not shown", veld::kLabelKindPoint, 0, 0, false, 0},
      {"style type 5", veld::kLabelKindPoint, 120, 5, false, 400},
      {"3D wins over style type 5", veld::kLabelKindPoint, 120, 5, true, 900},
      {"3D even without a priority", veld::kLabelKindPoint, 0, 0, true, 900},
      {"line labels keep their priority", veld::kLabelKindLine, 130, 5, true, 130},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ManagerFixture f;
    FakeLabelRef label = MakeLabel(1, c.kind);
    // For point labels a 3D style gives 900 and is checked before style type 5, which gives 400;
    // the priority is used when neither applies. So priority 0 with a 3D style is still shown.
    label->group = c.priority;
    label->styleType = c.styleType;
    label->style3D = c.style3D;
    // Nonzero beforehand, so that the reset made when the label is added can be seen.
    label->layout_mark = 1;
    f.manager->AddShowLabel(label.Get());
    const veld::LabelsManager::ShowTree& tree = f.manager->GetShowTree(0);
    if (c.group == 0) {
      // A refused label leaves neither a key nor an empty group behind.
      EXPECT_TRUE(tree.empty());
      EXPECT_TRUE(f.manager->GetShowKeys(0).empty());
      continue;
    }
    ASSERT_EQ(1u, tree.size());
    EXPECT_EQ(c.group, tree.begin()->first);
    // 0 is a position in the group, not a key; the label's key is 1.
    EXPECT_EQ(label.Get(), tree.begin()->second.at(0).Get());
    EXPECT_EQ(0, label->layout_mark);
  }
}

TEST(LabelsManagerShow, SameKeyOncePerClassAndExcludedIdNever) {
  ManagerFixture f;
  FakeLabelRef a = MakeLabel(1);
  FakeLabelRef again = MakeLabel(1);
  FakeLabelRef card = MakeLabel(1);
  card->showClass = 1;
  f.manager->AddShowLabel(a.Get());
  // Another object with the same key and class is ignored, so the first one stays. The card below
  // has the same key too, but class 1 has its own tree and keys.
  f.manager->AddShowLabel(again.Get());
  f.manager->AddShowLabel(card.Get());
  EXPECT_EQ(1u, f.manager->GetShowTree(0).at(100).size());
  EXPECT_EQ(1u, f.manager->GetShowTree(1).at(100).size());
  EXPECT_EQ(card.Get(), f.manager->GetShowKeys(1).at(1).Get());

  // Zero-terminated 16-bit text, the same form SetIdText gives the labels.
  const uint16_t excluded[] = {'p', 'o', 'i', 0};
  f.manager->SetExcludedLabelId(excluded);
  FakeLabelRef named = MakeLabel(2);
  named->SetIdText("poi");
  FakeLabelRef other = MakeLabel(3);
  // A prefix of the excluded id: the label is still shown, so the whole text has to match.
  other->SetIdText("po");
  f.manager->AddShowLabel(named.Get());
  f.manager->AddShowLabel(other.Get());
  EXPECT_EQ(0u, f.manager->GetShowKeys(0).count(2));
  EXPECT_EQ(1u, f.manager->GetShowKeys(0).count(3));

  // Empties the shown labels of both classes.
  f.manager->ClearLabelItems();
  EXPECT_TRUE(f.manager->GetShowTree(0).empty());
  EXPECT_TRUE(f.manager->GetShowKeys(1).empty());
}

TEST(LabelsManagerShow, RemoveShowLabelTakesOneLabelOutOfItsClass) {
  ManagerFixture f;
  label_manager_test::FakeLabelRef a = label_manager_test::MakeLabel(1);
  label_manager_test::FakeLabelRef b = label_manager_test::MakeLabel(2);
  FakeLabelRef card = MakeLabel(1);
  card->showClass = 1;
  for (const FakeLabelRef& l : {a, b, card}) f.manager->AddShowLabel(l.Get());
  // Set after adding, since adding resets the mark; removal has to reset it as well.
  a->layout_mark = 1;

  EXPECT_TRUE(f.manager->RemoveShowLabel(0, a.Get()));
  // The second removal finds nothing and reports false, so a caller may repeat it.
  EXPECT_FALSE(f.manager->RemoveShowLabel(0, a.Get()));
  EXPECT_EQ(0, a->layout_mark);
  EXPECT_EQ(0u, f.manager->GetShowKeys(0).count(1));
  EXPECT_EQ(1u, f.manager->GetShowTree(0).at(100).size());
  // The card of the same key stays in its own class.
  EXPECT_EQ(1u, f.manager->GetShowKeys(1).count(1));
  EXPECT_TRUE(f.manager->RemoveShowLabel(1, card.Get()));
  // A group goes away with its last label, so the tree holds no empty groups.
  EXPECT_TRUE(f.manager->GetShowTree(1).empty());
}

TEST(LabelsManagerShow, ShowTreeKeepsGroupOrder) {
  ManagerFixture f;
  // Added out of order, so an ascending result comes from the tree and not from the order of the
  // calls.
  const uint16_t groups[] = {300, 20, 900, 150};
  std::vector<FakeLabelRef> labels;
  for (uint16_t g : groups) {
    labels.push_back(MakeLabel(g));
    labels.back()->group = g;
    f.manager->AddShowLabel(labels.back().Get());
  }
  std::vector<uint16_t> order;
  for (const auto& entry : f.manager->GetShowTree(0)) order.push_back(entry.first);
  EXPECT_EQ((std::vector<uint16_t>{20, 150, 300, 900}), order);
}

// --- previous map and fading -------------------------------------------------------------

TEST(LabelsManagerFading, PreviousMapKeepsShownLabelsInsideTheViewWhileSwitchIsOn) {
  ManagerFixture f;
  f.host.worldPerPixel = 100.0;  // the 512 x 512 viewport covers 0..51200
  FakeLabelRef inside = MakeLabel(1);
  inside->world_x = 1000.0;
  // Exactly on the lower edge, 512 * 100 = 51200, which still counts as inside. The other label's
  // 60000 / 100 = 600 pixels lies beyond 512.
  inside->world_y = 51200.0;
  FakeLabelRef outside = MakeLabel(2);
  outside->world_x = 60000.0;
  outside->world_y = 100.0;
  f.manager->AddShowLabel(inside.Get());
  f.manager->AddShowLabel(outside.Get());

  // The switch is off: the previous map stays empty, and the fading label added next is not taken
  // either.
  f.manager->RebuildPreviousMap(nullptr);
  EXPECT_TRUE(f.manager->GetPreviousMap().empty());
  f.manager->AddFadingLabel(1, inside.Get());
  EXPECT_TRUE(f.manager->GetFadingMap().empty());

  f.host.bools[veld::kBoolKeepPreviousLabels] = true;
  f.manager->RebuildPreviousMap(nullptr);
  EXPECT_EQ(1u, f.manager->GetPreviousMap().size());
  EXPECT_EQ(1u, f.manager->GetPreviousMap().count(1));
  // The visible world rectangle ends at 51200, so the margin of 10 pixels is not part of it.
  EXPECT_EQ(51200, f.manager->Viewport().GetVisibleWorldRect()[3]);
}

TEST(LabelsManagerFading, FadeOutMapFollowsLabelsUntilTheyStopOrLeaveTheScreen) {
  ManagerFixture f;
  f.host.bools[veld::kBoolKeepPreviousLabels] = true;
  f.manager->RebuildPreviousMap(nullptr);

  FakeLabelRef onScreen = MakeLabel(1);
  onScreen->fadingOut = true;
  // worldPerPixel is 1 here, so world coordinates equal pixels.
  onScreen->world_x = 100.0;
  onScreen->world_y = 100.0;
  FakeLabelRef offScreen = MakeLabel(2);
  offScreen->fadingOut = true;
  offScreen->world_x = 600.0;  // beyond the widened right edge 522
  offScreen->alpha = 0.6f;
  FakeLabelRef done = MakeLabel(3);
  done->alpha = 0.4f;
  FakeLabelRef filtered = MakeLabel(4);
  // This label is not fading out either, so it goes the same way as the one before; its flag shows
  // what is reset on the way out.
  filtered->filtered = 1;
  for (const FakeLabelRef& l : {onScreen, offScreen, done, filtered}) f.manager->AddFadingLabel(l->key, l.Get());
  ASSERT_EQ(4u, f.manager->GetFadingMap().size());

  // Of the four labels one stays, the one that is both still fading and inside the widened screen.
  f.manager->UpdateFadingLabels();

  EXPECT_EQ(1u, f.manager->GetFadingMap().size());
  EXPECT_EQ(1u, f.manager->GetFadingMap().count(1));
  EXPECT_FLOAT_EQ(0.0f, offScreen->alpha);  // reset while still fading
  EXPECT_FLOAT_EQ(0.4f, done->alpha);       // no longer fading: kept
  EXPECT_EQ(0, filtered->filtered);
}

// --- removal, hit tests, showing ---------------------------------------------------------

TEST(LabelsManagerQueries, RemoveLabelsOfTypeTakesThemOutOfEveryMapAndTree) {
  ManagerFixture f;
  FakeLabelRef route = MakeLabel(1);
  // The two types have no bit in common, so removing one cannot match the other.
  route->label_type = 0x800000;
  FakeLabelRef poi = MakeLabel(2);
  poi->label_type = 0x10000;
  f.Refresh({route, poi});
  f.manager->AddShowLabel(route.Get());
  f.manager->AddShowLabel(poi.Get());
  route->layout_mark = 1;

  // One call has to clean the current map, the show keys and the show tree together; a label left
  // in one of them would still be found there.
  f.manager->RemoveLabelsOfType(0x800000);

  EXPECT_EQ(0u, f.manager->GetCurrentMap().count(1));
  EXPECT_EQ(1u, f.manager->GetCurrentMap().count(2));
  EXPECT_EQ(0u, f.manager->GetShowKeys(0).count(1));
  EXPECT_EQ(1u, f.manager->GetShowTree(0).at(100).size());
  EXPECT_EQ(0, route->layout_mark);
}

TEST(LabelsManagerQueries, HitTestFindsPickablePointLabelsUnderThePoint) {
  ManagerFixture f;
  FakeLabelRef hit = MakeLabel(1);
  hit->pickable = true;
  hit->hitRects = {{10, 10, 20, 20}, {100, 100, 120, 120}};
  FakeLabelRef unpickable = MakeLabel(2);
  unpickable->hitRects = {{10, 10, 20, 20}};
  FakeLabelRef never = MakeLabel(3);
  never->pickable = true;
  // Pickable and under the point, but labels of this type are not returned by the hit test.
  never->label_type = 0x40001;
  never->hitRects = {{10, 10, 20, 20}};
  FakeLabelRef roadName = MakeLabel(4);
  roadName->pickable = true;
  roadName->label_type = 0x20002;
  roadName->hitRects = {{10, 10, 20, 20}};
  for (const FakeLabelRef& l : {hit, unpickable, never, roadName}) f.manager->AddShowLabel(l.Get());

  std::vector<veld::BaseLabelItemRef> out;
  // x = 22 is 2 beyond the right edge 20 and within the radius of 3. The second rectangle of the
  // first label does not add it to the result again.
  f.manager->HitTest(22.0f, 15.0f, 3.0f, 0, &out);  // within the radius of the first rectangle
  ASSERT_EQ(2u, out.size());
  EXPECT_EQ(hit.Get(), out[0].Get());
  EXPECT_EQ(roadName.Get(), out[1].Get());

  // Map state 0 with active views skips road-name types.
  f.host.mapState = 0;
  f.host.activeViews = true;
  out.clear();
  f.manager->HitTest(15.0f, 15.0f, 0.0f, 0, &out);
  ASSERT_EQ(1u, out.size());
  EXPECT_EQ(hit.Get(), out[0].Get());

  out.clear();
  // Between the two rectangles of the first label: they are tested one by one, not as a common
  // bounding box.
  f.manager->HitTest(50.0f, 50.0f, 0.0f, 0, &out);
  EXPECT_TRUE(out.empty());
}

TEST(LabelsManagerQueries, LabelsOfKindTakesTypesInsideTheMask) {
  ManagerFixture f;
  FakeLabelRef a = MakeLabel(1);
  a->label_type = 0x10001;
  FakeLabelRef b = MakeLabel(2);
  b->label_type = 0x20001;
  FakeLabelRef line = MakeLabel(3, veld::kLabelKindLine);
  // The same type as the first label, so only its kind can keep it out.
  line->label_type = 0x10001;
  for (const FakeLabelRef& l : {a, b, line}) f.manager->AddShowLabel(l.Get());
  std::vector<veld::BaseLabelItemRef> out;
  // 0x10001 has no bit outside 0x1FFFF and is taken. 0x20001 has bit 0x20000 outside the mask and
  // is left out, although it shares bit 1.
  f.manager->LabelsOfKind(veld::kLabelKindPoint, 0x1FFFF, &out);
  ASSERT_EQ(1u, out.size());
  EXPECT_EQ(a.Get(), out[0].Get());
}

TEST(LabelsManagerQueries, IsShowingNeedsReadyTilesAndLaidOutLabels) {
  ManagerFixture f;
  f.collector->allReady = false;
  EXPECT_FALSE(f.manager->IsShowing());
  // Refresh() marks the tiles ready by default, so from here on the laid-out count decides.
  f.Refresh({MakeLabel(1)});
  EXPECT_FALSE(f.manager->IsShowing());  // labels in play, none laid out yet
  f.manager->AddLaidOutCount(3);
  EXPECT_TRUE(f.manager->IsShowing());
  // The count belongs to one frame: the start of the next one sets it to zero, and showing ends
  // until labels are laid out again.
  f.manager->OnRenderEvent(veld::kRenderEventFrameStart);
  EXPECT_EQ(0, f.manager->GetLaidOutCount());
  EXPECT_FALSE(f.manager->IsShowing());
}

TEST(LabelsManagerQueries, RenderEventsDriveThePoiFilterSetState) {
  ManagerFixture f;
  veld::PoiFilterSet poi;
  f.manager->Filters().AddFilter(&poi);
  poi.SetState(veld::kPoiFilterStateProjected);
  // A frame end turns the projected state into the stale one.
  f.manager->OnRenderEvent(veld::kRenderEventFrameEnd);
  EXPECT_EQ(veld::kPoiFilterStateStale, poi.GetState());
  poi.SetState(veld::kPoiFilterStateChanged);
  // A pending change is left alone by the frame end, so it is not lost before the set is projected
  // again.
  f.manager->OnRenderEvent(veld::kRenderEventFrameEnd);
  EXPECT_EQ(veld::kPoiFilterStateChanged, poi.GetState());
  f.manager->Filters().RemoveFilter(&poi);
}

TEST(LabelsManagerQueries, LevelStyleGoesToTheCollectorAndDestructionLetsLabelsLeave) {
  // Held outside the block, so the label outlives the manager and its count can be read
  // afterwards.
  FakeLabelRef kept = MakeLabel(1);
  {
    ManagerFixture f;
    f.manager->UpdateLevelStyle(14);
    EXPECT_EQ(14, f.collector->lastLevel);
    f.Refresh({kept});
    // Destroyed explicitly while the host is still alive, so the removed listener can be checked.
    // The fixture's collector pointer is not valid from here on.
    f.manager.reset();
    EXPECT_EQ(nullptr, f.host.listener);
  }
  EXPECT_EQ(1, kept->leaveCount);
}

}  // namespace

namespace veld {
namespace {

// The label scene's card offscreen manager puts the cards it is handed in
// frame-buffer mode with their draw counts (the texture final after draw
// count + 1 complete draws), starts them over on a refresh and gives them
// back in the mode asked for.
TEST(CardOffscreenManagerTest, CardsDrawThroughTheirFrameBuffersUntilHandedBack) {
  CardOffscreenManager offscreen;
  EXPECT_FALSE(offscreen.Update(nullptr, true)) << "no cards";
  // A null card is refused and does not count as a card.
  EXPECT_FALSE(offscreen.Add(vitrel::SmartPtr<CMapCardComponent>(), 0));
  auto card = vitrel::MakeSmart<CMapCardComponent>(0u, vitrel::SmartPtr<vitrel::RefCounted>());
  ASSERT_TRUE(offscreen.Add(card, 2));
  EXPECT_EQ(1u, offscreen.Count());
  EXPECT_EQ(kCardRenderModeFbo, card->getRenderMode());
  ASSERT_TRUE(card->renderBase().hasFbo());
  // Belongs to the card, which gives it up on Remove(); the pointer is not used after that.
  MapCardExtFbo* fbo = card->renderBase().fbo();
  EXPECT_EQ(3, fbo->external()->drawTarget) << "draw count 2: three complete draws";
  // Sets the count directly in place of three real draws.
  fbo->setDrawnCount(3);
  EXPECT_TRUE(fbo->isDrawComplete());
  // Again with draw count 0: one draw finishes it; the draws done stay.
  ASSERT_TRUE(offscreen.Add(card, 0));
  // Adding the same card again updates its draw count, 0 + 1 = 1, and does not make a second
  // entry.
  EXPECT_EQ(1u, offscreen.Count());
  EXPECT_EQ(1, fbo->external()->drawTarget);
  EXPECT_EQ(3, fbo->external()->drawnCount);
  EXPECT_TRUE(offscreen.Update(nullptr, false));
  EXPECT_EQ(3, fbo->external()->drawnCount) << "no refresh asked";
  EXPECT_TRUE(offscreen.Update(nullptr, true));
  EXPECT_EQ(0, fbo->external()->drawnCount) << "a refresh draws again";
  EXPECT_FALSE(offscreen.Draw(nullptr));
  EXPECT_TRUE(offscreen.Remove(card.Get(), kCardPlaceWorld));
  EXPECT_FALSE(card->renderBase().hasFbo());
  EXPECT_EQ(kCardPlaceWorld, card->getRenderMode());
  // The card was already handed back, so a second removal finds nothing.
  EXPECT_FALSE(offscreen.Remove(card.Get(), kCardPlaceWorld));
  EXPECT_EQ(0u, offscreen.Count());
}

// The selection records of a tap: a label is recorded once per kind, a
// kind is kept alone, and clearing forgets every label.
TEST(LabelSelectionRecordsTest, RecordsAreKeptByKindAndClearedWhole) {
  label_manager_test::FakeLabelRef a = label_manager_test::MakeLabel(1);
  label_manager_test::FakeLabelRef b = label_manager_test::MakeLabel(2);
  LabelSelectionRecords records;
  EXPECT_FALSE(records.add(1, nullptr));
  EXPECT_TRUE(records.add(1, a.Get()));
  // A repeated record still reports success, because the label is recorded under that kind; it
  // just adds no second entry.
  EXPECT_TRUE(records.add(1, a.Get()));
  EXPECT_TRUE(records.add(2, a.Get()));
  EXPECT_TRUE(records.add(3, b.Get()));
  EXPECT_EQ(3u, records.records().size()) << "once per kind";
  // Label a was recorded under kinds 1 and 2 and stays selected through kind 2. Label b had kind 3
  // alone and is forgotten.
  records.keepOnly(2);
  ASSERT_EQ(1u, records.records().size());
  EXPECT_EQ(2, records.records()[0].kind);
  EXPECT_TRUE(records.isSelected(a.Get()));
  EXPECT_FALSE(records.isSelected(b.Get()));
  records.clear();
  EXPECT_FALSE(records.isSelected(a.Get()));

  LabelClickState state;
  state.set(2, true);
  // Resetting with false ends the click but keeps the selected type 2; with true, as below, the
  // type returns to 0 as well.
  state.reset(false);
  EXPECT_EQ(2, state.selectedType());
  EXPECT_FALSE(state.clicked());
  state.set(1, true);
  state.reset(true);
  EXPECT_EQ(0, state.selectedType());
}

}  // namespace
}  // namespace veld
