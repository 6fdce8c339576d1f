/*
 * Stores parsed icon lists and counts of resource uses, and turns the counts into report lines. A
 * list has to be stored before FindIcon can search it; an earlier look-up answers kNotLoaded
 * rather than kMissing. CountUse fills two maps that ReportUsage empties once a line has gone out.
 * Lists, maps and sender share one mutex, while the budget is atomic and can be read without it.
 */
#include "style/service/style_resource_book.h"

#include <utility>

#include "style/service/style_service_constants.h"

namespace style_service {

int32_t StyleResourceBook::StoreIconList(StyleIconList list, bool isDefault) {
  qtk::AutoLock lock(m_usageLock);
  // The first default list wins: a later one counting 50 after one counting 40 is dropped, and the
  // answer stays 40.
  if (isDefault && m_defaultIconsLoaded) return m_defaultIconCount;
  if (isDefault) {
    m_defaultIcons = std::move(list.names);
    m_defaultIconCount = list.count;
    m_defaultIconsLoaded = true;
  } else {
    m_currentIcons = std::move(list.names);
    m_currentIconCount = list.count;
    m_currentIconsLoaded = true;
  }
  return list.count;
}

StyleResourceBook::IconLookup StyleResourceBook::FindIcon(const std::string& prefix, bool defaultList,
                                                          std::string* out) {
  out->clear();
  qtk::AutoLock lock(m_usageLock);
  const bool loaded = defaultList ? m_defaultIconsLoaded : m_currentIconsLoaded;
  if (!loaded) return IconLookup::kNotLoaded;
  for (const std::string& entry : defaultList ? m_defaultIcons : m_currentIcons) {
    // This is a substring match, so list order decides between several hits, and an empty prefix
    // would match the first non-empty entry.
    if (!entry.empty() && entry.find(prefix) != std::string::npos) {
      *out = entry;
      return IconLookup::kFound;
    }
  }
  return IconLookup::kMissing;
}

bool StyleResourceBook::CountUse(int32_t assetType, const std::string& key) {
  qtk::AutoLock lock(m_usageLock);
  auto& usage = assetType == kAssetStyleFile ? m_styleUsage : m_iconUsage;
  ++usage[key];
  return usage.size() > kUsageReportMaxKeys;
}

void StyleResourceBook::SetReportSender(ReportSender sender) {
  qtk::AutoLock lock(m_usageLock);
  m_sender = std::move(sender);
}

bool StyleResourceBook::ReportUsage() {
  if (m_reportBudget.load() <= 0) return false;
  qtk::AutoLock lock(m_usageLock);
  std::string text;
  // A style key a used 3 times and an icon key b used twice give "a:3&b:2&".
  for (const auto* usage : {&m_styleUsage, &m_iconUsage}) {
    for (const auto& entry : *usage) text += entry.first + ":" + std::to_string(entry.second) + "&";
  }
  if (text.empty() || !m_sender || !m_sender(text)) return false;
  m_styleUsage.clear();
  m_iconUsage.clear();
  m_reportBudget.fetch_sub(1);
  return true;
}

int32_t StyleResourceBook::GetUsageCount(int32_t assetType, const std::string& key) {
  qtk::AutoLock lock(m_usageLock);
  const auto& usage = assetType == kAssetStyleFile ? m_styleUsage : m_iconUsage;
  auto it = usage.find(key);
  return it == usage.end() ? 0 : it->second;
}

}  // namespace style_service
