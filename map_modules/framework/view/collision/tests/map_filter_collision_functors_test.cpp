// The filter and collision functors on a map view: what reaches the view's
// label service, collision controller, overlay mediator and trip proxy,
// with which arguments, on which thread; and the same messages on a real
// view's controller and proxy.
#include "map_modules/business/map_filter_collision_functors.h"

#include <gtest/gtest.h>
#include <math.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "collision/mediator/collision_base_mediator.h"
#include "labels/card_info/label_style_holder.h"
#include "labels/card_info/label_style_provider.h"
#include "labels/collector/label_collector_ids.h"
#include "labels/point/view_label_component.h"
#include "labels/scene/label_scene.h"
#include "labels/scene/label_scene_ids.h"
#include "map_base/core/config/map_core_scene.h"
#include "map_base/core/grid/grid_base.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/grid/tile_source.h"
#include "map_base/core/param/core_user_parameter_ids.h"
#include "map_modules/business/facets/map_business_data_operator_impl.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/collision/controller/map_collision_controller.h"
#include "map_modules/config/refresh_label_controller.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "map_modules/framework/view/collision/map_view_collision_services.h"
#include "map_modules/framework/view/collision/zv_trip_collision_proxy.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/tests/plain_map_view_fixture.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "qtk/geo_converter.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/graphics_resource.h"
#include "render/framework/scenes/scene_manager.h"

namespace veld {
namespace {

// Writes down every call as one line.
class RecordingTarget : public MapFilterCollisionTarget {
 public:
  collision::MapCollisionSystemProxy* viewCollisionSystemProxy() override { return nullptr; }
  // Keeps a copy of the whole record beside the log line, so a test can read the coordinates that
  // arrived from filters and the order of the calls from calls.
  void addPoiFilter(const PoiFilterRecord& r) override {
    filters.push_back(r);
    note("addPoiFilter");
  }
  void removePoiFilter(const std::string& name, int32_t type) override { note("removePoiFilter", name, type); }
  void clearPoiFilters(int32_t type, int32_t group) override { note("clearPoiFilters", type, group); }
  void requestLabelRecollect() override { note("recollect"); }
  // The answers of the three has... methods come from plain flags that a test may change between
  // messages, which is how the cases without a controller, overlay mediator or trip proxy are
  // made.
  bool hasCollisionController() override { return controller; }
  // The log keeps the group id and the number of definitions, not their contents: group 42 with
  // two layers becomes "setLayerDefinitions(42,2)".
  void setLayerDefinitions(const MapOverlayCollisionGroupDef& group,
                           const std::vector<const MapOverlayCollisionLayerDef*>& defs) override {
    note("setLayerDefinitions", group.groupId, static_cast<int>(defs.size()));
  }
  void setItemDefinitions(const MapOverlayCollisionGroupDef& group,
                          const std::vector<const MapOverlayCollisionItemDef*>& items) override {
    note("setItemDefinitions", group.groupId, static_cast<int>(items.size()));
  }
  void removeDefinition(int32_t a, int32_t b, int32_t c, int32_t d) override { note("removeDefinition", a, b, c, d); }
  void setGroupActive(int32_t group, bool active) override { note("setGroupActive", group, active ? 1 : 0); }
  void setPoiCollisionAttribute(int32_t state, int32_t type, int32_t size) override {
    note("setPoiCollisionAttribute", state, type, size);
  }
  bool hasOverlayMediator() override { return overlay; }
  void overlaySetViewFilter(const MapOverlayViewFilterList& areas) override {
    note("overlaySetViewFilter", static_cast<int>(areas.size()));
  }
  void overlayRemoveViewFilter(const MapOverlayViewIdList& ids) override {
    note("overlayRemoveViewFilter", static_cast<int>(ids.size()));
  }
  void overlayClearViewFilter() override { note("overlayClearViewFilter"); }
  void overlaySetScreenBound(const MapOverlayGroupIdSet& ids, int32_t l, int32_t t, int32_t r, int32_t b) override {
    note("overlaySetScreenBound", static_cast<int>(ids.size()), l, t, r, b);
  }
  bool hasTripProxy() override { return trip; }
  void tripSetViewFilter(const MapOverlayViewFilterList& areas) override {
    note("tripSetViewFilter", static_cast<int>(areas.size()));
  }
  void tripRemoveViewFilter(const MapOverlayViewIdList& ids) override {
    note("tripRemoveViewFilter", static_cast<int>(ids.size()));
  }
  void tripClearViewFilter() override { note("tripClearViewFilter"); }
  void tripSetScreenBound(int32_t a, int32_t b, int32_t c, int32_t d) override {
    note("tripSetScreenBound", a, b, c, d);
  }
  // Logs a sample of the values, indices 0, 4, 5 and 6, then the flag. A change to values 1 to 3
  // would not show in the expected lines.
  void tripSetDirectionConfig(const MapOverlayDirectionConfigValues& c) override {
    note("tripSetDirectionConfig", c.values[0], c.values[4], c.values[5], c.values[6], c.flag);
  }
  // note() casts its arguments to int, so the offset is scaled by ten first to keep one decimal:
  // 1.5 is logged as 15.
  void tripSetViewOffset(float offset) override { note("tripSetViewOffset", static_cast<int>(offset * 10)); }
  void tripSetAlgorithm(int32_t algorithm) override { note("tripSetAlgorithm", algorithm); }
  void tripSetMapAreaFilter(const std::vector<MapCollisionMapArea>& areas) override {
    note("tripSetMapAreaFilter", static_cast<int>(areas.size()));
  }
  void tripRemoveMapAreaFilter(const MapOverlayViewIdList& ids) override {
    note("tripRemoveMapAreaFilter", static_cast<int>(ids.size()));
  }
  void tripClearMapAreaFilter() override { note("tripClearMapAreaFilter"); }
  void notifyFilterRects(const std::vector<MapFilterRect>& rects) override {
    note("notifyFilterRects", static_cast<int>(rects.size()));
  }
  void updateFreeViewport(const std::vector<MapFilterRect>&) override { note("updateFreeViewport"); }
  void refreshLabelsForFilterRects(const std::vector<MapFilterRect>&) override { note("refreshLabels"); }

