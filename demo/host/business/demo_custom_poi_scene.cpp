/*
 * Sets up a scene of custom POIs and one hidden city block on a map view, then checks the result
 * once the map has settled. The setup goes through the view's business data facet: three POIs are
 * added, one is moved, one is removed and a polygon hides buildings. The settled hook is polled
 * and advances in stages: it waits for the labels, asks for a screenshot, waits for the observer's
 * answer, then runs the remaining checks and prints. One shared record carries the state between
 * polls and observer. The setup also hands back a function that undoes it, which is run before the
 * map is destroyed.
 */
#include "demo/host/business/demo_custom_poi_scene.h"

#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "demo/host/demo_smart_scene.h"
#include "devkit/fixture/fixture_city.h"
#include "devkit/fixture/fixture_city_lonlat.h"
#include "engine/map_view_entry.h"
#include "labels/manager/sources/type_label_3rd_set.h"
#include "labels/point/point_label_item.h"
#include "labels/scene/label_scene.h"
#include "map_base/core/param/building_hiding.h"
#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/business/facets/map_business_data_operator_impl.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/business/map_business_data_types.h"
#include "map_modules/business/messages/map_tap_messages.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view_framework/controllers/zv_view_controlers.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "qtk/geo_converter.h"
#include "render/gles/gl_pixel_reader.h"

