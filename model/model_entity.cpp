/*
 * Drives one model resource from raw bytes to batches ready to draw. SetData stores the bytes and
 * marks the resource data-ready, and later Update calls parse it and then commit it to the
 * framework's resource queue, one state per call. GLTFEntity adds a second, pending resource with
 * its own settings, so the old model stays current until the new one is ready. After such a swap
 * the data derived from the model is dropped and rebuilt: batches, names and poses. The per-frame
 * steps share scene_batches_ and node_poses_, so their order in GLTFEntity::Update matters.
 */
#include "model/model_entity.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <iterator>
#include <limits>

#include "model/gltf_resource.h"
#include "model/model_log.h"
#include "model/model_parser.h"
#include "model/model_render_effects.h"
#include "render/base/log.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/math/camera.h"
#include "render/math/math.h"
#include "render/system/maco_render_helpers.h"
#include "render/system/render_system.h"

namespace renderer {

namespace {

// Render-system versions of limited devices (no PBR, toon or image-based
// light).
constexpr int32_t kLimitedRenderVersions[] = {0, 2, 7};
// Floats of one joint matrix.
constexpr size_t kJointMatrixFloats = 16;
// Degrees to radians of the model's turn.
constexpr double kDegreesToRadians = 0.017453292519943;
// Blend factors of the entity's default blend.
constexpr uint32_t kBlendFactorSrcAlpha = 4;
constexpr uint32_t kBlendFactorOneMinusSrcAlpha = 5;

constexpr char kEntityLogModule[] = "skeleton";
constexpr char kEntityLogTag[] = "skeleton tool log";

// A finite double can still overflow a float: 1e39 passes isfinite, but the largest float is about
// 3.4e38, so the cast would give infinity. The range check catches that before the value reaches a
// single-precision render matrix.
bool FiniteAsFloat(double value) {
  return isfinite(value) && fabs(value) <= static_cast<double>(std::numeric_limits<float>::max());
}

}  // namespace

bool TransformController::Set(int32_t mode, const double* position) {
  // The three components are checked before mode_ or position_ is written, so a refused call
  // leaves both as they were. With a null position the mode alone changes.
  if (position != nullptr &&
      !(FiniteAsFloat(position[0]) && FiniteAsFloat(position[1]) && FiniteAsFloat(position[2]))) {
    return false;
  }
  mode_ = mode;
  if (position != nullptr) {
    for (int i = 0; i < 3; ++i) position_[i] = position[i];
  }
  return true;
}

bool TransformController::SetRotation(const vitrel::Vector3f& degrees) {
  if (!(isfinite(degrees.x) && isfinite(degrees.y) && isfinite(degrees.z))) return false;
  rotation_ = degrees;
  return true;
}

// The matrix stays in doubles here because positions can be too large for floats; PlacedMatrix
// narrows it after moving it near the camera.
void TransformController::GetWorldMatrix(double scale, double matrix[16]) const {
  const vitrel::Matrix4x4f rotation = maco::QuaternionToMatrix(maco::QuaternionFromEuler(
      rotation_.x * kDegreesToRadians, rotation_.y * kDegreesToRadians, rotation_.z * kDegreesToRadians));
  // S x R: each rotation column scaled; then the translation column.
  for (int column = 0; column < 4; ++column) {
    for (int row = 0; row < 4; ++row) {
      const double value = rotation.m[column * 4 + row];
      // Only the upper 3x3 block is scaled. Scaling element 15 as well would cancel the scale once
      // coordinates are divided by w.
      matrix[column * 4 + row] = column < 3 && row < 3 ? value * scale : value;
    }
  }
  matrix[12] = position_[0];
  matrix[13] = position_[1];
  matrix[14] = position_[2];
}

ModelEntity::ModelEntity() = default;
ModelEntity::~ModelEntity() = default;

void ModelEntity::OnResourceState(vitrel::Framework* framework, vitrel::GraphicsResource* resource) {
  if (resource == nullptr) return;
  // The state is read once, so one call performs at most one step. A resource that the parse below
  // leaves in the parsed state is committed by a later call, not by this one.
  const int32_t state = resource->GetState();
  if (state == kModelResourceParsed) {
    vitrel::ResourceQueue* queue = framework != nullptr ? framework->GetResourceQueue() : nullptr;
    if (queue != nullptr) queue->Commit(resource, false);
  } else if (state == kModelResourceDataReady) {
    if (IsAsyncParse()) {
      // The return value is ignored and the state is not changed here. With the base
      // ParseModelAsync, which merely logs, the resource stays data-ready and comes back here on
      // the next Update.
      ParseModelAsync(framework, resource);
      return;
    }
    vitrel::SmartPtr<vitrel::Parser> parser = CreateParser();
    ModelParser(gpu_dequant_, keep_compressed_textures_, parser.Get(), 0)
        .DoParse(data_holder_.Get(), resource, framework);
  }
}

bool ModelEntity::ParseModelAsync(vitrel::Framework* framework, vitrel::GraphicsResource* resource) {
  (void)framework;
  (void)resource;
  MD_LOGI(kEntityLogModule, kEntityLogTag, "Only gltf support parse model async!");
  return false;
}

vitrel::SmartPtr<vitrel::RefCounted> ModelEntity::CreateRenderEffects(vitrel::Framework* framework, int32_t pick_id) {
  (void)framework;
  (void)pick_id;
  return nullptr;
}

void ModelEntity::Update(vitrel::Framework* framework) {
  if (current_) OnResourceState(framework, current_.Get());
}

bool ModelEntity::SetData(vitrel::Framework* framework, vitrel::DataBlock* data) {
  (void)framework;
  // The pending resource takes precedence, so bytes given after a replacement was set belong to
  // the replacement and not to the model being shown.
  vitrel::GraphicsResource* target = pending_ ? pending_.Get() : current_.Get();
  // Bytes are accepted only while the target has none. A second call for the same target finds it
  // data-ready and is ignored, yet still returns true, so the caller cannot tell from the result
  // whether the bytes were kept.
  if (target == nullptr || target->GetState() != kModelResourceNoData || data == nullptr || data->data() == nullptr ||
      data->size() == 0) {
    return true;
  }
  // The bytes go into a new holder rather than the existing one, so anyone still holding a
  // reference to the old holder keeps its contents unchanged. If the copy fails, both data_holder_
  // and the target's state stay as they were.
  auto fresh = vitrel::MakeSmart<maco::ModelDataHolder>();
  if (!fresh->Block().SetData(data->data(), data->size(), vitrel::kDataBlockCopy)) return true;
  data_holder_ = fresh;
  // The state changes after the holder is stored, because OnResourceState parses data_holder_ as
  // soon as it sees a data-ready resource.
  target->SetState(kModelResourceDataReady);
  return true;
}

bool ModelEntity::GetBoundingBox(double min[3], double max[3], bool world) {
  (void)min;
  (void)max;
  (void)world;
  return false;
}

void ModelEntity::SetResource(vitrel::GraphicsResource* resource) {
  if (!current_) {
    current_ = resource;
  } else {
    pending_ = resource;
  }
}

bool ModelEntity::HitTest(vitrel::Framework* framework, const double point[3]) {
  (void)framework;
  (void)point;
  return false;
}

bool ModelEntity::IsVisible(vitrel::Framework* framework) {
  (void)framework;
  return false;
}

bool ModelEntity::UpdateRenderParam(int32_t mode, const double* position) {
  EnsureTransform();
  return transform_->Set(mode, position);
}

bool ModelEntity::SetScale(float scale) {
  // Zero and negative scales are accepted; just NaN and infinities are refused.
  if (!isfinite(scale)) return false;
  scale_ = scale;
  return true;
}

bool ModelEntity::SetRotation(const vitrel::Vector3f& degrees) {
  EnsureTransform();
  return transform_->SetRotation(degrees);
}

// Creates the transform on first use, so GetTransform returns null until a placement, a rotation
// or a matrix has been asked for. Code that dereferences transform_ calls this first.
void ModelEntity::EnsureTransform() {
  if (!transform_) transform_ = std::make_unique<TransformController>();
}

bool ModelEntity::SetMeshMaterial(const char* name, vitrel::RefCounted* material) {
  (void)name;
  (void)material;
  return false;
}

vitrel::BlendDesc GLTFEntity::DefaultModelBlend() {
  vitrel::BlendDesc blend;
  blend.color_src = blend.alpha_src = kBlendFactorSrcAlpha;
  blend.color_dst = blend.alpha_dst = kBlendFactorOneMinusSrcAlpha;
  return blend;
}

vitrel::DepthStencilDesc GLTFEntity::DefaultModelDepthStencil() {
  vitrel::DepthStencilDesc depth;
  depth.depth_test = 1;
  depth.depth_write = 1;
  // Less-or-equal lets a fragment pass at exactly the stored depth. With a strict comparison, a
  // later pass that redraws the same surface would be rejected by the depth the earlier pass
  // wrote.
  depth.depth_compare = vitrel::kCompareLessEqual;
  return depth;
}

vitrel::SmartPtr<PooledModelRenderEffect> GLTFEntity::CreateRenderEffect(uint32_t type) {
  vitrel::SmartPtr<PooledModelRenderEffect> effect;
  switch (type) {
    case kRenderEffectUnlit:
      effect = vitrel::MakeSmart<ModelSkeletonUnlitRenderEffect>();
      break;
    case kRenderEffectPbr:
      effect = vitrel::MakeSmart<ModelSkeletonPbrRenderEffect>();
      break;
    case kRenderEffectToon:
      effect = vitrel::MakeSmart<ModelSkeletonToonRenderEffect>();
      break;
    case kRenderEffectAnim:
      effect = vitrel::MakeSmart<ModelSkeletonAnimRenderEffect>();
      break;
    default:
      // Returns before SetPool below, since no effect exists to attach. AcquireRenderEffect passes
      // this null on to its caller.
      return nullptr;
  }
  effect->SetPool(effect_pool_.Get());
  return effect;
}

vitrel::SmartPtr<PooledModelRenderEffect> GLTFEntity::AcquireRenderEffect(uint32_t type) {
  vitrel::SmartPtr<PooledModelRenderEffect> idle = effect_pool_->Take(type);
  if (idle) return idle;
  return CreateRenderEffect(type);
}

bool GLTFEntity::HasTexcoordAndNormal() const {
  const md::GLTFResource* model = ReadyModel();
  if (model == nullptr) return false;
  const uint32_t needed = md::kGltfSemanticTexcoord | md::kGltfSemanticNormal;
  // Comparing with the full mask requires both bits. A plain non-zero test would also accept a
  // model with normals but no texture coordinates.
  return (model->GetVertexSemantics() & needed) == needed;
}

bool GLTFEntity::IsLimitedRenderDevice(const vitrel::Framework* framework) {
  const vitrel::RenderSystem* render_system = framework != nullptr ? framework->GetRenderSystem() : nullptr;
  if (render_system == nullptr) return false;
  const int32_t version = static_cast<int32_t>(render_system->GetVersion());
  return std::find(std::begin(kLimitedRenderVersions), std::end(kLimitedRenderVersions), version) !=
         std::end(kLimitedRenderVersions);
}

// Clears what was derived from the current model, and must run whenever current_ changes.
// UpdateAnimations compares only node counts, so without this a new model with as many nodes as
// the old one would keep the old rest poses. Clearing batches_synced_ makes SyncSceneBatchInfo
// build the batches again.
void GLTFEntity::ForgetModel() {
  batches_synced_ = false;
  scene_batches_.clear();
  mesh_names_.clear();
  material_names_.clear();
  rest_poses_.clear();
  node_poses_.clear();
}

void GLTFEntity::SetResource(vitrel::GraphicsResource* resource) {
  if (current_) {
    // A null resource withdraws the pending model, and what was written for
    // it; the setters then write the current settings again.
    pending_ = resource;
    // From here the setters that use Writable() fill pending_settings_, which starts from defaults
    // and not from a copy of the current settings. Lights or materials the new model needs must
    // therefore be set after this call.
    pending_writes_ = resource != nullptr;
    if (resource == nullptr) pending_settings_ = GLTFEntitySettings();
    return;
  }
  ModelEntity::SetResource(resource);
  current_settings_ = GLTFEntitySettings();
  ForgetModel();
}

// The pointer is borrowed from current_ and is valid while that reference is held. It is null
// before the ready state, and also for a resource of another kind because of the dynamic_cast, so
// callers test for null instead of checking the state themselves.
md::GLTFResource* GLTFEntity::ReadyModel() const {
  if (!current_ || current_->GetState() != kModelResourceReady) return nullptr;
  return dynamic_cast<md::GLTFResource*>(current_.Get());
}

void GLTFEntity::Update(vitrel::Framework* framework) {
  ModelEntity::Update(framework);
  if (pending_) {
    OnResourceState(framework, pending_.Get());
    if (pending_->GetState() == kModelResourceReady) {
      // The swap drops this entity's reference to the old model. It happens before the steps
      // below, so the new model gets its batches, poses and materials in the same Update.
      current_ = pending_;
      pending_ = nullptr;
      current_settings_ = std::move(pending_settings_);
      // A moved-from object has unspecified contents, so the pending settings are reset for the
      // next replacement. pending_writes_ is cleared next, so Writable() gives the settings just
      // moved in.
      pending_settings_ = GLTFEntitySettings();
      pending_writes_ = false;
      ForgetModel();
    }
  }
  // The batches come first because the sort, the materials and the joint matrices all work on
  // scene_batches_. The animation step must precede the joint matrices, which read the poses it
  // writes.
  SyncSceneBatchInfo();
  SortTransparentBatches(framework);
  UpdateAnimations();
  UpdateMaterials();
  UpdateJointMatrices();
}

namespace {

// The local matrix of a pose: translation x rotation x scale (column-major).
vitrel::Matrix4x4f PoseMatrix(const NodePose& pose) {
  const float x = pose.rotation[0], y = pose.rotation[1], z = pose.rotation[2], w = pose.rotation[3];
  const float* s = pose.scale;
  vitrel::Matrix4x4f m;
  m.m[0] = (1 - 2 * (y * y + z * z)) * s[0];
  m.m[1] = 2 * (x * y + z * w) * s[0];
  m.m[2] = 2 * (x * z - y * w) * s[0];
  m.m[3] = 0;
  m.m[4] = 2 * (x * y - z * w) * s[1];
  m.m[5] = (1 - 2 * (x * x + z * z)) * s[1];
  m.m[6] = 2 * (y * z + x * w) * s[1];
  m.m[7] = 0;
  m.m[8] = 2 * (x * z + y * w) * s[2];
  m.m[9] = 2 * (y * z - x * w) * s[2];
  m.m[10] = (1 - 2 * (x * x + y * y)) * s[2];
  m.m[11] = 0;
  m.m[12] = pose.translation[0];
  m.m[13] = pose.translation[1];
  m.m[14] = pose.translation[2];
  m.m[15] = 1;
  return m;
}

}  // namespace

void GLTFEntity::UpdateJointMatrices() {
  md::GLTFResource* model = ReadyModel();
  if (model == nullptr || node_poses_.empty()) return;
  const std::vector<md::GLTFNodeRest>& nodes = model->GetNodes();
  const size_t count = std::min(nodes.size(), node_poses_.size());
  vitrel::Matrix4x4f root;
  memcpy(root.m, model->GetRootMatrix(), sizeof root.m);
  node_worlds_.resize(count);
  // The storage is reused, but the flags must be cleared on every call because the poses may have
  // changed. A flag left at 1 would keep a node's matrix from the previous frame.
  node_world_done_.assign(count, 0);
  // World matrices root first; a parent chain longer than the node count is
  // a cycle and ends there.
  std::vector<size_t>& chain = joint_chain_;
  for (size_t i = 0; i < count; ++i) {
    chain.clear();
    size_t at = i;
    // Climbs from the node towards its root and stops at an ancestor already computed, so shared
    // ancestors are worked out once. With two nodes that are each other's parent, the chain grows
    // to 0, 1, 0 and then exceeds the count of 2.
    while (node_world_done_[at] == 0 && chain.size() <= count) {
      chain.push_back(at);
      const int32_t parent = nodes[at].parent;
      if (parent < 0 || static_cast<size_t>(parent) >= count) break;
      at = static_cast<size_t>(parent);
    }
    // Walks the chain backwards so a parent is ready before its child. For the cycle 0, 1, 0 the
    // last entry finds its parent not done and is placed under the root, node 1 then hangs under
    // node 0, and the first entry is skipped as done.
    for (size_t k = chain.size(); k-- > 0;) {
      const size_t node = chain[k];
      if (node_world_done_[node] != 0) continue;
      const int32_t parent = nodes[node].parent;
      const vitrel::Matrix4x4f local = PoseMatrix(node_poses_[node]);
      if (parent >= 0 && static_cast<size_t>(parent) < count && node_world_done_[parent] != 0) {
        // Multiply applies its second argument first and its third one after, so this is parent x
        // local in column-vector terms.
        vitrel::Matrix4x4f::Multiply(node_worlds_[node], local, node_worlds_[static_cast<size_t>(parent)]);
      } else {
        // A root node hangs under its scene's root (the batches' world
        // matrices hold it too, so it cancels in the joint matrices).
        vitrel::Matrix4x4f::Multiply(node_worlds_[node], local, root);
      }
      node_world_done_[node] = 1;
    }
  }
  const std::vector<md::GLTFRenderBatch>& primitives = model->GetBatches();
  for (const vitrel::SmartPtr<SceneBatchInfo>& group : scene_batches_) {
    for (std::vector<SceneBatch>* list : {&group->opaque, &group->blend}) {
      for (SceneBatch& batch : *list) {
        // The batch stores an index into the model's primitives, so the batches and the model must
        // belong together; ForgetModel at each change of model keeps that true.
        const md::GLTFRenderBatch& primitive = primitives[batch.primitive];
        if (primitive.skin < 0 || static_cast<size_t>(primitive.skin) >= model->GetSkins().size()) continue;
        const md::GLTFSkin& skin = model->GetSkins()[static_cast<size_t>(primitive.skin)];
        vitrel::Matrix4x4f mesh;
        memcpy(mesh.m, primitive.world_matrix, sizeof mesh.m);
        // Removes the mesh's own placement, which the batch's world matrix also holds. Take
        // offsets along x: root 10, mesh at world 10, joint at 3 below the root with an inverse
        // bind of -3. The result is 13 - 3 - 10 = 0, so vertices stay put. Moving the joint to 5
        // gives 15 - 3 - 10 = 2, just the movement of the joint.
        const vitrel::Matrix4x4f inverse_mesh = vitrel::Matrix4x4f::Inverse(mesh);
        batch.joint_matrices.resize(skin.joints.size() * kJointMatrixFloats);
        for (size_t j = 0; j < skin.joints.size(); ++j) {
          const int32_t joint = skin.joints[j];
          vitrel::Matrix4x4f bind;
          memcpy(bind.m, &skin.inverse_bind[j * kJointMatrixFloats], sizeof bind.m);
          vitrel::Matrix4x4f world = vitrel::Matrix4x4f::Identity();
          // A joint index outside the node list keeps the identity as its world matrix, so a bad
          // index cannot read past node_worlds_.
          if (joint >= 0 && static_cast<size_t>(joint) < count) world = node_worlds_[static_cast<size_t>(joint)];
          vitrel::Matrix4x4f joint_bind;
          vitrel::Matrix4x4f::Multiply(joint_bind, bind, world);  // world x bind
          vitrel::Matrix4x4f result;
          vitrel::Matrix4x4f::Multiply(result, joint_bind, inverse_mesh);  // inverse(mesh) x world x bind
          memcpy(&batch.joint_matrices[j * kJointMatrixFloats], result.m, sizeof result.m);
        }
      }
    }
  }
}

bool GLTFEntity::UpdateAnimations() {
  md::GLTFResource* model = ReadyModel();
  if (model == nullptr) return false;
  const std::vector<md::GLTFNodeRest>& nodes = model->GetNodes();
  // True on the first run after ForgetModel emptied the poses, unless the model has no nodes. The
  // rest poses are copied from the model once, and node_poses_ starts equal to them so the joint
  // matrices have valid input even with no track playing.
  if (rest_poses_.size() != nodes.size()) {
    rest_poses_.assign(nodes.size(), NodePose());
    for (size_t i = 0; i < nodes.size(); ++i) {
      memcpy(rest_poses_[i].translation, nodes[i].translation, sizeof rest_poses_[i].translation);
      memcpy(rest_poses_[i].rotation, nodes[i].rotation, sizeof rest_poses_[i].rotation);
      memcpy(rest_poses_[i].scale, nodes[i].scale, sizeof rest_poses_[i].scale);
    }
    node_poses_ = rest_poses_;
  }
  return tracks_.Update(model, rest_poses_, &node_poses_);
}

bool GLTFEntity::SetUniLight(const UniLight* lights, uint32_t count) {
  // A null list with a count of zero is allowed and removes the lights.
  if (lights == nullptr && count > 0) return false;
  GLTFEntitySettings& settings = Writable();
  uint32_t kept = count;
  if (count > kModelUniLightCount) {
    MD_LOGI(kEntityLogModule, kEntityLogTag, "uni light count %u, only %u kept", count,
            static_cast<uint32_t>(kModelUniLightCount));
    kept = static_cast<uint32_t>(kModelUniLightCount);
  }
  for (uint32_t i = 0; i < kept; ++i) settings.lights[i] = lights[i];
  // Entries beyond the new count keep their earlier values, so readers must stop at light_count.
  settings.light_count = kept;
  return true;
}

const UniLight* GLTFEntity::GetUniLights(uint32_t* count) const {
  // Reads the current settings, not the writable ones. Lights set while a replacement is pending
  // do not show up here until the swap.
  if (count != nullptr) *count = current_settings_.light_count;
  return current_settings_.lights;
}

namespace {

// Resets the whole material first, which removes textures left by an earlier custom material. It
// also overwrites the unlit flag with the model's own, so both callers combine it with
// pipeline_unlit_ again afterwards.
void CopyModelMaterial(const md::GLTFRenderBatch& primitive, BatchMaterial* material) {
  *material = BatchMaterial();
  for (int i = 0; i < 4; ++i) {
    material->base_color[i] = primitive.base_color[i];
    material->emissive[i] = primitive.emissive[i];
  }
  material->alpha_mode = primitive.alpha_mode;
  material->double_sided = primitive.double_sided;
  material->unlit = primitive.unlit;
}

}  // namespace

void GLTFEntity::SyncSceneBatchInfo() {
  md::GLTFResource* model = ReadyModel();
  if (batches_synced_ || model == nullptr) return;
  ForgetModel();
  // The decoded model keeps the primitives of the scene it was read from:
  // one group.
  auto group = vitrel::MakeSmart<SceneBatchInfo>();
  const std::vector<md::GLTFRenderBatch>& primitives = model->GetBatches();
  for (size_t i = 0; i < primitives.size(); ++i) {
    const md::GLTFRenderBatch& primitive = primitives[i];
    SceneBatch batch;
    // The index ties the batch to its primitive for good. Sorting reorders the blend list, so a
    // batch's place in the list says nothing about which primitive it draws.
    batch.primitive = i;
    CopyModelMaterial(primitive, &batch.material);
    batch.material.unlit = batch.material.unlit || pipeline_unlit_;
    mesh_names_.insert(primitive.mesh_name);
    if (primitive.material >= 0) {
      batch.has_material = true;
      material_names_.insert(primitive.material_name);
      (primitive.alpha_mode == md::kGltfAlphaBlend ? group->blend : group->opaque).push_back(std::move(batch));
    } else {
      MD_LOGI(kEntityLogModule, kEntityLogTag, "material not exsist! mesh name: %s", primitive.mesh_name.c_str());
      // A primitive without a material is drawn as opaque and has_material stays false, so
      // UpdateMaterials passes it over even when a custom material is set under its mesh name.
      group->opaque.push_back(std::move(batch));
    }
  }
  scene_batches_.push_back(std::move(group));
  batches_synced_ = true;
}

void GLTFEntity::SortTransparentBatches(vitrel::Framework* framework) {
  md::GLTFResource* model = ReadyModel();
  if (model == nullptr) return;
  // Model matrix: the override matrix, else the placement at unit scale;
  // view matrix: the framework's camera (identity without one).
  vitrel::Matrix4x4f model_matrix;
  if (has_override_matrix_) {
    for (int i = 0; i < 16; ++i) model_matrix.m[i] = override_matrix_[i];
  } else {
    EnsureTransform();
    double placement[16];
    transform_->GetWorldMatrix(1.0, placement);
    model_matrix = vitrel::Matrix4x4f::FromDouble(placement);
  }
  vitrel::Matrix4x4f view = vitrel::Matrix4x4f::Identity();
  if (framework != nullptr && framework->GetCamera() != nullptr) view = framework->GetCamera()->GetViewMatrix();
  vitrel::Matrix4x4f view_model;
  vitrel::Matrix4x4f::Multiply(view_model, model_matrix, view);  // view x model
  const std::vector<md::GLTFRenderBatch>& primitives = model->GetBatches();
  for (const vitrel::SmartPtr<SceneBatchInfo>& group : scene_batches_) {
    for (SceneBatch& batch : group->blend) {
      const md::GLTFRenderBatch& primitive = primitives[batch.primitive];
      vitrel::Matrix4x4f node;
      for (int i = 0; i < 16; ++i) node.m[i] = primitive.world_matrix[i];
      vitrel::Matrix4x4f full;
      vitrel::Matrix4x4f::Multiply(full, node, view_model);  // view x model x node
      const float centre[4] = {primitive.centre[0], primitive.centre[1], primitive.centre[2], 1.0f};
      // The depth is the distance along the view axis of the primitive's centre. The absolute
      // value makes the result independent of whether the view looks along positive or negative z.
      batch.depth = fabsf(vitrel::Matrix4x4f::TransformVector4(centre, full).z);
    }
    // Blending needs what lies behind to be drawn already, so the farthest comes first: depths 3,
    // 12 and 7 become 12, 7, 3. The order of equal depths is not fixed, as std::sort is not
    // stable. Opaque batches keep the model's order.
    std::sort(group->blend.begin(), group->blend.end(),
              [](const SceneBatch& a, const SceneBatch& b) { return a.depth > b.depth; });
  }
}

bool GLTFEntity::SetCustomMeshMaterial(const std::string& mesh, ModelMaterial* material) {
  // Relies on the numeric order of the states: parsed (7) to ready (9) pass, while data-ready (5)
  // and a failed parse (12) are refused. A name the model does not have is still accepted here and
  // merely logged by UpdateMaterials.
  if (!current_ || current_->GetState() < kModelResourceParsed || current_->GetState() > kModelResourceReady) {
    return false;
  }
  GLTFEntitySettings& settings = Writable();
  settings.mesh_materials[mesh] = material;
  settings.materials_dirty = true;
  MD_LOGI(kEntityLogModule, kEntityLogTag, "gltf custom mesh material: [%s, %p]", mesh.c_str(),
          static_cast<void*>(material));
  return true;
}

bool GLTFEntity::SetCustomMaterial(const std::string& name, ModelMaterial* material) {
  if (!current_ || current_->GetState() < kModelResourceParsed || current_->GetState() > kModelResourceReady) {
    return false;
  }
  GLTFEntitySettings& settings = Writable();
  settings.materials[name] = material;
  settings.materials_dirty = true;
  MD_LOGI(kEntityLogModule, kEntityLogTag, "gltf custom material: [%s, %p]", name.c_str(),
          static_cast<void*>(material));
  return true;
}

// The dirty flag is what restores the look of the model: the next material update copies each
// batch's material from its primitive again and finds no custom entry to lay over it.
void GLTFEntity::RemoveAllMaterial() {
  GLTFEntitySettings& settings = Writable();
  settings.mesh_materials.clear();
  settings.materials.clear();
  settings.materials_dirty = true;
}

bool GLTFEntity::UpdateMaterials() {
  md::GLTFResource* model = ReadyModel();
  // Returning before the flag is cleared keeps a change waiting until the model is ready.
  if (model == nullptr || !current_settings_.materials_dirty) return false;
  const GLTFEntitySettings& settings = Writable();
  for (const auto& entry : settings.mesh_materials) {
    if (mesh_names_.count(entry.first) == 0) {
      MD_LOGI(kEntityLogModule, kEntityLogTag, "mesh name %s not found!", entry.first.c_str());
    }
  }
  for (const auto& entry : settings.materials) {
    if (material_names_.count(entry.first) == 0) {
      MD_LOGI(kEntityLogModule, kEntityLogTag, "material name %s not found!", entry.first.c_str());
    }
  }
  for (const vitrel::SmartPtr<SceneBatchInfo>& group : scene_batches_) {
    for (SceneBatch& batch : group->blend) {
      if (batch.has_material) ApplyCustomMaterial(*model, &batch);
    }
    for (SceneBatch& batch : group->opaque) {
      if (batch.has_material) ApplyCustomMaterial(*model, &batch);
    }
  }
  current_settings_.materials_dirty = false;
  return true;
}

void GLTFEntity::SetPipelineUnlitModeEnable(bool enable) {
  pipeline_unlit_ = enable;
  md::GLTFResource* model = ReadyModel();
  if (model == nullptr || !batches_synced_) return;
  const std::vector<md::GLTFRenderBatch>& primitives = model->GetBatches();
  for (const vitrel::SmartPtr<SceneBatchInfo>& group : scene_batches_) {
    for (std::vector<SceneBatch>* list : {&group->opaque, &group->blend}) {
      for (SceneBatch& batch : *list) {
        // Recomputed from the primitive because the batch's own flag may already have been forced
        // on. With enable false, a primitive that is unlit by itself stays unlit. Before the
        // batches exist the stored flag is enough, since SyncSceneBatchInfo reads it.
        if (batch.primitive < primitives.size()) batch.material.unlit = enable || primitives[batch.primitive].unlit;
      }
    }
  }
}

bool GLTFEntity::HasModelBatches() {
  md::GLTFResource* model = ReadyModel();
  return model != nullptr && !model->GetBatches().empty();
}

// Starts from the model's material and then lays the custom one over it, so applying it repeatedly
// gives the same result and nothing of a replaced custom material remains.
void GLTFEntity::ApplyCustomMaterial(const md::GLTFResource& model, SceneBatch* batch) {
  const md::GLTFRenderBatch& primitive = model.GetBatches()[batch->primitive];
  CopyModelMaterial(primitive, &batch->material);
  batch->material.unlit = batch->material.unlit || pipeline_unlit_;
  const GLTFEntitySettings& settings = Writable();
  // A material under the mesh's name wins over one under the material's.
  auto found = settings.mesh_materials.find(primitive.mesh_name);
  if (found == settings.mesh_materials.end()) {
    found = settings.materials.find(primitive.material_name);
    if (found == settings.materials.end()) return;
  }
  const ModelMaterial* custom = found->second.Get();
  // A null entry under the mesh name still counts as found. It leaves the mesh with the model's
  // own material and hides an entry under the material's name.
  if (custom == nullptr) {
    MD_LOGI(kEntityLogModule, kEntityLogTag, "material is null");
    return;
  }
  for (size_t slot = 0; slot < kMaterialTextureSlots; ++slot) {
    // Empty slots are skipped, so a custom material can replace one texture and leave the other
    // slots as they are.
    if (custom->textures[slot]) batch->material.textures[slot] = custom->textures[slot];
  }
  if (custom->textures[kMaterialTextureEmissive]) {
    // The single custom value overwrites all four emissive components, but just when the material
    // brings its own emissive texture; otherwise the model's values stay.
    for (float& value : batch->material.emissive) value = custom->emissive_value;
  }
}

vitrel::Matrix4x4f GLTFEntity::ModelMatrix(const vitrel::Camera* camera) {
  vitrel::Matrix4x4f model;
  // The override is returned without subtracting the camera's origin, so it must already be
  // relative to the camera that the caller draws with.
  if (has_override_matrix_) {
    memcpy(model.m, override_matrix_, sizeof model.m);
    return model;
  }
  return PlacedMatrix(camera);
}

vitrel::Matrix4x4f ModelEntity::PlacedMatrix(const vitrel::Camera* camera) {
  EnsureTransform();
  double placement[16];
  GetTransform()->GetWorldMatrix(GetScale(), placement);
  if (camera != nullptr) {
    const vitrel::Vector3d origin = camera->GetOrigin();
    // Subtracting in doubles before narrowing keeps the precision. Near 13,000,000 floats are 1
    // apart, so 13,000,000.25 would lose its fraction; less an origin of 13,000,000 it becomes
    // 0.25, which a float holds exactly.
    placement[12] -= origin.x;
    placement[13] -= origin.y;
    placement[14] -= origin.z;
  }
  return vitrel::Matrix4x4f::FromDouble(placement);
}

bool GLTFEntity::SetOverrideMatrix(const float matrix[16]) {
  // The check runs over the full matrix before the copy starts. In a single loop, a bad last value
  // would leave the stored matrix half overwritten.
  for (int i = 0; i < 16; ++i) {
    if (!isfinite(matrix[i])) return false;
  }
  for (int i = 0; i < 16; ++i) override_matrix_[i] = matrix[i];
  has_override_matrix_ = true;
  return true;
}

void GLTFEntity::ReleaseNodeRenderObjects(std::vector<vitrel::SmartPtr<vitrel::RefCounted>>* objects) {
  // Clearing drops the list's references; an object that is also held elsewhere lives on. The list
  // itself stays with the caller.
  if (objects != nullptr) objects->clear();
}

void GLTFEntity::OnAnimationFrame(vitrel::Framework* framework) { (void)framework; }

bool GLTFEntity::GetMeshUvParams(vitrel::LayoutParameter* parameter, const std::string& mesh, MeshUvParams* params) {
  (void)parameter;
  (void)mesh;
  (void)params;
  return false;
}

}  // namespace renderer
