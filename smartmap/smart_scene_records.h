// The scene-level records of a scene file that the data cache files by
// kind: the camera posture and region of a document (kind 7), open layers
// (15), filters with their expression rules (28), and the advert data that
// the cache keeps once. Heat points are CZvSmartMapHeatPointData (kind 37).
//
// Threads: created by the parse of one file; read whole on the logic thread
// once the cache is handed over.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "smartmap/smart_data_item.h"
#include "smartmap/smart_expression.h"

namespace smartmap {

// Attribute bits of a camera posture: which of its fields are set.
enum SmartPostureAttribute : int32_t {
  kPostureMapCenter = 0x1,
  kPostureProjectionCenter = 0x2,
  kPostureZoomLevel = 0x4,
  kPostureRegionMaxZoom = 0x8,
  kPostureRegionMinZoom = 0x10,
  kPostureRegion = 0x20,
  kPostureRollAngle = 0x40,
  kPosturePitchAngle = 0x80,
  kPostureOverviewArea = 0x100,
};

// Kind 7: where a document puts the camera.
class CZvSmartMapPostureData : public CZvSmartMapData {
 public:
  CZvSmartMapPostureData() : CZvSmartMapData(kSmartKindPosture) {}
  // The 23 values of the host's posture message: the three arguments, the
  // map centre, projection centre, zoom level, region zooms, region box,
  // the roll, third and pitch angles, the overview area and the flag.
  qtk::shared_ptr<vitrel::Variants> buildPostureMsgContent(uint32_t engineId, const std::string& name, int32_t value,
                                                           bool flag) override;

  int32_t m_ePostureAttribute = 0;
  double m_mapCenter[3] = {0.0, 0.0, 0.0};
  float m_projectionCenter[2] = {0.0f, 0.0f};
  float m_fZoomLevel = 0.0f;
  float m_fRegionMaxZoom = 20.0f;
  float m_fRegionMinZoom = 3.0f;
  double m_overviewArea[4] = {0.0, 0.0, 0.0, 0.0};
  double m_regionBox[4] = {0.0, 0.0, 0.0, 0.0};
  float m_fRollAngle = 0.0f;
  float m_fThirdAngle = 0.0f;
  float m_fPitchAngle = 0.0f;
};

// Kind 15: a layer the scene opens.
class CZvSmartMapOpenLayerData : public CZvSmartMapData {
 public:
  CZvSmartMapOpenLayerData() : CZvSmartMapData(kSmartKindOpenLayer) {}
  int32_t m_nLayerId = 0;
  std::string m_strConfig;
  std::string m_strStyle;
};

// One rule of a filter: its action, condition and expression, each parsed
// (null when absent or rejected).
class CZvSmartMapFilterRule {
 public:
  SmartExprPtr m_action;
  SmartExprPtr m_condition;
  SmartExprPtr m_expression;
};

// Kind 28: a filter of a scope (0 init, 1 cull) with its rules.
class CZvSmartMapFilterData : public CZvSmartDataItem {
 public:
  CZvSmartMapFilterData() : CZvSmartDataItem(kSmartKindFilter) {}
  uint32_t m_nFilterId = 0;
  int32_t m_nLayerType = 0;
  int32_t m_nScope = 0;
  bool m_bHasInitValid = false;
  bool m_bInitValid = false;
  std::string m_strName;
  // A rule holder with only its condition set, or none.
  std::unique_ptr<CZvSmartMapFilterRule> m_condition;
  std::vector<std::unique_ptr<CZvSmartMapFilterRule>> m_rules;
};

// A point of an advert entry.
struct SmartAdvertPosition {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

struct SmartAdvertEntry {
  std::string text1;
  std::string text2;
  int32_t value = 0;
  int64_t value64 = 0;
  bool flag = true;
  std::string text4;
  std::string text3;
  bool hasPosition = false;
  SmartAdvertPosition position;
  std::map<std::string, std::string> properties;
};

struct SmartAdvertGroup {
  std::string name;
  int32_t valueA = 0;
  int32_t valueB = 0;
  int32_t valueC = -1;
  std::vector<SmartAdvertEntry> entries;
};

struct SmartAdvertTag {
  std::string text;
  int64_t value = 0;
};

class CZvSmartMapAdvertItem : public vitrel::RefCounted {
 public:
  int32_t m_nItemId = 0;
  int32_t m_nMinZoom = 3;
  int32_t m_nMaxZoom = 20;
  int32_t m_nItemValue = 0;
  uint64_t m_nValue64 = 0;
  int32_t m_nFlagValue = 1;
  float m_fValue = -1.0f;
  std::vector<SmartAdvertGroup> m_vecGroups;
  std::vector<SmartAdvertTag> m_vecTags;
};

// The advert data of a scene (the cache keeps the last document's).
class CZvSmartMapAdvertData : public CZvSmartDataItem {
 public:
  // Stamped with the engine's millisecond clock.
  CZvSmartMapAdvertData();
  int64_t m_nCreateTime = 0;
  std::vector<std::string> m_vecUrls;
  std::vector<vitrel::SmartPtr<CZvSmartMapAdvertItem>> m_vecItems;
};

// One camera step of a timeline.
class CZvSmartMapPostureStep {
 public:
  virtual ~CZvSmartMapPostureStep() = default;
  int32_t m_nDelay = 0;
  int32_t m_nDuration = 0;
  int32_t m_nPitch = 0;
  int32_t m_nZoomTo = 0;
  double m_fHeading = 0.0;
};

// The longest move-to text of a timeline step.
inline constexpr size_t kMoveToTextChars = 29;

// Kind 35: a step of the scene's animation timeline.
class CZvSmartMapTimelineData : public CZvSmartMapData {
 public:
  CZvSmartMapTimelineData() : CZvSmartMapData(kSmartKindTimeline), m_pStep(new CZvSmartMapPostureStep()) {}
  int32_t m_nIndex = 0;
  std::string m_strName;
  std::unique_ptr<CZvSmartMapPostureStep> m_pStep;
  // "longitude,latitude,0", at most kMoveToTextChars characters.
  std::string m_strMoveTo;
  std::string m_strExtendInfo;
};

// The host's JSON of one timeline step: {"name", "posture": {"delay",
// "duration", "pitch", "heading", "zoomto", "moveto", "extendinfo"}}.
std::string BuildTimelinePostureJson(const CZvSmartMapTimelineData& timeline);

}  // namespace smartmap
