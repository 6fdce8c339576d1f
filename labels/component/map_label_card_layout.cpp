// The per-frame card layout of MapLabelComponent: visibility, the card to
// draw, state transitions, scale and the hand-over to the card renderer.
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "glyph/label_base/label_log.h"
#include "labels/card_info/label_style_provider.h"
#include "labels/component/card_frame_values.h"
#include "labels/component/card_layout_keep.h"
#include "labels/component/map_label_component.h"
#include "labels/geometry/label_geometry.h"
#include "map_base/poi/point_label_services.h"
#include "render/base/parameter_table.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/base/state_snapshot.h"
#include "render/base/value.h"
#include "render/framework/framework.h"
#include "render/framework/framework_service_keys.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/math/camera.h"
#include "render/system/texture.h"

namespace veld {

namespace {

// Alpha change of a billboard card that makes it jump.
constexpr float kAlphaJump = 0.1f;
// States of the frame layout.
constexpr int32_t kBoolStateNoStyleRefresh = 287;
constexpr int32_t kBoolStateCustomFadeIn = 225;
constexpr int32_t kIntStateBillboardFrame = 9;
constexpr int32_t kIntStateCustomFadeInFrames = 8;
constexpr int32_t kValueStateCustomFadeInPoi = 41;
constexpr int32_t kFrameCardScale = 0;
// Label kinds that switch the card's cull check on, and the kind whose
// card keeps its scale.
constexpr uint32_t kFrameFirstCullKind = 1;
constexpr uint32_t kFrameLastCullKind = 3;
constexpr uint32_t kKindPlainScale = 6;
constexpr uint32_t kKindNoLaidOutFlag = 6;
// Base state of cards that keep their scale.
constexpr int32_t kBaseStatePlainScale = 5;
// Origin whose cards never take the style anchor.
constexpr uint32_t kOriginOwnAnchor = 2;
// Transition kinds.
constexpr int32_t kTransitionHiddenBackward = 1;
constexpr int32_t kTransitionHiddenForward = 0;
constexpr int32_t kTransitionPlain = 1;
constexpr int32_t kTransitionSelectedPair = 2;
constexpr int32_t kTransitionSelectedVariant = 3;
// Fade requests of the marker render context.
constexpr int32_t kFadeRequestIn = 1;
constexpr int32_t kFadeRequestOut = 2;

using card_frame::BoolState;
using card_frame::FloatParam;
using card_frame::IntState;
using card_frame::Near;
using card_frame::StatesOf;

maco::PointLabelServices* FrameServices(vitrel::Framework* framework) {
  return framework != nullptr ? maco::GetPointLabelServices(framework) : nullptr;
}

// The height a key was chosen with (kept in its word).
float FrameKeyHeight(const PointStateDetail& key) {
  float h = 0.0f;
  memcpy(&h, &key.word, sizeof(h));
  return h;
}

bool FrameHasVariant(const PointStateDetail& key) { return key.variant == 1; }

}  // namespace

float ScreenHeightScale(const std::vector<float>& xs, const std::vector<float>& ys, float x) {
  if (xs.size() < 2 || xs.size() != ys.size()) return 1.0f;
  if (x < 0.0f || x < xs.front() || x == xs.front()) return ys.front();
  if (x > 1.0f || x > xs.back() || x == xs.back()) return ys.back();
  for (size_t k = 1; k < xs.size(); ++k) {
    if (xs[k - 1] <= x && x <= xs[k]) {
      const float span = xs[k] - xs[k - 1];
      if (span <= 0.0f) return ys[k];
      return ys[k - 1] + (ys[k] - ys[k - 1]) * (x - xs[k - 1]) / span;
    }
  }
  return 1.0f;
}

namespace {

// One run of MapLabelComponent::LayoutCard, step by step: the style
// refresh, whether the card is enabled, its height and tilt, the projected
// anchor and its visibility, the direction of a state change, the running
// animation request, the queued card operations, the card to draw, a state
// transition to start, the card's position and scale, the marker render
// context, the card's layout and the animation bookkeeping after it.
class CardLayoutPass {
 public:
  CardLayoutPass(MapLabelComponent& component, vitrel::LayoutParameter* param, const MapLabelRenderCtx& ctx,
                 vitrel::Vector3f& screenPos)
      : c_(component),
        modes_(component.modes()),
        animation_(component.animation()),
        entries_(component.entries()),
        param_(param),
        ctx_(ctx),
        screenPos_(screenPos),
        framework_(param != nullptr ? param->GetFramework() : nullptr),
        services_(FrameServices(framework_)),
        view_(services_ != nullptr ? services_->parameters : nullptr) {}

