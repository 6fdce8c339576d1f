// The cards of one map card component and the operations that give them
// their layout: one card from one layout text with parameters, several
// cards from a marker layout, each inflated through a wrapper (or taken
// over from the view's template cache), parameters applied to views or as
// style replacements, the images the views still wait for, and the card's
// bounds in layout pixels after the frame-buffer scale. The render nodes of
// a built card are rebuilt here too (CardNodeBuilder).
//
// Logic thread only (the component's).
#pragma once

#include <stdint.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "map_modules/components/card/map_card_wrapper.h"
#include "map_modules/components/card_component/card_collision_items.h"
#include "map_modules/components/card_component/card_draw_items.h"
#include "map_modules/components/card_component/card_layout_scale.h"
#include "map_modules/components/card_component/card_side_items.h"
#include "map_modules/components/card_content/map_card_resource_mgr.h"
#include "map_modules/components/card_records.h"
#include "render/base/ref_counted.h"

namespace veld {

class IMapCardPlaceFactory;
class MapMarkerBase;

// The view's store of inflated card templates: wrappers by the template
// key of their layout text (CardTemplateKey).
class ICardTemplateCache {
 public:
  virtual ~ICardTemplateCache() = default;
  // Null when nothing is stored under the key.
  virtual vitrel::SmartPtr<card::MapCardWrapper> lookupTemplate(uint64_t key) = 0;
  virtual void storeTemplate(uint64_t key, vitrel::SmartPtr<card::MapCardWrapper> wrapper) = 0;
};

// Build stages of a card.
enum CardBuildStage : uint8_t {
  kCardStageNone = 0,
  kCardStageWaiting = 1,
  kCardStageLayout = 2,
  kCardStageBounds = 4,
  kCardStageDrawn = 5,
};

// The card kind whose views may cascade, and the one of deep-info markers.
inline constexpr int32_t kCardKindCascade = 1;
inline constexpr int32_t kCardKindDeepInfo = 3;

// What the layout operations read of their component.
struct CardLayoutEnv {
  float density = 1.0f;
  float screenDensity = 1.0f;
  bool densityAdapt = false;
  int32_t cardKind = 0;
  int32_t glyphEngineId = 0;
  // The places of external views (may be null).
  IMapCardPlaceFactory* placeFactory = nullptr;
};

class CardLayoutSet;

// While one is alive on a thread, the layouts given to cards on that
// thread (setLayoutXML, setLayoutXMLs) are inflated and filled but not
// measured: a card build lays a copy of them out on the view's pool
// (CardBuildRequest), or the card lays itself out when it is first laid out
// in a frame. They nest.
class CardMeasureDeferral {
 public:
  CardMeasureDeferral();
  ~CardMeasureDeferral();
  CardMeasureDeferral(const CardMeasureDeferral&) = delete;
  CardMeasureDeferral& operator=(const CardMeasureDeferral&) = delete;
  static bool active();
};

// The result of one layout build, shared by the cards of one content (the
// POI cards of one card id): the laid-out cards (shared), their label card
// items, collision items, bounds and the build's flags. A card that takes
// it over builds only its own render nodes and outlines.
class MapCardLayoutResult {
 public:
  // What `set` (laid out in `env`) holds now; null while it has no
  // laid-out card, waits for images or was not measured yet.
  static std::shared_ptr<const MapCardLayoutResult> take(const CardLayoutSet& set, const CardLayoutEnv& env);
  // Gives `into` copies of the cards of `from` (their views as they are,
  // not laid out) with what `from` knows of them, for a build elsewhere:
  // `into` is rebuilt (measured) by whoever owns it.
  static void copyCards(const CardLayoutSet& from, const CardLayoutEnv& env, CardLayoutSet& into);
  // Whether a card laid out in `env` may take the result over (the same
  // densities, kind and glyph engine).
  bool fits(const CardLayoutEnv& env) const;
  // Gives `set` this result, its first card selected.
  void adoptInto(CardLayoutSet& set) const;
  // Gives a set whose cards came from a result copies of its own, before
  // it changes their content (the other cards of the result keep theirs).
  static void unshare(CardLayoutSet& set, const CardLayoutEnv& env);
  const std::vector<vitrel::SmartPtr<card::MapCardWrapper>>& wrappers() const { return wrappers_; }

