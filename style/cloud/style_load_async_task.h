// The background load of a custom style (a style the host selects by a
// 16-bit custom style key). The style service creates one when a custom
// style is required without a file name and adds it to the view's task
// proxy under the style-load category. The task makes sure the cloud bundle
// that carries the custom style exists for the view's runtime theme, asks
// for it when it does not, lets the style service load and apply the style,
// and tells the view's scenes on the view's message executor that the style
// changed. Its outcome goes to the style controller as the load state of
// the custom style manager when the task is destroyed.
#pragma once

#include <stdint.h>

#include <atomic>
#include <functional>

#include "render/framework/tasks/task.h"
#include "style/cloud/cloud_res_theme.h"
#include "style/cloud/cloud_res_view.h"

namespace style_cloud {

class CZvCloudResUpdateOperator;

// What a custom style load needs of its view beyond the cloud resources'
// view.
class ICustomStyleLoadView : public ICloudResView {
 public:
  // The update operator of the view's style service; null when it has
  // none.
  virtual CZvCloudResUpdateOperator* updateOperator() const = 0;
  // Runs `work` on the executor on which the view processes its map
  // messages (executor type 1); false when the view takes no more work.
  virtual bool postToMessageExecutor(std::function<void()> work) = 0;
  // Sends scene operation `op` to scene `sceneId` of the view's render
  // framework while the view's style framework is there (message executor).
  virtual void notifyStyleScene(int32_t sceneId, int32_t op) = 0;
  // The style controller's load state of the style manager `managerKey`.
  virtual void setStyleLoadState(uint64_t managerKey, int32_t state) = 0;
};

// Outcomes of a custom style load.
inline constexpr int32_t kStyleLoadNotRun = 0;
inline constexpr int32_t kStyleLoadBundleRequested = 1;
inline constexpr int32_t kStyleLoadDone = 9;
inline constexpr int32_t kStyleLoadNoTheme = 10;
inline constexpr int32_t kStyleLoadFailed = 12;

// Task words: category (style load), priority and type.
inline constexpr uint32_t kStyleLoadTaskCategory = 4;
inline constexpr int32_t kStyleLoadTaskPriority = 0;
inline constexpr uint32_t kStyleLoadTaskType = 0x100000;

// The custom style bundles: resource type key + 100, store prefix
// "custom_bundle_<key>_", the main bundle's cloud name, three requests.
inline constexpr const char* kCustomBundlePrefix = "custom_bundle_";
inline constexpr const char* kCustomBundleCloudName = "orvo_bundle_cloud_map_res";
inline constexpr uint32_t kCustomBundleMaxRequests = 3;
// Style manager key of a custom style: this bit with the custom key.
inline constexpr uint64_t kCustomStyleManagerKeyBit = 0x100000000ull;

// Scene operation that tells a scene its style changed, and the scenes
// told after a custom style load (in this order).
inline constexpr int32_t kSceneOpStyleChanged = 15;
inline constexpr int32_t kStyleChangedScenes[] = {16, 1, 30, 23};

// The configuration of the bundle of custom style `key`.
MapBundleConfigParams CustomStyleBundleConfig(uint16_t key);

class CZvStyleLoadAsyncTask : public zrc::AsyncTask {
 public:
  // `view` (not owned, may be null) outlives the task.
  CZvStyleLoadAsyncTask(ICustomStyleLoadView* view, int32_t styleMgrType, uint16_t customStyleKey, uint8_t force);
  // Reports the state (lowest bit of the style manager type set).
  ~CZvStyleLoadAsyncTask() override;

  void Run() override;
  int32_t state() const { return m_state.load(std::memory_order_acquire); }

 private:
  ICustomStyleLoadView* m_view;
  const int32_t m_styleMgrType;
  const uint16_t m_customStyleKey;
  const uint8_t m_force;
  std::atomic<int32_t> m_state{kStyleLoadNotRun};
};

}  // namespace style_cloud
