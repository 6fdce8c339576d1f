/*
 * Installs decoded style files into the style managers and tells the scenes, consumers and
 * listeners that depend on them. Fresh buffers enter through SetStyleData, parsed styles kept in
 * the cache through SetStyleCacheData, and custom styles through SetCustomStyleData; scene id 0
 * selects the static style, another id a scene's consumer. Static light and base files, fresh or
 * cached, meet in UpdateMapStateAndStyle, which updates the manager before it hands out special
 * records and notifications. Special-record lists, material tables and the current static manager
 * carry over from one load to the next. Custom loads decode on the calling thread and install on
 * the logic thread, under a token that Destroy drops first.
 */
#include "style/framework/zv_style_framework.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "map_base/core/light/light_style_pb_parser.h"
#include "map_base/core/style/light_style_controler.h"
#include "map_base/core/style/style_kinds.h"
#include "map_base/core/style/style_manager.h"
#include "map_base/core/style/style_material_table.h"
#include "map_base/core/style/style_record_component.h"
#include "map_base/core/style/style_table.h"
#include "style/card/card_style_table.h"
#include "style/framework/card_style_loader.h"
#include "style/framework/map_style_controler_impl.h"
#include "style/framework/map_style_pb_parser.h"
#include "style/framework/style_rule_data.h"
#include "style/framework/zv_style_log.h"
#include "style/framework/zv_style_material_message.h"

using namespace style_framework;  // NOLINT: the named values of this file

namespace {

// The scene manager's key for a scene id and the hash of its style file.
uint64_t SceneManagerKey(int32_t sceneId, uint32_t nameHash) {
  // The immersive scene has one fixed key, whatever file it is given. Other scenes are keyed by
  // the file's hash without the scene id, so two scenes that load the same file arrive at the same
  // manager.
  if (sceneId == kSceneImmersive) return kImmersiveStyleManagerKey;
  return kSceneStyleManagerKeyBase | nameHash;
}

// The name carries the scene id while the key carries the file hash, so a manager shared by two
// scenes keeps the name of the scene that created it.
std::string SceneManagerName(int32_t sceneId) {
  if (sceneId == kSceneImmersive) return kImmersiveStyleManagerName;
  return kSceneStyleManagerPrefix + std::to_string(sceneId);
}

// The style controller takes the hash as a signed value. The bits are kept: 0xFFFFFFFF becomes -1,
// and the cast back in SetStaticBaseStyleCacheData gives 0xFFFFFFFF again.
int32_t AsHash(uint32_t nameHash) { return static_cast<int32_t>(nameHash); }

}  // namespace

// ---- StyleRuleChangeNotifier ----

void StyleRuleChangeNotifier::NotifyStyleRuleChanged(int32_t key, bool enable) {
  // The id sent is the last one given to SetStaticManagerId, so it has to be set before a rule
  // change is reported.
  if (m_host != nullptr) m_host->ApplySmartMapStyleRule(m_staticManagerId, key, enable);
}

// ---- CZvStyleFramework ----

CZvStyleFramework::CZvStyleFramework(vitrel::Framework* framework, IStyleFrameworkHost* host)
    : m_framework(framework), m_host(host), m_alive(std::make_shared<bool>(true)) {
  // The managers are initialised before the controllers are published, because the host may use
  // the raw pointers from then on. Ownership stays here; Destroy withdraws the pointers.
  m_styleControler = vitrel::MakeSmart<CMapStyleControlerImpl>(framework);
  m_styleControler->InitStyleManagers();
  m_lightStyleControler = std::make_unique<maco::LightStyleControler>();
  m_changeNotifier = std::make_unique<StyleRuleChangeNotifier>(host);
  if (m_host != nullptr) m_host->PublishStyleControllers(m_styleControler.Get(), m_lightStyleControler.get());
}

CZvStyleFramework::~CZvStyleFramework() { Destroy(); }

// Several callers pass the address of a local variable as the argument, so it is valid only during
// the call. A receiver that defers its work must copy the value.
void CZvStyleFramework::NotifyScene(int32_t target, int32_t op, void* argument) {
  if (m_host != nullptr) m_host->NotifyScene(target, op, argument);
}

// The key combines the type with the mode state at the moment of the call, so a style is filed
// under the mode that is current when it is parsed. Without a host, the default mode state is
// used.
uint64_t CZvStyleFramework::StyleCacheKey(int32_t type) const {
  const veld::MapModeState ms = m_host != nullptr ? m_host->GetModeState() : veld::MapModeState();
  return CMapStyleControlerImpl::MakeStyleCacheKey(type, ms.mapMode, ms.mapTime, ms.mapState);
}

maco::StyleRecordComponent* CZvStyleFramework::RecordSource() const {
  return maco::GetStyleRecordComponent(m_framework);
}

// On the logic thread, or without a host, the work is finished when this returns; otherwise it is
// merely queued. The work must therefore own what it needs and capture no reference to the
// caller's locals or buffer.
void CZvStyleFramework::RunOnLogicThread(std::function<void()> work) {
  if (m_host == nullptr || m_host->IsLogicThread()) {
    work();
    return;
  }
  // Queued work can outlive this object. It holds a weak token instead of keeping the object
  // alive: once Destroy has reset m_alive the lock fails and the captured this is not touched.
  std::weak_ptr<bool> alive = m_alive;
  if (!m_host->PostToLogicThread([alive, work = std::move(work)]() {
        if (alive.lock()) work();
      })) {
    STYLE_LOGE(kLogTagUpdate, "[this=%p]post to the logic thread refused; style not installed",
               static_cast<void*>(this));
  }
}

