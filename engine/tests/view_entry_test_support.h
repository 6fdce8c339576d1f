// Test support of the view entry and map-operation tests: facets that record
// what reaches a view instead of applying it, and a bare view carrying them.
#pragma once

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/map_view_entry.h"
#include "map_modules/business/facets/map_business_data_operator_impl.h"
#include "map_modules/business/facets/map_view_states_operator_impl.h"
#include "map_modules/business/map_business_data_types.h"
#include "map_modules/business/map_business_object.h"
#include "map_modules/business/track_utilities.h"
#include "map_modules/framework/view/map_view.h"

namespace veld {
namespace entrytest {

// One business-data record as the view received it, written out as text.
struct Posted {
  int32_t type = 0;
  std::string text;
  bool operator==(const Posted& other) const { return type == other.type && text == other.text; }
};

inline std::string Ints(const int32_t* values, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += ",";
    text += std::to_string(values[i]);
  }
  return text;
}

inline std::string Floats(const float* values, int count) {
  std::string text;
  char one[32];
  for (int i = 0; i < count; ++i) {
    snprintf(one, sizeof one, "%s%g", i > 0 ? "," : "", static_cast<double>(values[i]));
    text += one;
  }
  return text;
}

// The business-data facet of the tests: records each set as text (by the
// record kind the engine posts for the type), answers the hide command
// with `hideAnswer`, and the map-mode reads with `modeWords`.
class RecordingBusinessFacet : public CMapBusinessDataOperatorImpl {
 public:
  explicit RecordingBusinessFacet(CMapView* view) : CMapBusinessDataOperatorImpl(view) {}

  // The sized set of the host's generic parameters records as set does.
  bool setRecord(int32_t type, const void* valueIn, size_t /*valueInSize*/, void* valueOut,
                 IMapBusinessDataObserver* observer) override {
    return set(type, valueIn, valueOut, observer);
  }
  bool set(int32_t type, const void* valueIn, void* valueOut, IMapBusinessDataObserver* /*observer*/) override {
    Posted posted;
    posted.type = type;
    posted.text = describe(type, valueIn, valueOut);
    posts.push_back(posted);
    return setResult;
  }
  bool get(int32_t type, const void* /*valueIn*/, void* valueOut) override {
    if (valueOut == nullptr) return false;
    if (type != MAP_BUSINESSDATA_MAPMODESTATE && type != MAP_BUSINESSDATA_RESTORED_MAPMODESTATE) return false;
    const int32_t* words = type == MAP_BUSINESSDATA_MAPMODESTATE ? modeWords : restoredWords;
    uint8_t bytes[13] = {};
    memcpy(bytes, words, 3 * sizeof(int32_t));
    memcpy(valueOut, bytes, sizeof bytes);
    return true;
  }

  std::vector<Posted> posts;
  std::vector<MapBuildingId> hideAnswer;
  std::vector<std::vector<MapHidePoint>> hidePolygons;
  bool setResult = true;
  int32_t modeWords[3] = {0, 0, 0};
  int32_t restoredWords[3] = {0, 0, 0};

 private:
  std::string describe(int32_t type, const void* in, void* out) {
    switch (type) {
      case MAP_BUSINESSDATA_APPEND_OPENLAYER: {
        const auto* r = static_cast<const ByteBufferRef*>(in);
        return "bytes=" + std::string(reinterpret_cast<const char*>(r->data), r->size);
      }
      case MAP_BUSINESSDATA_SET_STYLE_DATA: {
        const auto* r = static_cast<const MsgDataStyleData*>(in);
        return "bytes=" + std::string(r->bytes.begin(), r->bytes.end()) + ",kind=" + std::to_string(r->kind);
      }
      case MAP_BUSINESSDATA_SET_INTERNAL_TEXTURE: {
        const auto* r = static_cast<const MsgDataInternalTexture*>(in);
        return "kind=" + std::to_string(r->type) +
               ",bytes=" + std::string(reinterpret_cast<const char*>(r->buffer), r->bufferLen);
      }
      case MAP_BUSINESSDATA_ADD_POIFILTER: {
        const auto* r = static_cast<const PoiFilterRecord*>(in);
        char points[96];
        snprintf(points, sizeof points, "%g,%g,%g,%g", r->points[0].lon, r->points[0].lat, r->points[3].lon,
                 r->points[3].lat);
        return "filter=" + std::to_string(r->type) + "," + std::string(r->name) + "," + points;
      }
      case MAP_BUSINESSDATA_REMOVE_POIFILTER: {
        const auto* r = static_cast<const MsgDataPoiFilterRemove*>(in);
        return r->name + "," + std::to_string(r->filterType);
      }
      case MAP_BUSINESSDATA_CLEAR_POIFILTER:
        return Ints(static_cast<const int32_t*>(in), 2);
      case MAP_BUSINESSDATA_BACKGROUND_COLOR:
        return Floats(static_cast<const float*>(in), 4);
      case MAP_BUSINESSDATA_ACTIVE_INDOORBUILDING: {
        const auto* r = static_cast<const MsgDataIndoorBuilding*>(in);
        return r->buildingId + "," + std::to_string(r->floor) + "," + r->floorName;
      }
      case MAP_BUSINESSDATA_VIEW_PORT:
        return Ints(static_cast<const int32_t*>(in), 6);
      case MAP_BUSINESSDATA_SET_CUSTOM_RES_PATH: {
        const auto* r = static_cast<const MsgDataCustomResPath*>(in);
        return std::to_string(r->value) + "," + r->path;
      }
      case MAP_BUSINESSDATA_BUILDINGS_HIDDEN: {
        const auto* r = static_cast<const MsgDataBuildingsHidden*>(in);
        if (r->kind == kBuildingsHiddenAddPolygon) {
          hidePolygons.push_back(r->polygon);
          if (out != nullptr) *static_cast<std::vector<MapBuildingId>*>(out) = hideAnswer;
          char text[64];
          snprintf(text, sizeof text, "hide,%g,%d,%zu", static_cast<double>(r->value), r->id, r->polygon.size());
          return text;
        }
        const int32_t values[2] = {static_cast<int32_t>(r->value), r->id};
        return "show," + Ints(values, 2);
      }
      default:
        // The MapParameter of every other type.
        return Ints(static_cast<const int32_t*>(in), 4);
    }
  }
};

// The view-states facet of the tests: records (state, value).
class RecordingStatesFacet : public CMapViewStatesOperatorImpl {
 public:
  explicit RecordingStatesFacet(CMapView* view) : CMapViewStatesOperatorImpl(view) {}
  bool set(int32_t type, int32_t value, MapStatesObserver* /*listener*/) override {
    states.push_back({type, std::to_string(value)});
    return true;
  }
  std::vector<Posted> states;
};

// Puts recording facets 12 and 13 into `view`; the view's table keeps them.
struct RecordingFacets {
  explicit RecordingFacets(CMapView* view) {
    business = vitrel::SmartPtr<RecordingBusinessFacet>::Adopt(new RecordingBusinessFacet(view));
    states = vitrel::SmartPtr<RecordingStatesFacet>::Adopt(new RecordingStatesFacet(view));
    view->parts().facets.set(kFacetBusinessData, business.Get());
    view->parts().facets.set(kFacetViewStates, states.Get());
  }
  void clear() {
    business->posts.clear();
    states->states.clear();
  }
  vitrel::SmartPtr<RecordingBusinessFacet> business;
  vitrel::SmartPtr<RecordingStatesFacet> states;
};

}  // namespace entrytest
}  // namespace veld
