// The resource loading of the style service: the cloud cache of the right
// theme, the cloud cache of the default theme, the built-in files of the
// host found through the style icon lists, decompression, icons, models and
// custom resource directories, and the usage counts.
#include <stdlib.h>
#include <string.h>

#include <utility>

#include "render/base/log.h"
#include "style/framework/default_style_set.h"
#include "style/service/orvo_srv_style_base.h"

using namespace style_service;

namespace {

constexpr const char* kLoadTag = "style";
constexpr const char* kStyleIconListName = "styleiconslist.data";

// The view's engine observer receives style errors with codes 1 to 10;
// other codes go out as 0.
void ReportStyleError(IStyleServiceHost* host, int32_t code, const std::string& name) {
  host->NotifyStyleError(code >= 1 && code <= kStyleErrorMax ? code : 0, name);
}

}  // namespace

// Inflates rather than only checks: buffer and size go in by pointer, and callers carry on with
// both as they stand after the call. The size limit depends on the asset type.
bool COrvoSrvStyleBase::verifyZip(const std::string& name, int32_t assetType, uint8_t** buffer, int32_t* size) {
  const bool ok = InflateResource(buffer, size, InflateCapForAsset(assetType));
  if (!ok) {
    VITREL_LOGE(kLoadTag, "[this=%p]PrintZipVerifyResult name=%s type=%d sucess=0", static_cast<void*>(this),
                name.empty() ? "NULL" : name.c_str(), assetType);
  }
  return ok;
}

// Tries the cloud cache, then the host's built-in file found through the default icon list, then
// the shipped style set, and returns the size or 0. On success the caller owns *out and releases
// it with free. *version is written only on success, so a failed load leaves the caller's value
// alone.
int32_t COrvoSrvStyleBase::loadIconAndStyleByNameImpl(int32_t type, const std::string& name, int32_t assetType,
                                                      uint8_t** out, uint64_t* version, int8_t* theme) {
  if (out == nullptr) return 0;
  *out = nullptr;
  // An empty name has to stop here, because as a prefix it would match the first entry of the icon
  // list and load an unrelated file.
  if (name.empty()) return 0;
  uint64_t cloudVersion = 0;
  // Starts as true so that the built-in sources are still tried when no cloud operator is set and
  // nobody writes the flag.
  bool readBackup = true;
  int32_t err = 0;
  int32_t size =
      LoadResourceFromCloudCachePath(name, assetType, type, 0, out, err, cloudVersion, readBackup, theme, "");
  if (size != 0 && *out != nullptr) {
    if (verifyZip(name, assetType, out, &size)) {
      if (version != nullptr) *version = cloudVersion;
      return size;
    }
    VITREL_LOGE(kLoadTag, "[this=%p][cloudres], verifyZip failed, fileName = %s", static_cast<void*>(this),
                name.c_str());
    // A cloud resource that was found but does not inflate ends the load; the built-in file is not
    // tried in its place.
    return 0;
  }
  free(*out);
  *out = nullptr;
  // The flag is false when the current theme was asked for and lacks the resource. Going on would
  // answer that request with data of the default theme.
  if (!readBackup) return 0;
  std::string file;
  // The result can be ignored because the look-up clears the string first: an empty file name
  // means no match or no list loaded.
  FindResNameByPreNameAndTheme(name, true, &file);
  const uint64_t fileVersion = VersionFromFileName(file);
  if (!file.empty()) {
    // Once the list names a file, that file decides the result. The shipped set further down is
    // reached only when the list has no match.
    size = DoMapLoadResourceByName(file, out, DefaultThemeId());
    if (size > 0 && *out != nullptr && verifyZip(file, assetType, out, &size)) {
      if (version != nullptr) *version = fileVersion;
      if (theme != nullptr) *theme = kThemeDefault;
      return size;
    }
    free(*out);
    *out = nullptr;
    VITREL_LOGE(kLoadTag, "[this=%p]VerifyZip #LogType=StyleTest#Type=ZIP_Bundle#Result=Failed,strBundleName=%s",
                static_cast<void*>(this), file.c_str());
    ReportStyleError(m_host, kStyleErrorBadData, file);
    return 0;
  }
  // Last, the default style set shipped with the engine (stored as it is).
  const uint8_t* shipped = nullptr;
  size_t shippedLength = 0;
  // The upper bound keeps both the extra byte of the allocation and the cast of the length to
  // int32_t in range.
  if (FindDefaultStyleResource(name.c_str(), &shipped, &shippedLength) && shippedLength > 0 &&
      shippedLength < static_cast<size_t>(INT32_MAX)) {
    *out = static_cast<uint8_t*>(malloc(shippedLength + 1));
    if (*out == nullptr) return 0;
    // The shipped bytes are constant data, while callers free what they receive, so they get a
    // heap copy. A zero follows the copy but is not counted: 100 shipped bytes allocate 101 and
    // return 100.
    memcpy(*out, shipped, shippedLength);
    (*out)[shippedLength] = 0;
    if (version != nullptr) *version = 0;
    if (theme != nullptr) *theme = kThemeDefault;
    return static_cast<int32_t>(shippedLength);
  }
  // The cloud error is held back until every other source has failed, so a miss that a built-in
  // file made good is not reported from here. Without a cloud operator err is still 0 and nothing
  // goes out.
  if (err != 0) ReportStyleError(m_host, err, name);
  return 0;
}