  // Builds lines such as "setGroupActive(42,1)", or the bare name when there are no arguments. The
  // arguments are cast to int, so fractions are cut off.
  template <class... Args>
  void note(const char* op, Args... args) {
    std::ostringstream line;
    line << op;
    // The leading 0 keeps the array from being empty when the pack is empty. The loop starts at
    // index 1 to skip it, and index 1 opens the bracket while later ones get a comma.
    const int values[] = {0, static_cast<int>(args)...};
    for (size_t i = 1; i < sizeof values / sizeof values[0]; ++i) line << (i == 1 ? "(" : ",") << values[i];
    if (sizeof...(args) > 0) line << ")";
    calls.push_back(line.str());
  }
  // For a name and a type this overload and the template match equally well, and the language then
  // prefers the non-template. The string therefore never reaches the cast to int, which would not
  // compile.
  void note(const char* op, const std::string& name, int32_t type) {
    calls.push_back(std::string(op) + "(" + name + "," + std::to_string(type) + ")");
  }

  bool controller = true;
  bool overlay = true;
  bool trip = true;
  std::vector<std::string> calls;
  std::vector<PoiFilterRecord> filters;
};

// A map view whose functor target is the recording one.
class TargetView : public CMapView {
 public:
  using CMapView::CMapView;
  // Replaces the view's own target, so what the functors ask of the view ends in the recorder. It
  // is null until the fixture sets it, right after constructing the view.
  MapFilterCollisionTarget* getFilterCollisionTarget() const override { return target; }
  RecordingTarget* target = nullptr;
};

// Counts the result notices alone; run() uses the count to check that a functor tells its observer
// once.
class CountingObserver : public IMapBusinessDataObserver {
 public:
  void onBusinessData(int32_t, int32_t, int32_t) override {}
  void onBusinessDataResult(int32_t, void*, void*) override { ++results; }
  int results = 0;
};

// Calls the functors directly, without a message queue: run() builds the record a functor expects,
// the functor works on m_view, and the effects are read from m_target. A direct call runs on the
// thread of the caller, which is how a test chooses between logic thread and other thread.
class FilterCollisionFunctorsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_base = vitrel::SmartPtr<vitrel::BaseView>::Adopt(new vitrel::BaseView());
    m_base->GetFramework()->GetStateMachine()->SetupEntries();
    ASSERT_TRUE(m_base->Init());
    m_param.engineId = 61;
    // Makes the thread that runs the test the view's logic thread. Functors called from a test
    // body thus take the logic-thread path, and those called from a std::thread the other one.
    m_param.logicThreadId = orvo_app::GetMessageThreadFactory()->currentThreadId();
    m_view = vitrel::SmartPtr<TargetView>::Adopt(
        new TargetView(m_base.Get(), nullptr, &m_attr, &m_param, &m_resources, nullptr, nullptr, nullptr));
    m_view->target = &m_target;
  }
  void TearDown() override {
    // The view was built on the raw pointer of m_base, so the reference to it is dropped before
    // the base view is shut down. This also comes before m_target and m_observer are destroyed,
    // which by member order would go before m_view.
    m_view = nullptr;
    m_base->Shutdown();
  }

  // Runs `functor` on a record of `type` with `value`; the observer is told.
  bool run(MsgFunctor functor, int32_t type, void* value) {
    MapBusinessDataPayload record;
    record.type = type;
    record.valueIn = value;
    record.view = m_view.Get();
    // The functor's second argument is the address of a pointer to the observer, not the observer
    // itself.
    void* slot = &m_observer;
    const int before = m_observer.results;
    const bool result = functor(&record, &slot);
    // Exactly one notice is due for each message, also when the target lacks the part concerned or
    // the message was handed on to the facet. The check sits here so that no test has to repeat
    // it.
    EXPECT_EQ(before + 1, m_observer.results) << type;
    return result;
  }

  vitrel::SmartPtr<vitrel::BaseView> m_base;
  MapViewInitParam m_param;
  DeviceAttr m_attr;
  MapViewResourceManager m_resources;
  vitrel::SmartPtr<TargetView> m_view;
  RecordingTarget m_target;
  CountingObserver m_observer;
};

// Fills in the name and the first point and leaves the rest of the record at its defaults.
// snprintf cuts a name that is too long for the field and still ends it with a null.
PoiFilterRecord filterAt(double lon, double lat, double z, const char* name) {
  PoiFilterRecord record;
  snprintf(record.name, sizeof record.name, "%s", name);
  record.points[0] = {lon, lat, z};
  return record;
}

