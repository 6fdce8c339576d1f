// The plugin of scene type "label": it makes the view's label scene (in
// place of the stand-in plugin of the view's own scene types) and registers
// the label render queue types, so that the map configuration document's
// layout tree gets them.
//
// The view keeps the plugin and unbinds its scenes before its user
// parameters go (the render framework may keep the scenes longer).
#pragma once

#include <vector>

#include "labels/scene/label_scene.h"
#include "map_base/core/config/map_core_plugin.h"

class CZvMapUserParameter;

namespace veld {

class LabelScenePlugin : public maco::MapCorePlugin {
 public:
  // `params` (not owned) outlive the plugin's scenes until UnbindScenes.
  LabelScenePlugin(CZvMapUserParameter* params, LabelScene::StyleUser styles)
      : m_params(params), m_styles(std::move(styles)) {}
  ~LabelScenePlugin() override;

  // "label" gives a new label scene of the plugin's view; null for another
  // type.
  maco::MapCoreScene* CreateScene(const char* type) override;
  // Every scene made so far stops reading the view.
  void UnbindScenes();
  size_t GetSceneCount() const { return m_scenes.size(); }

 private:
  CZvMapUserParameter* m_params;
  LabelScene::StyleUser m_styles;
  std::vector<vitrel::SmartPtr<LabelScene>> m_scenes;
};

// Registers the label render queue types and `plugin` under "label" (a name
// already taken keeps its plugin; false then). Register it before the view's
// stand-in scene plugins.
bool RegisterLabelScenePlugin(maco::MapCorePluginRegistry* registry, vitrel::Framework* framework,
                              LabelScenePlugin* plugin);

}  // namespace veld
