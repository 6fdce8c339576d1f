// The card side of a point label. A point label that can show a card owns
// one MapLabelComponent: it keeps up to six card layouts (one per card
// state, each drawn by its own CMapCardComponent), knows which state is
// shown, which one is wanted and which one a running change started from,
// starts the card's fades when the card asks for them, and answers hit
// tests, collision queries and click information.
//
// The component keeps its own state (modes, entries, animation, the card
// record) and owns four parts: what the host sets on the shown card
// (MapLabelCardCommands), the card's height, projection and scales
// (MapLabelCardPlacement), its collision rectangles, hit test and click
// report (MapLabelCardHits) and the host's look values (MapLabelCardLook).
// The JSON card item's widget ids, icon keys and cascade table are the
// entry table's (CardEntryTable), the template values its binder's.
//
// Card states are PointStateDetail values; the six fixed entries of the
// entry table hold their cards. The label's card record (LabelCardInfo)
// belongs to the point label; the component only points to it and does
// nothing that needs it while it is missing.
//
// Display modes: 2 initial, 1 shown, 0 hidden. Display phases: 2 settled,
// 3 state transition running, 0 cleared, otherwise the kind of the
// animation request being played (1 fade-in, 4 fade-out, the triggered
// kinds).
//
// Threads: logic thread only, except the animation's request queue, which
// other threads may fill through MapLabelAnimation::TriggerAnimationState.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "labels/card/card_entry_table.h"
#include "labels/card/map_label_animation.h"
#include "labels/card/point_state_detail.h"
#include "labels/card_info/label_card_info.h"
#include "labels/component/card_layout_keep.h"
#include "labels/component/map_label_card_commands.h"
#include "labels/component/map_label_card_hits.h"
#include "labels/component/map_label_card_look.h"
#include "labels/component/map_label_card_placement.h"
#include "labels/component/poi_card_builds.h"
#include "map_modules/components/map_card_component.h"
#include "render/math/math.h"

namespace vitrel {
class Framework;
class LayoutParameter;
}  // namespace vitrel

namespace maco {
class LabelStyleProvider;
}

namespace veld {

class PoiLayout;
class PoiLayoutCache;
struct PoiIconRequest;

// Label kinds.
inline constexpr uint32_t kLabelKindJsonCard = 5;
// Card modes.
inline constexpr uint32_t kCardModeWorld = 1;
inline constexpr uint32_t kCardModeScreen = 2;
inline constexpr uint32_t kCardModeRenderMode2 = 4;
// Dirty levels.
inline constexpr uint32_t kCardClean = 0;
inline constexpr uint32_t kCardChanged = 1;
inline constexpr uint32_t kCardJumped = 2;
// Display phase of a running state transition, and of cleared state.
inline constexpr int32_t kPhaseTransition = 3;
inline constexpr int32_t kPhaseCleared = 0;
// Fade duration after construction, and the one used when it is 0 (ms).
inline constexpr uint32_t kDefaultFadeMs = 450;
inline constexpr uint32_t kZeroFadeMs = 330;
// The token that adds the overshooting scale to a fade-in.
inline constexpr int32_t kOvershootFadeToken = 1000;
// Option of the card animation record that the overshoot sets.
inline constexpr int32_t kFadeOptionOvershoot = 1;

// What a click on the card reports.
struct CardClickInfo {
  int64_t templateKey = 0;
  uint8_t type = 0;
  double x = 0.0;
  double y = 0.0;
  CardStringMap templateValues;
  uint8_t layoutFlag = 0;
  CardLayoutRecord layout;
  int32_t anchorKind = 0;
  int32_t layoutIndex = -1;
};

// The name binding of the label's card: the request the card-data store
// answered (template key, name and position, and the style variant
// selector of the answer); it may carry a layout to start a transition
// with.
struct CardNameBinding {
  uint64_t templateKey = 0;
  std::string name;
  double x = 0.0;
  double y = 0.0;
  uint16_t styleVariant = 0;
  bool hasLayout = false;
  CardLayoutRecord layout;
  uint8_t options[3] = {0, 0, 0};
  uint8_t addsAlternativeFlag = 0;
};

// What a refresh of the label's card is told (zoom level, requested card
// state).
struct CardUpdateInfo {
  // 12: the indoor-style refresh.
  int32_t eventKind = 0;
  int32_t level = 0;
  // A card state, or 32770 (the holder's default state, which needs a
  // style record), 32768 (the holder's default state), -1 (the base state).
  int32_t requestedState = 0;
  uint8_t flag = 0;
  uint8_t force = 0;
  uint8_t hasRequestedState = 0;
};

// Event kind of the indoor-style refresh.
inline constexpr int32_t kCardUpdateIndoorEvent = 12;

// The map data's indoor-style predicate of the view (state 59 with bit 4
// set and bit 2 clear); false without a framework.
bool IsIndoorStyleActive(vitrel::Framework* framework);
// Whether a card refresh of `eventKind` resets the card of an
// indoor-styled label at `level`: the indoor-style refresh keeps it only
// while the predicate holds and the level is 16 or more; other refreshes
// reset it exactly then.
bool IndoorRefreshResetsCard(bool indoorStyle, int32_t eventKind, int32_t level);
// Requested states that name the holder's default state.
inline constexpr int32_t kRequestDefaultStateWithStyle = 32770;
inline constexpr int32_t kRequestDefaultState = 32768;

// What the point label hands the card layout every frame.
struct MapLabelRenderCtx {
  float scale = 1.0f;
  uint8_t transitionsAllowed = 1;
  bool hasAnchorOffset = false;
  vitrel::Vector2f anchorOffset{0.0f, 0.0f};
  // Copied into the marker render context.
  uint8_t firstFlag = 0;
  // Take the anchor from the label style table.
  uint8_t useStyleAnchor = 0;
  // Copied into the marker render context with the screen depth.
  uint8_t thirdFlag = 0;
};

class MapLabelComponent : public CMapCardOwner {
 public:
  // `withExtraValue`: point labels ask for the extra value, which switches
  // the perspective scale of their cards on. `clock` and `playerFactory`
  // reach the animation (null: the engine's clock and card player).
  explicit MapLabelComponent(bool withExtraValue, MapLabelAnimation::Clock clock = nullptr,
                             CardAnimationPlayerFactory playerFactory = nullptr);
  ~MapLabelComponent() override;
  MapLabelComponent(const MapLabelComponent&) = delete;
  MapLabelComponent& operator=(const MapLabelComponent&) = delete;

