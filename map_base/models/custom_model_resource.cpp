/*
 * Owns the GPU-object holder of a custom model and passes create and destroy requests on to it.
 * The holder is made on first demand, so the requests succeed without effect while it is absent.
 */
#include "map_base/models/custom_model_resource.h"

#include "map_base/models/model_constants.h"
#include "model/model_entity.h"

namespace maco {

CustomModelResource::CustomModelResource() : lod_record_(vitrel::MakeSmart<md::ModelLodRecord>()) {}

CustomModelResource::~CustomModelResource() {
  // Runs before the members are released, while the holder is still referenced.
  if (model_) model_->Destroy(nullptr);
}

CZvMqoModelResource* CustomModelResource::EnsureModelResource() {
  if (!model_) {
    model_ = vitrel::SmartPtr<CZvMqoModelResource>::Adopt(new CZvMqoModelResource());
    model_->SetKindWord(kCustomModelResourceKind);
    kind_word_ = kCustomModelResourceKind;
  }
  return model_.Get();
}

bool CustomModelResource::Load(vitrel::MemoryUsageParameter* parameter, vitrel::Framework* framework) {
  if (renderer::ModelEntity* entity = GetAttachedEntity()) {
    // The entity's current resource may be a different object from this one. In that case this
    // resource's own holder is not created here.
    vitrel::SmartPtr<vitrel::GraphicsResource> current = entity->GetResource();
    if (auto* resource = dynamic_cast<CustomModelResource*>(current.Get())) {
      if (resource->GetModelResource() != nullptr) resource->GetModelResource()->Create(parameter);
      resource->SetState(kModelStateReady);
    }
    entity->Update(framework);
    return true;
  }
  if (model_) model_->Create(parameter);
  return true;
}

bool CustomModelResource::Unload(vitrel::MemoryUsageParameter* parameter) {
  // The holder itself stays, so a later Create works on the same object.
  if (model_) model_->Destroy(parameter);
  return true;
}

bool CustomModelResource::Create(vitrel::MemoryUsageParameter* parameter) {
  if (parameter == nullptr) return false;
  if (model_) return model_->Create(parameter);
  return true;
}

bool CustomModelResource::Destroy(vitrel::MemoryUsageParameter* parameter) { return Unload(parameter); }

void CustomModelResource::GetName(std::string* name) const {
  if (name != nullptr) *name = name_;
}

}  // namespace maco
