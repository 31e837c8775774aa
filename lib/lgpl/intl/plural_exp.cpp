// Plural rules: the parser of the "plural=" expression, its default and
// the extraction of both settings from a catalog's header.
//
// The grammar, lowest precedence first: a ? b : c (right associative),
// ||, &&, == and !=, the order comparisons, + and -, *, / and % (all left
// associative), prefix !, then n, numbers and parentheses. The expression
// ends at the end of the text, at ';' and at a newline. Nesting deeper than
// kMaxDepth is a syntax error, so a hostile catalog cannot exhaust the
// stack.
#include <stdlib.h>
#include <string.h>

#include "plural_exp.h"

namespace {

// Turns the plural settings of a catalog header into an expression tree and computes the plural
// form for a number from it. __gettext_extract_plural finds the two settings and has
// __gettextparse run a recursive descent parser over the expression, one token ahead of the tree
// being built. plural_eval later walks that tree with a value for n. Any syntax error or lack of
// memory travels up as a null node, partial trees being freed on the way, and the default rule is
// used instead.
constexpr int kMaxDepth = 100;

const expression kVar = {0, var, {0}};
const expression kOne = {0, num, {1}};

enum Token {
    kEnd,
    kNumber,
    kN,
    kOpen,
    kClose,
    kQuestion,
    kColon,
    kNot,
    kBinary,     // an operator of the binary levels, in Parser::op
    kError
};

// tok is the token not consumed yet, and p already points behind it. op and ulValue keep their
// last values until another token of their kind is read.
struct Parser {
    const char *p;
    Token tok;
    expression_operator op;     // of kBinary
    unsigned long ulValue;      // of kNumber
    int depth;

    void next()
    {
        while (*p == ' ' || *p == '\t')
            ++p;
        const char ch = *p;
        // p stays on the terminator, so further calls give kEnd again and never read past the
        // text.
        if (ch == '\0' || ch == ';' || ch == '\n') {
            tok = kEnd;
            return;
        }
        ++p;
        tok = kBinary;
        switch (ch) {
        case 'n': tok = kN; return;
        case '(': tok = kOpen; return;
        case ')': tok = kClose; return;
        case '?': tok = kQuestion; return;
        case ':': tok = kColon; return;
        case '*': op = mult; return;
        case '/': op = divide; return;
        case '%': op = module; return;
        case '+': op = plus; return;
        case '-': op = minus; return;
        case '!':
            if (*p == '=') {
                ++p;
                op = not_equal;
            } else
                tok = kNot;
            return;
        case '=':
            if (*p == '=') {
                ++p;
                op = equal;
                return;
            }
            break;
        case '<':
        case '>':
            if (*p == '=') {
                ++p;
                op = ch == '<' ? less_or_equal : greater_or_equal;
            } else
                op = ch == '<' ? less_than : greater_than;
            return;
        case '&':
        case '|':
            if (*p == ch) {
                ++p;
                op = ch == '&' ? land : lor;
                return;
            }
            break;
        default:
            if (ch >= '0' && ch <= '9') {
                unsigned long ul = static_cast<unsigned long>(ch - '0');
                while (*p >= '0' && *p <= '9') {
                    const unsigned d = static_cast<unsigned>(*p++ - '0');
                    // Sticks at the largest value instead of wrapping. With 32 bits, 429496729
                    // followed by 5 still gives 4294967295, but followed by 6 it exceeds the limit
                    // of 429496728 and is set to the maximum, where further digits leave it.
                    ul = ul > (static_cast<unsigned long>(-1) - d) / 10 ? static_cast<unsigned long>(-1) : ul * 10 + d;
                }
                ulValue = ul;
                tok = kNumber;
                return;
            }
            break;
        }
        tok = kError;
    }
};

// Takes over the operands: if the allocation fails they are freed here, so callers must not touch
// them afterwards.
expression *node(expression_operator op, int nargs, expression *a = nullptr, expression *b = nullptr,
                 expression *c = nullptr)
{
    expression *e = static_cast<expression *>(malloc(sizeof *e));
    if (!e) {
        __gettext_free_exp(a);
        __gettext_free_exp(b);
        __gettext_free_exp(c);
        return nullptr;
    }
    e->nargs = nargs;
    e->operation = op;
    e->val.args[0] = a;
    e->val.args[1] = b;
    e->val.args[2] = c;
    return e;
}

expression *conditional(Parser &ps);

// The binary levels, from || (0) to the multiplicative operators (5).
bool atLevel(expression_operator op, int level)
{
    switch (level) {
    case 0: return op == lor;
    case 1: return op == land;
    case 2: return op == equal || op == not_equal;
    // Relies on the four order comparisons standing next to each other in expression_operator.
    case 3: return op >= less_than && op <= greater_or_equal;
    case 4: return op == plus || op == minus;
    default: return op == mult || op == divide || op == module;
    }
}

expression *unary(Parser &ps)
{
    // Each parenthesis costs two levels, one here and one in conditional, so 49 around a lone n
    // reach exactly 100 and a 50th fails. This exit leaves depth raised, which does no harm
    // because the null ends the whole parse.
    if (++ps.depth > kMaxDepth)
        return nullptr;
    expression *e = nullptr;
    switch (ps.tok) {
    case kNot:
        ps.next();
        if (expression *a = unary(ps))
            e = node(lnot, 1, a);
        break;
    case kN:
        ps.next();
        e = node(var, 0);
        break;
    case kNumber:
        ps.next();
        // ulValue is read after next(), which changes it only if another number follows; two
        // numbers in a row are a syntax error, so that tree is thrown away.
        if ((e = node(num, 0)) != nullptr)
            e->val.num = ps.ulValue;
        break;
    case kOpen:
        ps.next();
        e = conditional(ps);
        if (e && ps.tok != kClose) {
            __gettext_free_exp(e);
            e = nullptr;
        } else if (e)
            ps.next();
        break;
    default:
        break;
    }
    --ps.depth;
    return e;
}

// Reads operands from the next tighter level first, so in "n%10==1" the remainder is complete
// before == is seen. The loop makes operators left associative: "8-3-2" becomes (8-3)-2, which is
// 3.
expression *binary(Parser &ps, int level)
{
    expression *l = level > 5 ? unary(ps) : binary(ps, level + 1);
    while (l && ps.tok == kBinary && atLevel(ps.op, level)) {
        // Copied because next() and the right operand overwrite ps.op.
        const expression_operator op = ps.op;
        ps.next();
        expression *r = level > 5 ? unary(ps) : binary(ps, level + 1);
        if (!r) {
            __gettext_free_exp(l);
            return nullptr;
        }
        l = node(op, 2, l, r);
    }
    return l;
}

expression *conditional(Parser &ps)
{
    if (++ps.depth > kMaxDepth)
        return nullptr;
    expression *c = binary(ps, 0);
    if (c && ps.tok == kQuestion) {
        ps.next();
        expression *a = conditional(ps);
        expression *b = nullptr;
        if (a && ps.tok == kColon) {
            ps.next();
            b = conditional(ps);
        }
        // b needs no freeing: it is null whenever this branch is taken.
        if (!a || !b) {
            __gettext_free_exp(c);
            __gettext_free_exp(a);
            c = nullptr;
        } else
            c = node(qmop, 3, c, a, b);
    }
    --ps.depth;
    return c;
}

}  // namespace

