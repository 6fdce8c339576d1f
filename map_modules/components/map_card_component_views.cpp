// The views of CMapCardComponent (card_views.h): the view lookup, event
// delivery and queries and the card event bus, read off the card they
// reach; the classes are declared below the component, their bodies built
// on it.
#include <utility>

#include "map_modules/components/card/card_views.h"
#include "map_modules/components/card_component/card_animation.h"
#include "map_modules/components/card_content/card_log.h"
#include "map_modules/components/card_content/map_marker_base.h"
#include "map_modules/components/card_views.h"
#include "map_modules/components/map_card_component.h"

namespace veld {

// On a miss `out` keeps its earlier value, so a caller can preset a default.
bool CardViews::floatProperty(const std::string& name, float& out) const {
  auto found = floatProperties_.find(name);
  if (found == floatProperties_.end()) return false;
  out = found->second;
  return true;
}

// A later texture for the same slot replaces the earlier one; the three integers are ignored.
void CardViews::setImageTexture(int32_t slot, vitrel::SmartPtr<vitrel::Texture> texture, int32_t, int32_t, int32_t) {
  slotTextures_[slot] = texture;
}

namespace {

// The wrapper of the card shown: a side drawn with its partner's card is
// that card's.
const card::MapCardWrapper* ShownWrapper(const CMapCardComponent& card) {
  const CardLayoutSet& layouts = card.layouts();
  // With card 5 selected and a side entry whose baseIndex is 2, wrapper 2 is returned. Without a
  // side entry the selected index is used directly, and an index without a wrapper falls back to
  // the first one.
  const CardLabelItem* item = layouts.sides().anchorMap().empty() ? nullptr : layouts.sides().find(layouts.selected());
  const card::MapCardWrapper* wrapper = layouts.wrapperAt(item != nullptr ? item->baseIndex : layouts.selected());
  return wrapper != nullptr ? wrapper : layouts.firstWrapper();
}

// The view with `id` of the card shown, else of any of the card's cards.
const card::View* FindCardView(const CMapCardComponent& card, const std::string& id) {
  if (id.empty()) return nullptr;
  const card::MapCardWrapper* shown = ShownWrapper(card);
  if (shown != nullptr && shown->getRootView() != nullptr) {
    if (const card::View* view = shown->getRootView()->findViewById(id)) return view;
  }
  // Reached only when the shown card lacks the id. The shown wrapper is skipped because it was
  // searched above, and when several other cards share the id the first in wrapper order wins.
  for (const auto& wrapper : card.layouts().wrappers()) {
    card::ViewGroup* root = wrapper ? wrapper->getRootView() : nullptr;
    if (root == nullptr || wrapper.Get() == shown) continue;
    if (const card::View* view = root->findViewById(id)) return view;
  }
  return nullptr;
}

// The content a view shows and the content update that replaces it; false
// for views without content (plain views, groups, lines).
bool ViewContent(const card::View& view, std::string* content, int32_t* kind) {
  // The type code alone justifies each static_cast, so a new view type needs a case here with its
  // matching class and dispatch kind. Either output pointer may be null, which lets a caller ask
  // for just one of them.
  switch (view.getType()) {
    case card::kViewLabel:
    case card::kViewRichText:
      if (content != nullptr) *content = static_cast<const card::Label&>(view).getText();
      if (kind != nullptr) *kind = card::kDispatchText;
      return true;
    case card::kViewProcess:
      if (content != nullptr) *content = static_cast<const card::Process&>(view).getValueText();
      if (kind != nullptr) *kind = card::kDispatchProgress;
      return true;
    case card::kViewImage:
      if (content != nullptr) *content = static_cast<const card::Image&>(view).getSource();
      if (kind != nullptr) *kind = card::kDispatchSource;
      return true;
    case card::kViewSvg:
      if (content != nullptr) *content = static_cast<const card::Svg&>(view).getSource();
      if (kind != nullptr) *kind = card::kDispatchSource;
      return true;
    case card::kViewExternal:
      if (content != nullptr) *content = static_cast<const card::External&>(view).getSource();
      if (kind != nullptr) *kind = card::kDispatchExternal;
      return true;
    default:
      return false;
  }
}

// The opening animation-group nodes of `tree` with click animations: the
// one of `element` (with `name` empty), else every one whose click list
// names `name`; their elements are appended to `out`.
void FindClickGroups(const MapMarkerBase& tree, const std::string& element, const std::string& name,
                     std::vector<std::string>& out) {
  for (const auto& child : tree.children()) {
    if (child->getType() == kCardElementAnimGroup) {
      const auto& group = static_cast<const MapMarkerAnimGroup&>(*child);
      const CardViewAnimations* lists = group.animations();
      // A group counts only as an opening node with click records; having the name in its click
      // list is not enough.
      if (group.isGroupBegin() && lists != nullptr && !lists->clickRecords.empty()) {
        // An empty `name` selects by element id, otherwise only the click list is compared.
        // Callers fill exactly one of the two.
        bool named = name.empty() && group.getId() == element;
        for (const std::string& click : lists->click) named = named || (!name.empty() && click == name);
        if (named) out.push_back(group.getId());
      }
    }
    // Every child is descended into, whether or not it matched, so nested groups are found too and
    // parents come before their children in `out`.
    FindClickGroups(*child, element, name, out);
  }
}

}  // namespace

// Handles three kinds of request in turn: a card event starts click animations by name, a query
// copies out a view's content, and the rest is a view event that may start an animation or replace
// the content. True means the request had an effect or was answered.
bool DeliverCardEvent(CMapCardComponent& card, const CardEvent& event, std::string* answer) {
  void* self = static_cast<void*>(&card);
  if (event.kind == CardEventKind::kCardEvent) {
    std::vector<std::string> views;
    // An empty value must not reach the search, where an empty name would switch it to matching by
    // element id.
    if (!event.value.empty()) FindClickGroups(card.layouts().root(), std::string(), event.value, views);
    bool played = false;
    // startClick stands left of the `||` so that it runs for every group found; the other way
    // round, the first success would skip the remaining ones.
    for (const std::string& view : views) played = card.transitions().startClick(view) || played;
    if (!played) CARD_LOGI("[this=%p][card event] no view plays it, %zu bytes", self, event.value.size());
    return played;
  }
  const card::View* view = FindCardView(card, event.view);
  std::string content;
  int32_t kind = 0;
  if (view == nullptr || !ViewContent(*view, &content, &kind)) {
    CARD_LOGI("[this=%p][%s] no view with content, id %zu bytes", self,
              event.kind == CardEventKind::kQuery ? "query view" : "view event", event.view.size());
    return false;
  }
  // Queries leave here, before anything that changes the card; CardQueryView depends on this
  // order.
  if (event.kind == CardEventKind::kQuery) {
    if (answer != nullptr) *answer = content;
    return true;
  }
  if (event.value == kCardViewEventClick) {
    // The list only shows whether the view has a click group; the animation is started once, by
    // the view's id. If none starts, the event goes on below as a content update.
    std::vector<std::string> views;
    FindClickGroups(card.layouts().root(), event.view, std::string(), views);
    if (!views.empty() && card.transitions().startClick(event.view)) return true;
  }
  // An equal value needs no content update, so an unforced repeat reports false and costs no
  // layout. For example, sending "5" to a label that already shows "5" does nothing unless forced.
  if (content == event.value) {
    // The view shows it already: a forced event draws the card anew.
    if (event.forced) card.invalidateLayout();
    return event.forced;
  }
  // `kind` comes from ViewContent and picks the update that suits the view type. The layout is
  // marked dirty only once the update was accepted.
  if (!card.layouts().dispatchContent(card.layoutEnv(), event.view, event.value, kind)) return false;
  card.markLayoutDirty();
  return true;
}

// The const_cast holds only as long as the query path of DeliverCardEvent changes nothing. `out`
// is left as it was when no view with content has the id.
bool CardQueryView(const CMapCardComponent& card, const std::string& id, std::string& out) {
  CardEvent query;
  query.kind = CardEventKind::kQuery;
  query.view = id;
  // A query reads the views only.
  return DeliverCardEvent(const_cast<CMapCardComponent&>(card), query, &out);
}

// ---- CardEventBus ------------------------------------------------------------

vitrel::SmartPtr<CardEventBus> CardEventBus::Of(vitrel::Framework* framework) {
  return vitrel::ServiceTable(framework).FindOrAdd(kCardEventBusService,
                                                   [] { return vitrel::MakeSmart<CardEventBus>(); });
}

CardEventBus::~CardEventBus() = default;

void CardEventBus::bindView(CardEventBusHost host) {
  std::lock_guard<std::mutex> hold(lock_);
  host_ = std::move(host);
}

CardEventBusHost CardEventBus::host() const {
  std::lock_guard<std::mutex> hold(lock_);
  // Returns a copy, so that send can call the host's functions without holding the lock; a
  // callback may then call bindView without deadlock.
  return host_;
}

// Delivers at once or posts to the logic thread. Only direct delivery fills `answer` and returns
// the real result; a posted event returns false even when it was queued, and its outcome comes
// through `done` alone.
bool CardEventBus::send(const vitrel::SmartPtr<CMapCardComponent>& card, const CardEvent& event, std::string* answer,
                        Answer done) {
  if (!card) return false;
  const CardEventBusHost view = host();
  // Without both host functions there is no way to switch threads, so the event is delivered on
  // the calling thread.
  if (!view.isLogicThread || !view.postToLogicThread || view.isLogicThread()) {
    std::string text;
    const bool handled = DeliverCardEvent(*card, event, &text);
    if (answer != nullptr) *answer = text;
    if (done) done(handled, text);
    return handled;
  }
  // The task holds its own references to the bus and the card and a copy of the event, so all
  // three outlive this call. `answer` is left out because the caller's string may be gone by then.
  vitrel::SmartPtr<CardEventBus> self(this);
  // Counted before posting, since the task may run and count down before postToLogicThread
  // returns.
  inFlight_.fetch_add(1, std::memory_order_acq_rel);
  const bool posted = view.postToLogicThread([self, card, event, done]() {
    std::string text;
    const bool handled = DeliverCardEvent(*card, event, &text);
    // Counted down before `done`, so a callback that reads the count no longer finds its own event
    // in it.
    self->inFlight_.fetch_sub(1, std::memory_order_acq_rel);
    if (done) done(handled, text);
  });
  if (!posted) {
    // Takes back the count that the task would have removed; `done` is not called in this case.
    inFlight_.fetch_sub(1, std::memory_order_acq_rel);
    CARD_LOGI("[this=%p][card event] the view's queue took nothing, id %zu bytes", static_cast<void*>(this),
              event.view.size());
  }
  return false;
}

}  // namespace veld
