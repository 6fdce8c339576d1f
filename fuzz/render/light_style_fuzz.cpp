// Light style message bytes as the style framework hands them over: the
// decoder, then the environment, the lights and the light-shadow style
// records applied to a view's targets.
#include <stddef.h>
#include <stdint.h>

#include <limits>

#include "map_base/core/light/light_style_pb_parser.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/core/style/light_style_controler.h"
#include "map_base/core/style/style_record.h"
#include "render/base/ref_counted.h"
#include "render/base/state_machine.h"
#include "render/pipeline/lighting/ibl_parameters.h"
#include "render/pipeline/pipeline_blocks.h"
#include "render/pipeline/pipeline_frame_context.h"
#include "render/pipeline/pipeline_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return 0;
  vitrel::SmartPtr<vitrel::EnvironmentParam> environment = vitrel::MakeSmart<vitrel::EnvironmentParam>();
  vitrel::PipelineStageSettings stages;
  vitrel::PipelineSettings settings;
  settings.Link(&stages);
  vitrel::SmartPtr<vitrel::IblShParameters> ibl = vitrel::MakeSmart<vitrel::IblShParameters>();
  vitrel::SecondEnvironmentSettings second;
  vitrel::LightList directional(true, nullptr);
  vitrel::LightList pointSpot(true, nullptr);
  vitrel::StateMachine states;
  states.SetupEntries();
  vitrel::SmartPtr<CoreUserParameter> params = vitrel::MakeSmart<CoreUserParameter>();
  maco::LightStyleControler controller;
  {
    maco::LightStylePBParser parser;
    if (!parser.Decode(data, static_cast<int32_t>(size))) {
      // A failed decode leaves nothing behind.
      if (parser.GetMessage().lights_count != 0 || parser.GetMessage().effect_styles_count != 0) __builtin_trap();
      return 0;
    }
    maco::LightStyleTargets targets;
    targets.render.environment = environment.Get();
    targets.render.settings = &settings;
    targets.render.ibl = ibl.Get();
    targets.render.directionalLights = &directional;
    targets.render.pointSpotLights = &pointSpot;
    targets.render.states = &states;
    targets.secondEnvironment = &second;
    targets.params = params.Get();
    if (!parser.ParseEnvironment(targets)) __builtin_trap();
    parser.ParseLightObj(targets);
    parser.BuildAllRecords(&controller);
    // Every registered record holds levels 0 to 22 only.
    for (int32_t kind = 0; kind < 100; ++kind) {
      for (const auto& record : controller.GetRecordsForKind(kind)) {
        if (record->GetMinLevel() < 0 || record->GetMaxLevel() > 22) __builtin_trap();
      }
    }
  }
  // The lists outlive the parser; the lights they hold stay valid.
  if (directional.Size() + pointSpot.Size() > size) __builtin_trap();
  return 0;
}
