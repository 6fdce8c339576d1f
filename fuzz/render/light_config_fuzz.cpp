// The light configuration of a map configuration document (the
// "environment", "fog", "light", "effect" elements and the layers' "style"
// elements): any text built into a fresh render framework whose main
// pipeline takes the render settings, with core user parameters and a light
// style controller to take the effect and the layer styles.
#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>

#include "fuzz/fuzz_input.h"
#include "map_base/core/config/map_config_builder.h"
#include "map_base/core/config/map_config_parser.h"
#include "map_base/core/config/map_core_plugin.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/core/style/light_style_controler.h"
#include "map_modules/config/zv_map_core_plugins.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/render_view.h"
#include "render/pipeline/render_pipeline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vitrel::Framework framework;
  framework.GetStateMachine()->SetupEntries();
  framework.Init();
  {
    auto pipeline = std::make_unique<vitrel::RenderPipeline>(&framework, false);
    framework.GetRenderView()->SetMainPipeline(pipeline.get());
    maco::LightStyleControler controler;
    auto core = std::make_unique<CoreUserParameter>(&framework);
    core->InstallCullServices();
    core->GetRenderEffects().SetLightStyleControler(&controler);
    {
      maco::MapConfigBuilder builder(&framework, true);
      maco::RegisterMapCorePlugins(&builder);
      maco::MapConfigParser::Parse(&builder, fuzz::AsText(data, size));
    }
    controler.Clear();
    core.reset();
    framework.GetRenderView()->SetMainPipeline(nullptr);
  }
  framework.Uninit();
  return 0;
}
