/*
 * Exercises the query helpers of SqliteStorageHandler, which turn table rows into lists, maps and
 * record arrays, and checks which column types each helper takes or skips. Callers pass a column
 * list, a condition or an ordering as text, and the handler parses these fragments before running
 * anything. A null answer means no rows or a failure, and lastQueryCode tells the two apart; the
 * record queries report zero rows through the count instead. Blobs handed out come from malloc, so
 * the tests free them.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "map_data/sqlite/storage_handler.h"
#include "map_data/sqlite/tests/store_test_support.h"

namespace {

using store_test::TempDir;

class HandlerQueriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // dir_ is declared before handler_, so the handler is destroyed before the directory that
    // holds its file.
    handler_ = std::make_unique<SqliteStorageHandler>((dir_ / "q.kpz").c_str(), kFDHandlerModeCloseNow);
    ASSERT_TRUE(handler_->open(nullptr, false));
  }
  void exec(const std::string& sql) {
    int rc = -1;
    ASSERT_TRUE(handler_->execSql(sql.c_str(), &rc)) << sql << " rc " << rc;
  }
  TempDir dir_;
  std::unique_ptr<SqliteStorageHandler> handler_;
};

TEST_F(HandlerQueriesTest, IntegerListsTakeIntegerColumnsRowByRow) {
  // Without declared types the columns convert nothing: 4.5 stays a float and '17' stays text,
  // which the type checks below rely on.
  exec("create table t(a, b)");
  exec("insert into t values(1, 2), (3, 'x'), (4.5, '17')");
  auto ints = handler_->getIntList("", "a, b", "t");
  ASSERT_NE(nullptr, ints);
  // Values are taken row by row: 1 and 2, then 3 without 'x', then nothing from the row with 4.5
  // and '17'.
  EXPECT_EQ((std::vector<int32_t>{1, 2, 3}), *ints);
  auto with_text = handler_->getIntListWithText("", "", "t");
  ASSERT_NE(nullptr, with_text);
  // Here text is converted too, so 'x' gives 0 and '17' gives 17. The float is still skipped.
  EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 0, 17}), *with_text);
  auto wide = handler_->getInt64List("a = ?", "b", "t", {});
  EXPECT_EQ(nullptr, wide);  // a = null matches nothing: no container
  exec("insert into t values(8589934592, 1)");
  SqliteValue big;
  // 8589934592 is two to the power of 33, too large for 32 bits, so a narrowing on the way in or
  // out would lose it.
  big.setInt64(8589934592);
  wide = handler_->getInt64List("a = ?", "a", "t", {&big});
  ASSERT_NE(nullptr, wide);
  EXPECT_EQ((std::vector<int64_t>{8589934592}), *wide);
  auto maps = handler_->getIntRowMaps("", "a, b", "t");
  ASSERT_NE(nullptr, maps);
  ASSERT_EQ(3u, maps->size());  // the float/text row has no integer column
  EXPECT_EQ((std::map<std::string, int32_t>{{"a", 1}, {"b", 2}}), (*maps)[0]);
  // The text column is left out of the map rather than stored as 0, so a missing name means that
  // the row had no integer there.
  EXPECT_EQ((std::map<std::string, int32_t>{{"a", 3}}), (*maps)[1]);
}

TEST_F(HandlerQueriesTest, PairMapsCutAndSkipAsTabled) {
  exec("create table p(k, v)");
  exec("insert into p values(5, 70000), (6, 'text'), ('seven', 7), (8, -1)");
  auto pairs = handler_->getIntPairMap("k", "k, v", "p");
  ASSERT_NE(nullptr, pairs);
  ASSERT_EQ(1u, pairs->count(5));
  EXPECT_EQ(-1, (*pairs)[5].first);
  // The value is cut to 16 bits: 70000 - 65536 = 4464. The first half of the pair stays at -1 in
  // this two-column query.
  EXPECT_EQ(4464, (*pairs)[5].second);
  EXPECT_EQ(-1, (*pairs)[8].second);
  // A row without an integer column 0 stores its value under -1.
  EXPECT_EQ(7, (*pairs)[-1].second);
  // count is used because operator[] would insert the missing key. Row 6 is skipped, as its value
  // is text.
  EXPECT_EQ(0u, pairs->count(6));

  // Both columns must have the type the map asks for. Of the four rows just (6, 'text') fits here
  // and just ('seven', 7) fits the reverse map.
  auto int_text = handler_->getIntTextMap("", "k, v", "p");
  ASSERT_NE(nullptr, int_text);
  EXPECT_EQ((std::unordered_map<int32_t, std::string>{{6, "text"}}), *int_text);
  auto text_int = handler_->getTextIntMap("", "k, v", "p");
  ASSERT_NE(nullptr, text_int);
  EXPECT_EQ((std::unordered_map<std::string, int32_t>{{"seven", 7}}), *text_int);
  auto text_int64 = handler_->getTextInt64Map("k desc", "k, v", "p");
  ASSERT_NE(nullptr, text_int64);
  EXPECT_EQ(1u, text_int64->size());
  auto wide = handler_->getInt64TextMap("", "v, k", "p");
  ASSERT_NE(nullptr, wide);
  EXPECT_EQ((std::unordered_map<int64_t, std::string>{{7, "seven"}}), *wide);
  // The same column cannot be an integer and a text in one row, so each row is skipped.
  auto none = handler_->getIntTextMap("", "k, k", "p");
  ASSERT_NE(nullptr, none);  // rows came: an empty map, not null
  EXPECT_TRUE(none->empty());
}

TEST_F(HandlerQueriesTest, TextListBindsTheKeyAndNeverPastesIt) {
  exec("create table kv(bkt TEXT, cvt TEXT)");
  // Each key holds SQL that would match all three rows if pasted between matching quotes. Bound as
  // a value, each finds the one row that stores it literally.
  exec("insert into kv values('a', '1'), ('b\" or \"1\"=\"1', '2'), ('c'' or 1=1 --', '3')");
  for (const char* key : {"b\" or \"1\"=\"1", "c' or 1=1 --"}) {
    auto texts = handler_->getTextList("bkt = ?", "cvt", "kv", std::vector<std::string>{key});
    ASSERT_NE(nullptr, texts) << key;
    EXPECT_EQ(1u, texts->size()) << key;
  }
  EXPECT_EQ(nullptr, handler_->getTextList("bkt = ?", "cvt", "kv", std::vector<std::string>{"zz"}));
}

// Stands in for a caller's decoder: it turns one blob into named parts and adds them to a map that
// may already hold parts of an earlier blob. The bytes 09 and 08 become p9 and p8.
void splitDecoder(const char* bytes, uint32_t length, BinaryDataMap* out) {
  // Each byte becomes a part named "p<byte>".
  for (uint32_t i = 0; i < length; ++i) {
    char* copy = static_cast<char*>(malloc(1));
    *copy = bytes[i];
    BinaryDataBuffer b;
    b.setData(copy, 1);
    // Without the cast a byte such as 0xff would be named p-1 where char is signed, instead of
    // p255.
    std::string name = "p" + std::to_string(static_cast<unsigned char>(bytes[i]));
    // A repeated byte gives a name already in the map; emplace then stores nothing, and the new
    // copy would leak if not freed here.
    if (!out->emplace(name, b).second) free(copy);
  }
}

TEST_F(HandlerQueriesTest, BlobMapReadsTheFirstRowOnly) {
  exec("create table m(id INTEGER PRIMARY KEY, n INTEGER, a BLOB, b BLOB, e BLOB)");
  exec("insert into m values(1, 5, x'0102', NULL, x''), (2, 6, x'09', x'08', x'07')");
  // An empty condition and column list stand for every row and every column, yet just row 1 is
  // used: row 2 would give a one-byte blob for a.
  auto plain = handler_->getBlobMap("", "", "m", nullptr);
  ASSERT_NE(nullptr, plain);
  ASSERT_EQ(2u, plain->size());  // a and the null b; integers and empty blobs skipped
  EXPECT_EQ(2u, (*plain)["a"].getLength());
  EXPECT_EQ(2, (*plain)["a"].getData()[1]);
  EXPECT_TRUE((*plain)["b"].empty());
  // Dropping the map does not release the buffers, so this call has to come before it goes out of
  // scope.
  freeBinaryDataMapBuffers(plain.get());

  auto decoded = handler_->getBlobMap("id = 2", "a, b", "m", splitDecoder);
  ASSERT_NE(nullptr, decoded);
  // Both blobs of row 2 are decoded into one map, keyed by the part names and no longer by the
  // columns a and b.
  EXPECT_EQ((std::vector<std::string>{"p8", "p9"}), [&] {
    std::vector<std::string> names;
    for (auto& e : *decoded) names.push_back(e.first);
    return names;
  }());
  freeBinaryDataMapBuffers(decoded.get());
  EXPECT_EQ(nullptr, handler_->getBlobMap("id = 3", "", "m", nullptr));
}

TEST_F(HandlerQueriesTest, IntAndBlobTakesLastIntegerAndFirstBlob) {
  exec("create table r(a, b, c, d)");
  exec("insert into r values(3, x'01020304', 8, x'0506')");
  auto record = handler_->getIntAndBlob("", "", "r");
  ASSERT_NE(nullptr, record);
  // A later integer overwrites an earlier one (3, then 8), while the first blob is kept and the
  // second ignored. With a decoder, as below, the second blob wins instead.
  EXPECT_EQ(8, record->value);
  ASSERT_EQ(4u, record->blob_length);
  EXPECT_EQ(4, record->blob[3]);
  free(record->blob);

  auto list = handler_->getIntAndBlobList("", "", "r", splitDecoder);
  ASSERT_NE(nullptr, list);
  ASSERT_EQ(1u, list->size());
  // The second blob's first part replaces the first blob's.
  ASSERT_EQ(1u, (*list)[0].blob_length);
  // The second blob x'0506' decodes to p5 and p6; the first part is p5, a single byte of 5.
  EXPECT_EQ(5, (*list)[0].blob[0]);
  free((*list)[0].blob);
}

TEST_F(HandlerQueriesTest, RecordQueriesSizeOnceAndFillEveryRow) {
  exec("create table e(a INTEGER, b INTEGER, c TEXT, d BLOB, f INTEGER, g INTEGER, h BLOB)");
  int count = -1;
  int seen = -1;
  // With no rows the callback still runs, with a count of 0, and its return value is what the
  // query returns.
  EXPECT_EQ(11, handler_->queryTextBlobRecords("", "", "e", &count, [&](TextBlobRecord*, int n) {
    seen = n;
    return intptr_t{11};
  }));
  EXPECT_EQ(0, count);
  EXPECT_EQ(0, seen);
  auto three = handler_->queryThreeIntBlobRecords("", "", "e", &count);
  ASSERT_NE(nullptr, three);
  EXPECT_EQ(0, count);

  exec("insert into e values(1, 2, 'two', x'aabb', 4, 5, x'cc'), (6, 7, NULL, NULL, 8, 9, NULL)");
  std::string texts;
  // The callback copies what it needs into texts while the records are at hand. A NULL text
  // arrives as a null pointer, not as an empty string, so it is tested before use.
  handler_->queryTextBlobRecords("", "a, b, c, d, f", "e", &count, [&](TextBlobRecord* records, int n) {
    for (int i = 0; i < n; ++i) {
      texts += records[i].column2 != nullptr ? records[i].column2 : "(null)";
      texts += "/" + std::to_string(records[i].column3_length) + "/" + std::to_string(records[i].column4) + ";";
    }
    return intptr_t{0};
  });
  EXPECT_EQ(2, count);
  EXPECT_EQ("two/2/4;(null)/0/8;", texts);

  std::vector<int32_t> sixes;
  // Six integer columns come first and the blob last. columns[2] is f, giving 4 and 8, and h is
  // one byte long in the first row and NULL in the second.
  handler_->querySixIntBlobRecords("", "a, b, f, g, a, b, h", "e", &count, [&](SixIntBlobRecord* records, int n) {
    for (int i = 0; i < n; ++i) {
      sixes.push_back(records[i].columns[2]);
      sixes.push_back(records[i].column6_length);
      // Each blob is freed by the callback; for the second row the pointer may be null, which free
      // accepts.
      free(records[i].column6);
    }
    return intptr_t{0};
  });
  EXPECT_EQ((std::vector<int32_t>{4, 1, 8, 0}), sixes);

  three = handler_->queryThreeIntBlobRecords("a = ?", "a, b, f, d", "e", &count, [] {
    // The value list holds pointers, so the value must outlive the lambda that builds it; a plain
    // local would be gone before the query binds it.
    static SqliteValue one;
    one.setInt(1);
    return SqliteValueList{&one};
  }());
  ASSERT_NE(nullptr, three);
  ASSERT_EQ(1, count);
  EXPECT_EQ(4, three[0].columns[2]);
  EXPECT_EQ(2, three[0].column3_length);
  free(three[0].column3);

  std::vector<int32_t> blob_ints;
  handler_->queryBlobIntRecords("", "a, d, b, f, g", "e", &count, [&](BlobIntRecord* records, int n) {
    for (int i = 0; i < n; ++i) {
      blob_ints.push_back(records[i].column0);
      blob_ints.push_back(records[i].column1_length);
      blob_ints.push_back(records[i].column4);
      free(records[i].column1);
    }
    return intptr_t{0};
  });
  // The blob sits between the integers: a, the length of d, then g as column4. That gives 1, 2, 5
  // for the first row and 6, 0, 9 for the second.
  EXPECT_EQ((std::vector<int32_t>{1, 2, 5, 6, 0, 9}), blob_ints);
}

// Column lists, conditions and orderings come from callers: none of them
// can make a query read another table, call a function, run a second
// statement or rebind the caller's values. Each of these fragments is
// refused (the query answers null and runs nothing).
TEST_F(HandlerQueriesTest, FragmentsThatWouldChangeTheStatementAreRefused) {
  exec("create table t(a INTEGER, b TEXT)");
  exec("insert into t values(1, 'one'), (2, 'two')");
  // secret is the table that the fragments try to reach or drop; the queries themselves name only
  // t.
  exec("create table secret(x TEXT)");
  exec("insert into secret values('hidden')");
  struct Case {
    const char* columns;
    const char* condition;
    const char* ordering;
  } cases[] = {
      {"b from secret --", "", ""},
      {"b from secret union select x from secret", "", ""},
      {"(select x from secret)", "", ""},
      {"b, (select x from secret) as c", "", ""},
      {"upper(b)", "", ""},
      {"count(*)", "", ""},
      {"b as", "", ""},
      {"b,", "", ""},
      {"t.b", "", ""},
      {"\"b\" \"c\"", "", ""},
      {"b", "1 = 1 union select x from secret", ""},
      {"b", "a = 1; drop table secret", ""},
      {"b", "a = 1 -- and a = 2", ""},
      {"b", "a = 1 /* */", ""},
      {"b", "a = (select 1 from secret)", ""},
      {"b", "a in (select 1 from secret)", ""},
      {"b", "exists (select x from secret)", ""},
      {"b", "b = x'68'", ""},
      {"b", "a = ?1", ""},
      {"b", "a = :v", ""},
      {"b", "a = @v or a = $v", ""},
      {"b", "b like 'o%'", ""},
      {"b", "a + 1 = 2", ""},
      {"b", "a = 0x1", ""},
      {"b", "a = 1e3", ""},
      {"b", "b = 'open", ""},
      {"b", "\"a = 1", ""},
      {"b", "a =", ""},
      {"b", "a = 1 and", ""},
      {"b", "not", ""},
      {"b", "a = 99999999999999999999", ""},
      {"b", "a in ()", ""},
      {"b", "a between 1", ""},
      {"b", "a is 1", ""},
      {"b", "and = 1", ""},
      {"b", "", "a; drop table secret"},
      {"b", "", "(select x from secret)"},
      {"b", "", "a desc limit 1"},
      {"b", "", "random()"},
      {"b", "", "a asc desc"},
      {"b", "", "1"},
  };
  // The condition inside is an accepted one, so what gets it refused is the nesting of 200
  // parentheses. deep must not change after this, since the case keeps a pointer into it.
  std::string deep;
  for (int i = 0; i < 200; ++i) deep += "(";
  deep += "a = 1";
  for (int i = 0; i < 200; ++i) deep += ")";
  std::vector<Case> all(std::begin(cases), std::end(cases));
  all.push_back({"b", deep.c_str(), ""});
  for (const Case& c : all) {
    SCOPED_TRACE(std::string(c.columns) + " | " + c.condition + " | " + c.ordering);
    // getTextList takes no ordering, so cases with one go through a helper that does.
    if (c.ordering[0] != '\0') {
      EXPECT_EQ(nullptr, handler_->getTextIntMap(c.ordering, c.columns, "t"));
      continue;
    }
    EXPECT_EQ(nullptr, handler_->getTextList(c.condition, c.columns, "t"));
    // SQLITE_ERROR marks a refusal; a query that ran and found nothing would leave SQLITE_DONE.
    EXPECT_EQ(SQLITE_ERROR, handler_->lastQueryCode());
    // Cases that test the column list have an empty condition, which is acceptable by itself, so a
    // refused one is put in its place. -1 is the count for a query that did not run.
    EXPECT_EQ(-1, handler_->getCount("a", "t", c.condition[0] != '\0' ? c.condition : "a = 1 union select 5", nullptr));
  }
  auto kept = handler_->getTextList("", "x", "secret");
  ASSERT_NE(nullptr, kept) << "no fragment dropped the table";
  EXPECT_EQ((std::vector<std::string>{"hidden"}), *kept);
}

