/*
 * Holds a scene's texts, styles and async resources and connects them to the view's cache. A text
 * goes from setText through the set, which marks it as building, to build, which lays it out and
 * measures its glyphs; a size change in updateForLevel makes it new again. Styles and style maps
 * are found by the hash of their name, first in the registry itself and then in its parents. merge
 * moves another manager's resources into the view's cache and notes their names, and releaseMerged
 * takes exactly those names out again.
 */
#include "smartmap/smart_resource_manager.h"

#include <string.h>

#include "glyph/engine/glyph_engine.h"
#include "glyph/layout/text_layout.h"
#include "qtk/checksum.h"
#include "render/system/technique.h"
#include "smartmap/smart_log.h"

namespace smartmap {

uint64_t SmartStyleKey(const std::string& name) { return qtk::MurmurHash64B(name.data(), name.size(), kStyleKeySeed); }

uint32_t SmartTextHash(const uint16_t* units, size_t count) {
  // Takes the units in pairs, mixes in an odd last one separately, then scrambles the final bits.
  uint32_t hash = 0x9E3779B9u;
  size_t pairs = count / 2;
  for (size_t i = 0; i < pairs; ++i) {
    hash += units[2 * i];
    hash = hash ^ (static_cast<uint32_t>(units[2 * i + 1]) << 11) ^ (hash << 16);
    hash += hash >> 11;
  }
  if (count % 2 != 0) {
    hash += units[count - 1];
    hash ^= hash << 11;
    hash += hash >> 17;
  }
  hash ^= hash << 3;
  hash += hash >> 5;
  hash ^= hash << 2;
  hash += hash >> 15;
  hash ^= hash << 10;
  // A text with units never hashes to 0, the value setText leaves for an empty text.
  return hash == 0 ? 0x80000000u : hash;
}

namespace {

// UTF-8 to 16-bit units; a malformed sequence gives U+FFFD.
std::vector<uint16_t> ToUnits(const char* text) {
  std::vector<uint16_t> units;
  const auto* at = reinterpret_cast<const unsigned char*>(text);
  while (*at != 0) {
    uint32_t code = *at;
    int extra = code >= 0xF0 ? 3 : code >= 0xE0 ? 2 : code >= 0xC0 ? 1 : 0;
    // A continuation byte cannot start a sequence; -1 marks it as malformed.
    if (code >= 0x80 && code < 0xC0) extra = -1;
    ++at;
    if (extra > 0) {
      // Keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for 1, 2 or 3 further bytes.
      // C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9.
      code &= 0x3Fu >> extra;
      for (int i = 0; i < extra; ++i, ++at) {
        // The offending byte is not consumed and starts the next character. The terminating zero
        // fails this test too, so a cut-off sequence never reads past the end.
        if ((*at & 0xC0) != 0x80) {
          extra = -1;
          break;
        }
        code = (code << 6) | (*at & 0x3Fu);
      }
    }
    if (extra < 0 || code > 0x10FFFF) code = 0xFFFD;
    if (code >= 0x10000) {
      // A code above 0xFFFF becomes a surrogate pair: 0x1F600 leaves 0xF600, which gives 0xD83D
      // and 0xDE00.
      code -= 0x10000;
      units.push_back(static_cast<uint16_t>(0xD800 + (code >> 10)));
      units.push_back(static_cast<uint16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      units.push_back(static_cast<uint16_t>(code));
    }
  }
  return units;
}

}  // namespace

SmartTextResource::SmartTextResource() : m_id(vitrel::NextUniqueId()) {}

void SmartTextResource::setText(const char* text) {
  m_units.clear();
  m_length = 0;
  m_hash = 0;
  if (text == nullptr || text[0] == '\0') return;
  m_units = ToUnits(text);
  // The length is kept in 16 bits, so longer texts are cut to 65535 units.
  if (m_units.size() > UINT16_MAX) m_units.resize(UINT16_MAX);
  m_length = static_cast<uint16_t>(m_units.size());
  m_hash = SmartTextHash(m_units.data(), m_units.size());
  // The closing 0 is added last so that neither the length nor the hash includes it.
  m_units.push_back(0);
}

void SmartTextResource::setSize(uint8_t size) {
  m_currentSize = size;
  m_defaultSize = size;
  // A negative width makes the next layout work it out again for the new size.
  m_lineWidth = -1.0f;
}

// Returns true only when a built text changes size and has to be built again. The first range
// holding the level wins, both ends included; outside the ranges the default size applies.
bool SmartTextResource::updateForLevel(int32_t level) {
  if (!isState(kTextStateBuilt)) return false;
  uint8_t size = m_defaultSize;
  for (const SmartTextLevelSize& range : m_sizes) {
    if (range.fromLevel <= level && level <= range.toLevel) {
      // Clamped before the cast, since converting a double outside the range of uint8_t is
      // undefined. A fraction is dropped: 14.7 gives 14.
      double whole = range.size < 0.0 ? 0.0 : range.size > 255.0 ? 255.0 : range.size;
      size = static_cast<uint8_t>(whole);
      break;
    }
  }
  if (size == m_currentSize) return false;
  // Back to new, the only state in which SmartTextResourceSet::add accepts a text.
  toNew();
  m_currentSize = size;
  m_lineWidth = -1.0f;
  return true;
}

bool SmartTextResource::layout(int32_t argument) {
  if (m_length == 0) return true;
  const float size = scale * static_cast<float>(m_currentSize);
  std::lock_guard<std::mutex> lock(m_mutex);
  // Old runs go first, so a layout that fails leaves none behind.
  m_runs.clear();
  if (m_lineWidth < 0.0f) {
    // Texts of 8 to 14 units wrap at about half their length, others at
    // 7.5 sizes.
    const float current = static_cast<float>(m_currentSize);
    // At size 12 and scale 1, 9 or 10 units give (5 + 0.5) * 12 = 66, while 20 units give 7.5 * 12
    // = 90.
    float width =
        (m_length >= 8 && m_length <= 14) ? (static_cast<float>((m_length + 1) / 2) + 0.5f) * current : 7.5f * current;
    m_lineWidth = width * scale;
  }
  const glyph::Context* context = glyph::GlyphEngine::getContext(m_glyphEngineId);
  if (context == nullptr || context->engine == nullptr) {
    SMART_LOGI("[this=%p]no glyph engine %d for text %u", static_cast<void*>(this), m_glyphEngineId, m_id);
    return false;
  }
  bool narrow = true;
  // One unit of 256 or above switches the whole text to the other break mode.
  for (uint16_t i = 0; i < m_length; ++i) narrow = narrow && m_units[i] < 256;
  glyph::TextLayoutParam param;
  param.kerning = scale * static_cast<float>(layoutBytes[0]);
  param.lineSpacing = scale * static_cast<float>(layoutBytes[1]);
  param.lineHeight = -1.0f;
  param.lineClamp = kTextLineClamp;
  param.maxWidth = m_lineWidth;
  param.textAlign = argument;
  param.textAlignV = kTextAlignV;
  param.textBreak = narrow ? 1 : 0;
  param.textTruncating = 0;
  param.noBreakCodes.push_back(kTextNoBreakCode);
  const glyph::Font font(context, glyph::FontStyle(static_cast<uint32_t>(fontKey())), size);
  SmartTextRun run;
  glyph::TextLayout::layoutText(*context, m_units.data(), m_length, font, param, run.span);
  if (run.span.glyphs.empty()) return false;
  run.record.baseSize = glyph::GlyphCache::kMetricsBaseSize;
  run.record.size = size;
  run.record.colors[0] = colors[0];
  run.record.colors[1] = colors[1];
  run.record.outlineWidth = scale * outlineWidth;
  m_runs.push_back(std::move(run));
  return true;
}

// The text ends up built even when layout or measuring fails; only the result tells. A text with a
// style other than kNoStyle is not laid out here, and the runs it already has are measured.
bool SmartTextResource::build() {
  if (m_length == 0) {
    toBuilt();
    return true;
  }
  bool laidOut = true;
  if (styleByte == kNoStyle) laidOut = layout(0);
  bool measured = false;
  {
    // Taken only after layout has returned, because layout locks the same non-recursive mutex.
    std::lock_guard<std::mutex> lock(m_mutex);
    const glyph::Context* context = glyph::GlyphEngine::getContext(m_glyphEngineId);
    if (context != nullptr && context->engine != nullptr && !m_runs.empty()) {
      const glyph::Font base(context, glyph::FontStyle(kTextMetricsStyleWord), glyph::GlyphCache::kMetricsBaseSize);
      measured = true;
      for (SmartTextRun& run : m_runs) {
        // One entry per glyph, so that baseMetrics and span.glyphs share their indexes.
        run.baseMetrics.assign(run.span.glyphs.size(), glyph::GlyphMetrics());
        for (size_t i = 0; i < run.span.glyphs.size(); ++i) {
          // The call stands before `&& measured` so that one failure does not skip the remaining
          // glyphs.
          measured = base.getGlyphMetrics(run.span.glyphs[i].character, run.baseMetrics[i]) && measured;
        }
      }
    }
  }
  toBuilt();
  return laidOut && measured;
}

std::vector<SmartTextRun> SmartTextResource::runs() const {
  // The copy is made under the lock, so the caller can use it while layout replaces the runs.
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_runs;
}

size_t SmartTextResource::runCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_runs.size();
}

bool SmartTextResourceSet::add(const vitrel::SmartPtr<SmartTextResource>& resource) {
  if (!resource || !resource->isState(kTextStateNew)) return false;
  if (m_byHash.count(resource->hash()) != 0) return false;
  m_byHash.emplace(resource->hash(), resource);
  m_resources.push_back(resource);
  // Leaving the new state here keeps the same resource from being added twice; a refused one keeps
  // its state.
  resource->toBuilding();
  return true;
}

void SmartTextResourceSet::clear() {
  m_byHash.clear();
  m_resources.clear();
}

SmartStyleRegistry::SmartStyleRegistry() {
  m_styleMaps.max_load_factor(1.0f);
  m_styles.max_load_factor(1.0f);
}

void SmartStyleRegistry::setStyleMap(const std::string& name, const SmartStyleMap& map) {
  m_styleMaps[SmartStyleKey(name)] = map;
}

// The reference points into a registry, or to the shared empty map, so it must not be kept across
// a change of the maps. A map found here hides the parent's map of the same key completely, even
// where it lacks a pair key.
const SmartStyleMap& SmartStyleRegistry::findStyleMap(uint64_t key) const {
  static const SmartStyleMap kEmpty;
  auto found = m_styleMaps.find(key);
  if (found != m_styleMaps.end()) return found->second;
  return m_parent ? m_parent->findStyleMap(key) : kEmpty;
}

void SmartStyleRegistry::resolveStyleMap(const std::string& name, const std::string& pairKey,
                                         std::vector<SmartStylePtr>& out) const {
  const SmartStyleMap& map = findStyleMap(SmartStyleKey(name));
  auto keys = map.find(pairKey);
  if (keys == map.end()) return;
  // Keys without a style are skipped and `out` is appended to, so its entries may be fewer than
  // the keys.
  for (uint64_t key : keys->second) {
    SmartStylePtr style = findStyle(key);
    if (style) out.push_back(style);
  }
}

SmartStylePtr SmartStyleRegistry::findStyle(uint64_t key) const {
  auto found = m_styles.find(key);
  if (found != m_styles.end()) return found->second;
  return m_parent ? m_parent->findStyle(key) : SmartStylePtr();
}

void SmartStyleRegistry::addStyle(const std::string& name, const SmartStylePtr& style) {
  if (!style) return;
  const uint64_t key = SmartStyleKey(name);
  style->setKey(key);
  // emplace keeps the style already stored under the key, whereas setStyleMap replaces an existing
  // map.
  m_styles.emplace(key, style);
}

void SmartStyleRegistry::clear() {
  m_styles.clear();
  m_styleMaps.clear();
}

CZvSmartMapResourceManager::CZvSmartMapResourceManager() : m_texts(vitrel::MakeSmart<SmartTextResourceSet>()) {}

void CZvSmartMapResourceManager::reset() {
  // A new registry rather than a cleared one: merge can leave the old one shared with another
  // manager, which keeps its styles this way. Texts and merged names are not touched.
  m_styles = vitrel::MakeSmart<SmartStyleRegistry>();
  m_resources.clear();
}

void CZvSmartMapResourceManager::AddResource(const std::string& id,
                                             const std::shared_ptr<zrc::MapAsyncData>& resource) {
  m_resources[id] = resource;
}

void CZvSmartMapResourceManager::SetStyleMap(const std::string& id, const SmartStyleMap& map) {
  if (m_styles) m_styles->setStyleMap(id, map);
}

SmartStylePtr CZvSmartMapResourceManager::FindStyleRecord(const std::string& id) const {
  return m_styles ? m_styles->findStyleByName(id) : SmartStylePtr();
}

void CZvSmartMapResourceManager::AddStyleRecord(const std::string& id, const SmartStylePtr& style) {
  if (m_styles) m_styles->addStyle(id, style);
}

// Does the work of resolveStyleMap for a map key that is already hashed. Without a registry
// nothing is appended.
void CZvSmartMapResourceManager::FindStyleRecords(uint64_t mapKey, const std::string& key,
                                                  std::vector<SmartStylePtr>& out) const {
  if (!m_styles) return;
  const SmartStyleMap& map = m_styles->findStyleMap(mapKey);
  auto keys = map.find(key);
  if (keys == map.end()) return;
  for (uint64_t styleKey : keys->second) {
    SmartStylePtr style = m_styles->findStyle(styleKey);
    if (style) out.push_back(style);
  }
}

void CZvSmartMapResourceManager::merge(vitrel::SmartPtr<CZvSmartMapResourceManager>& input) {
  if (!input) return;
  // The scene's styles do not depend on the view's cache: the first
  // registry is adopted either way.
  if (!m_styles) m_styles = input->m_styles;
  // The view's cache stands for the framework it is reached through;
  // without it the input keeps its resources.
  if (m_viewCache == nullptr) return;
  {
    const size_t before = m_viewCache->GetAsyncDataRegistry().size();
    const size_t inputSize = input->m_resources.size();
    for (const auto& entry : input->m_resources) {
      // An entry already in the cache wins and its name is not noted, so releaseMerged will not
      // remove what this manager did not add.
      if (!entry.second || m_viewCache->GetAsyncDataRegistry().count(entry.first) != 0) continue;
      m_viewCache->AddAsyncData(entry.first, entry.second);
      m_mergedNames.push_back(entry.first);
    }
    SMART_LOGI("[this=%p]Merge mapResource: sceneID:%s before size[%d], input size[%d], merged size[%d]",
               static_cast<void*>(this), m_sceneId.c_str(), static_cast<int>(before), static_cast<int>(inputSize),
               static_cast<int>(m_viewCache->GetAsyncDataRegistry().size()));
  }
  // Drops the skipped entries as well, so merging the same input again adds nothing.
  input->m_resources.clear();
}

void CZvSmartMapResourceManager::mergeIfSameScene(const std::string& sceneId,
                                                  vitrel::SmartPtr<CZvSmartMapResourceManager>& input) {
  if (sceneId == m_sceneId) merge(input);
}

void CZvSmartMapResourceManager::releaseMerged() {
  // Texts are released even without a view cache; the noted names then stay for a later call.
  if (m_texts) m_texts->clear();
  if (m_mergedNames.empty() || m_viewCache == nullptr) return;
  if (!m_viewCache->GetAsyncDataRegistry().empty()) {
    for (const std::string& name : m_mergedNames) m_viewCache->RemoveAsyncData(name);
  }
  m_mergedNames.clear();
}

}  // namespace smartmap
