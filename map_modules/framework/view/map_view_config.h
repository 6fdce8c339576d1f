// The configuration of a map view.
#pragma once

#include <stdint.h>

#include <mutex>
#include <string>
#include <unordered_map>

#include "labels/card/card_name_layout.h"
#include "map_modules/base_api/map_thread_message_proxy.h"

namespace veld {

// Placeholder: of the view configuration only the multi-name table exists
// yet; the view keeps the rest of its configuration elsewhere.
//
// The multi-name table (alternative names of card labels by 16-bit name
// index) is replaced on the thread that applies configuration messages and
// read on the label thread; both hold the mutex for the whole operation.
class MapViewConfig : public MultiNameProvider {
 public:
  MapViewConfig() { m_multiNames.max_load_factor(1.0f); }
  ~MapViewConfig() override { VELD_LOGI("lifecycle", "[this=%p]~MapViewConfig", this); }
  MapViewConfig(const MapViewConfig&) = delete;
  MapViewConfig& operator=(const MapViewConfig&) = delete;

  // Empties the table and copies every entry of `names` into it.
  void setMultiNames(const std::unordered_map<uint16_t, std::string>& names) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_multiNames.clear();
    for (const auto& entry : names) m_multiNames[entry.first] = entry.second;
  }
  // The name of `index` modulo 65536; false when the table is empty or
  // lacks it.
  bool getMultiName(int32_t index, std::string& out) const override {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_multiNames.empty()) return false;
    auto found = m_multiNames.find(static_cast<uint16_t>(index));
    if (found == m_multiNames.end()) return false;
    out = found->second;
    return true;
  }

 private:
  mutable std::mutex m_mutex;
  std::unordered_map<uint16_t, std::string> m_multiNames;
};

}  // namespace veld