  bool Run() {
    const bool refreshed = RefreshStyle();
    globe_ = BoolState(framework_, vitrel::kBoolStateGlobe);
    if (!globe_ && !IsEnabled()) {
      c_.layoutKeep.Forget();
      c_.ClearFromKey();
      return false;
    }
    ApplyHeightAndTilt();
    camera_ = framework_ != nullptr ? framework_->GetCamera() : nullptr;
    if (!globe_ && !IsOnScreen()) {
      c_.layoutKeep.Forget();
      return false;
    }
    // A settled card whose inputs hold keeps the layout it has; only its
    // place on the screen and its scale, which the collision side moves
    // between frames, are set again.
    CardLayoutKey key;
    const bool keyed = !refreshed && KeyOfFrame(key);
    if (keyed && c_.layoutKeep.Holds(key)) {
      PlaceKeptCard();
      return true;
    }
    const bool laidOut = LayOut();
    if (keyed && laidOut && IsSettled()) {
      c_.layoutKeep.Note(key);
    } else {
      c_.layoutKeep.Forget();
    }
    return laidOut;
  }

 private:
  // The layout from the running animation request on (Run's steps after
  // the anchor test).
  bool LayOut() {
    animation_.collectQueued();
    ReadStateChange();
    const PointStateDetail working = RunningRequest();
    c_.BindCurrentTemplate(framework_);
    currentEntry_ = Find(entries_, modes_.currentKey, false);
    currentCard_ = CardOfEntry(currentEntry_);
    if (currentCard_ != nullptr) RunPendingOps();
    ChooseDrawnCard(working);
    if (drawn_ != nullptr) {
      if (mayStart_ && fromCard_ != nullptr && fromCard_ != drawn_ && !fromCard_->display().noTransitionFlag() &&
          !drawn_->display().noTransitionFlag()) {
        StartStateTransition();
      }
      c_.ClearFromKey();
      PlaceAndScale();
      MarkerRenderContext context = RenderContext();
      drawn_->layout(param_, context);
      c_.laidOut = 1;
    }
    return AfterLayout();
  }

  LabelCardInfo* info() const { return c_.cardInfo(); }

  // A dirty style refreshes the current entry (unless the view holds the
  // refresh back); true when the style was dirty.
  bool RefreshStyle() {
    if (modes_.styleDirty == 0) return false;
    int32_t counter = 0;
    if (view_ != nullptr && view_->GetStyleRefresh(counter) &&
        (counter == 0 || !BoolState(framework_, kBoolStateNoStyleRefresh))) {
      c_.RefreshEntry(framework_, modes_.currentKey, true);
    }
    modes_.styleDirty = 0;
    return true;
  }

  // Whether nothing of the card moves on by itself: no triggered
  // animation, queued card operation, transition, custom fade-in or name
  // binding layout, the current card shown in full with its build done and
  // its icon image in place, and either no animation at all or one fade
  // request whose fade the view refused (a view without an animation
  // manager refuses it every frame until its services change).
  bool IsQuiet(const CMapCardComponent* card) const {
    if (card == nullptr || !card->hasLayout() || !animation_.triggered().empty() || !animation_.queueIsEmpty() ||
        c_.commands().HasPendingOps() || c_.customFadeInPending != 0 ||
        (c_.nameBinding != nullptr && c_.nameBinding->hasLayout)) {
      return false;
    }
    const CardAnimationPlayer* player = animation_.player();
    if (player != nullptr && player->isRunning()) return false;
    if (animation_.pending().empty()) {
      if (modes_.displayPhase != kPhaseSettled || modes_.animating != 0) return false;
    } else if (animation_.pending().size() != 1 || player == nullptr ||
               modes_.displayPhase != animation_.pending().front().kind || card->record().lastFadeTaken()) {
      return false;
    }
    const CardDisplayState& display = card->display();
    if (display.hasTransition() || display.hasContentTransition() || !display.isShown() || !display.isDisplayDone()) {
      return false;
    }
    if (card->layouts().buildStage() == kCardStageWaiting) return false;
    return card->iconUri().empty() || card->views().hasImageTexture(kCardIconSlot);
  }

  // After a full layout: the card drawn is the current one and is quiet.
  bool IsSettled() const {
    return drawn_ != nullptr && drawn_ == currentCard_ && fromCard_ == nullptr && IsQuiet(drawn_);
  }

