// What clients outside the custom scene see of its model objects: the model
// API object behind an interface, and the factory that the custom
// component publishes in the view's component table. A client (the model
// item's component, for one) finds the factory through the view's
// component table under the custom component's id and the factory's key,
// both drawn once per process, and drives the objects it creates without
// knowing the scene's classes.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "render/base/ref_counted.h"
#include "render/framework/scenes/component_table.h"
#include "render/math/math.h"

namespace vitrel {
struct BlendDesc;
struct DepthStencilDesc;
class DataBlock;
class Framework;
class LayoutParameter;
}  // namespace vitrel

namespace renderer {
class SkeletonFactory;
}  // namespace renderer

namespace maco {

// Collision mode bits of a model object: hidden by (and hiding) other
// models by priority, an obstacle the other kinds keep clear of, tested
// against the camera ray, tested by the view's filter.
inline constexpr int32_t kCollideMutual = 1;
inline constexpr int32_t kCollideObstacle = 2;
inline constexpr int32_t kCollideCameraRay = 4;
inline constexpr int32_t kCollideViewFilter = 8;

// Coordinate modes of a model's position: longitude, latitude and height
// in metres; a point on the sphere; level-20 world units as given.
inline constexpr int32_t kModelCoordLonLat = 0;
inline constexpr int32_t kModelCoordSphere = 1;
inline constexpr int32_t kModelCoordWorld = 2;

// One static or UV-animated model of the custom model layer.
class ModelApi {
 public:
  virtual ~ModelApi() = default;

  // Named model-container data; data shared under the name is reused.
  virtual bool SetData(const std::string& name, vitrel::DataBlock& data) = 0;
  virtual bool SetAlphaParam(float alpha) = 0;
  virtual void SetPosition(const vitrel::Vector3d& position) = 0;
  virtual void SetScale(const vitrel::Vector3f& scale) = 0;
  virtual void SetRotation(const vitrel::Vector3f& degrees) = 0;
  virtual void SetCoordMode(int32_t mode, const vitrel::Vector3d& origin) = 0;
  virtual void SetCollision(int32_t mode, float priority) = 0;
  virtual void SetVisible(bool visible) = 0;
  // The model's box (world units when `world`); false without a model.
  virtual bool GetBox(vitrel::AABBox3d& box, bool world) = 0;
  virtual bool HasResource() const = 0;
  virtual bool IsResourceReady() const = 0;
  // Lays the model out with `lp` when it is visible, not hidden and ready;
  // true when its effect was laid out.
  virtual bool Layout(vitrel::LayoutParameter* lp) = 0;

  // Settings that only some model kinds take: each answers false where the
  // model does not (or has no model yet), and the model keeps what it had.
  // The depth-stencil and blend states of the next Layout calls (glTF
  // models).
  virtual bool SetDepthStencilDesc(const vitrel::DepthStencilDesc& desc) {
    (void)desc;
    return false;
  }
  virtual bool SetBlendSeparateDesc(const vitrel::BlendDesc& desc) {
    (void)desc;
    return false;
  }
  virtual bool SetRenderMode(int32_t mode) {
    (void)mode;
    return false;
  }
  virtual bool SetMeshMaterial(const std::string& mesh, vitrel::RefCounted* material) {
    (void)mesh;
    (void)material;
    return false;
  }
  // The scenes of a model file that are drawn (all when empty).
  virtual bool SetVisibleScenes(const std::vector<std::string>& names) {
    (void)names;
    return false;
  }
  // Every batch of a glTF model drawn in its flat base colour (as an unlit
  // material) while set; cleared, the materials decide again. False for
  // models without batches (before their data is parsed).
  virtual bool SetUnlitPipeline(bool unlit) {
    (void)unlit;
    return false;
  }
  // The render unit kept on the model's entity (its owner's numbering);
  // false without a model.
  virtual bool SetRenderUnit(int32_t unit) {
    (void)unit;
    return false;
  }
  // Whether the model layer already holds a parsed resource of `name` (set
  // with empty data, it is shared).
  virtual bool HasSharedData(const std::string& name) const {
    (void)name;
    return false;
  }
};

// The custom component's factory of model objects.
class ModelApiFactory : public vitrel::Component {
 public:
  // A new model object of the scene's model layer, or null while the
  // component serves no custom scene.
  virtual std::unique_ptr<ModelApi> CreateModelApi() = 0;
  // The factory of skeleton instances of the same scene, or null.
  virtual renderer::SkeletonFactory* GetSkeletonFactory() { return nullptr; }
};

// The custom component's id in the view's component table and its
// factory's key.
int32_t GetCustomComponentId();
uint32_t GetCustomModelFactoryKey();

// A new reference to the factory of `table`'s custom component, or null.
vitrel::SmartPtr<ModelApiFactory> FindModelApiFactory(vitrel::ComponentTable* table);
// The same through the view's component table as the core user parameters
// of `framework` hold it.
vitrel::SmartPtr<ModelApiFactory> FindModelApiFactory(vitrel::Framework* framework);

}  // namespace maco
