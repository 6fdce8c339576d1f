// The options readers of the overlay layer, filed by overlay type code. A
// reader copies the fields of one Java options class into the native
// options and overlay of its kind; the registry only chooses the reader of
// the options' type code and runs it.
#pragma once

#include <jni.h>
#include <stdint.h>

#include <map>
#include <memory>
#include <mutex>

class GLOverlay;
class GLOverlayOptions;

namespace orvo_jni {

class OptionsReader {
 public:
  explicit OptionsReader(int32_t typeCode) : typeCode_(typeCode) {}
  virtual ~OptionsReader() = default;
  OptionsReader(const OptionsReader&) = delete;
  OptionsReader& operator=(const OptionsReader&) = delete;

  // Copies the Java options object into `options` and `overlay` (both
  // present when the registry calls it).
  virtual void Read(jobject* javaOptions, GLOverlayOptions* options, GLOverlay* overlay) = 0;

  int32_t typeCode() const { return typeCode_; }

 private:
  const int32_t typeCode_;
};

class OptionsReaderRegistry {
 public:
  OptionsReaderRegistry() = default;
  ~OptionsReaderRegistry();
  OptionsReaderRegistry(const OptionsReaderRegistry&) = delete;
  OptionsReaderRegistry& operator=(const OptionsReaderRegistry&) = delete;

  // Files the reader under its type code; a code filed already keeps its
  // first reader. False for a null reader or a code filed already.
  bool Register(std::shared_ptr<OptionsReader> reader);
  // Runs the reader of the options' type code. Nothing for null options, a
  // code without a reader or a null overlay. The reader runs outside the
  // registry's lock on a share of its own. True when a reader ran.
  bool Apply(jobject* javaOptions, GLOverlayOptions* options, GLOverlay* overlay);

  size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::map<int32_t, std::shared_ptr<OptionsReader>> readers_;
};

}  // namespace orvo_jni
