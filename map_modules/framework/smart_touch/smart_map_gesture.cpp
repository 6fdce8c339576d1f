/*
 * Turns a touch at a screen position into a filled POI record and, for package scenes, into a
 * clone object. A touch first collects candidates from the scenes, the component pick and the
 * label pick; one is chosen, and fillMapPoi writes it out with two JSON texts built by
 * getExtendInfo and getMapEventInfo. The parameters of an item's last tap steer both texts: the
 * clicked section decides which events apply and whether the tap closes something.
 * PickPackageClone uses the same filling step, then looks up or creates the clone in the scene's
 * registry.
 */
#include "map_modules/framework/smart_touch/smart_map_gesture.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <unordered_set>

#include "map_modules/business/smartmap/smart_map_text.h"
#include "map_modules/framework/smart_touch/smart_clone_registry.h"
#include "qtk/dyobj.h"
#include "qtk/geo_converter.h"
#include "qtk/strings.h"
#include "smartmap/scene/smart_config_scene.h"
#include "smartmap/scene/smart_kml_scene_select.h"
#include "smartmap/smart_log.h"
#include "smartmap/smart_resource_manager.h"

namespace smartmap {

namespace {

using qtk::dyobj::Dyobj;

qtk::dyobj::details::DyobjAllocator* Allocator() { return qtk::dyobj::details::SimpleAllocator::Instance(); }

const veld::PointData* AsPoint(const veld::MapData* item) {
  // The type tag is tested before the static_cast, so other item kinds give null and the tables
  // built from them stay empty.
  return item != nullptr && item->GetType() == veld::kMapDataPoint ? static_cast<const veld::PointData*>(item)
                                                                   : nullptr;
}

// The three tables of an item, in name order (only points carry them): the
// map events (its "smart_" events and the parameters of its last tap), the
// events and the properties.
using Table = std::map<std::string, std::string>;

Table MapEventTable(const veld::MapData* item) {
  Table out;
  if (const veld::PointData* point = AsPoint(item)) {
    out.insert(point->smartEvents.begin(), point->smartEvents.end());
    // Assignment lets a tap parameter replace a smart event of the same name, where another insert
    // would keep the older value.
    for (const auto& entry : point->clickParams) out[entry.first] = entry.second;
  }
  return out;
}

Table EventTable(const veld::MapData* item) {
  Table out;
  if (const veld::PointData* point = AsPoint(item)) out.insert(point->events.begin(), point->events.end());
  return out;
}

Table PropertyTable(const veld::MapData* item) {
  Table out;
  if (const veld::PointData* point = AsPoint(item)) out.insert(point->properties.begin(), point->properties.end());
  return out;
}

std::string Lookup(const Table& table, const std::string& name) {
  // A missing name and an empty value look the same to the caller.
  auto it = table.find(name);
  return it != table.end() ? it->second : std::string();
}

Dyobj NamedPair(const char* first, const std::string& name, const char* second, const std::string& value) {
  Dyobj pair(Allocator());
  pair.SetKind(qtk::dyobj::kDyobjObject);
  pair.SetMember(first, name);
  pair.SetMember(second, value);
  return pair;
}

std::string ToJson(const Dyobj& value) {
  std::string out;
  // Text from a failed conversion is discarded, so callers get a complete JSON text or an empty
  // one.
  if (!value.ToJson(out, false)) out.clear();
  return out;
}

std::string MemberText(const Dyobj& object, const char* name) {
  std::string out;
  Dyobj member = object.GetMember(name);
  // A member of another kind, such as a number, reads as empty text and so cannot match a section
  // id.
  if (member.Kind() == qtk::dyobj::kDyobjString) member.GetString(out);
  return out;
}

bool SplitHas(const std::string& list, const std::string& id) {
  std::vector<std::string> parts;
  veld::splitNonEmpty(parts, list, ",");
  // Whole pieces are compared: "12,3" holds "12" and "3" but not "2". Spaces around a comma are
  // not trimmed here.
  return std::find(parts.begin(), parts.end(), id) != parts.end();
}

bool AllDigits(const std::string& text) {
  // The cast is needed because isdigit is undefined for negative char values, which UTF-8 bytes
  // can be. Empty text does not count as digits.
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// A "cardjump" value: the scheme of the element whose section list holds
// the clicked section. Answers the new name ("jump" or empty) and value;
// the "parameter" members of an object value are appended to `events`.
std::string CardJump(const veld::MapData* item, const std::string& clickDiv, std::string& value, Dyobj& events) {
  Dyobj parsed(Allocator());
  // An empty name makes getExtendInfo leave the event out, so a value that does not parse produces
  // no event.
  if (value.empty() || !parsed.ParseJson(value.c_str())) return std::string();
  if (parsed.Kind() == qtk::dyobj::kDyobjArray) {
    for (int32_t i = 0; i < parsed.Size(); ++i) {
      Dyobj element = parsed.At(static_cast<uint32_t>(i));
      if (element.Kind() != qtk::dyobj::kDyobjObject) continue;
      // The first element whose list holds the section wins, and later matches are ignored. This
      // array form reads neither "parameter_state" nor "parameter".
      if (SplitHas(MemberText(element, "divId"), clickDiv)) {
        value = MemberText(element, "scheme");
        return "jump";
      }
    }
    return std::string();
  }
  if (parsed.Kind() != qtk::dyobj::kDyobjObject) return std::string();
  std::string name;
  bool stateMatches = true;
  if (parsed.HasMember("parameter_state")) {
    int32_t state = 0;
    parsed.GetMember("parameter_state").Get(state);
    // A negative state fits an item in whatever state it is; otherwise it must equal the item's
    // own. State 2 on an item in state 1 yields no jump.
    stateMatches = state < 0 || state == item->styleState;
  }
  if (stateMatches && SplitHas(MemberText(parsed, "divId"), clickDiv)) {
    name = "jump";
    const std::string scheme = MemberText(parsed, "scheme");
    if (parsed.HasMember("parameter")) {
      Dyobj list(Allocator());
      const std::string text = MemberText(parsed, "parameter");
      // "parameter" is a string that itself contains JSON, hence the second parse. If it is not an
      // array, the jump still goes out, only without extra entries.
      if (!text.empty() && list.ParseJson(text.c_str()) && list.Kind() == qtk::dyobj::kDyobjArray) {
        for (int32_t i = 0; i < list.Size(); ++i) {
          Dyobj element = list.At(static_cast<uint32_t>(i));
          if (element.Kind() != qtk::dyobj::kDyobjObject) continue;
          for (auto it = element.MemberBegin(); it != element.MemberEnd(); ++it) {
            const char* key = it.Name();
            std::string member;
            if (key == nullptr || !it.Value().ToText(member)) continue;
            // These entries go into the list before the jump itself, which the caller appends
            // after this function returns.
            events.Append(NamedPair("name", key, "parameter", member));
          }
        }
      }
    }
    value = scheme;
  }
  return name;
}

}  // namespace

void CZvSmartMapGestureImpl::resetMapPoi(veld::MapPoi* poi) {
  if (poi == nullptr) return;
  *poi = veld::MapPoi();
  poi->styleFlag = kSmartPoiFlagDefault;
  poi->recordConstant = kSmartPointDefaultPriority;
  poi->styleState = kSmartPoiStateDefault;
  // Marks the record as having no clicked item until fillMapPoi stores a real id.
  poi->clickedItemId = INT32_MAX;
}

int32_t CZvSmartMapGestureImpl::subTypeOf(const veld::MapData* item) {
  // The codes also steer getExtendInfo: "cardjump" needs 4 and "lottiejump" needs 5. Changing a
  // number here means changing the comparisons there.
  if (item == nullptr) return 0;
  switch (item->GetType()) {
    case veld::kMapDataPoint:
      return 4;
    case veld::kMapDataLine:
      return 9;
    case veld::kMapDataArea:
      return 7;
    case veld::kMapDataSkeleton:
      return 6;
    case veld::kMapDataModel:
      return 8;
    case veld::kMapDataLottie:
      return 5;
    default:
      return 0;
  }
}

const ClickData* CZvSmartMapGestureImpl::chooseCandidate(std::vector<ClickData>& candidates) {
  if (candidates.empty()) return nullptr;
  // The last candidate after sorting wins. The sort is stable, so among equals the one added last
  // is taken: a label beats a component, and a component beats a scene pick. The returned pointer
  // refers into the vector and holds only while that is left unchanged.
  if (candidates.size() > 1) std::stable_sort(candidates.begin(), candidates.end(), ClickDataBefore);
  return &candidates.back();
}

std::unique_ptr<veld::MapPoi> CZvSmartMapGestureImpl::onTouchToSelectRenderObjs(SmartTouchHost* host,
                                                                                const std::vector<int32_t>& guids,
                                                                                int32_t x, int32_t y, int32_t radius,
                                                                                std::string& mapEvents, bool& isClosed,
                                                                                int32_t* result) {
  // Set before the early return so that the caller never reads a stale value. mapEvents and
  // result, by contrast, are written only when an item is chosen.
  isClosed = false;
  if (host == nullptr || guids.empty()) return nullptr;
  std::vector<ClickData> candidates;
  std::unordered_set<uint32_t> ids;
  CZvSmartMapController* controller = host->controller();
  auto visibleScene = [controller](int32_t guid) {
    SmartSceneNode* node = controller != nullptr ? controller->findSceneByGuid(guid) : nullptr;
    // An unknown guid, a hidden scene and a missing controller all come out as null, so the loops
    // below need a single test.
    return node != nullptr && node->visible() ? node : nullptr;
  };
  // The scenes asked for their own picks, in guid order: visible, and not
  // a package that keeps its scene out of the touch selection.
  std::vector<SmartSceneNode*> asked;
  for (int32_t guid : guids) {
    SmartSceneNode* node = visibleScene(guid);
    if (node == nullptr) continue;
    if (SceneTakesTouches(node->scene())) {
      asked.push_back(node);
      continue;
    }
    SMART_LOGI("[this=%p] scene guid %d not asked: its hook %d object keeps it out of taps \n",
               static_cast<void*>(this), guid, kSceneHookPackageObject);
  }
  // A scene that answers the touch itself ends the selection with its item.
  for (SmartSceneNode* node : asked) {
    veld::MapDataPtr hooked = node->taps().pickHook(kTouchPickModeTap, x, y, radius);
    if (!hooked) continue;
    ClickData click;
    click.sceneKey = node->config().sceneKey;
    click.item = hooked;
    click.featureCode = hooked->featureCode;
    candidates.push_back(std::move(click));
    // The first hook with an item leaves exactly one candidate, which also skips the whole block
    // of ordinary picks below.
    break;
  }
  if (candidates.empty()) {
    for (SmartSceneNode* node : asked) {
      ClickData click;
      if (!node->taps().touchPick(kTouchPickModeTap, x, y, radius, click) || !click.item) continue;
      // The insert result is not tested here, so picks from two scenes both stay even with equal
      // ids. The set serves to stop the component and label picks from repeating them.
      ids.insert(click.item->getObjectId());
      candidates.push_back(std::move(click));
    }
    veld::MapDataPtr component = host->componentPick(kTouchPickModeTap, static_cast<float>(x), static_cast<float>(y));
    // insert().second is false when a scene already supplied this object, and then that scene's
    // fuller click is the one kept.
    if (component && ids.insert(component->getObjectId()).second) {
      // A component of a scene answers as that scene's own click (its
      // scene, layer and open-layer flag): the view's pick may meet first
      // another of two equal components in one place (the same placemark
      // of two tiles) than the scene's pick did.
      ClickData click;
      bool described = false;
      // This walks all the guids, not just the scenes in `asked`, so a component can still be
      // described by a visible scene that was kept out of the picks above.
      for (int32_t guid : guids) {
        SmartSceneNode* node = visibleScene(guid);
        if (node != nullptr && node->taps().describePick(component, click)) {
          described = true;
          break;
        }
      }
      if (!described) {
        // No scene claimed the component, so the click carries just the item and its feature code.
        click.item = component;
        click.featureCode = component->featureCode;
      }
      candidates.push_back(std::move(click));
    }
    veld::MapDataPtr label = host->labelPick(x, y, radius);
    if (label && ids.insert(label->getObjectId()).second) {
      ClickData click;
      click.item = label;
      click.featureCode = label->featureCode;
      // fillMapPoi passes this mark on as labelFlag when the second business filter applies.
      click.fromLabelLayer = true;
      candidates.push_back(std::move(click));
    }
  }
  const ClickData* chosen = chooseCandidate(candidates);
  SMART_LOGI("[this=%p]isClicked = %d, m_isClickOpenlayer = %d, m_subLayerId = %d \n", static_cast<void*>(this),
             chosen != nullptr ? 1 : 0, chosen != nullptr && chosen->isClickOpenlayer ? 1 : 0,
             chosen != nullptr ? chosen->subLayerId : 0);
  if (chosen == nullptr) return nullptr;
  auto poi = std::make_unique<veld::MapPoi>();
  // The defaults must come before the filling, because fillMapPoi leaves some fields alone, for
  // example the screen position when the projection fails.
  resetMapPoi(poi.get());
  fillMapPoi(*chosen, poi.get(), host, static_cast<float>(x), static_cast<float>(y), guids, mapEvents, isClosed,
             result);
  return poi;
}

void CZvSmartMapGestureImpl::fillMapPoi(const ClickData& click, veld::MapPoi* poi, SmartTouchHost* host, float x,
                                        float y, const std::vector<int32_t>& /*guids*/, std::string& mapEvents,
                                        bool& isClosed, int32_t* result) {
  const veld::MapData* item = click.item.Get();
  // Returns without touching result, so a caller can tell this case from a filled record, for
  // which result is 1.
  if (item == nullptr || poi == nullptr) return;
  poi->poiType = kSmartPoiTypeObject;
  poi->subType = subTypeOf(item);
  // Only a point that still has the default priority is given the point POI priority; other items
  // pass theirs on unchanged.
  poi->recordConstant = item->priority == kSmartPointDefaultPriority && item->GetType() == veld::kMapDataPoint
                            ? kSmartPointPoiPriority
                            : item->priority;
  poi->styleState = item->styleState;
  poi->styleFlag = click.poiFlag;
  poi->mainKey = item->mainKey;
  poi->subKey = item->subKey;
  poi->clickedItemId = static_cast<int32_t>(item->getObjectId());
  // The secondary id comes first when there is one; the placemark id is the fallback.
  poi->poiId = !item->secondaryId.empty() ? item->secondaryId : item->placemarkId;
  if (click.isClickOpenlayer) {
    if (item->GetType() == veld::kMapDataLine) {
      poi->poiType = kSmartPoiTypeOpenLayerLine;
    } else if (item->GetType() == veld::kMapDataArea) {
      poi->poiType = kSmartPoiTypeOpenLayerArea;
    } else {
      poi->poiType = kSmartPoiTypeOpenLayerPoint;
    }
    // For an open layer the sub layer id replaces the code from subTypeOf, and getExtendInfo later
    // compares its jump events with this value.
    poi->subType = click.subLayerId;
    poi->infoText = item->extInfo;
    // The cleared id also keeps such a point out of the second business filter below, which asks
    // for a non-empty poiId.
    if (click.subLayerId == kSmartSubLayerNoPoiId && poi->poiType == kSmartPoiTypeOpenLayerPoint) poi->poiId.clear();
    SMART_LOGI("[this=%p]isClicked = true, poiType = %d, subType = %d, extendDataInfo length = %zu \n",
               static_cast<void*>(this), poi->poiType, poi->subType, poi->infoText.size());
  }
  poi->featureCode = item->featureCode;
  if (!item->getName().empty()) {
    // The fixed buffer bounds the name to kSmartPoiNameUnits UTF-16 units plus a terminator. A
    // negative count from the conversion is taken as an empty name.
    char16_t units[kSmartPoiNameUnits + 1] = {};
    const int written = qtk::Utf8ToUtf16(item->getName().c_str(), units, kSmartPoiNameUnits + 1, u'\uFFFD');
    poi->setName(std::u16string(units, static_cast<size_t>(std::max(written, 0))));
  }
  double wx = 0.0, wy = 0.0, height = 0.0;
  // A point reports its own stored position, however far from it the finger landed. Other kinds
  // have no single position, so the touched pixel is converted to world coordinates and the height
  // stays 0.
  if (const veld::PointData* point = AsPoint(item)) {
    veld::LonLatToPixel(kSmartPoiWorldLevel, point->position.x, point->position.y, wx, wy);
    height = point->position.z;
  } else if (host != nullptr) {
    host->screenToWorld(x, y, wx, wy);
  }
  poi->mapx = static_cast<int32_t>(wx);
  poi->mapy = static_cast<int32_t>(wy);
  // Only the stored integer is clamped at 0. The projection below and setTapValues still receive a
  // negative height as it is.
  poi->mapz = height >= 0.0 ? static_cast<int32_t>(height) : 0;
  float sx = 0.0f, sy = 0.0f;
  if (host != nullptr && host->worldToScreen(wx, wy, height, sx, sy)) {
    poi->winx = static_cast<int32_t>(sx);
    poi->winy = static_cast<int32_t>(sy);
  }
  // Needs poiType and subType settled above, since the jump events are filtered by subType.
  poi->info = getExtendInfo(click, poi->subType, poi->immersive);
  mapEvents = getMapEventInfo(click.item, isClosed);
  if (result != nullptr) *result = 1;
  if (host != nullptr) {
    double lon = 0.0, lat = 0.0;
    // Goes back from world pixels to degrees, so that points and touched positions take the same
    // path to the host.
    veld::PixelToLonLat(kSmartPoiWorldLevel, wx, wy, lon, lat);
    const double position[3] = {lon, lat, height};
    const std::string& id = !item->placemarkId.empty() ? item->placemarkId : poi->poiId;
    // The host call stands first in the condition so that it runs even for an item without a
    // placemark id; it then receives poiId instead.
    if (host->setTapValues(position, item->featureCode, id) && !item->placemarkId.empty()) {
      poi->firstText = item->placemarkId;
    }
    if (host->isPoiClickFiltered(0, 0) && (item->displayFlag & kSmartBusinessFlagFirst) != 0) {
      poi->clickId = poi->poiId;
      poi->styleWord = item->displayFlag;
      poi->clickKind = kSmartBusinessKindFirst;
    }
    // Tested after the first filter on purpose of order: when both apply, this block overwrites
    // clickKind and the record ends as the second kind.
    if (host->isPoiClickFiltered(1, 1) && (item->displayFlag & kSmartBusinessFlagSecond) != 0 && !poi->poiId.empty()) {
      poi->clickId = poi->poiId;
      poi->clickKind = kSmartBusinessKindSecond;
      poi->styleWord = item->displayFlag;
      poi->labelFlag = click.fromLabelLayer ? 1 : 0;
      // The table is a map, so the events arrive in name order.
      const Table events = EventTable(item);
      poi->events.assign(events.begin(), events.end());
    }
  }
  SMART_LOGI("[this=%p] smartmap poi id length = %zu\n", static_cast<void*>(this), poi->poiId.size());
}

std::string CZvSmartMapGestureImpl::getExtendInfo(const ClickData& click, int32_t subType, uint8_t& immersive) {
  const veld::MapData* item = click.item.Get();
  if (item == nullptr) return std::string();
  // An item with its own info text bypasses everything below, and immersive keeps the value the
  // caller passed in.
  if (!item->extInfo.empty()) return item->extInfo;
  const Table properties = PropertyTable(item);
  const std::string immersiveValue = Lookup(properties, kSmartPropertyImmersive);
  // Set for a digits-only value that is not all zeros: "1" and "007" give 1, while "0", "000",
  // "-1" and empty text give 0. No number is parsed, so a long value cannot overflow.
  immersive = AllDigits(immersiveValue) && immersiveValue.find_first_not_of('0') != std::string::npos ? 1 : 0;

  Dyobj root(Allocator());
  root.SetKind(qtk::dyobj::kDyobjObject);
  Dyobj styles(Allocator());
  styles.SetKind(qtk::dyobj::kDyobjArray);
  // Without a resource manager or registry the "style" array is still written, only empty.
  SmartStyleRegistry* registry = click.resourceManager != nullptr ? click.resourceManager->styleRegistry() : nullptr;
  if (registry != nullptr) {
    const SmartStyleMap& map = registry->findStyleMap(item->getStyleRuleKey());
    auto it = map.find(kSmartStylePairHighlight);
    if (it != map.end()) {
      for (uint64_t id : it->second) {
        // Ids listed in the style map but unknown to the registry are left out, so the output
        // names only styles that can be found.
        if (!registry->findStyle(id)) continue;
        styles.Append(NamedPair("key", kSmartStylePairHighlight, "styleUrl", std::to_string(id)));
      }
    }
  }
  Dyobj props(Allocator());
  props.SetKind(qtk::dyobj::kDyobjArray);
  for (const auto& entry : properties) props.Append(NamedPair("name", entry.first, "value", entry.second));

  Dyobj events(Allocator());
  events.SetKind(qtk::dyobj::kDyobjArray);
  const Table mapEvents = MapEventTable(item);
  // The section hit by the last tap, taken from the map events; both the card jumps and the "$"
  // suffixes below are matched against it.
  const std::string clickDiv = Lookup(mapEvents, kSmartEventClickDivId);
  for (const auto& entry : EventTable(item)) {
    std::string name = entry.first;
    std::string value = entry.second;
    SMART_LOGI("[this=%p] Event name length = %zu value length = %zu \n", static_cast<void*>(this), name.size(),
               value.size());
    if (name == "iconjump" || name == "labeljump" || name == "lottiejump") {
      const int32_t wanted = name == "iconjump" ? 1 : name == "labeljump" ? 3 : 5;
      // Each of these jumps is for one sub type. subTypeOf returns 5 but neither 1 nor 3, so for a
      // record from fillMapPoi "iconjump" and "labeljump" can match only through an open layer's
      // sub layer id.
      if (subType == wanted) {
        name = "jump";
      } else {
        // Clearing the name is what drops the event; the append at the end of the loop tests it.
        name.clear();
        value.clear();
      }
    } else if (name == "cardjump") {
      if (subType != 4) {
        name.clear();
      } else if (static_cast<int64_t>(item->getStyleRuleKey()) < 1) {
        name = "jump";
      } else {
        // Rewrites value to the matching scheme and may append entries of its own to events.
        name = CardJump(item, clickDiv, value, events);
      }
    }
    const size_t dollar = name.find('$');
    // Only a name with exactly one "$" is treated as name and section. "open$all" becomes "open",
    // and "open$7" becomes "open" when section 7 was clicked. Otherwise the name keeps its suffix
    // and is still written, as is "a$b$c".
    if (dollar != std::string::npos && name.find('$', dollar + 1) == std::string::npos) {
      const std::string tail = name.substr(dollar + 1);
      if (tail == "all" || tail == clickDiv) name = name.substr(0, dollar);
    }
    if (!name.empty()) events.Append(NamedPair("name", name, "parameter", value));
  }
  root.SetMember("style", styles);
  root.SetMember("propertys", props);
  root.SetMember("events", events);
  root.SetMember("scenekey", veld::urlEncode(click.sceneKey));
  root.SetMember("layerId", click.layerId);
  root.SetMember("datasourceid", veld::urlEncode(click.dataSourceId));
  root.SetMember("featurecode", veld::urlEncode(item->featureCode));
  root.SetMember("tracked", item->tracked);
  root.SetMember("cardInfo", veld::urlEncode(Lookup(properties, kSmartPropertyCardInfo)));
  return ToJson(root);
}

std::string CZvSmartMapGestureImpl::getMapEventInfo(const veld::MapDataPtr& item, bool& isClosed) {
  // Reset first, so an item that is not a point answers empty text and not closed.
  isClosed = false;
  if (!item || item->GetType() != veld::kMapDataPoint) return std::string();
  const Table table = MapEventTable(item.Get());
  // Read before the loop, because the close test below needs it whatever place the name order
  // gives that entry.
  const std::string clickDiv = Lookup(table, kSmartEventClickDivId);
  Dyobj list(Allocator());
  list.SetKind(qtk::dyobj::kDyobjArray);
  for (const auto& entry : table) {
    SMART_LOGI("[this=%p] Event name length = %zu value length = %zu \n", static_cast<void*>(this), entry.first.size(),
               entry.second.size());
    list.Append(NamedPair("name", entry.first, "parameter", entry.second));
    // Any one of three conditions closes: the clicked section is the close button, the
    // click-preserved event is present with whatever value, or the close event names the clicked
    // section. No later entry sets the flag back to false.
    if (entry.first == kSmartEventClickDivId && entry.second == kSmartEventCloseButton) isClosed = true;
    if (entry.first == kSmartEventClickPreserved) isClosed = true;
    if (entry.first == kSmartEventCloseDiv && !entry.second.empty()) {
      Dyobj parameter(Allocator());
      // The close event's value must be a JSON object whose "divId" equals the clicked section; a
      // value that does not parse leaves the flag as it was.
      if (parameter.ParseJson(entry.second.c_str()) && parameter.Kind() == qtk::dyobj::kDyobjObject &&
          parameter.HasMember("divId") && MemberText(parameter, "divId") == clickDiv) {
        isClosed = true;
      }
    }
  }
  Dyobj root(Allocator());
  root.SetKind(qtk::dyobj::kDyobjObject);
  root.SetMember("mapEvents", list);
  return ToJson(root);
}

bool CZvSmartMapGestureImpl::pickInScene(SmartTouchHost* host, SmartSceneNode* scene, veld::MapPoi* poi, int32_t x,
                                         int32_t y, int32_t radius) {
  if (scene == nullptr || poi == nullptr) return false;
  ClickData click;
  // On a miss the record stays as the caller passed it. It is not reset here on a hit either, so
  // callers should run resetMapPoi first.
  if (!scene->taps().touchPick(kTouchPickModePackage, x, y, radius, click) || !click.item) return false;
  std::string events;
  bool closed = false;
  int32_t result = 0;
  // The event text and the closed flag are discarded, but the host still receives the tap values
  // through setTapValues.
  fillMapPoi(click, poi, host, static_cast<float>(x), static_cast<float>(y), std::vector<int32_t>(), events, closed,
             &result);
  return true;
}

std::shared_ptr<CZvSmartMapCloneObject> PickPackageClone(CZvSmartMapGestureImpl& gesture, SmartTouchHost* host,
                                                         SmartCloneHost* cloneHost, SmartSceneNode* node, int32_t x,
                                                         int32_t y, int32_t radius) {
  // The cast limits clones to package scenes; for other scenes, or a null node, the answer is null
  // before a pick is made.
  auto* scene = node != nullptr ? dynamic_cast<CZvSmartPackageScene*>(node->scene()) : nullptr;
  if (scene == nullptr) return nullptr;
  veld::MapPoi poi;
  CZvSmartMapGestureImpl::resetMapPoi(&poi);
  ClickData click;
  if (!node->taps().touchPick(kTouchPickModePackage, x, y, radius, click) || !click.item) return nullptr;
  std::string events;
  bool closed = false;
  int32_t result = 0;
  // Runs before the registry lookup, so the host gets the tap values even when an existing clone
  // is returned or no component is found.
  gesture.fillMapPoi(click, &poi, host, static_cast<float>(x), static_cast<float>(y), std::vector<int32_t>(), events,
                     closed, &result);
  std::shared_ptr<veld::MapComponent> component = scene->selection().placemarkComponent(click.item->placemarkId);
  if (!component) return nullptr;
  // The registry is created on the first touch that reaches a placemark component, so a scene may
  // have none until then.
  if (!scene->cloneRegistry()) scene->setCloneRegistry(std::make_shared<CZvSmartMapCloneRegistry>());
  const std::shared_ptr<CZvSmartMapCloneRegistry>& registry = scene->cloneRegistry();
  // Matches a clone as well as its source, which keeps repeated touches from making a second
  // clone. The new record is not copied into the known object; updatePoi exists for that.
  if (SmartCloneObjectPtr known = registry->findClone(component.get())) return known;
  if (component->getKind() != veld::kComponentKindStandardCard) return nullptr;
  auto clone = std::make_shared<CZvSmartMapCloneObject>(component, cloneHost);
  clone->setPoi(poi);
  // A card that could not be copied is ignored by addClone, yet the object is still returned.
  // Callers should check hasCloneComponent() before using its component, and the next touch will
  // try a new copy.
  registry->addClone(clone);
  return clone;
}

}  // namespace smartmap