  // The inputs the layout of a quiet card reads; false (no key) while the
  // card is not quiet or the custom fade-in is on.
  bool KeyOfFrame(CardLayoutKey& key) {
    CMapCardComponent* card = CardOfEntry(Find(entries_, modes_.currentKey, false));
    if (!IsQuiet(card) || framework_ == nullptr || BoolState(framework_, kBoolStateCustomFadeIn)) return false;
    const vitrel::StateMachine* states = StatesOf(framework_);
    key.AddPointer(states);
    key.Add(states != nullptr ? states->Serial() : 0);
    key.Add(states != nullptr ? states->Revision() : 0);
    key.AddPointer(camera_);
    if (camera_ != nullptr) {
      const vitrel::CameraViewport& viewport = camera_->GetViewport();
      key.Add(static_cast<uint64_t>(static_cast<uint16_t>(viewport.width)) << 16 |
              static_cast<uint16_t>(viewport.height));
      const float* m = camera_->GetViewProjMatrix().m;
      for (int i = 0; i < 16; i += 2) key.Add(static_cast<uint64_t>(FloatBits(m[i])) << 32 | FloatBits(m[i + 1]));
      const vitrel::Vector3f local = camera_->WorldToLocal(c_.worldPosition.x, c_.worldPosition.y, c_.worldPosition.z);
      key.AddFloat(local.x);
      key.AddFloat(local.y);
      key.AddFloat(local.z);
    }
    key.AddFloat(screenPos_.x);
    key.AddFloat(screenPos_.y);
    key.AddFloat(screenPos_.z);
    key.Add(globe_ ? 1 : 0);
    key.AddPointer(param_);
    key.Add(vitrel::ServiceTable(framework_).Changes());
    key.Add(static_cast<uint64_t>(animation_.pending().size()) << 32 | static_cast<uint32_t>(modes_.displayPhase));
    if (!animation_.pending().empty()) {
      key.Add(static_cast<uint32_t>(animation_.pending().front().kind));
      AddDetail(key, animation_.pending().front().detail);
    }
    key.Add(modes_.animating);
    key.AddPointer(services_);
    key.AddPointer(view_);
    // The style table's card anchor, when the layout takes it.
    if (ctx_.useStyleAnchor != 0 && c_.cardMode != kCardModeScreen && services_ != nullptr &&
        services_->styles != nullptr) {
      const maco::LabelStyleEntry* entry = services_->styles->Entry(maco::kCardStyleAnchorEntry);
      key.AddPointer(entry);
      if (entry != nullptr) {
        key.AddFloat(entry->anchor[0]);
        key.AddFloat(entry->anchor[1]);
        key.AddFloat(entry->offset[0]);
        key.AddFloat(entry->offset[1]);
      }
    }
    // The render context of the label.
    key.AddFloat(ctx_.scale);
    key.AddFloat(ctx_.anchorOffset.x);
    key.AddFloat(ctx_.anchorOffset.y);
    key.Add(static_cast<uint64_t>(ctx_.transitionsAllowed) | static_cast<uint64_t>(ctx_.hasAnchorOffset ? 1 : 0) << 8 |
            static_cast<uint64_t>(ctx_.firstFlag) << 16 | static_cast<uint64_t>(ctx_.useStyleAnchor) << 24 |
            static_cast<uint64_t>(ctx_.thirdFlag) << 32);
    // The component.
    key.AddDouble(c_.worldPosition.x);
    key.AddDouble(c_.worldPosition.y);
    key.AddDouble(c_.worldPosition.z);
    key.AddFloat(c_.height);
    key.AddFloat(c_.scaleFactor);
    key.AddFloat(c_.lastLayoutScale);
    key.AddFloat(c_.lastFixedScale);
    key.AddFloat(c_.lastAlpha);
    key.Add(static_cast<uint64_t>(c_.labelKind) << 32 | c_.origin);
    key.Add(static_cast<uint64_t>(c_.cardMode) << 32 | c_.dirtyLevel);
    key.Add(static_cast<uint64_t>(static_cast<uint32_t>(c_.layoutIndex)) << 32 | c_.laidOut);
    key.Add(static_cast<uint64_t>(c_.billboard) | static_cast<uint64_t>(c_.earthBarrage) << 8 |
            static_cast<uint64_t>(c_.cullCheck) << 16 | static_cast<uint64_t>(c_.animationsEnabled) << 24 |
            static_cast<uint64_t>(c_.aboveHorizon) << 32 | static_cast<uint64_t>(c_.style3d) << 40 |
            static_cast<uint64_t>(c_.customFadeInStarted) << 48 | static_cast<uint64_t>(entries_.iconIsBrand) << 56);
    key.AddPointer(c_.renderHook);
    key.AddPointer(c_.GetCardInfoExtra());
    // The card states.
    AddDetail(key, modes_.currentKey);
    AddDetail(key, modes_.fromKey);
    AddDetail(key, modes_.transitionKey);
    key.Add(static_cast<uint64_t>(static_cast<uint32_t>(modes_.displayMode)) << 32 |
            static_cast<uint32_t>(modes_.baseState));
    // The card record and its style.
    const LabelCardInfo* record = info();
    key.AddPointer(record);
    if (record != nullptr) {
      key.AddPointer(record->styleHolder.Get());
      key.AddPointer(record->styleRecord);
      key.Add(static_cast<uint64_t>(record->styleId) << 32 | record->StyleVariantSelector());
      key.Add(static_cast<uint64_t>(record->ownAnchor) | static_cast<uint64_t>(record->styleAnchorAllowed) << 8 |
              static_cast<uint64_t>(record->fixed) << 16 | static_cast<uint64_t>(record->noTilt) << 24 |
              static_cast<uint64_t>(record->prepared) << 32 | static_cast<uint64_t>(record->hold) << 40);
    }
    key.AddPointer(c_.styleProvider);
    key.Add(c_.styleProvider != nullptr ? c_.styleProvider->PutGeneration() : 0);
    // The card.
    key.AddPointer(card);
    key.Add(static_cast<uint64_t>(static_cast<uint32_t>(card->getLayoutIndex())) << 32 | card->layouts().buildStage());
    key.Add(static_cast<uint64_t>(static_cast<uint32_t>(card->record().xmlBuildCount())) << 32 |
            static_cast<uint32_t>(card->record().xmlsBuildCount()));
    return key.Complete();
  }