 private:
  std::vector<vitrel::SmartPtr<card::MapCardWrapper>> wrappers_;
  CardLayoutEnv env_;
  CardLayoutScale scale_;
  float bounds_[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  uint8_t buildStage_ = kCardStageNone;
  bool plainCard_ = false;
  bool batchDraw_ = false;
  bool showBorder_ = false;
  bool noMainAttribute_ = true;
  bool multiCard_ = false;
  bool withAnchors_ = false;
  int32_t key_ = card::kDefaultCardKey;
  int32_t layerCount_ = 1;
  int32_t glyphEngineId_ = 0;
  MapCardCollisionInfo collision_;
  CardSideItems sides_;
};

class CardLayoutBuilds;

class CardLayoutSet {
 public:
  CardLayoutSet();
  ~CardLayoutSet();
  CardLayoutSet(const CardLayoutSet&) = delete;
  CardLayoutSet& operator=(const CardLayoutSet&) = delete;

  // One card from `xml` at scale `scale` (0 or less: the density) with its
  // anchor; parameters in key order, each one that filled a view entered
  // in `parameterKinds` (when given) as 0. An empty text inflates nothing.
  void setLayoutXML(const CardLayoutEnv& env, const std::string& xml, const std::map<std::string, std::string>& params,
                    ICardTemplateCache* cache, float scale, float anchorX, float anchorY,
                    std::map<std::string, uint8_t>* parameterKinds);
  // One card per layout text; none when the anchors do not pair with them.
  // `edit` (when given) edits each card (wrapper, index) after its
  // inflation and parameters, before it is measured. With a layout result
  // the cards are that result's (no build, no edit).
  using CardEdit = std::function<void(card::MapCardWrapper&, size_t)>;
  void setLayoutXMLs(const CardLayoutEnv& env, const CardMarkerLayout& layout, ICardTemplateCache* cache,
                     const CardEdit& edit = nullptr);
  // The multi-card build of the set's cards and the preloads of layouts
  // (CardLayoutBuilds).
  CardLayoutBuilds builds();
  // Parameters (type 0) or style replacements (any other type) of the
  // first card, then a rebuild (or a wait for new images).
  void updateLayoutParams(const CardLayoutEnv& env, const std::vector<MapCardUpdateParam>& updates);
  // A content update of the view `id` (card::CardDispatchKind) on every
  // card; true when one took it (the card is then rebuilt).
  bool dispatchContent(const CardLayoutEnv& env, const std::string& id, const std::string& value, int32_t kind);
  // The glyph engine that lays the cards' text out changed: the cards are
  // measured and built again.
  void glyphEngineChanged(const CardLayoutEnv& env);
  // The completion of the images the views waited for: rebuilds.
  void resourcesArrived(const CardLayoutEnv& env);

  // Measures (with `remeasure`), rebuilds the render nodes and the bounds.
  void rebuild(const CardLayoutEnv& env, bool remeasure);
  // The render nodes anew from the laid-out views (a multi-card marker:
  // from the draw items of the card shown) with the glyph engine of the
  // last rebuild (collision items and bounds stay).
  void buildNodes();
  // The debug border's outlines of what the card shows.
  void buildOutlines();
  // Whether the cards came from a marker layout and draw from their label
  // card items (one per card, made by each rebuild).
  bool isMultiCard() const { return multiCard_; }
  // The label card items (with their anchor map, the mirror of the one
  // shown and the owner's switch mark; empty unless a multi-card marker).
  const CardSideItems& sides() const { return sides_; }
  // Selects the label card item of anchor id `id` of a multi-card marker;
  // its nodes follow at the next settleNodes. `switched`: the owner's
  // mark of an item switch, after which settleNodes may keep the nodes and
  // only re-anchor them. With a default item (CardSideItems::
  // setDefaultItem, placed by side) any id the marker has selects that
  // item's position. False,
  // keeping the selection, for an id the marker does not have or the one
  // selected (no default item).
  bool selectItem(int32_t id, bool switched);
  // Brings the nodes to the selection: after an item switch between two
  // anchor ids of one item position the nodes shown are re-anchored in
  // place (true); nodes left behind by a selection are built anew. Clears
  // the item switch.
  bool settleNodes();
  // Whether the nodes shown have an image named "icon", and its centre.
  bool hasIcon() const { return hasIcon_; }
  const float* iconCentre() const { return iconCentre_; }

