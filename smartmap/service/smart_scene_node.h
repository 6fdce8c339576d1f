// One scene of a view's smart map as its controller holds it: the scene
// object with the operations the controller routes to it. The scene's own
// copy of its configuration follows changeScene; what the host sends for
// the scene (feature switches, filter items, refresh texts, the focus POI,
// closed cards, styles, open-layer switches) is kept here per scene.
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "smartmap/scene/smart_kml_scene.h"
#include "smartmap/service/smart_click_data.h"

namespace smartmap {

// The pending actions of taps.
inline constexpr const char* kSceneActionHighlight = kActionHighlight;
inline constexpr const char* kSceneActionTween = kActionTween;

using FeatureSwitches = std::map<std::string, bool>;

// What an open layer of a scene was last told.
struct SceneLayerState {
  bool visible = true;
  int32_t minZoom = 0;
  int32_t maxZoom = 0;
  float alpha = 1.0f;
};

// What taps ask of a scene: its touch pick, card highlights, selection and
// closes, content applied from the host, and the pending actions of taps
// in the scene's action table (the last value a tap stored by name, which a
// repeated tap and the cancel of an earlier highlight or tween read; the
// scene's action drop, UpdateState(kSceneStateDropActions, &flags),
// deactivates them).
class SmartSceneTaps {
 public:
  // `scene` (may be null: no actions are kept) outlives this object.
  explicit SmartSceneTaps(CZvSmartKMLScene* scene) : m_scene(scene) {}
  // The scene's pick at a screen point within `radius`: fills `out` with
  // the object hit; false when nothing is hit.
  bool touchPick(int32_t mode, int32_t x, int32_t y, int32_t radius, ClickData& out);
  // The click touchPick gives for `item` when the item is the scene's
  // (another pick of the view met it first); false otherwise.
  bool describePick(const veld::MapDataPtr& item, ClickData& out);
  // The scene's own answer to a touch, asked before any pick (null: the
  // scene leaves the touch to the picks).
  veld::MapDataPtr pickHook(int32_t mode, int32_t x, int32_t y, int32_t radius) const;
  // Highlights a placemark's card (state 0 puts it back); false without a
  // standard card.
  bool highlightCard(const std::string& placemarkId, int32_t state, bool on, bool refresh);
  // Selects what a JSON selection text names (state 0 deselects).
  bool selectPlacemark(const std::string& selection, int32_t state, bool on, bool refresh);
  // Closes a section of a placemark's standard card (false without one) /
  // a placemark's card.
  bool closeCardSection(const std::string& placemarkId, const std::string& sectionId);
  // Closes a card of a placemark's point component in a data source of
  // the scene (false when there is none).
  bool closePointCard(const std::string& dataSourceId, const std::string& placemarkId, const std::string& cardId);
  // Applies a content text's merge rule to the scene's placemarks (see
  // KmlSceneSelection::applyMergeRule); false when it was refused or
  // reached no placemark.
  bool applyMergeRule(const std::string& mergeRuleJson);
  // Plays the JSON animations of a content text (its "animations") through
  // the view's JSON animation reader; false for an empty text, a text the
  // reader refuses, or a view without one.
  bool parseJsonAnimations(const std::string& text);
  // Scene event `code` at a position for the listed objects (only the
  // placement event 10004 is taken; false for others).
  bool postSceneEvent(int32_t code, const double position[3], const std::vector<std::string>& objectIds);
  // The position of a placemark's point or Lottie item; false when the
  // scene has no component for it.
  bool placemarkPosition(const std::string& placemarkId, double position[3], bool& hasPosition);
  // Stores the value under the name, active.
  void setAction(const std::string& name, const std::string& value);
  // The value of an active action; empty otherwise.
  std::string getActionValue(const std::string& name) const;
  // A highlight names `value` as its placemark (the "cur_placemark" of a
  // JSON value); a tween has the same "objectId" and "animationName".
  bool isActionPending(const std::string& name, const std::string& value) const;

 private:
  CZvSmartKMLScene* m_scene;
};

class SmartSceneNode {
 public:
  // `scene` may be null (a scene kind this build does not draw): the node
  // then keeps what it is given and draws nothing.
  SmartSceneNode(const SceneConfig& config, std::unique_ptr<CZvSmartKMLScene> scene);
  ~SmartSceneNode();
  SmartSceneNode(const SmartSceneNode&) = delete;
  SmartSceneNode& operator=(const SmartSceneNode&) = delete;

  CZvSmartKMLScene* scene() { return m_scene.get(); }
  const SceneConfig& config() const { return m_config; }
  int32_t guid() const { return m_config.guid; }

  // Binds the scene to the view's framework (once).
  void bindFramework(vitrel::Framework* framework);
  void openScene(const SceneConfig& config);
  // Opening from scene data the host passed: the scene expands it on the
  // pool (false for empty data, a node without a scene or an unbound one).
  bool openSceneWithData(const SceneConfig& config, const std::string& data, int32_t value1, int32_t value2);
  void UpdateState(int32_t op, void* arg);
  // The last visibility the scene was given and how often it was given one.
  bool visible() const { return m_visible; }
  int32_t visibilityUpdates() const { return m_visibilityUpdates; }
  bool opened() const { return m_opened; }
  void stop();
  bool stopped() const { return m_stopped; }
  void resetData();
  bool isRenderComplete() const;
  // The scene names itself by another key from now on.
  void changeScene(const std::string& sceneKey);

