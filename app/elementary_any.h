// The tagged value that crosses the application layer's database interface:
// values of an insert or update, arguments bound to "?" placeholders and the
// column values a cursor returns.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <string>
#include <vector>

namespace orvo_app {

class ElementaryAny {
 public:
  // Type codes.
  enum Kind : int32_t {
    kEmpty = 0,
    kNull = 1,
    kChar = 2,
    kInt32 = 3,
    kInt64 = 4,
    kFloat = 5,
    kDouble = 6,
    kString = 7,  // owned text
    kByte = 8,
    kBlob = 9,    // a view: the bytes are not owned
    kArray = 10,  // owned vector of values
    kMap = 11,    // owned ordered map of values
  };

  ElementaryAny() {}
  ElementaryAny(const ElementaryAny& other) { copyFrom(other); }
  ElementaryAny(ElementaryAny&& other) noexcept;
  ~ElementaryAny() { reset(); }
  ElementaryAny& operator=(const ElementaryAny& other) {
    assign(other);
    return *this;
  }
  ElementaryAny& operator=(ElementaryAny&& other) noexcept;

  // Deep copy of `other` (self-assignment changes nothing).
  void assign(const ElementaryAny& other);
  // Releases what the value holds; the value is empty afterwards.
  void reset();

  Kind kind() const { return kind_; }
  bool hasStorage() const { return ptr_ != nullptr; }

  void setNull();
  void setChar(char value);
  void setInt32(int32_t value);
  void setInt64(int64_t value);
  void setFloat(float value);
  void setDouble(double value);
  void setString(const std::string& value);
  void setByte(uint8_t value);
  // `data` must stay alive as long as any value views it.
  void setBlob(const void* data, size_t length);
  void setArray(const std::vector<ElementaryAny>& values);
  void setMap(const std::map<std::string, ElementaryAny>& values);

  // Typed readers: true and the payload when the value is of that kind;
  // false and `out` untouched otherwise (a NULL column read as a number, for
  // instance). asString gives a text without storage an empty one first.
  bool asChar(char* out) const;
  bool asInt32(int32_t* out) const;
  bool asInt64(int64_t* out) const;
  bool asFloat(float* out) const;
  bool asDouble(double* out) const;
  bool asByte(uint8_t* out) const;
  bool asString(std::string* out);
  bool asBlob(const void** data, size_t* length) const;
  // The owned containers of kinds 10 and 11; null for another kind or none.
  const std::vector<ElementaryAny>* array() const;
  const std::map<std::string, ElementaryAny>* map() const;

 private:
  void copyFrom(const ElementaryAny& other);

  Kind kind_ = kEmpty;
  // Payload: a scalar in `bits`, or the owned storage / blob bytes in `ptr_`
  // with the blob length in `bits`.
  union {
    int64_t i64;
    int32_t i32;
    double f64;
    float f32;
    char c;
    uint8_t u8;
    uint64_t length;
  } bits_{0};
  void* ptr_ = nullptr;
};

}  // namespace orvo_app
