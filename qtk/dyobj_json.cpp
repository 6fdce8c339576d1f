// Dynamic values and JSON text: tree walker, tree builder, RapidJSON reader
// and writer adapters, Dyobj::ParseJson and Dyobj::ToJson.
#include "qtk/dyobj_json.h"

#include <rapidjson/reader.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <charconv>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

#include "qtk/checksum.h"
#include "qtk/dyobj_internal.h"

namespace qtk {
namespace dyobj {

// ---------------------------------------------------------------------------
// Tree walker

namespace {

void DyobjJsonWalk(const details::DyobjNode* node, ISerializeSax& sink) {
  switch (node->kind) {
    case kDyobjObject: {
      const details::DyobjObject* object = node->payload.object;
      sink.StartObject(object->count);
      for (const details::DyobjMember* m = object->first; m != nullptr; m = m->next) {
        sink.Key(m->key, strlen(m->key));
        DyobjJsonWalk(m->value, sink);
      }
      sink.EndObject();
      break;
    }
    case kDyobjArray: {
      const details::DyobjArray* array = node->payload.array;
      sink.StartArray(array->count);
      for (const details::DyobjElement* e = array->first; e != nullptr; e = e->next) {
        DyobjJsonWalk(e->value, sink);
      }
      sink.EndArray();
      break;
    }
    case kDyobjString:
      if (node->payload.text != nullptr) {
        sink.String(node->payload.text, strlen(node->payload.text));
      } else {
        sink.String(nullptr, 0);
      }
      break;
    case kDyobjBool:
      sink.Bool(node->payload.boolean);
      break;
    case kDyobjInt64:
      sink.Int64(node->payload.i64);
      break;
    case kDyobjUint64:
      sink.Uint64(node->payload.u64);
      break;
    case kDyobjDouble:
      sink.Double(node->payload.f64);
      break;
    case kDyobjBlob: {
      details::DyobjBlob* blob = node->payload.blob;
      if (blob != nullptr) {
        sink.Binary(details::DyobjBlobBytes(blob), static_cast<size_t>(blob->length));
      } else {
        sink.Binary(nullptr, 0);
      }
      break;
    }
    default:
      sink.Null();
      break;
  }
}

}  // namespace

bool DyobjReader::Accept(ISerializeSax& sink) {
  DyobjJsonWalk(value_.node_, sink);
  return true;
}

// ---------------------------------------------------------------------------
// JSON text reader

namespace {

// Strict grammar. RapidJSON's own double conversion is not correctly
// rounded in its default mode and not reliable in its full-precision mode,
// so doubles are converted here again from their text (DyobjJsonDouble).
constexpr unsigned kDyobjJsonParseFlags = rapidjson::kParseDefaultFlags;

// Exponents beyond this magnitude only matter as "too big" or "too small".
constexpr int64_t kDyobjJsonExponentCap = 1000000000;

bool DyobjJsonNumberChar(char c) {
  return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
}

// The text of the number being reported. rapidjson::StringStream is copy-
// optimised: the reader scans a number on a local copy of the stream and
// moves the stream itself past it only after the handler returns, so while
// the handler runs the stream stands at the first character of the number.
// A stream standing anywhere else fails the parse (never a wrong value).
bool DyobjJsonNumberText(const rapidjson::StringStream& stream, const char** begin, const char** end) {
  const char* p = stream.src_;
  if (*p != '-' && (*p < '0' || *p > '9')) return false;
  const char* q = p + 1;
  while (DyobjJsonNumberChar(*q)) ++q;
  *begin = p;
  *end = q;
  return true;
}

// Sign and magnitude of a number token too large or too small for a double
// (the token is in the JSON grammar): plus or minus infinity or zero.
double DyobjJsonOutOfRange(const char* p, const char* end) {
  const bool negative = *p == '-';
  if (negative) ++p;
  int64_t order = 0;  // decimal position of the first non-zero digit
  bool seen_digit = false;
  bool after_point = false;
  for (; p < end && *p != 'e' && *p != 'E'; ++p) {
    if (*p == '.') {
      after_point = true;
    } else if (!seen_digit && *p == '0') {
      if (after_point) --order;
    } else if (!seen_digit) {
      seen_digit = true;
      if (!after_point) ++order;
    } else if (!after_point) {
      ++order;
    }
  }
  int64_t exponent = 0;
  if (p < end) {
    ++p;
    bool exponent_negative = false;
    if (p < end && (*p == '+' || *p == '-')) exponent_negative = *p++ == '-';
    for (; p < end; ++p) {
      if (exponent < kDyobjJsonExponentCap) exponent = exponent * 10 + (*p - '0');
    }
    if (exponent_negative) exponent = -exponent;
  }
  const double magnitude = (seen_digit && order + exponent > 0) ? std::numeric_limits<double>::infinity() : 0.0;
  return negative ? -magnitude : magnitude;
}

// The correctly rounded double of a number token in the JSON grammar, by the
// full conversion. A number beyond the double range gives an infinity, as
// the reader's own conversion does, one below it a zero. False only for
// text outside the grammar.
bool DyobjJsonDoubleFull(const char* begin, const char* end, double* out) {
  double value = 0;
  const std::from_chars_result result = std::from_chars(begin, end, value);
  if (result.ptr != end) return false;
  if (result.ec == std::errc::result_out_of_range) {
    value = DyobjJsonOutOfRange(begin, end);
  } else if (result.ec != std::errc()) {
    return false;
  }
  *out = value;
  return true;
}

// The correctly rounded double of a number token in the JSON grammar. A
// number beyond the double range gives an infinity, as the reader's own
// conversion does, one below it a zero. False only for text outside the
// grammar.
bool DyobjJsonDouble(const char* begin, const char* end, double* out) {
  // Exact fast path: a significand of at most 15 digits (below 2^53) and a
  // power of ten up to 1e22 (exact in a double) give the correctly rounded
  // result in one IEEE multiplication or division.
  static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                      1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  constexpr int kFastDigits = 15;
  constexpr int kFastPower = 22;
  const char* p = begin;
  const bool negative = p < end && *p == '-';
  if (negative) ++p;
  uint64_t significand = 0;
  int digits = 0;    // significant digits (leading zeros not counted)
  int fraction = 0;  // digits after the point
  bool fast = true;
  bool in_fraction = false;
  for (; p < end; ++p) {
    const char c = *p;
    if (c == '.') {
      in_fraction = true;
      continue;
    }
    if (c < '0' || c > '9') break;
    if (significand != 0 || c != '0') ++digits;
    if (digits > kFastDigits) {
      fast = false;
      break;
    }
    significand = significand * 10 + static_cast<uint64_t>(c - '0');
    if (in_fraction) ++fraction;
  }
  if (fast) {
    int exponent = 0;
    if (p < end) {
      ++p;  // 'e' or 'E'
      bool exponent_negative = false;
      if (p < end && (*p == '+' || *p == '-')) exponent_negative = *p++ == '-';
      for (; p < end && exponent <= kFastPower + kFastDigits + 1; ++p) exponent = exponent * 10 + (*p - '0');
      if (p < end) exponent = kFastPower * 4;  // too long an exponent: not fast
      if (exponent_negative) exponent = -exponent;
    }
    const int power = exponent - fraction;
    if (power >= -kFastPower && power <= kFastPower) {
      const double magnitude = static_cast<double>(significand);
      const double value = power < 0 ? magnitude / kPow10[-power] : magnitude * kPow10[power];
      *out = negative ? -value : value;
      return true;
    }
  }
  return DyobjJsonDoubleFull(begin, end, out);
}

bool DyobjJsonDigit(char c) { return c >= '0' && c <= '9'; }

// Limits of the reader's own number conversion, which refuses some numbers
// as too big; the scan below keeps exactly its answers.
constexpr uint64_t kDyobjJsonReaderPositiveLimit = 0x1999999999999999ull;  // (2^64 - 1) / 10
constexpr uint64_t kDyobjJsonReaderNegativeLimit = 0x0CCCCCCCCCCCCCCCull;  // 2^63 / 10
constexpr char kDyobjJsonReaderPositiveLast = '5';                         // last digit of 2^64 - 1
constexpr char kDyobjJsonReaderNegativeLast = '8';                         // last digit of 2^63
constexpr uint64_t kDyobjJsonReaderExactLimit = (uint64_t{1} << 53) - 1;
constexpr double kDyobjJsonReaderDoubleLimit = 1.7976931348623157e307;  // largest double / 10
constexpr int kDyobjJsonReaderSignificantDigits = 17;
constexpr int kDyobjJsonReaderMaxExponent = 308;
// Every integer of this many digits fits in 64 bits.
constexpr int64_t kDyobjJsonSafeDigits = 19;
// Significands up to this bound are exact in a double.
constexpr uint64_t kDyobjJsonExactSignificand = uint64_t{1} << 53;
// Powers of ten that are exact in a double.
constexpr int kDyobjJsonExactPower = 22;
constexpr double kDyobjJsonPow10[kDyobjJsonExactPower + 1] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Whether the reader's own conversion refuses the number whose digits start
// at `p` (after its sign) as too big: an integer part that overflows its
// double accumulation, or a positive exponent beyond 308 less the fraction
// digits it counted. Only asked for the rare numbers that may be refused.
bool DyobjJsonReaderTooBig(const char* p, bool minus) {
  uint64_t i64 = 0;
  int significant = 0;  // counted as the reader counts them
  bool big = false;     // integer part accumulated in a double
  double d = 0;
  if (*p == '0') {
    ++p;
  } else {
    i64 = static_cast<uint64_t>(*p++ - '0');
    const uint64_t limit = minus ? kDyobjJsonReaderNegativeLimit : kDyobjJsonReaderPositiveLimit;
    const char last = minus ? kDyobjJsonReaderNegativeLast : kDyobjJsonReaderPositiveLast;
    while (DyobjJsonDigit(*p)) {
      if (i64 >= limit && (i64 != limit || *p > last)) {
        big = true;
        d = static_cast<double>(i64);
        break;
      }
      i64 = i64 * 10 + static_cast<uint64_t>(*p++ - '0');
      ++significant;
    }
    if (big) {
      while (DyobjJsonDigit(*p)) {
        if (d >= kDyobjJsonReaderDoubleLimit) return true;
        d = d * 10 + (*p++ - '0');
      }
    }
  }
  int fraction = 0;
  if (*p == '.') {
    ++p;
    if (!big) {
      while (DyobjJsonDigit(*p) && i64 <= kDyobjJsonReaderExactLimit) {
        i64 = i64 * 10 + static_cast<uint64_t>(*p++ - '0');
        ++fraction;
        if (i64 != 0) ++significant;
      }
      d = static_cast<double>(i64);
    }
    for (; DyobjJsonDigit(*p); ++p) {
      if (significant < kDyobjJsonReaderSignificantDigits) {
        d = d * 10.0 + (*p - '0');
        ++fraction;
        if (d > 0.0) ++significant;
      }
    }
  }
  if (*p != 'e' && *p != 'E') return false;
  ++p;
  if (*p == '-') return false;  // negative exponents are never refused
  if (*p == '+') ++p;
  const int max_exponent = kDyobjJsonReaderMaxExponent + fraction;
  int exponent = 0;
  for (; DyobjJsonDigit(*p); ++p) {
    exponent = exponent * 10 + (*p - '0');
    if (exponent > max_exponent) return true;
  }
  return false;
}

// One number of the text, converted: its kind and raw payload.
struct DyobjJsonNumber {
  int32_t kind;
  uint64_t bits;
};

enum class DyobjJsonNumberError { kNone, kInvalid, kMissFraction, kMissExponent, kTooBig };

DyobjJsonNumber DyobjJsonDoubleNumber(double value) {
  DyobjJsonNumber number{kDyobjDouble, 0};
  memcpy(&number.bits, &value, sizeof(number.bits));
  return number;
}

// Scans and converts the number at `begin` in one pass, with the reader's
// grammar and answers: a non-negative integer of 64 bits is an unsigned
// integer, a negative one down to -2^63 a signed one, and every other
// number (a fraction, an exponent, an integer beyond 64 bits) the correctly
// rounded double. `*end` is set past the number on success.
DyobjJsonNumberError DyobjJsonScanNumber(const char* begin, const char** end, DyobjJsonNumber* out) {
  const char* p = begin;
  const bool minus = *p == '-';
  if (minus) ++p;
  const char* const digits = p;
  uint64_t significand = 0;  // wraps beyond 19 digits, then unused
  if (*p == '0') {
    ++p;
  } else if (*p >= '1' && *p <= '9') {
    do {
      significand = significand * 10 + static_cast<uint64_t>(*p++ - '0');
    } while (DyobjJsonDigit(*p));
  } else {
    return DyobjJsonNumberError::kInvalid;
  }
  const int64_t integer_digits = p - digits;
  bool exact = integer_digits <= kDyobjJsonSafeDigits;  // significand holds every digit
  bool maybe_too_big = !exact;
  bool is_double = false;
  int64_t power = 0;
  if (*p == '.') {
    ++p;
    if (!DyobjJsonDigit(*p)) return DyobjJsonNumberError::kMissFraction;
    is_double = true;
    for (; DyobjJsonDigit(*p); ++p) {
      if (significand < kDyobjJsonExactSignificand) {
        significand = significand * 10 + static_cast<uint64_t>(*p - '0');
        --power;
      } else {
        exact = false;
      }
    }
  }
  if (*p == 'e' || *p == 'E') {
    ++p;
    is_double = true;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (!DyobjJsonDigit(*p)) return DyobjJsonNumberError::kMissExponent;
    int64_t exponent = 0;
    for (; DyobjJsonDigit(*p); ++p) {
      if (exponent < kDyobjJsonExponentCap) exponent = exponent * 10 + (*p - '0');
    }
    if (!negative && exponent > kDyobjJsonReaderMaxExponent) maybe_too_big = true;
    power += negative ? -exponent : exponent;
  }
  *end = p;
  if (maybe_too_big && DyobjJsonReaderTooBig(digits, minus)) return DyobjJsonNumberError::kTooBig;

  if (!is_double) {
    uint64_t value = significand;
    bool fits = exact;
    if (!fits && integer_digits == kDyobjJsonSafeDigits + 1) {
      // Twenty digits: some fit in 64 bits.
      value = 0;
      fits = true;
      for (const char* q = digits; q < p && fits; ++q) {
        fits = !__builtin_mul_overflow(value, uint64_t{10}, &value) &&
               !__builtin_add_overflow(value, static_cast<uint64_t>(*q - '0'), &value);
      }
    }
    if (fits && !minus) {
      *out = DyobjJsonNumber{kDyobjUint64, value};
      return DyobjJsonNumberError::kNone;
    }
    constexpr uint64_t kNegativeMagnitudeMax = uint64_t{1} << 63;
    if (fits && value <= kNegativeMagnitudeMax) {
      *out = DyobjJsonNumber{kDyobjInt64, ~value + 1};  // two's complement of -value
      return DyobjJsonNumberError::kNone;
    }
  } else if (exact && significand <= kDyobjJsonExactSignificand && power >= -kDyobjJsonExactPower &&
             power <= kDyobjJsonExactPower) {
    // An exact significand and an exact power of ten: one IEEE operation
    // gives the correctly rounded result.
    const double magnitude = static_cast<double>(significand);
    const double value = power < 0 ? magnitude / kDyobjJsonPow10[-power] : magnitude * kDyobjJsonPow10[power];
    *out = DyobjJsonDoubleNumber(minus ? -value : value);
    return DyobjJsonNumberError::kNone;
  }
  double value;
  if (!DyobjJsonDoubleFull(begin, p, &value)) return DyobjJsonNumberError::kInvalid;
  *out = DyobjJsonDoubleNumber(value);
  return DyobjJsonNumberError::kNone;
}

// RapidJSON handler forwarding to an ISerializeSax, with a nesting limit.
class DyobjJsonHandler {
 public:
  DyobjJsonHandler(ISerializeSax* sink, const rapidjson::StringStream* stream) : sink_(sink), stream_(stream) {}

