/*
 * Finds built POI cards by id in an LRU cache, then among the layouts still waiting to be written,
 * then in the versioned store file, from which a card is unpacked and put back into the LRU cache.
 * Put feeds both places in memory; Flush packs the waiting layouts in batches of at least eight
 * and drops those that were written. Layout and value calls have no effect until Init has fixed
 * the store file's name. Running builds, text advances, values and icon requests are kept beside
 * this under their own locks.
 */
#include "labels/poi_layout/poi_layout_cache.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <cmath>
#include <utility>

#include "app/app_storage.h"
#include "glyph/engine/glyph_character.h"
#include "glyph/engine/glyph_engine.h"
#include "glyph/engine/glyph_font.h"
#include "glyph/engine/glyph_records.h"
#include "labels/poi_layout/poi_layout_pack.h"
#include "qtk/codec/data_block.h"
#include "qtk/path.h"

namespace veld {

namespace {

// Init builds the file name from this stem plus "pers_", while the cleanup matches kStorePrefix,
// so the two must stay in step.
constexpr const char* kStoreStem = "poilayout";
constexpr const char* kStorePrefix = "poilayoutpers_";
constexpr const char* kStoreSuffix = ".kpz";
// Must equal the number of decimal digits in kFormatVersion, or the cleanup reads the wrong part
// of a name as the version.
constexpr size_t kVersionDigits = 8;
// Reference size of text measurement.
constexpr float kMeasureSize = 32.0f;
constexpr int32_t kCjkAdvance = 32;
constexpr int32_t kMeasureEngine = 1;

// Tests one UTF-16 unit, so ideographs written as surrogate pairs are not recognised and take the
// measured path in TextAdvance.
bool IsCjkIdeographUnit(uint16_t u) {
  return (u >= 0x3400 && u <= 0x4DBF) || (u >= 0x4E00 && u <= 0x9FBF) || (u >= 0xF900 && u <= 0xFAFF);
}

// The text with every byte outside [A-Za-z0-9_.-] written as '_': nothing
// of a view's identity or suffix can reach outside the store directory or
// into another name's pattern.
std::string PlainNamePart(const char* text) {
  // Works byte by byte and keeps the length: "a/b" becomes "a_b", and a character of three UTF-8
  // bytes becomes three underscores. Null gives an empty part.
  std::string out;
  if (text == nullptr) return out;
  for (const char* p = text; *p != '\0'; ++p) {
    const char c = *p;
    const bool plain =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-';
    out += plain ? c : '_';
  }
  return out;
}

// The size test comes first because s.size() - n would wrap around for a string shorter than the
// tail.
bool EndsWith(const std::string& s, const char* tail) {
  const size_t n = strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// True for "poilayoutpers_<8 digits>....kpz" whose version is older than
// the current one.
bool IsOlderStoreFile(const std::string& name) {
  const size_t prefix = strlen(kStorePrefix);
  if (name.compare(0, prefix, kStorePrefix) != 0 || !EndsWith(name, kStoreSuffix)) return false;
  // Needs 14 + 8 + 4 = 26 characters, so the version digits can't run into the suffix.
  if (name.size() < prefix + kVersionDigits + strlen(kStoreSuffix)) return false;
  uint32_t version = 0;
  for (size_t i = 0; i < kVersionDigits; ++i) {
    const char c = name[prefix + i];
    if (c < '0' || c > '9') return false;
    version = version * 10 + static_cast<uint32_t>(c - '0');
  }
  // Eight digits give at most 99999999, which fits uint32_t. A name with 20251214 is older than
  // 20251215 and matches; one with 20251215 stays, whatever identity follows.
  return version < PoiLayoutCache::kFormatVersion;
}

}  // namespace

PoiLayoutCache::PoiLayoutCache(orvo_app::IAppStorageOwner* owner) : owner_(owner) {
  qtk::RWLockInit(&pendingLock_);
  pending_.max_load_factor(1.0f);
  layouts_.SetCapacity(kLayoutCapacity);
  secondaryA_.SetCapacity(kSecondaryCapacity);
  secondaryB_.SetCapacity(kSecondaryCapacity);
  textAdvances_.SetCapacity(kTextAdvanceCapacity);
  values_.SetCapacity(kValueCapacity);
  sixth_.SetCapacity(kSixthCapacity);
}

// Writes nothing: layouts still pending are released with the cache.
PoiLayoutCache::~PoiLayoutCache() { qtk::RWLockDestroy(&pendingLock_); }

// Asked anew on each use and null without an owner or a storage, so callers test the result.
orvo_app::IAppStorage* PoiLayoutCache::Storage() const { return owner_ != nullptr ? owner_->GetStorage() : nullptr; }

template <class V>
void PoiLayoutCache::InsertEvicting(zrc::LRUCache<V>* cache, uint64_t key, V* value) {
  // Insert reports whether the key was new. One insert adds at most one entry, so dropping one is
  // enough to return to capacity; the predicate lets any entry go.
  if (cache->Insert(key, value)) cache->EraseOneIfOverCapacity([](V*) { return true; });
}

void PoiLayoutCache::Init(const char* suffix, const char* identity) {
  uint8_t expected = 0;
  // Only the first caller passes. One that arrives while it still runs returns at once, possibly
  // before IsInitialised is true.
  if (!initStarted_.compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) return;
  char version[16];
  snprintf(version, sizeof(version), "%u", kFormatVersion);
  // The identity goes before the suffix, the reverse of the parameter order: suffix "_n" and
  // identity "eu/1" give "poilayoutpers_20251215eu_1_n.kpz".
  const std::string v = std::string(version) + PlainNamePart(identity) + PlainNamePart(suffix);
  orvo_app::IAppStorage* storage = Storage();
  if (storage != nullptr) RemoveOlderStoreFiles(storage);
  fileName_ = std::string(kStoreStem) + "pers_" + v + kStoreSuffix;
  // Stored last with release order: a thread that sees IsInitialised true also sees the finished
  // fileName_, which is read without a lock.
  initialised_.store(1, std::memory_order_release);
}

void PoiLayoutCache::RemoveOlderStoreFiles(orvo_app::IAppStorage* storage) {
  const std::string directory = storage->GetStoreDirectory(orvo_app::kStoreTypePoiLayout);
  if (directory.empty()) return;
  const std::vector<std::string> names = qtk::Path(directory).ListWithSuffix(kStoreSuffix);
  for (const std::string& name : names) {
    if (IsOlderStoreFile(name)) storage->DeleteFile(orvo_app::kStoreTypePoiLayout, name);
  }
}

// Reads fileName_, so callers check IsInitialised first.
vitrel::SmartPtr<PoiLayout> PoiLayoutCache::LoadStored(uint64_t id) {
  orvo_app::IAppStorage* storage = Storage();
  if (storage == nullptr) return nullptr;
  void* bytes = nullptr;
  uint32_t size = 0;
  if (!storage->ReadBlob(orvo_app::kStoreTypePoiLayout, fileName_, id, &bytes, &size) || bytes == nullptr) {
    // A failed read may still have set a buffer; free accepts null, so one path covers both cases.
    free(bytes);
    return nullptr;
  }
  // A successful Assign hands the bytes to the block, which releases them after unpacking; after a
  // failed one they are freed here.
  vitrel::DataBlock block(vitrel::kDataBlockTakeOver);
  if (!block.Assign(bytes, size)) {
    free(bytes);
    return nullptr;
  }
  vitrel::SmartPtr<PoiLayout> layout = UnpackPoiLayout(block.data(), block.size());
  if (!layout) return nullptr;  // a blob that does not unpack is built again
  InsertEvicting(&layouts_, id, layout.Get());
  return layout;
}

vitrel::SmartPtr<PoiLayout> PoiLayoutCache::Get(uint64_t id, bool skipInFlight) {
  if (!IsInitialised()) return nullptr;
  if (skipInFlight && IsInFlight(id)) return nullptr;
  if (vitrel::SmartPtr<PoiLayout> hit = layouts_.Find(id)) return hit;
  {
    // Pending is searched because the LRU cache may have evicted a layout that is not yet written.
    // The guard's scope ends before the store is read, so file access never holds up writers of
    // pending_.
    qtk::RWLockReadGuard read(&pendingLock_);
    auto it = pending_.find(id);
    if (it != pending_.end()) return it->second;
  }
  if (persistent_.load(std::memory_order_acquire) == 0) return nullptr;
  return LoadStored(id);
}

bool PoiLayoutCache::Preload(uint64_t id) {
  if (!IsInitialised()) return false;
  // Pending layouts are not consulted here: an id that is in neither layouts_ nor the store file
  // gives false.
  if (layouts_.Find(id)) return true;
  return static_cast<bool>(LoadStored(id));
}

void PoiLayoutCache::Put(uint64_t id, PoiLayout* layout) {
  if (!IsInitialised() || layout == nullptr) return;
  InsertEvicting(&layouts_, id, layout);
  qtk::RWLockWriteGuard write(&pendingLock_);
  pending_.emplace(id, vitrel::SmartPtr<PoiLayout>(layout));
}

// A caller that gets true must later call ClearInFlight, or the id stays marked and Get with
// skipInFlight keeps returning null.
bool PoiLayoutCache::MarkInFlight(uint64_t id) {
  if (!IsInitialised()) return false;
  if (IsInFlight(id)) return false;
  if (layouts_.Find(id)) return false;
  // Locked only now, since IsInFlight takes the same non-recursive mutex. The checks above can be
  // outdated by this point; the insert decides, so of two racing callers just one gets true.
  std::lock_guard<std::mutex> lock(inFlightMutex_);
  return inFlight_.insert(id).second;
}

bool PoiLayoutCache::IsInFlight(uint64_t id) {
  std::lock_guard<std::mutex> lock(inFlightMutex_);
  return inFlight_.count(id) != 0;
}

void PoiLayoutCache::ClearInFlight(uint64_t id) {
  std::lock_guard<std::mutex> lock(inFlightMutex_);
  inFlight_.erase(id);
}

size_t PoiLayoutCache::PendingCount() {
  qtk::RWLockReadGuard read(&pendingLock_);
  return pending_.size();
}

bool PoiLayoutCache::NeedsFlush() { return Storage() != nullptr && PendingCount() >= kFlushBatch; }

void PoiLayoutCache::Flush() {
  orvo_app::IAppStorage* storage = Storage();
  if (storage == nullptr || !IsInitialised()) return;
  std::vector<std::pair<uint64_t, vitrel::SmartPtr<PoiLayout>>> batch;
  {
    qtk::RWLockReadGuard read(&pendingLock_);
    // The size is tested again because pending_ may have shrunk since NeedsFlush. The copied
    // references keep the layouts alive while they are packed and written without the lock.
    if (pending_.size() >= kFlushBatch) batch.assign(pending_.begin(), pending_.end());
  }
  if (!batch.empty()) {
    std::map<uint64_t, std::unique_ptr<vitrel::DataBlock>> packed;
    for (const auto& entry : batch) {
      auto bytes = std::make_unique<vitrel::DataBlock>(vitrel::kDataBlockTakeOver);
      if (PackPoiLayout(*entry.second, bytes.get())) packed.emplace(entry.first, std::move(bytes));
    }
    std::map<uint64_t, orvo_app::StoreBytes> entries;
    // These entries only point into the blocks owned by `packed`, which must therefore live until
    // WriteBatch returns.
    for (const auto& p : packed) entries[p.first] = orvo_app::StoreBytes{p.second->data(), p.second->size()};
    // When no layout could be packed there is nothing to write, and this counts as success.
    const bool written = entries.empty() || storage->WriteBatch(orvo_app::kStoreTypePoiLayout, fileName_, entries);
    qtk::RWLockWriteGuard write(&pendingLock_);
    // Only the layouts of this batch leave; one put since stays pending. A
    // failed batch stays pending for the next flush; a layout that cannot
    // be packed never will be and leaves at once.
    auto forget = [this](const std::pair<uint64_t, vitrel::SmartPtr<PoiLayout>>& entry) {
      auto it = pending_.find(entry.first);
      if (it != pending_.end() && it->second.Get() == entry.second.Get()) pending_.erase(it);
    };
    for (const auto& entry : batch) {
      const bool packedOne = packed.count(entry.first) != 0;
      // With nine layouts of which one can't be packed, a failed write removes that one and leaves
      // eight pending; a successful write removes all nine.
      if (!packedOne || written) forget(entry);
    }
  }
  storage->CommitFile(orvo_app::kStoreTypePoiLayout, fileName_);
}

// The secondary caches live in memory only: their layouts never become pending and are not written
// to the store.
void PoiLayoutCache::PutSecondaryA(uint64_t id, PoiLayout* layout) {
  if (IsInitialised() && layout != nullptr) InsertEvicting(&secondaryA_, id, layout);
}

vitrel::SmartPtr<PoiLayout> PoiLayoutCache::GetSecondaryA(uint64_t id) {
  return IsInitialised() ? secondaryA_.Find(id) : nullptr;
}

void PoiLayoutCache::PutSecondaryB(uint64_t id, PoiLayout* layout) {
  if (IsInitialised() && layout != nullptr) InsertEvicting(&secondaryB_, id, layout);
}

vitrel::SmartPtr<PoiLayout> PoiLayoutCache::GetSecondaryB(uint64_t id) {
  return IsInitialised() ? secondaryB_.Find(id) : nullptr;
}

// Works before Init too, as it needs neither the store nor its file name.
int32_t PoiLayoutCache::TextAdvance(const glyph::GlyphCharacter& character) {
  if (character.count() == 1 && IsCjkIdeographUnit(character.firstUnit())) return kCjkAdvance;
  const uint64_t key = character.getCode();
  if (vitrel::SmartPtr<PoiCachedValue> hit = textAdvances_.Find(key)) return hit->value;
  glyph::Font font(glyph::GlyphEngine::getContext(kMeasureEngine), glyph::FontStyle(glyph::FontStyle::kDefault),
                   kMeasureSize);
  glyph::GlyphMetrics metrics;
  // A failure is not cached, so the next call for this character measures again.
  if (!font.getGlyphMetrics(character, metrics) || !std::isfinite(metrics.ad)) return 0;
  // Cuts toward zero: 17.9 gives 17 and -0.5 gives 0. The limits are applied before the cast,
  // because converting an out-of-range double to int32_t is undefined.
  const double ad = std::trunc(static_cast<double>(metrics.ad));
  const int32_t advance = ad > INT32_MAX ? INT32_MAX : (ad < INT32_MIN ? INT32_MIN : static_cast<int32_t>(ad));
  InsertEvicting(&textAdvances_, key, vitrel::MakeSmart<PoiCachedValue>(advance).Get());
  return advance;
}

void PoiLayoutCache::PutValue(uint64_t key, int32_t value, bool replace) {
  if (!IsInitialised()) return;
  vitrel::SmartPtr<PoiCachedValue> record = vitrel::MakeSmart<PoiCachedValue>(value);
  if (replace) {
    // Insert keeps an existing value, hence the erase. The lock spans both steps so that no other
    // thread can insert its own value for the key between them.
    values_.Lock();
    values_.Erase(key);
    InsertEvicting(&values_, key, record.Get());
    values_.Unlock();
  } else {
    InsertEvicting(&values_, key, record.Get());
  }
}

bool PoiLayoutCache::FindValue(uint64_t key, int32_t* value) {
  if (!IsInitialised()) return false;
  vitrel::SmartPtr<PoiCachedValue> hit = values_.Find(key);
  if (!hit) return false;
  // A null `value` turns the call into a plain test for presence.
  if (value != nullptr) *value = hit->value;
  return true;
}

void PoiLayoutCache::AddIconRequest(const PoiIconRequest& request) {
  // Duplicates are kept in order of arrival, so FindIconRequest and RetainIconRequest pick the
  // oldest match.
  std::lock_guard<std::mutex> lock(iconMutex_);
  iconRequests_.push_back(request);
}

void PoiLayoutCache::RetainIconRequest(uint8_t kind) {
  std::lock_guard<std::mutex> lock(iconMutex_);
  std::vector<PoiIconRequest> kept;
  for (const PoiIconRequest& r : iconRequests_) {
    if (r.kind == kind) {
      kept.push_back(r);
      break;
    }
  }
  iconRequests_.swap(kept);
}

void PoiLayoutCache::ClearIconRequests() {
  std::lock_guard<std::mutex> lock(iconMutex_);
  iconRequests_.clear();
}

// `query` is both input and output: its layout id, text and position select the request and stay
// as they are. iconKey is not filled in, and without a match nothing is changed.
bool PoiLayoutCache::FindIconRequest(PoiIconRequest* query) {
  if (query == nullptr) return false;
  std::lock_guard<std::mutex> lock(iconMutex_);
  for (const PoiIconRequest& r : iconRequests_) {
    if (r.layoutId != query->layoutId || r.text != query->text) continue;
    // Each axis is compared on its own: x values of 10 and 10.000000005 match, while 10 and
    // 10.00000002 do not.
    if (std::fabs(r.x - query->x) > 1e-8 || std::fabs(r.y - query->y) > 1e-8) continue;
    query->label = r.label;
    query->displayValues = r.displayValues;
    query->strings = r.strings;
    query->kind = r.kind;
    query->kind9 = r.kind9;
    query->styleVariant = r.styleVariant;
    return true;
  }
  return false;
}

size_t PoiLayoutCache::IconRequestCount() {
  std::lock_guard<std::mutex> lock(iconMutex_);
  return iconRequests_.size();
}

}  // namespace veld
