// The glyph database of one font: persists the glyph metrics and bitmaps of
// one glyph engine in the runtime cache store.
#pragma once

#include <stdint.h>

#include <string>

namespace fsdata {
class IRuntimeCacheLoader;
}  // namespace fsdata

// Placeholder: Open records the font version, engine id and store prefix and
// ClearGlyphDB answers true; no loader proxy is made, nothing is installed
// in a glyph engine and nothing is read or written in the store yet.
class CZvGlyphDB {
 public:
  // `loader` (not owned, may be null) is the runtime cache store.
  explicit CZvGlyphDB(fsdata::IRuntimeCacheLoader* loader);
  ~CZvGlyphDB();
  CZvGlyphDB(const CZvGlyphDB&) = delete;
  CZvGlyphDB& operator=(const CZvGlyphDB&) = delete;

  // Records the values (null texts as empty) and answers true.
  bool Open(const char* fontVersion, int32_t engineId, const char* spName);
  // Clears what the database holds (and its files with `deleteFiles`).
  bool ClearGlyphDB(bool deleteFiles);

  const std::string& GetFontVersion() const { return m_fontVersion; }
  const std::string& GetSpName() const { return m_spName; }
  int32_t GetEngineId() const { return m_engineId; }
  fsdata::IRuntimeCacheLoader* GetLoader() const { return m_loader; }

 private:
  std::string m_fontVersion;
  std::string m_spName;
  int32_t m_engineId = 0;
  fsdata::IRuntimeCacheLoader* m_loader;
};
