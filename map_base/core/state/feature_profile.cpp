/*
 * Turns a feature profile buffer into look-up tables and answers queries from them.
 * SetDataWithBuffer decodes the buffer, has BuildContainers fill a container per accepted entry
 * through Parser, then updates the global values and tells the framework. A query packs mode,
 * state and time into a key, which leads to a record id, then to a group, then to the record of a
 * level. The pointers handed out are borrowed from reference-counted tables, so a later load or
 * Clear can end their life.
 */
#include "map_base/core/state/feature_profile.h"

#include <stdarg.h>
#include <stdio.h>

#include <algorithm>

#include "map_base/core/state/feature_profile_message.h"
#include "render/base/engine_types.h"
#include "render/base/log.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace maco {

namespace {

constexpr vitrel::LogChannel kProfileChannel = {2, kFeatureProfileLogModule, 512};

void ProfileLog(const char* function, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));

void ProfileLog(const char* function, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vitrel::LogChannelVPrint(kProfileChannel, vitrel::kLogLevelInfo, kFeatureProfileLogTag, function, line, format, args);
  va_end(args);
}

// A macro, so that the function name and line number are those of the logging call and not of
// ProfileLog.
#define FEATURE_LOG(...) ProfileLog(__PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)

int32_t ClampLevel(int32_t level) { return std::clamp(level, kFeatureMinLevel, kFeatureMaxLevel); }

}  // namespace

// ---- FeatureRecordGroup ----

void FeatureRecordGroup::StoreRecord(uint16_t level, FeatureRecord* record) {
  if (record == nullptr) return;
  // emplace leaves an existing key alone: with entries for 3..10 and then 8..15, levels 8 to 10
  // keep the first record.
  m_records.emplace(level, vitrel::SmartPtr<FeatureRecord>(record));
}

FeatureRecord* FeatureRecordGroup::GetRecord(int32_t level) const {
  // The range test must come before the narrowing cast, since level 65541 would otherwise wrap to
  // key 5 and could find a record.
  if (level < m_minLevel || level > m_maxLevel) return nullptr;
  auto it = m_records.find(static_cast<uint16_t>(level));
  return it == m_records.end() ? nullptr : it->second.Get();
}

// ---- FeatureRecordContainer ----

bool FeatureRecordContainer::Parser(const FeatureProfileEntryMessage& entry, FeatureRecordContainer* container) {
  if (container == nullptr) return false;
  const uint32_t type = container->m_featureType;
  if (entry.recordLists.empty()) {
    FEATURE_LOG("featureType[%d], recored[%p, %d]", static_cast<int>(type),
                static_cast<const void*>(entry.recordLists.data()), 0);
    return false;
  }
  // Without a mapping or a default id no state key could ever reach a group, so the entry is
  // refused before any parsing.
  if (entry.mappings.empty() && !entry.hasDefaultId) {
    FEATURE_LOG("featureType[%d], mspCount[%d], has defautlId[%d]", static_cast<int>(type), 0, 0);
    return false;
  }
  std::unique_ptr<FeatureRecordParser> parser = CreateFeatureRecordParser(type);
  if (!parser) {
    FEATURE_LOG("featureType[%d], pareser is nullptr.", static_cast<int>(type));
    return false;
  }

  for (const FeatureRecordListMessage& list : entry.recordLists) {
    if (list.entries.empty()) continue;
    vitrel::SmartPtr<FeatureRecordGroup> group = vitrel::MakeSmart<FeatureRecordGroup>();
    int32_t lo = kFeatureGroupInitialMinLevel;
    int32_t hi = kFeatureGroupInitialMaxLevel;
    for (const FeatureRecordEntryMessage& recordEntry : list.entries) {
      if (recordEntry.bytes == nullptr) continue;
      vitrel::SmartPtr<FeatureRecord> record =
          parser->ParseRecord(recordEntry.bytes, static_cast<int32_t>(recordEntry.size));
      // A record that does not parse is dropped on its own: it stores no level and does not widen
      // the group's range.
      if (!record) continue;
      // Levels outside 0..30 are clamped: the range stays small and fits the
      // group's 16-bit level keys.
      const int32_t start = ClampLevel(recordEntry.start);
      const int32_t end = ClampLevel(recordEntry.end);
      for (int32_t level = start; level <= end; ++level) {
        // Each level takes its own reference to the same record, which therefore outlives the
        // local pointer.
        group->StoreRecord(static_cast<uint16_t>(level), record.Get());
      }
      hi = std::max(hi, end);
      lo = std::min(lo, start);
    }
    if (hi < lo) continue;
    group->SetId(list.id);
    group->SetFeatureType(type);
    group->SetLevelRange(static_cast<int16_t>(lo), static_cast<int16_t>(hi));
    container->m_groups.emplace(list.id, group);
  }

  // Mappings are read after all groups exist, because one that names an id without a group is
  // dropped. Its state key then resolves through the default id like any unmapped key.
  for (const FeatureStateMappingMessage& mapping : entry.mappings) {
    if (container->m_groups.count(mapping.recordId) == 0) continue;
    // Mode 1, state 2 and time 3 give key 0x010203. If a key repeats, the first mapping stays.
    const uint32_t key = MakeFeatureStateKey(static_cast<uint32_t>(mapping.mode), static_cast<uint32_t>(mapping.state),
                                             static_cast<uint32_t>(mapping.time));
    container->m_mapping.emplace(key, mapping.recordId);
  }
  if (entry.hasDefaultId && container->m_groups.count(entry.defaultId) != 0) container->m_defaultId = entry.defaultId;

  FEATURE_LOG("Parser end!, featureType[%d], defaultid[%d], recoredSize[%d], mappintSize[%d]", static_cast<int>(type),
              container->m_defaultId, static_cast<int>(container->m_groups.size()),
              static_cast<int>(container->m_mapping.size()));
  return true;
}