  static uint32_t FloatBits(float value) {
    uint32_t bits = 0;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
  }

  static void AddDetail(CardLayoutKey& key, const PointStateDetail& detail) {
    key.Add(static_cast<uint64_t>(static_cast<uint32_t>(detail.state)) << 32 | static_cast<uint32_t>(detail.word));
    key.Add(static_cast<uint64_t>(detail.focus) | static_cast<uint64_t>(detail.overrideHidden) << 8 |
            static_cast<uint64_t>(detail.flag) << 16 | static_cast<uint64_t>(detail.byte) << 24 |
            static_cast<uint64_t>(static_cast<uint8_t>(detail.tag)) << 32 |
            static_cast<uint64_t>(detail.variant) << 40);
  }

  // The kept layout's place and scale of the current card, as the layout
  // set them (the collision side places the card between frames).
  void PlaceKeptCard() {
    CMapCardComponent* card = CardOfEntry(Find(entries_, modes_.currentKey, false));
    if (card == nullptr) return;
    const vitrel::Vector3d& world = c_.worldPosition;
    if (c_.cardMode == kCardModeScreen) {
      card->pose().setScreenPosition(static_cast<float>(world.x), static_cast<float>(world.y), 0.0f);
      card->pose().setScale(c_.lastFixedScale);
      return;
    }
    const double z = globe_ ? world.z : (flat_ ? 0.0 : static_cast<double>(FrameKeyHeight(modes_.currentKey)));
    card->pose().setPosition(world.x, world.y, z);
    card->pose().setScale(c_.lastLayoutScale);
    if (camera_ != nullptr) card->pose().setScreenPosition(screenPos_.x, screenPos_.y, screenPos_.z);
  }

  // Off the globe: a hidden card that no longer animates, and a prepared
  // card without its style, are not laid out.
  bool IsEnabled() const {
    if (modes_.displayMode == kDisplayHidden && !animation_.IsAnimating()) return false;
    return !(info() != nullptr && info()->prepared != 0 && (!info()->styleHolder || info()->styleRecord == nullptr));
  }

  void ApplyHeightAndTilt() {
    c_.placement().UpdateHeight(framework_);
    const float pitch = FloatParam(framework_, vitrel::kFloatStateCameraPitch);
    flat_ = Near(pitch, 0.0f);
    if (info() != nullptr && info()->noTilt == 0) c_.commands().ApplyTilt(pitch);
    if (fabsf((flat_ ? 0.0f : c_.height) - FrameKeyHeight(modes_.currentKey)) > card_frame::kEpsilon) {
      c_.dirtyLevel = kCardChanged;
    }
    if (!flat_ && c_.billboard != 0 && IntState(framework_, kIntStateBillboardFrame) == 1) c_.dirtyLevel = kCardChanged;
  }