// Routes one file to its installer and then resets the visible grids, so that the reset follows
// the new data. The reset is sent after a failed parse too, but not for a null or empty buffer.
// The cacheKey matters only on the scene path; the static path makes its own key from the mode
// state. A type without a case changes no style and answers MapStyleParseOk.
int32_t CZvStyleFramework::SetStyleData(const uint8_t* buffer, int32_t length, int32_t sceneId, int32_t type,
                                        uint64_t version, uint32_t nameHash, uint64_t cacheKey) {
  if (buffer == nullptr || length < 1) return veld::MapStyleParseNoData;
  if (sceneId != 0) {
    const int32_t result = SetSceneStyleData(buffer, length, sceneId, type, version, nameHash, cacheKey);
    NotifyScene(sceneId, kOpResetVisibleGrid, nullptr);
    return result;
  }
  int32_t result = veld::MapStyleParseOk;
  switch (type) {
    case kStyleTypeStaticLight:
      result = SetStaticBaseStyleData(buffer, length, version, nameHash, kStyleTypeStaticLight, false);
      NotifyStyleChanged();
      break;
    case kStyleTypeStaticBase:
      result = SetStaticBaseStyleData(buffer, length, version, nameHash, kStyleTypeStaticBase, true);
      NotifyStyleChanged();
      break;
    case kStyleTypeLightStyle:
      result = SetLightStyleStaticData(buffer, length);
      NotifyStyleChanged();
      break;
    case kStyleTypeTotal:
      result = SetStaticTotalStyleData(buffer, length);
      break;
    case kStyleTypeRule:
      SetStyleRuleData(buffer, length);
      break;
    case kStyleTypeMaterial:
      // For materials the name-hash argument carries the theme selection.
      result = SetStyleMaterialData(buffer, length, nameHash, 0);
      break;
    case kStyleTypeGroup:
      result = SetStyleGroupData(buffer, length, version, 0);
      break;
    default:
      break;
  }
  NotifyScene(kSceneAll, kOpResetVisibleGrid, nullptr);
  return result;
}

int32_t CZvStyleFramework::SetStyleCacheData(int32_t sceneId, int32_t type, uint64_t cacheKey) {
  if (sceneId != 0) {
    const int32_t result = SetSceneStyleCacheData(sceneId, static_cast<uint32_t>(type), cacheKey);
    NotifyScene(sceneId, kOpResetVisibleGrid, nullptr);
    return result;
  }
  // Only the light and base files of the static style have a cached form here. Other types answer
  // MapStyleParseOk without any notification, so that result does not prove that something was
  // installed.
  if (type != kStyleTypeStaticLight && type != kStyleTypeStaticBase) return veld::MapStyleParseOk;
  const int32_t result = SetStaticBaseStyleCacheData(static_cast<uint32_t>(type), cacheKey);
  NotifyStyleChanged();
  NotifyScene(kSceneAll, kOpResetVisibleGrid, nullptr);
  return result;
}

int32_t CZvStyleFramework::SetStaticTotalStyleData(const uint8_t* buffer, int32_t length) {
  maco::StyleManager* manager = m_styleControler ? m_styleControler->GetStaticStyleMgr() : nullptr;
  CMapStylePBParser parser(RecordSource(), kMaskTotal, nullptr);
  // Records, version text and table are handed over only after the whole file has parsed, so a
  // failed file leaves the manager's total style as it was.
  if (manager != nullptr && parser.Parse(kStyleFileVersionSuffix, buffer, length)) {
    manager->ReplaceRecords(kTotalStyleRecordSet, parser.GetRecords());
    manager->SetVersionText(parser.GetVersion());
    manager->TakeStyleTable(parser.TakeStyleTable());
    return veld::MapStyleParseOk;
  }
  STYLE_LOGE(kLogTagUpdate, "[this=%p]parse style0 failed. len = %d", static_cast<void*>(this), length);
  return veld::MapStyleParseTotalFailed;
}

