/*
 * Turns a filter text into a tree and tests dataset rows against it. The work runs in three
 * stages: Parser builds a tree of FilterNode from the text, Binder resolves field names to column
 * indexes and checks types, and evalTri walks the bound tree for a row. The FilterExpression
 * methods at the end drive these stages, and the tree is the state they share. Binding has to
 * succeed before rows are tested, because evaluation reads the column indexes and converted
 * literals that Binder stores in the nodes. Syntax and binding errors are raised as
 * FilterSyntaxError with the position in the text.
 */
#include "platform/dataset/filterexpr.h"

#include "platform/dataset/errors.h"

namespace gpc {

namespace {

// Coarse type classes used for checking. Integer and Fixed are both Number, so they may be
// compared directly, while Text against Number needs a conversion. Null is accepted against the
// other classes.
enum class Cat { Unknown, Null, Text, Number, Bool, Date, Bytes };

enum class Op { Eq, Ne, Lt, Gt, Le, Ge };

// Without a default label, a compiler that checks enum switches can point out a FieldType that has
// no case yet.
Cat categoryOf(FieldType t)
{
    switch (t) {
    case FieldType::String:
    case FieldType::WideString:
    case FieldType::Memo:
        return Cat::Text;
    case FieldType::Integer:
    case FieldType::LargeInt:
    case FieldType::Float:
    case FieldType::Fixed:
        return Cat::Number;
    case FieldType::Boolean:
        return Cat::Bool;
    case FieldType::Date:
    case FieldType::DateTime:
        return Cat::Date;
    case FieldType::Blob:
        return Cat::Bytes;
    }
    return Cat::Unknown;
}

// Literals are classified by the value they hold, so a bare NULL gets its own category instead of
// that of the field it is compared with.
Cat categoryOf(const Value& v)
{
    switch (v.kind()) {
    case Value::Kind::Null:
        return Cat::Null;
    case Value::Kind::Bool:
        return Cat::Bool;
    case Value::Kind::Int:
    case Value::Kind::Float:
    case Value::Kind::Decimal:
        return Cat::Number;
    case Value::Kind::Text:
        return Cat::Text;
    case Value::Kind::Bytes:
        return Cat::Bytes;
    case Value::Kind::Date:
    case Value::Kind::DateTime:
        return Cat::Date;
    }
    return Cat::Unknown;
}

// These words end up in the error messages that users of the filter read.
QString catName(Cat c)
{
    switch (c) {
    case Cat::Text:
        return QStringLiteral("text");
    case Cat::Number:
        return QStringLiteral("number");
    case Cat::Bool:
        return QStringLiteral("boolean");
    case Cat::Date:
        return QStringLiteral("date");
    case Cat::Bytes:
        return QStringLiteral("binary");
    case Cat::Null:
        return QStringLiteral("null");
    case Cat::Unknown:
        break;
    }
    return QStringLiteral("unknown");
}

} // namespace

// One struct serves all kinds, and kind decides which members count: Literal uses literal, Field
// uses name and column, the one-operand kinds use a, and Compare, And and Or use both a and b. A
// node owns its children, so dropping the root frees the whole tree.
struct FilterNode {
    enum class Kind { Literal, Field, Upper, Lower, Compare, And, Or, Not, IsNull };
    Kind kind;
    // 1-based position kept for errors found while binding, when the tokens are gone. For And, Or,
    // Compare and IsNull it is the position of the operator, not of the left operand.
    int pos = 0;
    Value literal;
    QString name;
    // Stays -1 until Binder resolves the name. Evaluation uses it directly as an index into the
    // row.
    int column = -1;
    // Set and read while binding only; evaluation does not look at it.
    Cat cat = Cat::Unknown;
    Op op = Op::Eq;
    // Used by IsNull alone: true for IS NOT NULL.
    bool negate = false;
    std::unique_ptr<FilterNode> a;
    std::unique_ptr<FilterNode> b;