int32_t COrvoSrvStyleBase::loadIconAndStyleByName(int32_t type, const std::string& name, int32_t assetType,
                                                  uint8_t** out, uint64_t* version, int8_t* theme) {
  const int32_t size = loadIconAndStyleByNameImpl(type, name, assetType, out, version, theme);
  // Only successful loads of style files and icon sets count, and only while the report budget
  // lasts.
  if (size > 0 && (assetType == kAssetStyleFile || assetType == kAssetIconSet) && m_book.IsReporting()) {
    const std::string key = UsageKey(name);
    // Too many different keys trigger a report at once instead of waiting for the timer, which
    // limits the growth of the maps. CountUse has released the book's lock by then, and the report
    // takes it again.
    if (!key.empty() && m_book.CountUse(assetType, key)) ReportResourceUsage(true);
  }
  return size;
}

// Asks the cloud operator for one theme only; the choice of theme and any second try belong to the
// caller. *out must be null or a malloc buffer on entry, since a success frees it before replacing
// it, and a failure leaves it untouched.
int32_t COrvoSrvStyleBase::LoadResourceFromCloudCachePathByThemeId(const std::string& themeId,
                                                                   const std::string& resKey, int32_t type,
                                                                   uint64_t /*baseVer*/, uint8_t** out, int32_t& err,
                                                                   uint64_t& version, bool& readBackup,
                                                                   const std::string& extra) {
  // Resetting err on each call means that it describes the last theme tried. A missing operator
  // counts as no error.
  err = 0;
  if (m_cloud == nullptr) return 0;
  uint8_t* data = nullptr;
  // The operator gets the caller's version and readBackup by address, so it can itself forbid the
  // fallback to built-in files.
  int32_t size = m_cloud->loadThemeResource(themeId, type, resKey, &data, &version, &readBackup, m_engineId, extra);
  if (size <= 0 || data == nullptr) {
    // The operator may hand over a buffer together with a size of 0 or less; it is released here
    // because the caller never sees it.
    free(data);
    err = kStyleErrorNotFound;
    size = 0;
  } else {
    free(*out);
    *out = data;
  }
  VITREL_LOGI(kLoadTag, "[this=%p][engineid=%d][cloudres] themeId = %s, resKey = %s, resType = %d, nDataLen = %d",
              static_cast<void*>(this), m_engineId, themeId.c_str(), resKey.c_str(), type, size);
  return size;
}

