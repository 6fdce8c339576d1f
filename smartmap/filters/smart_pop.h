// Automatic card pop-up: "$camera_near" finds the candidate nearest to the
// camera (closing automatic pops whose time is over), [set,$auto_pop,true]
// pops its card within the view's count and time limits and shows the
// items its "smart_highlight" property references. The bookkeeping is the
// auto-pop state of the scene's filter registry.
//
// Threads: the view's logic thread, inside the culling pass.
#pragma once

#include <stdint.h>

#include <set>
#include <string>
#include <vector>

#include "smartmap/filters/smart_evaluate.h"

namespace smartmap {
namespace expression {

// The property that names the items a card's pop shows, its members, and
// the only reference action acted on.
inline constexpr char kHighlightProperty[] = "smart_highlight";
inline constexpr char kHighlightRefs[] = "ref_ids";
inline constexpr char kHighlightId[] = "id";
inline constexpr char kHighlightAction[] = "action";
inline constexpr int32_t kHighlightShow = 1;
inline constexpr int32_t kDefaultMaxPops = 3;
inline constexpr int32_t kDefaultPopInterval = 30000;
// The style state of an automatically popped card.
inline constexpr int32_t kStyleStatePopped = 1;

class AutoPopState {
 public:
  bool canPop(const std::string& id, int64_t now) const;
  bool isShowing(const std::string& id, int64_t now) const;
  void recordPop(const std::string& id, int64_t now);
  void cancelPop();

  bool m_bNewPop = false;
  bool m_bCancelled = false;
  int64_t m_nLastPopTime = 0;
  int64_t m_nLastSelectTime = 0;
  std::string m_strLastPopId;
  std::set<std::string> m_setHighlightIds;
  std::set<std::string> m_setPoppedIds;
  int32_t m_nMaxPops = kDefaultMaxPops;
  int32_t m_nInterval = kDefaultPopInterval;
};

// The placemark ids a "smart_highlight" text shows (action 1, non-empty
// id); none for text that is not such JSON.
std::vector<std::string> HighlightReferences(const std::string& json);

class SelectCameraNear : public SelectVariable {
 public:
  using SelectVariable::SelectVariable;
  bool evaluate(EvaluateContext& context) override;
};

// The auto-pop action on the context's camera-near candidate.
bool AutoPop(EvaluateContext& context);

}  // namespace expression
}  // namespace smartmap
