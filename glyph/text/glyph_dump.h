// Debug dumps of glyph bitmaps: uncompressed 24-bit TGA files, written when
// an engine's dumpGlyphs setting is on (freshly loaded rasters, uploaded
// texture pages), into "glyph_dump" below the process-wide dump folder.
// Dumps never fail loudly: problems are logged (module "glyph", tag
// "render") and the call returns.
//
// File names are made from the caller's name, the glyph's text and a time
// stamp. The text is written as the hexadecimal digits of its UTF-8 bytes
// (at most kDumpTextBytes bytes of it) and path separators in the name
// become '_', so no text can lead a dump out of its folder.
//
// The dump folder is set once (the first non-empty path wins) and read under
// a lock; the dumps themselves keep no state. Any thread may call them.
#pragma once

#include <stdint.h>

#include <string>

#include "glyph/text/glyph_bitmap.h"

namespace glyph {

// Bytes of the TGA header.
inline constexpr int32_t kTgaHeaderBytes = 18;
// Bytes of a glyph's text that reach its dump's name (as 2 hex digits each).
inline constexpr int32_t kDumpTextBytes = 48;
// The folder below the dump folder that holds the dumps.
inline constexpr char kGlyphDumpFolder[] = "glyph_dump";

class UtilsPriv {
 public:
  UtilsPriv() = delete;

  // Writes the w x h bitmap `buf` of `mode` (w x h x bytes per pixel bytes,
  // rows top to bottom) to `path` as an uncompressed 24-bit TGA with its
  // origin at the bottom left: the 18-byte header, then the rows from the
  // bottom row up, 3 bytes a pixel (coverage three times; RGBA and RGB as
  // they are; ARGB without its A). Any file at `path` is replaced. Nothing
  // is written for a null buf or path, a size outside 1..65535 or a mode
  // outside 0 to 3.
  static void dumpBufferToFile(const uint8_t* buf, int32_t w, int32_t h, PixelMode mode, const char* path);

  // Writes the bitmap as "<folder>/glyph_dump/<name>-<text>-<time>.tga"
  // (without "-<text>" for a null or empty text), the folder being the dump
  // folder or "." while none is set, and <time> the local
  // "YYYYMMDD-hhmmss-<milliseconds>". Logs and returns for a null name or
  // buf, a zero size, or a folder that cannot be made.
  static void saveGlyphCharacter(const char* name, const uint8_t* buf, int32_t w, int32_t h, PixelMode mode,
                                 const char* text);
  // The same for a bitmap record's data, size and mode.
  static void saveGlyphCharacter(const GlyphBitmap* bitmap, const char* name, const char* text);

  // Sets the dump folder when `path` is not empty and no folder is set yet
  // (the first non-empty path wins). Returns whether `path` was taken.
  static bool setDumpFolder(const char* path);
  // The dump folder; empty while none is set.
  static std::string dumpFolder();

  // The dump's file name for a name, a text and a time stamp (exposed for
  // the tests).
  static std::string dumpFileName(const char* name, const char* text, const std::string& timeStamp);
};

}  // namespace glyph
