// What the map's components see of one skeletal model instance: the model
// data, lighting, materials, transform, render settings, animation tracks
// and the per-frame layout, behind an interface, and the factory a view
// publishes to make and destroy instances. The custom scene's skeleton
// objects implement it; a component drives an instance without knowing the
// scene's classes.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/animation_track_info.h"
#include "model/model_entity.h"
#include "model/skeleton_entity.h"
#include "render/math/math.h"

namespace vitrel {
class DataBlock;
class Framework;
class LayoutParameter;
class RefCounted;
}  // namespace vitrel

namespace renderer {

class ISkeleton {
 public:
  virtual ~ISkeleton() = default;

  // Named model data; data shared under the name is reused.
  virtual bool SetData(vitrel::Framework* framework, const std::string& key, vitrel::DataBlock& data) = 0;
  // Whether the instance keeps its entity when new data arrives.
  virtual void SetKeepEntity(bool keep) = 0;
  // True when a model is registered under `key` (any key: the instance's
  // own model) and ready to draw.
  virtual bool IsDataReady(const std::string& key) const = 0;
  virtual bool HasSharedData(const std::string& key) const = 0;
  // Moves the model's resource on (parsed data to the render side's queue,
  // created buffers to ready) without laying it out.
  virtual void Update(vitrel::Framework* framework) = 0;

  virtual bool SetIBL(vitrel::Framework* framework, const std::string& name, vitrel::RefCounted* diffuse,
                      vitrel::RefCounted* specular, vitrel::RefCounted* lut, int32_t level) = 0;
  virtual bool SetBorder(const vitrel::Vector4f& color, float width) = 0;
  // alpha; override_pass clears depth before the model; outline_pass
  // resolves conflicts with an outline of outline_alpha.
  virtual bool SetRenderParam(const ModelRenderParam& param) = 0;
  virtual bool SetRenderMode(int32_t mode) = 0;
  virtual bool SetTransform(const vitrel::Matrix4x4f& model, const vitrel::Matrix4x4f& view,
                            const vitrel::Matrix4x4f& projection) = 0;
  virtual void SetCollision(int32_t mode, float priority) = 0;
  virtual bool SetMeshMaterial(const std::string& mesh, vitrel::RefCounted* material) = 0;
  virtual bool SetMaterial(const std::string& material, vitrel::RefCounted* value) = 0;
  virtual bool RemoveAllMaterial() = 0;
  virtual bool SetMeshPartDesc(const std::string& mesh, bool visible, float alpha) = 0;
  virtual bool SetBlendColor(const vitrel::Vector4f& color) = 0;

  // A new track id, or -1.
  virtual int32_t AddAnimationTrack(const AnimationTrackInfo& info) = 0;
  virtual bool PlayAnimationTrack(int32_t id) = 0;
  virtual bool PauseAnimationTrack(int32_t id) = 0;
  virtual bool StopAnimationTrack(int32_t id) = 0;
  virtual bool RemoveAnimationTrack(int32_t id) = 0;
  virtual bool StopAllAnimationTrack() = 0;
  virtual bool RemoveAllAnimationTrack() = 0;
  // The answer of the last PlayAnimationTrack (kAnimationPlayed, ...).
  virtual int32_t GetLastPlayResult() const = 0;
  virtual std::string GetCurrentAnimation(int32_t id) = 0;
  virtual bool GetAnimationInfo(std::vector<AnimationItemInfo>* out) = 0;
  virtual bool IsPlaying() = 0;

  // The model's box (world units when `world`); false without a model.
  virtual bool GetBox(vitrel::AABBox3d& box, bool world) = 0;
  // Lays the model out with `lp`; true when it was laid out.
  virtual bool Layout(vitrel::LayoutParameter* lp) = 0;
};

// Makes and destroys the instances of one view.
class SkeletonFactory {
 public:
  virtual ~SkeletonFactory() = default;
  // A new instance, or null while the view cannot make one.
  virtual std::unique_ptr<ISkeleton> CreateSkeletonInstance() = 0;
  virtual void DestroySkeletonInstance(std::unique_ptr<ISkeleton> instance) { instance.reset(); }
};

}  // namespace renderer
