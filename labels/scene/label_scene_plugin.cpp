/*
 * Makes label scenes for the one type name it accepts, and keeps a reference to each so that all
 * can be unbound together later.
 */
#include "labels/scene/label_scene_plugin.h"

#include <string.h>

#include "labels/scene/label_render_queue.h"
#include "labels/scene/label_scene_ids.h"

namespace veld {

LabelScenePlugin::~LabelScenePlugin() = default;

maco::MapCoreScene* LabelScenePlugin::CreateScene(const char* type) {
  if (type == nullptr || strcmp(type, label_scene::kSceneTypeName) != 0) return nullptr;
  auto* scene = new LabelScene(m_params, m_styles);
  // This reference keeps the scene alive behind the raw pointer returned, until UnbindScenes drops
  // it.
  m_scenes.push_back(vitrel::SmartPtr<LabelScene>(scene));
  return scene;
}

void LabelScenePlugin::UnbindScenes() {
  for (const auto& scene : m_scenes) scene->Unbind();
  m_scenes.clear();
  m_params = nullptr;
  m_styles = nullptr;
}

bool RegisterLabelScenePlugin(maco::MapCorePluginRegistry* registry, vitrel::Framework* framework,
                              LabelScenePlugin* plugin) {
  // Runs before the null checks, so the queue types are registered even when the call answers
  // false.
  RegisterLabelRenderQueues();
  if (registry == nullptr || plugin == nullptr) return false;
  return registry->Register(framework, label_scene::kSceneTypeName, plugin);
}

}  // namespace veld
