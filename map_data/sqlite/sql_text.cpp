/*
 * Rewrites SQL fragments into quoted names and bound parameters. Each fragment function hands its
 * text to a Parser, which pulls tokens from a Lexer one at a time and writes the new text into a
 * local string by recursive descent. The caller's string is extended only after the whole fragment
 * has parsed, so a refusal leaves no half-written SQL behind. Values of a condition are collected
 * on the way, in the order of the question marks written for them.
 */
#include "map_data/sqlite/sql_text.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <iterator>

// The limit counts the raw bytes before quoting: 128 quote characters pass and grow to 258 bytes
// once doubled and enclosed.
bool sqlIdentifierAcceptable(const char* name) {
  if (name == nullptr) return false;
  const size_t length = strlen(name);
  return length > 0 && length <= kSqlMaxIdentifierLength;
}

bool sqlAppendIdentifier(std::string* out, const char* name) {
  if (out == nullptr || !sqlIdentifierAcceptable(name)) return false;
  out->push_back('"');
  // Doubling keeps an inner quote from ending the identifier: a"b is written as "a""b".
  for (const char* p = name; *p != '\0'; ++p) {
    if (*p == '"') out->push_back('"');
    out->push_back(*p);
  }
  out->push_back('"');
  return true;
}

bool sqlAppendIdentifier(std::string* out, const std::string& name) {
  // An embedded NUL would make the name mean something else.
  if (name.find('\0') != std::string::npos) return false;
  return sqlAppendIdentifier(out, name.c_str());
}

std::string sqlQuoteIdentifier(const char* name) {
  std::string out;
  // A refused name leaves out untouched, so the result is then the empty string.
  sqlAppendIdentifier(&out, name);
  return out;
}

namespace {

// Nesting of parentheses and NOTs a condition may use; deeper ones are
// refused rather than recursed into.
constexpr int kMaxConditionDepth = 32;

enum class Tok { kEnd, kBad, kName, kQuotedName, kParam, kInteger, kReal, kText, kOp, kComma, kOpen, kClose, kMinus };

struct Token {
  Tok kind = Tok::kEnd;
  std::string text;  // name, operator, or the literal's text (unquoted)
};

// Compares with ASCII ranges and so does not depend on the locale; names with other letters have
// to be double-quoted.
bool isNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Reads `text` token by token. Anything it does not know is kBad.
class Lexer {
 public:
  explicit Lexer(const char* text) : p_(text) {}

  Token next() {
    while (isSpace(*p_)) ++p_;
    Token t;
    const char c = *p_;
    // The position stays on the terminating NUL, so further calls keep returning kEnd and do not
    // read past the text.
    if (c == '\0') return t;
    if (isNameStart(c)) {
      const char* start = p_;
      while (isNameChar(*p_)) ++p_;
      t.kind = Tok::kName;
      t.text.assign(start, p_);
      return t;
    }
    if (c == '"' || c == '\'') {
      // A quoted name or a text; the quote is doubled inside.
      ++p_;
      for (;;) {
        if (*p_ == '\0') return bad();
        if (*p_ == c) {
          // Two quotes in a row stand for one character: 'it''s' yields it's. Looking at p_[1]
          // stays inside the text because *p_ is not the NUL here.
          if (p_[1] != c) break;
          ++p_;
        }
        t.text.push_back(*p_++);
      }
      ++p_;
      t.kind = c == '"' ? Tok::kQuotedName : Tok::kText;
      return t;
    }
    if (isDigit(c)) {
      const char* start = p_;
      while (isDigit(*p_)) ++p_;
      t.kind = Tok::kInteger;
      // The point is taken only with a digit after it, so 1.5 is one kReal token, while the point
      // of "1." stays unread and is refused below.
      if (*p_ == '.' && isDigit(p_[1])) {
        ++p_;
        while (isDigit(*p_)) ++p_;
        t.kind = Tok::kReal;
      }
      // "12abc", "0x1f", "1e5", "1.": not numbers of this grammar.
      if (isNameChar(*p_) || *p_ == '.') return bad();
      t.text.assign(start, p_);
      return t;
    }
    ++p_;
    switch (c) {
      case '?':
        // "?1", "?NNN": numbered parameters would rebind the caller's values.
        if (isDigit(*p_)) return bad();
        t.kind = Tok::kParam;
        return t;
      case ',':
        t.kind = Tok::kComma;
        return t;
      case '(':
        t.kind = Tok::kOpen;
        return t;
      case ')':
        t.kind = Tok::kClose;
        return t;
      case '-':
        // "--" starts a comment in SQL.
        if (*p_ == '-') return bad();
        t.kind = Tok::kMinus;
        return t;
      case '=':
        if (*p_ == '=') ++p_;
        return op("=");
      case '!':
        if (*p_ != '=') return bad();
        ++p_;
        return op("!=");
      case '<':
        if (*p_ == '=' || *p_ == '>') return op(*p_++ == '=' ? "<=" : "<>");
        return op("<");
      case '>':
        if (*p_ == '=') {
          ++p_;
          return op(">=");
        }
        return op(">");
      // Semicolons, stars and dots end here, which rules out a second statement, a star inside a
      // list and table.column names.
      default:
        return bad();
    }
  }

