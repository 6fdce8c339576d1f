/*
 * Keeps a marker's info cards, one per marker state and sub-state, and lays out and draws the
 * current one. Setters either build a card at once or leave it pending for layout(). That call is
 * the frame step: it checks switches, zoom and screen, does pending builds, publishes a record of
 * the card to the host, fills its images and draws it. A failed check withdraws the published
 * record. m_dirty links the two sides: changes set it and publishing clears it. MapDeepInfoMarker
 * wraps all this for point items, through a factory installed at load.
 */
#include "overlay/point/map_deepinfo_marker.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "collision/core/collision_utils.h"
#include "glyph/text/string_hash_key.h"
#include "labels/point/point_card_screen.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/components/card_component/card_layout_pass.h"
#include "map_modules/components/card_component/map_card_component_helper.h"
#include "map_modules/components/card_content/card_content_constants.h"
#include "map_modules/components/card_content/map_marker_render_ctx.h"
#include "map_modules/components/map_card_component_token.h"
#include "map_modules/components/theme_handler_factory.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_base_overlay_item.h"
#include "overlay/point/card_marker_text.h"
#include "overlay/point/card_marker_view_host.h"
#include "qtk/geo_converter.h"
#include "qtk/lock.h"
#include "render/framework/layout/layout_parameter.h"

