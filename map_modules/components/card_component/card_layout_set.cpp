/*
 * Turns layout texts into wrappers with view trees and derives from them a card's collision items,
 * render nodes, outlines and bounds. Content changes lead to rebuild, which makes these in a fixed
 * order, unless measuring is deferred or images are still loading; then the set keeps an empty
 * tree until a later rebuild. Multi-card sets draw only the selected card, from its draw items,
 * while other sets hold the nodes of all cards, tagged with the card's index. Switching the
 * selected item only marks the nodes stale, and settleNodes renews or mirrors them later. A set
 * that adopted a layout result shares its wrappers and copies them before an update or a dispatch.
 */
#include "map_modules/components/card_component/card_layout_set.h"

#include <math.h>

#include <algorithm>
#include <utility>

#include "map_modules/components/card_component/card_debug_outlines.h"
#include "map_modules/components/card_component/card_draw_items.h"
#include "map_modules/components/card_component/card_node_builder.h"
#include "map_modules/components/card_content/card_log.h"

namespace veld {

namespace {

constexpr char kShowBorder[] = "show-border";
constexpr char kBatchDraw[] = "batch-draw";
constexpr char kIsMain[] = "is_main";
constexpr char kIsCascade[] = "is_cascade";
constexpr char kTrue[] = "true";
// Marker ids of main views: "JQ" and at least six characters.
constexpr char kMarkerIdPrefix[] = "JQ";
constexpr size_t kMarkerIdMinLength = 6;
// The bounds of a card whose images are still loading.
constexpr float kPendingBounds[4] = {0.0f, 0.0f, 1.0f, 1.0f};

// A yes/no attribute: 'Y'/'y' yes, 'N'/'n' no, anything else the default.
bool YesNo(const std::string& value, bool fallback) {
  if (value.empty()) return fallback;
  if (value[0] == 'Y' || value[0] == 'y') return true;
  if (value[0] == 'N' || value[0] == 'n') return false;
  return fallback;
}

// The depth of CardMeasureDeferral scopes on this thread.
thread_local int32_t tMeasureDeferrals = 0;

std::vector<std::string> KeysOf(const std::map<std::string, std::string>& params) {
  std::vector<std::string> keys;
  keys.reserve(params.size());
  for (const auto& entry : params) keys.push_back(entry.first);
  return keys;
}

}  // namespace

// Scopes may nest, since a count is kept rather than a flag: measuring is allowed again once the
// outermost scope on the thread ends. Leaving a scope measures nothing by itself; a set left with
// measurePending_ is measured by its next rebuild.
CardMeasureDeferral::CardMeasureDeferral() { ++tMeasureDeferrals; }

CardMeasureDeferral::~CardMeasureDeferral() { --tMeasureDeferrals; }

bool CardMeasureDeferral::active() { return tMeasureDeferrals > 0; }

// Both trees exist from the start because settleNodes and others use root_ without a null check.
// The resource manager is held in a shared pointer, as makeWrapper hands it to each wrapper as its
// render context.
CardLayoutSet::CardLayoutSet()
    : resources_(std::make_shared<MapCardResourceMgr>()),
      root_(std::make_unique<MapMarkerBase>()),
      outlines_(std::make_unique<MapMarkerBase>()) {}

CardLayoutSet::~CardLayoutSet() = default;

// Negative and too large indices give null, which callers such as select take as "no such card".
card::MapCardWrapper* CardLayoutSet::wrapperAt(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= wrappers_.size()) return nullptr;
  return wrappers_[static_cast<size_t>(index)].Get();
}

// Wrappers stay in the list even when their text was empty or refused, so a non-empty list is not
// enough: one of them must have a root view.
bool CardLayoutSet::hasCard() const {
  for (const auto& w : wrappers_) {
    if (w && w->getRootView() != nullptr) return true;
  }
  return false;
}

// The new wrapper is not added to wrappers_, so the same helper serves the shown cards, the copies
// kept as templates and the throwaway cards of a preload. Scale, anchor and content are left to
// the caller.
vitrel::SmartPtr<card::MapCardWrapper> CardLayoutSet::makeWrapper(const CardLayoutEnv& env) const {
  auto wrapper = vitrel::MakeSmart<card::MapCardWrapper>();
  wrapper->setKey(key_);
  wrapper->setGlyphEngineId(env.glyphEngineId);
  // The views take their images' sizes and nine-patch frames from what the
  // resource manager finds decoded in the view's texture cache.
  wrapper->setImageFlag(true);
  wrapper->setRenderContext(resources_);
  return wrapper;
}

// An empty text leaves the wrapper untouched and a refused one is only logged. Callers are not
// told, so whatever follows has to cope with a null root view.
void CardLayoutSet::inflate(card::MapCardWrapper& wrapper, const std::string& xml,
                            const std::vector<std::string>& keys) const {
  if (xml.empty()) return;
  if (!wrapper.inflate(xml, keys, nullptr, nullptr)) {
    CARD_LOGI("[this=%p][set xml] refused, %zu bytes", static_cast<const void*>(this), xml.size());
  }
}

void CardLayoutSet::applyParams(card::MapCardWrapper& wrapper, const std::map<std::string, std::string>& params,
                                std::map<std::string, uint8_t>* parameterKinds) const {
  // Each entry is tried as a layout parameter first and as a style replacement only when no
  // parameter took it. Only the accepted parameters are entered in parameterKinds, with kind 0.
  for (const auto& entry : params) {
    if (wrapper.applyParam(entry.first, &entry.second, 1, card::kParamAllKinds, nullptr)) {
      if (parameterKinds != nullptr) (*parameterKinds)[entry.first] = 0;
    } else if (wrapper.replaceStyle(entry.first, entry.second, nullptr, nullptr)) {
      CARD_LOGI("replaceStyle: key %zu bytes, value %zu bytes", entry.first.size(), entry.second.size());
    }
  }
}

