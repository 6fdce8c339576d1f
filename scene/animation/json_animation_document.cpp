/*
 * Turns the JSON text of an animation document into plain records in two stages.
 * ReadAnimationSteps parses the whole text and hands out one step per element of "animations";
 * ReadPosture and ReadOverlayEntry then read objects from inside a step. Both find their keys in
 * one pass with FindMembers and take numbers through the strict helpers, so a missing key keeps a
 * default while a number key of the wrong type gives 0. They fill a local record and copy it out
 * at the end, so a false return leaves the caller's record as it was.
 */
#include "scene/animation/json_animation_document.h"

#include <stdlib.h>
#include <string.h>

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

// The members named in `names` (at most 16), found in one pass over the
// object's members: found[i] is the first member called names[i], or the
// end. A member's name is compared only with the names of its first letter.
template <size_t N>
void FindMembers(const Dyobj& object, const char* const (&names)[N], Dyobj::MemberIterator (&found)[N]) {
  static_assert(N <= 16, "one bit a name");
  for (Dyobj::MemberIterator& f : found) f = object.MemberEnd();
  // One bit for each name still to find: six names start as 0x3F, eleven as 0x7FF. The bit is
  // cleared on a match, so a repeated key is not matched again and the first one wins, and the
  // walk stops early once the word is 0.
  uint32_t missing = (1u << N) - 1u;
  for (Dyobj::MemberIterator it = object.MemberBegin(); it != object.MemberEnd() && missing != 0; ++it) {
    const char* key = it.Name();
    for (size_t i = 0; i < N; ++i) {
      if ((missing & (1u << i)) != 0 && key[0] == names[i][0] && strcmp(key, names[i]) == 0) {
        found[i] = it;
        missing &= ~(1u << i);
        break;
      }
    }
  }
}

// The decimal number at the start of `piece`, 0 when it starts with none.
float LeadingNumber(const char* piece) { return static_cast<float>(strtod(piece, nullptr)); }

}  // namespace

// Uses the reader below with a list of objects of its own. That list dies on return, so the
// pointers into it are cleared first; the steps keep their JSON text, which is why the text is
// asked for here.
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
    // A step that cannot be written back becomes an empty object, so its text still parses and
    // just has no posture or overlays. Without `withText` the text stays empty and the step is
    // reached through `object`.
    if (withText && !element.ToJson(step.json, false)) step.json = "{}";
    steps->push_back(std::move(step));
  }
  // The objects stay where they are from here on.
  for (uint32_t i = 0; i < count; ++i) (*steps)[i].object = &(*objects)[i];
  return true;
}

bool ReadMoveTo(const std::string& text, double* x, double* y) {
  // The text without its spaces, cut at each comma into pieces ended by a
  // NUL: two or three pieces, each read from its leading number. Short texts
  // are cut on the stack.
  char local[128];
  std::string heap;
  char* compact = local;
  // A text of up to 127 characters fits in `local` with its NUL, as dropping spaces and turning
  // commas into NULs never makes it longer; from 128 on the heap string is used.
  if (text.size() >= sizeof local) {
    heap.resize(text.size() + 1);
    compact = &heap[0];
  }
  const char* pieces[2] = {compact, nullptr};
  size_t count = 1;
  size_t n = 0;
  for (char c : text) {
    if (c == ' ') continue;
    if (c == ',') {
      c = '\0';
      // The piece after this comma starts one past the NUL about to be stored at n. Only the
      // second piece needs its start kept; a third is counted but not read. For "10.5, 20,3" the
      // buffer holds 10.5, 20 and 3, each ended by a NUL, with count 3 and pieces[1] at offset 5.
      if (count < 2) pieces[count] = compact + n + 1;
      ++count;
    }
    compact[n++] = c;
  }
  compact[n] = '\0';
  // Empty text has one piece and fails, and so does a text with three or more commas. A lone ","
  // has two empty pieces and gives 0 for both numbers.
  if (count != 2 && count != 3) return false;
  const double lon = LeadingNumber(pieces[0]);
  const double lat = LeadingNumber(pieces[1]);
  double z = 0;
  LonLatToP20(lon, lat, 0, kWorldLevel, *x, *y, z);
  return true;
}

