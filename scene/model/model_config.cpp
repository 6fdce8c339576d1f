#include "scene/model/model_config.h"

#include "qtk/dyobj.h"

namespace veld {

namespace {

using qtk::dyobj::Dyobj;

template <typename T>
void Read(const Dyobj& root, const char* key, T* field) {
  if (!root.HasMember(key)) return;
  T value{};
  if (root.GetMember(key).Get(value)) *field = value;
}

}  // namespace

bool ModelConfig::parse(const std::string& json) {
  if (json.empty()) return false;
  Dyobj root(new qtk::dyobj::details::DyobjAllocator());
  if (!root.ParseJson(json.c_str()) || root.Kind() != qtk::dyobj::kDyobjObject) return false;
  Read(root, "headingAngle", &headingAngle);
  Read(root, "scale", &scale);
  Read(root, "rank", &rank);
  Read(root, "overlap", &overlap);
  Read(root, "mapOverlap", &mapOverlap);
  return true;
}

}  // namespace veld