  // The anchor projects into the widened viewport, below the sky line (a
  // fixed card or one above the horizon ignores it) and within depth [0, 1].
  bool IsOnScreen() {
    if (camera_ == nullptr) return false;
    if (!c_.placement().ProjectAnchor(framework_, flat_ ? 0.0f : c_.height, screenPos_)) return false;
    const vitrel::CameraViewport& viewport = camera_->GetViewport();
    if (!CardAnchorInView(screenPos_.x, screenPos_.y, viewport.width, viewport.height)) return false;
    float skyFirst = 0.0f;
    float skySecond = -1.0f;
    if (c_.aboveHorizon == 0 && !c_.IsFixed() && view_ != nullptr && view_->GetSkyLine(skyFirst, skySecond)) {
      const float sky = skySecond >= 0.0f ? skySecond : skyFirst;
      if (screenPos_.y < sky) return false;
    }
    return !(screenPos_.z > 1.0f || screenPos_.z < 0.0f);
  }

  // Whether the state changed since the from-key, towards which end, and
  // whether a transition may run (a held card only away from state 1 and
  // into states other than 2).
  void ReadStateChange() {
    transitions_ = ctx_.transitionsAllowed != 0;
    if (!transitions_) return;
    const PointStateDetail& from = modes_.fromKey;
    const PointStateDetail& current = modes_.currentKey;
    if (from.state >= 0 && current.state >= 0 && !from.equals(current)) {
      keysChanged_ = true;
      towardsLower_ = current.priority(false) < from.priority(false);
      transitionAllowed_ = !(info() != nullptr && info()->hold != 0 && (from.state == 1 || current.state == 2));
    }
  }

  // The key of the running animation request (the current key without
  // one); a new request kind stops the player and becomes the phase.
  PointStateDetail RunningRequest() {
    if (animation_.pending().empty()) return modes_.currentKey;
    const CardAnimationRequest& request = animation_.pending().front();
    const PointStateDetail working = request.detail;
    if (modes_.displayPhase != request.kind) {
      animation_.stopPlayer();
      modes_.displayPhase = request.kind;
      animation_.updateTriggered(request.kind, kTriggerChangeStarted);
    }
    return working;
  }

  // The queued card operations go to the current card.
  void RunPendingOps() {
    const std::vector<PendingCardOp> ops = c_.commands().TakePendingOps();
    for (const PendingCardOp& op : ops) {
      if (op.contentUpdate != 0) {
        if (currentCard_->updateContentKey(op.viewKey, op.flag != 0)) c_.dirtyLevel = kCardChanged;
        c_.layoutIndex = currentCard_->getLayoutIndex();
      } else {
        const bool markLaidOut = c_.labelKind != 0 && c_.labelKind != kKindNoLaidOutFlag && c_.laidOut != 0;
        currentCard_->updateDisplayState(op.displayA, op.displayB, op.flag != 0, !currentCard_->hasLayout(),
                                         markLaidOut);
        const int32_t index = currentCard_->getLayoutIndex();
        if (index != c_.layoutIndex && c_.style3d != 0) {
          currentCard_->setLayoutChanged();
          if (c_.cardMode == kCardModeRenderMode2) currentCard_->markLayoutDirty();
        }
        c_.layoutIndex = index;
      }
    }
  }

  // The card to draw (the running request's, the current one, or the
  // transition's), whether a transition may start and the card it would
  // start from.
  void ChooseDrawnCard(const PointStateDetail& working) {
    drawn_ = working.differs(modes_.currentKey) ? CardOfEntry(Find(entries_, working, false)) : currentCard_;
    mayStart_ = transitions_ && transitionAllowed_;
    if (transitions_ && ((drawn_ != nullptr && drawn_->display().hasTransition()) || keysChanged_)) {
      if (animation_.pending().empty() || modes_.displayMode != kDisplayHidden) {
        animation_.clearPending();
        drawn_ = currentCard_;
      } else {
        c_.ClearFromKey();
        if (drawn_ != nullptr) drawn_->display().endTransition();
        mayStart_ = false;
      }
    }
    if (mayStart_ && modes_.fromKey.state >= 0) {
      CardEntry* fromEntry = Find(entries_, modes_.fromKey, false);
      if (fromEntry != nullptr && (currentEntry_ == nullptr || fromEntry->templateId != currentEntry_->templateId)) {
        fromCard_ = CardOfEntry(fromEntry);
      }
    }
    if (animation_.pending().empty() && modes_.displayPhase != kPhaseTransition) modes_.displayPhase = kPhaseSettled;
    if (modes_.displayPhase == kPhaseTransition) {
      CMapCardComponent* transitionCard = CardOfEntry(Find(entries_, modes_.transitionKey, false));
      if (transitionCard != nullptr) {
        drawn_ = transitionCard;
      } else {
        modes_.displayPhase = kPhaseSettled;
        drawn_ = currentCard_;
      }
    }
  }