// Picks the theme in one of three ways: the one the caller forces through *theme, the runtime
// theme for icon sets, materials and style groups of the main type, or else the current theme with
// the default theme as second try. A null theme or kThemeAuto leaves the choice to this method.
// After a success *theme tells which theme the data belongs to.
int32_t COrvoSrvStyleBase::LoadResourceFromCloudCachePath(const std::string& resKey, int32_t assetType, int32_t type,
                                                          uint64_t baseVer, uint8_t** out, int32_t& err,
                                                          uint64_t& version, bool& readBackup, int8_t* theme,
                                                          const std::string& extra) {
  const std::string current = m_host->GetCurrentThemeId();
  const bool defaultInUse = current == DefaultThemeId();
  int32_t size = 0;
  // Used for the log line only; -1 means that no theme delivered the resource.
  int32_t bundle = -1;
  if (theme != nullptr && *theme != kThemeAuto) {
    const int8_t selection = *theme;
    // With the default theme in use there is no separate current theme to ask. readBackup keeps
    // the caller's value, so a caller that set it to true moves on to the built-in files.
    if (selection == kThemeCurrent && defaultInUse) return 0;
    const std::string themeId = selection == kThemeCurrent ? current : std::string(DefaultThemeId());
    size =
        LoadResourceFromCloudCachePathByThemeId(themeId, resKey, type, baseVer, out, err, version, readBackup, extra);
    if (size > 0) {
      *theme = selection;
      bundle = selection;
    } else if (selection == kThemeCurrent) {
      // A forced current theme must not be replaced by default data, so the callers are told to
      // skip the built-in files. A miss in a forced default theme leaves the flag alone, as the
      // built-in files are that theme's own fallback.
      readBackup = false;
    }
  } else if (type == kCloudMain &&
             (assetType == kAssetIconSet || assetType == kAssetStyleMaterial || assetType == kAssetStyleGroup)) {
    // These asset types follow the runtime theme state, which can differ from the selection used
    // in the last branch. There is no second try with the default theme here.
    const int8_t selection = m_theme.RuntimeSelection();
    std::string runtime = selection == kThemeCurrent ? current : std::string(DefaultThemeId());
    size =
        LoadResourceFromCloudCachePathByThemeId(runtime, resKey, type, baseVer, out, err, version, readBackup, extra);
    if (size > 0) {
      if (theme != nullptr) *theme = selection;
      bundle = selection;
    } else if (selection == kThemeCurrent) {
      // As for a forced current theme, built-in default files must not stand in for the current
      // runtime theme.
      readBackup = false;
    }
  } else {
    // The current theme id is asked whatever the selection says; the selection only labels the
    // result.
    const int8_t selection = m_theme.ThemeSelection();
    size =
        LoadResourceFromCloudCachePathByThemeId(current, resKey, type, baseVer, out, err, version, readBackup, extra);
    if (size > 0) {
      if (theme != nullptr) *theme = selection;
      bundle = selection;
    } else if (readBackup && m_theme.IsCustomTheme()) {
      VITREL_LOGI(kLoadTag, "[this=%p][engineid=%d]load fail, turn to load by DEFAULT_THEME", static_cast<void*>(this),
                  m_engineId);
      // For example, a custom theme without the file sets err to kStyleErrorNotFound; if the
      // default theme has it, this call resets err to 0 and *theme becomes kThemeDefault. The
      // extra string belongs to the first request and is not passed on.
      size = LoadResourceFromCloudCachePathByThemeId(DefaultThemeId(), resKey, type, baseVer, out, err, version,
                                                     readBackup, std::string());
      if (size > 0) {
        if (theme != nullptr) *theme = kThemeDefault;
        bundle = kThemeDefault;
      }
    }
  }
  VITREL_LOGI(kLoadTag,
              "[this=%p][engineid=%d]load resource, resKey = %s, type = %d, resType = %d, size = %d, bundle = %d, "
              "readBackup = %d",
              static_cast<void*>(this), m_engineId, resKey.c_str(), assetType, type, size, bundle, readBackup ? 1 : 0);
  return size;
}

