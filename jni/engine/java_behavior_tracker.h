// The application's behaviour tracker (com.tessarin.base.qx.tarn.
// BehaviorTracker) as the map's tracker hook: installed by
// GLMapEngine.nativeSetBehaviorTracker, it hands every record to the Java
// object as an event name and two parallel text arrays (keys in the
// record's order, values).
//
// One tracker object lives for the whole process and is what the map's
// hook points at; installing another Java tracker only swaps the Java
// object it calls. Records arrive on the map's logic threads; each call
// holds its own share of the Java reference, so a swap or removal on
// another thread never frees it under the call.
#pragma once

#include <jni.h>

#include <mutex>
#include <string>

#include "jni/values/cached_java_method.h"
#include "jni/values/java_ref_holders.h"
#include "map_modules/business/event_track_manager.h"

namespace orvo_jni {

inline constexpr char kBehaviorTrackerClass[] = "com/tessarin/base/qx/tarn/BehaviorTracker";

class JavaBehaviorTracker : public veld::IBehaviorTracker {
 public:
  // The process's tracker.
  static JavaBehaviorTracker& Instance();

  // Makes `tracker` (null: none) the Java object records go to, and
  // installs this tracker in the map's hook (or removes it for null).
  void SetJavaTracker(jobject tracker);

  bool isEnabled() override;
  void trackAction(const std::string& eventName, const veld::TrackRecord& record) override;
  void trackExposure(const std::string& eventName, const veld::TrackRecord& record) override;

 private:
  JavaBehaviorTracker() = default;
  GlobalRefHolder Current() const;
  void Send(CachedJavaMethod& method, const std::string& eventName, const veld::TrackRecord& record);

  mutable std::mutex mutex_;
  GlobalRefHolder tracker_;  // guarded by mutex_
};

}  // namespace orvo_jni
