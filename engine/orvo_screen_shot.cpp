// The screen-shot interface's reading into a receiver's memory, for
// providers that only make screen shots of their own.
#include <stdlib.h>
#include <string.h>

#include "engine/orvo_engine_interfaces.h"

OrvoScreenShot IOrvoScreenShotProvider::getScreenShotInto(double x, double y, double width, double height,
                                                          IOrvoScreenShotSink* sink) {
  if (sink == nullptr) return OrvoScreenShot();
  OrvoScreenShot shot = getScreenShot(x, y, width, height);
  OrvoScreenShot copied;
  if (shot.pixels != nullptr && shot.valid != 0 && shot.width > 0 && shot.height > 0) {
    // The record's own size must hold the pixels it names.
    const uint64_t bytes = static_cast<uint64_t>(shot.width) * static_cast<uint64_t>(shot.height) * 4u;
    size_t capacity = 0;
    uint8_t* out = bytes <= shot.size ? sink->reserve(shot.width, shot.height, &capacity) : nullptr;
    if (out != nullptr && bytes <= capacity) {
      memcpy(out, shot.pixels, static_cast<size_t>(bytes));
      copied.valid = 1;
      copied.size = static_cast<uint32_t>(bytes);
      copied.width = shot.width;
      copied.height = shot.height;
    }
  }
  free(shot.pixels);
  return copied;
}
