// The first-screen tracker of a map view: from its first frame until the
// render controller finds the view completely drawn (or the first screen
// has lasted longer than kFirstScreenTimeoutMs), the view is "in the first
// screen". Meanwhile the completion checks wait for the scenes the tracker
// awaits, take its one-shot stage marks as the layers get ready, and leave
// their tile records here.
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include <bitset>
#include <vector>

// Longest first screen: a check after it reports the view complete.
inline constexpr int64_t kFirstScreenTimeoutMs = 2000;
// Scene ids the tracker keeps a flag for (0 to kFirstScreenMaxScene).
inline constexpr int32_t kFirstScreenMaxScene = 46;
inline constexpr int32_t kFirstScreenStageCount = 16;

class FirstScreenTracker {
 public:
  // A tile state recorded by the first-screen checks.
  struct TileState {
    uint64_t key = 0;
    int32_t sceneIndex = 0;
    int32_t state = 0;
  };

  FirstScreenTracker() { m_awaited.set(); }

  // The first screen begins at `nowMs` (once; later calls do nothing).
  void Begin(int64_t nowMs);
  bool InFirstScreen() const { return m_inFirstScreen; }
  // True for every scene outside the first screen; in it, the scene's flag
  // (all are awaited unless cleared); false for ids outside 0..46.
  bool IsAwaited(int32_t scene) const;
  void SetAwaited(int32_t scene, bool awaited);

  // Stage marks 0..15: all set when the first screen begins, so that each
  // stage is reported once; taking one returns and clears it. Other
  // numbers are never set.
  bool TakeMark(int32_t stage);
  bool HasMark(int32_t stage) const;

  // In the first screen for more than kFirstScreenTimeoutMs at `nowMs`:
  // the force-complete flag is set.
  void CheckTimeout(int64_t nowMs);
  // Reads and clears the force-complete flag.
  bool TakeForceComplete();
  // The first screen ends: the flag and every stage mark are cleared.
  void End();

  // The number of tile records of the first check (stored once), and one
  // record per tile state.
  void StoreTileCount(size_t count);
  void AddTileState(const TileState& state) { m_tileStates.push_back(state); }
  int64_t GetTileCount() const { return m_tileCount; }
  const std::vector<TileState>& GetTileStates() const { return m_tileStates; }

  // The render effects held back during the first screen.
  bool HasPendingEffect() const { return m_pendingEffect; }
  void SetPendingEffect(bool pending, uint32_t initialFlags, bool sceneEffect);
  uint32_t GetInitialEffectFlags() const { return m_initialEffectFlags; }
  bool GetSceneEffect() const { return m_sceneEffect; }

 private:
  bool m_inFirstScreen = false;
  bool m_begun = false;
  bool m_forceComplete = false;
  int64_t m_beginMs = 0;
  std::bitset<kFirstScreenMaxScene + 1> m_awaited;
  std::bitset<kFirstScreenStageCount> m_marks;
  int64_t m_tileCount = -1;
  std::vector<TileState> m_tileStates;
  bool m_pendingEffect = false;
  uint32_t m_initialEffectFlags = 0;
  bool m_sceneEffect = false;
};
