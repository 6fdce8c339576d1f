// The handler's query family: one frame (build the select, run it, visit
// the columns of each row whose type the query takes) and one container
// shape per query.
#include <stdlib.h>
#include <string.h>

#include "map_data/base/data_log.h"
#include "map_data/sqlite/sql_text.h"
#include "map_data/sqlite/storage_handler.h"
#include "map_data/sqlite/store_log.h"

namespace {

// Turns rows of a select into containers the caller owns. A query passes its fragments to
// runSelect, which has buildSelect write the SQL and BoundValues line up its parameters, then
// steps the result set and keeps the columns whose SQLite type it wants. The shared state is
// query_code_: runSelect sets it first and each step overwrites it, so it must be read before the
// next query. A null container can mean failure or no rows, and only that code tells them apart.
// Bytes are copied with malloc because the engine's column pointers die with the row.
constexpr const char* kTagQueryFamily = "sql";

// A malloc'd copy of `size` bytes, or null.
char* copyBytes(const void* data, int size) {
  // An empty blob gives null just as a missing one does, so callers store a length only after
  // seeing a non-null copy.
  if (data == nullptr || size <= 0) return nullptr;
  char* copy = static_cast<char*>(malloc(static_cast<size_t>(size)));
  if (copy != nullptr) memcpy(copy, data, static_cast<size_t>(size));
  return copy;
}

}  // namespace

// The text grows in a local string and reaches *sql only at the end, so a refusal halfway leaves
// *sql untouched. For a condition such as "level > 5" the 5 does not stay in the text: it becomes
// a parameter, and its value is appended to *values in the order the parameters appear.
bool SqliteStorageHandler::buildSelect(const char* condition, const char* columns, const char* table, bool ordering,
                                       std::string* sql, std::vector<SqlConditionValue>* values) const {
  std::string text = "select ";
  if (!sqlAppendColumnList(&text, columns)) return false;
  text += " from ";
  if (!sqlAppendIdentifier(&text, table)) return false;
  // A null or empty condition adds no clause at all, so the query then covers the whole table.
  if (sqlHasText(condition)) {
    // An ordering is given no place to put values, so *values stays empty for it and the statement
    // is run with nothing to bind.
    if (ordering) {
      text += " order by ";
      if (!sqlAppendOrdering(&text, condition)) return false;
    } else {
      text += " where ";
      if (!sqlAppendCondition(&text, condition, values)) return false;
    }
  }
  *sql = std::move(text);
  return true;
}

// Builds the bind list in the order of the statement's parameters, not in the order of the
// caller's values. With "a = ? and b = 5 and c = ?" and caller values {x, y}, the entries are
// caller 0, integer 5, caller 1, and the list becomes {x, 5, y}. Passing the caller's list
// straight on would put y where the 5 belongs.
SqliteValueList SqliteStorageHandler::BoundValues::list(const SqliteValueList& caller,
                                                        const std::vector<SqlConditionValue>& values) {
  SqliteValueList list;
  list.reserve(values.size());
  for (const SqlConditionValue& value : values) {
    if (value.kind == SqlConditionValue::kCallerValue) {
      // A "?" without a value of the caller binds null, as before.
      list.push_back(value.callerIndex < caller.size() ? caller[value.callerIndex] : nullptr);
      continue;
    }
    // Each literal gets its own heap object because the list holds plain pointers: when literals_
    // grows it moves the owning pointers, while the values keep their addresses.
    auto literal = std::make_unique<SqliteValue>();
    if (value.kind == SqlConditionValue::kInteger) {
      literal->setInt64(value.integer);
    } else if (value.kind == SqlConditionValue::kReal) {
      literal->setDouble(value.real);
    } else {
      literal->setText(value.text);
    }
    list.push_back(literal.get());
    // Ownership moves here, so the pointer just listed is good only while this BoundValues lives.
    // The caller's values are merely borrowed and must outlive the list as well.
    literals_.push_back(std::move(literal));
  }
  return list;
}

