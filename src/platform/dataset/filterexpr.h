#pragma once

#include "platform/dataset/value.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace gpc {

struct FilterNode;

// A filter expression such as "Checked='T'" or "UOM='CTN' and Code='X'", parsed once
// and then evaluated per row.
//
// Grammar (keywords and field names without regard to case):
//   expr    := and {OR and}
//   and     := not {AND not}
//   not     := NOT not | compare
//   compare := operand [op operand | IS [NOT] NULL]      op: = <> < > <= >=
//   operand := 'text' (inner '' for a quote) | number | -number | TRUE | FALSE | NULL
//            | field | [field name] | UPPER(expr) | LOWER(expr) | (expr)
//
// A comparison with a blank (null) value is unknown and never matches, NOT of unknown
// stays unknown (as in SQL); "IS NULL" tests for blank. A text literal
// compared with a number, boolean or date field is converted to the field's kind when
// the filter is bound; a text that does not convert is an error, never a silent miss.
class FilterExpression {
public:
    // Throws FilterSyntaxError naming the problem and its position (1-based).
    static FilterExpression parse(const QString& text);

    FilterExpression();
    ~FilterExpression();
    FilterExpression(FilterExpression&&) noexcept;
    FilterExpression& operator=(FilterExpression&&) noexcept;

    const QString& text() const { return m_text; }

    // Resolves field names to column positions and checks types. The resolver returns
    // the column index and type of a field, or nullopt when there is none.
    using FieldResolver = std::function<std::optional<std::pair<int, FieldType>>(const QString&)>;
    void bind(const FieldResolver& resolver);
    bool isBound() const { return m_bound; }

    // Evaluates the bound expression on one row's values.
    bool matches(const Value* row) const;

    // Equality terms "field = constant" that every matching row must satisfy (the
    // top-level AND chain); used to narrow a search through an index. Valid after bind.
    struct EqualityTerm {
        int column;
        Value constant;
    };
    std::vector<EqualityTerm> requiredEqualities() const;

private:
    QString m_text;
    std::unique_ptr<FilterNode> m_root;
    bool m_bound = false;
};

} // namespace gpc