  const std::vector<vitrel::SmartPtr<card::MapCardWrapper>>& wrappers() const { return wrappers_; }
  card::MapCardWrapper* firstWrapper() const { return wrappers_.empty() ? nullptr : wrappers_.front().Get(); }
  // The wrapper at `index`; null out of range.
  card::MapCardWrapper* wrapperAt(int32_t index) const;
  // The card shown (its nodes drawn, its bounds taken); false, keeping the
  // selection, for an index out of range.
  bool select(int32_t index);
  int32_t selected() const { return selected_; }
  // Whether a card has a laid-out view tree.
  bool hasCard() const;
  const float* bounds() const { return bounds_; }
  float width() const { return bounds_[2] - bounds_[0]; }
  float height() const { return bounds_[3] - bounds_[1]; }
  const CardLayoutScale& scale() const { return scale_; }
  void setFboScale(float fbo) { scale_.fbo = fbo; }
  uint8_t buildStage() const { return buildStage_; }
  void setBuildStage(uint8_t stage) { buildStage_ = stage; }
  bool isPlainCard() const { return plainCard_; }
  bool batchDraw() const { return batchDraw_; }
  bool showBorder() const { return showBorder_; }
  // The cards were inflated under a CardMeasureDeferral and not measured
  // yet: no size, collision items or nodes until a rebuild.
  bool measurePending() const { return measurePending_; }
  // Set by a build; the layout pass clears it once it drew the change.
  bool contentChanged() const { return contentChanged_; }
  // The nodes are built anew at the next layout pass (markDirty).
  void markContentChanged() { contentChanged_ = true; }
  void clearContentChanged() {
    contentChanged_ = false;
    layoutStale_ = false;
  }
  int32_t key() const { return key_; }
  // The collision items of the marker views of a card with a main view.
  const MapCardCollisionInfo& collision() const { return collision_; }
  // Shows or hides the marker group `marker`; true when that changed the
  // card (its bounds are then taken again).
  bool setHiddenId(const std::string& marker, bool show);
  // The owner's collision result for a group (MapCardCollisionInfo::
  // updateDisplayState); a change takes the bounds again.
  bool updateDisplayState(uint32_t groupHash, int32_t itemId, bool select, int32_t& code);
  // One more than the card's largest marker layer; 1 after each build.
  int32_t layerCount() const { return layerCount_; }
  // The collision layer the owner lays out now.
  void setCurrentLayer(int32_t layer) { currentLayer_ = layer; }
  int32_t currentLayer() const { return currentLayer_; }

  MapCardResourceMgr& resources() { return *resources_; }
  // The render nodes of the first card (a container; empty without one).
  MapMarkerBase& root() { return *root_; }
  const MapMarkerBase& root() const { return *root_; }
  // The debug border's outlines of the card's views and collision boxes
  // (empty unless the card shows its border), drawn over its nodes.
  const MapMarkerBase& outlines() const { return *outlines_; }
  // Hands over the current render nodes and starts an empty root (the old
  // tree of a transition).
  std::unique_ptr<MapMarkerBase> releaseRoot();
  // Whether `view`'s children (or a deeper group's) name a main view.
  bool findMainView(const card::View& view, int32_t cardKind);

 private:
  // A layout result is a record of the set's state; the builds fill it.
  friend class MapCardLayoutResult;
  friend class CardLayoutBuilds;

