// The skin configuration: which style files serve which map mode, map time
// and map state. The document is JSON:
//   {"data": [{"mapmode": m, "maptime": t, "mapstate": s, "stylefile": "x",
//              "animation_switch": 1}, ...]}
// Each entry with a string stem names three style files, "<stem>_s_25"
// (base, style type 5), "<stem>_sl_25" (light, 2) and "<stem>_sh_25"
// (high, 7). A later entry with the same (mode, time, state) wins.
//
// The manager keeps four configuration slots: 0 the view's configuration
// for the default theme, 1 for the custom theme, 2 and 3 the custom style
// configuration while the default or the custom theme is in use. A slot
// without configuration falls back: 1 and 2 to slot 0, 3 to slot 1.
//
// A configuration is never changed once built: loading builds a new one
// and swaps it into its slot under the manager's mutex, and readers hold a
// snapshot (shared pointer) and receive strings, so a reload on a
// style-load task never changes what a reader on the logic thread sees.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "qtk/lock.h"

// Named values of the skin configuration.
inline constexpr uint32_t kSkinConfigSlotCount = 4;
inline constexpr uint32_t kSkinSlotDefault = 0;
inline constexpr uint32_t kSkinSlotCustomTheme = 1;
inline constexpr uint32_t kSkinSlotCustomStyleDefault = 2;
inline constexpr uint32_t kSkinSlotCustomStyleCustom = 3;
// A style file name holds at most this many characters.
inline constexpr size_t kSkinFileNameMaxLength = 63;
// The version suffix of built-in names.
inline constexpr int32_t kSkinNameSuffix = 25;
// Style types an entry names.
inline constexpr int32_t kSkinStyleTypeBase = 5;
inline constexpr int32_t kSkinStyleTypeLight = 2;
inline constexpr int32_t kSkinStyleTypeHigh = 7;
// The mode state whose base style is the view's static style.
inline constexpr int32_t kSkinStaticMapMode = 1;
inline constexpr int32_t kSkinStaticMapTime = 0;
inline constexpr int32_t kSkinStaticMapState = 0;

struct CZvSkinConfigEntry {
  int32_t mapmode = 0;
  int32_t maptime = 0;
  int32_t mapstate = 0;
  // Style type -> file name; empty for an entry without a string stem.
  std::unordered_map<int32_t, std::string> fileNames;
  bool animationSwitch = false;
};

class CZvSkinConfig {
 public:
  // The index key of (mode, time, state): the low 8 bits of each.
  static uint32_t MakeKey(int32_t mode, int32_t time, int32_t state);
  // Parses the first `length` bytes of a document (a zero byte ends it
  // early). A document that does not parse, or has no or an empty "data"
  // array, gives an empty configuration.
  static std::shared_ptr<const CZvSkinConfig> Parse(const uint8_t* buffer, int32_t length);

  // The entry of (mode, time, state), or null.
  const CZvSkinConfigEntry* FindEntry(int32_t mode, int32_t time, int32_t state) const;
  // The entry's file name of the style type, or "" when there is none.
  std::string GetFileName(int32_t mode, int32_t time, int32_t state, int32_t styleType) const;
  size_t GetEntryCount() const { return entries_.size(); }
  bool Empty() const { return index_.empty(); }

 private:
  std::vector<CZvSkinConfigEntry> entries_;
  std::unordered_map<uint32_t, size_t> index_;
};

class CZvSkinConfigManager {
 public:
  CZvSkinConfigManager();
  ~CZvSkinConfigManager();
  CZvSkinConfigManager(const CZvSkinConfigManager&) = delete;
  CZvSkinConfigManager& operator=(const CZvSkinConfigManager&) = delete;

  // Parses a document into the slot and marks it loaded (also when the
  // document gives an empty configuration). A slot of 4 or more, a null
  // buffer or a length <= 0 change nothing (logged).
  void SetDataWithBuffer(const uint8_t* buffer, int32_t length, uint32_t slot);
  // A snapshot of the slot's configuration, with the fall-backs; null when
  // there is none or for a slot of 4 or more.
  std::shared_ptr<const CZvSkinConfig> GetConfig(uint32_t slot);
  // Empties the slot (it then no longer falls back) and clears its loaded
  // flag.
  void ClearConfig(uint32_t slot);
  bool IsLoaded(uint32_t slot);

  // Through the slot's snapshot: the file name of the style type for the
  // mode state ("" when none), and the entry's animation switch.
  std::string FindStyleFileName(uint32_t slot, int32_t mode, int32_t time, int32_t state, int32_t styleType);
  bool FindAnimationSwitch(uint32_t slot, int32_t mode, int32_t time, int32_t state, bool* animationSwitch);

 private:
  qtk::Mutex lock_;
  std::shared_ptr<const CZvSkinConfig> configs_[kSkinConfigSlotCount];
  uint8_t loaded_[kSkinConfigSlotCount] = {0, 0, 0, 0};
};

// Loading the view's skin document by name. The loader answers the size
// of the document of `name` for the theme (0 default, 1 current) and hands
// over a buffer allocated with malloc (freed here); a size < 1 is a
// failure.
using SkinDocumentLoader = std::function<int32_t(const std::string& name, int8_t theme, uint8_t** buffer)>;

// The document name of a configuration name: "<name>_25".
std::string MakeSkinConfigName(const char* configName);

// Loads the document with the theme of `customTheme` (retried with the
// default theme when that yields nothing), parses it into slot 1 (custom
// theme) or 0, and answers the base style file name of mode 1, time 0,
// state 0 in that slot through `staticStyleName` (may be null). False when
// nothing loads.
bool SetSkinConfigTable(CZvSkinConfigManager* manager, const SkinDocumentLoader& loader, const std::string& name,
                        uint8_t customTheme, std::string* staticStyleName);
// Loads the document with the given theme into the slot when it yields
// data; false otherwise.
bool LoadSkinConfig(CZvSkinConfigManager* manager, const SkinDocumentLoader& loader, const std::string& name,
                    int8_t theme, uint32_t slot);
