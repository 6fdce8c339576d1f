/*
 * Turns image source strings and view numbers into what a card needs to draw its images: keys,
 * colour text, sprite cells, scales and sizes. A sprite reference takes two steps:
 * ParseCardSpriteRequest only bounds its numbers to 32 bits, and ComputeCardSpriteCell then checks
 * them against the sheet, so a parsed request must not index a sheet directly. The free functions
 * keep no state; MapCardReadySet does, and it has no lock of its own.
 */
#include "map_modules/components/card_content/card_image_source.h"

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <map>

#include "glyph/resource/uri.h"
#include "glyph/text/string_hash_key.h"
#include "map_modules/components/card_content/card_content_constants.h"

namespace veld {
namespace {

constexpr char kCardNinePatchMarker[] = "#ninepatch";
constexpr float kCardSpriteDensity = 2.0f;
// Floats just below 2 lie about 1.2e-7 apart, so this tolerance admits 2 itself and no lower
// density.
constexpr float kCardSpriteDensityEpsilon = 1e-8f;
constexpr int kCardParamBase = 10;

// A whole number of a query value; `fallback` when absent or not a number
// in 32 bits.
int64_t QueryNumber(const std::map<std::string, std::string>& params, const char* key, int64_t fallback) {
  auto it = params.find(key);
  if (it == params.end() || it->second.empty()) return fallback;
  char* end = nullptr;
  const long long value = strtoll(it->second.c_str(), &end, kCardParamBase);
  // The whole text must be used up, so "12px" gives the fallback. strtoll clamps on overflow, and
  // the 32-bit range test rejects those clamped values too, which makes the callers' casts to
  // int32_t lossless.
  if (end == nullptr || *end != '\0' || value < INT32_MIN || value > INT32_MAX) return fallback;
  return value;
}

std::string HexColor(uint32_t rgba) {
  char text[16];
  // Two digits per byte keep leading zeros: 0x0A00FF80 gives "#0A00FF80", nine characters and the
  // terminator.
  snprintf(text, sizeof text, "#%.2X%.2X%.2X%.2X", (rgba >> 24) & 0xFFu, (rgba >> 16) & 0xFFu, (rgba >> 8) & 0xFFu,
           rgba & 0xFFu);
  return text;
}

}  // namespace

uint64_t MakeCardImageKey(const std::string& source, const std::string& keyNamespace) {
  HashState state;
  HashString64(source.data(), static_cast<int32_t>(source.size()), &state);
  if (!keyNamespace.empty()) {
    // The namespace continues both words.
    uint32_t h1 = state.h1;
    // The cast to uint8_t keeps bytes above 127 from being sign-extended where char is signed,
    // which would change the key between platforms.
    for (char c : keyNamespace) h1 = h1 * 131u + static_cast<uint8_t>(c);
    state.h2 = ApHash(keyNamespace.data(), static_cast<int32_t>(keyNamespace.size()), state.h2);
    state.h1 = h1;
  }
  return MakeLabelKey(state);
}

std::string CardSvgColorText(uint32_t tint, const int32_t* gradientTriple) {
  if (tint != 0) return HexColor(tint);
  // One nonzero colour is enough: {3, 0, 0x112233FF} gives "linear-gradient(to bottom, #00000000,
  // #112233FF)". Direction codes without a case below fall back to "to top".
  if (gradientTriple == nullptr || (gradientTriple[1] == 0 && gradientTriple[2] == 0)) return std::string();
  const char* direction = "to top";
  switch (gradientTriple[0]) {
    case kCardGradientToLeft:
      direction = "to left";
      break;
    case kCardGradientToRight:
      direction = "to right";
      break;
    case kCardGradientToBottom:
      direction = "to bottom";
      break;
    default:
      break;
  }
  return std::string("linear-gradient(") + direction + ", " + HexColor(static_cast<uint32_t>(gradientTriple[1])) +
         ", " + HexColor(static_cast<uint32_t>(gradientTriple[2])) + ")";
}

// A scale of 2 at density 3 gives about 0.67, and at density 1.5 gives 0. A zero or NaN density
// fails both tests, so it is never divided by.
float CardSpriteScale(int32_t infoScale, float density) {
  if (density > kCardSpriteDensity || fabsf(density - kCardSpriteDensity) <= kCardSpriteDensityEpsilon) {
    return static_cast<float>(infoScale) / density;
  }
  return 0.0f;
}

bool ParseCardSpriteRequest(const std::string& source, CardSpriteRequest* out) {
  if (out == nullptr) return false;
  const zrc::Uri uri(source);
  std::map<std::string, std::string> params;
  zrc::Uri::ParseQueryParams(uri.GetQuery(), params, true);
  auto name = params.find("iconName");
  if (name == params.end() || name->second.empty()) return false;
  // Filled locally and copied at the end, so a failed parse leaves the caller's request untouched.
  CardSpriteRequest request;
  request.iconName = name->second;
  // A missing or malformed "v" counts as 1, which selects grid mode.
  request.gridMode = QueryNumber(params, "v", 1) == 1;
  request.scale = static_cast<int32_t>(QueryNumber(params, "scale", 0));
  request.x = static_cast<int32_t>(QueryNumber(params, "x", 0));
  request.y = static_cast<int32_t>(QueryNumber(params, "y", 0));
  request.w = static_cast<int32_t>(QueryNumber(params, "w", 0));
  request.h = static_cast<int32_t>(QueryNumber(params, "h", 0));
  const std::string file = uri.GetFileName();
  char* end = nullptr;
  // File name "7" gives index 6, while "0", "icon" or an empty name give -1. That is no parse
  // failure, since rectangle mode ignores the index; ComputeCardSpriteCell refuses it in grid
  // mode.
  const long long number = file.empty() ? 0 : strtoll(file.c_str(), &end, kCardParamBase);
  // File names that are not a positive number name no cell.
  request.index = (end != nullptr && *end == '\0' && number > 0) ? static_cast<int64_t>(number) - 1 : -1;
  *out = request;
  return true;
}

bool ComputeCardSpriteCell(const CardSpriteSheet& sheet, const CardSpriteRequest& request, CardSpriteCell* out) {
  if (out == nullptr || sheet.sheetWidth <= 0 || sheet.sheetHeight <= 0) return false;
  const float sw = static_cast<float>(sheet.sheetWidth);
  const float sh = static_cast<float>(sheet.sheetHeight);
  CardSpriteCell cell;
  if (request.gridMode) {
    if (sheet.cellWidth <= 0 || sheet.cellHeight <= 0 || request.index < 0) return false;
    // Whole cells only: a partial cell at the right or bottom edge cannot be addressed. A cell
    // larger than the sheet gives 0 here and must be refused before the division by columns.
    const int64_t columns = sheet.sheetWidth / sheet.cellWidth;
    const int64_t rows = sheet.sheetHeight / sheet.cellHeight;
    if (columns <= 0 || rows <= 0) return false;
    // With a 256 x 128 sheet and 64 x 64 cells (4 columns, 2 rows), index 6 is row 1, column 2,
    // with uv {0.5, 0.75, 0.5, 1.0}. Index 8 falls in row 2 and is refused.
    cell.row = request.index / columns;
    cell.column = request.index - cell.row * columns;
    if (cell.row >= rows) return false;
    cell.uv[0] = static_cast<float>(cell.column * sheet.cellWidth) / sw;
    cell.uv[2] = static_cast<float>(cell.row * sheet.cellHeight) / sh;
    cell.uv[1] = cell.uv[0] + static_cast<float>(sheet.cellWidth) / sw;
    cell.uv[3] = cell.uv[2] + static_cast<float>(sheet.cellHeight) / sh;
    cell.width = sheet.cellWidth;
    cell.height = sheet.cellHeight;
  } else {
    if (request.x < 0 || request.y < 0 || request.w <= 0 || request.h <= 0) return false;
    // Summed in 64 bits, because x + w near the 32-bit maximum would overflow and could slip past
    // the bound.
    if (static_cast<int64_t>(request.x) + request.w > sheet.sheetWidth ||
        static_cast<int64_t>(request.y) + request.h > sheet.sheetHeight) {
      return false;
    }
    cell.uv[0] = static_cast<float>(request.x) / sw;
    cell.uv[2] = static_cast<float>(request.y) / sh;
    cell.uv[1] = cell.uv[0] + static_cast<float>(request.w) / sw;
    cell.uv[3] = cell.uv[2] + static_cast<float>(request.h) / sh;
    cell.width = request.w;
    cell.height = request.h;
  }
  *out = cell;
  return true;
}

std::string CardStripNinePatch(const std::string& source, bool* hadNinePatch) {
  // Everything from the first marker on is dropped, including text after it.
  const size_t at = source.find(kCardNinePatchMarker);
  if (hadNinePatch != nullptr) *hadNinePatch = at != std::string::npos;
  return at == std::string::npos ? source : source.substr(0, at);
}

int32_t CardImageCompressionValue(int32_t attribute) {
  switch (attribute) {
    case kCardImageCompressionOn:
      return 0;
    case kCardImageCompressionOff:
      return 1;
    default:
      return 2;
  }
}

bool CardBackgroundScale(float d, float s, float c, float r, float* ratio, float* scale) {
  // Here the scale works out as d / s: d = 2, s = 3, c = 0.8 gives ratio 0.833 and scale 0.667.
  if (d > 1.0f && s > 1.0f && d < s && c <= 1.0f && c > 0.0f) {
    *ratio = d / c / s;
    *scale = c * *ratio;
    return true;
  }
  // Reached when the first rule does not hold. With d = 2, c = 1, s = 2, r = 3 both outputs become
  // 0.667; with d = 3, c = 1.5, s = 3, r = 2 only the scale is set, to 1.5. Equal s and r mean no
  // scaling.
  if (c > 0.0f && fabsf(2.0f - d / c) <= kCardFloatEpsilon && r >= 2.0f) {
    if (s >= 2.0f && s < r) {
      *ratio = s / r;
      *scale = s / r;
      return true;
    }
    if (s > r) {
      *scale = s / r;
      return true;
    }
  }
  return false;
}

bool CardImageViewSize(float d, float k, float factor, uint32_t width, uint32_t height, uint32_t out[2]) {
  if (width == 0 || height == 0 || !(factor > 0.0f)) return false;
  // For d = 3, k = 3 and factor 1.5, f is 1 and a 300 x 150 texture gives 200 x 100.
  const float f = !(d > 0.0f) ? 1.0f : (k >= 2.0f ? d / k : d * 0.5f);
  const double limit = static_cast<double>(UINT32_MAX);
  const double w = static_cast<double>(f) * width / factor;
  const double h = static_cast<double>(f) * height / factor;
  // Clamped while still a double, as converting a value outside the 32-bit range is undefined.
  out[0] = static_cast<uint32_t>(std::min(std::max(w, 0.0), limit));
  out[1] = static_cast<uint32_t>(std::min(std::max(h, 0.0), limit));
  return true;
}

void MapCardReadySet::add(const std::string& source) {
  if (source.empty()) return;
  // Adding a known source again sets it back to not ready.
  m_entries[source] = false;
  m_allReady = false;
}

void MapCardReadySet::markReady(const std::string& source) {
  auto it = m_entries.find(source);
  // A source that was removed or never added is ignored, so a late image cannot bring an entry
  // back.
  if (it != m_entries.end()) it->second = true;
}

// The cached answer can stay: taking an entry out never makes a ready set unready, and a false one
// is worked out again in isAllReady.
void MapCardReadySet::remove(const std::string& source) { m_entries.erase(source); }

bool MapCardReadySet::isAllReady() {
  if (m_allReady) return true;
  for (const auto& entry : m_entries) {
    if (!entry.second) return false;
  }
  m_allReady = true;
  return true;
}

void MapCardReadySet::collectPending(std::vector<std::string>* out) const {
  if (out == nullptr || m_allReady) return;
  // Appends in the map's unspecified order and keeps what the caller's vector already holds.
  for (const auto& entry : m_entries) {
    if (!entry.second) out->push_back(entry.first);
  }
}

void MapCardReadySet::clear() {
  m_entries.clear();
  m_allReady = true;
}

}  // namespace veld
