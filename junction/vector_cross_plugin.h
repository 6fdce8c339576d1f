// The junction scene's operator and its host, and the "vmcross" map-core
// plugin that makes both with the scene.
#pragma once

#include <stdint.h>

#include "junction/vector_cross_operator.h"
#include "junction/vector_cross_scene.h"
#include "map_base/core/config/map_core_plugin.h"

class CZvVectorCrossSceneOperator : public CZvVectorCrossSceneOperatorBase {
 public:
  explicit CZvVectorCrossSceneOperator(CZvVectorCrossScene* scene) : scene_(scene) {}
  int32_t SetVectorData(const uint8_t* data, int32_t length, VectorCrossOverlayData* overlay,
                        CrossViewParams* params) override;
  void Clear() override;
  bool LayoutCross(vitrel::LayoutParameter* layout) override;
  bool LayoutLabels(vitrel::LayoutParameter* layout) override;
  bool ToLocal(const double point[3], int32_t sourceLevel, int32_t out[3]) override;
  uint8_t GetAttributeFlag() override { return scene_->GetAttributeFlag(); }
  void SetRefreshFlag(uint8_t flag) override { scene_->SetRefreshFlag(flag); }
  int32_t SetCrossState(int32_t type, void* data) override { return scene_->SetCrossState(type, data); }
  void Reserved() override {}
  int32_t ReservedValue() override { return 0; }
  vitrel::SmartPtr<vitrel::Texture> GetResourceTexture(const std::string& name) override {
    return scene_->GetResourceTexture(name);
  }
  int32_t HitTest(const int32_t rect[4]) override { return scene_->HitTest(rect); }
  CZvVectorCrossScene* GetScene() const { return scene_; }

 private:
  CZvVectorCrossScene* scene_;  // not owned; the host outlives no scene
};

// Made by the plugin's component factory; gives its scene an operator when
// the builder attaches the scene.
class CZvVectorCrossOperatorHost : public vitrel::ComponentHost {
 public:
  CZvVectorCrossOperatorHost() = default;
  ~CZvVectorCrossOperatorHost() override;
  void AttachScene(vitrel::Scene* scene) override;
  // Makes the scene's operator under kVectorCrossOperatorKey; false (the
  // new operator is dropped, the present one stays) when the key is taken
  // or there is no junction scene.
  bool CreateOperator(vitrel::Scene* scene);
};

class CZvVectorCrossPlugin : public maco::MapCorePlugin {
 public:
  // `reader`: the view's resource files, handed to every scene it makes.
  explicit CZvVectorCrossPlugin(CrossResourceReader reader = CrossResourceReader()) : reader_(std::move(reader)) {}
  ~CZvVectorCrossPlugin() override;
  // "vmcross" gives a new junction scene; any other name null.
  maco::MapCoreScene* CreateScene(const char* type) override;
  // A new junction operator host; its id is GetVectorCrossHostId().
  vitrel::ComponentHost* CreateComponent(const char* type, int32_t* componentId) override;

 private:
  CrossResourceReader reader_;
};

// Registers the plugin under "vmcross" (a name already taken keeps its
// plugin; false then). Register it before the view's stand-in plugins.
// `reader` reads the view's resource files (none: the junction view draws
// without its named images).
bool RegisterVectorCrossPlugin(maco::MapCorePluginRegistry* registry, vitrel::Framework* framework,
                               CrossResourceReader reader = CrossResourceReader());
