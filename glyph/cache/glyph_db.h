// The glyph database of one font: owns the map core's font loader proxy
// (CZvGlyphLoaderProxy), which persists the glyph metrics and bitmaps of one
// glyph engine in the runtime cache store, and installs it in that engine.
//
// A database is opened with its font version, engine id and store prefix,
// and initialises on the first CheckInit that finds its glyph engine; until
// then it keeps trying on every CheckInit. The data access manager owns two:
// the normal one (engine 1, "normal_") and the custom one (engine 3,
// "custom_").
#pragma once

#include <stdint.h>

#include <memory>
#include <string>

namespace fsdata {
class IRuntimeCacheLoader;
}  // namespace fsdata

namespace maco {
class CZvGlyphLoaderProxy;
}  // namespace maco

class CZvGlyphDB {
 public:
  // `loader` (not owned, may be null) is the runtime cache store.
  explicit CZvGlyphDB(fsdata::IRuntimeCacheLoader* loader);
  // Uninstalls the proxy from its glyph engine (when the engine exists),
  // then deletes it without writing what was not flushed.
  ~CZvGlyphDB();
  CZvGlyphDB(const CZvGlyphDB&) = delete;
  CZvGlyphDB& operator=(const CZvGlyphDB&) = delete;

  // Records the values (null texts as empty) and answers true.
  bool Open(const char* fontVersion, int32_t engineId, const char* spName);
  // Makes the proxy (once) and installs it in the glyph engine when the
  // engine exists; otherwise logs that the engine is not ready and stays
  // uninitialised. Before Open has given a store prefix it makes no proxy
  // (which would purge the glyph files of every prefix) and stays
  // uninitialised.
  void CheckInit();
  // Clears the proxy's caches (and deletes its files with `deleteFiles`);
  // true.
  bool ClearGlyphDB(bool deleteFiles);
  // Writes what is due; false without a proxy.
  bool Flush();
  // Whether a flush has work; false without a proxy.
  bool NeedsFlush();

  bool IsInitialised() const { return m_initialised; }
  maco::CZvGlyphLoaderProxy* GetProxy() const { return m_proxy.get(); }
  const std::string& GetFontVersion() const { return m_fontVersion; }
  const std::string& GetSpName() const { return m_spName; }
  int32_t GetEngineId() const { return m_engineId; }
  fsdata::IRuntimeCacheLoader* GetLoader() const { return m_loader; }

 private:
  void DoInit();

  std::unique_ptr<maco::CZvGlyphLoaderProxy> m_proxy;
  std::string m_fontVersion;
  std::string m_spName;
  bool m_initialised = false;
  int32_t m_engineId = 0;
  fsdata::IRuntimeCacheLoader* m_loader;
};
