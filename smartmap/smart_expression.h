// The expression texts of smart-map filters and actions: an operator and
// its content in square brackets ([equal,$zoom,15], [in,$featurecode,a,b],
// [and,[...],[...]]), parsed into a tree of nodes that record what the text
// says. What a node means for its variable is the filter layer's business.
//
// Outside text: nesting deeper than kMaxExpressionDepth brackets gives no
// node. Threads: the parser holds no state; a tree has one owner.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

namespace smartmap {

enum Expr_OpType_e : int32_t {
  EXPR_OP_NONE = 0,
  EXPR_OP_EQUAL = 1,
  EXPR_OP_IN = 2,
  EXPR_OP_MAX = 3,
  EXPR_OP_TOP = 4,
  EXPR_OP_AND = 5,
  EXPR_OP_SET = 6,
  EXPR_OP_RECOMMEND = 7,
  EXPR_OP_SMALLER = 8,
  EXPR_OP_BIGGER = 9,
};

// The deepest bracket nesting of an expression text.
inline constexpr int kMaxExpressionDepth = 32;
// The variable that names feature codes.
inline constexpr char kFeatureCodeKey[] = "$featurecode";

class CZvSmartMapExprData {
 public:
  CZvSmartMapExprData(Expr_OpType_e op, std::string key, std::string value)
      : m_eOpType(op), m_strKey(std::move(key)), m_strValue(std::move(value)) {}
  virtual ~CZvSmartMapExprData() = default;
  CZvSmartMapExprData(const CZvSmartMapExprData&) = delete;
  CZvSmartMapExprData& operator=(const CZvSmartMapExprData&) = delete;

  // A new node of the same class and contents (static again).
  virtual std::unique_ptr<CZvSmartMapExprData> clone() const = 0;
  virtual bool hasFeatureCode() const { return m_strKey == kFeatureCodeKey; }
  virtual void collectFeatureCodes(std::vector<std::string>& out) const { (void)out; }
  // Same operator, key and value (children and lists are not compared).
  virtual bool isEqual(const CZvSmartMapExprData& other) const {
    return m_eOpType == other.m_eOpType && m_strKey == other.m_strKey && m_strValue == other.m_strValue;
  }

  Expr_OpType_e m_eOpType;
  std::string m_strKey;
  std::string m_strValue;
  bool m_bStatic = true;
};
using SmartExprPtr = std::unique_ptr<CZvSmartMapExprData>;

class CZvSmartMapExprEqualData : public CZvSmartMapExprData {
 public:
  CZvSmartMapExprEqualData(std::string key, std::string value)
      : CZvSmartMapExprData(EXPR_OP_EQUAL, std::move(key), std::move(value)) {}
  SmartExprPtr clone() const override;
  void collectFeatureCodes(std::vector<std::string>& out) const override;
};

class CZvSmartMapExprInData : public CZvSmartMapExprData {
 public:
  CZvSmartMapExprInData(std::string key, std::string value)
      : CZvSmartMapExprData(EXPR_OP_IN, std::move(key), std::move(value)) {}
  SmartExprPtr clone() const override;
  void collectFeatureCodes(std::vector<std::string>& out) const override;
  std::vector<std::string> m_vecValues;
};

class CZvSmartMapExprMaxData : public CZvSmartMapExprData {
 public:
  explicit CZvSmartMapExprMaxData(std::string key) : CZvSmartMapExprData(EXPR_OP_MAX, std::move(key), "") {}
  SmartExprPtr clone() const override;
};

class CZvSmartMapExprTopData : public CZvSmartMapExprData {
 public:
  CZvSmartMapExprTopData(std::string key, std::string value);
  SmartExprPtr clone() const override;
  int32_t m_nNumber = 0;
};

class CZvSmartMapExprSetData : public CZvSmartMapExprData {
 public:
  CZvSmartMapExprSetData(std::string key, std::string value)
      : CZvSmartMapExprData(EXPR_OP_SET, std::move(key), std::move(value)) {}
  SmartExprPtr clone() const override;
};

class CZvSmartMapExprRecommendData : public CZvSmartMapExprData {
 public:
  explicit CZvSmartMapExprRecommendData(std::string key) : CZvSmartMapExprData(EXPR_OP_RECOMMEND, std::move(key), "") {}
  SmartExprPtr clone() const override;
};

// "smaller" and "bigger": the operator tells them apart.
class CZvSmartMapExprCompareData : public CZvSmartMapExprData {
 public:
  CZvSmartMapExprCompareData(Expr_OpType_e op, std::string key, std::string value);
  SmartExprPtr clone() const override;
  int32_t m_nNumber = 0;
};

class CZvSmartMapExprAndData : public CZvSmartMapExprData {
 public:
  CZvSmartMapExprAndData() : CZvSmartMapExprData(EXPR_OP_AND, "", "") {}
  SmartExprPtr clone() const override;
  bool hasFeatureCode() const override;
  void collectFeatureCodes(std::vector<std::string>& out) const override;
  std::vector<SmartExprPtr> m_vecChildren;
};

class CZvSmartMapExprDataParser {
 public:
  // The tree of `text`, or null when it does not parse.
  SmartExprPtr parser(const std::string& text) const;
  // The text between the first `open` and the last `close` (see the
  // bracket rule); `out` is left as it was when `close` stands first.
  void getBracketContent(const std::string& text, std::string& out, char open, char close) const;
  // Unquotes an operand and strips its blanks.
  void kickOffShell(const std::string& in, std::string& out) const;
  SmartExprPtr parserExprContent(const std::string& op, const std::string& content) const;

  SmartExprPtr parserAndExpr(const std::string& content) const;
  SmartExprPtr parserEqualExpr(const std::string& content) const;
  SmartExprPtr parserInExpr(const std::string& content) const;
  SmartExprPtr parserMaxExpr(const std::string& content) const;
  SmartExprPtr parserTopExpr(const std::string& content) const;
  SmartExprPtr parserSetExpr(const std::string& content) const;
  SmartExprPtr parserRecommendExpr(const std::string& content) const;
  SmartExprPtr parserCompareExpr(Expr_OpType_e op, const std::string& content) const;

 private:
  // The operator name of a body and the position of its first comma; -1
  // when the body is empty or has no comma.
  int64_t getExprOp(const std::string& body, std::string& op) const;
  // The key and value of an operator's content; false when it has none.
  bool splitKeyValue(const std::string& content, std::string& key, std::string& value, bool recommend) const;
};

}  // namespace smartmap
