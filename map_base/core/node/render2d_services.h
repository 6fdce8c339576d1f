// What the render-2D nodes and the background node reach of their view. The
// view's framework implements these interfaces: the main map's frame-buffer
// controller, the frame-event observer (the indoor observer binder of the
// framework's object registry), the state-machine controller's end-of-frame
// callback (object id 1 of the object registry) and the background's
// render-effect services.
#pragma once

#include <stdint.h>

#include <vector>

#include "render/base/ref_counted.h"
#include "render/framework/frame_update_list.h"
#include "render/framework/framework_service_keys.h"

namespace vitrel {
class Framework;
class LayoutParameter;
struct Vector3d;
}  // namespace vitrel

namespace maco {

class Render2DLayoutNode;

// Events the nodes send the frame-event observer.
inline constexpr int32_t kFrameEventBegin2D = 0;
inline constexpr int32_t kFrameEventClearColor = 1;
inline constexpr int32_t kFrameEventEnd2D = 6;
inline constexpr int32_t kFrameEventFrameEndDone = 7;

// The view's main-map frame-buffer controller.
class MainMapFboDelegate {
 public:
  virtual ~MainMapFboDelegate() = default;
  // Told the group node when it is set as the group's delegate.
  virtual void Attach(Render2DLayoutNode* group) = 0;
  // Lays out the whole 2D group (through the group's part layouts).
  virtual void Layout2D(vitrel::LayoutParameter* lp) = 0;
  // Draws the frame buffer back (the render node's two arguments).
  virtual void RenderFbo(vitrel::LayoutParameter* lp, uint8_t first, uint8_t second) = 0;
  // Captures the map into the frame buffer.
  virtual void CaptureFbo(vitrel::LayoutParameter* lp) = 0;
};

// Implemented by the indoor observer binder: the frame events of the 2D map.
class FrameEventObserver {
 public:
  virtual ~FrameEventObserver() = default;
  // `rgba`: the clear colour with event 1, else null.
  virtual void OnFrameEvent(int32_t event, const float* rgba) = 0;
};

// Implemented by the state-machine controller.
class Render2DEndCallback {
 public:
  virtual ~Render2DEndCallback() = default;
  virtual void OnRender2DEnd() = 0;
};

// The key of the view's state-machine controller; a controller that is a
// Render2DEndCallback is told of the end of the 2D pass.
inline constexpr vitrel::ServiceKey<vitrel::RegistryObject> kStateControlerService{
    vitrel::ServiceSlot::kStateControler};

// A background effect: lays its render commands out.
class BackgroundEffect : public vitrel::RefCounted {
 public:
  ~BackgroundEffect() override {}
  virtual void Layout(vitrel::LayoutParameter* lp) = 0;
};

// Keeps a background effect in step with the camera once per frame.
class BackgroundEffectUpdater : public vitrel::UpdateItem {
 public:
  ~BackgroundEffectUpdater() override {}
  virtual void Run(vitrel::Framework* framework, const vitrel::Vector3d& target, float scale_x, float scale_y) = 0;
};

// The view's render-effect factory and light-style records, as the
// background node uses them.
class BackgroundEffectServices {
 public:
  virtual ~BackgroundEffectServices() = default;
  virtual vitrel::SmartPtr<BackgroundEffect> CreateEffect(int32_t effect_id) = 0;
  virtual vitrel::SmartPtr<BackgroundEffectUpdater> CreateUpdater(int32_t effect_id) = 0;
  // The byte list of the light-style record of `render_kind` at `zoom`;
  // null when there is no record.
  virtual const std::vector<uint8_t>* FindLightStyleRecord(int32_t render_kind, int32_t zoom) = 0;
};

// The view's settings shared by its background nodes.
struct BackgroundSettings {
  static constexpr int32_t kDefaultEffectId = 600;
  int32_t effect_id = kDefaultEffectId;
};

}  // namespace maco