TEST_F(FilterCollisionFunctorsTest, PoiFiltersOnTheLogicThreadAreConvertedOnceAndRecollected) {
  PoiFilterRecord one = filterAt(116.4, 39.9, 100.0, "one");
  EXPECT_TRUE(run(Add_PoiFilter_Msg_Functor, MAP_BUSINESSDATA_ADD_POIFILTER, &one));
  ASSERT_EQ(1u, m_target.filters.size());
  double x = 0.0, y = 0.0;
  LonLatToPixel20(116.4, 39.9, x, y);
  // Compared without tolerance: the stored point must be the very doubles that LonLatToPixel20
  // gives for the input. A second conversion of the already converted values would show here.
  EXPECT_EQ(x, m_target.filters[0].points[0].lon);
  EXPECT_EQ(y, m_target.filters[0].points[0].lat);
  // The height is converted along with the position: 100.0 went in.
  EXPECT_DOUBLE_EQ(6.698324203491211, m_target.filters[0].points[0].z);
  EXPECT_EQ(116.4, one.points[0].lon);  // the message's record is not touched

  m_target.calls.clear();
  // Three filters sent as one message. The log below shows a recollection after each of them and
  // none at the end for the group as a whole.
  std::vector<PoiFilterRecord> group = {filterAt(1.0, 2.0, 0, "a"), filterAt(0.0, 2.0, 5, "b"),
                                        filterAt(3.0, 4.0, 0, "c")};
  EXPECT_TRUE(run(Add_PoiFilter_By_Group_Msg_Functor, MAP_BUSINESSDATA_ADD_POIFILTER_BY_GROUP, &group));
  EXPECT_EQ(
      (std::vector<std::string>{"addPoiFilter", "recollect", "addPoiFilter", "recollect", "addPoiFilter", "recollect"}),
      m_target.calls);
  // filters was not cleared, so index 0 is still "one", 1 is "a" and 2 is "b". The z of "b" went
  // in as 5 and arrives as 0.
  EXPECT_EQ(0.0, m_target.filters[2].points[0].z);  // (0, 2): not converted

  m_target.calls.clear();
  // Removing differs from adding: two removals give three recollections, one after each removal
  // and a further one when the message is done.
  std::vector<MsgDataPoiFilterRemove> removals = {{"a", 1}, {"b", 0}};
  run(Remove_PoiFilter_By_Group_Msg_Functor, MAP_BUSINESSDATA_REMOVE_POIFILTER_BY_GROUP, &removals);
  EXPECT_EQ(
      (std::vector<std::string>{"removePoiFilter(a,1)", "recollect", "removePoiFilter(b,0)", "recollect", "recollect"}),
      m_target.calls);

  m_target.calls.clear();
  // The two numbers reach clearPoiFilters in the order they are stored, 3 and then 9, and one
  // recollection follows.
  int32_t clear[2] = {3, 9};  // filter type, group
  run(Clear_PoiFilter_Msg_Functor, MAP_BUSINESSDATA_CLEAR_POIFILTER, clear);
  EXPECT_EQ((std::vector<std::string>{"clearPoiFilters(3,9)", "recollect"}), m_target.calls);
}

TEST_F(FilterCollisionFunctorsTest, PoiFiltersOffTheLogicThreadGoBackToTheFacetUnconverted) {
  vitrel::SmartPtr<CMapBusinessDataOperatorImpl> facet = GetMapBusinessDataOperator(m_view.Get());
  ASSERT_TRUE(facet);
  // The counts are taken before the thread starts and the checks use the difference, so anything
  // the facet sent earlier does not matter.
  const int32_t added = facet->getSentCount(MAP_BUSINESSDATA_ADD_POIFILTER);
  const int32_t removed = facet->getSentCount(MAP_BUSINESSDATA_REMOVE_POIFILTER);
  std::vector<PoiFilterRecord> group = {filterAt(116.4, 39.9, 100, "a"), filterAt(1, 2, 3, "b")};
  MsgDataPoiFilterRemove removal{"a", 1};
  // A new thread is not the view's logic thread, so the functors must not touch the label service
  // from it. The recorder and the observer have no lock; the test reads them after join(), which
  // orders the thread's writes before those reads.
  std::thread other([&] {
    run(Add_PoiFilter_By_Group_Msg_Functor, MAP_BUSINESSDATA_ADD_POIFILTER_BY_GROUP, &group);
    run(Remove_PoiFilter_Msg_Functor, MAP_BUSINESSDATA_REMOVE_POIFILTER, &removal);
  });
  other.join();
  // Nothing reached the label service; each record was queued on its own.
  EXPECT_TRUE(m_target.filters.empty());
  // A group of two filters raises the add count by two: it goes back as single add messages, not
  // as one group message.
  EXPECT_EQ(added + 2, facet->getSentCount(MAP_BUSINESSDATA_ADD_POIFILTER));
  EXPECT_EQ(removed + 1, facet->getSentCount(MAP_BUSINESSDATA_REMOVE_POIFILTER));
  // The removal still asks for its further recollection.
  EXPECT_EQ((std::vector<std::string>{"recollect"}), m_target.calls);
}

TEST_F(FilterCollisionFunctorsTest, DefinitionsRemovalsGroupStatesAndAttributeReachTheController) {
  MapOverlayCollisionDefinition definition;
  definition.group.groupId = 42;
  definition.layers.resize(2);
  definition.items.resize(3);
  // The single message hands over the layers alone. The definition also holds three items, yet the
  // log shows "setLayerDefinitions(42,2)" with no item call after it, while the batch message
  // below passes both layers and items for each definition.
  run(Set_Overlay_Collision_Definition_Msg_Functor, MAP_BUSINESSDATA_SET_OVERLAY_COLLISION_DEFINITION, &definition);
  MapBusinessBatchPayload<MapOverlayCollisionDefinition> batch;
  batch.items = {definition, definition};
  batch.items[1].group.groupId = 43;
  // With a count of 5 and two items, the log shows groups 42 and 43 and then stops, so the loop is
  // bounded by the smaller of the two numbers.
  batch.count = 5;  // never more than the payload holds
  run(Set_Overlay_Collision_Definition_Batch_Msg_Functor, MAP_BUSINESSDATA_SET_OVERLAY_COLLISION_DEFINITION_BATCH,
      &batch);
  // Four distinct values show which are used: 5 and 7 are passed on, while 9 and 11 are not. The
  // controller gets removeDefinition(5,7,0,-1), with 0 and -1 in the last two places whatever the
  // record holds there.
  MapOverlayCollisionRemoveRecord removal;
  removal.values[0] = 5;
  removal.values[1] = 7;
  removal.values[2] = 9;
  removal.values[3] = 11;
  run(Remove_Overlay_Collision_Definition_Msg_Functor, MAP_BUSINESSDATA_REMOVE_OVERLAY_COLLISION_DEFINITION, &removal);
  MapOverlayCollisionGroupActive active;
  active.groupId = 42;
  active.active = 1;
  run(Set_Overlay_Collision_Group_Active_Msg_Functor, MAP_BUSINESSDATA_SET_OVERLAY_COLLISION_GROUP_ACTIVE, &active);
  // The message stores the type before the state, but the controller's method takes the state
  // first, so {1, 2, 3} arrives as (2,1,3).
  int32_t attribute[3] = {1, 2, 3};  // type, state, size
  run(Set_POI_Collision_Attribute_Msg_Functor, MAP_BUSINESSDATA_SET_POI_COLLISION_ATTRIBUTE, attribute);
  EXPECT_EQ(
      (std::vector<std::string>{"setLayerDefinitions(42,2)", "setLayerDefinitions(42,2)", "setItemDefinitions(42,3)",
                                "setLayerDefinitions(43,2)", "setItemDefinitions(43,3)", "removeDefinition(5,7,0,-1)",
                                "setGroupActive(42,1)", "setPoiCollisionAttribute(2,1,3)"}),
      m_target.calls);

  // Without a controller nothing is applied, the observer is still told.
  m_target.calls.clear();
  // run() still expects its one notice for each of these messages, so a functor that returned
  // early without telling the observer would fail here.
  m_target.controller = false;
  run(Set_Overlay_Collision_Definition_Msg_Functor, MAP_BUSINESSDATA_SET_OVERLAY_COLLISION_DEFINITION, &definition);
  run(Remove_Overlay_Collision_Definition_Msg_Functor, MAP_BUSINESSDATA_REMOVE_OVERLAY_COLLISION_DEFINITION, &removal);
  run(Set_POI_Collision_Attribute_Msg_Functor, MAP_BUSINESSDATA_SET_POI_COLLISION_ATTRIBUTE, attribute);
  EXPECT_TRUE(m_target.calls.empty());
}