  // The card's fade request during its layout: builds the descriptors of
  // the display phase and plays them; true when the player took them.
  bool StartFade(vitrel::Framework* framework, const std::string& channel,
                 const std::vector<std::string>* phase2Animations, const std::vector<std::string>* phase5Animations,
                 const CardFadeParams* params, CardAnimationRecord& out) override;

  // Kind, card mode block, layout index, poi id, last layout scale, the
  // billboard and earth-barrage flags, position, height, scale factor,
  // dirty level, card mode, 3-D flag, laid-out flag, zoom range, the card
  // info's contents (when both have one), the extra value (when both have
  // one) and the entry table (`deep` passed on).
  void CopyFrom(const MapLabelComponent& other, bool deep);

  // Display mode. Any mode other than 1 clears the laid-out flag first.
  bool SetDisplayMode(int32_t mode, bool hidden, bool focus);
  void SetDisplayModeRaw(int32_t mode) { modes_.setDisplayModeRaw(mode); }
  void SetStateAndMode(int32_t state, int32_t mode);

  // Clearing.
  void ClearCurrentAnimation();
  void ClearTransition();
  void ClearFromKey();
  void ResetCard(bool dropHolder);
  void MarkRebind();
  CMapCardComponent* RefreshTargetEntry(vitrel::Framework* framework, bool allowStyleBuild);

  // Card state selection and binding.
  // The refresh at a new zoom level, style or requested state: picks the
  // target state, its style record and binds its card, starting a
  // transition when the shown template changes. `visibleFlag` null counts
  // as visible; `focus` false keeps the label out of its focus variant.
  void UpdateCardState(vitrel::Framework* framework, const CardUpdateInfo& update, const uint8_t* visibleFlag,
                       bool focus);
  // The card values of the listed sub-cards from their styles.
  void BindSubCards(vitrel::Framework* framework);
  // Binds the card's name template: asks the card-data store for the
  // request made under this label's template key, name and position (the
  // icon request of the label this one was copied from); on an answer the
  // card info takes its style variant selector and the answered request
  // becomes the name-binding record. False (no record) without a store,
  // card info or name, or when the store has no such request.
  bool BindNameTemplate(vitrel::Framework* framework);
  // The template key (the card info's style id), the name (the binder's,
  // else its "${name}" value) and the world position under which a
  // request for this label's name is made and found; false without card
  // info or name.
  bool FillNameRequestKey(PoiIconRequest* request) const;
  // Height, 3-D flag and the current style record's flags into the card
  // info.
  void SyncCardInfo(vitrel::Framework* framework);
  bool SelectTargetState(vitrel::Framework* framework, bool focus, bool checkStyle, int32_t level);
  void ApplyBaseState(bool forced);
  void SetFixedState(bool selected, bool hold);
  void EnsureCardComponent(CardEntry& entry, float density);
  CMapCardComponent* RefreshEntry(vitrel::Framework* framework, const PointStateDetail& key, bool allowStyleBuild);
  void BindCardEntry(vitrel::Framework* framework, CardEntry& entry, const PointStateDetail& key, bool allowStyleBuild);
  bool LoadStyleHolder(vitrel::Framework* framework);
  // The current entry's card from the stored layout of its template when
  // it has a template but no card yet.
  void BindCurrentTemplate(vitrel::Framework* framework);