int32_t CZvStyleFramework::SetStaticBaseStyleData(const uint8_t* buffer, int32_t length, uint64_t version,
                                                  uint32_t nameHash, int32_t type, bool /*base*/) {
  maco::StyleManager* manager = m_styleControler ? m_styleControler->GetStaticStyleMgr() : nullptr;
  if (manager == nullptr) {
    STYLE_LOGE(kLogTagUpdate, "[this=%p]static style mgr is null!", static_cast<void*>(this));
    return veld::MapStyleParseNoStaticManager;
  }
  CMapStylePBParser parser(RecordSource(), kMaskBaseAndGroup, nullptr);
  // Decoding and building are separate steps because the group file name is known only after
  // decoding, while Build needs the group table that belongs to that name.
  bool ok = parser.Decode(kStyleFileVersionSuffix, buffer, length);
  if (ok) {
    CZvStyleMaterialTable* material = manager->GetMaterialTable();
    // This must come before the group table is read below: an empty name clears the material's
    // table, and the style must then be built without the groups of the previous file.
    SetStyleGroupFile(parser.GetGroupFileName(), material, 0, kGroupFileKey, false);
    parser.SetGroupTable(material != nullptr ? material->GetGroupTable() : nullptr);
    ok = parser.Build();
    STYLE_LOGI(kLogTagUpdate, "[this=%p]parser style. type = %d, groupFile = %s", static_cast<void*>(this), type,
               parser.GetGroupFileName().c_str());
  }
  if (!ok) {
    STYLE_LOGE(kLogTagUpdate, "[this=%p]parse style failed. len = %d", static_cast<void*>(this), length);
    return veld::MapStyleParseFailed;
  }

  // The local parser serves when the cache is off or does not take the style. Once it has been
  // moved into the cache its contents live in the entry, so the update has to read the entry's
  // parser.
  CMapStylePBParser* use = &parser;
  if (m_styleControler->IsStyleCacheEnabled()) {
    const uint64_t key = StyleCacheKey(type);
    // Version and name hash are stored with the parser because a later replay through
    // SetStaticBaseStyleCacheData has no other source for them.
    const bool cached = m_styleControler->UpdatePbCache(std::move(parser), key, version, AsHash(nameHash));
    if (cached) {
      if (StyleCacheEntry* entry = m_styleControler->FindCachedStyle(key)) {
        use = &entry->parser;
        // Only the base file records the theme: 1 when the runtime theme id differs from the
        // default one, else 0. Without a host the default id is compared with itself, which gives
        // 0.
        if (type == kStyleTypeStaticBase) {
          const std::string theme = m_host != nullptr ? m_host->GetRuntimeThemeId() : std::string(kDefaultThemeId);
          entry->themeSelection = theme != kDefaultThemeId ? 1 : 0;
        }
      }
    }
    STYLE_LOGI(kLogTagUpdate, "[this=%p]UpdatePbCache result = %d, key = %lu", static_cast<void*>(this), cached ? 1 : 0,
               static_cast<unsigned long>(key));
  }
  UpdateMapStateAndStyle(*use, manager, version, nameHash, type, type == kStyleTypeStaticBase);
  return veld::MapStyleParseOk;
}

// Replaces stored records by incoming ones with the same id and appends the rest, which is how a
// light file is laid over a base file. Stored ids 3, 1 with incoming 1, 4 become 1 (new), 3, 4.
// Null incoming records are skipped, but stored ones must not be null, since the comparison
// dereferences them.
void CZvStyleFramework::MergeSpecialRecords(RecordList* stored, const RecordList& incoming) {
  if (stored == nullptr) return;
  auto byId = [](const vitrel::SmartPtr<maco::StyleRecord>& a, const vitrel::SmartPtr<maco::StyleRecord>& b) {
    return a->GetId() < b->GetId();
  };
  std::stable_sort(stored->begin(), stored->end(), byId);
  // The binary search covers just the records that were sorted at the start, as appended ones may
  // be out of order. Two incoming records with the same new id are therefore both appended; the
  // next merge sorts them in.
  const size_t sortedCount = stored->size();
  for (const vitrel::SmartPtr<maco::StyleRecord>& record : incoming) {
    if (!record) continue;
    // The end is computed anew for each record because push_back can reallocate the list and
    // invalidate earlier iterators.
    auto sortedEnd = stored->begin() + static_cast<std::ptrdiff_t>(sortedCount);
    auto it = std::lower_bound(stored->begin(), sortedEnd, record, byId);
    if (it != sortedEnd && (*it)->GetId() == record->GetId()) {
      *it = record;
    } else {
      stored->push_back(record);
    }
  }
}

void CZvStyleFramework::UpdateMapStateAndStyle(CMapStylePBParser& parser, maco::StyleManager* manager, uint64_t version,
                                               uint32_t nameHash, int32_t type, bool base) {
  // The manager is updated before anything else. If that fails, the special records, consumers,
  // scenes and listeners keep the previous style.
  if (manager == nullptr || !m_styleControler ||
      m_styleControler->UpdateStaticStyle(parser, manager->GetId(), version, AsHash(nameHash), !base) == nullptr) {
    STYLE_LOGE(kLogTagUpdate, "[this=%p]update static style error!", static_cast<void*>(this));
    return;
  }
  // A light file merges into the list while a base file replaces it. The base must therefore be
  // installed first: a base that comes later discards the special records the light file added.
  if (type == kStyleTypeStaticLight) {
    MergeSpecialRecords(&m_staticSpecialRecords, parser.GetSpecialRecords());
  } else {
    m_staticSpecialRecords = parser.GetSpecialRecords();
  }
  if (m_host != nullptr) {
    const int32_t state = m_host->GetModeState().mapState;
    // In the two special land states the static records go to the land scene's consumer, in other
    // states to the static special consumer. The choice follows the map state at install time.
    const int32_t consumerId =
        (state == kMapStateLandSpecialA || state == kMapStateLandSpecialB) ? kSceneLand : kSceneStaticSpecial;
    if (IStyleConsumer* consumer = m_host->GetStyleConsumer(consumerId)) {
      consumer->SetSpecialRecords(m_staticSpecialRecords);
    }
    m_host->ClearCardExpressionCache();
  }
  for (int32_t scene : kStaticStyleScenes) NotifyScene(scene, kOpStyleChanged, nullptr);
  if (type == kStyleTypeStaticBase) {
    // The flag tells whether the base style contains the label kind. It is a local, which suffices
    // because the notification is used during the call.
    uint8_t hasLabelKind = (parser.GetKindsPresent() & maco::StyleKindBit(kStyleKindLabel)) != 0 ? 1 : 0;
    NotifyScene(kSceneKind4Flag, kOpStyleChanged, &hasLabelKind);
  }
  NotifyScene(kSceneOverlay, kOpStyleChanged, nullptr);
  if (m_host != nullptr && m_host->GetIntParam(kIntParamLabelStyleRefresh) == 1) RefreshLabelStyleMode(kStyleKindLabel);

  // The notifier's id, the card styles and the current manager are all brought up to date before
  // the listeners run, so a listener that asks back sees the new style.
  if (m_changeNotifier) m_changeNotifier->SetStaticManagerId(manager->GetId());
  RefreshCardStyles(manager);
  m_currentStaticManager = manager;
  // Listeners are called here without a readiness check. One must not remove itself from inside
  // the callback, because the loop still stands on its list entry.
  for (const std::shared_ptr<IStyleListener>& listener : m_listeners) listener->OnStaticStyleChanged(manager);
}