    FilterNode(Kind k, int p) : kind(k), pos(p) {}
};

namespace {

struct Token {
    enum class Type { End, Ident, String, Number, Op, LParen, RParen, Minus };
    Type type = Type::End;
    QString text; // identifier name, string contents, number text or operator
    int pos = 0;  // 1-based
};

// Recursive descent with one token of lookahead. m_tok is the next token not yet consumed, and
// each parse method returns with m_tok on the first token after its own part. Precedence from
// loosest to tightest is OR, AND, NOT, comparison, operand, with one method per level.
class Parser {
public:
    // Reads the first token at once, so a bad character at the start of the text already throws
    // from the constructor.
    explicit Parser(const QString& text) : m_text(text) { advance(); }

    std::unique_ptr<FilterNode> parseAll()
    {
        if (m_tok.type == Token::Type::End)
            fail(m_tok.pos, QStringLiteral("the expression is empty"));
        // parseOr stops at the first token it cannot use, so the check for End is what rejects
        // leftovers: in "A = 1 B" the tree for A = 1 is complete and B is reported.
        auto node = parseOr();
        if (m_tok.type != Token::Type::End)
            fail(m_tok.pos, QStringLiteral("unexpected '%1'").arg(m_tok.text));
        return node;
    }

private:
    // Being noreturn, it lets methods such as parseOperand end on a call to it without returning a
    // node.
    [[noreturn]] void fail(int pos, const QString& what) const
    {
        throw FilterSyntaxError(
            QStringLiteral("Filter expression \"%1\": %2 at position %3").arg(m_text, what).arg(pos));
    }

    // Ignores case but not brackets: it also answers true for [Or]. Callers check m_bracketed
    // first or go through keywordHere.
    bool isKeyword(const char* kw) const
    {
        return m_tok.type == Token::Type::Ident && m_tok.text.compare(QLatin1String(kw), Qt::CaseInsensitive) == 0;
    }