// Loads from a single theme without any fallback: neither the default theme as second try nor a
// built-in file, which is why readBackup is not looked at afterwards.
int32_t COrvoSrvStyleBase::loadCustomIconOrStyle(uint32_t customStyleKey, const std::string& name, int32_t assetType,
                                                 uint8_t** out, uint64_t* version) {
  *out = nullptr;
  int32_t err = 0;
  uint64_t cloudVersion = 0;
  bool readBackup = true;
  const std::string runtime =
      m_theme.GetRuntimeState() == 1 ? m_host->GetCurrentThemeId() : std::string(DefaultThemeId());
  // Each custom style has a cloud type of its own, counted from a base: key 7 asks for type
  // kCloudCustomBase + 7.
  int32_t size =
      LoadResourceFromCloudCachePathByThemeId(runtime, name, static_cast<int32_t>(customStyleKey) + kCloudCustomBase, 0,
                                              out, err, cloudVersion, readBackup, std::string());
  // The pointer alone is enough to test, since the cloud step sets it only together with a
  // positive size.
  if (*out != nullptr) {
    if (verifyZip(name, assetType, out, &size)) {
      if (version != nullptr) *version = cloudVersion;
    } else {
      VITREL_LOGE(kLoadTag, "[this=%p][engineid=%d][cloudres] verifyZip faliture. %s,", static_cast<void*>(this),
                  m_engineId, name.c_str());
      size = 0;
    }
  } else {
    size = 0;
  }
  return size;
}

// Returns the data as stored, without inflating it. The name goes to the host unchanged instead of
// through the icon lists, which is what lets GetStyleIconsList load the list itself with this
// method.
int32_t COrvoSrvStyleBase::LoadResByName(const std::string& name, int32_t assetType, uint8_t** out, int8_t* theme) {
  *out = nullptr;
  // Without an operator the whole cloud step is skipped, including its rule on readBackup, so the
  // host is asked even when the current theme was requested.
  if (m_cloud != nullptr) {
    int32_t err = 0;
    uint64_t version = 0;
    bool readBackup = true;
    const int32_t size =
        LoadResourceFromCloudCachePath(name, assetType, kCloudMain, 0, out, err, version, readBackup, theme, "");
    if (size > 0 && *out != nullptr) return size;
    free(*out);
    *out = nullptr;
    if (!readBackup) return 0;
  }
  const int32_t size = DoMapLoadResourceByName(name, out, DefaultThemeId());
  if (size > 0 && theme != nullptr) *theme = kThemeDefault;
  return size;
}

// Fetches a built-in file from the host and makes sure that it ends in a zero byte. On failure
// *out is null and the result 0; on success the caller frees the buffer. The host's buffer must
// come from malloc, because it is passed to free and realloc here.
int32_t COrvoSrvStyleBase::DoMapLoadResourceByName(const std::string& name, uint8_t** out, const std::string& themeId) {
  *out = nullptr;
  HostResourceRequest request;
  request.name = name;
  request.themeId = themeId;
  uint8_t* data = nullptr;
  int32_t length = 0;
  const bool got = m_host->RequireMapResource(request, &data, &length);
  if (!got || data == nullptr || length < kHostMinLength) {
    // The host's buffer (if any) is freed; a failed load gives 0 so that
    // no caller takes the host's length for data.
    free(data);
    if (!got || length <= 0) {
      // The host has no resource of this name: whether that matters is
      // for the asker to say.
      VITREL_LOGW(kLoadTag, "[this=%p][engineid=%d]requireMapResource failed, len = %d, name = %s",
                  static_cast<void*>(this), m_engineId, length, name.c_str());
    } else {
      VITREL_LOGE(kLoadTag, "[this=%p][engineid=%d]requireMapResource failed, len = %d, name = %s",
                  static_cast<void*>(this), m_engineId, length, name.c_str());
    }
    ReportStyleError(m_host, kStyleErrorBadData, name);
    return 0;
  }
  // Reading the last byte relies on kHostMinLength being at least 1.
  if (data[length - 1] != 0) {
    // A 100-byte buffer with a non-zero last byte gets zeros at 100 and 101, and the returned
    // length becomes 100 + kHostPadding. The constant must therefore be at least 2. The padding
    // counts as data for the callers.
    uint8_t* padded = static_cast<uint8_t*>(realloc(data, static_cast<size_t>(length) + kHostPadding));
    if (padded == nullptr) {
      // A failed realloc leaves the old block allocated, so it has to be freed here.
      free(data);
      return 0;
    }
    padded[length] = 0;
    padded[length + 1] = 0;
    data = padded;
    length += kHostPadding;
  }
  *out = data;
  return length;
}

