// The junction-view scene (CZvVectorCrossScene) behind IVectorCrossInterface.
#pragma once

#include <stdint.h>

#include <mutex>

#include "junction/vector_cross_interface.h"
#include "render/math/math.h"

namespace maco {
class ClearRenderObj;
}  // namespace maco

// Colour of the stand-in scene's flat quad (r, g, b in 0..255).
inline constexpr uint8_t kVectorCrossSceneColor[3] = {96, 128, 96};

// Placeholder: the junction-view scene's package parser and 3D scene are
// not part of the engine yet. This scene accepts any non-empty package
// without reading it, takes the view rectangle (areaRect) from the
// attribute viewport of the scene record, and draws the scene as one flat
// quad of kVectorCrossSceneColor over the current viewport. It converts no
// car position (the car is not drawn through it) and draws no exit labels.
class CZvVectorCrossScene : public IVectorCrossInterface {
 public:
  CZvVectorCrossScene();
  ~CZvVectorCrossScene() override;

  void Begin(veld::IMapView* view) override;
  void End() override;
  // -1 for a null package or a length below 1; otherwise 0.
  int32_t SetVectorData(const uint8_t* data, int32_t length, VectorCrossOverlayData* scene,
                        CrossViewParams* params) override;
  void Clear() override;
  // False without a package or a layout.
  bool DrawScene(vitrel::LayoutParameter* layout) override;
  bool DrawExitLabels(vitrel::LayoutParameter* layout) override;
  bool ConvertCarPosition(double x, double y, int32_t zoomLevel, double height, double out[3]) override;
  // Code 5 drops the package.
  void Notify(int32_t code, const void* data) override;

 private:
  std::mutex mutex_;
  bool has_data_ = false;
  vitrel::SmartPtr<maco::ClearRenderObj> quad_;
};