// Must run straight after the failed call, since the connection's error code describes its most
// recent operation and a later one would replace it. A connection that is null or closed has no
// code to ask for and counts as misuse.
void SqliteStorageHandler::noteQueryFailure() {
  query_code_ = db_ != nullptr && db_->isOpen() ? db_->getErrorCode() : SQLITE_MISUSE;
  // A refused fragment never reached the engine.
  if (query_code_ == SQLITE_OK) query_code_ = SQLITE_ERROR;
}

std::unique_ptr<SqliteResultSet> SqliteStorageHandler::runSelect(const char* condition, const char* columns,
                                                                 const char* table, bool ordering,
                                                                 const SqliteValueList& binds) {
  // Set before the connection check so that the early return already carries the right code and no
  // result of an earlier query lingers.
  query_code_ = SQLITE_MISUSE;
  if (db_ == nullptr) return nullptr;
  std::string sql;
  std::vector<SqlConditionValue> values;
  if (!buildSelect(condition, columns, table, ordering, &sql, &values)) {
    STORE_LOG(data_engine::kDataLogWarning, kTagQueryFamily, "query refused: columns=%s condition=%s table=%s",
              sqlSafeText(columns), sqlSafeText(condition), sqlSafeText(table));
    // The code is set directly instead of through noteQueryFailure: nothing was sent to the
    // engine, so the connection could still hold the error of some earlier statement.
    query_code_ = SQLITE_ERROR;
    return nullptr;
  }
  BoundValues bound;
  std::unique_ptr<SqliteResultSet> set = db_->execQuery(sql.c_str(), bound.list(binds, values));
  if (set == nullptr) {
    noteQueryFailure();
  } else {
    // Only a starting value. The callers pass query_code_ to next(), which replaces it with the
    // outcome of each step.
    query_code_ = SQLITE_OK;
  }
  return set;
}

// Reads the first row only, so a condition that matches several rows yields whichever the engine
// returns first. The map owns nothing by itself: whoever receives it frees the buffers in it. A
// row whose columns are all of other types gives an empty map, not null.
std::unique_ptr<BinaryDataMap> SqliteStorageHandler::getBlobMap(const char* condition, const char* columns,
                                                                const char* table, const BmdBlobFunc& decoder,
                                                                const SqliteValueList& binds) {
  std::unique_ptr<SqliteResultSet> set = runSelect(condition, columns, table, false, binds);
  if (set == nullptr || !set->next(&query_code_)) return nullptr;
  auto map = std::make_unique<BinaryDataMap>();
  const int columns_count = set->getColumnCount();
  for (int i = 0; i < columns_count; ++i) {
    const int type = set->getColumnType(i);
    // A NULL column is entered under its name with an empty buffer, so the caller can tell it from
    // a column that was skipped. A blob of zero length is skipped below and leaves no entry.
    if (type == SQLITE_NULL) {
      map->emplace(set->getColumnName(i), BinaryDataBuffer());
      continue;
    }
    if (type != SQLITE_BLOB) continue;
    int size = 0;
    const void* bytes = set->getBlob(i, &size);
    if (bytes == nullptr || size < 1) continue;
    // With a decoder the keys are the part names it chose and the column's own name is not used,
    // so two blob columns can produce the same key.
    if (decoder) {
      BinaryDataMap parts;
      decoder(static_cast<const char*>(bytes), static_cast<uint32_t>(size), &parts);
      for (auto& part : parts) {
        // The first entry of a name stays; a later duplicate is freed.
        if (!map->emplace(part.first, part.second).second) free(part.second.getData());
      }
      continue;
    }
    char* copy = copyBytes(bytes, size);
    if (copy == nullptr) continue;
    BinaryDataBuffer buffer;
    buffer.setData(copy, size);
    // Two selected columns can share a name. The map keeps the first, and the second copy has no
    // other owner, so it is freed here.
    if (!map->emplace(set->getColumnName(i), buffer).second) free(copy);
  }
  return map;
}

