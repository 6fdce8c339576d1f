// The effect manager: plays effects under handles, advances them by effect
// frames, removes the finished ones and draws them through the node kinds.
// It owns the particle pool every playing effect draws from.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "particle/runtime/affine43.h"
#include "particle/runtime/draw_set.h"
#include "particle/runtime/effect.h"
#include "particle/runtime/effect_settings.h"
#include "particle/runtime/instance_arena.h"
#include "particle/runtime/instance_constants.h"
#include "particle/runtime/instance_pool.h"
#include "particle/runtime/nodes/node_builders.h"
#include "particle/runtime/owner_link.h"
#include "particle/runtime/play_state.h"
#include "particle/runtime/playing_effect.h"
#include "particle/runtime/visible_area.h"
#include "qtk/lock.h"
#include "render/base/ref_counted.h"

namespace particle {

class NodeContainer;

using RandomFunction = std::function<int32_t()>;

// The replaceable functions of a manager: the source of new seeds and the
// microsecond clock of the update and draw timings.
struct ManagerFunctions {
  RandomFunction random;
  int32_t randomMax = kDefaultRandomMax;
  ClockFunction clock;
};

class EffectManager : public vitrel::RefCounted, public InstanceArena {
 public:
  EffectManager(int32_t maxInstances, bool autoFlip);
  ~EffectManager() override;
  EffectManager(const EffectManager&) = delete;
  EffectManager& operator=(const EffectManager&) = delete;

  // Reads an effect with this manager's settings and node option; the
  // effect has this manager as its owner.
  EffectRef LoadEffect(const uint8_t* bytes, size_t length, const std::u16string* path, float magnification);

  void DisposeAll();

  // The manager's parts; its pool and update count come from its arena.
  ManagerFunctions& functions() { return functions_; }
  DrawSet& drawSet() { return drawSet_; }
  VisibleAreaSet& visibleAreas() { return visibleAreas_; }
  // The builders the node kinds draw through; the drawing side installs
  // them.
  NodeBuilders& builders() { return builders_; }

  // Coordinate system and loaders live in the settings.
  EffectSettings* GetSettings() const { return settings_.Get(); }
  // Null settings are refused.
  void SetSettings(EffectSettingsRef settings);

  void Stop(EffectHandle handle);
  void StopAll();
  void StopRoots(EffectHandle handle);
  void StopRootsOfEffect(const Effect* effect);
  bool Exists(EffectHandle handle);
  int32_t GetLiveCount(EffectHandle handle);
  // The state of a playing effect, or null.
  const PlayState* GetPlayState(EffectHandle handle);

  Affine43 GetTransform(EffectHandle handle);
  void SetTransform(EffectHandle handle, const Affine43& m);
  Vector3 GetPosition(EffectHandle handle);
  void SetPosition(EffectHandle handle, float x, float y, float z);
  void AddPosition(EffectHandle handle, const Vector3& v);
  void SetRotation(EffectHandle handle, float x, float y, float z);
  void SetRotation(EffectHandle handle, const Vector3& axis, float angle);
  void SetScale(EffectHandle handle, float x, float y, float z);
  void SetColour(EffectHandle handle, const uint8_t rgba[4]);
  void SetTarget(EffectHandle handle, float x, float y, float z);
  // The up axis of view-facing sprites; under the manager's lock, like the
  // draws that read it.
  void SetReferenceAxis(const Vector3& v);
  Vector3 GetReferenceAxis() const;
  Affine43 GetBaseTransform(EffectHandle handle);
  void SetBaseTransform(EffectHandle handle, const Affine43& m);
  void SetRemovedCallback(EffectHandle handle, RemovedCallback f);
  bool IsShown(EffectHandle handle);
  void SetShown(EffectHandle handle, bool shown);
  void SetShownAll(bool shown);
  bool IsPaused(EffectHandle handle);
  void SetPaused(EffectHandle handle, bool paused);
  void SetPausedAll(bool paused);
  float GetSpeed(EffectHandle handle);
  void SetSpeed(EffectHandle handle, float speed);
  void SetDrawInAll(EffectHandle handle, bool drawInAll);

  void Flip();
  void Update(float frames);
  void BeginUpdate();
  void EndUpdate();
  void UpdateHandle(EffectHandle handle, float frames);

  // A new handle, or -1 for a null effect or one without a root node.
  EffectHandle Play(const EffectRef& effect, const Vector3& position, int32_t startFrame);

  int32_t GetUpdateTime() const { return updateTime_; }

  void SetNodeOption(int32_t n) { nodeOption_ = n; }
  int32_t GetNodeOption() const { return nodeOption_; }
  void SetFollowParent(bool follow) { followParent_ = follow; }

  // Reload support: drops the instance trees of every playing effect of
  // `effect` / rebuilds them and brings them back to their time.
  void BeginRebuild(const Effect* effect, bool first);
  void EndRebuild(const Effect* effect, bool last);

 private:
  PlayingEffect* Find(EffectHandle handle);
  int32_t NewSeed(const Effect* effect);
  void Create(PlayingEffect& pe);
  void RemovalPass(bool shuttingDown);
  Affine43 CurrentTransform(PlayingEffect& pe);
  // Moves the running root particle too.
  void SetCurrentTransform(PlayingEffect& pe, const Affine43& m);

  bool autoFlip_;
  ManagerFunctions functions_;
  EffectHandle nextHandle_ = 0;
  std::map<EffectHandle, PlayingEffect> playing_;
  std::map<EffectHandle, PlayingEffect> removing_;
  std::map<EffectHandle, PlayingEffect> disposing_;
  // The link the effects this manager loads hold; it owns the update lock.
  OwnerLinkRef ownerLink_;
  qtk::Mutex& lock_;
  DrawSet drawSet_;
  EffectSettingsRef settings_;
  bool updating_ = false;
  int32_t updateTime_ = 0;
  VisibleAreaSet visibleAreas_;
  NodeBuilders builders_;
  Vector3 referenceAxis_{0.0f, 0.0f, 1.0f};
  int32_t nodeOption_ = 0;
  bool followParent_ = true;
};

using EffectManagerRef = vitrel::SmartPtr<EffectManager>;

}  // namespace particle
