/*
 * Turns a glyph bitmap into a TGA file on disk for debugging. The record form of
 * saveGlyphCharacter unpacks its bitmap into the raw form, which finds or makes the folder, builds
 * a file name from name, text and clock, and passes the path to dumpBufferToFile. That one lays
 * out the whole file in memory and writes it in one go. The only shared state is the dump folder
 * string, reached through a mutex; setDumpFolder has to run before the first save for that save to
 * use it.
 */
#include "glyph/text/glyph_dump.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <mutex>
#include <vector>

#include "glyph/text/glyph_log.h"
#include "qtk/clock.h"
#include "qtk/file.h"
#include "qtk/strings.h"

namespace glyph {

namespace {

constexpr int32_t kTgaMaxSide = 65535;
constexpr uint8_t kTgaTrueColour = 2;
constexpr uint8_t kTgaBitsPerPixel = 24;
constexpr int32_t kTimeStampBytes = 64;
constexpr int32_t kErrorTextBytes = 128;

// A function-local static is built on first use, and C++ makes that thread-safe, so a dump made
// during static initialisation of another unit finds it ready.
std::mutex& DumpFolderMutex() {
  static std::mutex mutex;
  return mutex;
}

// Hands out a bare reference: the caller must hold DumpFolderMutex() for as long as it uses it.
std::string& DumpFolderText() {
  static std::string folder;
  return folder;
}

std::string ErrorText(int error) {
  char text[kErrorTextBytes] = "";
  // The GNU form answers a pointer to the text (possibly a static one).
  return std::string(strerror_r(error, text, sizeof text));
}

std::string TimeStamp() {
  const int64_t micros = qtk::WallClockMicros();
  qtk::DateTime now = {};
  qtk::LocalDateTimeOf(micros, &now);
  char text[kTimeStampBytes];
  // Date and milliseconds come from the same clock reading, so they cannot disagree. The last
  // field has no leading zeros: a reading of 1,007,000 microseconds ends in "-7".
  qtk::FormatString(text, sizeof text, "%04d%02d%02d-%02d%02d%02d-%d", now.year, now.month, now.day, now.hour,
                    now.minute, now.second, static_cast<int>((micros / 1000) % 1000));
  return text;
}

// 24-bit pixel bytes of one source pixel.
inline void TgaPixel(PixelMode mode, const uint8_t* s, uint8_t* d) {
  switch (mode) {
    case kPixelModeCoverage:
      d[0] = s[0], d[1] = s[0], d[2] = s[0];
      return;
    case kPixelModeArgb:
      d[0] = s[1], d[1] = s[2], d[2] = s[3];
      return;
    case kPixelModeRgba:
    case kPixelModeRgb:
      d[0] = s[0], d[1] = s[1], d[2] = s[2];
      return;
  }
}

}  // namespace

void UtilsPriv::dumpBufferToFile(const uint8_t* buf, int32_t w, int32_t h, PixelMode mode, const char* path) {
  if (buf == nullptr) return;
  const int32_t bpp = bytesPerPixel(mode);
  // The TGA header holds each side in 16 bits, which sets the upper limit. A null buf has already
  // returned above without a log line.
  if (path == nullptr || w <= 0 || h <= 0 || w > kTgaMaxSide || h > kTgaMaxSide || bpp == 0) {
    GLYPH_LOGE(kGlyphLogTagRender, "dump of %d x %d mode %d to %s refused !\n", w, h, static_cast<int>(mode),
               path != nullptr ? path : "(null)");
    return;
  }
  // Removing the old entry first means a new file is created instead of an existing one, or the
  // target of a link, being overwritten. The result is ignored, since usually there is nothing to
  // remove.
  unlink(path);
  FILE* file = qtk::OpenFile(path, "wb");
  if (file == nullptr) {
    GLYPH_LOGE(kGlyphLogTagRender, "fopen %s failed: %s !\n", path, ErrorText(errno).c_str());
    return;
  }
  const size_t width = static_cast<size_t>(w);
  // Zero filling matters: the header bytes not set below must be 0. Sides are stored low byte
  // first, so a width of 300 becomes 44, 1.
  std::vector<uint8_t> bytes(kTgaHeaderBytes + width * static_cast<size_t>(h) * 3, 0);
  bytes[2] = kTgaTrueColour;
  bytes[12] = static_cast<uint8_t>(w & 0xFF);
  bytes[13] = static_cast<uint8_t>(w >> 8);
  bytes[14] = static_cast<uint8_t>(h & 0xFF);
  bytes[15] = static_cast<uint8_t>(h >> 8);
  bytes[16] = kTgaBitsPerPixel;
  // bytes[17] = 0: the origin is the bottom left, so the bottom row comes first.
  uint8_t* out = bytes.data() + kTgaHeaderBytes;
  for (int32_t row = h - 1; row >= 0; --row) {
    const uint8_t* in = buf + static_cast<size_t>(row) * width * static_cast<size_t>(bpp);
    for (size_t x = 0; x < width; ++x, out += 3) TgaPixel(mode, in + x * static_cast<size_t>(bpp), out);
  }
  const size_t written = fwrite(bytes.data(), 1, bytes.size(), file);
  // The file is closed even after a short write, and the result counts, because buffered bytes may
  // reach the disk only here.
  const int closed = qtk::CloseFile(file);
  if (written != bytes.size() || closed != 0) {
    GLYPH_LOGE(kGlyphLogTagRender, "write %s failed: %s !\n", path, ErrorText(errno).c_str());
  }
}

std::string UtilsPriv::dumpFileName(const char* name, const char* text, const std::string& timeStamp) {
  std::string file = name != nullptr ? name : "";
  for (char& c : file) {
    if (c == '/' || c == '\\') c = '_';
  }
  if (text != nullptr && text[0] != '\0') {
    static const char kHex[] = "0123456789abcdef";
    file += '-';
    for (int32_t i = 0; i < kDumpTextBytes && text[i] != '\0'; ++i) {
      // char may be signed; without the cast a byte above 127 would give a negative index into
      // kHex. Bytes C3 A9 become "c3a9", and the text adds at most 96 digits. A cut inside a UTF-8
      // sequence does no harm to the name.
      const uint8_t byte = static_cast<uint8_t>(text[i]);
      file += kHex[byte >> 4];
      file += kHex[byte & 0x0F];
    }
  }
  file += '-';
  file += timeStamp;
  file += ".tga";
  return file;
}

void UtilsPriv::saveGlyphCharacter(const char* name, const uint8_t* buf, int32_t w, int32_t h, PixelMode mode,
                                   const char* text) {
  // Only zero sizes stop here; negative ones go on and are refused by dumpBufferToFile, after the
  // folder has been made.
  if (name == nullptr || buf == nullptr || w == 0 || h == 0) {
    GLYPH_LOGE(kGlyphLogTagRender, "save Bitmap is empty buf %p width %d height %d mode %d !\n",
               static_cast<const void*>(buf), w, h, static_cast<int>(mode));
    return;
  }
  std::string folder = dumpFolder();
  if (folder.empty()) folder = ".";
  folder += '/';
  folder += kGlyphDumpFolder;
  if (!qtk::IsDirectory(folder.c_str()) && qtk::CreateDirectory(folder.c_str(), true, false) != 0 &&
      !qtk::IsDirectory(folder.c_str())) {  // another thread may have made it meanwhile
    GLYPH_LOGE(kGlyphLogTagRender, "mkdir failed: %s !\n", folder.c_str());
    return;
  }
  const std::string path = folder + '/' + dumpFileName(name, text, TimeStamp());
  GLYPH_LOGI(kGlyphLogTagRender, "filePath = %s", path.c_str());
  dumpBufferToFile(buf, w, h, mode, path.c_str());
}

void UtilsPriv::saveGlyphCharacter(const GlyphBitmap* bitmap, const char* name, const char* text) {
  if (bitmap == nullptr) {
    GLYPH_LOGE(kGlyphLogTagRender, "save Bitmap is empty buf %p width %d height %d mode %d !\n", nullptr, 0, 0, 0);
    return;
  }
  // An empty record has null data and is refused by the call. The pixels are read in place, so the
  // record must not change until this returns.
  saveGlyphCharacter(name, bitmap->data(), bitmap->width(), bitmap->height(), bitmap->pixelMode(), text);
}

bool UtilsPriv::setDumpFolder(const char* path) {
  if (path == nullptr || path[0] == '\0') return false;
  std::lock_guard<std::mutex> lock(DumpFolderMutex());
  std::string& folder = DumpFolderText();
  // Test and assignment share one lock, so of two racing calls only one can win.
  if (!folder.empty()) return false;
  folder = path;
  return true;
}

std::string UtilsPriv::dumpFolder() {
  // The returned copy is made before the lock is released, so callers may use it freely
  // afterwards.
  std::lock_guard<std::mutex> lock(DumpFolderMutex());
  return DumpFolderText();
}

}  // namespace glyph