// Loads the icon list and stores it under the theme it came from. One call fills one list, and the
// built-in fallback searches the default one, so it finds nothing until a call here has obtained
// the default theme's list.
int32_t COrvoSrvStyleBase::GetStyleIconsList() {
  // Auto lets the loader choose the theme and write back which one delivered the data.
  int8_t theme = kThemeAuto;
  uint8_t* buffer = nullptr;
  const int32_t size = LoadResByName(kStyleIconListName, kAssetStyleIconList, &buffer, &theme);
  StyleIconList list;
  if (size <= 0 || buffer == nullptr) {
    // No icon list shipped: the style's icons are looked up by name alone.
    free(buffer);
    VITREL_LOGI(kLoadTag, "[this=%p]RESFILELIST error", static_cast<void*>(this));
    return 0;
  }
  // A list whose theme is still unknown cannot be assigned to either slot of the book and is
  // dropped.
  if (theme == kThemeAuto || !ParseStyleIconList(buffer, size, &list)) {
    free(buffer);
    VITREL_LOGE(kLoadTag, "[this=%p]RESFILELIST error", static_cast<void*>(this));
    return 0;
  }
  free(buffer);
  // For a default list that was stored earlier, this is the count of the stored list, not of the
  // one just parsed.
  return m_book.StoreIconList(std::move(list), theme == kThemeDefault);
}

// Wraps the book's look-up and logs the two kinds of miss differently: a list that is not loaded
// is information, a name absent from a loaded list is a warning. On false *out is empty.
bool COrvoSrvStyleBase::FindResNameByPreNameAndTheme(const std::string& prefix, bool defaultList, std::string* out) {
  const StyleResourceBook::IconLookup found = m_book.FindIcon(prefix, defaultList, out);
  if (found == StyleResourceBook::IconLookup::kFound) return true;
  if (found == StyleResourceBook::IconLookup::kNotLoaded) {
    // The missing list was said once when it was asked for.
    VITREL_LOGI(kLoadTag, "[this=%p][engineid=%d]styleiconslist, arrResFiles = NULL, theme=%d",
                static_cast<void*>(this), m_engineId, defaultList ? 0 : 1);
    return false;
  }
  VITREL_LOGW(kLoadTag, "[this=%p][engineid=%d]file: %s not exist in styleiconslist, theme=%d",
              static_cast<void*>(this), m_engineId, prefix.c_str(), defaultList ? 0 : 1);
  return false;
}

// Loads a host file for the given theme without the cloud cache and without inflating it. The
// current theme's list supplies the full file name and its version; without a match the name is
// used as given and the version stays 0.
int32_t COrvoSrvStyleBase::LoadResourceByProxy(const std::string& themeId, const std::string& name, uint8_t** out,
                                               uint64_t& version) {
  version = 0;
  std::string file = name;
  std::string listed;
  if (FindResNameByPreNameAndTheme(name, false, &listed)) {
    file = listed;
    version = VersionFromFileName(listed);
  }
  const int32_t size = DoMapLoadResourceByName(file, out, themeId);
  VITREL_LOGI(kLoadTag, "[this=%p][engineid=%d]load res, themeID = %s, filename = %s, size = %d",
              static_cast<void*>(this), m_engineId, themeId.c_str(), file.c_str(), size);
  return size;
}