  // Places the card once per frame: visibility (enabled, on screen, below
  // the sky line, depth in [0, 1]), the card to draw, state transitions,
  // scale and the hand-over to the card renderer. `screenPos` gets the
  // anchor (x, y pixels, z depth). True when the card was laid out or still
  // animates; false when it must not be drawn this frame.
  bool LayoutCard(vitrel::LayoutParameter* param, MapLabelRenderCtx* renderCtx, vitrel::Vector3f& screenPos);

  // The zoom window of a refresh: when `level` lies below the minimum or
  // above the maximum zoom the card is reset (or, while it is shown or
  // animating with a style record, its reset is left to the next refresh)
  // and true is answered; a level on a bound keeps the card.
  bool ApplyZoomWindow(int32_t level, bool force);

  // Setters.
  void SetForceBaseState(bool flag) { forceBaseState_ = flag ? 1 : 0; }
  bool IsForceBaseState() const { return forceBaseState_ != 0; }
  void SetHold(bool flag);
  void SetCullCheck(bool flag);
  // The float property goes to the shown card and every later one (the
  // cards are made with the float-properties flag from now on).
  void SetFloatProperty(const std::string& name, float value);
  void SetLayoutXml(const std::string& xml, float density);

  // Queries.
  bool IsCardSettled();
  bool IsCurrentEntryBound();
  bool IsFixed() const { return cardInfo_ != nullptr && cardInfo_->fixed != 0; }
  bool IsSelected() const { return cardInfo_ != nullptr && cardInfo_->selected != 0; }
  bool IsPrepared() const { return cardInfo_ != nullptr && cardInfo_->prepared != 0; }
  bool IsStyleReady() const { return cardInfo_ == nullptr || cardInfo_->IsStyleReady(); }
  uint16_t GetSmallValueA() const { return cardInfo_ != nullptr ? cardInfo_->smallValueA : 0; }
  uint16_t GetSmallValueB() const { return cardInfo_ != nullptr ? cardInfo_->smallValueB : 0; }
  const std::vector<LabelSubCard>* GetSubCards() const { return cardInfo_ != nullptr ? &cardInfo_->subCards : nullptr; }
  const uint16_t* GetCardInfoExtra() const { return extraValue_.get(); }
  // Sets the extra value when the component has one.
  void SetCardInfoExtra(uint16_t value) {
    if (extraValue_) *extraValue_ = value;
  }
  int32_t MaxTransitionDuration(vitrel::Framework* framework, int32_t kind);
  bool ResolveIconUrl(vitrel::Framework* framework, int64_t key, std::string& out) const;

  // Fields the point label and the card layout set and read.
  void SetCardInfo(LabelCardInfo* info) { cardInfo_ = info; }
  LabelCardInfo* cardInfo() const { return cardInfo_; }
  CardModeBlock& modes() { return modes_; }
  CardEntryTable& entries() { return entries_; }
  MapLabelAnimation& animation() { return animation_; }
  // What the host sets on the shown card (tilt, rotation, view list, queued
  // display and content updates, ...).
  MapLabelCardCommands& commands() { return commands_; }
  // The card's height, anchor projection, density and scales.
  MapLabelCardPlacement& placement() { return placement_; }
  // The card's collision rectangles, hit test and click information.
  MapLabelCardHits& hits() { return hits_; }
  // The host's look values of the card item.
  MapLabelCardLook& look() { return look_; }

