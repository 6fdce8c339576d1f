/*
 * Turns a service body into the scene record bytes in two steps, stopping at the first failure.
 * OpenEnvelope first compares the leading CRC word with one computed over the rest, then decodes
 * that rest from base64 through a lookup table built at compile time. Output is cleared up front
 * and again on a bad character, so a failed call leaves no partial payload.
 */
#include "smartmap/scene/smart_scene_envelope.h"

#include "qtk/checksum.h"

namespace smartmap {
namespace {

constexpr uint8_t kNotBase64 = 0xFF;
constexpr uint8_t kPadding = '=';
constexpr uint32_t kBitsPerChar = 6;
constexpr uint32_t kCharsPerGroup = 4;
constexpr uint32_t kBytesPerGroup = 3;

// Decoded values run from 0 to 63, so 0xFF cannot be mistaken for one. The padding sign keeps 0xFF
// too, which is how padding inside the text gets refused.
struct Base64Table {
  uint8_t values[256];
  constexpr Base64Table() : values() {
    for (int i = 0; i < 256; ++i) values[i] = kNotBase64;
    for (int i = 0; i < 26; ++i) {
      values['A' + i] = static_cast<uint8_t>(i);
      values['a' + i] = static_cast<uint8_t>(26 + i);
    }
    for (int i = 0; i < 10; ++i) values['0' + i] = static_cast<uint8_t>(52 + i);
    values[static_cast<uint8_t>('+')] = 62;
    values[static_cast<uint8_t>('/')] = 63;
  }
};
constexpr Base64Table kTable;

uint32_t ReadLittleEndian32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
         (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

}  // namespace

EnvelopeResult CheckEnvelopeCrc(const uint8_t* body, size_t length, EnvelopeCrc& crc) {
  crc = EnvelopeCrc();
  if (body == nullptr || length < kEnvelopeCrcBytes) return EnvelopeResult::kTooShort;
  // Bodies beyond 4 GiB never reach here (the service's lengths are 32-bit),
  // but the CRC is computed in chunks so no length is cut.
  crc.expected = ReadLittleEndian32(body);
  uint32_t running = 0;
  const uint8_t* at = body + kEnvelopeCrcBytes;
  size_t left = length - kEnvelopeCrcBytes;
  while (left > 0) {
    const uint32_t chunk = left > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(left);
    running = qtk::Crc32Update(running, at, chunk);
    at += chunk;
    left -= chunk;
  }
  crc.computed = running;
  return crc.expected == crc.computed ? EnvelopeResult::kOk : EnvelopeResult::kCrcMismatch;
}

EnvelopeResult DecodeEnvelopeText(const uint8_t* text, size_t length, std::vector<uint8_t>& out, size_t cap) {
  out.clear();
  if (text == nullptr) length = 0;
  size_t end = length;
  // At most two padding characters end the text.
  for (int pad = 0; pad < 2 && end > 0 && text[end - 1] == kPadding; ++pad) --end;
  const size_t remainder = end % kCharsPerGroup;
  // One leftover character carries 6 bits, too few for a byte.
  if (remainder == 1) return EnvelopeResult::kBadText;
  // For "TWE=" end is 3 and the remainder 3, giving 0 + 2 bytes. The size is known before
  // decoding, so the cap is checked before any memory is reserved.
  const size_t decoded = end / kCharsPerGroup * kBytesPerGroup + (remainder == 0 ? 0 : remainder - 1);
  if (decoded > cap) return EnvelopeResult::kTooLarge;
  out.reserve(decoded);
  uint32_t bits = 0;
  uint32_t held = 0;
  for (size_t i = 0; i < end; ++i) {
    const uint8_t value = kTable.values[text[i]];
    if (value == kNotBase64) {
      out.clear();
      return EnvelopeResult::kBadText;
    }
    bits = (bits << kBitsPerChar) | value;
    held += kBitsPerChar;
    // For "TWE", 19 and 22 make 1238 with 12 bits held: 1238 >> 4 writes 77 and keeps 6. Then 6 *
    // 64 + 4 = 388, and 388 >> 2 writes 97.
    if (held >= 8) {
      held -= 8;
      out.push_back(static_cast<uint8_t>(bits >> held));
      bits &= (1u << held) - 1u;
    }
  }
  return EnvelopeResult::kOk;
}

EnvelopeResult OpenEnvelope(const uint8_t* body, size_t length, std::vector<uint8_t>& out, EnvelopeCrc& crc,
                            size_t cap) {
  out.clear();
  const EnvelopeResult checked = CheckEnvelopeCrc(body, length, crc);
  if (checked != EnvelopeResult::kOk) return checked;
  // The passed check guarantees a non-null body of at least four bytes, so the subtraction cannot
  // wrap.
  return DecodeEnvelopeText(body + kEnvelopeCrcBytes, length - kEnvelopeCrcBytes, out, cap);
}

}  // namespace smartmap