// Follows the order of a load: cloud cache of the current theme, of the default theme, then the
// host's listed file. It does not consult the shipped style set or test whether the data inflates,
// so its answer can differ from that of a real load.
bool COrvoSrvStyleBase::CheckResource(int32_t type, const std::string& name, int32_t /*assetType*/,
                                      uint64_t* /*version*/, bool flag) {
  if (name.empty()) return false;
  const std::string current = m_host->GetCurrentThemeId();
  if (m_cloud != nullptr) {
    if (m_cloud->checkCloudResource(current, type, name, flag, m_engineId)) return true;
    // The comparison avoids asking twice for the same theme when the default one is in use.
    if (current != DefaultThemeId() && m_cloud->checkCloudResource(DefaultThemeId(), type, name, flag, m_engineId)) {
      return true;
    }
  }
  std::string file;
  if (!FindResNameByPreNameAndTheme(name, true, &file)) return false;
  uint8_t* data = nullptr;
  // Presence at the host is tested by really loading the file and discarding it, so this step
  // costs as much as a load.
  const int32_t size = DoMapLoadResourceByName(file, &data, DefaultThemeId());
  free(data);
  return size > 0;
}

// The mode state is taken by value because GetStyleName may set its mapState to 0, which must not
// reach the caller. If no name is found either, CheckResource answers false for the empty string.
bool COrvoSrvStyleBase::CheckStyleResource(MapModeState ms, const IconRequest& request, int32_t requestType) {
  std::string name = request.name;
  if (name.empty()) name = GetStyleName(ms, requestType, false);
  return CheckResource(kCloudMain, name, kAssetStyleFile, nullptr, false);
}

namespace {

// Maps an icon kind to the cloud type to ask and to the icon set used when the request brings no
// name.
struct IconKindEntry {
  int32_t kind;
  int32_t cloudType;
  const char* set;
};

// Several kinds share a set: 18, 31 and 89 all give icons_5_25. The set number cannot be computed
// from the kind, as 37 gives 43 but 38 gives 42. CheckIconsByKind spells out some of these names
// again, so a changed name has to be changed there too.
constexpr IconKindEntry kIconKinds[] = {
    {4, kCloudStatic, "icons_204_25"},  {42, kCloudStatic, "icons_204_25"}, {43, kCloudStatic, "icons_204_25"},
    {44, kCloudStatic, "icons_204_25"}, {87, kCloudStatic, "icons_204_25"}, {88, kCloudStatic, "icons_204_25"},
    {91, kCloudStatic, "icons_204_25"}, {93, kCloudStatic, "icons_204_25"}, {18, kCloudMain, "icons_5_25"},
    {31, kCloudMain, "icons_5_25"},     {89, kCloudMain, "icons_5_25"},     {35, kCloudMain, "icons_40_25"},
    {36, kCloudMain, "icons_41_25"},    {37, kCloudMain, "icons_43_25"},    {38, kCloudMain, "icons_42_25"},
    {39, kCloudEarth, "icons_205_25"},  {40, kCloudMain, "icons_201_25"},   {41, kCloudMain, "icons_201_25"},
    {50, kCloudMain, "icons_201_25"},   {79, kCloudMain, "icons_201_25"},   {49, kCloudMain, "icons_202_25"},
    {80, kCloudMain, "icons_202_25"},   {81, kCloudMain, "icons_202_25"},   {82, kCloudMain, "icons_202_25"},
    {83, kCloudMain, "icons_202_25"},   {84, kCloudMain, "icons_202_25"},   {85, kCloudMain, "icons_202_25"},
    {90, kCloudMain, "icons_200_25"},   {92, kCloudMain, "icons_206_25"},   {94, kCloudMain, "icons_207_25"},
};

const IconKindEntry* FindIconKind(int32_t kind) {
  for (const IconKindEntry& entry : kIconKinds) {
    if (entry.kind == kind) return &entry;
  }
  return nullptr;
}

}  // namespace

