// Pose evaluation of a skeleton model: animation time goes through the play
// list to a frame of the current animation (or, with several play lists,
// of each list's animation), the keys of the animated nodes are sampled at
// that frame, the node tree is walked to world matrices and the 33 bone
// matrices the skinning shaders read are filled. The per-instance values
// (transform, matrices, border, alpha, play state) live in a
// SkeletonInstanceParam.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "model/skeleton/mesh_draw_order.h"
#include "model/skeleton/skeleton_data.h"
#include "model/skeleton/skeleton_play_list.h"
#include "render/base/ref_counted.h"
#include "render/math/math.h"
#include "render/system/texture.h"

namespace Skeleton {

class SkeletonAnimMesh;

// Frames closer than this to the last applied one change nothing.
inline constexpr float kFrameEpsilon = 1e-8f;
// Weights summing to 1 within this end a blended bone matrix.
inline constexpr float kBoundsWeightTolerance = 1e-6f;
inline constexpr float kDefaultAnimationFps = 25.0f;
inline constexpr float kDefaultFrameCount = 1.0f;
// The preset border colour (RGBA).
inline constexpr float kDefaultBorderColor[4] = {0.337f, 0.514f, 0.91f, 1.0f};

struct PlayTiming {
  int64_t time_base = 0;
  bool finished = false;
  bool playing = true;
  bool resumed = false;
  bool stay_at_last_frame = true;
  float paused_at = -1.0f;
  float paused_local = -1.0f;
  float resumed_at = -1.0f;
  float last_mapped = -1.0f;
  float last_local_frame = -1.0f;
  void reset();
};

struct AnimationPlayState {
  float last_frame = -1.0f;
  bool use_rest_pose = false;
  std::vector<vitrel::Matrix4x4f> bone_matrices;
  skeletonActionData action_data;
  PlayTiming timing;
  std::unique_ptr<MultiAnimController> multi = std::make_unique<MultiAnimController>();
};

struct SkeletonInstanceParam {
  bool play_list_pending = false;
  std::vector<ActionPlayItem> pending_play_list;
  float position[3] = {0.0f, 0.0f, 0.0f};
  float rotation[3] = {0.0f, 0.0f, 0.0f};
  float scale = 1.0f;
  vitrel::Matrix4x4f view = vitrel::Matrix4x4f::Identity();
  vitrel::Matrix4x4f projection = vitrel::Matrix4x4f::Identity();
  vitrel::Matrix4x4f model = vitrel::Matrix4x4f::Identity();
  vitrel::Matrix4x4f combined = vitrel::Matrix4x4f::Identity();
  bool model_dirty = true;
  bool combined_dirty = true;
  float border_color[4] = {kDefaultBorderColor[0], kDefaultBorderColor[1], kDefaultBorderColor[2],
                           kDefaultBorderColor[3]};
  float border_width = 0.0f;
  float alpha = 1.0f;
  bool clear_before_draw = true;
  bool extra_passes = false;
  AnimationPlayState play;

  // Back to the initial values (the controller cleared, bone matrices
  // emptied).
  void reset();
  // The model matrix from position, rotation and scale when dirty, then
  // the combined one (model, then view, then projection) when dirty.
  void updateMatrices();
};

// The image-based light of the PBR drawing.
struct IBLTextureSet {
  int32_t mip_count = -1;
  vitrel::SmartPtr<vitrel::Texture> lambertian;
  vitrel::SmartPtr<vitrel::Texture> ggx;
  vitrel::SmartPtr<vitrel::Texture> lut;
  vitrel::Matrix4x4f rotation = vitrel::Matrix4x4f::Identity();
  bool Complete() const { return mip_count >= 0 && lambertian && ggx && lut; }
};

struct SkeletonUniformBlock {
  vitrel::Matrix4x4f view = vitrel::Matrix4x4f::Identity();
  vitrel::Matrix4x4f projection = vitrel::Matrix4x4f::Identity();
  vitrel::Matrix4x4f view_projection = vitrel::Matrix4x4f::Identity();
  vitrel::Matrix4x4f model = vitrel::Matrix4x4f::Identity();
  int32_t debug = 0;
  int32_t unlit = 0;
  IBLTextureSet ibl;
  float exposure = 0.0f;
  float normal_multiplier = 0.0f;
};

// A key list sampled at a frame (exposed for the tests of the sampling).
Vec3 SampleVec3(const std::vector<DataKeyVec3>& keys, float frame);
void SampleQuat(const std::vector<DataKeyQuat>& keys, float frame, float out[4]);

class SkeletonOperator : public MeshNodeMatrices {
 public:
  SkeletonOperator() = default;

  void reset();
  void attach(SkeletonInstanceParam* instance, SkeletonAnimMesh* mesh);
  SkeletonAnimMesh* mesh() const { return mesh_; }
  // Node matrices sized to the node count (identity).
  void prepare();

  // The pose at animation time t (seconds since the time base).
  void frameUpdate(float t);
  // Applies the single play list from start time t; an item naming no clip
  // of the current animation, or a clip without length, leaves the list
  // empty.
  void setUpSinglePlayList(const std::vector<ActionPlayItem>& items, float t);
  std::string getActionList(std::vector<std::string>* names, std::vector<float>* durations) const;
  int32_t getActionIndexbyName(const std::string& name) const;
  std::string getCurrentAction(float t) const;
  // `now` is the animation time of the call (seconds).
  bool pause(bool created);
  bool resume(bool created, float now);

  const vitrel::Matrix4x4f& nodeMatrix(size_t node) const;
  vitrel::Matrix4x4f nodeMatrixOfMesh(int32_t mesh) const override;
  // The weighted sum of the bone matrices of `ids` until the weights reach
  // 1 within `tolerance`; false for an id outside the palette.
  bool blendedBoneMatrix(const std::vector<int32_t>& ids, const std::vector<float>& weights, float tolerance,
                         vitrel::Matrix4x4f* out) const;
  // Widens min and max by the skinned, border-extruded vertices of a mesh;
  // false for a mesh outside the list, no bone matrices or bone slots
  // outside the palette.
  bool skinnedMeshBounds(float min[3], float max[3], int32_t mesh);
  SkeletonUniformBlock& uniforms() { return uniforms_; }
  const SkeletonUniformBlock& uniforms() const { return uniforms_; }

 private:
  void evaluate(const DataAnimation* animation, float frame, bool use_rest, bool only_animated);
  void multiFrameUpdate(float t);
  void restPoseOnce();

  bool rest_pending_ = true;
  std::vector<vitrel::Matrix4x4f> node_matrices_;
  SkeletonInstanceParam* instance_ = nullptr;
  SkeletonAnimMesh* mesh_ = nullptr;
  SkeletonUniformBlock uniforms_;
};

}  // namespace Skeleton
