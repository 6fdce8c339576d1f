// The resource of a custom model entity: its name, model mode, the GPU-object
// holder (created on demand by the parser), an attached entity and the
// level-of-detail record the model container fills (empty until the first
// segment decodes: that segment's default level then holds for all).
#pragma once

#include <stdint.h>

#include <string>

#include "map_base/models/mqo_model_resource.h"
#include "model/dat_parser.h"
#include "model/model_entity.h"
#include "render/base/ref_counted.h"
#include "render/framework/graphics_resource.h"

namespace vitrel {
class Framework;
}

namespace maco {

class CustomModelResource : public vitrel::GraphicsResource, public md::ModelLodHolder {
 public:
  CustomModelResource();
  // Releases the holder's GPU objects, then the references.
  ~CustomModelResource() override;

  // Creates the holder's GPU objects: with an attached entity, through the
  // entity's current resource, which is then ready (state 9) and the entity
  // updated; true.
  bool Load(vitrel::MemoryUsageParameter* parameter, vitrel::Framework* framework);
  // Releases the holder's GPU objects; true.
  bool Unload(vitrel::MemoryUsageParameter* parameter);
  // Render thread (the resource queue): creates the holder's GPU objects.
  bool Create(vitrel::MemoryUsageParameter* parameter) override;
  bool Destroy(vitrel::MemoryUsageParameter* parameter) override;
  void GetName(std::string* name) const;
  void SetName(const std::string& name) { name_ = name; }

  int32_t GetModelMode() const { return model_mode_; }
  void SetModelMode(int32_t mode) { model_mode_ = mode; }
  int32_t GetKindWord() const { return kind_word_; }
  void SetKindWord(int32_t kind) { kind_word_ = kind; }
  // The GPU-object holder, or null before the parser made it.
  CZvMqoModelResource* GetModelResource() const { return model_.Get(); }
  // The holder, made on first use (its kind word becomes 31).
  CZvMqoModelResource* EnsureModelResource();
  // Borrowed; the entity detaches itself (null) before it goes.
  void AttachEntity(renderer::ModelEntity* entity) { entity_ = entity; }
  renderer::ModelEntity* GetAttachedEntity() const { return entity_; }
  md::ModelLodRecord* GetLodRecord() override { return lod_record_.Get(); }

 private:
  std::string name_;
  int32_t model_mode_ = 0;
  vitrel::SmartPtr<CZvMqoModelResource> model_;
  // Borrowed: the entity holds this resource, so a reference back would
  // keep both alive.
  renderer::ModelEntity* entity_ = nullptr;
  int32_t kind_word_ = 0;
  vitrel::SmartPtr<md::ModelLodRecord> lod_record_;
};

}  // namespace maco
