// Default host services of the application context: objects that answer
// with nothing, the image decoder service, the clock service and the
// application-information provider.
#pragma once

#include <stdint.h>

#include <mutex>
#include <string>

#include "app/app_clock.h"
#include "app/app_context.h"
#include "app/image_decoder.h"
#include "qtk/host_hooks.h"

namespace orvo_app {

// Default of the slots whose operations all answer nothing.
class NoopHostService : public IHostService {};

// Default error reporter: reports go nowhere.
class NullErrorReporter : public qtk::IHostReporter {
 public:
  int Query() override { return 0; }
  void Report(const char* /*message*/) override {}
};

// Default log sink: writes each line to the system log under its tag, at the
// priority of its level (4 error, 3 warning, 1 debug, otherwise info).
class SystemLogSink : public qtk::IHostLogSink {
 public:
  void Log(const char* module, const char* tag, const char* function, int line, int reserved, int level,
           const char* format, ...) override
#if defined(__GNUC__)
      __attribute__((format(printf, 8, 9)))
#endif
      ;
};

// Forwards to the built-in decoder.
class ImageDecoderService : public IImageDecoder {
 public:
  IDecodedImage* decodeFromBuffer(const uint8_t* data, size_t size) override;
  IDecodedImage* decode(const uint8_t* data, size_t size, int32_t width, int32_t height, int32_t format) override;
};

// Forwards to the application clock.
class ClockService {
 public:
  virtual ~ClockService() {}
  virtual int64_t correctedTime(int32_t* source) { return CorrectedTimeNow(source); }
  virtual int64_t secondCorrectedTime() { return SecondReferenceTimeNow(); }
  virtual int64_t firstCorrectedTime() { return ReferenceTimeNow(); }
  virtual int64_t monotonicMicros() { return AppMonotonicMicros(); }
  virtual int64_t wallClockMicros() { return AppWallClockMicros(); }
  virtual void localDateNow(AppDate* out) { AppLocalDateNow(out); }
  virtual void localDateNow2(AppDate* out) { AppLocalDateNow(out); }
  virtual int64_t utc8DateMicros(const AppDate& date) { return AppMicrosOfUtc8Date(date); }
  virtual void localDateOf(int64_t micros, AppDate* out) { AppLocalDateOf(micros, out); }
  virtual int64_t localDateMicros(const AppDate& date) { return AppMicrosOfLocalDate(date); }
  virtual void installClock(IClockProvider* provider, uint32_t flags) { SetClockProvider(provider, flags); }
  virtual void setFirstCorrectedBase(int64_t micros) { SetReferenceTime(micros); }
  virtual void setSecondCorrectedBase(int64_t micros) { SetSecondReferenceTime(micros); }
};

// The host's information service: answers language and region from a
// snapshot of the context's application information, and the two answers
// the data engine asks for (whether the international map is switched on,
// and the lane-level content text), once the host gave them.
class AppInfoProvider {
 public:
  // The process-wide provider.
  static AppInfoProvider& instance();

  virtual ~AppInfoProvider() {}
  // Takes a new snapshot (the data engine's answers stay).
  void refresh(const AppInfo& info);
  // regionCode, script, country and regionExtra, in this order.
  virtual void regionTexts(std::string* code, std::string* script, std::string* country, std::string* extra);
  virtual int32_t regionType();
  virtual std::string language();

  // The international-map switch: true and *on when the host gave one,
  // false (nothing answered) before that.
  virtual bool internationalMapSwitch(bool* on);
  // The lane-level content text: true and *text when the host gave one.
  virtual bool laneContentText(std::string* text);
  // The host's answers; clearAnswers goes back to answering nothing.
  void setInternationalMapSwitch(bool on);
  void setLaneContentText(const std::string& text);
  void clearAnswers();

 private:
  std::mutex mutex_;
  AppInfo info_;
  bool hasMapSwitch_ = false;
  bool mapSwitch_ = true;
  bool hasLaneText_ = false;
  std::string laneText_;
};

}  // namespace orvo_app
