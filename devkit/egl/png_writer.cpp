/*
 * Checks the arguments, then has libpng encode one RGBA image through a shared row writer that
 * either fills a stdio file or appends to a string. The file function opens, flushes and closes
 * the file around that writer and removes it on failure; the memory function clears the string
 * instead. Errors inside libpng are logged by a callback and jump back into the row writer, which
 * frees its structures and returns false.
 */
#include "devkit/egl/png_writer.h"

#include <png.h>
#include <sys/stat.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/log.h"

namespace devkit {
namespace {

const char kPngLogTag[] = "platform";

// libpng requires an error handler not to return, so this jumps to the setjmp in PngWriteRows once
// the message is logged.
void PngOnError(png_structp png, png_const_charp message) {
  platform::LogPrint(platform::kLogError, kPngLogTag, "png: %s", message);
  png_longjmp(png, 1);
}

void PngOnWarning(png_structp, png_const_charp message) {
  platform::LogPrint(platform::kLogWarn, kPngLogTag, "png: %s", message);
}

void PngAppend(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), length);
}

// Passed instead of null because libpng would then use its own flush, which treats the io pointer
// as a FILE, and here it is a string.
void PngFlushNothing(png_structp) {}

bool PngSizeOk(uint32_t width, uint32_t height, size_t stride) {
  return width != 0 && height != 0 && width <= kPngMaxDimension && height <= kPngMaxDimension &&
         stride >= size_t{width} * 4;
}

// Writes to `file`, or appends to `out` (most compressed) when `file` is
// null. libpng reports errors by longjmp back into this function, so nothing
// in it may need a destructor.
bool PngWriteRows(FILE* file, std::string* out, const uint8_t* pixels, uint32_t width, uint32_t height, size_t stride,
                  PngRowOrder order) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngOnError, PngOnWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // Set after both structures exist and before the output calls, so this one place frees them
  // whichever later step fails.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  if (file != nullptr) {
    png_init_io(png, file);
  } else {
    png_set_write_fn(png, out, PngAppend, PngFlushNothing);
    png_set_compression_level(png, 9);
  }
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (uint32_t y = 0; y < height; ++y) {
    // For kBottomUp and height 3, y = 0, 1, 2 takes memory rows 2, 1, 0.
    uint32_t row = order == PngRowOrder::kTopDown ? y : height - 1 - y;
    png_write_row(png, pixels + static_cast<size_t>(row) * stride);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool WritePngRgba(const char* path, const uint8_t* pixels, uint32_t width, uint32_t height, size_t stride,
                  PngRowOrder order) {
  if (path == nullptr || path[0] == '\0' || pixels == nullptr) {
    platform::LogPrint(platform::kLogError, kPngLogTag, "png: no path or no pixels");
    return false;
  }
  if (!PngSizeOk(width, height, stride)) {
    platform::LogPrint(platform::kLogError, kPngLogTag, "png: bad image %ux%u stride %zu for %s", width, height, stride,
                       path);
    return false;
  }
  // Only regular files are written, so that a failed write never removes
  // anything else that was at the path.
  struct stat st;
  // lstat does not follow a symbolic link, so a link is refused even when it points to a regular
  // file. A path with nothing there fails lstat and goes on to fopen.
  if (lstat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
    platform::LogPrint(platform::kLogError, kPngLogTag, "png: %s exists and is not a regular file", path);
    return false;
  }
  FILE* file = fopen(path, "wb");
  if (file == nullptr) {
    platform::LogPrint(platform::kLogError, kPngLogTag, "png: cannot open %s: %s", path, strerror(errno));
    return false;
  }
  bool ok = PngWriteRows(file, nullptr, pixels, width, height, stride, order);
  // Bytes may still sit in the stdio buffer, so a full disk can show up as late as here or in
  // fclose, which runs even after an earlier failure to release the stream.
  if (fflush(file) != 0) ok = false;
  if (fclose(file) != 0) ok = false;
  if (!ok) {
    platform::LogPrint(platform::kLogError, kPngLogTag, "png: writing %s failed", path);
    remove(path);
  }
  return ok;
}

bool EncodePngRgba(const uint8_t* pixels, uint32_t width, uint32_t height, size_t stride, PngRowOrder order,
                   std::string* out) {
  if (pixels == nullptr || out == nullptr || !PngSizeOk(width, height, stride)) {
    platform::LogPrint(platform::kLogError, kPngLogTag, "png: bad image %ux%u stride %zu to encode", width, height,
                       stride);
    return false;
  }
  // PngAppend adds to the end, so old contents would precede the PNG signature.
  out->clear();
  if (PngWriteRows(nullptr, out, pixels, width, height, stride, order)) return true;
  out->clear();
  return false;
}

}  // namespace devkit
