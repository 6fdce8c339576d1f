// The placemark records of kinds 23 (text) and 40 (object reference).
#pragma once

#include <stdint.h>

#include <string>

#include "smartmap/smart_data_item.h"

namespace smartmap {

class CZvSmartMapTextData : public CZvSmartMapData {
 public:
  CZvSmartMapTextData() : CZvSmartMapData(kSmartKindText) {}
  std::string m_strName;
  std::string m_strPayload;
};

class CZvSmartMapObjectRefData : public CZvSmartMapData {
 public:
  CZvSmartMapObjectRefData() : CZvSmartMapData(kSmartKindObjectReference) {}
  uint64_t m_nObjectId = 0;
  bool m_bReference = false;
};

}  // namespace smartmap
