// Fixtures of the junction-view overlay tests: a junction-view scene that
// records what it is asked and hands out guide points, exits and a scene
// space of area pixels; a view with a framework (engine parameters, the
// service table) and a texture map; and the overlay made and attached.
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>
#include <vector>

#include "junction/vector_cross_scene.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "overlay/navi/map_vector_overlay.h"
#include "overlay/navi/map_vector_overlay_inner_impl.h"
#include "overlay/navi/vector_overlay_constants.h"
#include "overlay/point/tests/point_item_test_support.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace veld {
namespace vector_test {

// A scene whose space is the area in pixels (y down): the projection maps
// (0..w, 0..h) onto clip space. Guide points run left to right through the
// middle; the car converts to the position it was given.
class RecordingCrossScene : public CZvVectorCrossScene {
 public:
  int32_t SetVectorData(const uint8_t* data, int32_t length, VectorCrossOverlayData* scene,
                        CrossViewParams* params) override {
    ++dataCalls;
    lastLabelScale = scene != nullptr ? scene->attr.labelScale : 0.0f;
    if (failure != 0) return failure;
    const int32_t result = CZvVectorCrossScene::SetVectorData(data, length, scene, params);
    if (result != 0) return result;
    const float w = static_cast<float>(params->areaRect.xmax - params->areaRect.xmin);
    const float h = static_cast<float>(params->areaRect.ymax - params->areaRect.ymin);
    MakeOrthoMatrix(params->projectionMatrix, 0.0f, w, h, 0.0f, -100.0f, 100.0f);
    params->noGuideLine = noGuideLine;
    params->modelType = modelType;
    params->crossPictType = crossPictType;
    scene->guideLineWidth = guideLineWidth;
    scene->guidePoints = guidePoints;
    scene->exitCount = static_cast<int32_t>(exits.size());
    scene->exits = exits;
    return 0;
  }
  bool DrawScene(vitrel::LayoutParameter* layout) override {
    ++sceneDraws;
    return CZvVectorCrossScene::DrawScene(layout);
  }
  bool ConvertCarPosition(double x, double y, int32_t, double height, double out[3]) override {
    out[0] = x;
    out[1] = y;
    out[2] = height;
    return true;
  }
  void Notify(int32_t code, const void* data) override {
    notices.push_back(code);
    CZvVectorCrossScene::Notify(code, data);
  }

  int32_t failure = 0;
  uint8_t noGuideLine = 0;
  int8_t modelType = 7;
  uint8_t crossPictType = 0;
  float guideLineWidth = 6.0f;
  std::vector<VectorCrossPoint> guidePoints = {{4, 24, 0}, {32, 24, 0}, {60, 24, 0}};
  std::vector<VectorCrossPoint> exits;
  std::atomic<int32_t> dataCalls{0};
  std::atomic<int32_t> sceneDraws{0};
  float lastLabelScale = 0.0f;
  std::vector<int32_t> notices;
};

class VectorTestView : public point_test::PointTestView {
 public:
  vitrel::Framework* GetMapEnv() const override { return framework; }
  vitrel::Framework* framework = nullptr;
};

// The attribute block of an area at (0, 0) of w x h pixels.
inline VectorCrossAttr AreaAttr(int32_t w, int32_t h) {
  VectorCrossAttr attr;
  attr.minX = 0;
  attr.minY = 0;
  attr.maxX = w;
  attr.maxY = h;
  return attr;
}

inline void SetEngineBool(vitrel::Framework* framework, int32_t id, bool value) {
  vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;
  if (states == nullptr) return;
  if (!states->IsValidId(vitrel::kStateTableBool, id)) {
    states->SetupBool(id, value);
  } else {
    states->SetBool(id, value);
  }
}

// A junction-view overlay on `view` with the scene and an operator
// registered for the view's framework; undone on destruction.
class AttachedVectorOverlay {
 public:
  AttachedVectorOverlay(VectorTestView* view, bool lock) : view_(view) {
    scene = vitrel::MakeSmart<RecordingCrossScene>();
    op = vitrel::MakeSmart<CrossViewOperator>();
    SetVectorCrossService(view->framework, scene.Get());
    SetCrossViewOperator(view->framework, op.Get());
    wrap = CreateOverlayByType(kMapOverlayTypeVectorJunction, lock);
    overlay = static_cast<MapVectorOverLay*>(wrap->getImpl());
    overlay->setMapView(view);
  }
  ~AttachedVectorOverlay() {
    if (overlay != nullptr) overlay->setMapView(nullptr);
    SetVectorCrossService(view_->framework, nullptr);
    SetCrossViewOperator(view_->framework, nullptr);
  }
  MapVectorOverLayInnerImpl* inner() const { return overlay->inner(); }

  vitrel::SmartPtr<RecordingCrossScene> scene;
  vitrel::SmartPtr<CrossViewOperator> op;
  MapOverlayWrap wrap;
  MapVectorOverLay* overlay = nullptr;

 private:
  VectorTestView* view_;
};

}  // namespace vector_test
}  // namespace veld
