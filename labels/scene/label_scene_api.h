// The label scene's named operations: what code outside the label scene
// (line labels, the route overlay, map messages, map-core loaders,
// smart-map components) reaches of it through operation ids and value
// lists, without linking against the label classes. The object is made
// and registered when the label plugin's component host starts for a
// view, added to the framework's object registry under key 1 and started.
//
// Every view registers the same names in the same order, so the ids agree;
// each id is kept in a process-wide variable that the first registration
// writes and later ones leave alone (views register on their own logic
// threads).
//
// Threads: registration and calls on the view's logic thread.
#pragma once

#include <stdint.h>

#include <atomic>

#include "render/base/ref_counted.h"
#include "render/framework/framework_service_keys.h"
#include "render/framework/scenes/scene_api.h"

namespace veld {
class LabelScene;
}  // namespace veld

namespace vitrel {
class Framework;
}

namespace veld {

class LabelSceneApi;
// Key of the label scene's operations in the framework's service table.
inline constexpr vitrel::ServiceKey<LabelSceneApi> kLabelSceneApiKey{vitrel::ServiceSlot::kLabelSceneOperations};

// The process-wide operation ids (SceneApi::kInvalidId until registered).
struct LabelSceneApiIds {
  std::atomic<int32_t> clearItems{SceneApi::kInvalidId};
  std::atomic<int32_t> clearFadeout{SceneApi::kInvalidId};
  std::atomic<int32_t> resetTextCache{SceneApi::kInvalidId};
  std::atomic<int32_t> loaderTypehead{SceneApi::kInvalidId};
  std::atomic<int32_t> clear{SceneApi::kInvalidId};
  std::atomic<int32_t> clearAll{SceneApi::kInvalidId};
  std::atomic<int32_t> getMvpMatrix{SceneApi::kInvalidId};
  std::atomic<int32_t> addFilter{SceneApi::kInvalidId};
  std::atomic<int32_t> removeFilter{SceneApi::kInvalidId};
  std::atomic<int32_t> getFilter{SceneApi::kInvalidId};
  std::atomic<int32_t> labelExist{SceneApi::kInvalidId};
  std::atomic<int32_t> registerCallback{SceneApi::kInvalidId};
  std::atomic<int32_t> unregisterCallback{SceneApi::kInvalidId};
  std::atomic<int32_t> addNaviRouteNameGroup{SceneApi::kInvalidId};
  std::atomic<int32_t> removeNaviRouteNameGroup{SceneApi::kInvalidId};
  std::atomic<int32_t> doExternalRectFilterForLineLabel{SceneApi::kInvalidId};
};
const LabelSceneApiIds& GetLabelSceneApiIds();

class LabelSceneApi : public SceneApi {
 public:
  explicit LabelSceneApi(LabelScene* scene) : m_scene(scene) {}

  // Registers the label scene's operations (state 1 only) and keeps their
  // ids; false when any registration failed.
  bool RegisterOperations();
  // Makes, registers and starts the operations of `scene` and adds them to
  // the framework's object registry under key 1; false when there is no
  // registry or the key is taken.
  static bool Publish(vitrel::Framework* framework, LabelScene* scene);
  // The operations published in `framework`, or null.
  static vitrel::SmartPtr<LabelSceneApi> Find(vitrel::Framework* framework);

  LabelScene* GetScene() const { return m_scene; }
  // The scene goes before the registry lets go of its operations: they do
  // nothing from then on.
  void Detach() { m_scene = nullptr; }

 private:
  int32_t DoExternalRectFilterForLineLabel(const vitrel::Variants* in, vitrel::Variants* out);

  LabelScene* m_scene;
};

// A boolean value, and its reading (false unless the value is a boolean
// or a one-byte plain value).
void SetBoolValue(vitrel::Value* value, bool b);
bool ReadBoolValue(const vitrel::Value* value, bool* b);

}  // namespace veld