// What the grammar takes is written with quoted names and bound literals,
// and means what it says: odd names, aliases, numbers and texts.
TEST_F(HandlerQueriesTest, AcceptedFragmentsKeepTheirMeaning) {
  // The names hold a space and an SQL keyword, so they work just as long as they stay quoted in
  // the final statement.
  exec("create table \"odd table\"(\"key col\" INTEGER, \"select\" TEXT, n REAL)");
  exec("insert into \"odd table\" values(1, 'a''b', 0.5), (2, 'c', -1.5), (3, NULL, 7), (-4, 'd', 2)");
  struct Case {
    const char* condition;
    std::vector<std::string> texts;
  } cases[] = {
      {"\"key col\" = 1", {"a'b"}},
      {"\"select\" = 'a''b'", {"a'b"}},
      {"\"select\" = 'c' OR \"key col\" == -4", {"c", "d"}},
      {"\"key col\" in (1, 2, -4) and not (\"select\" = 'c')", {"a'b", "d"}},
      {"\"key col\" NOT IN (1)", {"c", "d"}},
      {"n between -2 and 0.75", {"a'b", "c"}},
      {"n not between -2 and 0.75", {"d"}},
      {"\"select\" IS NOT NULL and \"key col\" <> 2 and \"key col\" >= -4", {"a'b", "d"}},
      {"\"select\" is null", {}},  // a row whose text is null: an empty list
      {"\"key col\" < 0 or (\"key col\" > 1 and \"key col\" <= 2)", {"c", "d"}},
      {"\"key col\" != ?", {"c", "d"}},  // the caller's value: 1
  };
  // Rows with a NULL text match but add nothing. "n not between -2 and 0.75" matches 7 and 2, yet
  // only 'd' comes back because the text beside 7 is NULL.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.condition);
    // The value is passed to each case, also to those without a "?", where it must do no harm.
    SqliteValue one;
    one.setInt(1);
    auto texts = handler_->getTextList(c.condition, "\"select\"", "odd table", SqliteValueList{&one});
    ASSERT_NE(nullptr, texts);
    // No ordering was given, so the row order is not fixed; sorting makes the comparison hold.
    std::vector<std::string> sorted = *texts;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(c.texts, sorted);
    EXPECT_EQ(SQLITE_DONE, handler_->lastQueryCode());
  }
  // Null together with SQLITE_DONE means that the query ran and matched no row.
  EXPECT_EQ(nullptr, handler_->getTextList("\"key col\" = 5", "", "odd table"));
  EXPECT_EQ(SQLITE_DONE, handler_->lastQueryCode());
  // A literal before a "?" does not shift the caller's value.
  SqliteValue name;
  name.setText("c");
  // The literal -10 is bound as well and comes before the "?". If the slots were counted wrongly,
  // "c" would be compared with the key column and row 2 would not be found.
  auto mixed =
      handler_->getIntList("\"key col\" > -10 and \"select\" = ?", "\"key col\"", "odd table", SqliteValueList{&name});
  ASSERT_NE(nullptr, mixed);
  EXPECT_EQ((std::vector<int32_t>{2}), *mixed);
  // Rows 1 and 2 have n at 0.5 and -1.5, both below 1.
  EXPECT_EQ(2, handler_->getCount("", "odd table", "\"key col\" in (1, 2) and n < 1", nullptr));

  // Aliases name the result columns; orderings take ASC and DESC.
  auto rows = handler_->getIntRowMaps("\"key col\" = 2", "\"key col\" as k, \"key col\" AS \"other one\"", "odd table");
  ASSERT_NE(nullptr, rows);
  EXPECT_EQ((std::map<std::string, int32_t>{{"k", 2}, {"other one", 2}}), rows->front());
  auto ordered = handler_->getTextIntMap("n desc, \"key col\"", "\"select\", \"key col\"", "odd table");
  ASSERT_NE(nullptr, ordered);
  // Four rows, three entries: the row with a NULL text has no key to store.
  EXPECT_EQ(3u, ordered->size());
  EXPECT_EQ(-4, (*ordered)["d"]);
}

TEST_F(HandlerQueriesTest, BrokenStatementsGiveNothing) {
  int count = -1;
  EXPECT_EQ(nullptr, handler_->getIntList("", "", "missing"));
  EXPECT_EQ(nullptr, handler_->getIntPairMap("nonsense ((", "", "missing"));
  EXPECT_EQ(0,
            handler_->queryBlobIntRecords("", "", "missing", &count, [](BlobIntRecord*, int) { return intptr_t{5}; }));
  // The count stays at -1 because the query failed, unlike the 0 of an empty table. The callback
  // did not run either: its 5 would have been returned instead of 0.
  EXPECT_EQ(-1, count);
}

}  // namespace
