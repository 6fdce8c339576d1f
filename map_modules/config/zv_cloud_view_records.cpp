// What the cloud configuration applied to one map view.
#include "map_modules/config/zv_cloud_view_records.h"

#include <utility>

void CZvCloudViewRecords::SetCloudSections(std::shared_ptr<const veld::CloudViewSections> sections) {
  m_cloudSections = std::move(sections);
  ++m_cloudSectionsRevision;
}
