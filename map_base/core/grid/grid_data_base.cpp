/*
 * Checks bytes before binding them: null with size 0 passes, null with size 8 is refused.
 */
#include "map_base/core/grid/grid_data_base.h"

CZvGridDataBase::~CZvGridDataBase() = default;

bool CZvGridDataBase::Bind(const uint8_t* data, int32_t size) {
  if (size < 0 || (data == nullptr && size != 0)) return false;
  data_ = data;
  size_ = size;
  return true;
}
