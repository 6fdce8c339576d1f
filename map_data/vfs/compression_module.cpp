/*
 * Turns database pages into records and back: compressPage runs the module's compress function and
 * then enciphers the result, and uncompressPage undoes the two steps in reverse. The modules are
 * plain functions that fill a caller's buffer and report a length; whatever they keep between
 * pages lives in the ModuleState of the context passed to them. Compressing, uncompressing and
 * ciphering all change state behind const references, so one CompressionContext must not be used
 * by two threads at once.
 */
#include "map_data/vfs/compression_module.h"

#include <openssl/evp.h>
#include <string.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>

#include "map_data/vfs/vfs_constants.h"

namespace fsdata {

using namespace vfsk;

// The streams start zeroed because deflateInit and inflateInit read the allocator fields. zlib's
// inner state points back at its z_stream, so a ModuleState must stay at one address once a stream
// is set up.
struct CompressionContext::ModuleState {
  ZSTD_CCtx* zstdCompress = nullptr;
  ZSTD_DCtx* zstdDecompress = nullptr;
  // zlib streams, set up on first use and reset for every page.
  z_stream deflater{};
  bool deflaterReady = false;
  z_stream inflater{};
  bool inflaterReady = false;
  ~ModuleState() {
    ZSTD_freeCCtx(zstdCompress);
    ZSTD_freeDCtx(zstdDecompress);
    // A stream may be ended only after its init succeeded, which the flag records; the zstd free
    // functions above accept null.
    if (deflaterReady) deflateEnd(&deflater);
    if (inflaterReady) inflateEnd(&inflater);
  }
};

namespace modules {

// ---- zlib
size_t zlibBound(size_t n) { return n + (n >> 12) + (n >> 14) + 11; }

int zlibCompress(const CompressionContext& ctx, uint8_t* out, size_t* outLen, const uint8_t* in, size_t inLen) {
  // A level out of range, such as the -1 of an absent URI parameter, becomes zlib's default. It
  // counts only when the stream is first set up, since deflateReset keeps the level.
  int level = (ctx.level() >= 0 && ctx.level() <= kZlibMaxLevel) ? ctx.level() : Z_DEFAULT_COMPRESSION;
  CompressionContext::ModuleState& st = ctx.moduleState();
  // One stream for every page: compress2's output without its set-up cost.
  if (!st.deflaterReady) {
    if (deflateInit(&st.deflater, level) != Z_OK) return kModuleNoMemory;
    st.deflaterReady = true;
  } else if (deflateReset(&st.deflater) != Z_OK) {
    return kModuleFailed;
  }
  z_stream& z = st.deflater;
  z.next_in = const_cast<Bytef*>(in);
  z.avail_in = static_cast<uInt>(inLen);
  z.next_out = out;
  z.avail_out = static_cast<uInt>(*outLen);
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) return kModuleFailed;
  *outLen = z.total_out;
  return kModuleOk;
}

int zlibUncompress(const CompressionContext& ctx, uint8_t* out, size_t* outLen, const uint8_t* in, size_t inLen) {
  CompressionContext::ModuleState& st = ctx.moduleState();
  if (!st.inflaterReady) {
    if (inflateInit(&st.inflater) != Z_OK) return kModuleNoMemory;
    st.inflaterReady = true;
  } else if (inflateReset(&st.inflater) != Z_OK) {
    return kModuleFailed;
  }
  z_stream& z = st.inflater;
  z.next_in = const_cast<Bytef*>(in);
  z.avail_in = static_cast<uInt>(inLen);
  z.next_out = out;
  z.avail_out = static_cast<uInt>(*outLen);  // capped at the page size
  // Reaching Z_STREAM_END also means that the stream's checksum matched. A stream that unpacks to
  // more than a page runs out of output space and fails here; a shorter one passes and is turned
  // down by uncompressPage.
  if (inflate(&z, Z_FINISH) != Z_STREAM_END) return kModuleFailed;
  *outLen = z.total_out;
  return kModuleOk;
}

// ---- zstd
size_t zstdBound(size_t n) { return ZSTD_compressBound(n); }

int zstdCompress(const CompressionContext& ctx, uint8_t* out, size_t* outLen, const uint8_t* in, size_t inLen) {
  int level = (ctx.level() >= 0 && ctx.level() <= ZSTD_maxCLevel()) ? ctx.level() : kZstdFallbackLevel;
  CompressionContext::ModuleState& st = ctx.moduleState();
  if (!st.zstdCompress) {
    st.zstdCompress = ZSTD_createCCtx();
    // Every frame carries the checksum of its content, which the reader
    // checks: a changed bit of a record is a damaged page, never a page
    // that reads with other content. Records written without it still
    // read.
    if (st.zstdCompress != nullptr && ZSTD_isError(ZSTD_CCtx_setParameter(st.zstdCompress, ZSTD_c_checksumFlag, 1))) {
      // Dropping the context keeps later pages from being written without a checksum; the next
      // call tries to create it again.
      ZSTD_freeCCtx(st.zstdCompress);
      st.zstdCompress = nullptr;
    }
  }
  if (!st.zstdCompress) return kModuleNoMemory;
  if (ZSTD_isError(ZSTD_CCtx_setParameter(st.zstdCompress, ZSTD_c_compressionLevel, level))) return kModuleFailed;
  // The context's parameters last from page to page. As the input length is known here, it goes
  // into the frame header, where zstdUncompress looks for it.
  size_t n = ZSTD_compress2(st.zstdCompress, out, *outLen, in, inLen);
  if (ZSTD_isError(n)) return kModuleFailed;
  *outLen = n;
  return kModuleOk;
}

int zstdUncompress(const CompressionContext& ctx, uint8_t* out, size_t* outLen, const uint8_t* in, size_t inLen) {
  unsigned long long declared = ZSTD_getFrameContentSize(in, inLen);
  if (declared == ZSTD_CONTENTSIZE_ERROR) return kModuleFailed;
  // A frame that does not state its size counts as 0 bytes, so one with any content fails in the
  // decompression below for lack of space.
  if (declared == ZSTD_CONTENTSIZE_UNKNOWN) declared = 0;
  if (declared > *outLen) return kModuleFailed;
  CompressionContext::ModuleState& st = ctx.moduleState();
  if (!st.zstdDecompress) st.zstdDecompress = ZSTD_createDCtx();
  if (!st.zstdDecompress) return kModuleNoMemory;
  size_t n = ZSTD_decompressDCtx(st.zstdDecompress, out, static_cast<size_t>(declared), in, inLen);
  if (ZSTD_isError(n) || n != declared) return kModuleFailed;
  *outLen = n;
  return kModuleOk;
}

// ---- bsr: the longest zero run cut out
size_t bsrBound(size_t n) { return n + kBsrPrefixBytes; }

// Scans the page once for its longest zero run and stores what lies around it. The page 5 0 0 7 0
// 0 0 9 has its longest run at 4 with length 3, so the record is 8 - 3 + 2 = 7 bytes: 0 4, then 5
// 0 0 7, then 9. A page without zeros grows by the two prefix bytes, which bsrBound allows for.
int bsrCompress(const CompressionContext&, uint8_t* out, size_t* outLen, const uint8_t* in, size_t inLen) {
  size_t bestStart = 0;
  size_t bestLen = 0;
  for (size_t i = 0; i < inLen;) {
    if (in[i] != 0) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < inLen && in[j] == 0) ++j;
    if (j - i > bestLen) {
      bestStart = i;
      bestLen = j - i;
    }
    i = j;
  }
  if (bestLen == 0) bestStart = 0;
  // The run's start has to fit in the two prefix bytes; a cut-off value would put the zeros in the
  // wrong place on reading.
  if (bestStart > kBsrMaxPrefix) return kModuleFailed;
  size_t recordLen = inLen - bestLen + kBsrPrefixBytes;
  if (recordLen > *outLen) return kModuleFailed;
  out[0] = static_cast<uint8_t>(bestStart >> 8);
  out[1] = static_cast<uint8_t>(bestStart);
  if (bestStart) memcpy(out + kBsrPrefixBytes, in, bestStart);
  size_t tail = inLen - bestStart - bestLen;
  if (tail) memcpy(out + kBsrPrefixBytes + bestStart, in + bestStart + bestLen, tail);
  *outLen = recordLen;
  return kModuleOk;
}

