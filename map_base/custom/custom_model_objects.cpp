#include "map_base/custom/custom_model_objects.h"

namespace maco {

bool ModelImp::SetData(const uint8_t* data, size_t size) {
  (void)data;
  (void)size;
  return false;
}

bool MapSkeletonImp::SetData(const uint8_t* data, size_t size) {
  (void)data;
  (void)size;
  return false;
}

}  // namespace maco
