/*
 * Keeps the cards of a point label, one per entry of its state keys, and binds, resets and fades
 * them. LoadStyleHolder and SelectTargetState settle the style and the target key; RefreshEntry
 * then finds that key's entry and, if it is marked, has BindCardEntry fill it from a stored
 * layout, a POI card or the plain name and icon. The keys in modes_ say which entry is targeted,
 * shown or in transition, and cardInfo_ carries the style, level and flags that all of these steps
 * read. Resetting and rebinding are separate: ResetCard empties the entries, while MarkRebind asks
 * the next RefreshEntry to bind again.
 */
#include "labels/component/map_label_component.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "labels/card/map_label_card_data.h"
#include "labels/card_info/label_style_provider.h"
#include "labels/component/card_frame_values.h"
#include "labels/geometry/label_geometry.h"
#include "labels/poi_layout/poi_layout.h"
#include "labels/poi_layout/poi_layout_cache.h"
#include "map_base/poi/point_label_services.h"
#include "map_modules/components/card_poi/poi_card_markup.h"
#include "render/base/parameter_table.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/base/state_snapshot.h"
#include "render/framework/framework.h"
#include "render/math/camera.h"

namespace veld {

namespace {

// Boolean state cleared once a card fade was taken.
constexpr int32_t kBoolStateCardFadePending = 334;
// The glyph engine of card names.
constexpr int32_t kCardGlyphEngine = maco::kCardTextGlyphEngine;

// Animation names and channels of the fades.
constexpr const char* kCustomFadeIn = "custom_fadein";
constexpr const char* kDefaultFadeIn = "default_fadein";
constexpr const char* kDefaultFadeInScale = "default_fadein_scale";
constexpr const char* kDefaultFadeOut = "default_fadeout";
constexpr const char* kDefaultFadeOutScale = "default_fadeout_scale";
// Display phase whose transition list is the second one.
constexpr int32_t kPhaseSecondList = 5;

// The view id whose image the label's icon URL replaces in a POI card.
constexpr char kPoiCardIconView[] = "icon";

// Builds the POI card of `poi` on `card` with the label's bound template
// values (its name, descriptions, properties and icon). False when the
// style's template is not in its table: the card has no layout then.
bool BuildStylePoiCard(CMapCardComponent& card, const PoiCardStyleSet& poi, const CardBindingRecord* binding,
                       const std::string& iconUrl) {
  PoiCardBuildContext c;
  c.card = &card;
  c.style = poi.style;
  c.subCards = poi.subCards;
  c.subCardNames = poi.subCardNames;
  c.styleTable = poi.table.get();
  if (binding != nullptr) {
    c.placeholderKeys.assign(binding->keys.begin(), binding->keys.end());
    c.placeholderValues.assign(binding->values.begin(), binding->values.end());
  }
  // The override is set only for a known URL; otherwise the icon view keeps the source that the
  // style gives it.
  if (!iconUrl.empty()) c.sourceOverrides[kPoiCardIconView] = iconUrl;
  // A view whose value the point's data does not give (no icon, no
  // field) is laid out as gone: no slot, no wait for an image.
  c.cardMode = kPoiCardModeHideUnresolved;
  // Taken from the card's pose, so the card must have its density before this call;
  // EnsureCardComponent sets it on creation.
  c.density = card.pose().density();
  const PoiCardResultRef result = PoiCardMarkup::buildPoiCard(c, false);
  return result != nullptr && !result->layouts.empty();
}

using card_frame::FloatParam;
using card_frame::Near;
using card_frame::StatesOf;

CardAnimationDescriptor Fade(int32_t property, float durationMs, const CardAnimationCurve& curve,
                             const CardAnimationValue& from, const CardAnimationValue& to) {
  CardAnimationDescriptor d;
  d.property = property;
  d.durationMs = durationMs;
  d.curve = curve;
  d.from = from;
  d.to = to;
  return d;
}

}  // namespace

// Accepts the screen enlarged by half its size on every side, less one pixel. For a width of 1000,
// x must lie strictly between -499 and 1499. A NaN coordinate fails the comparisons and counts as
// out of view.
bool CardAnchorInView(float x, float y, float w, float h) {
  return -0.5f * w < x - 1.0f && x + 1.0f < 1.5f * w && -0.5f * h < y - 1.0f && y + 1.0f < 1.5f * h;
}

MapLabelComponent::MapLabelComponent(bool withExtraValue, MapLabelAnimation::Clock clock,
                                     CardAnimationPlayerFactory playerFactory)
    : animation_(std::move(clock), std::move(playerFactory)), commands_([this] { return CurrentCard(); }) {
  if (withExtraValue) extraValue_ = std::make_unique<uint16_t>(0);
}

MapLabelComponent::~MapLabelComponent() {
  extraValue_.reset();
  nameBinding.reset();
  // The animation is torn down while the entries and their cards still exist.
  animation_.destroy();
  entries_.destroy();
}

// Copies placement, zoom limits, modes and entries. The card info and the extra value are copied
// only when both labels have one, and are never created here. The deep flag matters to the entries
// alone.
void MapLabelComponent::CopyFrom(const MapLabelComponent& other, bool deep) {
  layoutKeep.Forget();
  if (&other == this) return;
  labelKind = other.labelKind;
  modes_.copyFrom(other.modes_);
  modes_.fadeOutSuppressed = other.modes_.fadeOutSuppressed;
  modes_.baseState = other.modes_.baseState;
  layoutIndex = other.layoutIndex;
  poiId = other.poiId;
  lastLayoutScale = other.lastLayoutScale;
  billboard = other.billboard;
  earthBarrage = other.earthBarrage;
  worldPosition = other.worldPosition;
  height = other.height;
  scaleFactor = other.scaleFactor;
  dirtyLevel = other.dirtyLevel;
  cardMode = other.cardMode;
  style3d = other.style3d;
  laidOut = other.laidOut;
  minZoom = other.minZoom;
  maxZoom = other.maxZoom;
  if (cardInfo_ != nullptr && other.cardInfo_ != nullptr) cardInfo_->CopyFrom(*other.cardInfo_);
  if (extraValue_ && other.extraValue_) *extraValue_ = *other.extraValue_;
  entries_.copyFrom(&other.entries_, deep);
}

// --- display mode and clearing ---------------------------------------------------

bool MapLabelComponent::SetDisplayMode(int32_t mode, bool hidden, bool focus) {
  layoutKeep.Forget();
  // Leaving the shown mode makes the card count as not laid out.
  if (mode != kDisplayShown) laidOut = 0;
  return modes_.setDisplayMode(mode, hidden, focus, callbacks_);
}

void MapLabelComponent::SetStateAndMode(int32_t state, int32_t mode) {
  layoutKeep.Forget();
  modes_.styleDirty = 1;
  modes_.setStateAndMode(state, mode, callbacks_);
}

void MapLabelComponent::ClearCurrentAnimation() {
  animation_.Reset(modes_.currentKey);
  modes_.animating = 0;
}

// Must run before transitionKey is overwritten, because that key leads to the card whose
// transition has to be ended. The phase becomes kPhaseCleared in every case, so a caller that
// wants another phase sets it afterwards, as UpdateCardState does.
void MapLabelComponent::ClearTransition() {
  if (modes_.displayPhase == kPhaseTransition) {
    CMapCardComponent* card = CardOfEntry(Find(entries_, modes_.transitionKey, true));
    if (card != nullptr) card->display().endTransition();
  }
  modes_.displayPhase = kPhaseCleared;
  ClearFromKey();
}

// Clears just the state and the hidden override; the other fields of the key keep their values.
void MapLabelComponent::ClearFromKey() {
  modes_.fromKey.state = kCardStateNone;
  modes_.fromKey.overrideHidden = 0;
}

// Empties every entry, not just the current one, and ends animation and transition. With
// dropHolder the card info is told to let go of its style holder as well. Icon URLs that have a
// key are emptied so that the next binding resolves them again.
void MapLabelComponent::ResetCard(bool dropHolder) {
  layoutKeep.Forget();
  if (cardInfo_ != nullptr) cardInfo_->Reset(dropHolder);
  entries_.resetAll();
  ClearCurrentAnimation();
  ClearTransition();
  laidOut = 0;
  if (entries_.iconKey != 0) entries_.iconUrl.clear();
  if (entries_.iconBackgroundKey != 0) entries_.iconBackgroundUrl.clear();
}

// Sets two flags with different readers: needsBind makes RefreshEntry call BindCardEntry, and
// rebindRequested makes BindCardEntry zero the entry's template id. The target key must be final
// before this call. If the target has no entry, rebindRequested waits for the next binding of
// whichever entry comes first.
void MapLabelComponent::MarkRebind() {
  rebindRequested = 1;
  CardEntry* entry = Find(entries_, modes_.targetKey, false);
  if (entry != nullptr) entry->needsBind = 1;
}

CMapCardComponent* MapLabelComponent::RefreshTargetEntry(vitrel::Framework* framework, bool allowStyleBuild) {
  return RefreshEntry(framework, modes_.targetKey, allowStyleBuild);
}

// --- height, scale and projection --------------------------------------------------

// --- entries and cards ---------------------------------------------------------------

CMapCardComponent* MapLabelComponent::CurrentCard() { return CardOfEntry(Find(entries_, modes_.currentKey, false)); }

// Density, card mode, owner and extensions are given to a card once, on creation; a later call
// with another density does not change an existing card. The style id and variant are refreshed on
// each call, as they can change while the card lives.
void MapLabelComponent::EnsureCardComponent(CardEntry& entry, float density) {
  if (!entry.card) {
    vitrel::SmartPtr<CMapCardComponent> card =
        vitrel::MakeSmart<CMapCardComponent>(creationFlags, vitrel::SmartPtr<vitrel::RefCounted>());
    if ((creationFlags & kCardCreateSecondExtension) != 0) {
      card->links().installSecondExtension(vitrel::MakeSmart<vitrel::RefCounted>());
    }
    card->pose().setDensity(density);
    card->pose().setCardMode(cardMode);
    card->links().setOwner(this);
    card->pose().setAutoScale(false);
    card->links().setRenderContextObject(renderContextObject);
    entry.card = card;
  }
  CMapCardComponent* card = CardOfEntry(&entry);
  if (cardInfo_ != nullptr) {
    card->pose().setStyleId(cardInfo_->styleId);
    card->pose().setStyleVariant(cardInfo_->StyleVariantSelector());
  }
}

// Binds only an entry marked with needsBind and otherwise returns the card it has. The mark is
// cleared once there is a card or the entry is bound, so a binding that produced nothing is tried
// again on the next call.
CMapCardComponent* MapLabelComponent::RefreshEntry(vitrel::Framework* framework, const PointStateDetail& key,
                                                   bool allowStyleBuild) {
  animation_.ensurePlayer(framework);
  CardEntry* entry = Find(entries_, key, false);
  if (entry == nullptr) return nullptr;
  if (entry->needsBind != 0) {
    BindCardEntry(framework, *entry, key, allowStyleBuild);
    CMapCardComponent* card = CardOfEntry(entry);
    if (card != nullptr) {
      entry->needsBind = 0;
      // Applied after each binding, since SetCullCheck reaches the current card only.
      card->pose().setCullCheckEnabled(cullCheck != 0);
    } else if (entry->bound != 0) {
      entry->needsBind = 0;
    }
  }
  // An entry that has a card and needs no binding counts as bound, even if the binding step itself
  // did not say so.
  if (entry->card && entry->needsBind == 0) entry->bound = 1;
  return CardOfEntry(entry);
}

// Resolves icons, builds the binding, then takes the first source that works: the card already
// there for an unchanged template, a stored layout, a POI card, or the name and icon. Without
// allowStyleBuild it stops after the stored layouts in memory, and an entry without a card then
// stays unbound for a later try.
void MapLabelComponent::BindCardEntry(vitrel::Framework* framework, CardEntry& entry, const PointStateDetail& key,
                                      bool allowStyleBuild) {
  layoutKeep.Forget();
  if (cardInfo_ == nullptr) return;
  cardInfo_->PrepareState(framework, modes_.baseState, 0);
  // The request is used up by one entry. Its template id is zeroed before BuildBinding runs, so
  // the old id does not carry over as the current one.
  if (rebindRequested != 0) {
    rebindRequested = 0;
    entry.templateId = 0;
  }
  // Resolved only while empty, so repeated bindings reuse the URL; UpdateCardState and ResetCard
  // empty it when it has to be looked up again.
  if (entries_.iconKey != 0 && entries_.iconUrl.empty()) {
    cardInfo_->ResolveIcon(framework, entries_.iconKey, cardInfo_->StyleVariantSelector(), "icon", "src",
                           entries_.iconUrl, entries_.jsonCardState);
  }
  if (entries_.iconBackgroundKey != 0 && entries_.iconBackgroundUrl.empty()) {
    cardInfo_->ResolveIcon(framework, entries_.iconBackgroundKey, cardInfo_->StyleVariantSelector(), "icon_ibg",
                           "style", entries_.iconBackgroundUrl, entries_.jsonCardState);
  }
  CardBindingInput input;
  if (entries_.iconKey != 0) {
    // An icon without a background is accepted by its key alone: key 7 gives the binding text "7".
    // With a background, both URLs must have been resolved; if one is missing, both keys are
    // zeroed and later bindings go without an icon until keys are set again.
    if (entries_.iconBackgroundKey == 0 || (!entries_.iconUrl.empty() && !entries_.iconBackgroundUrl.empty())) {
      input.bindingText = std::to_string(entries_.iconKey);
    } else {
      entries_.iconKey = 0;
      entries_.iconBackgroundKey = 0;
      entries_.iconUrl.clear();
      entries_.iconBackgroundUrl.clear();
      entries_.iconIsBrand = 0;
      entries_.iconBackgroundFlag = 0;
    }
  }
  // Points into the entries' own data, so the input may not outlive this call's use of entries_.
  input.replaceDiv = &entries_.replaceDivFor(modes_.baseState);
  input.forbidCascade = entries_.forbidCascadeFor(modes_.baseState);
  // Makes the binding text differ from that of the same icon with cascading allowed.
  if (input.forbidCascade) input.bindingText += kCardForbidCascade;
  if (!cardInfo_->BuildBinding(framework, key, entry, entries_, input)) return;
  // Same template and a card already there: the card is kept with its layouts, and only the
  // entry's flags are brought up to date.
  if (entry.previousTemplateId == entry.templateId && entry.card) {
    entry.bound = 1;
    entry.waiting = 0;
    return;
  }
  // The card the style's card records chose, else the POI card style of
  // the label's level style.
  const maco::LabelStyleRecord* style = cardInfo_->styleRecord;
  // The card chosen by the card records has priority over the style record's own POI card. With
  // neither the reference is empty, and the name-and-icon content is used.
  const PoiCardStyleSetRef poiCard = cardInfo_->styleCard ? cardInfo_->styleCard
                                     : style != nullptr   ? style->poiCard
                                                          : PoiCardStyleSetRef();
  // A stored layout of the template: from memory only without a style
  // build, else loaded from the store file when it is not cached.
  if (cardDataStore != nullptr && entry.templateId != 0 && !cardInfo_->styleCard) {
    const uint64_t id = static_cast<uint64_t>(entry.templateId);
    vitrel::SmartPtr<PoiLayout> stored = cardDataStore->Get(id, false);
    // Preload brings the layout into the store, and the second Get then fetches it. This is done
    // only when a style build is allowed, so other calls do not wait for a file.
    if (!stored && allowStyleBuild && cardDataStore->Preload(id)) stored = cardDataStore->Get(id, false);
    // A layout without a template part cannot be bound; the entry then goes on to the style build
    // below.
    if (stored && stored->templatePart) {
      BindStoredLayout(framework, entry, *stored);
      return;
    }
  }
  if (!allowStyleBuild) return;
  // The card of the label's POI card (the style's choice); without one
  // (or when its template is missing) the name-and-icon card of the
  // label's name and icon, laid out with the card text's glyph engine. Its
  // icon view takes the view's icon texture of the label's icon URL.
  EnsureCardComponent(entry, placement_.Density(framework));
  CMapCardComponent* card = CardOfEntry(&entry);
  card->setGlyphRenderer(kCardGlyphEngine, nullptr);
  // Set before any POI card is tried, so the card has something to show while a queued build is
  // still running.
  card->setContent(entries_.binder.name, entries_.iconUrl);
  // With the view's pass the card's layouts come once the label pass is
  // over; until then it shows the label card content.
  bool queued = false;
  if (poiCard && poiCardBuilds != nullptr) {
    auto ticket = std::make_shared<PoiCardTicket>();
    // The ticket holds its own reference to the card, so the card stays alive for the queued build
    // even if the entry lets go of it.
    ticket->card = vitrel::SmartPtr<CMapCardComponent>(card);
    queued = poiCardBuilds->queue(poiCard, entry.binding.Get(), ticket);
    // Only a ticket the queue accepted is kept, and it replaces the previous one. If the queue
    // refuses, the POI card is built right here instead.
    if (queued) poiTicket_ = std::move(ticket);
  }
  if (!queued && poiCard) {
    BuildStylePoiCard(*card, *poiCard, entry.binding.Get(), entries_.iconUrl);
    // A POI card that could not be built leaves the name-and-icon card.
    if (!card->layouts().hasCard()) card->setContent(entries_.binder.name, entries_.iconUrl);
  }
  card->markLayoutDirty();
  // A negative index means that no layout was chosen, and the first one is taken.
  card->selectLayout(layoutIndex < 0 ? 0 : layoutIndex);
  // The properties are kept in commands_ and given to the card at each binding, so a card created
  // later gets the values set before it existed.
  commands_.ApplyFloatProperties(card);
  entry.bound = 1;
  entry.waiting = 0;
}

// The template part must not be null, which both callers check first. The card is created if
// needed, gets the template before the data, and ends with the same content, layout choice and
// float properties as a card built from its style.
void MapLabelComponent::BindStoredLayout(vitrel::Framework* framework, CardEntry& entry, const PoiLayout& stored) {
  layoutKeep.Forget();
  EnsureCardComponent(entry, placement_.Density(framework));
  CMapCardComponent* card = CardOfEntry(&entry);
  const bool noTransition = (stored.templatePart->flagBits & PoiLayoutTemplate::kFlagNoTransition) != 0;
  card->setLayoutTemplate(stored.templatePart, noTransition);
  // Sub-card values belong to the label and not to the shared template, so content that uses them
  // is marked dirty.
  if (cardInfo_ != nullptr && !cardInfo_->subCards.empty()) card->markContentDirty();
  card->setLayoutData(stored.dataPart);
  // The stored template is the name-and-icon card's: its views are laid
  // out from the label's name and icon.
  card->setGlyphRenderer(kCardGlyphEngine, nullptr);
  card->setContent(entries_.binder.name, entries_.iconUrl);
  card->links().setOwner(this);
  card->links().setRenderContextObject(renderContextObject);
  entry.bound = 1;
  entry.waiting = 0;
  card->selectLayout(layoutIndex < 0 ? 0 : layoutIndex);
  commands_.ApplyFloatProperties(card);
}

// Gives the current entry a card from a layout already in memory, without asking the store to load
// one. It leaves an entry alone that has a card or no template id.
void MapLabelComponent::BindCurrentTemplate(vitrel::Framework* framework) {
  CardEntry* entry = Find(entries_, modes_.currentKey, false);
  if (entry == nullptr || entry->card || entry->templateId == 0 || cardDataStore == nullptr) return;
  // A card of the style's card records is no stored template.
  if (cardInfo_ != nullptr && cardInfo_->styleCard) return;
  vitrel::SmartPtr<PoiLayout> stored = cardDataStore->Get(static_cast<uint64_t>(entry->templateId), false);
  if (!stored || !stored->templatePart) return;
  BindStoredLayout(framework, *entry, *stored);
  // Positioned here because BindStoredLayout does not place the card.
  CardOfEntry(entry)->pose().setPosition(worldPosition.x, worldPosition.y, worldPosition.z);
}

// Answers whether the label has a usable style holder, and looks it up again unless the remembered
// answer still matches in every field. A failed look-up leaves the label without a holder.
bool MapLabelComponent::LoadStyleHolder(vitrel::Framework*) {
  if (cardInfo_ == nullptr) return false;
  // Without a provider the holder the label was given is the only one.
  if (styleProvider == nullptr) return static_cast<bool>(cardInfo_->styleHolder);
  // Every frame asks (collision preparation); a put style's answer is kept
  // until the provider changes, so the frame takes no provider lock.
  const uint64_t key = maco::StyleKeyOf(cardInfo_->keys.keyA, cardInfo_->keys.keyB);
  const uint16_t variant = cardInfo_->styleVariantSelector;
  // Read before the look-up: if a style is put in between, the answer is remembered under the
  // older generation, and the next call looks it up again instead of trusting it.
  const uint64_t generation = styleProvider->PutGeneration();
  LabelStyleLookUp& seen = cardInfo_->styleLookUp;
  // The holder pointer is compared too, so a holder replaced or dropped elsewhere is not mistaken
  // for the remembered one.
  if (seen.valid != 0 && seen.provider == styleProvider && seen.generation == generation && seen.key == key &&
      seen.variant == variant && cardInfo_->keys.styleIndex == seen.index && cardInfo_->styleHolder &&
      seen.holder == cardInfo_->styleHolder.Get()) {
    return true;
  }
  // Made invalid before the look-up, so that none of the returns below leaves an old answer in
  // force.
  seen.valid = 0;
  cardInfo_->styleHolder = nullptr;
  const int32_t index = styleProvider->GetStyleIndex(key);
  cardInfo_->keys.styleIndex = index;
  if (index == kNoStyleIndex) return false;
  cardInfo_->styleHolder = styleProvider->GetStyleRecordForVariant(index, variant);
  if (!cardInfo_->styleHolder) return false;
  // An answer for any other index is not remembered, and the next call looks it up anew.
  if (styleProvider->IsPutIndex(index)) {
    seen.provider = styleProvider;
    seen.holder = cardInfo_->styleHolder.Get();
    seen.generation = generation;
    seen.key = key;
    seen.index = index;
    seen.variant = variant;
    seen.valid = 1;
  }
  return true;
}

bool MapLabelComponent::SelectTargetState(vitrel::Framework* framework, bool focus, bool checkStyle, int32_t level) {
  PointStateDetail& target = modes_.targetKey;
  target.focus = focus ? 1 : 0;
  if (cardInfo_ != nullptr && level != -1) cardInfo_->level = level;
  // A locked label keeps its state and variant, while its focus flag and height word are still
  // updated.
  if (modes_.locked == 0) {
    const int32_t base = modes_.baseState;
    // The focus variant needs a style that has variant transitions and a label that is not fixed.
    // Base states 2, 5 and 6 are kept and the others become 0.
    if (focus && cardInfo_ != nullptr && cardInfo_->fixed == 0 && cardInfo_->variantTransition != 0) {
      int32_t state = 0;
      if (base == 2 || base == 5 || base == 6) state = base;
      target.state = state;
      target.variant = 1;
    } else {
      target.variant = 0;
      const int32_t current = target.readState(false);
      // State 1 and the selected state stay as they are. Otherwise base states 1, 2, 4 and 5 are
      // taken over and the rest become 0, so base state 6 gives 0 here although the focus branch
      // keeps it.
      if (current != 1 && current != kCardStateSelected) {
        target.state = (base == 1 || base == 5 || base == 4 || base == 2) ? base : 0;
      }
    }
  }
  placement_.UpdateHeight(framework);
  // With the camera looking straight, at a pitch near zero, the key carries height 0 whatever the
  // label's own height is.
  const bool flat = Near(FloatParam(framework, vitrel::kFloatStateCameraPitch), 0.0f);
  const float h = flat ? 0.0f : height;
  // Copies the bits of the float and does not convert its value, so the word has to be read back
  // as a float.
  memcpy(&target.word, &h, sizeof(h));
  if (!checkStyle || cardInfo_ == nullptr) return true;
  if (!LoadStyleHolder(framework)) return false;
  if (cardInfo_->level >= 0 && cardInfo_->HasStyleFor(target.state, target.variant)) return true;
  // The fallback uses variant 0 and is not checked for a style again.
  target.variant = 0;
  target.state = (modes_.baseState == 2 || modes_.baseState == 5) ? modes_.baseState : 0;
  return true;
}

// Forcing targets state 5. Without it, a label that is still marked fixed returns to its style's
// default state or its base state, and one that was not fixed keeps its target.
void MapLabelComponent::ApplyBaseState(bool forced) {
  if (cardInfo_ == nullptr) return;
  if (forced) {
    modes_.targetKey.setState(5);
  } else if (cardInfo_->fixed != 0) {
    const maco::LabelStyleHolder* holder = cardInfo_->styleHolder.Get();
    modes_.targetKey.setState(holder != nullptr && holder->hasDefaultState != 0 ? holder->defaultState
                                                                                : modes_.baseState);
  }
  // The entries are reset only when the flag flips, so repeated calls with the same value keep the
  // cards. The flag is written last because the branches above read its old value.
  if ((cardInfo_->fixed != 0) != forced) {
    entries_.resetAll();
    cardInfo_->fixed = forced ? 1 : 0;
  }
}

void MapLabelComponent::SetFixedState(bool selected, bool hold) {
  if (cardInfo_ == nullptr) return;
  // Deselecting while held sends the target back to the default state. This must see the old
  // selected flag, which is changed just below.
  if (hold && !selected && cardInfo_->selected != 0) {
    const maco::LabelStyleHolder* holder = cardInfo_->styleHolder.Get();
    modes_.targetKey.setState(holder != nullptr && holder->hasDefaultState != 0 ? holder->defaultState
                                                                                : modes_.baseState);
  }
  if ((cardInfo_->selected != 0) != selected) {
    entries_.resetAll();
    dirtyLevel = kCardChanged;
    cardInfo_->selected = selected ? 1 : 0;
  }
  cardInfo_->hold = hold ? 1 : 0;
}

// Returns true when the level is outside the window, after dealing with the card. Both limits
// belong to the window: with 10 to 18, levels 10 and 18 are inside and 9 and 19 outside. A NaN
// limit excludes nothing.
bool MapLabelComponent::ApplyZoomWindow(int32_t level, bool force) {
  const float z = static_cast<float>(level);
  if (!(z < minZoom) && !(z > maxZoom)) return false;
  if (cardInfo_ == nullptr || cardInfo_->styleRecord == nullptr) {
    ResetCard(force);
  } else if (modes_.displayMode == kDisplayShown || modes_.animating != 0) {
    // A card that is shown or animating is not removed at once. Its reset is noted here and
    // carried out by the next UpdateCardState.
    cardInfo_->prepared = 0;
    cardInfo_->dropHolder = force ? 1 : 0;
  } else {
    ResetCard(force);
  }
  // This kind does not wait: even a visible card is reset at once and its holder dropped.
  if (labelKind == 4) ResetCard(true);
  return true;
}

// --- collision, hits and clicks -------------------------------------------------------

// --- setters ------------------------------------------------------------------------

void MapLabelComponent::SetHold(bool flag) {
  layoutKeep.Forget();
  if (cardInfo_ != nullptr) cardInfo_->hold = flag ? 1 : 0;
}

void MapLabelComponent::SetCullCheck(bool flag) {
  layoutKeep.Forget();
  cullCheck = flag ? 1 : 0;
  CMapCardComponent* card = CurrentCard();
  // Cards of other entries take the value when RefreshEntry next binds them.
  if (card != nullptr) card->pose().setCullCheckEnabled(flag);
}

void MapLabelComponent::SetFloatProperty(const std::string& name, float value) {
  layoutKeep.Forget();
  commands_.SetFloatProperty(name, value);
  // The flag is read when a card is created, so cards made from now on carry it.
  creationFlags |= kCardCreateFloatProperties;
}

// Always fills the first entry, whatever the current key is. The density counts only if the entry
// has no card yet.
void MapLabelComponent::SetLayoutXml(const std::string& xml, float density) {
  layoutKeep.Forget();
  CardEntry* entry = entryAt(entries_, 0);
  if (entry == nullptr) return;
  EnsureCardComponent(*entry, density);
  CardOfEntry(entry)->setLayoutXML(xml, -1.0f, 0.5f, 0.5f);
  entry->bound = 1;
}

// --- queries ------------------------------------------------------------------------

bool MapLabelComponent::IsCardSettled() {
  CMapCardComponent* card = CurrentCard();
  return card != nullptr && card->display().isDisplayDone();
}

bool MapLabelComponent::IsCurrentEntryBound() {
  CardEntry* entry = Find(entries_, modes_.currentKey, false);
  return entry != nullptr && entry->bound != 0;
}

// Answers for kind 1 only, and gives 0 without a card, names or descriptors. The longest duration
// is cut to whole milliseconds, so 250.7 becomes 250.
int32_t MapLabelComponent::MaxTransitionDuration(vitrel::Framework* framework, int32_t kind) {
  CMapCardComponent* card = CurrentCard();
  if (card == nullptr || cardInfo_ == nullptr || kind != 1) return 0;
  std::vector<std::string> names;
  card->collectAnimationNames(kind, names);
  std::vector<CardAnimationDescriptor> descriptors;
  if (names.empty() || !cardInfo_->CollectAnimationDescriptors(framework, names, descriptors)) return 0;
  float longest = 0.0f;
  for (const CardAnimationDescriptor& d : descriptors) longest = std::max(longest, d.durationMs);
  return static_cast<int32_t>(longest);
}

bool MapLabelComponent::ResolveIconUrl(vitrel::Framework* framework, int64_t key, std::string& out) const {
  if (cardInfo_ == nullptr) return false;
  return cardInfo_->ResolveIcon(framework, key, cardInfo_->StyleVariantSelector(), "icon", "src", out,
                                entries_.jsonCardState);
}

// --- fades --------------------------------------------------------------------------

bool MapLabelComponent::PlayFade(const std::string& name, const CardAnimationDescriptors& descriptors,
                                 CardAnimationRecord& out, bool* finished, vitrel::Framework* framework) {
  const bool taken = animation_.play(name, &descriptors, &out, finished);
  if (taken) {
    // The pending state is cleared only after the animation was accepted, so a refused fade leaves
    // it set.
    vitrel::StateMachine* states = StatesOf(framework);
    if (states != nullptr) states->SetBool(kBoolStateCardFadePending, false);
  }
  return taken;
}

// Chooses one animation for the current display phase and plays it, returning whether it was
// taken. The custom fade-in comes first, then the built-in fades in and out, then the animations
// listed for the phase. Without a pending custom fade-in, a label that is not animating starts
// nothing.
bool MapLabelComponent::StartFade(vitrel::Framework* framework, const std::string& channel,
                                  const std::vector<std::string>* phase2Animations,
                                  const std::vector<std::string>* phase5Animations, const CardFadeParams*,
                                  CardAnimationRecord& out) {
  if (customFadeInPending == 0 && !animation_.IsAnimating()) return false;
  const int32_t phase = modes_.displayPhase;
  if (phase == kPhaseFadingOut && modes_.fadeOutSuppressed != 0) return false;
  out.zoom = FloatParam(framework, vitrel::kFloatStateZoom);
  const std::vector<std::string>* names = nullptr;
  // Only these two phases have a list of their own; in the others names stays null and the listed
  // animations below are not reached.
  if (phase == kPhaseSettled) {
    names = phase2Animations;
  } else if (phase == kPhaseSecondList) {
    names = phase5Animations;
  }
  const float duration = static_cast<float>(fadeDurationMs == 0 ? kZeroFadeMs : fadeDurationMs);
  // The descriptors are built in storage the component keeps (a fade is
  // started every frame while a card fades), emptied after the call; a
  // call made while it is in use builds its own.
  CardAnimationDescriptors own;
  const bool useKept = fadeDescriptorsInUse_ == 0;
  CardAnimationDescriptors& descriptors = useKept ? fadeDescriptors_ : own;
  struct Emptied {
    CardAnimationDescriptors& descriptors;
    uint8_t& inUse;
    bool kept;
    // Runs on every return below. The fallback storage is declared before this guard, so it still
    // exists when the guard empties it.
    ~Emptied() {
      descriptors.items.clear();
      if (kept) inUse = 0;
    }
  } emptied{descriptors, fadeDescriptorsInUse_, useKept};
  if (useKept) fadeDescriptorsInUse_ = 1;

  if (customFadeInPending != 0) {
    // Shrinks the card from 1.2 times its size to its normal size, with alpha at 1 throughout.
    descriptors.items.push_back(Fade(kCardAnimatedScale, duration, kCardCurveEase, CardAnimationValue(1.0f, 1.2f),
                                     CardAnimationValue(1.0f, 1.0f)));
    bool finished = false;
    const bool taken = PlayFade(kCustomFadeIn, descriptors, out, &finished, framework);
    // The request stays pending while the animation is taken and unfinished, so the following
    // calls continue it; a refusal or the end clears it.
    if (!taken || finished) customFadeInPending = 0;
    return taken;
  }
  if (phase == kPhaseFadingIn) {
    descriptors.items.push_back(Fade(kCardAnimatedAlpha, duration, kCardCurveEase, CardAnimationValue(0.0f, 1.0f),
                                     CardAnimationValue(1.0f, 1.0f)));
    // The overshoot scale runs for kZeroFadeMs whatever fade duration is set, while the alpha
    // above keeps the set duration. It also needs no channel.
    if (animationToken == kOvershootFadeToken) {
      descriptors.items.push_back(Fade(kCardAnimatedScale, static_cast<float>(kZeroFadeMs), kCardCurveOvershoot,
                                       CardAnimationValue(1.0f, 0.0f), CardAnimationValue(1.0f, 1.0f)));
      out.options[kFadeOptionOvershoot] = 1;
    } else if (!channel.empty()) {
      descriptors.items.push_back(Fade(kCardAnimatedScale, duration, kCardCurveEase, CardAnimationValue(1.0f, 0.0f),
                                       CardAnimationValue(1.0f, 1.0f)));
    }
    out.defaultFade = 1;
    // The name depends on the channel alone, so an overshoot fade without a channel plays as
    // default_fadein.
    return PlayFade(channel.empty() ? kDefaultFadeIn : kDefaultFadeInScale, descriptors, out, nullptr, framework);
  }
  if (phase == kPhaseFadingOut) {
    descriptors.items.push_back(Fade(kCardAnimatedAlpha, duration, kCardCurveEase, CardAnimationValue(1.0f, 1.0f),
                                     CardAnimationValue(0.0f, 1.0f)));
    // Mirrors the fade-in: a label with a channel shrinks to scale 0 while its alpha falls, and
    // one without a channel just fades.
    if (!channel.empty()) {
      descriptors.items.push_back(Fade(kCardAnimatedScale, duration, kCardCurveEase, CardAnimationValue(1.0f, 1.0f),
                                       CardAnimationValue(1.0f, 0.0f)));
    }
    out.defaultFade = 1;
    return PlayFade(channel.empty() ? kDefaultFadeOut : kDefaultFadeOutScale, descriptors, out, nullptr, framework);
  }
  if (names == nullptr || names->empty() || cardInfo_ == nullptr) return false;
  cardInfo_->CollectAnimationDescriptors(framework, *names, descriptors.items);
  // Listed animations play under the channel's name, not under one of the default fade names.
  return PlayFade(channel, descriptors, out, nullptr, framework);
}

}  // namespace veld