  bool Null() {
    sink_->Null();
    return true;
  }
  bool Bool(bool value) {
    sink_->Bool(value);
    return true;
  }
  bool Int(int value) {
    sink_->Int64(value);
    return true;
  }
  bool Uint(unsigned value) {
    sink_->Uint64(value);
    return true;
  }
  bool Int64(int64_t value) {
    sink_->Int64(value);
    return true;
  }
  bool Uint64(uint64_t value) {
    sink_->Uint64(value);
    return true;
  }
  bool Double(double) {
    const char* begin;
    const char* end;
    double value;
    if (!DyobjJsonNumberText(*stream_, &begin, &end) || !DyobjJsonDouble(begin, end, &value)) return false;
    sink_->Double(value);
    return true;
  }
  // Only called with kParseNumbersAsStringsFlag, which is not used.
  bool RawNumber(const char*, rapidjson::SizeType, bool) { return false; }
  bool String(const char* text, rapidjson::SizeType length, bool) {
    sink_->String(text, length);
    return true;
  }
  bool StartObject() {
    if (++depth_ > kDyobjJsonMaxDepth) return false;
    sink_->StartObject(0);
    return true;
  }
  bool Key(const char* text, rapidjson::SizeType length, bool) {
    sink_->Key(text, length);
    return true;
  }
  bool EndObject(rapidjson::SizeType) {
    --depth_;
    sink_->EndObject();
    return true;
  }
  bool StartArray() {
    if (++depth_ > kDyobjJsonMaxDepth) return false;
    sink_->StartArray(0);
    return true;
  }
  bool EndArray(rapidjson::SizeType) {
    --depth_;
    sink_->EndArray();
    return true;
  }

