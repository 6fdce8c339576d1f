/*
 * Loads resources synchronously from packaged assets and from pack files. loadSync classifies the
 * URI and takes one of three paths: the image size of a file in a pack, the bytes of a file in a
 * pack, or a plain asset. Both pack paths first check that the pack's location is allowed, then
 * let findPackThemePath choose the variant, whose name also decides the scale reported. Bytes kept
 * from a pack reach the caller as a malloc block in the item.
 */
#include "app/theme_resource_loader.h"

#include <stdlib.h>
#include <string.h>

#include <memory>

#include "app/app_context.h"
#include "app/assets_reader.h"
#include "app/image_decoder.h"
#include "app/pack_file.h"
#include "qtk/host_hooks.h"

namespace orvo_app {

namespace {

// The type a URI must carry to be treated as a reference into a pack; loadSync compares it with
// the type split from the URI.
constexpr char kThemePackType[] = "orvo";

// Text made only of blanks becomes empty, which findPackThemePath treats as having no theme.
std::string ThemeTrim(const std::string& text) {
  static const char kBlanks[] = " \t\n\v\f\r";
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string::npos) return std::string();
  const size_t last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

// Maps a step of the density search to its suffix. Step 0 is the plain name, so counting down from
// densityTier() ends with the undecorated file.
const char* ThemeScaleSuffix(int32_t step) {
  if (step == 2) return "@3x";
  if (step == 1) return "@2x";
  return "";
}

// True when `path` has no ".." component.
bool ThemePathHasNoParentStep(const std::string& path) {
  size_t pos = 0;
  // The bound is inclusive so that the piece after the last slash is looked at too: for "a/.." the
  // second round starts at 2 and finds "..". A name such as "a..b" passes, since only a whole
  // component counts.
  while (pos <= path.size()) {
    size_t end = path.find('/', pos);
    if (end == std::string::npos) end = path.size();
    if (path.compare(pos, end - pos, "..") == 0 && end - pos == 2) return false;
    pos = end + 1;
  }
  return true;
}

// True when `path` lies below directory `dir` (both absolute).
bool ThemePathIsUnder(const std::string& path, std::string dir) {
  // An empty or relative directory contains nothing, so a root that is not set does not admit
  // every path.
  if (dir.empty() || dir[0] != '/') return false;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  // The root needs its own case: the general test would look for a second slash right after it.
  if (dir == "/") return path.size() > 1;
  // The slash after the prefix keeps "/data/app2/x" from counting as below "/data/app". The length
  // test comes first, so the index stays in range and the directory itself does not match. The
  // comparison is purely textual, so ".." must be ruled out by the caller.
  return path.size() > dir.size() + 1 && path.compare(0, dir.size(), dir) == 0 && path[dir.size()] == '/';
}

// Lets go of a pack and a buffer when the scope ends.
struct ThemePackScope {
  IPackFile* pack = nullptr;
  IFileBuffer* buffer = nullptr;
  ~ThemePackScope() {
    // The buffer is released before the pack it was read from. Null members are skipped, so a
    // function can return at any point after declaring the scope.
    if (buffer) buffer->release();
    if (pack) pack->release();
  }
};

}  // namespace

float ThemeNameScale(const std::string& name) {
  if (name.find("@2x") != std::string::npos) return 2.0f;
  if (name.find("@3x") != std::string::npos) return 3.0f;
  return 1.0f;
}

ThemeResourceLoader::ThemeResourceLoader(const AppContext* context, PackReader* packReader)
    : context_(context), packReader_(packReader) {}

// Resolved at each use and not in the constructor, so building a loader with a null context does
// not call AppContext::get().
const AppContext* ThemeResourceLoader::context() const { return context_ ? context_ : &AppContext::get(); }

PackReader* ThemeResourceLoader::packReader() const { return packReader_ ? packReader_ : &PackReader::builtIn(); }

int32_t ThemeResourceLoader::requestAsync(const ResourceRequest& /*request*/) { return 0; }

// Uses the same threshold as densityTier but a different scale: at density 2.5 this gives the
// factor 3, while densityTier gives 2, the step that stands for "@3x".
int32_t ThemeResourceLoader::scaleTier() { return context()->getAppInfo().density >= 2.5f ? 3 : 2; }

int32_t ThemeResourceLoader::densityTier() const { return context()->getAppInfo().density >= 2.5f ? 2 : 1; }

bool ThemeResourceLoader::isPackLocationAllowed(const PackUriParts& parts) const {
  const std::string& location = parts.location;
  // Has to come before the directory tests, which compare text only: "/root/../x" would otherwise
  // count as lying below "/root".
  if (location.empty() || !ThemePathHasNoParentStep(location)) return false;
  if (parts.scheme == "asset") return location[0] != '/';
  if (parts.scheme != "file") return false;
  const AppContext* ctx = context();
  // Either directory is enough.
  return ThemePathIsUnder(location, ctx->rootDirectory()) || ThemePathIsUnder(location, ctx->getAppInfo().rootPath);
}

// Tries the most specific name first. For "a.png" with theme "red", dark appearance and density 3,
// the order is a@red@dark, a@red, a@dark and a, each with "@3x", "@2x" and no suffix before
// ".png". Theme thus outranks dark, and both outrank density.
std::string ThemeResourceLoader::findPackThemePath(const ResourceRequest& request, IPackFile* pack,
                                                   const std::string& fileName, std::string* error) {
  if (!pack) return std::string();
  const size_t dot = fileName.rfind('.');
  // Without an extension there is no place to insert suffixes, so only the exact name is looked up
  // and theme, appearance and density play no part.
  if (dot == std::string::npos) {
    AppendResourceError(error, "%s: statError: path did not has . , filename: %s, theme : %s, appearance:%d",
                        "findPackThemePath", fileName.c_str(), request.theme.c_str(), request.appearance);
    return pack->exists(fileName) ? fileName : std::string();
  }
  const std::string base = fileName.substr(0, dot);
  const std::string extension = fileName.substr(dot);
  const std::string theme = ThemeTrim(request.theme);
  // "default" and a blank theme both add no suffix.
  const std::string themeSuffix = (!theme.empty() && theme != "default") ? "@" + theme : std::string();
  const std::string darkSuffix = request.appearance == 1 ? "@dark" : "";
  const int32_t tier = densityTier();

  auto tryScaled = [&](const std::string& decorated, std::string* found) {
    // Starts at the screen's own tier and goes down only. Below a density of 2.5 a file that
    // exists solely as "@3x" is therefore not found.
    for (int32_t step = tier; step >= 0; --step) {
      std::string candidate = decorated + ThemeScaleSuffix(step) + extension;
      if (pack->exists(candidate)) {
        *found = std::move(candidate);
        return true;
      }
    }
    return false;
  };

  std::string found;
  if (!themeSuffix.empty() || !darkSuffix.empty()) {
    if (tryScaled(base + themeSuffix + darkSuffix, &found)) return found;
    // With just one of the two suffixes, the combined name tried above already equals it, so these
    // rounds would only repeat the same lookups.
    if (!themeSuffix.empty() && !darkSuffix.empty()) {
      if (tryScaled(base + themeSuffix, &found)) return found;
      if (tryScaled(base + darkSuffix, &found)) return found;
    }
  }
  if (tryScaled(base, &found)) return found;
  return std::string();
}

bool ThemeResourceLoader::readPackImageSize(const ResourceRequest& request, const PackUriParts& parts,
                                            const std::string& packName, ResourceItem* item, std::string* themePath,
                                            std::string* error) {
  // Sizes are read through the host hook table's reader, whereas readPackFile uses packReader(). A
  // reader passed to the constructor has no effect on this path.
  qtk::IHostPackReader* reader = qtk::HostHooks::GetPackReader();
  if (!reader) {
    AppendResourceError(error, "globalPackReader is nullptr: %s", packName.c_str());
    return false;
  }
  if (!isPackLocationAllowed(parts)) {
    AppendResourceError(error, "pack location not allowed: %s", packName.c_str());
    return false;
  }
  ThemePackScope scope;
  qtk::IHostPackFile* opened = reader->Open(packName.c_str());
  // Gives null both when nothing was opened and when the pack is of another class. The delete
  // below covers both, as deleting null does nothing.
  scope.pack = dynamic_cast<IPackFile*>(opened);
  if (!scope.pack) {
    delete opened;  // a pack of another kind: the caller owns it
    AppendResourceError(error, "PackFile not found: %s", packName.c_str());
    return false;
  }
  *themePath = findPackThemePath(request, scope.pack, parts.path, error);
  // themePath is filled even when this fails, and is empty if no variant exists; loadSync derives
  // the scale from it either way.
  return scope.pack->getImageSize(*themePath, item->imageWidth, item->imageHeight, error);
}

void* ThemeResourceLoader::readPackFile(const ResourceRequest& request, const PackUriParts& parts,
                                        const std::string& packName, size_t* length, std::string* themePath,
                                        std::string* error) {
  *length = 0;
  if (!isPackLocationAllowed(parts)) {
    AppendResourceError(error, "pack location not allowed: %s", packName.c_str());
    return nullptr;
  }
  ThemePackScope scope;
  scope.pack = packReader()->open(packName);
  if (!scope.pack) {
    AppendResourceError(error, "PackFile not found: %s", packName.c_str());
    return nullptr;
  }
  *themePath = findPackThemePath(request, scope.pack, parts.path, error);
  scope.buffer = scope.pack->read(*themePath, error);
  // A file of zero bytes counts as a failure, so a non-null result always comes with a length
  // above 0.
  if (!scope.buffer || scope.buffer->size() == 0 || !scope.buffer->data()) {
    AppendResourceError(error, "file is empty: %s, themePath:%s", packName.c_str(), themePath->c_str());
    return nullptr;
  }
  const size_t size = scope.buffer->size();
  void* bytes = malloc(size);
  if (!bytes) {
    AppendResourceError(error, "OOM error: %s, themePath:%s, size:%zu", packName.c_str(), themePath->c_str(), size);
    return nullptr;
  }
  // The copy is needed because the scope releases the pack's buffer on return. The new block
  // belongs to the caller, who must free it.
  memcpy(bytes, scope.buffer->data(), size);
  *length = size;
  return bytes;
}

bool ThemeResourceLoader::loadSync(const ResourceRequest& request, ResourceItem* item, std::string* error) {
  if (!item || request.uri.empty() || request.resourceType == 0) return false;
  const ResourceSource source = ClassifyResourceUri(request.uri, request.resourceType);
  if (source == kResourceSourceUnknown) return false;

  PackUriParts parts;
  const bool packable = source == kResourceSourceAsset || source == kResourceSourceLocalFile;
  if (packable) SplitPackUri(request.uri, &parts);
  // Names the pack alone; the path inside it travels separately in parts.path.
  const std::string packName = parts.scheme + "://" + parts.location;
  const bool packQuery = parts.type == kThemePackType;

  // Must stand before the asset check below: image sizes are served from asset and local file
  // packs, but bytes from asset packs only.
  if (request.sizeOnly && packQuery && packable) {
    std::string themePath;
    const bool ok = readPackImageSize(request, parts, packName, item, &themePath, error);
    item->imageScale = ThemeNameScale(themePath);
    return ok;
  }
  if (source != kResourceSourceAsset) return false;
  if (packQuery) {
    std::string themePath;
    size_t length = 0;
    void* bytes = readPackFile(request, parts, packName, &length, &themePath, error);
    if (!bytes) return false;
    // Images from a pack are handed over as stored, without decoding, unlike plain assets of the
    // image type. The item takes the malloc block as it is.
    if (request.resourceType == kResourceTypeImage || request.resourceType == kResourceTypeImageData) {
      item->resourceType = request.resourceType;
      item->data = bytes;
      item->size = static_cast<int64_t>(length);
    } else {
      // Other kinds carry only the scale; the bytes are not kept.
      free(bytes);
    }
    item->imageScale = ThemeNameScale(themePath);
    return true;
  }
  return readAsset(request, item, error);
}

bool ThemeResourceLoader::readAsset(const ResourceRequest& request, ResourceItem* item, std::string* error) {
  std::string path = request.uri;
  // The scheme is stripped only if present, so a bare path is read unchanged.
  if (path.compare(0, kAssetScheme.size(), kAssetScheme) == 0) path.erase(0, kAssetScheme.size());
  if (path.empty()) {
    AppendResourceError(error, "asset path empty");
    return false;
  }
  const AppContext* ctx = context();
  IAssetsReader* reader = ctx->getServices().assetsReader;
  if (!reader) {
    AppendResourceError(error, "assetsReader is nullptr: %s", path.c_str());
    return false;
  }
  // Each a format over the path, the file's length and the bytes read.
  static constexpr AssetReadMessages kMessages = {"open asset file failed: %s", "OOM error: %s, size:%lld",
                                                  "read asset file failed: %s, size:%lld, read:%lld"};
  void* buffer = nullptr;
  int64_t length = 0;
  if (!ReadAssetReporting(reader, path, kMessages, &buffer, &length, error)) return false;
  // Every type except the plain image keeps the raw file bytes; kResourceTypeImageData is among
  // them and so never needs a decoder.
  if (request.resourceType != kResourceTypeImage) {
    item->resourceType = request.resourceType;
    item->data = buffer;
    item->size = length;
    item->imageScale = ThemeNameScale(path);
    return true;
  }

  IImageDecoder* decoder = ctx->getServices().imageDecoder;
  if (!decoder) {
    // The file has already been read at this point, so its block must be freed before giving up.
    free(buffer);
    AppendResourceError(error, "imageDecoder is nullptr: %s", path.c_str());
    return false;
  }
  if (!DecodeImageInto(decoder, buffer, length, request, item, error)) return false;
  item->imageScale = ThemeNameScale(path);
  return true;
}

}  // namespace orvo_app