namespace veld {

namespace {

constexpr char kCardDeepTag[] = "overlay.deep";
// Layout texts and parameters are outside input: their sizes go to the
// detail log, never their text.
#define CARD_DEEP_DETAIL(...) ::veld::MapLogPrint(::veld::kMapLogDetail, kCardDeepTag, __func__, __LINE__, __VA_ARGS__)
constexpr char kCardTextureTag[] = "OverlayTexture";
constexpr double kCardEpsilon = 1e-8;
constexpr float kCardRepublishZoomStep = 5.0f;
constexpr uint32_t kCardFrameLayerColor = 0xFFFF0000u;

bool cardNearlyEqual(double a, double b) { return fabs(a - b) <= kCardEpsilon; }

// The layout key of the two hash words.
uint64_t cardFoldKey(const HashState& state) {
  // h2 loses its top bit and fills the upper half; h1, reduced by the modulus, goes in below it.
  // rebuildWhenKeyChanged compares the result to tell whether a card has to be built again.
  return (static_cast<uint64_t>(state.h2 & 0x7FFFFFFFu) << 32) | (state.h1 % kStringKeyLowModulus);
}

// Keeps a frame-layer card's frame buffer: made on first use, made anew
// (drawn again, at the new size) whenever the card's content was rebuilt.
void KeepCardFrameBuffer(CMapCardComponent& card) {
  MapMarkerRenderBase& base = card.renderBase();
  if ((base.features() & kMarkerFeatureFbo) == 0) base.setFeatures(base.features() | kMarkerFeatureFbo);
  if (base.hasFbo() && !card.layouts().contentChanged()) return;
  base.setFboDrawCount(kCardPlaceWorld, 0);
  base.setFboDrawCount(kCardPlaceFbo, 0);
}

// Draws a card given by a layout text with its anchor at the screen point
// `anchor` (pixels, y down): directly, or, for a frame-layer card, once
// into its frame buffer and from then on from that texture. Its text is
// laid out and drawn with the view's card text renderer.
bool DrawLayoutCard(CMapCardComponent& card, vitrel::LayoutParameter* param, const vitrel::Vector3f& anchor,
                    bool frameLayer, MapImageBatchSet* images) {
  if (param == nullptr || !card.layouts().hasCard() || !card.display().isShown()) return false;
  if (!PassCardResourceGate(card)) return false;
  int32_t engineId = 0;
  glyph::RenderRS* text = ViewCardTextRenderer(param->GetFramework(), &engineId);
  card.setGlyphRenderer(engineId, text);
  if (!frameLayer) {
    if ((card.renderBase().features() & kMarkerFeatureFbo) != 0) card.renderBase().setFboDrawCount(kCardPlaceWorld, 0);
    return card.draw(param, anchor, false, 1.0f, images);
  }
  KeepCardFrameBuffer(card);
  if (card.renderBase().needsDraw()) {
    // The pass places the card from its screen position; the marker's own
    // screen position stays as it was.
    const vitrel::Vector3f saved = card.pose().getScreenPosition();
    card.pose().setScreenPosition(anchor.x, anchor.y, anchor.z);
    MapMarkerRenderCtx ctx;
    CMapCardComponentHelper::build(param->GetFramework(), ctx);
    RunCardLayoutPass(card, param, ctx);
    card.pose().setScreenPosition(saved.x, saved.y, saved.z);
  }
  return DrawCardFboTexture(card, param, anchor, 1.0f);
}

}  // namespace

// Sends the event to each view named in values and reports whether at least one took it. The event
// name is recorded first, so the history grows even with no card to receive it.
bool CardEventDispatcher::dispatch(const vitrel::SmartPtr<CardEventBus>& bus,
                                   const vitrel::SmartPtr<CMapCardComponent>& card, const std::string& event,
                                   const std::vector<std::string>& values, void* extra, int32_t kind) {
  (void)extra;
  (void)kind;
  (void)m_owner;
  // At capacity the oldest name makes room: with capacity 8, a ninth event drops the first. A
  // capacity of zero or less sets no bound.
  if (m_capacity > 0 && m_events.size() >= static_cast<size_t>(m_capacity)) m_events.erase(m_events.begin());
  m_events.push_back(event);
  if (!card) return false;
  bool handled = false;
  for (const std::string& view : values) {
    CardEvent sent;
    sent.kind = CardEventKind::kViewEvent;
    sent.view = view;
    sent.value = event;
    // The send stands left of the ||, so a view that has handled the event does not keep the
    // following views from getting it.
    handled = (bus ? bus->send(card, sent, nullptr) : DeliverCardEvent(*card, sent, nullptr)) || handled;
  }
  if (handled) m_flag = true;
  return handled;
}

// The code is the key of a description's variants, so applyInfo and rebuildWhenKeyChanged can find
// the variant that fits a card's present anchor.
int32_t CardAnchorCode(float x, float y) { return collision::classifyAnchor(x, y); }

// ---- MapCardMarkerBase ------------------------------------------------------

MapCardMarkerBase::MapCardMarkerBase(int32_t id, bool threadSafe) : m_flags(threadSafe ? 1u : 0u), m_id(id) {}

MapOverlayProxy* MapCardMarkerBase::getOwnerProxy() const { return m_owner != nullptr ? m_owner->getProxy() : nullptr; }

qtk::Mutex* MapCardMarkerBase::getLock() const { return m_owner != nullptr ? m_owner->getLock() : nullptr; }

// Locks the owner's mutex for the guard's lifetime. It takes nothing for a marker made without
// thread safety, one with no owner, or a thread already inside the owner's lock scope; m_mutex
// then stays null and the destructor has nothing to release.
MapCardMarkerBase::Guard::Guard(const MapCardMarkerBase& marker) {
  if (!marker.isThreadSafe()) return;
  // A run of calls that holds the owner's mutex already on this thread
  // (a card's frame step, the overlay's hit test) takes it once for all.
  if (MapBaseOverlayItem::OwnerLockScope::Holds(marker.getOwner())) return;
  m_mutex = marker.getLock();
  if (m_mutex != nullptr) m_mutex->Lock();
}

// Unlocks the mutex stored at construction, not the owner's present one, because setOwner and the
// marker's destructor change m_owner while their guard is alive.
MapCardMarkerBase::Guard::~Guard() {
  if (m_mutex != nullptr) m_mutex->Unlock();
}

void MapCardMarkerBase::setFocusFlag(bool on) {
  Guard guard(*this);
  // Value 2 is the focus and value 1 the thread-safety choice from the constructor, which has to
  // survive: flags 1 become 3 when focused and 1 again afterwards. The focus bit also picks
  // sub-state 1 in currentEntryLocked.
  m_flags = on ? (m_flags | 2u) : (m_flags & ~2u);
}

bool MapCardMarkerBase::getFocusFlag() const {
  Guard guard(*this);
  return (m_flags & 2u) != 0;
}

void MapCardMarkerBase::setValue28(int32_t value) {
  Guard guard(*this);
  m_value28 = value;
}

int32_t MapCardMarkerBase::getValue28() const {
  Guard guard(*this);
  return m_value28;
}

void MapCardMarkerBase::setId(int32_t id) {
  Guard guard(*this);
  m_id = id;
}

int32_t MapCardMarkerBase::getId() const {
  Guard guard(*this);
  return m_id;
}

void MapCardMarkerBase::setEnabled(bool on) {
  Guard guard(*this);
  m_enabled = on;
}

bool MapCardMarkerBase::isEnabled() const {
  Guard guard(*this);
  return m_enabled;
}

void MapCardMarkerBase::setFlag38(bool on) {
  Guard guard(*this);
  m_flag38 = on;
}

bool MapCardMarkerBase::getFlag38() const {
  Guard guard(*this);
  return m_flag38;
}

void MapCardMarkerBase::setHittable(bool on) {
  Guard guard(*this);
  m_hittable = on;
}

bool MapCardMarkerBase::isHittable() const {
  Guard guard(*this);
  return m_hittable;
}

// Stores the zoom range cut to the owner's: 3 to 20 with an owner at 5 to 18 gives 5 to 18. Ranges
// that do not meet, such as 3 to 4 with that owner, leave 5 to 4, which no zoom satisfies in
// layout(). The cut is made in this call, not when the owner is set.
void MapCardMarkerBase::setDisplayLevel(double minimum, double maximum) {
  Guard guard(*this);
  m_minZoom = minimum;
  m_maxZoom = maximum;
  if (m_owner == nullptr) return;
  double ownerMin = 0.0;
  double ownerMax = 0.0;
  m_owner->getDisplayLevel(ownerMin, ownerMax);
  if (ownerMin > m_minZoom) m_minZoom = ownerMin;
  if (ownerMax < m_maxZoom) m_maxZoom = ownerMax;
}

void MapCardMarkerBase::getDisplayLevel(double& minimum, double& maximum) const {
  Guard guard(*this);
  minimum = m_minZoom;
  maximum = m_maxZoom;
}

void MapCardMarkerBase::setPositionRaw(const vitrel::Vector3d& point) {
  Guard guard(*this);
  m_position = point;
}

void MapCardMarkerBase::getPositionRaw(vitrel::Vector3d& point) const {
  Guard guard(*this);
  point = m_position;
}

// ---- MapDeepInfoCardMarker --------------------------------------------------

DeepInfoCardEntry::DeepInfoCardEntry()
    : card(vitrel::MakeSmart<CMapCardComponent>(0u, vitrel::SmartPtr<vitrel::RefCounted>())) {
  card->links().setCardKind(3);
}

MapDeepInfoCardMarker::MapDeepInfoCardMarker(int32_t id, bool threadSafe)
    : MapCardMarkerBase(id, threadSafe), m_settings(*this), m_placement(*this) {
  // The object's address as text is the marker's name, distinct among markers alive at the same
  // time. The copy in m_record goes into both the published and the withdrawn record, so the two
  // carry the same name.
  char text[32];
  snprintf(text, sizeof(text), "%p", static_cast<void*>(this));
  m_name = text;
  snprintf(m_record.name, sizeof(m_record.name), "%p", static_cast<void*>(this));
}

MapDeepInfoCardMarker::~MapDeepInfoCardMarker() {
  releaseLocked();
  Guard guard(*this);
  m_owner = nullptr;
  m_currentEntry = nullptr;
  m_entries.clear();
}

// Marker state in the upper 32 bits, sub-state in the lower: (2, 1) gives 0x200000001. The mask
// keeps a negative sub-state from spreading into the upper half: (0, -1) gives 0xFFFFFFFF.
uint64_t MapDeepInfoCardMarker::cardKey(int32_t markerState, int32_t subState) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(markerState)) << 32) |
         static_cast<uint64_t>(static_cast<int64_t>(subState) & 0xFFFFFFFFll);
}