 private:
  ISerializeSax* sink_;
  const rapidjson::StringStream* stream_;
  int32_t depth_ = 0;
};

}  // namespace

bool RapidJSONReader::Accept(ISerializeSax& sink) {
  if (text_ == nullptr) return false;
  rapidjson::Reader reader;
  rapidjson::StringStream stream(text_);
  DyobjJsonHandler handler(&sink, &stream);
  const rapidjson::ParseResult result = reader.Parse<kDyobjJsonParseFlags>(stream, handler);
  return !result.IsError();
}

// ---------------------------------------------------------------------------
// JSON text writer

namespace {

constexpr size_t kDyobjJsonMaxText = std::numeric_limits<rapidjson::SizeType>::max();

}  // namespace

template <class WriterT>
void RapidJSONSAX<WriterT>::Null() {
  if (ok_) ok_ = writer_->Null();
}

template <class WriterT>
void RapidJSONSAX<WriterT>::Bool(bool value) {
  if (ok_) ok_ = writer_->Bool(value);
}

template <class WriterT>
void RapidJSONSAX<WriterT>::Int64(int64_t value) {
  if (ok_) ok_ = writer_->Int64(value);
}

template <class WriterT>
void RapidJSONSAX<WriterT>::Uint64(uint64_t value) {
  if (ok_) ok_ = writer_->Uint64(value);
}

template <class WriterT>
void RapidJSONSAX<WriterT>::Double(double value) {
  if (ok_) ok_ = writer_->Double(value);
}

template <class WriterT>
void RapidJSONSAX<WriterT>::String(const char* text, size_t length) {
  if (!ok_) return;
  if (text == nullptr) {
    ok_ = writer_->Null();
  } else if (length > kDyobjJsonMaxText) {
    ok_ = false;
  } else {
    ok_ = writer_->String(text, static_cast<rapidjson::SizeType>(length), true);
  }
}

template <class WriterT>
void RapidJSONSAX<WriterT>::Binary(const uint8_t* bytes, size_t length) {
  if (!ok_) return;
  if (bytes == nullptr || length == 0) {
    ok_ = writer_->String("", 0, true);
    return;
  }
  const uint64_t groups = length / 3 + (length % 3 != 0 ? 1 : 0);
  if (groups > kDyobjJsonMaxText / 4) {
    ok_ = false;
    return;
  }
  std::string encoded(static_cast<size_t>(groups * 4 + 1), '\0');
  const int64_t written = qtk::Base64Encode(bytes, length, &encoded[0], encoded.size());
  if (written < 0) {
    ok_ = false;
    return;
  }
  ok_ = writer_->String(encoded.data(), static_cast<rapidjson::SizeType>(written), true);
}

template <class WriterT>
void RapidJSONSAX<WriterT>::StartObject(int32_t count) {
  counts_.push_back(count);
  if (ok_) ok_ = writer_->StartObject();
}

template <class WriterT>
void RapidJSONSAX<WriterT>::Key(const char* text, size_t length) {
  if (!ok_) return;
  if (text == nullptr) {
    text = "";
    length = 0;
  }
  if (length > kDyobjJsonMaxText) {
    ok_ = false;
    return;
  }
  ok_ = writer_->Key(text, static_cast<rapidjson::SizeType>(length), true);
}

template <class WriterT>
void RapidJSONSAX<WriterT>::EndObject() {
  if (counts_.empty()) {
    // An end without a start: the writer would be left inconsistent.
    ok_ = false;
    return;
  }
  const int32_t count = counts_.back();
  counts_.pop_back();
  if (ok_) ok_ = writer_->EndObject(static_cast<rapidjson::SizeType>(count));
}

template <class WriterT>
void RapidJSONSAX<WriterT>::StartArray(int32_t count) {
  counts_.push_back(count);
  if (ok_) ok_ = writer_->StartArray();
}

template <class WriterT>
void RapidJSONSAX<WriterT>::EndArray() {
  if (counts_.empty()) {
    ok_ = false;
    return;
  }
  const int32_t count = counts_.back();
  counts_.pop_back();
  if (ok_) ok_ = writer_->EndArray(static_cast<rapidjson::SizeType>(count));
}

template class RapidJSONSAX<DyobjJsonWriter>;
template class RapidJSONSAX<DyobjJsonPrettyWriter>;

// ---------------------------------------------------------------------------
// Tree builder

// The builder works on a plain handle of the root's node: the root is only
// ever changed in place, so a handle bound to a member or element keeps
// that slot pointing at the root even when the text turns out invalid.
DyobjSAX::DyobjSAX(const Dyobj& root) : current_(root.Unbound()) {}

bool DyobjSAX::AtRoot() const {
  const int32_t kind = current_.Kind();
  return !has_name_ && kind != kDyobjArray && kind != kDyobjObject;
}

void DyobjSAX::Attach(const Dyobj& value) {
  details::DyobjNodeAddRef(value.node_);
  Adopt(value.node_);
}

void DyobjSAX::Adopt(details::DyobjNode* node) {
  details::DyobjNode* container = current_.node_;
  if (container->kind == kDyobjArray) {
    details::DyobjAdoptElement(container, node);
  } else if (has_name_) {
    has_name_ = false;
    details::DyobjAdoptMember(container, reinterpret_cast<const char*>(name_.Data()), static_cast<size_t>(name_.Size()),
                              node);
  } else {
    // A value inside an object without a member name: an unbalanced event
    // stream. The value has no place and is dropped.
    details::DyobjNodeRelease(node);
  }
}

void DyobjSAX::AdoptScalar(int32_t kind, uint64_t bits) {
  Adopt(details::DyobjNewOwnedNode(current_.Allocator(), kind, bits));
}

void DyobjSAX::Null() {
  if (AtRoot()) {
    current_.SetKind(kDyobjNull);
  } else {
    AdoptScalar(kDyobjNull, 0);
  }
}

void DyobjSAX::Bool(bool value) {
  if (AtRoot()) {
    current_.Set(value);
  } else {
    AdoptScalar(kDyobjBool, value ? 1u : 0u);
  }
}

void DyobjSAX::Int64(int64_t value) {
  if (AtRoot()) {
    current_.Set(value);
  } else {
    AdoptScalar(kDyobjInt64, static_cast<uint64_t>(value));
  }
}

void DyobjSAX::Uint64(uint64_t value) {
  if (AtRoot()) {
    current_.Set(value);
  } else {
    AdoptScalar(kDyobjUint64, value);
  }
}

void DyobjSAX::Double(double value) {
  if (AtRoot()) {
    current_.Set(value);
  } else {
    uint64_t bits;
    memcpy(&bits, &value, sizeof(bits));
    AdoptScalar(kDyobjDouble, bits);
  }
}

void DyobjSAX::String(const char* text, size_t length) {
  if (AtRoot()) {
    if (text == nullptr) {
      current_.Set(static_cast<const char*>(nullptr));
    } else {
      current_.Set(std::string_view(text, length));
    }
    return;
  }
  details::DyobjAllocator* allocator = current_.Allocator();
  details::DyobjNode* node = details::DyobjNewOwnedNode(allocator, kDyobjNull, 0);
  // A string without text stays one (a tree copy keeps writing null).
  node->payload.text = text != nullptr ? allocator->CopyString(text, length) : nullptr;
  node->kind = kDyobjString;
  Adopt(node);
}

void DyobjSAX::Binary(const uint8_t* bytes, size_t length) {
  if (AtRoot()) {
    current_.Set(qtk::Buffer(bytes, length));
    return;
  }
  details::DyobjAllocator* allocator = current_.Allocator();
  details::DyobjNode* node = details::DyobjNewOwnedNode(allocator, kDyobjNull, 0);
  node->payload.blob = allocator->NewBlob(bytes, length);
  node->kind = kDyobjBlob;
  Adopt(node);
}

void DyobjSAX::Key(const char* text, size_t length) {
  if (text == nullptr) length = 0;
  // A name that cannot be stored leaves no name pending (the value that
  // follows is dropped rather than filed under a stale name). Keys are
  // stored NUL-terminated, so a name holding a NUL cannot be stored either:
  // it would become a shorter, different key.
  if (length != 0 && memchr(text, '\0', length) != nullptr) {
    has_name_ = false;
    return;
  }
  has_name_ = name_.Assign(text, length) || length == 0;
}

void DyobjSAX::StartContainer(int32_t kind) {
  if (current_.Kind() == kDyobjNull) {
    // The root before anything was built: it becomes the container itself.
    current_.SetKind(kind);
    return;
  }
  Dyobj container(current_.Allocator());
  container.SetKind(kind);
  Attach(container);
  stack_.push_back(current_);
  current_ = container;
}

void DyobjSAX::EndContainer() {
  if (stack_.empty()) return;  // the root closes
  current_ = stack_.back();
  stack_.pop_back();
}

void DyobjSAX::StartObject(int32_t) { StartContainer(kDyobjObject); }
void DyobjSAX::EndObject() { EndContainer(); }
void DyobjSAX::StartArray(int32_t) { StartContainer(kDyobjArray); }
void DyobjSAX::EndArray() { EndContainer(); }

// ---------------------------------------------------------------------------
// Direct tree builder and writer behind ParseJson and ToJson

namespace {

using details::DyobjAllocator;
using details::DyobjMember;
using details::DyobjNode;

// Allocator references of new nodes are added in batches of this many.
constexpr int32_t kDyobjJsonRefBatch = 1 << 20;
// Texts this long are searched for NUL with memchr; shorter ones inline.
constexpr size_t kDyobjJsonLongText = 64;

// RapidJSON handler that builds nodes straight into the allocator of the
// root. Every value is linked into its container as soon as it is made, so a
// text that fails part-way leaves the tree built so far. Texts are stored
// NUL-terminated: a string or key holding a NUL (the escape \u0000) cannot be
// kept whole, so it fails the parse instead of being cut short.
class DyobjJsonBuilder {
 public:
  explicit DyobjJsonBuilder(DyobjNode* root)
      : root_(root), allocator_(root->allocator), pooled_(details::DyobjPoolAccess::IsPlainPool(root->allocator)) {
    stack_.reserve(32);
  }
  ~DyobjJsonBuilder() {
    // A key whose value never came (the text failed after it).
    if (pending_ != nullptr) allocator_->FreeMember(pending_);
    allocator_->AddRefs(unreferenced_);
  }
  DyobjJsonBuilder(const DyobjJsonBuilder&) = delete;
  DyobjJsonBuilder& operator=(const DyobjJsonBuilder&) = delete;

