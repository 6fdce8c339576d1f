/*
 * Forwards each call of a light handle to its one engine light, converting units where the two
 * differ. Create is the way to a light that takes part in a light list: it builds the handle,
 * gives the light an id and adds it. The setters then act directly on that light.
 */
#include "map_base/pick/model_lights.h"

#include <math.h>

#include "qtk/geo_converter.h"

namespace maco {

namespace {

template <class Handle>
std::unique_ptr<Handle> AddHandle(vitrel::LightList* lights) {
  if (lights == nullptr) return nullptr;
  auto handle = std::make_unique<Handle>();
  // The id is set before the light is handed to the list. If Add refuses, returning null destroys
  // the handle and its reference to the light.
  handle->GetLight()->SetId(vitrel::NextLightId());
  if (!lights->Add(handle->GetLight())) return nullptr;
  return handle;
}

}  // namespace

LightHandleImp::LightHandleImp(int32_t kind) : light_(vitrel::MakeSmart<vitrel::LightObj>(kind)) {}

LightHandleImp::~LightHandleImp() = default;

void LightHandleImp::Hide() { light_->SetVisible(0); }

void LightHandleImp::Show() { light_->SetVisible(1); }

void LightHandleImp::SetPosition(const GeoPoint3& point) {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  veld::LonLatToP20(point.longitude, point.latitude, point.height, kLightPositionLevel, x, y, z);
  light_->SetWorldPosition(x, y, z);
}

void LightHandleImp::SetHeight(double metres) {
  const double* position = light_->GetWorldPosition();
  // The cast drops the fraction toward zero: 10 metres is 66.98324 units and becomes 66, and -10
  // metres becomes -66.
  const double height = static_cast<double>(static_cast<int64_t>(metres * kLightWorldUnitsPerMetre));
  light_->SetWorldPosition(position[0], position[1], height);
}

// For example, 100 metres is passed on as about 669.83 world units.
void LightHandleImp::SetRange(float metres) { light_->SetRange(static_cast<float>(metres * kLightWorldUnitsPerMetre)); }

void LightHandleImp::SetColorBytes(uint8_t red, uint8_t green, uint8_t blue) {
  // Byte 128 becomes 0.50176; 0 stays 0.
  light_->SetColor(red * kLightColorByteScale, green * kLightColorByteScale, blue * kLightColorByteScale);
}

void LightHandleImp::SetColor(float red, float green, float blue) { light_->SetColor(red, green, blue); }

void LightHandleImp::SetColorPoint(const vitrel::Vector3f& color) { light_->SetColor(color.x, color.y, color.z); }

void LightHandleImp::SetIntensity(float value) { light_->SetIntensity(value); }

void LightHandleImp::SetParameterA(float value) { light_->SetAttenuation(value); }

void LightHandleImp::SetParameterB(float value) { light_->SetSpecular(value); }

bool LightHandleImp::IsVisible() const { return light_->IsVisible() != 0; }

std::unique_ptr<PointLightImp> PointLightImp::Create(vitrel::LightList* lights) {
  return AddHandle<PointLightImp>(lights);
}

std::unique_ptr<SpotLightImp> SpotLightImp::Create(vitrel::LightList* lights) {
  return AddHandle<SpotLightImp>(lights);
}

void SpotLightImp::SetDirection(float x, float y, float z) { light_->SetDirection(x, y, z); }

void SpotLightImp::SetConeAngle(float degrees) { light_->SetConeAngle(degrees); }

void SpotLightImp::SetParameterC(float value) { light_->SetAngleAttenuation(value); }

}  // namespace maco