void CZvStyleFramework::RefreshCardStyles(maco::StyleManager* manager) {
  // A style without a table or card contents has no source and so can't match the previous one. It
  // goes on to replace the card styles, which keeps cards of an earlier style from staying in use.
  std::shared_ptr<maco::StyleTable> table = manager != nullptr ? manager->GetStyleTable() : nullptr;
  std::shared_ptr<const std::string> source = table ? table->GetRawContents(kStyleKindCard) : nullptr;
  // The same card contents (the same style installed again) keep their
  // table, so the labels keep the card styles they hold.
  if (source && m_cardStyleSource && (source == m_cardStyleSource || *source == *m_cardStyleSource)) return;
  // Holding the source keeps its string alive, so an equal pointer at the next install means the
  // same contents and not a reused address. The byte comparison catches equal contents in another
  // string.
  m_cardStyleSource = source;
  m_cardStyles = table ? veld::LoadCardStyles(table.get()) : nullptr;
  STYLE_LOGI(kLogTagUpdate, "[this=%p]card styles %s", static_cast<void*>(this),
             m_cardStyles ? "read" : "none in the style");
}

void CZvStyleFramework::NotifyStyleChanged() {
  // SetStyleData calls this without looking at the parse result, so scenes must take it as a
  // prompt to read the style again, not as proof that a new one was installed.
  for (int32_t scene : kStyleChangedScenes) NotifyScene(scene, kOpStyleChanged, nullptr);
  if (m_host != nullptr) m_host->RunStyleChangeHook();
}

void CZvStyleFramework::RefreshLabelStyleMode(int32_t kind) {
  maco::StyleManager* manager = m_styleControler ? m_styleControler->GetStaticStyleMgr() : nullptr;
  if (manager == nullptr) return;
  // The rebuild comes before the notification so that the label scene reads the rebuilt kind. The
  // value for all kinds is translated because the manager uses its own constant for it.
  manager->RebuildKind(kind == kStyleKindAll ? maco::kStyleKindEvery : kind);
  const int32_t flag = kind == kStyleKindLabel ? kLabelRefreshKind4Value : kLabelRefreshOtherValue;
  std::unordered_map<int32_t, int32_t> refresh = {{kLabelRefreshKeyA, flag}, {kLabelRefreshKeyB, flag}};
  NotifyScene(kSceneLabel, kOpStyleChanged, &refresh);
}

int32_t CZvStyleFramework::SetLightStyleStaticData(const uint8_t* buffer, int32_t length) {
  // The render lights are cleared before decoding, so they are gone even when the file then fails
  // to decode.
  if (m_host != nullptr) m_host->ClearRenderLights();
  maco::LightStylePBParser parser;
  if (!parser.Decode(buffer, length)) {
    STYLE_LOGE(kLogTagUpdate, "[this=%p]parse static light style file failed. len = %d", static_cast<void*>(this),
               length);
    return veld::MapStyleParseLightFailed;
  }
  maco::LightStyleTargets targets;
  // Environment and light objects are written straight into the host's targets and are skipped
  // when it supplies none. The records for the controller are built either way.
  if (m_host != nullptr && m_host->GetLightStyleTargets(&targets)) {
    parser.ParseEnvironment(targets);
    parser.ParseLightObj(targets);
  }
  parser.BuildAllRecords(m_lightStyleControler.get());
  return veld::MapStyleParseOk;
}

// Key 0 selects the default table and so can't name a custom one. Another key creates its table on
// first use, which means that asking for a table can already add one. Null without a style
// controller.
CZvStyleMaterialTable* CZvStyleFramework::MaterialFor(uint16_t customKey) {
  if (!m_styleControler) return nullptr;
  return customKey == 0 ? m_styleControler->GetDefaultMaterialTable()
                        : m_styleControler->GetOrCreateMaterialTable(customKey);
}

int32_t CZvStyleFramework::SetStyleMaterialData(const uint8_t* buffer, int32_t length, uint32_t flag,
                                                uint16_t customKey) {
  CZvStyleMaterialTable* material = MaterialFor(customKey);
  std::vector<maco::StyleTableEntry> materials;
  // Decoding fills a local list first, so a broken file leaves the table's materials alone. Any
  // nonzero flag selects the theme alike: 1 and 2 both arrive as true.
  if (material == nullptr || !DecodeStyleMaterialFile(buffer, length, &materials)) {
    STYLE_LOGE(kLogTagUpdate, "[this=%p]parse style material file failed. len = %d", static_cast<void*>(this), length);
    return veld::MapStyleParseFailed;
  }
  material->ApplyMaterials(materials, flag != 0);
  return veld::MapStyleParseOk;
}