  vitrel::SmartPtr<card::MapCardWrapper> makeWrapper(const CardLayoutEnv& env) const;
  void inflate(card::MapCardWrapper& wrapper, const std::string& xml, const std::vector<std::string>& keys) const;
  void applyParams(card::MapCardWrapper& wrapper, const std::map<std::string, std::string>& params,
                   std::map<std::string, uint8_t>* parameterKinds) const;
  void readCardFlags(const card::MapCardWrapper& wrapper);
  // Waits for the images of the first card, else rebuilds.
  void finishBuild(const CardLayoutEnv& env);
  // Leaves the measuring to a later rebuild (CardMeasureDeferral).
  void deferMeasure();
  void updateBounds();
  void buildLabelItems();

  std::vector<vitrel::SmartPtr<card::MapCardWrapper>> wrappers_;
  // Shared with the wrappers' image providers, which may outlive the set.
  std::shared_ptr<MapCardResourceMgr> resources_;
  std::unique_ptr<MapMarkerBase> root_;
  CardLayoutScale scale_;
  float bounds_[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  uint8_t buildStage_ = kCardStageNone;
  bool boundsReady_ = false;
  bool plainCard_ = false;
  bool batchDraw_ = false;
  bool showBorder_ = false;
  bool noMainAttribute_ = true;
  bool contentChanged_ = true;
  int32_t key_ = card::kDefaultCardKey;
  int32_t layerCount_ = 1;
  int32_t selected_ = 0;
  MapCardCollisionInfo collision_;
  int32_t currentLayer_ = 0;
  int32_t nodeGlyphEngineId_ = 0;
  IMapCardPlaceFactory* nodePlaceFactory_ = nullptr;
  std::unique_ptr<MapMarkerBase> outlines_;
  bool multiCard_ = false;
  CardSideItems sides_;
  bool withAnchors_ = false;
  bool cardsOpen_ = false;
  bool measurePending_ = false;
  // Set by a rebuild until the pass drew it: nodes of a new layout are
  // never only re-anchored.
  bool layoutStale_ = true;
  // A selection left the nodes of another item.
  bool nodesStale_ = false;
  // The cards are a layout result's, shared with other sets.
  bool sharedCards_ = false;
  bool hasIcon_ = false;
  float iconCentre_[2] = {0.0f, 0.0f};
};

// The builds of a set's cards that are not one layout text: the multi-card
// build of a marker's cards one by one (the POI card markup's), and the
// preloads of layouts. A view of the set, made by CardLayoutSet::builds.
class CardLayoutBuilds {
 public:
  explicit CardLayoutBuilds(CardLayoutSet& set) : set_(set) {}

  // `beginCards` drops the cards held and opens the build; `addCardXml`
  // adds one card of `xml` at scale density / max(t, 1) with its anchor
  // and its side words `id`, `addCardCopy` one that copies the card of
  // `from` (its views, at that scale), both false, adding nothing, while no
  // build is open; `endCards` builds them (false when no build was open):
  // with anchors their label card items are placed by side
  // (CardLabelItem), so that two cards of partner sides share one item.
  void beginCards();
  bool addCardXml(const CardLayoutEnv& env, const std::string& xml, float anchorX, float anchorY, const std::string& id,
                  float t);
  bool addCardCopy(const CardLayoutEnv& env, card::MapCardWrapper& from, float anchorX, float anchorY,
                   const std::string& id, float t);
  // The card added last while the build is open (null otherwise), and
  // measuring it: false without one, else true with its frame (its
  // content rectangle in layout pixels) in `frame` when given.
  card::MapCardWrapper* lastWrapper() const;
  bool measureLastCard(card::FrameRect* frame);
  bool endCards(const CardLayoutEnv& env, bool remeasure, bool withAnchors);
  // Inflates each layout text of `layout` (with its parameters) only to
  // note the resources its views name: the set's resource manager keeps
  // them as preloads (MapCardResourceMgr::collectPreloads) and their URLs
  // are appended to `resources` when given. No card is built or kept;
  // answers the layouts that inflated.
  size_t preloadLayoutXMLs(const CardLayoutEnv& env, const CardMarkerLayout& layout,
                           std::vector<std::string>* resources);

 private:
  CardLayoutSet& set_;
};

}  // namespace veld