  // The transition from the from-card's layout to the drawn card, with its
  // kind and flags.
  void StartStateTransition() {
    const PointStateDetail& from = modes_.fromKey;
    const PointStateDetail& current = modes_.currentKey;
    CardLayoutRecord fromLayout;
    bool start = fromCard_->getCurrentLayout(fromLayout, 0, false, fromCard_->getLayoutIndex());
    bool hidden = false;
    int32_t kind = kTransitionPlain;
    if (from.readState(false) == kCardStateHidden || current.readState(false) == kCardStateHidden) {
      hidden = true;
      kind = towardsLower_ ? kTransitionHiddenForward : kTransitionHiddenBackward;
    } else {
      start = start && fromCard_->getLayoutIndex() == drawn_->getLayoutIndex();
      if (from.has(2, 0) && current.has(2, 0)) {
        kind = kTransitionSelectedPair;
      } else if (from.has(kCardStateSelected, 1)) {
        kind = current.has(kCardStateSelected, 1) ? kTransitionSelectedVariant : kTransitionPlain;
      }
    }
    if (!start) return;
    drawn_->beginStateTransition(fromLayout, 0, false, 255, towardsLower_, hidden, kind);
    const bool variantTransition = info() != nullptr && info()->variantTransition != 0;
    uint32_t flags = 0;
    if (variantTransition && FrameHasVariant(from) && !FrameHasVariant(current)) flags |= kCardTransitionVariant;
    if (variantTransition && hidden && (FrameHasVariant(from) || FrameHasVariant(current))) {
      flags |= kCardTransitionAlternative;
    }
    if (FrameHasVariant(from) || FrameHasVariant(current)) flags |= kCardTransitionAlternative;
    if (c_.billboard != 0) flags |= kCardTransitionVariant | kCardTransitionBillboardB | kCardTransitionBillboardA;
    drawn_->display().addTransitionFlags(flags);
    modes_.displayPhase = kPhaseTransition;
    animation_.ClearTriggeredAnimation(framework_, c_.poiId, kTriggerChangeCleared);
    modes_.transitionFromKey = from;
    modes_.transitionKey = current;
  }

  // The drawn card's place (a screen card its pixels), render mode and the
  // noted scales; a changed fixed scale, or a billboard's alpha jump on a
  // clean card, makes the card jump.
  void PlaceAndScale() {
    const vitrel::Vector3d& world = c_.worldPosition;
    const float density = c_.placement().Density(framework_);
    float fixedScale = 1.0f;
    float layoutScale = 1.0f;
    if (c_.cardMode == kCardModeScreen) {
      drawn_->pose().setScreenPosition(static_cast<float>(world.x), static_cast<float>(world.y), 0.0f);
      drawn_->pose().setRenderMode(4, 1);
      fixedScale = Near(density, 0.0f) ? 0.0f : FloatParam(framework_, kFrameCardScale) / density;
    } else {
      const double z = globe_ ? world.z : (flat_ ? 0.0 : static_cast<double>(FrameKeyHeight(modes_.currentKey)));
      drawn_->pose().setPosition(world.x, world.y, z);
      const vitrel::Vector3f local =
          camera_ != nullptr ? camera_->WorldToLocal(world.x, world.y, z) : vitrel::Vector3f(0.0f, 0.0f, 0.0f);
      layoutScale = c_.placement().ComputeScale(framework_, local);
      drawn_->pose().setRenderMode(c_.cardMode == kCardModeRenderMode2 ? 2 : 1, 1);
    }
    c_.placement().NoteLayoutScale(layoutScale, density);
    if (!Near(fixedScale, c_.lastFixedScale)) {
      c_.lastFixedScale = fixedScale;
      c_.dirtyLevel = kCardJumped;
    }
    if (c_.billboard != 0 && c_.dirtyLevel == kCardClean &&
        fabsf(drawn_->display().getAlpha() - c_.lastAlpha) > kAlphaJump) {
      c_.lastAlpha = drawn_->display().getAlpha();
      c_.dirtyLevel = kCardJumped;
    }
    drawn_->pose().setEarthBarrage(c_.earthBarrage != 0);
  }

  // The scale of the marker render context: the perspective scale (point
  // labels with the extra value, not on screen cards, fixed cards or plain
  // scale kinds), the label's scale and the screen-height scale curve.
  void ScaleContext(MarkerRenderContext& context) const {
    const vitrel::Vector3d& world = c_.worldPosition;
    if (c_.GetCardInfoExtra() != nullptr && c_.cardMode != kCardModeScreen && !c_.IsFixed() &&
        c_.labelKind != kKindPlainScale && modes_.baseState != kBaseStatePlainScale && camera_ != nullptr) {
      const vitrel::Vector2f local = camera_->WorldToLocal2D(world.x, world.y);
      context.scale *= LabelGeometry::PerspectiveScale(framework_, local);
    }
    context.scale *= ctx_.scale;
    context.thirdFlag = ctx_.thirdFlag;
    context.depth = screenPos_.z;
    std::vector<float> xs;
    std::vector<float> ys;
    if (view_ != nullptr && camera_ != nullptr && view_->GetScreenHeightScaleCurve(xs, ys)) {
      const float h = static_cast<float>(camera_->GetViewport().height);
      if (h > 0.0f) context.scale *= ScreenHeightScale(xs, ys, drawn_->pose().getScreenPosition().y / h);
    }
  }