    // Reads the token that starts at m_i and leaves m_i just behind it. Whitespace between tokens
    // is skipped.
    void advance()
    {
        const int n = m_text.size();
        while (m_i < n && m_text[m_i].isSpace())
            ++m_i;
        // The reset makes the type End, so the early return at the end of the text already leaves
        // the right token. Its position is then one past the last character.
        m_tok = Token();
        m_tok.pos = m_i + 1;
        m_bracketed = false;
        if (m_i >= n)
            return;
        const QChar c = m_text[m_i];
        // A doubled quote inside the literal stands for one quote: 'it''s' gives it's. The error
        // for a missing closing quote points at the opening one, since m_tok.pos was set before
        // the scan.
        if (c == QLatin1Char('\'')) {
            QString s;
            ++m_i;
            for (;;) {
                if (m_i >= n)
                    fail(m_tok.pos, QStringLiteral("unterminated text literal"));
                if (m_text[m_i] == QLatin1Char('\'')) {
                    if (m_i + 1 < n && m_text[m_i + 1] == QLatin1Char('\'')) {
                        s += QLatin1Char('\'');
                        m_i += 2;
                        continue;
                    }
                    ++m_i;
                    break;
                }
                s += m_text[m_i++];
            }
            m_tok.type = Token::Type::String;
            m_tok.text = s;
            return;
        }
        // The name runs to the first closing bracket and may hold spaces or spell a keyword. There
        // is no escape for a closing bracket within a name.
        if (c == QLatin1Char('[')) {
            const int close = m_text.indexOf(QLatin1Char(']'), m_i + 1);
            if (close < 0)
                fail(m_tok.pos, QStringLiteral("unterminated field name"));
            m_tok.type = Token::Type::Ident;
            m_tok.text = m_text.mid(m_i + 1, close - m_i - 1);
            m_bracketed = true;
            m_i = close + 1;
            return;
        }
        // A second point ends the token instead of failing here: 1.2.3 is read as 1.2 followed by
        // .3, and the parser then rejects .3 as unexpected.
        if (c.isDigit() || (c == QLatin1Char('.') && m_i + 1 < n && m_text[m_i + 1].isDigit())) {
            const int start = m_i;
            bool point = false;
            while (m_i < n && (m_text[m_i].isDigit() || (m_text[m_i] == QLatin1Char('.') && !point))) {
                if (m_text[m_i] == QLatin1Char('.'))
                    point = true;
                ++m_i;
            }
            // Refuses 12abc and 1e5 rather than splitting them into a number and an identifier.
            // The position is that of the offending letter.
            if (m_i < n && (m_text[m_i].isLetter() || m_text[m_i] == QLatin1Char('_')))
                fail(m_i + 1, QStringLiteral("malformed number"));
            m_tok.type = Token::Type::Number;
            m_tok.text = m_text.mid(start, m_i - start);
            return;
        }
        if (c.isLetter() || c == QLatin1Char('_')) {
            const int start = m_i;
            while (m_i < n && (m_text[m_i].isLetterOrNumber() || m_text[m_i] == QLatin1Char('_')))
                ++m_i;
            m_tok.type = Token::Type::Ident;
            m_tok.text = m_text.mid(start, m_i - start);
            return;
        }
        // The character is consumed before the switch, so in the cases below m_text[m_i] is
        // already the one after it.
        ++m_i;
        switch (c.unicode()) {
        case '(':
            m_tok.type = Token::Type::LParen;
            m_tok.text = QStringLiteral("(");
            return;
        case ')':
            m_tok.type = Token::Type::RParen;
            m_tok.text = QStringLiteral(")");
            return;
        case '-':
            m_tok.type = Token::Type::Minus;
            m_tok.text = QStringLiteral("-");
            return;
        case '=':
            m_tok.type = Token::Type::Op;
            m_tok.text = QStringLiteral("=");
            return;
        case '<':
            m_tok.type = Token::Type::Op;
            // The longer operator wins, so "<=" is one token. Written with a space, "< =" gives
            // two operators, and parseOperand rejects the second.
            if (m_i < n && (m_text[m_i] == QLatin1Char('>') || m_text[m_i] == QLatin1Char('='))) {
                m_tok.text = QLatin1Char('<') + m_text[m_i];
                ++m_i;
            } else {
                m_tok.text = QStringLiteral("<");
            }
            return;
        case '>':
            m_tok.type = Token::Type::Op;
            if (m_i < n && m_text[m_i] == QLatin1Char('=')) {
                m_tok.text = QStringLiteral(">=");
                ++m_i;
            } else {
                m_tok.text = QStringLiteral(">");
            }
            return;
        default:
            break;
        }
        // m_tok still has type End at this point, but the throw keeps the parser from taking it
        // for the end of the text.
        fail(m_tok.pos, QStringLiteral("unexpected character '%1'").arg(c));
    }

    bool keywordHere(const char* kw) const { return !m_bracketed && isKeyword(kw); }

    // The loop groups to the left: A OR B OR C becomes (A OR B) OR C. Operands come from parseAnd,
    // so A OR B AND C is A OR (B AND C).
    std::unique_ptr<FilterNode> parseOr()
    {
        auto left = parseAnd();
        while (keywordHere("OR")) {
            // The node is made before advance() so that it takes the position of the operator and
            // not of the next token.
            auto node = std::make_unique<FilterNode>(FilterNode::Kind::Or, m_tok.pos);
            advance();
            node->a = std::move(left);
            node->b = parseAnd();
            left = std::move(node);
        }
        return left;
    }

    std::unique_ptr<FilterNode> parseAnd()
    {
        auto left = parseNot();
        while (keywordHere("AND")) {
            auto node = std::make_unique<FilterNode>(FilterNode::Kind::And, m_tok.pos);
            advance();
            node->a = std::move(left);
            node->b = parseNot();
            left = std::move(node);
        }
        return left;
    }

