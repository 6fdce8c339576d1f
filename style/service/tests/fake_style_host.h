// A fake view for the style service: records every call in order, serves
// host files from a map and answers parameters from a table.
#pragma once

#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "style/service/orvo_srv_style_base.h"

namespace style_test {

// zlib-compressed bytes of `text`.
inline std::string Deflate(const std::string& text) {
  // compressBound gives the largest possible size. compress2 takes length as the room available
  // and returns the real size in it, to which the string is then cut.
  uLongf length = compressBound(text.size());
  std::string out(length, '\0');
  compress2(reinterpret_cast<Bytef*>(&out[0]), &length, reinterpret_cast<const Bytef*>(text.data()), text.size(), 9);
  out.resize(length);
  return out;
}

// A gzip stream of `text`.
inline std::string Gzip(const std::string& text) {
  z_stream z{};
  // Window bits of 31 mean the largest window (15) plus 16, which makes zlib write a gzip header
  // and trailer instead of its own.
  deflateInit2(&z, 9, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
  // deflateBound depends on the stream's settings, so it has to follow deflateInit2. With this
  // much room a single deflate call with Z_FINISH completes the stream.
  std::string out(deflateBound(&z, text.size()) + 32, '\0');
  // The cast only satisfies zlib's non-const input pointer; deflate reads the text and does not
  // write to it.
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(&out[0]);
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Returns a malloc buffer that belongs to the caller and has to be released with free. The extra
// byte keeps the size above zero for an empty string; it is not set, so the data is not
// zero-terminated.
inline uint8_t* MallocCopy(const std::string& bytes) {
  uint8_t* data = static_cast<uint8_t*>(malloc(bytes.size() + 1));
  memcpy(data, bytes.data(), bytes.size());
  return data;
}

// Methods either log a line in calls, store a value, or do both. Tests compare the lines as exact
// text and in order, so changing a format or adding a log line to a silent setter such as
// SetStyleVersion breaks them.
class FakeStyleHost : public style_service::IStyleServiceHost {
 public:
  int32_t GetEngineId() const override { return 7; }
  bool IsMainMap() const override { return mainMap; }
  // A parameter that was not set reads as false, and GetIntParam likewise gives 0.
  bool GetBoolParam(int32_t id) const override {
    auto it = bools.find(id);
    return it != bools.end() && it->second;
  }
  // Logged because the service calls it; tests write to bools directly, which leaves no line.
  void SetBoolParam(int32_t id, bool value) override {
    bools[id] = value;
    calls.push_back("bool " + std::to_string(id) + "=" + std::to_string(value));
  }
  int32_t GetIntParam(int32_t id) const override {
    auto it = ints.find(id);
    return it == ints.end() ? 0 : it->second;
  }
  // The record is taken by value and moved into posts last, after the log line has read it.
  void PostStyleData(style_service::StyleDataRecord record) override {
    calls.push_back("post8 type " + std::to_string(record.styleType) + (record.fromCache ? " cached" : ""));
    posts.push_back(std::move(record));
  }
  // Keeps only the size of the bytes and adds nothing to posts, so business data is checked
  // through calls.
  void PostStyleBuffer(std::vector<uint8_t> data, int32_t value, const std::string& path) override {
    calls.push_back("post9 " + std::to_string(value) + " " + path + " " + std::to_string(data.size()));
  }
  bool GetLastModeState(style_service::MapModeState* out) override {
    // Without a last state *out is left as the caller passed it.
    if (!hasLast) return false;
    *out = last;
    return true;
  }
  // Stores the state as well as logging it, so the service reads back its own last switch; the
  // refusal of a repeated state relies on this.
  void SetLastModeState(const style_service::MapModeState& state) override {
    hasLast = true;
    last = state;
    calls.push_back("post27");
  }
  void PostNightTime(bool night) override { calls.push_back("post61 " + std::to_string(night)); }
  void PostStaticMode(bool isStatic, bool flag) override {
    calls.push_back("post62 " + std::to_string(isStatic) + " " + std::to_string(flag));
  }
  void PostTmcChanged() override { calls.push_back("post77"); }
  bool GetRenderEffectLight(bool* value) const override {
    if (!hasEffectLight) return false;
    *value = effectLight;
    return true;
  }
  void SetLightFlag(bool on) override { lightFlag = on; }
  void SetTmcResourceName(const std::string& name) override { tmcName = name; }
  // Folds both flags into one number: 1 on, 0 off, -1 when not present. The initial -2 means that
  // the method was not called.
  void SetAnimationSwitch(bool on, bool present) override { animation = present ? (on ? 1 : 0) : -1; }
  void RequireRender(int32_t reason) override { calls.push_back("render " + std::to_string(reason)); }
  // A style type without a recorded version reads as 0.
  uint64_t GetStyleVersion(int32_t type) const override {
    auto it = versions.find(type);
    return it == versions.end() ? 0 : it->second;
  }
  void SetStyleVersion(int32_t type, uint64_t version) override { versions[type] = version; }
  void ChangeMode(bool forceClear, bool changed) override {
    calls.push_back("changeMode " + std::to_string(forceClear) + " " + std::to_string(changed));
  }
  void PurgeStyleManagers() override { calls.push_back("purge"); }
  void ApplyStyleRuleGroup() override { calls.push_back("ruleGroup"); }
  bool IsStyleCacheEnabled() const override { return cacheEnabled; }
  bool FindCachedStyle(uint64_t key, uint8_t* theme) override {
    auto it = cache.find(key);
    if (it == cache.end()) return false;
    *theme = it->second;
    return true;
  }
  void ClearStyleCache() override { calls.push_back("clearCache"); }
  void ResetLoadStates() override { calls.push_back("resetLoad"); }
  void StopTaskCategory(int32_t category) override { calls.push_back("stop " + std::to_string(category)); }
  void AcceptTaskCategory(int32_t category) override { calls.push_back("accept " + std::to_string(category)); }
  bool RequireMapResource(const style_service::HostResourceRequest& request, uint8_t** out, int32_t* length) override {
    // Logged before the lookup, so a request for a missing file is visible too. An empty list
    // proves that the service did not try to read.
    requests.push_back(request.name);
    auto it = files.find(request.name);
    if (it == files.end()) return false;
    *out = MallocCopy(it->second);
    *length = static_cast<int32_t>(it->second.size());
    return true;
  }
  void NotifyStyleError(int32_t code, const std::string& name) override { errors.emplace_back(code, name); }
  void NotifyMapEvent(int32_t event, int32_t value) override {
    calls.push_back("event " + std::to_string(event) + " " + std::to_string(value));
  }
  bool SendUsageLine(const std::string& line) override {
    // A refused line is dropped and does not appear in usageLines.
    if (!acceptUsage) return false;
    usageLines.push_back(line);
    return true;
  }
  // Nothing runs by itself: the test calls reportTask when it wants the timer to fire. A later
  // schedule replaces an earlier one.
  void ScheduleUsageReport(int64_t delayMs, std::function<void()> task) override {
    reportDelay = delayMs;
    reportTask = std::move(task);
  }
  std::string GetCurrentThemeId() const override { return currentTheme; }
  void SetRuntimeThemeId(const std::string& themeId) override { runtimeTheme = themeId; }

  // The built-in files: the style icon list names `names` (compressed
  // contents are added with AddCompressed).
  void SetIconList(const std::vector<std::string>& names) {
    // The list is plain text with the count first: two names give "2", then one name per line,
    // with CR LF after each line.
    std::string text = std::to_string(names.size()) + "\r\n";
    for (const auto& n : names) text += n + "\r\n";
    files["styleiconslist.data"] = text;
  }
  // The name must be the full file name including the version, such as "day_s_25_120.data",
  // because RequireMapResource looks it up unchanged.
  void AddCompressed(const std::string& name, const std::string& text) { files[name] = Deflate(text); }
  // Counts whole lines only: "custom 5" does not match a line that merely begins with it.
  int32_t Count(const std::string& call) const {
    int32_t n = 0;
    for (const auto& c : calls) n += c == call ? 1 : 0;
    return n;
  }

  bool mainMap = true;
  // The usage report: whether lines are taken, the lines, and the report
  // timer (the pending task and its delay; the test runs it).
  bool acceptUsage = true;
  std::vector<std::string> usageLines;
  int64_t reportDelay = 0;
  std::function<void()> reportTask;
  std::map<int32_t, bool> bools;
  std::map<int32_t, int32_t> ints;
  std::map<int32_t, uint64_t> versions;
  std::map<uint64_t, uint8_t> cache;
  std::map<std::string, std::string> files;
  std::vector<std::string> calls;
  std::vector<std::string> requests;
  std::vector<style_service::StyleDataRecord> posts;
  std::vector<std::pair<int32_t, std::string>> errors;
  bool hasLast = false;
  style_service::MapModeState last;
  bool hasEffectLight = false;
  bool effectLight = false;
  bool lightFlag = false;
  bool cacheEnabled = false;
  int32_t animation = -2;
  std::string tmcName;
  // FakeCloud entries in the tests are stored under this theme id, so the two have to agree.
  std::string currentTheme = "f_standard";
  std::string runtimeTheme;
};

// A cloud cache: (theme id, resource name) -> bytes; names in `known` clear
// readBackup when missing.
class FakeCloud : public style_service::IStyleCloudResource {
 public:
  // Returns the number of bytes, or 0 when the theme and name pair is missing. On a miss *out and
  // *version stay untouched, and *readBackup is cleared only for names in known; otherwise the
  // caller's value stands. The resource type plays no part in the lookup.
  int32_t loadThemeResource(const std::string& themeId, int32_t /*type*/, const std::string& resKey, uint8_t** out,
                            uint64_t* version, bool* readBackup, int32_t /*engineId*/,
                            const std::string& /*extra*/) override {
    // Misses are recorded too, so tests can count attempts; checkCloudResource leaves no record.
    asked.push_back(themeId + ":" + resKey);
    auto it = items.find({themeId, resKey});
    if (it == items.end()) {
      if (known.count(resKey) != 0) *readBackup = false;
      return 0;
    }
    *out = MallocCopy(it->second);
    *version = cloudVersion;
    return static_cast<int32_t>(it->second.size());
  }
  bool checkCloudResource(const std::string& themeId, int32_t /*type*/, const std::string& resKey, bool /*flag*/,
                          int32_t /*engineId*/) override {
    return items.count({themeId, resKey}) != 0;
  }
  std::map<std::pair<std::string, std::string>, std::string> items;
  std::map<std::string, int> known;
  std::vector<std::string> asked;
  uint64_t cloudVersion = 99;
};

// A skin entry: (mode, time, state, slot) -> names by style type.
struct SkinKey {
  int32_t mode, time, state;
  uint32_t slot;
  // Compares all four fields, since std::map treats keys that order equally as the same entry;
  // leaving out the slot would merge a custom slot with the view's own.
  bool operator<(const SkinKey& o) const {
    return std::tie(mode, time, state, slot) < std::tie(o.mode, o.time, o.state, o.slot);
  }
};

// The service with an in-memory skin configuration.
class TestStyleService : public COrvoSrvStyleBase {
 public:
  // Forwards to the real service; the override of FindStyleFileName below replaces only the lookup
  // of skin names.
  explicit TestStyleService(style_service::IStyleServiceHost* host) : COrvoSrvStyleBase(host, 7) {}
  using COrvoSrvStyleBase::RefreshStaticStyleName;

  // Entries of slot 0 by stem, formed as the skin configuration does.
  void AddEntry(int32_t mode, int32_t time, int32_t state, const std::string& stem, uint32_t slot = 0) {
    // Values are stored as given but looked up by their low byte, so mode, time and state have to
    // lie in 0 to 255. Adding an entry twice overwrites its names.
    auto& names = skin[{mode, time, state, slot}];
    // Type 5 is the base style, 2 its light style and 7 the style that takes a level suffix: "day"
    // gives day_s_25, day_sl_25 and day_sh_25.
    names[5] = stem + "_s_25";
    names[2] = stem + "_sl_25";
    names[7] = stem + "_sh_25";
  }
  std::map<SkinKey, std::map<int32_t, std::string>> skin;

 protected:
  bool FindStyleFileName(int32_t mode, int32_t time, int32_t state, int32_t styleType, uint32_t slot,
                         std::string* name) override {
    // Slots 1 and 2 fall back to slot 0, slot 3 to slot 1.
    for (uint32_t s = slot;; s = s == 3 ? 1 : 0) {
      // Starting from slot 3 the search visits 3, 1 and 0; from slot 2 it visits 2 and 0. Mode,
      // time and state stay the same throughout, so falling back to state 0 is left to the
      // service.
      auto it = skin.find({mode & 0xFF, time & 0xFF, state & 0xFF, s});
      if (it != skin.end()) {
        auto n = it->second.find(styleType);
        // An entry that lacks the type ends the search, and a lower slot is not tried for it.
        if (n == it->second.end()) return false;
        *name = n->second;
        return true;
      }
      if (s == 0) return false;
    }
  }
};

}  // namespace style_test
