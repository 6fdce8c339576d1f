// Fixtures of the junction-view overlay tests: a junction operator that
// records what it is asked and hands out guide points, exits and a scene
// space of area pixels, installed in the framework's component table; a
// view with a framework (engine parameters) and a texture map; and the
// overlay made and attached.
#pragma once

#include <stdint.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "junction/vector_cross_operator.h"
#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/node/render_command_keys.h"
#include "map_base/core/node/render_commands.h"
#include "map_base/core/param/core_user_parameter.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/core/render/overlay_render_setup.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "overlay/navi/map_vector_overlay.h"
#include "overlay/navi/map_vector_overlay_inner_impl.h"
#include "overlay/navi/vector_overlay_constants.h"
#include "overlay/point/tests/point_item_test_support.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"

namespace veld {
namespace vector_test {

// Colour of the recording operator's flat quad (r, g, b in 0..255).
inline constexpr uint8_t kRecordingSceneColor[3] = {96, 128, 96};

// A junction operator whose space is the area in pixels (y down): the
// projection maps (0..w, 0..h) onto clip space. Guide points run left to
// right through the middle; the car converts to the position it was given.
// The scene draws as one flat quad of kRecordingSceneColor over the
// viewport. The states it is given are recorded.
class RecordingCrossScene : public CZvVectorCrossSceneOperatorBase {
 public:
  int32_t SetVectorData(const uint8_t* data, int32_t length, VectorCrossOverlayData* scene,
                        CrossViewParams* params) override {
    ++dataCalls;
    lastLabelScale = scene != nullptr ? scene->attr.labelScale : 0.0f;
    if (failure != 0) return failure;
    hasData = false;
    if (data == nullptr || length < 1 || scene == nullptr || params == nullptr) return -1;
    params->areaRect.xmin = scene->attr.minX;
    params->areaRect.ymin = scene->attr.minY;
    params->areaRect.xmax = scene->attr.maxX;
    params->areaRect.ymax = scene->attr.maxY;
    hasData = true;
    const float w = static_cast<float>(params->areaRect.xmax - params->areaRect.xmin);
    const float h = static_cast<float>(params->areaRect.ymax - params->areaRect.ymin);
    MakeOrthoMatrix(params->projectionMatrix, 0.0f, w, h, 0.0f, -100.0f, 100.0f);
    params->noGuideLine = noGuideLine;
    params->hasScenery = hasScenery;
    params->modelType = modelType;
    params->crossPictType = crossPictType;
    params->labelHeading = labelHeading;
    scene->guideLineWidth = guideLineWidth;
    scene->guidePoints = guidePoints;
    scene->exitCount = static_cast<int32_t>(exits.size());
    scene->exitLabelHeight = exitLabelHeight;
    scene->exits = exits;
    return 0;
  }
  void Clear() override { hasData = false; }
  bool LayoutCross(vitrel::LayoutParameter* layout) override {
    ++sceneDraws;
    return DrawQuad(layout);
  }
  bool LayoutLabels(vitrel::LayoutParameter*) override { return true; }
  bool ToLocal(const double point[3], int32_t, int32_t out[3]) override {
    for (int i = 0; i < 3; ++i) out[i] = static_cast<int32_t>(point[i] - (i == 0 ? originX : i == 1 ? originY : 0.0));
    return true;
  }
  uint8_t GetAttributeFlag() override { return 1; }
  void SetRefreshFlag(uint8_t) override {}
  int32_t SetCrossState(int32_t type, void* data) override {
    std::lock_guard<std::mutex> lock(mutex_);
    states.emplace_back(type, data != nullptr ? *static_cast<const int32_t*>(data) : 0);
    if (type == kCrossSceneStateClear) hasData = false;
    return 0;
  }
  void Reserved() override {}
  int32_t ReservedValue() override { return 0; }
  vitrel::SmartPtr<vitrel::Texture> GetResourceTexture(const std::string& name) override {
    return resourceTextures ? resourceTextures(name) : vitrel::SmartPtr<vitrel::Texture>();
  }
  int32_t HitTest(const int32_t rect[4]) override {
    std::lock_guard<std::mutex> lock(mutex_);
    lastHitRect.assign(rect, rect + 4);
    return hitPart;
  }
  // What HitTest answers, and the rectangle it was last given.
  int32_t hitPart = 0;
  std::vector<int32_t> lastHitRect;
  // The named images of the junction resources (none by default).
  std::function<vitrel::SmartPtr<vitrel::Texture>(const std::string&)> resourceTextures;

  // States of `type` received, and the last value.
  int32_t count(int32_t type) const {
    std::lock_guard<std::mutex> lock(mutex_);
    int32_t n = 0;
    for (const auto& s : states) n += s.first == type ? 1 : 0;
    return n;
  }
  int32_t lastValue(int32_t type) const {
    std::lock_guard<std::mutex> lock(mutex_);
    int32_t v = 0;
    for (const auto& s : states) v = s.first == type ? s.second : v;
    return v;
  }

