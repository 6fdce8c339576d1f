// The custom (third-layer) style configuration of one engine object: a list
// of style entries replaced as a whole whenever the host sends a new
// configuration.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "qtk/lock.h"

// Placeholder: keeps the entries; nothing applies them to a layer yet.
class CustomLayerStyleHolder {
 public:
  CustomLayerStyleHolder() = default;
  ~CustomLayerStyleHolder() = default;
  CustomLayerStyleHolder(const CustomLayerStyleHolder&) = delete;
  CustomLayerStyleHolder& operator=(const CustomLayerStyleHolder&) = delete;

  // Replaces the list with the configuration in `style` (`length` bytes):
  // one entry per non-empty line, surrounding blanks removed. A null text or
  // a non-positive length empties the list.
  void setCustomThirdLayerStyle(const char* style, int32_t length);

  // A copy of the current list.
  std::vector<std::string> entries();

 private:
  qtk::Mutex mutex_;
  std::vector<std::string> entries_;
};
