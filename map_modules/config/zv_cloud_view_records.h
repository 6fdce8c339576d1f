// What the cloud configuration applied to one map view: its records for the
// view (buildings, indoor, terrain, models, fading, sky, traffic widths)
// with a revision, and the fluency statistics settings.
//
// Threads: written on the view's logic thread when the configuration is
// applied; read there.
#pragma once

#include <stdint.h>

#include <memory>

namespace veld {
struct CloudViewSections;
}  // namespace veld

struct FluencyStatisticsConfig {
  bool enableGestureAnimation = false;
  bool enableNavigation = false;
  bool enableScreenShowMap = false;
  bool enableTileShowMap = false;
  float gestureMinStatisticeTime = 0.5f;
  float gestureMaxStatisticeTime = 300.0f;
  float animationMinStatisticeTime = 0.2f;
  float naviLoseTime = 5.0f;
  float naviDelayTime = 30.0f;
  float naviMinStatisticeTime = 300.0f;
  float naviMaxStatisticeTime = 1800.0f;
  float showMapStatisticeTime = 1800.0f;
};

class CZvCloudViewRecords {
 public:
  // The records: null before the first apply. The revision grows with
  // every apply, so readers that derive tables from the records know when
  // to derive them again.
  void SetCloudSections(std::shared_ptr<const veld::CloudViewSections> sections);
  const veld::CloudViewSections* GetCloudSections() const { return m_cloudSections.get(); }
  uint32_t GetCloudSectionsRevision() const { return m_cloudSectionsRevision; }
  // Fluency statistics settings, taken from the cloud configuration.
  const FluencyStatisticsConfig& getFluencyConfig() const { return m_fluencyConfig; }
  void setFluencyConfig(const FluencyStatisticsConfig& config) { m_fluencyConfig = config; }

 private:
  FluencyStatisticsConfig m_fluencyConfig;
  std::shared_ptr<const veld::CloudViewSections> m_cloudSections;
  uint32_t m_cloudSectionsRevision = 0;
};