  bool Null() { return Scalar(kDyobjNull, 0); }
  bool Bool(bool value) { return Scalar(kDyobjBool, value ? 1u : 0u); }
  // Numbers do not come through the reader's own number events: the reader
  // calls DyobjJsonScanNumber for this handler (see ParseNumber below),
  // which reports each number here once, converted.
  bool Number(const DyobjJsonNumber& number) { return Scalar(number.kind, number.bits); }

  bool String(const char* text, rapidjson::SizeType length, bool) {
    return !HasNul(text, length) && PlainString(text, length);
  }
  bool Key(const char* text, rapidjson::SizeType length, bool) {
    return !HasNul(text, length) && PlainKey(text, length);
  }

  // A string or key known to hold no NUL.
  bool PlainString(const char* text, size_t length) {
    char* copy = CopyText(text, length);
    if (current_ == nullptr) {
      root_->payload.text = copy;
      root_->kind = kDyobjString;
      return true;
    }
    DyobjNode* node = NewNode(kDyobjString, 0);
    node->payload.text = copy;
    Place(node);
    return true;
  }

  bool PlainKey(const char* text, size_t length) {
    DyobjMember* member;
    if (pooled_) {
      member = static_cast<DyobjMember*>(details::DyobjPoolAccess::Alloc(allocator_, sizeof(DyobjMember)));
      member->value = nullptr;
      member->next = nullptr;
    } else {
      member = allocator_->NewMember();
    }
    member->key = CopyText(text, length);
    pending_ = member;
    return true;
  }

