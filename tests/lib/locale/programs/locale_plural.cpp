// Plural rules of message catalogs: headers to rules and forms, with the
// parser compiled into the program so that the evaluation is reachable.
#include <stdlib.h>
#include <string.h>

#include <os2.h>

#include "../../../../lib/lgpl/intl/plural_exp.h"
#include "../../str/programs/checks.h"

namespace {

// One header and what it must yield. A refused header still has a full expectation, namely the
// default rule and two forms, whatever count it names itself.
struct RuleCase {
    const char *pszHeader;
    unsigned long cForms;
    bool fDefault;                  // the "n != 1" rule
    // Rows of aul in use. The rest are zero-filled and would otherwise pass for the valid pair n =
    // 0, form 0.
    unsigned cPairs;
    unsigned long aul[6][2];        // n and the form it takes
};

void checkRules()
{
    // The values are unsigned: 4000000000 must fail n<=4 and reach form 3, where a signed compare
    // would give 2. In the division row x/0 and x%0 count as 0, so n = 5 gives (5-3)*2/2 = 2,
    // while n = 2 wraps to 0xffffffff, doubles to 0xfffffffe and halves to 0x7fffffff. That also
    // shows plural_eval does not limit its result to the number of forms.
    static const RuleCase s_aCases[] = {
        {"Project-Id-Version: x\n", 2, true, 3, {{1, 0}, {0, 1}, {2, 1}}},
        {nullptr, 2, true, 2, {{1, 0}, {7, 1}}},
        {"nplurals=1; plural=0;\n", 1, false, 3, {{1, 0}, {0, 0}, {1000, 0}}},
        {"Plural-Forms: nplurals=3; plural=n%10==1 && n%100!=11 ? 0 : n%10>=2 && n%10<=4 && "
         "(n%100<10 || n%100>=20) ? 1 : 2;\n",
         3, false, 6, {{1, 0}, {21, 0}, {101, 0}, {2, 1}, {22, 1}, {104, 1}}},
        {"Plural-Forms: nplurals=3; plural=n%10==1 && n%100!=11 ? 0 : n%10>=2 && n%10<=4 && "
         "(n%100<10 || n%100>=20) ? 1 : 2;\n",
         3, false, 4, {{5, 2}, {11, 2}, {12, 2}, {112, 2}}},
        {"nplurals=2; plural=n>1", 2, false, 3, {{1, 0}, {2, 1}, {0, 0}}},
        {"nplurals=  4; plural=(n==1) ? 0 : !(n-2) ? 1 : n<=4||n>=100&&n<200 ? 2 : 3\n", 4, false,
         6, {{1, 0}, {2, 1}, {3, 2}, {150, 2}, {99, 3}, {4000000000ul, 3}}},
        {"nplurals=2; plural=n/0 + n%0 + (n - 3) * 2 / 2;", 2, false, 3, {{5, 2}, {3, 0}, {2, 0x7fffffff}}},
        {"nplurals=2; plural=n=1;", 2, true, 0, {}},
        {"nplurals=2; plural=n>1 ?;", 2, true, 0, {}},
        {"nplurals=2; plural=n>1 ? 1;", 2, true, 0, {}},
        {"nplurals=2; plural=n & 1;", 2, true, 0, {}},
        {"nplurals=2; plural=n 1;", 2, true, 0, {}},
        {"nplurals=2; plural=(n;", 2, true, 0, {}},
        {"nplurals=x; plural=n;", 2, true, 0, {}},
        {"plural=n;", 2, true, 0, {}},
        {"nplurals=3;", 2, true, 0, {}},
    };
    for (const RuleCase &c : s_aCases) {
        const expression *pRule = nullptr;
        unsigned long cForms = 0;
        __gettext_extract_plural(c.pszHeader, &pRule, &cForms);
        const char *pszCase = c.pszHeader ? c.pszHeader : "(null)";
        CHECK_EQ_IN(cForms, c.cForms, pszCase);
        // The default rule is one shared object, so its address alone tells a fallback from a
        // parsed rule.
        CHECK_IN((pRule == &__gettext_germanic_plural) == c.fDefault, pszCase);
        for (unsigned i = 0; i < c.cPairs; ++i)
            CHECK_EQ_IN(plural_eval(pRule, c.aul[i][0]), c.aul[i][1], pszCase);
        // A parsed rule belongs to the caller; the shared default must never be freed.
        if (pRule != &__gettext_germanic_plural)
            __gettext_free_exp(const_cast<expression *>(pRule));
    }

    // Nesting: twenty levels parse, ten thousand are refused at once.
    static char s_sz[20100];
    static const int s_acDepths[] = {20, 10000};
    for (int cDepth : s_acDepths) {
        // This prefix is 19 characters long, which the fixed offsets of the second text below rely
        // on.
        strcpy(s_sz, "nplurals=2; plural=");
        char *p = s_sz + strlen(s_sz);
        for (int i = 0; i < cDepth; ++i)
            *p++ = '(';
        *p++ = 'n';
        for (int i = 0; i < cDepth; ++i)
            *p++ = ')';
        strcpy(p, ">1;");
        const expression *pRule = nullptr;
        unsigned long cForms = 0;
        __gettext_extract_plural(s_sz, &pRule, &cForms);
        // The expectation fits just the two depths listed; another depth needs its own limit here.
        CHECK_EQ(pRule == &__gettext_germanic_plural, cDepth > 20);
        if (pRule != &__gettext_germanic_plural) {
            CHECK_EQ(plural_eval(pRule, 2), 1u);
            __gettext_free_exp(const_cast<expression *>(pRule));
        }
        // Turns the opening parentheses into as many negations. The old closing ones stay behind
        // the new semicolon, where parsing has to stop.
        for (int i = 0; i < cDepth; ++i)
            s_sz[19 + i] = '!';
        s_sz[19 + cDepth] = 'n';
        s_sz[20 + cDepth] = ';';
        __gettext_extract_plural(s_sz, &pRule, &cForms);
        CHECK_EQ(pRule == &__gettext_germanic_plural, cDepth > 20);
        if (pRule != &__gettext_germanic_plural) {
            // An even number of negations maps 0 to 0 and any other n to 1; an odd depth would
            // swap the two.
            CHECK(plural_eval(pRule, 0) == 0 && plural_eval(pRule, 2) == 1);   // twenty times !
            __gettext_free_exp(const_cast<expression *>(pRule));
        }
    }
    // Freeing a null rule must simply return.
    __gettext_free_exp(nullptr);
}

const CheckGroup kGroups[] = {
    {"rules", checkRules},
};

}  // namespace

int main()
{
    return runGroup(kGroups);
}
