/*
 * Loads one custom style in a single pass: it looks up the runtime theme, creates and requests the
 * bundle for the style's key when the theme lacks it, lets the style service apply the style and
 * posts the change to the scenes. The steps share m_state, which the destructor passes to the
 * view, so the outcome is reported when the task is destroyed and not when Run returns. Run does
 * not wait for a requested download: it ends there unless the new bundle is already ready.
 */
#include "style/cloud/style_load_async_task.h"

#include <string>

#include "style/cloud/cloud_bundle_constants.h"
#include "style/cloud/cloud_res_bundle.h"
#include "style/cloud/cloud_res_update_operator.h"
#include "style/framework/zv_style_log.h"
#include "style/service/orvo_srv_style_base.h"

namespace style_cloud {

// Key 25 gives resource type 125 and store prefix "custom_bundle_25_". The cloud name is the same
// for every key, so type, prefix and nameNumber are what tell two custom bundles apart.
MapBundleConfigParams CustomStyleBundleConfig(uint16_t key) {
  MapBundleConfigParams config;
  config.resType = kResTypeDynamicBase + key;
  config.limited = 0;
  config.dbPrefix = kCustomBundlePrefix + std::to_string(key) + "_";
  config.bundleName = kCustomBundleCloudName;
  config.maxRequestTimes = kCustomBundleMaxRequests;
  config.themable = 1;
  config.nameNumber = key;
  return config;
}

CZvStyleLoadAsyncTask::CZvStyleLoadAsyncTask(ICustomStyleLoadView* view, int32_t styleMgrType, uint16_t customStyleKey,
                                             uint8_t force)
    : zrc::AsyncTask(view, kStyleLoadTaskCategory, kStyleLoadTaskPriority, kStyleLoadTaskType),
      m_view(view),
      m_styleMgrType(styleMgrType),
      m_customStyleKey(customStyleKey),
      m_force(force) {}

CZvStyleLoadAsyncTask::~CZvStyleLoadAsyncTask() {
  if (m_view == nullptr) return;
  if ((m_styleMgrType & 1) != 0) {
    m_view->setStyleLoadState(kCustomStyleManagerKeyBit | m_customStyleKey, state());
  }
  STYLE_LOGI(kCloudLogTag, "[this=%p][style load] resetstate, styleMgrType = %d, customStyleKey = %d, state = %d",
             static_cast<void*>(this), m_styleMgrType, m_customStyleKey, state());
}

void CZvStyleLoadAsyncTask::Run() {
  STYLE_LOGI(kCloudLogTag,
             "[this=%p][style load] run task begin, userData = %p, styleMgrType = %d, customStyleKey = %d",
             static_cast<void*>(this), GetUserData(), m_styleMgrType, m_customStyleKey);
  if (m_view == nullptr) return;
  COrvoSrvStyleBase* service = m_view->styleService();
  if (service == nullptr) return;
  CZvCloudResUpdateOperator* op = m_view->updateOperator();
  if (op == nullptr) {
    m_state.store(kStyleLoadNoTheme, std::memory_order_release);
    return;
  }

  const MapCloudResType resType = kResTypeDynamicBase + m_customStyleKey;
  const std::string themeId = m_view->runtimeThemeId();
  // The status query also runs the store check for a theme not made yet;
  // the task goes on whatever it answers.
  op->getBundleStatus(themeId, resType);
  CZvResThemeBase* base = op->findTheme(themeId);
  // The path-theme test has to come before the static_cast below, which checks nothing at run
  // time.
  if (base == nullptr || base->isPathTheme() != 0) {
    m_state.store(kStyleLoadNoTheme, std::memory_order_release);
    return;
  }
  CZvCloudResTheme* theme = static_cast<CZvCloudResTheme*>(base);

  if (theme->findBundle(resType) == nullptr) {
    if (op->createDynamicBundleByTheme(themeId, CustomStyleBundleConfig(m_customStyleKey))) {
      op->requestCloudBundleResource(themeId, m_view->engineId(), m_view->engineProxy(), resType);
      m_state.store(kStyleLoadBundleRequested, std::memory_order_release);
    } else {
      m_state.store(kStyleLoadFailed, std::memory_order_release);
    }
    // A bundle created just now is used only if it is ready; otherwise the load stops here with
    // the state set above.
    CZvCloudResBundle* bundle = theme->findBundle(resType);
    if (bundle == nullptr || bundle->status() == static_cast<uint32_t>(kBundleStatusNotReady)) return;
  }

  if (!service->GetCustomStyles().SetInternationCustomStyle(m_styleMgrType, m_customStyleKey, m_force != 0)) {
    m_state.store(kStyleLoadFailed, std::memory_order_release);
    return;
  }
  // The posted work captures the view and not the task, because the task may be destroyed before
  // the executor runs it.
  ICustomStyleLoadView* view = m_view;
  view->postToMessageExecutor([view]() {
    for (int32_t scene : kStyleChangedScenes) view->notifyStyleScene(scene, kSceneOpStyleChanged);
  });
  m_state.store(kStyleLoadDone, std::memory_order_release);
}

}  // namespace style_cloud