// A host given here takes precedence: m_explicitHost keeps setOwner from putting its own view host
// in place. Null gives that choice back to setOwner. m_host is replaced before the view host is
// destroyed, so it does not dangle.
void MapDeepInfoCardMarker::setHost(ICardMarkerHost* host) {
  Guard guard(*this);
  m_host = host;
  m_explicitHost = host != nullptr;
  m_viewHost.reset();
  ensureTokenHandler();
}

// Makes the token handler once, as soon as there is a host with a theme factory. Callers may
// repeat it whenever the host could have changed, since it returns at once when the handler
// exists.
void MapDeepInfoCardMarker::ensureTokenHandler() {
  if (m_tokenHandler != nullptr || m_host == nullptr) return;
  ThemeHandlerFactory* factory = m_host->getThemeHandlerFactory();
  if (factory == nullptr) return;
  m_tokenHandler = std::make_unique<CMapCardComponentToken>();
  m_tokenHandler->setFactory(factory);
  std::string theme;
  int32_t mode = 0;
  m_host->getTheme(theme, mode);
  if (!theme.empty() || mode != 0) {
    m_tokenHandler->setTheme(theme, mode);
    for (auto& [key, entry] : m_entries) {
      (void)key;
      entry->card->links().setTokenHandler(m_tokenHandler.get());
      entry->card->display().markDirty();
    }
  }
}

void MapDeepInfoCardMarker::setOwner(MapBaseOverlay* owner) {
  Guard guard(*this);
  if (owner != m_owner) {
    for (auto& [key, entry] : m_entries) {
      (void)key;
      entry->card->links().setRenderContextRef(nullptr);
    }
  }
  m_owner = owner;
  IMapView* view = owner != nullptr ? owner->getMapView() : nullptr;
  // A view host is made only without an explicit host and only for a view it does not serve yet,
  // so repeated calls with the same owner keep it. The cast holds because this method is where
  // m_viewHost gets its object.
  if (!m_explicitHost && view != nullptr &&
      (m_viewHost == nullptr || static_cast<CardMarkerViewHost*>(m_viewHost.get())->view() != view)) {
    // The old record has to be withdrawn through the host that received it, so this comes before
    // m_host changes.
    releaseLocked();
    m_viewHost = std::make_unique<CardMarkerViewHost>(view);
    m_host = m_viewHost.get();
  }
  if (IMapCardPlaceFactory* places = m_host != nullptr ? m_host->getCardPlaceFactory() : nullptr) {
    for (auto& [key, entry] : m_entries) {
      (void)key;
      entry->card->links().setPlaceFactory(places);
    }
  }
  ensureTokenHandler();
  if (owner == nullptr) {
    releaseLocked();
    if (!m_explicitHost) {
      m_host = nullptr;
      m_viewHost.reset();
    }
  }
}

// Finds the card for the marker state and sub-state; the caller holds the guard. The sub-state is
// the focus bit, or the saved one while the override is on. Returns null when that pair has no
// card, with no fallback to another.
DeepInfoCardEntry* MapDeepInfoCardMarker::currentEntryLocked() {
  if (m_entries.empty()) return nullptr;
  const bool sub = m_subStateOverride ? m_savedSubState : (m_flags & 2u) != 0;
  const uint64_t key = cardKey(m_stateIndex, sub ? 1 : 0);
  // The last hit is reused while the key stands. A miss is stored as null and looked up again, so
  // a card added later is found.
  if (m_currentEntry != nullptr && key == m_currentKey) return m_currentEntry;
  const auto it = m_entries.find(key);
  m_currentEntry = it != m_entries.end() ? it->second.get() : nullptr;
  m_currentKey = key;
  return m_currentEntry;
}

CMapCardComponent* MapDeepInfoCardMarker::currentCard() {
  Guard guard(*this);
  DeepInfoCardEntry* entry = currentEntryLocked();
  return entry != nullptr ? entry->card.Get() : nullptr;
}

DeepInfoCardEntry* MapDeepInfoCardMarker::findEntry(int32_t markerState, int32_t subState) {
  Guard guard(*this);
  const auto it = m_entries.find(cardKey(markerState, subState));
  return it != m_entries.end() ? it->second.get() : nullptr;
}

DeepInfoCardEntry& MapDeepInfoCardMarker::findOrCreateEntry(int32_t markerState, int32_t subState) {
  const uint64_t key = cardKey(markerState, subState);
  auto it = m_entries.find(key);
  if (it == m_entries.end()) {
    auto entry = std::make_unique<DeepInfoCardEntry>();
    entry->card->links().setTokenHandler(m_tokenHandler.get());
    it = m_entries.emplace(key, std::move(entry)).first;
    m_currentEntry = nullptr;
  }
  return *it->second;
}

