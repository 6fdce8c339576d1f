// The model component that a model item drives: the model's resource URI,
// where and how it stands (position, scale, rotation, alpha), its collision
// and load settings, its bounding box and its layout.
#pragma once

#include <stdint.h>

#include <string>

namespace vitrel {
class Framework;
class LayoutParameter;
}  // namespace vitrel

namespace zrc {
class IMapResourceCache;
}  // namespace zrc

namespace veld {

// Load modes of the model component.
inline constexpr int32_t kModelLoadModeA = 1;
inline constexpr int32_t kModelLoadModeB = 2;

// An axis-aligned box in world units; empty (invalid) until something
// widens it.
struct ModelBoundingBox {
  double min[3] = {3.4028234663852886e38, 3.4028234663852886e38, 3.4028234663852886e38};
  double max[3] = {-3.4028234663852886e38, -3.4028234663852886e38, -3.4028234663852886e38};
  bool isValid() const { return min[0] <= max[0] && min[1] <= max[1] && min[2] <= max[2]; }
};

// Placeholder: the scene-component subsystem's model component is not built
// here. This least form keeps every setting it is given, but it loads no
// model (no request goes to the resource cache), so the cache check never
// answers ready, the bounding box stays empty and layout draws nothing.
class CMapModelComponent {
 public:
  CMapModelComponent() = default;
  virtual ~CMapModelComponent() = default;
  CMapModelComponent(const CMapModelComponent&) = delete;
  CMapModelComponent& operator=(const CMapModelComponent&) = delete;

  virtual void setResourceCache(zrc::IMapResourceCache* cache) { m_cache = cache; }
  // Keeps the URI to load; false for an empty URI.
  virtual bool setDataHttpQuery(const std::string& uri, int64_t contextId);
  // Whether the model data arrived and its effects are ready: false.
  virtual bool checkEffectBundleCacheStatus(vitrel::Framework* framework);
  virtual void setCollisionParam(bool enabled, bool obstacle, float priority);
  // Drops the model data and the pending URI.
  virtual void clearData();
  virtual void setPosition(double x, double y, double z);
  virtual void setScale(float x, float y, float z);
  virtual void setRotation(float x, float y, float z);
  virtual void setAlpha(float alpha) { m_alpha = alpha; }
  virtual void setLayer(int32_t layer) { m_layer = layer; }
  virtual void setResolveConflict(bool resolve) { m_resolveConflict = resolve; }
  virtual void setLoadMode(int32_t mode) { m_loadMode = mode; }
  virtual void setLoadOption(int32_t option) { m_loadOption = option; }
  // The model's world box: empty while no model is loaded.
  virtual ModelBoundingBox getBoundingBox() const { return ModelBoundingBox(); }
  virtual void layout(vitrel::LayoutParameter* layout);

  const std::string& getUri() const { return m_uri; }
  int64_t getContextId() const { return m_contextId; }
  const double* getPosition() const { return m_position; }
  const float* getScale() const { return m_scale; }
  const float* getRotation() const { return m_rotation; }
  float getAlpha() const { return m_alpha; }
  int32_t getLayer() const { return m_layer; }
  int32_t getLoadMode() const { return m_loadMode; }
  int32_t getLoadOption() const { return m_loadOption; }
  bool getResolveConflict() const { return m_resolveConflict; }
  bool getCollisionEnabled() const { return m_collisionEnabled; }
  bool getCollisionObstacle() const { return m_collisionObstacle; }
  float getCollisionPriority() const { return m_collisionPriority; }
  zrc::IMapResourceCache* getResourceCache() const { return m_cache; }

 private:
  zrc::IMapResourceCache* m_cache = nullptr;
  std::string m_uri;
  int64_t m_contextId = 0;
  double m_position[3] = {0.0, 0.0, 0.0};
  float m_scale[3] = {1.0f, 1.0f, 1.0f};
  float m_rotation[3] = {0.0f, 0.0f, 0.0f};
  float m_alpha = 1.0f;
  int32_t m_layer = 0;
  int32_t m_loadMode = 0;
  int32_t m_loadOption = 0;
  bool m_resolveConflict = false;
  bool m_collisionEnabled = false;
  bool m_collisionObstacle = false;
  float m_collisionPriority = 0.0f;
};

}  // namespace veld
