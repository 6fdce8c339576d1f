// The map's model entities: custom models (OBJ-style model data in the
// model container) and glTF models. An entity keeps the data it is given,
// parses it at once or through a parse task on task proxy 0, commits the
// parsed resource to the framework's resource queue and, once the resource
// is ready, hands out the render effect that lays it out.
#pragma once

#include <stdint.h>

#include <list>
#include <map>
#include <memory>
#include <vector>

#include "map_base/models/custom_model_resource.h"
#include "map_base/models/model_constants.h"
#include "map_base/models/model_style_state.h"
#include "model/model_entity.h"
#include "render/base/ref_counted.h"
#include "render/framework/framework_service_keys.h"

namespace vitrel {
class Camera;
class Framework;
class LayoutParameter;
}  // namespace vitrel

namespace maco {

// The view's occlusion service: tells whether a world point is hidden
// behind what the view drew. A view that has one registers it under
// kOcclusionService; the glTF models ask it about the corners of their box.
class OcclusionService : public vitrel::RegistryObject {
 public:
  static constexpr int32_t kVisible = 0;
  static constexpr int32_t kOccluded = 2;

  ~OcclusionService() override = default;
  // An inactive service answers nothing (the models count as visible).
  virtual bool IsActive() const = 0;
  // kOccluded when the level-20 world point is hidden; any other answer
  // counts as seen.
  virtual int32_t Query(const double world[3]) = 0;
};
inline constexpr vitrel::ServiceKey<OcclusionService> kOcclusionService{vitrel::ServiceSlot::kOcclusionService};

// Where a map model stands. The position is given in one of the coordinate
// modes of the model objects: kModelCoordLonLat (longitude and latitude in
// degrees, height in centimetres), kModelCoordSphere (longitude, latitude and
// a height in metres on the sphere of the earth's radius) or kModelCoordWorld
// (level-20 world units as given). The controller keeps the converted
// position, so the model matrix places the model at that map point;
// longitude and latitude go through the geographic converter. Other modes,
// positions that are not finite and longitudes beyond +-180 or latitudes
// beyond +-90 degrees are refused (false, nothing changes).
class ModelTransformController : public renderer::TransformController {
 public:
  bool Set(int32_t mode, const double* position) override;
  // The position as the caller gave it (in its mode).
  const double* GetGivenPosition() const { return given_; }

 private:
  double given_[3] = {0.0, 0.0, 0.0};
};

// A position in `mode` as level-20 world units; false for an unknown mode
// or a value that is not finite.
bool ModelPositionToWorld(int32_t mode, const double in[3], double out[3]);

// Shared by both entity kinds: resource-state handling on the logic thread.
// State 7: commit to the resource queue, next frame asked for. State 5: a
// parse task on task proxy 0 (when there is one and data to parse).
void HandleModelResourceState(renderer::ModelEntity* entity, vitrel::Framework* framework,
                              vitrel::GraphicsResource* resource);

// What the map adds to an entity kind `Base` (a model entity): its
// resource-state handling, the placement in the map's coordinate modes
// (ModelTransformController) and a style state (none here).
template <class Base>
class MapEntitySteps : public Base {
 public:
  using Base::Base;

  void OnResourceState(vitrel::Framework* framework, vitrel::GraphicsResource* resource) override {
    HandleModelResourceState(this, framework, resource);
  }
  bool UpdateRenderParam(int32_t mode, const double* position) override {
    EnsureTransform();
    return this->transform_->Set(mode, position);
  }
  void EnsureTransform() override {
    if (!this->transform_) this->transform_ = std::make_unique<ModelTransformController>();
  }
  // The style state of the entity, or null.
  virtual ModelStyleState* GetStyleState() { return nullptr; }
};

// Shared steps of the map-core entities.
class MapModelEntityBase : public MapEntitySteps<renderer::ModelEntity> {
 public:
  MapModelEntityBase() = default;
  ~MapModelEntityBase() override = default;