// Flags are only raised here, never lowered, so callers reset them beforehand. With several cards
// one "true" is therefore enough for the whole set.
void CardLayoutSet::readCardFlags(const card::MapCardWrapper& wrapper) {
  const card::ViewGroup* root = wrapper.getRootView();
  if (root == nullptr) return;
  if (root->records().getAttribute(kShowBorder) == kTrue) showBorder_ = true;
  if (wrapper.getAttribute(kBatchDraw) == kTrue) batchDraw_ = true;
}

// Searches depth first and stops at the first match. Only children are tested, so the root view
// itself never counts, and a view that is not a group ends its branch.
bool CardLayoutSet::findMainView(const card::View& view, int32_t cardKind) {
  if (view.getType() != card::kViewGroup) return false;
  const auto& group = static_cast<const card::ViewGroup&>(view);
  for (const auto& entry : group.getChildren()) {
    const card::View& child = *entry.second;
    const std::string& id = child.getId();
    const std::string& isMain = child.records().getAttribute(kIsMain);
    // With is_main="Y" the id "JQ0001" (six characters) matches, while "JQ01" is too short. A
    // value such as "true" starts with neither Y nor N and falls back to no.
    if (id.size() >= kMarkerIdMinLength && id.compare(0, 2, kMarkerIdPrefix) == 0 && !isMain.empty()) {
      if (YesNo(isMain, false)) {
        noMainAttribute_ = false;
        return true;
      }
    }
    // In cascade cards a child also matches when it has no is_main and its is_cascade says no. The
    // default is yes here, so an unknown value does not match. noMainAttribute_ is left alone on
    // this way out.
    if (cardKind == kCardKindCascade) {
      const std::string& cascade = child.records().getAttribute(kIsCascade);
      if (!cascade.empty() && isMain.empty() && !YesNo(cascade, true)) return true;
    }
    if (findMainView(child, cardKind)) return true;
  }
  return false;
}

void CardLayoutSet::setLayoutXML(const CardLayoutEnv& env, const std::string& xml,
                                 const std::map<std::string, std::string>& params, ICardTemplateCache* cache,
                                 float scale, float anchorX, float anchorY,
                                 std::map<std::string, uint8_t>* parameterKinds) {
  if (!xml.empty()) {
    // The layout itself is outside input: only its size and hash are logged.
    CARD_LOGI("[this=%p][set xml]scale:%f dpi:%f screen:%f anchorX:%.2f anchorY:%.2f xml:%zu bytes key %llu",
              static_cast<void*>(this), scale, env.density, env.screenDensity, anchorX, anchorY, xml.size(),
              static_cast<unsigned long long>(CardTemplateKey(xml, scale, env.density)));
  }
  // One card from now on: the cards of an earlier marker layout past the
  // first (whose wrapper is reused unless a layout result shares it) go,
  // and the first is the one shown.
  if (sharedCards_) wrappers_.clear();
  sharedCards_ = false;
  multiCard_ = false;
  sides_.clear();
  withAnchors_ = false;
  if (wrappers_.size() > 1) wrappers_.resize(1);
  selected_ = 0;
  plainCard_ = false;
  resources_->clearReadiness();
  resources_->setImageScale(1.0f);
  boundsReady_ = false;
  batchDraw_ = false;
  // The asked scale and the density are chosen into a pair: views are laid out at scale_.layout,
  // and updateBounds multiplies by scale_.fbo at the end.
  scale_ = ChooseLayoutScale(scale, env.density, env.screenDensity, env.densityAdapt);
  const std::vector<std::string> keys = KeysOf(params);
  if (wrappers_.empty()) wrappers_.push_back(makeWrapper(env));
  card::MapCardWrapper& wrapper = *wrappers_.front();
  wrapper.setScale(scale_.layout);
  wrapper.setAnchor(anchorX, anchorY);
  if (cache != nullptr && !xml.empty()) {
    const uint64_t key = CardTemplateKey(xml, scale, env.density);
    vitrel::SmartPtr<card::MapCardWrapper> stored = cache->lookupTemplate(key);
    if (stored) {
      wrapper.copyFrom(*stored);
      // Set again after the copy, so that this call's layout scale counts whatever the template
      // brought with it.
      wrapper.setScale(scale_.layout);
      // A hit still goes through inflate with this call's keys, unlike setLayoutXMLs, which takes
      // the copy alone.
      inflate(wrapper, xml, keys);
    } else {
      inflate(wrapper, xml, keys);
      // The template is a wrapper of its own, copied before applyParams runs below, so the values
      // given for this card do not end up in the cache.
      auto kept = makeWrapper(env);
      kept->setScale(scale_.layout);
      kept->copyFrom(wrapper);
      cache->storeTemplate(key, kept);
    }
  } else {
    inflate(wrapper, xml, keys);
  }
  applyParams(wrapper, params, parameterKinds);
  showBorder_ = false;
  readCardFlags(wrapper);
  const card::ViewGroup* root = wrapper.getRootView();
  // A card without a main view is plain. This decides which collector rebuild uses for the
  // collision items, and whether updateBounds may take the union of the selected items.
  plainCard_ = root == nullptr || !findMainView(*root, env.cardKind);
  finishBuild(env);
}