int32_t CZvStyleFramework::SetStyleGroupData(const uint8_t* buffer, int32_t length, uint64_t version,
                                             uint16_t customKey) {
  CZvStyleMaterialTable* material = MaterialFor(customKey);
  CMapStylePBParser parser(RecordSource(), kMaskBaseAndGroup, nullptr);
  if (material != nullptr && parser.Parse(kStyleFileVersionSuffix, buffer, length)) {
    material->SetGroupTable(parser.TakeStyleTable());
    // The version doubles as the loaded mark: SetStyleGroupFile asks again for an unchanged name
    // while the version is 0. A group file delivered with version 0 is therefore requested again
    // at the next style load.
    material->SetGroupVersion(version);
    return veld::MapStyleParseOk;
  }
  STYLE_LOGE(kLogTagUpdate, "[this=%p]parse style group failed. len = %d", static_cast<void*>(this), length);
  // Stale groups must not be used.
  if (material != nullptr) material->SetGroupTable(std::make_shared<maco::StyleGroupTable>());
  return veld::MapStyleParseFailed;
}

// Records the group file a style names and requests it when needed. With a material table, an
// empty name drops the table and requests nothing; an unchanged name is requested only while its
// version is 0, so with version 7 nothing is sent; a new name is requested. Without a table there
// is nothing to compare with, and the request goes out to the host each time.
void CZvStyleFramework::SetStyleGroupFile(const std::string& name, CZvStyleMaterialTable* material, int32_t styleType,
                                          int32_t key, bool custom) {
  bool request = true;
  if (material != nullptr) {
    if (name.empty()) {
      material->SetGroupTable(nullptr);
      material->SetGroupFileName(name);
      request = false;
    } else if (name == material->GetGroupFileName()) {
      material->SetGroupFileName(name);
      request = material->GetGroupVersion() == 0;
    } else {
      material->SetGroupFileName(name);
    }
  }
  if (!request || m_host == nullptr) return;
  maco::RequireStyleParam param;
  param.name = name;
  param.styleType = styleType;
  param.key = key;
  param.nameComplete = true;
  param.custom = custom;
  param.immediate = true;
  m_host->RequireStyleData(param);
}

int32_t CZvStyleFramework::SetSceneStyleData(const uint8_t* buffer, int32_t length, int32_t sceneId, int32_t type,
                                             uint64_t version, uint32_t nameHash, uint64_t cacheKey) {
  // The consumer is checked before any parsing, since without one the result would have no
  // receiver.
  IStyleConsumer* consumer = m_host != nullptr ? m_host->GetStyleConsumer(sceneId) : nullptr;
  if (consumer == nullptr) return veld::MapStyleParseNoSceneConsumer;
  if (!m_styleControler) return veld::MapStyleParseOk;

  if (sceneId == kSceneLand) {
    CZvStyleMaterialTable* material = MaterialFor(0);
    // The land file is built with the groups of the default material table as they are now. Its
    // own group file name is not requested here, so those groups must have been loaded before.
    CMapStylePBParser parser(RecordSource(), kMaskLand, material != nullptr ? material->GetGroupTable() : nullptr);
    if (!parser.Parse(kStyleFileVersionSuffix, buffer, length)) {
      // The land style keeps what it had; the caller sees no error code.
      STYLE_LOGE(kLogTagUpdate, "[this=%p]parse land style failed. len = %d, type = %d", static_cast<void*>(this),
                 length, type);
      return veld::MapStyleParseOk;
    }
    // The merge type adds to the land records already held; other types start a new list. A merge
    // file thus has to follow the file it extends.
    if (type == kStyleTypeLandMerge) {
      MergeSpecialRecords(&m_landSpecialRecords, parser.GetSpecialRecords());
    } else {
      m_landSpecialRecords = parser.GetSpecialRecords();
    }
    consumer->SetSpecialRecords(m_landSpecialRecords);
    // Only keys whose low byte is the land cache state are cached. The special records were copied
    // out above because the move gives the parser away.
    if (m_styleControler->IsStyleCacheEnabled() && (cacheKey & kByteMask) == kLandCacheState) {
      const bool cached = m_styleControler->UpdatePbCache(std::move(parser), cacheKey, version, AsHash(nameHash));
      STYLE_LOGI(kLogTagUpdate, "[this=%p]UpdatePbCache land style result = %d, key = %lu", static_cast<void*>(this),
                 cached ? 1 : 0, static_cast<unsigned long>(cacheKey));
    }
    return veld::MapStyleParseOk;
  }

  const uint64_t key = SceneManagerKey(sceneId, nameHash);
  // Groups are attached to a manager that already exists. Outside the immersive scene the key
  // contains nameHash, so the caller must pass the hash under which the style file was installed;
  // otherwise no manager is found and the groups are dropped with MapStyleParseOk.
  if (type == kStyleTypeGroup) {
    maco::StyleManager* manager = m_styleControler->GetStyleMgr(key);
    if (manager == nullptr) return veld::MapStyleParseOk;
    CMapStylePBParser parser(RecordSource(), kMaskAll, nullptr);
    if (parser.Parse(kStyleFileVersionSuffix, buffer, length)) {
      if (std::shared_ptr<maco::StyleTable> table = manager->GetStyleTable()) {
        table->SetGroupTable(parser.TakeStyleTable());
      }
    }
    return veld::MapStyleParseOk;
  }

  // A manager found here is reused without parsing the buffer, which is what lets scenes with the
  // same file share it.
  maco::StyleManager* manager = m_styleControler->FindCustomStyleManager(key, version, AsHash(nameHash), true);
  if (manager == nullptr) {
    CMapStylePBParser parser(RecordSource(), kMaskAll, nullptr);
    if (parser.Parse(kStyleFileVersionSuffix, buffer, length)) {
      // Parse frees the decoded file; the group file name stays.
      manager = m_styleControler->CreateCustomStyleManager(parser, key, SceneManagerName(sceneId), version,
                                                           AsHash(nameHash), true, 0);
      // No material table is passed, so the request is made unconditionally, and the scene id
      // travels in the styleType field to tell which scene the groups are for.
      SetStyleGroupFile(parser.GetGroupFileName(), nullptr, sceneId, kGroupFileKey, false);
      STYLE_LOGI(kLogTagUpdate, "[this=%p]parser custom style. sceneId = %d, groupFile = %s", static_cast<void*>(this),
                 sceneId, parser.GetGroupFileName().c_str());
    }
  }
  // This is also reached with null after a failed parse, so the consumer must accept a null
  // manager.
  consumer->SetStyleManager(manager);
  return veld::MapStyleParseOk;
}

