// The model component: one 3D model at a position in the map, from a model
// bundle fetched by URI through the view's resource cache. The model item
// of the overlays drives it (setters, then `checkEffectBundleCacheStatus`
// and `layout` from its layout pass); a smart-map scene's model item makes
// it from its data item (its configuration gives heading, scale and
// collision) and drives it through `update`.
//
// The model itself is a model object of the view's custom scene, made by
// the factory the custom component publishes in the view's component
// table (found through the framework). The bundle's bytes go to the model
// object as named model-container data under the cache's local path of the
// bundle (the URI when the cache names none), so that components of one
// bundle share one parsed model; a bundle the model layer already parsed is
// set with empty data. Each layout draws the model in one to four passes:
// a depth-only pass first when it is translucent, the model itself, and
// with conflicts resolved the hidden parts again faintly.
//
// Threads: one component belongs to its owner and is driven on the view's
// logic thread (an overlay item under its item lock); the model object
// shares its state with the scene's passes itself.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "map_modules/components/map_component.h"
#include "map_modules/components/map_data_items.h"
#include "scene/model/model_config.h"

namespace vitrel {
class DataBlock;
class Framework;
class LayoutParameter;
}  // namespace vitrel

namespace zrc {
class IMapResourceCache;
}  // namespace zrc

namespace maco {
class ModelApi;
class ModelApiFactory;
}  // namespace maco

namespace veld {

// Load modes of the model component.
inline constexpr int32_t kModelLoadModeA = 1;
inline constexpr int32_t kModelLoadModeB = 2;
// The bundle type the model data is requested as (a binary bundle).
inline constexpr int32_t kModelBundleType = 3;
// Collision bits: always tested against the camera ray; bit 0 when the
// model may not overlap other models, bit 1 when it may not overlap the
// map's own content.
inline constexpr int32_t kModelCollisionDefault = 4;
inline constexpr int32_t kModelCollisionNoOverlap = 1;
inline constexpr int32_t kModelCollisionNoMapOverlap = 2;
// The render mode a model starts with.
inline constexpr int32_t kModelRenderModeDefault = 1;
// Rows of the engine's default render-state table the passes take: the
// depth-only pass (depth 7, no colour), the model (depth 7, alpha blend),
// and the conflict pass over what hides the model (depth 8).
inline constexpr uint32_t kModelPassDepthStencil = 7;
inline constexpr uint32_t kModelPassConflictDepthStencil = 8;
inline constexpr uint32_t kModelPassBlendDepthOnly = 1;
inline constexpr uint32_t kModelPassBlend = 9;
// How strongly the conflict passes show the hidden parts.
inline constexpr float kModelConflictAlpha = 0.45f;
// The rotation of a scene model about x (the bundle's y axis up).
inline constexpr float kSceneModelTurnX = 90.0f;

// An axis-aligned box in world units; empty (invalid) until something
// widens it.
struct ModelBoundingBox {
  double min[3] = {3.4028234663852886e38, 3.4028234663852886e38, 3.4028234663852886e38};
  double max[3] = {-3.4028234663852886e38, -3.4028234663852886e38, -3.4028234663852886e38};
  bool isValid() const { return min[0] <= max[0] && min[1] <= max[1] && min[2] <= max[2]; }
};

class CMapModelComponent : public MapComponent {
 public:
  // Finds the model factory of a framework (FindModelApiFactory by default).
  using FactoryFinder = std::function<vitrel::SmartPtr<maco::ModelApiFactory>(vitrel::Framework*)>;

  CMapModelComponent();
  // A scene's model item: its URI (context 0), its configuration, its
  // position (longitude, latitude, height), scale (s, s, s) and rotation
  // (90, 0, heading) of the configuration, and its collision settings.
  explicit CMapModelComponent(const vitrel::SmartPtr<ModelData>& data);
  ~CMapModelComponent() override;

  virtual void setResourceCache(zrc::IMapResourceCache* cache) { m_cache = cache; }
  // Drops the model and keeps the URI to load; false for an empty URI.
  virtual bool setDataHttpQuery(const std::string& uri, int64_t contextId);
  // Reads the configuration over the current one; false for empty text or
  // text that is not a JSON object.
  bool setConfigWithString(const std::string& text);
  const ModelConfig& getConfig() const { return m_config; }
  // Makes the model object (once per URI) and hands it the bundle once the
  // cache has it. True while the model object holds data it was given (it
  // may still be on its way to the GPU; layout draws from the frame it is
  // ready); false without a framework, a factory, a cache or the data yet.
  virtual bool checkEffectBundleCacheStatus(vitrel::Framework* framework);
  // Overlap: may overlap other models; map overlap: may overlap the map's
  // own content; rank orders the models that collide.
  virtual void setCollisionParam(bool overlap, bool mapOverlap, float rank);
  int32_t getCollisionBits() const { return m_collisionBits; }
  float getCollisionRank() const { return m_collisionRank; }
  // The model object through the factory; nothing without a framework or
  // when there is one.
  void createModel();
  void destroyModel();
  // Drops the model (the model object); the URI stays for the next check.
  void clearData() override;

