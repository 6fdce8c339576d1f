#include "labels/component/map_label_component.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "glyph/engine/glyph_engine.h"
#include "labels/card/map_label_card_data.h"
#include "labels/card_info/label_style_provider.h"
#include "labels/geometry/label_geometry.h"
#include "labels/poi_layout/poi_layout.h"
#include "labels/poi_layout/poi_layout_cache.h"
#include "map_base/poi/point_label_services.h"
#include "render/base/parameter_table.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/base/state_snapshot.h"
#include "render/framework/framework.h"
#include "render/math/camera.h"

namespace veld {

namespace {

constexpr float kEpsilon = 1e-8f;
constexpr float kFullTurnDegrees = 360.0f;
constexpr double kDegreesToRadians = 0.017453292519943295;
// Type codes whose height is left alone, and the one that keeps it always.
constexpr uint32_t kTypeKeepsHeightA = 0x10008;
constexpr uint32_t kTypeKeepsHeightB = 0x10800;
constexpr uint32_t kTypeKeepsHeightC = 0x10080;
constexpr uint32_t kTypeAlwaysHeight = 0x10040;
// Boolean states that keep the world height.
constexpr int32_t kBoolStateHeightSwitchA = 242;
// Boolean state cleared once a card fade was taken.
constexpr int32_t kBoolStateCardFadePending = 334;
// Float parameters of the card scale: the text scale and the densities.
constexpr int32_t kFloatParamCardScale = 0;
constexpr int32_t kFloatParamCardDensity = 1;
constexpr int32_t kFloatParamCardDensityFallback = 10;
// Label kinds: those that switch the cull check on, the click type table.
constexpr uint32_t kLastCullCheckKind = 3;
constexpr uint8_t kClickTypes[] = {1, 1, 1, 1, 2, 2, 2, 1, 3};
// Card states of the collision defaults.
constexpr int32_t kDefaultCollisionState = 3;
// The glyph engine of card names.
constexpr int32_t kCardGlyphEngine = maco::kCardTextGlyphEngine;
// Animation names and channels of the fades.
constexpr const char* kCustomFadeIn = "custom_fadein";
constexpr const char* kDefaultFadeIn = "default_fadein";
constexpr const char* kDefaultFadeInScale = "default_fadein_scale";
constexpr const char* kDefaultFadeOut = "default_fadeout";
constexpr const char* kDefaultFadeOutScale = "default_fadeout_scale";
constexpr const char* kForbidCascade = "forbidCascade";
// Display phase whose transition list is the second one.
constexpr int32_t kPhaseSecondList = 5;

bool Near(float a, float b) { return fabsf(a - b) <= kEpsilon; }

vitrel::StateMachine* StatesOf(vitrel::Framework* framework) {
  return framework != nullptr ? framework->GetStateMachine() : nullptr;
}

bool BoolState(vitrel::Framework* framework, int32_t id) {
  vitrel::StateMachine* states = StatesOf(framework);
  const vitrel::StateSnapshot* snapshot = vitrel::StateSnapshot::Current(states);
  return snapshot != nullptr && snapshot->GetBool(id);
}

float FloatParam(vitrel::Framework* framework, int32_t id) {
  vitrel::StateMachine* states = StatesOf(framework);
  const vitrel::StateSnapshot* snapshot = vitrel::StateSnapshot::Current(states);
  return snapshot != nullptr ? snapshot->GetFloat(id) : 0.0f;
}

maco::LabelViewParameters* ViewParametersOf(vitrel::Framework* framework) {
  maco::PointLabelServices* services = maco::GetPointLabelServices(framework);
  return services != nullptr ? services->parameters : nullptr;
}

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

float Radians(float degrees) { return static_cast<float>((kFullTurnDegrees - degrees) * kDegreesToRadians); }

}  // namespace

bool CardAnchorInView(float x, float y, float w, float h) {
  return -0.5f * w < x - 1.0f && x + 1.0f < 1.5f * w && -0.5f * h < y - 1.0f && y + 1.0f < 1.5f * h;
}

MapLabelComponent::MapLabelComponent(bool withExtraValue, MapLabelAnimation::Clock clock,
                                     CardAnimationPlayerFactory playerFactory)
    : animation_(std::move(clock), std::move(playerFactory)) {
  if (withExtraValue) extraValue_ = std::make_unique<uint16_t>(0);
}

MapLabelComponent::~MapLabelComponent() {
  extraValue_.reset();
  widgetFillColors_.clear();
  pendingOps_.clear();
  floatProperties_.clear();
  nameBinding.reset();
  animation_.destroy();
  entries_.destroy();
}

void MapLabelComponent::CopyFrom(const MapLabelComponent& other, bool deep) {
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
  if (mode != kDisplayShown) laidOut = 0;
  return modes_.setDisplayMode(mode, hidden, focus, callbacks_);
}

void MapLabelComponent::SetStateAndMode(int32_t state, int32_t mode) {
  modes_.styleDirty = 1;
  modes_.setStateAndMode(state, mode, callbacks_);
}

void MapLabelComponent::ClearCurrentAnimation() {
  animation_.Reset(modes_.currentKey);
  modes_.animating = 0;
}

void MapLabelComponent::ClearTransition() {
  if (modes_.displayPhase == kPhaseTransition) {
    CMapCardComponent* card = CardOf(Find(entries_, modes_.transitionKey, true));
    if (card != nullptr) card->endTransition();
  }
  modes_.displayPhase = kPhaseCleared;
  ClearFromKey();
}

void MapLabelComponent::ClearFromKey() {
  modes_.fromKey.state = kCardStateNone;
  modes_.fromKey.overrideHidden = 0;
}

void MapLabelComponent::ResetCard(bool dropHolder) {
  if (cardInfo_ != nullptr) cardInfo_->Reset(dropHolder);
  entries_.resetAll();
  ClearCurrentAnimation();
  ClearTransition();
  laidOut = 0;
  if (entries_.iconKey != 0) entries_.iconUrl.clear();
  if (entries_.iconBackgroundKey != 0) entries_.iconBackgroundUrl.clear();
}

void MapLabelComponent::MarkRebind() {
  rebindRequested = 1;
  CardEntry* entry = Find(entries_, modes_.targetKey, false);
  if (entry != nullptr) entry->needsBind = 1;
}

CMapCardComponent* MapLabelComponent::RefreshTargetEntry(vitrel::Framework* framework, bool allowStyleBuild) {
  return RefreshEntry(framework, modes_.targetKey, allowStyleBuild);
}

// --- height, scale and projection --------------------------------------------------

void MapLabelComponent::UpdateHeight(vitrel::Framework* framework) {
  const uint32_t type = cardInfo_ != nullptr ? cardInfo_->typeCode : 0;
  const float z = static_cast<float>(worldPosition.z);
  heightNonZero = z != 0.0f ? 1 : 0;
  if (type == kTypeKeepsHeightA || type == kTypeKeepsHeightB || type == kTypeKeepsHeightC) return;
  float next = z > 0.0f ? roundf(z) : z;
  maco::LabelViewParameters* parameters = ViewParametersOf(framework);
  const bool keeps = IsFixed() || z == 0.0f || type == kTypeAlwaysHeight ||
                     (parameters != nullptr && parameters->HasElevation()) ||
                     BoolState(framework, vitrel::kBoolStateTerrainData) ||
                     BoolState(framework, vitrel::kBoolStateGlobe) || BoolState(framework, kBoolStateHeightSwitchA);
  if (!keeps) next = 0.0f;
  if (fabsf(next - height) > kEpsilon) dirtyLevel = kCardChanged;
  height = next;
}

float MapLabelComponent::Density(vitrel::Framework* framework) const {
  const float density = FloatParam(framework, kFloatParamCardDensity);
  return Near(density, 0.0f) ? FloatParam(framework, kFloatParamCardDensityFallback) : density;
}

float MapLabelComponent::ComputeScale(vitrel::Framework* framework, const vitrel::Vector3f& localPoint) const {
  const float density = Density(framework);
  float scale = Near(density, 0.0f) ? 0.0f : FloatParam(framework, kFloatParamCardScale) / density;
  if (billboard == 0 && BoolState(framework, vitrel::kBoolStateCardPerspectiveScale)) {
    scale *= LabelGeometry::PerspectiveScale(framework, vitrel::Vector2f{localPoint.x, localPoint.y});
  }
  return scale * scaleFactor;
}

void MapLabelComponent::NoteLayoutScale(float scale, float density) {
  if (Near(scale, lastLayoutScale)) return;
  if (dirtyLevel == kCardClean &&
      static_cast<int64_t>(100.0f * density * scale) != static_cast<int64_t>(100.0f * density * lastLayoutScale)) {
    dirtyLevel = kCardJumped;
  }
  lastLayoutScale = scale;
}

float MapLabelComponent::LayoutScaleAt(vitrel::Framework* framework, float z) const {
  if (cardMode == kCardModeScreen) {
    const float density = Density(framework);
    return Near(density, 0.0f) ? 0.0f : FloatParam(framework, kFloatParamCardScale) / density;
  }
  vitrel::Camera* camera = framework != nullptr ? framework->GetCamera() : nullptr;
  const vitrel::Vector3f local = camera != nullptr ? camera->WorldToLocal(worldPosition.x, worldPosition.y, z)
                                                   : vitrel::Vector3f(0.0f, 0.0f, 0.0f);
  return ComputeScale(framework, local);
}

bool MapLabelComponent::PlaceCard(vitrel::Framework* framework, const PointStateDetail& key,
                                  CMapCardComponent* card) const {
  if (card == nullptr) return false;
  float z = 0.0f;
  memcpy(&z, &key.word, sizeof(z));
  vitrel::Vector3f screen(0.0f, 0.0f, 0.0f);
  if (!ProjectAnchor(framework, z, screen)) return false;
  card->setScreenPosition(screen.x, screen.y, cardMode == kCardModeScreen ? 0.0f : screen.z);
  // The scale the card's layout draws it at: a card measured before its
  // first layout (or after a refresh) would otherwise keep the scale it was
  // made with, and the room it takes would not be the room it is drawn in.
  card->setScale(LayoutScaleAt(framework, z));
  return true;
}

bool MapLabelComponent::ProjectAnchor(vitrel::Framework* framework, float z, vitrel::Vector3f& screen) const {
  if (cardMode == kCardModeScreen) {
    screen = vitrel::Vector3f(static_cast<float>(worldPosition.x), static_cast<float>(worldPosition.y),
                              static_cast<float>(worldPosition.z));
    return true;
  }
  vitrel::Camera* camera = framework != nullptr ? framework->GetCamera() : nullptr;
  if (camera == nullptr) return false;
  const vitrel::Vector3f local = camera->WorldToLocal(worldPosition.x, worldPosition.y, z);
  return camera->LocalToScreen(screen, local, false);
}

void MapLabelComponent::ApplyTilt(float pitchDegrees) {
  CMapCardComponent* card = CurrentCard();
  if (card == nullptr) return;
  card->setTilt(Near(pitchDegrees, 0.0f) ? 0.0f : Radians(pitchDegrees));
}

void MapLabelComponent::SetRotation(float a, float b, float c) {
  CMapCardComponent* card = CurrentCard();
  if (card != nullptr) card->setRotation(Radians(a), Radians(b), Radians(c));
}

// --- entries and cards ---------------------------------------------------------------

CMapCardComponent* MapLabelComponent::CardOf(CardEntry* entry) const {
  return entry != nullptr ? static_cast<CMapCardComponent*>(entry->card.Get()) : nullptr;
}

CMapCardComponent* MapLabelComponent::CurrentCard() { return CardOf(Find(entries_, modes_.currentKey, false)); }

void MapLabelComponent::EnsureCardComponent(CardEntry& entry, float density) {
  if (!entry.card) {
    vitrel::SmartPtr<CMapCardComponent> card =
        vitrel::MakeSmart<CMapCardComponent>(creationFlags, vitrel::SmartPtr<vitrel::RefCounted>());
    if ((creationFlags & kCardCreateSecondExtension) != 0) {
      card->installSecondExtension(vitrel::MakeSmart<vitrel::RefCounted>());
    }
    card->setDensity(density);
    card->setCardMode(cardMode);
    card->setOwner(this);
    card->setAutoScale(false);
    card->setRenderContextObject(renderContextObject);
    entry.card = card;
  }
  CMapCardComponent* card = CardOf(&entry);
  if (cardInfo_ != nullptr) {
    card->setStyleId(cardInfo_->styleId);
    card->setStyleVariant(cardInfo_->StyleVariantSelector());
  }
}

CMapCardComponent* MapLabelComponent::RefreshEntry(vitrel::Framework* framework, const PointStateDetail& key,
                                                   bool allowStyleBuild) {
  animation_.ensurePlayer(framework);
  CardEntry* entry = Find(entries_, key, false);
  if (entry == nullptr) return nullptr;
  if (entry->needsBind != 0) {
    BindCardEntry(framework, *entry, key, allowStyleBuild);
    CMapCardComponent* card = CardOf(entry);
    if (card != nullptr) {
      entry->needsBind = 0;
      card->setCullCheckEnabled(cullCheck != 0);
    } else if (entry->bound != 0) {
      entry->needsBind = 0;
    }
  }
  if (entry->card && entry->needsBind == 0) entry->bound = 1;
  return CardOf(entry);
}

void MapLabelComponent::BindCardEntry(vitrel::Framework* framework, CardEntry& entry, const PointStateDetail& key,
                                      bool allowStyleBuild) {
  if (cardInfo_ == nullptr) return;
  cardInfo_->PrepareState(framework, modes_.baseState, 0);
  if (rebindRequested != 0) {
    rebindRequested = 0;
    entry.templateId = 0;
  }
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
  input.replaceDiv = &entries_.replaceDivFor(modes_.baseState);
  input.forbidCascade = entries_.forbidCascadeFor(modes_.baseState);
  if (input.forbidCascade) input.bindingText += kForbidCascade;
  if (!cardInfo_->BuildBinding(framework, key, entry, entries_, input)) return;
  if (entry.previousTemplateId == entry.templateId && entry.card) {
    entry.bound = 1;
    entry.waiting = 0;
    return;
  }
  // A stored layout of the template: from memory only without a style
  // build, else loaded from the store file when it is not cached.
  if (cardDataStore != nullptr && entry.templateId != 0) {
    const uint64_t id = static_cast<uint64_t>(entry.templateId);
    vitrel::SmartPtr<PoiLayout> stored = cardDataStore->Get(id, false);
    if (!stored && allowStyleBuild && cardDataStore->Preload(id)) stored = cardDataStore->Get(id, false);
    if (stored && stored->templatePart) {
      BindStoredLayout(framework, entry, *stored);
      return;
    }
  }
  if (!allowStyleBuild) return;
  // Placeholder: the card template build from the label's style is not
  // built yet; the entry gets the fixed card with the name and the icon.
  EnsureCardComponent(entry, Density(framework));
  CMapCardComponent* card = CardOf(&entry);
  card->setContent(entries_.binder.name, entries_.iconUrl, glyph::GlyphEngine::getContext(kCardGlyphEngine));
  card->markLayoutDirty();
  card->selectLayout(layoutIndex < 0 ? 0 : layoutIndex);
  for (const auto& property : floatProperties_) card->setFloatProperty(property.first, property.second);
  entry.bound = 1;
  entry.waiting = 0;
}

void MapLabelComponent::BindStoredLayout(vitrel::Framework* framework, CardEntry& entry, const PoiLayout& stored) {
  EnsureCardComponent(entry, Density(framework));
  CMapCardComponent* card = CardOf(&entry);
  const bool noTransition = (stored.templatePart->flagBits & PoiLayoutTemplate::kFlagNoTransition) != 0;
  card->setLayoutTemplate(stored.templatePart, noTransition);
  if (cardInfo_ != nullptr && !cardInfo_->subCards.empty()) card->markContentDirty();
  card->setLayoutData(stored.dataPart);
  card->setContent(entries_.binder.name, entries_.iconUrl, glyph::GlyphEngine::getContext(kCardGlyphEngine));
  card->setOwner(this);
  card->setRenderContextObject(renderContextObject);
  entry.bound = 1;
  entry.waiting = 0;
  card->selectLayout(layoutIndex < 0 ? 0 : layoutIndex);
  for (const auto& property : floatProperties_) card->setFloatProperty(property.first, property.second);
}

void MapLabelComponent::BindCurrentTemplate(vitrel::Framework* framework) {
  CardEntry* entry = Find(entries_, modes_.currentKey, false);
  if (entry == nullptr || entry->card || entry->templateId == 0 || cardDataStore == nullptr) return;
  vitrel::SmartPtr<PoiLayout> stored = cardDataStore->Get(static_cast<uint64_t>(entry->templateId), false);
  if (!stored || !stored->templatePart) return;
  BindStoredLayout(framework, *entry, *stored);
  CardOf(entry)->setPosition(worldPosition.x, worldPosition.y, worldPosition.z);
}

bool MapLabelComponent::LoadStyleHolder(vitrel::Framework*) {
  if (cardInfo_ == nullptr) return false;
  // Without a provider the holder the label was given is the only one.
  if (styleProvider == nullptr) return static_cast<bool>(cardInfo_->styleHolder);
  cardInfo_->styleHolder = nullptr;
  const int32_t index = styleProvider->GetStyleIndex(maco::StyleKeyOf(cardInfo_->keys.keyA, cardInfo_->keys.keyB));
  cardInfo_->keys.styleIndex = index;
  if (index == kNoStyleIndex) return false;
  cardInfo_->styleHolder = styleProvider->GetStyleRecordForVariant(index, cardInfo_->styleVariantSelector);
  return static_cast<bool>(cardInfo_->styleHolder);
}

bool MapLabelComponent::SelectTargetState(vitrel::Framework* framework, bool focus, bool checkStyle, int32_t level) {
  PointStateDetail& target = modes_.targetKey;
  target.focus = focus ? 1 : 0;
  if (cardInfo_ != nullptr && level != -1) cardInfo_->level = level;
  if (modes_.locked == 0) {
    const int32_t base = modes_.baseState;
    if (focus && cardInfo_ != nullptr && cardInfo_->fixed == 0 && cardInfo_->variantTransition != 0) {
      int32_t state = 0;
      if (base == 2 || base == 5 || base == 6) state = base;
      target.state = state;
      target.variant = 1;
    } else {
      target.variant = 0;
      const int32_t current = target.readState(false);
      if (current != 1 && current != kCardStateSelected) {
        target.state = (base == 1 || base == 5 || base == 4 || base == 2) ? base : 0;
      }
    }
  }
  UpdateHeight(framework);
  const bool flat = Near(FloatParam(framework, vitrel::kFloatStateCameraPitch), 0.0f);
  const float h = flat ? 0.0f : height;
  memcpy(&target.word, &h, sizeof(h));
  if (!checkStyle || cardInfo_ == nullptr) return true;
  if (!LoadStyleHolder(framework)) return false;
  if (cardInfo_->level >= 0 && cardInfo_->HasStyleFor(target.state, target.variant)) return true;
  target.variant = 0;
  target.state = (modes_.baseState == 2 || modes_.baseState == 5) ? modes_.baseState : 0;
  return true;
}

void MapLabelComponent::ApplyBaseState(bool forced) {
  if (cardInfo_ == nullptr) return;
  if (forced) {
    modes_.targetKey.setState(5);
  } else if (cardInfo_->fixed != 0) {
    const maco::LabelStyleHolder* holder = cardInfo_->styleHolder.Get();
    modes_.targetKey.setState(holder != nullptr && holder->hasDefaultState != 0 ? holder->defaultState
                                                                                : modes_.baseState);
  }
  if ((cardInfo_->fixed != 0) != forced) {
    entries_.resetAll();
    cardInfo_->fixed = forced ? 1 : 0;
  }
}

void MapLabelComponent::SetFixedState(bool selected, bool hold) {
  if (cardInfo_ == nullptr) return;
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

bool MapLabelComponent::ApplyZoomWindow(int32_t level, bool force) {
  const float z = static_cast<float>(level);
  if (!(z < minZoom) && !(z > maxZoom)) return false;
  if (cardInfo_ == nullptr || cardInfo_->styleRecord == nullptr) {
    ResetCard(force);
  } else if (modes_.displayMode == kDisplayShown || modes_.animating != 0) {
    cardInfo_->prepared = 0;
    cardInfo_->dropHolder = force ? 1 : 0;
  } else {
    ResetCard(force);
  }
  if (labelKind == 4) ResetCard(true);
  return true;
}

// --- collision, hits and clicks -------------------------------------------------------

bool MapLabelComponent::CollectRectsFor(vitrel::Framework* framework, PointStateDetail key,
                                        std::vector<CardCollisionRect>* rects, bool raw, bool allowStyleBuild) {
  RefreshEntry(framework, key, allowStyleBuild);
  CardEntry* entry = Find(entries_, key, raw);
  if (entry == nullptr) return false;
  if (cardMode != kCardModeScreen) {
    float z = 0.0f;
    memcpy(&z, &key.word, sizeof(z));
    vitrel::Camera* camera = framework != nullptr ? framework->GetCamera() : nullptr;
    if (camera != nullptr) {
      lastLayoutScale = ComputeScale(framework, camera->WorldToLocal(worldPosition.x, worldPosition.y, z));
    }
  }
  if (entry->waiting != 0) return false;
  CMapCardComponent* card = CardOf(entry);
  if (card != nullptr) {
    if (rects == nullptr) return true;
    int32_t index = card->getLayoutIndex();
    if (!card->hasLayout()) {
      index = -1;
    } else if (key.tag != -1) {
      index = key.tag;
    }
    // The rectangles stand at the card's place and layout scale in this
    // frame's view.
    PlaceCard(framework, key, card);
    card->getCollisionRects(framework, *rects, index, false, 0, 0, 1);
    return true;
  }
  if (rects != nullptr && entry->bound != 0) {
    CardCollisionRect placeholder;
    placeholder.scale = 1.0f;
    rects->push_back(placeholder);
    return true;
  }
  return false;
}

bool MapLabelComponent::CollectCollisionRects(vitrel::Framework* framework, std::vector<CardCollisionRect>* rects,
                                              bool focus, bool allowStyleBuild, bool) {
  modes_.targetKey.overrideHidden = 0;
  if (!SelectTargetState(framework, focus, true, static_cast<int32_t>(FloatParam(framework, vitrel::kFloatStateZoom))))
    return false;
  return CollectRectsFor(framework, modes_.targetKey, rects, true, allowStyleBuild);
}

bool MapLabelComponent::CollectDefaultCollisionRects(vitrel::Framework* framework,
                                                     std::vector<CardCollisionRect>* rects, bool allowStyleBuild) {
  if (markStyle == 0) return false;
  PointStateDetail key;
  key.state = kDefaultCollisionState;
  return CollectRectsFor(framework, key, rects, false, allowStyleBuild);
}

bool MapLabelComponent::HitTestCard(vitrel::Framework* framework, bool flag, int32_t* out, float x, float y,
                                    float radius) {
  CMapCardComponent* card = CurrentCard();
  if (card == nullptr) card = CardOf(Find(entries_, modes_.targetKey, false));
  if (card == nullptr) return false;
  if (cardInfo_ != nullptr && (cardInfo_->prepared == 0 || !cardInfo_->IsStyleReady())) return false;
  const bool flat = Near(FloatParam(framework, vitrel::kFloatStateCameraPitch), 0.0f);
  vitrel::Vector3f anchor;
  if (!ProjectAnchor(framework, flat ? 0.0f : height, anchor)) return false;
  vitrel::Camera* camera = framework != nullptr ? framework->GetCamera() : nullptr;
  if (camera == nullptr) return false;
  const vitrel::CameraViewport& viewport = camera->GetViewport();
  if (!CardAnchorInView(anchor.x, anchor.y, viewport.width, viewport.height)) return false;
  return card->hitTest(flag, out, x, y, anchor.x, anchor.y, radius);
}

bool MapLabelComponent::FillClickInfo(vitrel::Framework*, CardClickInfo& out) {
  CardEntry* entry = Find(entries_, modes_.currentKey, false);
  CMapCardComponent* card = CardOf(entry);
  if (card == nullptr || entry->templateId == 0) return false;
  if (labelKind < 1 || labelKind > 9 || labelKind == 6 || labelKind == 7) return false;
  out.templateKey = entry->templateId;
  out.type = kClickTypes[labelKind - 1];
  out.x = worldPosition.x;
  out.y = worldPosition.y;
  if (entries_.binder.properties) out.templateValues = entries_.binder.properties->rawProperties();
  out.layoutFlag = card->hasLayout() ? 1 : 0;
  out.anchorKind = 0;
  card->getCurrentLayout(out.layout, out.anchorKind, false, card->getLayoutIndex());
  out.layoutIndex = card->getLayoutIndex();
  modes_.fadeOutSuppressed = 1;
  return true;
}

// --- setters ------------------------------------------------------------------------

void MapLabelComponent::SetHold(bool flag) {
  if (cardInfo_ != nullptr) cardInfo_->hold = flag ? 1 : 0;
}

void MapLabelComponent::SetCullCheck(bool flag) {
  cullCheck = flag ? 1 : 0;
  CMapCardComponent* card = CurrentCard();
  if (card != nullptr) card->setCullCheckEnabled(flag);
}

void MapLabelComponent::QueueDisplayUpdate(int32_t a, int32_t b, bool flag) {
  PendingCardOp op;
  op.displayA = a;
  op.displayB = b;
  op.flag = flag ? 1 : 0;
  pendingOps_.push_back(op);
}

void MapLabelComponent::QueueContentUpdate(const std::string& viewKey, bool flag) {
  PendingCardOp op;
  op.contentUpdate = 1;
  op.viewKey = viewKey;
  op.flag = flag ? 1 : 0;
  pendingOps_.push_back(op);
}

void MapLabelComponent::SetCardAngle(float x, float v) {
  CMapCardComponent* card = CurrentCard();
  if (card != nullptr) card->setAngle(x, v);
}

void MapLabelComponent::SetFloatProperty(const std::string& name, float value) {
  CMapCardComponent* card = CurrentCard();
  if (card != nullptr) card->setFloatProperty(name, value);
  floatProperties_[name] = value;
  creationFlags |= kCardCreateFloatProperties;
}

void MapLabelComponent::SetLayoutXml(const std::string& xml, float density) {
  CardEntry* entry = entryAt(entries_, 0);
  if (entry == nullptr) return;
  EnsureCardComponent(*entry, density);
  CardOf(entry)->setLayoutXML(xml, -1.0f, 0.5f, 0.5f);
  entry->bound = 1;
}

void MapLabelComponent::UpdateExternalParam(const std::string& key, const std::string& value) {
  if (key.empty() || value.empty()) return;
  CMapCardComponent* card = CurrentCard();
  if (card != nullptr) card->updateExternalParam(key, value);
}

void MapLabelComponent::CopyViewList(std::vector<std::string>& out) const {
  CMapCardComponent* card = CardOf(Find(const_cast<CardEntryTable&>(entries_), modes_.currentKey, false));
  if (card != nullptr) card->copyViewList(out);
}

void MapLabelComponent::SetViewList(const std::vector<std::string>& list) {
  CMapCardComponent* card = CurrentCard();
  if (card != nullptr) card->setViewList(list);
}

void MapLabelComponent::SetWidgetId(const std::string& key, const std::string& value) {
  if (key.empty() || value.empty()) return;
  entries_.widgetIds[key] = value;
}

void MapLabelComponent::CopyWidgetIds(CardStringMap& out) const {
  if (entries_.subCardsOff != 0) return;
  for (const auto& id : entries_.widgetIds) out[id.first] = id.second;
}

void MapLabelComponent::SetStyleWidgetIds(const std::string& text) {
  if (text.empty()) return;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    const std::string part = text.substr(start, end - start);
    const size_t dot = part.find('.');
    if (dot != std::string::npos && part.find('.', dot + 1) == std::string::npos) {
      entries_.widgetIds[part.substr(0, dot)] = part.substr(dot + 1);
    }
    start = end + 1;
  }
}

void MapLabelComponent::SetIconKey(int64_t key, bool isBrand) {
  entries_.iconKey = key;
  entries_.iconIsBrand = isBrand ? 1 : 0;
}

void MapLabelComponent::SetIconBackgroundKey(int64_t key, bool isBrand) {
  entries_.iconBackgroundKey = key;
  entries_.iconBackgroundFlag = isBrand ? 1 : 0;
}

void MapLabelComponent::SetForbidCascadeStates(const std::vector<std::pair<int32_t, std::string>>& list) {
  std::unordered_map<int32_t, bool> table;
  for (const auto& item : list) {
    if (item.second.find(kForbidCascade) != std::string::npos) table[item.first] = true;
  }
  entries_.forbidCascade = std::move(table);
}

// --- queries ------------------------------------------------------------------------

bool MapLabelComponent::IsCardSettled() {
  CMapCardComponent* card = CurrentCard();
  return card != nullptr && card->isDisplayDone();
}

bool MapLabelComponent::IsCurrentEntryBound() {
  CardEntry* entry = Find(entries_, modes_.currentKey, false);
  return entry != nullptr && entry->bound != 0;
}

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
    vitrel::StateMachine* states = StatesOf(framework);
    if (states != nullptr) states->SetBool(kBoolStateCardFadePending, false);
  }
  return taken;
}

