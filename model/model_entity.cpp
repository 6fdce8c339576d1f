#include "model/model_entity.h"

#include <math.h>

#include <limits>

#include "model/model_log.h"
#include "model/model_parser.h"
#include "render/base/log.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"

namespace renderer {

namespace {

constexpr char kEntityLogModule[] = "skeleton";
constexpr char kEntityLogTag[] = "skeleton tool log";

bool FiniteAsFloat(double value) {
  return isfinite(value) && fabs(value) <= static_cast<double>(std::numeric_limits<float>::max());
}

}  // namespace

bool TransformController::Set(int32_t mode, const double* position) {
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

void TransformController::GetWorldMatrix(double scale, double matrix[16]) const {
  for (int i = 0; i < 16; ++i) matrix[i] = 0.0;
  matrix[0] = scale;
  matrix[5] = scale;
  matrix[10] = scale;
  matrix[12] = position_[0];
  matrix[13] = position_[1];
  matrix[14] = position_[2];
  matrix[15] = 1.0;
}

ModelEntity::ModelEntity() = default;
ModelEntity::~ModelEntity() = default;

void ModelEntity::OnResourceState(vitrel::Framework* framework, vitrel::GraphicsResource* resource) {
  if (resource == nullptr) return;
  const int32_t state = resource->GetState();
  if (state == kModelResourceParsed) {
    vitrel::ResourceQueue* queue = framework != nullptr ? framework->GetResourceQueue() : nullptr;
    if (queue != nullptr) queue->Commit(resource, false);
  } else if (state == kModelResourceDataReady) {
    if (IsAsyncParse()) {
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
  vitrel::GraphicsResource* target = pending_ ? pending_.Get() : current_.Get();
  if (target == nullptr || target->GetState() != kModelResourceNoData || data == nullptr || data->data() == nullptr ||
      data->size() == 0) {
    return true;
  }
  auto fresh = vitrel::MakeSmart<maco::ModelDataHolder>();
  if (!fresh->Block().SetData(data->data(), data->size(), vitrel::kDataBlockCopy)) return true;
  data_holder_ = fresh;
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
  if (!isfinite(scale)) return false;
  scale_ = scale;
  return true;
}

void ModelEntity::EnsureTransform() {
  if (!transform_) transform_ = std::make_unique<TransformController>();
}

bool ModelEntity::SetMeshMaterial(const char* name, vitrel::RefCounted* material) {
  (void)name;
  (void)material;
  return false;
}

GLTFEntity::GLTFEntity() = default;
GLTFEntity::~GLTFEntity() = default;

vitrel::SmartPtr<vitrel::RefCounted> GLTFEntity::TakeRenderer(int32_t kind) {
  auto found = renderer_pool_.find(kind);
  if (found == renderer_pool_.end() || found->second.empty()) return nullptr;
  vitrel::SmartPtr<vitrel::RefCounted> renderer = found->second.back();
  found->second.pop_back();
  return renderer;
}

void GLTFEntity::ReturnRenderer(int32_t kind, vitrel::RefCounted* renderer) {
  if (renderer != nullptr) renderer_pool_[kind].emplace_back(renderer);
}

bool GLTFEntity::SetOverrideMatrix(const float matrix[16]) {
  for (int i = 0; i < 16; ++i) {
    if (!isfinite(matrix[i])) return false;
  }
  for (int i = 0; i < 16; ++i) override_matrix_[i] = matrix[i];
  has_override_matrix_ = true;
  return true;
}

void GLTFEntity::ReleaseNodeRenderObjects(std::vector<vitrel::SmartPtr<vitrel::RefCounted>>* objects) {
  if (objects != nullptr) objects->clear();
}

void GLTFEntity::OnAnimationFrame(vitrel::Framework* framework) { (void)framework; }

}  // namespace renderer