namespace {

// The columns of every row that `take` accepts, in order; null when the
// query failed, and when it gave no row. take(set, i, list) appends column
// i when its type is one the query reads.
template <class Value, class Take>
std::unique_ptr<std::vector<Value>> columnList(SqliteResultSet* set, int* code, Take take) {
  // Flattens the rows into one list: (1, 2) and (3, 4) become 1, 2, 3, 4. A column that `take`
  // passes over leaves no gap, so positions match rows only when one column is selected and it has
  // the wanted type in each row.
  if (set == nullptr) return nullptr;
  std::unique_ptr<std::vector<Value>> list;
  // A failing step ends the loop just as the last row does. Rows gathered before it are still
  // returned, and only *code shows that the list is cut short.
  while (set->next(code)) {
    // Created on the first row, not on the first accepted value, so rows without a single fitting
    // column give an empty list while no rows give null.
    if (!list) list = std::make_unique<std::vector<Value>>();
    const int columns = set->getColumnCount();
    for (int i = 0; i < columns; ++i) take(*set, i, *list);
  }
  return list;
}

// One map from column name to value for each row, integers only. When two columns share a name the
// first one stays, because emplace does not overwrite.
template <class Value>
std::unique_ptr<std::vector<std::map<std::string, Value>>> rowMaps(SqliteResultSet* set, int* code) {
  if (set == nullptr) return nullptr;
  std::unique_ptr<std::vector<std::map<std::string, Value>>> list;
  while (set->next(code)) {
    if (!list) list = std::make_unique<std::vector<std::map<std::string, Value>>>();
    std::map<std::string, Value> row;
    const int columns = set->getColumnCount();
    for (int i = 0; i < columns; ++i) {
      if (set->getColumnType(i) != SQLITE_INTEGER) continue;
      // The value is read in 64 bits and then narrowed to Value. For the 32-bit form only the low
      // half survives: 4294967297 (2^32 + 1) comes out as 1.
      row.emplace(set->getColumnName(i), static_cast<Value>(set->getInt64(i)));
    }
    // A row without any integer column is dropped, so an index into the list is not a row number
    // of the result.
    if (!row.empty()) list->push_back(std::move(row));
  }
  return list;
}

}  // namespace

std::unique_ptr<IntRowMapList> SqliteStorageHandler::getIntRowMaps(const char* condition, const char* columns,
                                                                   const char* table, const SqliteValueList& binds) {
  std::unique_ptr<SqliteResultSet> set = runSelect(condition, columns, table, false, binds);
  return rowMaps<int32_t>(set.get(), &query_code_);
}

std::unique_ptr<Int64RowMapList> SqliteStorageHandler::getInt64RowMaps(const char* condition, const char* columns,
                                                                       const char* table,
                                                                       const SqliteValueList& binds) {
  std::unique_ptr<SqliteResultSet> set = runSelect(condition, columns, table, false, binds);
  return rowMaps<int64_t>(set.get(), &query_code_);
}

std::unique_ptr<std::vector<int32_t>> SqliteStorageHandler::getIntList(const char* condition, const char* columns,
                                                                       const char* table,
                                                                       const SqliteValueList& binds) {
  std::unique_ptr<SqliteResultSet> set = runSelect(condition, columns, table, false, binds);
  return columnList<int32_t>(set.get(), &query_code_,
                             [](const SqliteResultSet& row, int i, std::vector<int32_t>& list) {
                               if (row.getColumnType(i) == SQLITE_INTEGER) list.push_back(row.getInt(i));
                             });
}