void CardLayoutSet::setLayoutXMLs(const CardLayoutEnv& env, const CardMarkerLayout& layout, ICardTemplateCache* cache,
                                  const CardEdit& edit) {
  // A result made for the same environment replaces the whole build: neither the template cache
  // nor `edit` is used on this path.
  if (layout.result && layout.result->fits(env)) {
    layout.result->adoptInto(*this);
    return;
  }
  sharedCards_ = false;
  wrappers_.clear();
  selected_ = 0;
  // Several layouts behind one marker draw from their draw items; a
  // deep-info marker keeps its views.
  multiCard_ = env.cardKind != kCardKindDeepInfo;
  sides_.clear();
  sides_.setDefaultItem(layout.defaultItem);
  withAnchors_ = layout.withAnchors;
  batchDraw_ = false;
  showBorder_ = false;
  plainCard_ = true;
  // The pair stays at 1 and 1 here because each wrapper carries its own scale; updateBounds then
  // leaves the bounds unscaled.
  scale_ = CardLayoutScale();
  // Each text needs its anchor. With unequal counts no card is made, and the rebuild below runs
  // over an empty list, which leaves an empty node tree.
  if (layout.anchors.size() == layout.xmls.size()) {
    // An environment density of 3 and a layout density of 2 give 1.5. Layout densities below 1
    // give a scale of 1, which also keeps a zero out of the division.
    const float layoutScale = layout.density >= 1.0f ? env.density / layout.density : 1.0f;
    for (size_t i = 0; i < layout.xmls.size(); ++i) {
      const std::string& xml = layout.xmls[i];
      auto wrapper = makeWrapper(env);
      wrapper->setScale(layoutScale);
      vitrel::SmartPtr<card::MapCardWrapper> stored;
      // A key worked out beforehand is used when there is one; 0 or a missing entry means it is
      // computed from the text and the environment's density, and only when there is a cache to
      // ask.
      uint64_t key = i < layout.templateKeys.size() ? layout.templateKeys[i] : 0;
      if (cache != nullptr && key == 0) key = CardTemplateKeyForDensity(xml, env.density);
      if (cache != nullptr) stored = cache->lookupTemplate(key);
      if (stored) {
        wrapper->copyFrom(*stored);
        wrapper->setScale(layoutScale);
      } else {
        inflate(*wrapper, xml, layout.keys);
        if (cache != nullptr) {
          auto kept = makeWrapper(env);
          kept->setScale(layoutScale);
          kept->copyFrom(*wrapper);
          cache->storeTemplate(key, kept);
        }
      }
      if (!xml.empty()) CARD_LOGI("[this=%p][set xml] %zu bytes", static_cast<void*>(this), xml.size());
      // Keys and values are paired by position up to the shorter list, so surplus entries on
      // either side are ignored.
      for (size_t j = 0; j < layout.keys.size() && j < layout.values.size(); ++j) {
        if (!wrapper->applyParam(layout.keys[j], &layout.values[j], 1, card::kParamAllKinds, nullptr)) {
          wrapper->replaceStyle(layout.keys[j], layout.values[j], nullptr, nullptr);
        }
      }
      // The edit runs after the parameters and before the flags are read and the card is measured,
      // so both see its changes.
      if (edit) edit(*wrapper, i);
      readCardFlags(*wrapper);
      wrapper->setKey(key_);
      if (!CardMeasureDeferral::active()) wrapper->measure();
      wrapper->setAnchor(layout.anchors[i].first, layout.anchors[i].second);
      if (i < layout.margins.size()) {
        const auto& m = layout.margins[i];
        // The order changes on the way: stored margins {1, 2, 3, 4} reach setMargins as 3, 2, 4,
        // 1. Cards beyond the end of the list get no margins here.
        wrapper->setMargins(static_cast<float>(m[2]), static_cast<float>(m[1]), static_cast<float>(m[3]),
                            static_cast<float>(m[0]));
      }
      wrappers_.push_back(wrapper);
    }
  }
  // Only a lone card can have a main view that counts; a marker with several cards stays plain
  // whatever its views say.
  if (wrappers_.size() == 1 && wrappers_.front()->getRootView() != nullptr) {
    plainCard_ = !findMainView(*wrappers_.front()->getRootView(), env.cardKind);
  }
  // Without any root view there is nothing to measure later, so an empty set goes on to the
  // rebuild even inside a deferral.
  if (CardMeasureDeferral::active() && hasCard()) {
    deferMeasure();
    return;
  }
  // The loop has measured the cards already, hence false. If an earlier deferral left
  // measurePending_ set, rebuild measures them again all the same.
  rebuild(env, false);
  contentChanged_ = true;
}

// Leaves the set drawing nothing: empty trees, no collision items, zero bounds and no build stage.
// measurePending_ makes the next rebuild measure even when called without remeasure, and keeps
// MapCardLayoutResult::take from handing out an unmeasured layout.
void CardLayoutSet::deferMeasure() {
  root_ = std::make_unique<MapMarkerBase>();
  outlines_ = std::make_unique<MapMarkerBase>();
  collision_.reset();
  for (float& b : bounds_) b = 0.0f;
  buildStage_ = kCardStageNone;
  boundsReady_ = false;
  measurePending_ = true;
  contentChanged_ = true;
}

CardLayoutBuilds CardLayoutSet::builds() { return CardLayoutBuilds(*this); }

// Opens a run of add calls that endCards closes. While cardsOpen_ is false, adding, measuring and
// ending all return false. The earlier cards are dropped here, but the old node tree stays until
// endCards rebuilds.
void CardLayoutBuilds::beginCards() {
  CardLayoutSet& s = set_;
  s.cardsOpen_ = true;
  s.wrappers_.clear();
  s.sharedCards_ = false;
  s.sides_.clear();
  s.collision_.reset();
  s.selected_ = 0;
  s.batchDraw_ = false;
  s.showBorder_ = false;
}