// Returns a buffer that the caller frees, or null for an unknown kind or a failed load. *size is 0
// whenever null is returned.
uint8_t* COrvoSrvStyleBase::LoadIconsByKind(IconRequest& request, int32_t* size) {
  if (size != nullptr) *size = 0;
  const IconKindEntry* entry = FindIconKind(request.kind);
  if (entry == nullptr) return nullptr;
  uint8_t* data = nullptr;
  int32_t length = 0;
  // For these two kinds a file in the custom resource directories takes precedence over the normal
  // sources. The name in the request is ignored, and request.version is not updated when the
  // custom file is used.
  if (request.kind == kIconKindCustom40 || request.kind == kIconKindCustom42) {
    length = CCustomResPathManager::Instance().ReadFirstMatching(kCustomResModels, entry->set,
                                                                 InflateCapForAsset(kAssetIconSet), &data);
    // A custom file that does not inflate is treated like a missing one, so the normal sources get
    // their turn.
    if (length > 0 && !verifyZip(entry->set, kAssetIconSet, &data, &length)) length = 0;
    if (length <= 0) {
      // The loader below starts by setting its output to null, so a buffer still held here would
      // be lost.
      free(data);
      data = nullptr;
      length = loadIconAndStyleByName(entry->cloudType, entry->set, kAssetIconSet, &data, &request.version, nullptr);
    }
  } else {
    // An empty name with kind 89 loads icons_5_25; a name in the request replaces the set but
    // keeps the cloud type of the kind.
    const std::string name = request.name.empty() ? std::string(entry->set) : request.name;
    length = loadIconAndStyleByName(entry->cloudType, name, kAssetIconSet, &data, &request.version, nullptr);
  }
  if (length <= 0) {
    free(data);
    return nullptr;
  }
  if (size != nullptr) *size = length;
  return data;
}

// Looks at the kind and not at the name in the request. Kinds without a case answer false, even
// ones that LoadIconsByKind can load, such as 4.
bool COrvoSrvStyleBase::CheckIconsByKind(const IconRequest& request) {
  switch (request.kind) {
    case 18:
    case 31:
      return CheckResource(kCloudMain, "icons_5_25", kAssetIconSet, nullptr, false);
    case kIconKindCustom40: {
      uint8_t* data = nullptr;
      // Mirrors the precedence of the custom directories in LoadIconsByKind, but any non-empty
      // file counts here, whether or not it inflates.
      const int32_t length = CCustomResPathManager::Instance().ReadFirstMatching(
          kCustomResModels, "icons_40_25", InflateCapForAsset(kAssetIconSet), &data);
      free(data);
      if (length > 0) return true;
      return CheckResource(kCloudMain, "icons_40_25", kAssetIconSet, nullptr, false);
    }
    case 39:
      // This is the one kind that passes the flag of the request on to the cloud check.
      return CheckResource(kCloudEarth, "icons_205_25", kAssetIconSet, nullptr, request.flag != 0);
    case 44:
      return CheckResource(kCloudStatic, "icons_204_25", kAssetIconSet, nullptr, false);
    case 49:
      return CheckResource(kCloudMain, "icons_202_25", kAssetIconSet, nullptr, false);
    default:
      return false;
  }
}

