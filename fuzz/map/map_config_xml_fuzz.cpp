// The map configuration document (orvo_config.xml in a resource directory):
// the parser's walk over any text, building through the built-in plugins
// into a fresh render framework (scenes, layers and the layout tree).
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "fuzz/fuzz_input.h"
#include "map_base/core/config/map_config_builder.h"
#include "map_base/core/config/map_config_parser.h"
#include "map_base/core/config/map_core_plugin.h"
#include "map_modules/config/zv_map_core_plugins.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vitrel::Framework framework;
  framework.GetStateMachine()->SetupEntries();
  framework.Init();
  {
    maco::MapConfigBuilder builder(&framework, true);
    maco::RegisterMapCorePlugins(&builder);
    maco::MapConfigParser::Parse(&builder, fuzz::AsText(data, size));
  }
  framework.Uninit();
  return 0;
}