// Takes a new description for one state pair. The order matters: differences are worked out
// against the old description before it is overwritten, then the card's settings are applied, and
// then the layout is built now or, when deferred, by the next layout() that finds the card on
// screen.
void MapDeepInfoCardMarker::setCardMarkerInfoInternal(const CardMarkerInfo& info, float density, bool deferred) {
  Guard guard(*this);
  DeepInfoCardEntry& entry = findOrCreateEntry(info.markerState, info.subState);
  const bool xmlEqual = entry.info.xml == info.xml;
  // A transition is for a change of text alone: the description asks for the check, anchor and
  // offsets match the old ones, and the XML differs.
  const bool transition = info.sameLayoutCheck && cardNearlyEqual(entry.info.anchorX, info.anchorX) &&
                          cardNearlyEqual(entry.info.anchorY, info.anchorY) && info.offsetX == entry.info.offsetX &&
                          info.offsetY == entry.info.offsetY && !xmlEqual;
  void* self = static_cast<void*>(this);
  if (xmlEqual) {
    VELD_LOGI(kCardDeepTag, "[this=%p]xml equal, markerState = %d, subState = %d, cardInfo.params.size = %d", self,
              info.markerState, info.subState, static_cast<int32_t>(info.params.size()));
    // Queues one update per new or changed parameter for rebuildWhenKeyChanged. A parameter that
    // the new description no longer has produces no update.
    for (const auto& [key, value] : info.params) {
      const auto old = entry.info.params.find(key);
      if (old != entry.info.params.end() && old->second == value) {
        CARD_DEEP_DETAIL("[this=%p]parameter unchanged, key %zu bytes, value %zu bytes", self, key.size(),
                         value.size());
        continue;
      }
      const bool findParam = old != entry.info.params.end();
      const auto kind = entry.parameterKinds.find(key);
      // Kind 0 marks a parameter that fills content. If "title" goes from "A" to "B", content
      // gives the update {0, "A", "B"}, addressed by the old value; otherwise it is {1, "title",
      // "B"}. A parameter not in the old description is addressed by its name.
      const bool isContent = kind != entry.parameterKinds.end() && kind->second == 0;
      MapCardUpdateParam record;
      record.type = isContent ? 0 : 1;
      if (!findParam || !isContent) {
        record.key = key;
        record.value = value;
        CARD_DEEP_DETAIL("[this=%p]isContent = %d, findParam = %d, update key %zu bytes, value %zu bytes", self,
                         isContent ? 1 : 0, findParam ? 1 : 0, key.size(), value.size());
      } else {
        record.key = old->second;
        record.value = value;
        entry.parameterKinds[value] = 0;
        CARD_DEEP_DETAIL("[this=%p]isContent && findParam, update key %zu bytes, value %zu bytes", self,
                         record.key.size(), value.size());
      }
      entry.m_diffParams.push_back(std::move(record));
    }
  } else {
    CARD_DEEP_DETAIL(
        "[this=%p]xml not equal, markerState = %d, subState = %d, cardInfo.params.size = %d, old xml %zu bytes, "
        "new xml %zu bytes",
        self, info.markerState, info.subState, static_cast<int32_t>(info.params.size()), entry.info.xml.size(),
        info.xml.size());
  }
  entry.info = info;
  // The image sources went with the old description; setCardMarkerIds has to name them again after
  // this call.
  entry.textureSources.clear();
  entry.texturesReady = false;

  CMapCardComponent& card = *entry.card;
  card.pose().setDensity(density);
  card.setFrameLayer(info.frameLayer, kCardFrameLayerColor);
  card.links().setCardFlag(info.cardFlag);
  card.pose().setCullCheckEnabled(info.cullCheck);
  card.pose().setAutoScale(info.autoScale);
  card.links().setContextOption(info.contextOption);
  card.links().setContextSource(info.contextSource != nullptr ? info.contextSource : m_cardContextSource);
  if (IMapCardPlaceFactory* places = m_host != nullptr ? m_host->getCardPlaceFactory() : nullptr) {
    card.links().setPlaceFactory(places);
  }
  if (transition) card.startContentTransition(0, 0, 0, 1);
  else card.display().clearContentTransition();

  // After switchLayoutVariant the marker keeps the offsets chosen there, and applyInfo looks for a
  // variant fitting the card's anchor before it falls back on the description's own text.
  const bool useInfoAnchor = info.allowAnchorChange && !m_variantApplied;
  if (deferred) {
    entry.density = density;
    entry.pending = true;
  } else {
    applyInfo(entry, useInfoAnchor, density);
  }
  if (m_eventDispatcher == nullptr) m_eventDispatcher = std::make_unique<CardEventDispatcher>(nullptr, 8);
  m_eventDispatcher->clear();
  if (useInfoAnchor) {
    m_offsetX = static_cast<float>(info.offsetX);
    m_offsetY = static_cast<float>(info.offsetY);
  }
  m_dirty = true;
}

// Builds the card's layout from its description, by one of three choices: the description's own
// anchor if allowed, else the variant whose code fits the card's present anchor, else the
// description's text and anchor after all. The last one also restores the stored display state
// when its flag is set.
void MapDeepInfoCardMarker::applyInfo(DeepInfoCardEntry& entry, bool useInfoAnchor, float density) {
  const CardMarkerInfo& info = entry.info;
  CMapCardComponent& card = *entry.card;
  // A divisor of zero means no division: density 3 with divisor 2 gives scale 1.5, with divisor 0
  // it gives 3.
  const float scale = info.densityDivisor != 0.0f ? density / info.densityDivisor : density;
  // The description's parameters fill the layout's placeholders (without
  // them a title would show as its placeholder and an image would wait for
  // a source named by one).
  ICardTemplateCache* cache = m_host != nullptr ? m_host->getCardTemplateCache() : nullptr;
  entry.parameterKinds.clear();
  if (useInfoAnchor) {
    card.setLayoutXML(info.xml, info.params, cache, scale, info.anchorX, info.anchorY, &entry.parameterKinds);
    return;
  }
  const float ax = card.pose().getAnchorX();
  const float ay = card.pose().getAnchorY();
  const auto variant = info.variants.find(CardAnchorCode(ax, ay));
  if (variant != info.variants.end()) {
    card.setLayoutXML(variant->second.xml, info.params, cache, scale, ax, ay, &entry.parameterKinds);
    return;
  }
  card.setLayoutXML(info.xml, info.params, cache, scale, info.anchorX, info.anchorY, &entry.parameterKinds);
  if (m_displayState.flag) card.updateDisplayState(m_displayState.viewId, m_displayState.value, true, true, false);
}