// Serves columns that hold numbers either as integers or as text; getIntList would silently skip
// the text ones.
std::unique_ptr<std::vector<int32_t>> SqliteStorageHandler::getIntListWithText(const char* condition,
                                                                               const char* columns, const char* table,
                                                                               const SqliteValueList& binds) {
  std::unique_ptr<SqliteResultSet> set = runSelect(condition, columns, table, false, binds);
  return columnList<int32_t>(set.get(), &query_code_,
                             [](const SqliteResultSet& row, int i, std::vector<int32_t>& list) {
                               const int type = row.getColumnType(i);
                               if (type == SQLITE_INTEGER) {
                                 list.push_back(row.getInt(i));
                               } else if (type == SQLITE_TEXT) {
                                 // strtol stops at the first character that is no digit: "12abc"
                                 // gives 12 and "abc" gives 0, which cannot be told from a stored
                                 // "0".
                                 list.push_back(static_cast<int32_t>(strtol(row.getText(i), nullptr, 10)));
                               }
                             });
}

std::unique_ptr<std::vector<int64_t>> SqliteStorageHandler::getInt64List(const char* condition, const char* columns,
                                                                         const char* table,
                                                                         const SqliteValueList& binds) {
  std::unique_ptr<SqliteResultSet> set = runSelect(condition, columns, table, false, binds);
  return columnList<int64_t>(set.get(), &query_code_,
                             [](const SqliteResultSet& row, int i, std::vector<int64_t>& list) {
                               if (row.getColumnType(i) == SQLITE_INTEGER) list.push_back(row.getInt64(i));
                             });
}

// Takes text columns only. An integer is skipped, not converted, so a numeric column needs one of
// the integer lists.
std::unique_ptr<std::vector<std::string>> SqliteStorageHandler::getTextList(const char* condition, const char* columns,
                                                                            const char* table,
                                                                            const SqliteValueList& binds) {
  std::unique_ptr<SqliteResultSet> set = runSelect(condition, columns, table, false, binds);
  return columnList<std::string>(set.get(), &query_code_,
                                 [](const SqliteResultSet& row, int i, std::vector<std::string>& list) {
                                   if (row.getColumnType(i) == SQLITE_TEXT) list.push_back(row.getString(i));
                                 });
}

std::unique_ptr<std::vector<std::string>> SqliteStorageHandler::getTextList(const char* condition, const char* columns,
                                                                            const char* table,
                                                                            const std::vector<std::string>& texts) {
  if (db_ == nullptr) return nullptr;
  // The bind list has only plain pointers into these values, so `held` must stay alive until the
  // inner query has returned.
  std::vector<SqliteValuePool::Value> held;
  SqliteValueList binds;
  for (const std::string& text : texts) {
    held.push_back(db_->getValuePool()->newTextValue(text));
    binds.push_back(held.back().get());
  }
  return getTextList(condition, columns, table, binds);
}

// Reads the first row and sorts its columns by type, not by position, so "id, data" and "data, id"
// give the same record. With several integer columns the last one wins, with several blobs the
// first non-empty one. A row with neither still gives a record, with value 0 and a null blob.
std::unique_ptr<IntBlobRecord> SqliteStorageHandler::getIntAndBlob(const char* condition, const char* columns,
                                                                   const char* table, const SqliteValueList& binds) {
  std::unique_ptr<SqliteResultSet> set = runSelect(condition, columns, table, false, binds);
  if (set == nullptr || !set->next(&query_code_)) return nullptr;
  auto record = std::make_unique<IntBlobRecord>();
  const int columns_count = set->getColumnCount();
  for (int i = 0; i < columns_count; ++i) {
    const int type = set->getColumnType(i);
    if (type == SQLITE_INTEGER) {
      record->value = set->getInt(i);
    } else if (type == SQLITE_BLOB && record->blob == nullptr) {
      int size = 0;
      const void* bytes = set->getBlob(i, &size);
      // An empty blob leaves the field null, so a later blob column can still fill it; a filled
      // field is never overwritten, which would leak the first copy.
      record->blob = copyBytes(bytes, size);
      if (record->blob != nullptr) record->blob_length = static_cast<uint32_t>(size);
    }
  }
  return record;
}

