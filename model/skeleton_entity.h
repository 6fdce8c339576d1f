// The model entity of skeletal-animation models: one skeletal-animation
// object behind the common entity interface. The entity parses its data in
// SetData, hands the created model to the animation object, plays its
// animation tracks as play lists and swaps a newly loaded model in without
// a gap; settings that arrive while a new model loads wait for the swap.
#pragma once

#include <stdint.h>

#include <atomic>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/animation_track_info.h"
#include "model/model_entity.h"
#include "model/skeleton/skeleton_animation.h"
#include "model/skeleton/skeleton_render_effect.h"
#include "qtk/codec/data_block.h"
#include "render/base/ref_counted.h"
#include "render/math/math.h"

namespace vitrel {
class Framework;
class LayoutParameter;
class Texture;
}  // namespace vitrel

namespace renderer {

// Play answers of a skeleton entity (besides the play-list states).
inline constexpr int32_t kAnimationPlayed = 0;
inline constexpr int32_t kAnimationNoEntity = 1;
inline constexpr int32_t kAnimationUnknownTrack = 4;
inline constexpr int32_t kAnimationEmptyTrack = 5;
// The resource type code of skeleton meshes.
inline constexpr int32_t kSkeletonResourceType = 2;

struct AnimationItemInfo {
  int32_t id = -1;
  std::string name;
  bool playing = false;
  float duration = 0.0f;
};

class SkeletonEntity : public ModelEntity {
 public:
  // `clock` (microseconds; null: the monotonic clock) times the animation.
  explicit SkeletonEntity(Skeleton::MicrosClock clock = nullptr);
  ~SkeletonEntity() override;

  // Ready: the current model created (state 9) and one Update run.
  bool IsReady() const;
  // A new skeleton mesh.
  vitrel::SmartPtr<vitrel::GraphicsResource> CreateResource() override;
  vitrel::SmartPtr<vitrel::Parser> CreateParser() override;
  // The first resource becomes current (and the animation object's); later
  // ones wait as pending until they are created.
  void SetResource(vitrel::GraphicsResource* resource) override;
  // Keeps the data, then parses it at once into the target resource (the
  // pending one, else the current one): state 7 and true, or state 0,
  // logged and false. With the asynchronous parse asked for: true, the
  // target left waiting (state 5). False without a target waiting for data.
  bool SetData(vitrel::Framework* framework, vitrel::DataBlock* data) override;
  // Resource states, the swap of a created pending model, the pose.
  void Update(vitrel::Framework* framework) override;
  bool GetBoundingBox(double min[3], double max[3], bool world) override;

  // The matrices the model is drawn with (root transform applied to
  // `model` unless the data was converted); false for values that are not
  // finite.
  bool SetTransform(const vitrel::Matrix4x4f& model, const vitrel::Matrix4x4f& view,
                    const vitrel::Matrix4x4f& projection);
  const vitrel::Matrix4x4f& GetModelMatrix() const { return model_matrix_; }
  // Lays the model out with `parameter`'s camera (the placement relative to
  // the camera's origin, unless SetTransform gave a model matrix).
  void LayoutModel(vitrel::LayoutParameter* parameter);
  Skeleton::SkeletonRenderEffect* GetModelRenderer();

  bool SetIBLTextures(vitrel::RefCounted* lambertian, vitrel::RefCounted* ggx, vitrel::RefCounted* lut,
                      int32_t setting);
  bool SetIBLMatrix(const vitrel::Matrix4x4f& matrix);
  bool SetMeshMaterial(const char* name, vitrel::RefCounted* material) override;
  bool SetMaterial(const std::string& name, vitrel::RefCounted* material);
  bool SetBorder(const float color[4], float width);
  bool SetAlpha(float alpha, bool clear_before_draw, bool extra_passes);

  int32_t AddAnimationTrack(const AnimationTrackInfo& info);
  // kAnimationPlayed, kAnimationUnknownTrack, kAnimationEmptyTrack or the
  // play list's error state.
  int32_t PlayAnimationTrack(int32_t id);
  bool ResumeAnimationTrack(int32_t) { return true; }
  bool PauseAnimationTrack(int32_t) { return true; }
  bool ReStartAnimationTrack(int32_t) { return true; }
  bool StopAnimationTrack(int32_t) { return true; }
  bool StopAllAnimationTrack() { return true; }
  bool ResumeAllAnimationTrack() { return false; }
  bool PauseAllAnimationTrack() { return false; }
  bool RemoveAnimationTrack(int32_t id);
  bool RemoveAllAnimationTrack();
  std::string GetCurrentAnimation(int32_t id) const;
  // One entry per clip: its name and (end - start + 1) / fps seconds (a
  // rate under 1 counts as 1).
  bool GetAnimationInfo(std::vector<AnimationItemInfo>* out) const;
  bool IsPlaying() const;
  bool HasFormatFlag() const { return false; }
  Skeleton::SkeletonAnimationImpl* Animation() const { return animation_.Get(); }

 private:
  struct PendingMaterial {
    bool set = false;
    std::string mesh;
    std::string material;
    vitrel::SmartPtr<vitrel::Texture> texture;
    float color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  };
  struct PendingIbl {
    bool set = false;
    vitrel::SmartPtr<vitrel::Texture> textures[3];
    int32_t setting = -1;
  };
  void ApplyPending();
  bool MaterialCall(const std::string& name, vitrel::RefCounted* material, bool by_mesh);

  vitrel::SmartPtr<Skeleton::SkeletonAnimationImpl> animation_;
  std::unordered_map<int32_t, AnimationTrackInfo> tracks_;
  bool updated_ = false;
  vitrel::SmartPtr<Skeleton::SkeletonRenderEffect> renderer_;
  vitrel::Matrix4x4f model_matrix_ = vitrel::Matrix4x4f::Identity();
  bool has_transform_ = false;
  PendingIbl pending_ibl_;
  bool pending_ibl_matrix_set_ = false;
  vitrel::Matrix4x4f pending_ibl_matrix_ = vitrel::Matrix4x4f::Identity();
  PendingMaterial pending_material_;
};

// The next track id of skeleton entities (process-wide, from 0).
int32_t NextSkeletonTrackId();

}  // namespace renderer