FeatureRecordGroup* FeatureRecordContainer::FindGroup(uint32_t stateKey) const {
  int32_t id = m_defaultId;
  auto mapped = m_mapping.find(stateKey);
  if (mapped != m_mapping.end()) {
    // A mapping takes precedence over the default id, which serves only keys without one.
    id = mapped->second;
  } else if (id == kFeatureNoRecordId) {
    return nullptr;
  }
  auto group = m_groups.find(id);
  return group == m_groups.end() ? nullptr : group->second.Get();
}

// There is no second try with the default group: if the mapped group has no record at this level,
// the result is null.
FeatureRecord* FeatureRecordContainer::FindRecord(uint32_t stateKey, int32_t level) const {
  FeatureRecordGroup* group = FindGroup(stateKey);
  return group != nullptr ? group->GetRecord(level) : nullptr;
}

// ---- FeatureContainerMap ----

FeatureRecordContainer* FeatureContainerMap::FindContainer(uint32_t featureType) const {
  auto it = m_containers.find(featureType);
  return it == m_containers.end() ? nullptr : it->second.Get();
}

FeatureRecord* FeatureContainerMap::FindRecord(uint32_t featureType, uint32_t mode, uint32_t state, uint32_t time,
                                               int32_t level) const {
  FeatureRecordContainer* container = FindContainer(featureType);
  if (container == nullptr) return nullptr;
  return container->FindRecord(MakeFeatureStateKey(mode, state, time), level);
}

void FeatureContainerMap::Set(FeatureRecordContainer* container) {
  if (container == nullptr) return;
  // The assignment releases the map's reference to the previous container of this type, and its
  // records go with it unless something else holds them.
  m_containers[container->GetFeatureType()] = container;
}

// ---- FeatureProfileGlobalParams ----

void FeatureProfileGlobalParams::Reset() {
  // The copy is bounded only by its source, so kFeatureGlobalDefaults must not hold more than
  // kCount values.
  std::copy(std::begin(kFeatureGlobalDefaults), std::end(kFeatureGlobalDefaults), values.begin());
  ++changeCount;
}

// ---- FeatureProfileControler ----

FeatureProfileControler::~FeatureProfileControler() { Clear(); }

void FeatureProfileControler::Clear() { m_containers.Clear(); }

void FeatureProfileControler::SetDataWithBuffer(const uint8_t* buffer, int32_t size) {
  FeatureProfileMessage message;
  // The size is checked before the cast, as a negative one would turn into a huge size_t.
  if (buffer == nullptr || size <= 0 || !DecodeFeatureProfile(buffer, static_cast<size_t>(size), &message)) {
    FEATURE_LOG("[this=%p]feature profile paser failure. size = %d", static_cast<void*>(this), size);
    Clear();
    return;
  }
  // Existing containers are not cleared first, so a feature type that the new message lacks keeps
  // its earlier records.
  BuildContainers(message.entries);

  // Resetting first returns values absent from this message to their defaults instead of carrying
  // them over from the last load. A load thus raises changeCount by one, or by two when the
  // message has global parameters.
  m_globalParams.Reset();
  if (message.hasGlobalParams) {
    for (size_t i = 0; i < FeatureProfileGlobalParams::kCount; ++i) {
      if (message.hasGlobal[i]) m_globalParams.values[i] = message.global[i];
    }
    ++m_globalParams.changeCount;
  }

  // The framework is told last, so whoever reads the profile in response finds the new containers
  // and global values.
  if (m_framework != nullptr) {
    m_framework->NotifyChange(kFeatureProfileChangeTarget, kFeatureProfileChangeCode, nullptr);
    if (vitrel::StateMachine* states = m_framework->GetStateMachine()) {
      states->SetInt(kIntStateFeatureProfileLoads, states->GetInt(kIntStateFeatureProfileLoads) + 1);
    }
  }
}

void FeatureProfileControler::BuildContainers(const std::vector<FeatureProfileEntryMessage>& entries) {
  for (const FeatureProfileEntryMessage& entry : entries) {
    if (entry.featureType != kFeatureTypePostProcess && entry.featureType != kFeatureTypeRecord2) continue;
    vitrel::SmartPtr<FeatureRecordContainer> container = vitrel::MakeSmart<FeatureRecordContainer>(entry.featureType);
    // The container joins the map only once filled, so a failed parse leaves the stored one in
    // place. Of two entries with the same type the last that parses wins, unlike groups and
    // mappings, where the first does.
    if (FeatureRecordContainer::Parser(entry, container.Get())) m_containers.Set(container.Get());
  }
}

}  // namespace maco
