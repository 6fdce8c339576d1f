// The frame context of a view: what the passes of one logic frame read of
// the view, built once per logic frame by the view's camera side before the
// scenes cull (CZvOrvoFramework::PublishCullView) and handed on by const
// reference:
//
//   camera -> PublishCullView builds a FrameContext
//          -> CoreUserParameter::PublishFrameContext keeps it and points the
//             framework's FrameVisitorParameter at it
//          -> the scenes cull with that parameter; culls, grids and sources
//             call GetFrameContext(param) / GetVisibleArea(param)
//          -> the collision system copies it into each pass it posts
//             (CopyFrameContext), so the collision thread reads its own copy.
//
// The context is a value: the visible area, a snapshot of the render camera
// (a clone made for the frame, never changed afterwards), the map-state
// values that passes on other threads read and the current camera
// control's pose (the label frame's viewport, zoom and orientation).
//
// Threads: built, published and read by reference on the view's logic
// thread; copies travel to other threads with the work posted there.
#pragma once

#include <stdint.h>
#include <string.h>

#include <memory>
#include <string>
#include <string_view>

#include "map_base/core/keys/visible_area.h"
#include "render/base/ref_counted.h"
#include "render/base/state_machine.h"
#include "render/framework/layout/visitor.h"
#include "render/math/camera.h"

namespace vitrel {
class Framework;
}  // namespace vitrel

namespace maco {

// Boolean states of the state machine the frame copies: every one a view
// sets up.
inline constexpr int32_t kFrameSwitchCount = vitrel::kBoolStateCount;
inline constexpr int32_t kFrameSwitchWordBits = 64;
// The view language the frame copies: tags up to this many bytes, the
// longest the view takes (CoreViewTexts refuses longer ones). Room for a
// language tag with script, region, variants and extensions
// ("zh-Hans-CN-u-ca-chinese-nu-hanidec" has 34 bytes).
inline constexpr size_t kFrameLanguageBytes = 63;

// The boolean states of the state machine as the frame saw them: the
// engine switches the tile expansion reads on the map worker. Ids outside
// [0, kFrameSwitchCount) read as off.
struct FrameSwitches {
  uint64_t words[kFrameSwitchCount / kFrameSwitchWordBits + 1] = {};

  bool Get(int32_t id) const {
    if (id < 0 || id >= kFrameSwitchCount) return false;
    return (words[id / kFrameSwitchWordBits] >> (id % kFrameSwitchWordBits) & 1u) != 0;
  }
  void Set(int32_t id, bool on) {
    if (id < 0 || id >= kFrameSwitchCount) return;
    const uint64_t bit = uint64_t{1} << (id % kFrameSwitchWordBits);
    uint64_t& word = words[id / kFrameSwitchWordBits];
    word = on ? (word | bit) : (word & ~bit);
  }
};

// The view language as the frame saw it, copied into a fixed buffer (the
// snapshot is copied as bytes). The view holds no tag longer than
// kFrameLanguageBytes, so the frame carries the view's tag whole; a longer
// one given here is not carried: it reads as empty and Set answers false.
struct FrameLanguage {
  char bytes[kFrameLanguageBytes + 1] = {};
  uint8_t length = 0;

  bool Set(const std::string& language) {
    length = 0;
    bytes[0] = '\0';
    if (language.size() > kFrameLanguageBytes) return false;
    memcpy(bytes, language.data(), language.size());
    bytes[language.size()] = '\0';
    length = static_cast<uint8_t>(language.size());
    return true;
  }
  std::string_view View() const { return std::string_view(bytes, length < sizeof(bytes) ? length : 0); }
};

// The map-state values of the frame that passes read off the logic thread.
// Trivially copyable: the core user parameters also keep it as a snapshot
// that any thread loads whole (the tile expansion on the map worker).
struct FrameMapState {
  // The map state of the state machine (kIntStateMapState).
  int32_t mapState = 0;
  // The frame's integer zoom (the visible area's, which the frame also
  // writes to the current-zoom state).
  int32_t integerZoom = 0;
  // The map-core state flag (kIntStateMapCoreFlag): zero while it is off.
  int32_t mapCoreFlag = 0;
  // The feature spot icon switch (kBoolStateFeatureSpotIcon): point label
  // styles are looked up in their highlighted form while it is on.
  bool featureSpotIcons = false;
  // The map mode and time (kIntStateMapMode, kIntStateMapTime).
  int32_t mapMode = 0;
  int32_t mapTime = 0;
  // The low-device look (the lane render state's bits, see
  // CoreStateQueries::IsLowDeviceMode).
  bool lowDeviceMode = false;
  // The view's zoom and screen density (kFloatStateZoom,
  // kFloatStateDensity).
  float zoom = 0.0f;
  float density = 0.0f;
  // The view language (CoreViewTexts).
  FrameLanguage language;
  // The state machine's boolean states.
  FrameSwitches switches;
};

// The pose of the view's current camera control (the globe's in globe
// mode, else the map camera's) as the label frame reads it: its zoom, its
// tilt and rotation in degrees and its screen viewport.
struct FrameCameraPose {
  // False while the view has no current camera control.
  bool known = false;
  float zoom = 0.0f;
  float pitchDegrees = 0.0f;
  float rollDegrees = 0.0f;
  // Left, top, right, bottom (pixels).
  int32_t viewport[4] = {0, 0, 0, 0};
};

struct FrameContext {
  VisibleArea area;
  // The render camera as it stood when the frame was built; null without
  // one. Shared by copies of the context and never changed: a pass that
  // projects through a camera of its own clones it.
  vitrel::SmartPtr<const vitrel::Camera> camera;
  FrameMapState mapState;
  FrameCameraPose pose;
};

// The visitor parameter with which the map core's scenes cull: it carries
// the frame context the view published.
class FrameVisitorParameter : public vitrel::VisitorParameter {
 public:
  FrameVisitorParameter() = default;
  explicit FrameVisitorParameter(vitrel::Framework* framework) : VisitorParameter(framework) {}

  // The context published for the frame; an empty one (no family has a
  // view, zoom 0) while none is.
  const FrameContext& GetFrameContext() const;
  bool HasFrameContext() const { return context_ != nullptr; }
  // Points the parameter at `context` (null: none); the context must outlive
  // its use through the parameter. BeginFrame and the save stack leave it.
  void SetFrameContext(const FrameContext* context) { context_ = context; }

 private:
  const FrameContext* context_ = nullptr;
};

// The context that `param` carries: the empty context without a parameter,
// for a parameter that is not the map core's, or while none is published.
const FrameContext& GetFrameContext(const vitrel::VisitorParameter* param);
// Its visible area.
inline const VisibleArea& GetVisibleArea(const vitrel::VisitorParameter* param) { return GetFrameContext(param).area; }

// The map core's parameter of the framework's scene manager, installed on
// first use; null without a scene manager or while the scenes are iterated
// (the first time).
FrameVisitorParameter* GetFrameParameter(vitrel::Framework* framework);
// Points the framework's frame parameter at `context` (null: none); false
// without one.
bool SetFrameContext(vitrel::Framework* framework, const FrameContext* context);
// The context the framework's frame parameter carries; null when none (or
// without a scene manager).
const FrameContext* GetFrameContext(const vitrel::Framework* framework);
// A copy of that context for work posted to another thread; null when none.
std::shared_ptr<const FrameContext> CopyFrameContext(const vitrel::Framework* framework);

}  // namespace maco