  int32_t failure = 0;
  uint8_t noGuideLine = 0;
  uint8_t hasScenery = 0;
  int8_t modelType = 7;
  uint8_t crossPictType = 0;
  float guideLineWidth = 6.0f;
  std::vector<VectorCrossPoint> guidePoints = {{4, 24, 0}, {32, 24, 0}, {60, 24, 0}};
  std::vector<VectorCrossPoint> exits;
  float exitLabelHeight = 0.0f;
  float labelHeading = 0.0f;
  std::atomic<int32_t> dataCalls{0};
  std::atomic<int32_t> sceneDraws{0};
  float lastLabelScale = 0.0f;
  std::atomic<bool> hasData{false};
  double originX = 0.0;
  double originY = 0.0;

 protected:
  bool DrawQuad(vitrel::LayoutParameter* layout) {
    if (!hasData || layout == nullptr) return false;
    constexpr float kColorScale = 1.0f / 255.0f;
    constexpr int64_t kQuadKey = (8000002LL << 32) | (2LL << 24) | 210014LL;
    if (!quad_ || quad_->GetRefCount() > 1) {
      quad_ = vitrel::MakeSmart<maco::ClearRenderObj>(true);
      quad_->mask = maco::kClearMaskColor;
      quad_->target_count = 1;
      quad_->colors[0] = vitrel::Vector4f{kRecordingSceneColor[0] * kColorScale, kRecordingSceneColor[1] * kColorScale,
                                          kRecordingSceneColor[2] * kColorScale, 1.0f};
    }
    vitrel::RenderObjectCommiter commiter(layout);
    return quad_->Commit(&commiter, kQuadKey);
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<int32_t, int32_t>> states;
  vitrel::SmartPtr<maco::ClearRenderObj> quad_;
};

// Makes `op` the junction operator of `framework`: in a host in the
// component table of the framework's core parameters (made when the
// framework has none). Undone on destruction.
class CrossOperatorInstall {
 public:
  CrossOperatorInstall(vitrel::Framework* framework, std::unique_ptr<CZvVectorCrossSceneOperatorBase> op)
      : framework_(framework) {
    auto* core = dynamic_cast<::CoreUserParameter*>(maco::GetCullServices(framework));
    if (core == nullptr) {
      core_ = vitrel::MakeSmart<::CoreUserParameter>(framework);
      core = core_.Get();
      maco::SetCullServices(framework, core);
    }
    table_ = core->GetPointLights().GetComponentTable();
    if (table_ == nullptr) {
      owned_table_ = vitrel::MakeSmart<vitrel::ComponentTable>(false);
      core->GetPointLights().SetComponentTable(1, owned_table_.Get());
      table_ = owned_table_.Get();
    }
    Replace(std::move(op));
  }
  ~CrossOperatorInstall() { Uninstall(); }
  // A new host holding `op` takes the place of the present one (which goes
  // with its operator).
  void Replace(std::unique_ptr<CZvVectorCrossSceneOperatorBase> op) {
    host_ = vitrel::MakeSmart<vitrel::ComponentHost>(true);
    std::unique_ptr<vitrel::Component> component(op.release());
    host_->AddComponent(kVectorCrossOperatorKey, component);
    Reattach();
  }
  // The operator leaves the table (it stays alive) and comes back.
  void Detach() {
    if (table_ != nullptr) table_->Remove(GetVectorCrossHostId());
  }
  void Reattach() {
    if (table_ == nullptr) return;
    table_->Remove(GetVectorCrossHostId());
    table_->Add(GetVectorCrossHostId(), host_.Get());
  }
  void Uninstall() {
    if (table_ != nullptr) table_->Remove(GetVectorCrossHostId());
    table_ = nullptr;
    if (core_) {
      maco::SetCullServices(framework_, nullptr);
      core_ = nullptr;
    }
  }

 private:
  vitrel::Framework* framework_;
  vitrel::SmartPtr<::CoreUserParameter> core_;
  vitrel::SmartPtr<vitrel::ComponentTable> owned_table_;
  vitrel::ComponentTable* table_ = nullptr;
  vitrel::SmartPtr<vitrel::ComponentHost> host_;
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
  AttachedVectorOverlay(VectorTestView* view, bool lock) {
    auto made = std::make_unique<RecordingCrossScene>();
    scene = made.get();
    op = scene;
    install = std::make_unique<CrossOperatorInstall>(view->framework, std::move(made));
    wrap = CreateOverlayByType(kMapOverlayTypeVectorJunction, lock);
    overlay = static_cast<MapVectorOverLay*>(wrap->getImpl());
    overlay->setMapView(view);
  }
  ~AttachedVectorOverlay() {
    if (overlay != nullptr) overlay->setMapView(nullptr);
    install.reset();
  }
  MapVectorOverLayInnerImpl* inner() const { return overlay->inner(); }
  // `next` becomes the operator (the present one goes).
  template <class Scene>
  Scene* replaceScene(std::unique_ptr<Scene> next) {
    Scene* kept = next.get();
    scene = kept;
    op = kept;
    install->Replace(std::move(next));
    return kept;
  }

  // Owned by the installed host.
  RecordingCrossScene* scene = nullptr;
  RecordingCrossScene* op = nullptr;
  std::unique_ptr<CrossOperatorInstall> install;
  MapOverlayWrap wrap;
  MapVectorOverLay* overlay = nullptr;
};

}  // namespace vector_test
}  // namespace veld
