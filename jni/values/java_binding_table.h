// A binding (java_value_proxies.h) declared by one table of its Java class's
// fields. The table is a list macro with one row per field (a line each,
// ended by a backslash), in the class's field order, which is the order of
// the reads and writes:
//
//   #define ORVO_JNI_EXAMPLE_FIELDS(F) F(float, width, "F") F(int32_t, index, "I", -1)
//   ORVO_JNI_BINDING(ExampleBinding, "com/orvo/api/maps/model/Example", ORVO_JNI_EXAMPLE_FIELDS);
//
// A row is {C++ type, field name (the Java field's and the member's), JNI
// signature[, initial value]}. From it the binding gets its members, each
// value-initialised (zero, or an empty holder or binding) unless the row
// gives an initial value, and its `fields` visitor, which the proxy's reads
// and writes walk; so each field is written once. Member functions of a
// binding of its own (a Java method it calls) follow the table:
//
//   ORVO_JNI_BINDING(RequestBinding, "com/orvo/Request", ORVO_JNI_REQUEST_FIELDS, bool send(int64_t id););
//
// The macros name JavaBinding (java_value_proxies.h), which includes this
// header and is included wherever a binding is declared.
#pragma once

#define ORVO_JNI_BINDING_MEMBER(type, name, signature, ...) type name = type(__VA_ARGS__);
#define ORVO_JNI_BINDING_VISIT(type, name, signature, ...) v(#name, signature, name);

#define ORVO_JNI_BINDING(Binding, classPath, FIELDS, ...)         \
  struct Binding : JavaBinding<Binding> {                         \
    static constexpr const char* kClassPath = classPath;          \
    FIELDS(ORVO_JNI_BINDING_MEMBER)                               \
    template <class V>                                            \
    void fields(V& v){FIELDS(ORVO_JNI_BINDING_VISIT)} __VA_ARGS__ \
  }
