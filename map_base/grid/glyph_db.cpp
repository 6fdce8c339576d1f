#include "map_base/grid/glyph_db.h"

#include "map_base/grid/load_log_tags.h"
#include "render/base/log.h"

CZvGlyphDB::CZvGlyphDB(fsdata::IRuntimeCacheLoader* loader) : m_loader(loader) {
  VITREL_LOGI(maco::kLogTagLabel, "[this=%p]created\n", static_cast<void*>(this));
}

CZvGlyphDB::~CZvGlyphDB() = default;

bool CZvGlyphDB::Open(const char* fontVersion, int32_t engineId, const char* spName) {
  VITREL_LOGI(maco::kLogTagLabel, "[this=%p]begin engineId %d version %s spName %s\n", static_cast<void*>(this),
              engineId, fontVersion != nullptr ? fontVersion : "", spName != nullptr ? spName : "");
  m_fontVersion = fontVersion != nullptr ? fontVersion : "";
  m_engineId = engineId;
  m_spName = spName != nullptr ? spName : "";
  VITREL_LOGI(maco::kLogTagLabel, "[this=%p]end\n", static_cast<void*>(this));
  return true;
}

bool CZvGlyphDB::ClearGlyphDB(bool deleteFiles) {
  VITREL_LOGI(maco::kLogTagLabel, "[this=%p]begin %d\n", static_cast<void*>(this), deleteFiles ? 1 : 0);
  VITREL_LOGI(maco::kLogTagLabel, "[this=%p]end\n", static_cast<void*>(this));
  return true;
}