 protected:
  // Keeps the data for the resource that is to receive it (the pending one,
  // else the current one) when that resource has no data: the block is
  // copied, or taken over when its mode is 1; never borrowed. Then state 5.
  // Returns that resource (null without one).
  vitrel::GraphicsResource* KeepData(vitrel::DataBlock* data);
};

// The framework's mode value that the model parsers and effects read: the
// view kind of its core user parameters (the default view kind without).
int32_t ModelFrameworkMode(vitrel::Framework* framework);

// The shared first step of SetData: the resource to receive the data (the
// pending one, else the current one), which keeps a private copy of `data`
// in `holder` and moves to state 5 when it had no data. Null without a
// resource.
vitrel::GraphicsResource* KeepModelData(vitrel::SmartPtr<vitrel::GraphicsResource>* current,
                                        vitrel::SmartPtr<vitrel::GraphicsResource>* pending,
                                        vitrel::SmartPtr<ModelDataHolder>* holder, vitrel::DataBlock* data);

class CustomModelEntity : public MapModelEntityBase {
 public:
  CustomModelEntity();
  ~CustomModelEntity() override;

  vitrel::SmartPtr<vitrel::GraphicsResource> CreateResource() override;
  bool SetMeshMaterial(const char* name, vitrel::RefCounted* material) override;
  vitrel::SmartPtr<vitrel::RefCounted> CreateRenderEffects(vitrel::Framework* framework, int32_t pick_id) override;
  // Resource-state handling of the current and the pending resource; a
  // pending resource in state 9 replaces the current one.
  void Update(vitrel::Framework* framework) override;
  vitrel::SmartPtr<vitrel::Parser> CreateParser() override;
  // Keeps the data; parses at once unless parsing is asynchronous. True
  // when the data was parsed.
  bool SetData(vitrel::Framework* framework, vitrel::DataBlock* data) override;
  bool GetBoundingBox(double min[3], double max[3], bool world) override;
  ModelStyleState* GetStyleState() override { return style_.Get(); }
  // Brings the style state up to date for one layout: light style, flags,
  // night flag and estate name.
  void UpdateEstate(vitrel::LayoutParameter* parameter);

  int32_t GetResourceTraceId() const { return trace_id_; }
  void SetResourceTraceId(int32_t id) { trace_id_ = id; }
  vitrel::RefCounted* GetMaterial() const { return material_.Get(); }

 private:
  int32_t trace_id_ = 0;
  vitrel::SmartPtr<vitrel::RefCounted> plain_effect_;
  vitrel::SmartPtr<vitrel::RefCounted> light_effect_;
  vitrel::SmartPtr<ModelStyleState> style_;
  vitrel::SmartPtr<vitrel::RefCounted> material_;
};

class MapGLTFEntity : public MapEntitySteps<renderer::GLTFEntity> {
 public:
  // `clock` drives the animation tracks (null: the wall clock).
  explicit MapGLTFEntity(renderer::TrackClock clock = nullptr);
  ~MapGLTFEntity() override;

  vitrel::SmartPtr<vitrel::GraphicsResource> CreateResource() override;
  vitrel::SmartPtr<vitrel::RefCounted> CreateRenderEffects(vitrel::Framework* framework, int32_t pick_id) override;
  vitrel::SmartPtr<vitrel::Parser> CreateParser() override;
  // Keeps the data; with asynchronous parsing answers true at once, else
  // parses and answers whether that succeeded.
  bool SetData(vitrel::Framework* framework, vitrel::DataBlock* data) override;
  bool GetBoundingBox(double min[3], double max[3], bool world) override;
  bool HitTest(vitrel::Framework* framework, const double point[3]) override;
  bool IsVisible(vitrel::Framework* framework) override;
  void OnAnimationFrame(vitrel::Framework* framework) override;
  // Types 0 to 3 as every glTF entity; type 4 (kRenderEffectMaterial) the
  // map core's material render effect (ModelQuantRenderer) tied to the
  // entity's pool.
  vitrel::SmartPtr<renderer::PooledModelRenderEffect> CreateRenderEffect(uint32_t type) override;

  int32_t GetParseOption() const { return parse_option_; }
  void SetParseOption(int32_t option) { parse_option_ = option; }
  // The effect of `kind` (0 to 3) the entity holds, or null.
  vitrel::RefCounted* GetEffect(int32_t kind) const;

 private:
  // The framework's camera and the entity's world box at its position;
  // null without a camera or a box.
  vitrel::Camera* PlacedBox(vitrel::Framework* framework, double lo[3], double hi[3]);

  vitrel::SmartPtr<vitrel::RefCounted> effects_[kGltfEffectKindCount];
  int32_t parse_option_ = 0;
  std::map<uint32_t, std::vector<vitrel::SmartPtr<vitrel::RefCounted>>> node_objects_;
  std::map<uint32_t, std::list<vitrel::SmartPtr<vitrel::RefCounted>>> held_objects_;
};

}  // namespace maco