  bool StartObject() { return Open(kDyobjObject); }
  bool EndObject(rapidjson::SizeType) { return Close(); }
  bool StartArray() { return Open(kDyobjArray); }
  bool EndArray(rapidjson::SizeType) { return Close(); }

 private:
  // Files a new node (whose one reference it takes over) under the pending
  // key of the current object, or at the end of the current array.
  void Place(DyobjNode* node) {
    if (current_->kind == kDyobjArray) {
      details::DyobjElement* element;
      if (pooled_) {
        element = static_cast<details::DyobjElement*>(
            details::DyobjPoolAccess::Alloc(allocator_, sizeof(details::DyobjElement)));
        element->next = nullptr;
      } else {
        element = allocator_->NewElement();
      }
      element->value = node;
      details::DyobjLinkElement(current_, element);
      return;
    }
    if (pending_ == nullptr) {
      // The reader always sends a key before a member's value.
      fprintf(stderr, "qtk::dyobj: JSON member value without a key\n");
      abort();
    }
    pending_->value = node;
    details::DyobjLinkMember(current_, pending_);
    pending_ = nullptr;
  }

  bool Scalar(int32_t kind, uint64_t bits) {
    if (current_ == nullptr) {
      // The root was emptied by ParseJson: it takes the scalar in place.
      root_->payload.bits = bits;
      root_->kind = kind;
      return true;
    }
    Place(NewNode(kind, bits));
    return true;
  }

