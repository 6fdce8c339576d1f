/*
 * Collects the textures that replace images of a Lottie package, keyed by asset name. The setters
 * only store what is wanted, as URIs or as overlay texture ids; resolve does the look-ups and has
 * to be called repeatedly, because textures load asynchronously and one that is not ready is
 * simply left out. URI results come first and win over ids for the same asset. The published map
 * is rebuilt only when the outcome differs from the last one.
 */
#include "map_modules/components/lottie/lottie_replacement_images.h"

#include "glyph/resource/map_texture_cache.h"
#include "glyph/resource/uri.h"
#include "glyph/text/string_hash_key.h"
#include "lottie/lottie_log.h"
#include "render/base/log.h"
#include "render/resources/texture_resource.h"

namespace veld {

namespace {

constexpr char kReplacementLogTag[] = "overlay.lottie";

// A URI for the log: without its query (it may carry the host's keys).
std::string ReplacementUriForLog(const std::string& uri) { return uri.substr(0, uri.find('?')); }

}  // namespace

void LottieReplacementImages::setUris(const std::vector<LottieTextureUri>& uris) {
  m_uris = uris;
  // Runs parallel to m_uris by index. The zeros forget the ids of the previous list, so resolve
  // starts from the hash keys again.
  m_textureIds.assign(m_uris.size(), 0);
  vitrel::LogPrint(orvo::lottie::kLottieLogLevelDebug, kReplacementLogTag, __PRETTY_FUNCTION__, __LINE__,
                   "[this=%p]setReplaceTextureUris_size:%lu", static_cast<const void*>(m_owner),
                   static_cast<unsigned long>(m_uris.size()));
  for (LottieTextureUri& entry : m_uris) {
    // Computed once here, as resolve uses it on each pass both to find the texture and to request
    // it.
    entry.hashKey = StringToHashKey(entry.key);
    vitrel::LogPrint(orvo::lottie::kLottieLogLevelDebug, kReplacementLogTag, __PRETTY_FUNCTION__, __LINE__,
                     "[this=%p]_key:%s,_uri:%s,_contextId:%ld", static_cast<const void*>(m_owner), entry.key.c_str(),
                     ReplacementUriForLog(entry.uri).c_str(), static_cast<long>(entry.contextId));
  }
}

void LottieReplacementImages::setTextureIds(const std::map<int64_t, int64_t>& ids) {
  m_textureIdEntries.clear();
  for (const auto& entry : ids) {
    // Just two numeric keys have an asset name; entries with other keys are logged and dropped.
    const char* asset = entry.first == kLottieReplaceUserPhoto ? kLottieReplaceUserPhotoAsset
                        : entry.first == kLottieReplaceBubble  ? kLottieReplaceBubbleAsset
                                                               : nullptr;
    if (asset == nullptr) {
      vitrel::LogPrint(orvo::lottie::kLottieLogLevelDebug, kReplacementLogTag, __PRETTY_FUNCTION__, __LINE__,
                       "[this=%p]replaceTextures unknown key:%ld", static_cast<const void*>(m_owner),
                       static_cast<long>(entry.first));
      continue;
    }
    m_textureIdEntries.emplace_back(asset, entry.second);
  }
}

void LottieReplacementImages::resolve() {
  // Working list of this pass. Its first members point at keys inside m_uris and
  // m_textureIdEntries, so neither list may change before the pass ends.
  m_resolved.clear();
  // Without a provider the URIs are skipped altogether, but the overlay ids below still get their
  // turn.
  for (size_t i = 0; i < m_uris.size() && m_provider != nullptr; ++i) {
    const LottieTextureUri& entry = m_uris[i];
    // The cache keys web images by their URI: the id it answered with last
    // time finds the texture again without a new request.
    const uint64_t known = m_textureIds[i] != 0 ? m_textureIds[i] : entry.hashKey;
    vitrel::SmartPtr<zrc::CZvMapTexture> found = m_provider->FindTexture(known);
    if (!found) {
      // A path without a context id is not requested; it is skipped again on each pass until
      // setUris brings a different entry.
      if (zrc::UriIsPath(entry.uri) && entry.contextId == 0) {
        vitrel::LogPrint(orvo::lottie::kLottieLogLevelDebug, "com.lottie", __PRETTY_FUNCTION__, __LINE__,
                         "wyxContextId error:%ld img:%s\n", 0L, ReplacementUriForLog(entry.uri).c_str());
        continue;
      }
      zrc::CZvTexParamsEx params;
      params.traceId = kLottieImageTraceId;
      params.resourceValue = kLottieImageResourceValue;
      params.samplerPreset = kLottieImageSamplerPreset;
      params.textureId = entry.hashKey;
      params.requestValue = entry.contextId;
      found = m_provider->GenerateTextureAsync(entry.uri, params, zrc::IMapTextureCache::kResTypeImage);
      // A failed request stores 0, which sends the next pass back to the hash key.
      m_textureIds[i] = found ? found->GetTextureId() : 0;
    }
    // A texture still loading is passed over this time.
    if (!found || !found->IsTextureReady()) continue;
    vitrel::SmartPtr<vitrel::TextureResource> resource = found->GetTexture();
    vitrel::SmartPtr<vitrel::Texture> texture = resource ? resource->GetTexture() : nullptr;
    if (!texture) continue;
    orvo::lottie::LottieReplaceTexture resolved;
    resolved.texture = texture;
    // Bit 0 of the state flag is read as the premultiplied mark.
    resolved.premultiplied = (found->GetStateFlag() & 1u) != 0;
    m_resolved.emplace_back(&entry.key, std::move(resolved));
  }
  // A texture still on its way leaves the package's image this time; a URI
  // that replaced the asset already holds.
  const size_t byUri = m_resolved.size();
  for (size_t i = 0; i < m_textureIdEntries.size() && m_overlayTextures != nullptr; ++i) {
    bool taken = false;
    for (size_t k = 0; k < byUri && !taken; ++k) taken = *m_resolved[k].first == m_textureIdEntries[i].first;
    if (taken) continue;
    orvo::lottie::LottieReplaceTexture found;
    // The overlay may know the id and still have no texture; both cases leave the asset out.
    if (!m_overlayTextures->findOverlayTexture(m_textureIdEntries[i].second, &found) || !found.texture) continue;
    m_resolved.emplace_back(&m_textureIdEntries[i].first, std::move(found));
  }
  // The map changes (and allocates) only when what was resolved changed.
  bool same = m_resolved.size() == m_textures.size();
  for (size_t i = 0; same && i < m_resolved.size(); ++i) {
    auto it = m_textures.find(*m_resolved[i].first);
    // Textures are compared by identity, not content, so a new texture object triggers a rebuild
    // even if its pixels are equal.
    same = it != m_textures.end() && it->second.texture.Get() == m_resolved[i].second.texture.Get() &&
           it->second.premultiplied == m_resolved[i].second.premultiplied;
  }
  if (same) return;
  m_textures.clear();
  // Keys are copied into the map and textures moved. If a key was resolved twice, the later entry
  // stays.
  for (auto& resolved : m_resolved) m_textures[*resolved.first] = std::move(resolved.second);
}

}  // namespace veld