 private:
  Token bad() {
    Token t;
    t.kind = Tok::kBad;
    return t;
  }
  Token op(const char* text) {
    Token t;
    t.kind = Tok::kOp;
    t.text = text;
    return t;
  }

  const char* p_;
};

bool sameWord(const std::string& text, const char* word) { return strcasecmp(text.c_str(), word) == 0; }

// The words are reserved only when bare: a column called in can still be given as "in". Words not
// listed, such as select, pass as ordinary names and come out quoted.
bool isKeyword(const Token& t) {
  if (t.kind != Tok::kName) return false;
  for (const char* word : {"and", "or", "not", "in", "is", "null", "between", "as", "asc", "desc"}) {
    if (sameWord(t.text, word)) return true;
  }
  return false;
}

bool isWord(const Token& t, const char* word) { return t.kind == Tok::kName && sameWord(t.text, word); }

// A name token (bare, not a keyword, or quoted) written quoted.
bool appendName(std::string* out, const Token& t) {
  if (t.kind == Tok::kQuotedName) return sqlAppendIdentifier(out, t.text);
  if (t.kind == Tok::kName && !isKeyword(t)) return sqlAppendIdentifier(out, t.text);
  return false;
}

// One token of lookahead over a lexer.
class Parser {
 public:
  // Reads the first token at once, since peek() and atEnd() look at current_ without touching the
  // lexer.
  Parser(const char* text, std::vector<SqlConditionValue>* values) : lexer_(text), values_(values) { advance(); }

  const Token& peek() const { return current_; }
  // current_ is refilled at once, so a reference obtained from peek() shows the following token
  // after this call.
  Token take() {
    Token t = std::move(current_);
    advance();
    return t;
  }
  bool atEnd() const { return current_.kind == Tok::kEnd; }

  // Writes to *out while parsing, so a false return can leave part of a list there; the callers
  // pass a scratch string. After a comma the loop demands another name, which refuses a trailing
  // comma.
  bool columnList(std::string* out) {
    for (;;) {
      if (!appendName(out, take())) return false;
      if (isWord(peek(), "as")) {
        take();
        *out += " AS ";
        if (!appendName(out, take())) return false;
      }
      if (peek().kind != Tok::kComma) return atEnd();
      take();
      *out += ", ";
    }
  }

  bool ordering(std::string* out) {
    for (;;) {
      if (!appendName(out, take())) return false;
      if (isWord(peek(), "asc") || isWord(peek(), "desc")) *out += isWord(take(), "asc") ? " ASC" : " DESC";
      if (peek().kind != Tok::kComma) return atEnd();
      take();
      *out += ", ";
    }
  }

  // Without the atEnd() test a valid beginning would be accepted and the rest dropped, as in "a =
  // 1 b".
  bool condition(std::string* out) { return orExpression(out, 0) && atEnd(); }

 private:
  void advance() { current_ = lexer_.next(); }

  // OR, AND and NOT each have their own level, loosest first as in SQL. Parentheses are copied to
  // the output, so SQLite groups the new text the way it was read here.
  bool orExpression(std::string* out, int depth) {
    if (!andExpression(out, depth)) return false;
    while (isWord(peek(), "or")) {
      take();
      *out += " OR ";
      if (!andExpression(out, depth)) return false;
    }
    return true;
  }

  bool andExpression(std::string* out, int depth) {
    if (!notExpression(out, depth)) return false;
    while (isWord(peek(), "and")) {
      take();
      *out += " AND ";
      if (!notExpression(out, depth)) return false;
    }
    return true;
  }

  bool notExpression(std::string* out, int depth) {
    // Both ways of nesting, NOT and an opening parenthesis, come back through this function, so
    // one test bounds the recursion. 32 nested parentheses pass; the 33rd leads to depth 33 and is
    // refused.
    if (depth > kMaxConditionDepth) return false;
    if (isWord(peek(), "not")) {
      take();
      *out += "NOT ";
      return notExpression(out, depth + 1);
    }
    if (peek().kind == Tok::kOpen) {
      take();
      *out += "(";
      if (!orExpression(out, depth + 1) || take().kind != Tok::kClose) return false;
      *out += ")";
      return true;
    }
    return comparison(out);
  }

