// The server's switches of stream recording and uploading, read from the
// "engine_orvostream" section of the host's cloud configuration, e.g.
// {"can_record": true, "can_upload": true, "disable_types": [3],
//  "wifi_types": [1, 2], "cellular_types": []}.
#pragma once

#include <stdint.h>

#include <set>
#include <string>

#include "network/network_request.h"

namespace orvo_stream {

inline constexpr char kCloudSection[] = "engine_orvostream";
inline constexpr char kCloudCanRecord[] = "can_record";
inline constexpr char kCloudCanUpload[] = "can_upload";
inline constexpr char kCloudDisableTypes[] = "disable_types";
inline constexpr char kCloudWifiTypes[] = "wifi_types";
inline constexpr char kCloudCellularTypes[] = "cellular_types";
// Type lists keep values 0 to 255; 999 empties the list and ends it.
inline constexpr int64_t kCloudTypeMax = 255;
inline constexpr int64_t kCloudTypeClearAll = 999;
// An element that is not a number reads as this.
inline constexpr int64_t kCloudTypeNotNumber = -1;

class OrvoStreamCloudConfig {
 public:
  // Refreshes the switches from the attached cloud-configuration service;
  // false (switches unchanged) when none is attached. A missing section
  // reads as one without members.
  bool updateCloudConfig();
  // Applies a section text (what updateCloudConfig does once it has it).
  void applySection(const std::string& text);
  // Whether main type `mainType` may upload under `status`.
  bool checkUpload(uint16_t mainType, orvo_app::NetStatus status) const;

  bool _canRecord = true;
  bool _cloudCanUpload = true;
  std::set<uint16_t> _disableTypes;
  // Not uploaded over cellular networks.
  std::set<uint16_t> _wifiTypes;
  // Not uploaded over Wi-Fi.
  std::set<uint16_t> _cellularTypes;
};

}  // namespace orvo_stream
