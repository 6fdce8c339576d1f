// The map configuration document (orvo_config.xml in a resource directory):
// its root element and param elements into a configuration builder.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "fuzz/fuzz_input.h"
#include "map_modules/framework/config/zv_map_core_startup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  maco::MapConfigBuilder builder(nullptr, 0);
  maco::MapConfigParser::Parse(&builder, fuzz::AsText(data, size));
  return 0;
}
