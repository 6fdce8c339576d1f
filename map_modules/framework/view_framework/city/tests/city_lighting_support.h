// The fixture city with the scene lighting asked for: the built-in map
// configuration with its effect element switched on (effect type 4:
// lighting, reflection and shadow; the pre-pass asked for) and the scene
// render effect on, as a lit day style turns it on, shown as the pitched
// whole-frame tests show the city (512 x 512, zoom 16.5, pitch 60, tiles
// to level 15, a device window's depth and stencil).
#pragma once

#include <gtest/gtest.h>
#include <stdint.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "map_base/core/config/default_map_config.h"
#include "map_modules/framework/view_framework/city/tests/city_pitched_frame_support.h"
#include "map_modules/framework/view_framework/city/tests/city_view_support.h"
#include "render/framework/framework.h"
#include "render/framework/render_view.h"
#include "render/pipeline/render_pipeline.h"

namespace cityview {
namespace lighting {

// The built-in configuration with its effect element and its light
// configuration (the layers' light-shadow styles: which renderers cast and
// receive shadows and reflections) switched on; empty when the document has
// no switched-off effect element or light configuration.
inline std::string LitMapConfig() {
  std::string config = maco::GetDefaultMapConfigDocument();
  const std::pair<std::string, std::string> switches[] = {
      {"<effect enable=\"false\"", "<effect enable=\"true\""},
      {"enable_light_config=\"false\"", "enable_light_config=\"true\""},
  };
  for (const auto& on : switches) {
    const size_t at = config.find(on.first);
    if (at == std::string::npos) return std::string();
    config.replace(at, on.first.size(), on.second);
  }
  return config;
}

// Opens `view` over the city with the lit configuration and the scene
// effect on, looks at the anchor pitched, and draws until the buildings are
// settled and the calm frames are drawn; the read-back frame in `image`.
inline void OpenLitCity(CityView& view, std::vector<uint8_t>* image) {
  const std::string config = LitMapConfig();
  ASSERT_FALSE(config.empty()) << "the built-in configuration has no switched-off effect";
  view.SetMapConfig(config);
  pitched_frame::OpenCity(view);
  view.view()->GetUserParameter()->SetSceneRenderEffect(true, false, true);
  LookAtAnchorPitched(view, pitched_frame::kZoom, pitched_frame::kPitch);
  view.Frame(true);
  ASSERT_TRUE(RunFramesUntil(view, [&view] { return BuildingsSettled(view); }));
  *image = DrawCalmFrames(view);
  ASSERT_EQ(image->size(), static_cast<size_t>(pitched_frame::kSide) * pitched_frame::kSide * 4);
}

// The view's main pipeline (null without one).
inline vitrel::RenderPipeline* MainPipeline(CityView& view) {
  vitrel::RenderView* render_view = view.render()->GetRenderView();
  return render_view != nullptr ? dynamic_cast<vitrel::RenderPipeline*>(render_view->GetMainPipeline()) : nullptr;
}

// Ids of the lighting stages: the pre-pass, occlusion and its blur, the
// cascaded and screen-space shadows, the planar reflection and the fog.
constexpr int32_t kFirstLightingStage = 1003;
constexpr int32_t kLastLightingStage = 1009;

// The lighting stages the pipeline enabled in its last frame.
inline std::vector<int32_t> EnabledLightingStages(vitrel::RenderPipeline* pipeline) {
  std::vector<int32_t> ids;
  for (vitrel::PipelineStage* stage : pipeline->GetGraph()->GetEnabledList()) {
    const int32_t id = stage->GetId();
    if (id >= kFirstLightingStage && id <= kLastLightingStage) ids.push_back(id);
  }
  return ids;
}

// Writes into the main pipeline's settings of a view in every frame, after
// the map core's state controller wrote its own (the frame's cull node
// list), so that a test can switch one lighting stage off through the same
// settings the engine reads.
class SettingsHook {
 public:
  std::function<void(vitrel::PipelineSettings&)> apply;

  bool Attach(vitrel::Framework* framework) {
    framework_ = framework;
    return framework->AddNodeList(vitrel::kNodeListAfterCull, vitrel::StateObserver::Bind(this, &SettingsHook::Run));
  }
  void Detach() {
    if (framework_ != nullptr) {
      framework_->RemoveNodeList(vitrel::kNodeListAfterCull, vitrel::StateObserver::Bind(this, &SettingsHook::Run));
    }
    framework_ = nullptr;
  }
  ~SettingsHook() { Detach(); }

 private:
  void Run() {
    vitrel::RenderView* view = framework_ != nullptr ? framework_->GetRenderView() : nullptr;
    auto* pipeline = view != nullptr ? dynamic_cast<vitrel::RenderPipeline*>(view->GetMainPipeline()) : nullptr;
    if (pipeline != nullptr && apply) apply(pipeline->GetSettings());
  }

  vitrel::Framework* framework_ = nullptr;
};

}  // namespace lighting
}  // namespace cityview
