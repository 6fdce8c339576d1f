// The POI card pass of a view: the labels of a label pass queue their POI
// cards here (PoiCardBuilds) and the pass builds them all once the frame's
// layout is done, through the view's POI card build queue over its card
// cache: labels whose cards have the same content share one build (the
// first request is full, the later ones take its result), and each
// label's card takes the built layouts and content, which it inflates and
// lays out itself (with its own text engine and scale).
//
// The card cache keeps built cards by content and the templates the
// builds inflated; it starts afresh once it has held kPoiCardPassMaxCards
// cards.
//
// Logic thread.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "labels/component/poi_card_builds.h"
#include "map_modules/components/card_poi/poi_card_build_queue.h"

namespace veld {

// The most cards the pass's card cache holds before it starts afresh.
inline constexpr size_t kPoiCardPassMaxCards = 4096;

class ViewPoiCardPass : public PoiCardBuilds {
 public:
  ViewPoiCardPass();
  ~ViewPoiCardPass() override;
  ViewPoiCardPass(const ViewPoiCardPass&) = delete;
  ViewPoiCardPass& operator=(const ViewPoiCardPass&) = delete;

  bool queue(const PoiCardStyleSetRef& poi, const CardBindingRecord* binding,
             const std::shared_ptr<PoiCardTicket>& ticket) override;
  // Builds the queued cards and gives each living label's card its
  // layouts; the queue is empty afterwards.
  void process();

  size_t queued() const { return queue_->size(); }
  CardCache& cache() { return *cache_; }

 private:
  // The card id of a label's card: its style and its content.
  static uint64_t CardIdOf(const PoiCardStyleSet& poi, const CardBindingRecord* binding);
  // A new card cache and queue over it.
  void Restart();
  // The card style table of a request's style source.
  const CZvCardStyleTable* TableOf(double source) const;

  std::unique_ptr<CardCache> cache_;
  std::unique_ptr<PoiCardBuildQueue> queue_;
  // The style sets of the queued cards (a request's style source is its
  // set's index + 1) and the tickets, in the queue's order.
  std::vector<PoiCardStyleSetRef> sets_;
  std::vector<std::weak_ptr<PoiCardTicket>> tickets_;
  // Cards built into the cache since it started.
  size_t cached_ = 0;
};

}  // namespace veld
