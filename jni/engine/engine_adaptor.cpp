// The lifecycle natives' adaptor of a map: the engine callback adaptor.
#include "jni/engine/engine_adaptor.h"

#include <memory>

#include "jni/engine/engine_callback_adaptor.h"

namespace orvo_jni {

namespace {

class CallbackEngineAdaptor : public EngineAdaptor {
 public:
  explicit CallbackEngineAdaptor(OrvoEngineHandle* handle) : adaptor_(handle) {}

  IOrvoEngineCallback* engineCallback() override { return &adaptor_; }
  // The adaptor serves the map's resource requests through its engine
  // callback face (map resources, synchronous resources, the resource
  // listener); the map operations get no loader object of their own.
  void* mapCallback() override { return nullptr; }
  void setJavaCallback(JNIEnv* env, jobject callback) override { adaptor_.setJavaCallback(env, callback); }
  void clearJavaCallback(JNIEnv* env) override { adaptor_.clearJavaCallback(env); }

 private:
  OrvoEngineCallbackAdaptor adaptor_;
};

}  // namespace

std::unique_ptr<EngineAdaptor> createEngineAdaptor(OrvoEngineHandle* handle) {
  return std::make_unique<CallbackEngineAdaptor>(handle);
}

}  // namespace orvo_jni