    // NOT takes a whole comparison as its operand: NOT A = 1 means NOT (A = 1). It calls itself so
    // that NOT NOT A also parses.
    std::unique_ptr<FilterNode> parseNot()
    {
        if (keywordHere("NOT")) {
            auto node = std::make_unique<FilterNode>(FilterNode::Kind::Not, m_tok.pos);
            advance();
            node->a = parseNot();
            return node;
        }
        return parseCompare();
    }

    // Accepts at most one operator, so A = B = C is an error unless parentheses are used. An
    // operand without an operator is returned as it is, which allows a boolean field as a
    // condition; Binder checks the type later.
    std::unique_ptr<FilterNode> parseCompare()
    {
        auto left = parseOperand();
        if (m_tok.type == Token::Type::Op) {
            auto node = std::make_unique<FilterNode>(FilterNode::Kind::Compare, m_tok.pos);
            const QString& t = m_tok.text;
            // advance() produces just six operator texts, so what is left after five tests must be
            // ">=".
            node->op = t == QLatin1String("=")    ? Op::Eq
                       : t == QLatin1String("<>") ? Op::Ne
                       : t == QLatin1String("<")  ? Op::Lt
                       : t == QLatin1String(">")  ? Op::Gt
                       : t == QLatin1String("<=") ? Op::Le
                                                  : Op::Ge;
            // A copy is needed because t refers to m_tok.text, which the next advance()
            // overwrites, while the error message still names the operator.
            const QString opText = t;
            advance();
            if (m_tok.type == Token::Type::End)
                fail(m_tok.pos, QStringLiteral("a value is missing after '%1'").arg(opText));
            node->a = std::move(left);
            node->b = parseOperand();
            return node;
        }
        if (keywordHere("IS")) {
            auto node = std::make_unique<FilterNode>(FilterNode::Kind::IsNull, m_tok.pos);
            advance();
            if (keywordHere("NOT")) {
                node->negate = true;
                advance();
            }
            // keywordHere makes the brackets count: A IS [NULL] names a field and is refused.
            if (!keywordHere("NULL"))
                fail(m_tok.pos, QStringLiteral("NULL expected after IS"));
            advance();
            node->a = std::move(left);
            return node;
        }
        return left;
    }