  // Switches merged in (a code already present takes the new value).
  void setFeatureCodeSwitch(const FeatureSwitches& switches);
  const FeatureSwitches& featureSwitches() const { return m_switches; }
  int32_t featureSwitchCalls() const { return m_switchCalls; }
  void setFilterItem(const std::string& featureCode, const std::vector<std::string>& placemarkIds);
  const std::map<std::string, std::vector<std::string>>& filterItems() const { return m_filterItems; }

  // The refresh parameter without a refresh.
  void setRefreshParam(const std::string& text);
  // A new refresh parameter; the content is requested again.
  void refreshData(const std::string& text);
  const std::string& refreshParam() const { return m_refreshParam; }
  // The extra fragment of the tile requests: a different one re-requests
  // the tile sources. True when it did.
  bool setRefreshExtra(const std::string& extra);
  const std::string& refreshExtra() const { return m_refreshExtra; }
  // Rebuilds the tile request parameters and requests again.
  void refreshAllTileSources();
  int32_t tileRequests() const { return m_tileRequests; }
  void setFocusPoiId(const std::string& id);
  const std::string& focusPoiId() const { return m_focusPoiId; }

  void rememberClosedCard(const std::string& packedPlacemarkId, const std::string& value);
  const std::map<std::string, std::string>& closedCards() const { return m_closedCards; }

  void SetStyleManagerGuid(uint64_t guid) { m_styleManagerGuid = guid; }
  uint64_t styleManagerGuid() const { return m_styleManagerGuid; }
  // The scene's next culling carries the flag too.
  void SetStyleChanged(bool changed) {
    m_styleChanged = changed;
    if (m_scene != nullptr) m_scene->SetStyleChanged(changed);
  }
  bool styleChanged() const { return m_styleChanged; }
  void setStyleBundleVersion(const std::string& version) { m_styleBundleVersion = version; }
  const std::string& styleBundleVersion() const { return m_styleBundleVersion; }
  // The style kind of business-handled parameters (0: none).
  void setStyleKind(int32_t kind) { m_styleKind = kind; }
  int32_t styleKind() const { return m_styleKind; }
  void setCollisionOn(bool on) { m_collisionOn = on; }
  bool collisionOn() const { return m_collisionOn; }

  // Open layers: tile sources of the scene by layer id. Adding is refused
  // (false) for a layer key the scene already has.
  bool addTileSource(const TileSourceConfig& config);
  void removeTileSourcesOfLayer(int32_t layerId);
  void setTileSourceVisible(int32_t layerId, bool visible);
  void setTileSourceZoom(int32_t layerId, int32_t minZoom, int32_t maxZoom, float alpha);
  void clearTileSourceGrids();
  int32_t tileCacheClears() const { return m_tileCacheClears; }
  const std::map<int32_t, SceneLayerState>& layers() const { return m_layers; }
  int32_t layerRemovals() const { return m_layerRemovals; }

  // Selection replayed by the scene once its data is there.
  void setSelectedContent(uint32_t guid, const std::string& content);
  void setFullContent(const std::string& content);
  // Item highlights of the listed placemarks (`state` non-zero: on).
  void setDataStateBatch(int32_t type, const int32_t* state, const std::vector<std::string>& ids);
  void clearSelectedAliasId();
  const std::vector<std::pair<uint32_t, std::string>>& selectedContents() const { return m_selected; }
  const std::string& fullContent() const { return m_fullContent; }
  // Drops the content of the scene's grids (the scene asks again when shown).
  void invalidateContent();

  // What taps ask of the scene (the touch selection and the message proxy).
  SmartSceneTaps& taps() { return m_taps; }

 private:
  SceneConfig m_config;
  std::unique_ptr<CZvSmartKMLScene> m_scene;
  FeatureSwitches m_switches;
  int32_t m_switchCalls = 0;
  std::map<std::string, std::vector<std::string>> m_filterItems;
  std::string m_refreshParam;
  std::string m_refreshExtra;
  std::string m_focusPoiId;
  int32_t m_tileRequests = 0;
  int32_t m_tileCacheClears = 0;
  std::map<std::string, std::string> m_closedCards;
  uint64_t m_styleManagerGuid = 0;
  bool m_styleChanged = false;
  std::string m_styleBundleVersion;
  int32_t m_styleKind = 0;
  bool m_collisionOn = false;
  std::map<int32_t, SceneLayerState> m_layers;
  int32_t m_layerRemovals = 0;
  std::vector<std::pair<uint32_t, std::string>> m_selected;
  std::string m_fullContent;
  SmartSceneTaps m_taps;
  bool m_stopped = false;
  bool m_visible = true;
  int32_t m_visibilityUpdates = 0;
  bool m_opened = false;
};

}  // namespace smartmap
