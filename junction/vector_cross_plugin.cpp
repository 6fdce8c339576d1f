/*
 * Connects the junction scene to the engine: the plugin makes scenes and operator hosts, and a
 * host gives its scene an operator once the scene is attached. The operator then forwards the
 * engine's calls to that scene.
 */
#include "junction/vector_cross_plugin.h"

#include <memory>
#include <string>
#include <utility>

int32_t CZvVectorCrossSceneOperator::SetVectorData(const uint8_t* data, int32_t length, VectorCrossOverlayData* overlay,
                                                   CrossViewParams* params) {
  return scene_->SetVectorData(data, length, overlay, params);
}

void CZvVectorCrossSceneOperator::Clear() { scene_->ClearCross(); }

bool CZvVectorCrossSceneOperator::LayoutCross(vitrel::LayoutParameter* layout) { return scene_->LayoutCross(layout); }

bool CZvVectorCrossSceneOperator::LayoutLabels(vitrel::LayoutParameter* layout) { return scene_->LayoutLabels(layout); }

bool CZvVectorCrossSceneOperator::ToLocal(const double point[3], int32_t sourceLevel, int32_t out[3]) {
  return scene_->ToLocal(point, sourceLevel, out);
}

CZvVectorCrossOperatorHost::~CZvVectorCrossOperatorHost() { DeleteComponents(); }

void CZvVectorCrossOperatorHost::AttachScene(vitrel::Scene* scene) {
  vitrel::ComponentHost::AttachScene(scene);
  CreateOperator(scene);
}

bool CZvVectorCrossOperatorHost::CreateOperator(vitrel::Scene* scene) {
  // Gives null both for a null scene and for a scene of another class, so such a host stays
  // without an operator.
  auto* cross = dynamic_cast<CZvVectorCrossScene*>(scene);
  if (cross == nullptr) return false;
  std::unique_ptr<vitrel::Component> op = std::make_unique<CZvVectorCrossSceneOperator>(cross);
  return AddComponent(kVectorCrossOperatorKey, op);
}

CZvVectorCrossPlugin::~CZvVectorCrossPlugin() {}

maco::MapCoreScene* CZvVectorCrossPlugin::CreateScene(const char* type) {
  if (type == nullptr || std::string(type) != kVectorCrossSceneType) return nullptr;
  vitrel::SmartPtr<CZvVectorCrossScene> scene = vitrel::MakeSmart<CZvVectorCrossScene>();
  // The reader is copied, not moved, because the plugin may be asked for further scenes.
  scene->SetResourceReader(reader_);
  // The caller takes the first reference.
  return scene.Detach();
}

vitrel::ComponentHost* CZvVectorCrossPlugin::CreateComponent(const char* type, int32_t* componentId) {
  (void)type;
  // The id is an optional output; the host is made either way.
  if (componentId != nullptr) *componentId = GetVectorCrossHostId();
  // Detach gives up the local reference without releasing it, so the caller must take it over or
  // the host leaks.
  return vitrel::MakeSmart<CZvVectorCrossOperatorHost>().Detach();
}

bool RegisterVectorCrossPlugin(maco::MapCorePluginRegistry* registry, vitrel::Framework* framework,
                               CrossResourceReader reader) {
  if (registry == nullptr) return false;
  // The local reference ends on return, so the plugin lives on only through references the
  // registry holds.
  vitrel::SmartPtr<CZvVectorCrossPlugin> plugin = vitrel::MakeSmart<CZvVectorCrossPlugin>(std::move(reader));
  return registry->Register(framework, kVectorCrossSceneType, plugin.Get());
}
