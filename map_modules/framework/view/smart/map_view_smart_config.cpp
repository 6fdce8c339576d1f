/*
 * Looks up the data access manager, the code service and the state machine afresh on each call, so
 * nothing found earlier is kept. A lookup that finds no service becomes a plain refusal: false, or
 * -1 from the code check. Registering the observer is then silently skipped.
 */
#include "map_modules/framework/view/smart/map_view_smart_config.h"

#include "map_base/core/data_access/data_access_mgr.h"
#include "map_base/core/grid/load_services.h"
#include "map_modules/business/track_utilities.h"
#include "map_modules/framework/view/smart/map_view_smart_controller.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace veld {

bool MapViewSmartConfigAccess::queryConfig(const veld::DataQueryParam& query,
                                           std::vector<veld::DataQueryResult>& results) {
  DataAccessMgr* access = maco::GetDataAccessMgr(m_framework);
  return access != nullptr && access->QueryData(query, results);
}

void MapViewSmartConfigAccess::releaseResults(std::vector<veld::DataQueryResult>& results) {
  // Goes through the class rather than an instance, so results can be released even when the
  // framework is null and no manager can be found.
  DataAccessMgr::ReleaseQueryResults(results);
}

void MapViewSmartConfigAccess::registerConfigObserver() {
  if (DataAccessMgr* access = maco::GetDataAccessMgr(m_framework)) access->RegisterSDObserver();
}

// Returns the service's own result, where 0 means the lookup worked. The code is appended and
// earlier entries of `codes` stay. A result of 0 with nothing appended is possible, when the
// service reports no entries.
int32_t MapViewSmartConfigAccess::checkAdcode(int32_t longitudeE6, int32_t latitudeE6, int32_t level,
                                              std::vector<int32_t>& codes) {
  (void)level;
  TrackAdcodeSource* service = TrackAdcodeSource::Installed();
  if (service == nullptr) return -1;
  AdcodePoint point;
  point.longitude = longitudeE6;
  point.latitude = latitudeE6;
  AdcodeStatus status;
  status.count = 0;
  const int32_t checked = service->getAdmincodes(point, &status);
  if (checked == 0 && status.count >= 1) {
    const AdcodeStatus::Entry& first = status.entries[0];
    // The district is preferred as the finer code: an entry with district 0 and city 500 appends
    // 500, one with district 512 and city 500 appends 512.
    codes.push_back(first.district != 0 ? first.district : first.city);
  }
  return checked;
}

bool MapViewSmartConfigAccess::loadCostTraces() {
  vitrel::StateMachine* states = m_framework != nullptr ? m_framework->GetStateMachine() : nullptr;
  return states != nullptr && states->GetBool(kBoolStateLoadCostTraces);
}

}  // namespace veld
