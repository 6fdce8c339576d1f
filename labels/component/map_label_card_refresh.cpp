// The refresh of a label's card: which card state the label shows at a new
// zoom level, style or requested state, and the binding of sub-card
// values and of the card record's style flags.
#include <math.h>

#include <memory>
#include <string>
#include <utility>

#include "labels/card_info/label_style_provider.h"
#include "labels/component/map_label_component.h"
#include "labels/poi_layout/poi_layout_cache.h"
#include "map_base/core/param/core_state_queries.h"
#include "map_base/poi/point_label_services.h"
#include "render/base/parameter_table.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace veld {

namespace {

// Type codes whose card takes two values from a secondary style.
constexpr uint32_t kTypeSecondaryStyleA = 0x40002;
constexpr uint32_t kTypeSecondaryStyleB = 0x10080;
// Bit of the type code's upper half that marks indoor-styled labels.
constexpr uint32_t kTypeIndoorStyledBit = 4;
// Least level at which indoor-styled labels follow the indoor style.
constexpr int32_t kIndoorStyleMinLevel = 16;
// Label kind whose card is reset whenever it leaves its zoom window.
constexpr uint32_t kCardStateSubCard = 5;
// Animation kind replayed when a refreshed card has pending animations.
constexpr int32_t kAnimationReplay = kCardAnimationTransition;
// The index of the sub-card is appended to this prefix, so the first sub-card's value is stored
// under sub_card0.
constexpr const char* kSubCardPrefix = "sub_card";

bool Holds(const PointStateDetail& key, int32_t state, uint8_t variant) { return key.has(state, variant); }

// Whether the camera zoom, truncated, lies within the view's focus range.
bool ZoomInFocusRange(vitrel::Framework* framework) {
  maco::PointLabelServices* services = maco::GetPointLabelServices(framework);
  // Without the services, their parameters or a state machine no zoom can be compared, and the
  // answer is then "not in focus range".
  if (services == nullptr || services->parameters == nullptr || framework->GetStateMachine() == nullptr) return false;
  int32_t lower = 0;
  int32_t value = 0;
  int32_t upper = 0;
  if (!services->parameters->GetFocusRange(lower, value, upper)) return false;
  // Truncation makes the upper bound cover its whole zoom step: with a range of 14 to 16, a zoom
  // of 16.9 counts as 16 and is inside, while 17.0 is outside.
  const int32_t zoom = static_cast<int32_t>(framework->GetStateMachine()->GetFloat(vitrel::kFloatStateZoom));
  return zoom >= lower && zoom <= upper;
}

}  // namespace

// The answer is the core state's low-device-mode query; a null framework counts as inactive.
bool IsIndoorStyleActive(vitrel::Framework* framework) {
  return framework != nullptr && CoreStateQueries(framework).IsLowDeviceMode();
}

// The event kind inverts the answer. With the indoor style active at level 16, an indoor event
// keeps the card and any other event resets it; at level 15, or without the indoor style, the
// indoor event resets it and the others keep it.
bool IndoorRefreshResetsCard(bool indoorStyle, int32_t eventKind, int32_t level) {
  const bool indoorLevel = indoorStyle && level >= kIndoorStyleMinLevel;
  return eventKind == kCardUpdateIndoorEvent ? !indoorLevel : indoorLevel;
}