int bsrUncompress(const CompressionContext&, uint8_t* out, size_t* outLen, const uint8_t* in, size_t inLen) {
  size_t pageSize = *outLen;
  if (inLen < kBsrPrefixBytes) return kModuleFailed;
  size_t kept = inLen - kBsrPrefixBytes;
  if (kept > pageSize) return kModuleFailed;
  size_t prefix = (size_t(in[0]) << 8) | in[1];
  if (prefix > kept) return kModuleFailed;
  // The checks above keep this subtraction and the kept - prefix below from wrapping around. For a
  // 7-byte record of an 8-byte page, kept is 5 and the run 3.
  size_t run = pageSize - kept;
  memcpy(out, in + kBsrPrefixBytes, prefix);
  memset(out + prefix, 0, run);
  memcpy(out + prefix + run, in + kBsrPrefixBytes + prefix, kept - prefix);
  *outLen = pageSize;
  return kModuleOk;
}

// Containers name their module in the header, so renaming an entry would leave existing containers
// without a match.
const CompressionModule kModules[] = {
    {"zlib", zlibBound, zlibCompress, zlibUncompress},
    {"zstd", zstdBound, zstdCompress, zstdUncompress},
    {"bsr", bsrBound, bsrCompress, bsrUncompress},
};

}  // namespace modules

using namespace modules;

const CompressionModule* findCompressionModule(const std::string& name) {
  for (const CompressionModule& m : kModules) {
    if (name == m.name) return &m;
  }
  return nullptr;
}

// ---- record cipher

struct RecordCipher::Impl {
  EVP_CIPHER_CTX* enc = nullptr;
  EVP_CIPHER_CTX* dec = nullptr;
  ~Impl() {
    EVP_CIPHER_CTX_free(enc);
    EVP_CIPHER_CTX_free(dec);
  }
};

