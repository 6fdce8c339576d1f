// The model component that a model item drives: the model's resource URI,
// where and how it stands (position, scale, rotation, alpha), its collision
// and load settings, its bounding box and its layout.
//
// The model itself is a model object of the view's custom scene, made by
// the factory the custom component publishes in the view's component
// table (found on first use through the framework). The URI's bytes come
// from the view's resource cache as a binary bundle; once they arrived they
// go to the model object as named model-container data (the URI is the
// name, so items of one URI share one parsed model), and the model object
// draws the model through its render effect when it is ready.
//
// Threads: one component belongs to its item and is driven under the
// item's lock (setters from the host, checks and layout on the layout
// pass); the model object shares its state with the scene's passes itself.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>

namespace vitrel {
class Framework;
class LayoutParameter;
}  // namespace vitrel

namespace zrc {
class IMapResourceCache;
}  // namespace zrc

namespace maco {
class ModelApi;
}  // namespace maco

namespace veld {

// Load modes of the model component.
inline constexpr int32_t kModelLoadModeA = 1;
inline constexpr int32_t kModelLoadModeB = 2;
// The bundle type the model data is requested as (a binary bundle).
inline constexpr int32_t kModelBundleType = 3;

// An axis-aligned box in world units; empty (invalid) until something
// widens it.
struct ModelBoundingBox {
  double min[3] = {3.4028234663852886e38, 3.4028234663852886e38, 3.4028234663852886e38};
  double max[3] = {-3.4028234663852886e38, -3.4028234663852886e38, -3.4028234663852886e38};
  bool isValid() const { return min[0] <= max[0] && min[1] <= max[1] && min[2] <= max[2]; }
};

class CMapModelComponent {
 public:
  CMapModelComponent();
  virtual ~CMapModelComponent();
  CMapModelComponent(const CMapModelComponent&) = delete;
  CMapModelComponent& operator=(const CMapModelComponent&) = delete;

  virtual void setResourceCache(zrc::IMapResourceCache* cache) { m_cache = cache; }
  // Keeps the URI to load from the resource cache; false for an empty URI.
  virtual bool setDataHttpQuery(const std::string& uri, int64_t contextId);
  // Finds the model factory (once), polls the resource cache while the URI
  // is pending and hands the bytes that arrived to the model object. True
  // once the model object holds the model's data (its resource may still be
  // on its way to the GPU; layout draws from the frame it is ready); false
  // without a framework, a factory or the data.
  virtual bool checkEffectBundleCacheStatus(vitrel::Framework* framework);
  // Enabled: the model hides and is hidden by priority; obstacle: the other
  // kinds keep clear of it.
  virtual void setCollisionParam(bool enabled, bool obstacle, float priority);
  // Drops the model (the model object) and the pending URI.
  virtual void clearData();
  // Level-20 world units.
  virtual void setPosition(double x, double y, double z);
  virtual void setScale(float x, float y, float z);
  virtual void setRotation(float x, float y, float z);
  virtual void setAlpha(float alpha);
  virtual void setLayer(int32_t layer) { m_layer = layer; }
  virtual void setResolveConflict(bool resolve) { m_resolveConflict = resolve; }
  virtual void setLoadMode(int32_t mode) { m_loadMode = mode; }
  virtual void setLoadOption(int32_t option) { m_loadOption = option; }
  // The model's world box: empty while no model is loaded.
  virtual ModelBoundingBox getBoundingBox() const;
  // Brings the model object up to date and lays it out with `layout`.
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
  // The model object once the factory made one (null before).
  maco::ModelApi* getModel() const { return m_model.get(); }
  // Whether the model object holds the model's data.
  bool hasModelData() const { return m_hasData; }

 private:
  // Polls the cache for the pending URI; true when its bytes were handed
  // to the model object.
  bool pollCache();
  // The settings that changed since they last reached the model object.
  void pushSettings();

  zrc::IMapResourceCache* m_cache = nullptr;
  std::unique_ptr<maco::ModelApi> m_model;
  std::string m_uri;
  int64_t m_contextId = 0;
  bool m_pending = false;
  bool m_hasData = false;
  bool m_factoryMissingLogged = false;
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
  // Which settings still have to reach the model object.
  uint32_t m_dirty = 0;
};

}  // namespace veld