// Works in stages that can each end the refresh: the zoom window, the style holder, the target
// state, the style record, then the rebind of the target entry with an optional transition from
// the old card. The stages depend on this order, since the record is looked up in the holder by
// level and target state, and the binding reads the record.
void MapLabelComponent::UpdateCardState(vitrel::Framework* framework, const CardUpdateInfo& update,
                                        const uint8_t* visibleFlag, bool focusAllowed) {
  if (cardInfo_ == nullptr || styleProvider == nullptr || styleProvider->GetStyleId() != cardInfo_->styleId) return;
  const bool visible = visibleFlag == nullptr || *visibleFlag != 0;
  const bool force = update.force != 0;

  // A cleared prepared flag is a reset put off by an earlier update so that a visible card could
  // stay up. It is carried out here, with the dropHolder choice noted at that time.
  if (cardInfo_->prepared == 0) {
    cardInfo_->prepared = 1;
    ResetCard(cardInfo_->dropHolder != 0);
  } else {
    // An emptied URL makes the next BindCardEntry resolve the icon again. A URL without a key is
    // kept, as there is no key to resolve it from.
    if (entries_.iconKey != 0) entries_.iconUrl.clear();
    if (entries_.iconBackgroundKey != 0) entries_.iconBackgroundUrl.clear();
  }
  dirtyLevel = kCardChanged;
  lastLayoutScale = 0.0f;
  // Copied before the target and current keys change, because the transition further down starts
  // from the state shown until now.
  const PointStateDetail saved = modes_.currentKey;

  bool levelChange = false;
  bool levelWentDown = false;
  if (update.level != cardInfo_->level || force) {
    // The old level has to be compared before it is overwritten; the direction later decides which
    // way a transition runs between equal keys.
    levelWentDown = update.level < cardInfo_->level;
    const bool changed = update.level != cardInfo_->level;
    cardInfo_->level = update.level;
    if (force) {
      cardInfo_->keys.styleIndex =
          styleProvider->GetStyleIndex(maco::StyleKeyOf(cardInfo_->keys.keyA, cardInfo_->keys.keyB));
    }
    // A label in its base card keeps counting a change only while it has no
    // style record.
    levelChange = changed && (saved.readState(true) != kCardStateSubCard || cardInfo_->styleRecord == nullptr);
  }

  // Outside the window the card has already been reset, or its reset put off, so nothing further
  // may be bound.
  if (ApplyZoomWindow(update.level, force)) return;

  bool reloaded = false;
  if (!cardInfo_->styleHolder || force) {
    // For these two types the values come from the second key pair's style. If a key is zero or no
    // card record is found at this level, the card is reset and the label's own style is not
    // loaded.
    if (cardInfo_->typeCode == kTypeSecondaryStyleA || cardInfo_->typeCode == kTypeSecondaryStyleB) {
      const LabelStyleKeys& second = cardInfo_->secondKeys;
      if (second.keyA == 0 || second.keyB == 0) {
        ResetCard(true);
        return;
      }
      const int32_t index = styleProvider->GetStyleIndex(maco::StyleKeyOf(second.keyA, second.keyB));
      vitrel::SmartPtr<maco::LabelStyleHolder> secondary = styleProvider->GetStyleRecord(index);
      const maco::LabelStyleRecord* record =
          secondary ? secondary->GetRecord(cardInfo_->level, kCardStateSubCard, 0) : nullptr;
      if (record == nullptr || record->kind != maco::kLabelStyleCardKind) {
        ResetCard(force);
        return;
      }
      cardInfo_->smallValueA = static_cast<uint16_t>(record->values[0]);
      cardInfo_->smallValueB = static_cast<uint16_t>(record->values[1]);
    }
    // Sub-card values are stored in the card info before the label's own style loads, so they are
    // in place when the target entry is bound.
    BindSubCards(framework);
    const bool found = LoadStyleHolder(framework);
    if (!found || cardInfo_->styleHolder->status != 0) {
      // A card still on screen, or animating, stays visible although its style did not load. The
      // next update then performs the reset without dropping the holder.
      if (cardInfo_->styleRecord != nullptr && (modes_.displayMode == kDisplayShown || modes_.animating != 0)) {
        cardInfo_->prepared = 0;
        cardInfo_->dropHolder = 0;
      } else {
        ResetCard(true);
      }
      return;
    }
    // The entries are not reset yet: the early returns below may still leave the old cards in use.
    reloaded = true;
  }

  ApplyBaseState(forceBaseState_ != 0);

  // Never null here: the holder was either kept from an earlier update or just loaded, and a
  // failed load has returned above.
  const maco::LabelStyleHolder* holder = cardInfo_->styleHolder.Get();
  const int32_t holderDefault = holder->hasDefaultState != 0 ? holder->defaultState : modes_.baseState;
  bool focus = false;
  if (update.hasRequestedState != 0) {
    int32_t state = update.requestedState;
    if (state == kRequestDefaultStateWithStyle) {
      state = holder->defaultState;
      // This kind of request also demands a record for the default state at the current level, and
      // changes no target without one.
      if (holder->GetRecord(cardInfo_->level, state, 0) == nullptr) return;
    } else if (state == kRequestDefaultState) {
      state = holder->defaultState;
    } else if (state == kCardStateNone) {
      state = modes_.baseState;
    }
    // A request for the state already targeted ends the refresh here; the level and dirty level
    // set above remain.
    if (state == modes_.targetKey.readState(true)) return;
    modes_.targetKey.setState(state);
    CardEntry* target = Find(entries_, modes_.targetKey, false);
    // The entry found for the new target may hold a card from an earlier visit to that state, so
    // it is emptied before it is bound.
    if (target != nullptr) target->reset();
  } else if (cardInfo_->selected == 0 && cardInfo_->hold != 0) {
    modes_.targetKey.setState(holderDefault);
  } else {
    focus = focusAllowed && ZoomInFocusRange(framework);
    if (!SelectTargetState(framework, focus, false, -1)) {
      ResetCard(true);
      return;
    }
  }

  // Kept so that a shown card can go back to its old record when the new level has none.
  const maco::LabelStyleRecord* previous = cardInfo_->styleRecord;
  PointStateDetail& target = modes_.targetKey;
  cardInfo_->styleRecord = holder->GetRecord(cardInfo_->level, target.readState(true), target.variant);
  bool retried = false;
  if (cardInfo_->styleRecord == nullptr) {
    // Base states 2 and 5 fall back to themselves and every other one to state 0; a label with
    // base state 4, for example, tries state 0.
    const int32_t fallback = (modes_.baseState == 2 || modes_.baseState == 5) ? modes_.baseState : 0;
    cardInfo_->styleRecord = holder->GetRecord(cardInfo_->level, fallback, target.variant);
    if (cardInfo_->styleRecord != nullptr) {
      target.setState(fallback);
      // If neither record exists and the level did not change, the refresh goes on with a null
      // style record.
      retried = true;
    } else if (levelChange) {
      if (previous != nullptr && (modes_.displayMode == kDisplayShown || modes_.animating != 0)) {
        cardInfo_->styleRecord = previous;
        cardInfo_->prepared = 0;
        cardInfo_->dropHolder = 0;
      } else {
        ResetCard(false);
      }
      return;
    }
  }

  if (reloaded) {
    laidOut = 0;
    entries_.resetAll();
  }

  if (retried || levelChange || force) {
    CardEntry* savedEntry = Find(entries_, saved, false);
    CMapCardComponent* savedCard = CardOfEntry(savedEntry);
    CardLayoutRecord taken;
    int32_t anchorKind = 0;
    bool tookLayout = false;
    // The old layout is taken before the rebind, since saved and target keys can lead to the same
    // entry, whose card the rebind may change. A fixed, hidden or no-transition card gives none.
    if (cardInfo_->fixed == 0 && visible && savedCard != nullptr && !savedCard->display().noTransitionFlag()) {
      tookLayout = savedCard->getCurrentLayout(taken, anchorKind, false, savedCard->getLayoutIndex());
    }
    // Needs the final target key, because it marks that key's entry; RefreshEntry on the next line
    // then does the binding.
    MarkRebind();
    CMapCardComponent* targetCard = RefreshEntry(framework, target, focus || cardInfo_->hold != 0);
    CardEntry* targetEntry = Find(entries_, target, false);
    // An unbound target has nothing to move to, so the layout taken from the old card is not used.
    if (targetEntry == nullptr || targetEntry->bound == 0) tookLayout = false;
    // While the label is held, leaving state 1 or entering state 2 switches at once, without a
    // transition.
    const bool allowed = !(cardInfo_->hold != 0 && (saved.readState(false) == 1 || target.readState(false) == 2));
    modes_.currentKey = target;
    // A transition needs two different, non-zero templates on a shown label. If both keys give the
    // same entry, the ids are equal and the card is just rebound.
    if (savedEntry != nullptr && targetEntry != nullptr && savedEntry->templateId != 0 &&
        targetEntry->templateId != 0 && savedEntry->templateId != targetEntry->templateId &&
        modes_.displayMode == kDisplayShown) {
      ClearTransition();
      modes_.displayPhase = kPhaseSettled;
      if (allowed && visible && tookLayout && cardInfo_->fixed == 0 && targetCard != nullptr &&
          !targetCard->display().noTransitionFlag()) {
        const PointStateDetail& current = modes_.currentKey;
        // Between different keys the one with the higher saved priority moves forward. Between
        // equal keys the level decides: going from 16 to 15 runs forward, going from 15 to 16 runs
        // backward.
        const bool forward =
            saved.differs(current) ? saved.priority(false) > current.priority(false) : (levelWentDown && levelChange);
        bool hidden = false;
        int32_t kind = 1;
        // The tests are ordered: a hidden state on either side wins over the two state pairs, and
        // kind 1 remains when none matches.
        if (saved.readState(false) == kCardStateHidden || current.readState(false) == kCardStateHidden) {
          hidden = true;
          kind = forward ? 0 : 1;
        } else if (Holds(saved, 2, 0) && Holds(current, 2, 0)) {
          kind = 2;
        } else if (Holds(saved, 4, 1) || Holds(current, 4, 1)) {
          kind = 3;
        }
        targetCard->beginStateTransition(taken, anchorKind, false, 255, forward, hidden, kind);
        uint32_t flags = 0;
        if (cardInfo_->variantTransition != 0 && saved.variant == 1 && current.variant == 0) {
          flags |= kCardTransitionVariant;
        }
        if (saved.variant == 1 || current.variant == 1) flags |= kCardTransitionAlternative;
        if (billboard != 0) flags |= kCardTransitionVariant | kCardTransitionBillboardB | kCardTransitionBillboardA;
        targetCard->display().addTransitionFlags(flags);
        modes_.displayPhase = kPhaseTransition;
        // Both keys are remembered because ClearTransition uses transitionKey to find the card
        // whose transition it has to end.
        modes_.transitionFromKey = saved;
        modes_.transitionKey = current;
      }
    }
    ClearFromKey();
    animation_.ClearTriggeredAnimation(framework, poiId, 0);
    ClearCurrentAnimation();
    CMapCardComponent* currentCard = CurrentCard();
    // Replayed for a settled card only; one that has just begun a transition is in
    // kPhaseTransition and is passed over.
    if (modes_.displayPhase == kPhaseSettled && currentCard != nullptr && currentCard->hasPendingAnimations()) {
      animation_.post(modes_.currentKey, kAnimationReplay);
    }
    if (retried) return;
  }

  // The test reads bit 18 of the type code. 0x40002 has 4 in its upper half and passes, while
  // 0x10080 has 1 there and does not.
  if (((cardInfo_->typeCode >> 16) & kTypeIndoorStyledBit) != 0) {
    if (IndoorRefreshResetsCard(IsIndoorStyleActive(framework), update.eventKind, cardInfo_->level)) {
      ResetCard(true);
      return;
    }
  }
  SyncCardInfo(framework);
}

