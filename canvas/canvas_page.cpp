/*
 * Keeps recorded calls as packed byte records in a chain of reusable memory pages. Append sizes a
 * record, Reserve finds room for it and moves the current page forward, and Empty rewinds the
 * chain without freeing it. Objects that records name are held beside the pages and released
 * together with the records.
 */
#include "canvas/canvas_page.h"

#include <string.h>

#include <algorithm>

namespace canvas_2d {
namespace {

// One page is never larger than this (a record past it is refused).
constexpr int32_t kMaxPageBytes = 64 * 1024 * 1024;

}  // namespace

PageCommand::PageCommand() {
  Stamp(0, kCanvasCommandTypePage, kCanvasExecutorIdPage);
  pages_.push_back(std::make_unique<MemoryPage>(kMemoryPageBytes));
}

PageCommand::~PageCommand() = default;

uint8_t* PageCommand::Reserve(int32_t n) {
  if (n < 0 || n > kMaxPageBytes) return nullptr;
  for (size_t i = static_cast<size_t>(current_); i < pages_.size(); ++i) {
    MemoryPage& page = *pages_[i];
    if (page.capacity - page.used >= n) {
      uint8_t* at = page.data.get() + page.used;
      page.used += n;
      // The next search starts here, so gaps on earlier pages stay unused until Empty and records
      // keep their call order along the chain.
      current_ = static_cast<int32_t>(i);
      return at;
    }
  }
  pages_.push_back(std::make_unique<MemoryPage>(std::max(kMemoryPageBytes, n)));
  current_ = static_cast<int32_t>(pages_.size() - 1);
  MemoryPage& page = *pages_.back();
  page.used = n;
  return page.data.get();
}

bool PageCommand::Append(uint32_t code, const void* payload, uint32_t length) {
  const int64_t span = RecordSpan(length);
  // Checked in 64 bits before the cast below, because a length near 2^32 does not fit int32_t.
  if (span > kMaxPageBytes) return false;
  uint8_t* at = Reserve(static_cast<int32_t>(span));
  if (at == nullptr) return false;
  memcpy(at, &code, sizeof code);
  memcpy(at + 4, &length, sizeof length);
  // Padding is not written and stays 0, as pages start zeroed and Empty clears what was used. A
  // 5-byte payload spans 16 bytes, the last three of them padding.
  if (length > 0) memcpy(at + kRecordHeaderBytes, payload, length);
  return true;
}

void PageCommand::Empty() {
  for (auto& page : pages_) {
    if (page->used > 0) memset(page->data.get(), 0, static_cast<size_t>(page->used));
    page->used = 0;
  }
  current_ = 0;
  only_over_ = true;
  held_.clear();
  held_textures_.clear();
}

void PageCommand::Hold(vitrel::RefCounted* object) {
  if (object != nullptr) held_.emplace_back(object);
}

void PageCommand::HoldTexture(vitrel::Texture* texture) {
  if (texture != nullptr) held_textures_.emplace_back(texture);
}

bool PageCommand::HasRecords() const {
  for (const auto& page : pages_) {
    if (page->used > 0) return true;
  }
  return false;
}

}  // namespace canvas_2d
