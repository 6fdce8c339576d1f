// The callback adaptor of one map as the lifecycle natives drive it: made
// when the map is made, installed on the engine (its engine-callback face
// and its map-callback face), given the Java callback object later, and
// emptied and deleted when the map goes, after the engine.
//
// createEngineAdaptor is defined once in the library, by the adaptor's own
// source; the natives know the adaptor only through this interface.
#pragma once

#include <jni.h>

#include <memory>

class IOrvoEngineCallback;
class OrvoEngineHandle;

namespace orvo_jni {

class EngineAdaptor {
 public:
  virtual ~EngineAdaptor() = default;
  // The face the engine calls (OrvoEngineHandle::setEngineCallback).
  virtual IOrvoEngineCallback* engineCallback() = 0;
  // The face the map operations take (OrvoEngineHandle::setMapCallback):
  // the resource loader of the map's view.
  virtual void* mapCallback() = 0;
  // Keeps a global reference to the Java callback object (replacing an
  // earlier one; null clears it).
  virtual void setJavaCallback(JNIEnv* env, jobject callback) = 0;
  // Drops the Java callback object; the adaptor calls nothing in Java
  // afterwards.
  virtual void clearJavaCallback(JNIEnv* env) = 0;
};

// The adaptor of a new map over `handle` (listed, not yet initialised);
// null when the map gets none: the engine then calls nothing in Java.
std::unique_ptr<EngineAdaptor> createEngineAdaptor(OrvoEngineHandle* handle);

}  // namespace orvo_jni
