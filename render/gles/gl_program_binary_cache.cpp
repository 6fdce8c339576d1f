/*
 * Keeps driver-made program binaries in a map under the source keys of their two stages, and turns
 * that map into a blob and back. Initialize must run first with a context current: it decides
 * whether binaries are supported and hashes the driver's texts into the key that a blob must
 * carry. After that, Capture fills the map from linked programs, Load hands a binary back to the
 * driver, and Import and Export move the whole set. Import and Capture both store through Keep,
 * which enforces the limits on count and size.
 */
#include "render/gles/gl_program_binary_cache.h"

#include <EGL/egl.h>
#include <GLES3/gl32.h>
#include <string.h>
#include <GLES2/gl2ext.h>

#include "render/base/log.h"

namespace vitrel {

namespace {

// These two constants feed both the source keys and the driver key. Changing either one makes
// blobs saved earlier count as those of another driver.
constexpr uint64_t kPbcFnvOffset = 1469598103934665603ull;
constexpr uint64_t kPbcFnvPrime = 1099511628211ull;

// Built byte by byte, so neither the alignment of p nor the byte order of the machine matters. The
// bytes 50 42 43 31 give 0x31434250, the blob's magic.
uint32_t PbcReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

uint64_t PbcReadU64(const uint8_t* p) {
  return static_cast<uint64_t>(PbcReadU32(p)) | static_cast<uint64_t>(PbcReadU32(p + 4)) << 32;
}

// Clears the GL errors a refused call left (bounded: a lost context may
// keep answering one).
void PbcDrainErrors() {
  constexpr int kPbcMaxErrors = 8;
  for (int i = 0; i < kPbcMaxErrors && glGetError() != GL_NO_ERROR; ++i) {
  }
}

void PbcPutU32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Low half first, the order PbcReadU64 expects.
void PbcPutU64(std::vector<uint8_t>* out, uint64_t v) {
  PbcPutU32(out, static_cast<uint32_t>(v));
  PbcPutU32(out, static_cast<uint32_t>(v >> 32));
}

uint64_t PbcHashText(uint64_t hash, const GLubyte* text) {
  // A missing text leaves the hash as it was, without even a separator.
  if (text == nullptr) return hash;
  const char* s = reinterpret_cast<const char*>(text);
  const size_t n = strlen(s);
  for (size_t i = 0; i < n; ++i) hash = (hash ^ static_cast<uint8_t>(s[i])) * kPbcFnvPrime;
  // A separator, so that "ab"+"c" and "a"+"bc" differ.
  return (hash ^ 0xffu) * kPbcFnvPrime;
}

// The ES 2 entry points of GL_OES_get_program_binary.
struct PbcOesFunctions {
  PFNGLGETPROGRAMBINARYOESPROC get = nullptr;
  PFNGLPROGRAMBINARYOESPROC load = nullptr;
};

// The lookup runs once, at the first call, and the result is kept for the life of the process.
// Either pointer can be null; Initialize then leaves the cache unsupported, so Capture and Load
// never call through it.
const PbcOesFunctions& PbcOes() {
  static const PbcOesFunctions functions = [] {
    PbcOesFunctions f;
    f.get = reinterpret_cast<PFNGLGETPROGRAMBINARYOESPROC>(eglGetProcAddress("glGetProgramBinaryOES"));
    f.load = reinterpret_cast<PFNGLPROGRAMBINARYOESPROC>(eglGetProcAddress("glProgramBinaryOES"));
    return f;
  }();
  return functions;
}

// Drops the entries listed so far, so that a blob found bad halfway leaves an empty list.
template <class T>
bool PbcFail(std::vector<T>* out) {
  out->clear();
  return false;
}

}  // namespace

uint64_t ProgramSourceKey(const char* data, size_t size) {
  uint64_t hash = kPbcFnvOffset;
  for (size_t i = 0; i < size; ++i) hash = (hash ^ static_cast<uint8_t>(data[i])) * kPbcFnvPrime;
  // The length goes in too: equal hashes of texts of other lengths do not
  // share a key.
  return (hash ^ static_cast<uint64_t>(size)) * kPbcFnvPrime;
}

void OGLProgramBinaryCache::Initialize(bool es3, bool has_extension) {
  // Comes first so that the early return below leaves the cache empty, unsupported and with driver
  // key 0.
  Reset();
  es3_ = es3;
  if (!es3 && (!has_extension || PbcOes().get == nullptr || PbcOes().load == nullptr)) return;
  // Stays 0 when the query fails, which then reads as no support.
  GLint formats = 0;
  glGetIntegerv(es3 ? GL_NUM_PROGRAM_BINARY_FORMATS : GL_NUM_PROGRAM_BINARY_FORMATS_OES, &formats);
  PbcDrainErrors();
  supported_ = formats > 0;
  // Chains vendor, renderer and version into one hash, so a driver update that changes its version
  // text gives a new key and old blobs are dropped.
  uint64_t key = PbcHashText(kPbcFnvOffset, glGetString(GL_VENDOR));
  key = PbcHashText(key, glGetString(GL_RENDERER));
  driver_key_ = PbcHashText(key, glGetString(GL_VERSION));
  VITREL_LOGI(kLogTagOgl, "program binaries: formats=%d supported=%d", static_cast<int>(formats), supported_ ? 1 : 0);
}

// Makes no GL call, so it needs no current context.
void OGLProgramBinaryCache::Reset() {
  supported_ = false;
  driver_key_ = 0;
  total_bytes_ = 0;
  entries_.clear();
  loaded_ = 0;
  refused_ = 0;
  changed_since_import_ = false;
}

// Nothing is evicted to make room: a binary that would break a limit is refused and the map stays
// as it was.
bool OGLProgramBinaryCache::Keep(const Key& key, uint32_t format, std::vector<uint8_t> binary) {
  if (binary.empty() || binary.size() > kProgramBinaryMaxEntryBytes) return false;
  auto it = entries_.find(key);
  // The bytes of an entry about to be replaced do not count against the limit. With 30 MB kept,
  // swapping a 3 MB binary for one of 4 MB gives 31 MB and passes the 32 MB limit.
  const size_t replaced = it != entries_.end() ? it->second.binary.size() : 0;
  if (it == entries_.end() && entries_.size() >= kProgramBinaryMaxEntries) return false;
  if (total_bytes_ - replaced + binary.size() > kProgramBinaryMaxTotalBytes) return false;
  total_bytes_ = total_bytes_ - replaced + binary.size();
  Entry& entry = entries_[key];
  entry.format = format;
  entry.binary = std::move(binary);
  return true;
}

// The listed entries point into `data`, which must therefore outlive `out`. Magic, version and
// driver key are checked before the count, and the count before the entries: a blob of 68 bytes
// can claim at most (68 - 20) / 24 = 2 of them.
bool OGLProgramBinaryCache::ParseBlob(const uint8_t* data, size_t size, uint64_t driver_key,
                                      std::vector<BlobEntry>* out) {
  out->clear();
  if (data == nullptr || size < kProgramBinaryBlobHeaderBytes) return false;
  if (PbcReadU32(data) != kProgramBinaryBlobMagic || PbcReadU32(data + 4) != kProgramBinaryBlobVersion) {
    VITREL_LOGI(kLogTagOgl, "program binaries: unknown blob");
    return false;
  }
  if (PbcReadU64(data + 8) != driver_key) {
    VITREL_LOGI(kLogTagOgl, "program binaries: blob of another driver");
    return false;
  }
  const uint32_t count = PbcReadU32(data + 16);
  if (count == 0 || count > kProgramBinaryMaxEntries) return false;
  // Every entry needs its header: a count the size cannot hold is refused
  // before anything is reserved for it.
  if (count > (size - kProgramBinaryBlobHeaderBytes) / kProgramBinaryEntryHeaderBytes) return false;
  out->reserve(count);
  size_t offset = kProgramBinaryBlobHeaderBytes;
  size_t total = 0;
  for (uint32_t i = 0; i < count; ++i) {
    // Compares with what is left instead of adding to offset, so the sum cannot wrap; testing
    // offset > size first keeps the subtraction from wrapping.
    if (offset > size || kProgramBinaryEntryHeaderBytes > size - offset) return PbcFail(out);
    const uint8_t* p = data + offset;
    BlobEntry entry;
    entry.key.vertex = PbcReadU64(p);
    entry.key.pixel = PbcReadU64(p + 8);
    entry.format = PbcReadU32(p + 16);
    entry.length = PbcReadU32(p + 20);
    offset += kProgramBinaryEntryHeaderBytes;
    // The same limits as in Keep, so an entry accepted here is not refused there for its own size.
    if (entry.length == 0 || entry.length > kProgramBinaryMaxEntryBytes || entry.length > size - offset) {
      return PbcFail(out);
    }
    total += entry.length;
    if (total > kProgramBinaryMaxTotalBytes) return PbcFail(out);
    entry.data = data + offset;
    out->push_back(entry);
    offset += entry.length;
  }
  // The entries must fill the blob exactly; bytes left over at the end make it malformed.
  if (offset != size) return PbcFail(out);
  return true;
}

bool OGLProgramBinaryCache::Import(const uint8_t* data, size_t size) {
  if (!supported_) return false;
  // The entries are kept only when the whole blob is well formed.
  std::vector<BlobEntry> parsed;
  if (!ParseBlob(data, size, driver_key_, &parsed)) return false;
  // Copies the bytes out, so the caller may free the blob afterwards. Entries join those already
  // kept: an equal key is replaced, and one that no longer fits under the limits is left out.
  for (const BlobEntry& e : parsed) Keep(e.key, e.format, std::vector<uint8_t>(e.data, e.data + e.length));
  changed_since_import_ = false;
  VITREL_LOGI(kLogTagOgl, "program binaries: imported %u", static_cast<unsigned>(parsed.size()));
  return true;
}

bool OGLProgramBinaryCache::Export(std::vector<uint8_t>* out) const {
  if (out == nullptr) return false;
  out->clear();
  if (!supported_ || entries_.empty()) return false;
  // The exact size of the blob, so the vector need not grow while it is filled: binaries of 1000
  // and 500 bytes give 20 + 2 * 24 + 1500 = 1568.
  out->reserve(kProgramBinaryBlobHeaderBytes + entries_.size() * kProgramBinaryEntryHeaderBytes + total_bytes_);
  PbcPutU32(out, kProgramBinaryBlobMagic);
  PbcPutU32(out, kProgramBinaryBlobVersion);
  PbcPutU64(out, driver_key_);
  PbcPutU32(out, static_cast<uint32_t>(entries_.size()));
  for (const auto& item : entries_) {
    // The field order must match the offsets 0, 8, 16 and 20 that ParseBlob reads; a change here
    // needs one there and a new layout version.
    PbcPutU64(out, item.first.vertex);
    PbcPutU64(out, item.first.pixel);
    PbcPutU32(out, item.second.format);
    PbcPutU32(out, static_cast<uint32_t>(item.second.binary.size()));
    out->insert(out->end(), item.second.binary.begin(), item.second.binary.end());
  }
  return true;
}

void OGLProgramBinaryCache::PrepareLink(uint32_t program) const {
  // The hint takes effect at the next link, so it has to be set before. It is an ES 3 parameter,
  // hence nothing is done for the ES 2 extension.
  if (supported_ && es3_) glProgramParameteri(program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
}

void OGLProgramBinaryCache::Capture(const Key& key, uint32_t program) {
  if (!supported_) return;
  GLint length = 0;
  glGetProgramiv(program, es3_ ? GL_PROGRAM_BINARY_LENGTH : GL_PROGRAM_BINARY_LENGTH_OES, &length);
  // Checked before the allocation, so an oversized binary costs no memory. A program without a
  // binary reports length 0 and is skipped too.
  if (length <= 0 || static_cast<uint32_t>(length) > kProgramBinaryMaxEntryBytes) {
    PbcDrainErrors();
    return;
  }
  std::vector<uint8_t> binary(static_cast<size_t>(length));
  GLsizei written = 0;
  GLenum format = 0;
  if (es3_) {
    glGetProgramBinary(program, length, &written, &format, binary.data());
  } else {
    PbcOes().get(program, length, &written, &format, binary.data());
  }
  if (glGetError() != GL_NO_ERROR || written <= 0 || written > length) {
    PbcDrainErrors();
    return;
  }
  // The driver may write fewer bytes than it announced; the unused tail must not be stored as part
  // of the binary.
  binary.resize(static_cast<size_t>(written));
  // Set only when the binary was really stored, so a refusal by Keep does not make the saved file
  // look stale.
  if (Keep(key, format, std::move(binary))) changed_since_import_ = true;
}

bool OGLProgramBinaryCache::Load(const Key& key, uint32_t program) {
  if (!supported_) return false;
  auto it = entries_.find(key);
  if (it == entries_.end()) return false;
  const Entry& entry = it->second;
  const GLsizei length = static_cast<GLsizei>(entry.binary.size());
  if (es3_) {
    glProgramBinary(program, entry.format, entry.binary.data(), length);
  } else {
    PbcOes().load(program, entry.format, entry.binary.data(), length);
  }
  // Starts as GL_FALSE, so a query that fails counts as a refused binary.
  GLint status = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &status);
  // A refused binary (another format, a driver update, damaged bytes) leaves
  // an error behind; the program is linked from its stages instead.
  if (status != GL_TRUE) {
    PbcDrainErrors();
    VITREL_LOGI(kLogTagOgl, "program binaries: driver refused a binary (format 0x%x)",
                static_cast<unsigned>(entry.format));
    // `entry` refers into the map, so its size is taken off the total before erase ends its life.
    // With the entry gone, Holds answers false and a later Capture can store a fresh binary under
    // the key.
    total_bytes_ -= entry.binary.size();
    entries_.erase(it);
    ++refused_;
    changed_since_import_ = true;
    return false;
  }
  ++loaded_;
  return true;
}

}  // namespace vitrel
