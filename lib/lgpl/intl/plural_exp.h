// The plural rule of a message catalog: the expression tree of its
// "plural=" setting, parsed once when the catalog is loaded and evaluated
// for each plural lookup.
#ifndef LIB_LGPL_INTL_PLURAL_EXP_H
#define LIB_LGPL_INTL_PLURAL_EXP_H

#include <sys/cdefs.h>

enum expression_operator {
    var = 0,            // the number n
    num,                // a constant
    lnot,               // !
    mult,
    divide,
    module,
    plus,
    minus,
    less_than,
    greater_than,
    less_or_equal,
    greater_or_equal,
    equal,
    not_equal,
    land,
    lor,
    qmop                // a ? b : c
};

struct expression {
    int nargs;                          // operands: 0 to 3
    enum expression_operator operation;
    union {
        unsigned long num;              // the constant of num
        struct expression *args[3];
    } val;
};

// The state of one parse: the text, then the tree on success.
struct parse_args {
    const char *cp;
    struct expression *res;
};

__BEGIN_DECLS

// "n != 1", the rule of two forms when a catalog states none.
extern __LIBC_EXPORT const struct expression __gettext_germanic_plural;

// The rule and the number of forms of a catalog's header entry (null
// allowed): those of "plural=" and "nplurals=", or the default rule and 2.
__LIBC_EXPORT void __gettext_extract_plural(const char *nullentry, const struct expression **pluralp,
                                            unsigned long *npluralsp);
// Parses one expression at pargs->cp: 0 with the tree in pargs->res, or 1.
__LIBC_EXPORT int __gettextparse(struct parse_args *pargs);
// Frees a tree (null allowed).
__LIBC_EXPORT void __gettext_free_exp(struct expression *exp);

__END_DECLS

// The form for n; a division by zero gives 0.
unsigned long plural_eval(const struct expression *pexp, unsigned long n);

#endif
