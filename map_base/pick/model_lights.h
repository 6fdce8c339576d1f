// Light handles of the custom-model interface: a point light and a spot
// light that a caller places beside its models. Each handle owns one light
// of the render engine and converts the caller's units into the light's:
// geographic positions into world coordinates, heights and ranges in metres
// into world units, colour bytes into fractions, the cone angle into its
// cosine. Handles are used on the logic thread.
#pragma once

#include <stdint.h>

#include <memory>

#include "render/base/ref_counted.h"
#include "render/math/math.h"
#include "render/pipeline/lighting/light.h"

namespace maco {

// World units per metre (2^28 / the equator in metres).
inline constexpr double kLightWorldUnitsPerMetre = 6.698324;
// A colour byte times this is its fraction (255 gives 0.9996).
inline constexpr float kLightColorByteScale = 0.00392f;
// Positions are converted at this level.
inline constexpr int32_t kLightPositionLevel = 20;

struct GeoPoint3 {
  double longitude = 0.0;
  double latitude = 0.0;
  double height = 0.0;
};

// What both handles do to their light.
class LightHandleImp {
 public:
  virtual ~LightHandleImp();
  LightHandleImp(const LightHandleImp&) = delete;
  LightHandleImp& operator=(const LightHandleImp&) = delete;

  void Hide();
  void Show();
  // Degrees and metres; the light's world position at level 20.
  void SetPosition(const GeoPoint3& point);
  // Keeps x and y; the height becomes whole world units.
  void SetHeight(double metres);
  // Metres; the light keeps the inverse of the range in world units (0
  // gives an infinite inverse).
  void SetRange(float metres);
  void SetColorBytes(uint8_t red, uint8_t green, uint8_t blue);
  void SetColor(float red, float green, float blue);
  // The colour as a three-float point, unchanged.
  void SetColorPoint(const vitrel::Vector3f& color);
  void SetIntensity(float value);
  // The light's further parameters (attenuation, specular share and angle
  // attenuation), stored unchanged.
  void SetParameterA(float value);
  void SetParameterB(float value);
  bool IsVisible() const;

  vitrel::LightObj* GetLight() const { return light_.Get(); }

 protected:
  explicit LightHandleImp(int32_t kind);
  vitrel::SmartPtr<vitrel::LightObj> light_;
};

class PointLightImp : public LightHandleImp {
 public:
  PointLightImp() : LightHandleImp(vitrel::kLightPoint) {}
  // A handle whose light has a fresh id and was added to `lights`; null
  // when the list refuses it.
  static std::unique_ptr<PointLightImp> Create(vitrel::LightList* lights);
};

class SpotLightImp : public LightHandleImp {
 public:
  SpotLightImp() : LightHandleImp(vitrel::kLightSpot) {}
  static std::unique_ptr<SpotLightImp> Create(vitrel::LightList* lights);

  // Normalised.
  void SetDirection(float x, float y, float z);
  // Degrees; the light keeps the cosine.
  void SetConeAngle(float degrees);
  void SetParameterC(float value);
};

}  // namespace maco
