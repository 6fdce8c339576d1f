/*
 * Writes a posture content as a flat list of typed values and reads such a list back into a
 * record. The two directions share no layout table: the order of the Add calls in
 * BuildPostureContent and the indexes in fromContent must agree, as must the kind and byte size of
 * each value. The overload for points only fills the overview figures and passes them to the other
 * one. On the reading side, Read checks each value before its bytes are copied.
 */
#include "smartmap/smart_posture.h"

#include <string.h>

#include <memory>

#include "smartmap/smart_kinds.h"

namespace smartmap {

namespace {

// The size comes from T and the kind from the caller, so the two have to be paired as Read expects
// them, for instance uint8_t with kPostureValueBool.
template <typename T>
vitrel::Value MakeValue(T value, uint32_t kind) {
  vitrel::Value made;
  made.SetBytes(&value, sizeof value, kind);
  return made;
}

// Adds one value of `kind` for every element of `values`.
template <typename T, size_t N>
void AddValues(vitrel::Variants& list, const T (&values)[N], uint32_t kind) {
  for (const T& value : values) list.Add(MakeValue(value, kind));
}

}  // namespace

qtk::shared_ptr<vitrel::Variants> BuildPostureContent(uint32_t engineId, const std::string& key, int32_t postureAttr,
                                                      const SmartPostureFigures& figures, bool flag) {
  std::unique_ptr<vitrel::Variants> list = std::make_unique<vitrel::Variants>();
  // Positions in the list: 0 engine id, 1 key, 2 mask, 3-5 map centre, 6-7 projection centre, 8-10
  // zoom levels, 11-14 movable area, 15-17 angles, 18-21 overview area, 22 flag. A value added or
  // moved here shifts the later indexes in fromContent and changes kPostureContentCount.
  list->Add(MakeValue(engineId, kPostureValueUint32));
  vitrel::Value text;
  text.SetBytes(key.data(), static_cast<uint32_t>(key.size()), kPostureValueString);
  list->Add(text);
  list->Add(MakeValue(postureAttr, kPostureValueInt32));
  AddValues(*list, figures.mapCenter, kPostureValueDouble);
  AddValues(*list, figures.projectionCenter, kPostureValueFloat);
  AddValues(*list, figures.zoomLevels, kPostureValueFloat);
  AddValues(*list, figures.movableArea, kPostureValueDouble);
  AddValues(*list, figures.angles, kPostureValueFloat);
  AddValues(*list, figures.overviewArea, kPostureValueDouble);
  list->Add(MakeValue(static_cast<uint8_t>(flag ? 1 : 0), kPostureValueBool));
  return vitrel::Variants::MakeShared(list.release());
}

qtk::shared_ptr<vitrel::Variants> BuildPostureContent(uint32_t engineId, const std::string& key, int32_t postureAttr,
                                                      const SmartCoordinates& points, bool flag) {
  SmartPostureFigures figures;
  for (size_t i = 0; i < 2 && i < points.size(); ++i) {
    // Points (3, 4) and (5, 6) give 3, 4, 5, 6; the first alone gives 3, 4, 0, 0. The z is not
    // sent.
    figures.overviewArea[2 * i] = points[i].x;
    figures.overviewArea[2 * i + 1] = points[i].y;
  }
  return BuildPostureContent(engineId, key, postureAttr, figures, flag);
}

}  // namespace smartmap

namespace veld {

namespace {

template <typename T>
T Read(const vitrel::Variants& content, int index, uint32_t kind) {
  const vitrel::Value* value = content.Get(index);
  T out{};
  // The size must match exactly, so the memcpy below can neither overrun the value nor leave part
  // of `out` unset.
  if (value == nullptr || value->GetKind() != kind || value->GetSize() != sizeof(T) || value->Data() == nullptr) {
    return out;
  }
  memcpy(&out, value->Data(), sizeof(T));
  return out;
}

}  // namespace

void SmartPostureDesc::fromContent(const vitrel::Variants& content) {
  using namespace smartmap;
  if (content.Count() != kPostureContentCount) return;
  engineId = Read<uint32_t>(content, 0, kPostureValueUint32);
  const vitrel::Value* key = content.Get(1);
  sceneKey.clear();
  if (key != nullptr && key->GetKind() == kPostureValueString && key->Data() != nullptr) {
    // The length is taken from the value, so the key needs no terminating zero.
    sceneKey.assign(static_cast<const char*>(key->Data()), key->GetSize());
  }
  nPostureAttr = Read<int32_t>(content, 2, kPostureValueInt32);
  for (int i = 0; i < 3; ++i) mapCenter[i] = Read<double>(content, 3 + i, kPostureValueDouble);
  projectionCenter[0] = Read<float>(content, 6, kPostureValueFloat);
  projectionCenter[1] = Read<float>(content, 7, kPostureValueFloat);
  ZoomLevel = Read<float>(content, 8, kPostureValueFloat);
  MaxMinZoomLevel[0] = Read<float>(content, 9, kPostureValueFloat);
  MaxMinZoomLevel[1] = Read<float>(content, 10, kPostureValueFloat);
  for (int i = 0; i < 4; ++i) movableArea[i] = Read<double>(content, 11 + i, kPostureValueDouble);
  fRollAngle = Read<float>(content, 15, kPostureValueFloat);
  fYawAngle = Read<float>(content, 16, kPostureValueFloat);
  fPitchAngle = Read<float>(content, 17, kPostureValueFloat);
  Point first;
  first.x = Read<double>(content, 18, kPostureValueDouble);
  first.y = Read<double>(content, 19, kPostureValueDouble);
  Point second;
  second.x = Read<double>(content, 20, kPostureValueDouble);
  second.y = Read<double>(content, 21, kPostureValueDouble);
  // Earlier points are kept, so a second call on the same record leaves four. Their z stays 0.
  points.push_back(first);
  points.push_back(second);
  bNeedAnimation = Read<uint8_t>(content, 22, kPostureValueBool) != 0;
}

}  // namespace veld