TEST_F(FilterCollisionFunctorsTest, OverlayFiltersBoundsAndTripSettings) {
  MapOverlayViewFilterList areas(2);
  MapOverlayViewIdList ids = {"x"};
  MapOverlayScreenBound bound;
  bound.groupIds = {1, 2};
  // Four different bounds make the order visible: the mediator's line reads 10,30,20,40 and the
  // trip proxy's 10,20,30,40. Equal values would hide a swap of the middle two.
  bound.bounds[0] = 10;
  bound.bounds[1] = 20;
  bound.bounds[2] = 30;
  bound.bounds[3] = 40;
  MapOverlayDirectionConfig direction;
  // Gives the values 1 to 7, so the logged indices 0, 4, 5 and 6 read as 1, 5, 6 and 7.
  for (int i = 0; i < 7; ++i) direction.config.values[i] = i + 1;
  direction.config.flag = 1;
  MapOverlayViewOffset offset;
  offset.offset = 1.5f;
  int32_t algorithm = 4;
  MapCollisionMapAreaFilter mapAreas;
  mapAreas.areas.resize(3);
  MapCollisionMapAreaRemove mapRemoval;
  mapRemoval.viewIds = {"a", "b"};
  // The clear message carries a group id, but the trip proxy's clear method takes no argument: the
  // id has no part in the expected line.
  MapOverlayGroupIdSet clearIds = {7};

  // Sends the same ten messages in a fixed order, so the three runs below differ only in the flags
  // of the target and their logs can be compared line by line.
  auto all = [&] {
    run(Set_Overlay_Collision_View_Filter_Msg_functor, MAP_BUSINESSDATA_SET_OVERLAY_VIEW_FILTER, &areas);
    run(Remove_Overlay_Collision_View_Filter_Msg_functor, MAP_BUSINESSDATA_REMOVE_OVERLAY_VIEW_FILTER, &ids);
    run(Clear_Overlay_Collision_View_Filter_Msg_functor, MAP_BUSINESSDATA_CLEAR_OVERLAY_VIEW_FILTER, nullptr);
    run(Set_Overlay_Collision_Screen_Bound_Msg_functor, MAP_BUSINESSDATA_SET_OVERLAY_SCREEN_BOUND, &bound);
    run(Set_Overlay_Collision_Direction_Config_Msg_functor, MAP_BUSINESSDATA_SET_OVERLAY_DIRECTION_CONFIG, &direction);
    run(Set_Overlay_Collision_View_Offset_Msg_functor, MAP_BUSINESSDATA_SET_OVERLAY_VIEW_OFFSET, &offset);
    run(Set_Overlay_Collision_Algorithm, MAP_BUSINESSDATA_SET_OVERLAY_COLLISION_ALGORITHM, &algorithm);
    run(Set_Overlay_Collision_Map_Area_Filter_Msg_Functor, MAP_BUSINESSDATA_SET_COLLISION_MAP_AREA_FILTER, &mapAreas);
    run(Remove_Overlay_Collision_Map_Area_Filter_Msg_Functor, MAP_BUSINESSDATA_REMOVE_COLLISION_MAP_AREA_FILTER,
        &mapRemoval);
    run(Clear_Overlay_Collision_Map_Area_Filter_Msg_Functor, MAP_BUSINESSDATA_CLEAR_COLLISION_MAP_AREA_FILTER,
        &clearIds);
  };
  // With both parts present, the view filter and bound messages go to the overlay mediator first
  // and to the trip proxy second, while the map area messages reach the proxy alone.
  all();
  EXPECT_EQ(
      (std::vector<std::string>{"overlaySetViewFilter(2)", "tripSetViewFilter(2)", "overlayRemoveViewFilter(1)",
                                "tripRemoveViewFilter(1)", "overlayClearViewFilter", "tripClearViewFilter",
                                // the mediator takes (w0, w2, w1, w3), the proxy the stored order
                                "overlaySetScreenBound(2,10,30,20,40)", "tripSetScreenBound(10,20,30,40)",
                                "tripSetDirectionConfig(1,5,6,7,1)", "tripSetViewOffset(15)", "tripSetAlgorithm(4)",
                                "tripSetMapAreaFilter(3)", "tripRemoveMapAreaFilter(2)", "tripClearMapAreaFilter"}),
      m_target.calls);

  // Without a trip proxy: the overlay mediator alone, the trip settings log
  // and notify only.
  m_target.calls.clear();
  m_target.trip = false;
  all();
  EXPECT_EQ((std::vector<std::string>{"overlaySetViewFilter(2)", "overlayRemoveViewFilter(1)", "overlayClearViewFilter",
                                      "overlaySetScreenBound(2,10,30,20,40)"}),
            m_target.calls);

  // Without an overlay mediator the view filters, bound and map areas do
  // nothing; direction, offset and algorithm need only the proxy.
  m_target.calls.clear();
  m_target.trip = true;
  // The trip proxy is there again but gets no view filter, bound or map area: for those messages a
  // missing mediator ends the work before the proxy is asked.
  m_target.overlay = false;
  all();
  EXPECT_EQ(
      (std::vector<std::string>{"tripSetDirectionConfig(1,5,6,7,1)", "tripSetViewOffset(15)", "tripSetAlgorithm(4)"}),
      m_target.calls);
}