bool CardLayoutBuilds::addCardXml(const CardLayoutEnv& env, const std::string& xml, float anchorX, float anchorY,
                                  const std::string& id, float t) {
  CardLayoutSet& s = set_;
  if (!s.cardsOpen_) return false;
  auto wrapper = s.makeWrapper(env);
  // Divisors below 1 count as 1: density 3 with t = 2 gives 1.5, with t = 0 it gives 3.
  wrapper->setScale(env.density / std::max(t, 1.0f));
  s.inflate(*wrapper, xml, {});
  wrapper->setAnchor(anchorX, anchorY);
  wrapper->setId(id);
  s.readCardFlags(*wrapper);
  // The wrapper is added even if the text was refused, so card indices keep in step with the add
  // calls.
  s.wrappers_.push_back(wrapper);
  return true;
}

// Takes the content from `from` instead of parsing a text, while key, glyph engine and resources
// come from this set. The anchor and id are set after the copy, so the given ones count.
bool CardLayoutBuilds::addCardCopy(const CardLayoutEnv& env, card::MapCardWrapper& from, float anchorX, float anchorY,
                                   const std::string& id, float t) {
  CardLayoutSet& s = set_;
  if (!s.cardsOpen_) return false;
  auto wrapper = s.makeWrapper(env);
  wrapper->setScale(env.density / std::max(t, 1.0f));
  wrapper->copyFrom(from);
  wrapper->setAnchor(anchorX, anchorY);
  wrapper->setId(id);
  s.wrappers_.push_back(wrapper);
  return true;
}

// Null outside an open run or before the first card. The set keeps ownership, so the pointer must
// not be held past the life of that wrapper.
card::MapCardWrapper* CardLayoutBuilds::lastWrapper() const {
  const CardLayoutSet& s = set_;
  return s.cardsOpen_ && !s.wrappers_.empty() ? s.wrappers_.back().Get() : nullptr;
}

// Lets a caller learn a card's content rectangle before the run ends, for instance to place the
// next one. When endCards is then called without remeasure, it relies on the cards having been
// measured this way.
bool CardLayoutBuilds::measureLastCard(card::FrameRect* frame) {
  card::MapCardWrapper* last = lastWrapper();
  if (last == nullptr) return false;
  last->measure();
  if (frame != nullptr) *frame = last->getContentRect();
  return true;
}

bool CardLayoutBuilds::endCards(const CardLayoutEnv& env, bool remeasure, bool withAnchors) {
  CardLayoutSet& s = set_;
  if (!s.cardsOpen_) return false;
  // Several cards behind one marker draw from their draw items; a
  // deep-info marker keeps its views.
  s.multiCard_ = env.cardKind != kCardKindDeepInfo;
  s.withAnchors_ = withAnchors;
  s.scale_ = CardLayoutScale();
  if (remeasure) {
    for (const auto& w : s.wrappers_) w->measure();
  }
  // As in setLayoutXMLs, only a single card is searched for a main view.
  s.plainCard_ = true;
  if (s.wrappers_.size() == 1 && s.wrappers_.front()->getRootView() != nullptr) {
    s.plainCard_ = !s.findMainView(*s.wrappers_.front()->getRootView(), env.cardKind);
  }
  // The wrappers stay: the text of the items' labels lives in them.
  s.rebuild(env, false);
  s.contentChanged_ = true;
  s.cardsOpen_ = false;
  return true;
}

// Inflates each text into a temporary wrapper, so the cards shown are not touched. Empty and
// refused texts are skipped and not counted in the result.
size_t CardLayoutBuilds::preloadLayoutXMLs(const CardLayoutEnv& env, const CardMarkerLayout& layout,
                                           std::vector<std::string>* resources) {
  CardLayoutSet& s = set_;
  size_t inflated = 0;
  const float scale = layout.density >= 1.0f ? env.density / layout.density : 1.0f;
  for (const std::string& xml : layout.xmls) {
    if (xml.empty()) continue;
    // A card of its own, dropped once its sources are noted.
    auto wrapper = s.makeWrapper(env);
    wrapper->setScale(scale);
    if (!wrapper->inflate(xml, layout.keys, nullptr, nullptr) || wrapper->getRootView() == nullptr) {
      CARD_LOGI("[this=%p][preload xml] refused, %zu bytes", static_cast<void*>(&s), xml.size());
      continue;
    }
    // Parameters go in before the sources are collected, since they can change which images the
    // views name.
    for (size_t j = 0; j < layout.keys.size() && j < layout.values.size(); ++j) {
      if (!wrapper->applyParam(layout.keys[j], &layout.values[j], 1, card::kParamAllKinds, nullptr)) {
        wrapper->replaceStyle(layout.keys[j], layout.values[j], nullptr, nullptr);
      }
    }
    s.resources_->collectPreloads(*wrapper->getRootView());
    if (resources != nullptr) s.resources_->collectImageUrls(*wrapper->getRootView(), resources);
    ++inflated;
  }
  return inflated;
}

