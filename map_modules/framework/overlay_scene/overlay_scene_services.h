// The services the overlay scene hands overlay work to: the label animation
// service of a view's framework (kLabelAnimationService in its service
// table; a view's scene animation manager holds it), which plays the
// animations that overlays request for their items, and the
// main-map hook service (made by the view's creator registry under
// kMainMapHookServiceKey), which collects the positions of the visible items
// of some overlay kinds for the host's hook records. Both take the
// descriptions and records the scene builds here.
//
// Threads: the scene calls both on the logic thread while it holds the
// overlays facet's mutex; their recording is guarded by their own mutex so
// tests may read from another thread.
#pragma once

#include <stdint.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "render/base/creator_registry.h"
#include "render/base/ref_counted.h"
#include "render/framework/framework.h"
#include "render/framework/framework_service_keys.h"

namespace veld {

class LabelAnimationService;
// The key of the label animation service in a framework's service table.
inline constexpr vitrel::ServiceKey<LabelAnimationService> kLabelAnimationService{
    vitrel::ServiceSlot::kLabelAnimations};
// The key of the main-map hook service in a view's creator registry.
inline constexpr uint32_t kMainMapHookServiceKey = 0x484F4F4Bu;

// Kinds of animation descriptions.
enum LabelAnimationKind : int32_t {
  kLabelAnimationMove = 1000,
  kLabelAnimationMoveInt = 1003,
  kLabelAnimationKeyframes = 3000,
  kLabelAnimationTrack = 3007,
};

// One entry of an item's animation target list.
struct LabelAnimationTarget {
  int32_t kind = 0;
  uint32_t flags = 0;
  int32_t value = 0;
};

// What the label animation service plays: one description per overlay
// animation request.
struct LabelAnimationDescription {
  int32_t kind = 0;
  int32_t mode = 0;  // 0, 1 or 2
  int32_t count = 0;
  std::vector<LabelAnimationTarget> targets;
  float first[2] = {0.0f, 0.0f};
  float second[2] = {0.0f, 0.0f};
  float timing[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  // Kind 3007.
  uint64_t trackValue = 0;
  uint32_t trackExtra = 0;
  uint8_t trackFlag = 0;
  double trackValues[2] = {-9999.0, -9999.0};
  int32_t trackCount = 0;
  // Kind 3000.
  int32_t subKind = 0;
  std::vector<float> keyframes;  // triples
  bool flag = false;
  std::vector<double> values;
  std::vector<std::pair<float, float>> floatPairs;
};

// Placeholder: records what it is given (descriptions added, item ids
// stopped, resumed and released); it plays nothing yet.
class LabelAnimationService : public vitrel::RegistryObject {
 public:
  void add(const LabelAnimationDescription& description);
  void stop(int32_t itemId);
  // A stopped animation plays on.
  void resume(int32_t itemId);
  void release(int32_t itemId);

  std::vector<LabelAnimationDescription> added() const;
  std::vector<int32_t> stopped() const;
  std::vector<int32_t> resumed() const;
  std::vector<int32_t> released() const;

 private:
  mutable std::mutex m_mutex;
  std::vector<LabelAnimationDescription> m_added;
  std::vector<int32_t> m_stopped;
  std::vector<int32_t> m_resumed;
  std::vector<int32_t> m_released;
};

// The label animation service of `framework`, or null.
vitrel::SmartPtr<LabelAnimationService> FindLabelAnimationService(vitrel::Framework* framework);

// Record kinds of the main-map hook.
inline constexpr int32_t kHookRecordOwnPosition = 3;
inline constexpr int32_t kHookRecordItem = 4;
// The display state in which a point-style item is reported (focused).
inline constexpr int32_t kHookPointStyleDisplayState = 5;

struct MainMapHookRecord {
  int32_t id = -1;
  double position[3] = {0.0, 0.0, 0.0};
  double scale[2] = {1.0, 1.0};
  double value = 15.0;
  int32_t pair[2] = {14, 12025};
  std::string idText;
  int32_t kind = 0;
  uint8_t ownPosition = 0;
};

// Placeholder: records the batches begun and the records added; the hook
// texts are not built yet.
class MainMapHookService : public vitrel::RefCounted {
 public:
  void beginBatch();
  void add(const MainMapHookRecord& record);

  int32_t batchCount() const;
  std::vector<MainMapHookRecord> records() const;

 private:
  mutable std::mutex m_mutex;
  int32_t m_batches = 0;
  std::vector<MainMapHookRecord> m_records;
};

// The main-map hook service that `registry` makes, or null.
vitrel::SmartPtr<MainMapHookService> CreateMainMapHookService(vitrel::CreatorRegistry* registry);

}  // namespace veld
