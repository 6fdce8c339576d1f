#include "map_base/core/keys/visible_area.h"

#include <math.h>

#include "render/framework/framework.h"
#include "render/framework/layout/visitor.h"
#include "render/framework/scenes/scene_manager.h"

namespace maco {

namespace {

// What a parameter without an area shows: nothing.
const VisibleArea kNoVisibleArea{};

vitrel::VisitorParameter* FrameParameterOf(const vitrel::Framework* framework) {
  vitrel::SceneManager* scenes = framework != nullptr ? framework->GetSceneManager() : nullptr;
  return scenes != nullptr ? scenes->GetVisitorParameter() : nullptr;
}

}  // namespace

int32_t GetViewFamily(uint32_t dataType) {
  switch (dataType) {
    case 3:
    case 11:
      return kViewFamilyPoi;
    case 6:
    case 19:
    case 20:
    case 24:
    case 25:
    case 34:
    case 35:
    case 42:
    case 43:
    case 50:
    case 51:
      return kViewFamilyModel;
    case 48:
    case 49:
      return kViewFamilyIndoor;
    default:
      return kViewFamilyDefault;
  }
}

VisibleArea MakeVisibleArea(const ViewQuad& quad, const RectD& worldRect, const RectD& lonLatRect, float zoom) {
  VisibleArea area;
  for (FamilyView& family : area.families) {
    family.known = true;
    family.quad = quad;
    family.worldRect = worldRect;
    family.lonLatRect = lonLatRect;
  }
  area.styleZoom = zoom;
  area.integerZoom = static_cast<int32_t>(floorf(zoom));
  return area;
}

const VisibleArea& GetVisibleArea(const vitrel::VisitorParameter* param) {
  const void* view = param != nullptr ? param->GetFrameView() : nullptr;
  return view != nullptr ? *static_cast<const VisibleArea*>(view) : kNoVisibleArea;
}

void SetVisibleArea(vitrel::VisitorParameter* param, const VisibleArea* area) {
  if (param != nullptr) param->SetFrameView(area);
}

bool SetFrameVisibleArea(vitrel::Framework* framework, const VisibleArea* area) {
  vitrel::VisitorParameter* param = FrameParameterOf(framework);
  if (param == nullptr) return false;
  param->SetFrameView(area);
  return true;
}

const VisibleArea* GetFrameVisibleArea(const vitrel::Framework* framework) {
  const vitrel::VisitorParameter* param = FrameParameterOf(framework);
  return param != nullptr ? static_cast<const VisibleArea*>(param->GetFrameView()) : nullptr;
}

}  // namespace maco