// Carries out a deferred build, and only as much of it as the change needs. One key hashes text,
// density, divisor and anchor; the other goes on with the parameters when they count as content.
// Equal full keys mean nothing to do; if only the first keys are equal, just parameters changed
// and the queued updates are enough; otherwise the layout is built anew.
void MapDeepInfoCardMarker::rebuildWhenKeyChanged(DeepInfoCardEntry& entry) {
  const CardMarkerInfo& info = entry.info;
  HashState state;
  HashString64(info.xml.data(), static_cast<int32_t>(info.xml.size()), &state);
  char buffer[64];
  memset(buffer, 0, sizeof(buffer));
  snprintf(buffer, sizeof(buffer), "%.2f%.2f%.2f%.2f", entry.density, info.densityDivisor, info.anchorX, info.anchorY);
  // The whole buffer is hashed, so the memset above is what makes equal numbers give equal keys.
  // Density 2, divisor 1 and anchor (0.5, 1) read "2.001.000.501.00"; a change that two decimals
  // do not show does not count.
  HashString64(buffer, static_cast<int32_t>(sizeof(buffer)), &state);
  const uint64_t keyWithoutParams = cardFoldKey(state);
  uint64_t key = keyWithoutParams;
  // Without this flag both keys are equal, and a change of parameters alone does not cause a
  // build.
  if (info.paramsAsContent) {
    for (const auto& [name, value] : info.params) {
      HashString64(name.data(), static_cast<int32_t>(name.size()), &state);
      HashString64(value.data(), static_cast<int32_t>(value.size()), &state);
    }
    key = cardFoldKey(state);
  }
  if (key == entry.builtKey) return;
  CMapCardComponent& card = *entry.card;
  const bool useInfoAnchor = info.allowAnchorChange && !m_variantApplied;
  if (!info.paramsAsContent) {
    applyInfo(entry, useInfoAnchor, entry.density);
  } else if (keyWithoutParams == entry.builtKeyWithoutParams) {
    // The layout stands, so only the queued differences are written in. They are used up here;
    // left in place they would be applied a second time.
    card.updateLayoutParams(entry.m_diffParams);
    entry.m_diffParams.clear();
  } else {
    entry.parameterKinds.clear();
    const float scale = info.densityDivisor != 0.0f ? entry.density / info.densityDivisor : entry.density;
    const std::string* xml = &info.xml;
    float ax = info.anchorX;
    float ay = info.anchorY;
    if (!useInfoAnchor) {
      const auto variant = info.variants.find(CardAnchorCode(card.pose().getAnchorX(), card.pose().getAnchorY()));
      if (variant != info.variants.end()) {
        xml = &variant->second.xml;
        ax = card.pose().getAnchorX();
        ay = card.pose().getAnchorY();
      }
    }
    ICardTemplateCache* cache = m_host != nullptr ? m_host->getCardTemplateCache() : nullptr;
    card.setLayoutXML(*xml, info.params, cache, scale, ax, ay, &entry.parameterKinds);
    entry.m_diffParams.clear();
  }
  entry.builtKey = key;
  entry.builtKeyWithoutParams = keyWithoutParams;
}

// Gives a state pair a card made of several layout texts. The caller's keys and values are
// replaced by those read from paramsJson and the placeholders added for the text count. A deferred
// copy waits in the entry until layout() applies it.
void MapDeepInfoCardMarker::setCardMarkerLayouts(const CardMarkerLayout& layout, bool deferred) {
  Guard guard(*this);
  DeepInfoCardEntry& entry = findOrCreateEntry(layout.markerState, layout.subState);
  auto copy = std::make_unique<CardMarkerLayout>(layout);
  copy->keys.clear();
  copy->values.clear();
  std::vector<std::pair<std::string, std::string>> pairs;
  ReadCardLayoutParams(layout.paramsJson, pairs);
  AppendCardLayoutPlaceholders(pairs, copy->xmls.size(), copy->keys, copy->values);
  entry.textureSources.clear();
  entry.texturesReady = false;
  entry.card->pose().setDensity(layout.density);
  entry.card->links().setContextSource(m_cardContextSource);
  if (deferred) {
    entry.layout = std::move(copy);
  } else {
    entry.card->setLayoutXMLs(*copy, m_templateCache);
  }
  m_dirty = true;
}

// Moves the current card to the variant for anchorCode. False means no current card or no such
// variant; true also covers a card that already has that anchor and offset, in which case nothing
// is built and params are not applied.
bool MapDeepInfoCardMarker::switchLayoutVariant(const std::map<std::string, std::string>& params, int32_t anchorCode,
                                                const vitrel::Vector2f& offset, bool deferred) {
  Guard guard(*this);
  DeepInfoCardEntry* entry = currentEntryLocked();
  if (entry == nullptr) return false;
  const auto variant = entry->info.variants.find(anchorCode);
  if (variant == entry->info.variants.end()) return false;
  const CardLayoutVariant& v = variant->second;
  CMapCardComponent& card = *entry->card;
  const bool offsetChanged = !cardNearlyEqual(offset.x, m_offsetX) || !cardNearlyEqual(offset.y, m_offsetY);
  const bool anchorChanged =
      !cardNearlyEqual(card.pose().getAnchorX(), v.anchorX) || !cardNearlyEqual(card.pose().getAnchorY(), v.anchorY);
  if (!offsetChanged && !anchorChanged) return true;
  std::string xml = v.xml;
  SubstituteCardXml(xml, params);
  entry->info.xml = xml;
  entry->info.anchorX = v.anchorX;
  entry->info.anchorY = v.anchorY;
  entry->info.densityDivisor = v.densityDivisor;
  entry->density = card.pose().density();
  if (deferred) entry->pending = true;
  // Set at once even for a deferred build: the variant lookup in the rebuild goes by the card's
  // anchor, as does the code that getCardLayoutInfo reports.
  card.pose().setAnchor(v.anchorX, v.anchorY);
  if (!deferred) {
    const float scale = v.densityDivisor != 0.0f ? entry->density / v.densityDivisor : entry->density;
    card.setLayoutXML(xml, std::map<std::string, std::string>(), nullptr, scale, v.anchorX, v.anchorY, nullptr);
  }
  m_offsetX = offset.x;
  m_offsetY = offset.y;
  m_variantApplied = true;
  m_dirty = true;
  return true;
}

bool MapDeepInfoCardMarker::getLayoutVariants(std::map<int32_t, CardLayoutVariant>& out) {
  Guard guard(*this);
  DeepInfoCardEntry* entry = currentEntryLocked();
  if (entry != nullptr) out = entry->info.variants;
  return !out.empty();
}

// Offsets lose their fraction toward zero: 3.7 gives 3 and -3.7 gives -3. Without a current card
// anchorCode keeps the caller's value.
void MapDeepInfoCardMarker::getCardLayoutInfo(int32_t& anchorCode, int32_t& offsetX, int32_t& offsetY) {
  Guard guard(*this);
  offsetX = static_cast<int32_t>(m_offsetX);
  offsetY = static_cast<int32_t>(m_offsetY);
  DeepInfoCardEntry* entry = currentEntryLocked();
  if (entry != nullptr) anchorCode = CardAnchorCode(entry->card->pose().getAnchorX(), entry->card->pose().getAnchorY());
}