TEST_F(FilterCollisionFunctorsTest, FilterRectanglesGoToTheNotifierTheFreeViewportAndTheRefreshController) {
  std::vector<MapFilterRect> rects(2);
  // One message makes three calls, in this order: listeners are told first, then the free viewport
  // is updated, and the labels are refreshed last.
  run(Update_Filter_Rect_Msg_Functor, MAP_BUSINESSDATA_UPDATE_FILTER_RECT, &rects);
  EXPECT_EQ((std::vector<std::string>{"notifyFilterRects(2)", "updateFreeViewport", "refreshLabels"}), m_target.calls);
  // A message without input only notifies.
  m_target.calls.clear();
  // A null input is not the same as an empty list: here the target gets no call at all, though
  // run() still sees the observer's notice.
  run(Update_Filter_Rect_Msg_Functor, MAP_BUSINESSDATA_UPDATE_FILTER_RECT, nullptr);
  EXPECT_TRUE(m_target.calls.empty());
}

// The same messages on a real view: its controller, overlay mediator and
// trip proxy.
class ViewFunctorsTest : public maptest::PlainMapViewTest {};

// Goes through the view's own target instead of a recorder, so the checks read the state that the
// messages leave behind in the overlay mediator and the trip proxy.
TEST_F(ViewFunctorsTest, MessagesReachTheViewsControllerAndTripProxy) {
  ASSERT_TRUE(MakeView(62));
  MapCollisionController* controller = view_->parts().resources.getCollisionController();
  ASSERT_NE(nullptr, controller);
  ASSERT_NE(nullptr, view_->getFilterCollisionTarget());
  // Unlike run() in the other fixture, this passes a null observer. The functor has to accept that
  // and still return true.
  auto apply = [&](MsgFunctor functor, int32_t type, void* value) {
    MapBusinessDataPayload record;
    record.type = type;
    record.valueIn = value;
    record.view = view_.Get();
    void* slot = nullptr;
    EXPECT_TRUE(functor(&record, &slot));
  };

  MapBusinessBatchPayload<MapOverlayCollisionDefinition> batch;
  batch.items.resize(1);
  batch.items[0].group.groupId = 42;
  batch.items[0].layers.resize(1);
  batch.items[0].layers[0].layer.layerId = 5;
  MapOverlayCollisionItemDef item;
  // The item names layer 6, while the layers list holds layer 5 only. Both count afterwards:
  // layerCount(42) is 2, so a layer that is known just through an item is a layer of the group
  // too.
  item.layerId = 6;
  item.type = 1001;
  batch.items[0].items = {item};
  batch.count = 1;
  apply(Set_Overlay_Collision_Definition_Batch_Msg_Functor, MAP_BUSINESSDATA_SET_OVERLAY_COLLISION_DEFINITION_BATCH,
        &batch);
  OverlayCollisionMediator* overlay = controller->getOverlayMediator();
  ASSERT_NE(nullptr, overlay);
  EXPECT_EQ(1u, overlay->groupCount());
  EXPECT_EQ(2u, overlay->layerCount(42));
  MapOverlayCollisionRemoveRecord removal;
  // Group 42 and layer 5 are enough to name what goes; the other values stay at their defaults.
  // The count falls from 2 to 1, which leaves the layer that came with the item.
  removal.values[0] = 42;
  removal.values[1] = 5;
  apply(Remove_Overlay_Collision_Definition_Msg_Functor, MAP_BUSINESSDATA_REMOVE_OVERLAY_COLLISION_DEFINITION,
        &removal);
  EXPECT_EQ(1u, overlay->layerCount(42));

  CZvTripCollisionProxy* trip = view_->parts().resources.getTripCollisionProxy();
  ASSERT_NE(nullptr, trip);
  MapOverlayViewFilterList areas(2);
  areas[0].id = "a";
  areas[1].id = "b";
  apply(Set_Overlay_Collision_View_Filter_Msg_functor, MAP_BUSINESSDATA_SET_OVERLAY_VIEW_FILTER, &areas);
  // The functor has asked for an overlay mediator as well as a trip proxy by now; a real view has
  // both, so the two areas arrive in the trip algorithm.
  EXPECT_EQ(2u, trip->algorithm()->getViewFilters().size());
  apply(Clear_Overlay_Collision_View_Filter_Msg_functor, MAP_BUSINESSDATA_CLEAR_OVERLAY_VIEW_FILTER, nullptr);
  EXPECT_EQ(0u, trip->algorithm()->getViewFilters().size());
  ReleaseView();
}

}  // namespace
}  // namespace veld