// Makes one record per row, even for a row that yields no blob, so list positions do follow the
// rows. Which blob wins depends on the decoder: without one the first non-empty column is kept,
// with one the last column that decodes to at least one part.
std::unique_ptr<std::vector<IntBlobRecord>> SqliteStorageHandler::getIntAndBlobList(const char* condition,
                                                                                    const char* columns,
                                                                                    const char* table,
                                                                                    const BmdBlobFunc& decoder,
                                                                                    const SqliteValueList& binds) {
  std::unique_ptr<SqliteResultSet> set = runSelect(condition, columns, table, false, binds);
  if (set == nullptr) return nullptr;
  std::unique_ptr<std::vector<IntBlobRecord>> list;
  while (set->next(&query_code_)) {
    if (!list) list = std::make_unique<std::vector<IntBlobRecord>>();
    IntBlobRecord record;
    const int columns_count = set->getColumnCount();
    for (int i = 0; i < columns_count; ++i) {
      const int type = set->getColumnType(i);
      if (type == SQLITE_INTEGER) {
        record.value = set->getInt(i);
        continue;
      }
      if (type != SQLITE_BLOB) continue;
      int size = 0;
      const void* bytes = set->getBlob(i, &size);
      if (bytes == nullptr || size <= 0) continue;
      if (decoder) {
        BinaryDataMap parts;
        decoder(static_cast<const char*>(bytes), static_cast<uint32_t>(size), &parts);
        // A decoder that produces nothing leaves the blob of an earlier column in place; this
        // check also keeps begin() below from being read on an empty map.
        if (parts.empty()) continue;
        // The first part (in name order) replaces an earlier column's; every
        // other part is freed here.
        free(record.blob);
        record.blob = parts.begin()->second.getData();
        record.blob_length = parts.begin()->second.getLength();
        // The part handed out must leave the map before the rest is freed. For parts "A" and "B",
        // the record keeps the bytes of "A" and only "B" is freed; in the other order the record
        // would point at freed memory.
        parts.erase(parts.begin());
        freeBinaryDataMapBuffers(&parts);
      } else if (record.blob == nullptr) {
        record.blob = copyBytes(bytes, size);
        if (record.blob != nullptr) record.blob_length = static_cast<uint32_t>(size);
      }
    }
    // Copies the struct with its pointer, not the bytes. IntBlobRecord has no destructor, so the
    // blob now belongs to the list's receiver, who must free each one.
    list->push_back(record);
  }
  return list;
}

// Common body of the two-column maps: column 0 is the key, column 1 the value. The fragment is
// used as an ordering, and assignment overwrites, so the ordering decides which duplicate
// survives: (5, "a") followed by (5, "b") leaves "b" under 5.
template <class Map, class KeyRead, class ValueRead>
std::unique_ptr<Map> SqliteStorageHandler::pairMapQuery(const char* ordering, const char* columns, const char* table,
                                                        const SqliteValueList& binds, int keyType, int valueType,
                                                        KeyRead readKey, ValueRead readValue) {
  std::unique_ptr<SqliteResultSet> set = runSelect(ordering, columns, table, true, binds);
  if (set == nullptr) return nullptr;
  std::unique_ptr<Map> map;
  while (set->next(&query_code_)) {
    if (!map) map = std::make_unique<Map>();
    // Rows with too few columns or other types are skipped before the readers run, so readKey and
    // readValue can rely on the types. If that skips all rows, the map is empty but not null.
    if (set->getColumnCount() < 2 || set->getColumnType(0) != keyType) continue;
    if (set->getColumnType(1) != valueType) continue;
    (*map)[readKey(set.get())] = readValue(set.get());
  }
  return map;
}

