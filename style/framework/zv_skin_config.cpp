#include "style/framework/zv_skin_config.h"

#include <cjson/cJSON.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <utility>

#include "map_base/core/param/map_mode_state.h"
#include "render/base/log.h"

namespace {

constexpr char kLogTagMaps[] = "maps";

struct StyleTypeInfix {
  int32_t styleType;
  const char* infix;
};
constexpr StyleTypeInfix kEntryFiles[] = {
    {kSkinStyleTypeBase, "s"},
    {kSkinStyleTypeLight, "sl"},
    {kSkinStyleTypeHigh, "sh"},
};

// The number of a member, or 0 when it is missing or not a number (entries
// without mode, time or state count as 0).
int32_t NumberOf(const cJSON* object, const char* name) {
  const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, name);
  if (!cJSON_IsNumber(item)) return 0;
  return item->valueint;
}

// "<stem>_<infix>_25", cut to the name buffer's 63 characters.
std::string FileNameOf(const char* stem, const char* infix) {
  char name[kSkinFileNameMaxLength + 1];
  snprintf(name, sizeof(name), "%s_%s_%d", stem, infix, kSkinNameSuffix);
  return std::string(name);
}

}  // namespace

uint32_t CZvSkinConfig::MakeKey(int32_t mode, int32_t time, int32_t state) {
  return static_cast<uint32_t>(veld::MapModeTimeStateKey(mode, time, state));
}

std::shared_ptr<const CZvSkinConfig> CZvSkinConfig::Parse(const uint8_t* buffer, int32_t length) {
  auto config = std::make_shared<CZvSkinConfig>();
  if (buffer == nullptr || length <= 0) return config;
  // The text ends at the given length or at a zero byte before it; nothing
  // beyond the length is read.
  const size_t size = static_cast<size_t>(length);
  const void* zero = memchr(buffer, 0, size);
  const size_t textLength = zero != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - buffer) : size;
  cJSON* root = cJSON_ParseWithLength(reinterpret_cast<const char*>(buffer), textLength);
  if (root == nullptr) return config;
  const cJSON* data = cJSON_GetObjectItemCaseSensitive(root, "data");
  const int count = cJSON_IsArray(data) ? cJSON_GetArraySize(data) : 0;
  if (count > 0) {
    config->entries_.resize(static_cast<size_t>(count));
    config->index_.reserve(static_cast<size_t>(count));
    size_t position = 0;
    for (const cJSON* element = data->child; element != nullptr && position < config->entries_.size();
         element = element->next, ++position) {
      CZvSkinConfigEntry& entry = config->entries_[position];
      entry.mapmode = NumberOf(element, "mapmode");
      entry.maptime = NumberOf(element, "maptime");
      entry.mapstate = NumberOf(element, "mapstate");
      const cJSON* stem = cJSON_GetObjectItemCaseSensitive(element, "stylefile");
      if (!cJSON_IsString(stem) || stem->valuestring == nullptr) continue;
      const cJSON* animation = cJSON_GetObjectItemCaseSensitive(element, "animation_switch");
      if (cJSON_IsNumber(animation)) entry.animationSwitch = animation->valuedouble != 0.0;
      for (const StyleTypeInfix& file : kEntryFiles) {
        entry.fileNames[file.styleType] = FileNameOf(stem->valuestring, file.infix);
      }
      // A later entry with the same key replaces the earlier one.
      config->index_[MakeKey(entry.mapmode, entry.maptime, entry.mapstate)] = position;
    }
  }
  cJSON_Delete(root);
  return config;
}

const CZvSkinConfigEntry* CZvSkinConfig::FindEntry(int32_t mode, int32_t time, int32_t state) const {
  auto found = index_.find(MakeKey(mode, time, state));
  if (found == index_.end() || found->second >= entries_.size()) return nullptr;
  return &entries_[found->second];
}

std::string CZvSkinConfig::GetFileName(int32_t mode, int32_t time, int32_t state, int32_t styleType) const {
  const CZvSkinConfigEntry* entry = FindEntry(mode, time, state);
  if (entry == nullptr) return std::string();
  auto found = entry->fileNames.find(styleType);
  return found != entry->fileNames.end() ? found->second : std::string();
}

CZvSkinConfigManager::CZvSkinConfigManager() {}

CZvSkinConfigManager::~CZvSkinConfigManager() {}

