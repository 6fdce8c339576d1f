// The skeletal-animation object: the one object through which a skeleton
// model is driven. It holds the mesh resource, the instance parameters
// (transform, matrices, border, alpha, play state), the pose operator, the
// play lists, the texture and colour overrides and the image-based light,
// and lays the model out each frame through the skeleton render effect.
//
// Animation time is (now - time base) in seconds, from an injectable
// microsecond clock (the monotonic clock by default).
#pragma once

#include <stdint.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "model/skeleton/skeleton_anim_mesh.h"
#include "model/skeleton/skeleton_draw_source.h"
#include "model/skeleton/skeleton_operator.h"
#include "model/skeleton/skeleton_play_list.h"
#include "render/base/ref_counted.h"
#include "render/math/math.h"

namespace vitrel {
class LayoutParameter;
class RenderSystem;
class Texture;
}  // namespace vitrel

namespace Skeleton {

using MicrosClock = std::function<int64_t()>;

// Resource states the object moves its mesh through.
inline constexpr int32_t kSkeletonStateFailed = 0;
inline constexpr int32_t kSkeletonStateParsing = 5;
inline constexpr int32_t kSkeletonStateParsed = 7;
inline constexpr int32_t kSkeletonStateCreated = 9;
inline constexpr double kMicrosToSeconds = 1e-6;

class SkeletonAnimationImpl : public vitrel::RefCounted, public SkeletonDrawSource {
 public:
  explicit SkeletonAnimationImpl(int32_t mode = 0, MicrosClock clock = nullptr);
  ~SkeletonAnimationImpl() override;

  // Releases the mesh's GPU objects and parses `data` into it: state 7 on
  // success, 0 (logged) on failure; nothing but state 5 for no bytes.
  void SetBinaryData(const uint8_t* data, int32_t length);
  bool SetModelResource(SkeletonAnimMesh* mesh);
  SkeletonAnimMesh* GetModelResource() const override { return mesh_.Get(); }
  void Reset();
  // A mesh resource with a segment, in state 7 or above.
  bool IsReady() const override;
  bool IsConvertedFromOldDat() const;

  // Transform and matrices (column-major, column vectors).
  void SetPosition(const float p[3]);
  void SetRotation(const float degrees[3]);
  // Only a positive scale is taken.
  void SetScale(float scale);
  float GetScale() const { return instance_.scale; }
  void SetProjectionAndView(const vitrel::Matrix4x4f& projection, const vitrel::Matrix4x4f& view);
  void SetMatrices(const vitrel::Matrix4x4f& projection, const vitrel::Matrix4x4f& view,
                   const vitrel::Matrix4x4f& model);
  void SetBorder(const float color[4], float width);
  void SetAlpha(float alpha) { instance_.alpha = alpha; }
  void SetClearBeforeDraw(bool on) { instance_.clear_before_draw = on; }
  void SetExtraPasses(bool on) { instance_.extra_passes = on; }
  SkeletonInstanceParam& Instance() override { return instance_; }
  const SkeletonInstanceParam& Instance() const { return instance_; }
  SkeletonOperator& Operator() override { return operator_; }
  vitrel::Matrix4x4f GetRootNodeSRT() const;

  // The per-frame pose (nothing without a render system); the first ready
  // call prepares the operator.
  void Update(vitrel::RenderSystem* render_system);
  // The pose step of Update.
  void UpdatePose();
  // Creates the GPU objects of a parsed mesh (state 9), then updates and
  // lays the model out with `parameter`.
  void Render(vitrel::RenderSystem* render_system, vitrel::LayoutParameter* parameter);
  // The animation time now (seconds since the time base).
  float Now() const;
  // Another clock; the time base restarts from its time now.
  void SetClock(MicrosClock clock);

  bool SetCurrentAnimation(const std::string& name);
  std::string GetCurrentAnimationName() const;
  void SetSequence(const std::vector<ActionClipData>& clips, const std::string& animation);
  void GetActionList(std::vector<ActionInfo>* out) const;
  void GetSequence(const std::string& animation, std::vector<ActionClipData>* out) const;
  float GetAnimationFps() const;
  AnimationErrorState SetActionPlayList(const std::vector<ActionPlayItem>& items);
  void ClearActionPlayList();
  std::string GetCurrentAction() const;
  void SetUseRestPose(bool on) { instance_.play.use_rest_pose = on; }
  bool PauseAction();
  bool ResumeAction();
  bool SetStayAtLastFrame(bool stay);
  bool IsActionPlaying() const { return !instance_.play.timing.finished; }

  bool SetEnableMultiAnimFlag(bool on) { return instance_.play.multi->setEnableMultiAnimFlag(on); }
  bool GetEnableMultiAnimFlag() const { return instance_.play.multi->enabled(); }
  std::vector<ActionClipData> GetAnimationSequences() const;
  void SetMultiAnimSequences(const std::vector<ActionClipData>& sequences);
  AnimationErrorState AddMultiActionPlayList(const std::vector<AnimPlayDesc>& entries, int32_t* id);
  AnimationErrorState AddMultiActionPlayListByClips(const std::vector<MultiActionClipDesc>& clips, int32_t* id);
  bool UpdateMultiActionPlayList(const std::vector<MultiActionClipDesc>& clips, int32_t id);
  bool RemoveMultiActionPlayListById(int32_t id) { return instance_.play.multi->removePlayList(id); }
  std::vector<AnimPlayDesc> GetMultiAnimPlayState() const { return instance_.play.multi->status(); }

  bool GetBoundingBox(float min[3], float max[3]) const;
  bool GetWorldBoundingBox(double min[3], double max[3]);
  int32_t GetMeshCount() const;
  bool GetSkinnedMeshBounds(float min[3], float max[3], int32_t mesh);

  bool SetMeshMaterial(const std::string& mesh, vitrel::Texture* texture, const float color[4]);
  bool SetMaterial(const std::string& material, vitrel::Texture* texture, const float color[4]);
  const MaterialOverrideTable& Overrides() const override { return overrides_; }
  bool SetIBLTextures(int32_t setting, vitrel::Texture* lambertian, vitrel::Texture* ggx, vitrel::Texture* lut,
                      const float rotation[9]);
  void SetIBLRotation(const vitrel::Matrix4x4f& matrix);

 private:
  int64_t Clock() const;
  const DataSegment* Segment() const;

  int32_t mode_;
  MicrosClock clock_;
  bool prepared_ = false;
  int64_t time_base_ = 0;
  SkeletonInstanceParam instance_;
  vitrel::SmartPtr<SkeletonAnimMesh> mesh_;
  SkeletonOperator operator_;
  MaterialOverrideTable overrides_;
  int32_t ibl_setting_ = -1;
  vitrel::SmartPtr<vitrel::Texture> ibl_textures_[3];
  float ibl_rotation_[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
};

// A mesh resource and a name: segment 0 of a parsed or created mesh has a
// mesh (or a material) of that name.
bool HasMeshName(const SkeletonAnimMesh* mesh, const std::string& name);
bool HasMaterialName(const SkeletonAnimMesh* mesh, const std::string& name);

}  // namespace Skeleton
