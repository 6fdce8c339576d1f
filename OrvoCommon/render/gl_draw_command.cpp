/*
 * Packs uniform values into one fixed byte block with memcpy and reads them back the same way. The
 * block carries no kind, so a reader must use the accessor matching the maker.
 */
#include "OrvoCommon/render/gl_draw_command.h"

#include <algorithm>

namespace {

// Where the element count of an array value sits: after the pointer.
constexpr size_t kArrayCountOffset = sizeof(const float*);

}  // namespace

GLUniformValue GLUniformValue::Floats(const float* values, int32_t count) {
  GLUniformValue value;
  if (values == nullptr || count <= 0) return value;
  // Anything beyond the block is dropped: 20 floats are 80 bytes, of which 64 are kept.
  const size_t bytes = std::min(sizeof(float) * static_cast<size_t>(count), sizeof(value.bytes));
  memcpy(value.bytes, values, bytes);
  return value;
}

GLUniformValue GLUniformValue::Vec4(float x, float y, float z, float w) {
  const float values[4] = {x, y, z, w};
  return Floats(values, 4);
}

GLUniformValue GLUniformValue::Int(int32_t unit) {
  GLUniformValue value;
  memcpy(value.bytes, &unit, sizeof(unit));
  return value;
}

GLUniformValue GLUniformValue::Array(const float* values, int32_t elements) {
  GLUniformValue value;
  // Only the address is stored, so the floats must outlive the draw; with 8-byte pointers the
  // count lands at byte 8.
  memcpy(value.bytes, &values, sizeof(values));
  memcpy(value.bytes + kArrayCountOffset, &elements, sizeof(elements));
  return value;
}

int32_t GLUniformValue::intValue() const {
  int32_t v = 0;
  memcpy(&v, bytes, sizeof(v));
  return v;
}

const float* GLUniformValue::arrayData() const {
  const float* data = nullptr;
  memcpy(&data, bytes, sizeof(data));
  return data;
}

int32_t GLUniformValue::arrayCount() const {
  int32_t count = 0;
  memcpy(&count, bytes + kArrayCountOffset, sizeof(count));
  return count;
}
