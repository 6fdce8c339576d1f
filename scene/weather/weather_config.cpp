/*
 * Both parsers lay JSON values over whatever the object already holds. The whole text has to parse
 * as an object before the first field is touched, so refused text leaves the earlier settings
 * whole, and successive texts accumulate unless reset() is called between them.
 */
#include "scene/weather/weather_config.h"

#include "qtk/dyobj.h"

namespace veld {

using qtk::dyobj::Dyobj;
using qtk::dyobj::ParseObject;
using qtk::dyobj::ReadMember;

// For example, parsing {"intensity": 0.5} and then {"ratio": 2} ends with both values set.
bool RipplesConfig::parse(const std::string& json) {
  Dyobj root(new qtk::dyobj::details::DyobjAllocator());
  if (!ParseObject(json, &root)) return false;
  ReadMember(root, "intensity", &intensity);
  ReadMember(root, "ratio", &ratio);
  ReadMember(root, "uvRatio", &uvRatio);
  ReadMember(root, "normalStrength", &normalStrength);
  ReadMember(root, "frameRate", &frameRate);
  ReadMember(root, "minPitchAngle", &minPitchAngle);
  ReadMember(root, "maxPitchAngle", &maxPitchAngle);
  return true;
}

// True means only that the text was an object: {} returns true and changes nothing.
bool RaindropConfig::parse(const std::string& json) {
  Dyobj root(new qtk::dyobj::details::DyobjAllocator());
  if (!ParseObject(json, &root)) return false;
  ReadMember(root, "dropAmount", &dropAmount);
  ReadMember(root, "dropSize", &dropSize);
  ReadMember(root, "foggy", &foggy);
  ReadMember(root, "offset", &offset);
  ReadMember(root, "gray", &gray);
  ReadMember(root, "speed", &speed);
  ReadMember(root, "frameRate", &frameRate);
  ReadMember(root, "minPitchAngle", &minPitchAngle);
  ReadMember(root, "maxPitchAngle", &maxPitchAngle);
  return true;
}

}  // namespace veld
