// The two 2D canvas contexts of a map view: a default one and "mapcard".
#pragma once

#include <stdint.h>

#include <string>

#include "map_modules/base_api/map_thread_message_proxy.h"

namespace veld {

// Placeholder: holds the two canvas names and counts the default canvas's
// frame brackets; no canvas context is created or drawn yet.
class MapViewCanvasPair {
 public:
  static constexpr int32_t kCapacity = 128;

  MapViewCanvasPair() {}
  ~MapViewCanvasPair() { VELD_LOGI("lifecycle", "[this=%p]~MapViewCanvasPair", this); }
  MapViewCanvasPair(const MapViewCanvasPair&) = delete;
  MapViewCanvasPair& operator=(const MapViewCanvasPair&) = delete;

  const std::string& getDefaultName() const { return m_defaultName; }
  const std::string& getCardName() const { return m_cardName; }
  // The default canvas's frame bracket.
  void beginDefault() { ++m_begins; }
  void endDefault() { ++m_ends; }
  int32_t getBeginCount() const { return m_begins; }
  int32_t getEndCount() const { return m_ends; }
  // Releases the canvases' GPU side (render thread).
  void shutdown() { m_shutDown = true; }
  bool isShutDown() const { return m_shutDown; }

 private:
  std::string m_defaultName;
  std::string m_cardName = "mapcard";
  bool m_shutDown = false;
  int32_t m_begins = 0;
  int32_t m_ends = 0;
};

}  // namespace veld