// The model kind selects the loader: vector and custom 3D models come back as stored, card models
// go through the inflating loaders. Any other kind gives 0 with *out null.
int32_t COrvoSrvStyleBase::LoadModelResource(int32_t type, const std::string& name, int32_t kind, uint8_t** out,
                                             uint16_t customStyleKey) {
  *out = nullptr;
  if (kind == kModelKindVector) return LoadResByName(name, kAssetIconSet, out, nullptr);
  if (kind == kModelKindCustom3D) {
    static constexpr const char* kModelDir = "VM3DRes/";
    std::string file = name;
    const size_t at = file.find(kModelDir);
    // The custom directories are searched without this folder: "VM3DRes/a.bin" is read as "a.bin".
    // The fallback below still uses the full name.
    if (at != std::string::npos) file.erase(at, strlen(kModelDir));
    const int32_t size =
        CCustomResPathManager::Instance().ReadExact(kCustomResModels, file, InflateCapForAsset(kAssetIconSet), out);
    if (size > 0) return size;
    return LoadResByName(name, kAssetIconSet, out, nullptr);
  }
  if (kind == kModelKindCard) {
    uint64_t version = 0;
    // Key 0 means no custom style. With any other key the type argument plays no part, as the
    // cloud type is derived from the key.
    if (customStyleKey != 0) return loadCustomIconOrStyle(customStyleKey, name, kAssetIconSet, out, &version);
    return loadIconAndStyleByName(type, name, kAssetIconSet, out, &version, nullptr);
  }
  return 0;
}

// Returns true only when the path really changed, so that a caller can tell whether anything
// depending on it needs renewing.
bool COrvoSrvStyleBase::SetCusPath(const char* path) {
  const std::string normalised = NormaliseDirectory(path);
  VITREL_LOGI(kLoadTag, "[this=%p][engineid=%d]Set custom style path = %s", static_cast<void*>(this), m_engineId,
              normalised.c_str());
  // The comparison uses normalised paths, so two spellings with the same normal form count as
  // unchanged.
  if (normalised == m_cusPath) {
    VITREL_LOGI(kLoadTag, "[this=%p][engineid=%d]Set custom style path same to last one = %s, not update",
                static_cast<void*>(this), m_engineId, normalised.c_str());
    return false;
  }
  m_cusPath = normalised;
  return true;
}

// Static, because the path manager is one shared instance: a change affects the custom icon and
// model look-ups of every style service in the process.
void COrvoSrvStyleBase::SetCusResPath(const char* path, int32_t kind) {
  CCustomResPathManager::Instance().SetCusResPath(path, kind);
}

// Reports run only for the main map and only when the host parameter allows them. Calling this
// again sets the budget back to its full value.
void COrvoSrvStyleBase::StartUsageReport() {
  if (!m_host->IsMainMap() || !m_host->GetBoolParam(kParamUsageReport)) return;
  style_service::IStyleServiceHost* host = m_host;
  // The sender holds the host pointer and not the service; the host must outlive the service
  // anyway.
  m_book.SetReportSender([host](const std::string& line) { return host->SendUsageLine(line); });
  // The sender has to be in place first: as soon as the budget is positive a load may trigger a
  // report, and without a sender it could not go out.
  m_book.StartReports(kUsageReportBudget);
  ReportResourceUsage(true);
}

void COrvoSrvStyleBase::ReportResourceUsage(bool reschedule) {
  // With no budget left the host's timer is not touched at all.
  if (!m_book.IsReporting()) return;
  // The result is not needed: an unsent line leaves counts and budget as they were, and the next
  // report includes them.
  m_book.ReportUsage();
  // The pending report is replaced (or only dropped).
  std::function<void()> next;
  // The budget is asked again because the report may just have used the last one. With a budget of
  // 1, a sent line leaves 0, next stays empty and the timer ends. The callback captures this, so a
  // pending report must be dropped before the service goes away.
  if (reschedule && m_book.IsReporting()) next = [this]() { ReportResourceUsage(true); };
  m_host->ScheduleUsageReport(kUsageReportPeriodMs, std::move(next));
}