void CardLayoutSet::updateLayoutParams(const CardLayoutEnv& env, const std::vector<MapCardUpdateParam>& updates) {
  if (updates.empty()) return;
  // Shared wrappers also belong to the layout result and to other sets that adopted it, so this
  // set gets copies before anything is written. firstWrapper has to be asked afterwards, as the
  // list is replaced.
  if (sharedCards_) MapCardLayoutResult::unshare(*this, env);
  card::MapCardWrapper* wrapper = firstWrapper();
  if (wrapper == nullptr) return;
  uint32_t changes = 0;
  for (const MapCardUpdateParam& u : updates) {
    if (u.type == 0) {
      wrapper->applyParam(u.key, &u.value, 1, card::kParamAllKinds, &changes);
    } else {
      // Style replacements report nothing into `changes`, so an update made of styles alone takes
      // the plain rebuild below.
      wrapper->replaceStyle(u.key, u.value, nullptr, nullptr);
    }
    // Values are outside input: their sizes are logged, not their text.
    CARD_LOGI("updateLayoutParams:type:%d key:%zu bytes value:%zu bytes", u.type, u.key.size(), u.value.size());
  }
  showBorder_ = false;
  readCardFlags(*wrapper);
  if (wrapper->getRootView() != nullptr) plainCard_ = !findMainView(*wrapper->getRootView(), env.cardKind);
  // New backgrounds or images may have to be loaded first. finishBuild registers them and may
  // leave the card waiting, whereas other changes are rebuilt at once.
  if ((changes & (card::kParamBackground | card::kParamImage)) != 0) {
    finishBuild(env);
    return;
  }
  rebuild(env, true);
  contentChanged_ = true;
}

bool CardLayoutSet::dispatchContent(const CardLayoutEnv& env, const std::string& id, const std::string& value,
                                    int32_t kind) {
  if (sharedCards_) MapCardLayoutResult::unshare(*this, env);
  bool changed = false;
  // The call stands left of the ||, so every wrapper receives the content. The other way round,
  // the first card that changed would keep it from the rest.
  for (const auto& w : wrappers_) changed = w->dispatch(id, value, kind, nullptr, nullptr) || changed;
  if (changed) {
    contentChanged_ = true;
    rebuild(env, true);
  }
  return changed;
}

// Ends in one of three ways: left unmeasured inside a deferral, waiting for images behind
// placeholder bounds, or rebuilt. Without a root view it still rebuilds, which clears the nodes of
// the previous content.
void CardLayoutSet::finishBuild(const CardLayoutEnv& env) {
  card::MapCardWrapper* wrapper = firstWrapper();
  const card::ViewGroup* root = wrapper != nullptr ? wrapper->getRootView() : nullptr;
  if (root != nullptr && CardMeasureDeferral::active()) {
    deferMeasure();
    return;
  }
  if (root != nullptr) {
    // The views are measured first, so that images know whether they wait
    // for a size.
    wrapper->measure();
    // Image-service sources take the sizes the views were laid out with.
    resources_->applyImageSizes(*wrapper->getRootView());
    // True means images are still to come. The old nodes go, the bounds become a 1 x 1 placeholder
    // that counts as ready, and resourcesArrived finishes the build later.
    if (resources_->registerResources(*root)) {
      root_ = std::make_unique<MapMarkerBase>();
      outlines_ = std::make_unique<MapMarkerBase>();
      for (int i = 0; i < 4; ++i) bounds_[i] = kPendingBounds[i];
      buildStage_ = kCardStageWaiting;
      boundsReady_ = true;
      return;
    }
  }
  rebuild(env, true);
  contentChanged_ = true;
}

void CardLayoutSet::glyphEngineChanged(const CardLayoutEnv& env) {
  // The id is passed on even when no rebuild follows: a waiting card is measured with the new
  // engine once its images are there.
  for (const auto& w : wrappers_) w->setGlyphEngineId(env.glyphEngineId);
  if (!hasCard() || buildStage_ == kCardStageWaiting) return;
  rebuild(env, true);
  contentChanged_ = true;
}

void CardLayoutSet::resourcesArrived(const CardLayoutEnv& env) {
  // Only a waiting set reacts. The rebuild moves the stage on through updateBounds, so further
  // calls do nothing.
  if (buildStage_ != kCardStageWaiting) return;
  rebuild(env, true);
  contentChanged_ = true;
}

void CardLayoutSet::rebuild(const CardLayoutEnv& env, bool remeasure) {
  // Cards left unmeasured are measured now, whatever the caller asked.
  if (measurePending_) remeasure = true;
  measurePending_ = false;
  if (remeasure) {
    for (const auto& w : wrappers_) w->measure();
  }
  // The order from here on matters. Collision items need measured views, buildNodes reads the
  // label items, outlines and bounds read the collision items after their initial choice, and
  // bounds come last because they also look at the finished nodes.
  root_ = std::make_unique<MapMarkerBase>();
  layerCount_ = 1;
  layoutStale_ = true;
  nodesStale_ = false;
  collision_.reset();
  card::MapCardWrapper* wrapper = firstWrapper();
  if (wrapper != nullptr && wrapper->getRootView() != nullptr) {
    if (!plainCard_) {
      CollectMarkedItems(collision_, *wrapper->getRootView(), wrapper->getScale(), env.cardKind, &layerCount_);
    } else {
      CollectPlainCardItems(collision_, wrappers_, 1.0f, env.cardKind);
    }
  }
  // Kept in the set because nodes are also built without an environment at hand, from select and
  // settleNodes.
  nodeGlyphEngineId_ = env.glyphEngineId;
  nodePlaceFactory_ = env.placeFactory;
  if (multiCard_) buildLabelItems();
  buildNodes();
  collision_.chooseInitialItems();
  buildOutlines();
  updateBounds();
}