// Does not use pairMapQuery because its value need not be in column 1: the first integer column
// after column 0 is taken. The first half of each pair is the constant -1; only the second half
// comes from the table.
std::unique_ptr<IntPairMap> SqliteStorageHandler::getIntPairMap(const char* ordering, const char* columns,
                                                                const char* table, const SqliteValueList& binds) {
  std::unique_ptr<SqliteResultSet> set = runSelect(ordering, columns, table, true, binds);
  if (set == nullptr) return nullptr;
  std::unique_ptr<IntPairMap> map;
  constexpr int32_t kNoKey = -1;
  constexpr int16_t kPairFirst = -1;
  while (set->next(&query_code_)) {
    if (!map) map = std::make_unique<IntPairMap>();
    // If column 0 is not an integer the row is not dropped: its value goes under key -1, where the
    // next such row overwrites it. A row whose only integer is the key adds nothing.
    int32_t key = kNoKey;
    const int columns_count = set->getColumnCount();
    for (int i = 0; i < columns_count; ++i) {
      if (set->getColumnType(i) != SQLITE_INTEGER) continue;
      if (i == 0) {
        key = set->getInt(0);
        continue;
      }
      // The value is cut to its low 16 bits.
      (*map)[key] = {kPairFirst, static_cast<int16_t>(static_cast<uint16_t>(set->getInt(i)))};
      // Stops at the first value, so further integer columns are ignored. As an example of the cut
      // above, 70000 is stored as 4464 (70000 - 65536) and 40000 as -25536.
      break;
    }
  }
  return map;
}

// Keys are held in 32 bits; a table whose keys can exceed that range needs getInt64TextMap, or
// distinct keys could fall together.
std::unique_ptr<std::unordered_map<int32_t, std::string>> SqliteStorageHandler::getIntTextMap(
    const char* ordering, const char* columns, const char* table, const SqliteValueList& binds) {
  return pairMapQuery<std::unordered_map<int32_t, std::string>>(
      ordering, columns, table, binds, SQLITE_INTEGER, SQLITE_TEXT, [](SqliteResultSet* s) { return s->getInt(0); },
      [](SqliteResultSet* s) { return s->getString(1); });
}

std::unique_ptr<std::unordered_map<std::string, int32_t>> SqliteStorageHandler::getTextIntMap(
    const char* ordering, const char* columns, const char* table, const SqliteValueList& binds) {
  return pairMapQuery<std::unordered_map<std::string, int32_t>>(
      ordering, columns, table, binds, SQLITE_TEXT, SQLITE_INTEGER, [](SqliteResultSet* s) { return s->getString(0); },
      [](SqliteResultSet* s) { return s->getInt(1); });
}

std::unique_ptr<std::unordered_map<int64_t, std::string>> SqliteStorageHandler::getInt64TextMap(
    const char* ordering, const char* columns, const char* table, const SqliteValueList& binds) {
  return pairMapQuery<std::unordered_map<int64_t, std::string>>(
      ordering, columns, table, binds, SQLITE_INTEGER, SQLITE_TEXT, [](SqliteResultSet* s) { return s->getInt64(0); },
      [](SqliteResultSet* s) { return s->getString(1); });
}

std::unique_ptr<std::unordered_map<std::string, int64_t>> SqliteStorageHandler::getTextInt64Map(
    const char* ordering, const char* columns, const char* table, const SqliteValueList& binds) {
  return pairMapQuery<std::unordered_map<std::string, int64_t>>(
      ordering, columns, table, binds, SQLITE_TEXT, SQLITE_INTEGER, [](SqliteResultSet* s) { return s->getString(0); },
      [](SqliteResultSet* s) { return s->getInt64(1); });
}

// ---------------------------------------------------------------------------
// Record queries: one counting pass sizes the array, a second fills it.

