#include "smartmap/smart_posture.h"

#include <string.h>

#include <memory>

#include "smartmap/smart_kinds.h"

namespace smartmap {

namespace {

template <typename T>
vitrel::Value MakeValue(T value, uint32_t kind) {
  vitrel::Value made;
  made.SetBytes(&value, sizeof value, kind);
  return made;
}

}  // namespace

qtk::shared_ptr<vitrel::Variants> BuildPostureContent(uint32_t engineId, const std::string& key, int32_t postureAttr,
                                                      const SmartCoordinates& points, bool flag) {
  std::unique_ptr<vitrel::Variants> list = std::make_unique<vitrel::Variants>();
  list->Add(MakeValue(engineId, kPostureValueUint32));
  vitrel::Value text;
  text.SetBytes(key.data(), static_cast<uint32_t>(key.size()), kPostureValueString);
  list->Add(text);
  list->Add(MakeValue(postureAttr, kPostureValueInt32));
  for (int i = 0; i < 3; ++i) list->Add(MakeValue(0.0, kPostureValueDouble));  // map centre
  for (int i = 0; i < 5; ++i) list->Add(MakeValue(0.0f, kPostureValueFloat));  // projection, zoom levels
  for (int i = 0; i < 4; ++i) list->Add(MakeValue(0.0, kPostureValueDouble));  // movable area
  for (int i = 0; i < 3; ++i) list->Add(MakeValue(0.0f, kPostureValueFloat));  // angles
  const double firstX = points.size() > 0 ? points[0].x : 0.0;
  const double firstY = points.size() > 0 ? points[0].y : 0.0;
  const double secondX = points.size() > 1 ? points[1].x : 0.0;
  const double secondY = points.size() > 1 ? points[1].y : 0.0;
  for (double value : {firstX, firstY, secondX, secondY}) list->Add(MakeValue(value, kPostureValueDouble));
  list->Add(MakeValue(static_cast<uint8_t>(flag ? 1 : 0), kPostureValueBool));
  return vitrel::Variants::MakeShared(list.release());
}

}  // namespace smartmap

namespace veld {

namespace {

template <typename T>
T Read(const vitrel::Variants& content, int index, uint32_t kind) {
  const vitrel::Value* value = content.Get(index);
  T out{};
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
  points.push_back(first);
  points.push_back(second);
  bNeedAnimation = Read<uint8_t>(content, 22, kPostureValueBool) != 0;
}

}  // namespace veld
