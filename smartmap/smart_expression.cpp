/*
 * Turns expression texts into trees of nodes, and lets those trees be copied and searched for
 * feature codes. parser() peels the outer brackets, getExprOp() reads the operator in lower case,
 * and parserExprContent() hands the rest to that operator's builder. Leaf builders share
 * splitKeyValue(), while parserAndExpr() cuts its content at top-level commas and calls
 * parserExprContent() again for the pieces, which is what makes the tree. Failure travels up as a
 * null node, except that an "and" leaves out a piece that fails and keeps the others.
 */
#include "smartmap/smart_expression.h"

#include <stdlib.h>

#include "smartmap/smart_log.h"

namespace smartmap {

namespace {

constexpr char kQuote = '"';
constexpr char kBlank = ' ';

// The deepest '[' nesting of a text.
int BracketDepth(const std::string& text) {
  // Brackets inside quotes count as well. "[a,[b],[c]]" gives 2: siblings do not add up, only
  // brackets that are open at the same time.
  int depth = 0;
  int deepest = 0;
  for (char c : text) {
    if (c == '[') {
      ++depth;
      if (depth > deepest) deepest = depth;
    } else if (c == ']') {
      --depth;
    }
  }
  return deepest;
}

// Reads the leading integer as atoi does: "15" gives 15, "15.5" gives 15, and a text that does not
// start with a number gives 0, so a bad number cannot be told from a real zero.
int32_t Number(const std::string& text) { return static_cast<int32_t>(atoi(text.c_str())); }

}  // namespace

SmartExprPtr CZvSmartMapExprEqualData::clone() const {
  return std::make_unique<CZvSmartMapExprEqualData>(m_strKey, m_strValue);
}

// The value counts as one code as it stands; a comma in it does not split it, unlike the list of
// an "in" node. Codes are appended, so what `out` already holds stays.
void CZvSmartMapExprEqualData::collectFeatureCodes(std::vector<std::string>& out) const {
  if (hasFeatureCode()) out.push_back(m_strValue);
}

// The constructor does not split the value, so the list has to be copied by hand; without that the
// copy would have the text but no values.
SmartExprPtr CZvSmartMapExprInData::clone() const {
  auto copy = std::make_unique<CZvSmartMapExprInData>(m_strKey, m_strValue);
  copy->m_vecValues = m_vecValues;
  return copy;
}

void CZvSmartMapExprInData::collectFeatureCodes(std::vector<std::string>& out) const {
  if (hasFeatureCode()) out.insert(out.end(), m_vecValues.begin(), m_vecValues.end());
}

SmartExprPtr CZvSmartMapExprMaxData::clone() const { return std::make_unique<CZvSmartMapExprMaxData>(m_strKey); }

// The number is read from m_strValue and not from `value`, which has been moved from by then. The
// base class is built before the members, so m_strValue is ready.
CZvSmartMapExprTopData::CZvSmartMapExprTopData(std::string key, std::string value)
    : CZvSmartMapExprData(EXPR_OP_TOP, std::move(key), std::move(value)), m_nNumber(Number(m_strValue)) {}

// m_nNumber is public and may have been changed since the value was parsed, so it is copied over
// the number that the constructor reads again.
SmartExprPtr CZvSmartMapExprTopData::clone() const {
  auto copy = std::make_unique<CZvSmartMapExprTopData>(m_strKey, m_strValue);
  copy->m_nNumber = m_nNumber;
  return copy;
}

SmartExprPtr CZvSmartMapExprSetData::clone() const {
  return std::make_unique<CZvSmartMapExprSetData>(m_strKey, m_strValue);
}

SmartExprPtr CZvSmartMapExprRecommendData::clone() const {
  return std::make_unique<CZvSmartMapExprRecommendData>(m_strKey);
}

CZvSmartMapExprCompareData::CZvSmartMapExprCompareData(Expr_OpType_e op, std::string key, std::string value)
    : CZvSmartMapExprData(op, std::move(key), std::move(value)), m_nNumber(Number(m_strValue)) {}

SmartExprPtr CZvSmartMapExprCompareData::clone() const {
  auto copy = std::make_unique<CZvSmartMapExprCompareData>(m_eOpType, m_strKey, m_strValue);
  copy->m_nNumber = m_nNumber;
  return copy;
}

// A deep copy: each child is cloned in turn, so the two trees share no nodes. Children must not be
// null, which holds for parsed trees because parserAndExpr() adds a child only when there is one.
SmartExprPtr CZvSmartMapExprAndData::clone() const {
  auto copy = std::make_unique<CZvSmartMapExprAndData>();
  for (const SmartExprPtr& child : m_vecChildren) copy->m_vecChildren.push_back(child->clone());
  return copy;
}

// The node's own key is empty, so the base test would say no; the answer comes from the children,
// at any depth through nested "and" nodes.
bool CZvSmartMapExprAndData::hasFeatureCode() const {
  for (const SmartExprPtr& child : m_vecChildren) {
    if (child->hasFeatureCode()) return true;
  }
  return false;
}

// Codes come in the order of the text, and a code named by two children is listed twice.
void CZvSmartMapExprAndData::collectFeatureCodes(std::vector<std::string>& out) const {
  for (const SmartExprPtr& child : m_vecChildren) child->collectFeatureCodes(out);
}

// One rule for brackets and quotes that also accepts a missing end: "[a,b]", "[a,b" and "a,b]"
// each give "a,b", and a text with neither mark is copied whole. Because it takes the first `open`
// and the last `close`, inner pairs stay in the result: "[and,[x,y]]" gives "and,[x,y]".
void CZvSmartMapExprDataParser::getBracketContent(const std::string& text, std::string& out, char open,
                                                  char close) const {
  const size_t first = text.find(open);
  const size_t last = text.rfind(close);
  if (first == std::string::npos && last == std::string::npos) {
    out = text;
  } else if (last == std::string::npos) {
    out = text.substr(first + 1);
  } else if (first == std::string::npos) {
    out = text.substr(0, last);
  } else if (last < first) {
    // `out` is not written here. The callers in this parser pass a fresh or cleared string, so a
    // text such as "]a[" reaches them as an empty body and fails their next check.
    SMART_LOGI("[this=%p]Unkown Format Expression [%s]", static_cast<const void*>(this), text.c_str());
  } else if (last == first) {
    // Possible only when `open` and `close` are the same character and it occurs once, as with a
    // single quote mark: what follows it is the result.
    out = text.substr(first + 1);
  } else {
    out = text.substr(first + 1, last - first - 1);
  }
}

// `in` and `out` may be the same string, as splitKeyValue() passes them: the work is done on
// `body`, and `out` is written last. Blanks within the quotes go too, so a quoted " a b " becomes
// a b, with the inner blank kept.
void CZvSmartMapExprDataParser::kickOffShell(const std::string& in, std::string& out) const {
  std::string body;
  getBracketContent(in, body, kQuote, kQuote);
  // An empty result falls back to the input unchanged, so an empty pair of quotes keeps its quote
  // marks and an empty operand stays empty.
  if (body.empty()) {
    SMART_LOGI("[this=%p]getBracketContent is null [%s]", static_cast<const void*>(this), in.c_str());
    out = in;
    return;
  }
  // An operand made up of blanks is returned with them. Only the space character counts as a
  // blank; tabs are kept.
  const size_t begin = body.find_first_not_of(kBlank);
  if (begin == std::string::npos) {
    out = body;
    return;
  }
  const size_t end = body.find_last_not_of(kBlank);
  out = body.substr(begin, end - begin + 1);
}

// For "Equal,$zoom,15" the operator is "equal" and the result 5, so the content begins at 6. Only
// ASCII letters are lowered, and blanks around an unquoted name stay, which makes it a different
// name to parserExprContent().
int64_t CZvSmartMapExprDataParser::getExprOp(const std::string& body, std::string& op) const {
  op.clear();
  const size_t comma = body.find(',');
  if (body.empty() || comma == std::string::npos) return -1;
  getBracketContent(body.substr(0, comma), op, kQuote, kQuote);
  for (char& c : op) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return static_cast<int64_t>(comma);
}

SmartExprPtr CZvSmartMapExprDataParser::parser(const std::string& text) const {
  if (text.empty()) {
    SMART_LOGI("[this=%p]Expression is empty.", static_cast<const void*>(this));
    return nullptr;
  }
  // Checked before any descent, since nested "and" texts are parsed by recursion and the limit
  // bounds the stack. A depth of exactly kMaxExpressionDepth still passes.
  if (BracketDepth(text) > kMaxExpressionDepth) {
    SMART_LOGI("[this=%p]Expression nests too deep [%s].", static_cast<const void*>(this), text.c_str());
    return nullptr;
  }
  std::string body;
  getBracketContent(text, body, '[', ']');
  std::string op;
  const int64_t comma = getExprOp(body, op);
  if (comma < 0) {
    SMART_LOGI("[this=%p]Get Op failure [%s].", static_cast<const void*>(this), body.c_str());
    return nullptr;
  }
  // For "[equal,$zoom,15]" the body is "equal,$zoom,15", the comma is at 5 and the content passed
  // on is "$zoom,15".
  return parserExprContent(op, body.substr(static_cast<size_t>(comma) + 1));
}

// Names are compared exactly, so a direct caller has to pass the operator in lower case as
// getExprOp() gives it. An unknown operator yields null.
SmartExprPtr CZvSmartMapExprDataParser::parserExprContent(const std::string& op, const std::string& content) const {
  if (op == "and") return parserAndExpr(content);
  if (op == "equal") return parserEqualExpr(content);
  if (op == "in") return parserInExpr(content);
  if (op == "max") return parserMaxExpr(content);
  if (op == "top") return parserTopExpr(content);
  if (op == "set") return parserSetExpr(content);
  if (op == "recommend") return parserRecommendExpr(content);
  if (op == "smaller") return parserCompareExpr(EXPR_OP_SMALLER, content);
  if (op == "bigger") return parserCompareExpr(EXPR_OP_BIGGER, content);
  SMART_LOGE("[this=%p]Unkown Expression Op [%s], Content [%s]", static_cast<const void*>(this), op.c_str(),
             content.c_str());
  return nullptr;
}

bool CZvSmartMapExprDataParser::splitKeyValue(const std::string& content, std::string& key, std::string& value,
                                              bool recommend) const {
  if (content.empty()) {
    if (recommend) {
      SMART_LOGI("[this=%p]Recommend expression is empty", static_cast<const void*>(this));
    } else {
      SMART_LOGI("[this=%p]Expression is empty", static_cast<const void*>(this));
    }
    return false;
  }
  std::string body;
  // The content may have brackets of its own: "[$zoom,15]" and "$zoom,15" read the same.
  getBracketContent(content, body, '[', ']');
  const size_t comma = body.find(',');
  if (comma == std::string::npos) {
    if (recommend) {
      SMART_LOGI("[this=%p]Unkown Format of recommend Content [%s].", static_cast<const void*>(this), content.c_str());
    } else {
      SMART_LOGI("[this=%p]Unkown Format of Equal Content [%s].", static_cast<const void*>(this), content.c_str());
    }
    return false;
  }
  // Only the first comma separates, so the value keeps later ones: "$featurecode,a,b" gives the
  // key "$featurecode" and the value "a,b", which parserInExpr() then splits.
  key = body.substr(0, comma);
  value = body.substr(comma + 1);
  kickOffShell(key, key);
  kickOffShell(value, value);
  return true;
}

SmartExprPtr CZvSmartMapExprDataParser::parserEqualExpr(const std::string& content) const {
  std::string key;
  std::string value;
  if (!splitKeyValue(content, key, value, false)) return nullptr;
  return std::make_unique<CZvSmartMapExprEqualData>(key, value);
}

SmartExprPtr CZvSmartMapExprDataParser::parserSetExpr(const std::string& content) const {
  std::string key;
  std::string value;
  if (!splitKeyValue(content, key, value, false)) return nullptr;
  return std::make_unique<CZvSmartMapExprSetData>(key, value);
}

// A value has to be present for splitKeyValue() to succeed, but the node keeps the key alone:
// "[max,$x,0]" parses, "[max,$x]" gives null. parserRecommendExpr() works the same way.
SmartExprPtr CZvSmartMapExprDataParser::parserMaxExpr(const std::string& content) const {
  std::string key;
  std::string value;
  if (!splitKeyValue(content, key, value, false)) return nullptr;
  return std::make_unique<CZvSmartMapExprMaxData>(key);
}

SmartExprPtr CZvSmartMapExprDataParser::parserRecommendExpr(const std::string& content) const {
  std::string key;
  std::string value;
  if (!splitKeyValue(content, key, value, true)) return nullptr;
  return std::make_unique<CZvSmartMapExprRecommendData>(key);
}

SmartExprPtr CZvSmartMapExprDataParser::parserTopExpr(const std::string& content) const {
  std::string key;
  std::string value;
  if (!splitKeyValue(content, key, value, false)) return nullptr;
  return std::make_unique<CZvSmartMapExprTopData>(key, value);
}

SmartExprPtr CZvSmartMapExprDataParser::parserCompareExpr(Expr_OpType_e op, const std::string& content) const {
  std::string key;
  std::string value;
  if (!splitKeyValue(content, key, value, false)) return nullptr;
  return std::make_unique<CZvSmartMapExprCompareData>(op, key, value);
}

SmartExprPtr CZvSmartMapExprDataParser::parserInExpr(const std::string& content) const {
  std::string key;
  std::string value;
  if (!splitKeyValue(content, key, value, false)) return nullptr;
  // The node keeps the unsplit value as well, which is what isEqual() compares; the list is built
  // from a copy.
  auto node = std::make_unique<CZvSmartMapExprInData>(key, value);
  std::string rest = value;
  size_t comma = rest.find(',');
  while (comma != std::string::npos) {
    std::string part = rest.substr(0, comma);
    kickOffShell(part, part);
    node->m_vecValues.push_back(part);
    rest = rest.substr(comma + 1);
    comma = rest.find(',');
  }
  kickOffShell(rest, rest);
  // A trailing comma adds no empty value: "a,b," gives a and b. An empty entry between two commas
  // is kept.
  if (!rest.empty()) node->m_vecValues.push_back(rest);
  return node;
}

SmartExprPtr CZvSmartMapExprDataParser::parserAndExpr(const std::string& content) const {
  if (content.empty()) {
    SMART_LOGI("[this=%p]Expression is empty", static_cast<const void*>(this));
    return nullptr;
  }
  // Tested again because this method is public and can be entered without going through parser().
  if (BracketDepth(content) > kMaxExpressionDepth) {
    SMART_LOGI("[this=%p]Expression nests too deep [%s].", static_cast<const void*>(this), content.c_str());
    return nullptr;
  }
  std::vector<std::string> pieces;
  int depth = 0;
  size_t start = 0;
  for (size_t i = 0; i < content.size(); ++i) {
    const char c = content[i];
    if (c == '[') {
      ++depth;
    } else if (c == ']') {
      // Commas within brackets belong to a child. In "[equal,$zoom,15],[in,$featurecode,a,b]" the
      // first comma at depth 0 is at 16, so the pieces are the two bracketed texts.
      --depth;
    } else if (c == ',' && depth == 0 && i != 0) {
      pieces.push_back(content.substr(start, i - start));
      start = i + 1;
    }
  }
  // The last piece has no comma after it and is added here; without a top-level comma it is the
  // whole content.
  pieces.push_back(content.substr(start));
  auto node = std::make_unique<CZvSmartMapExprAndData>();
  for (const std::string& piece : pieces) {
    std::string body;
    getBracketContent(piece, body, '[', ']');
    std::string op;
    const int64_t comma = getExprOp(body, op);
    if (comma < 0) {
      SMART_LOGI("[this=%p]Get Op failure [%s].", static_cast<const void*>(this), body.c_str());
      continue;
    }
    SmartExprPtr child = parserExprContent(op, body.substr(static_cast<size_t>(comma) + 1));
    if (child) node->m_vecChildren.push_back(std::move(child));
  }
  // Non-null even if no piece could be parsed, so a caller that needs conditions has to look at
  // m_vecChildren.
  return node;
}

}  // namespace smartmap