  bool Open(int32_t kind) {
    if (stack_.size() >= static_cast<size_t>(kDyobjJsonMaxDepth)) return false;
    DyobjNode* node;
    if (current_ == nullptr) {
      node = root_;
    } else {
      node = NewNode(kDyobjNull, 0);
      Place(node);
    }
    if (kind == kDyobjObject) {
      node->payload.object = pooled_ ? NewRecord<details::DyobjObject>() : allocator_->NewObject();
    } else {
      node->payload.array = pooled_ ? NewRecord<details::DyobjArray>() : allocator_->NewArray();
    }
    node->kind = kind;
    stack_.push_back(node);
    current_ = node;
    return true;
  }

  // A node holding the one reference its slot takes over. Its reference on
  // the allocator is counted here and added in one step when the parse ends
  // (the root holds a reference throughout, and nothing is released before).
  DyobjNode* NewNode(int32_t kind, uint64_t bits) {
    if (unreferenced_ == kDyobjJsonRefBatch) {
      allocator_->AddRefs(unreferenced_);
      unreferenced_ = 0;
    }
    void* storage = pooled_ ? details::DyobjPoolAccess::Alloc(allocator_, sizeof(DyobjNode)) : allocator_->NewNode();
    DyobjNode* node = new (storage) DyobjNode();
    node->biased_count.store(1, std::memory_order_relaxed);
    node->kind = kind;
    node->payload.bits = bits;
    node->allocator = allocator_;
    ++unreferenced_;
    return node;
  }

  // A zeroed container record from the pool.
  template <class T>
  T* NewRecord() {
    return static_cast<T*>(memset(details::DyobjPoolAccess::Alloc(allocator_, sizeof(T)), 0, sizeof(T)));
  }

  char* CopyText(const char* text, size_t length) {
    return pooled_ ? details::DyobjPoolAccess::CopyText(allocator_, text, length)
                   : allocator_->CopyString(text, length);
  }

