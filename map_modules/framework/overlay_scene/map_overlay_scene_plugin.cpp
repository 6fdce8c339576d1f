/*
 * Ties the overlay scene into the map core: a registered plugin answers the type name "overlay"
 * with a new scene or a new component host, and attaching that host to the scene creates the
 * interface object through which the scene is driven. Scene and interface hold plain pointers to
 * each other, so whichever goes first has to clear the other's pointer. The view functions at the
 * end answer the scene's questions from the user parameters and fall back to neutral values when
 * there are none.
 */
#include "map_modules/framework/overlay_scene/map_overlay_scene_plugin.h"

#include <string.h>

#include <memory>

#include "map_modules/config/zv_map_user_parameter.h"
#include "map_modules/framework/overlay_scene/overlay_render_queue_node.h"
#include "style/framework/zv_style_framework.h"

namespace veld {

namespace {

constexpr char kOverlaySceneType[] = "overlay";

}  // namespace

CMapOverlaySceneInterfaceImpl::~CMapOverlaySceneInterfaceImpl() {
  // Unhooks this object from a living scene, which would otherwise keep a pointer to a destroyed
  // interface. After detachScene the pointer is null and nothing is left to undo.
  if (m_scene != nullptr) m_scene->setSceneInterface(nullptr);
}

CMapOverlayComponent::~CMapOverlayComponent() = default;

void CMapOverlayComponent::AttachScene(vitrel::Scene* scene) {
  vitrel::ComponentHost::AttachScene(scene);
  auto* overlayScene = dynamic_cast<CMapOverlayScene*>(scene);
  // A scene of another type is still attached to the base host; it just gets no overlay interface.
  if (overlayScene == nullptr) return;
  // A second attach keeps the first interface.
  if (GetComponent(IMapOverlaySceneInterface::kKey) != nullptr) return;
  std::unique_ptr<vitrel::Component> face = std::make_unique<CMapOverlaySceneInterfaceImpl>(overlayScene);
  AddComponent(IMapOverlaySceneInterface::kKey, face);
}

CMapOverlayScenePlugin::~CMapOverlayScenePlugin() = default;

maco::MapCoreScene* CMapOverlayScenePlugin::CreateScene(const char* type) {
  if (type == nullptr || strcmp(type, kOverlaySceneType) != 0) return nullptr;
  return new CMapOverlayScene(m_view);
}

vitrel::ComponentHost* CMapOverlayScenePlugin::CreateComponent(const char* type, int32_t* componentId) {
  if (type == nullptr || strcmp(type, kOverlaySceneType) != 0) return nullptr;
  // The id is written only for a matching type; on a refusal the caller's variable keeps its
  // value.
  if (componentId != nullptr) *componentId = GetOverlayComponentId();
  return new CMapOverlayComponent();
}

bool RegisterOverlayScenePlugin(maco::MapCorePluginRegistry* registry, vitrel::Framework* framework,
                                OverlaySceneView* view) {
  // Runs before the registry check, so the node types are registered even when this function
  // returns false.
  RegisterOverlayInsertionPoints();
  if (registry == nullptr) return false;
  vitrel::SmartPtr<CMapOverlayScenePlugin> plugin = vitrel::MakeSmart<CMapOverlayScenePlugin>(view);
  return registry->Register(framework, kOverlaySceneType, plugin.Get());
}

bool UserParameterOverlaySceneView::IsMainMapPage() { return m_parameters != nullptr && m_parameters->IsMainMapPage(); }

bool UserParameterOverlaySceneView::HasFocusFeatureCodes(uint32_t key) {
  return m_parameters != nullptr && m_parameters->GetModeRules().HasFocusFeatureCodes(key);
}

bool UserParameterOverlaySceneView::IsFocusFeatureCode(uint32_t key, const std::string& code) {
  return m_parameters != nullptr && m_parameters->GetModeRules().IsFocusFeatureCode(key, code);
}

bool UserParameterOverlaySceneView::IsHookEnabled() { return m_parameters != nullptr && m_parameters->IsStateInList(); }

MapModeState UserParameterOverlaySceneView::GetMapModeState() {
  return m_parameters != nullptr ? m_parameters->getMapModeState() : MapModeState();
}

bool UserParameterOverlaySceneView::AddStyleListener(const std::shared_ptr<IStyleListener>& listener) {
  if (!m_styles) return false;
  // The listener is captured by reference, so the style user has to run this function before it
  // returns, not store it for later.
  return m_styles([&listener](CZvStyleFramework* styles) { styles->AddStyleListener(listener); });
}

bool UserParameterOverlaySceneView::RemoveStyleListener(const std::shared_ptr<IStyleListener>& listener) {
  if (!m_styles) return false;
  return m_styles([&listener](CZvStyleFramework* styles) { styles->RemoveStyleListener(listener); });
}

float UserParameterOverlaySceneView::GetCameraZoom() {
  return m_parameters != nullptr ? m_parameters->GetCameraZoom() : 0.0f;
}

}  // namespace veld