void CardLayoutSet::buildOutlines() {
  // The tree is emptied before the flag is checked, so outlines vanish once the border is switched
  // off.
  outlines_ = std::make_unique<MapMarkerBase>();
  if (!showBorder_) return;
  if (multiCard_) {
    // A multi-card marker outlines the draw items of the card shown.
    if (const CardLabelItem* item = sides_.find(selected_)) {
      BuildCardDescriptionOutlines(*item->items, kCardBorderColour, *outlines_, selected_);
    }
  } else {
    for (size_t i = 0; i < wrappers_.size(); ++i) {
      const card::ViewGroup* root = wrappers_[i]->getRootView();
      if (root != nullptr) BuildCardViewOutlines(*root, *outlines_, static_cast<int32_t>(i));
    }
  }
  card::MapCardWrapper* wrapper = firstWrapper();
  if (wrapper != nullptr && wrapper->getRootView() != nullptr) {
    const card::ViewGroup* root = wrapper->getRootView();
    // The card's anchor point: of the item a multi-card marker shows, else
    // of the first card.
    float anchor[2] = {root->getLayoutWidth() * wrapper->getAnchorX(), root->getLayoutHeight() * wrapper->getAnchorY()};
    if (multiCard_) {
      if (const CardLabelItem* item = sides_.find(selected_)) CardItemAnchorPosition(*item, anchor);
    }
    BuildCardCollisionOutlines(collision_, root->getAbsoluteLeft(), root->getAbsoluteTop(), anchor[0], anchor[1],
                               *outlines_, 0);
  }
}

void CardLayoutSet::buildLabelItems() { sides_.build(wrappers_, withAnchors_, nodeGlyphEngineId_); }

// `id` is an anchor id when there is an anchor map, else an index into the label items. False
// means an unknown id or, without a fixed default item, the one already shown.
bool CardLayoutSet::selectItem(int32_t id, bool switched) {
  if (!multiCard_) return false;
  const auto& map = sides_.anchorMap();
  int32_t next = id;
  if (!map.empty()) {
    if (map.count(id) == 0) return false;
    const int32_t fixed = sides_.defaultItem();
    // A default item within range overrides the request. With default 0 and two known ids, asking
    // for 1 gives 0; if 0 is shown already, the call returns true and changes nothing.
    if (fixed >= 0 && static_cast<size_t>(fixed) < map.size()) {
      next = fixed;
    } else if (id == selected_) {
      return false;
    }
  } else if (id < 0 || static_cast<size_t>(id) >= sides_.items().size() || id == selected_) {
    return false;
  }
  if (next == selected_) return true;
  selected_ = next;
  contentChanged_ = true;
  // The nodes stay those of the previous id until settleNodes runs. updateBounds below skips them,
  // since it only counts nodes whose state index is the selected one.
  nodesStale_ = true;
  sides_.setItemSwitched(switched);
  updateBounds();
  return true;
}

// Brings the nodes in line with the selection. Returns true only when the existing tree was kept
// and re-anchored; a tree built anew gives false.
bool CardLayoutSet::settleNodes() {
  bool inPlace = false;
  const auto& map = sides_.anchorMap();
  if (contentChanged_ && sides_.itemSwitched() && !layoutStale_ && !root_->children().empty() && !map.empty()) {
    // selected_ has already moved on, so the first node tells which anchor id the tree was built
    // for.
    const int32_t shown = root_->children().front()->getStateIndex();
    const auto now = map.find(selected_);
    const auto before = map.find(shown);
    // Reuse needs both ids to map to the same label item. If left and right both map to item 0, a
    // switch between them only mirrors the nodes already there.
    if (shown != selected_ && now != map.end() && before != map.end() && now->second == before->second &&
        now->second >= 0 && static_cast<size_t>(now->second) < sides_.items().size()) {
      const CardLabelItem& item = sides_.items()[static_cast<size_t>(now->second)];
      MapMarkerBuildCtx ctx(item.itemScale, nodeGlyphEngineId_);
      sides_.prepareFlip(item, selected_, true, ctx);
      ctx.reanchorNodes(*root_, selected_);
      // Clearing both flags keeps the block below from building the tree again; the outlines
      // depend on the selection and are renewed here.
      contentChanged_ = false;
      nodesStale_ = false;
      buildOutlines();
      inPlace = true;
    }
  }
  // A switch request holds for one settling only, whether or not the tree could be reused.
  sides_.setItemSwitched(false);
  if (nodesStale_) {
    buildNodes();
    buildOutlines();
    nodesStale_ = false;
  }
  return inPlace;
}

void CardLayoutSet::buildNodes() {
  root_ = std::make_unique<MapMarkerBase>();
  hasIcon_ = false;
  sides_.clearFlip();
  if (multiCard_) {
    // Only the card shown, from its draw items.
    const CardLabelItem* shown = sides_.find(selected_);
    // Without an item for the selection the tree stays empty and no icon is noted.
    if (shown == nullptr) return;
    const CardLabelItem& item = *shown;
    MapMarkerBuildCtx ctx(item.itemScale, nodeGlyphEngineId_);
    ctx.setPlaceFactory(nodePlaceFactory_);
    sides_.prepareFlip(item, selected_, false, ctx);
    ctx.buildNodesFromItems(*item.items, *root_, selected_);
    hasIcon_ = ctx.hasIcon();
    iconCentre_[0] = ctx.iconCentre()[0];
    iconCentre_[1] = ctx.iconCentre()[1];
    return;
  }
  // Every card's nodes, each carrying its card's index.
  for (size_t i = 0; i < wrappers_.size(); ++i) {
    const card::ViewGroup* root = wrappers_[i]->getRootView();
    // A card without views adds no nodes but keeps its place, so the state index of the later
    // nodes still matches wrapperAt.
    if (root == nullptr) continue;
    CardNodeBuilder builder(wrappers_[i]->getScale(), nodeGlyphEngineId_);
    builder.setPlaceFactory(nodePlaceFactory_);
    builder.build(*root, *root_, static_cast<int32_t>(i));
  }
}

