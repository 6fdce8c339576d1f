#include "telemetry/rlq_traffic_config.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include "qtk_serialize/json_document.h"
#include "telemetry/rlq_inner_log.h"
#include "telemetry/rlq_json.h"

namespace rlq {

namespace {

constexpr int32_t kMonthMin = 1;
constexpr int32_t kMonthMax = 12;
constexpr int32_t kDayMin = 1;
constexpr int32_t kDayMax = 31;
constexpr char kTempSuffix[] = ".tmp";

// A non-negative JSON number; false for anything else.
bool readSize(const cJSON* node, uint64_t* out) {
  if (!jsonIsNumber(node)) return false;
  const int64_t value = jsonInteger(node);
  if (value < 0) return false;
  *out = static_cast<uint64_t>(value);
  return true;
}

int64_t asJsonInteger(uint64_t value) {
  return value > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(value);
}

}  // namespace

TrafficConfig::TrafficConfig(TodayClock clock) : clock_(std::move(clock)) {}

TrafficConfig::MonthDay TrafficConfig::today() const {
  if (clock_) return clock_();
  const time_t now = time(nullptr);
  struct tm tm;
  MonthDay md;
  if (localtime_r(&now, &tm) != nullptr) {
    md.month = tm.tm_mon + 1;
    md.day = tm.tm_mday;
  }
  return md;
}

void TrafficConfig::init(const std::string& saveDir) {
  path_ = saveDir + "/" + kTrafficFileName;
  load();
  refreshDate();
}

void TrafficConfig::load() {
  if (!items_.empty()) {
    innerError("UPLOADER traffic item map is not empty, sth must be wrong");
    abort();
  }
  std::string content;
  FILE* file = fopen(path_.c_str(), "rb");
  if (file == nullptr) {
    innerDebug("UPLOADER file open failed:%s ", path_.c_str());
  } else {
    std::string text;
    char buffer[4096];
    size_t n;
    bool tooLong = false;
    while ((n = fread(buffer, 1, sizeof(buffer), file)) > 0) {
      if (text.size() + n > kTrafficFileMaxBytes) {
        tooLong = true;
        break;
      }
      text.append(buffer, n);
    }
    fclose(file);
    if (tooLong) {
      innerError("UPLOADER traffic file %s is longer than %zu bytes", path_.c_str(), kTrafficFileMaxBytes);
      if (unlink(path_.c_str()) != 0) innerError("UPLOADER remove traffic file failed");
      return;
    }
    const size_t end = text.find('\n');
    content = text.substr(0, end);
    for (size_t at = end; at != std::string::npos && at + 1 < text.size();) {
      const size_t next = text.find('\n', at + 1);
      const std::string line = text.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
      innerError("UPLOADER there should be an error. The content of the record file exceeds one line:%s", line.c_str());
      at = next;
    }
  }
  if (content.empty()) {
    innerDebug("UPLOADER traffic config file is empty");
    return;
  }
  innerDebug("UPLOADER load traffic content, now we begin to parse:%s", content.c_str());
  if (!parse(content) && unlink(path_.c_str()) != 0) innerError("UPLOADER remove traffic file failed");
}

bool TrafficConfig::parse(const std::string& content) {
  const JsonTree tree = parseJson(content);
  if (!tree) {
    innerDebug("json format error:%s", content.c_str());
    return true;  // the file stays; the next save writes over it
  }
  const cJSON* date = jsonMember(tree.get(), "date");
  uint64_t month = 0;
  uint64_t day = 0;
  if (!jsonIsObject(date) || !readSize(jsonMember(date, "month"), &month) || !readSize(jsonMember(date, "day"), &day) ||
      month < kMonthMin || month > kMonthMax || day < kDayMin || day > kDayMax) {
    innerDebug("UPLOADER date parse error:%s", content.c_str());
    return false;
  }
  const cJSON* traffic = jsonMember(tree.get(), "traffic");
  if (traffic == nullptr || !jsonIsArray(traffic)) {
    innerDebug("UPLOADER traffic parse error:%s", content.c_str());
    return false;
  }
  std::map<std::string, TrafficItem> items;
  const cJSON* element = jsonFirstChild(traffic);
  if (element == nullptr) {
    innerDebug("UPLOADER no traffic item");
  }
  bool any = element == nullptr;
  for (; element != nullptr; element = jsonNext(element)) {
    const char* name = jsonText(jsonMember(element, "name"));
    if (name == nullptr) {
      innerDebug("UPLOADER name parse error:%s", content.c_str());
      continue;
    }
    if (*name == '\0') {
      innerDebug("UPLOADER name is empty");
      continue;
    }
    TrafficItem item;
    item.name = name;
    if (!readSize(jsonMember(element, "maxSize"), &item.maxSize)) {
      innerError("UPLOADER sth must be wrong, name is valid, but max is not valid, item json str is:%s", name);
      continue;
    }
    const cJSON* uploaded = jsonMember(element, "uploaded");
    if (uploaded != nullptr && !readSize(uploaded, &item.uploaded)) {
      innerError("UPLOADER uploaded of %s is not a size", name);
      continue;
    }
    if (!items.emplace(item.name, item).second) {
      innerError("UPLOADER insert traffic item failed, name is:%s", name);
      continue;
    }
    any = true;
  }
  if (!any) {
    innerError("UPLOADER sth must be wrong, traffic item size is not 0, but no valid item, root json str is:%s",
               content.c_str());
    return false;
  }
  date_.month = static_cast<int32_t>(month);
  date_.day = static_cast<int32_t>(day);
  items_.swap(items);
  return true;
}

bool TrafficConfig::refreshDate() {
  if (date_.month == 0 && date_.day == 0) return false;
  const MonthDay now = today();
  if (now.month == date_.month && now.day == date_.day) return false;
  for (auto& entry : items_) entry.second.uploaded = 0;
  date_ = now;
  save();
  return true;
}

void TrafficConfig::updateMaxSizes(const std::vector<std::pair<std::string, uint64_t>>& budgets) {
  const bool wasEmpty = items_.empty();
  for (const auto& budget : budgets) {
    if (budget.first.empty()) continue;
    auto found = items_.find(budget.first);
    if (found == items_.end()) {
      items_.emplace(budget.first, TrafficItem{budget.first, budget.second, 0});
    } else if (wasEmpty) {
      innerError("UPLOADER problem with cloud config, name:%s", budget.first.c_str());
    } else {
      innerDebug("UPLOADER update maxSize for %s, maxSize:%llu", budget.first.c_str(),
                 static_cast<unsigned long long>(budget.second));
      found->second.maxSize = budget.second;
    }
  }
  if (date_.month == 0 && date_.day == 0) date_ = today();
  save();
}

bool TrafficConfig::isExceeded(const std::string& name, uint64_t size, bool refresh) {
  if (name.empty() || items_.empty()) return true;
  if (refresh) refreshDate();
  const auto found = items_.find(name);
  if (found == items_.end()) return true;
  const TrafficItem& item = found->second;
  return size > item.maxSize || item.uploaded > item.maxSize - size;
}

void TrafficConfig::addUploaded(const std::string& name, uint64_t size) {
  if (size == 0 || items_.empty()) return;
  const auto found = items_.find(name);
  if (found == items_.end()) return;
  uint64_t& uploaded = found->second.uploaded;
  uploaded = size > UINT64_MAX - uploaded ? UINT64_MAX : uploaded + size;
  save();
}

uint64_t TrafficConfig::getRemainSize(const std::string& name) const {
  if (name.empty() || items_.empty()) return 0;
  const auto found = items_.find(name);
  if (found == items_.end()) return 0;
  const TrafficItem& item = found->second;
  innerDebug("UPLOADER getRemainSize: maxSize:%llu, uploadedSize:%llu", static_cast<unsigned long long>(item.maxSize),
             static_cast<unsigned long long>(item.uploaded));
  return item.uploaded > item.maxSize ? 0 : item.maxSize - item.uploaded;
}

std::string TrafficConfig::toJson() const {
  qtk::JsonDocument root;
  qtk::JsonDocument date = root.AddObject("date");
  date.SetInt64("month", date_.month);
  date.SetInt64("day", date_.day);
  qtk::JsonDocument traffic = root.AddArray("traffic");
  for (const auto& entry : items_) {
    qtk::JsonDocument item = traffic.AppendObject();
    item.SetString("name", entry.second.name.c_str());
    item.SetInt64("maxSize", asJsonInteger(entry.second.maxSize));
    item.SetInt64("uploaded", asJsonInteger(entry.second.uploaded));
  }
  qtk::JsonDocument::Text text;
  std::string out = root.ToText(&text) != nullptr ? text.text : "";
  qtk::JsonDocument::FreeText(&text);
  root.Release();
  return out;
}

void TrafficConfig::save() {
  if (path_.empty()) {
    innerError("UPLOADER filename not set");
    return;
  }
  const std::string json = toJson();
  innerDebug("UPLOADER config json is :%s", json.c_str());
  // Written beside the file and renamed over it: a crash never leaves half
  // a table.
  const std::string temp = path_ + kTempSuffix;
  FILE* file = fopen(temp.c_str(), "wb");
  if (file == nullptr) {
    innerError("UPLOADER can't open file: %s, err=%d", temp.c_str(), errno);
    return;
  }
  const bool written = fwrite(json.data(), 1, json.size(), file) == json.size();
  const int writeErrno = errno;
  if (fclose(file) != 0 || !written) {
    innerError("UPLOADER can't write file: size=%zu, err=%d", json.size(), written ? errno : writeErrno);
    unlink(temp.c_str());
    return;
  }
  if (rename(temp.c_str(), path_.c_str()) != 0) {
    innerError("UPLOADER can't write file: size=%zu, err=%d", json.size(), errno);
    unlink(temp.c_str());
  }
}

}  // namespace rlq