// Stores the first value of each sub-card's style record at the current level. A sub-card without
// a card record is skipped, so a value stored for it earlier stays.
void MapLabelComponent::BindSubCards(vitrel::Framework*) {
  if (cardInfo_ == nullptr || cardInfo_->subCards.empty()) return;
  entries_.subCardsOff = 0;
  for (size_t i = 0; i < cardInfo_->subCards.size(); ++i) {
    if (styleProvider == nullptr) return;
    const LabelSubCard& sub = cardInfo_->subCards[i];
    const std::string name = kSubCardPrefix + std::to_string(i);
    const int32_t index = styleProvider->GetStyleIndex(maco::StyleKeyOf(sub.keyA, sub.keyB));
    vitrel::SmartPtr<maco::LabelStyleHolder> holder = styleProvider->GetStyleRecord(index);
    const maco::LabelStyleRecord* record = holder ? holder->GetRecord(cardInfo_->level, kCardStateSubCard, 0) : nullptr;
    if (record != nullptr && record->kind == maco::kLabelStyleCardKind) {
      cardInfo_->SetSubCardValue(name, record->values[0]);
    }
  }
}

// The name comes from the binder, or from its name property when the binder's own name is empty.
// Without either the request is left untouched and the answer is false.
bool MapLabelComponent::FillNameRequestKey(PoiIconRequest* request) const {
  if (request == nullptr || cardInfo_ == nullptr) return false;
  std::string name = entries_.binder.name;
  if (name.empty() && !entries_.binder.getProperty(kCardNameKey, name)) return false;
  if (name.empty()) return false;
  request->layoutId = static_cast<uint64_t>(cardInfo_->styleId);
  request->text = std::move(name);
  request->x = worldPosition.x;
  request->y = worldPosition.y;
  return true;
}

