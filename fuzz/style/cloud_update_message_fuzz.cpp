// The host's cloud-resource messages as the message task reads them, and
// the update texts that carry a processed message back to the logic thread.
// The first byte chooses the message form (odd: a finished download).
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "fuzz/fuzz_input.h"
#include "style/cloud/cloud_res_msg_task.h"
#include "style/cloud/cloud_res_update_operator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int32_t status = (data[0] & 1) != 0 ? style_cloud::kCloudResMsgStatusDownloaded : 0;
  const std::string text = fuzz::AsText(data + 1, size - 1);

  style_cloud::CloudResUpdateFields fields;
  style_cloud::CZvCloudResUpdateOperator::parseUpdateText(text, &fields);

  style_cloud::MapCloudResMessage message;
  if (!style_cloud::CZvCloudResMsgProcessTask::parseMessage(text, status, message)) return 0;
  message.requestId = static_cast<uint32_t>(size);
  // An update text made from any message names that message's request and
  // version again.
  const std::string update = style_cloud::CZvCloudResUpdateOperator::buildUpdateText(message);
  if (!style_cloud::CZvCloudResUpdateOperator::parseUpdateText(update, &fields)) abort();
  if (fields.version != message.version || fields.requestId != static_cast<int32_t>(size)) abort();
  return 0;
}
