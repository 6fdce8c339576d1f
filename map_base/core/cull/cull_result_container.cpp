/*
 * Keeps finished coverings so that a later cull with the same inputs can take over the key group
 * instead of computing it again. FindCullResult does the lookup, and InsertCullResult stores a new
 * result after a miss. Both use the list that Results gives for the visitor guid. The container
 * owns the results, so reset ends the life of the pointers it handed out.
 */
#include "map_base/core/cull/cull_result_container.h"

#include <math.h>

#include <utility>

#include "render/base/log.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace maco {
namespace {

bool NearlyEqual(double a, double b) {
  // The tolerance is absolute and inclusive. A NaN coordinate matches nothing, so such a lookup
  // misses.
  return fabs(a - b) <= static_cast<double>(CullResultContainer::kMatchTolerance);
}

bool SameRect(const RectD& a, const RectD& b) {
  return NearlyEqual(a.x0, b.x0) && NearlyEqual(a.y0, b.y0) && NearlyEqual(a.x1, b.x1) && NearlyEqual(a.y1, b.y1);
}

}  // namespace

CullResultContainer::CullResultContainer(vitrel::Framework* framework) : framework_(framework) {}

CullResultContainer::~CullResultContainer() { reset(); }

void CullResultContainer::reset() {
  VITREL_LOGI(kLogTagMaps, "[this=%p]Reset", static_cast<void*>(this));
  lonlat_results_.clear();
  other_results_.clear();
}

CullResult* CullResultContainer::InsertCullResult(std::unique_ptr<CullResult> result, EVisitorGuid guid,
                                                  MapDataSourceType dataType) {
  if (!result) return nullptr;
  auto& results = Results(guid);
  results.push_back(std::move(result));
  // The move left result empty, so the log and the return read the stored element. The data type
  // is only logged: it takes no part in the match, so data types with equal limits can share a
  // covering.
  const CullResult* r = results.back().get();
  VITREL_LOGI(kLogTagMaps,
              "[this=%p]guid=%d, dataType=%d, m_cullResults=%zu, result={%d, [%.2f,%.2f,%.2f,%.2f], "
              "[%.2f,%.2f,%.2f,%.2f], %d, %d, keyGroup=%zu}",
              static_cast<void*>(this), static_cast<int>(guid), static_cast<int>(dataType), results.size(), r->level,
              r->rect.x0, r->rect.x1, r->rect.y0, r->rect.y1, r->bound.x0, r->bound.x1, r->bound.y0, r->bound.y1,
              r->maxGridSize, r->sortCount, r->keyGroup.size());
  return results.back().get();
}

CullResult* CullResultContainer::FindCullResult(int32_t level, const RectD& rect, const RectD& bound, float cornerCut,
                                                int32_t maxGridSize, int32_t sortCount, EVisitorGuid guid) {
  vitrel::StateMachine* states = framework_ != nullptr ? framework_->GetStateMachine() : nullptr;
  if (states != nullptr && states->GetInt(vitrel::kIntStateFrameCounter) == kResetChangeState) {
    const uint64_t cull_frame = static_cast<uint64_t>(framework_->GetFrameRecord().logic_frame_count);
    // Only the first lookup of a frame clears. In frame 120 it empties both lists and misses; a
    // result inserted after that can be found by the second lookup, since cleared_frame_ is then
    // 120.
    if (cleared_frame_ != cull_frame) {
      VITREL_LOGI(kLogTagMaps, "[this=%p]FAILED, Because Of ResetData m_clearDataCullFrame=%lu, m_cullFrame=%lu",
                  static_cast<void*>(this), static_cast<unsigned long>(cleared_frame_),
                  static_cast<unsigned long>(cull_frame));
      cleared_frame_ = cull_frame;
      reset();
      return nullptr;
    }
  }

  auto& results = Results(guid);
  if (results.empty()) {
    VITREL_LOGI(kLogTagMaps, "[this=%p]FAILED, size=0, guid=%d, result={%d}", static_cast<void*>(this),
                static_cast<int>(guid), level);
    return nullptr;
  }
  // Insertion does not look for an equal entry, so the earliest match wins here.
  for (const auto& r : results) {
    if (r->level != level || r->maxGridSize != maxGridSize || r->sortCount != sortCount) continue;
    if (fabsf(r->cornerCut - cornerCut) > kMatchTolerance) continue;
    if (!SameRect(r->rect, rect) || !SameRect(r->bound, bound)) continue;
    VITREL_LOGI(kLogTagMaps, "[this=%p]SUCCESS, guid=%d, result={%d, keyGroup=%zu}", static_cast<void*>(this),
                static_cast<int>(guid), r->level, r->keyGroup.size());
    return r.get();
  }
  return nullptr;
}

}  // namespace maco