bool ReadPosture(const Dyobj& posture, const MapCurrentPosture& current, MapPostureRecord* out, uint32_t* presentKeys) {
  const Dyobj::MemberIterator end = posture.MemberEnd();
  static constexpr const char* kNames[] = {"zoomto", "duration", "moveto", "heading", "pitch", "delay"};
  Dyobj::MemberIterator found[6];
  FindMembers(posture, kNames, found);
  const Dyobj::MemberIterator& zoom = found[0];
  const Dyobj::MemberIterator& duration = found[1];
  const Dyobj::MemberIterator& moveTo = found[2];
  const Dyobj::MemberIterator& heading = found[3];
  const Dyobj::MemberIterator& pitch = found[4];
  const Dyobj::MemberIterator& delay = found[5];
  uint32_t keys = 0;
  if (zoom != end) keys |= kPostureKeyZoom;
  if (duration != end) keys |= kPostureKeyDuration;
  // Unlike the other keys, "moveto" counts only as a string. A posture of just {"moveto": 5}
  // therefore has no keys and is refused, while {"zoomto": "5"} has its bit set and reads zoom 0.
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
    // The result can be ignored: a text that does not split into two or three pieces leaves the
    // current centre set above.
    ReadMoveTo(text, &record.centerX, &record.centerY);
  }
  record.centerZ = 0;
  record.hasPosture = true;
  *out = record;
  return true;
}

bool ReadOverlayEntry(const Dyobj& entry, OverlayOptions* out) {
  const Dyobj::MemberIterator end = entry.MemberEnd();
  static constexpr const char* kNames[] = {"overlayGuid", "itemGuid",         "animationType", "delay",
                                           "duration",    "referenceOverlay", "referenceItem", "value",
                                           "afterend",    "animationstyle",   "advisefps"};
  Dyobj::MemberIterator found[11];
  FindMembers(entry, kNames, found);
  const Dyobj::MemberIterator& overlayGuid = found[0];
  const Dyobj::MemberIterator& itemGuid = found[1];
  const Dyobj::MemberIterator& animationType = found[2];
  const Dyobj::MemberIterator& delay = found[3];
  const Dyobj::MemberIterator& duration = found[4];
  // One of these five keys makes an entry. An object with only "value" or "afterend" is skipped
  // and `out` is not touched.
  if (overlayGuid == end && itemGuid == end && animationType == end && delay == end && duration == end) return false;
  OverlayOptions options;
  if (overlayGuid != end) options.overlayGuid = StrictInt64(overlayGuid.Value());
  if (itemGuid != end) options.itemGuid = static_cast<uint32_t>(StrictInt64(itemGuid.Value()));
  if (animationType != end) options.animationType = StrictInt32(animationType.Value());
  if (delay != end) options.delay = static_cast<float>(StrictNumber(delay.Value()));
  if (duration != end) options.duration = static_cast<float>(StrictNumber(duration.Value()));
  const Dyobj::MemberIterator& reference = found[5];
  if (reference != end) {
    options.referenceOverlayGuid = StrictInt64(reference.Value());
    // Read only beside "referenceOverlay"; a "referenceItem" on its own is ignored and its guid
    // stays 0.
    if (found[6] != end) options.referenceItemGuid = static_cast<uint32_t>(StrictInt64(found[6].Value()));
  }
  const Dyobj::MemberIterator& value = found[7];
  if (value != end) {
    const Dyobj range = value.Value();
    options.hasValue = true;
    // Narrowed to float before being stored as double, so 0.1 is kept as about 0.1000000015. A
    // missing end reads 0.
    options.from = static_cast<float>(StrictNumberOf(range, "from"));
    options.to = static_cast<float>(StrictNumberOf(range, "to"));
  }
  const Dyobj::MemberIterator& afterEnd = found[8];
  if (afterEnd != end) {
    options.hasAfterEnd = true;
    options.afterEnd = StrictInt32(afterEnd.Value());
  }
  if (found[9] != end) options.animationStyle = static_cast<int32_t>(StrictInt64(found[9].Value()));
  const Dyobj::MemberIterator& fps = found[10];
  if (fps != end) {
    options.hasFps = true;
    options.advisedFps = StrictInt32(fps.Value());
  }
  *out = std::move(options);
  return true;
}

}  // namespace veld