namespace {

// Zero stands for a stored 0, for NULL and for any other type alike, so the record queries cannot
// report which it was.
int32_t intIf(const SqliteResultSet& set, int i) { return set.getColumnType(i) == SQLITE_INTEGER ? set.getInt(i) : 0; }

// A malloc'd copy of column i when it is a blob; *length its size.
char* blobIf(const SqliteResultSet& set, int i, int32_t* length) {
  *length = 0;
  // The length was zeroed beforehand and is set again only with a successful copy, so a null
  // pointer always goes with length 0.
  if (set.getColumnType(i) != SQLITE_BLOB) return nullptr;
  int size = 0;
  const void* bytes = set.getBlob(i, &size);
  char* copy = copyBytes(bytes, size);
  if (copy != nullptr) *length = size;
  return copy;
}

// Steps the rows (at most `capacity`) and hands each to `fill` with its
// index. Answers the number filled.
template <class Fill>
int fillRows(SqliteResultSet* set, int capacity, int* code, Fill fill) {
  // The capacity is tested before stepping, so `fill` never gets an index past the array that the
  // counting pass sized, even if the second pass would find more rows.
  int index = 0;
  while (index < capacity && set->next(code)) {
    fill(*set, index);
    ++index;
  }
  // Closed before the query hands its records on. Pointers into a row are no longer valid by then,
  // which is why the fill functions copy texts and blobs.
  set->close();
  return index;
}

}  // namespace

// Lends its records to the callback and frees everything once that returns, so a callback that
// wants a text or blob for longer must copy it. A failed select returns 0 without calling back and
// leaves *count as it was; an empty result does call back, with count 0.
intptr_t SqliteStorageHandler::queryTextBlobRecords(const char* condition, const char* columns, const char* table,
                                                    int* count, const TextBlobRecordCallback& callback,
                                                    const SqliteValueList& binds) {
  std::unique_ptr<SqliteResultSet> set = runSelect(condition, columns, table, false, binds);
  if (set == nullptr) return 0;
  const int n = set->getRowCount();
  // One record more than there are rows, all zeroed: 3 rows give 4 records, the last one blank.
  // With no rows the callback still gets a pointer to a real record.
  std::unique_ptr<TextBlobRecord[]> records(new TextBlobRecord[static_cast<size_t>(n > 0 ? n : 0) + 1]());
  // Copies of the texts and bytes live until the callback returns.
  std::vector<std::string> texts(static_cast<size_t>(n > 0 ? n : 0));
  // Both vectors get their full size before filling. Short strings keep their characters inside
  // the string object, so growing a vector would move them and break the pointers already stored
  // in the records.
  std::vector<std::string> blobs(static_cast<size_t>(n > 0 ? n : 0));
  fillRows(set.get(), n, &query_code_, [&](const SqliteResultSet& row, int i) {
    TextBlobRecord& r = records[static_cast<size_t>(i)];
    r.column0 = intIf(row, 0);
    r.column1 = intIf(row, 1);
    if (row.getColumnType(2) == SQLITE_TEXT) {
      texts[static_cast<size_t>(i)] = row.getString(2);
      r.column2 = texts[static_cast<size_t>(i)].c_str();
    }
    if (row.getColumnType(3) == SQLITE_BLOB) {
      int size = 0;
      const void* bytes = row.getBlob(3, &size);
      // SQLite gives a null pointer for an empty blob, so such a column leaves column3 null with
      // length 0, the same as a column of another type.
      if (bytes != nullptr) {
        blobs[static_cast<size_t>(i)].assign(static_cast<const char*>(bytes), static_cast<size_t>(size));
        r.column3 = blobs[static_cast<size_t>(i)].data();
        r.column3_length = size;
      }
    }
    r.column4 = intIf(row, 4);
  });
  if (count != nullptr) *count = n;
  return callback ? callback(records.get(), n) : 0;
}

