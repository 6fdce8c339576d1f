/*
 * Collects build requests for POI cards, composes them in one go and hands each result to the card
 * of the label that asked. queue() turns a style set and the label's values into a request and
 * stores a ticket; process() runs the requests and applies the results. The two sides meet by
 * position: the nth ticket belongs to the nth request. Requests name their style set by a number
 * that holds until process() empties the list, while the cache lives on across runs until Restart
 * replaces it.
 */
#include "labels/point/view_poi_card_pass.h"

#include <string>
#include <utility>

#include "glyph/text/string_hash_key.h"
#include "labels/card/card_entry_table.h"
#include "map_modules/components/card_poi/poi_card_markup.h"

namespace veld {

namespace {

void Hash(HashState& state, const std::string& text) {
  HashString64(text.data(), static_cast<int32_t>(text.size()), &state);
}

// A style's template text, sides, anchor and views.
void HashStyle(HashState& state, const PoiCardStyleSet& poi, const PoiCardStyle& style) {
  const std::string* text = FindPoiTemplate(poi.table.get(), style.name, style.styleId);
  Hash(state, text != nullptr ? *text : std::string());
  // The commas keep neighbouring numbers apart: without them 1 and 12 would hash the same as 11
  // and 2.
  Hash(state, std::to_string(style.defaultSide) + "," + std::to_string(style.twoSided) + "," +
                  std::to_string(style.anchor[0]) + "," + std::to_string(style.anchor[1]));
  for (const auto& item : style.items) {
    if (!item) continue;
    Hash(state, item->name);
    for (const auto& attribute : item->attributes) {
      Hash(state, attribute.first);
      Hash(state, attribute.second);
    }
  }
}

}  // namespace

ViewPoiCardPass::ViewPoiCardPass() { Restart(); }

void ViewPoiCardPass::Restart() {
  // The queue is built on a reference to the cache, so it has to go before the cache is replaced.
  queue_.reset();
  cache_ = std::make_unique<CardCache>();
  queue_ = std::make_unique<PoiCardBuildQueue>(*cache_, [this](double source) { return TableOf(source); });
  cached_ = 0;
}

const CZvCardStyleTable* ViewPoiCardPass::TableOf(double source) const {
  // Source numbers start at 1, so 1.0 means sets_[0]. The negated test also turns NaN away before
  // the cast.
  if (!(source >= 1.0)) return nullptr;
  const size_t index = static_cast<size_t>(source) - 1;
  return index < sets_.size() ? sets_[index]->table.get() : nullptr;
}

ViewPoiCardPass::~ViewPoiCardPass() { queue_->clear(); }

uint64_t ViewPoiCardPass::CardIdOf(const PoiCardStyleSet& poi, const CardBindingRecord* binding) {
  // The card's content: its style with the templates it names, its
  // sub-cards and the label's template values.
  HashState hash;
  HashStyle(hash, poi, *poi.style);
  for (const auto& sub : poi.subCards) {
    Hash(hash, sub.first);
    const auto name = poi.subCardNames.find(sub.first);
    if (name != poi.subCardNames.end()) Hash(hash, name->second);
    if (sub.second) HashStyle(hash, poi, *sub.second);
  }
  if (binding != nullptr) {
    for (size_t i = 0; i < binding->keys.size(); ++i) {
      Hash(hash, binding->keys[i]);
      // There may be fewer value rows than keys; a key without a row is hashed alone.
      if (i < binding->values.size()) {
        for (const std::string& value : binding->values[i]) Hash(hash, value);
      }
    }
  }
  return MakeLabelKey(hash);
}

bool ViewPoiCardPass::queue(const PoiCardStyleSetRef& poi, const CardBindingRecord* binding,
                            const std::shared_ptr<PoiCardTicket>& ticket) {
  if (!poi || !poi->style || !poi->table || !ticket || !ticket->card) return false;
  size_t index = 0;
  while (index < sets_.size() && sets_[index] != poi) ++index;
  // Labels sharing a style set share its number; a new set is appended, so numbers already given
  // out stay valid.
  if (index == sets_.size()) sets_.push_back(poi);
  PoiCardSource source;
  source.styleSource = static_cast<double>(index + 1);
  source.cardId = CardIdOf(*poi, binding);
  source.style = poi->style;
  source.subCards = poi->subCards;
  source.subCardNames = poi->subCardNames;
  if (binding != nullptr) {
    source.placeholderKeys.assign(binding->keys.begin(), binding->keys.end());
    source.placeholderValues.assign(binding->values.begin(), binding->values.end());
  }
  // Views the label's data leaves unresolved are laid out as gone.
  source.cardMode = kPoiCardModeHideUnresolved;
  source.density = ticket->card->pose().density();
  const size_t before = queue_->size();
  // A ticket is stored only if the queue grew by exactly one request; otherwise later tickets
  // would slip against the results.
  if (!queue_->enqueue(source, false, false) || queue_->size() != before + 1) return false;
  tickets_.push_back(ticket);
  return true;
}

void ViewPoiCardPass::process() {
  if (queue_->size() == 0) return;
  size_t turn = 0;
  queue_->processAll(nullptr, [this, &turn](const PoiCardBuildRequest& request, const PoiCardResultRef& result) {
    const std::shared_ptr<PoiCardTicket> ticket = turn < tickets_.size() ? tickets_[turn].lock() : nullptr;
    // Counted even when the label is gone or the result is empty, so that the next result meets
    // its own ticket.
    ++turn;
    if (!request.light && result) ++cached_;
    if (!ticket || !result || result->layouts.empty()) return;
    // The label's card inflates and lays the layouts out itself (with its
    // own text engine and scale): it takes the composed content, not the
    // request card's templates or laid-out cards.
    PoiCardResult content = *result;
    content.layout = nullptr;
    PoiCardMarkup::apply(content, *ticket->card, nullptr);
    ticket->card->markLayoutDirty();
    ticket->built = true;
  });
  tickets_.clear();
  sets_.clear();
  // Restart destroys the queue, so it waits until processAll has returned and is not called from
  // the callback.
  if (cached_ >= kPoiCardPassMaxCards) Restart();
}

}  // namespace veld