// The rule n != 1: form 0 for one, form 1 for everything else. Its nodes are static and must not
// go to __gettext_free_exp.
const expression __gettext_germanic_plural = {2, not_equal, {.args = {const_cast<expression *>(&kVar),
                                                                       const_cast<expression *>(&kOne), nullptr}}};

// Returns 0 with the tree in res, which the caller then owns, or 1 with res untouched. cp moves to
// where reading stopped in both cases.
int __gettextparse(parse_args *pargs)
{
    Parser ps{pargs->cp, kEnd, var, 0, 0};
    ps.next();
    expression *e = conditional(ps);
    // A valid beginning is not enough: "n)" leaves a token over and is rejected.
    if (e && ps.tok != kEnd) {
        __gettext_free_exp(e);
        e = nullptr;
    }
    pargs->cp = ps.p;
    if (!e)
        return 1;
    pargs->res = e;
    return 0;
}

void __gettext_free_exp(expression *exp)
{
    if (!exp)
        return;
    for (int i = 0; i < exp->nargs && i < 3; ++i)
        __gettext_free_exp(exp->val.args[i]);
    free(exp);
}

// For "n%10==1 && n%100!=11 ? 0 : 1", 21 gives 0, since 21%10 is 1 and 21%100 is 21, while 11
// gives 1. A node whose operation does not fit its operand count yields 0.
unsigned long plural_eval(const expression *pexp, unsigned long n)
{
    switch (pexp->nargs) {
    case 0:
        return pexp->operation == var ? n : pexp->operation == num ? pexp->val.num : 0;
    case 1:
        return pexp->operation == lnot ? !plural_eval(pexp->val.args[0], n) : 0;
    case 2: {
        const unsigned long l = plural_eval(pexp->val.args[0], n);
        if (pexp->operation == land)
            return l != 0 && plural_eval(pexp->val.args[1], n) != 0;
        if (pexp->operation == lor)
            return l != 0 || plural_eval(pexp->val.args[1], n) != 0;
        const unsigned long r = plural_eval(pexp->val.args[1], n);
        switch (pexp->operation) {
        case mult: return l * r;
        // A zero divisor, which a catalog can produce for some n, gives 0 instead of a processor
        // trap.
        case divide: return r ? l / r : 0;
        case module: return r ? l % r : 0;
        case plus: return l + r;
        case minus: return l - r;
        case less_than: return l < r;
        case greater_than: return l > r;
        case less_or_equal: return l <= r;
        case greater_or_equal: return l >= r;
        case equal: return l == r;
        case not_equal: return l != r;
        default: return 0;
        }
    }
    case 3:
        if (pexp->operation != qmop)
            return 0;
        // Only the chosen branch is evaluated.
        return plural_eval(pexp->val.args[plural_eval(pexp->val.args[0], n) ? 1 : 2], n);
    default:
        return 0;
    }
}

void __gettext_extract_plural(const char *nullentry, const expression **pluralp, unsigned long *npluralsp)
{
    if (nullentry) {
        // This cannot match inside "nplurals=", where an 's' stands before the '='.
        const char *plural = strstr(nullentry, "plural=");
        const char *nplurals = strstr(nullentry, "nplurals=");
        if (plural && nplurals) {
            nplurals += 9;
            while (*nplurals == ' ' || *nplurals == '\t' || *nplurals == '\n' || *nplurals == '\r' ||
                   *nplurals == '\f' || *nplurals == '\v')
                ++nplurals;
            if (*nplurals >= '0' && *nplurals <= '9') {
                char *pszEnd;
                const unsigned long n = strtoul(nplurals, &pszEnd, 10);
                parse_args args{plural + 7, nullptr};
                if (pszEnd != nplurals && __gettextparse(&args) == 0) {
                    *npluralsp = n;
                    *pluralp = args.res;
                    // The tree now belongs to the caller. On every other path the caller gets the
                    // static default with 2 forms, also for a null header.
                    return;
                }
            }
        }
    }
    *pluralp = &__gettext_germanic_plural;
    *npluralsp = 2;
}