int32_t CZvStyleFramework::SetStaticBaseStyleCacheData(uint32_t type, uint64_t cacheKey) {
  maco::StyleManager* manager = m_styleControler ? m_styleControler->GetStaticStyleMgr() : nullptr;
  if (manager == nullptr) {
    STYLE_LOGE(kLogTagUpdate, "[this=%p]static style mgr is null!", static_cast<void*>(this));
    return veld::MapStyleParseNoStaticManager;
  }
  StyleCacheEntry* entry = m_styleControler->FindCachedStyle(cacheKey);
  // A miss changes nothing and answers MapStyleParseFailed, whereas the land path answers
  // MapStyleParseNoData. Callers that react to a miss must know both codes.
  if (entry == nullptr) {
    STYLE_LOGE(kLogTagUpdate, "[this=%p]StylePBCache failture key = %lu", static_cast<void*>(this),
               static_cast<unsigned long>(cacheKey));
    return veld::MapStyleParseFailed;
  }
  const int32_t styleType = static_cast<int32_t>(type);
  // The entry's parser is passed by reference and stays in the cache, so the same style can be
  // replayed again. Version and hash come from the entry, as the caller has just the key.
  UpdateMapStateAndStyle(entry->parser, manager, entry->version, static_cast<uint32_t>(entry->nameHash), styleType,
                         styleType == kStyleTypeStaticBase);
  return veld::MapStyleParseOk;
}

int32_t CZvStyleFramework::SetSceneStyleCacheData(int32_t sceneId, uint32_t type, uint64_t cacheKey) {
  IStyleConsumer* consumer = m_host != nullptr ? m_host->GetStyleConsumer(sceneId) : nullptr;
  if (consumer == nullptr) return veld::MapStyleParseNoSceneConsumer;
  // Only the land scene keeps parsed files in the cache. Other scenes reuse their managers through
  // SetSceneStyleData instead.
  if (sceneId != kSceneLand || !m_styleControler) {
    STYLE_LOGE(kLogTagUpdate, "[this=%p]StylePBCache failture sceneId = %d, key = %lu", static_cast<void*>(this),
               sceneId, static_cast<unsigned long>(cacheKey));
    return veld::MapStyleParseNoData;
  }
  StyleCacheEntry* entry = m_styleControler->FindCachedStyle(cacheKey);
  if (entry == nullptr) {
    STYLE_LOGE(kLogTagUpdate, "[this=%p]StylePBCache failture key = %lu", static_cast<void*>(this),
               static_cast<unsigned long>(cacheKey));
    return veld::MapStyleParseNoData;
  }
  // The same merge or replace rule as for a fresh land file. Merging changes the framework's own
  // list; the entry's list stays as it was, though both share the record objects.
  if (static_cast<int32_t>(type) == kStyleTypeLandMerge) {
    MergeSpecialRecords(&m_landSpecialRecords, entry->parser.GetSpecialRecords());
  } else {
    m_landSpecialRecords = entry->parser.GetSpecialRecords();
  }
  consumer->SetSpecialRecords(m_landSpecialRecords);
  return veld::MapStyleParseOk;
}

