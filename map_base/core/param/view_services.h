// What the core user parameters reach of their view beyond the state
// machine: the render-request component, the main map's frame-buffer
// control, the texture manager component, the light factory of the view's
// component table and the light style controller (a class of the style
// library). The map view's framework implements them; the core user
// parameters do nothing where one is absent.
#pragma once

#include <stdint.h>

#include <string>

#include "map_base/core/style/light_style_controler.h"
#include "map_base/core/util/framework_component_ids.h"
#include "render/base/ref_counted.h"
#include "render/framework/framework.h"
#include "render/framework/scenes/component_table.h"

namespace maco {

// The view's render requests and its three queries. Implemented by the
// view's render-request component in the framework's object registry.
class RenderRequestComponent {
 public:
  // Query 1: the view's map time is 1.
  static constexpr int32_t kQueryNightTime = 1;
  // Query 2: the view's map state is a navigation state.
  static constexpr int32_t kQueryNavigation = 2;
  // Query 3: the map mode and map state allow the gated values.
  static constexpr int32_t kQueryGate = 3;

  virtual ~RenderRequestComponent() = default;
  // A frame at the maximum rate at the next rate update, `reason` kept for
  // the log.
  virtual void RequireRender(int32_t reason) = 0;
  // For the next rate update only: at least `rate` frames per second (the
  // maximum rate below 1), under `key`.
  virtual void RequireFrameRate(int32_t key, int32_t rate) = 0;
  virtual bool Query(int32_t which) = 0;
};

// The component's key in the service table (a framework component).
inline constexpr vitrel::ServiceKey<vitrel::RegistryObject> kRenderRequestComponentKey =
    FrameworkComponentKey(FrameworkComponent::kRenderRequest);

// The framework's render-request component (an object of its object
// registry that implements the interface), or null. No reference is kept:
// callers use the pointer at once.
RenderRequestComponent* GetRenderRequestComponent(vitrel::Framework* framework);

// The main map's frame-buffer control: a count of unchanged frames and the
// threshold at which the map is drawn from its frame buffer.
class MainMapFrameControl {
 public:
  virtual ~MainMapFrameControl() = default;
  // count := min(count, value).
  virtual void LowerFrameCount(int32_t value) = 0;
  // threshold := value.
  virtual void SetFrameThreshold(int32_t value) = 0;
};

// A texture asked for by kind and variant.
struct TextureRequest {
  std::string name;
  int32_t variant = 0;
  int32_t flag = 0;
};

// The view's texture manager component.
class TextureManagerComponent : public vitrel::RegistryObject {
 public:
  ~TextureManagerComponent() override {}
  // A texture of the kind and variant (null when there is none).
  virtual vitrel::SmartPtr<vitrel::RefCounted> RequestTexture(int32_t kind, const TextureRequest& request) = 0;
  // Whether the texture still holds the data it was built from.
  virtual bool HasSourceData(const vitrel::RefCounted* texture) = 0;
  // A one-pixel texture of the colour `abgr` (bytes alpha, blue, green, red
  // from high to low). Base: none.
  virtual vitrel::SmartPtr<vitrel::RefCounted> MakeColorTexture(uint32_t abgr) {
    (void)abgr;
    return vitrel::SmartPtr<vitrel::RefCounted>();
  }
  // Whether the texture's GPU resource is loaded. Base: every texture is.
  virtual bool IsTextureLoaded(const vitrel::RefCounted* texture) { return texture != nullptr; }
  // Placeholder texture `n` (0 and 2 are used), bound where an effect's
  // technique samples a texture the style does not have. Base: none.
  virtual vitrel::SmartPtr<vitrel::RefCounted> GetPlaceholderTexture(int32_t n) {
    (void)n;
    return vitrel::SmartPtr<vitrel::RefCounted>();
  }
  // The flag byte of the view's texture object, which the quantised model
  // layouts pass to their techniques as 0.0 or 1.0. Base: clear.
  virtual bool GetTextureObjectFlag() const { return false; }
};

// The texture-object flag of `framework`'s texture manager component as the
// float the model layouts bind (0.0 without a component).
float TextureObjectFlagOf(vitrel::Framework* framework);

// The component's key in the service table (a framework component).
inline constexpr vitrel::ServiceKey<vitrel::RegistryObject> kTextureManagerComponentKey =
    FrameworkComponentKey(FrameworkComponent::kTextureManager);

// The framework's texture manager component, or null. No reference is kept.
TextureManagerComponent* GetTextureManagerComponent(vitrel::Framework* framework);

// What a point or spot light shows: its position (longitude and latitude
// in degrees), height, colour (0..1) and its three light parameters.
struct PointLightSettings {
  double x = 0.0;
  double y = 0.0;
  float height = 0.0f;
  float red = 0.0f;
  float green = 0.0f;
  float blue = 0.0f;
  float first = 0.0f;
  float second = 0.0f;
  float third = 0.0f;
};

// The view's light factory in its component table: makes, changes and
// releases the view's point and spot lights. Changes made between
// BeginBatch and EndBatch reach the render engine together. The base
// makes no light (CreateLight answers null), so nothing else is asked of
// it.
class LightFactory : public vitrel::ComponentHost {
 public:
  // The two light types of a point-light entry.
  static constexpr int32_t kLightTypes = 2;

  ~LightFactory() override {}
  // Releases the light of `lightType` held in `*handle`; the caller clears
  // the handle.
  virtual void ReleaseLight(int32_t lightType, void* handle) = 0;
  // A new light of `lightType` (0 point, 1 spot), or null.
  virtual void* CreateLight(int32_t lightType) {
    (void)lightType;
    return nullptr;
  }
  virtual void BeginBatch() {}
  virtual void EndBatch() {}
  // Every setting of the light.
  virtual void SetLight(int32_t lightType, void* handle, const PointLightSettings& settings) {
    (void)lightType;
    (void)handle;
    (void)settings;
  }
  // The settings of a zoom level: height, colour and parameters (the
  // position stays).
  virtual void UpdateLevel(int32_t lightType, void* handle, const PointLightSettings& settings) {
    (void)lightType;
    (void)handle;
    (void)settings;
  }
  // Hands the light's settings to the render engine.
  virtual void Commit(int32_t lightType, void* handle) {
    (void)lightType;
    (void)handle;
  }
  virtual void SwitchOff(int32_t lightType, void* handle) {
    (void)lightType;
    (void)handle;
  }
  virtual bool IsSwitchedOff(int32_t lightType, void* handle) {
    (void)lightType;
    (void)handle;
    return true;
  }
};

// The key the view's light factory is registered under in its component
// table: one process-wide id, drawn once from the engine's id counter, so
// that it never meets another component's key.
int32_t LightFactoryComponentKey();

}  // namespace maco
