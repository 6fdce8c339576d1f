/*
 * Exercises the page compression modules and the record cipher against fixed byte tables, direct
 * zlib and zstd calls, and a plain AES reference. Module tests open a context by name, level and
 * optional password, compress one page into a record, and expect it to decode only into a buffer
 * of exactly the page's size. Cipher tests run RecordCipher on bare buffers, or through a context
 * that has the wrong password or none. Larger pages come from a seeded generator, so a failure
 * repeats with the same bytes.
 */
#include "map_data/vfs/compression_module.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <string.h>
#include <zlib.h>
#include <zstd.h>

#include <random>
#include <string>
#include <vector>

#include "map_data/vfs/vfs_constants.h"

namespace fsdata {
namespace {

// A null password opens the context without a cipher. The name must be one the module table knows,
// because the lookup result goes to open unchecked. EXPECT is used since gtest's ASSERT macros
// cannot stand in a function that returns a value, so a failed open is recorded but does not end
// the test.
std::unique_ptr<CompressionContext> context(const char* name, int level = vfsk::kDefaultLevel,
                                            const std::string* password = nullptr) {
  std::unique_ptr<CompressionContext> ctx;
  EXPECT_EQ(0, CompressionContext::open(findCompressionModule(name), level, password, &ctx));
  return ctx;
}

// Each int is cut to its low eight bits, so values must lie in 0 to 255 to arrive unchanged.
std::vector<uint8_t> bytes(std::initializer_list<int> v) {
  std::vector<uint8_t> out;
  for (int b : v) out.push_back(static_cast<uint8_t>(b));
  return out;
}

TEST(CompressionModuleTest, TableHasThreeModulesByExactName) {
  EXPECT_NE(nullptr, findCompressionModule("zlib"));
  EXPECT_NE(nullptr, findCompressionModule("zstd"));
  EXPECT_NE(nullptr, findCompressionModule("bsr"));
  EXPECT_EQ(nullptr, findCompressionModule("ZSTD"));
  EXPECT_EQ(nullptr, findCompressionModule("zst"));
  EXPECT_EQ(nullptr, findCompressionModule(""));
  // The worst bsr record is a page without a zero byte: all 4096 bytes behind a two-byte position,
  // 4098 in total.
  EXPECT_EQ(4096u + 2, findCompressionModule("bsr")->bound(4096));
  EXPECT_EQ(4096u + 1 + 0 + 11, findCompressionModule("zlib")->bound(4096));
}

// A bsr record is a two-byte position, high byte first, followed by the page with its longest run
// of zeros cut out. The run's length is not stored; it is the page size less the bytes that follow
// the position. For {1, 0, 2, 0, 0, 0, 3} the run starts at 3, so the record is {0, 3} and {1, 0,
// 2, 3}, and decoding puts back 7 - 4 = 3 zeros there. This is why the decoder must be given the
// exact page size.
TEST(CompressionModuleTest, BsrCases) {
  struct Case {
    const char* what;
    std::vector<uint8_t> page;
    std::vector<uint8_t> record;
  };
  const Case cases[] = {
      {"no zero byte", bytes({1, 2, 3, 4}), bytes({0, 0, 1, 2, 3, 4})},
      {"run at the start", bytes({0, 0, 0, 7, 8}), bytes({0, 0, 7, 8})},
      {"run at the end", bytes({5, 0, 0}), bytes({0, 1, 5})},
      {"two equal runs: the first goes", bytes({1, 0, 0, 2, 0, 0, 3}), bytes({0, 1, 1, 2, 0, 0, 3})},
      {"the longest run goes", bytes({1, 0, 2, 0, 0, 0, 3}), bytes({0, 3, 1, 0, 2, 3})},
      {"all zero", bytes({0, 0, 0, 0}), bytes({0, 0})},
  };
  auto ctx = context("bsr");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> record;
    ASSERT_EQ(0, ctx->compressPage(c.page.data(), c.page.size(), &record));
    EXPECT_EQ(c.record, record);
    // Filled with a nonzero byte so that the decoder has to write the run's zeros itself; a zeroed
    // buffer would hide a run that was skipped.
    std::vector<uint8_t> back(c.page.size(), 0xEE);
    ASSERT_EQ(0, ctx->uncompressPage(record.data(), record.size(), back.data(), back.size()));
    EXPECT_EQ(c.page, back);
  }
  // Records that do not describe one page are refused.
  std::vector<uint8_t> page(4);
  // For a page of 4 bytes: one byte is too short to hold a position, position 5 lies past the 2
  // bytes that follow it, and 5 bytes do not fit the page.
  const std::vector<uint8_t> bad[] = {bytes({0}), bytes({0, 5, 1, 2}), bytes({0, 0, 1, 2, 3, 4, 5})};
  for (const auto& r : bad) EXPECT_NE(0, ctx->uncompressPage(r.data(), r.size(), page.data(), page.size()));
}

// Each 64-byte stretch has 40 bytes of small values from 0 to 7 and then 24 zeros, so zlib and
// zstd have something to shrink and bsr finds a run of at least 24. The same n and seed give the
// same page.
std::vector<uint8_t> samplePage(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> page(n);
  for (size_t i = 0; i < n; ++i) page[i] = (i % 64 < 40) ? static_cast<uint8_t>(rng() % 8) : 0;
  return page;
}

TEST(CompressionModuleTest, ZlibAndZstdRoundTripWithAndWithoutCipher) {
  const std::string password = "secret";
  for (const char* name : {"zlib", "zstd", "bsr"}) {
    // The cast gives both list entries one pointer type; a bare nullptr beside &password would
    // leave the list's type undeducible.
    for (const std::string* pw : {static_cast<const std::string*>(nullptr), &password}) {
      SCOPED_TRACE(std::string(name) + (pw ? " ciphered" : ""));
      auto ctx = context(name, vfsk::kDefaultLevel, pw);
      for (size_t size : {512u, 4096u, 65536u}) {
        std::vector<uint8_t> page = samplePage(size, static_cast<uint32_t>(size));
        std::vector<uint8_t> record;
        ASSERT_EQ(0, ctx->compressPage(page.data(), page.size(), &record));
        // Holds for ciphered records too, as the cipher works in place and adds no bytes.
        EXPECT_LE(record.size(), ctx->module().bound(size));
        std::vector<uint8_t> back(size);
        ASSERT_EQ(0, ctx->uncompressPage(record.data(), record.size(), back.data(), back.size()));
        EXPECT_EQ(page, back);
        // A page of another size is refused, not cut.
        std::vector<uint8_t> small(size / 2);
        EXPECT_NE(0, ctx->uncompressPage(record.data(), record.size(), small.data(), small.size()));
      }
    }
  }
}

// A zstd record carries the checksum of its content: a record with any one
// bit changed does not read as another page (a change of a field that does
// not shape the content may read as the same page). (A zlib stream's
// Adler-32 lets a few changed records read; the values stored in pages carry
// checks of their own.)
TEST(CompressionModuleTest, AChangedBitOfAZstdRecordNeverReadsAsAnotherPage) {
  for (const char* name : {"zstd"}) {
    SCOPED_TRACE(name);
    // No password here: with the cipher, one changed bit in the enciphered head would scramble its
    // whole 16-byte block, and the test would no longer show what the checksum does with a single
    // bit.
    auto ctx = context(name, vfsk::kDefaultLevel, nullptr);
    const std::vector<uint8_t> page = samplePage(4096, 7);
    std::vector<uint8_t> record;
    ASSERT_EQ(0, ctx->compressPage(page.data(), page.size(), &record));
    size_t other = 0;
    for (size_t at = 0; at < record.size(); ++at) {
      for (int bit = 0; bit < 8; ++bit) {
        std::vector<uint8_t> changed = record;
        changed[at] = static_cast<uint8_t>(changed[at] ^ (1 << bit));
        std::vector<uint8_t> back(page.size());
        // A refusal and a decode to the same page both pass; a successful decode to different
        // bytes counts as a failure.
        if (ctx->uncompressPage(changed.data(), changed.size(), back.data(), back.size()) == 0 && back != page) {
          ++other;
          ADD_FAILURE() << "bit " << bit << " of byte " << at << " of " << record.size();
        }
      }
    }
    EXPECT_EQ(0u, other) << "changed records that read as another page";
  }
}

// The records are compared byte for byte with what the libraries give at the fallback level, so a
// change of fallback or of a frame flag shows up here. Level 12 is above zlib's highest, 9. Level
// -5 is one zstd itself would accept, but the module replaces it with 1.
TEST(CompressionModuleTest, LevelsOutsideTheRangeUseTheDefault) {
  std::vector<uint8_t> page = samplePage(4096, 3);
  std::vector<uint8_t> record;
  ASSERT_EQ(0, context("zlib", 12)->compressPage(page.data(), page.size(), &record));
  std::vector<uint8_t> expected(compressBound(page.size()));
  // In and out: compress2 reads the buffer's capacity from n and leaves the stream's length there.
  uLongf n = expected.size();
  ASSERT_EQ(Z_OK, compress2(expected.data(), &n, page.data(), page.size(), Z_DEFAULT_COMPRESSION));
  expected.resize(n);
  EXPECT_EQ(expected, record);

  // zstd at its fallback level 1, with the content checksum its records
  // carry.
  ASSERT_EQ(0, context("zstd", -5)->compressPage(page.data(), page.size(), &record));
  // The zlib comparison shrank this buffer to its own result, so it has to grow again before zstd
  // writes into it.
  expected.resize(ZSTD_compressBound(page.size()));
  ZSTD_CCtx* cctx = ZSTD_createCCtx();
  ASSERT_NE(nullptr, cctx);
  ASSERT_FALSE(ZSTD_isError(ZSTD_CCtx_setParameter(cctx, ZSTD_c_checksumFlag, 1)));
  ASSERT_FALSE(ZSTD_isError(ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, 1)));
  size_t z = ZSTD_compress2(cctx, expected.data(), expected.size(), page.data(), page.size());
  ZSTD_freeCCtx(cctx);
  ASSERT_FALSE(ZSTD_isError(z));
  expected.resize(z);
  EXPECT_EQ(expected, record);
  // A frame written without the checksum (an older build's) still reads.
  std::vector<uint8_t> unchecked(ZSTD_compressBound(page.size()));
  // The compression runs with the buffer at full size, and the resize then cuts it to the length
  // returned.
  unchecked.resize(ZSTD_compress(unchecked.data(), unchecked.size(), page.data(), page.size(), 1));
  std::vector<uint8_t> back(page.size());
  EXPECT_EQ(0, context("zstd", -5)->uncompressPage(unchecked.data(), unchecked.size(), back.data(), back.size()));
  EXPECT_EQ(page, back);
}

