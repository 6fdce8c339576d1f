// The per-frame card layout of MapLabelComponent: visibility, the card to
// draw, state transitions, scale and the hand-over to the card renderer.
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "glyph/label_base/label_log.h"
#include "labels/component/map_label_component.h"
#include "labels/geometry/label_geometry.h"
#include "map_base/poi/point_label_services.h"
#include "render/base/parameter_table.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/base/state_snapshot.h"
#include "render/base/value.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/math/camera.h"
#include "render/system/texture.h"

namespace veld {

namespace {

constexpr float kFrameEpsilon = 1e-8f;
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

bool FrameNear(float a, float b) { return fabsf(a - b) <= kFrameEpsilon; }

vitrel::StateMachine* FrameStates(vitrel::Framework* framework) {
  return framework != nullptr ? framework->GetStateMachine() : nullptr;
}

bool FrameBool(vitrel::Framework* framework, int32_t id) {
  vitrel::StateMachine* states = FrameStates(framework);
  const vitrel::StateSnapshot* snapshot = vitrel::StateSnapshot::Current(states);
  return snapshot != nullptr && snapshot->GetBool(id);
}

int32_t FrameInt(vitrel::Framework* framework, int32_t id) {
  vitrel::StateMachine* states = FrameStates(framework);
  const vitrel::StateSnapshot* snapshot = vitrel::StateSnapshot::Current(states);
  return snapshot != nullptr ? snapshot->GetInt(id) : 0;
}

float FrameFloat(vitrel::Framework* framework, int32_t id) {
  vitrel::StateMachine* states = FrameStates(framework);
  const vitrel::StateSnapshot* snapshot = vitrel::StateSnapshot::Current(states);
  return snapshot != nullptr ? snapshot->GetFloat(id) : 0.0f;
}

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

bool MapLabelComponent::LayoutCard(vitrel::LayoutParameter* param, MapLabelRenderCtx* renderCtx,
                                   vitrel::Vector3f& screenPos) {
  static const MapLabelRenderCtx kDefaultCtx;
  const MapLabelRenderCtx& ctx = renderCtx != nullptr ? *renderCtx : kDefaultCtx;
  vitrel::Framework* framework = param != nullptr ? param->GetFramework() : nullptr;
  maco::PointLabelServices* services = FrameServices(framework);
  maco::LabelViewParameters* view = services != nullptr ? services->parameters : nullptr;

  // Style refresh.
  if (modes_.styleDirty != 0) {
    int32_t counter = 0;
    if (view != nullptr && view->GetStyleRefresh(counter) &&
        (counter == 0 || !FrameBool(framework, kBoolStateNoStyleRefresh))) {
      RefreshEntry(framework, modes_.currentKey, true);
    }
    modes_.styleDirty = 0;
  }

  // Enabled.
  const bool globe = FrameBool(framework, vitrel::kBoolStateGlobe);
  if (!globe) {
    if (modes_.displayMode == kDisplayHidden && !animation_.IsAnimating()) {
      ClearFromKey();
      return false;
    }
    if (cardInfo_ != nullptr && cardInfo_->prepared != 0 &&
        (!cardInfo_->styleHolder || cardInfo_->styleRecord == nullptr)) {
      ClearFromKey();
      return false;
    }
  }

  // Height and tilt.
  UpdateHeight(framework);
  const float pitch = FrameFloat(framework, vitrel::kFloatStateCameraPitch);
  const bool flat = FrameNear(pitch, 0.0f);
  if (cardInfo_ != nullptr && cardInfo_->noTilt == 0) ApplyTilt(pitch);
  if (fabsf((flat ? 0.0f : height) - FrameKeyHeight(modes_.currentKey)) > kFrameEpsilon) dirtyLevel = kCardChanged;
  if (!flat && billboard != 0 && FrameInt(framework, kIntStateBillboardFrame) == 1) dirtyLevel = kCardChanged;

  // Projection and visibility.
  vitrel::Camera* camera = framework != nullptr ? framework->GetCamera() : nullptr;
  if (!globe) {
    if (camera == nullptr) return false;
    if (!ProjectAnchor(framework, flat ? 0.0f : height, screenPos)) return false;
    const vitrel::CameraViewport& viewport = camera->GetViewport();
    if (!CardAnchorInView(screenPos.x, screenPos.y, viewport.width, viewport.height)) return false;
    float skyFirst = 0.0f;
    float skySecond = -1.0f;
    if (aboveHorizon == 0 && !IsFixed() && view != nullptr && view->GetSkyLine(skyFirst, skySecond)) {
      const float sky = skySecond >= 0.0f ? skySecond : skyFirst;
      if (screenPos.y < sky) return false;
    }
    if (screenPos.z > 1.0f || screenPos.z < 0.0f) return false;
  }

  // Animation intake.
  animation_.collectQueued();

  // Direction of a state change.
  const bool ctxTransitions = ctx.transitionsAllowed != 0;
  bool keysChanged = false;
  bool towardsLower = false;
  bool transitionAllowed = false;
  if (ctxTransitions) {
    const PointStateDetail& from = modes_.fromKey;
    const PointStateDetail& current = modes_.currentKey;
    if (from.state >= 0 && current.state >= 0 && !from.equals(current)) {
      keysChanged = true;
      towardsLower = current.priority(false) < from.priority(false);
      transitionAllowed = !(cardInfo_ != nullptr && cardInfo_->hold != 0 && (from.state == 1 || current.state == 2));
    }
  }

  // The running request.
  PointStateDetail working = modes_.currentKey;
  if (!animation_.pending().empty()) {
    const CardAnimationRequest& request = animation_.pending().front();
    working = request.detail;
    if (modes_.displayPhase != request.kind) {
      animation_.stopPlayer();
      modes_.displayPhase = request.kind;
      animation_.updateTriggered(request.kind, kTriggerChangeStarted);
    }
  }

  // Which card: a stored template of the current entry, then the queued
  // card operations.
  BindCurrentTemplate(framework);
  CardEntry* currentEntry = Find(entries_, modes_.currentKey, false);
  CMapCardComponent* currentCard = CardOf(currentEntry);
  if (currentCard != nullptr) {
    std::vector<PendingCardOp> ops;
    ops.swap(pendingOps_);
    for (const PendingCardOp& op : ops) {
      if (op.contentUpdate != 0) {
        if (currentCard->updateContentKey(op.viewKey, op.flag != 0)) dirtyLevel = kCardChanged;
        layoutIndex = currentCard->getLayoutIndex();
      } else {
        const bool markLaidOut = labelKind != 0 && labelKind != kKindNoLaidOutFlag && laidOut != 0;
        currentCard->updateDisplayState(op.displayA, op.displayB, op.flag != 0, !currentCard->hasLayout(), markLaidOut);
        const int32_t index = currentCard->getLayoutIndex();
        if (index != layoutIndex && style3d != 0) {
          currentCard->setLayoutChanged();
          if (cardMode == kCardModeRenderMode2) currentCard->markLayoutDirty();
        }
        layoutIndex = index;
      }
    }
  }

  CMapCardComponent* drawn = working.differs(modes_.currentKey) ? CardOf(Find(entries_, working, false)) : currentCard;
  bool mayStart = ctxTransitions && transitionAllowed;
  if (ctxTransitions && ((drawn != nullptr && drawn->hasTransition()) || keysChanged)) {
    if (animation_.pending().empty() || modes_.displayMode != kDisplayHidden) {
      animation_.clearPending();
      drawn = currentCard;
    } else {
      ClearFromKey();
      if (drawn != nullptr) drawn->endTransition();
      mayStart = false;
    }
  }

  CMapCardComponent* fromCard = nullptr;
  if (mayStart && modes_.fromKey.state >= 0) {
    CardEntry* fromEntry = Find(entries_, modes_.fromKey, false);
    if (fromEntry != nullptr && (currentEntry == nullptr || fromEntry->templateId != currentEntry->templateId)) {
      fromCard = CardOf(fromEntry);
    }
  }

  if (animation_.pending().empty() && modes_.displayPhase != kPhaseTransition) modes_.displayPhase = kPhaseSettled;
  if (modes_.displayPhase == kPhaseTransition) {
    CMapCardComponent* transitionCard = CardOf(Find(entries_, modes_.transitionKey, false));
    if (transitionCard != nullptr) {
      drawn = transitionCard;
    } else {
      modes_.displayPhase = kPhaseSettled;
      drawn = currentCard;
    }
  }

  if (drawn != nullptr) {
    // Start a state transition.
    if (mayStart && fromCard != nullptr && fromCard != drawn && !fromCard->noTransitionFlag() &&
        !drawn->noTransitionFlag()) {
      const PointStateDetail& from = modes_.fromKey;
      const PointStateDetail& current = modes_.currentKey;
      CardLayoutRecord fromLayout;
      bool start = fromCard->getCurrentLayout(fromLayout, 0, false, fromCard->getLayoutIndex());
      bool hidden = false;
      int32_t kind = kTransitionPlain;
      if (from.readState(false) == kCardStateHidden || current.readState(false) == kCardStateHidden) {
        hidden = true;
        kind = towardsLower ? kTransitionHiddenForward : kTransitionHiddenBackward;
      } else {
        start = start && fromCard->getLayoutIndex() == drawn->getLayoutIndex();
        if (from.has(2, 0) && current.has(2, 0)) {
          kind = kTransitionSelectedPair;
        } else if (from.has(kCardStateSelected, 1)) {
          kind = current.has(kCardStateSelected, 1) ? kTransitionSelectedVariant : kTransitionPlain;
        }
      }
      if (start) {
        drawn->beginStateTransition(fromLayout, 0, false, 255, towardsLower, hidden, kind);
        const bool variantTransition = cardInfo_ != nullptr && cardInfo_->variantTransition != 0;
        uint32_t flags = 0;
        if (variantTransition && FrameHasVariant(from) && !FrameHasVariant(current)) flags |= kCardTransitionVariant;
        if (variantTransition && hidden && (FrameHasVariant(from) || FrameHasVariant(current))) {
          flags |= kCardTransitionAlternative;
        }
        if (FrameHasVariant(from) || FrameHasVariant(current)) flags |= kCardTransitionAlternative;
        if (billboard != 0) {
          flags |= kCardTransitionVariant | kCardTransitionBillboardB | kCardTransitionBillboardA;
        }
        drawn->addTransitionFlags(flags);
        modes_.displayPhase = kPhaseTransition;
        animation_.ClearTriggeredAnimation(framework, poiId, kTriggerChangeCleared);
        modes_.transitionFromKey = from;
        modes_.transitionKey = current;
      }
    }

    // Position and scale.
    ClearFromKey();
    const float density = Density(framework);
    float fixedScale = 1.0f;
    float layoutScale = 1.0f;
    if (cardMode == kCardModeScreen) {
      drawn->setScreenPosition(static_cast<float>(worldPosition.x), static_cast<float>(worldPosition.y), 0.0f);
      drawn->setRenderMode(4, 1);
      fixedScale = FrameNear(density, 0.0f) ? 0.0f : FrameFloat(framework, kFrameCardScale) / density;
    } else {
      const double z = globe ? worldPosition.z : (flat ? 0.0 : static_cast<double>(FrameKeyHeight(modes_.currentKey)));
      drawn->setPosition(worldPosition.x, worldPosition.y, z);
      const vitrel::Vector3f local = camera != nullptr ? camera->WorldToLocal(worldPosition.x, worldPosition.y, z)
                                                       : vitrel::Vector3f(0.0f, 0.0f, 0.0f);
      layoutScale = ComputeScale(framework, local);
      drawn->setRenderMode(cardMode == kCardModeRenderMode2 ? 2 : 1, 1);
    }
    NoteLayoutScale(layoutScale, density);
    if (!FrameNear(fixedScale, lastFixedScale)) {
      lastFixedScale = fixedScale;
      dirtyLevel = kCardJumped;
    }
    if (billboard != 0 && dirtyLevel == kCardClean && fabsf(drawn->getAlpha() - lastAlpha) > kAlphaJump) {
      lastAlpha = drawn->getAlpha();
      dirtyLevel = kCardJumped;
    }
    drawn->setEarthBarrage(earthBarrage != 0);

    // The marker render context.
    MarkerRenderContext context;
    context.framework = framework;
    if (extraValue_ && cardMode != kCardModeScreen && !IsFixed() && labelKind != kKindPlainScale &&
        modes_.baseState != kBaseStatePlainScale && camera != nullptr) {
      const vitrel::Vector2f local = camera->WorldToLocal2D(worldPosition.x, worldPosition.y);
      context.scale *= LabelGeometry::PerspectiveScale(framework, local);
    }
    context.scale *= ctx.scale;
    context.thirdFlag = ctx.thirdFlag;
    context.depth = screenPos.z;
    std::vector<float> xs;
    std::vector<float> ys;
    if (view != nullptr && camera != nullptr && view->GetScreenHeightScaleCurve(xs, ys)) {
      const float h = static_cast<float>(camera->GetViewport().height);
      if (h > 0.0f) context.scale *= ScreenHeightScale(xs, ys, drawn->getScreenPosition().y / h);
    }
    context.billboard = billboard;
    drawn->setScale(cardMode == kCardModeScreen ? lastFixedScale : lastLayoutScale);
    if (cardInfo_ != nullptr) {
      drawn->setStyleId(cardInfo_->styleId);
      drawn->setStyleVariant(cardInfo_->StyleVariantSelector());
    }
    drawn->setOwner(this);
    drawn->setRenderHook(renderHook);
    if (cardMode != kCardModeScreen) {
      if (ctx.useStyleAnchor != 0) {
        const bool ownAnchor = cardInfo_ != nullptr && cardInfo_->ownAnchor != 0;
        const bool styleAllowed = cardInfo_ == nullptr || cardInfo_->styleAnchorAllowed != 0;
        const maco::LabelStyleEntry* entry = services != nullptr && services->styles != nullptr
                                                 ? services->styles->Entry(maco::kCardStyleAnchorEntry)
                                                 : nullptr;
        if (!ownAnchor && origin != kOriginOwnAnchor && styleAllowed && entry != nullptr) {
          context.anchor = vitrel::Vector2f{entry->anchor[0], entry->anchor[1]};
          context.anchorOffset = vitrel::Vector2f{entry->offset[0], entry->offset[1]};
          context.hasAnchorOffset = true;
          context.styleAnchor = 1;
        }
        if (ctx.hasAnchorOffset) {
          context.anchorOffset = ctx.anchorOffset;
          context.hasAnchorOffset = true;
        }
      }
      context.firstFlag = ctx.firstFlag;
    }
    context.fadeRequest = modes_.displayPhase == kPhaseFadingIn    ? kFadeRequestIn
                          : modes_.displayPhase == kPhaseFadingOut ? kFadeRequestOut
                                                                   : 0;
    // The named POI's text is read only for a label with a POI id while the
    // custom fade-in is on (a string a label and frame otherwise).
    if (customFadeInStarted == 0 && !poiId.empty() && FrameBool(framework, kBoolStateCustomFadeIn)) {
      vitrel::StateMachine* states = FrameStates(framework);
      const std::string wanted =
          states != nullptr ? states->GetValue(kValueStateCustomFadeInPoi).ToString() : std::string();
      if (!wanted.empty() && poiId == wanted) {
        LABEL_LOGI(kLabelLogTagComponent, "[this=%p]Begin Custom Fadein\xEF\xBC\x8CpoiId=%s", static_cast<void*>(this),
                   poiId.c_str());
        customFadeInPending = 1;
        customFadeInStarted = 1;
      }
    }
    if (customFadeInPending != 0 && FrameInt(framework, kIntStateCustomFadeInFrames) > 2) {
      context.fadeRequest = kFadeRequestIn;
    }
    if (nameBinding && nameBinding->hasLayout) {
      modes_.displayPhase = kPhaseTransition;
      modes_.transitionKey.reset();
      modes_.transitionKey.state = 5;
      modes_.transitionKey.variant = 0;
      context.fadeRequest = 0;
      drawn->beginStateTransition(nameBinding->layout, nameBinding->options[0], nameBinding->options[1] != 0,
                                  nameBinding->options[2], false, false, kTransitionPlain);
      if (nameBinding->addsAlternativeFlag != 0) drawn->addTransitionFlags(kCardTransitionAlternative);
      nameBinding->hasLayout = false;
      nameBinding->layout = CardLayoutRecord();
    }
    if ((labelKind >= kFrameFirstCullKind && labelKind <= kFrameLastCullKind) || cullCheck != 0) {
      drawn->setCullCheckEnabled(true);
    }
    context.isBrand = entries_.iconIsBrand;
    context.animationsDisabled = animationsEnabled != 0 ? 0 : 1;
    if (IsFixed()) {
      context.anchorOffset = vitrel::Vector2f{0.0f, 0.0f};
      context.hasAnchorOffset = false;
    }
    // The card's screen place for the frame: a screen card stands at its
    // own pixels, any other at its projected anchor.
    if (camera != nullptr) {
      const vitrel::CameraViewport& viewport = camera->GetViewport();
      context.screenWidth = static_cast<float>(viewport.width);
      context.screenHeight = static_cast<float>(viewport.height);
      context.screenAnchor = cardMode == kCardModeScreen ? vitrel::Vector3f(static_cast<float>(worldPosition.x),
                                                                            static_cast<float>(worldPosition.y), 0.0f)
                                                         : screenPos;
      context.hasScreenAnchor = true;
      if (cardMode != kCardModeScreen) drawn->setScreenPosition(screenPos.x, screenPos.y, screenPos.z);
    }
    // The icon image, once the view's icon textures have it.
    if (services != nullptr && services->icons != nullptr && !drawn->iconUri().empty() &&
        !drawn->hasImageTexture(kCardIconSlot)) {
      vitrel::SmartPtr<vitrel::Texture> icon = services->icons->CardIcon(drawn->iconUri());
      if (icon) drawn->setImageTexture(kCardIconSlot, icon, 0, 0, 0);
    }
    drawn->layout(param, context);
    laidOut = 1;
  }

  // After layout.
  CardEntry* boundEntry = Find(entries_, modes_.currentKey, false);
  CardAnimationPlayer* player = animation_.player();
  if (boundEntry != nullptr && boundEntry->bound != 0 && player != nullptr && player->isRunning() &&
      !animation_.pending().empty()) {
    if (drawn != nullptr && (!drawn->isShown() || drawn->isDisplayDone())) {
      animation_.removeQueued(modes_.displayPhase);
      animation_.popPending();
      animation_.stopPlayer();
    }
    if (modes_.displayPhase == kPhaseFadingOut && cardInfo_ != nullptr && cardInfo_->prepared == 0) {
      cardInfo_->prepared = 1;
      ResetCard(cardInfo_->styleId != 0);
      return true;
    }
  } else {
    animation_.expireTriggered();
  }

  if (drawn == nullptr || (drawn->isShown() && !drawn->isDisplayDone())) return true;
  modes_.animating = (animation_.IsAnimating() || drawn->hasTransition()) ? 1 : 0;
  if (modes_.animating != 0) return true;
  if (modes_.displayPhase == kPhaseTransition) drawn->endTransition();
  modes_.displayPhase = kPhaseSettled;
  return true;
}

}  // namespace veld
