// The host's answers to cloud bundle requests: the first byte selects the
// host's status (odd: a finished download), the rest is the JSON text.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "style/cloud/cloud_res_msg_task.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int32_t status = (data[0] & 1) != 0 ? style_cloud::kCloudResMsgStatusDownloaded : 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  style_cloud::MapCloudResMessage message;
  style_cloud::CZvCloudResMsgProcessTask::parseMessage(text, status, message);
  return 0;
}