TEST(CompressionModuleTest, ZstdRefusesFramesLargerThanThePage) {
  std::vector<uint8_t> page = samplePage(8192, 4);
  std::vector<uint8_t> record;
  ASSERT_EQ(0, context("zstd")->compressPage(page.data(), page.size(), &record));
  std::vector<uint8_t> out(4096);
  EXPECT_NE(0, context("zstd")->uncompressPage(record.data(), record.size(), out.data(), out.size()));
  // A frame without a declared size yields 0 bytes: not a page.
  ZSTD_CCtx* cctx = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_contentSizeFlag, 0);
  std::vector<uint8_t> frame(ZSTD_compressBound(4096));
  // Exactly 4096 bytes go in, the size of out, so the refusal comes from the missing size and not
  // from the length. The absent checksum is no cause either, since such frames are read in the
  // test above.
  size_t n = ZSTD_compress2(cctx, frame.data(), frame.size(), page.data(), 4096);
  ZSTD_freeCCtx(cctx);
  ASSERT_FALSE(ZSTD_isError(n));
  EXPECT_NE(0, context("zstd")->uncompressPage(frame.data(), n, out.data(), out.size()));
}

// The reference: AES-128-ECB of whole blocks with the given 16-byte key.
std::vector<uint8_t> ecb(const uint8_t* key, const std::vector<uint8_t>& in) {
  EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(c, EVP_aes_128_ecb(), nullptr, key, nullptr);
  // With padding off the output is as long as the input, which must then be a multiple of 16, and
  // the one update call delivers all of it.
  EVP_CIPHER_CTX_set_padding(c, 0);
  std::vector<uint8_t> out(in.size());
  int n = 0;
  EVP_EncryptUpdate(c, out.data(), &n, in.data(), static_cast<int>(in.size()));
  EVP_CIPHER_CTX_free(c);
  return out;
}

