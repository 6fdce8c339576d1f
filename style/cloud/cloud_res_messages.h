// The bundle messages of a cloud resource update: a downloaded bundle as the
// host's answer names it, and the result of processing it.
//
// Threads: made on the message task's pool thread, read on the view's logic
// thread.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "style/cloud/cloud_bundle_constants.h"

namespace style_cloud {

// A downloaded bundle as the message task reads it from the host's answer.
struct MapCloudResMessage {
  std::string bundleName;
  std::string version;
  std::string path;  // local path of the downloaded zip
  std::string codeMsg;
  int32_t code = 0;
  int32_t size = 0;
  uint64_t requestId = 0;
};

// The result of one processed bundle message, handled on the view's logic
// thread: the download state, the update text (bundle name, "|", version,
// "|", decimal request id), the changed entry names and whether the
// package was unpacked.
struct MapCloudResUpdateMsg {
  MapCloudResBundleDLState downloadState = kBundleDLStateNone;
  std::string updateText;
  std::vector<std::string> changedNames;
  bool success = false;
};

}  // namespace style_cloud