bool CZvStyleFramework::SetCustomStyleData(const uint8_t* buffer, int32_t length, int32_t styleType, uint16_t customKey,
                                           uint64_t version, uint32_t nameHash, int8_t runtimeCustomFlag) {
  if (buffer == nullptr || length < 1) return false;
  STYLE_LOGI(kLogTagUpdate, "[this=%p]parser custom. len = %d, styleType = %d, customStyleKey = %d",
             static_cast<void*>(this), length, styleType, customKey);
  if (!m_styleControler) return false;

  // Decoding and building run on the caller's thread (a style-load task or
  // the logic thread); whatever the logic thread reads is installed there.
  if (styleType == kStyleTypeMaterial) {
    // Shared ownership lets the list outlive this call when the work is queued. It also keeps the
    // closure copyable, as std::function demands, without copying the entries.
    auto materials = std::make_shared<std::vector<maco::StyleTableEntry>>();
    if (!DecodeStyleMaterialFile(buffer, length, materials.get())) {
      STYLE_LOGE(kLogTagUpdate, "[this=%p]parse style material file failed. len = %d", static_cast<void*>(this),
                 length);
      return false;
    }
    const bool current = static_cast<int32_t>(runtimeCustomFlag) != 0;
    RunOnLogicThread([this, materials, current, customKey]() {
      if (CZvStyleMaterialTable* material = MaterialFor(customKey)) material->ApplyMaterials(*materials, current);
    });
    return true;
  }
  if (styleType == kStyleTypeGroup) {
    auto parser = std::make_shared<CMapStylePBParser>(RecordSource(), kMaskBaseAndGroup, nullptr);
    const bool ok = parser->Parse(kStyleFileVersionSuffix, buffer, length);
    if (!ok) STYLE_LOGE(kLogTagUpdate, "[this=%p]parse style group failed. len = %d", static_cast<void*>(this), length);
    // The work is sent for a failed parse as well, because the stale groups must then be replaced
    // by an empty table. The caller gets the parse result at once, without waiting for the work.
    RunOnLogicThread([this, parser, ok, version, customKey]() {
      CZvStyleMaterialTable* material = MaterialFor(customKey);
      if (material == nullptr) return;
      if (ok) {
        material->SetGroupTable(parser->TakeStyleTable());
        material->SetGroupVersion(version);
      } else {
        material->SetGroupTable(std::make_shared<maco::StyleGroupTable>());
      }
    });
    return ok;
  }
  // Types without a custom form are accepted and ignored.
  if (styleType != kStyleTypeStaticLight && styleType != kStyleTypeStaticBase) return true;

  // Custom key 0 gives kStaticStyleManagerKey itself, the key GetStaticStyleKey reports; other
  // keys are combined with it.
  const uint64_t key = kStaticStyleManagerKey | customKey;
  CZvStyleMaterialTable* material = MaterialFor(customKey);
  auto parser = std::make_shared<CMapStylePBParser>(RecordSource(), kMaskTotal, nullptr);
  parser->SetStamp(customKey);
  bool ok = parser->Decode(kStyleFileVersionSuffix, buffer, length);
  if (ok) {
    const std::string groupFile = parser->GetGroupFileName();
    RunOnLogicThread([this, groupFile, material, customKey]() {
      SetStyleGroupFile(groupFile, material, kStyleTypeGroup, customKey, true);
    });
    parser->SetGroupTable(material != nullptr ? material->GetGroupTable() : nullptr);
    ok = parser->Build();
    STYLE_LOGI(kLogTagUpdate, "[this=%p]parser custom style. styleType = %d, groupFile = %s", static_cast<void*>(this),
               styleType, groupFile.c_str());
  }
  if (!ok) {
    STYLE_LOGE(kLogTagUpdate, "[this=%p]parse style failed. len = %d, customStyleKey = %d", static_cast<void*>(this),
               length, customKey);
    return false;
  }
  // The manager is looked up inside the work, not before it. If two loads for the same key are
  // queued, the first creates the manager and the second must find and update it. Whichever of the
  // light and base files arrives first therefore does the creating.
  RunOnLogicThread([this, parser, key, styleType, version, nameHash, customKey, runtimeCustomFlag]() {
    if (!m_styleControler) return;
    maco::StyleManager* manager = m_styleControler->GetStyleMgr(key);
    if (manager != nullptr) {
      manager = m_styleControler->UpdateStaticStyle(*parser, manager->GetId(), version, AsHash(nameHash),
                                                    styleType == kStyleTypeStaticLight);
    } else {
      manager = m_styleControler->CreateCustomStyleManager(*parser, key, kCustomStyleManagerName, version,
                                                           AsHash(nameHash), false, customKey);
    }
    // Both branches need the flag, so it is set after them. The cast keeps the bits: -1 is stored
    // as 255.
    if (manager != nullptr) manager->SetRuntimeCustomFlag(static_cast<uint8_t>(runtimeCustomFlag));
  });
  // True means that the file was decoded and handed over. From another thread the install may
  // still be waiting, so the new style can't be assumed to be in place yet.
  return true;
}

void CZvStyleFramework::SetStyleRuleData(const uint8_t* buffer, int32_t length) {
  // The length is checked before the cast, because a negative value would become a huge size_t.
  // The leading :: below is needed since the member of the same name hides the free function.
  if (!m_styleControler || buffer == nullptr || length < 1) return;
  ::SetStyleRuleData(m_styleControler->GetStyleRuleManager(), buffer, static_cast<size_t>(length));
}