// Unlike the text records, the blobs here are separate malloc'd copies that outlive the array. The
// callback takes them over and frees them, or they leak when the array goes.
intptr_t SqliteStorageHandler::querySixIntBlobRecords(const char* condition, const char* columns, const char* table,
                                                      int* count, const SixIntBlobRecordCallback& callback,
                                                      const SqliteValueList& binds) {
  std::unique_ptr<SqliteResultSet> set = runSelect(condition, columns, table, false, binds);
  if (set == nullptr) return 0;
  const int n = set->getRowCount();
  std::unique_ptr<SixIntBlobRecord[]> records(new SixIntBlobRecord[static_cast<size_t>(n > 0 ? n : 0) + 1]());
  fillRows(set.get(), n, &query_code_, [&](const SqliteResultSet& row, int i) {
    SixIntBlobRecord& r = records[static_cast<size_t>(i)];
    for (int c = 0; c < 6; ++c) r.columns[c] = intIf(row, c);
    r.column6 = blobIf(row, 6, &r.column6_length);
  });
  if (count != nullptr) *count = n;
  // With no callback nobody takes the blobs over, and the array's destructor would not free them,
  // so they are freed here.
  if (!callback) {
    for (int i = 0; i < n; ++i) free(records[static_cast<size_t>(i)].column6);
    return 0;
  }
  return callback(records.get(), n);
}

// Has no callback, so the array itself is returned. Its unique_ptr releases only the records: the
// caller must free each column3 first, using *count to know how many there are.
std::unique_ptr<ThreeIntBlobRecord[]> SqliteStorageHandler::queryThreeIntBlobRecords(const char* condition,
                                                                                     const char* columns,
                                                                                     const char* table, int* count,
                                                                                     const SqliteValueList& binds) {
  std::unique_ptr<SqliteResultSet> set = runSelect(condition, columns, table, false, binds);
  // Null means the select did not run, and *count is then left unwritten. An empty result gives a
  // non-null array and count 0.
  if (set == nullptr) return nullptr;
  const int n = set->getRowCount();
  std::unique_ptr<ThreeIntBlobRecord[]> records(new ThreeIntBlobRecord[static_cast<size_t>(n > 0 ? n : 0) + 1]());
  fillRows(set.get(), n, &query_code_, [&](const SqliteResultSet& row, int i) {
    ThreeIntBlobRecord& r = records[static_cast<size_t>(i)];
    for (int c = 0; c < 3; ++c) r.columns[c] = intIf(row, c);
    r.column3 = blobIf(row, 3, &r.column3_length);
  });
  if (count != nullptr) *count = n;
  return records;
}

// The blob sits at select position 1, between the integers, although column1 comes last in the
// struct; the column list must follow the numbers in the field names. `reserved` is not filled
// from the row and stays 0.
intptr_t SqliteStorageHandler::queryBlobIntRecords(const char* condition, const char* columns, const char* table,
                                                   int* count, const BlobIntRecordCallback& callback,
                                                   const SqliteValueList& binds) {
  std::unique_ptr<SqliteResultSet> set = runSelect(condition, columns, table, false, binds);
  if (set == nullptr) return 0;
  const int n = set->getRowCount();
  std::unique_ptr<BlobIntRecord[]> records(new BlobIntRecord[static_cast<size_t>(n > 0 ? n : 0) + 1]());
  fillRows(set.get(), n, &query_code_, [&](const SqliteResultSet& row, int i) {
    BlobIntRecord& r = records[static_cast<size_t>(i)];
    r.column0 = intIf(row, 0);
    r.column1 = blobIf(row, 1, &r.column1_length);
    r.column2 = intIf(row, 2);
    r.column3 = intIf(row, 3);
    r.column4 = intIf(row, 4);
  });
  if (count != nullptr) *count = n;
  // As in querySixIntBlobRecords, the copies made while filling would have no owner without a
  // callback.
  if (!callback) {
    for (int i = 0; i < n; ++i) free(records[static_cast<size_t>(i)].column1);
    return 0;
  }
  return callback(records.get(), n);
}
