// The application context's resource loader. Besides packaged assets it
// serves files kept inside pack files; for those it picks the variant of a
// file that matches the request's theme, dark appearance and the screen's
// density by trying a fixed sequence of decorated names. It never hands a
// request to the host. Packs are opened only inside the application's own
// directories.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "app/app_context.h"
#include "app/resource_request.h"

namespace orvo_app {

class IPackFile;
class PackReader;
struct PackUriParts;

// Display scale of a pack file name: 2 for "@2x", else 3 for "@3x", else 1.
float ThemeNameScale(const std::string& name);

// Also a host service: the application context's resource-loader slot holds
// it.
class ThemeResourceLoader : public IResourceLoader, public IHostService {
 public:
  // Reads the density, assets reader, image decoder and directories of
  // `context` (null: the process-wide context) and opens packs through
  // `packReader` (null: the storage layer's built-in reader) and the host
  // hook table's global pack reader.
  explicit ThemeResourceLoader(const AppContext* context = nullptr, PackReader* packReader = nullptr);
  ~ThemeResourceLoader() override {}

  // Always 0: nothing is handed to the host.
  int32_t requestAsync(const ResourceRequest& request) override;
  // False without a message for an empty URI, type 0 or an unknown source.
  bool loadSync(const ResourceRequest& request, ResourceItem* item, std::string* error) override;
  int32_t scaleTier() override;

  // The first themed variant of `fileName` that `pack` holds, or empty text.
  std::string findPackThemePath(const ResourceRequest& request, IPackFile* pack, const std::string& fileName,
                                std::string* error);

  // Whether a pack named by `parts` lies in one of the application's pack
  // directories: asset packs by a relative path without "..", file packs
  // under the context's root directory or root path.
  bool isPackLocationAllowed(const PackUriParts& parts) const;

 private:
  const AppContext* context() const;
  PackReader* packReader() const;
  // Number of scaled variants tried: 2 at a density of at least 2.5, else 1.
  int32_t densityTier() const;

  bool readPackImageSize(const ResourceRequest& request, const PackUriParts& parts, const std::string& packName,
                         ResourceItem* item, std::string* themePath, std::string* error);
  // The themed file's bytes in a new malloc block (null with 0 on failure).
  void* readPackFile(const ResourceRequest& request, const PackUriParts& parts, const std::string& packName,
                     size_t* length, std::string* themePath, std::string* error);
  bool readAsset(const ResourceRequest& request, ResourceItem* item, std::string* error);

  const AppContext* context_;
  PackReader* packReader_;
};

}  // namespace orvo_app