  // Short texts are tested a word at a time (the last word overlapping the
  // one before), with the usual test for a zero byte in a word.
  static bool HasNul(const char* text, size_t length) {
    if (length >= kDyobjJsonLongText) return memchr(text, '\0', length) != nullptr;
    if (length >= sizeof(uint64_t)) {
      constexpr uint64_t kLow = 0x0101010101010101ull;
      constexpr uint64_t kHigh = 0x8080808080808080ull;
      uint64_t word;
      for (size_t i = 0; i + sizeof(word) < length; i += sizeof(word)) {
        memcpy(&word, text + i, sizeof(word));
        if (((word - kLow) & ~word & kHigh) != 0) return true;
      }
      memcpy(&word, text + length - sizeof(word), sizeof(word));
      return ((word - kLow) & ~word & kHigh) != 0;
    }
    if (length >= sizeof(uint32_t)) {
      constexpr uint32_t kLow = 0x01010101u;
      constexpr uint32_t kHigh = 0x80808080u;
      uint32_t head;
      uint32_t tail;
      memcpy(&head, text, sizeof(head));
      memcpy(&tail, text + length - sizeof(tail), sizeof(tail));
      return (((head - kLow) & ~head & kHigh) | ((tail - kLow) & ~tail & kHigh)) != 0;
    }
    for (size_t i = 0; i < length; ++i) {
      if (text[i] == '\0') return true;
    }
    return false;
  }

  bool Close() {
    stack_.pop_back();
    current_ = stack_.empty() ? nullptr : stack_.back();
    return true;
  }

  DyobjNode* const root_;
  DyobjAllocator* const allocator_;
  const bool pooled_;               // a plain pool: records are allocated inline
  std::vector<DyobjNode*> stack_;   // open containers, the root first
  DyobjNode* current_ = nullptr;    // innermost open container
  DyobjMember* pending_ = nullptr;  // member whose value comes next
  int32_t unreferenced_ = 0;        // nodes whose allocator reference is pending
};

// The string events of the reader's own string parsing, for the builder.
class DyobjJsonStringEvents {
 public:
  explicit DyobjJsonStringEvents(DyobjJsonBuilder* builder) : builder_(builder) {}
  bool String(const char* text, rapidjson::SizeType length, bool copy) { return builder_->String(text, length, copy); }
  bool Key(const char* text, rapidjson::SizeType length, bool copy) { return builder_->Key(text, length, copy); }

 private:
  DyobjJsonBuilder* builder_;
};

}  // namespace
}  // namespace dyobj
}  // namespace qtk

// The reader's number parsing for the tree builder: one pass over each
// number (DyobjJsonScanNumber) instead of the reader's own conversion and a
// second, exact one from the text. Same grammar, same refusals.
// These two specialisations replace member templates of the reader, so they
// are written against its 1.1 internals (stream position, error macro): a
// newer reader must be checked against the number and string tests first.
static_assert(RAPIDJSON_MAJOR_VERSION == 1 && RAPIDJSON_MINOR_VERSION == 1,
              "the tree builder's number and string steps follow RapidJSON 1.1's reader");
namespace rapidjson {

template <>
template <>
inline void GenericReader<UTF8<>, UTF8<>, CrtAllocator>::ParseNumber<
    qtk::dyobj::kDyobjJsonParseFlags, GenericStringStream<UTF8<>>, qtk::dyobj::DyobjJsonBuilder>(
    GenericStringStream<UTF8<>>& is, qtk::dyobj::DyobjJsonBuilder& handler) {
  using qtk::dyobj::DyobjJsonNumberError;
  const size_t start = is.Tell();
  const char* end = is.src_;
  qtk::dyobj::DyobjJsonNumber number;
  switch (qtk::dyobj::DyobjJsonScanNumber(is.src_, &end, &number)) {
    case DyobjJsonNumberError::kNone:
      break;
    case DyobjJsonNumberError::kMissFraction:
      RAPIDJSON_PARSE_ERROR(kParseErrorNumberMissFraction, start);
    case DyobjJsonNumberError::kMissExponent:
      RAPIDJSON_PARSE_ERROR(kParseErrorNumberMissExponent, start);
    case DyobjJsonNumberError::kTooBig:
      RAPIDJSON_PARSE_ERROR(kParseErrorNumberTooBig, start);
    default:
      RAPIDJSON_PARSE_ERROR(kParseErrorValueInvalid, start);
  }
  is.src_ = end;
  if (!handler.Number(number)) RAPIDJSON_PARSE_ERROR(kParseErrorTermination, start);
}

// Strings for the tree builder: a string without escapes (the common case)
// is handed over straight from the text, without the reader's copy of it
// and without a search for NUL (one cannot occur unescaped). A string with
// an escape or a control character is read by the reader itself, from its
// start, which keeps its answers.
template <>
template <>
inline void GenericReader<UTF8<>, UTF8<>, CrtAllocator>::ParseString<
    qtk::dyobj::kDyobjJsonParseFlags, GenericStringStream<UTF8<>>, qtk::dyobj::DyobjJsonBuilder>(
    GenericStringStream<UTF8<>>& is, qtk::dyobj::DyobjJsonBuilder& handler, bool isKey) {
  constexpr unsigned char kFirstPlain = 0x20;  // bytes below must be escaped
  const char* const text = is.src_ + 1;        // after the opening quote
  const char* p = text;
  for (;; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\' || c < kFirstPlain) break;
  }
  const size_t length = static_cast<size_t>(p - text);
  if (*p == '"' && length <= std::numeric_limits<SizeType>::max()) {
    const size_t start = is.Tell();
    is.src_ = p + 1;
    const bool ok = isKey ? handler.PlainKey(text, length) : handler.PlainString(text, length);
    if (!ok) RAPIDJSON_PARSE_ERROR(kParseErrorTermination, start);
    return;
  }
  qtk::dyobj::DyobjJsonStringEvents events(&handler);
  ParseString<qtk::dyobj::kDyobjJsonParseFlags>(is, events, isKey);
}

}  // namespace rapidjson

