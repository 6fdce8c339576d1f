/*
 * Caches a placemark's names lazily: setKeys only drops the cached values, and the getters rebuild
 * them on the next call. The resource holder below owns its own copy of the bytes.
 */
#include "map_modules/components/placemark_data.h"

#include <string.h>

#include <memory>

#include "glyph/text/string_hash_key.h"

namespace veld {

void PlacemarkData::setKeys(std::string keyList, std::string suffix) {
  m_keyList = std::move(keyList);
  m_suffix = std::move(suffix);
  m_hasItemKey = false;
  // An id given through setKeyId survives a key change; only a hashed one is recomputed.
  if (!m_explicitKeyId) m_hasKeyId = false;
}

const std::string& PlacemarkData::getItemKey() const {
  if (m_hasItemKey) return m_itemKey;
  std::string key;
  size_t start = 0;
  // Empty entries are skipped: the list "a,,b" with suffix "_x" gives "a,b_x", and an empty list
  // gives the suffix alone.
  while (start <= m_keyList.size()) {
    size_t comma = m_keyList.find(',', start);
    if (comma == std::string::npos) comma = m_keyList.size();
    if (comma > start) {
      if (!key.empty()) key.push_back(',');
      key.append(m_keyList, start, comma - start);
    }
    start = comma + 1;
  }
  m_itemKey = key + m_suffix;
  m_hasItemKey = true;
  return m_itemKey;
}

uint64_t PlacemarkData::getKeyId() const {
  if (!m_hasKeyId) {
    m_keyId = StringToHashKey(getItemKey());
    m_hasKeyId = true;
  }
  return m_keyId;
}

void ComponentResourceHolder::setBytes(const uint8_t* bytes, int32_t length) {
  if (bytes == nullptr || length <= 0) return;
  std::unique_ptr<uint8_t[]> copy = std::make_unique<uint8_t[]>(static_cast<size_t>(length));
  memcpy(copy.get(), bytes, static_cast<size_t>(length));
  m_bytes = std::move(copy);
  m_length = length;
}

void ComponentResourceHolder::clearBytes() {
  m_bytes.reset();
  m_length = 0;
}

}  // namespace veld