// An anchor of -1 on either axis counts as having no content, just as empty text does.
bool MapDeepInfoCardMarker::hasCardContent() {
  Guard guard(*this);
  DeepInfoCardEntry* entry = currentEntryLocked();
  return entry != nullptr && !entry->info.xml.empty() && !cardNearlyEqual(entry->info.anchorX, -1.0) &&
         !cardNearlyEqual(entry->info.anchorY, -1.0);
}

// m_visible is what layout() tests. With updateCard the card's own display state follows, but
// showing changes only a hidden card, and hiding leaves states above kCardDisplayShown as they
// are.
void MapDeepInfoCardMarker::setVisible(bool visible, bool updateCard) {
  Guard guard(*this);
  m_visible = visible;
  if (!updateCard) return;
  DeepInfoCardEntry* entry = currentEntryLocked();
  if (entry == nullptr) return;
  CMapCardComponent& card = *entry->card;
  if (visible && card.display().getDisplayState() == kCardDisplayHidden)
    card.display().setDisplayState(kCardDisplayShown);
  if (!visible && card.display().getDisplayState() <= kCardDisplayShown)
    card.display().setDisplayState(kCardDisplayHidden);
}

bool MapDeepInfoCardMarker::isVisible() const {
  Guard guard(*this);
  return m_visible;
}

// Places the cards that exist now; findOrCreateEntry gives a new one no position, so descriptions
// go first. Types 0 and 4 take longitude and latitude and differ in the height factor, 1 takes
// world coordinates, 2 a screen point. Other types change nothing.
void MapDeepInfoCardMarker::setPosition(const vitrel::Vector3d& point, int32_t coordType) {
  Guard guard(*this);
  for (auto& [key, entry] : m_entries) {
    (void)key;
    CMapCardComponent& card = *entry->card;
    switch (coordType) {
      case 0:
      case 4: {
        double x = 0.0;
        double y = 0.0;
        LonLatToPixel(20, point.x, point.y, x, y);
        const double factor = coordType == 0 ? kCardHeightFactorLonLat : kCardHeightFactorType4;
        card.pose().setPosition(x, y, point.z * factor);
        card.pose().setRenderMode(1, 1);
        break;
      }
      case 1:
        card.pose().setPosition(point.x, point.y, point.z);
        card.pose().setRenderMode(1, 1);
        break;
      case 2:
        card.pose().setScreenPositionRaw(static_cast<float>(point.x), static_cast<float>(point.y), 0.0f);
        // publish() only takes render mode 1, so a card fixed to the screen sends no record.
        card.pose().setRenderMode(4, 1);
        break;
      default:
        break;
    }
  }
}

void MapDeepInfoCardMarker::getCardImageSlots(int32_t markerState, int32_t subState, std::vector<int32_t>& out) {
  Guard guard(*this);
  const auto it = m_entries.find(cardKey(markerState, subState));
  if (it == m_entries.end()) return;
  std::vector<int32_t> slots = it->second->card->views().imageSlots();
  std::sort(slots.begin(), slots.end());
  out.insert(out.end(), slots.begin(), slots.end());
}

void MapDeepInfoCardMarker::setCardMarkerIds(int32_t markerState, int32_t subState,
                                             const std::map<int32_t, int32_t>& ids) {
  Guard guard(*this);
  const auto it = m_entries.find(cardKey(markerState, subState));
  if (it == m_entries.end()) return;
  it->second->textureSources = ids;
}

// Saves the current focus bit as the sub-state and ends the override, so currentEntryLocked
// follows the focus bit again. The record is kept because applyInfo may have to repeat it on a
// newly built layout.
void MapDeepInfoCardMarker::setCardDisplayState(const CardDisplayStateRecord& record) {
  Guard guard(*this);
  const bool saved = (m_flags & 2u) != 0;
  if (saved != m_savedSubState) m_dirty = true;
  m_savedSubState = saved;
  m_subStateOverride = false;
  m_displayState = record;
  DeepInfoCardEntry* entry = currentEntryLocked();
  if (entry != nullptr && entry->card->updateDisplayState(record.viewId, record.value, record.flag, true, false))
    m_dirty = true;
}

vitrel::SmartPtr<CardEventBus> MapDeepInfoCardMarker::eventBus() const {
  return m_host != nullptr ? m_host->getCardEventBus() : vitrel::SmartPtr<CardEventBus>();
}

namespace {

// `event` to `card` through `bus`, at once without one.
bool SendToCard(const vitrel::SmartPtr<CardEventBus>& bus, const vitrel::SmartPtr<CMapCardComponent>& card,
                const CardEvent& event, std::string* answer) {
  if (!card) return false;
  return bus ? bus->send(card, event, answer) : DeliverCardEvent(*card, event, answer);
}

}  // namespace

bool MapDeepInfoCardMarker::dispatchCardViewEvent(const std::string& name, const std::string& value) {
  Guard guard(*this);
  DeepInfoCardEntry* entry = currentEntryLocked();
  if (entry == nullptr) return false;
  CardEvent event;
  event.kind = CardEventKind::kViewEvent;
  event.view = name;
  event.value = value;
  event.forced = true;
  const vitrel::SmartPtr<CardEventBus> bus = eventBus();
  bool handled = SendToCard(bus, entry->card, event, nullptr);
  m_dirty = true;
  // While the override makes the saved sub-state win over the focus bit, the card the focus bit
  // would choose gets the event too, so the two do not drift apart.
  const auto plain = m_entries.find(cardKey(m_stateIndex, (m_flags & 2u) != 0 ? 1 : 0));
  if (plain != m_entries.end() && plain->second.get() != entry)
    handled = SendToCard(bus, plain->second->card, event, nullptr) || handled;
  return handled;
}

bool MapDeepInfoCardMarker::sendCardEvent(const std::string& name, bool forced) {
  Guard guard(*this);
  DeepInfoCardEntry* entry = currentEntryLocked();
  if (entry == nullptr) return false;
  CardEvent event;
  event.kind = CardEventKind::kCardEvent;
  event.value = name;
  event.forced = forced;
  const bool changed = SendToCard(eventBus(), entry->card, event, nullptr);
  if (changed) m_dirty = true;
  return changed;
}

