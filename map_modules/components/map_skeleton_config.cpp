/*
 * Turns a JSON text into skeleton settings and answers the model scale for a fractional zoom.
 * parseJson hands a parsed tree to readDocument, which writes each key that is present over the
 * current value, so successive texts layer on one another until reset. The scale text goes through
 * parseScaleDesc into a table by whole zoom level, which scaleAtZoom later interpolates.
 */
#include "map_modules/components/map_skeleton_config.h"

#include <stdlib.h>

#include <algorithm>
#include <cmath>

#include "qtk/dyobj.h"

namespace veld {

namespace {

using qtk::dyobj::Dyobj;

// Whether `object` has the member `name` with a value that is not null.
// (Handles are never assigned here: assigning to a handle bound to a
// member would rebind that member in the tree.)
bool Present(const Dyobj& object, const char* name) {
  // The kind is tested first, so a value that is not an object counts as having no members. The
  // read helpers below rely on this to leave their output untouched for a missing or null key.
  return object.Kind() == qtk::dyobj::kDyobjObject && object.HasMember(name) &&
         object.GetMember(name).Kind() != qtk::dyobj::kDyobjNull;
}

void ReadInt(const Dyobj& object, const char* name, int32_t* out) {
  if (Present(object, name)) *out = object.GetMember(name).getInt();
}

void ReadFloat(const Dyobj& object, const char* name, float* out) {
  if (Present(object, name)) *out = object.GetMember(name).getFloat();
}

void ReadBool(const Dyobj& object, const char* name, bool* out) {
  if (Present(object, name)) *out = object.GetMember(name).IsTrue();
}

// The string of a string value; anything else reads as empty.
std::string StringOf(const Dyobj& value) {
  std::string text;
  if (!value.GetString(text)) text.clear();
  return text;
}

// The text form of a scalar; objects and arrays read as empty.
std::string TextOf(const Dyobj& value) {
  std::string text;
  if (!value.ToText(text)) text.clear();
  return text;
}

// Yields one part more than there are separators, empty parts included: "a,,b" gives three parts,
// and an empty text gives one empty part.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return parts;
}

}  // namespace

// Copies field by field, and reset goes through it too. A new field has to be added here, or
// assignment and reset would both leave its old value in place while the defaulted copy
// constructor copied it.
CMapSkeletonConfig& CMapSkeletonConfig::operator=(const CMapSkeletonConfig& other) {
  if (this == &other) return *this;
  m_actionNames = other.m_actionNames;
  m_repeatTimes = other.m_repeatTimes;
  m_hasActions = other.m_hasActions;
  m_frameRate = other.m_frameRate;
  m_alpha = other.m_alpha;
  m_scale = other.m_scale;
  m_zoomScale = other.m_zoomScale;
  m_rotate = other.m_rotate;
  std::copy(other.m_borderColor, other.m_borderColor + 4, m_borderColor);
  m_borderWidth = other.m_borderWidth;
  m_pauseStateBegin = other.m_pauseStateBegin;
  m_pauseStateStop = other.m_pauseStateStop;
  m_iblUri = other.m_iblUri;
  m_dataType = other.m_dataType;
  m_posture = other.m_posture;
  m_scaleWithMap = other.m_scaleWithMap;
  m_rotateWithMap = other.m_rotateWithMap;
  m_pitchWithMap = other.m_pitchWithMap;
  m_endFrame = other.m_endFrame;
  m_overlap = other.m_overlap;
  m_mapOverlap = other.m_mapOverlap;
  return *this;
}

void CMapSkeletonConfig::reset() { *this = CMapSkeletonConfig(); }

void CMapSkeletonConfig::parseJson(const std::string& json) {
  Dyobj root(new qtk::dyobj::details::DyobjAllocator());
  // Returning before readDocument matters, since that method clears m_hasActions even for a tree
  // without known keys.
  if (!root.ParseJson(json.c_str()) || root.Kind() == qtk::dyobj::kDyobjNull) return;
  readDocument(root);
}