// The enciphered length is the record's length capped at 64 and rounded down to whole 16-byte
// blocks: 63 gives 48, 100 gives 64, and a record under 16 bytes stays plain.
TEST(RecordCipherTest, EnciphersOnlyTheFirstBlocks) {
  struct Case {
    size_t length;
    size_t ciphered;
  };
  const Case cases[] = {{0, 0}, {15, 0}, {16, 16}, {40, 32}, {63, 48}, {64, 64}, {100, 64}, {4096, 64}};
  uint8_t key[16] = {};
  memcpy(key, "0123456789abcdef", 16);
  auto cipher = RecordCipher::create("0123456789abcdefXYZW");  // 20 characters: the first 16 count
  ASSERT_NE(nullptr, cipher);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    EXPECT_EQ(c.ciphered, RecordCipher::cipheredBytes(c.length));
    std::vector<uint8_t> record(c.length);
    for (size_t i = 0; i < c.length; ++i) record[i] = static_cast<uint8_t>(i * 13 + 1);
    std::vector<uint8_t> plain = record;
    ASSERT_TRUE(cipher->encrypt(record.data(), record.size()));
    // Taken from the copy, because encrypt has already overwritten the start of record.
    std::vector<uint8_t> head(plain.begin(), plain.begin() + c.ciphered);
    std::vector<uint8_t> expected = ecb(key, head);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), record.begin()));
    EXPECT_TRUE(std::equal(plain.begin() + c.ciphered, plain.end(), record.begin() + c.ciphered));
    std::vector<uint8_t> back(c.length);
    // Decrypting goes to a separate buffer and must carry the plain tail over as well, since back
    // is compared in full.
    ASSERT_TRUE(cipher->decrypt(record.data(), back.data(), back.size()));
    EXPECT_EQ(plain, back);
  }
}

