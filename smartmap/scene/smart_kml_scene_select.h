// The selection of a KML scene: the host's selected and full contents
// kept until the data arrives, placemark selection and card highlights,
// the pending tween and highlight actions of taps, the scene's expression
// texts, the template animations it starts, stops and resets, and the
// touch pick over its content and tiled layers.
//
// Threads: the view's logic thread.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "smartmap/scene/kml_scene_controller.h"
#include "smartmap/scene/smart_scene_services.h"
#include "smartmap/service/smart_click_data.h"
#include "smartmap/smart_data_item.h"

namespace veld {
class MapComponent;
}

namespace vitrel {
class Framework;
}

namespace smartmap {

// Bounds of a merge rule: its text and its list of placemark ids.
inline constexpr size_t kMaxMergeRuleBytes = 1u << 20;
inline constexpr size_t kMaxMergeRuleIds = 4096;

// The "mergeRule" of a content text for the scene's placemarks:
// {"placemark": {"highlight": 1 or 0 (or true, false), "id": [ids]}}.
struct SmartMergeRule {
  bool highlight = false;
  std::vector<std::string> ids;
};
// Reads a merge rule; false (with the reason in `why`, when given) for text
// that does not parse, members missing or of the wrong type, a highlight
// other than 0 or 1, more than kMaxMergeRuleIds ids, or a text above
// kMaxMergeRuleBytes. `out` is written only on success.
bool ParseMergeRule(const std::string& json, SmartMergeRule* out, std::string* why);

class CZvSmartKMLScene;
class CZvSmartMapResourceManager;
class CZvSmartTileSource;
class KMLSceneController;
class SmartSceneHost;
struct SceneConfig;

// What a selection reads of the scene that owns it.
class KmlSelectionScene {
 public:
  virtual ~KmlSelectionScene() = default;
  virtual bool isActive() const = 0;
  virtual bool hasReceivedData() const = 0;
  virtual const SceneConfig& config() const = 0;
  virtual size_t tileSourceCount() const = 0;
  virtual CZvSmartTileSource* tileSource(size_t index) = 0;
  virtual CZvSmartMapResourceManager* resources() const = 0;
  virtual KMLSceneController& controller() = 0;
};

// The template animations of a placemark, in the order they play.
class SmartAnimationSource {
 public:
  virtual ~SmartAnimationSource() = default;
  virtual std::vector<vitrel::SmartPtr<CZvSmartMapAnimationData>> animationsOf(const std::string& placemarkId) = 0;
};

// Flags of the action drop (state operation 20001).
inline constexpr int32_t kDropHighlight = 1;
inline constexpr int32_t kDropTween = 2;
// The pending actions of taps.
inline constexpr char kActionHighlight[] = "smart_highlight";
inline constexpr char kActionTween[] = "smart_playTween";
// Kinds of the calls a scene keeps until its data arrives.
inline constexpr int32_t kPendingSelectedContent = 13;
inline constexpr int32_t kPendingFullContent = 14;
// The posture attribute of a placemark's full content.
inline constexpr int32_t kFullContentPostureAttr = 256;
// Frames asked for after a selection changed, and the frames of a started
// template animation.
inline constexpr int32_t kSelectionRenderFrames = -10;
inline constexpr int32_t kAnimationRenderReason = 201;
inline constexpr int32_t kAnimationRenderFrames = 30;

class KmlSceneSelection : public KmlPopHost {
 public:
  // `scene` owns the selection (`view` is what the selection reads of it);
  // `host` (may be null) is the scene's.
  KmlSceneSelection(CZvSmartKMLScene& scene, KmlSelectionScene& view, SmartSceneHost* host)
      : m_owner(scene), m_scene(view), m_host(host) {}
  // The view's framework the scene was bound to.
  void setFramework(vitrel::Framework* framework) { m_framework = framework; }
  KmlSceneSelection(const KmlSceneSelection&) = delete;
  KmlSceneSelection& operator=(const KmlSceneSelection&) = delete;