void MapDeepInfoCardMarker::setCardContextSource(void* source) {
  Guard guard(*this);
  m_cardContextSource = source;
  DeepInfoCardEntry* entry = currentEntryLocked();
  if (entry != nullptr) entry->card->links().setContextSource(source);
}

void MapDeepInfoCardMarker::setCardTemplateCache(ICardTemplateCache* cache) {
  Guard guard(*this);
  m_templateCache = cache;
}

void MapDeepInfoCardMarker::updateTokenTheme(const std::string& theme, int32_t mode) {
  Guard guard(*this);
  ensureTokenHandler();
  if (m_tokenHandler == nullptr || !m_tokenHandler->setTheme(theme, mode)) return;
  DeepInfoCardEntry* entry = currentEntryLocked();
  if (entry == nullptr) return;
  entry->card->links().setTokenHandler(m_tokenHandler.get());
  entry->card->display().markDirty();
}

// Translates targets to view names through values and passes them on: targets a and b with only a
// mapped give one view. An empty target list is a success that records nothing. Until a
// description has been set there is no dispatcher, and the result is false.
bool MapDeepInfoCardMarker::dispatchCardEvent(void* context, const std::string& event,
                                              const std::vector<std::string>& targets,
                                              const std::map<std::string, std::string>& values, void* extra) {
  if (m_eventDispatcher == nullptr) return false;
  m_eventDispatcher->setContext(context);
  if (targets.empty()) return true;
  std::vector<std::string> picked;
  for (const std::string& target : targets) {
    const auto it = values.find(target);
    if (it != values.end()) picked.push_back(it->second);
  }
  DeepInfoCardEntry* entry = currentEntryLocked();
  const vitrel::SmartPtr<CMapCardComponent> card = entry != nullptr ? entry->card : nullptr;
  return m_eventDispatcher->dispatch(eventBus(), card, event, picked, extra, 0);
}

// ---- Textures, publishing, releasing ----------------------------------------

bool MapDeepInfoCardMarker::genCardTextureResource(DeepInfoCardEntry& entry) {
  // Returns true only on the frame that completes the textures; texturesReady then stops further
  // work until a new description or layout clears it.
  if (entry.texturesReady || entry.textureSources.empty() || m_host == nullptr) return false;
  bool result = true;
  void* self = static_cast<void*>(this);
  for (const auto& [slot, markerId] : entry.textureSources) {
    vitrel::SmartPtr<vitrel::Texture> texture;
    int32_t width = 0;
    int32_t height = 0;
    int32_t kind = 0;
    // 0 means there is no texture yet, so texturesReady stays false and the next frame asks again
    // for all slots. 1 means it failed, which by itself causes no retry and does not hold back the
    // other slots. Other values deliver the texture.
    const int32_t found = m_host->findMarkerTexture(markerId, texture, width, height, kind);
    if (found == 0) {
      VELD_LOGI(kCardTextureTag, "[this=%p]markerId = %d is null for mapCard", self, markerId);
      result = false;
    } else if (found == 1) {
      VELD_LOGI(kCardTextureTag, "[this=%p]markerId = %d is gen failed for mapCard", self, markerId);
    } else {
      entry.card->views().setImageTexture(slot, texture, width, height, kind);
    }
  }
  entry.texturesReady = result;
  return result;
}

void MapDeepInfoCardMarker::publish(DeepInfoCardEntry& entry) {
  if (!m_publishEnabled || !m_dirty || m_host == nullptr) return;
  const CMapCardComponent& card = *entry.card;
  if (card.pose().renderMode() != 1) return;
  CardMarkerRecord record = m_record;
  record.zoomMax = static_cast<float>(m_maxZoom);
  record.zoomMin = static_cast<float>(m_minZoom);
  const vitrel::Vector3d& world = card.pose().position();
  Pixel20ToLonLat(world.x, world.y, true, record.longitude, record.latitude);
  record.height = world.z * kCardRecordHeightFactor;
  const PointCardMarkerBox box = m_placement.screenBoxLocked();
  // The box size has the card's own scale in it; that is divided out and the pose's scale put in:
  // width 200 at card scale 2 and pose scale 1.5 gives 150. A scale of zero or less counts as 1.
  const float scale = box.cardScale > 0.0f ? box.cardScale : 1.0f;
  record.width = static_cast<uint32_t>(box.width / scale * card.pose().scale());
  record.heightPx = static_cast<uint32_t>(box.height / scale * card.pose().scale());
  // Shifts from the anchor to the box centre, plus the marker's offset: anchor 1 with a side of 80
  // gives -40, anchor 0.5 gives 0.
  record.offsetX = (0.5f - box.anchorX) * static_cast<float>(box.width) + m_offsetX;
  record.offsetY = (0.5f - box.anchorY) * static_cast<float>(box.height) + m_offsetY;
  record.typeA = 7;
  record.typeB = 3;
  record.flag = 1;
  m_host->setCardRecord(kCardRecordPublish, record);
  m_published = true;
  m_dirty = false;
  float zoom = 0.0f;
  if (m_host->getCurrentZoom(zoom)) m_lastZoom = zoom;
}

// Withdraws the record by name, at most once per publish, so callers need no check of their own.
// Without a host there is nobody to tell, but the marker still counts as unpublished afterwards.
void MapDeepInfoCardMarker::releaseLocked() {
  if (!m_publishEnabled || !m_published) return;
  if (m_host != nullptr) {
    CardMarkerRecord record;
    memcpy(record.name, m_record.name, sizeof(record.name));
    m_host->setCardRecord(kCardRecordWithdraw, record);
  }
  m_published = false;
  // The app has dropped the record: the next frame that lays the card out
  // in range, switched on, shown and on screen sends it again, even when
  // nothing else about the card changed meanwhile.
  m_dirty = true;
}

void MapDeepInfoCardMarker::releaseCardResources(int32_t flags) {
  (void)flags;
  Guard guard(*this);
  releaseLocked();
}