namespace demo_host {

namespace {

// The places of the three POIs around the centre and where the second
// moves to, in the city's world units (east, south).
constexpr double kPoiPlaces[kDemoCustomPoiCount][2] = {{-560.0, -420.0}, {380.0, -560.0}, {-260.0, 620.0}};
constexpr double kPoiMovedTo[2] = {560.0, 420.0};
// Index i ties together the place, the text, the name and the business id of one POI, so these
// tables must keep the same order.
const char* const kPoiTexts[kDemoCustomPoiCount] = {"North", "East", "South"};
// The POIs' weight and zoom window.
constexpr float kPoiWeight = 1.0f;
constexpr int32_t kPoiMinLevel = 3;
constexpr int32_t kPoiMaxLevel = 20;
// The hidden block: the city cell that holds the point this far east and
// south of the centre (cells of kCityCell units).
constexpr double kCityCell = 1024.0;
constexpr double kHiddenEast = 700.0;
constexpr double kHiddenSouth = 700.0;
// The hiding's value and tag.
constexpr float kHiddenValue = 0.0f;
// Sent in the message's id field when the polygon is added. When the buildings are shown again,
// the same field carries the polygon's id instead.
constexpr int32_t kHiddenTag = 7;
// The selection's radius (window pixels) and the sun's date.
constexpr int32_t kSelectRadius = 30;
// Year, month, day, hour, minute, second; CheckSelectionAndSun copies them by position.
constexpr int32_t kSunDate[6] = {2024, 6, 1, 12, 0, 0};

// Goes from city units to map pixels and then to degrees. When the city point cannot be converted,
// the outputs are left untouched, which DemoCustomPoiCentre relies on for its fallback.
bool CityLonLat(double x, double y, double* lon, double* lat) {
  double wx = 0.0;
  double wy = 0.0;
  if (!DemoCityToMap(x, y, &wx, &wy)) return false;
  veld::Pixel20ToLonLat(wx, wy, false, *lon, *lat);
  return true;
}

std::string Utf8Of(const char16_t* units, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    // Each unit is widened to 32 bits and takes one to three bytes by its size: U+0041 stays 41,
    // U+00E9 becomes C3 A9, and U+4E2D becomes E4 B8 AD.
    const uint32_t cp = units[i];
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

// The records of the scene's POIs: custom-poi-N at their places, styled
// as the city's first area's name.
veld::MapCustomPoi CustomPoi(const bmd::FixtureCity& city, int i, double cx, double cy, const double place[2]) {
  veld::MapCustomPoi poi;
  poi.text = kPoiTexts[i];
  // Names count from 1 and business ids from the first id: i = 1 gives "custom-poi-2" with id
  // kDemoCustomPoiFirstId + 1. Calling this again with the same i therefore describes the same
  // POI.
  poi.name = "custom-poi-" + std::to_string(i + 1);
  CityLonLat(cx + place[0], cy + place[1], &poi.longitude, &poi.latitude);
  // The sub key follows the first area's kind, or 0 for a city without areas. Day and night get
  // the same style.
  const uint8_t kind = city.areas().empty() ? 0 : city.areas()[0].kind;
  poi.dayStyleKey = bmd::kAreaNameStyleId;
  poi.dayStyleSubKey = kind;
  poi.nightStyleKey = bmd::kAreaNameStyleId;
  poi.nightStyleSubKey = kind;
  poi.minLevel = kPoiMinLevel;
  poi.maxLevel = kPoiMaxLevel;
  poi.weight = kPoiWeight;
  poi.businessId = kDemoCustomPoiFirstId + i;
  return poi;
}

// The polygon of the city cell that holds (x, y), in map world units.
std::vector<veld::MapHidePoint> CellPolygon(double x, double y) {
  // floor, not a cast, keeps cells right at negative coordinates: x = -100 gives -1024, where
  // truncation would give 0 and so the neighbouring cell.
  const double x0 = floor(x / kCityCell) * kCityCell;
  const double y0 = floor(y / kCityCell) * kCityCell;
  // The corners run round the cell's edge in order, so consecutive points are sides and not
  // diagonals.
  const double corners[4][2] = {{x0, y0}, {x0 + kCityCell, y0}, {x0 + kCityCell, y0 + kCityCell}, {x0, y0 + kCityCell}};
  std::vector<veld::MapHidePoint> polygon;
  for (const auto& corner : corners) {
    veld::MapHidePoint p;
    // One corner that cannot be converted voids the whole polygon; the setup takes an empty
    // polygon as a failure.
    if (!DemoCityToMap(corner[0], corner[1], &p.x, &p.y)) return {};
    polygon.push_back(p);
  }
  return polygon;
}

// What the settled map checks and prints of the other business data.
struct BusinessChecks {
  // The stages go in order: asked once the request was accepted, done once the observer was
  // called, and checksDone once everything is printed.
  bool screenShotAsked = false;
  bool screenShotDone = false;
  // Stays false unless the pixels were really compared, so an unusable record or a failed
  // read-back is reported as a difference.
  bool screenShotEqual = false;
  int32_t shotWidth = 0;
  int32_t shotHeight = 0;
  int32_t shotFormat = 0;
  bool checksDone = false;
  std::vector<std::string> lines;
};

// The screenshot's observer: the record of the business data against a
// direct read-back of the same framebuffer, in the same call.
class ScreenShotCheck : public veld::IMapBusinessDataObserver {
 public:
  explicit ScreenShotCheck(std::shared_ptr<BusinessChecks> checks) : m_checks(std::move(checks)) {}
  void onBusinessData(int32_t /*code*/, int32_t /*a*/, int32_t /*b*/) override {}
  void onBusinessDataResult(int32_t type, void* /*auxOut*/, void* valueOut) override {
    if (type != veld::MAP_BUSINESSDATA_SCREEN_SHOT) return;
    // Set before the record is examined. An unusable record then still ends the settled hook's
    // wait, which would otherwise poll forever.
    m_checks->screenShotDone = true;
    const auto* record = static_cast<const veld::ScreenShotRecord*>(valueOut);
    if (record == nullptr || record->pixels == nullptr || record->width <= 0 || record->height <= 0) return;
    m_checks->shotWidth = record->width;
    m_checks->shotHeight = record->height;
    m_checks->shotFormat = record->hasAlpha;
    // Four bytes per pixel, so 100 x 50 needs 20000. Widening before multiplying keeps a large
    // surface from overflowing 32-bit arithmetic.
    const size_t bytes = static_cast<size_t>(record->width) * static_cast<size_t>(record->height) * 4;
    std::vector<uint8_t> direct(bytes);
    vitrel::GlPixelReader reader;
    if (!reader.ReadSurface(vitrel::GlPixelReader::GetReadSurface(), direct.data(), 0, 0, record->width,
                            record->height)) {
      return;
    }
    // The size is compared first, so memcmp runs only when the record's stated size covers the
    // bytes it will read.
    m_checks->screenShotEqual =
        static_cast<size_t>(record->bufferSize) == bytes && memcmp(direct.data(), record->pixels, bytes) == 0;
  }

 private:
  std::shared_ptr<BusinessChecks> m_checks;
};

// The selection's observer: it owns the result record it is handed.
class SelectionCheck : public veld::IMapBusinessDataObserver {
 public:
  void onBusinessData(int32_t /*code*/, int32_t /*a*/, int32_t /*b*/) override {}
  void onBusinessDataResult(int32_t type, void* auxOut, void* valueOut) override {
    if (type != veld::MAP_BUSINESSDATA_SELECT_ALL_POI) return;
    // The integer is copied during the call, so the pointer is not needed later; -1 stands for no
    // type reported.
    selected = auxOut != nullptr ? *static_cast<const int32_t*>(auxOut) : -1;
    // Takes ownership, so the record is freed with this observer, or earlier if another result
    // replaces it.
    result.reset(static_cast<veld::MapSelectResult*>(valueOut));
  }
  int32_t selected = -1;
  std::unique_ptr<veld::MapSelectResult> result;
};

// Declared apart from the definition because GCC does not accept the attribute on a definition in
// this position. It lets the compiler check the arguments against the format, which is parameter
// 2, with the values starting at 3.
std::string Line(int index, const char* format, ...) __attribute__((format(printf, 2, 3)));
std::string Line(int index, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  // Text longer than 511 characters is cut.
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return "mapdemo: map " + std::to_string(index) + ": " + text;
}

// The custom POI labels the view made, with their window points; false
// while there are fewer than the scene leaves.
bool ListCustomPois(veld::CMapView* view, int index, std::vector<std::string>* lines) {
  // Runs on the logic thread, through DemoRunOnLogic. A null framework, label controller or scene
  // is carried down to the single test of the set, which means "not yet" to the caller.
  CZvOrvoFramework* framework = view->getFramework();
  CZvLabelControler* labels = framework != nullptr ? framework->GetViewControlers()->GetLabelControler() : nullptr;
  veld::LabelScene* scene = labels != nullptr ? labels->GetLabelScene() : nullptr;
  veld::TypeLabel3rdSet* set = scene != nullptr ? scene->GetLabel3rdSet() : nullptr;
  vitrel::SmartPtr<veld::IMapPosture> posture = veld::GetTypedMapFacet<veld::IMapPosture>(view, veld::kFacetPosture);
  if (set == nullptr || !posture) return false;
  std::vector<std::string> found;
  for (const veld::BaseLabelItemRef& item : set->GetItems()) {
    auto* point = dynamic_cast<veld::PointLabelItem*>(item.Get());
    if (point == nullptr) continue;
    float x = 0.0f;
    float y = 0.0f;
    // A label whose point cannot be projected is left out. The list then comes up short and the
    // whole call returns false.
    if (!posture->worldToScreen(point->world_x, point->world_y, 0.0, x, y)) continue;
    found.push_back(Line(index, "custom POI %s (business id %d) at (%.0f, %.0f)", point->name.c_str(),
                         point->business_id, static_cast<double>(x), static_cast<double>(y)));
  }
  // One of the three POIs was removed during setup, so exactly two must be found. Nothing is added
  // to the caller's lines before this test, so an unsuccessful poll leaves no partial list behind.
  if (found.size() != static_cast<size_t>(kDemoCustomPoiCount - 1)) return false;
  // Sorting makes the printed order independent of the order in which the set holds its items.
  std::sort(found.begin(), found.end());
  lines->insert(lines->end(), found.begin(), found.end());
  return true;
}

// The city's POI nearest the city point (cx, cy); null when it has none.
const bmd::FixtureCity::Poi* NearestPoi(const bmd::FixtureCity& city, double cx, double cy) {
  const bmd::FixtureCity::Poi* nearest = nullptr;
  double best = 0.0;
  for (const bmd::FixtureCity::Poi& poi : city.pois()) {
    const double d = hypot(static_cast<double>(poi.at.x) - cx, static_cast<double>(poi.at.y) - cy);
    // The strict comparison keeps the first POI of a tie, so the same city and point give the same
    // POI every time.
    if (nearest == nullptr || d < best) {
      nearest = &poi;
      best = d;
    }
  }
  return nearest;
}

// Selects all POIs at the window point of the city POI nearest the
// centre, and reads the sun record back after a sun direction.
void CheckSelectionAndSun(veld::CMapView* view, int index, double cx, double cy, std::vector<std::string>* lines) {
  vitrel::SmartPtr<veld::CMapBusinessDataOperatorImpl> facet = veld::GetMapBusinessDataOperator(view);
  vitrel::SmartPtr<veld::IMapPosture> posture = veld::GetTypedMapFacet<veld::IMapPosture>(view, veld::kFacetPosture);
  const bmd::FixtureCity city(kDemoCitySeed);
  const bmd::FixtureCity::Poi* nearest = NearestPoi(city, cx, cy);
  double wx = 0.0;
  double wy = 0.0;
  float sx = 0.0f;
  float sy = 0.0f;
  // The order of the conditions matters: the conversion to map units fills wx and wy, which the
  // projection to the window then reads.
  if (facet && posture && nearest != nullptr &&
      DemoCityToMap(static_cast<double>(nearest->at.x), static_cast<double>(nearest->at.y), &wx, &wy) &&
      posture->worldToScreen(wx, wy, 0.0, sx, sy)) {
    veld::SelectPoiInfo info;
    info.requestId = 1;
    info.engineId = static_cast<uint32_t>(view->getEngineId());
    // The window point is cut to whole pixels, 412.7 to 412; the loss is small against the
    // selection radius of 30.
    info.winx = static_cast<int32_t>(sx);
    info.winy = static_cast<int32_t>(sy);
    info.radius = kSelectRadius;
    // A local observer is enough only because the answer is expected before set returns: the
    // result is read straight afterwards. The screenshot is queued instead and needs an observer
    // that lives on.
    SelectionCheck selection;
    facet->set(veld::MAP_BUSINESSDATA_SELECT_ALL_POI, &info, nullptr, &selection);
    // The cast gives null both when no result came and when it is of another type; either way the
    // line says "nothing".
    const auto* poi = dynamic_cast<const veld::MapSelectPoiResult*>(selection.result.get());
    lines->push_back(Line(index, "select all POIs at %s (%d, %d): type %d, %s", nearest->name_en.c_str(), info.winx,
                          info.winy, selection.selected,
                          poi != nullptr ? Utf8Of(poi->name, poi->nameLength).c_str() : "nothing"));
  }
  double lon = 0.0;
  double lat = 0.0;
  // Takes the POI's world point left by the selection step, so the sun is set for that longitude.
  // The latitude is not used.
  veld::Pixel20ToLonLat(wx, wy, false, lon, lat);
  veld::MsgDataSunDirection sun;
  sun.year = kSunDate[0];
  sun.month = kSunDate[1];
  sun.day = kSunDate[2];
  sun.hour = kSunDate[3];
  sun.minute = kSunDate[4];
  sun.second = kSunDate[5];
  sun.longitude = lon;
  if (facet) facet->set(veld::MAP_BUSINESSDATA_SET_SUN_DIRECTION, &sun, nullptr, nullptr);
  CZvMapUserParameter* parameters = view->parts().config.GetFrameworkEnv();
  if (parameters != nullptr) {
    // Printed from the view's own parameters and not from the message just sent, so the line shows
    // what the view kept.
    const veld::MsgDataSunDirection& kept = parameters->GetModeRules().GetBusinessRecords().sun;
    lines->push_back(Line(index, "sun record at longitude %.4f: %04d-%02d-%02d %02d:%02d:%02d UTC", kept.longitude,
                          kept.year, kept.month, kept.day, kept.hour, kept.minute, kept.second));
  }
}

}  // namespace

void DemoCustomPoiCentre(double* longitude, double* latitude) {
  // The city's POI nearest its centre, where the selection looks.
  const bmd::FixtureCity city(kDemoCitySeed);
  // The anchor is written to the outputs first, so each way out that finds no POI still leaves a
  // usable centre.
  const bmd::LonLatAnchor anchor = bmd::CityLonLatAnchor();
  *longitude = anchor.lon;
  *latitude = anchor.lat;
  double wx = 0.0;
  double wy = 0.0;
  double cx = 0.0;
  double cy = 0.0;
  veld::LonLatToPixel20(anchor.lon, anchor.lat, wx, wy);
  if (!DemoMapToCity(wx, wy, &cx, &cy)) return;
  const bmd::FixtureCity::Poi* nearest = NearestPoi(city, cx, cy);
  // If this conversion fails, the outputs keep the anchor's coordinates.
  if (nearest != nullptr)
    CityLonLat(static_cast<double>(nearest->at.x), static_cast<double>(nearest->at.y), longitude, latitude);
}

// Returns false when the view or the centre is unusable, or when any step is refused. *remove is
// assigned only on success, so callers must test the result before using it.
bool DemoSetUpCustomPoiSceneOnView(veld::CMapView* view, int index, double longitude, double latitude,
                                   std::function<void()>* remove) {
  // A null view gives a null facet, so the one check below covers both cases.
  vitrel::SmartPtr<veld::CMapBusinessDataOperatorImpl> facet =
      view != nullptr ? veld::GetMapBusinessDataOperator(view) : vitrel::SmartPtr<veld::CMapBusinessDataOperatorImpl>();
  double wx = 0.0;
  double wy = 0.0;
  veld::LonLatToPixel20(longitude, latitude, wx, wy);
  double cx = 0.0;
  double cy = 0.0;
  if (!facet || !DemoMapToCity(wx, wy, &cx, &cy)) {
    fprintf(stderr, "mapdemo: map %d: no view for the custom POI scene\n", index);
    return false;
  }
  const bmd::FixtureCity city(kDemoCitySeed);
  veld::MsgDataCustomPoiAdd add;
  // The three records travel in one message, whose count has to match the number of records.
  for (int i = 0; i < kDemoCustomPoiCount; ++i) add.records.push_back(CustomPoi(city, i, cx, cy, kPoiPlaces[i]));
  add.count = kDemoCustomPoiCount;
  bool ok = facet->set(veld::MAP_BUSINESSDATA_ADD_LABEL3RD, &add, nullptr, nullptr);
  // The second moves: the same name and business id at another place.
  veld::MsgDataCustomPoiAdd move;
  // The index is 1 again, so name, text and business id repeat those of the first message and only
  // the place differs. That is what makes this a move.
  move.records.push_back(CustomPoi(city, 1, cx, cy, kPoiMovedTo));
  move.count = 1;
  // The call stands before "&& ok" so that it is made even when an earlier step failed; ok only
  // remembers that something was refused. The removal below is written the same way.
  ok = facet->set(veld::MAP_BUSINESSDATA_ADD_LABEL3RD, &move, nullptr, nullptr) && ok;
  // The third goes by its business id.
  const veld::MsgDataCustomPoiRemove gone{0, kDemoCustomPoiRemovedId};
  ok = facet->set(veld::MAP_BUSINESSDATA_CLEAR_LABEL3RD, &gone, nullptr, nullptr) && ok;

  // The block's buildings.
  veld::MsgDataBuildingsHidden hide;
  hide.kind = veld::kBuildingsHiddenAddPolygon;
  hide.value = kHiddenValue;
  hide.id = kHiddenTag;
  // With the centre at (5000, 3000) the point is (5700, 3700), which lies in the cell from 5120 to
  // 6144 east and 3072 to 4096 south.
  hide.polygon = CellPolygon(cx + kHiddenEast, cy + kHiddenSouth);
  // Shared because the ids written here are needed again by the remove function, long after this
  // function has returned.
  auto hidden = std::make_shared<std::vector<veld::MapBuildingId>>();
  // Evaluated left to right: an empty polygon is never sent, and the list of ids is looked at only
  // after the call that fills it.
  ok = !hide.polygon.empty() && facet->set(veld::MAP_BUSINESSDATA_BUILDINGS_HIDDEN, &hide, hidden.get(), nullptr) &&
       !hidden->empty() && ok;
  if (!ok) {
    fprintf(stderr, "mapdemo: map %d: the view refused the custom POIs or the hidden block\n", index);
    return false;
  }
  // The list is known to have an entry here, because an empty one already counted as a failure.
  printf("mapdemo: map %d: custom POIs added, hiding polygon %d for the block\n", index, (*hidden)[0].first);
  *remove = [view, hidden]() {
    // The facet is fetched anew at removal time. The view itself is held as a plain pointer, so it
    // must still exist when this runs.
    vitrel::SmartPtr<veld::CMapBusinessDataOperatorImpl> facet = veld::GetMapBusinessDataOperator(view);
    if (!facet) return;
    // Asks for all three ids, including the POI that setup already removed, so the cleanup does
    // not depend on which of them are left.
    for (int i = 0; i < kDemoCustomPoiCount; ++i) {
      const veld::MsgDataCustomPoiRemove record{0, kDemoCustomPoiFirstId + i};
      facet->set(veld::MAP_BUSINESSDATA_CLEAR_LABEL3RD, &record, nullptr, nullptr);
    }
    for (const veld::MapBuildingId& id : *hidden) {
      veld::MsgDataBuildingsHidden show;
      show.kind = veld::kBuildingsHiddenById;
      // The first half of the pair is the polygon's id, the one printed at setup, and is what
      // names the polygon to undo.
      show.id = id.first;
      facet->set(veld::MAP_BUSINESSDATA_BUILDINGS_HIDDEN, &show, nullptr, nullptr);
    }
  };
  return true;
}

bool DemoSetUpCustomPoiScene(DemoMap* map, double longitude, double latitude) {
  veld::MapViewEntry* entry = map->handle != nullptr ? map->handle->getMapView(map->engineId) : nullptr;
  // A map without handle or entry gives a null view, which the setup below refuses with its
  // message.
  veld::CMapView* view = entry != nullptr ? entry->getView() : nullptr;
  std::function<void()> remove;
  if (!DemoSetUpCustomPoiSceneOnView(view, map->index, longitude, latitude, &remove)) return false;
  double wx = 0.0;
  double wy = 0.0;
  veld::LonLatToPixel20(longitude, latitude, wx, wy);
  double cx = 0.0;
  double cy = 0.0;
  // The result is not tested because the same conversion of the same centre already succeeded
  // inside the setup.
  DemoMapToCity(wx, wy, &cx, &cy);
  // These three outlive this function through the hooks' captures. The screenshot request passes
  // plain pointers to the record and the observer, and the answer comes in a later frame.
  auto checks = std::make_shared<BusinessChecks>();
  auto shotCheck = std::make_shared<ScreenShotCheck>(checks);
  auto request = std::make_shared<veld::ScreenShotRecord>();
  const int index = map->index;
  // The earlier hook is kept and asked first, so this scene's checks start only once the rest of
  // the map has settled.
  std::function<bool()> settledBefore = map->sceneSettled;
  map->sceneSettled = [settledBefore, view, index, cx, cy, checks, shotCheck, request]() {
    if (settledBefore && !settledBefore()) return false;
    if (checks->checksDone) return true;
    if (!checks->screenShotAsked) {
      // The custom labels first: the picture waits for them.
      std::vector<std::string> pois;
      bool listed = false;
      // The locals are captured by reference and read on the next line, so this depends on the
      // call having finished on the logic thread before it returns.
      DemoRunOnLogic(view, [view, index, &pois, &listed]() { listed = ListCustomPois(view, index, &pois); });
      if (!listed) return false;
      checks->lines.insert(checks->lines.end(), pois.begin(), pois.end());
      // Queued: the next logic frame reads the frame the host sees now.
      vitrel::SmartPtr<veld::CMapBusinessDataOperatorImpl> facet = veld::GetMapBusinessDataOperator(view);
      *request = veld::ScreenShotRecord();
      checks->screenShotAsked =
          facet && facet->set(veld::MAP_BUSINESSDATA_SCREEN_SHOT, nullptr, request.get(), shotCheck.get());
      // False even when the request was accepted, because the observer has yet to answer; a later
      // poll picks the result up.
      return false;
    }
    if (!checks->screenShotDone) return false;
    DemoRunOnLogic(view, [view, index, checks]() {
      // Without the hiding service the line reports -1, which is distinct from a polygon that
      // hides 0 buildings.
      veld::BuildingHidingService* hiding = veld::FindBuildingHidingService(view->GetMapEnv());
      checks->lines.push_back(
          Line(index, "hiding polygon hides %d buildings", hiding != nullptr ? hiding->countHidden() : -1));
    });
    // An unusable screenshot record leaves the sizes at their zeros, so the line then reads "0 x 0
    // (alpha 0) differs from".
    checks->lines.push_back(Line(index, "screenshot business data %d x %d (alpha %d) %s the direct read-back",
                                 checks->shotWidth, checks->shotHeight, checks->shotFormat,
                                 checks->screenShotEqual ? "equals" : "differs from"));
    DemoRunOnLogic(view,
                   [view, index, cx, cy, checks]() { CheckSelectionAndSun(view, index, cx, cy, &checks->lines); });
    // From here on each poll returns true near the top of the hook, so the lines are printed once.
    checks->checksDone = true;
    for (const std::string& line : checks->lines) printf("%s\n", line.c_str());
    return true;
  };
  // The earlier hook runs first and the removal after it, while the view is still there. Capturing
  // shotCheck also keeps the observer alive for as long as this hook is held.
  std::function<void()> before = map->beforeDestroy;
  map->beforeDestroy = [remove, before, shotCheck]() {
    if (before) before();
    remove();
  };
  return true;
}

}  // namespace demo_host
