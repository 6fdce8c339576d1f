/*
 * Applies business-data messages about POI filters, overlay collision, view and map-area filters
 * and filter rectangles to a map view's MapFilterCollisionTarget. RegisterFilterCollisionFunctors
 * binds message ids to the handlers; a handler casts its data to a payload record, reads the typed
 * input from valueIn, looks up a target with the parts it needs, and ends by notifying the
 * observer. The result is false only for a null record, so true does not say that the view was
 * changed. POI filter adds, removals and clears touch the target's filters only on the logic
 * thread and are otherwise handed back to the business-data facet. The other handlers act on
 * whichever thread calls them.
 */
#include "map_modules/business/map_filter_collision_functors.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "map_modules/base_api/i_map_view.h"
#include "map_modules/business/facets/map_business_data_operator_impl.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "qtk/geo_converter.h"

namespace veld {

namespace {

constexpr char kFcTagLabel[] = "label";
constexpr char kFcTagMaps[] = "maps";
constexpr char kFcTagMsg[] = "msg";

// The cast is unchecked: data must point at a MapBusinessDataPayload. Null stays null, and the
// handlers test for it before they use the record.
MapBusinessDataPayload* recordOf(void* data) { return static_cast<MapBusinessDataPayload*>(data); }

// Null here covers a missing record, a record without a view and a view that gives no target, so
// callers need a single test.
MapFilterCollisionTarget* targetOf(const MapBusinessDataPayload* record) {
  return record != nullptr && record->view != nullptr ? record->view->getFilterCollisionTarget() : nullptr;
}

// Needs a non-null record. Without a view the id is 0, which keeps the log lines usable for such
// records.
int32_t engineIdOf(const MapBusinessDataPayload* record) {
  return record->view != nullptr ? record->view->getEngineId() : 0;
}

// A record without a view counts as off the logic thread, so POI filter messages of that kind take
// the hand-back path.
bool onLogicThread(const MapBusinessDataPayload* record) {
  return record->view != nullptr && record->view->isOnLogicThread();
}

// Off the logic thread a POI filter message goes back to the business-data
// facet, which queues a message of its own for the logic frame.
void handBack(const MapBusinessDataPayload* record, int32_t type, const void* value) {
  vitrel::SmartPtr<CMapBusinessDataOperatorImpl> facet = GetMapBusinessDataOperator(record->view);
  // The facet may be null, in which case the message is dropped here while the handler still
  // notifies the observer and returns true.
  if (facet) facet->set(type, value, nullptr, nullptr);
}

// The name of a record, at most its 20 bytes (the host may leave it
// unterminated).
std::string poiFilterName(const PoiFilterRecord& record) {
  // The search is bounded by the field, since strlen would run past a name that fills it
  // completely. With "abc" and a NUL the size is 3; with no NUL among the 20 bytes it is 20.
  const void* zero = memchr(record.name, 0, sizeof record.name);
  const size_t size =
      zero != nullptr ? static_cast<size_t>(static_cast<const char*>(zero) - record.name) : sizeof record.name;
  return std::string(record.name, size);
}

// Logs a filter as it was sent, before its points are converted. The level pair prints levelBound2
// first and levelBound1 second, so read it in that order.
void logPoiFilter(int32_t engineId, const PoiFilterRecord& r, bool allPoints) {
  const std::string name = poiFilterName(r);
  const PoiFilterPoint* p = r.points;
  if (allPoints) {
    VELD_LOGI(kFcTagLabel,
              "[engineid=%d]MAP_BUSINESSDATA_ADD_POIFILTER name=%s, wh=%f,%f, level=%f,%f, group=%d, type=%d, "
              "poitype=%d, anchor=%d, ratio=%f,%f, point=[%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f], isrect=%d",
              engineId, name.c_str(), static_cast<double>(r.w), static_cast<double>(r.h),
              static_cast<double>(r.levelBound2), static_cast<double>(r.levelBound1), r.group, r.type, r.poitype,
              r.anchor, static_cast<double>(r.ratioX), static_cast<double>(r.ratioY), p[0].lon, p[0].lat, p[0].z,
              p[1].lon, p[1].lat, p[1].z, p[2].lon, p[2].lat, p[2].z, p[3].lon, p[3].lat, p[3].z, r.isrect);
  } else {
    VELD_LOGI(kFcTagLabel,
              "[engineid=%d]MAP_BUSINESSDATA_ADD_POIFILTER name=%s, wh=%f,%f, level=%f,%f, group=%d, type=%d, "
              "poitype=%d, anchor=%d, ratio=%f,%f, point=[%f,%f,%f,%f,%f,%f,%f,%f], isrect=%d",
              engineId, name.c_str(), static_cast<double>(r.w), static_cast<double>(r.h),
              static_cast<double>(r.levelBound2), static_cast<double>(r.levelBound1), r.group, r.type, r.poitype,
              r.anchor, static_cast<double>(r.ratioX), static_cast<double>(r.ratioY), p[0].lon, p[0].lat, p[0].z,
              p[1].lon, p[1].lat, p[1].z, p[2].lon, p[2].lat, r.isrect);
  }
}

// One POI filter: converted and added on the logic thread, handed back
// unconverted elsewhere.
void addPoiFilter(const MapBusinessDataPayload* record, MapFilterCollisionTarget* target,
                  const PoiFilterRecord& filter) {
  // The thread test comes before the target test: a missing target ends the work only on the logic
  // thread, while elsewhere the filter is handed back regardless of it.
  if (onLogicThread(record)) {
    if (target == nullptr) return;
    // The conversion overwrites points in place, so it works on a copy and leaves the sender's
    // record as it was.
    PoiFilterRecord converted = filter;
    ConvertPoiFilterPoints(&converted);
    target->addPoiFilter(converted);
    // Asked for after the filter has been added, so that a collection started by this request can
    // already take the new filter into account.
    target->requestLabelRecollect();
  } else {
    // The unconverted filter goes out under the single-add id, and the logic thread converts it
    // when that message is handled. Converting before this call would project the points twice.
    handBack(record, MAP_BUSINESSDATA_ADD_POIFILTER, &filter);
  }
}

// Mirrors addPoiFilter: the removal is applied on the logic thread and handed back elsewhere under
// the single-remove id, also when it came from a group message.
void removePoiFilter(const MapBusinessDataPayload* record, MapFilterCollisionTarget* target,
                     const MsgDataPoiFilterRemove& removal) {
  if (onLogicThread(record)) {
    if (target == nullptr) return;
    target->removePoiFilter(removal.name, removal.filterType);
    target->requestLabelRecollect();
  } else {
    handBack(record, MAP_BUSINESSDATA_REMOVE_POIFILTER, &removal);
  }
}

// Views valueIn as a T without any check, so T must be the type that senders use for the message
// id the handler is registered under. A null valueIn gives a null pointer, which handlers treat as
// no input.
template <class T>
const T* valueOf(const MapBusinessDataPayload* record) {
  return static_cast<const T*>(record->valueIn);
}

// Common exit of the handlers. The observer is notified even when the input or the target was
// missing, so senders waiting for the notification are not left without one.
bool finish(MapBusinessDataPayload* record, void* context) {
  NotifyBusinessDataObserver(record, context);
  return true;
}

// Gives the target lists of pointers into the definition's own vectors, not copies of the
// elements. The pointers hold only as long as the definition lives and its vectors are not
// resized. Layers are set before items, and an empty list is still passed on.
void applyDefinition(MapFilterCollisionTarget* target, const MapOverlayCollisionDefinition& definition,
                     bool withItems) {
  std::vector<const MapOverlayCollisionLayerDef*> layers;
  layers.reserve(definition.layers.size());
  for (const MapOverlayCollisionLayerDef& layer : definition.layers) layers.push_back(&layer);
  target->setLayerDefinitions(definition.group, layers);
  if (!withItems) return;
  std::vector<const MapOverlayCollisionItemDef*> items;
  items.reserve(definition.items.size());
  for (const MapOverlayCollisionItemDef& item : definition.items) items.push_back(&item);
  target->setItemDefinitions(definition.group, items);
}

// The first `count` records of a batch payload (never more than it holds).
template <class T>
size_t batchCount(const MapBusinessBatchPayload<T>& batch) {
  // Tested before the cast, because a negative count would turn into a huge size_t and the minimum
  // below would then select the whole batch. A count of -1 gives 0, and a count of 5 with 3 items
  // gives 3.
  if (batch.count <= 0) return 0;
  return std::min(static_cast<size_t>(batch.count), batch.items.size());
}

// Collision definitions, group states and POI collision attributes need a collision controller. A
// target without one is reported as null, so those handlers skip their work.
MapFilterCollisionTarget* controllerTarget(const MapBusinessDataPayload* record) {
  MapFilterCollisionTarget* target = targetOf(record);
  return target != nullptr && target->hasCollisionController() ? target : nullptr;
}

// Builds on controllerTarget, so a non-null result has both the collision controller and the
// overlay mediator. It says nothing about the trip proxy, which callers test separately.
MapFilterCollisionTarget* mediatorTarget(const MapBusinessDataPayload* record) {
  MapFilterCollisionTarget* target = controllerTarget(record);
  return target != nullptr && target->hasOverlayMediator() ? target : nullptr;
}

// Starts from targetOf and not from mediatorTarget: messages that concern the trip proxy alone
// also work on a view that has no collision controller or overlay mediator.
MapFilterCollisionTarget* tripTarget(const MapBusinessDataPayload* record) {
  MapFilterCollisionTarget* target = targetOf(record);
  return target != nullptr && target->hasTripProxy() ? target : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Helpers

void ConvertPoiFilterPoints(PoiFilterRecord* record) {
  if (record == nullptr) return;
  PoiFilterPoint converted[kPoiFilterPointCount];
  for (size_t i = 0; i < kPoiFilterPointCount; ++i) {
    const PoiFilterPoint& p = record->points[i];
    // Both coordinates must be clear of zero, so a point with lon 10 and lat 0 is skipped. Writing
    // the test as a negated "greater than" also skips NaN, for which the comparison is false.
    if (!(fabs(p.lon) > static_cast<double>(kPoiFilterPointEpsilon) &&
          fabs(p.lat) > static_cast<double>(kPoiFilterPointEpsilon))) {
      continue;
    }
    LonLatToPixel20(p.lon, p.lat, converted[i].lon, converted[i].lat);
    // The height is scaled separately, since the projection handles only longitude and latitude:
    // one factor takes the incoming centimetres to metres, the other takes metres to world units.
    converted[i].z = p.z * kPoiFilterCentimetre * static_cast<double>(kPoiFilterWorldUnitsPerMetre);
  }
  // Skipped points are written back too: they become default-constructed points and do not keep
  // their incoming coordinates or height.
  for (size_t i = 0; i < kPoiFilterPointCount; ++i) record->points[i] = converted[i];
}

// ---------------------------------------------------------------------------
// POI filters

bool Add_PoiFilter_Msg_Functor(void* data, void* context) {
  MapBusinessDataPayload* record = recordOf(data);
  if (record == nullptr) return false;
  if (const PoiFilterRecord* filter = valueOf<PoiFilterRecord>(record)) {
    logPoiFilter(engineIdOf(record), *filter, true);
    addPoiFilter(record, targetOf(record), *filter);
  }
  return finish(record, context);
}

// Treats the group as a series of single adds. Off the logic thread, a group of three is handed
// back as three single-add messages, not as one group message. An empty group changes nothing but
// still notifies the observer.
bool Add_PoiFilter_By_Group_Msg_Functor(void* data, void* context) {
  MapBusinessDataPayload* record = recordOf(data);
  if (record == nullptr) return false;
  if (const auto* filters = valueOf<std::vector<PoiFilterRecord>>(record)) {
    MapFilterCollisionTarget* target = targetOf(record);
    for (const PoiFilterRecord& filter : *filters) {
      logPoiFilter(engineIdOf(record), filter, false);
      addPoiFilter(record, target, filter);
    }
  }
  return finish(record, context);
}

bool Remove_PoiFilter_Msg_Functor(void* data, void* context) {
  MapBusinessDataPayload* record = recordOf(data);
  if (record == nullptr) return false;
  if (const MsgDataPoiFilterRemove* removal = valueOf<MsgDataPoiFilterRemove>(record)) {
    MapFilterCollisionTarget* target = targetOf(record);
    removePoiFilter(record, target, *removal);
    // Runs on whichever thread the message arrived, also when the removal was only handed back. On
    // the logic thread it comes on top of the request made in removePoiFilter.
    if (target != nullptr) target->requestLabelRecollect();
  }
  return finish(record, context);
}

bool Remove_PoiFilter_By_Group_Msg_Functor(void* data, void* context) {
  MapBusinessDataPayload* record = recordOf(data);
  if (record == nullptr) return false;
  if (const auto* removals = valueOf<std::vector<MsgDataPoiFilterRemove>>(record)) {
    MapFilterCollisionTarget* target = targetOf(record);
    for (const MsgDataPoiFilterRemove& removal : *removals) {
      VELD_LOGI(kFcTagLabel, "[engineid=%d]MAP_BUSINESSDATA_REMOVE_POIFILTER name=%s, filterType=%d",
                engineIdOf(record), removal.name.c_str(), removal.filterType);
      removePoiFilter(record, target, removal);
    }
    // One more request after the loop, made even for an empty list, in addition to those
    // removePoiFilter makes per removal on the logic thread.
    if (target != nullptr) target->requestLabelRecollect();
  }
  return finish(record, context);
}

bool Clear_PoiFilter_Msg_Functor(void* data, void* context) {
  MapBusinessDataPayload* record = recordOf(data);
  if (record == nullptr) return false;
  if (record->valueIn != nullptr) {
    // The input is two consecutive 32-bit integers, filter type first and group second, so valueIn
    // must hold at least 8 bytes. The log prints them the other way round: input {2, 7} appears as
    // group=7, filterType=2.
    int32_t words[2];
    memcpy(words, record->valueIn, sizeof words);
    VELD_LOGI(kFcTagLabel, "[engineid=%d] MAP_BUSINESSDATA_Clear_POIFILTER group=%d, filterType=%d", engineIdOf(record),
              words[1], words[0]);
    // Same split as for adds and removals: the filters are cleared on the logic thread, and the
    // two words are handed back under the same id elsewhere.
    if (onLogicThread(record)) {
      if (MapFilterCollisionTarget* target = targetOf(record)) {
        target->clearPoiFilters(words[0], words[1]);
        target->requestLabelRecollect();
      }
    } else {
      handBack(record, MAP_BUSINESSDATA_CLEAR_POIFILTER, words);
    }
  }
  return finish(record, context);
}

// ---------------------------------------------------------------------------
// Overlay collision definitions

bool Set_Overlay_Collision_Definition_Msg_Functor(void* data, void* context) {
  MapBusinessDataPayload* record = recordOf(data);
  if (record == nullptr) return false;
  const auto* definition = valueOf<MapOverlayCollisionDefinition>(record);
  MapFilterCollisionTarget* target = controllerTarget(record);
  // The item definitions of a single definition are not applied.
  if (definition != nullptr && target != nullptr) applyDefinition(target, *definition, false);
  return finish(record, context);
}

// Unlike the single form, the batch form also applies the item definitions. Entries are applied in
// list order, so when two of them name the same group, the later one reaches the target last.
bool Set_Overlay_Collision_Definition_Batch_Msg_Functor(void* data, void* context) {
  MapBusinessDataPayload* record = recordOf(data);
  if (record == nullptr) return false;
  const auto* batch = valueOf<MapBusinessBatchPayload<MapOverlayCollisionDefinition>>(record);
  MapFilterCollisionTarget* target = controllerTarget(record);
  if (batch != nullptr && target != nullptr) {
    const size_t count = batchCount(*batch);
    for (size_t i = 0; i < count; ++i) applyDefinition(target, batch->items[i], true);
  }
  return finish(record, context);
}

bool Remove_Overlay_Collision_Definition_Msg_Functor(void* data, void* context) {
  MapBusinessDataPayload* record = recordOf(data);
  if (record == nullptr) return false;
  const auto* removal = valueOf<MapOverlayCollisionRemoveRecord>(record);
  MapFilterCollisionTarget* target = controllerTarget(record);
  // The last two arguments are fixed here and in the batch form; keep them equal so that both
  // messages remove in the same way.
  if (removal != nullptr && target != nullptr) target->removeDefinition(removal->values[0], removal->values[1], 0, -1);
  return finish(record, context);
}

bool Remove_Overlay_Collision_Definition_Batch_Msg_Functor(void* data, void* context) {
  MapBusinessDataPayload* record = recordOf(data);
  if (record == nullptr) return false;
  const auto* batch = valueOf<MapBusinessBatchPayload<MapOverlayCollisionRemoveRecord>>(record);
  MapFilterCollisionTarget* target = controllerTarget(record);
  if (batch != nullptr && target != nullptr) {
    const size_t count = batchCount(*batch);
    for (size_t i = 0; i < count; ++i) {
      target->removeDefinition(batch->items[i].values[0], batch->items[i].values[1], 0, -1);
    }
  }
  return finish(record, context);
}

bool Set_Overlay_Collision_Group_Active_Msg_Functor(void* data, void* context) {
  MapBusinessDataPayload* record = recordOf(data);
  if (record == nullptr) return false;
  const auto* state = valueOf<MapOverlayCollisionGroupActive>(record);
  MapFilterCollisionTarget* target = controllerTarget(record);
  // Any non-zero value switches the group on, so 1 and -1 have the same effect.
  if (state != nullptr && target != nullptr) target->setGroupActive(state->groupId, state->active != 0);
  return finish(record, context);
}

bool Set_Overlay_Collision_Group_Active_Batch_Msg_Functor(void* data, void* context) {
  MapBusinessDataPayload* record = recordOf(data);
  if (record == nullptr) return false;
  const auto* batch = valueOf<MapBusinessBatchPayload<MapOverlayCollisionGroupActive>>(record);
  MapFilterCollisionTarget* target = controllerTarget(record);
  if (batch != nullptr && target != nullptr) {
    const size_t count = batchCount(*batch);
    for (size_t i = 0; i < count; ++i) target->setGroupActive(batch->items[i].groupId, batch->items[i].active != 0);
  }
  return finish(record, context);
}

// Reads three 32-bit integers from valueIn, which must therefore hold at least 12 bytes.
bool Set_POI_Collision_Attribute_Msg_Functor(void* data, void* context) {
  MapBusinessDataPayload* record = recordOf(data);
  if (record == nullptr) return false;
  if (record->valueIn != nullptr) {
    // {type, state, size}
    int32_t words[3];
    memcpy(words, record->valueIn, sizeof words);
    if (MapFilterCollisionTarget* target = controllerTarget(record)) {
      // The target takes the state first, whereas the input starts with the type: input {3, 1, 40}
      // becomes the call (1, 3, 40).
      target->setPoiCollisionAttribute(words[1], words[0], words[2]);
    }
    // Logged whether or not a controller was found, so this line does not prove that the attribute
    // was set.
    VELD_LOGI(kFcTagMaps, "set collision attribute: state=%d,type=%d,size=%d", words[1], words[0], words[2]);
  }
  return finish(record, context);
}

// ---------------------------------------------------------------------------
// Overlay view filters, bounds and settings

bool Set_Overlay_Collision_View_Filter_Msg_functor(void* data, void* context) {
  MapBusinessDataPayload* record = recordOf(data);
  if (record == nullptr) return false;
  if (const auto* areas = valueOf<MapOverlayViewFilterList>(record)) {
    VELD_LOGI(kFcTagMsg, "[engineid=%d]MAP_BUSINESSDATA_SET_OVERLAY_VIEW_FILTER viewAreaList size:%zu",
              engineIdOf(record), areas->size());
    if (MapFilterCollisionTarget* target = mediatorTarget(record)) {
      target->overlaySetViewFilter(*areas);
      if (target->hasTripProxy()) target->tripSetViewFilter(*areas);
    }
  }
  return finish(record, context);
}

// Follows the same path as setting the filter, so the ids are removed from both places that were
// given the areas.
bool Remove_Overlay_Collision_View_Filter_Msg_functor(void* data, void* context) {
  MapBusinessDataPayload* record = recordOf(data);
  if (record == nullptr) return false;
  if (const auto* ids = valueOf<MapOverlayViewIdList>(record)) {
    VELD_LOGI(kFcTagMsg, "[engineid=%d]MAP_BUSINESSDATA_REMOVE_OVERLAY_VIEW_FILTER viewIds size:%zu",
              engineIdOf(record), ids->size());
    if (MapFilterCollisionTarget* target = mediatorTarget(record)) {
      target->overlayRemoveViewFilter(*ids);
      if (target->hasTripProxy()) target->tripRemoveViewFilter(*ids);
    }
  }
  return finish(record, context);
}

bool Clear_Overlay_Collision_View_Filter_Msg_functor(void* data, void* context) {
  MapBusinessDataPayload* record = recordOf(data);
  if (record == nullptr) return false;
  // Acts without input.
  VELD_LOGI(kFcTagMsg, "[engineid=%d]MAP_BUSINESSDATA_CLEAR_OVERLAY_VIEW_FILTER", engineIdOf(record));
  // The trip proxy is cleared along with the mediator; clearing just one would leave the two with
  // different view filters.
  if (MapFilterCollisionTarget* target = mediatorTarget(record)) {
    target->overlayClearViewFilter();
    if (target->hasTripProxy()) target->tripClearViewFilter();
  }
  return finish(record, context);
}

bool Set_Overlay_Collision_Screen_Bound_Msg_functor(void* data, void* context) {
  MapBusinessDataPayload* record = recordOf(data);
  if (record == nullptr) return false;
  if (const auto* bound = valueOf<MapOverlayScreenBound>(record)) {
    const int32_t* w = bound->bounds;
    if (MapFilterCollisionTarget* target = mediatorTarget(record)) {
      // The two receivers take the four bounds in different orders. Bounds {1, 2, 3, 4} reach the
      // overlay as 1, 3, 2, 4 and the trip proxy as 1, 2, 3, 4. The group ids go to the overlay
      // alone.
      target->overlaySetScreenBound(bound->groupIds, w[0], w[2], w[1], w[3]);
      if (target->hasTripProxy()) target->tripSetScreenBound(w[0], w[1], w[2], w[3]);
    }
  }
  return finish(record, context);
}

// Depends on the trip proxy alone. Without one nothing is logged either, unlike the view filter
// handlers, which log before they look for a target.
bool Set_Overlay_Collision_Direction_Config_Msg_functor(void* data, void* context) {
  MapBusinessDataPayload* record = recordOf(data);
  if (record == nullptr) return false;
  const auto* config = valueOf<MapOverlayDirectionConfig>(record);
  MapFilterCollisionTarget* target = tripTarget(record);
  if (config != nullptr && target != nullptr) {
    const int32_t* c = config->config.values;
    // The log prints value 5 before value 4 and the flag last; the proxy receives the config as a
    // whole, so this order matters only when reading the log.
    VELD_LOGI(
        kFcTagMsg,
        "[engineid=%d]MAP_BUSINESSDATA_SET_OVERLAY_DIRECTION_CONFIG groupIds:%zu  config(%d,%d,%d,%d,%d,%d,%d,%d)",
        engineIdOf(record), config->groupIds.size(), c[0], c[1], c[2], c[3], c[5], c[4], c[6],
        static_cast<int32_t>(config->config.flag));
    target->tripSetDirectionConfig(config->config);
  }
  return finish(record, context);
}

bool Set_Overlay_Collision_View_Offset_Msg_functor(void* data, void* context) {
  MapBusinessDataPayload* record = recordOf(data);
  if (record == nullptr) return false;
  const auto* offset = valueOf<MapOverlayViewOffset>(record);
  MapFilterCollisionTarget* target = tripTarget(record);
  if (offset != nullptr && target != nullptr) {
    VELD_LOGI(kFcTagMsg, "[engineid=%d]MAP_BUSINESSDATA_SET_OVERLAY_VIEW_OFFSET groupId:%zu  viewOffset=%f",
              engineIdOf(record), offset->groupIds.size(), static_cast<double>(offset->offset));
    target->tripSetViewOffset(offset->offset);
  }
  return finish(record, context);
}

// Copies one 32-bit integer out of valueIn and logs it even when no trip proxy is there to take
// it. The value is passed on without a range check, so its meaning is left to the proxy.
bool Set_Overlay_Collision_Algorithm(void* data, void* context) {
  MapBusinessDataPayload* record = recordOf(data);
  if (record == nullptr) return false;
  if (record->valueIn != nullptr) {
    int32_t algorithm = 0;
    memcpy(&algorithm, record->valueIn, sizeof algorithm);
    VELD_LOGI(kFcTagMsg, "[engineid=%d]MAP_BUSINESSDATA_SET_OVERLAY_COLLISION_ALGORITHM algorithm:%d",
              engineIdOf(record), algorithm);
    if (MapFilterCollisionTarget* target = tripTarget(record)) target->tripSetAlgorithm(algorithm);
  }
  return finish(record, context);
}

bool Set_Overlay_Collision_Map_Area_Filter_Msg_Functor(void* data, void* context) {
  MapBusinessDataPayload* record = recordOf(data);
  if (record == nullptr) return false;
  if (const auto* filter = valueOf<MapCollisionMapAreaFilter>(record)) {
    VELD_LOGI(kFcTagMsg,
              "[engineid=%d]MAP_BUSINESSDATA_SET_COLLISION_MAP_AREA_FILTER groupIds:%zu, mapAreaList size:%zu",
              engineIdOf(record), filter->groupIds.size(), filter->areas.size());
    // Although the areas go to the trip proxy alone, the view must also have a collision
    // controller and an overlay mediator; otherwise the message changes nothing.
    MapFilterCollisionTarget* target = mediatorTarget(record);
    if (target != nullptr && target->hasTripProxy()) target->tripSetMapAreaFilter(filter->areas);
  }
  return finish(record, context);
}

// Has the same three requirements as setting the areas, so a view that could take an area filter
// can also drop it.
bool Remove_Overlay_Collision_Map_Area_Filter_Msg_Functor(void* data, void* context) {
  MapBusinessDataPayload* record = recordOf(data);
  if (record == nullptr) return false;
  if (const auto* removal = valueOf<MapCollisionMapAreaRemove>(record)) {
    VELD_LOGI(kFcTagMsg,
              "[engineid=%d]MAP_BUSINESSDATA_REMOVE_COLLISION_MAP_AREA_FILTER groupIds:%zu, viewIds size:%zu",
              engineIdOf(record), removal->groupIds.size(), removal->viewIds.size());
    MapFilterCollisionTarget* target = mediatorTarget(record);
    if (target != nullptr && target->hasTripProxy()) target->tripRemoveMapAreaFilter(removal->viewIds);
  }
  return finish(record, context);
}

bool Clear_Overlay_Collision_Map_Area_Filter_Msg_Functor(void* data, void* context) {
  MapBusinessDataPayload* record = recordOf(data);
  if (record == nullptr) return false;
  // A non-null set is what triggers the clearing, even an empty one; its contents are not passed
  // to the proxy. With a null input nothing is cleared, in contrast to the view filter's clear
  // message, which needs no input.
  if (const auto* groupIds = valueOf<MapOverlayGroupIdSet>(record)) {
    VELD_LOGI(kFcTagMsg, "[engineid=%d]MAP_BUSINESSDATA_CLEAR_COLLISION_MAP_AREA_FILTER groupId:%zu",
              engineIdOf(record), groupIds->size());
    MapFilterCollisionTarget* target = mediatorTarget(record);
    if (target != nullptr && target->hasTripProxy()) target->tripClearMapAreaFilter();
  }
  return finish(record, context);
}

// ---------------------------------------------------------------------------
// Filter rectangles

bool Update_Filter_Rect_Msg_Functor(void* data, void* context) {
  MapBusinessDataPayload* record = recordOf(data);
  if (record == nullptr) return false;
  const auto* rects = valueOf<std::vector<MapFilterRect>>(record);
  MapFilterCollisionTarget* target = targetOf(record);
  if (rects != nullptr && target != nullptr) {
    // The same list goes to three receivers in turn, with the label refresh last, after the free
    // viewport has been updated.
    target->notifyFilterRects(*rects);
    target->updateFreeViewport(*rects);
    target->refreshLabelsForFilterRects(*rects);
    VELD_LOGW(kFcTagMaps, "Now updated Filter Rects");
  }
  return finish(record, context);
}

// ---------------------------------------------------------------------------
// Registration

void RegisterFilterCollisionFunctors(std::unordered_map<int32_t, MsgFunctor>* table) {
  if (table == nullptr) return;
  auto& t = *table;
  t[MAP_BUSINESSDATA_ADD_POIFILTER] = Add_PoiFilter_Msg_Functor;
  t[MAP_BUSINESSDATA_ADD_POIFILTER_BY_GROUP] = Add_PoiFilter_By_Group_Msg_Functor;
  t[MAP_BUSINESSDATA_REMOVE_POIFILTER] = Remove_PoiFilter_Msg_Functor;
  t[MAP_BUSINESSDATA_REMOVE_POIFILTER_BY_GROUP] = Remove_PoiFilter_By_Group_Msg_Functor;
  t[MAP_BUSINESSDATA_CLEAR_POIFILTER] = Clear_PoiFilter_Msg_Functor;
  t[MAP_BUSINESSDATA_SET_OVERLAY_COLLISION_DEFINITION] = Set_Overlay_Collision_Definition_Msg_Functor;
  t[MAP_BUSINESSDATA_REMOVE_OVERLAY_COLLISION_DEFINITION] = Remove_Overlay_Collision_Definition_Msg_Functor;
  t[MAP_BUSINESSDATA_SET_OVERLAY_COLLISION_GROUP_ACTIVE] = Set_Overlay_Collision_Group_Active_Msg_Functor;
  t[MAP_BUSINESSDATA_SET_POI_COLLISION_ATTRIBUTE] = Set_POI_Collision_Attribute_Msg_Functor;
  t[MAP_BUSINESSDATA_UPDATE_FILTER_RECT] = Update_Filter_Rect_Msg_Functor;
  t[MAP_BUSINESSDATA_SET_OVERLAY_VIEW_FILTER] = Set_Overlay_Collision_View_Filter_Msg_functor;
  t[MAP_BUSINESSDATA_REMOVE_OVERLAY_VIEW_FILTER] = Remove_Overlay_Collision_View_Filter_Msg_functor;
  t[MAP_BUSINESSDATA_CLEAR_OVERLAY_VIEW_FILTER] = Clear_Overlay_Collision_View_Filter_Msg_functor;
  t[MAP_BUSINESSDATA_SET_OVERLAY_SCREEN_BOUND] = Set_Overlay_Collision_Screen_Bound_Msg_functor;
  t[MAP_BUSINESSDATA_SET_OVERLAY_DIRECTION_CONFIG] = Set_Overlay_Collision_Direction_Config_Msg_functor;
  t[MAP_BUSINESSDATA_SET_OVERLAY_VIEW_OFFSET] = Set_Overlay_Collision_View_Offset_Msg_functor;
  t[MAP_BUSINESSDATA_SET_OVERLAY_COLLISION_ALGORITHM] = Set_Overlay_Collision_Algorithm;
  t[MAP_BUSINESSDATA_SET_OVERLAY_COLLISION_DEFINITION_BATCH] = Set_Overlay_Collision_Definition_Batch_Msg_Functor;
  t[MAP_BUSINESSDATA_REMOVE_OVERLAY_COLLISION_DEFINITION_BATCH] = Remove_Overlay_Collision_Definition_Batch_Msg_Functor;
  t[MAP_BUSINESSDATA_SET_OVERLAY_COLLISION_GROUP_ACTIVE_BATCH] = Set_Overlay_Collision_Group_Active_Batch_Msg_Functor;
  t[MAP_BUSINESSDATA_SET_COLLISION_MAP_AREA_FILTER] = Set_Overlay_Collision_Map_Area_Filter_Msg_Functor;
  t[MAP_BUSINESSDATA_REMOVE_COLLISION_MAP_AREA_FILTER] = Remove_Overlay_Collision_Map_Area_Filter_Msg_Functor;
  t[MAP_BUSINESSDATA_CLEAR_COLLISION_MAP_AREA_FILTER] = Clear_Overlay_Collision_Map_Area_Filter_Msg_Functor;
}

}  // namespace veld