// The caller takes ownership of the old tree. An empty one replaces it at once, so root_ can still
// be used without a check.
std::unique_ptr<MapMarkerBase> CardLayoutSet::releaseRoot() {
  std::unique_ptr<MapMarkerBase> old = std::move(root_);
  root_ = std::make_unique<MapMarkerBase>();
  return old;
}

bool CardLayoutSet::updateDisplayState(uint32_t groupHash, int32_t itemId, bool select, int32_t& code) {
  if (!collision_.updateDisplayState(groupHash, itemId, select, code)) return false;
  // The items now shown can change the union that makes up the bounds. A refused change returns
  // earlier and leaves the bounds as they were.
  updateBounds();
  return true;
}

bool CardLayoutSet::setHiddenId(const std::string& marker, bool show) {
  if (!collision_.setHidden(marker, show)) return false;
  // Nodes hidden by the collision groups are left out of the bounds, so hiding or showing one can
  // move the edges.
  updateBounds();
  return true;
}

// Takes a wrapper index, not an anchor id as selectItem may, and builds a multi-card marker's
// nodes at once instead of marking them stale. Other sets already hold every card's nodes, so only
// the bounds change.
bool CardLayoutSet::select(int32_t index) {
  if (wrapperAt(index) == nullptr) return false;
  if (index == selected_) return true;
  selected_ = index;
  if (multiCard_) {
    // The nodes of the card now shown, drawn anew, with its outlines.
    buildNodes();
    buildOutlines();
    contentChanged_ = true;
  }
  updateBounds();
  return true;
}

