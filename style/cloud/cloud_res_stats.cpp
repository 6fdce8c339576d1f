/*
 * Builds an event only after the service exists and has the map category switched on, so otherwise
 * the call returns with nothing recorded; fields are added in the caller's order, after the
 * action.
 */
#include "style/cloud/cloud_res_stats.h"

#include "app/scoped_statistics_event.h"
#include "app/statistics_service.h"

namespace style_cloud {

void TrackCloudResEvent(const char* action, std::initializer_list<CloudResEventField> fields) {
  orvo_app::IStatisticsService* service = orvo_app::GetStatisticsService();
  if (service == nullptr || !service->isEnabled(orvo_app::kStatisticsMainTypeMap, orvo_app::kStatisticsSubTypeMap)) {
    return;
  }
  orvo_app::ScopedStatisticsEvent event(service, orvo_app::kStatisticsMainTypeMap, orvo_app::kStatisticsSubTypeMap);
  event.addText("cloudres", action);
  for (const CloudResEventField& field : fields) event.addText(field.first, field.second.c_str());
}

}  // namespace style_cloud
