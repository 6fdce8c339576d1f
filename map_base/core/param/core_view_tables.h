// The keyed tables and records of a view that other parts of the map core
// fill and read: the colour picks, the six floats, the three keyed records
// of the cloud configuration, the flag-and-text record, the level ranges,
// the shadow splits, the fog settings, the light angles, the timing record
// and the two mode/time filters. The writes that land in the state machine
// (mountain label, cloud switch, the first of the six floats) take it as an
// argument. The core user parameters own it.
//
// Threads: the view's logic thread, except GetPublishedFogType, which any
// thread may call.
#pragma once

#include <stdint.h>

#include <atomic>
#include <unordered_map>
#include <vector>

#include "map_base/core/param/core_user_parameter_records.h"

namespace vitrel {
class StateMachine;
}  // namespace vitrel

class CoreViewTables {
 public:
  // The colour-pick table's default entry.
  static constexpr int32_t kDefaultColorPickKey = 276;
  static constexpr int32_t kDefaultColorPickNode = 262;

  // The colour-pick table with its default entry and one default shadow
  // split.
  CoreViewTables();

  // The default entry: 276 -> (0, 0, 0, 0.3), node 262.
  void InitColorPickTable();
  const ColorPickEntry* FindColorPick(int32_t key) const;
  void SetColorPick(int32_t key, const ColorPickEntry& entry) { m_colorPicks[key] = entry; }

  // bool 81 := on.
  static void SetMountainLabel(vitrel::StateMachine* states, bool on);
  // bool 78 := enabled; when enabled floats 66 and 67 take its values.
  static void SetCloudSwitch(vitrel::StateMachine* states, const CloudSwitchRecord& record);
  // Stored whole; float 82 := the first value.
  void SetSixFloatRecord(vitrel::StateMachine* states, const SixFloatRecord& record);
  const SixFloatRecord& GetSixFloatRecord() const { return m_sixFloats; }

  void SetKeyedRecordA(const KeyedRecordA& record) { m_keyedA = record; }
  void SetKeyedRecordB(const KeyedRecordB& record) { m_keyedB = record; }
  void SetKeyedRecordC(const KeyedRecordC& record) { m_keyedC = record; }
  const KeyedRecordA& GetKeyedRecordA() const { return m_keyedA; }
  const KeyedRecordC& GetKeyedRecordC() const { return m_keyedC; }
  // Record B's first step maps `id` to an intermediate id, its second step
  // that one to the result; -1 when a step is missing.
  int32_t LookupTwoStep(int32_t id) const;

  void SetTextRecord(const FlagTextRecord& record) { m_textRecord = record; }
  const FlagTextRecord& GetTextRecord() const { return m_textRecord; }
  // The display record, the lane style flag and the road user value.
  // No setting, message or native of the engine writes them: they keep
  // their neutral defaults (not valid, off, 0) and their readers (subway
  // scene, lane scene, road scene) answer as for those.
  const CoreDisplayRecord& GetDisplayRecord() const { return m_displayRecord; }
  void SetDisplayRecord(const CoreDisplayRecord& record) { m_displayRecord = record; }
  bool GetLaneStyleFlag() const { return m_laneStyleFlag; }
  void SetLaneStyleFlag(bool on) { m_laneStyleFlag = on; }
  float GetRoadUserValue() const { return m_roadUserValue; }
  void SetRoadUserValue(float value) { m_roadUserValue = value; }
  void SetLevelRangeTable(const LevelRangeTable& table) { m_levelRanges = table; }
  const LevelRangeTable& GetLevelRangeTable() const { return m_levelRanges; }
  void SetShadowSplits(const std::vector<PssmConfig>& splits) { m_shadowSplits = splits; }
  const std::vector<PssmConfig>& GetShadowSplits() const { return m_shadowSplits; }
  // Replaces the fog settings whole and publishes their fog type.
  void SetFogSettings(FogSettings settings);
  const FogSettings& GetFogSettings() const { return m_fogSettings; }
  // The fog type of the settings last set, for readers on other threads
  // (a host asking for the fog type): the published copy, never the live
  // settings the light style rewrites.
  int32_t GetPublishedFogType() const { return m_publishedFogType.load(std::memory_order_acquire); }
  LightAngleTable& GetLightAngleTable() { return m_lightAngles; }
  void SetTimingRecord(const TimingRecord& record) { m_timing = record; }
  const TimingRecord& GetTimingRecord() const { return m_timing; }

  void SetFilterA(const ModeTimeFilter& filter) { m_filterA = filter; }
  void SetFilterB(const ModeTimeFilter& filter) { m_filterB = filter; }
  const ModeTimeFilter& GetFilterA() const { return m_filterA; }
  const ModeTimeFilter& GetFilterB() const { return m_filterB; }

 private:
  std::unordered_map<int32_t, ColorPickEntry> m_colorPicks;
  SixFloatRecord m_sixFloats;
  KeyedRecordA m_keyedA;
  KeyedRecordB m_keyedB;
  KeyedRecordC m_keyedC;
  FlagTextRecord m_textRecord;
  FogSettings m_fogSettings;
  std::atomic<int32_t> m_publishedFogType{FogSettings().fogType};
  ModeTimeFilter m_filterA;
  ModeTimeFilter m_filterB;
  LevelRangeTable m_levelRanges;
  CoreDisplayRecord m_displayRecord;
  bool m_laneStyleFlag = false;
  float m_roadUserValue = 0.0f;
  std::vector<PssmConfig> m_shadowSplits;
  TimingRecord m_timing;
  LightAngleTable m_lightAngles;
};
