// catopen, catgets and catclose in a program of the runtime, over the
// catalogs the driver wrote in the scratch folder (its path comes as the
// second word), one group per word:
//   open     the search list, the language's parts, the errors
//   gets     sets and messages, deleted ones, defaults, catclose
//   corrupt  damaged catalogs (the driver reads the reports)
//   secure   NLSPATH ignored once the effective user id differs
#include <errno.h>
#include <locale.h>
#include <nl_types.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <os2.h>

#include "../../str/programs/checks.h"

namespace {

char gszDir[260];  // the scratch folder, from the command line

// gszDir followed by the text.
const char *path(const char *pszTail)
{
    static char sz[600];
    strcpy(sz, gszDir);
    strcat(sz, pszTail);
    return sz;
}

bool same(const char *psz, const char *pszWant)
{
    return psz && strcmp(psz, pszWant) == 0;
}

void checkOpen()
{
    errno = 0;
    CHECK(catopen("", 0) == (nl_catd)-1 && errno == EINVAL);
    CHECK(catopen(nullptr, 0) == (nl_catd)-1 && errno == EINVAL);
    // /x/%N.%l first, then /y/%L/%N: only the second exists.
    char szList[600];
    strcpy(szList, path("/x/%N.%l;"));
    strcat(szList, path("/y/%L/%N"));
    setenv("NLSPATH", szList, 1);
    setenv("LANG", "de_DE.UTF-8", 1);
    nl_catd catd = catopen("name", 0);
    CHECK(catd != (nl_catd)-1);
    CHECK(same(catgets(catd, 1, 1, "dflt"), "y de_DE.UTF-8"));
    CHECK_EQ(catclose(catd), 0);
    // %l %t %c of the parts; %% and other percent signs.
    setenv("NLSPATH", path("/parts/%l-%t-%c-%%-%q/%N"), 1);
    setenv("LANG", "fr_CA.ISO8859-1@euro", 1);
    catd = catopen("name", 0);
    CHECK(same(catgets(catd, 1, 1, "dflt"), "parts"));
    catclose(catd);
    setenv("LANG", "en.UTF-8", 1);  // no territory: the code set of the language part
    catd = catopen("name", 0);
    CHECK(same(catgets(catd, 1, 1, "dflt"), "parts en"));
    catclose(catd);
    // A language with a slash, "." or too long a name is C.
    setenv("NLSPATH", path("/y/%L/%N"), 1);
    static const char *const kRefused[] = {"../evil", ".", "..", "", "abcdefghijklmnopqrstuvwxyz789012"};
    for (const char *pszLang : kRefused) {
        setenv("LANG", pszLang, 1);
        catd = catopen("name", 0);
        CHECK_IN(same(catgets(catd, 1, 1, "dflt"), "y C"), pszLang);
        catclose(catd);
    }
    unsetenv("LANG");
    catd = catopen("name", 0);
    CHECK(same(catgets(catd, 1, 1, "dflt"), "y C"));
    catclose(catd);
    // NL_CAT_LOCALE takes LC_MESSAGES's locale (named with its code page)
    // instead of LANG.
    setenv("LANG", "fr_FR", 1);
    CHECK(setlocale(LC_MESSAGES, "de_DE") != nullptr);
    catd = catopen("name", NL_CAT_LOCALE);
    CHECK(same(catgets(catd, 1, 1, "dflt"), "y de_DE.IBM-850"));
    catclose(catd);
    // A name with a slash is a path; an empty element is the name itself.
    catd = catopen(path("/y/C/name"), 0);
    CHECK(same(catgets(catd, 1, 1, "dflt"), "y C"));
    catclose(catd);
    setenv("NLSPATH", path("/nothing/%N;"), 1);
    catd = catopen("relative.cat", 0);
    CHECK(same(catgets(catd, 1, 1, "dflt"), "relative"));
    catclose(catd);
    errno = 0;
    CHECK(catopen("missing", 0) == (nl_catd)-1 && errno == ENOENT);
    char szLong[300];
    memset(szLong, 'n', 250);
    szLong[250] = '\0';
    setenv("NLSPATH", path("/%N/%N"), 1);
    errno = 0;
    CHECK(catopen(szLong, 0) == (nl_catd)-1 && errno == ENAMETOOLONG);
}

void checkGets()
{
    nl_catd catd = catopen(path("/sets.cat"), 0);
    CHECK(catd != (nl_catd)-1);
    static const struct {
        int set, msg;
        const char *pszWant;
    } cases[] = {
        {2, 1, "two one"},  {2, 3, "two three"}, {2, 2, "dflt"},      // message 2 deleted
        {5, 1, "five one"}, {5, 9, "five nine"}, {5, 4, "dflt"},      // absent
        {1, 1, "dflt"},     {3, 1, "dflt"},      {9, 1, "nine one"},  // set 1 deleted, 3 absent
        {0, 1, "dflt"},     {2, 0, "dflt"},      {-1, 1, "dflt"},     {2, -1, "dflt"},
        {7, 1, "seven"},    {7, 2, ""},
    };
    for (const auto &c : cases)
        CHECK_IN(same(catgets(catd, c.set, c.msg, "dflt"), c.pszWant), c.pszWant);
    CHECK(catgets(catd, 2, 1, "dflt") == catgets(catd, 2, 1, "x"));
    CHECK(same(catgets((nl_catd)-1, 2, 1, "dflt"), "dflt"));
    CHECK(same(catgets((nl_catd)0, 2, 1, "dflt"), "dflt"));
    CHECK_EQ(catclose(catd), 0);
    errno = 0;
    CHECK(catclose((nl_catd)-1) == -1 && errno == EBADF);
    errno = 0;
    CHECK(catclose((nl_catd)0) == -1 && errno == EBADF);
}

void checkCorrupt()
{
    static const char *const kRefused[] = {"/magic.cat", "/version2.cat", "/nosets.cat", "/hugesets.cat",
                                           "/loop.cat",  "/short.cat",    "/chainpastend.cat"};
    for (const char *pszName : kRefused) {
        errno = 0;
        CHECK_IN(catopen(path(pszName), 0) == (nl_catd)-1, pszName);
        CHECK_EQ_IN(errno, EFTYPE, pszName);
    }
    // Offsets inside a good chain: each bad message gives the default.
    nl_catd catd = catopen(path("/badoffsets.cat"), 0);
    CHECK(catd != (nl_catd)-1);
    CHECK(same(catgets(catd, 1, 1, "dflt"), "good"));
    CHECK(same(catgets(catd, 1, 2, "dflt"), "dflt"));  // offset past the block
    CHECK(same(catgets(catd, 1, 3, "dflt"), "dflt"));  // no NUL inside the block
    CHECK(same(catgets(catd, 1, 4, "dflt"), "dflt"));  // negative offset
    errno = 1234;
    CHECK(same(catgets(catd, 2, 1, "dflt"), "dflt"));  // the block runs past the file
    CHECK_EQ(errno, 1234);
    CHECK(same(catgets(catd, 3, 1, "dflt"), "dflt"));  // the messages run past the file
    CHECK(same(catgets(catd, 4, 1, "dflt"), "dflt"));  // a huge count of messages
    CHECK_EQ(catclose(catd), 0);
}

void checkSecure()
{
    setenv("NLSPATH", path("/y/%L/%N"), 1);
    setenv("LANG", "C", 1);
    nl_catd catd = catopen("name", 0);
    CHECK(same(catgets(catd, 1, 1, "dflt"), "y C"));
    catclose(catd);
    CHECK_EQ(seteuid(100), 0);
    errno = 0;
    CHECK(catopen("name", 0) == (nl_catd)-1 && errno == ENOENT);
}

const CheckGroup kGroups[] = {
    {"open", checkOpen}, {"gets", checkGets}, {"corrupt", checkCorrupt}, {"secure", checkSecure}};

}  // namespace

int main()
{
    const char *pszDir = commandArgument();
    size_t cch = 0;
    while (pszDir[cch] && pszDir[cch] != ' ' && cch < sizeof gszDir - 1)
        ++cch;
    memcpy(gszDir, pszDir, cch);
    gszDir[cch] = '\0';
    return runGroup(kGroups);
}
