// The options reader of one Java options class read whole through its
// binding: it reads only when the native options are an `Options` and the
// overlay an `Overlay` and the Java object is of the binding's class;
// otherwise (a null or a foreign Java object too) the native side keeps
// what it has. Read is defined in bound_options_reader.inc, which the
// source of each reader includes to instantiate its own.
#pragma once

#include <jni.h>

#include "jni/overlay/readers/options_reader_registry.h"

namespace orvo_jni {

template <class Binding, class Options, class Overlay>
class BoundOptionsReader : public OptionsReader {
 public:
  using OptionsReader::OptionsReader;
  void Read(jobject* javaOptions, GLOverlayOptions* options, GLOverlay* overlay) final;

 protected:
  // `java` read from the Java options object.
  virtual void ReadBound(Binding& java, Options* options, Overlay* overlay) = 0;
};

}  // namespace orvo_jni