// The old binding is dropped first, so any failure leaves the label without one. The binding is
// built from the query as it stands after the store's look-up, which is also where the style
// variant is read from.
bool MapLabelComponent::BindNameTemplate(vitrel::Framework*) {
  nameBinding.reset();
  if (cardDataStore == nullptr) return false;
  PoiIconRequest query;
  if (!FillNameRequestKey(&query)) return false;
  if (!cardDataStore->FindIconRequest(&query)) return false;
  // The card info cannot be null here, because FillNameRequestKey has already refused a label
  // without one.
  cardInfo_->styleVariantSelector = query.styleVariant;
  auto binding = std::make_unique<CardNameBinding>();
  binding->templateKey = query.layoutId;
  binding->name = std::move(query.text);
  binding->x = query.x;
  binding->y = query.y;
  binding->styleVariant = query.styleVariant;
  nameBinding = std::move(binding);
  return true;
}

void MapLabelComponent::SyncCardInfo(vitrel::Framework* framework) {
  // The height comes first because style3d is taken from heightNonZero; both are brought up to
  // date even for a label without card info.
  placement_.UpdateHeight(framework);
  style3d = heightNonZero;
  if (cardInfo_ == nullptr) return;
  const maco::LabelStyleRecord* record = cardInfo_->styleRecord;
  // Without a record the flags of the last one stay in force.
  if (record != nullptr) {
    cardInfo_->ownAnchor = record->ownAnchor;
    cardInfo_->styleFlagA = record->styleFlagA;
    cardInfo_->styleFlagB = record->styleFlagB;
    cardInfo_->noTilt = record->noTilt;
  }
  if (cardInfo_->styleHolder) {
    cardInfo_->smallValueA = cardInfo_->styleHolder->value;
    cardInfo_->smallValueB = cardInfo_->styleHolder->value;
  }
}

}  // namespace veld