  bool comparison(std::string* out) {
    // An operand by itself is no condition: unless an operator, IS, IN or BETWEEN follows, the
    // function falls through to false.
    if (!operand(out)) return false;
    if (peek().kind == Tok::kOp) {
      *out += " " + take().text + " ";
      return operand(out);
    }
    if (isWord(peek(), "is")) {
      take();
      *out += " IS ";
      if (isWord(peek(), "not")) {
        take();
        *out += "NOT ";
      }
      if (!isWord(take(), "null")) return false;
      *out += "NULL";
      return true;
    }
    if (isWord(peek(), "not")) {
      take();
      *out += " NOT";
    }
    if (isWord(peek(), "in")) {
      take();
      if (take().kind != Tok::kOpen) return false;
      *out += " IN (";
      for (;;) {
        // An empty list is refused because operand() does not accept the closing parenthesis.
        if (!operand(out)) return false;
        const Token t = take();
        if (t.kind == Tok::kClose) break;
        if (t.kind != Tok::kComma) return false;
        *out += ", ";
      }
      *out += ")";
      return true;
    }
    if (isWord(peek(), "between")) {
      take();
      *out += " BETWEEN ";
      // This AND is consumed here, before andExpression() could take it for a joint between two
      // conditions.
      if (!operand(out) || !isWord(take(), "and")) return false;
      *out += " AND ";
      return operand(out);
    }
    return false;
  }

  bool operand(std::string* out) {
    Token t = take();
    bool negative = false;
    if (t.kind == Tok::kMinus) {
      negative = true;
      t = take();
      if (t.kind != Tok::kInteger && t.kind != Tok::kReal) return false;
    }
    SqlConditionValue value;
    switch (t.kind) {
      case Tok::kName:
      case Tok::kQuotedName:
        return appendName(out, t);
      case Tok::kParam:
        value.kind = SqlConditionValue::kCallerValue;
        // Counts question marks alone: in "a = 5 AND b = ?" the parameter gets callerIndex 0
        // although it is the second value bound.
        value.callerIndex = callerValues_++;
        break;
      case Tok::kInteger: {
        // The sign is joined before the conversion, since -9223372036854775808 fits 64 bits and
        // its digits without the sign do not.
        const std::string digits = (negative ? "-" : "") + t.text;
        errno = 0;
        char* end = nullptr;
        const long long v = strtoll(digits.c_str(), &end, 10);
        if (errno != 0 || end == nullptr || *end != '\0') return false;  // beyond 64 bits
        value.kind = SqlConditionValue::kInteger;
        value.integer = static_cast<int64_t>(v);
        break;
      }
      case Tok::kReal:
        value.kind = SqlConditionValue::kReal;
        value.real = strtod(t.text.c_str(), nullptr) * (negative ? -1.0 : 1.0);
        break;
      case Tok::kText:
        value.kind = SqlConditionValue::kText;
        value.text = std::move(t.text);
        break;
      default:
        return false;
    }
    // One value is stored for each "?" written, so the nth entry belongs to the nth parameter of
    // this condition.
    values_->push_back(std::move(value));
    *out += "?";
    return true;
  }

  Lexer lexer_;
  Token current_;
  std::vector<SqlConditionValue>* values_;
  size_t callerValues_ = 0;
};

}  // namespace

bool sqlAppendColumnList(std::string* out, const char* columns) {
  if (out == nullptr) return false;
  // The comparison is exact; a star with a blank beside it goes to the parser, which refuses it.
  if (!sqlHasText(columns) || strcmp(columns, "*") == 0) {
    *out += "*";
    return true;
  }
  std::vector<SqlConditionValue> none;
  std::string list;
  Parser parser(columns, &none);
  if (!parser.columnList(&list)) return false;
  *out += list;
  return true;
}

bool sqlAppendOrdering(std::string* out, const char* ordering) {
  if (out == nullptr || !sqlHasText(ordering)) return false;
  std::vector<SqlConditionValue> none;
  std::string list;
  Parser parser(ordering, &none);
  if (!parser.ordering(&list)) return false;
  *out += list;
  return true;
}

// As an example, "age > 5 AND name = ?" becomes "age" > ? AND "name" = ? with the integer 5 and
// then caller value 0 added to *values. Entries already in *values stay in front, and callerIndex
// starts from 0 again in each call.
bool sqlAppendCondition(std::string* out, const char* condition, std::vector<SqlConditionValue>* values) {
  if (out == nullptr || values == nullptr || !sqlHasText(condition)) return false;
  std::vector<SqlConditionValue> found;
  std::string text;
  Parser parser(condition, &found);
  if (!parser.condition(&text)) return false;
  *out += text;
  values->insert(values->end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
  return true;
}
