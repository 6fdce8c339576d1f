// The map view as the cloud resources and the custom style loads see it:
// its engine, theme ids, style service and the cloud-resource operator
// attached to it, its task pool, logic executor, scenes and style
// controller. The view's style service (CMapStyle) owns one.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>

#include "style/cloud/cloud_res_request_tracker.h"
#include "style/cloud/style_load_async_task.h"

class COrvoSrvStyleBase;

namespace veld {
class IMapViewOwner;
}  // namespace veld
namespace vitrel {
class RefCounted;
}  // namespace vitrel

// What the adapter reads of the style service that owns it (CMapStyle,
// map_style.h): the service's view (null without one), its engine id, its
// current and runtime theme ids, its style load tasks, and the reference
// count that keeps it alive while posted work runs.
class IMapViewCloudResStyle {
 public:
  virtual veld::IMapViewOwner* getView() const = 0;
  virtual int32_t GetEngineId() const = 0;
  virtual std::string GetCurrentThemeId() const = 0;
  virtual std::string getRuntimeThemeId() const = 0;
  virtual bool AddStyleLoadTask(int32_t styleType, int32_t customKey, uint8_t taskFlag) = 0;
  virtual const vitrel::RefCounted* cloudResHolder() const = 0;

 protected:
  ~IMapViewCloudResStyle() = default;
};

class CMapViewCloudRes : public style_cloud::ICustomStyleLoadView,
                         public style_cloud::ICloudResStatusSink,
                         public style_cloud::ICloudResEngineProxy {
 public:
  // `style` (not owned) owns this adapter; `service` is the same object
  // as the style service.
  CMapViewCloudRes(IMapViewCloudResStyle* style, COrvoSrvStyleBase* service) : m_style(style), m_service(service) {}

  // The view of the style service; null without one.
  veld::IMapViewOwner* mapView() const;

  // The controller's operator (not owned; null detaches).
  void setOperator(style_cloud::CZvCloudResUpdateOperator* op) { m_operator = op; }

  // ---- style_cloud::ICloudResView ----
  uint32_t engineId() const override;
  // Bundle requests go to the host's proxy of the view (null without a
  // view).
  style_cloud::ICloudResEngineProxy* engineProxy() const override;
  // ---- style_cloud::ICloudResEngineProxy ----
  // Nothing without a view or its host proxy.
  void requireCloudResource(const style_cloud::MapCloudResourceRequestParam& param) override;
  bool isActive() const override;
  std::string configName() const override;
  COrvoSrvStyleBase* styleService() const override;
  style_cloud::ICloudResMessageReceiver* cloudResOperator() const override;
  std::string currentThemeId() const override;
  std::string runtimeThemeId() const override;
  // Outcomes of theme bundle requests go to the view's observer manager.
  style_cloud::ICloudResStatusSink* statusSink() const override { return const_cast<CMapViewCloudRes*>(this); }
  // ---- style_cloud::ICloudResStatusSink ----
  // Nothing without a view or its observer manager.
  void onThemeResourceDownloadStatus(uint32_t engineId, const style_cloud::MapThemeResRequestInfo& info) override;
  bool addTask(zrc::AsyncTask* task) override;
  void reloadCustomStyle(uint16_t customStyleKey) override;
  void updateMainBundle() override;
  void postCloudResUpdate(std::shared_ptr<style_cloud::MapCloudResUpdateMsg> update,
                          std::shared_ptr<style_cloud::MapCloudResReqNotifyMsg> notify) override;

  // ---- style_cloud::ICustomStyleLoadView ----
  style_cloud::CZvCloudResUpdateOperator* updateOperator() const override { return m_operator; }
  bool postToMessageExecutor(std::function<void()> work) override;
  void notifyStyleScene(int32_t sceneId, int32_t op) override;
  void setStyleLoadState(uint64_t managerKey, int32_t state) override;

 private:
  IMapViewCloudResStyle* m_style;
  COrvoSrvStyleBase* m_service;
  style_cloud::CZvCloudResUpdateOperator* m_operator = nullptr;
};
