// A binding (java_value_proxies.h) declared by one table of its Java class's
// fields. The table is a list macro whose rows, in the class's field order
// (the order of the reads and writes), each name one C++ type and the fields
// of that type that follow one another in the class:
//
//   #define ORVO_JNI_EXAMPLE_FIELDS(F) F(float, width, height) F(int32_t, index)
//   ORVO_JNI_BINDING(ExampleBinding, "com/orvo/api/maps/model/Example", ORVO_JNI_EXAMPLE_FIELDS);
//
// Each field name is the Java field's and the member's. The type gives the
// field's JNI signature (binding_detail::signatureOf in
// java_value_proxies.h): a primitive's, a string's or a primitive array's,
// "L" class path ";" of a nested binding, and for a plain reference the
// Java type it names (JavaListRef, JavaObjectRef, ...); so no field is read
// with the call of another JNI type, which is undefined in the VM. From the
// table the binding gets its members, each value-initialised (zero, or an
// empty holder or binding), and its `fields` visitor, which the proxy's
// reads and writes walk; so each field is written once. Member functions of
// a binding of its own (a Java method it calls) follow the table:
//
//   ORVO_JNI_BINDING(RequestBinding, "com/orvo/Request", ORVO_JNI_REQUEST_FIELDS, bool send(int64_t id););
//
// The macros name JavaBinding (java_value_proxies.h), which includes this
// header and is included wherever a binding is declared.
#pragma once

// ORVO_JNI_EACH(M, a, n1, n2, ...) expands M(a, n1) M(a, n2) ...
// for up to 16 names.
#define ORVO_JNI_EACH_ARITY(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, _13, _14, _15, _16, N, ...) N
#define ORVO_JNI_EACH_CAT(a, b) ORVO_JNI_EACH_CAT_(a, b)
#define ORVO_JNI_EACH_CAT_(a, b) a##b
#define ORVO_JNI_EACH(M, a, ...)                                                                                \
  ORVO_JNI_EACH_CAT(ORVO_JNI_EACH_,                                                                             \
                    ORVO_JNI_EACH_ARITY(__VA_ARGS__, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0)) \
  (M, a, __VA_ARGS__)
#define ORVO_JNI_EACH_1(M, a, n) M(a, n)
#define ORVO_JNI_EACH_2(M, a, n, ...) M(a, n) ORVO_JNI_EACH_1(M, a, __VA_ARGS__)
#define ORVO_JNI_EACH_3(M, a, n, ...) M(a, n) ORVO_JNI_EACH_2(M, a, __VA_ARGS__)
#define ORVO_JNI_EACH_4(M, a, n, ...) M(a, n) ORVO_JNI_EACH_3(M, a, __VA_ARGS__)
#define ORVO_JNI_EACH_5(M, a, n, ...) M(a, n) ORVO_JNI_EACH_4(M, a, __VA_ARGS__)
#define ORVO_JNI_EACH_6(M, a, n, ...) M(a, n) ORVO_JNI_EACH_5(M, a, __VA_ARGS__)
#define ORVO_JNI_EACH_7(M, a, n, ...) M(a, n) ORVO_JNI_EACH_6(M, a, __VA_ARGS__)
#define ORVO_JNI_EACH_8(M, a, n, ...) M(a, n) ORVO_JNI_EACH_7(M, a, __VA_ARGS__)
#define ORVO_JNI_EACH_9(M, a, n, ...) M(a, n) ORVO_JNI_EACH_8(M, a, __VA_ARGS__)
#define ORVO_JNI_EACH_10(M, a, n, ...) M(a, n) ORVO_JNI_EACH_9(M, a, __VA_ARGS__)
#define ORVO_JNI_EACH_11(M, a, n, ...) M(a, n) ORVO_JNI_EACH_10(M, a, __VA_ARGS__)
#define ORVO_JNI_EACH_12(M, a, n, ...) M(a, n) ORVO_JNI_EACH_11(M, a, __VA_ARGS__)
#define ORVO_JNI_EACH_13(M, a, n, ...) M(a, n) ORVO_JNI_EACH_12(M, a, __VA_ARGS__)
#define ORVO_JNI_EACH_14(M, a, n, ...) M(a, n) ORVO_JNI_EACH_13(M, a, __VA_ARGS__)
#define ORVO_JNI_EACH_15(M, a, n, ...) M(a, n) ORVO_JNI_EACH_14(M, a, __VA_ARGS__)
#define ORVO_JNI_EACH_16(M, a, n, ...) M(a, n) ORVO_JNI_EACH_15(M, a, __VA_ARGS__)

#define ORVO_JNI_BINDING_MEMBER_ONE(type, name) type name = type();
#define ORVO_JNI_BINDING_VISIT_ONE(type, name) v(#name, name);
#define ORVO_JNI_BINDING_MEMBER(type, ...) ORVO_JNI_EACH(ORVO_JNI_BINDING_MEMBER_ONE, type, __VA_ARGS__)
#define ORVO_JNI_BINDING_VISIT(type, ...) ORVO_JNI_EACH(ORVO_JNI_BINDING_VISIT_ONE, type, __VA_ARGS__)

#define ORVO_JNI_BINDING(Binding, classPath, FIELDS, ...)         \
  struct Binding : JavaBinding<Binding> {                         \
    static constexpr const char* kClassPath = classPath;          \
    FIELDS(ORVO_JNI_BINDING_MEMBER)                               \
    template <class V>                                            \
    void fields(V& v){FIELDS(ORVO_JNI_BINDING_VISIT)} __VA_ARGS__ \
  }
