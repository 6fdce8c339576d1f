// Rank selection of filter candidates ("$rank": "max" picks one item, "top"
// up to a number) and the overlap table of card anchors that keeps "top"
// from choosing two cards drawn too close to each other.
//
// Threads: the view's logic thread, inside the culling pass.
#pragma once

#include <stdint.h>

#include <vector>

#include "smartmap/filters/smart_evaluate.h"

namespace smartmap {
namespace expression {

// The overlap radius of "top": anchors within twice it overlap.
inline constexpr int32_t kOverlapRadius = 50;
// "top" spreads its choice over this many times its number of candidates.
inline constexpr int32_t kTopSpread = 3;

// What a card component reports to the overlap table; the smart map's
// standard cards implement it. A component without it never qualifies.
class SmartCardPlacement {
 public:
  virtual ~SmartCardPlacement() = default;
  // The card's screen anchor; false until the card was laid out.
  virtual bool cardScreenPosition(float& x, float& y) const = 0;
  // Set while the card is suppressed.
  virtual bool isCardSuppressed() const = 0;
  // Shows (pops) or closes the card through its style data.
  virtual void setCardDisplay(bool shown) = 0;
  // The auto-pop flag of the card's item.
  virtual void setAutoPop(bool autoPop) = 0;
};

// a before b: non-null first; by user value (unsigned) when both have
// one, else by rank (strict).
bool RankBefore(const veld::MapDataPtr& a, const veld::MapDataPtr& b);

class SelectRank : public SelectVariable {
 public:
  using SelectVariable::SelectVariable;
  bool evaluate(EvaluateContext& context) override;

 private:
  bool selectMax(EvaluateContext& context);
  bool selectTop(EvaluateContext& context, int32_t count);
};

struct RankGroup {
  veld::MapDataPtr seed;
  std::vector<veld::MapDataPtr> claimed;
};

// Fills `table` from the first `count` items: the overlap of every pair of
// qualifying cards at `zoom`; no entries for a negative radius, no items,
// no component manager or fewer items than `count`.
void buildOverlapTable(OverlapTable& table, int32_t radius, const std::vector<veld::MapDataPtr>& items, int32_t count,
                       DynamicSceneApi* sceneApi, EvaluateServices* view);
bool isOverlapping(const OverlapTable& table, veld::MapData* a, veld::MapData* b);
// Greedy groups in list order: each unclaimed item seeds a group that
// claims the later items overlapping it (a count of 0 sorts the list by
// rank first and takes all of it; a negative count takes all).
std::vector<RankGroup> formGroups(const OverlapTable& table, std::vector<veld::MapDataPtr>& items, int32_t count,
                                  DynamicSceneApi* sceneApi, EvaluateServices* view);
void takeSeeds(const std::vector<RankGroup>& groups, int32_t k, std::vector<veld::MapDataPtr>& out);

}  // namespace expression
}  // namespace smartmap