namespace veld {
namespace {

// Filter rectangles given to a view reach the kind-8 listeners of that
// view's change notifier once per message, with the rectangles; listeners
// of another kind and of the other map hear nothing, and a listener that
// removed itself is not told again.
TEST(ViewFilterRectsTest, TheRectanglesReachTheKind8ListenersOfTheirOwnViewOncePerChange) {
  // One complete map with its own base view, parameters and resources. The view is built from
  // pointers to the other members and is declared last, so it would be destroyed before them.
  struct Map {
    vitrel::SmartPtr<vitrel::BaseView> base;
    MapViewInitParam param;
    DeviceAttr attr;
    MapViewResourceManager resources;
    vitrel::SmartPtr<CMapView> view;
  };
  Map maps[2];
  for (int32_t i = 0; i < 2; ++i) {
    maps[i].base = vitrel::SmartPtr<vitrel::BaseView>::Adopt(new vitrel::BaseView());
    maps[i].base->GetFramework()->GetStateMachine()->SetupEntries();
    ASSERT_TRUE(maps[i].base->Init());
    // The two maps get different engine ids, 80 and 81, so they are told apart as separate
    // engines.
    maps[i].param.engineId = 80 + i;
    maps[i].view = vitrel::SmartPtr<CMapView>::Adopt(new CMapView(
        maps[i].base.Get(), nullptr, &maps[i].attr, &maps[i].param, &maps[i].resources, nullptr, nullptr, nullptr));
  }
  std::vector<std::vector<MapFilterRect>> heard[2];
  int32_t otherKind = 0;
  ViewChangeNotifier* notifiers[2];
  for (int32_t i = 0; i < 2; ++i) {
    // The notifier is reached through the view's own user parameters. The pointer kept here
    // belongs to the view and must not be used once the view is released.
    CZvMapUserParameter* parameters = maps[i].view->parts().config.GetFrameworkEnv();
    ASSERT_NE(nullptr, parameters);
    notifiers[i] = &parameters->GetLabelState().GetChangeNotifier();
  }
  // A token other than 0 stands for a registered listener and is what removeListener takes later;
  // 0 is the answer for a refused one. The lambdas hold references to locals of this test, so the
  // views are released at its end, before those locals go.
  const int32_t token =
      notifiers[0]->addListener(kFilterRectChangeKind, [&heard](int32_t kind, const std::vector<MapFilterRect>& r) {
        EXPECT_EQ(kFilterRectChangeKind, kind);
        heard[0].push_back(r);
      });
  ASSERT_NE(0, token);
  notifiers[0]->addListener(3, [&otherKind](int32_t, const std::vector<MapFilterRect>&) { ++otherKind; });
  notifiers[1]->addListener(kFilterRectChangeKind,
                            [&heard](int32_t, const std::vector<MapFilterRect>& r) { heard[1].push_back(r); });
  EXPECT_EQ(0, notifiers[0]->addListener(kFilterRectChangeKind, nullptr)) << "an empty listener is refused";

  auto send = [&](const std::vector<MapFilterRect>& rects) {
    MapBusinessDataPayload record;
    record.type = MAP_BUSINESSDATA_UPDATE_FILTER_RECT;
    // The record points at a local copy that is gone when send returns. What a listener or the
    // notifier still holds afterwards must therefore be its own copy.
    std::vector<MapFilterRect> copy = rects;
    record.valueIn = &copy;
    record.view = maps[0].view.Get();
    void* slot = nullptr;
    EXPECT_TRUE(Update_Filter_Rect_Msg_Functor(&record, &slot));
  };
  std::vector<MapFilterRect> rects(2);
  rects[0] = {0, 0, 300, 120};
  rects[1] = {10, 900, 700, 1280};
  send(rects);
  ASSERT_EQ(1u, heard[0].size());
  ASSERT_EQ(2u, heard[0][0].size());
  EXPECT_EQ(900, heard[0][0][1].top);
  EXPECT_EQ(1280, heard[0][0][1].bottom);
  EXPECT_EQ(2u, notifiers[0]->filterRects().size()) << "the notifier keeps the copy";
  // An empty list is a message like any other: listeners are told and receive zero rectangles,
  // which is how they learn that the earlier ones no longer apply.
  send({});
  ASSERT_EQ(2u, heard[0].size()) << "one notice per message";
  EXPECT_TRUE(heard[0][1].empty());
  EXPECT_EQ(0, otherKind);
  EXPECT_TRUE(heard[1].empty()) << "the other map";
  EXPECT_TRUE(notifiers[0]->removeListener(token));
  // A token works once; removing it again finds nothing and returns false.
  EXPECT_FALSE(notifiers[0]->removeListener(token));
  // The count stays at 2 although the message went through, since the listener on this notifier
  // that filled heard[0] has been removed.
  send(rects);
  EXPECT_EQ(2u, heard[0].size());

  for (Map& map : maps) {
    map.view = nullptr;
    map.base->Shutdown();
  }
}

// The view's framework runs the controller's frame step in its logic
// update, and stops once the view has gone.
TEST_F(ViewFunctorsTest, TheLogicUpdateRunsTheControllersFrameStep) {
  ASSERT_TRUE(MakeView(63));
  MapCollisionController* controller = view_->parts().resources.getCollisionController();
  vitrel::Framework* framework = view_->GetMapEnv();
  ASSERT_NE(nullptr, controller);
  ASSERT_NE(nullptr, framework);
  // The step is expected from a running framework, so this is asserted first; otherwise a missing
  // step would look like a fault of the controller.
  ASSERT_EQ(vitrel::kFrameworkRunning, framework->GetLifeState());
  // The level is read before the update and must be above 0: the previous state starts at level 0,
  // and a camera at 0 would not count as zoomed in.
  const float level = view_->parts().resources.getCollisionServices()->collisionViewHost()->getCameraLevel();
  ASSERT_GT(level, 0.0f);
  framework->UpdateLogic(16);
  // The first step sees the camera zoom in from the zeroed state.
  EXPECT_TRUE(controller->isZoomedIn());
  // The step also stores the camera it saw, so the next frame is compared with this level and no
  // longer with zero.
  EXPECT_FLOAT_EQ(level, controller->getPreviousState().level);
  ReleaseView();
}

}  // namespace
}  // namespace veld