  // The anchor of a world card: the label style table's card anchor (not
  // for cards with their own anchor or labels that bring one), then the
  // label's own anchor offset.
  void AnchorContext(MarkerRenderContext& context) const {
    if (ctx_.useStyleAnchor != 0) {
      const bool ownAnchor = info() != nullptr && info()->ownAnchor != 0;
      const bool styleAllowed = info() == nullptr || info()->styleAnchorAllowed != 0;
      const maco::LabelStyleEntry* entry = services_ != nullptr && services_->styles != nullptr
                                               ? services_->styles->Entry(maco::kCardStyleAnchorEntry)
                                               : nullptr;
      if (!ownAnchor && c_.origin != kOriginOwnAnchor && styleAllowed && entry != nullptr) {
        context.anchor = vitrel::Vector2f{entry->anchor[0], entry->anchor[1]};
        context.anchorOffset = vitrel::Vector2f{entry->offset[0], entry->offset[1]};
        context.hasAnchorOffset = true;
        context.styleAnchor = 1;
      }
      if (ctx_.hasAnchorOffset) {
        context.anchorOffset = ctx_.anchorOffset;
        context.hasAnchorOffset = true;
      }
    }
    context.firstFlag = ctx_.firstFlag;
  }

  // The fade the card is asked for: the display phase's, the custom fade-in
  // of the named POI, none while a name binding's layout starts its
  // transition.
  void FadeContext(MarkerRenderContext& context) {
    context.fadeRequest = modes_.displayPhase == kPhaseFadingIn    ? kFadeRequestIn
                          : modes_.displayPhase == kPhaseFadingOut ? kFadeRequestOut
                                                                   : 0;
    // The named POI's text is read only for a label with a POI id while the
    // custom fade-in is on (a string a label and frame otherwise).
    if (c_.customFadeInStarted == 0 && !c_.poiId.empty() && BoolState(framework_, kBoolStateCustomFadeIn)) {
      vitrel::StateMachine* states = StatesOf(framework_);
      const std::string wanted =
          states != nullptr ? states->GetValue(kValueStateCustomFadeInPoi).ToString() : std::string();
      if (!wanted.empty() && c_.poiId == wanted) {
        LABEL_LOGI(kLabelLogTagComponent, "[this=%p]Begin Custom Fadein\xEF\xBC\x8CpoiId=%s", static_cast<void*>(&c_),
                   c_.poiId.c_str());
        c_.customFadeInPending = 1;
        c_.customFadeInStarted = 1;
      }
    }
    if (c_.customFadeInPending != 0 && IntState(framework_, kIntStateCustomFadeInFrames) > 2) {
      context.fadeRequest = kFadeRequestIn;
    }
    CardNameBinding* binding = c_.nameBinding.get();
    if (binding != nullptr && binding->hasLayout) {
      modes_.displayPhase = kPhaseTransition;
      modes_.transitionKey.reset();
      modes_.transitionKey.state = 5;
      modes_.transitionKey.variant = 0;
      context.fadeRequest = 0;
      drawn_->beginStateTransition(binding->layout, binding->options[0], binding->options[1] != 0, binding->options[2],
                                   false, false, kTransitionPlain);
      if (binding->addsAlternativeFlag != 0) drawn_->display().addTransitionFlags(kCardTransitionAlternative);
      binding->hasLayout = false;
      binding->layout = CardLayoutRecord();
    }
  }