namespace qtk {
namespace dyobj {
namespace {

// A RapidJSON writer that also writes a NUL-terminated text as a string in
// one pass: the run of bytes up to the next one to escape is found and
// copied at once, so the text's length is never looked for first. The
// escapes are those of the writer's own String (UTF-8 through unchanged,
// control bytes as \b \t \n \f \r or \u00XX, quote and backslash escaped).
template <class Base>
class DyobjTreeWriter : public Base {
 public:
  using BaseWriter = Base;
  explicit DyobjTreeWriter(DyobjJsonBuffer& buffer) : Base(buffer) {}

  // False (the writer's output then unusable) for a text longer than the
  // writer takes.
  bool Text(const char* text) {
    if constexpr (std::is_same<Base, DyobjJsonPrettyWriter>::value) {
      Base::PrettyPrefix(rapidjson::kStringType);
    } else {
      Base::Prefix(rapidjson::kStringType);
    }
    DyobjJsonBuffer& out = *Base::os_;
    out.Put('"');
    const unsigned char* const start = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* p = start;
    for (;;) {
      const unsigned char* run = p;
      while (kEscape[*p] == 0) ++p;
      if (p != run) {
        const size_t n = static_cast<size_t>(p - run);
        memcpy(out.Push(n), run, n);
      }
      const unsigned char c = *p;
      if (c == '\0') break;
      const char escape = kEscape[c];
      char* e = out.Push(escape == 'u' ? 6 : 2);
      e[0] = '\\';
      e[1] = escape;
      if (escape == 'u') {
        e[2] = '0';
        e[3] = '0';
        e[4] = kHexDigits[c >> 4];
        e[5] = kHexDigits[c & 0xF];
      }
      ++p;
    }
    out.Put('"');
    if (static_cast<size_t>(p - start) > kDyobjJsonMaxText) return false;
    return Base::EndValue(true);
  }

 private:
  static constexpr char kHexDigits[] = "0123456789ABCDEF";
  // Per byte: 0 to copy it as it is; else the letter after the backslash
  // ('u' for the \u00XX form). The terminating NUL has one too and ends
  // the runs.
  static constexpr char kEscape[256] = {
      'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'b', 't', 'n', 'u', 'f',  'r', 'u', 'u',  // 00
      'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u',  'u', 'u', 'u',  // 10
      0,   0,   '"', 0,   0,   0,   0,   0,   0,   0,   0,   0,   0,    0,   0,   0,    // 20
      0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,    0,   0,   0,    // 30
      0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,    0,   0,   0,    // 40
      0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   '\\', 0,   0,   0,    // 50
  };
};

// Writes the tree under `node` straight into a RapidJSON writer; false at
// the first value the writer refuses (a NaN or infinite double) or a text
// too long for it. The output is the one RapidJSONSAX makes from a walk.
template <class WriterT>
bool DyobjWriteNode(const DyobjNode* node, WriterT& writer) {
  switch (node->kind) {
    case kDyobjObject: {
      const details::DyobjObject* object = node->payload.object;
      if (!writer.StartObject()) return false;
      for (const DyobjMember* m = object->first; m != nullptr; m = m->next) {
        if (!writer.Text(m->key)) return false;
        if (!DyobjWriteNode(m->value, writer)) return false;
      }
      return writer.EndObject(static_cast<rapidjson::SizeType>(object->count));
    }
    case kDyobjArray: {
      const details::DyobjArray* array = node->payload.array;
      if (!writer.StartArray()) return false;
      for (const details::DyobjElement* e = array->first; e != nullptr; e = e->next) {
        if (!DyobjWriteNode(e->value, writer)) return false;
      }
      return writer.EndArray(static_cast<rapidjson::SizeType>(array->count));
    }
    case kDyobjString: {
      const char* text = node->payload.text;
      if (text == nullptr) return writer.Null();
      return writer.Text(text);
    }
    case kDyobjBool:
      return writer.Bool(node->payload.boolean);
    case kDyobjInt64:
      return writer.Int64(node->payload.i64);
    case kDyobjUint64:
      return writer.Uint64(node->payload.u64);
    case kDyobjDouble:
      return writer.Double(node->payload.f64);
    case kDyobjBlob: {
      // Rare: the event sink holds the base64 rules.
      RapidJSONSAX<typename WriterT::BaseWriter> sink(&writer);
      const details::DyobjBlob* blob = node->payload.blob;
      if (blob != nullptr) {
        sink.Binary(details::DyobjBlobBytes(const_cast<details::DyobjBlob*>(blob)), static_cast<size_t>(blob->length));
      } else {
        sink.Binary(nullptr, 0);
      }
      return sink.Ok();
    }
    default:
      return writer.Null();
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Dyobj entry points

bool Dyobj::ParseJson(const char* text) {
  SetKind(kDyobjNull);
  if (text == nullptr) return false;
  rapidjson::Reader reader;
  rapidjson::StringStream stream(text);
  DyobjJsonBuilder builder(node_);
  return !reader.Parse<kDyobjJsonParseFlags>(stream, builder).IsError();
}

bool ParseObject(const std::string& text, Dyobj* root) {
  return !text.empty() && root->ParseJson(text.c_str()) && root->Kind() == kDyobjObject;
}

bool Dyobj::ToJson(std::string& out, bool pretty) const {
  DyobjJsonBuffer buffer;  // starts at 256 bytes
  bool ok;
  if (pretty) {
    DyobjTreeWriter<DyobjJsonPrettyWriter> writer(buffer);
    ok = DyobjWriteNode(node_, writer);
  } else {
    DyobjTreeWriter<DyobjJsonWriter> writer(buffer);
    ok = DyobjWriteNode(node_, writer);
  }
  if (!ok) return false;
  out.assign(buffer.GetString(), buffer.GetSize());
  return true;
}

}  // namespace dyobj
}  // namespace qtk