TEST(RecordCipherTest, ShortPasswordIsZeroPadded) {
  // The initialiser sets the 13 bytes after 'c' to zero, which is the padding expected of the
  // cipher.
  uint8_t key[16] = {'a', 'b', 'c'};
  auto cipher = RecordCipher::create("abc");
  ASSERT_NE(nullptr, cipher);
  std::vector<uint8_t> block(16, 0x42);
  std::vector<uint8_t> expected = ecb(key, block);
  ASSERT_TRUE(cipher->encrypt(block.data(), block.size()));
  EXPECT_EQ(expected, block);
}

// The zlib stream's header lies in the enciphered first block, so with a wrong key or no key the
// decoder starts on scrambled bytes and reports an error.
TEST(RecordCipherTest, WrongPasswordDoesNotYieldThePage) {
  std::string right = "right";
  std::string wrong = "wrong";
  std::vector<uint8_t> page = samplePage(4096, 9);
  std::vector<uint8_t> record;
  ASSERT_EQ(0, context("zlib", -1, &right)->compressPage(page.data(), page.size(), &record));
  std::vector<uint8_t> back(4096);
  EXPECT_NE(0, context("zlib", -1, &wrong)->uncompressPage(record.data(), record.size(), back.data(), back.size()));
  EXPECT_NE(0, context("zlib")->uncompressPage(record.data(), record.size(), back.data(), back.size()));
}

}  // namespace
}  // namespace fsdata