namespace veld {
namespace {

// A label refresh links the label scene to the label mediator; the link
// goes with the controller.
TEST_F(ViewFunctorsTest, TheLabelSceneResetsTheLabelMediatorUntilTheControllerGoes) {
  ASSERT_TRUE(MakeView(64));
  MapViewCollisionServices* services = view_->parts().resources.getCollisionServices();
  MapCollisionController* controller = view_->parts().resources.getCollisionController();
  ASSERT_NE(nullptr, services);
  vitrel::Framework* framework = view_->GetMapEnv();
  vitrel::SmartPtr<LabelScene> scene = vitrel::MakeSmart<LabelScene>(view_->parts().config.GetFrameworkEnv());
  // The scene gets its id before it is added, and FindViewLabelScene must then return this very
  // scene. The link made below depends on the view finding it.
  scene->SetId(label_scene::kSceneTypeLabel);
  ASSERT_NE(vitrel::kInvalidIndex, framework->GetSceneManager()->AddScene(scene.Get(), nullptr));
  ASSERT_EQ(scene.Get(), FindViewLabelScene(framework));

  // Asking for a refresh is what makes the link; there is no separate call to connect the scene.
  services->refreshLabelMediator(controller->getLabelMediator(), controller->getPreframeDataSource());
  EXPECT_EQ(scene.Get(), services->getLinkedLabelScene());
  scene->NotifyLabelsCleared();  // reaches the live mediator
  // Releases the collision side while the view and the scene live on. That is the order in which a
  // handler left in the scene would point at a mediator that no longer exists.
  view_->parts().resources.releaseCollision();
  EXPECT_EQ(nullptr, view_->parts().resources.getCollisionController());
  scene->NotifyLabelsCleared();  // the handler went with the controller (ASan: no use after free)
  framework->GetSceneManager()->RemoveScene(scene.Get());
  ReleaseView();
}

}  // namespace
}  // namespace veld

namespace veld {
namespace {

// The view's collision side reads its user parameters' collision tables:
// the level-range row of the current mode and state (its limit reached)
// sets the mediators' level range, and the level gate follows the minimum
// level or the per-state rules.
TEST_F(ViewFunctorsTest, TheCollisionLevelTablesComeFromTheUserParameters) {
  ASSERT_TRUE(MakeView(65));
  MapViewCollisionServices* services = view_->parts().resources.getCollisionServices();
  MapCollisionController* controller = view_->parts().resources.getCollisionController();
  CZvMapUserParameter* params = view_->parts().config.GetFrameworkEnv();
  ASSERT_NE(nullptr, services);
  ASSERT_NE(nullptr, controller);
  vitrel::StateMachine* s = states();
  // Mode and time are fixed at 0 so that the map state is the one key that differs between the
  // cases.
  auto setState = [s](int32_t state) {
    s->SetInt(vitrel::kIntStateMapMode, 0);
    s->SetInt(vitrel::kIntStateMapTime, 0);
    s->SetInt(vitrel::kIntStateMapState, state);
  };
  CollisionViewHost* host = services->collisionViewHost();
  // The ranges below are built around the level the camera really has, rounded down, so the test
  // does not depend on the default camera. Level 1 at least keeps level - 1 from going below 0.
  const int32_t level = static_cast<int32_t>(floorf(host->getCameraLevel()));
  ASSERT_GE(level, 1);
  // The rule zoom of 15 is measured against each row's limit: a row with limit 30 is found, one
  // with limit 14 is not.
  s->SetFloat(vitrel::kFloatStateRuleZoom, 15.0f);

  struct RangeRow {
    int32_t state;
    float limit;
    int32_t minLevel, maxLevel;
    bool row, inRange;
  };
  // In order: a range around the camera, a range that starts above it, a row whose limit does not
  // fit the rule zoom, and a state without a row. The last two have no range to apply and count as
  // out of range.
  const RangeRow rows[] = {
      {4, 30.0f, level - 1, level + 1, true, true},
      {4, 30.0f, level + 1, level + 3, true, false},
      {4, 14.0f, level - 1, level + 1, false, false},
      {5, 30.0f, level - 1, level + 1, false, false},
  };
  for (const RangeRow& r : rows) {
    SCOPED_TRACE(testing::Message() << "state " << r.state << " limit " << r.limit << " range " << r.minLevel);
    CZvModeRules::ModeRule rule;
    rule.state = 4;
    rule.zoom = r.limit;
    rule.values[0] = r.minLevel;
    rule.values[1] = r.maxLevel;
    rule.values[2] = 7;
    // The table is set anew for each case and always for state 4; the last case misses it by
    // setting state 5, not by leaving the table empty.
    params->GetModeRules().SetModeRules(2, {rule});
    setState(r.state);
    CollisionLevelRange range;
    ASSERT_EQ(r.row, host->getCollisionLevelRange(&range));
    if (r.row) {
      EXPECT_FLOAT_EQ(static_cast<float>(r.minLevel), range.minLevel);
      EXPECT_FLOAT_EQ(static_cast<float>(r.maxLevel), range.maxLevel);
      EXPECT_FLOAT_EQ(7.0f, range.extra);
    }
    // The mediator keeps its in-range answer between calls, so it has to be updated after the
    // table or the state has changed and before the answer is read.
    controller->getLabelMediator()->updateLevelRange();
    EXPECT_EQ(r.inRange, controller->getLabelMediator()->isInLevelRange());
  }

  // The level gate: none, the minimum level, then the rules of the state.
  setState(4);
  // With neither a minimum nor rules in place, the gate is closed even at level 20.
  EXPECT_FALSE(services->isCollisionEnabledAtLevel(20));
  params->GetModeRules().SetMinimumLevel(12);
  params->GetModeRules().SetLevelRules(1, {});
  // The minimum itself is inside: 12 passes and 11 does not.
  EXPECT_TRUE(services->isCollisionEnabledAtLevel(12));
  EXPECT_FALSE(services->isCollisionEnabledAtLevel(11));
  // A rule for state 4 from level 15 now takes the place of the minimum. Level 14 would have
  // passed the minimum of 12 and is refused.
  params->GetModeRules().SetLevelRules(2, {CZvModeRules::LevelRule{0, 0, 4, 15}});
  EXPECT_TRUE(services->isCollisionEnabledAtLevel(15));
  EXPECT_FALSE(services->isCollisionEnabledAtLevel(14));
  // There is no fall back to the minimum once rules are in force: state 5 has none, so even level
  // 20 is refused although it is above 12.
  setState(5);
  EXPECT_FALSE(services->isCollisionEnabledAtLevel(20)) << "no rule for the state";
  ReleaseView();
}

}  // namespace
}  // namespace veld

