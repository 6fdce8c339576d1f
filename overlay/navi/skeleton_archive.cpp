/*
 * Unpacks the model in two passes over the zip's entry list: the first reads the configuration to
 * learn the model's path, the second looks for an entry with that path and reads it. Names are
 * matched as substrings, so the files may sit inside a folder, and the first match decides each
 * pass. Both passes read through ReadEntry, which moves the archive's current entry, so entries
 * are read one after another.
 */
#include "overlay/navi/skeleton_archive.h"

#include <string.h>

#include <functional>
#include <memory>

#include "map_modules/base_api/map_thread_message_proxy.h"
#include "overlay/navi/map_gps_overlay_constants.h"
#include "qtk/codec/zip_archive.h"
#include "qtk/dyobj.h"

namespace veld {

namespace {

constexpr char kSkeletonTag[] = "skeleton";

bool Skipped(const char* name) { return strstr(name, kSkeletonSkippedFolder) != nullptr; }

bool IsDirectory(const char* name) {
  const size_t n = strlen(name);
  return n == 0 || name[n - 1] == '/';
}

// Reads the named entry whole, at most `cap` bytes; false on a read error,
// a CRC that does not match, or an entry longer than the cap.
bool ReadEntry(vitrel::ZipArchive& archive, const char* name, uint32_t cap, std::vector<uint8_t>& out) {
  if (!archive.LocateFile(name)) return false;
  std::unique_ptr<vitrel::ZipReadStream> stream = archive.OpenCurrentFile();
  if (!stream) return false;
  out.clear();
  uint8_t chunk[kSkeletonReadChunk];
  for (;;) {
    const int32_t n = stream->ReadDataWithBuffer(chunk, sizeof(chunk));
    if (n < 0) {
      MapLogPrint(kMapLogWarn, kSkeletonTag, __func__, __LINE__, "ReadDataWithBuffer faild! return %d", n);
      stream->FinishedReading();
      return false;
    }
    if (n == 0) break;
    // Checked before the bytes are added, so out never outgrows the cap: with a cap of 10 and 8
    // bytes held, 2 more fit and 3 fail.
    if (out.size() + static_cast<size_t>(n) > cap) {
      VELD_LOGW(kSkeletonTag, "entry %s exceeds %u bytes", name, cap);
      stream->FinishedReading();
      return false;
    }
    out.insert(out.end(), chunk, chunk + n);
  }
  // The checksum verdict comes only at the end, so out can hold data even when the answer is
  // false.
  return stream->FinishedReading() == 0;
}

}  // namespace

// On false, config, width and height may already be filled, while data and size are written only
// on success. A width or height missing from the configuration keeps the caller's value.
bool unzipSkeletonFileGpsOverlay(const uint8_t* data, uint32_t size, SkeletonUnzipData* out) {
  if (data == nullptr || size == 0 || out == nullptr) return false;
  VELD_LOGI(kSkeletonTag, "UnzipSkeletonFile dataSize:%i", static_cast<int>(size));
  vitrel::ZipArchive archive(data, size);
  if (archive.GetOpenError() != 0) {
    archive.Close();
    return false;
  }
  uint32_t count = 0;
  vitrel::ZipEntryInfo* entries = archive.ListEntries(&count);
  VELD_LOGI(kSkeletonTag, "unFileCount:%i", static_cast<int>(count));
  // Frees the entries on every return from here on, using the count the list was made with.
  std::unique_ptr<vitrel::ZipEntryInfo, std::function<void(vitrel::ZipEntryInfo*)>> list(
      entries, [count](vitrel::ZipEntryInfo* e) { vitrel::ZipArchive::FreeEntryList(e, count); });
  if (entries == nullptr || count > kSkeletonMaxEntries) {
    if (count > kSkeletonMaxEntries) VELD_LOGW(kSkeletonTag, "too many entries: %u", count);
    archive.Close();
    return false;
  }
  std::string modelPath;
  for (uint32_t i = 0; i < count; ++i) {
    const char* name = entries[i].name;
    if (name == nullptr || IsDirectory(name) || Skipped(name) || strstr(name, kSkeletonConfigName) == nullptr) continue;
    std::vector<uint8_t> text;
    if (ReadEntry(archive, name, kSkeletonMaxConfigBytes, text)) {
      out->config.assign(text.begin(), text.end());
      qtk::dyobj::Dyobj root(new qtk::dyobj::details::DyobjAllocator());
      if (root.ParseJson(out->config.c_str()) && root.Kind() == qtk::dyobj::kDyobjObject &&
          root.HasMember("resources_pro")) {
        qtk::dyobj::Dyobj pro = root.GetMember("resources_pro");
        if (pro.Kind() == qtk::dyobj::kDyobjObject && pro.HasMember("glb")) {
          qtk::dyobj::Dyobj glb = pro.GetMember("glb");
          if (glb.Kind() == qtk::dyobj::kDyobjObject) {
            if (glb.HasMember("path")) glb.GetMember("path").GetString(modelPath);
            if (glb.HasMember("width")) glb.GetMember("width").Get(out->width);
            if (glb.HasMember("height")) glb.GetMember("height").Get(out->height);
          }
        }
      }
    }
    // Only the first matching entry is tried, even if it cannot be read or names no model.
    break;
  }
  bool found = false;
  // strstr finds an empty string in every name, so without this test the first file would be taken
  // as the model.
  if (!modelPath.empty()) {
    for (uint32_t i = 0; i < count; ++i) {
      const char* name = entries[i].name;
      if (name == nullptr || IsDirectory(name) || Skipped(name) || strstr(name, modelPath.c_str()) == nullptr) continue;
      // The declared size may lie; the read checks the cap again.
      if (entries[i].uncompressed_size > kSkeletonMaxModelBytes) {
        VELD_LOGW(kSkeletonTag, "model %s declares %u bytes", name, entries[i].uncompressed_size);
        break;
      }
      std::vector<uint8_t> model;
      if (ReadEntry(archive, name, kSkeletonMaxModelBytes, model) && !model.empty()) {
        // The size is taken first, since the swap leaves the old contents of out->data in model.
        out->size = static_cast<uint32_t>(model.size());
        out->data.swap(model);
        found = true;
      }
      break;
    }
  }
  archive.Close();
  return found;
}

void releaseSkeletonFileGpsOverlay(SkeletonUnzipData* out) {
  if (out == nullptr) return;
  // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
  std::vector<uint8_t>().swap(out->data);
  out->size = 0;
  out->config.clear();
}

}  // namespace veld
