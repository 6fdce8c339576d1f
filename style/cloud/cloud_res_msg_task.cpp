/*
 * Decodes one answer of the host to a bundle request and records its outcome on the bundle.
 * RunTask parses the text with parseMessage, lets processBundleDLState set the download state of
 * the bundle found by resource type, and passes a finished download, stamped with the request id,
 * on to the view's operator. Once a view is present, the other exits go through reportFailure,
 * which notifies the host and drops the request record. postMsgProcessTask is the way in: it
 * copies the text into a new task and queues it on the view.
 */
#include "style/cloud/cloud_res_msg_task.h"

#include <cjson/cJSON.h>
#include <stdint.h>

#include <memory>

#include "style/cloud/cloud_bundle_constants.h"
#include "style/cloud/cloud_global_utils.h"
#include "style/cloud/cloud_res_bundle.h"
#include "style/cloud/cloud_res_request_tracker.h"
#include "style/cloud/cloud_res_stats.h"
#include "style/cloud/cloud_res_theme.h"
#include "style/cloud/cloud_res_update_operator.h"
#include "style/cloud/cloud_res_view.h"
#include "style/framework/zv_style_log.h"

namespace style_cloud {

namespace {

// A JSON number that fits an int32 into `out`.
bool ReadInt32(const cJSON* item, int32_t& out) {
  // cJSON's type checks return false for a null item, so a missing member fails here just like one
  // of the wrong type.
  if (!cJSON_IsNumber(item)) return false;
  const double value = item->valuedouble;
  // Converting a double outside the int32 range is undefined, so the range is tested first; the
  // negated form also rejects NaN. A fraction is cut off: 12.7 reads as 12.
  if (!(value >= static_cast<double>(INT32_MIN) && value <= static_cast<double>(INT32_MAX))) return false;
  out = static_cast<int32_t>(value);
  return true;
}

bool ReadString(const cJSON* item, std::string& out) {
  if (!cJSON_IsString(item) || item->valuestring == nullptr) return false;
  out = item->valuestring;
  return true;
}

}  // namespace

CZvCloudResMsgProcessTask::CZvCloudResMsgProcessTask(ICloudResView* view, CZvCloudResTheme* theme,
                                                     const std::string& message, int32_t reqId, int32_t reqMode,
                                                     int32_t status, uint32_t resType)
    : zrc::AsyncTask(view, kCloudResMsgTaskCategory, kCloudResMsgTaskPriority, kCloudResMsgTaskType),
      view_(view),
      theme_(theme),
      message_(message),
      reqId_(reqId),
      reqMode_(reqMode),
      status_(status),
      resType_(resType) {
  SetKind(kCloudResMsgTaskKind);
  // A null view is tolerated here and gives engine id 0; RunTask then returns before using it.
  const uint32_t engineId = view != nullptr ? view->engineId() : 0;
  SetOwnerGuid(engineId);
  SetName((message + std::to_string(engineId)).c_str());
}

CZvCloudResMsgProcessTask::~CZvCloudResMsgProcessTask() {}

// On false, `out` may already hold some of the fields, so callers must not use it.
bool CZvCloudResMsgProcessTask::parseMessage(const std::string& text, int32_t status, MapCloudResMessage& out) {
  cJSON* doc = cJSON_ParseWithLength(text.c_str(), text.size());
  if (doc == nullptr) return false;
  bool ok = false;
  if (status == kCloudResMsgStatusDownloaded) {
    // An empty array yields null here, which fails the object test below and leaves `ok` false.
    // Elements after the first are ignored.
    const cJSON* first = cJSON_IsArray(doc) ? cJSON_GetArrayItem(doc, 0) : nullptr;
    if (cJSON_IsObject(first)) {
      ok = ReadString(cJSON_GetObjectItemCaseSensitive(first, "name"), out.bundleName) &&
           ReadString(cJSON_GetObjectItemCaseSensitive(first, "version"), out.version) &&
           ReadString(cJSON_GetObjectItemCaseSensitive(first, "path"), out.path);
      // The size is optional: absent, it stays 0, but a size that is present and not an int32
      // number rejects the whole message.
      const cJSON* size = cJSON_GetObjectItemCaseSensitive(first, "size");
      if (ok && size != nullptr) ok = ReadInt32(size, out.size);
      // The version names the bundle's store: plain name characters only.
      if (ok) ok = CZvCloudGlobalUtils::isSafeNamePart(out.version);
      // This form carries no code; processBundleDLState needs 0 to accept the download.
      out.code = 0;
    }
  } else if (cJSON_IsObject(doc)) {
    // The code is mandatory in this form, while "codeMsg" and "bundle" may be absent but must be
    // strings when present.
    ok = ReadInt32(cJSON_GetObjectItemCaseSensitive(doc, "code"), out.code);
    const cJSON* codeMsg = cJSON_GetObjectItemCaseSensitive(doc, "codeMsg");
    if (ok && codeMsg != nullptr) ok = ReadString(codeMsg, out.codeMsg);
    const cJSON* bundle = cJSON_GetObjectItemCaseSensitive(doc, "bundle");
    if (ok && bundle != nullptr) ok = ReadString(bundle, out.bundleName);
  }
  // The strings were copied into `out`, so the tree can be freed on this one shared exit.
  cJSON_Delete(doc);
  return ok;
}

void CZvCloudResMsgProcessTask::RunTask() {
  STYLE_LOGI(kCloudLogTag, "[this=%p][cloudres] run task begin, userData = %p, message = %s", static_cast<void*>(this),
             GetUserData(), message_.c_str());
  TrackCloudResEvent("run task", {{"message", message_}});
  if (view_ == nullptr) return;
  ICloudResMessageReceiver* op = view_->cloudResOperator();
  // Without a message or an operator nothing can be unpacked; the host
  // still hears that its request failed.
  if (message_.empty() || op == nullptr || theme_ == nullptr) {
    reportFailure();
    return;
  }
  MapCloudResMessage message;
  if (!parseMessage(message_, status_, message)) {
    STYLE_LOGE(kCloudLogTag, "[this=%p][cloudres] parse error. m_messageStr = %s", static_cast<void*>(this),
               message_.c_str());
    reportFailure();
    return;
  }
  // The bundle's state is set before the operator gets the message, so unpacking starts from the
  // received state.
  if (!processBundleDLState(message)) {
    reportFailure();
    return;
  }
  // Going through uint32_t prevents sign extension: a reqId_ of -1 becomes 4294967295, not a value
  // with all 64 bits set.
  message.requestId = static_cast<uint64_t>(static_cast<uint32_t>(reqId_));
  op->setCloudResData(view_, message);
}

bool CZvCloudResMsgProcessTask::processBundleDLState(const MapCloudResMessage& message) {
  CZvCloudResBundle* bundle = theme_ != nullptr ? theme_->findBundle(resType_) : nullptr;
  if (bundle == nullptr) {
    STYLE_LOGE(kCloudLogTag, "[this=%p][cloudres] no found bundle. m_resType =%d", static_cast<void*>(this),
               static_cast<int>(resType_));
    return false;
  }
  STYLE_LOGI(kCloudLogTag,
             "[this=%p][cloudres] processCloudResMsg themeID = %s, bundleName = %s, reqId = %d, reqMode = %d, "
             "status = %d",
             static_cast<void*>(this), theme_->themeID().c_str(), message.bundleName.c_str(), reqId_, reqMode_,
             status_);
  if (message.code == 0 && status_ == kCloudResMsgStatusDownloaded) {
    bundle->setDlState(kBundleDLStateReceived);
    return true;
  }
  // Code 101 in request mode 0 marks the bundle as refused; the same code in mode 1, or another
  // code, marks it as a failed download. Both return false, so RunTask reports the failure after
  // the state is set.
  if (message.code == kCloudResMsgCodeRefused && reqMode_ == 0) {
    bundle->setDlState(kBundleDLStateRefused);
  } else {
    bundle->setDlState(kBundleDLStateDownloadFailed);
  }
  return false;
}

void CZvCloudResMsgProcessTask::reportFailure() {
  // RunTask also comes here with a null theme, so the tracker has to be looked up defensively.
  CloudResRequestTracker* tracker = theme_ != nullptr ? theme_->requestTracker() : nullptr;
  if (tracker == nullptr || view_ == nullptr) return;
  // A notify message without a result reports the failure (status 0) and
  // forgets the request record.
  MapCloudResReqNotifyMsg notify(nullptr, tracker, view_->statusSink(), view_->engineId(), reqId_);
  notify.doNotifyAction();
}

// The theme hands a bundle message to a task of its own on the view.
bool CZvCloudResTheme::postMsgProcessTask(ICloudResView* view, const char* message, int32_t reqId, int32_t reqMode,
                                          int32_t hostFlag, uint32_t resType) {
  // Building a std::string from a null pointer is undefined, so this test must precede the task's
  // creation.
  if (message == nullptr || view == nullptr) return false;
  vitrel::SmartPtr<CZvCloudResMsgProcessTask> task =
      vitrel::MakeSmart<CZvCloudResMsgProcessTask>(view, this, std::string(message), reqId, reqMode, hostFlag, resType);
  return view->addTask(task.Get());
}

}  // namespace style_cloud