  // Content the host selects: applied once the data is there, kept in
  // order until then (a full content only the latest).
  void setSelectedContent(uint32_t guid, const std::string& json);
  void setFullContent(const std::string& placemarkId);
  // Selected contents in arrival order, then the full content.
  void replayPendingCalls();
  size_t pendingCallCount() const { return m_pendingCalls.size(); }
  // A placemark id (or a text that is not JSON) highlights its card; a
  // JSON object highlights its "cur_placemark" card and the "ref_ids" of
  // action 1.
  void selectPlacemark(const std::string& idOrJson, int32_t state, bool selected, bool animate);
  // Only a standard card is touched; false for another kind or none.
  bool highlightCard(const std::string& placemarkId, int32_t state, bool selected, bool animate);
  void setDataStateBatch(int32_t type, const int32_t* state, const std::vector<std::string>& placemarkIds);
  // Applies the "mergeRule" of a content text to the scene's placemarks:
  // highlights (or puts back) each named placemark's item. True when it
  // reached at least one placemark of the scene; false, logged, for a rule
  // ParseMergeRule refuses, a view without render objects, or no named
  // placemark in the scene.
  bool applyMergeRule(const std::string& json);
  // A content text's JSON animations through the view's reader (false for
  // an empty text or without a view).
  bool playJsonAnimations(const std::string& text);
  // The pending tween and highlight actions of taps.
  void setAction(const std::string& name, const std::string& value);
  // False unless the action exists and is active.
  bool getActionValue(const std::string& name, std::string& out) const;
  void deactivateAction(const std::string& name);
  // A highlight names `value` as its placemark (the "cur_placemark" of a
  // JSON value); a tween has the same "objectId" and "animationName".
  bool isActionPending(const std::string& name, const std::string& value) const;
  // Template animations: the started ones by name (all without names)
  // stopped or resumed; tweens reset; the ready waiting ones started.
  void stopTemplateAnimations(const std::vector<std::string>* names, bool resume);
  void resetTweens(const std::vector<std::string>* names, const std::vector<std::string>* objectIds);
  void resetAllTweens(const std::vector<std::string>* codes);
  void startReadyAnimations();
  // Plays at most `max` (all when not in 1..count-1) of the placemark's
  // template animations; the number played.
  int32_t playPlacemarkAnimations(const std::string& placemarkId, SmartAnimationSource* source, int32_t max);
  void onEvent(const SmartLabelAnimationEvent& event);
  void cancelTemplateAnimations(const std::vector<std::string>& names);
  // The started template animations: name -> token.
  const std::unordered_map<std::string, int32_t>& animationTokens() const { return m_animationTokens; }
  // The scene's own answer to a touch, which the touch selection asks for
  // before anything else: an item that ends the selection. The smart map's
  // scenes take no such part and answer null.
  veld::MapDataPtr pickHook(int32_t mode, int32_t x, int32_t y, int32_t radius) const;
  // The object under a touch: the scene's content first, then the tiled
  // layers' highest candidate. False when nothing is hit or the scene is
  // not active.
  bool onTouchToSelectRenderObjs(float x, float y, int32_t pickId, float radius, ClickData& out);
  // The click this scene's own pick gives for `item` when the item is the
  // scene's (of its shown content or of a visible tile of a tiled layer),
  // as another pick of the view may meet the item first; false otherwise.
  bool describePick(const veld::MapDataPtr& item, ClickData& out);
  void clearSelectedAliasId();
  // Closes a section of the placemark's standard card; false without one.
  bool closeCardSection(const std::string& placemarkId, const std::string& section);
  // The component of a placemark in the scene's content or its tiled
  // layers (`renderId`, when given, receives its item's id); null when
  // there is none.
  std::shared_ptr<veld::MapComponent> placemarkComponent(const std::string& placemarkId, int32_t* renderId = nullptr);
  // The scene's expression texts by key.
  // KmlPopHost
  bool expression(const std::string& key, std::string& out) const override;
  void setExpression(const std::string& key, const std::string& text) override { m_expressions[key] = text; }
  void removeExpression(const std::string& key) override { m_expressions.erase(key); }
  void applyExpression(const std::string& key) override;
  void requireFrames(int32_t count) override;
  void refreshLabelsNow() override;
  // The action drop of the scene's state operation 20001: the active
  // highlight (flag bit 0) and tween (bit 1) actions are cleared.
  void dropActions(int32_t flags);
  // The scene is hidden or shown: pending actions go.
  void clearActions() { m_actions.clear(); }
  // The pending actions by name ({value, active}).
  std::map<std::string, std::pair<std::string, bool>>& actions() { return m_actions; }

 private:
  struct PendingCall {
    int32_t kind = 0;
    uint32_t guid = 0;
    std::string text;
  };
  SmartSceneHost* host() const { return m_host; }
  KMLSceneController& controller() const;
  // The click of a tiled layer's item.
  ClickData layerClick(CZvSmartTileSource* source, const veld::MapDataPtr& item) const;
  void dropHighlightAction(std::pair<std::string, bool>& action);
  void dropTweenAction(std::pair<std::string, bool>& action);

  CZvSmartKMLScene& m_owner;
  KmlSelectionScene& m_scene;
  SmartSceneHost* m_host;
  vitrel::Framework* m_framework = nullptr;
  std::map<std::string, std::pair<std::string, bool>> m_actions;
  std::vector<PendingCall> m_pendingCalls;
  std::unordered_map<std::string, int32_t> m_animationTokens;
  std::map<std::string, std::string> m_expressions;
};

}  // namespace smartmap
