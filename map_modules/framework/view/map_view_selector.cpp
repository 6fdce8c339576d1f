/*
 * Turns a tap in window coordinates into a MapPoi record, along two separate paths. The label path
 * hit-tests the view's labels, picks the one nearest to the tap in world coordinates, fills the
 * record according to the label's kind, and then tells the state machine, the business data and
 * the view's observers about the outcome. It works through a shared candidate list and a shared
 * last record, which every search that gets past the entry checks overwrites, so searches on one
 * selector must not overlap. The smart-map path keeps nothing here: it checks the thread and hands
 * the request to the smart-map interface.
 */
#include "map_modules/framework/view/map_view_selector.h"

#include <math.h>

#include <utility>

#include "glyph/label_base/base_label_item.h"
#include "labels/manager/labels_manager.h"
#include "labels/manager/sources/zv_highlight_label_mgr.h"
#include "labels/point/point_label_item.h"
#include "labels/scene/label_scene.h"
#include "map_base/core/camera/map_core_camera.h"
#include "map_base/core/keys/base36.h"
#include "map_modules/business/facets/map_business_data_operator_impl.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/business/map_business_data_types.h"
#include "map_modules/camera/zv_camera_control_set.h"
#include "map_modules/camera/zv_map_camera_control.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "map_modules/framework/view/map_view_observer_mgr.h"
#include "map_modules/framework/view/map_view_parts.h"
#include "map_modules/framework/view/smart/map_view_smart_controller.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "qtk/geo_converter.h"
#include "qtk/strings.h"
#include "render/base/state_machine.h"
#include "render/base/value.h"

