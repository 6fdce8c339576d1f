/*
 * Ties one glyph engine to a persistent glyph store by building a loader proxy over the runtime
 * cache and installing it in the engine. Open only notes the font version, engine id and store
 * prefix; the real work waits for CheckInit, which has to be called again until the engine can be
 * found. Flushing and clearing pass straight through to the proxy. The engine is given a plain
 * pointer while the proxy stays owned here, so the destructor takes it out of the engine before
 * deleting it.
 */
#include "glyph/cache/glyph_db.h"

#include "glyph/cache/glyph_loader_proxy.h"
#include "glyph/cache/glyph_store.h"
#include "glyph/engine/glyph_engine.h"
#include "glyph/text/glyph_log.h"
#include "qtk/host_hooks.h"
#include "render/base/log.h"

namespace {

constexpr char kGlyphLogModule[] = "mapcore";
constexpr int kHostSinkErrorLevel = 4;

}  // namespace

CZvGlyphDB::CZvGlyphDB(fsdata::IRuntimeCacheLoader* loader) : m_loader(loader) {
  VITREL_LOGI(glyph::kGlyphLogTagLabel, "[this=%p]created\n", static_cast<void*>(this));
}

CZvGlyphDB::~CZvGlyphDB() {
  VITREL_LOGI(glyph::kGlyphLogTagLabel, "[this=%p]destructed begin\n", static_cast<void*>(this));
  // The engine is looked up by id again instead of being remembered, because it may not exist at
  // this point.
  glyph::GlyphEngine* engine = glyph::GlyphEngine::getEngine(m_engineId);
  // Only this database's proxy is removed: another one installed since
  // stays.
  if (engine != nullptr && m_proxy != nullptr && engine->getDataLoader()->getFontLoaderProxy() == m_proxy.get()) {
    engine->setFontLoaderProxy(nullptr);
  }
  VITREL_LOGI(glyph::kGlyphLogTagLabel, "[this=%p]destructed end. engine %p m_engineId %d\n", static_cast<void*>(this),
              static_cast<void*>(engine), m_engineId);
  m_proxy.reset();
}

bool CZvGlyphDB::Open(const char* fontVersion, int32_t engineId, const char* spName) {
  VITREL_LOGI(glyph::kGlyphLogTagLabel, "[this=%p]begin engineId %d version %s spName %s\n", static_cast<void*>(this),
              engineId, fontVersion != nullptr ? fontVersion : "", spName != nullptr ? spName : "");
  // Opening again changes only these values: a proxy that already exists keeps the version and
  // prefix it was built with.
  m_fontVersion = fontVersion != nullptr ? fontVersion : "";
  m_engineId = engineId;
  m_spName = spName != nullptr ? spName : "";
  VITREL_LOGI(glyph::kGlyphLogTagLabel, "[this=%p]end\n", static_cast<void*>(this));
  return true;
}

void CZvGlyphDB::CheckInit() {
  VITREL_LOGI(glyph::kGlyphLogTagLabel, "[this=%p]begin\n", static_cast<void*>(this));
  DoInit();
  VITREL_LOGI(glyph::kGlyphLogTagLabel, "[this=%p]end\n", static_cast<void*>(this));
}

void CZvGlyphDB::DoInit() {
  VITREL_LOGI(glyph::kGlyphLogTagLabel, "[this=%p]begin int %d proxy %p\n", static_cast<void*>(this),
              m_initialised ? 1 : 0, static_cast<void*>(m_proxy.get()));
  if (m_initialised) return;
  if (m_spName.empty()) {
    // Not opened (or opened without a store prefix): a proxy now would take
    // every prefix's glyph files for its own and purge them.
    VITREL_LOGE(glyph::kGlyphLogTagLabel, "[this=%p]engineId %d has no store prefix: not opened\n",
                static_cast<void*>(this), m_engineId);
    return;
  }
  const std::string version = maco::GlyphFontVersionText(m_fontVersion);
  // Building a proxy already deletes outdated files from the store, so it is made once and kept
  // even when the engine is still missing; later calls then only retry the installation.
  if (m_proxy == nullptr) m_proxy = std::make_unique<maco::CZvGlyphLoaderProxy>(version, m_loader, m_spName);
  glyph::GlyphEngine* engine = glyph::GlyphEngine::getEngine(m_engineId);
  if (engine != nullptr) {
    VITREL_LOGI(glyph::kGlyphLogTagLabel, "[this=%p]engineId %d version %s glyphEngine %p loaderProxy %p\n",
                static_cast<void*>(this), m_engineId, version.c_str(), static_cast<void*>(engine),
                static_cast<void*>(m_proxy.get()));
    engine->setFontLoaderProxy(m_proxy.get());
    m_initialised = true;
    VITREL_LOGI(glyph::kGlyphLogTagLabel, "[this=%p]end\n", static_cast<void*>(this));
    return;
  }
  VITREL_LOGE(glyph::kGlyphLogTagLabel, "[this=%p]engineId %d version %s not ready\n", static_cast<void*>(this),
              m_engineId, version.c_str());
  // The host's own log gets the message too, when it has set a sink. It is repeated on each
  // CheckInit until the engine turns up.
  if (qtk::IHostLogSink* sink = qtk::HostHooks::GetLogSink()) {
    sink->Log(kGlyphLogModule, glyph::kGlyphLogTagLabel, __PRETTY_FUNCTION__, __LINE__, 0, kHostSinkErrorLevel,
              "[this=%p]engineId %d version %s not ready\n", static_cast<void*>(this), m_engineId, version.c_str());
  }
}

bool CZvGlyphDB::ClearGlyphDB(bool deleteFiles) {
  VITREL_LOGI(glyph::kGlyphLogTagLabel, "[this=%p]begin %d\n", static_cast<void*>(this), deleteFiles ? 1 : 0);
  // Without deleteFiles only the proxy's memory is emptied and the stored files stay.
  if (m_proxy != nullptr) m_proxy->Clear(deleteFiles);
  VITREL_LOGI(glyph::kGlyphLogTagLabel, "[this=%p]end\n", static_cast<void*>(this));
  return true;
}

// True means that a proxy was there, not that anything was written: the proxy decides for itself
// whether metrics or bitmaps are due.
bool CZvGlyphDB::Flush() {
  if (m_proxy == nullptr) return false;
  m_proxy->Flush();
  return true;
}

bool CZvGlyphDB::NeedsFlush() { return m_proxy != nullptr && m_proxy->NeedsFlush(); }
