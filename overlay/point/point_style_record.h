// The record a point style item's card is built from (the host's style
// data of one item).
#pragma once

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

namespace veld {

// What a point style item's card is built from.
struct PointStyleRecord {
  int32_t width = 0;
  int32_t height = 0;
  // One or more layouts separated by "|"; the card takes the first.
  std::string templateText;
  std::string secondTemplateText;
  double lon = 0.0;
  double lat = 0.0;
  double height3 = 0.0;
  int32_t state = 0;
  bool display = true;
  float scale = 1.0f;
  // Extra card parameters, in the order they are given.
  std::vector<std::pair<std::string, std::string>> params;
  float pairA[2] = {0.0f, 0.0f};
  float pairB[2] = {0.0f, 0.0f};
  int32_t extraInt = 0;
  std::string text;
};

}  // namespace veld