  // Level-20 world units in the overlay case, longitude, latitude and
  // height in the scene case (as the coordinate mode says).
  virtual void setPosition(double x, double y, double z);
  virtual void setScale(float x, float y, float z);
  virtual void setRotation(float x, float y, float z);
  virtual void setAlpha(float alpha) { m_alpha = alpha; }
  virtual void setLayer(int32_t layer) { m_layer = layer; }
  virtual void setResolveConflict(bool resolve) { m_resolveConflict = resolve; }
  virtual void setLoadMode(int32_t mode) { m_loadMode = mode; }
  virtual void setLoadOption(int32_t option) { m_loadOption = option; }
  void setRenderUnit(int32_t unit) { m_renderUnit = unit; }
  // A change marks the transform for the next layout.
  void setCoordMode(int32_t mode);
  void setRenderMode(int32_t mode);
  void setUnlit(bool unlit);
  void setVisibleScenes(std::vector<std::string> names);
  void setMeshMaterial(const std::string& mesh, vitrel::SmartPtr<vitrel::RefCounted> material);
  // The origin the model's position is taken relative to (world units;
  // the world's own by default, as the view's model layer draws).
  void setOrigin(double x, double y, double z);
  // The model's box: empty while no model holds data; `world` asks the
  // model for its placed box, else the box read when the data was set.
  virtual ModelBoundingBox getBoundingBox() const;
  ModelBoundingBox getBoundingBox(bool world) const;
  // Hands the model its placement and settings and lays it out in its
  // passes; nothing before data was set.
  void layout(vitrel::LayoutParameter* layout) override;
  // The scene case's frame: a shown item's model is loaded and laid out
  // within the item's zoom range.
  void update(vitrel::LayoutParameter* layout) override;
  // The item's zoom range holds the integer zoom (false without an item).
  bool isInView(float zoom) const override;
  // A tap within the model's placed box (the ground point under (x, y) of
  // the framework's camera) picks the item.
  vitrel::SmartPtr<MapComponentPick> hitTest(vitrel::Framework* framework, int32_t value, float x, float y) override;
  // When the cache names another local path for the URI, the model goes
  // and loads again at the next check.
  void checkResourceUpdate() override;

  const std::string& getUri() const { return m_uri; }
  int64_t getContextId() const { return m_contextId; }
  const double* getPosition() const { return m_position; }
  void getPosition(double& x, double& y, double& z) const override {
    x = m_position[0];
    y = m_position[1];
    z = m_position[2];
  }
  const float* getScale() const { return m_scale; }
  const float* getRotation() const { return m_rotation; }
  float getAlpha() const { return m_alpha; }
  int32_t getLayer() const { return m_layer; }
  int32_t getLoadMode() const { return m_loadMode; }
  int32_t getLoadOption() const { return m_loadOption; }
  int32_t getCoordMode() const { return m_coordMode; }
  bool getResolveConflict() const { return m_resolveConflict; }
  const std::string& getLocalBundlePath() const { return m_localPath; }
  zrc::IMapResourceCache* getResourceCache() const { return m_cache; }
  // The model object once the factory made one (null before).
  maco::ModelApi* getModel() const { return m_model.get(); }
  // Whether the model object holds the model's data.
  bool hasModelData() const { return m_dataSet; }
  bool isDataRequested() const { return m_dataRequested; }
  // For tests: how the model factory is found.
  void setFactoryFinder(FactoryFinder finder) { m_findFactory = std::move(finder); }

 private:
  vitrel::SmartPtr<maco::ModelApiFactory> findFactory() const;
  // The name the bundle's data goes under.
  std::string dataName() const { return m_localPath.empty() ? m_uri : m_localPath; }
  // Sets the model's data; true when a result (success or not) was taken.
  bool takeData(vitrel::DataBlock& block, const char* how);
  void layoutPass(vitrel::LayoutParameter* layout, float alpha, uint32_t depthStencil, uint32_t blend);

  vitrel::Framework* m_framework = nullptr;
  FactoryFinder m_findFactory;
  std::unique_ptr<maco::ModelApi> m_model;
  ModelConfig m_config;
  bool m_dataRequested = false;
  bool m_dataSet = false;
  bool m_factoryMissingLogged = false;
  double m_position[3] = {0.0, 0.0, 0.0};
  float m_scale[3] = {1.0f, 1.0f, 1.0f};
  float m_rotation[3] = {0.0f, 0.0f, 0.0f};
  float m_alpha = 1.0f;
  int32_t m_collisionBits = kModelCollisionDefault;
  float m_collisionRank = 0.0f;
  int32_t m_coordMode;
  bool m_coordModeRead = false;
  double m_origin[3] = {0.0, 0.0, 0.0};
  bool m_transformDirty = true;
  int32_t m_renderUnit = 0;
  zrc::IMapResourceCache* m_cache = nullptr;
  std::string m_uri;
  int64_t m_contextId = 0;
  ModelBoundingBox m_box;
  bool m_resolveConflict = false;
  std::vector<std::string> m_visibleScenes;
  std::unordered_map<std::string, vitrel::SmartPtr<vitrel::RefCounted>> m_materials;
  bool m_settingsDirty = true;
  int32_t m_renderMode = kModelRenderModeDefault;
  bool m_unlit = false;
  std::string m_localPath;
  int32_t m_layer = 0;
  int32_t m_loadMode = 0;
  int32_t m_loadOption = 0;
};

}  // namespace veld
