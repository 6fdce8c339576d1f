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
// overlays facet's mutex, and the view's other callers (its scene animation
// manager, its smart-map scenes) are on that thread too: the logic thread
// is the one writer of each, which takes no lock. Other threads read what
// each publishes (below).
#pragma once

#include <stdint.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "overlay/core/map_base_overlay_item.h"
#include "qtk/thread/shared_snapshot.h"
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

// An animation target entry of this kind names an item property (its kind
// in the entry's value); flag bit 0 makes it written.
inline constexpr int32_t kLabelAnimationTargetProperty = 1;
inline constexpr uint32_t kLabelAnimationTargetWritten = 1u;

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
  // Who plays it: the item (the key of stop, resume and release; -1 for
  // none) and the item's animatable properties the targets name.
  int32_t itemId = -1;
  std::vector<vitrel::SmartPtr<ItemProperty>> properties;
};

// The label animation service plays the descriptions it is given on the
// logic thread of its view: each frame (`step`, from the view's scene
// animation manager) it writes the animated value into the animatable
// properties the description's targets name. What a description's fields
// mean when it plays:
// - kinds 1000 and 1003: `first` is the (from, to) value (1003: whole
//   numbers), `second` the (duration, delay) in milliseconds and `timing`
//   the easing curve's two control points (x1, y1, x2, y2) of a cubic
//   Bezier from (0, 0) to (1, 1); the default (1, 1, 1, 1) is linear;
// - kind 3000: `keyframes` are (time in ms, value, hold) triples in time
//   order, a hold other than 0 keeping the value until the next key;
//   `second[1]` is the delay;
// - mode 0 plays once and the animation ends at its last value, 1 repeats,
//   2 plays forth and back without end;
// - a target entry of kind 1 with flag bit 0 names the property kind in its
//   value (4 is the alpha of an overlay item).
// Kind 3007 (a track played along a route) has no property to write: it is
// refused with a log line. An item's new description replaces the one it
// plays; stop holds an item's animations at their current value until
// resume, release drops them.
// Threads: everything but isPlaying and playingCount belongs on the view's
// logic thread (or runs once the view's frames have stopped); those two
// read the count the logic thread publishes after each change, from any
// thread.
class LabelAnimationService : public vitrel::RegistryObject {
 public:
  // Milliseconds of a steady clock.
  using Clock = std::function<int64_t()>;

  LabelAnimationService();
  // Tests drive time themselves (before the first add).
  void setClock(Clock clock);

  // False (nothing plays) for a kind that cannot play, a description
  // without values or a non-finite value.
  virtual bool add(const LabelAnimationDescription& description);
  virtual void stop(int32_t itemId);
  // A stopped animation plays on from where it stood.
  virtual void resume(int32_t itemId);
  virtual void release(int32_t itemId);

  // One frame: writes every playing animation's value; those that ended
  // leave after writing their last value.
  void step();
  // Any thread: the count after the logic thread's last change.
  bool isPlaying() const;
  size_t playingCount() const;
  // The descriptions playing now (logic thread).
  std::vector<LabelAnimationDescription> playing() const;

  // The eased progress of `t` (0 to 1) on the curve of `timing`.
  static double Ease(const float timing[4], double t);
  // The value of `keyframes` (triples) `elapsed` ms after the first key.
  static double KeyframeValue(const std::vector<float>& keyframes, double elapsed);

 private:
  struct Playing {
    LabelAnimationDescription description;
    int64_t start = 0;
    int64_t pausedAt = -1;
  };
  // The value at `elapsed` ms after the delay; `ended` when a once-played
  // animation has reached its end.
  static double valueAt(const LabelAnimationDescription& d, int64_t elapsed, bool* ended);
  static void write(const LabelAnimationDescription& d, float value);
  void publishCount() { m_playingCount.store(m_playing.size(), std::memory_order_release); }

  Clock m_clock;
  std::vector<Playing> m_playing;
  std::atomic<size_t> m_playingCount{0};
  bool m_trackRefusalSaid = false;
};

// The label animation service of `framework`, or null.
vitrel::SmartPtr<LabelAnimationService> FindLabelAnimationService(vitrel::Framework* framework);

// Record kinds of the main-map hook.
inline constexpr int32_t kHookRecordOwnPosition = 3;
inline constexpr int32_t kHookRecordItem = 4;
// The function code of the hook texts.
inline constexpr const char* kMainMapHookSource = "hook_mainmap";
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

// The most records one batch keeps (the rest of a pass is dropped, said
// once).
inline constexpr size_t kMaxHookRecordsPerBatch = 4096;

// The main-map hook service of a view: each culling pass begins a batch and
// adds a record per hooked item shown; a batch's hook texts are published
// when the next batch begins, so readers always see one whole pass. A hook
// text is the record's fragment
// ,"click_id":"<id>","fc":"hook_mainmap","x":x,"y":y,"z":z,"type":<kind>
// (x, y, z in world units of zoom 20). A record with a non-finite position
// or an id that is not a decimal number is left out.
// Threads: the logic thread begins and adds, without a lock; any thread
// reads the batch count and the texts. A whole batch's texts are published
// as a snapshot when they differ from the last published ones, so a steady
// pass publishes nothing (no allocation, no lock) and a reader takes no
// lock.
class MainMapHookService : public vitrel::RefCounted {
 public:
  virtual void beginBatch();
  virtual void add(const MainMapHookRecord& record);

  int32_t batchCount() const;
  // The hook texts of the last whole batch, in the order added.
  std::vector<std::string> texts() const;
  // The hook text of `record`; false when the record is left out.
  static bool HookText(const MainMapHookRecord& record, std::string* text);

 private:
  static constexpr size_t kHookTextMaxBytes = 256;
  // The text's length, 0 when the record is left out.
  static size_t FormatHookText(const MainMapHookRecord& record, char (&buffer)[kHookTextMaxBytes]);
  // Whether the batch being built has the published texts.
  bool buildingIsPublished() const;

  std::atomic<int32_t> m_batches{0};
  // Logic thread: the first m_buildingCount strings are the batch's texts
  // (the strings' room is kept for the next batches).
  std::vector<std::string> m_building;
  size_t m_buildingCount = 0;
  bool m_overflowSaid = false;
  qtk::SharedSnapshot<std::vector<std::string>> m_texts;
};

// Registers a creator under kMainMapHookServiceKey that hands out one
// service for the registry's view; the service, or null when the key is
// taken.
vitrel::SmartPtr<MainMapHookService> RegisterMainMapHookService(vitrel::CreatorRegistry* registry);

// The main-map hook service that `registry` makes, or null.
vitrel::SmartPtr<MainMapHookService> CreateMainMapHookService(vitrel::CreatorRegistry* registry);

}  // namespace veld