  // The marker render context of the drawn card, with the card's style,
  // owner, cull check, screen place and icon image set on the way.
  MarkerRenderContext RenderContext() {
    MarkerRenderContext context;
    context.framework = framework_;
    ScaleContext(context);
    context.billboard = c_.billboard;
    drawn_->pose().setScale(c_.cardMode == kCardModeScreen ? c_.lastFixedScale : c_.lastLayoutScale);
    if (info() != nullptr) {
      drawn_->pose().setStyleId(info()->styleId);
      drawn_->pose().setStyleVariant(info()->StyleVariantSelector());
    }
    drawn_->links().setOwner(&c_);
    drawn_->links().setRenderHook(c_.renderHook);
    if (c_.cardMode != kCardModeScreen) AnchorContext(context);
    FadeContext(context);
    if ((c_.labelKind >= kFrameFirstCullKind && c_.labelKind <= kFrameLastCullKind) || c_.cullCheck != 0) {
      drawn_->pose().setCullCheckEnabled(true);
    }
    context.isBrand = entries_.iconIsBrand;
    context.animationsDisabled = c_.animationsEnabled != 0 ? 0 : 1;
    if (c_.IsFixed()) {
      context.anchorOffset = vitrel::Vector2f{0.0f, 0.0f};
      context.hasAnchorOffset = false;
    }
    // The card's screen place for the frame: a screen card stands at its
    // own pixels, any other at its projected anchor.
    if (camera_ != nullptr) {
      const vitrel::CameraViewport& viewport = camera_->GetViewport();
      context.screenWidth = static_cast<float>(viewport.width);
      context.screenHeight = static_cast<float>(viewport.height);
      context.screenAnchor =
          c_.cardMode == kCardModeScreen
              ? vitrel::Vector3f(static_cast<float>(c_.worldPosition.x), static_cast<float>(c_.worldPosition.y), 0.0f)
              : screenPos_;
      context.hasScreenAnchor = true;
      if (c_.cardMode != kCardModeScreen) drawn_->pose().setScreenPosition(screenPos_.x, screenPos_.y, screenPos_.z);
    }
    // The icon image, once the view's icon textures have it.
    if (services_ != nullptr && services_->icons != nullptr && !drawn_->iconUri().empty() &&
        !drawn_->views().hasImageTexture(kCardIconSlot)) {
      vitrel::SmartPtr<vitrel::Texture> icon = services_->icons->CardIcon(drawn_->iconUri());
      if (icon) drawn_->views().setImageTexture(kCardIconSlot, icon, 0, 0, 0);
    }
    return context;
  }

  // The running request ends once its card is no longer shown or is done;
  // a prepared card fading out resets; a settled card ends its transition.
  bool AfterLayout() {
    CardEntry* boundEntry = Find(entries_, modes_.currentKey, false);
    CardAnimationPlayer* player = animation_.player();
    if (boundEntry != nullptr && boundEntry->bound != 0 && player != nullptr && player->isRunning() &&
        !animation_.pending().empty()) {
      if (drawn_ != nullptr && (!drawn_->display().isShown() || drawn_->display().isDisplayDone())) {
        animation_.removeQueued(modes_.displayPhase);
        animation_.popPending();
        animation_.stopPlayer();
      }
      if (modes_.displayPhase == kPhaseFadingOut && info() != nullptr && info()->prepared == 0) {
        info()->prepared = 1;
        c_.ResetCard(info()->styleId != 0);
        return true;
      }
    } else {
      animation_.expireTriggered();
    }
    if (drawn_ == nullptr || (drawn_->display().isShown() && !drawn_->display().isDisplayDone())) return true;
    modes_.animating = (animation_.IsAnimating() || drawn_->display().hasTransition()) ? 1 : 0;
    if (modes_.animating != 0) return true;
    if (modes_.displayPhase == kPhaseTransition) drawn_->display().endTransition();
    modes_.displayPhase = kPhaseSettled;
    return true;
  }

  MapLabelComponent& c_;
  CardModeBlock& modes_;
  MapLabelAnimation& animation_;
  CardEntryTable& entries_;
  vitrel::LayoutParameter* param_;
  const MapLabelRenderCtx& ctx_;
  vitrel::Vector3f& screenPos_;
  vitrel::Framework* framework_;
  maco::PointLabelServices* services_;
  maco::LabelViewParameters* view_;
  vitrel::Camera* camera_ = nullptr;
  bool globe_ = false;
  bool flat_ = false;
  bool transitions_ = false;
  bool keysChanged_ = false;
  bool towardsLower_ = false;
  bool transitionAllowed_ = false;
  CardEntry* currentEntry_ = nullptr;
  CMapCardComponent* currentCard_ = nullptr;
  CMapCardComponent* drawn_ = nullptr;
  CMapCardComponent* fromCard_ = nullptr;
  bool mayStart_ = false;
};

}  // namespace

bool MapLabelComponent::LayoutCard(vitrel::LayoutParameter* param, MapLabelRenderCtx* renderCtx,
                                   vitrel::Vector3f& screenPos) {
  static const MapLabelRenderCtx kDefaultCtx;
  return CardLayoutPass(*this, param, renderCtx != nullptr ? *renderCtx : kDefaultCtx, screenPos).Run();
}

}  // namespace veld
