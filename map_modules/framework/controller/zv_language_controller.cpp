/*
 * Keeps one normalised language tag with the type derived from it, and posts a task to each render
 * device when the tag differs from the one last dispatched. Both switch methods normalise the tag,
 * derive the type and dispatch under a single hold of the state's mutex. The tasks read tag and
 * type when they run, not when they are posted, so a late task delivers the newest language. Until
 * Initialize supplies the registry, a switch changes the state but posts nothing.
 */
#include "map_modules/framework/controller/zv_language_controller.h"

#include "app/default_host_services.h"
#include "map_modules/business/map_business_object.h"
#include "map_modules/business/messages/map_message_manager.h"
#include "map_modules/framework/device/render_device_views.h"
#include "map_modules/framework/device/render_devices_manager.h"
#include "map_modules/framework/view/map_view.h"
#include "qtk/host_hooks.h"

namespace veld {

namespace {

constexpr char kLangTagMaps[] = "maps";

}  // namespace

struct CZvLanguageController::State {
  mutable qtk::Mutex mutex;
  CRenderDevicesManager* devices = nullptr;  // guarded by mutex; not owned
  int32_t type = kLanguageTypeSimplifiedChinese;
  std::string tag = kDefaultLanguageTag;
  // Empty before Initialize and after clear, so the next switch to a non-empty tag counts as a
  // change, even one to the default tag.
  std::string dispatched;
};

std::string NormalizeLanguageTag(const std::string& tag) {
  // For example "zh-Hant-TW" becomes "zh-Hant", while "zh-Hans-CN" is returned unchanged.
  if (tag.find(kTraditionalChineseTag) != std::string::npos) return kTraditionalChineseTag;
  return tag;
}

int32_t LanguageTypeOfTag(const std::string& tag) {
  // The whole tag must match: "zh-Hans" gives 0, "zh-Hans-CN" gives 1.
  return tag == kDefaultLanguageTag ? kLanguageTypeSimplifiedChinese : kLanguageTypeOther;
}

CZvLanguageController::CZvLanguageController() : m_state(std::make_shared<State>()) {}

CZvLanguageController::~CZvLanguageController() = default;

bool CZvLanguageController::Initialize(CRenderDevicesManager* devices, const std::string& tag) {
  qtk::AutoLock lock(m_state->mutex);
  m_state->devices = devices;
  m_state->tag = NormalizeLanguageTag(tag);
  m_state->dispatched = m_state->tag;
  m_state->type = LanguageTypeOfTag(m_state->tag);
  VELD_LOGI(kLangTagMaps, "[this=%p]init language tag:%s", static_cast<void*>(this), m_state->tag.c_str());
  return true;
}

void CZvLanguageController::ActiveSwitchLanguage() {
  qtk::AutoLock lock(m_state->mutex);
  std::string tag = m_state->tag;
  auto* host = static_cast<orvo_app::AppInfoProvider*>(qtk::HostHooks::GetServiceHook());
  if (host != nullptr) {
    const std::string answer = host->language();
    // An empty answer keeps the current tag, which dispatchLocked then usually finds already
    // dispatched.
    if (!answer.empty()) tag = answer;
  }
  m_state->tag = NormalizeLanguageTag(tag);
  m_state->type = LanguageTypeOfTag(m_state->tag);
  VELD_LOGI(kLangTagMaps, "[this=%p]active switch language tag:%s", static_cast<void*>(this), m_state->tag.c_str());
  dispatchLocked();
}

void CZvLanguageController::DynamicSwitchLanguage(const std::string& tag) {
  qtk::AutoLock lock(m_state->mutex);
  m_state->tag = NormalizeLanguageTag(tag);
  m_state->type = LanguageTypeOfTag(m_state->tag);
  VELD_LOGI(kLangTagMaps, "[this=%p]active switch language tag:%s", static_cast<void*>(this), m_state->tag.c_str());
  dispatchLocked();
}

std::string CZvLanguageController::getLanguageTag() const {
  qtk::AutoLock lock(m_state->mutex);
  return m_state->tag;
}

int32_t CZvLanguageController::getLanguageType() const {
  qtk::AutoLock lock(m_state->mutex);
  return m_state->type;
}

void CZvLanguageController::clear() {
  qtk::AutoLock lock(m_state->mutex);
  m_state->devices = nullptr;
  m_state->tag = kDefaultLanguageTag;
  m_state->dispatched.clear();
  m_state->type = kLanguageTypeSimplifiedChinese;
}

void CZvLanguageController::dispatchLocked() {
  State& state = *m_state;
  if (state.tag == state.dispatched) return;
  if (state.devices != nullptr) {
    for (EGLDeviceID id = 0; id < kMaxRenderDevices; ++id) {
      RenderDeviceWrap device = state.devices->GetDevice(id);
      if (device == nullptr) continue;
      // The task holds the state and the device by shared reference instead of `this`, so both
      // outlive the controller if the task runs late.
      std::shared_ptr<State> shared = m_state;
      RenderDeviceWrap keep = device;
      device->post(
          kExecutorLogical,
          [shared, keep]() {
            // Tag and type are copied together under the lock, so they match each other; the lock
            // is released before the views are visited.
            MsgDataLanguage language;
            {
              qtk::AutoLock lock(shared->mutex);
              language.language = shared->tag;
              language.value = shared->type;
            }
            const size_t count = keep->views().getMapViewCount();
            for (size_t i = 0; i < count; ++i) {
              vitrel::SmartPtr<CMapView> view = keep->views().getMapViewAt(i);
              if (view == nullptr || !view->isAlive()) continue;
              CMapMessageManager* manager = view->getMessageManager();
              MapBusinessObject* object = manager != nullptr ? manager->getBusinessObject(kBusinessLanguage) : nullptr;
              // The cast relies on the object registered under kBusinessLanguage being a
              // Business_SetLanguage.
              if (object != nullptr) static_cast<Business_SetLanguage*>(object)->set(view.Get(), language);
            }
          },
          FailedFunc());
    }
  }
  // Set once the tasks are posted, not once they have run, and also when there is no registry.
  state.dispatched = state.tag;
}

}  // namespace veld