    std::unique_ptr<FilterNode> parseOperand()
    {
        // Copied because advance() replaces m_tok, while the nodes and messages below still need
        // the text and position of this first token.
        const Token tok = m_tok;
        switch (tok.type) {
        case Token::Type::End:
            fail(tok.pos, QStringLiteral("the expression ends too early"));
        case Token::Type::String: {
            auto node = std::make_unique<FilterNode>(FilterNode::Kind::Literal, tok.pos);
            node->literal = Value(tok.text);
            advance();
            return node;
        }
        // A minus is accepted only in front of a number literal, so -Amount is an error. The sign
        // is joined to the digits before conversion, and the position is that of the minus.
        case Token::Type::Minus:
        case Token::Type::Number: {
            const bool negative = tok.type == Token::Type::Minus;
            if (negative) {
                advance();
                if (m_tok.type != Token::Type::Number)
                    fail(m_tok.pos, QStringLiteral("a number is expected after '-'"));
            }
            const QString digits = (negative ? QStringLiteral("-") : QString()) + m_tok.text;
            auto node = std::make_unique<FilterNode>(FilterNode::Kind::Literal, tok.pos);
            // Decimal comes first so that 0.1 is held exactly, as 1 / 10^1. A number beyond 64
            // bits, such as 99999999999999999999, makes Decimal::parse return nothing and is then
            // tried as a double.
            if (auto d = Decimal::parse(digits))
                node->literal = Value(*d);
            else if (auto v = parseDouble(digits))
                node->literal = Value(*v);
            else
                fail(tok.pos, QStringLiteral("malformed number '%1'").arg(digits));
            advance();
            return node;
        }
        // parseOr is called again, so the parentheses may hold a whole condition as well as a
        // value: (A = 1) = TRUE parses.
        case Token::Type::LParen: {
            advance();
            auto inner = parseOr();
            if (m_tok.type != Token::Type::RParen)
                fail(m_tok.pos, QStringLiteral("')' expected"));
            advance();
            return inner;
        }
        case Token::Type::Ident: {
            // A bracketed name skips the whole keyword block, which is how a field called Null or
            // And can be reached.
            if (!m_bracketed) {
                if (isKeyword("TRUE") || isKeyword("FALSE")) {
                    auto node = std::make_unique<FilterNode>(FilterNode::Kind::Literal, tok.pos);
                    // isKeyword looks at m_tok, so this has to come before advance().
                    node->literal = Value(isKeyword("TRUE"));
                    advance();
                    return node;
                }
                // The literal keeps its default-constructed value, which stands for null.
                if (isKeyword("NULL")) {
                    auto node = std::make_unique<FilterNode>(FilterNode::Kind::Literal, tok.pos);
                    advance();
                    return node;
                }
                // These words cannot be field names without brackets. NOT arrives here when it
                // follows an operator, as in A = NOT B.
                if (isKeyword("AND") || isKeyword("OR") || isKeyword("NOT") || isKeyword("IS"))
                    fail(tok.pos, QStringLiteral("a value is expected before '%1'").arg(tok.text));
                if (isKeyword("UPPER") || isKeyword("LOWER")) {
                    const bool upper = isKeyword("UPPER");
                    advance();
                    if (m_tok.type == Token::Type::LParen) {
                        advance();
                        auto node = std::make_unique<FilterNode>(
                            upper ? FilterNode::Kind::Upper : FilterNode::Kind::Lower, tok.pos);
                        node->a = parseOr();
                        if (m_tok.type != Token::Type::RParen)
                            fail(m_tok.pos, QStringLiteral("')' expected"));
                        advance();
                        return node;
                    }
                    // A field that happens to be called Upper or Lower.
                    auto node = std::make_unique<FilterNode>(FilterNode::Kind::Field, tok.pos);
                    node->name = tok.text;
                    // No advance() here: looking for the parenthesis has already moved past the
                    // name.
                    return node;
                }
            }
            auto node = std::make_unique<FilterNode>(FilterNode::Kind::Field, tok.pos);
            node->name = tok.text;
            advance();
            return node;
        }
        case Token::Type::RParen:
        case Token::Type::Op:
            break;
        }
        fail(tok.pos, QStringLiteral("a value is expected before '%1'").arg(tok.text));
    }

