#include "scene/weather/weather_config.h"

#include "qtk/dyobj.h"

namespace veld {

namespace {

using qtk::dyobj::Dyobj;

bool ParseObject(const std::string& json, Dyobj* root) {
  return !json.empty() && root->ParseJson(json.c_str()) && root->Kind() == qtk::dyobj::kDyobjObject;
}

template <typename T>
void Read(const Dyobj& root, const char* key, T* field) {
  if (!root.HasMember(key)) return;
  T value{};
  if (root.GetMember(key).Get(value)) *field = value;
}

}  // namespace

bool RipplesConfig::parse(const std::string& json) {
  Dyobj root(new qtk::dyobj::details::DyobjAllocator());
  if (!ParseObject(json, &root)) return false;
  Read(root, "intensity", &intensity);
  Read(root, "ratio", &ratio);
  Read(root, "uvRatio", &uvRatio);
  Read(root, "normalStrength", &normalStrength);
  Read(root, "frameRate", &frameRate);
  Read(root, "minPitchAngle", &minPitchAngle);
  Read(root, "maxPitchAngle", &maxPitchAngle);
  return true;
}

bool RaindropConfig::parse(const std::string& json) {
  Dyobj root(new qtk::dyobj::details::DyobjAllocator());
  if (!ParseObject(json, &root)) return false;
  Read(root, "dropAmount", &dropAmount);
  Read(root, "dropSize", &dropSize);
  Read(root, "foggy", &foggy);
  Read(root, "offset", &offset);
  Read(root, "gray", &gray);
  Read(root, "speed", &speed);
  Read(root, "frameRate", &frameRate);
  Read(root, "minPitchAngle", &minPitchAngle);
  Read(root, "maxPitchAngle", &maxPitchAngle);
  return true;
}

}  // namespace veld
