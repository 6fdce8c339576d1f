/*
 * Parses the whole text first and then reads the settings key by key into the public fields, so
 * true only says the text was an object, not that any key was there.
 */
#include "scene/model/model_config.h"

#include "qtk/dyobj.h"

namespace veld {

bool ModelConfig::parse(const std::string& json) {
  qtk::dyobj::Dyobj root(new qtk::dyobj::details::DyobjAllocator());
  if (!qtk::dyobj::ParseObject(json, &root)) return false;
  qtk::dyobj::ReadMember(root, "headingAngle", &headingAngle);
  qtk::dyobj::ReadMember(root, "scale", &scale);
  qtk::dyobj::ReadMember(root, "rank", &rank);
  qtk::dyobj::ReadMember(root, "overlap", &overlap);
  qtk::dyobj::ReadMember(root, "mapOverlap", &mapOverlap);
  return true;
}

}  // namespace veld
