#include "engine/engine_init_params.h"

#include <atomic>

namespace {

// Languages by index; index 0 and everything outside the table is the
// default language.
constexpr const char* kAppLanguageCodes[] = {
    "zh-Hans", "zh-Hant-HK", "en", "es", "pt", "fr", "de", "th", "ja", "ko", "ar",
    "tr",      "he",         "it", "ru", "ms", "id", "vi", "pl", "cs", "uk", "az",
};
constexpr int32_t kAppLanguageCount = static_cast<int32_t>(sizeof kAppLanguageCodes / sizeof kAppLanguageCodes[0]);

std::atomic<const EngineInitParams*> gAppParamsCopy{nullptr};

}  // namespace

const EngineInitParams* EngineInitParamsCopy() { return gAppParamsCopy.load(std::memory_order_acquire); }

const char* OrvoLanguageCode(int32_t index) {
  if (index < 1 || index >= kAppLanguageCount) return kAppLanguageCodes[0];
  return kAppLanguageCodes[index];
}

void KeepEngineInitParams(const EngineInitParams& params) {
  // Kept for the life of the process: readers hold on to it.
  if (gAppParamsCopy.load() == nullptr) gAppParamsCopy.store(new EngineInitParams(params), std::memory_order_release);
}