// Switches the records of one rule group on or off through overrides in the static manager. An
// unknown group ends the call without telling anyone. Without a static manager the overrides are
// skipped, but the change is still reported.
void CZvStyleFramework::ApplyStyleRuleGroup(int32_t key, bool enable) {
  maco::StyleManager* manager = m_styleControler ? m_styleControler->GetStaticStyleMgr() : nullptr;
  if (manager != nullptr) {
    maco::StyleRecordGroup group;
    if (!manager->GetRecordGroup(key, &group)) return;
    // The smart map is told of the manager whose group this is, also before
    // a static style was first applied.
    if (m_changeNotifier) m_changeNotifier->SetStaticManagerId(manager->GetId());
    // Switching off writes a zeroed override and does not remove it. A group with level 3 and
    // value 5 gives level 3, value 5, enabled 1 when switched on, and three zeros when switched
    // off.
    maco::StyleRecordOverride value;
    value.level = enable ? group.level : 0;
    value.value = enable ? group.value : 0;
    value.enabled = enable ? 1 : 0;
    for (uint64_t id : group.recordIds) manager->SetRecordOverride(id, value);
    // The label scene is notified for every key, but only key 0 puts an entry in the map; for
    // others the map arrives empty.
    std::unordered_map<int32_t, int32_t> labels;
    if (key == 0) labels[kLabelRuleMapKey] = kLabelRuleMapValue;
    NotifyScene(kSceneLabel, kOpStyleChanged, &labels);
  }
  if (m_changeNotifier) m_changeNotifier->NotifyStyleRuleChanged(key, enable);
}

// The order matters: caches are cleared first, then scenes refreshed and grids reset, and labels
// and a new frame are requested last, so that they don't start from the old mode's state.
void CZvStyleFramework::ChangeMode(bool forceClear, bool /*secondFlag*/) {
  if (m_host != nullptr && !m_host->GetBoolParam(kBoolParamKeepFirstFrame)) {
    m_host->SetBoolParam(kBoolParamLabelFirstFrame, true);
  }
  int32_t zero = 0;
  NotifyScene(kSceneLabel, kOpClearGpuCache, &zero);
  int32_t one = 1;
  // forceClear only chooses which clear operation the scenes get; the label scene's GPU cache has
  // been cleared above in both cases.
  NotifyScene(kSceneAll, forceClear ? kOpClearGpuCacheByStatus : kOpClearSoft, &one);
  for (int32_t scene : kModeRefreshScenes) NotifyScene(scene, kOpRefresh, nullptr);
  if (m_host != nullptr) m_host->SetBoolParam(kBoolParamModeChanged, true);
  NotifyScene(kSceneAll, kOpResetVisibleGrid, nullptr);
  STYLE_LOGI(style_framework::kLogTagMaps, "[this=%p]call refreshLabelImmediately", static_cast<void*>(this));
  if (m_host != nullptr) {
    m_host->RefreshLabelImmediately(kLabelRefreshSourceModeChange);
    m_host->RequestRender();
    m_host->SetIntParam(kIntParamLabelFrameCounter, 0);
  }
}

void CZvStyleFramework::AddStyleListener(const std::shared_ptr<IStyleListener>& listener) {
  if (!listener) return;
  m_listeners.push_back(listener);
  // A listener that is ready gets the current state at once instead of waiting for the next
  // change. The manager is null until a static style has been applied. One that isn't ready is
  // just stored and hears of the next change.
  if (listener->IsStyleListenerReady()) {
    listener->OnStaticStyleChanged(m_currentStaticManager);
    listener->OnStyleStateText(&m_styleStateText);
  }
}

void CZvStyleFramework::RemoveStyleListener(const std::shared_ptr<IStyleListener>& listener) {
  if (!listener) return;
  // Compares the objects themselves and removes each match, so a listener that was added twice is
  // gone after one call.
  m_listeners.remove_if([&](const std::shared_ptr<IStyleListener>& l) { return l.get() == listener.get(); });
}

// 0 is returned for a type without a recorded version, so it can't be told apart from a recorded
// version 0.
uint64_t CZvStyleFramework::GetStyleVersion(int32_t type) const {
  auto it = m_styleVersions.find(type);
  return it == m_styleVersions.end() ? 0 : it->second;
}

void CZvStyleFramework::SetStyleVersion(int32_t type, uint64_t version) { m_styleVersions[type] = version; }

void CZvStyleFramework::SetStaticRuntimeCustomFlag(int32_t type, int8_t flag) {
  // The light and base files share one static manager, so its flag follows the base file and calls
  // for other types are ignored.
  if (type != kStyleTypeStaticBase || !m_styleControler) return;
  if (maco::StyleManager* manager = m_styleControler->GetStaticStyleMgr()) {
    manager->SetRuntimeCustomFlag(static_cast<uint8_t>(flag));
  }
}

void CZvStyleFramework::PurgeStyleManagers() {
  if (m_styleControler) m_styleControler->PruneUnboundNodes();
}

void CZvStyleFramework::GetStaticStyleKey(StyleKeyRecord* record) const {
  if (record == nullptr) return;
  record->key = kStaticStyleManagerKey;
  record->text = m_styleStateText;
}

void CZvStyleFramework::Destroy() {
  // The token goes first so that work still queued for the logic thread finds it gone and does
  // nothing to the members released below.
  m_alive.reset();
  // The host must lose its raw pointers before the controllers are released. After a first Destroy
  // both are null, so the call from the destructor publishes nothing again.
  if (m_host != nullptr && (m_styleControler || m_lightStyleControler))
    m_host->PublishStyleControllers(nullptr, nullptr);
  // Listeners are dropped without a last call. One that kept the manager pointer has to let go of
  // it before the style controller is released below.
  m_listeners.clear();
  m_lightStyleControler.reset();
  m_changeNotifier.reset();
  // This raw pointer refers to a manager obtained from the style controller, so it is cleared
  // before the controller is released.
  m_currentStaticManager = nullptr;
  m_cardStyles.reset();
  m_cardStyleSource.reset();
  m_styleControler = nullptr;
  m_staticSpecialRecords.clear();
  m_landSpecialRecords.clear();
}