namespace veld {

namespace {

constexpr const char* kSelectorTag = "gesture";

// Label kinds of the label side.
constexpr int32_t kSelectorLabelKindPoint = 0;
constexpr int32_t kSelectorLabelKindLine = 1;
// Label type codes and the POI types they give.
constexpr uint32_t kSelectorTypeBusinessA = 0x400000;
constexpr uint32_t kSelectorTypeBusinessB = 0x10200;
constexpr uint32_t kSelectorTypeBusinessC = 0x200002;
constexpr uint32_t kSelectorTypeSubwayA = 0x10400;
constexpr uint32_t kSelectorTypeSubwayB = 0x200001;
constexpr uint32_t kSelectorTypeAttached = 0x11000;
constexpr uint32_t kSelectorTypeNatural = 0x10040;
constexpr uint32_t kSelectorTypeNatureLine = 0x20010;
// Level of world coordinates.
constexpr int32_t kSelectorWorldLevel = 20;
// Pitch above which the window position takes the anchor's height.
constexpr double kSelectorFlatPitch = 1e-6;
// The highlighters' select argument.
constexpr int32_t kSelectorHighlightSelect = 1;
// POI click filter kinds, the style word bits they need and the click
// kinds they give.
constexpr int32_t kSelectorClickFilterPoi = 0;
constexpr int32_t kSelectorClickFilterNavi = 1;
constexpr uint16_t kSelectorStyleBitPoiClick = 1u << 3;
// Bits 3 and 4 are independent: a style word of 0x18 carries both, 0x10 just the second.
constexpr uint16_t kSelectorStyleBitSelect = 1u << 4;
constexpr int32_t kSelectorClickKindPoi = 2;
constexpr int32_t kSelectorClickKindSelect = 6;

// A null view or a view without a framework gives null, so callers can pass the view on untested.
CZvMapUserParameter* SelectorUserParameters(IMapViewOwner* view) {
  CZvOrvoFramework* framework = view != nullptr ? view->getFramework() : nullptr;
  return framework != nullptr ? framework->GetUserParameter() : nullptr;
}

// Follows view, framework, user parameters and camera control set; a missing link gives null. One
// null test of the result therefore covers the whole chain, which is how the methods below notice
// a view that is not fully set up.
CZvMapCameraControl* SelectorCamera(IMapViewOwner* view) {
  CZvMapUserParameter* user = SelectorUserParameters(view);
  CZvCameraControlSet* set = user != nullptr ? user->getCameraControlSet() : nullptr;
  return set != nullptr ? set->mapCamera() : nullptr;
}

// Cuts towards zero, so 120.9 gives 120 and -3.7 gives -3. A value that does not fit gives 0
// rather than the nearest limit.
int32_t SelectorTruncate(double v) {
  // The test is negated so that NaN, which fails both comparisons, also ends up at 0. The bounds
  // are exclusive and one beyond the lowest int32 value, because -2147483648.5 still truncates to
  // a number that fits; without the test the cast would be undefined for the rest.
  if (!(v > -2147483649.0 && v < 2147483648.0)) return 0;
  return static_cast<int32_t>(v);
}

std::string SelectorPoiId(uint64_t id) {
  // Zero stands for no id and is reported as empty text, not as an encoded zero.
  if (id == 0) return std::string();
  char text[maco::kBase36BufferSize];
  maco::EncodeBase36(id, text);
  return text;
}

// The label's 64-bit id: its POI id, or for a label whose data carries
// none its label key.
uint64_t SelectorLabelId(BaseLabelItem* label) {
  const uint64_t id = label->GetPoiId();
  return id != 0 ? id : label->GetLabelKey();
}

// The label's name as 16-bit units (the whole text, before any cut).
std::u16string SelectorName(const std::string& utf8) {
  if (utf8.empty()) return std::u16string();
  // The first call has no buffer and asks for the size alone. A size of one or less is treated as
  // no text.
  const int needed = qtk::Utf8ToUtf16(utf8.c_str(), nullptr, 0, u'\uFFFD');
  if (needed <= 1) return std::u16string();
  std::u16string out(static_cast<size_t>(needed), u'\0');
  const int written = qtk::Utf8ToUtf16(utf8.c_str(), &out[0], needed, u'\uFFFD');
  // The length follows what the second call reports, so a conversion that returns zero or less
  // gives an empty name instead of a string of null units.
  out.resize(written > 0 ? static_cast<size_t>(written) : 0);
  return out;
}

// The label's POI name; a point label without one is known by the name on
// its card.
std::string SelectorLabelName(BaseLabelItem* label) {
  std::string name = label->GetPoiName();
  if (name.empty()) {
    // Labels of other classes fail the cast and keep the empty name, which the caller then logs.
    if (auto* point = dynamic_cast<PointLabelItem*>(label)) point->names().GetCardName(&name);
  }
  return name;
}

// When the label has no name at all, the record's name is left as it was and the rest of the
// record can still be filled. The flag for line labels changes nothing but the wording of the log.
void SelectorFillName(const void* self, BaseLabelItem* label, MapPoi* poi, bool lineLabel) {
  const std::string name = SelectorLabelName(label);
  if (name.empty()) {
    if (lineLabel) {
      VELD_LOGI(kSelectorTag, "[this=%p]LabelName is nullptr label=%p, labelName=%p", self, static_cast<void*>(label),
                static_cast<const void*>(name.c_str()));
    } else {
      VELD_LOGI(kSelectorTag, "[this=%p]LabelName is nullptr %p,%p", self, static_cast<void*>(label),
                static_cast<const void*>(name.c_str()));
    }
    return;
  }
  const std::u16string units = SelectorName(name);
  // A true result is logged as a name over the length limit; it does not stop the selection.
  if (poi->setName(units)) {
    VELD_LOGI(kSelectorTag, "[this=%p]LabelName Len > JQ_MAX_PARAMSTRVALUELEN %d,", self,
              static_cast<int>(units.size()));
  }
}

}  // namespace

// The view may be null: the queries then return null or false.
MapViewSelector::MapViewSelector(IMapViewOwner* view) : m_view(view) {}

MapViewSelector::~MapViewSelector() { VELD_LOGI("lifecycle", "[this=%p]~MapViewSelector", static_cast<void*>(this)); }

// The result points into the view's gesture object, so it must not be kept beyond that object's
// life. It is null when the view or its gesture is missing.
MapGisSelection* MapViewSelector::gis() const {
  CMapGesture* gesture = m_view != nullptr ? m_view->getMapGesture() : nullptr;
  return gesture != nullptr ? &gesture->gisSelection() : nullptr;
}

// The outputs must not be null. They are written on success alone, so the caller's starting values
// survive a failed projection.
bool MapViewSelector::screenToWorld(float x, float y, double* wx, double* wy) const {
  CZvMapCameraControl* camera = SelectorCamera(m_view);
  vitrel::Vector3d world;
  if (camera == nullptr || !camera->screenToWorld(x, y, world)) return false;
  *wx = world.x;
  *wy = world.y;
  return true;
}

// The second pass runs when the first returns no record, and it resets the count, so the caller
// sees the count of the last pass. A tap on empty map thus leaves two business records behind, one
// for each pass, both with found at 0.
std::unique_ptr<MapPoi> MapViewSelector::selectMapPois(int32_t winx, int32_t winy, int32_t radius, int32_t* count) {
  std::unique_ptr<MapPoi> poi = selectMapPoisInner(winx, winy, radius, count, false);
  if (!poi) poi = selectMapPoisInner(winx, winy, radius, count, true);
  return poi;
}

// The list is emptied before the checks, so a false result comes with an empty list and never with
// labels of an earlier tap. True means that the hit test ran, not that it hit something.
bool MapViewSelector::findLabelsByRect(int32_t winx, int32_t winy, int32_t radius, bool second,
                                       std::vector<BaseLabelItemRef>* out) {
  out->clear();
  if (m_view == nullptr || !m_view->isAlive()) return false;
  LabelsManager* labels = FindViewLabelsManager(m_view->GetMapEnv());
  if (labels == nullptr) return false;
  VELD_LOGI(kSelectorTag, "[this=%p]selectMapPoisInner nWinx %d, nWiny %d, nRadius %d", static_cast<void*>(this), winx,
            winy, radius);
  labels->HitTest(static_cast<float>(winx), static_cast<float>(winy), static_cast<float>(radius), second ? 1 : 0, out);
  return true;
}

std::unique_ptr<MapPoi> MapViewSelector::selectMapPoisInner(int32_t winx, int32_t winy, int32_t radius, int32_t* count,
                                                            bool second) {
  int32_t ignored = 0;
  // A caller that wants no count gets a local one, so the code below can write it without testing.
  if (count == nullptr) count = &ignored;
  *count = 0;
  CZvMapCameraControl* camera = SelectorCamera(m_view);
  if (m_view == nullptr || !m_view->isAlive() || camera == nullptr) return nullptr;
  vitrel::StateMachine* states = m_view->getStateMachine();
  const bool globe = states != nullptr && states->GetBool(kSelectorBoolGlobe);
  // On the globe, picking needs a second state flag. Without it the search ends here with a count
  // of 0, before a record is written or an observer told.
  if (globe && !states->GetBool(kSelectorBoolGlobePicking)) return nullptr;

  // The result can be ignored: on failure the list is empty, the loop below does nothing and the
  // tap is recorded as not found.
  findLabelsByRect(winx, winy, radius, second, &m_candidates);
  double tapX = 0.0, tapY = 0.0;
  // A tap that does not project to the map, such as one above the horizon, can still select a
  // label, as the loop then works without distances.
  const bool onMap = screenToWorld(static_cast<float>(winx), static_cast<float>(winy), &tapX, &tapY);

  // The nearest candidate; the first on ties, and the first when none is
  // nearer than the start distance.
  size_t best = 0;
  // Needed because index 0 alone cannot tell a chosen first candidate from none usable.
  bool any = false;
  double bestDistance = kSelectorStartDistance;
  double refX = 0.0, refY = 0.0, refZ = 0.0;
  // The camera target, placed on the sphere at height 0, is the reference that tells the near side
  // of the globe from the far side.
  if (globe) {
    const vitrel::Vector3d target = camera->getTarget();
    double lon = 0.0, lat = 0.0;
    PixelToLonLat(kSelectorWorldLevel, target.x, target.y, lon, lat);
    LonLatToSphere(lon, lat, 0.0, kSelectorGlobeRadius, refX, refY, refZ);
  }
  for (size_t i = 0; i < m_candidates.size(); ++i) {
    BaseLabelItem* label = m_candidates[i].Get();
    if (label == nullptr) continue;
    if (globe) {
      double lon = 0.0, lat = 0.0, sx = 0.0, sy = 0.0, sz = 0.0;
      PixelToLonLat(kSelectorWorldLevel, label->world_x, label->world_y, lon, lat);
      LonLatToSphere(lon, lat, label->anchor_height, kSelectorGlobeRadius, sx, sy, sz);
      // The test is made per axis. With radius R and the target at (R, 0, 0), a label at (-R, 0,
      // 0) differs by 2R and is skipped, while one at (0, R, 0) differs by exactly R on two axes
      // and stays.
      if (fabs(sx - refX) > kSelectorGlobeRadius || fabs(sy - refY) > kSelectorGlobeRadius ||
          fabs(sz - refZ) > kSelectorGlobeRadius) {
        continue;  // on the far side of the globe
      }
    }
    // The first usable candidate is taken whatever its distance. It remains the choice when the
    // tap has no world point or when no label lies within the start distance.
    if (!any) best = i;
    any = true;
    if (!onMap) continue;
    const double dx = label->world_x - tapX;
    const double dy = label->world_y - tapY;
    const double distance = sqrt(dx * dx + dy * dy);
    // Strictly less, so hit-test order decides ties: distances of 9, 4 and 4, all within the start
    // distance, select the second label, and the third does not replace it.
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
  }
  // Labels were hit but none is usable on this side of the globe: the count stays 0 and this pass
  // writes no record.
  if (globe && !m_candidates.empty() && !any) return nullptr;

  *count = static_cast<int32_t>(m_candidates.size());
  std::unique_ptr<MapPoi> poi;
  std::vector<int64_t> subPois;
  if (any) {
    BaseLabelItem* label = m_candidates[best].Get();
    poi = std::make_unique<MapPoi>();
    // The label is the tap's map-POI selection record on the label side.
    CZvOrvoFramework* owner = m_view->getFramework();
    if (CZvLabelControler* labels = owner != nullptr ? owner->GetViewControlers()->GetLabelControler() : nullptr) {
      labels->GetSelectionRecords().add(kLabelSelectionMapPoi, label);
    }
    CZvHighLightLabelMgr* highlighter = FindViewHighLightLabelMgr(m_view->GetMapEnv());
    // A label of neither kind leaves the MapPoi at its defaults, yet it is returned and counted as
    // one hit.
    if (label->kind == kSelectorLabelKindLine) {
      doNatureGISOperator(label, poi.get());
      if (highlighter != nullptr) highlighter->SelectRouteName(kSelectorHighlightSelect);
    } else if (label->kind == kSelectorLabelKindPoint) {
      // The label's child POIs: highlighted by the view when its user
      // parameters allow it (bool 12 marks the highlight).
      CZvMapUserParameter* parameters = SelectorUserParameters(m_view);
      if (!label->child_poi_ids.empty() && parameters != nullptr &&
          parameters->GetServiceLinks().IsChildHighlightAllowed()) {
        // Copied when highlighting is allowed and not otherwise, so a label whose children may not
        // be highlighted is reported below with zero sub-POIs and an empty id list.
        subPois = label->child_poi_ids;
        parameters->GetServiceLinks().SetHighlightedChildPois(subPois);
        if (states != nullptr) states->SetBool(kSelectorBoolChildHighlight, true);
      }
      doMapPoiOperator(label, poi.get(), globe, true);
      // The click kind is set by doMapPoiOperator, so this test has to come after that call.
      if (poi->clickKind == kSelectorClickKindSelect && highlighter != nullptr) {
        highlighter->SelectPointLabel(kSelectorHighlightSelect, label);
      }
    }
    *count = 1;
    VELD_LOGI(kSelectorTag,
              "[this=%p]mappoi.mapx %d, mapy %d, mapz %d, winx %d, winy %d, poiType %d, subType %d, poiId:%s, "
              "key:%d %d",
              static_cast<void*>(this), poi->mapx, poi->mapy, poi->mapz, poi->winx, poi->winy, poi->poiType,
              poi->subType, poi->poiId.c_str(), poi->mainKey, poi->subKey);
  }

  // Describes this pass even when nothing was found. A first-pass hit on a label with three
  // highlighted children gives subPois 3, the first-pass kind and found 1.
  m_lastRecord.subPois = static_cast<int32_t>(subPois.size());
  m_lastRecord.kind = second ? kSelectorKindSecondPass : kSelectorKindFirstPass;
  m_lastRecord.found = poi ? 1 : 0;
  if (vitrel::SmartPtr<CMapBusinessDataOperatorImpl> business = GetMapBusinessDataOperator(m_view)) {
    MapParameter record;
    record.value1 = m_lastRecord.subPois;
    record.value2 = m_lastRecord.kind;
    record.value3 = m_lastRecord.found;
    business->set(kSelectorBusinessData, &record, nullptr, nullptr);
  }
  // Observers are told whenever the hit test returned something, also with an empty id list, which
  // lets them drop an earlier sub-POI selection.
  if (!m_candidates.empty()) {
    if (MapViewObserverMgr* observers = m_view->parts().observerMgr.get()) {
      MapSubPoiSelection selection;
      selection.kind = kSelectorSubPoiRecordKind;
      selection.ids = subPois;
      const int32_t id = m_view->getEngineId();
      // The selection is a local captured by reference, so the callback must not run after this
      // block has ended. The engine id is captured by value.
      observers->notifyObservers(
          [id, &selection](IMapViewObserver* observer) { observer->onSubPoisSelected(id, selection); });
    }
  }
  // The raw label pointers used above come from the refs in this list, so it is emptied only after
  // their last use.
  m_candidates.clear();
  return poi;
}

// Fills the record of a point label in stages: identity and name, click data, keys and map
// position, then the window position and what follows from it. With record false the state machine
// is left untouched. A null label or record, or a view without a camera, changes nothing.
void MapViewSelector::doMapPoiOperator(BaseLabelItem* label, MapPoi* poi, bool globe, bool record) {
  CZvMapCameraControl* camera = SelectorCamera(m_view);
  if (label == nullptr || poi == nullptr || camera == nullptr) return;
  poi->poiId = SelectorPoiId(SelectorLabelId(label));
  SelectorFillName(this, label, poi, false);
  vitrel::StateMachine* states = m_view->getStateMachine();
  if (record && states != nullptr) {
    double lon = 0.0, lat = 0.0;
    PixelToLonLat(kSelectorWorldLevel, label->world_x, label->world_y, lon, lat);
    // The state machine receives longitude, latitude and height, not the world coordinates that
    // the record carries in mapx and mapy.
    const double anchor[3] = {lon, lat, static_cast<double>(label->anchor_height)};
    vitrel::Value value;
    value.SetBytes(anchor, sizeof anchor, vitrel::kValueVec3d);
    states->SetValue(kSelectorValueAnchor, value);
    vitrel::Value source;
    source.SetString(kSelectorSourceText);
    states->SetValue(kSelectorValueSource, source);
    vitrel::Value id;
    id.SetString(poi->poiId);
    states->SetValue(kSelectorValuePoiId, id);
  }
  // The click id and kind: a POI click of filter kind 0 in this mode with
  // bit 3 of the label's style word; of filter kind 1 with an id and bit 4.
  if (CZvMapUserParameter* parameters = SelectorUserParameters(m_view)) {
    const uint16_t word = label->click_style_word;
    if (parameters->IsPoiClickFiltered(kSelectorClickFilterPoi, false) && (word & kSelectorStyleBitPoiClick) != 0) {
      poi->clickId = poi->poiId;
      poi->clickKind = kSelectorClickKindPoi;
      poi->styleWord = word;
    }
    // Tested second, so it wins when both cases apply: with both filters on, a label with an id
    // and the word 0x18 ends with click kind 6, while styleWord keeps the value set above. With
    // 0x10 alone the kind is 6 too, but styleWord is not set.
    if (parameters->IsPoiClickFiltered(kSelectorClickFilterNavi, false) && SelectorLabelId(label) != 0 &&
        (word & kSelectorStyleBitSelect) != 0) {
      poi->clickId = poi->poiId;
      poi->clickKind = kSelectorClickKindSelect;
    }
  }
  LabelKeyRecord keys;
  label->GetKeys(&keys);
  poi->mainKey = keys.mainKey;
  poi->subKey = keys.subKey;
  poi->labelCode = label->GetAttributeType();
  poi->labelFlag = label->flag;
  poi->recordConstant = kMapPoiRecordConstant;
  poi->featureCode = label->GetFeatureCode();
  poi->mapx = SelectorTruncate(label->world_x);
  poi->mapy = SelectorTruncate(label->world_y);
  poi->mapz = SelectorTruncate(label->anchor_height);
  // Clearing the top bit keeps the signed value from going negative: 0x80000005 becomes 5.
  poi->renderPriority = static_cast<int32_t>(label->priority & 0x7fffffff);

  // The window position of the anchor (with its height on a pitched map).
  vitrel::Framework* framework = m_view->GetMapEnv();
  maco::MapCoreCamera* render = camera->getRenderCamera();
  // Without a render camera the map counts as flat.
  const double pitch = render != nullptr ? render->GetOrbitPitchDegrees() : 0.0;
  // On a flat map a label of height 30 is projected at ground level; at a pitch of 45 degrees, or
  // on the globe, it is projected at 30. The record's mapz holds the height in both cases.
  const double height = (globe || pitch > kSelectorFlatPitch) ? label->anchor_height : 0.0;
  const vitrel::Vector3d anchor(label->world_x, label->world_y, height);
  vitrel::Vector3f screen;
  // A failed projection ends the filling here. The id, name, click data, keys and map position are
  // already set, while the window position, POI type, record texts and icon bounds keep the values
  // they came with.
  if (!camera->worldToScreen(anchor, screen)) {
    VELD_LOGI(kSelectorTag, "[this=%p]err! %s local=(%f,%f,%f) screen=(%f,%f,%f)", static_cast<void*>(this),
              "worldToScreen", anchor.x, anchor.y, anchor.z, static_cast<double>(screen.x),
              static_cast<double>(screen.y), static_cast<double>(screen.z));
    return;
  }
  poi->winx = SelectorTruncate(screen.x);
  poi->winy = SelectorTruncate(screen.y);

  LabelRecordInfo info;
  const bool hasRecord = label->GetRecordInfo(&info);
  // Types that are not listed keep the record's POI type, but still get the record texts and icon
  // bounds below.
  switch (label->label_type) {
    case kSelectorTypeBusinessA:
    case kSelectorTypeBusinessB:
    case kSelectorTypeBusinessC:
      poi->poiType = kMapPoiTypeBusiness;
      poi->subType = hasRecord ? info.subtype : 0;
      break;
    case kSelectorTypeSubwayA:
    case kSelectorTypeSubwayB:
      poi->poiType = kMapPoiTypeSubway;
      poi->subType = hasRecord ? info.subtype : 0;
      poi->styleFlag = label->StyleRecord().HasStyleRecord() ? 1 : 0;
      break;
    case kSelectorTypeAttached:
      // This case leaves poiType alone and adds a style flag and, if the label's record has an
      // extension, its text.
      poi->styleFlag = label->StyleRecord().HasStyleRecord() ? 1 : 0;
      if (hasRecord && info.hasExtension) poi->attachedText = info.extension;
      break;
    case kSelectorTypeNatural:
      poi->poiType = kMapPoiTypeNatural;
      break;
    case kSelectorTypeNatureLine:
      poi->poiType = kMapPoiTypeNatureLine;
      poi->subType = label->line_flag;
      break;
    default:
      break;
  }
  if (hasRecord) {
    poi->secondText = info.secondId;
    poi->dataText = info.firstId;
  }

  // The icon bounds: the label's first hit rectangle on the screen.
  std::vector<LabelHitRect> rects;
  label->GetHitRectangles(framework, &rects);
  // Further rectangles are ignored, and a label without one leaves the icon bounds unchanged.
  if (!rects.empty()) {
    poi->iconXMin = SelectorTruncate(rects.front().left);
    poi->iconXMax = SelectorTruncate(rects.front().right);
    poi->iconYMin = SelectorTruncate(rects.front().top);
    poi->iconYMax = SelectorTruncate(rects.front().bottom);
  }
}

// The counterpart for line labels. It needs no camera and so gives no window position or icon
// bounds, and it writes nothing to the state machine.
void MapViewSelector::doNatureGISOperator(BaseLabelItem* label, MapPoi* poi) {
  if (label == nullptr || poi == nullptr || m_view == nullptr ||
      FindViewLabelsManager(m_view->GetMapEnv()) == nullptr) {
    return;
  }
  poi->poiId = SelectorPoiId(SelectorLabelId(label));
  poi->clickId = poi->poiId;
  // Set without asking the click filters or the label's style word, unlike for point labels.
  poi->clickKind = 1;
  LabelKeyRecord keys;
  label->GetKeys(&keys);
  poi->mainKey = keys.mainKey;
  poi->subKey = keys.subKey;
  SelectorFillName(this, label, poi, true);
  poi->mapx = SelectorTruncate(label->world_x);
  poi->mapy = SelectorTruncate(label->world_y);
  poi->mapz = SelectorTruncate(label->anchor_height);
  // Line labels of another type keep the record's default POI type and subtype.
  if (label->label_type == kSelectorTypeNatureLine) {
    poi->poiType = kMapPoiTypeNatureLine;
    poi->subType = label->line_flag;
  }
  LabelRecordInfo info;
  if (label->GetRecordInfo(&info)) poi->secondText = info.secondId;
}

// The smart flag and the count are reset before the checks, so an early return leaves no old
// values in them; the name is not touched then. Calls from outside the view's logic thread return
// null.
std::unique_ptr<MapPoi> MapViewSelector::selectSmartMapPois(int32_t winx, int32_t winy, int32_t radius,
                                                            std::string& name, bool& isSmart, int32_t* count) {
  isSmart = false;
  if (count != nullptr) *count = 0;
  if (m_view == nullptr || !m_view->isOnLogicThread()) return nullptr;
  // The view's smart-map interface asks its scenes.
  MapViewSmartController* smart = m_view->getSmartMap();
  smartmap::CZvSmartInterfaceImpl* smartInterface = smart != nullptr ? smart->smartInterface() : nullptr;
  std::unique_ptr<MapPoi> poi;
  if (smartInterface == nullptr) return nullptr;
  // The interface fills the name, flag, count and record itself. The count is passed on as given,
  // so it may be null here.
  smartInterface->onTouchToSelectRenderObjs(winx, winy, radius, name, isSmart, count, poi);
  return poi;
}

bool MapViewSelector::selectSmartMapPoi(MapPoi* poi, const std::string& info) {
  // Both ends of the smart range are included. A record of another type, such as one from the
  // label path with a subway type outside that range, is refused before the view is consulted.
  if (poi == nullptr || poi->poiType < kMapPoiTypeSmartFirst || poi->poiType > kMapPoiTypeSmartLast) return false;
  if (m_view == nullptr || !m_view->isOnLogicThread()) return false;
  // The view's smart-map interface hands the POI to its message proxy.
  MapViewSmartController* smart = m_view->getSmartMap();
  smartmap::CZvSmartInterfaceImpl* smartInterface = smart != nullptr ? smart->smartInterface() : nullptr;
  // False covers both a view without a smart-map interface and a POI that the interface did not
  // handle.
  return smartInterface != nullptr && smartInterface->handleSelectedPoi(poi, info);
}

}  // namespace veld
