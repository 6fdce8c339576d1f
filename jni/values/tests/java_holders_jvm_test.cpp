/*
 * Runs the JNI helper layer against a real Java VM: reference and array holders, proxies that copy
 * fields between C++ and Java objects, list helpers and cached method calls. The fixture loads the
 * runtime before each test and offers raw JNI lookups, so results can be compared with what Java
 * itself holds. Proxy tests mostly follow one path: create or attach, set members, writeAll, then
 * read the same Java object back. Failure cases also check that no Java exception is left pending,
 * because most JNI calls are not allowed while one is.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "devkit/jvm/jvm_test.h"
#include "jni/engine/library_load.h"
#include "jni/overlay/java_binding.h"
#include "jni/values/cached_java_method.h"
#include "jni/values/java_calls.h"
#include "jni/values/java_ref_holders.h"
#include "jni/values/java_value_proxies.h"

namespace {

class JavaHoldersJvmTest : public devkit::JvmTest {
 protected:
  // The base fixture is set up first, then the runtime is loaded on vm_. A failed assertion here
  // keeps the test body from running.
  void SetUp() override {
    JvmTest::SetUp();
    ASSERT_EQ(orvo_jni::loadRuntime(vm_), orvo_jni::kJniVersion);
  }

  // Looks the field up in the object's runtime class. The id outlives the local class reference
  // deleted here, since a field id stays valid as long as its class is loaded, and the object
  // keeps it loaded.
  jfieldID Field(jobject object, const char* name, const char* signature) {
    jclass cls = env_->GetObjectClass(object);
    jfieldID id = env_->GetFieldID(cls, name, signature);
    env_->DeleteLocalRef(cls);
    return id;
  }
  // Reads a String field as text. A caller that must tell a null field from an empty string passes
  // isNull, which is set from the raw reference before any conversion.
  std::string StringField(jobject object, const char* name, bool* isNull = nullptr) {
    auto value = static_cast<jstring>(env_->GetObjectField(object, Field(object, name, "Ljava/lang/String;")));
    if (isNull != nullptr) *isNull = value == nullptr;
    std::string text = orvo_jni::javaStringText(env_, value);
    // The text is already copied into a std::string, so the local reference can go.
    if (value != nullptr) env_->DeleteLocalRef(value);
    return text;
  }
  // A weak reference to `object`, to see whether the VM can collect it.
  jobject WeakTo(jobject object) {
    jclass weakClass = env_->FindClass("java/lang/ref/WeakReference");
    // The result is a local reference that the caller deletes. It does not keep the object alive,
    // so the caller must drop its own strong references before asking Collected.
    jobject weak = env_->NewObject(weakClass, env_->GetMethodID(weakClass, "<init>", "(Ljava/lang/Object;)V"), object);
    EXPECT_FALSE(env_->ExceptionCheck());
    env_->DeleteLocalRef(weakClass);
    return weak;
  }
  // Whether the weakly referenced object was collected, after up to a few
  // collections.
  bool Collected(jobject weak) {
    jclass system = env_->FindClass("java/lang/System");
    jmethodID gc = env_->GetStaticMethodID(system, "gc", "()V");
    jclass weakClass = env_->FindClass("java/lang/ref/WeakReference");
    jmethodID get = env_->GetMethodID(weakClass, "get", "()Ljava/lang/Object;");
    bool collected = false;
    // System.gc() is only a request, so one call proves little. The loop asks up to ten times and
    // stops at the first null referent; an object that is still held costs all ten rounds.
    for (int i = 0; i < 10 && !collected; ++i) {
      env_->CallStaticVoidMethod(system, gc);
      EXPECT_FALSE(env_->ExceptionCheck());
      jobject referent = env_->CallObjectMethod(weak, get);
      EXPECT_FALSE(env_->ExceptionCheck());
      collected = referent == nullptr;
      // get() returned a new strong local reference. Left in place, it would itself keep the
      // object alive through the next collection.
      if (referent != nullptr) env_->DeleteLocalRef(referent);
    }
    env_->DeleteLocalRef(weakClass);
    env_->DeleteLocalRef(system);
    return collected;
  }
};

TEST_F(JavaHoldersJvmTest, AGlobalReferenceSharedByCopiesIsDeletedOnceWithTheLastCopy) {
  jclass objectClass = env_->FindClass("java/lang/Object");
  jobject object = env_->NewObject(objectClass, env_->GetMethodID(objectClass, "<init>", "()V"));
  ASSERT_FALSE(env_->ExceptionCheck());
  jobject weak = WeakTo(object);
  orvo_jni::GlobalRefHolder held(object);
  // From here on only the holder's global reference keeps the object alive, so Collected reports
  // on the holder alone.
  env_->DeleteLocalRef(object);
  env_->DeleteLocalRef(objectClass);
  ASSERT_FALSE(held.isNull());

  orvo_jni::GlobalRefHolder a = held;
  orvo_jni::GlobalRefHolder b = held;
  // Three holders shared the reference; resetting the first leaves the two copies, hence a count
  // of 2.
  held.reset();
  EXPECT_EQ(a.useCount(), 2);
  // The copy is moved into the lambda, so this thread owns that share and gives it up there. A new
  // std::thread is not attached to the VM, so the release must also work from such a thread.
  std::thread first([copy = std::move(a)]() mutable { copy.reset(); });
  // Joining before the check makes sure that the release has happened when the collector is asked.
  first.join();
  EXPECT_FALSE(Collected(weak));  // the second copy still holds it
  std::thread second([copy = std::move(b)]() mutable { copy.reset(); });
  second.join();
  EXPECT_TRUE(Collected(weak));
  env_->DeleteLocalRef(weak);
}

TEST_F(JavaHoldersJvmTest, ArrayAndStringHoldersOfNullAreEmpty) {
  // The cast selects the constructor that takes a Java reference; these holders can also be built
  // from native data.
  orvo_jni::JavaByteArrayHolder bytes(static_cast<jbyteArray>(nullptr));
  EXPECT_EQ(bytes.length(), 0);
  EXPECT_EQ(bytes.elements(), nullptr);
  orvo_jni::JavaIntArrayHolder ints(static_cast<jintArray>(nullptr));
  EXPECT_EQ(ints.length(), 0);
  EXPECT_EQ(ints.elements(), nullptr);
  orvo_jni::JavaStringHolder text(static_cast<jstring>(nullptr));
  // A null string still gives a readable, terminated text, so callers can use text() without a
  // null check.
  EXPECT_STREQ(text.text(), "");
  EXPECT_EQ(text.length(), 0u);
}

TEST_F(JavaHoldersJvmTest, NativeDataBecomesJavaArraysAndStrings) {
  // A negative value and one with a high bit set would show a lost sign or a narrowed element.
  const int32_t values[] = {7, -1, 1 << 30};
  orvo_jni::JavaIntArrayHolder ints(values, 3);
  ASSERT_EQ(ints.length(), 3);
  // Asks the VM for the length as well, so the holder's own count is not the only evidence.
  EXPECT_EQ(env_->GetArrayLength(ints.array()), 3);
  EXPECT_EQ(ints.elements()[2], 1 << 30);
  orvo_jni::JavaByteArrayHolder negative(values, -5);  // a negative length counts as 0
  EXPECT_EQ(negative.length(), 0);

  // Texts beyond the Basic Multilingual Plane survive both ways.
  const std::string text = "\xE5\x8C\x97\xE4\xBA\xAC \xF0\x9F\x98\x80";  // 北京 and U+1F600
  // The text is 11 bytes of UTF-8 (3 + 3 + 1 + 4). JNI's own NewStringUTF expects modified UTF-8,
  // which has no four-byte form, so the last character needs a conversion to UTF-16.
  orvo_jni::JavaStringHolder string(text.c_str());
  EXPECT_EQ(env_->GetStringLength(string.get()), 5);  // two, a space and a surrogate pair
  // The second holder is built from the Java string, so its text has to come back through Java
  // instead of from the original C++ bytes.
  EXPECT_EQ(orvo_jni::JavaStringHolder(string.get()).str(), text);
}

// A new local array holds the native elements, of each element type; no
// elements make an empty array, and a count beyond a Java array's or
// missing elements make none, with no exception left pending.
TEST_F(JavaHoldersJvmTest, ANewLocalArrayHoldsItsElementsOrIsRefused) {
  const jint ints[] = {7, -1, 1 << 30};
  const jdouble doubles[] = {116.39, -39.9};
  const jfloat floats[] = {0.5f, 2.0f};
  const char bytes[] = {'p', 'n', 'g'};
  jintArray intArray = orvo_jni::newJavaArray<jint>(env_, ints, 3);
  jdoubleArray doubleArray = orvo_jni::newJavaArray<jdouble>(env_, doubles, 2);
  jfloatArray floatArray = orvo_jni::newJavaArray<jfloat>(env_, floats, 2);
  jbyteArray byteArray = orvo_jni::newJavaByteArray(env_, bytes, 3);
  ASSERT_NE(intArray, nullptr);
  ASSERT_NE(doubleArray, nullptr);
  ASSERT_NE(floatArray, nullptr);
  ASSERT_NE(byteArray, nullptr);
  // The buffers start zeroed and are filled by plain JNI region reads, so the nonzero values
  // checked below can come only from the Java arrays.
  jint intsBack[3] = {};
  jdouble doublesBack[2] = {};
  jfloat floatsBack[2] = {};
  jbyte bytesBack[3] = {};
  env_->GetIntArrayRegion(intArray, 0, 3, intsBack);
  env_->GetDoubleArrayRegion(doubleArray, 0, 2, doublesBack);
  env_->GetFloatArrayRegion(floatArray, 0, 2, floatsBack);
  env_->GetByteArrayRegion(byteArray, 0, 3, bytesBack);
  EXPECT_EQ(env_->GetArrayLength(intArray), 3);
  EXPECT_EQ(intsBack[2], 1 << 30);
  EXPECT_EQ(doublesBack[1], -39.9);
  EXPECT_EQ(floatsBack[0], 0.5f);
  EXPECT_EQ(bytesBack[2], 'g');
  for (jobject local : {static_cast<jobject>(intArray), static_cast<jobject>(doubleArray),
                        static_cast<jobject>(floatArray), static_cast<jobject>(byteArray)}) {
    env_->DeleteLocalRef(local);
  }

  // A null pointer is accepted here because the count is 0; the same pointer with a count of 2 is
  // refused below.
  jbyteArray empty = orvo_jni::newJavaByteArray(env_, nullptr, 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(env_->GetArrayLength(empty), 0);
  env_->DeleteLocalRef(empty);
  EXPECT_EQ(orvo_jni::newJavaArray<jint>(env_, nullptr, 2), nullptr);
  // 2147483648 elements do not fit jsize, which is a signed 32-bit type. The refusal must come
  // before any element is read, as bytes holds only three.
  EXPECT_EQ(orvo_jni::newJavaByteArray(env_, bytes, static_cast<size_t>(INT32_MAX) + 1), nullptr);
  // Without an environment there is nothing to call, so the answer is again null.
  EXPECT_EQ(orvo_jni::newJavaArray<jdouble>(nullptr, doubles, 2), nullptr);
  EXPECT_FALSE(env_->ExceptionCheck());
}

TEST_F(JavaHoldersJvmTest, FloatDoubleAndObjectArraysReadWriteAndStayInRange) {
  const float floats[] = {1.5f, -2.25f, 3.0f};
  orvo_jni::JavaFloatArrayHolder f(floats, 3);
  ASSERT_EQ(f.length(), 3);
  const double doubles[] = {0.125, 1e300};
  orvo_jni::JavaDoubleArrayHolder d(doubles, 2);
  ASSERT_EQ(d.length(), 2);
  EXPECT_EQ(d.elements()[1], 1e300);

  // Writes reach the Java array and the fetched elements; a range outside
  // the array writes nothing.
  EXPECT_EQ(f.elements()[0], 1.5f);
  // The elements were fetched just above, before any write. The later checks therefore show that a
  // write also updates elements that are already in native memory.
  const float two[] = {8.0f, 9.0f};
  struct Case {
    int32_t start;
    int32_t count;
    bool fits;
  };
  // With a length of 3, 1 + 2 ends exactly at the end and fits, while 2 + 2 reaches 4 and does
  // not. An empty range may start at 3 but not at 4. INT32_MAX + 2 would overflow a 32-bit sum, so
  // the bounds check must not wrap round and accept it.
  for (const Case& c : {Case{1, 2, true}, Case{2, 2, false}, Case{-1, 1, false}, Case{0, -1, false}, Case{3, 0, true},
                        Case{4, 0, false}, Case{INT32_MAX, 2, false}}) {
    EXPECT_EQ(c.fits, f.writeRegion(c.start, c.count, two)) << c.start << "+" << c.count;
  }
  // Only the first case wrote anything, so 8 and 9 stand at indexes 1 and 2 and element 0 keeps
  // 1.5. A partial write by a refused case such as 2 + 2 would have put 8 at index 2.
  EXPECT_EQ(f.elements()[1], 8.0f);
  EXPECT_EQ(f.elements()[2], 9.0f);
  jfloat back[3] = {};
  // Reads the Java array directly, since the holder's elements alone would not prove that the
  // write reached Java.
  env_->GetFloatArrayRegion(f.array(), 0, 3, back);
  EXPECT_EQ(back[0], 1.5f);
  EXPECT_EQ(back[1], 8.0f);
  EXPECT_EQ(back[2], 9.0f);
  const double one = -4.5;
  EXPECT_TRUE(d.writeRegion(0, 1, &one));
  EXPECT_EQ(d.elements()[0], -4.5);
  // A null array refuses even the empty range at 0, although an empty range inside a real array
  // succeeds.
  EXPECT_FALSE(orvo_jni::JavaFloatArrayHolder(static_cast<jfloatArray>(nullptr)).writeRegion(0, 0, two));
  EXPECT_EQ(orvo_jni::JavaDoubleArrayHolder(static_cast<jdoubleArray>(nullptr)).elements(), nullptr);

  // Object arrays: elements one at a time, null outside the range.
  jclass stringClass = env_->FindClass("java/lang/String");
  // Each slot starts as null and index 1 is never set, which gives a null element inside the
  // range.
  jobjectArray texts = env_->NewObjectArray(3, stringClass, nullptr);
  env_->SetObjectArrayElement(texts, 0, env_->NewStringUTF("a"));
  env_->SetObjectArrayElement(texts, 2, env_->NewStringUTF("c"));
  orvo_jni::JavaObjectArrayHolder objects(texts);
  ASSERT_EQ(objects.length(), 3);
  EXPECT_EQ(orvo_jni::javaStringText(env_, objects.element(0).as<jstring>()), "a");
  // A null element and an index out of range both answer a null holder; only length() tells them
  // apart.
  EXPECT_TRUE(objects.element(1).isNull());
  EXPECT_EQ(orvo_jni::javaStringText(env_, objects.element(2).as<jstring>()), "c");
  for (int32_t outside : {-1, 3, INT32_MAX}) EXPECT_TRUE(objects.element(outside).isNull()) << outside;
  orvo_jni::JavaObjectArrayHolder none(static_cast<jobjectArray>(nullptr));
  EXPECT_EQ(none.length(), 0);
  EXPECT_TRUE(none.element(0).isNull());
  env_->DeleteLocalRef(texts);
  env_->DeleteLocalRef(stringClass);
}

TEST_F(JavaHoldersJvmTest, TheLayerPeerIdIsReadAndWrittenThroughMNative) {
  jclass layerClass = env_->FindClass("com/tessarin/base/orvo/mapcore/OrvoNativeGlOverlayLayer");
  ASSERT_NE(layerClass, nullptr);
  jobject layer = env_->NewObject(layerClass, env_->GetMethodID(layerClass, "<init>", "()V"));
  // A newly constructed layer has no peer, which reads as 0.
  EXPECT_EQ(orvo_jni::GetLayerPeer(layer), 0);
  // The value needs more than 32 bits, so a peer id cut down to an int anywhere on the way would
  // show.
  orvo_jni::SetLayerPeer(layer, 0x123456789LL);
  EXPECT_EQ(orvo_jni::GetLayerPeer(layer), 0x123456789LL);
  // Calls the Java method as well, so that both sides are known to use the same field.
  const jlong seenByJava = env_->CallLongMethod(layer, env_->GetMethodID(layerClass, "nativeId", "()J"));
  ASSERT_FALSE(env_->ExceptionCheck());
  EXPECT_EQ(seenByJava, 0x123456789LL);
  orvo_jni::SetLayerPeer(layer, 0);
  EXPECT_EQ(orvo_jni::GetLayerPeer(layer), 0);
  // A null layer reads as 0, and writing to one must return without touching the VM's fields.
  EXPECT_EQ(orvo_jni::GetLayerPeer(nullptr), 0);
  orvo_jni::SetLayerPeer(nullptr, 5);
  env_->DeleteLocalRef(layer);
  env_->DeleteLocalRef(layerClass);
}

TEST_F(JavaHoldersJvmTest, AWrittenMapPoiHasEmptyStringsNotNulls) {
  orvo_jni::MapPoiProxy poi;
  // create makes the Java object that writeAll fills; until then the proxy has only its C++
  // members.
  ASSERT_TRUE(poi.create());
  poi.name = orvo_jni::JavaStringHolder("");
  poi.poiid = orvo_jni::JavaStringHolder("B000A8");
  poi.extendInfo = orvo_jni::JavaStringHolder("");
  // Larger than 32 bits, to show that the whole long is written.
  poi.mainKey = 1234567890123;
  poi.isFocus = 1;
  poi.screenX = 12.5f;
  poi.latitude = 39.9;
  poi.iconYMax = -3;
  poi.writeAll();
  jobject object = poi.object.get();
  // Both flags start as true, so the checks pass only if StringField really finds a non-null
  // string.
  bool nameNull = true;
  bool extendNull = true;
  EXPECT_EQ(StringField(object, "name", &nameNull), "");
  EXPECT_FALSE(nameNull);
  EXPECT_EQ(StringField(object, "extendInfo", &extendNull), "");
  EXPECT_FALSE(extendNull);
  EXPECT_EQ(StringField(object, "poiid"), "B000A8");
  EXPECT_EQ(env_->GetLongField(object, Field(object, "mainKey", "J")), 1234567890123);
  // The member was set to the number 1, but the Java field is a boolean with signature Z.
  EXPECT_TRUE(env_->GetBooleanField(object, Field(object, "isFocus", "Z")));
  EXPECT_FLOAT_EQ(env_->GetFloatField(object, Field(object, "screenX", "F")), 12.5f);
  EXPECT_DOUBLE_EQ(env_->GetDoubleField(object, Field(object, "latitude", "D")), 39.9);
  // The negative value shows that the sign survives in a long field.
  EXPECT_EQ(env_->GetLongField(object, Field(object, "iconYMax", "J")), -3);
}

TEST_F(JavaHoldersJvmTest, AWrittenTileCarriesItsBytesAndNestedDescriptor) {
  orvo_jni::TileReqTaskHandleProxy handle;
  ASSERT_TRUE(handle.create());
  handle.nativeObj = 77;
  handle.status = 2;
  // A nested proxy needs its own Java object before the outer writeAll, and so does the descriptor
  // inside the tile.
  ASSERT_TRUE(handle.tile.create());
  handle.tile.width = 256;
  const uint8_t bytes[] = {1, 2, 3, 4};
  handle.tile.data = orvo_jni::JavaByteArrayHolder(bytes, 4);
  handle.tile.data.elements()[0] = 9;  // changed through the elements: copied over the array
  ASSERT_TRUE(handle.tile.bitmapDescriptor.create());
  handle.tile.bitmapDescriptor.mId = orvo_jni::JavaStringHolder("tile-3-5");
  // One call on the outermost proxy writes the whole tree: the handle, its tile, the byte array
  // and the descriptor.
  handle.writeAll();

  // Read back by the overlay layer through the same proxies.
  orvo_jni::TileReqTaskHandleProxy back;
  // A second proxy on the same Java object starts with none of the values set above, so what it
  // reads must have passed through Java.
  back.attach(handle.object.get());
  back.readAll();
  EXPECT_EQ(back.nativeObj, 77);
  EXPECT_EQ(back.status, 2);
  EXPECT_EQ(back.tile.width, 256);
  ASSERT_EQ(back.tile.data.length(), 4);
  // The first byte is 9 and not the 1 the array was built from, so the change made through
  // elements() was written back.
  EXPECT_EQ(std::vector<uint8_t>(back.tile.data.bytes(), back.tile.data.bytes() + 4),
            (std::vector<uint8_t>{9, 2, 3, 4}));
  EXPECT_EQ(back.tile.bitmapDescriptor.mId.str(), "tile-3-5");
  // No bitmap was set, and an object field left null reads back as a null reference.
  EXPECT_TRUE(back.tile.bitmapDescriptor.mBitmap.isNull());
}

TEST_F(JavaHoldersJvmTest, ReadingAJavaTileProviderWalksItsSourceList) {
  // A provider with two sources, built in Java.
  jclass listClass = env_->FindClass("java/util/ArrayList");
  jobject list = env_->NewObject(listClass, env_->GetMethodID(listClass, "<init>", "()V"));
  ASSERT_FALSE(env_->ExceptionCheck());
  jmethodID add = env_->GetMethodID(listClass, "add", "(Ljava/lang/Object;)Z");
  for (int32_t id : {5, 6}) {
    orvo_jni::TileOverlaySourceProxy source;
    // Each round creates a new Java object; reusing one would put the same source into the list
    // twice.
    ASSERT_TRUE(source.create());
    source.id = id;
    source.url = orvo_jni::JavaStringHolder("https://tiles.example/{z}/{x}/{y}");
    source.maxZoom = 18;
    source.cacheEnabled = 1;
    source.writeAll();
    env_->CallBooleanMethod(list, add, source.object.get());
    ASSERT_FALSE(env_->ExceptionCheck());
  }
  orvo_jni::TileProviderInnerProxy provider;
  ASSERT_TRUE(provider.create());
  provider.mTileSource = orvo_jni::GlobalRefHolder(list);
  provider.writeAll();
  // The provider's holder and the Java field keep the list alive, so the local reference is no
  // longer needed.
  env_->DeleteLocalRef(list);
  env_->DeleteLocalRef(listClass);

  orvo_jni::TileProviderInnerProxy read;
  read.attach(provider.object.get());
  read.readAll();
  // This is a borrowed reference, so read has to stay in scope while sources is used.
  jobject sources = read.mTileSource.get();
  ASSERT_EQ(orvo_jni::javaListSize(env_, sources), 2);
  for (int32_t i = 0; i < 2; ++i) {
    orvo_jni::LocalRefHolder element = orvo_jni::javaListGet(env_, sources, i);
    orvo_jni::TileOverlaySourceProxy source;
    source.attach(element.get());
    source.readAll();
    // The ids were added as 5 and 6, so 5 + i checks the order of the list as well as the values.
    EXPECT_EQ(source.id, 5 + i);
    EXPECT_EQ(source.maxZoom, 18);
    EXPECT_EQ(source.cacheEnabled, 1);
    EXPECT_EQ(source.url.str(), "https://tiles.example/{z}/{x}/{y}");
  }
  // Past the end: no element and no exception left pending.
  EXPECT_TRUE(orvo_jni::javaListGet(env_, sources, 2).isNull());
  EXPECT_FALSE(env_->ExceptionCheck());
}

TEST_F(JavaHoldersJvmTest, NullObjectsLeaveTheProxyAsItWas) {
  // Neither create nor attach is called, so the proxy stands for no Java object.
  orvo_jni::OrvoAppResourceItemProxy item;
  item.size = 42;
  item.readAll();
  item.writeAll();
  // 42 differs from a zero default, so a readAll that cleared the members would be noticed.
  EXPECT_EQ(item.size, 42);
  orvo_jni::InitStorageParamProxy storage;
  // With no object there is no getter to call, and the caller learns this from the result.
  EXPECT_FALSE(storage.readGetters());
}

// A field is looked up with the signature of its row's type: a primitive's
// exact one, a string's or an array's, "L" class path ";" of a nested
// binding, the Java type a plain reference names.
TEST(BindingSignatureTest, EachRowTypeGivesItsFieldsSignature) {
  using orvo_jni::binding_detail::signatureOf;
  // One side is a std::string on purpose: the comparison below is then of characters, where two
  // const char pointers would be compared as addresses.
  const struct {
    std::string signature;
    const char* expected;
  } cases[] = {
      {signatureOf<float>(), "F"},
      {signatureOf<double>(), "D"},
      {signatureOf<int32_t>(), "I"},
      {signatureOf<int64_t>(), "J"},
      {signatureOf<uint8_t>(), "Z"},
      {signatureOf<orvo_jni::JavaStringHolder>(), "Ljava/lang/String;"},
      {signatureOf<orvo_jni::JavaByteArrayHolder>(), "[B"},
      {signatureOf<orvo_jni::JavaIntArrayHolder>(), "[I"},
      {signatureOf<orvo_jni::JavaFloatArrayHolder>(), "[F"},
      {signatureOf<orvo_jni::JavaDoubleArrayHolder>(), "[D"},
      {signatureOf<orvo_jni::JavaListRef>(), "Ljava/util/List;"},
      {signatureOf<orvo_jni::JavaObjectRef>(), "Ljava/lang/Object;"},
      {signatureOf<orvo_jni::LocalObjectRef>(), "Ljava/lang/Object;"},
      {signatureOf<orvo_jni::JavaByteArrayRef>(), "[B"},
      {signatureOf<orvo_jni::JavaDoubleArrayRef>(), "[D"},
      {signatureOf<orvo_jni::IgnoredList>(), "Ljava/util/List;"},
      {signatureOf<orvo_jni::LatLngProxy>(), "Lcom/orvo/api/maps/model/LatLng;"},
      {signatureOf<orvo_jni::TileProxy>(), "Lcom/orvo/api/maps/model/Tile;"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.signature, c.expected);
}

// Java may hand over any object where a list or a value object is
// expected: the list helpers and the getters call nothing on an object of
// another class, and the walk over a list tells null elements and elements
// of another class from read ones.
TEST_F(JavaHoldersJvmTest, ListsAndGettersRefuseObjectsOfAnotherClass) {
  jstring text = orvo_jni::newJavaString(env_, "not a list", 10);
  // JNI does not check that a method id fits its object, and calling a List method on a String is
  // undefined. The class has to be tested before the call; no exception could be relied on
  // afterwards.
  EXPECT_EQ(orvo_jni::javaListSize(env_, text), 0);
  EXPECT_TRUE(orvo_jni::javaListGet(env_, text, 0).isNull());
  int visited = 0;
  orvo_jni::forEachListElement<orvo_jni::LatLngProxy>(env_, text, [&](orvo_jni::LatLngProxy&, int32_t) { ++visited; });
  EXPECT_EQ(visited, 0);
  orvo_jni::InitStorageParamProxy storage;
  storage.attach(text);
  EXPECT_FALSE(storage.readGetters());
  // The refused read leaves the members at their initial values, here 0 and an empty text.
  EXPECT_EQ(storage.version, 0);
  EXPECT_EQ(storage.path.str(), "");
  EXPECT_FALSE(env_->ExceptionCheck());

  jclass listClass = env_->FindClass("java/util/ArrayList");
  jobject list = env_->NewObject(listClass, env_->GetMethodID(listClass, "<init>", "()V"));
  jmethodID add = env_->GetMethodID(listClass, "add", "(Ljava/lang/Object;)Z");
  jclass latLngClass = env_->FindClass("com/orvo/api/maps/model/LatLng");
  jobject point = env_->NewObject(latLngClass, env_->GetMethodID(latLngClass, "<init>", "(DD)V"), 31.5, 121.25);
  ASSERT_FALSE(env_->ExceptionCheck());
  // The order matters to the checks below: index 0 is a real LatLng, 1 is null and 2 is a String.
  for (jobject element : {point, static_cast<jobject>(nullptr), static_cast<jobject>(text)}) {
    env_->CallBooleanMethod(list, add, element);
    ASSERT_FALSE(env_->ExceptionCheck());
  }
  // The callback gets its proxy by reference, so the facts to check are copied out during the
  // visit.
  struct Seen {
    bool isNull, wasRead;
    double latitude;
  };
  std::vector<Seen> seen;
  std::vector<int32_t> indexes;
  orvo_jni::forEachListElement<orvo_jni::LatLngProxy>(env_, list, [&](orvo_jni::LatLngProxy& p, int32_t i) {
    seen.push_back({p.isNull(), p.wasRead(), p.latitude});
    indexes.push_back(i);
  });
  // Null and foreign elements are visited too, so each index is the position in the Java list and
  // nothing shifts.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(indexes, (std::vector<int32_t>{0, 1, 2}));
  EXPECT_TRUE(!seen[0].isNull && seen[0].wasRead && seen[0].latitude == 31.5);
  EXPECT_TRUE(seen[1].isNull && !seen[1].wasRead);
  // The 0.0 also shows that the 31.5 read from the first element does not carry over to a later
  // one.
  EXPECT_TRUE(!seen[2].isNull && !seen[2].wasRead && seen[2].latitude == 0.0) << "another class is not read";
  EXPECT_FALSE(env_->ExceptionCheck());
  for (jobject r : std::initializer_list<jobject>{text, list, listClass, point, latLngClass}) env_->DeleteLocalRef(r);
}

TEST_F(JavaHoldersJvmTest, GettersAndCallbacksOfValueObjects) {
  jclass storageClass = env_->FindClass("com/tessarin/base/qx/tarn/bean/InitStorageParam");
  jstring path = orvo_jni::newJavaString(env_, "/data/map", 9);
  // The constructor takes variable arguments, so the J parameter must really be passed as a 64-bit
  // jlong. 1 << 33 does not fit an int, which would also reveal a size narrowed on the way back.
  jobject storage = env_->NewObject(storageClass, env_->GetMethodID(storageClass, "<init>", "(IJILjava/lang/String;)V"),
                                    3, static_cast<jlong>(1) << 33, 500, path);
  ASSERT_FALSE(env_->ExceptionCheck());
  orvo_jni::InitStorageParamProxy param;
  param.attach(storage);
  ASSERT_TRUE(param.readGetters());
  EXPECT_EQ(param.version, 3);
  EXPECT_EQ(param.maxFileSize, int64_t{1} << 33);
  EXPECT_EQ(param.maxFileCount, 500);
  EXPECT_EQ(param.path.str(), "/data/map");
  for (jobject r : std::initializer_list<jobject>{storage, path, storageClass}) env_->DeleteLocalRef(r);

  orvo_jni::OrvoAppRequestParamProxy request;
  ASSERT_TRUE(request.create());
  request.url = orvo_jni::JavaStringHolder("icon://poi/12");
  request.writeAll();
  // The callback id is handed to the Java object, not set in the proxy, so contextId shows it only
  // after the following readAll.
  ASSERT_TRUE(request.generateCallback(9001));
  request.readAll();
  EXPECT_EQ(request.contextId, 9001);  // the host's generateCallback keeps the context
  EXPECT_EQ(request.url.str(), "icon://poi/12");
}

// The one caller: a call goes only to an object of the method's class, and
// every failure answers false with the answer untouched and no exception
// left pending.
TEST_F(JavaHoldersJvmTest, JavaCallsAnswerOnlyForATargetOfTheMethodsClass) {
  // The methods are looked up on the List interface while the target is an ArrayList, so the class
  // test must accept implementing classes and not just an exact match.
  static orvo_jni::CachedJavaMethod listSize("java/util/List", "size", "()I");
  static orvo_jni::CachedJavaMethod listGet("java/util/List", "get", "(I)Ljava/lang/Object;");
  static orvo_jni::CachedJavaMethod listAdd("java/util/List", "add", "(Ljava/lang/Object;)Z");
  static orvo_jni::CachedJavaMethod listClear("java/util/List", "clear", "()V");
  // JNI raises NoSuchMethodError for a failed lookup. This method, and the constructor of Integer
  // from a List below, check that such an error is cleared.
  static orvo_jni::CachedJavaMethod missing("java/util/List", "noSuchMethod", "()I");
  static orvo_jni::CachedJavaMethod integerOf("java/lang/Integer", "<init>", "(I)V");
  static orvo_jni::CachedJavaMethod noConstructor("java/lang/Integer", "<init>", "(Ljava/util/List;)V");

  jclass listClass = env_->FindClass("java/util/ArrayList");
  jobject list = env_->NewObject(listClass, env_->GetMethodID(listClass, "<init>", "()V"));
  jstring text = orvo_jni::newJavaString(env_, "not a list", 10);
  ASSERT_FALSE(env_->ExceptionCheck());

  jboolean added = JNI_FALSE;
  // The answer's type has to match the signature's return type: jboolean for Z, jint for I, and a
  // LocalRefHolder for an object.
  ASSERT_TRUE(orvo_jni::callJava(env_, listAdd, list, &added, text));
  EXPECT_EQ(added, JNI_TRUE);
  jint size = -1;
  EXPECT_TRUE(orvo_jni::callJava(env_, listSize, list, &size));
  EXPECT_EQ(size, 1);
  orvo_jni::LocalRefHolder element;
  EXPECT_TRUE(orvo_jni::callJava(env_, listGet, list, &element, jint{0}));
  EXPECT_TRUE(env_->IsSameObject(element.get(), text));

  struct Case {
    const char* what;
    orvo_jni::CachedJavaMethod* method;
    jobject target;
  };
  const Case failing[] = {
      {"a target of another class", &listSize, text},
      {"a null target", &listSize, nullptr},
      {"a method the class lacks", &missing, list},
  };
  for (const Case& c : failing) {
    // No list size can be -7, so finding it unchanged proves that the failed call wrote no answer.
    jint answer = -7;
    EXPECT_FALSE(orvo_jni::callJava(env_, *c.method, c.target, &answer)) << c.what;
    EXPECT_EQ(answer, -7) << c.what;
    EXPECT_FALSE(env_->ExceptionCheck()) << c.what;
  }
  EXPECT_FALSE(orvo_jni::callJavaVoid(env_, listClear, text));
  orvo_jni::LocalRefHolder outOfRange;
  // The list has one element, so get(5) reaches Java and throws there, unlike the cases above,
  // which fail before any method runs.
  EXPECT_FALSE(orvo_jni::callJava(env_, listGet, list, &outOfRange, jint{5})) << "Java throws";
  EXPECT_TRUE(outOfRange.isNull());
  EXPECT_FALSE(env_->ExceptionCheck());
  EXPECT_FALSE(orvo_jni::callJava(nullptr, listSize, list, &size)) << "no environment";

  EXPECT_TRUE(orvo_jni::callJavaVoid(env_, listClear, list));
  // The size was 1 before, so 0 shows that clear really ran on the list.
  EXPECT_TRUE(orvo_jni::callJava(env_, listSize, list, &size));
  EXPECT_EQ(size, 0);

  orvo_jni::LocalRefHolder boxed = orvo_jni::newJavaObject(env_, integerOf, jint{12});
  ASSERT_FALSE(boxed.isNull());
  // Runs after the constructor call, which needs the class, and compares the new object with that
  // cached class.
  EXPECT_TRUE(env_->IsInstanceOf(boxed.get(), integerOf.cls()));
  // The list is a fitting argument for the signature, so the missing constructor is the only
  // reason for the null result.
  EXPECT_TRUE(orvo_jni::newJavaObject(env_, noConstructor, list).isNull());
  EXPECT_FALSE(env_->ExceptionCheck());
  for (jobject r : std::initializer_list<jobject>{text, list, listClass}) env_->DeleteLocalRef(r);
}

}  // namespace
