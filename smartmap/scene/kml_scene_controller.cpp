/*
 * Keeps the data sources of a scene and decides on each culling pass which of them show, which
 * bound scenes to request and which items are forced on or off. A grid enters through
 * handleKMLDataSource, which hands its items to the component API and spreads its filters, bound
 * scenes, postures and animations over the controller's lists. OnCulling then rebuilds the visible
 * set that picking and collecting read. RunExpressions uses up the items entered since its last
 * run and passes pop changes to the pop host.
 */
#include "smartmap/scene/kml_scene_controller.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <set>
#include <utility>

#include "map_modules/components/animation_attribute.h"
#include "qtk/geo_converter.h"
#include "qtk/strings.h"
#include "smartmap/scene/smart_data_loader.h"
#include "smartmap/smart_log.h"

namespace smartmap {
namespace {

constexpr int32_t kBoundWeatherPackage = 1;
// Measured in degrees of longitude around the value that stands for an unknown position.
constexpr double kLocationTolerance = 1.0;

// Shared by all controllers of the process. Relaxed order is enough because the number only limits
// log lines and guards no other data.
std::atomic<int32_t> g_weatherReports{0};

int32_t ItemId(const veld::MapData& item) { return static_cast<int32_t>(item.getObjectId()); }

// A failed escape gives an empty string, which callers cannot tell from an empty input.
std::string BoundEscaped(const std::string& text) {
  std::string out;
  if (!qtk::UrlEscapeComponent(text.data(), static_cast<int>(text.size()), &out)) return std::string();
  return out;
}

// Formats in two passes: the first only measures, the second writes. A measured length of 40
// allocates 41 characters, because snprintf also writes a terminator, and the resize then cuts the
// string back to 40. Both passes must get the same arguments, or the measured size no longer fits.
std::string BoundSceneQuery(const std::string& userKey, int64_t sceneId) {
  const std::string key = BoundEscaped(userKey);
  const long id = static_cast<long>(sceneId);
  const int length = snprintf(nullptr, 0, kBoundSceneQuery, key.c_str(), id);
  if (length <= 0) return std::string();
  std::string query(static_cast<size_t>(length) + 1, '\0');
  snprintf(&query[0], query.size(), kBoundSceneQuery, key.c_str(), id);
  query.resize(static_cast<size_t>(length));
  return query;
}

// Valid bounds: left < right and top < bottom (signed).
bool ValidBounds(const maco::GridRect& rect) { return rect.left < rect.right && rect.top < rect.bottom; }

// The comparisons are strict, so rectangles that only share an edge do not overlap: a source with
// right 100 and a screen with minX 100 fail on 100 < 100.
bool OverlapsScreen(const maco::GridRect& rect, const vitrel::Rectd& screen) {
  return screen.maxX > rect.left && screen.minX < rect.right && screen.maxY > rect.top && screen.minY < rect.bottom;
}

}  // namespace

// Host and loader may both be null; the methods test them before use and skip the work that needs
// them.
KMLSceneController::KMLSceneController(KmlSceneControllerHost* host, CZvSmartMapDataLoader* loader,
                                       SmartResourceManagerPtr resources)
    : m_host(host),
      m_loader(loader),
      m_resources(std::move(resources)),
      m_filterRegistry(std::make_unique<expression::FilterRegistry>()) {
  m_forcedVisibility.max_load_factor(1.0f);
}

KMLSceneController::~KMLSceneController() = default;

int32_t KMLSceneController::weatherReports() { return g_weatherReports.load(std::memory_order_relaxed); }

// Returns 1 when the grid was registered and -1 for a null grid or an id already taken. A
// non-empty id in the grid wins over `id`, which is used only when the grid has none.
int8_t KMLSceneController::handleKMLDataSource(const std::string& id, const vitrel::SmartPtr<SmartGrid>& grid) {
  if (!grid) return -1;
  SmartGrid& source = *grid;
  if (!source.m_dataSourceId.empty() && source.m_dataSourceId != id) {
    // "key&min-max" names its zoom range; a bound scene's id gives range
    // and bounds of the configuration that asked for it.
    if (!DataSourceZoomRange(source.m_dataSourceId, source.m_minZoom, source.m_maxZoom) &&
        source.m_dataSourceId.find('&') == std::string::npos) {
      for (const vitrel::SmartPtr<CZvSmartSceneConfigData>& bound : m_boundScenes) {
        // Only a configuration whose request was sent can have brought this grid, so those with
        // nothing pending are passed over.
        if (!bound || bound->m_nPending.load() == 0 || DecimalId(bound->m_nCurSceneId) != source.m_dataSourceId) {
          continue;
        }
        source.m_minZoom = bound->m_nMinZoom;
        source.m_maxZoom = bound->m_nMaxZoom;
        // The casts drop the fraction of the world pixel bounds: 1200.8 becomes 1200.
        source.m_sourceBounds = {
            static_cast<int32_t>(bound->m_rcBounds.minX), static_cast<int32_t>(bound->m_rcBounds.minY),
            static_cast<int32_t>(bound->m_rcBounds.maxX), static_cast<int32_t>(bound->m_rcBounds.maxY)};
        break;
      }
    }
  }
  if (source.m_dataSourceId.empty()) source.m_dataSourceId = id;
  // Registration comes before any component, filter or bound scene is added, so a duplicate id
  // leaves the earlier grid in place and adds nothing to the controller.
  if (!m_dataSources.emplace(source.m_dataSourceId, grid).second) {
    SMART_LOGI("[this=%p]AddDataSource dataSourceID: %s  failed \n", static_cast<void*>(this),
               source.m_dataSourceId.c_str());
    return -1;
  }
  DynamicSceneApi* components = m_host != nullptr ? m_host->controllerComponents() : nullptr;
  source.SetComponentApi(components);
  source.m_sceneResources = m_resources;
  if (components != nullptr) {
    for (const veld::MapDataPtr& item : source.m_items) {
      if (item) components->AddItemComponent(item);
    }
  }
  takeBoundScenes(source);
  // The order of the tests matters: addFilters must run first, and validity is applied only if it
  // reports success and a new cull filter is flagged.
  if (!source.m_filterData.empty() && m_filterRegistry->addFilters(source.m_filterData) &&
      m_filterRegistry->m_cullFilters.m_bNewFilter) {
    m_filterRegistry->applyValidity();
  }
  handlePostureData(source);
  handleTemplateAnimation(source);
  // Items gather here over several added sources until RunExpressions evaluates or drops them.
  m_entered.insert(m_entered.end(), source.m_items.begin(), source.m_items.end());
  if (m_host != nullptr) m_host->contentChanged();
  return 1;
}

// Prepares each bound scene for culling: its geographic corners become world pixels, the unit of
// the screen rectangle, and its request text is built once instead of on every pass. The grid and
// m_boundScenes then refer to the same objects, which lets RemoveDataSource find them again by
// pointer.
void KMLSceneController::takeBoundScenes(SmartGrid& grid) {
  if (grid.m_boundDataItems.empty()) return;
  for (const vitrel::SmartPtr<CZvSmartSceneConfigData>& bound : grid.m_boundDataItems) {
    if (!bound) continue;
    double x = 0.0;
    double y = 0.0;
    veld::LonLatToPixel(maco::kWorldPixelZoom, bound->m_geoBounds[0], bound->m_geoBounds[1], x, y);
    double x2 = 0.0;
    double y2 = 0.0;
    veld::LonLatToPixel(maco::kWorldPixelZoom, bound->m_geoBounds[2], bound->m_geoBounds[3], x2, y2);
    // Latitude grows northwards, world y southwards: the corners sorted.
    bound->m_rcBounds.minX = std::min(x, x2);
    bound->m_rcBounds.maxX = std::max(x, x2);
    bound->m_rcBounds.minY = std::min(y, y2);
    bound->m_rcBounds.maxY = std::max(y, y2);
    bound->m_strPost = BoundSceneQuery(bound->m_strKey, bound->m_nCurSceneId);
    m_boundScenes.push_back(bound);
  }
}

// Undoes what the source added to the bound scenes and filters, then releases its components and
// its entry. An unknown id is ignored.
void KMLSceneController::RemoveDataSource(const std::string& id) {
  auto found = m_dataSources.find(id);
  if (found == m_dataSources.end()) return;
  // This own reference keeps the grid alive when its map entry is erased below.
  vitrel::SmartPtr<SmartGrid> grid = found->second;
  for (const vitrel::SmartPtr<CZvSmartSceneConfigData>& bound : grid->m_boundDataItems) {
    for (auto it = m_boundScenes.begin(); it != m_boundScenes.end(); ++it) {
      if (it->Get() == bound.Get()) {
        m_boundScenes.erase(it);
        // The erase invalidates the iterator, so the search must stop here; each bound item takes
        // out one entry at most.
        break;
      }
    }
  }
  if (!grid->m_filterData.empty()) m_filterRegistry->removeFilters(grid->m_filterData);
  grid->ReleaseComponents();
  m_dataSources.erase(found);
}

void KMLSceneController::ReleaseAllSources(bool removeComponents) {
  if (!removeComponents) return;
  for (auto& entry : m_dataSources) entry.second->ReleaseComponents();
  m_dataSources.clear();
  m_visibleSources.clear();
  m_boundScenes.clear();
  m_entered.clear();
}

// The grids stay registered after losing their content, so adding another grid under one of their
// ids is still refused.
void KMLSceneController::ReleaseAllGrids() {
  for (auto& entry : m_dataSources) entry.second->ReleaseContent();
}

// Sends due bound scene requests, then tests every source and builds the visible set anew. Forced
// visibility comes after cullGrid because that call shows all components of a visible source and
// would otherwise override a forced hide.
void KMLSceneController::OnCulling(const KmlCullView& view, SmartCullFrame& frame) {
  cullingBoundData(view);
  DynamicSceneApi* components = m_host != nullptr ? m_host->controllerComponents() : nullptr;
  m_visibleSources.clear();
  for (auto& entry : m_dataSources) {
    bool visible = false;
    cullGrid(view, *entry.second, frame, visible);
    if (!visible) continue;
    const bool inserted = m_visibleSources.emplace(entry.first, entry.second).second;
    if (!inserted || components == nullptr || m_forcedVisibility.empty()) continue;
    for (const auto& forced : m_forcedVisibility) {
      veld::MapDataPtr item = components->GetItemOfComponent(forced.first);
      if (item) item->SetShow(forced.second);
    }
  }
}

// With showAll neither zoom nor bounds are tested. Otherwise a source must pass both, and only a
// visible one adds to the frame.
void KMLSceneController::cullGrid(const KmlCullView& view, SmartGrid& grid, SmartCullFrame& frame, bool& visible) {
  if (view.showAll) {
    visible = true;
    grid.OnCulled(frame);
    return;
  }
  // A source without valid bounds is never off screen: with all four sides 0, the test 0 < 0 fails
  // and only the zoom range decides. That range includes both ends, so 12 to 18 shows at 12 and at
  // 18 but not at 19.
  const bool offScreen = ValidBounds(grid.m_sourceBounds) && !OverlapsScreen(grid.m_sourceBounds, view.screen);
  if (offScreen || view.zoom < grid.m_minZoom || view.zoom > grid.m_maxZoom) {
    grid.m_hiddenByCulling = true;
    grid.SetComponentsVisible(false);
    visible = false;
    return;
  }
  grid.m_hiddenByCulling = false;
  grid.SetComponentsVisible(true);
  grid.OnCulled(frame);
  visible = true;
}

// Walks each bound scene through its request cycle. With nothing pending it may be requested as
// soon as it is shown; once requested it waits, and the loader's status decides whether it may be
// sent again.
void KMLSceneController::cullingBoundData(const KmlCullView& view) {
  if (m_boundScenes.empty() || m_loader == nullptr) return;
  for (const vitrel::SmartPtr<CZvSmartSceneConfigData>& bound : m_boundScenes) {
    if (!bound) continue;
    if (bound->m_nPending.load() != 0) {
      const int32_t status = m_loader->statusOf(bound->m_nCurSceneId);
      // Any status but these two leaves the earlier request standing, which prevents a new request
      // on every pass.
      if (status != kLoadStatusRequestFailed && status != kLoadStatusNotExpanded) continue;
    }
    if (bound->isShownIn(view.zoom, view.screen)) {
      // A scene with this flag waits until the view has a position. Nothing is marked pending
      // here, so the next pass tries again.
      if (bound->m_bBoundsFlag && std::fabs(view.longitude - kNoLocationLongitude) < kLocationTolerance) continue;
      SceneRequestParam param;
      // The host fills the request first, so the values set below replace whatever it wrote to the
      // same fields.
      if (m_host != nullptr) m_host->fillBoundRequest(param);
      param.requestKey = bound->m_strPost;
      param.dataSourceId = bound->m_nCurSceneId;
      param.gpsLongitude = view.longitude;
      param.gpsLatitude = view.latitude;
      param.gpsHeight = view.altitude;
      m_loader->RequestFromMapData(&param);
      // The post text carries the user key: lengths only.
      SMART_LOGI(
          "[this=%p]BoundScene Request Sendout: usrKey length[%zu], sceneID[%ld], dataSourceID[%ld], Post "
          "length[%zu]",
          static_cast<void*>(this), param.userKey.size(), static_cast<long>(param.sceneId),
          static_cast<long>(param.dataSourceId), bound->m_strPost.size());
      // From now on the status test above guards this scene. The mark is not reset after a
      // failure; the failed status itself opens the way for a repeat.
      bound->m_nPending.store(1);
    } else if (bound->m_nWeatherKind == kBoundWeatherPackage) {
      int32_t count = g_weatherReports.load(std::memory_order_relaxed);
      // Claims one report slot without a lock. A failed exchange reloads `count` and the limit is
      // tested again. On success `count` keeps the old value: a counter at 4 becomes 5, `count`
      // stays 4 and the log prints 5. At the limit the loop ends with no slot claimed and nothing
      // is logged.
      while (count < kWeatherReportLimit &&
             !g_weatherReports.compare_exchange_weak(count, count + 1, std::memory_order_relaxed)) {
      }
      if (count < kWeatherReportLimit) {
        SMART_LOGI("[this=%p]pData name length = %zu, id:%ld, errorCount: %d, ShowWeather IsMapScreen error! ",
                   static_cast<void*>(this), bound->m_strName.size(), static_cast<long>(bound->m_nCurSceneId),
                   count + 1);
      }
    }
  }
}

void KMLSceneController::ApplyClosedCardsAndFilterItems(SmartCullFrame& frame) {
  m_closedItems.Apply(m_host != nullptr ? m_host->controllerComponents() : nullptr, frame.items);
}

// The entered items are used up on both paths; without filters they are dropped, so the list
// cannot grow from source to source.
void KMLSceneController::RunExpressions(expression::EvaluateServices* services, SmartCullFrame& frame) {
  if (!m_filterRegistry->m_bHasFilters) {
    m_entered.clear();
    return;
  }
  DynamicSceneApi* components = m_host != nullptr ? m_host->controllerComponents() : nullptr;
  m_filterRegistry->evaluate(services, components, m_entered, frame.items);
  m_entered.clear();
  updateAutoPopExpr();
}

// Reports a new or cancelled pop to the pop host as one expression under a fixed key. For a pop of
// "a" that highlights "b" the text has the form
// {"cur_placemark":"a","ref_ids":[{"id":"b","action":n}]}, with n being kHighlightShow. Without
// either flag nothing happens, not even a frame request.
void KMLSceneController::updateAutoPopExpr() {
  expression::AutoPopState& pop = m_filterRegistry->m_popState;
  if (!pop.m_bNewPop && !pop.m_bCancelled) return;
  KmlPopHost* host = m_popHost;
  if (host != nullptr) {
    std::string previous;
    const bool hadExpression = host->expression(kHighlightExpressionKey, previous);
    if (pop.m_bNewPop) {
      if (hadExpression) {
        // The standing expression is applied and removed before the new text takes over its key;
        // afterwards it could no longer be reached.
        host->applyExpression(kHighlightExpressionKey);
        host->removeExpression(kHighlightExpressionKey);
      }
      rapidjson::Document document;
      document.SetObject();
      auto& allocator = document.GetAllocator();
      // Passing the allocator copies the id into the document, while the literal member names are
      // only referenced.
      document.AddMember("cur_placemark", rapidjson::Value(pop.m_strLastPopId.c_str(), allocator), allocator);
      rapidjson::Value refs(rapidjson::kArrayType);
      for (const std::string& id : pop.m_setHighlightIds) {
        rapidjson::Value ref(rapidjson::kObjectType);
        ref.AddMember("id", rapidjson::Value(id.c_str(), allocator), allocator);
        ref.AddMember("action", expression::kHighlightShow, allocator);
        // PushBack moves its argument and leaves `ref` null, so each round builds a new object.
        // AddMember below does the same to `refs`.
        refs.PushBack(ref, allocator);
      }
      document.AddMember("ref_ids", refs, allocator);
      rapidjson::StringBuffer buffer;
      rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
      document.Accept(writer);
      const std::string text(buffer.GetString(), buffer.GetSize());
      host->setExpression(kHighlightExpressionKey, text);
      SMART_LOGI("[this=%p]isNewPoping card and skeleton last_placemarkID length: %zu, cur_placemarkID length: %zu \n",
                 static_cast<void*>(this), previous.size(), text.size());
    } else {
      SMART_LOGI("[this=%p]isCancelPoping card and skeleton last_placemarkID length: %zu \n", static_cast<void*>(this),
                 previous.size());
      if (hadExpression) host->removeExpression(kHighlightExpressionKey);
    }
  }
  // A cancellation that comes with a new pop is not reported separately.
  pop.m_bNewPop = false;
  pop.m_bCancelled = false;
  if (host == nullptr) return;
  host->requireFrames(kPopRenderFrames);
  host->refreshLabelsNow();
}

// Null or empty `names` selects every template animation. Targets are looked up among the
// components of all sources, hidden ones included, and components without an attached animation
// state are skipped. If two selected animations share a target, the later one in the list sets the
// final state.
void KMLSceneController::ReplayTemplateAnimations(const std::vector<std::string>* names,
                                                  const std::vector<std::string>* idTexts, bool restart) {
  const bool all = names == nullptr || names->empty();
  std::vector<std::shared_ptr<veld::MapComponent>> components;
  for (auto& entry : m_dataSources) entry.second->CollectComponents(components);
  for (const vitrel::SmartPtr<CZvSmartMapAnimationData>& animation : m_templateAnimations) {
    if (!animation) continue;
    if (!all && std::find(names->begin(), names->end(), animation->m_strName) == names->end()) continue;
    for (const std::string& target : animation->getTargets()) {
      for (const std::shared_ptr<veld::MapComponent>& component : components) {
        if (component->getData() == nullptr || component->getData()->placemarkId != target) continue;
        veld::AnimationAttribute* state = component->findAnimationAttribute(kAnimationAttached);
        if (state == nullptr) continue;
        state->setFlag(1);
        state->setState(animation->m_nStatus);
      }
    }
  }
  // The player restarts only after the new states are in place.
  if (restart && m_host != nullptr) m_host->restartAnimationPlayer();
  const std::vector<std::string> none;
  for (auto& entry : m_dataSources) entry.second->RunListedComponents(idTexts != nullptr ? *idTexts : none);
}

// The first visible source that reports a hit wins, in the order of the map. On a miss `out` stays
// as it was; on a hit only the fields below are written.
bool KMLSceneController::PickVisible(vitrel::Framework* framework, const std::string& sceneKey, int32_t pickId, float x,
                                     float y, ClickData& out) {
  for (auto& entry : m_visibleSources) {
    veld::MapDataPtr item = entry.second->PickComponent(framework, pickId, x, y);
    if (!item) continue;
    out.sceneKey = sceneKey;
    out.dataSourceId = entry.first;
    out.featureCode = item->featureCode;
    out.resourceManager = m_resources.Get();
    // The move comes last because featureCode is still read through `item` above.
    out.item = std::move(item);
    return true;
  }
  return false;
}

bool KMLSceneController::DescribeVisible(const std::string& sceneKey, const veld::MapDataPtr& item, ClickData& out) {
  if (!item) return false;
  for (auto& entry : m_visibleSources) {
    if (!entry.second || !entry.second->HoldsItem(item.Get())) continue;
    // Clears leftovers of an earlier click. `item` is read again below, so it must not be a
    // reference to out.item.
    out = ClickData();
    out.sceneKey = sceneKey;
    out.dataSourceId = entry.first;
    out.featureCode = item->featureCode;
    out.resourceManager = m_resources.Get();
    out.item = item;
    return true;
  }
  return false;
}

// Covers only the sources that passed the last culling, as CollectByNames does;
// FindComponentByName searches hidden sources too.
void KMLSceneController::CollectComponents(std::vector<std::shared_ptr<veld::MapComponent>>& out) {
  for (auto& entry : m_visibleSources) entry.second->CollectComponents(out);
}

void KMLSceneController::CollectByNames(const std::set<std::string>& names, std::vector<veld::MapDataPtr>& out,
                                        int32_t lowestLevel, int32_t highestLevel) {
  for (auto& entry : m_visibleSources) entry.second->CollectByNames(names, out, lowestLevel, highestLevel);
}

std::shared_ptr<veld::MapComponent> KMLSceneController::FindComponentByName(const std::string& idText,
                                                                            int32_t* itemId) {
  for (auto& entry : m_dataSources) {
    std::shared_ptr<veld::MapComponent> component = entry.second->FindComponentByName(idText, itemId);
    if (component) return component;
  }
  return nullptr;
}

// True only if the source and the placemark are found, the component is a point and closeCard
// itself succeeds.
bool KMLSceneController::closePointCard(const std::string& dataSourceId, const std::string& placemarkId,
                                        const std::string& cardId) {
  auto it = m_dataSources.find(dataSourceId);
  if (it == m_dataSources.end() || !it->second) return false;
  std::shared_ptr<veld::MapComponent> component = it->second->FindComponentByName(placemarkId);
  return component != nullptr && component->getKind() == veld::kComponentKindPoint && component->closeCard(cardId);
}

void KMLSceneController::RemoveComponentByName(const std::string& idText) {
  DynamicSceneApi* components = m_host != nullptr ? m_host->controllerComponents() : nullptr;
  if (components == nullptr) return;
  std::shared_ptr<veld::MapComponent> component = FindComponentByName(idText);
  if (component && component->getData() != nullptr) components->RemoveComponent(ItemId(*component->getData()));
}

// `code` decides how `payload` is read: three doubles for a placement, one byte for the two show
// events. No size comes with it, so the caller must supply that much. A null `idTexts` addresses
// all sources and handles only the show events, whereas an empty list addresses nothing.
void KMLSceneController::HandleEvent(int32_t code, const void* payload, const std::vector<std::string>* idTexts) {
  if (idTexts == nullptr) {
    if ((code == kSceneEventShow || code == kSceneEventShowAlso) && payload != nullptr) {
      const bool shown = *static_cast<const uint8_t*>(payload) != 0;
      for (auto& entry : m_dataSources) entry.second->SetComponentsVisible(shown);
    }
    return;
  }
  DynamicSceneApi* components = m_host != nullptr ? m_host->controllerComponents() : nullptr;
  if (components == nullptr || payload == nullptr) return;
  for (const std::string& idText : *idTexts) {
    std::shared_ptr<veld::MapComponent> component = FindComponentByName(idText);
    if (!component || component->getData() == nullptr) continue;
    SmartStyleUpdate update;
    update.targetId = ItemId(*component->getData());
    if (code == kSceneEventPlacement) {
      const double* values = static_cast<const double*>(payload);
      for (int i = 0; i < 3; ++i) update.placement[i] = values[i];
    } else if (code == kSceneEventShow || code == kSceneEventShowAlso) {
      update.shown = *static_cast<const uint8_t*>(payload);
    } else {
      // Other codes send no update, since one with untouched default values would still reach the
      // item.
      continue;
    }
    components->ApplyItemUpdate(update);
  }
}

// Reads text such as {"placemark":{"visible":false,"id":["a","b"]}} and records the wish per item;
// OnCulling applies it. All checks come before the first change, so a rejected text alters
// nothing. True means the text was usable, even if no loaded item matched. Items of sources added
// later are not covered by an earlier call.
bool KMLSceneController::ApplyPlacemarkVisibility(const std::string& json) {
  rapidjson::Document document;
  document.Parse(json.c_str(), json.size());
  if (document.HasParseError() || !document.IsObject()) return false;
  auto placemark = document.FindMember("placemark");
  if (placemark == document.MemberEnd() || !placemark->value.IsObject()) return false;
  auto visible = placemark->value.FindMember("visible");
  auto ids = placemark->value.FindMember("id");
  if (visible == placemark->value.MemberEnd() || !visible->value.IsBool()) return false;
  if (ids == placemark->value.MemberEnd() || !ids->value.IsArray()) return false;
  std::set<std::string> wanted;
  for (const auto& id : ids->value.GetArray()) {
    // Entries that are not strings are skipped; the call fails only when no string is left.
    if (id.IsString()) wanted.insert(std::string(id.GetString(), id.GetStringLength()));
  }
  if (wanted.empty()) return false;
  const bool shown = visible->value.GetBool();
  for (auto& entry : m_dataSources) {
    for (const veld::MapDataPtr& item : entry.second->m_items) {
      if (item && wanted.count(item->placemarkId) != 0) m_forcedVisibility[ItemId(*item)] = shown;
    }
  }
  return true;
}

// Notes the time of the selection and forgets the last pop with its highlights.
// ClearClickSelection forgets the same but keeps the time. Neither raises a pop flag, so they
// alone cause no report to the pop host.
void KMLSceneController::OnUserSelection(int64_t timeMs) {
  m_filterRegistry->m_popState.m_nLastSelectTime = timeMs;
  m_filterRegistry->m_popState.m_strLastPopId.clear();
  m_filterRegistry->m_popState.m_setHighlightIds.clear();
}

void KMLSceneController::ClearClickSelection() {
  m_filterRegistry->m_popState.m_strLastPopId.clear();
  m_filterRegistry->m_popState.m_setHighlightIds.clear();
}

// ReplayTemplateAnimations then finds nothing to replay until another source brings animations.
void KMLSceneController::ClearAnimationLists() {
  m_templateAnimations.clear();
  m_elementAnimations.clear();
}

// Only the first posture of a source reaches the host; the rest are discarded. The result tells
// that the grid had postures, not that one was delivered.
bool KMLSceneController::handlePostureData(SmartGrid& grid) {
  if (grid.m_postureData.empty()) return false;
  // Copied rather than referenced, because the clear below destroys the list's own element.
  const vitrel::SmartPtr<CZvSmartMapPostureData> first = grid.m_postureData.front();
  grid.m_postureData.clear();
  if (!first || m_host == nullptr) return true;
  m_host->postureData(first);
  return true;
}

// Moves the grid's animations into the controller's lists and empties the grid's own, so a second
// call returns false and adds no duplicates. An animation of kind 0 lands in both lists, any other
// kind only in the template list.
bool KMLSceneController::handleTemplateAnimation(SmartGrid& grid) {
  if (grid.m_templateAnimations.empty()) return false;
  for (const vitrel::SmartPtr<CZvSmartMapAnimationData>& animation : grid.m_templateAnimations) {
    if (!animation) continue;
    if (animation->m_nAnimKind == 0) {
      SMART_LOGI("[this=%p]outElementAnimation name:%s,token:%u", static_cast<void*>(this),
                 animation->m_strName.c_str(), animation->m_nAnimId);
      m_elementAnimations.push_back(
          {animation->m_strName, animation->getTargets(), 0, static_cast<int32_t>(animation->m_nAnimId)});
    }
    m_templateAnimations.push_back(animation);
  }
  grid.m_templateAnimations.clear();
  return true;
}

}  // namespace smartmap
