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

// The strict number of member `name`, 0 when it is missing (each key is
// looked up once; a missing one allocates nothing).
double StrictNumberOf(const Dyobj& object, const char* name) {
  const Dyobj::MemberIterator it = object.FindMember(name);
  return it == object.MemberEnd() ? 0 : StrictNumber(it.Value());
}

int64_t StrictInt64Of(const Dyobj& object, const char* name) {
  const Dyobj::MemberIterator it = object.FindMember(name);
  return it == object.MemberEnd() ? 0 : StrictInt64(it.Value());
}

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
  const Dyobj::MemberIterator animations = root.FindMember("animations");
  if (animations == root.MemberEnd()) return false;
  const Dyobj list = animations.Value();
  if (list.Kind() != qtk::dyobj::kDyobjArray || list.Size() == 0) return false;
  const uint32_t count = static_cast<uint32_t>(list.Size());
  steps->reserve(count);
  objects->reserve(count);
  for (Dyobj::ElementIterator it = list.ElementBegin(); it != list.ElementEnd(); ++it) {
    objects->push_back(it.Value());
    const Dyobj& element = objects->back();
    JsonAnimationStep step;
    const Dyobj::MemberIterator name = element.FindMember("name");
    if (name != element.MemberEnd()) name.Value().GetString(step.name);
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
  const Dyobj::MemberIterator end = posture.MemberEnd();
  const Dyobj::MemberIterator zoom = posture.FindMember("zoomto");
  const Dyobj::MemberIterator duration = posture.FindMember("duration");
  const Dyobj::MemberIterator moveTo = posture.FindMember("moveto");
  const Dyobj::MemberIterator heading = posture.FindMember("heading");
  const Dyobj::MemberIterator pitch = posture.FindMember("pitch");
  const Dyobj::MemberIterator delay = posture.FindMember("delay");
  uint32_t keys = 0;
  if (zoom != end) keys |= kPostureKeyZoom;
  if (duration != end) keys |= kPostureKeyDuration;
  if (moveTo != end && moveTo.Value().Kind() == qtk::dyobj::kDyobjString) keys |= kPostureKeyMoveTo;
  if (heading != end) keys |= kPostureKeyHeading;
  if (pitch != end) keys |= kPostureKeyPitch;
  if (delay != end) keys |= kPostureKeyDelay;
  if (presentKeys != nullptr) *presentKeys = keys;
  if (keys == 0) return false;

  MapPostureRecord record;
  record.duration = duration != end ? StrictNumber(duration.Value()) : 0;
  record.delay = delay != end ? StrictNumber(delay.Value()) : 0;
  record.zoom = zoom != end ? StrictNumber(zoom.Value()) : current.zoom;
  record.heading = heading != end ? StrictNumber(heading.Value()) : current.heading;
  record.pitch = pitch != end ? StrictNumber(pitch.Value()) : current.pitch;
  record.centerX = current.centerX;
  record.centerY = current.centerY;
  if (keys & kPostureKeyMoveTo) {
    std::string text;
    moveTo.Value().GetString(text);
    ReadMoveTo(text, &record.centerX, &record.centerY);
  }
  record.centerZ = 0;
  record.hasPosture = true;
  *out = record;
  return true;
}

bool ReadOverlayEntry(const Dyobj& entry, OverlayOptions* out) {
  const Dyobj::MemberIterator end = entry.MemberEnd();
  const Dyobj::MemberIterator overlayGuid = entry.FindMember("overlayGuid");
  const Dyobj::MemberIterator itemGuid = entry.FindMember("itemGuid");
  const Dyobj::MemberIterator animationType = entry.FindMember("animationType");
  const Dyobj::MemberIterator delay = entry.FindMember("delay");
  const Dyobj::MemberIterator duration = entry.FindMember("duration");
  if (overlayGuid == end && itemGuid == end && animationType == end && delay == end && duration == end) return false;
  OverlayOptions options;
  if (overlayGuid != end) options.overlayGuid = StrictInt64(overlayGuid.Value());
  if (itemGuid != end) options.itemGuid = static_cast<uint32_t>(StrictInt64(itemGuid.Value()));
  if (animationType != end) options.animationType = StrictInt32(animationType.Value());
  if (delay != end) options.delay = static_cast<float>(StrictNumber(delay.Value()));
  if (duration != end) options.duration = static_cast<float>(StrictNumber(duration.Value()));
  const Dyobj::MemberIterator reference = entry.FindMember("referenceOverlay");
  if (reference != end) {
    options.referenceOverlayGuid = StrictInt64(reference.Value());
    options.referenceItemGuid = static_cast<uint32_t>(StrictInt64Of(entry, "referenceItem"));
  }
  const Dyobj::MemberIterator value = entry.FindMember("value");
  if (value != end) {
    const Dyobj range = value.Value();
    options.hasValue = true;
    options.from = static_cast<float>(StrictNumberOf(range, "from"));
    options.to = static_cast<float>(StrictNumberOf(range, "to"));
  }
  const Dyobj::MemberIterator afterEnd = entry.FindMember("afterend");
  if (afterEnd != end) {
    options.hasAfterEnd = true;
    options.afterEnd = StrictInt32(afterEnd.Value());
  }
  options.animationStyle = static_cast<int32_t>(StrictInt64Of(entry, "animationstyle"));
  const Dyobj::MemberIterator fps = entry.FindMember("advisefps");
  if (fps != end) {
    options.hasFps = true;
    options.advisedFps = StrictInt32(fps.Value());
  }
  *out = std::move(options);
  return true;
}

}  // namespace veld
