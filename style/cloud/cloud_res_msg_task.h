// The task that decodes the host's answer to a bundle request on the view's
// task pool: it moves the bundle's download state, hands a usable download
// to the update operator for unpacking, and reports every failure to the
// host.
#pragma once

#include <stdint.h>

#include <string>

#include "render/framework/tasks/task.h"
#include "style/cloud/cloud_bundle_constants.h"

namespace style_cloud {

struct MapCloudResMessage;
class CZvCloudResTheme;
class ICloudResView;

// Task words: category, priority and type, and the kind.
inline constexpr uint32_t kCloudResMsgTaskCategory = 8;
inline constexpr int32_t kCloudResMsgTaskPriority = 0;
inline constexpr uint32_t kCloudResMsgTaskType = 0x100000;
inline constexpr int32_t kCloudResMsgTaskKind = 302;

// The host's status of a finished download.
inline constexpr int32_t kCloudResMsgStatusDownloaded = 1;
// The host's code of a refused request.
inline constexpr int32_t kCloudResMsgCodeRefused = 101;

class CZvCloudResMsgProcessTask : public zrc::AsyncTask {
 public:
  // `view` and `theme` (not owned) outlive the task.
  CZvCloudResMsgProcessTask(ICloudResView* view, CZvCloudResTheme* theme, const std::string& message, int32_t reqId,
                            int32_t reqMode, int32_t status, uint32_t resType);
  ~CZvCloudResMsgProcessTask() override;

  void Run() override { RunTask(); }
  void RunTask();
  // Sets the bundle's download state from the message's code and the
  // host's status; true when the package is to be unpacked.
  bool processBundleDLState(const MapCloudResMessage& message);

  // Decodes `text` as the host sends it for `status`: for a finished
  // download an array whose first element holds "name", "version", "path"
  // and "size"; otherwise an object with "code", "codeMsg" and "bundle".
  // False for anything else.
  static bool parseMessage(const std::string& text, int32_t status, MapCloudResMessage& out);

 private:
  // Tells the host about a failed request and forgets the request record.
  void reportFailure();

  ICloudResView* view_;
  CZvCloudResTheme* theme_;
  std::string message_;
  int32_t reqId_;
  int32_t reqMode_;
  int32_t status_;
  uint32_t resType_;
};

}  // namespace style_cloud
