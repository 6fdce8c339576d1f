// The resource book of a style service, under one usage lock: the two
// style icon lists (the default theme's, loaded once, and the current
// theme's, replaced on every load) through which built-in files are found
// by prefix, and the usage counts of loaded style files and icon sets with
// the budget of usage reports.
#pragma once

#include <stdint.h>

#include <atomic>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "qtk/lock.h"
#include "style/service/style_resource_utils.h"

namespace style_service {

class StyleResourceBook {
 public:
  // What a look-up in an icon list found.
  enum class IconLookup { kFound, kNotLoaded, kMissing };

  // Stores a parsed icon list as the default theme's or the current
  // theme's and answers the stored count; a default list that is loaded
  // already is kept.
  int32_t StoreIconList(StyleIconList list, bool isDefault);
  // The first entry of the chosen list that contains `prefix`.
  IconLookup FindIcon(const std::string& prefix, bool defaultList, std::string* out);

  // Usage reports are on while the budget is positive.
  void StartReports(int32_t budget) { m_reportBudget.store(budget); }
  bool IsReporting() const { return m_reportBudget.load() > 0; }
  // Counts a use of `key` (asset type 4: style files, else icon sets);
  // true when the map of that asset type then holds more than the limit.
  bool CountUse(int32_t assetType, const std::string& key);
  // Where a usage line goes; true once it was sent. Without a sender no
  // line can be sent. The sender runs under the book's lock and must not
  // call the book.
  using ReportSender = std::function<bool(const std::string& line)>;
  void SetReportSender(ReportSender sender);
  // Sends the counts as one text line ("key:count&" per entry, style files
  // first); only a sent line clears the counts and spends one report of the
  // budget. False when nothing was sent (no budget, nothing counted, no
  // sender, or the sender refused the line).
  bool ReportUsage();
  int32_t GetUsageCount(int32_t assetType, const std::string& key);

 private:
  qtk::Mutex m_usageLock;
  std::unordered_map<std::string, int32_t> m_styleUsage;
  std::unordered_map<std::string, int32_t> m_iconUsage;
  std::atomic<int32_t> m_reportBudget{0};
  ReportSender m_sender;  // guarded by m_usageLock

  std::vector<std::string> m_defaultIcons;
  int32_t m_defaultIconCount = 0;
  bool m_defaultIconsLoaded = false;
  std::vector<std::string> m_currentIcons;
  int32_t m_currentIconCount = 0;
  bool m_currentIconsLoaded = false;
};

}  // namespace style_service