namespace veld {
namespace {

// A source that starts up at once and loads nothing. The test puts the grids into its visible list
// by hand.
class ExtraLabelSource : public maco::TileSource {
 public:
  bool Initialize(vitrel::Scene*) override { return true; }
};

// A grid whose data is a plain resource in a state the test sets.
class ExtraLabelGrid : public maco::GridBase {
 public:
  // The grid keeps its own reference to the resource, so the test can change the state through
  // data while the refresh check looks at the same object through the grid.
  ExtraLabelGrid(maco::TileSource* source, int32_t state) : maco::GridBase(source) {
    data = vitrel::MakeSmart<vitrel::GraphicsResource>();
    data->SetState(state);
    SetResource(data.Get());
  }
  vitrel::SmartPtr<vitrel::GraphicsResource> data;
};

// The label refresh waits for the extra label scene (type 31) of the view
// while 3D roads are shown: its visible grids are the ones the view's
// collision services report, and a grid still loading holds the refresh
// back (bit 32) until it is loaded.
TEST_F(ViewFunctorsTest, TheRefreshWaitsForTheExtraLabelScenesGridsIn3DRoadMode) {
  ASSERT_TRUE(MakeView(66));
  MapViewCollisionServices* services = view_->parts().resources.getCollisionServices();
  CZvMapUserParameter* params = view_->parts().config.GetFrameworkEnv();
  ASSERT_NE(nullptr, services);
  ASSERT_NE(nullptr, params);
  RefreshLabelController* refresh = params->GetLabelState().GetRefreshController();
  vitrel::Framework* framework = view_->GetMapEnv();
  EXPECT_EQ(nullptr, services->GetSceneLabelGrids().Get()) << "no scene 31";

  auto scene = vitrel::MakeSmart<maco::MapCoreScene>();
  scene->SetId(labelcollect::kSceneExtraLabels);
  auto source = vitrel::MakeSmart<ExtraLabelSource>();
  // The source must be in place before the scene is added. The scene's visible grids are then
  // those of this source, and the services have to return the same list object, not a copy.
  scene->SetSource(source.Get());
  ASSERT_NE(vitrel::kInvalidIndex, framework->GetSceneManager()->AddScene(scene.Get(), nullptr));
  auto grid = vitrel::MakeSmart<ExtraLabelGrid>(source.Get(), 3);
  source->GetVisibleGrids()->Append(grid.Get());
  ASSERT_EQ(scene->GetVisibleGrids().Get(), services->GetSceneLabelGrids().Get());

  states()->SetInt(maco::kIntStateCurrentZoom, 15);
  // Above level 10 the view's map-core label component comes first: this
  // view shows no style, so until its labels have a style it makes none
  // and holds the refresh back (bit 16); the answer goes back to it.
  ASSERT_TRUE(services->HasLabelComponent());
  EXPECT_FALSE(refresh->isCollectReady(framework));
  EXPECT_EQ(RefreshLabelController::kReadyLabelComponent,
            refresh->GetFailedMask() & RefreshLabelController::kReadyLabelComponent);
  EXPECT_EQ(0u, services->lastLabelComponentAnswer());
  auto style = vitrel::MakeSmart<maco::LabelStyleHolder>();
  // Putting one style into the view's provider is enough to make the component ready. This comes
  // before the cases so that its bit is clear and they test the scene grids alone.
  view_->getFramework()->GetPointLabels()->GetProvider()->PutStyle(maco::StyleKeyOf(1, 2), 1, 0, style);
  EXPECT_TRUE(services->IsLabelComponentReady());

  struct Case {
    int32_t laneRender;  // 0x10: 3D roads shown
    int32_t gridState;
    bool ready;
  };
  // Grid state 3 stands for still loading and 8 for loaded. The last two cases show when a loading
  // grid does not matter: with no 3D roads, and with 0x14, which contains the bit 0x10 but has
  // another one set as well. A plain test of that bit would wait there wrongly.
  const Case cases[] = {{0x10, 3, false}, {0x10, 8, true}, {0x00, 3, true}, {0x14, 3, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "lane render " << c.laneRender << " grid state " << c.gridState);
    states()->SetInt(maco::kIntStateLaneRender, c.laneRender);
    grid->data->SetState(c.gridState);
    EXPECT_EQ(c.ready, refresh->isCollectReady(framework));
    // The mask is checked besides the result, so a refresh held back for some other reason would
    // not pass as waiting for the grids.
    EXPECT_EQ(c.ready ? 0u : RefreshLabelController::kReadySceneLabelGrids,
              refresh->GetFailedMask() & RefreshLabelController::kReadySceneLabelGrids);
    EXPECT_EQ(0u, refresh->GetFailedMask() & RefreshLabelController::kReadyLabelComponent);
    EXPECT_EQ(RefreshLabelController::kReadyLabelComponent, services->lastLabelComponentAnswer());
  }
  // The scene is taken out while the view's framework still exists; ReleaseView comes after it.
  framework->GetSceneManager()->RemoveScene(scene.Get());
  ReleaseView();
}

}  // namespace
}  // namespace veld
