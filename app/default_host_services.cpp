/*
 * Carries out the context's fallback services: log lines go to the platform log, images go to the
 * built-in decoder, and a process-wide provider answers language and region questions. The
 * provider copies the application information in refresh and answers from that copy until the next
 * one. Its two optional answers sit beside the snapshot, each with a flag that says whether it was
 * given. One mutex guards all of it.
 */
#include "app/default_host_services.h"

#include <stdarg.h>

#include "platform/log.h"

namespace orvo_app {

// The error test is a mask while the others are exact matches: levels 4, 5 and 68 log as errors, 3
// as a warning and 2 as information.
void SystemLogSink::Log(const char* /*module*/, const char* tag, const char* /*function*/, int /*line*/,
                        int /*reserved*/, int level, const char* format, ...) {
  if (format == nullptr) return;
  // Level 4 (or the logger's error bit 64) for errors, 3 for warnings, 1 for
  // detail; anything else is information.
  const int prio = (level & (4 | 64)) != 0 ? platform::kLogError
                   : level == 3            ? platform::kLogWarn
                   : level == 1            ? platform::kLogDebug
                                           : platform::kLogInfo;
  va_list args;
  va_start(args, format);
  platform::LogVPrint(prio, tag, format, args);
  va_end(args);
}

IDecodedImage* ImageDecoderService::decodeFromBuffer(const uint8_t* data, size_t size) {
  return GetDefaultImageDecoder()->decodeFromBuffer(data, size);
}

IDecodedImage* ImageDecoderService::decode(const uint8_t* data, size_t size, int32_t /*width*/, int32_t /*height*/,
                                           int32_t /*format*/) {
  return decodeFromBuffer(data, size);
}

AppInfoProvider& AppInfoProvider::instance() {
  // Initialised once even when threads race to the first call, and never deleted, so code running
  // at exit can still use it.
  static AppInfoProvider* provider = new AppInfoProvider;  // lives with the process
  return *provider;
}

void AppInfoProvider::refresh(const AppInfo& info) {
  std::lock_guard<std::mutex> lock(mutex_);
  info_ = info;
}

// One lock covers all four texts, so they come from the same snapshot; a null pointer skips that
// text.
void AppInfoProvider::regionTexts(std::string* code, std::string* script, std::string* country, std::string* extra) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (code != nullptr) *code = info_.regionCode;
  if (script != nullptr) *script = info_.script;
  if (country != nullptr) *country = info_.country;
  if (extra != nullptr) *extra = info_.regionExtra;
}

int32_t AppInfoProvider::regionType() {
  std::lock_guard<std::mutex> lock(mutex_);
  return info_.regionType;
}

std::string AppInfoProvider::language() {
  std::lock_guard<std::mutex> lock(mutex_);
  return info_.language;
}

// Before the host has answered, *on keeps the caller's value.
bool AppInfoProvider::internationalMapSwitch(bool* on) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!hasMapSwitch_) return false;
  if (on != nullptr) *on = mapSwitch_;
  return true;
}

bool AppInfoProvider::laneContentText(std::string* text) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!hasLaneText_) return false;
  if (text != nullptr) *text = laneText_;
  return true;
}

void AppInfoProvider::setInternationalMapSwitch(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  hasMapSwitch_ = true;
  mapSwitch_ = on;
}

void AppInfoProvider::setLaneContentText(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  hasLaneText_ = true;
  laneText_ = text;
}

void AppInfoProvider::clearAnswers() {
  std::lock_guard<std::mutex> lock(mutex_);
  hasMapSwitch_ = false;
  mapSwitch_ = true;
  hasLaneText_ = false;
  laneText_.clear();
}

}  // namespace orvo_app