void MapDeepInfoCardMarker::layout(vitrel::LayoutParameter* param, int32_t flags) {
  (void)param;
  // The switches, the host and the zoom range are written under the guard
  // on host threads: read them under it too (a frame step that holds its
  // owner's scope takes nothing here).
  Guard guard(*this);
  float zoom = 0.0f;
  if (!m_enabled || !m_visible || m_host == nullptr || !m_host->getCurrentZoom(zoom) || zoom < m_minZoom ||
      zoom > m_maxZoom) {
    releaseLocked();
    return;
  }
  DeepInfoCardEntry* entry = currentEntryLocked();
  if (entry == nullptr) {
    releaseLocked();
    return;
  }
  CMapCardComponent& card = *entry->card;
  card.links().setEventListener(this);
  if (entry->layout != nullptr) {
    card.setLayoutXMLs(*entry->layout, m_templateCache);
    entry->layout.reset();
  }
  int32_t width = 0;
  int32_t height = 0;
  m_host->getViewSize(width, height);
  const float screen[4] = {0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)};
  if (!m_placement.isCardOnScreenLocked(screen)) {
    releaseLocked();
    return;
  }
  // Built only after the screen test, so an off-screen card keeps its pending flag and costs no
  // layout until it comes into view.
  if (entry->pending) {
    entry->pending = false;
    rebuildWhenKeyChanged(*entry);
  }
  if (m_eventDispatcher != nullptr) m_eventDispatcher->clearFlag();
  const float cardHeight = static_cast<float>(card.pose().position().z);
  // With the last record sent at zoom 10, zoom 14.9 changes nothing and 15 sends a new one.
  if (fabsf(zoom - m_lastZoom) >= kCardRepublishZoomStep) m_dirty = true;
  if (fabs(static_cast<double>(cardHeight) - m_lastHeight) > kCardEpsilon) {
    m_lastHeight = cardHeight;
    m_dirty = true;
  }
  if (flags == 0) publish(*entry);
  if (genCardTextureResource(*entry)) card.display().markDirty();
  card.display().setCardOption(flags);

  MarkerRenderContext context;
  context.colorFactors[3] = entry->entryValue;
  context.firstFlag = entry->renderOption ? 1 : 0;
  double sx = 0.0;
  double sy = 0.0;
  // Without a view size or a reference point there is no screen anchor: the card is laid out but
  // DrawLayoutCard is not called.
  if (width > 0 && height > 0 && m_placement.cardScreenReference(*entry, sx, sy)) {
    context.hasScreenAnchor = true;
    context.screenAnchor = vitrel::Vector3f{static_cast<float>(sx), static_cast<float>(sy), 0.0f};
    context.screenWidth = static_cast<float>(width);
    context.screenHeight = static_cast<float>(height);
  }
  const float savedScale = card.pose().scale();
  // For this frame's layout and drawing only. Without restoring it below, scale 1.5 at density 2
  // would be 3 in this frame and 6 in the next.
  if (m_scaleWithDensity) card.pose().setScale(savedScale * m_host->getDensity());
  card.layouts().resources().setTextureCache(m_host->getCardImageSource());
  card.layout(param, context);
  if (context.hasScreenAnchor) DrawLayoutCard(card, param, context.screenAnchor, entry->info.frameLayer, m_frameImages);
  if (m_scaleWithDensity) card.pose().setScale(savedScale);
  m_renderedFlag = card.contentDrawn();
}

// ---- MapDeepInfoMarker ------------------------------------------------------

MapDeepInfoMarker::MapDeepInfoMarker(int32_t id, bool threadSafe)
    : m_impl(vitrel::MakeSmart<MapDeepInfoCardMarker>(id, threadSafe)) {}

bool MapDeepInfoMarker::getLayoutVariants(std::map<int32_t, std::string>& out) const {
  std::map<int32_t, CardLayoutVariant> variants;
  m_impl->getLayoutVariants(variants);
  for (const auto& [code, variant] : variants) out[code] = variant.xml;
  return !out.empty();
}

// currentCard() is asked first because the inner call leaves anchorCode unwritten without a card.
bool MapDeepInfoMarker::getCardLayoutInfo(int32_t& anchorCode, CardLayoutOffset& offset) const {
  if (m_impl->currentCard() == nullptr) return false;
  int32_t x = 0;
  int32_t y = 0;
  m_impl->getCardLayoutInfo(anchorCode, x, y);
  offset.x = static_cast<float>(x);
  offset.y = static_cast<float>(y);
  return true;
}

bool MapDeepInfoMarker::switchLayoutVariant(const std::string& params, int32_t anchorCode,
                                            const CardLayoutOffset& offset, bool deferred) {
  std::vector<std::pair<std::string, std::string>> pairs;
  std::map<std::string, std::string> values;
  // Unreadable params leave the map empty and the switch still goes on. Of a repeated key the
  // first value counts, as insert does not overwrite.
  if (ReadCardLayoutParams(params, pairs)) values.insert(pairs.begin(), pairs.end());
  return m_impl->switchLayoutVariant(values, anchorCode, vitrel::Vector2f{offset.x, offset.y}, deferred);
}

void MapDeepInfoMarker::layout(vitrel::LayoutParameter* layout, void* extra) {
  (void)extra;
  m_impl->layout(layout, 0);
}

bool MapDeepInfoMarker::hitTestWithClickInfo(double x, double y) const {
  CardMarkerClickInfo info;
  return m_impl->Placement().hitTestWithClickInfo(m_impl->getPositionCopy(), static_cast<float>(x),
                                                  static_cast<float>(y), info);
}

PointCardMarkerWrap MakeDeepInfoPointCardMarker(int32_t itemCode, bool threadSafe) {
  return PointCardMarkerWrap(vitrel::MakeSmart<MapDeepInfoMarker>(itemCode, threadSafe));
}

namespace {

// Point items carry deep-info card markers from the moment the library is
// loaded.
const bool g_pointCardMarkerFactoryInstalled = [] {
  // Runs for its effect during static initialisation; the constant only gives the call a place to
  // run.
  SetPointCardMarkerFactory(&MakeDeepInfoPointCardMarker);
  return true;
}();

}  // namespace

}  // namespace veld
