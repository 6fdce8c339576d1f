/*
 * Builds Java objects with plain JNI calls on a test VM, passes them through the orvo_jni readers,
 * writers and field proxies, and compares the native values that come out. Both fixtures load the
 * runtime after the base set-up, since the helpers under test rely on it. Most tests stay on one
 * thread and check how null, empty, wrongly typed and ordinary objects read. The last test instead
 * starts two threads with a counting copy of the JNI function table, to see how often field ids
 * are looked up on first use.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "devkit/jvm/jvm_test.h"
#include "jni/engine/library_load.h"
#include "jni/overlay/java_binding.h"
#include "jni/values/java_value_proxies.h"
#include "platform/tests/wait_until.h"

namespace {

using orvo_jni::LatLngValue;

class JavaBindingJvmTest : public devkit::JvmTest {
 protected:
  // A load that returns anything but kJniVersion is a fatal failure, and gtest then skips the test
  // body, so no helper runs on a half-loaded runtime.
  void SetUp() override {
    JvmTest::SetUp();
    ASSERT_EQ(orvo_jni::loadRuntime(vm_), orvo_jni::kJniVersion);
  }

  // Returns a local reference that the caller deletes; the class reference is dropped here, so a
  // loop over this helper leaves nothing behind except the points themselves.
  jobject NewLatLng(double latitude, double longitude) {
    jclass cls = env_->FindClass("com/orvo/api/maps/model/LatLng");
    jobject point = env_->NewObject(cls, env_->GetMethodID(cls, "<init>", "(DD)V"), latitude, longitude);
    env_->DeleteLocalRef(cls);
    return point;
  }
  // An ArrayList of the given LatLng references (null entries stay null).
  jobject NewList(const std::vector<jobject>& items) {
    jclass cls = env_->FindClass("java/util/ArrayList");
    jobject list = env_->NewObject(cls, env_->GetMethodID(cls, "<init>", "()V"));
    jmethodID add = env_->GetMethodID(cls, "add", "(Ljava/lang/Object;)Z");
    for (jobject item : items) {
      // ArrayList accepts null elements, so a null item takes up a place in the list. The
      // exception check after each add keeps a pending exception from leaking into the next JNI
      // call.
      env_->CallBooleanMethod(list, add, item);
      EXPECT_FALSE(env_->ExceptionCheck());
    }
    env_->DeleteLocalRef(cls);
    return list;
  }
  jobject NewFixtureOptions(const char* type) {
    jclass cls = env_->FindClass("com/tessarin/base/hostkit/FixtureOptions");
    // A null type passes a null Java String to the constructor, while "" passes a real String of
    // length zero, so the two cases stay distinct on the Java side.
    jstring name = type != nullptr ? env_->NewStringUTF(type) : nullptr;
    jobject options = env_->NewObject(cls, env_->GetMethodID(cls, "<init>", "(Ljava/lang/String;)V"), name);
    if (name != nullptr) env_->DeleteLocalRef(name);
    env_->DeleteLocalRef(cls);
    return options;
  }
};

TEST_F(JavaBindingJvmTest, NullNestedPointReadsZeroAndLaterFieldsAsSet) {
  jclass cls = env_->FindClass("com/orvo/api/maps/model/contourline/AltitudeLatLng");
  jobject withPoint = NewLatLng(31.5, 121.25);
  jmethodID ctor = env_->GetMethodID(cls, "<init>", "(Lcom/orvo/api/maps/model/LatLng;F)V");
  jobject withNull = env_->NewObject(cls, ctor, static_cast<jobject>(nullptr), 7.5f);
  jobject full = env_->NewObject(cls, ctor, withPoint, 3.0f);

  orvo_jni::AltitudeLatLngProxy binding;
  // The object with a point is bound first on purpose: if the second bind left the nested proxy
  // alone, 31.5 and 121.25 would still be there and the zero check would fail.
  binding.bind(full);
  EXPECT_EQ(orvo_jni::LatLngValueOf(binding.latLng), (LatLngValue{31.5, 121.25}));
  // Binding again resets the nested point with the outer object.
  binding.bind(withNull);
  EXPECT_TRUE(binding.latLng.isNull());
  EXPECT_EQ(orvo_jni::LatLngValueOf(binding.latLng), (LatLngValue{0.0, 0.0}));
  EXPECT_FLOAT_EQ(binding.altitude, 7.5f);

  // The cast gives every element of the braced list the type jobject; with a bare jclass among
  // them the list's type could not be deduced.
  for (jobject o : {static_cast<jobject>(cls), withPoint, withNull, full}) env_->DeleteLocalRef(o);
}

TEST_F(JavaBindingJvmTest, OptionsTypeNameOfSetNullAndMissingOptions) {
  struct Case {
    const char* type;
    std::string expected;
  };
  for (const Case& c :
       {Case{"ArcOptions", "ArcOptions"}, Case{"CircleOptions", "CircleOptions"}, Case{nullptr, ""}, Case{"", ""}}) {
    jobject options = NewFixtureOptions(c.type);
    // The starting text differs from each expected result, so the two cases that expect an empty
    // name prove that the reader wrote one and did not just leave the string alone.
    std::string name = "unset";
    EXPECT_TRUE(orvo_jni::ReadOptionsTypeName(options, &name));
    EXPECT_EQ(name, c.expected);
    env_->DeleteLocalRef(options);
  }
  std::string untouched = "kept";
  EXPECT_FALSE(orvo_jni::ReadOptionsTypeName(nullptr, &untouched));
  EXPECT_EQ(untouched, "kept");
}

TEST_F(JavaBindingJvmTest, PointListsNullEmptyAndWithNullElement) {
  // One point is put in beforehand, so a size of 1 after the null list shows that the output was
  // neither cleared nor added to.
  std::vector<LatLngValue> points = {{1.0, 2.0}};
  EXPECT_FALSE(orvo_jni::ReadLatLngList(nullptr, &points));
  EXPECT_EQ(points.size(), 1u);  // a null list walks nothing

  jobject empty = NewList({});
  points.clear();
  EXPECT_TRUE(orvo_jni::ReadLatLngList(empty, &points));
  EXPECT_TRUE(points.empty());

  jobject a = NewLatLng(10.0, 20.0);
  jobject b = NewLatLng(-30.0, 140.5);
  jobject mixed = NewList({a, nullptr, b});
  EXPECT_TRUE(orvo_jni::ReadLatLngList(mixed, &points));
  // The null element reads as (0, 0) and keeps its place, so b stays at index 2 and native indexes
  // match those of the Java list.
  EXPECT_EQ(points, (std::vector<LatLngValue>{{10.0, 20.0}, {0.0, 0.0}, {-30.0, 140.5}}));
  for (jobject o : {empty, a, b, mixed}) env_->DeleteLocalRef(o);
}

// Inside a local frame of 16 references the VM's checks warn as soon as a
// walk keeps more than a few element references (the fixture fails on any
// warning).
TEST_F(JavaBindingJvmTest, LongListHoldsOneElementReferenceAtATime) {
  constexpr int kPoints = 10000;
  jclass listClass = env_->FindClass("java/util/ArrayList");
  jobject list = env_->NewObject(listClass, env_->GetMethodID(listClass, "<init>", "()V"));
  jmethodID add = env_->GetMethodID(listClass, "add", "(Ljava/lang/Object;)Z");
  for (int i = 0; i < kPoints; ++i) {
    jobject point = NewLatLng(i * 0.001, -i * 0.002);
    env_->CallBooleanMethod(list, add, point);
    ASSERT_FALSE(env_->ExceptionCheck());
    // Without this delete the loop itself would pile up 10000 local references, and the VM's
    // warnings about them would fail the test before the reader is tried.
    env_->DeleteLocalRef(point);
  }
  // The frame opens after the list exists, so the list's reference belongs to the outer frame and
  // stays valid after the pop. The points are plain values and outlive the frame as well.
  ASSERT_EQ(env_->PushLocalFrame(16), 0);
  std::vector<LatLngValue> points;
  EXPECT_TRUE(orvo_jni::ReadLatLngList(list, &points));
  env_->PopLocalFrame(nullptr);
  ASSERT_EQ(points.size(), static_cast<size_t>(kPoints));
  // The last index is 9999, so the last point is (9.999, -19.998). It is computed with the same
  // arithmetic as in the filling loop, which lets the doubles be compared exactly.
  EXPECT_EQ(points.back(), (LatLngValue{(kPoints - 1) * 0.001, -(kPoints - 1) * 0.002}));
  env_->DeleteLocalRef(list);
  env_->DeleteLocalRef(listClass);
}

TEST_F(JavaBindingJvmTest, BooleansAndFreshLocalReferences) {
  jclass cls = env_->FindClass("java/lang/Boolean");
  jmethodID booleanValue = env_->GetMethodID(cls, "booleanValue", "()Z");
  for (bool value : {true, false}) {
    orvo_jni::LocalRefHolder boxed = orvo_jni::NewJavaBoolean(value);
    ASSERT_FALSE(boxed.isNull());
    EXPECT_EQ(env_->CallBooleanMethod(boxed.get(), booleanValue) == JNI_TRUE, value);
    EXPECT_FALSE(env_->ExceptionCheck());
    // This is a second reference to the same object beside the holder's own, so it is deleted by
    // hand while the holder keeps looking after the first.
    jobject fresh = orvo_jni::NewLocalRefOf(boxed.get());
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(env_->IsSameObject(fresh, boxed.get()));
    env_->DeleteLocalRef(fresh);
  }
  EXPECT_EQ(orvo_jni::NewLocalRefOf(nullptr), nullptr);
  env_->DeleteLocalRef(cls);
}

TEST_F(JavaBindingJvmTest, BoxedValuesPointsAndListAdds) {
  EXPECT_FALSE(orvo_jni::JavaBooleanValue(nullptr));
  // The temporary holder lives until the end of the full expression, so the reference from get()
  // is still held while the value is read.
  EXPECT_TRUE(orvo_jni::JavaBooleanValue(orvo_jni::NewJavaBoolean(true).get()));
  EXPECT_FALSE(orvo_jni::JavaBooleanValue(orvo_jni::NewJavaBoolean(false).get()));

  struct Case {
    double value;
    float asFloat;
  };
  // 1.0e40 lies beyond the largest float, about 3.4e38, and is expected to narrow to infinity
  // rather than to a clamped value.
  for (const Case& c : {Case{0.0, 0.0f}, Case{-2.5, -2.5f}, Case{1.0e40, INFINITY}}) {
    orvo_jni::LocalRefHolder boxed = orvo_jni::NewJavaDouble(c.value);
    ASSERT_FALSE(boxed.isNull());
    EXPECT_EQ(orvo_jni::JavaFloatValue(boxed.get()), c.asFloat) << c.value;
  }
  EXPECT_EQ(orvo_jni::JavaFloatValue(nullptr), 0.0f);

  orvo_jni::LocalRefHolder point = orvo_jni::NewJavaPoint(-7, 1234);
  ASSERT_FALSE(point.isNull());
  orvo_jni::PointProxy read;
  read.bind(point.get());
  EXPECT_EQ(read.x, -7);
  EXPECT_EQ(read.y, 1234);

  // A list filled natively walks back as the same points.
  jobject list = NewList({});
  orvo_jni::JavaListAdd(list, orvo_jni::NewJavaLatLng(45.0, -73.5).get());
  orvo_jni::JavaListAdd(list, nullptr);
  // A null list is ignored, while the null element added just before counts as an entry; hence the
  // size is 2 and the second point reads as zeros.
  orvo_jni::JavaListAdd(nullptr, nullptr);
  EXPECT_EQ(orvo_jni::JavaListSize(list), 2);
  std::vector<LatLngValue> points;
  EXPECT_TRUE(orvo_jni::ReadLatLngList(list, &points));
  EXPECT_EQ(points, (std::vector<LatLngValue>{{45.0, -73.5}, {0.0, 0.0}}));
  env_->DeleteLocalRef(list);
}

// Java may pass any object where a list or a boxed value is expected: one
// of another class reads as nothing, and no method is called on it (the
// checked VM would abort on a call through another class's method id).
TEST_F(JavaBindingJvmTest, ObjectsOfAnotherClassReadAsNothing) {
  jobject text = env_->NewStringUTF("not a list");
  jobject point = NewLatLng(1.0, 2.0);
  // The holder is a temporary that ends with this statement, so a local reference of its own is
  // taken for use further down.
  jobject boxedTrue = env_->NewLocalRef(orvo_jni::NewJavaBoolean(true).get());
  jobject boxedDouble = env_->NewLocalRef(orvo_jni::NewJavaDouble(3.5).get());
  for (jobject notAList : {text, point, boxedTrue}) {
    EXPECT_EQ(orvo_jni::JavaListSize(notAList), 0);
    EXPECT_TRUE(orvo_jni::JavaListGet(notAList, 0).isNull());
    orvo_jni::JavaListAdd(notAList, text);
    std::vector<LatLngValue> points;
    // The answer is true for an object that is not a list, where a null list gives false. The
    // result therefore tells null from non-null, not a list from something else.
    EXPECT_TRUE(orvo_jni::ReadLatLngList(notAList, &points));
    EXPECT_TRUE(points.empty());
  }
  // A point list with an element of another class reads (0, 0) there.
  jobject mixed = NewList({point, text, point});
  std::vector<LatLngValue> points;
  EXPECT_TRUE(orvo_jni::ReadLatLngList(mixed, &points));
  EXPECT_EQ(points, (std::vector<LatLngValue>{{1.0, 2.0}, {0.0, 0.0}, {1.0, 2.0}}));
  orvo_jni::LatLngBinding bound;
  bound.bind(text);
  EXPECT_EQ(orvo_jni::LatLngValueOf(bound), (LatLngValue{0.0, 0.0}));
  env_->DeleteLocalRef(mixed);

  EXPECT_FALSE(orvo_jni::JavaBooleanValue(text));
  EXPECT_FALSE(orvo_jni::JavaBooleanValue(boxedDouble));
  EXPECT_EQ(orvo_jni::JavaFloatValue(boxedTrue), 0.0f);
  EXPECT_EQ(orvo_jni::JavaFloatValue(point), 0.0f);
  EXPECT_EQ(orvo_jni::JavaFloatValue(boxedDouble), 3.5f);
  for (jobject ref : {text, point, boxedTrue, boxedDouble}) env_->DeleteLocalRef(ref);
}

// GetFieldID of the JNI function table, counted. The table is the VM's one
// table for every thread; each test thread points its environment at the
// counting copy while it reads and puts the VM's back afterwards.
std::atomic<int> g_fieldIdCalls{0};
// A whole copy of the table, so every entry other than GetFieldID goes on working while a thread
// uses it.
JNINativeInterface_ g_countingTable;
jfieldID(JNICALL* g_realGetFieldID)(JNIEnv*, jclass, const char*, const char*) = nullptr;

jfieldID JNICALL CountingGetFieldID(JNIEnv* env, jclass cls, const char* name, const char* signature) {
  g_fieldIdCalls.fetch_add(1);
  return g_realGetFieldID(env, cls, name, signature);
}

class JavaBindingFirstUseJvmTest : public devkit::JvmTest {
 protected:
  void SetUp() override {
    JvmTest::SetUp();
    ASSERT_EQ(orvo_jni::loadRuntime(vm_), orvo_jni::kJniVersion);
  }
};

// No other test of this program binds TileSourceReq, so the two threads
// here make the first use of its field ids in the process.
TEST_F(JavaBindingFirstUseJvmTest, TwoThreadsFirstUseLooksEachFieldUpOnce) {
  jclass cls = env_->FindClass("com/tessarin/base/qx/tarn/bean/TileSourceReq");
  jobject request = env_->NewObject(cls, env_->GetMethodID(cls, "<init>", "()V"));
  ASSERT_NE(request, nullptr);
  env_->SetIntField(request, env_->GetFieldID(cls, "zoom", "I"), 17);
  // Local references are valid only on the thread that made them, so the two readers need a global
  // one.
  jobject shared = env_->NewGlobalRef(request);

  // The copy, the real function pointer and the zeroed counter must be ready before the threads
  // start, because the readers use the first two without a lock. The GetFieldID call above went
  // through the VM's own table and is not counted.
  g_countingTable = *env_->functions;
  g_realGetFieldID = env_->functions->GetFieldID;
  g_countingTable.GetFieldID = &CountingGetFieldID;
  g_fieldIdCalls = 0;

  std::atomic<int> ready{0};
  std::atomic<int> zooms[2] = {{0}, {0}};
  auto reader = [&](int slot) {
    JNIEnv* env = orvo_jni::getJniEnv();
    ASSERT_NE(env, nullptr);
    const JNINativeInterface_* real = env->functions;
    // A JNIEnv belongs to one thread, so swapping its table here leaves the other reader and the
    // main thread unaffected.
    env->functions = &g_countingTable;
    ready.fetch_add(1);
    // Each reader waits until both have announced themselves, so that the two binds start close
    // together and compete for the first lookup.
    engine_test::WaitUntil([&] { return ready.load() >= 2; });
    orvo_jni::TileSourceReqProxy proxy;
    proxy.bind(shared);
    zooms[slot] = proxy.zoom;
    env->functions = real;
  };
  std::thread first(reader, 0);
  std::thread second(reader, 1);
  first.join();
  second.join();

  EXPECT_EQ(zooms[0].load(), 17);
  EXPECT_EQ(zooms[1].load(), 17);
  // Had each thread looked the fields up for itself, the count would be 8.
  EXPECT_EQ(g_fieldIdCalls.load(), 4);  // x, y, zoom, sourceType: once each
  env_->DeleteGlobalRef(shared);
  env_->DeleteLocalRef(request);
  env_->DeleteLocalRef(cls);
}

}  // namespace
