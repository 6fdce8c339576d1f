// The style records of a scene package: card, icon and label styles (each
// derived from the one before) and the data style that wraps a style's
// colour parameters. The scene style reader fills their fields.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "map_base/core/style/map_base_style.h"
#include "render/base/ref_counted.h"

namespace smartmap {

// Type words and kind codes of the smart-map styles.
enum SmartStyleType : uint16_t {
  kSmartStyleTypeCard = 3,
  kSmartStyleTypeIcon = 4,
  kSmartStyleTypeLabel = 5,
  kSmartStyleTypeData = 7,
};
enum SmartStyleKind : int32_t {
  kSmartStyleKindCard = 1000,
  kSmartStyleKindLabel = 1001,
  kSmartStyleKindIcon = 1002,
};
// An anchor coordinate that no record set.
inline constexpr double kUnsetAnchor = -999999999.0;

// A value of a level range: from level, to level, value.
struct SmartLevelValue {
  int32_t fromLevel = 0;
  int32_t toLevel = 0;
  double value = 0.0;
};

class CZvSmartCardStyle : public maco::CMapBaseStyle {
 public:
  CZvSmartCardStyle() : CZvSmartCardStyle(kSmartStyleTypeCard, kSmartStyleKindCard) {}
  int32_t kind() const { return m_nKind; }

  int32_t m_nValue = -1;
  std::string m_strName;
  std::string m_strTemplate;
  double m_dScale = 1.0;
  double m_dAnchorX = kUnsetAnchor;
  double m_dAnchorY = kUnsetAnchor;
  bool m_bAbsoluteAnchor = false;
  bool m_bOverlap[3] = {true, false, false};

 protected:
  CZvSmartCardStyle(uint16_t type, int32_t kind) : m_nKind(kind) { setTypeWord(type, type); }

 private:
  int32_t m_nKind;
};

class CZvSmartIconStyle : public CZvSmartCardStyle {
 public:
  CZvSmartIconStyle() : CZvSmartIconStyle(kSmartStyleTypeIcon, kSmartStyleKindIcon) {}

  std::string m_strIconName;
  uint32_t m_nColor = 0xFFFFFFFFu;
  double m_dFilter[2] = {0.0, 0.0};
  bool m_bIconFilter = false;
  bool m_bDrawAsPixel = false;
  bool m_bFlag = false;
  std::vector<SmartLevelValue> m_vecLevelValues;
  uint64_t m_nValue64 = 0;

 protected:
  CZvSmartIconStyle(uint16_t type, int32_t kind) : CZvSmartCardStyle(type, kind) {}
};

class CZvSmartLabelStyle : public CZvSmartIconStyle {
 public:
  CZvSmartLabelStyle() : CZvSmartIconStyle(kSmartStyleTypeLabel, kSmartStyleKindLabel) {}

  double m_dLineSpace = 0.0;
  double m_dOffsetX = 0.0;
  double m_dOffsetY = 0.0;
  float m_fAnchorOffsetRatio = 0.0f;
  vitrel::SmartPtr<vitrel::RefCounted> m_pEmbedded;
  uint32_t m_nTextColor = 0;
  uint32_t m_nBorderColor = 0;
  uint32_t m_nBackgroundColor = 0;
  uint32_t m_nFontSize = 0;
  float m_fStrokeWidth = 1.0f;
  float m_fWordSpace = 0.0f;
  int32_t m_nWeight = 7;
};

// A style's colour and two flags, as style data.
class CZvSmartDataStyle : public maco::CMapBaseStyle {
 public:
  CZvSmartDataStyle() { setTypeWord(kSmartStyleTypeData, kSmartStyleTypeData); }
  uint32_t m_nColor = 0;
  bool m_bFlagA = false;
  bool m_bFlagB = false;
};

}  // namespace smartmap
