// "local" resource URIs and the archives they name, from outside bytes.
// The first byte chooses: even, the rest is a URI read against a resource
// directory that holds one file (with a symbolic link out of it beside
// it); odd, the rest is the bytes of "lottie.zip" in that directory, read
// through the provider and opened as an archive. Whatever the
// bytes, an accepted path is relative and free of "." and ".." segments,
// and nothing outside the directory is read.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "glyph/resource/local_file_provider.h"
#include "qtk/codec/zip_archive.h"

namespace {

constexpr size_t kLocalFuzzMaxBytes = 1u << 16;
constexpr char kOutsideText[] = "outside";

void CheckLocal(bool ok) {
  if (!ok) abort();
}

bool WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = size == 0 || fwrite(data, 1, size, f) == size;
  return fclose(f) == 0 && ok;
}

std::string& FuzzBase() {
  static std::string base;
  return base;
}

void RemoveFuzzDirectory() {
  const std::string& base = FuzzBase();
  if (base.empty()) return;
  for (const char* name : {"/res/inside.txt", "/res/out", "/res/lottie.zip", "/outside.txt"})
    unlink((base + name).c_str());
  rmdir((base + "/res").c_str());
  rmdir(base.c_str());
}

// The directory, made once per process: res/inside.txt, res/out -> the
// parent's outside.txt.
const std::string& FuzzDirectory() {
  static const std::string directory = [] {
    char pattern[] = "/tmp/local_file_fuzz_XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) abort();
    const std::string base = made;
    FuzzBase() = base;
    const std::string res = base + "/res";
    if (mkdir(res.c_str(), 0700) != 0) abort();
    const uint8_t inside[] = {'i', 'n'};
    CheckLocal(WriteFile(res + "/inside.txt", inside, sizeof inside));
    CheckLocal(
        WriteFile(base + "/outside.txt", reinterpret_cast<const uint8_t*>(kOutsideText), sizeof kOutsideText - 1));
    CheckLocal(symlink("../outside.txt", (res + "/out").c_str()) == 0);
    atexit(RemoveFuzzDirectory);
    return res;
  }();
  return directory;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > kLocalFuzzMaxBytes) return 0;
  const zrc::LocalFileProvider provider(FuzzDirectory());
  std::vector<uint8_t> bytes;
  if ((data[0] & 1) == 0) {
    const std::string uri = fuzz::AsText(data + 1, size - 1);
    std::string relative;
    if (zrc::LocalFileProvider::RelativePathOf(uri, &relative)) {
      CheckLocal(!relative.empty() && relative[0] != '/');
      CheckLocal(("/" + relative + "/").find("/../") == std::string::npos);
      CheckLocal(("/" + relative + "/").find("/./") == std::string::npos);
    }
    if (provider.Read(uri, &bytes, 1024)) {
      const std::string text(bytes.begin(), bytes.end());
      CheckLocal(text != kOutsideText);
    } else {
      CheckLocal(bytes.empty());
    }
    return 0;
  }
  const std::string zip = FuzzDirectory() + "/lottie.zip";
  CheckLocal(WriteFile(zip, data + 1, size - 1));
  if (provider.Read("local://localpath/lottie.zip", &bytes)) {
    CheckLocal(bytes.size() == size - 1);
    // Opened and listed as the bounded archive reader does for a package.
    vitrel::ZipArchive archive(bytes.data(), static_cast<uint32_t>(bytes.size()));
    uint32_t count = 0;
    vitrel::ZipEntryInfo* entries = archive.ListEntries(&count);
    vitrel::ZipArchive::FreeEntryList(entries, count);
  } else {
    CheckLocal(bytes.empty() && size == 1);
  }
  unlink(zip.c_str());
  return 0;
}