    // A reference, so the string must outlive the parser.
    const QString& m_text;
    int m_i = 0;
    Token m_tok;
    // Describes the current token only; advance() clears it each time.
    bool m_bracketed = false;
};

Value evalValue(const FilterNode& n, const Value* row);
bool evalBool(const FilterNode& n, const Value* row);

// row is indexed by the column numbers that binding stored in the Field nodes.
Value evalValue(const FilterNode& n, const Value* row)
{
    switch (n.kind) {
    case FilterNode::Kind::Literal:
        return n.literal;
    case FilterNode::Kind::Field:
        return row[n.column];
    case FilterNode::Kind::Upper:
    case FilterNode::Kind::Lower: {
        const Value v = evalValue(*n.a, row);
        // A null operand stays null, so that a comparison with it comes out unknown rather than
        // matching an empty text.
        if (v.isNull())
            return v;
        return n.kind == FilterNode::Kind::Upper ? Value(v.toString().toUpper()) : Value(v.toString().toLower());
    }
    default:
        // A condition used as a value gives a plain boolean, with unknown turned into false.
        return Value(evalBool(n, row));
    }
}

// c is the three-way result of Value::compare, of which only the sign matters.
bool compareResult(Op op, int c)
{
    switch (op) {
    case Op::Eq:
        return c == 0;
    case Op::Ne:
        return c != 0;
    case Op::Lt:
        return c < 0;
    case Op::Gt:
        return c > 0;
    case Op::Le:
        return c <= 0;
    case Op::Ge:
        return c >= 0;
    }
    return false;
}

// Three-valued logic as in SQL: a comparison with a blank value is unknown, and
// NOT unknown stays unknown, so "NOT Active" does not pick rows whose flag is blank.
enum class Tri { False, True, Unknown };

// Computes a condition without losing the unknown state, which the callers of evalBool no longer
// see.
Tri evalTri(const FilterNode& n, const Value* row)
{
    switch (n.kind) {
    case FilterNode::Kind::And: {
        const Tri a = evalTri(*n.a, row);
        if (a == Tri::False)
            return Tri::False;
        // An unknown left side cannot end the evaluation: unknown AND false is false, whereas
        // unknown AND true is unknown.
        const Tri b = evalTri(*n.b, row);
        if (b == Tri::False)
            return Tri::False;
        return (a == Tri::True && b == Tri::True) ? Tri::True : Tri::Unknown;
    }
    case FilterNode::Kind::Or: {
        const Tri a = evalTri(*n.a, row);
        if (a == Tri::True)
            return Tri::True;
        // The mirror of AND: unknown OR true is true, so the right side is still needed after an
        // unknown left side.
        const Tri b = evalTri(*n.b, row);
        if (b == Tri::True)
            return Tri::True;
        return (a == Tri::False && b == Tri::False) ? Tri::False : Tri::Unknown;
    }
    case FilterNode::Kind::Not: {
        const Tri a = evalTri(*n.a, row);
        return a == Tri::Unknown ? a : (a == Tri::True ? Tri::False : Tri::True);
    }
    case FilterNode::Kind::IsNull:
        // The inequality acts as an exclusive or: a null value gives True for IS NULL and False
        // for IS NOT NULL. The result is never Unknown, so NOT around it picks exactly the
        // opposite rows.
        return (evalValue(*n.a, row).isNull() != n.negate) ? Tri::True : Tri::False;
    case FilterNode::Kind::Compare: {
        // Fast path for the common "field = constant".
        if (n.a->kind == FilterNode::Kind::Field && n.b->kind == FilterNode::Kind::Literal) {
            // Reading the cell and the literal in place avoids the copies that evalValue returns,
            // which counts because this runs once per row.
            const Value& v = row[n.a->column];
            if (v.isNull() || n.b->literal.isNull())
                return Tri::Unknown;
            return compareResult(n.op, Value::compare(v, n.b->literal)) ? Tri::True : Tri::False;
        }
        const Value a = evalValue(*n.a, row);
        const Value b = evalValue(*n.b, row);
        if (a.isNull() || b.isNull())
            return Tri::Unknown;
        return compareResult(n.op, Value::compare(a, b)) ? Tri::True : Tri::False;
    }
    case FilterNode::Kind::Field:
    case FilterNode::Kind::Literal: {
        const Value v = evalValue(n, row);
        if (v.isNull())
            return Tri::Unknown;
        return v.toBool() ? Tri::True : Tri::False;
    }
    // Text is no condition, and bindCondition refuses these kinds, so a bound tree does not get
    // here.
    case FilterNode::Kind::Upper:
    case FilterNode::Kind::Lower:
        break;
    }
    return Tri::Unknown;
}

// Unknown ends up as false here, which is why a row with a blank value in the deciding comparison
// is not picked.
bool evalBool(const FilterNode& n, const Value* row)
{
    return evalTri(n, row) == Tri::True;
}

// Resolves and type-checks the tree in one walk. bindCondition and bindValue pass the kinds they
// do not handle to each other through their default labels, so a new FilterNode::Kind needs a case
// in one of them; otherwise the two would call each other without end. Both references must stay
// valid while the binder is in use.
class Binder {
public:
    Binder(const QString& text, const FilterExpression::FieldResolver& resolver) : m_text(text), m_resolver(resolver) {}

