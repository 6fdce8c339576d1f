// The stream upload server's answer: any body is judged without fault, and
// an acceptance is exactly a JSON object (the body JSON as it stands: no
// NUL or control bytes in a key, nothing after the object) whose "code" is
// a decimal text whose value is 1.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "network/network_request.h"
#include "qtk/json_text.h"
#include "telemetry/stream/stream_upload_pipe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  orvo_app::HttpResponse response;
  response.body.assign(reinterpret_cast<const char*>(data), size);
  const bool accepted = orvo_stream::OrvoStreamUploadPipe::checkHttpResonse(response);
  // Every acceptance names "code" and a 1.
  if (accepted &&
      (response.body.find("\"code\"") == std::string::npos || response.body.find('1') == std::string::npos)) {
    abort();
  }
  if (accepted && !qtk::CheckJsonText(response.body)) abort();
  return 0;
}