  uint32_t labelKind = 0;
  uint32_t origin = 0;
  int32_t layoutIndex = -1;
  std::string poiId;
  float lastLayoutScale = 1.0f;
  float lastFixedScale = 1.0f;
  float lastAlpha = 1.0f;
  uint8_t billboard = 0;
  uint8_t earthBarrage = 0;
  vitrel::Vector3d worldPosition{0.0, 0.0, 0.0};
  float height = 0.0f;
  float scaleFactor = 1.0f;
  uint32_t dirtyLevel = kCardChanged;
  std::unique_ptr<CardNameBinding> nameBinding;
  float minZoom = 0.0f;
  float maxZoom = 0.0f;
  uint32_t cardMode = kCardModeWorld;
  uint8_t style3d = 1;
  uint8_t rebindRequested = 0;
  uint32_t fadeDurationMs = kDefaultFadeMs;
  int32_t animationToken = 0;
  void* renderContextObject = nullptr;
  uint8_t cullCheck = 0;
  uint8_t markStyle = 1;
  uint8_t laidOut = 0;
  uint8_t customFadeInPending = 0;
  uint8_t customFadeInStarted = 0;
  uint8_t aboveHorizon = 0;
  uint32_t creationFlags = kCardCreateSecondExtension;
  uint8_t animationsEnabled = 1;
  void* renderHook = nullptr;
  // The view's store of built card layouts (not owned); null when the
  // view has none.
  PoiLayoutCache* cardDataStore = nullptr;
  // The view's POI card pass (not owned); null: POI cards are built on the
  // spot.
  PoiCardBuilds* poiCardBuilds = nullptr;
  // Whether the world z differed from 0 at the last height update.
  uint8_t heightNonZero = 0;
  // The view's label style provider (not owned); null: the holder the
  // label was given stays.
  maco::LabelStyleProvider* styleProvider = nullptr;
  // The card layout kept while the card is settled and its inputs hold.
  CardLayoutKeep layoutKeep;

 private:
  // The component's answers to the card mode block.
  class ModeCallbacks : public CardModeCallbacks {
   public:
    explicit ModeCallbacks(MapLabelComponent& owner) : owner_(owner) {}
    void ClearCurrentAnimation() override { owner_.ClearCurrentAnimation(); }
    void ClearTransition() override { owner_.ClearTransition(); }
    void TriggerAnimation(const PointStateDetail& key, int32_t kind) override { owner_.animation_.post(key, kind); }
    void SetDirtyLevel(int32_t level) override { owner_.dirtyLevel = static_cast<uint32_t>(level); }
    bool WantsVariantTransition(int32_t, bool, bool) override {
      return owner_.cardInfo_ != nullptr && owner_.cardInfo_->variantTransition != 0;
    }
    float HeightOf(const PointStateDetail&) override { return static_cast<float>(owner_.worldPosition.z); }

   private:
    MapLabelComponent& owner_;
  };

  // Gives the entry's card a stored layout's template and data.
  void BindStoredLayout(vitrel::Framework* framework, CardEntry& entry, const PoiLayout& stored);
  CMapCardComponent* CurrentCard();
  // `raw`: the hidden state takes the base card's entry.
  bool PlayFade(const std::string& name, const CardAnimationDescriptors& descriptors, CardAnimationRecord& out,
                bool* finished, vitrel::Framework* framework);

  CardModeBlock modes_;
  CardEntryTable entries_;
  MapLabelAnimation animation_;
  LabelCardInfo* cardInfo_ = nullptr;
  std::unique_ptr<uint16_t> extraValue_;
  uint8_t forceBaseState_ = 0;
  ModeCallbacks callbacks_{*this};
  MapLabelCardCommands commands_;
  MapLabelCardPlacement placement_{*this};
  MapLabelCardHits hits_{*this};
  MapLabelCardLook look_;
  // Kept storage of the descriptors a fade is started with (empty between
  // calls), and whether a call is using it.
  CardAnimationDescriptors fadeDescriptors_;
  uint8_t fadeDescriptorsInUse_ = 0;
  // The POI card build queued in the view's pass (held while the label
  // lives; the pass keeps it weakly).
  std::shared_ptr<PoiCardTicket> poiTicket_;
};

// The card of a card entry (null for a null entry or one without a card).
inline CMapCardComponent* CardOfEntry(CardEntry* entry) {
  return entry != nullptr ? static_cast<CMapCardComponent*>(entry->card.Get()) : nullptr;
}

// The anchor test of cards: whether (x, y) lies in the viewport w x h
// widened by half of it on every side, and at least one pixel inside
// that.
bool CardAnchorInView(float x, float y, float w, float h);

// The screen-height scale curve at `x`: the first y before the first
// point, the last y after the last one (and outside [0, 1]), linear
// between; 1 for fewer than two points, lists of different lengths or
// unsorted points.
float ScreenHeightScale(const std::vector<float>& xs, const std::vector<float>& ys, float x);

}  // namespace veld
