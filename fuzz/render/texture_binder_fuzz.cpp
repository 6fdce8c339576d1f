// The view texture binder's readers of outside bytes: the bytes as a cube
// container reordered face-major, and as a zip icon pack searched for the
// entry named by an id (the id of the first four bytes, and id 7). A result
// that claims an image must hold every byte it says it has.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "map_modules/framework/view_framework/binders/orvo_texture_binder.h"

namespace {

void TouchImage(const vitrel::ImageData& image) {
  if (image.data.data() == nullptr || image.data.size() == 0) __builtin_trap();
  volatile uint8_t last = static_cast<const uint8_t*>(image.data.data())[image.data.size() - 1];
  static_cast<void>(last);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    vitrel::ImageData cube;
    if (OrvoTextureBinder::ReorderCubeData(data, size, &cube)) {
      TouchImage(cube);
      if (cube.width == 0 || cube.width != cube.height) __builtin_trap();
    }
  }
  int32_t firstId = 0;
  if (size >= 4) memcpy(&firstId, data, 4);
  for (int32_t id : {firstId, 7}) {
    for (bool keep : {false, true}) {
      vitrel::ImageData image;
      bool missing = false;
      if (OrvoTextureBinder::LoadIconPackEntry(&image, data, size, id, keep, &missing)) {
        if (missing) __builtin_trap();
        TouchImage(image);
      }
    }
  }
  return 0;
}