void CZvSkinConfigManager::SetDataWithBuffer(const uint8_t* buffer, int32_t length, uint32_t slot) {
  if (slot >= kSkinConfigSlotCount) {
    VITREL_REPORT(kLogTagMaps, "[this=%p]skin config error, %d", static_cast<void*>(this), static_cast<int32_t>(slot));
    return;
  }
  if (buffer == nullptr || length <= 0) {
    VITREL_REPORT(kLogTagMaps, "[this=%p]input param error, buf = %p, size = %d", static_cast<void*>(this),
                  static_cast<const void*>(buffer), length);
    return;
  }
  // Built apart and swapped in: a reader keeps the snapshot it holds.
  std::shared_ptr<const CZvSkinConfig> config = CZvSkinConfig::Parse(buffer, length);
  const size_t size = config->GetEntryCount();
  std::shared_ptr<const CZvSkinConfig> previous;
  {
    qtk::AutoLock hold(lock_);
    previous = std::move(configs_[slot]);
    configs_[slot] = std::move(config);
    loaded_[slot] = 1;
  }
  VITREL_LOGI(kLogTagMaps, "[this=%p]set config success[%d], size[%d]", static_cast<void*>(this),
              static_cast<int32_t>(slot), static_cast<int32_t>(size));
}

std::shared_ptr<const CZvSkinConfig> CZvSkinConfigManager::GetConfig(uint32_t slot) {
  if (slot >= kSkinConfigSlotCount) return nullptr;
  qtk::AutoLock hold(lock_);
  if (configs_[slot] != nullptr) return configs_[slot];
  switch (slot) {
    case kSkinSlotCustomTheme:
    case kSkinSlotCustomStyleDefault:
      return configs_[kSkinSlotDefault];
    case kSkinSlotCustomStyleCustom:
      return configs_[kSkinSlotCustomTheme];
    default:
      return nullptr;
  }
}

void CZvSkinConfigManager::ClearConfig(uint32_t slot) {
  if (slot >= kSkinConfigSlotCount) return;
  std::shared_ptr<const CZvSkinConfig> empty = std::make_shared<CZvSkinConfig>();
  std::shared_ptr<const CZvSkinConfig> previous;
  qtk::AutoLock hold(lock_);
  loaded_[slot] = 0;
  previous = std::move(configs_[slot]);
  configs_[slot] = std::move(empty);
}

bool CZvSkinConfigManager::IsLoaded(uint32_t slot) {
  if (slot >= kSkinConfigSlotCount) return false;
  qtk::AutoLock hold(lock_);
  return loaded_[slot] != 0;
}

std::string CZvSkinConfigManager::FindStyleFileName(uint32_t slot, int32_t mode, int32_t time, int32_t state,
                                                    int32_t styleType) {
  std::shared_ptr<const CZvSkinConfig> config = GetConfig(slot);
  return config != nullptr ? config->GetFileName(mode, time, state, styleType) : std::string();
}

bool CZvSkinConfigManager::FindAnimationSwitch(uint32_t slot, int32_t mode, int32_t time, int32_t state,
                                               bool* animationSwitch) {
  std::shared_ptr<const CZvSkinConfig> config = GetConfig(slot);
  const CZvSkinConfigEntry* entry = config != nullptr ? config->FindEntry(mode, time, state) : nullptr;
  if (entry == nullptr) return false;
  if (animationSwitch != nullptr) *animationSwitch = entry->animationSwitch;
  return true;
}

std::string MakeSkinConfigName(const char* configName) {
  return std::string(configName != nullptr ? configName : "") + "_" + std::to_string(kSkinNameSuffix);
}

bool SetSkinConfigTable(CZvSkinConfigManager* manager, const SkinDocumentLoader& loader, const std::string& name,
                        uint8_t customTheme, std::string* staticStyleName) {
  if (manager == nullptr || !loader) return false;
  int8_t theme = static_cast<int8_t>(customTheme);
  uint8_t* buffer = nullptr;
  int32_t size = loader(name, theme, &buffer);
  if (size == 0 && customTheme == 1) {
    free(buffer);
    buffer = nullptr;
    theme = 0;
    size = loader(name, theme, &buffer);
  }
  if (size < 1 || buffer == nullptr) {
    free(buffer);
    VITREL_REPORT(kLogTagMaps, "[this=%p]load config fail %s: nDataSize %d", static_cast<void*>(manager), name.c_str(),
                  size);
    return false;
  }
  const uint32_t slot = theme != 0 ? kSkinSlotCustomTheme : kSkinSlotDefault;
  manager->SetDataWithBuffer(buffer, size, slot);
  free(buffer);
  if (staticStyleName != nullptr) {
    *staticStyleName = manager->FindStyleFileName(slot, kSkinStaticMapMode, kSkinStaticMapTime, kSkinStaticMapState,
                                                  kSkinStyleTypeBase);
  }
  return true;
}

bool LoadSkinConfig(CZvSkinConfigManager* manager, const SkinDocumentLoader& loader, const std::string& name,
                    int8_t theme, uint32_t slot) {
  if (manager == nullptr || !loader) return false;
  uint8_t* buffer = nullptr;
  const int32_t size = loader(name, theme, &buffer);
  const bool loaded = size >= 1 && buffer != nullptr;
  if (loaded) manager->SetDataWithBuffer(buffer, size, slot);
  free(buffer);
  return loaded;
}
