#include "scene/animation/json_animation_document.h"

#include <stdlib.h>

#include "qtk/geo_converter.h"

namespace veld {

namespace {

using qtk::dyobj::Dyobj;

constexpr int kWorldLevel = 20;

bool IsNumber(const Dyobj& value) {
  const int32_t kind = value.Kind();
  return kind == qtk::dyobj::kDyobjInt64 || kind == qtk::dyobj::kDyobjUint64 || kind == qtk::dyobj::kDyobjDouble;
}

// A present key of another type reads 0.
double StrictNumber(const Dyobj& value) {
  double out = 0;
  if (IsNumber(value)) value.Get(out);
  return out;
}

// Integers exactly, doubles truncated toward zero; other types 0.
int64_t StrictInt64(const Dyobj& value) {
  int64_t out = 0;
  if (IsNumber(value)) value.Get(out);
  return out;
}

int32_t StrictInt32(const Dyobj& value) { return static_cast<int32_t>(StrictInt64(value)); }

// The decimal number at the start of `piece`, 0 when it starts with none.
float LeadingNumber(const std::string& piece) { return static_cast<float>(strtod(piece.c_str(), nullptr)); }

}  // namespace

bool ReadAnimationSteps(const char* text, size_t length, std::vector<JsonAnimationStep>* steps) {
  std::vector<Dyobj> objects;
  const bool read = ReadAnimationSteps(text, length, steps, &objects, true);
  for (JsonAnimationStep& step : *steps) step.object = nullptr;
  return read;
}

bool ReadAnimationSteps(const char* text, size_t length, std::vector<JsonAnimationStep>* steps,
                        std::vector<Dyobj>* objects, bool withText) {
  steps->clear();
  objects->clear();
  if (text == nullptr || length == 0) return false;
  const std::string copy(text, length);
  Dyobj root(new qtk::dyobj::details::DyobjAllocator());
  if (!root.ParseJson(copy.c_str())) return false;
  const Dyobj list = root.GetMember("animations");
  if (list.Kind() != qtk::dyobj::kDyobjArray || list.Size() == 0) return false;
  const uint32_t count = static_cast<uint32_t>(list.Size());
  steps->reserve(count);
  objects->reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    objects->push_back(list.At(i));
    const Dyobj& element = objects->back();
    JsonAnimationStep step;
    element.GetMember("name").GetString(step.name);
    if (withText && !element.ToJson(step.json, false)) step.json = "{}";
    steps->push_back(std::move(step));
  }
  // The objects stay where they are from here on.
  for (uint32_t i = 0; i < count; ++i) (*steps)[i].object = &(*objects)[i];
  return true;
}

bool ReadMoveTo(const std::string& text, double* x, double* y) {
  std::string compact;
  compact.reserve(text.size());
  for (char c : text) {
    if (c != ' ') compact.push_back(c);
  }
  std::vector<std::string> pieces;
  size_t start = 0;
  while (true) {
    const size_t comma = compact.find(',', start);
    pieces.push_back(compact.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (pieces.size() != 2 && pieces.size() != 3) return false;
  const double lon = LeadingNumber(pieces[0]);
  const double lat = LeadingNumber(pieces[1]);
  double z = 0;
  LonLatToP20(lon, lat, 0, kWorldLevel, *x, *y, z);
  return true;
}

bool ReadPosture(const Dyobj& posture, const MapCurrentPosture& current, MapPostureRecord* out, uint32_t* presentKeys) {
  uint32_t keys = 0;
  if (posture.HasMember("zoomto")) keys |= kPostureKeyZoom;
  if (posture.HasMember("duration")) keys |= kPostureKeyDuration;
  if (posture.HasMember("moveto") && posture.GetMember("moveto").Kind() == qtk::dyobj::kDyobjString) {
    keys |= kPostureKeyMoveTo;
  }
  if (posture.HasMember("heading")) keys |= kPostureKeyHeading;
  if (posture.HasMember("pitch")) keys |= kPostureKeyPitch;
  if (posture.HasMember("delay")) keys |= kPostureKeyDelay;
  if (presentKeys != nullptr) *presentKeys = keys;
  if (keys == 0) return false;

  MapPostureRecord record;
  record.duration = (keys & kPostureKeyDuration) ? StrictNumber(posture.GetMember("duration")) : 0;
  record.delay = (keys & kPostureKeyDelay) ? StrictNumber(posture.GetMember("delay")) : 0;
  record.zoom = (keys & kPostureKeyZoom) ? StrictNumber(posture.GetMember("zoomto")) : current.zoom;
  record.heading = (keys & kPostureKeyHeading) ? StrictNumber(posture.GetMember("heading")) : current.heading;
  record.pitch = (keys & kPostureKeyPitch) ? StrictNumber(posture.GetMember("pitch")) : current.pitch;
  record.centerX = current.centerX;
  record.centerY = current.centerY;
  if (keys & kPostureKeyMoveTo) {
    std::string text;
    posture.GetMember("moveto").GetString(text);
    ReadMoveTo(text, &record.centerX, &record.centerY);
  }
  record.centerZ = 0;
  record.hasPosture = true;
  *out = record;
  return true;
}

bool ReadOverlayEntry(const Dyobj& entry, OverlayOptions* out) {
  const bool any = entry.HasMember("overlayGuid") || entry.HasMember("itemGuid") || entry.HasMember("animationType") ||
                   entry.HasMember("delay") || entry.HasMember("duration");
  if (!any) return false;
  OverlayOptions options;
  options.overlayGuid = StrictInt64(entry.GetMember("overlayGuid"));
  options.itemGuid = static_cast<uint32_t>(StrictInt64(entry.GetMember("itemGuid")));
  options.animationType = StrictInt32(entry.GetMember("animationType"));
  options.delay = static_cast<float>(StrictNumber(entry.GetMember("delay")));
  options.duration = static_cast<float>(StrictNumber(entry.GetMember("duration")));
  if (entry.HasMember("referenceOverlay")) {
    options.referenceOverlayGuid = StrictInt64(entry.GetMember("referenceOverlay"));
    options.referenceItemGuid = static_cast<uint32_t>(StrictInt64(entry.GetMember("referenceItem")));
  }
  if (entry.HasMember("value")) {
    const Dyobj value = entry.GetMember("value");
    options.hasValue = true;
    options.from = static_cast<float>(StrictNumber(value.GetMember("from")));
    options.to = static_cast<float>(StrictNumber(value.GetMember("to")));
  }
  if (entry.HasMember("afterend")) {
    options.hasAfterEnd = true;
    options.afterEnd = StrictInt32(entry.GetMember("afterend"));
  }
  options.animationStyle = StrictInt32(entry.GetMember("animationstyle"));
  if (entry.HasMember("advisefps")) {
    options.hasFps = true;
    options.advisedFps = StrictInt32(entry.GetMember("advisefps"));
  }
  *out = std::move(options);
  return true;
}

}  // namespace veld