void CardLayoutSet::updateBounds() {
  // A side drawn with its partner's card takes that card's size.
  const CardLabelItem* item = sides_.anchorMap().empty() ? nullptr : sides_.find(selected_);
  card::MapCardWrapper* wrapper = wrapperAt(item != nullptr ? item->baseIndex : selected_);
  if (wrapper == nullptr) wrapper = firstWrapper();
  // With no wrapper at all, the bounds and the build stage stay as they are.
  if (wrapper == nullptr) return;
  // The card's content size; the selected collision items' union takes
  // over once cards have collision items.
  bounds_[0] = 0.0f;
  bounds_[1] = 0.0f;
  bounds_[2] = wrapper->getContentWidth(nullptr);
  bounds_[3] = wrapper->getContentHeight(nullptr);
  if (!plainCard_ && !collision_.selection().empty()) {
    // The union of the items the groups show.
    float u[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    bool first = true;
    // Boxes are left, top, right, bottom: (0, 0, 100, 40) and (80, 10, 160, 60) join to (0, 0,
    // 160, 60). The first box starts the union, so the zeros of `u` cannot pull it to the origin.
    for (const auto& entry : collision_.selection()) {
      const float* b = collision_.items()[entry.second].box;
      if (first) {
        for (int i = 0; i < 4; ++i) u[i] = b[i];
        first = false;
      } else {
        u[0] = fminf(u[0], b[0]);
        u[1] = fminf(u[1], b[1]);
        u[2] = fmaxf(u[2], b[2]);
        u[3] = fmaxf(u[3], b[3]);
      }
    }
    // An empty union in x or y keeps the content size.
    if (fabs(u[0] - u[2]) > kCardScaleEpsilon && fabs(u[1] - u[3]) > kCardScaleEpsilon) {
      for (int i = 0; i < 4; ++i) bounds_[i] = u[i];
    }
  }
  // The card as drawn: a text view, rounded up to whole pixels by the
  // layout, can reach past the group round it.
  if (root_) {
    for (const auto& node : root_->children()) {
      // Only visible nodes of the selected card count; hidden elements and nodes without width or
      // height are passed over. These nodes can only widen the bounds, never shrink them.
      if (node->getStateIndex() != selected_ || !node->isVisible()) continue;
      if (!collision_.items().empty() && collision_.hidesElement(node->getId())) continue;
      if (fabsf(node->getWidth()) <= kCardScaleEpsilon || fabsf(node->getHeight()) <= kCardScaleEpsilon) continue;
      bounds_[0] = fminf(bounds_[0], node->getX());
      bounds_[1] = fminf(bounds_[1], node->getY());
      bounds_[2] = fmaxf(bounds_[2], node->getX() + node->getWidth());
      bounds_[3] = fmaxf(bounds_[3], node->getY() + node->getHeight());
    }
  }
  // Scaling comes last because content size, item boxes and nodes are all in laid-out pixels. A
  // card of 200 x 80 with fbo 0.75 ends at 150 x 60.
  if (fabs(1.0 - static_cast<double>(scale_.fbo)) > kCardScaleEpsilon) {
    for (float& b : bounds_) b *= scale_.fbo;
  }
  // A card of no size is not drawn, collided or tapped.
  if (!(bounds_[2] - bounds_[0] > 0.0f) || !(bounds_[3] - bounds_[1] > 0.0f)) {
    // An empty card is only logged; the stage and boundsReady_ are set below all the same. The
    // negated test also catches NaN.
    CARD_LOGI("[this=%p][bounds] empty card %.1f x %.1f", static_cast<void*>(this), bounds_[2] - bounds_[0],
              bounds_[3] - bounds_[1]);
  }
  buildStage_ = kCardStageBounds;
  boundsReady_ = true;
}

std::shared_ptr<const MapCardLayoutResult> MapCardLayoutResult::take(const CardLayoutSet& set,
                                                                     const CardLayoutEnv& env) {
  // Sets without views, waiting for images or not yet measured give null, as there is no finished
  // layout to pass on.
  if (!set.hasCard() || set.buildStage_ == kCardStageWaiting || set.measurePending_) return nullptr;
  auto result = std::make_shared<MapCardLayoutResult>();
  // The wrappers are shared by pointer and the node tree is not taken, so each adopting set builds
  // nodes of its own.
  result->wrappers_ = set.wrappers_;
  result->env_ = env;
  result->scale_ = set.scale_;
  for (int i = 0; i < 4; ++i) result->bounds_[i] = set.bounds_[i];
  result->buildStage_ = set.buildStage_;
  result->plainCard_ = set.plainCard_;
  result->batchDraw_ = set.batchDraw_;
  result->showBorder_ = set.showBorder_;
  result->noMainAttribute_ = set.noMainAttribute_;
  result->multiCard_ = set.multiCard_;
  result->withAnchors_ = set.withAnchors_;
  result->key_ = set.key_;
  result->layerCount_ = set.layerCount_;
  result->glyphEngineId_ = set.nodeGlyphEngineId_;
  result->collision_ = set.collision_;
  result->sides_ = set.sides_;
  return result;
}

// Floats are compared exactly on purpose: the layout holds only for the very values it was made
// with.
bool MapCardLayoutResult::fits(const CardLayoutEnv& env) const {
  return env.density == env_.density && env.screenDensity == env_.screenDensity &&
         env.densityAdapt == env_.densityAdapt && env.cardKind == env_.cardKind &&
         env.glyphEngineId == env_.glyphEngineId;
}

// Takes over the finished layout without measuring or collecting collision items again. Only
// nodes, outlines and bounds are made here, the first card being selected.
void MapCardLayoutResult::adoptInto(CardLayoutSet& set) const {
  set.wrappers_ = wrappers_;
  set.selected_ = 0;
  set.scale_ = scale_;
  for (int i = 0; i < 4; ++i) set.bounds_[i] = bounds_[i];
  set.buildStage_ = buildStage_;
  set.boundsReady_ = true;
  set.plainCard_ = plainCard_;
  set.batchDraw_ = batchDraw_;
  set.showBorder_ = showBorder_;
  set.noMainAttribute_ = noMainAttribute_;
  set.multiCard_ = multiCard_;
  set.withAnchors_ = withAnchors_;
  set.cardsOpen_ = false;
  set.key_ = key_;
  set.layerCount_ = layerCount_;
  set.nodeGlyphEngineId_ = glyphEngineId_;
  set.collision_ = collision_;
  set.sides_ = sides_;
  set.layoutStale_ = true;
  set.nodesStale_ = false;
  set.measurePending_ = false;
  // Marks the wrappers as belonging to others too; updates and dispatches check this and call
  // unshare first.
  set.sharedCards_ = true;
  // Has to follow the copies above, since it reads the wrappers, the sides, the selection and the
  // glyph engine id.
  set.buildNodes();
  set.buildOutlines();
  set.updateBounds();
  set.contentChanged_ = true;
}

namespace {

// Gives `to` (a new wrapper of the set) the content and placement of `from`.
void CopyWrapper(card::MapCardWrapper& from, card::MapCardWrapper* to) {
  to->setScale(from.getScale());
  to->copyFrom(from);
  // copyCards makes its wrappers before it takes over key_, so makeWrapper gave them the target's
  // old key; this puts the source's in.
  to->setKey(from.getKey());
  to->setAnchor(from.getAnchorX(), from.getAnchorY());
  to->setId(from.getIdString());
  to->setStandalone(from.getStandalone());
  to->setPlacementFlag(from.getPlacementFlag());
  to->setAttachIndex(from.getAttachIndex());
  const float* m = from.getMargins();
  to->setMargins(m[0], m[1], m[2], m[3]);
  to->setItemRect(from.getItemRect());
}

}  // namespace

// Copies cards and flags but builds nothing. `into` has no usable nodes or bounds for these cards
// until it is rebuilt, and measurePending_ makes that rebuild measure them.
void MapCardLayoutResult::copyCards(const CardLayoutSet& from, const CardLayoutEnv& env, CardLayoutSet& into) {
  into.wrappers_.clear();
  for (const auto& shared : from.wrappers_) {
    auto wrapper = into.makeWrapper(env);
    CopyWrapper(*shared, wrapper.Get());
    into.wrappers_.push_back(wrapper);
  }
  into.scale_ = from.scale_;
  into.selected_ = from.selected_;
  into.plainCard_ = from.plainCard_;
  into.batchDraw_ = from.batchDraw_;
  into.showBorder_ = from.showBorder_;
  into.noMainAttribute_ = from.noMainAttribute_;
  into.multiCard_ = from.multiCard_;
  into.withAnchors_ = from.withAnchors_;
  into.sides_.clear();
  // Clearing the sides drops the default item as well, so it is set again. The label items are not
  // copied, because rebuild makes them from the new wrappers.
  into.sides_.setDefaultItem(from.sides_.defaultItem());
  into.key_ = from.key_;
  into.sharedCards_ = false;
  into.cardsOpen_ = false;
  // Laid out by whoever rebuilds `into`.
  into.measurePending_ = true;
  into.buildStage_ = kCardStageNone;
}

void MapCardLayoutResult::unshare(CardLayoutSet& set, const CardLayoutEnv& env) {
  std::vector<vitrel::SmartPtr<card::MapCardWrapper>> own;
  own.reserve(set.wrappers_.size());
  for (const auto& shared : set.wrappers_) {
    auto wrapper = set.makeWrapper(env);
    CopyWrapper(*shared, wrapper.Get());
    // Measured right away because dispatchContent rebuilds only when something changed; otherwise
    // the copies could stay without a layout.
    wrapper->measure();
    own.push_back(wrapper);
  }
  // The list is swapped only after all copies are made, as the loop still reads the shared
  // wrappers from it.
  set.wrappers_ = std::move(own);
  set.sharedCards_ = false;
}

}  // namespace veld
