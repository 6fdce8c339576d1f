/*
 * Turns a route buffer's road-name blob into a group of ranked names and swaps that group into the
 * view's label scene. Parsing reads bounded records, copies points and names into a fresh group
 * and keeps it as the parsed group; nothing reaches the scene until addRouteName registers it. The
 * parsed and the registered group can therefore be two different objects between a parse and the
 * next add. Setters prefer the registered one, so its show counts and visibility are copied
 * forward whenever a newer group takes over.
 */
#include "overlay/route/cut/map_route_names.h"

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/default_host_services.h"
#include "labels/route/navi_route_name_group.h"
#include "labels/text/label_text.h"
#include "map_base/core/param/core_user_parameter_ids.h"
#include "map_base/core/util/duration_monitor.h"
#include "map_modules/base_api/i_map_view.h"
#include "overlay/route/map_route_overlay_parser.h"
#include "overlay/route/route_data_constants.h"
#include "overlay/route/route_parser_support.h"
#include "qtk/geo_converter.h"
#include "qtk/host_hooks.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/base/value.h"
#include "render/framework/framework.h"
#include "render/framework/framework_service_keys.h"
#include "render/framework/scenes/scene_api.h"

namespace veld {

namespace {

// The label scene's operations in the view framework's service table.
constexpr vitrel::ServiceKey<SceneApi> kLabelSceneService{vitrel::ServiceSlot::kLabelSceneOperations};
// Name lengths the reader accepts: 1 to 512 bytes, whole pairs of units.
constexpr uint32_t kNameMaxBytes = 512;
// A name of 6 bytes is refused although it holds three whole units, while 8 bytes pass.
constexpr uint32_t kNameByteMultiple = 4;
constexpr uint32_t kUnitBytes = 2;
// Road length, road class and the 2D index and size words; two more with
// the 3D index and size.
constexpr uint32_t kTailWords = 4;
// Without the 3D pair a record ends in 4 * 4 = 16 bytes after the name, with it in 6 * 4 = 24.
constexpr uint32_t kTail3DWords = 6;
constexpr uint32_t kWordBytes = 4;
// Rank of roads of routes other than the selected one (select 1).
constexpr int32_t kSelectedRoute = 1;
// The route's points are level-20 pixels; the area test takes longitude
// and latitude in millionths of a degree.
constexpr int kAreaTestLevel = 20;
constexpr double kMicroDegrees = 1000000.0;

// The label scene's operation object of the view, or null.
vitrel::SmartPtr<SceneApi> LabelScene(IMapView* view) {
  vitrel::Framework* framework = view != nullptr ? view->GetMapEnv() : nullptr;
  return vitrel::ServiceTable(framework).Find(kLabelSceneService);
}

// Calls the scene's operation `name` with the group; true when it answered
// a boolean true.
bool CallScene(SceneApi& api, const char* name, NaviRouteNameGroup* group) {
  // The input-output form is tried first and the input-only form just when the name is not found
  // there. A call that fails is not retried under the other form.
  for (SceneApi::Signature kind : {SceneApi::kInputOutput, SceneApi::kInput}) {
    const int32_t id = api.FindId(kind, name);
    if (id == SceneApi::kInvalidId) continue;
    vitrel::Variants in;
    vitrel::Value value;
    value.SetPointer(group);
    in.Add(value);
    vitrel::Variants out;
    if (api.Call(kind, id, &in, &out) != SceneApi::kCallOk) return false;
    const vitrel::Value* result = out.Get(0);
    // An operation that leaves no output, or one of another kind, counts as false, so callers
    // can't tell it from a refusal.
    return result != nullptr && result->GetKind() == vitrel::kValueBool && result->Data() != nullptr &&
           *static_cast<const uint8_t*>(result->Data()) != 0;
  }
  return false;
}

// The settings that travel from group to group: show counts and
// visibility.
void CopySettings(const NaviRouteNameGroup& from, NaviRouteNameGroup& to) {
  memcpy(to.countLimits, from.countLimits, sizeof to.countLimits);
  to.visible = from.visible;
}

// Resets the view's count of frames since the last change to 0, which is how a changed group
// setting asks for the labels to be collected again.
void RequestRecollect(IMapView* view) {
  vitrel::StateMachine* states = view != nullptr ? view->getStateMachine() : nullptr;
  if (states != nullptr) states->SetInt(vitrel::kIntStateFramesSinceChange, 0);
}

}  // namespace

// --- reader

RouteRoadNameReader::RouteRoadNameReader(const uint8_t* blob, uint32_t size, bool has3DIndex)
    : m_blob(blob), m_size(blob != nullptr ? size : 0), m_has3D(has3DIndex) {}

// Reads one record and moves the offset past it only after the whole record has been checked, so a
// refused record leaves `out` untouched.
bool RouteRoadNameReader::next(RouteRoadNameRecord& out) {
  if (m_stopped || m_blob == nullptr) return false;
  // The offset moves only by sizes already checked against the rest, so it stays at or below
  // m_size and this unsigned subtraction can't wrap.
  const uint32_t left = m_size - m_offset;
  if (left < route_data::kRoadNameLengthBytes) {
    m_stopped = true;
    return false;
  }
  const uint32_t length = route_data::ReadUint32(m_blob + m_offset);
  const uint32_t tail = (m_has3D ? kTail3DWords : kTailWords) * kWordBytes;
  // The 512 limit is tested before the sum, so length + tail can't overflow. The right side can't
  // wrap either, because the length field was already found to fit.
  if (length == 0 || length > kNameMaxBytes || length % kNameByteMultiple != 0 ||
      length + tail > left - route_data::kRoadNameLengthBytes) {
    // The stop is final: with an unusable length there is no way to tell where the next record
    // starts.
    m_stopped = true;
    return false;
  }
  const uint8_t* at = m_blob + m_offset + route_data::kRoadNameLengthBytes;
  // The name is not copied. The record points into the blob and is good only as long as the
  // parser's data lives.
  out.name = at;
  out.nameBytes = length;
  const uint8_t* words = at + length;
  out.point2DIndex = route_data::ReadInt32(words);
  out.point2DSize = route_data::ReadInt32(words + kWordBytes);
  // The 3D index and size follow when present; they are not used.
  const uint8_t* rest = words + (m_has3D ? 4 : 2) * kWordBytes;
  // Length and class are words 2 and 3 of the tail, or words 4 and 5 when the 3D pair sits before
  // them.
  out.roadLength = route_data::ReadInt32(rest);
  out.roadClass = route_data::ReadInt32(rest + kWordBytes);
  m_offset += route_data::kRoadNameLengthBytes + length + tail;
  return true;
}

// The product is formed in double and then narrowed. With a class factor of 0.5, a length of 200
// ranks 100 on the selected route and 99.95 on another, so equal roads of the selected route come
// first.
float RouteNameRank(int32_t roadLength, int32_t roadClass, int32_t select) {
  float rank = static_cast<float>(static_cast<double>(roadLength) * NaviRouteNameGroup::GetRoadRankFactor(roadClass));
  if (select != kSelectedRoute) rank -= kRouteNameOtherRouteRankPenalty;
  return rank;
}

// --- names

MapRouteNames::MapRouteNames(const void* logOwner)
    : m_logOwner(logOwner), m_routeNameGroup(vitrel::MakeSmart<NaviRouteNameGroup>()) {}

// Only the references are dropped here. There is no view to unregister from, so removeRouteName
// has to run earlier if the group is to leave the scene.
MapRouteNames::~MapRouteNames() {
  m_glRouteNameGroup = vitrel::SmartPtr<NaviRouteNameGroup>();
  m_routeNameGroup = vitrel::SmartPtr<NaviRouteNameGroup>();
}

void MapRouteNames::parseRouteName(const CMapRouteOverLayParser* parser, int32_t select, int32_t lineWidth,
                                   bool forceAlternative, IMapView* view) {
  (void)lineWidth;
  if (parser == nullptr) return;
  const int32_t n2D = parser->GetPt2DNum();
  const int32_t n3D = parser->GetPt3DNum();
  const int32_t roads = parser->GetRoadNameNum();
  // Returning here keeps the previous group. The flag count must match the point count exactly.
  if (roads < 1 || n2D < 1 || parser->GetPt2DFlagNum() != n2D) return;
  ROUTE_LOGI("[this=%p]高亮路名：解析高亮路名, nPntNum=%d, nRoadNum=%d, nSelect=%d", m_logOwner, n2D, roads, select);

  // The records the blob holds whole, with point ranges inside the route.
  std::vector<RouteRoadNameRecord> records;
  RouteRoadNameReader reader(parser->GetRoadNames(), parser->GetRoadNamesSize(), parser->Has3DIndex());
  RouteRoadNameRecord record;
  // Skipped records don't count towards `roads`, so the walk ends at that many accepted records or
  // at the end of the readable blob.
  while (static_cast<int32_t>(records.size()) < roads && reader.next(record)) {
    if (!RouteRoadRangeValid(record.point2DIndex, record.point2DSize, n2D)) {
      ROUTE_LOGI("[this=%p]高亮路名：road %d range (%d, %d) outside %d points, skipped", m_logOwner,
                 static_cast<int32_t>(records.size()), record.point2DIndex, record.point2DSize, n2D);
      // Only the point range is bad; the record's size was fine, so the walk can go on with the
      // next one.
      continue;
    }
    records.push_back(record);
  }

  // A new group is filled instead of the old one, which the scene may still hold as the registered
  // group.
  vitrel::SmartPtr<NaviRouteNameGroup> group = vitrel::MakeSmart<NaviRouteNameGroup>();
  if (m_routeNameGroup) CopySettings(m_glRouteNameGroup ? *m_glRouteNameGroup : *m_routeNameGroup, *group);
  // The count is 0 unless all three coordinate arrays exist, so later code can index them without
  // further null checks.
  const int32_t points3D =
      parser->GetPt3DXs() != nullptr && parser->GetPt3DYs() != nullptr && parser->GetPt3DZs() != nullptr && n3D > 0
          ? n3D
          : 0;
  // This must precede the assignment below: if the buffers can't be made, the previous parsed
  // group stays in place.
  if (!group->MallocNaviRouteNameBuffer(n2D, points3D, static_cast<int32_t>(records.size()))) return;
  m_routeNameGroup = group;
  // Any nonzero select makes the group the main one, but only select 1 gets the selected style;
  // select 2 is main with the other style.
  group->main = select != 0;
  group->styleClass = kRouteNameStyleClass;
  group->styleSubId = select == kSelectedRoute ? kRouteNameStyleSelected : kRouteNameStyleOther;

  const int32_t* xs = parser->GetPt2DXs();
  const int32_t* ys = parser->GetPt2DYs();
  for (int32_t i = 0; i < n2D && xs != nullptr && ys != nullptr; ++i) {
    group->points2D[static_cast<size_t>(i)] = {xs[i], ys[i], 0};
  }
  for (int32_t i = 0; i < points3D; ++i) {
    group->points3D[static_cast<size_t>(i)] = {parser->GetPt3DXs()[i], parser->GetPt3DYs()[i], parser->GetPt3DZs()[i]};
  }

  if (forceAlternative || AlternativeRegion(*parser, n2D, points3D, view)) group->international = true;

  std::vector<uint16_t> units;
  for (size_t r = 0; r < records.size(); ++r) {
    const RouteRoadNameRecord& in = records[r];
    NaviRouteNameItem& road = group->roads[r];
    const uint32_t count = std::min<uint32_t>(in.nameBytes / kUnitBytes, kMaxLabelTextUnits);
    // The extra zero unit ends the text. The copy goes through memcpy because the name may lie at
    // an odd address; 12 bytes become 6 units plus the terminator.
    units.assign(count + 1, 0);
    memcpy(units.data(), in.name, count * kUnitBytes);
    road.name->SetPlainText(units.data());
    road.nameHash = static_cast<int32_t>(TextHash(units.data()));
    road.start2D = in.point2DIndex;
    road.count2D = in.point2DSize;
    road.start3D = 0;
    road.count3D = 0;
    road.type = in.roadClass;
    road.length = static_cast<double>(in.roadLength);
    // Numbers start at 1 and count accepted records, so skipped ones leave no gap.
    road.roadNumber = static_cast<int32_t>(r) + 1;
    road.rank = RouteNameRank(in.roadLength, in.roadClass, select);
    ROUTE_LOGI("[this=%p]%s, %d, 路长：%f, 类型：%d, Rank：%f", m_logOwner, road.NameUtf8().c_str(),
               static_cast<int32_t>(r), road.length, road.type, static_cast<double>(road.rank));
  }
  // Runs last, once points, style and roads are all filled in.
  group->PrepareNaviRouteNameGroup();
}

bool MapRouteNames::AlternativeRegion(const CMapRouteOverLayParser& parser, int32_t n2D, int32_t n3D,
                                      IMapView* view) const {
  // The route's end points are tested only when the host's switch asks for
  // it: the 2D points, else the 3D ones.
  auto* service = static_cast<orvo_app::AppInfoProvider*>(qtk::HostHooks::GetServiceHook());
  bool on = false;
  if (service == nullptr || !service->internationalMapSwitch(&on) || !on) return false;
  std::vector<std::pair<int32_t, int32_t>> tests;
  if (n2D >= 2 && parser.GetPt2DXs() != nullptr && parser.GetPt2DYs() != nullptr) {
    tests.emplace_back(parser.GetPt2DXs()[0], parser.GetPt2DYs()[0]);
    tests.emplace_back(parser.GetPt2DXs()[n2D - 1], parser.GetPt2DYs()[n2D - 1]);
  }
  // n3D is already 0 when a 3D array is missing, so these reads need no null test.
  if (tests.empty() && n3D >= 2) {
    tests.emplace_back(parser.GetPt3DXs()[0], parser.GetPt3DYs()[0]);
    tests.emplace_back(parser.GetPt3DXs()[n3D - 1], parser.GetPt3DYs()[n3D - 1]);
  }
  if (tests.empty() || view == nullptr) return false;
  vitrel::Framework* framework = view->GetMapEnv();
  vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;
  // The flag decides by itself, before the area test is looked at, so it also works when no test
  // was set.
  if (states != nullptr && states->GetInt(maco::kIntStateMapCoreFlag) != 0) return true;
  if (!m_areaTest) return false;
  for (const std::pair<int32_t, int32_t>& point : tests) {
    double lon = 0.0;
    double lat = 0.0;
    // One end inside the region is enough. A longitude of 116.5 degrees is passed on as 116500000.
    veld::PixelToLonLat(kAreaTestLevel, point.first, point.second, lon, lat);
    if (m_areaTest(static_cast<int32_t>(lon * kMicroDegrees), static_cast<int32_t>(lat * kMicroDegrees))) return true;
  }
  return false;
}

void MapRouteNames::addRouteName(IMapView* view) {
  DurationMonitor monitor(__FILE__, __LINE__, "addRouteName");
  ROUTE_LOGI("[this=%p]高亮路名：创建高亮路名, _glRouteNameGroup=%p, _routeNameGroup=%p mapView = %p", m_logOwner,
             static_cast<void*>(m_glRouteNameGroup.Get()), static_cast<void*>(m_routeNameGroup.Get()),
             static_cast<void*>(view));
  if (view == nullptr || !m_routeNameGroup) return;
  vitrel::SmartPtr<SceneApi> api = LabelScene(view);
  if (!api) return;
  if (m_glRouteNameGroup) {
    // Visibility and counts set since the last parse live in the registered group and would be
    // lost without this copy. After a repeated add both pointers are the same object and there is
    // nothing to copy.
    if (m_glRouteNameGroup.Get() != m_routeNameGroup.Get()) CopySettings(*m_glRouteNameGroup, *m_routeNameGroup);
    CallScene(*api, "RemoveNaviRouteNameGroup", m_glRouteNameGroup.Get());
    m_glRouteNameGroup = vitrel::SmartPtr<NaviRouteNameGroup>();
  }
  // The group counts as registered only if the scene answered true; otherwise a later removal has
  // nothing to do.
  if (CallScene(*api, "AddNaviRouteNameGroup", m_routeNameGroup.Get())) m_glRouteNameGroup = m_routeNameGroup;
}

void MapRouteNames::removeRouteName(IMapView* view) {
  ROUTE_LOGI("[this=%p]高亮路名：删除高亮路名, this=%p, mapView=%p _glRouteNameGroup = %p", m_logOwner, m_logOwner,
             static_cast<void*>(view), static_cast<void*>(m_glRouteNameGroup.Get()));
  if (view == nullptr || !m_glRouteNameGroup) return;
  if (vitrel::SmartPtr<SceneApi> api = LabelScene(view)) {
    CallScene(*api, "RemoveNaviRouteNameGroup", m_glRouteNameGroup.Get());
  }
  // The reference goes even when the view has no label scene or the removal answered false.
  m_glRouteNameGroup = vitrel::SmartPtr<NaviRouteNameGroup>();
}

// Changes one group only. A newer parsed group picks the value up when addRouteName replaces the
// registered one.
void MapRouteNames::setRouteNameVisible(bool visible, IMapView* view) {
  NaviRouteNameGroup* group = m_glRouteNameGroup ? m_glRouteNameGroup.Get() : m_routeNameGroup.Get();
  if (group != nullptr) group->SetVisible(visible);
  RequestRecollect(view);
}

void MapRouteNames::setShowNaviRouteNameCountMap(const std::unordered_map<int32_t, int32_t>& counts, IMapView* view) {
  NaviRouteNameGroup* group = m_glRouteNameGroup ? m_glRouteNameGroup.Get() : m_routeNameGroup.Get();
  if (group != nullptr) group->SetShowNaviRouteNameCountMap(counts);
  if (view != nullptr) RequestRecollect(view);
}

// Unlike the setters above, this one writes to the parsed group, so a registered group changes
// only if it is the same object. Style and rank stay as parsed.
void MapRouteNames::setSelectStatus(bool selected) {
  if (m_routeNameGroup) m_routeNameGroup->main = selected;
}

}  // namespace veld
