// Zip archives for tests, written with minizip's zip writer.
#pragma once

#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace codec_test {

struct ZipTestEntry {
  std::string name;
  std::string body;
  // Deflate by default; 0 stores the body as it is, which makes compressed and uncompressed size
  // equal.
  int method = Z_DEFLATED;
};

// Writes the entries with minizip to a temporary file and answers its bytes.
inline std::vector<uint8_t> BuildZip(const std::vector<ZipTestEntry>& entries) {
  // mkstemp writes the chosen name into this array, so it cannot be a string constant.
  char path[] = "/tmp/codec_zip_XXXXXX";
  const int fd = mkstemp(path);
  // Checks use EXPECT because ASSERT returns without a value and does not compile in a function
  // with a result.
  EXPECT_GE(fd, 0);
  // Just the unique name is needed; minizip opens the path itself.
  close(fd);
  zipFile zip = zipOpen64(path, APPEND_STATUS_CREATE);
  EXPECT_NE(zip, nullptr);
  for (const ZipTestEntry& e : entries) {
    zip_fileinfo info = {};
    EXPECT_EQ(zipOpenNewFileInZip64(zip, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, e.method,
                                    Z_DEFAULT_COMPRESSION, 0),
              ZIP_OK);
    EXPECT_EQ(zipWriteInFileInZip(zip, e.body.data(), static_cast<unsigned>(e.body.size())), ZIP_OK);
    EXPECT_EQ(zipCloseFileInZip(zip), ZIP_OK);
  }
  // Closing writes the central directory, so the bytes are read after it.
  EXPECT_EQ(zipClose(zip, nullptr), ZIP_OK);
  std::vector<uint8_t> bytes;
  FILE* f = fopen(path, "rb");
  EXPECT_NE(f, nullptr);
  for (int c; (c = fgetc(f)) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
  fclose(f);
  unlink(path);
  return bytes;
}

}  // namespace codec_test
