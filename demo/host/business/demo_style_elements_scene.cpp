/*
 * Hands one element holding the fixture's points to the view's style-elements facet, then watches
 * the outcome through two hooks on the map. The set-up queues the update on the view's logic
 * thread, where the labels are counted too. The settled hook never waits for a count: it posts one
 * and reads the result from shared atomics on a later poll. Each hook also calls the one it
 * replaces, so scenes can be stacked on one map.
 */
#include "demo/host/business/demo_style_elements_scene.h"

#include <stdio.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "demo/host/demo_smart_scene.h"
#include "devkit/fixture/fixture_city_lonlat.h"
#include "devkit/fixture/fixture_style_elements.h"
#include "engine/map_view_entry.h"
#include "labels/collector/label_collector_ids.h"
#include "labels/manager/labels_manager.h"
#include "labels/scene/label_scene.h"
#include "map_modules/business/facets/map_style_elements_operator_impl.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/business/map_style_elements_data.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view_framework/business/zv_style_element_labels.h"
#include "render/base/state_machine.h"

namespace demo_host {

namespace {

// What the scene's logic-thread look at the labels found.
struct DemoStyleElementsState {
  // True from the poll that posts a count until that count has been stored.
  std::atomic<bool> counting{false};
  std::atomic<size_t> shown{0};
};

// The style-element labels the view's labels manager shows now (logic
// thread).
size_t ShownStyleElementLabels(veld::CMapView* view) {
  veld::LabelsManager* labels = veld::FindViewLabelsManager(view->GetMapEnv());
  if (labels == nullptr) return 0;
  size_t shown = 0;
  for (int32_t showClass : {0, 1}) {
    for (const auto& entry : labels->GetShowKeys(showClass)) {
      // Other kinds of label give null here and are skipped; a style-element label counts only
      // while its collision flag is non-zero.
      const auto* label = dynamic_cast<const veld::StyleElementLabelItem*>(entry.second.Get());
      if (label != nullptr && label->collision_visible != 0) ++shown;
    }
  }
  return shown;
}

}  // namespace

void DemoStyleElementsCentre(double* longitude, double* latitude) {
  const bmd::LonLatAnchor city = bmd::CityLonLatAnchor();
  *longitude = city.lon - kDemoStyleElementsParkWest;
  *latitude = city.lat + kDemoStyleElementsParkNorth;
}

bool DemoSetUpStyleElementsScene(DemoMap* map, double longitude, double latitude) {
  // A missing handle, entry or view ends as an empty facet, so one check covers them all before
  // the map is changed.
  veld::MapViewEntry* entry = map->handle != nullptr ? map->handle->getMapView(map->engineId) : nullptr;
  veld::CMapView* view = entry != nullptr ? entry->getView() : nullptr;
  vitrel::SmartPtr<veld::MapStyleElementsOperatorImpl> facet =
      view != nullptr ? veld::GetMapStyleElementsOperator(view)
                      : vitrel::SmartPtr<veld::MapStyleElementsOperatorImpl>();
  if (!facet) {
    fprintf(stderr, "mapdemo: map %d: no view with style elements for the style-elements scene\n", map->index);
    return false;
  }
  veld::MapStyleElementData element;
  element.data =
      bmd::MakeFixtureStyleElementData(bmd::FixtureStyleElementTrio(longitude - kDemoStyleElementsWest, latitude));
  element.properties = bmd::FixtureStyleElementTrioProperties();
  // The label frame takes business labels in the standard map state only
  // when the host asks for them there.
  view->postTask(
      veld::kExecutorLogical,
      [view]() {
        if (vitrel::StateMachine* states = view->getStateMachine())
          states->SetBool(veld::labelcollect::kBoolBusinessInAnyState, true);
      },
      0, nullptr);
  facet->openBusiness({kDemoStyleElementsBusiness});
  // The business's container is made on the logic thread: the update goes
  // there after it, as a host's next call would.
  const std::vector<veld::MapStyleElementData> elements = {element};
  view->postTask(
      veld::kExecutorLogical,
      [facet, elements]() {
        facet->updateElements(kDemoStyleElementsBusiness, veld::kStyleElementsRecommendModule, elements);
      },
      0, nullptr);
  // Shared by the hook and its queued tasks, so a count that runs late still has somewhere to
  // write.
  auto state = std::make_shared<DemoStyleElementsState>();
  std::function<bool()> settledBefore = map->sceneSettled;
  map->sceneSettled = [settledBefore, view, state]() {
    if (settledBefore && !settledBefore()) return false;
    if (state->shown.load() >= kDemoStyleElementsCount) return true;
    // Only one count is in flight at a time. If a count stores 2, the next poll posts another and
    // returns false; once 3 is stored, the poll above returns true and posts nothing.
    if (!state->counting.exchange(true)) {
      view->postTask(
          veld::kExecutorLogical,
          [view, state]() {
            // Stored before the flag clears, so an older result cannot overwrite that of a newer
            // count.
            state->shown.store(ShownStyleElementLabels(view));
            state->counting.store(false);
          },
          0, nullptr);
    }
    return false;
  };
  const int index = map->index;
  std::function<void()> before = map->beforeDestroy;
  map->beforeDestroy = [view, facet, index, before]() {
    DemoRunOnLogic(view, [view, facet, index]() {
      printf("mapdemo: map %d: style-elements: %zu labels shown, style \"%s\"\n", index, ShownStyleElementLabels(view),
             facet->getStyleName().c_str());
      // Closed after the print, so that the count still includes the business's labels.
      facet->closeBusiness({kDemoStyleElementsBusiness});
    });
    // The earlier hook is called last, so hooks run newest first.
    if (before) before();
  };
  return true;
}

}  // namespace demo_host