    // Binds a node used as a condition.
    void bindCondition(FilterNode& n)
    {
        switch (n.kind) {
        case FilterNode::Kind::And:
        case FilterNode::Kind::Or:
            bindCondition(*n.a);
            bindCondition(*n.b);
            n.cat = Cat::Bool;
            return;
        case FilterNode::Kind::Not:
            bindCondition(*n.a);
            n.cat = Cat::Bool;
            return;
        case FilterNode::Kind::IsNull:
            // Bound as a value because a field of another type than boolean can be tested for null
            // too.
            bindValue(*n.a);
            n.cat = Cat::Bool;
            return;
        case FilterNode::Kind::Compare:
            bindCompare(n);
            return;
        default:
            bindValue(n);
            // A bare NULL has category Null, so it is refused as a condition: NOT NULL raises an
            // error here.
            if (n.cat != Cat::Bool)
                fail(n.pos, QStringLiteral("a condition is expected, not a %1 value").arg(catName(n.cat)));
            return;
        }
    }

private:
    [[noreturn]] void fail(int pos, const QString& what) const
    {
        throw FilterSyntaxError(
            QStringLiteral("Filter expression \"%1\": %2 at position %3").arg(m_text, what).arg(pos));
    }

    void bindValue(FilterNode& n)
    {
        switch (n.kind) {
        case FilterNode::Kind::Literal:
            n.cat = categoryOf(n.literal);
            return;
        case FilterNode::Kind::Field: {
            // The resolver answers with the column index and the field type, or with nothing for
            // an unknown name.
            const auto found = m_resolver(n.name);
            if (!found)
                fail(n.pos, QStringLiteral("field '%1' not found").arg(n.name));
            n.column = found->first;
            n.cat = categoryOf(found->second);
            return;
        }
        case FilterNode::Kind::Upper:
        case FilterNode::Kind::Lower:
            bindValue(*n.a);
            // Null is let through, so Upper(NULL) binds and evaluates to null.
            if (n.a->cat != Cat::Text && n.a->cat != Cat::Null)
                fail(n.pos,
                     QStringLiteral("%1 needs a text argument")
                         .arg(n.kind == FilterNode::Kind::Upper ? QStringLiteral("Upper") : QStringLiteral("Lower")));
            n.cat = Cat::Text;
            return;
        default:
            bindCondition(n);
            return;
        }
    }

    // Converts a text literal to the kind of the other side; raises when it cannot.
    void coerceLiteral(FilterNode& lit, Cat target)
    {
        const QString text = lit.literal.textValue();
        // Converting once here means that rows are compared with a ready value, and that bad text
        // is reported before a row is read. Against a number field, '12.50' becomes the decimal
        // 1250 / 10^2.
        try {
            switch (target) {
            case Cat::Number:
                if (auto d = Decimal::parse(text.trimmed()))
                    lit.literal = Value(*d);
                else
                    lit.literal = Value(lit.literal.toDouble());
                break;
            case Cat::Bool:
                lit.literal = Value(lit.literal.toBool());
                break;
            case Cat::Date:
                // Date and DateTime fields share one category, so the literal becomes a date-time
                // for both.
                lit.literal = Value(lit.literal.toDateTime());
                break;
            case Cat::Bytes:
                lit.literal = Value(text.toUtf8());
                break;
            default:
                return;
            }
        } catch (const DataSetError&) {
            // Adds the position and the original text to the conversion error. FilterSyntaxError
            // is itself a DataSetError, but a throw from inside a handler is not caught by the
            // same try.
            fail(lit.pos, QStringLiteral("'%1' is not a valid %2").arg(text, catName(target)));
        }
        lit.cat = target;
    }

