// What the cloud resources need from a map view and from the engine proxy
// behind it. The view lives above this library: it implements
// ICloudResView (and hands out its engine proxy's bundle-request side as
// ICloudResEngineProxy); the cloud-resource update operator implements
// ICloudResMessageReceiver. Tests use fakes of all three.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "style/cloud/cloud_bundle_constants.h"

class COrvoSrvStyleBase;

namespace zrc {
class AsyncTask;
}  // namespace zrc

namespace style_cloud {

struct MapCloudResMessage;
struct MapCloudResUpdateMsg;
class ICloudResStatusSink;
class ICloudResView;
class MapCloudResReqNotifyMsg;

// The bundle request handed to the host: engine id, resource type, bundle
// name, a second text (empty for bundle requests), request mode and
// request id.
struct MapCloudResourceRequestParam {
  // Request modes: 11 explicit bundle requests (and every request of a pass
  // that met a bundle not yet expanded since start), 14 the repeat request
  // after the first package of a run. Callers of a theme-wide trigger pass
  // their own mode.
  using ReqModeType = int32_t;
  static constexpr ReqModeType kReqModeExplicit = 11;
  static constexpr ReqModeType kReqModeRepeat = 14;

  int32_t engineId = 0;
  int32_t resType = 0;
  std::string bundleName;
  std::string secondText;
  ReqModeType reqMode = 0;
  int32_t reqId = 0;
};

// The engine proxy's bundle-request operation: the host downloads the
// bundle and answers later with a cloud-resource message. Nothing is
// expected back from the call.
class ICloudResEngineProxy {
 public:
  virtual ~ICloudResEngineProxy() = default;
  virtual void requireCloudResource(const MapCloudResourceRequestParam& param) = 0;
};

// The update operator's entry for a decoded bundle message (called on the
// message task's thread).
class ICloudResMessageReceiver {
 public:
  virtual ~ICloudResMessageReceiver() = default;
  virtual void setCloudResData(ICloudResView* view, const MapCloudResMessage& message) = 0;
};

// A map view as the cloud resources see it.
class ICloudResView {
 public:
  virtual ~ICloudResView() = default;

  virtual uint32_t engineId() const = 0;
  // Null when the view has none.
  virtual ICloudResEngineProxy* engineProxy() const = 0;
  // Initialised and its device not stopped.
  virtual bool isActive() const = 0;
  // The configuration name of the view's initialisation parameters.
  virtual std::string configName() const = 0;
  // The view's style service; null when it has none.
  virtual COrvoSrvStyleBase* styleService() const = 0;
  // The cloud-resource operator attached to the view's style service; null
  // when none is attached.
  virtual ICloudResMessageReceiver* cloudResOperator() const = 0;
  // The theme ids of the view's user parameters.
  virtual std::string currentThemeId() const = 0;
  virtual std::string runtimeThemeId() const = 0;
  // The view's observer manager; null when it has none.
  virtual ICloudResStatusSink* statusSink() const = 0;
  // Hands `task` to the view's task proxy (the pool); false when the proxy
  // does not run or refuses it. The caller keeps its reference.
  virtual bool addTask(zrc::AsyncTask* task) = 0;
  // Posts to the view's style object the reload of the custom style of
  // `customStyleKey`.
  virtual void reloadCustomStyle(uint16_t customStyleKey) = 0;
  // The main-bundle update after a switch of the default theme's main
  // bundle: reports the version of the current theme's main bundle toward
  // the host and passes the default theme's main-bundle readiness to every
  // view.
  virtual void updateMainBundle() = 0;
  // Posts to the view's logic thread the handling of `update`, whose result
  // goes into `notify`.
  virtual void postCloudResUpdate(std::shared_ptr<MapCloudResUpdateMsg> update,
                                  std::shared_ptr<MapCloudResReqNotifyMsg> notify) = 0;
};

}  // namespace style_cloud