void CMapSkeletonConfig::readDocument(const Dyobj& root) {
  // The flag describes the document being read, not the stored lists: it turns true only when this
  // document names an action.
  m_hasActions = false;
  if (Present(root, "actions")) {
    const Dyobj value = root.GetMember("actions");
    // A new "actions" value replaces the lists instead of adding to them; one that is not an array
    // leaves them empty.
    m_actionNames.clear();
    m_repeatTimes.clear();
    const int32_t count = value.Kind() == qtk::dyobj::kDyobjArray ? value.Size() : 0;
    for (int32_t i = 0; i < count; ++i) {
      const Dyobj element = value.At(static_cast<uint32_t>(i));
      // An element without a name is left out of both lists, so that a name and its repeat count
      // keep the same index.
      if (!Present(element, "actionName")) continue;
      m_actionNames.push_back(StringOf(element.GetMember("actionName")));
      m_hasActions = true;
      // Starts at 0 for each element, so a missing "repeatTimes" is stored as 0 and does not take
      // over the previous element's count.
      int32_t repeat = 0;
      ReadInt(element, "repeatTimes", &repeat);
      m_repeatTimes.push_back(repeat);
    }
  }
  ReadInt(root, "frameRate", &m_frameRate);
  ReadFloat(root, "alpha", &m_alpha);
  if (Present(root, "scaleDesc")) {
    const std::string text = TextOf(root.GetMember("scaleDesc"));
    if (!text.empty()) parseScaleDesc(text);
  }
  ReadFloat(root, "rotate", &m_rotate);
  if (Present(root, "borderColor")) {
    const std::string text = StringOf(root.GetMember("borderColor"));
    // Hexadecimal digits with the first channel in the highest byte: "FF8000FF" gives 1.0, about
    // 0.502, 0.0 and 1.0. A text that does not start with a hexadecimal number reads as 0 in all
    // four channels.
    const unsigned long v = strtoul(text.c_str(), nullptr, 16);
    const uint32_t bits = static_cast<uint32_t>(v);
    m_borderColor[0] = static_cast<float>((bits >> 24) & 0xFF) / 255.0f;
    m_borderColor[1] = static_cast<float>((bits >> 16) & 0xFF) / 255.0f;
    m_borderColor[2] = static_cast<float>((bits >> 8) & 0xFF) / 255.0f;
    m_borderColor[3] = static_cast<float>(bits & 0xFF) / 255.0f;
  }
  ReadFloat(root, "borderWidth", &m_borderWidth);
  ReadInt(root, "pauseStateBegin", &m_pauseStateBegin);
  ReadInt(root, "pauseStateStop", &m_pauseStateStop);
  if (Present(root, "iblUri")) m_iblUri = TextOf(root.GetMember("iblUri"));
  ReadInt(root, "dataType", &m_dataType);
  if (Present(root, "posture")) {
    const Dyobj value = root.GetMember("posture");
    // If "posture" is not an object, these reads find no members and the posture keeps its values.
    ReadFloat(value, "pitch", &m_posture.pitch);
    ReadFloat(value, "roll", &m_posture.roll);
    ReadFloat(value, "yaw", &m_posture.yaw);
    if (Present(value, "Interpolation")) {
      const Dyobj interpolation = value.GetMember("Interpolation");
      ReadFloat(interpolation, "startPitch", &m_posture.startPitch);
      ReadFloat(interpolation, "startValue", &m_posture.startValue);
      ReadFloat(interpolation, "endPitch", &m_posture.endPitch);
      ReadFloat(interpolation, "endValue", &m_posture.endValue);
    }
  }
  if (Present(root, "needResolveConflict")) {
    // The value is read as an integer and counts as true only above zero.
    m_posture.needResolveConflict = root.GetMember("needResolveConflict").getInt() > 0;
  }
  ReadInt(root, "renderMode", &m_posture.renderMode);
  if (Present(root, "needReplayAnimation")) {
    m_posture.needReplayAnimation = root.GetMember("needReplayAnimation").getInt() > 0;
  }
  ReadBool(root, "scaleWithMap", &m_scaleWithMap);
  ReadBool(root, "rotateWithMap", &m_rotateWithMap);
  ReadBool(root, "pitchWithMap", &m_pitchWithMap);
  ReadInt(root, "endFrame", &m_endFrame);
  ReadBool(root, "overlap", &m_overlap);
  ReadBool(root, "mapOverlap", &m_mapOverlap);
}

// Adds to the table without clearing it, and later ranges overwrite earlier ones: "3,5,0.5;5,6,2"
// gives 0.5 at levels 3 and 4, and 2 at levels 5 and 6.
void CMapSkeletonConfig::parseScaleDesc(const std::string& text) {
  for (const std::string& range : Split(text, ';')) {
    const std::vector<std::string> parts = Split(range, ',');
    // Also skips the single empty part that a trailing ";" leaves behind.
    if (parts.size() != 3) continue;
    const int32_t from = atoi(parts[0].c_str());
    const int32_t to = atoi(parts[1].c_str());
    const float scale = static_cast<float>(atof(parts[2].c_str()));
    if (to < from) continue;
    // Levels outside the map's range would only grow the table (a range of
    // two billion levels took minutes).
    const int32_t first = std::max(from, kSkeletonScaleMinLevel);
    const int32_t last = std::min(to, kSkeletonScaleMaxLevel);
    // A range wholly outside the limits writes nothing: "31,40,2" gives first 31 and last 30. A
    // range from -5 to 2 fills levels 0 to 2.
    for (int32_t z = first; z <= last; ++z) m_zoomScale[z] = scale;
  }
}

float CMapSkeletonConfig::scaleAtZoom(double zoom) const {
  // A zoom that is infinite or not a number has no floor level to look up, so it gets the neutral
  // scale.
  if (m_zoomScale.empty() || !std::isfinite(zoom)) return 1.0f;
  const double a = std::floor(zoom);
  const double b = std::ceil(zoom);
  const auto at = [this](double level) {
    // Compared as a double before the cast, because converting a value too large for int32_t is
    // undefined.
    if (level < kSkeletonScaleMinLevel || level > kSkeletonScaleMaxLevel) return 1.0f;
    auto it = m_zoomScale.find(static_cast<int32_t>(level));
    return it == m_zoomScale.end() ? 1.0f : it->second;
  };
  const float sa = at(a);
  const float sb = at(b);
  // With 1.0 at level 14 and 2.0 at level 15, zoom 14.25 gives 1.0 + 1.0 * 0.25 = 1.25. At a whole
  // zoom both levels are the same and the second term is zero.
  return sa + (sb - sa) * static_cast<float>(zoom - a);
}

}  // namespace veld