    // Both sides are bound first, since the check needs both categories. Only text literals are
    // converted, never fields: Amount = '5' is adapted, while a text field compared with 5 is a
    // type mismatch.
    void bindCompare(FilterNode& n)
    {
        bindValue(*n.a);
        bindValue(*n.b);
        n.cat = Cat::Bool;
        Cat ca = n.a->cat;
        Cat cb = n.b->cat;
        // A = NULL passes the check, but each row then evaluates to unknown and is not picked; IS
        // NULL is the test for blanks.
        if (ca == cb || ca == Cat::Null || cb == Cat::Null)
            return;
        if (n.b->kind == FilterNode::Kind::Literal && cb == Cat::Text) {
            coerceLiteral(*n.b, ca);
            return;
        }
        if (n.a->kind == FilterNode::Kind::Literal && ca == Cat::Text) {
            coerceLiteral(*n.a, cb);
            return;
        }
        fail(n.pos, QStringLiteral("type mismatch: %1 compared with %2").arg(catName(ca), catName(cb)));
    }

    const QString& m_text;
    const FilterExpression::FieldResolver& m_resolver;
};

// Collects the field = constant terms that a matching row must satisfy. It descends through AND
// only, since an equality below OR or NOT need not hold: A = 1 AND (B = 2 OR C = 3) yields just
// the term for A. Repeated fields are not merged, so A = 1 AND A = 2 yields two terms.
void collectEqualities(const FilterNode& n, std::vector<FilterExpression::EqualityTerm>& out)
{
    if (n.kind == FilterNode::Kind::And) {
        collectEqualities(*n.a, out);
        collectEqualities(*n.b, out);
        return;
    }
    if (n.kind != FilterNode::Kind::Compare || n.op != Op::Eq)
        return;
    const FilterNode* field = nullptr;
    const FilterNode* lit = nullptr;
    // The constant may stand on either side. A comparison of two fields leaves both pointers null
    // and adds nothing.
    if (n.a->kind == FilterNode::Kind::Field && n.b->kind == FilterNode::Kind::Literal) {
        field = n.a.get();
        lit = n.b.get();
    } else if (n.b->kind == FilterNode::Kind::Field && n.a->kind == FilterNode::Kind::Literal) {
        field = n.b.get();
        lit = n.a.get();
    }
    if (field && lit && !lit->literal.isNull())
        out.push_back({field->column, lit->literal});
}

} // namespace

// Defaulted here, below the definition of FilterNode, because a unique_ptr can destroy its object
// only where the type is complete.
FilterExpression::FilterExpression() = default;
FilterExpression::~FilterExpression() = default;
FilterExpression::FilterExpression(FilterExpression&&) noexcept = default;
FilterExpression& FilterExpression::operator=(FilterExpression&&) noexcept = default;

FilterExpression FilterExpression::parse(const QString& text)
{
    FilterExpression expr;
    // The text is stored first because Parser works on a reference to it. The same copy later
    // serves the error messages of bind().
    expr.m_text = text;
    Parser parser(expr.m_text);
    expr.m_root = parser.parseAll();
    return expr;
}

// Overwrites the column numbers on each call, so it has to run again when the columns behind the
// resolver change.
void FilterExpression::bind(const FieldResolver& resolver)
{
    // Cleared first so that an exception from the binder leaves the expression marked as unbound.
    m_bound = false;
    if (!m_root)
        throw FilterSyntaxError(QStringLiteral("Filter expression is empty"));
    Binder binder(m_text, resolver);
    binder.bindCondition(*m_root);
    m_bound = true;
}

// Needs a successful bind() before it, and a row that holds a value for each resolved column.
// Without a tree the answer is false.
bool FilterExpression::matches(const Value* row) const
{
    return m_root && evalBool(*m_root, row);
}

// The terms are necessary but not sufficient: a caller may use them to narrow down the rows, but
// still has to run matches() on those that remain.
std::vector<FilterExpression::EqualityTerm> FilterExpression::requiredEqualities() const
{
    std::vector<EqualityTerm> out;
    // Before binding, the columns would be -1 and the literals not yet converted, so the list
    // stays empty.
    if (m_root && m_bound)
        collectEqualities(*m_root, out);
    return out;
}

} // namespace gpc
