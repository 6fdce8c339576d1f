// The framework's second user-parameter object: the environment values that
// the fog and sky renderers read, and the light style id.
#pragma once

#include <stdint.h>

#include "render/base/ref_counted.h"

namespace maco {

class EnvironmentParameter : public vitrel::RefCounted {
 public:
  static constexpr int32_t kByteCount = 55;
  static constexpr int32_t kFloatCount = 29;
  static constexpr int32_t kDefaultLightStyleId = 600;

  EnvironmentParameter();
  ~EnvironmentParameter() override;

  void SetLightStyleId(int32_t id) { light_style_id_ = id; }
  int32_t GetLightStyleId() const { return light_style_id_; }

  // Public data read and written by the sky and fog code (the sky type is
  // among the bytes).
  uint8_t flag = 1;
  uint8_t bytes[kByteCount] = {};
  float values[kFloatCount];

 private:
  int32_t light_style_id_ = kDefaultLightStyleId;
};

}  // namespace maco