bool MapLabelComponent::StartFade(vitrel::Framework* framework, const std::string& channel,
                                  const std::vector<std::string>* phase2Animations,
                                  const std::vector<std::string>* phase5Animations, const CardFadeParams*,
                                  CardAnimationRecord& out) {
  if (customFadeInPending == 0 && !animation_.IsAnimating()) return false;
  const int32_t phase = modes_.displayPhase;
  if (phase == kPhaseFadingOut && modes_.fadeOutSuppressed != 0) return false;
  out.zoom = FloatParam(framework, vitrel::kFloatStateZoom);
  const std::vector<std::string>* names = nullptr;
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
    ~Emptied() {
      descriptors.items.clear();
      if (kept) inUse = 0;
    }
  } emptied{descriptors, fadeDescriptorsInUse_, useKept};
  if (useKept) fadeDescriptorsInUse_ = 1;

  if (customFadeInPending != 0) {
    descriptors.items.push_back(Fade(kCardAnimatedScale, duration, kCardCurveEase, CardAnimationValue(1.0f, 1.2f),
                                     CardAnimationValue(1.0f, 1.0f)));
    bool finished = false;
    const bool taken = PlayFade(kCustomFadeIn, descriptors, out, &finished, framework);
    if (!taken || finished) customFadeInPending = 0;
    return taken;
  }
  if (phase == kPhaseFadingIn) {
    descriptors.items.push_back(Fade(kCardAnimatedAlpha, duration, kCardCurveEase, CardAnimationValue(0.0f, 1.0f),
                                     CardAnimationValue(1.0f, 1.0f)));
    if (animationToken == kOvershootFadeToken) {
      descriptors.items.push_back(Fade(kCardAnimatedScale, static_cast<float>(kZeroFadeMs), kCardCurveOvershoot,
                                       CardAnimationValue(1.0f, 0.0f), CardAnimationValue(1.0f, 1.0f)));
      out.options[kFadeOptionOvershoot] = 1;
    } else if (!channel.empty()) {
      descriptors.items.push_back(Fade(kCardAnimatedScale, duration, kCardCurveEase, CardAnimationValue(1.0f, 0.0f),
                                       CardAnimationValue(1.0f, 1.0f)));
    }
    out.defaultFade = 1;
    return PlayFade(channel.empty() ? kDefaultFadeIn : kDefaultFadeInScale, descriptors, out, nullptr, framework);
  }
  if (phase == kPhaseFadingOut) {
    descriptors.items.push_back(Fade(kCardAnimatedAlpha, duration, kCardCurveEase, CardAnimationValue(1.0f, 1.0f),
                                     CardAnimationValue(0.0f, 1.0f)));
    if (!channel.empty()) {
      descriptors.items.push_back(Fade(kCardAnimatedScale, duration, kCardCurveEase, CardAnimationValue(1.0f, 1.0f),
                                       CardAnimationValue(1.0f, 0.0f)));
    }
    out.defaultFade = 1;
    return PlayFade(channel.empty() ? kDefaultFadeOut : kDefaultFadeOutScale, descriptors, out, nullptr, framework);
  }
  if (names == nullptr || names->empty() || cardInfo_ == nullptr) return false;
  cardInfo_->CollectAnimationDescriptors(framework, *names, descriptors.items);
  return PlayFade(channel, descriptors, out, nullptr, framework);
}

}  // namespace veld
