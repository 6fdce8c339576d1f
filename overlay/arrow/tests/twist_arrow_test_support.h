// The stand-ins of the twisted arrow item tests: a flat posture (one world
// unit per pixel around its centre) with a viewport and a pitch, a view
// with a real framework (camera, state machine) and the overlay textures,
// a flow-light texture, and an item whose painter calls are recorded.
#pragma once

#include <stdint.h>
#include <string.h>

#include <mutex>
#include <string>
#include <vector>

#include "overlay/arrow/map_twist_arrow_overlay_item.h"
#include "overlay/core/tests/null_gpu_texture.h"
#include "overlay/point/tests/point_item_test_support.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/system/texture.h"

namespace veld {
namespace twist_test {

class TwistPosture : public point_test::FlatPosture {
 public:
  float pitch = 0.0f;
  float getPixelUnit() const override { return 1.0f; }
  float getPitchAngle() const override { return pitch; }
  void getViewport(int32_t& left, int32_t& top, int32_t& w, int32_t& h) const override {
    left = 0;
    top = 0;
    w = static_cast<int32_t>(width);
    h = static_cast<int32_t>(height);
  }
};

class TwistTestView : public point_test::PointTestView {
 public:
  TwistTestView() { ready = framework.Init(); }
  IMapViewPosture* getPosture() const override { return const_cast<TwistPosture*>(&twistPosture); }
  vitrel::Framework* GetMapEnv() const override { return const_cast<vitrel::Framework*>(&framework); }
  float getScreenScale() const override { return screenScale; }
  // The view's states once `ShowGlobe` was called (the globe state as given).
  vitrel::StateMachine* getStateMachine() override { return globe ? &globeStates : PointTestView::getStateMachine(); }
  void ShowGlobe(bool on) {
    globe = true;
    globeStates.SetupEntries();
    globeStates.SetBool(vitrel::kBoolStateGlobe, on);
  }

  float screenScale = 1.0f;
  bool globe = false;
  vitrel::StateMachine globeStates;
  TwistPosture twistPosture;
  vitrel::Framework framework;
  bool ready = false;
};

// A GPU texture that does nothing.
using NullGpuTexture = gpu_test::NullGpuTexture;

// An overlay texture that is uploaded and hands out its GPU texture.
class FlowLightTexture : public point_test::UploadedTexture {
 public:
  vitrel::SmartPtr<vitrel::Texture> GetTexture() override { return gpu; }
  vitrel::SmartPtr<vitrel::Texture> gpu = vitrel::MakeSmart<NullGpuTexture>();
};

// One painter call.
struct TwistPaint {
  GradientArrowRenderAttr parts[3];
  std::vector<uint8_t> firstVertices;
  vitrel::Texture* texture = nullptr;
  float step = 0.0f;
};

class RecordingTwistItem : public MapTwistArrowOverlayItem {
 public:
  RecordingTwistItem(int32_t code, bool lock) : MapTwistArrowOverlayItem(code, lock) {}
  void paintArrow(IMapView*, vitrel::LayoutParameter*, GradientArrowRenderAttr* first, GradientArrowRenderAttr* second,
                  GradientArrowRenderAttr* third, vitrel::Texture* texture, float step) override {
    TwistPaint p;
    p.parts[0] = *first;
    p.parts[1] = *second;
    p.parts[2] = *third;
    const auto* bytes = static_cast<const uint8_t*>(first->vertexData);
    p.firstVertices.assign(bytes, bytes + first->vertexBytes);
    p.texture = texture;
    p.step = step;
    std::lock_guard<std::mutex> lock(mutex);
    paints.push_back(std::move(p));
  }
  size_t paintCount() {
    std::lock_guard<std::mutex> lock(mutex);
    return paints.size();
  }
  std::mutex mutex;
  std::vector<TwistPaint> paints;
};

using RecordingTwistProxy = MapOverlayItemProxyOf<RecordingTwistItem>;

// Zoom styles: width 10 at levels 10 and 15 (gradient ratios 0.9 / 0.4),
// width 30 at level 18.
inline const char kTwistZoomStyle[] =
    R"([{"type":0,"width":10,"headWidthRate":1,"headAngle":90,"gradientStartRatioBeforeAnchorPoint":0.9,)"
    R"("gradientEndRatioAfterAnchorPoint":0.4,"level":[10]},)"
    R"({"type":0,"width":20,"headWidthRate":1,"headAngle":90,"level":[15]},)"
    R"({"type":0,"width":30,"headWidthRate":1,"headAngle":90,"level":[18]}])";

inline void SetStyle(MapTwistArrowOverlayItem* item, const std::string& text) {
  item->setArrowStyleParam(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()));
}

}  // namespace twist_test
}  // namespace veld
