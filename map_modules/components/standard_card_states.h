// The rule states of a standard card: the alpha its card item starts
// with, what a click reports, the display priority a state animation lifts
// and restores, the mode-rule filter with its one call of delay, the card
// hidden while the POI's immersive view is ready, and whether the view
// tests the card every frame.
//
// Logic thread (the card's).
#pragma once

#include <stdint.h>

#include <functional>
#include <string>

namespace veld {

class CardItemRecord;

// The collision sort key of a card: `sortKey`, or, when that is 0,
// (rank x 1000000) as unsigned 64-bit less kStandardCardRankBase (modulo
// 2^64), so that ranked cards sort before keyed ones.
inline constexpr uint64_t kStandardCardRankBase = 0x1A00000000000000ull;
uint64_t StandardCardSortKey(uint64_t sortKey, float sortRank);

// The click result codes of a standard card.
inline constexpr int32_t kStandardCardClickCode = 4;
inline constexpr int32_t kStandardCardTrafficClickCode = 9000004;
// The display priority a state animation of mode 1 lifts a card to, and
// the priority a holder saves by default.
inline constexpr int32_t kStandardCardAnimationPriority = 899;
inline constexpr int32_t kStandardCardSavedPriority = 1000;
// State animation kinds and the mode that lifts the priority.
inline constexpr int32_t kStateAnimationStart = 2;
inline constexpr int32_t kStateAnimationClear = 3;
inline constexpr int32_t kStateAnimationModeLift = 1;

// Whether the immersive view of a POI is ready (which hides its card):
// false when the immersive interface cannot tell.
using ImmersiveReadyQuery = std::function<bool(const std::string& poiId, bool& ready)>;

class StandardCardStates {
 public:
  // The alpha of an "initAlpha" parameter (percent, 0..100; others are
  // ignored), else 1.
  void readInitialAlpha(const CardItemRecord& item);
  double alpha() const { return m_alpha; }
  // Traffic-event cards report kStandardCardTrafficClickCode on a click.
  void setTrafficEvent(bool on) { m_trafficEvent = on; }
  int32_t clickCode() const { return m_trafficEvent ? kStandardCardTrafficClickCode : kStandardCardClickCode; }

  // State animations of the card's label: kind 3 clears the running one,
  // kind 2 starts `name`; with mode 1 the item's display priority is saved
  // and lifted until the animation ends.
  void triggerStateAnimation(CardItemRecord& item, const std::string& name, int32_t mode, int32_t kind);
  const std::string& stateAnimation() const { return m_stateAnimation; }
  void stateAnimationEnded() { m_stateAnimation.clear(); }
  // Once a lifting animation ended: the saved priority back on the item.
  void restorePriority(CardItemRecord& item);
  int32_t savedPriority() const { return m_savedPriority; }

  // The mode-rule filter: `ruleApplies` false unfilters at once; a verdict
  // that turns false while the rule applies keeps the card filtered for
  // one more call when it was filtered before the last call.
  void applyModeRuleFilter(bool ruleApplies, bool verdict);
  bool filtered() const { return m_filtered; }

  // The immersive interface and the refresh the card asks for when its
  // readiness changes.
  void setImmersiveQuery(ImmersiveReadyQuery query) { m_immersive = std::move(query); }
  void setRefreshRequest(std::function<void()> refresh) { m_refresh = std::move(refresh); }
  // Whether the card is an immersive entrance (its "immersiveEntrace"
  // property): only such cards ask about their POI.
  void setImmersiveEntrance(bool on) { m_immersiveEntrance = on; }
  bool immersiveEntrance() const { return m_immersiveEntrance; }
  // For an immersive entrance with a POI id: asks the interface about
  // `poiId` (without an interface the POI counts as ready, which is
  // logged); a changed answer refreshes.
  void checkImmersive(const std::string& poiId);
  bool immersiveHidden() const { return m_immersiveHidden; }

  // The view asks every card again each frame (else a card answers its
  // last result until it moves, changes or the zoom level changes).
  void setViewRefreshEveryFrame(bool on) { m_refreshEveryFrame = on; }
  bool viewRefreshEveryFrame() const { return m_refreshEveryFrame; }

 private:
  double m_alpha = 1.0;
  bool m_trafficEvent = false;
  std::string m_stateAnimation;
  int32_t m_savedPriority = kStandardCardSavedPriority;
  bool m_restorePriority = false;
  bool m_filtered = false;
  bool m_filteredBefore = false;
  ImmersiveReadyQuery m_immersive;
  std::function<void()> m_refresh;
  bool m_immersiveHidden = false;
  bool m_immersiveEntrance = false;
  bool m_refreshEveryFrame = false;
};

}  // namespace veld
