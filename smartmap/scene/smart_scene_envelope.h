// The envelope of the map service's scene payloads: a little-endian CRC-32
// of the rest of the body, then the scene record file as base64 text
// (RFC 4648's alphabet, "=" padding). Checked and decoded here before any
// parsing; every length is checked and the decoded payload is capped.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace smartmap {

// The bytes of the CRC word at the front of a body.
inline constexpr uint32_t kEnvelopeCrcBytes = 4;
// The largest decoded payload (the record decoder's file cap).
inline constexpr size_t kEnvelopePayloadCap = 16u * 1024u * 1024u;

enum class EnvelopeResult : int32_t {
  kOk = 0,
  // Fewer than four bytes: no CRC word to read.
  kTooShort = 1,
  kCrcMismatch = 2,
  // A character outside the alphabet, padding inside the text, or a lone
  // final character.
  kBadText = 3,
  // The payload would decode to more than the cap.
  kTooLarge = 4,
};

// The expected and the computed CRC of a body of at least four bytes.
struct EnvelopeCrc {
  uint32_t expected = 0;
  uint32_t computed = 0;
};

// Reads the CRC word and computes the CRC-32 of the rest; kTooShort (crc
// zeroed) for a null body or fewer than four bytes.
EnvelopeResult CheckEnvelopeCrc(const uint8_t* body, size_t length, EnvelopeCrc& crc);

// Decodes base64 text into `out` (replaced); at most `cap` bytes. Trailing
// "=" padding is accepted, anything else outside the alphabet is refused.
EnvelopeResult DecodeEnvelopeText(const uint8_t* text, size_t length, std::vector<uint8_t>& out,
                                  size_t cap = kEnvelopePayloadCap);

// Both steps: the CRC of the body, then its payload decoded into `out`.
EnvelopeResult OpenEnvelope(const uint8_t* body, size_t length, std::vector<uint8_t>& out, EnvelopeCrc& crc,
                            size_t cap = kEnvelopePayloadCap);

}  // namespace smartmap
