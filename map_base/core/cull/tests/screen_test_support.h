// Shared parts of the cull tests: a framework with its state tables and a
// visible area, and a screen source attached to a scene of that framework.
#pragma once

#include <stdint.h>

#include "map_base/core/cull/cull_types.h"
#include "map_base/core/cull/screen_source.h"
#include "map_base/core/keys/frame_context.h"
#include "map_base/core/keys/visible_area.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/layout/visitor.h"
#include "render/framework/scenes/scene.h"

namespace screentest {

// A framework whose state tables hold the standard entries, with a visible
// area for its frames (no view until one is given).
class TestFramework : public vitrel::Framework {
 public:
  TestFramework() {
    Init();
    GetStateMachine()->SetupEntries();
  }
  maco::FrameContext frame;
  maco::VisibleArea& area = frame.area;
};

// A visitor parameter of `framework` that carries its visible area.
class FrameParameter : public maco::FrameVisitorParameter {
 public:
  explicit FrameParameter(TestFramework* framework) : maco::FrameVisitorParameter(framework) {
    SetFrameContext(&framework->frame);
  }
};

// Gives family `index` (0-3) of the framework's visible area the view `quad`.
inline void SetViewQuad(TestFramework* framework, int32_t index, const maco::ViewQuad& quad) {
  maco::FamilyView& view = framework->area.families[index];
  view.known = true;
  view.quad = quad;
}

// The axis-aligned quadrilateral [x0, x1] x [y0, y1], corners in view order.
inline maco::ViewQuad RectQuad(double x0, double y0, double x1, double y1) {
  return maco::ViewQuad{{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}};
}

// The quadrilateral of four corners given as x, y pairs in tile units of
// `tile` world units.
inline maco::ViewQuad TileQuad(double tile, const double (&xy)[8]) {
  maco::ViewQuad quad;
  for (int i = 0; i < 4; ++i) quad.p[i] = maco::ViewPoint{xy[2 * i] * tile, xy[2 * i + 1] * tile};
  return quad;
}

// Owns a scene of `framework` and a screen source initialised with it.
struct ScreenFixture {
  explicit ScreenFixture(vitrel::Framework* framework)
      : scene(vitrel::MakeSmart<vitrel::Scene>()), source(vitrel::MakeSmart<maco::ScreenSource>()) {
    scene->Initialize(framework);
    source->Initialize(scene.Get());
  }
  vitrel::SmartPtr<vitrel::Scene> scene;
  vitrel::SmartPtr<maco::ScreenSource> source;
};

}  // namespace screentest