RecordCipher::RecordCipher() : impl_(new Impl) {}
RecordCipher::~RecordCipher() = default;

std::unique_ptr<RecordCipher> RecordCipher::create(const std::string& password) {
  uint8_t key[kCipherKeySize] = {};
  memcpy(key, password.data(), std::min(password.size(), kCipherKeySize));
  std::unique_ptr<RecordCipher> c(new RecordCipher);
  c->impl_->enc = EVP_CIPHER_CTX_new();
  c->impl_->dec = EVP_CIPHER_CTX_new();
  if (!c->impl_->enc || !c->impl_->dec) return nullptr;
  if (EVP_EncryptInit_ex(c->impl_->enc, EVP_aes_128_ecb(), nullptr, key, nullptr) != 1 ||
      EVP_DecryptInit_ex(c->impl_->dec, EVP_aes_128_ecb(), nullptr, key, nullptr) != 1) {
    return nullptr;
  }
  // With padding on, decryption would hold back the last block and the length checks in decrypt
  // would fail. Without it, whole blocks come out at once and no final call is needed, so the
  // contexts serve record after record.
  EVP_CIPHER_CTX_set_padding(c->impl_->enc, 0);
  EVP_CIPHER_CTX_set_padding(c->impl_->dec, 0);
  return c;
}

// Rounds down to whole blocks, then applies the cap: 40 bytes give 32, 100 bytes give 64, and a
// record under 16 bytes stays plain.
size_t RecordCipher::cipheredBytes(size_t length) {
  size_t blocks = length / kCipherBlockSize;
  if (blocks > kCipherMaxBlocks) blocks = kCipherMaxBlocks;
  return blocks * kCipherBlockSize;
}

bool RecordCipher::encrypt(uint8_t* record, size_t length) const {
  size_t n = cipheredBytes(length);
  if (n == 0) return true;
  uint8_t out[kCipherBlockSize * kCipherMaxBlocks];
  int outLen = 0;
  // Electronic codebook: each block on its own, so one call covers them all.
  if (EVP_EncryptUpdate(impl_->enc, out, &outLen, record, static_cast<int>(n)) != 1 || outLen != static_cast<int>(n)) {
    return false;
  }
  // The record is overwritten only once the cipher has succeeded, so a failed call leaves it as it
  // was.
  memcpy(record, out, n);
  return true;
}

bool RecordCipher::decrypt(const uint8_t* in, uint8_t* out, size_t length) const {
  size_t n = cipheredBytes(length);
  int outLen = 0;
  if (n &&
      (EVP_DecryptUpdate(impl_->dec, out, &outLen, in, static_cast<int>(n)) != 1 || outLen != static_cast<int>(n))) {
    return false;
  }
  if (length > n) memcpy(out + n, in + n, length - n);
  return true;
}

// ---- context

CompressionContext::CompressionContext(const CompressionModule* module, int level)
    : module_(module), level_(level), state_(new ModuleState) {}
CompressionContext::~CompressionContext() = default;

CompressionContext::ModuleState& CompressionContext::moduleState() const { return *state_; }

// A null password leaves records plain. The module must not be null, as the page methods
// dereference it unchecked. On failure *out is not touched.
int CompressionContext::open(const CompressionModule* module, int level, const std::string* password,
                             std::unique_ptr<CompressionContext>* out) {
  std::unique_ptr<CompressionContext> ctx(new CompressionContext(module, level));
  if (password) {
    ctx->cipher_ = RecordCipher::create(*password);
    if (!ctx->cipher_) return kModuleNoMemory;
  }
  *out = std::move(ctx);
  return kModuleOk;
}

int CompressionContext::compressPage(const uint8_t* page, size_t pageSize, std::vector<uint8_t>* record) {
  // The record is first sized for the worst case and cut to the real length afterwards; after a
  // failed compression it still has the larger size.
  record->resize(module_->bound(pageSize));
  size_t n = record->size();
  int rc = module_->compress(*this, record->data(), &n, page, pageSize);
  if (rc != kModuleOk) return rc;
  record->resize(n);
  if (cipher_ && !cipher_->encrypt(record->data(), n)) return kModuleFailed;
  return kModuleOk;
}

int CompressionContext::uncompressPage(const uint8_t* record, size_t length, uint8_t* page, size_t pageSize) {
  const uint8_t* in = record;
  if (cipher_) {
    // The buffer only grows, so bytes of an earlier, longer record may follow this one; the module
    // must therefore be given length, not scratch_.size().
    if (scratch_.size() < length) scratch_.resize(length);
    if (!cipher_->decrypt(record, scratch_.data(), length)) return kModuleFailed;
    in = scratch_.data();
  }
  size_t n = pageSize;
  int rc = module_->uncompress(*this, page, &n, in, length);
  if (rc != kModuleOk) return rc;
  return n == pageSize ? kModuleOk : kModuleFailed;
}

}  // namespace fsdata
