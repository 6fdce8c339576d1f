// Parsed JSON for the Lottie tests, deleted with its holder.
#pragma once

#include <cjson/cJSON.h>

#include <memory>

namespace orvo {
namespace lottie {

struct TestJsonFree {
  void operator()(cJSON* p) const { cJSON_Delete(p); }
};
using Json = std::unique_ptr<cJSON, TestJsonFree>;

}  // namespace lottie
}  // namespace orvo
