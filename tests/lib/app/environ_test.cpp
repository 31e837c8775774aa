// getenv, putenv, setenv, unsetenv and the numeric getters of corvx0, on
// the environment array of the driver's own process.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <os2.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

extern "C" {
char *_std_getenv(const char *);
int _std_putenv(char *);
int _std_setenv(const char *, const char *, int);
int _std_unsetenv(const char *);
int _getenv_int(const char *, int *);
int _getenv_long(const char *, long *);
int _getenv_longlong(const char *, long long *);
int *_errno(void);
}

namespace {

// The library's own data, by its address in the module.
template <class T>
T &libData(const char *name)
{
    // RTLD_NOLOAD gives a handle only when the module is already in the process, so this finds the
    // live copy and never brings in another one. A missing module and a missing symbol both end in
    // the null check below.
    void *h = dlopen("corvx0.dll", RTLD_NOW | RTLD_NOLOAD);
    void *pv = h ? dlsym(h, name) : nullptr;
    if (!pv)
        abort();
    // dlsym yields the address of the variable itself. With T as char ** the result is a reference
    // to the library's pointer, and assigning to it installs another array.
    return *static_cast<T *>(pv);
}

char **&environ_() { return libData<char **>("_std_environ"); }
char **&orgEnviron() { return libData<char **>("_org_environ"); }
int &tzsetFlag() { return libData<int>("_tzset_flag"); }

// Copies the strings, so a list taken before a change can be compared with one taken after it. A
// null array reads as an empty list.
std::vector<std::string> entries()
{
    std::vector<std::string> v;
    for (char **pp = environ_(); pp && *pp; ++pp)
        v.push_back(*pp);
    return v;
}

ULONG processId()
{
    PTIB ptib;
    PPIB ppib;
    DosGetInfoBlocks(&ptib, &ppib);
    return ppib->pib_ulpid;
}

// Makes a missing variable visible as text: "(null)" for no value, "" for a variable set to
// nothing. EXPECT_STREQ can then tell the two apart.
const char *value(const char *name)
{
    const char *psz = _std_getenv(name);
    return psz ? psz : "(null)";
}

}  // namespace

// Needs an environment no earlier test in the same process has replaced, since it begins by
// asserting that the current array is the start-up one.
TEST(Environ, StartsAsTheArrayOfTheProcessBlockAndMovesOnTheFirstNewEntry)
{
    char **papszOrg = environ_();
    ASSERT_NE(papszOrg, nullptr);
    ASSERT_EQ(papszOrg, orgEnviron());
    std::vector<std::string> before = entries();
    // The name is new, so overwrite 0 still adds it. The added entry is what forces a new array.
    ASSERT_EQ(_std_setenv("BRAND_NEW", "1", 0), 0);
    EXPECT_NE(environ_(), papszOrg);
    EXPECT_EQ(orgEnviron(), papszOrg);
    // The start-up array still holds what it held.
    std::vector<std::string> org;
    for (char **pp = papszOrg; *pp; ++pp)
        org.push_back(*pp);
    EXPECT_EQ(org, before);
    std::vector<std::string> after = entries();
    ASSERT_EQ(after.size(), before.size() + 1);
    EXPECT_EQ(after.back(), "BRAND_NEW=1");
}

TEST(Environ, GetenvMatchesTheWholeNameCaseSensitively)
{
    // Static, because the library's pointer refers to these strings and this array directly.
    // "AB=1" stands before "A=2" so that a lookup of "A" that compared only a prefix would return
    // "1".
    static char ab[] = "AB=1", a[] = "A=2", bare[] = "C";
    static char *array[] = {ab, bare, a, nullptr};
    environ_() = array;
    EXPECT_STREQ(value("A"), "2");
    EXPECT_STREQ(value("AB"), "1");
    EXPECT_STREQ(value("a"), "(null)");
    EXPECT_STREQ(value("C"), "(null)");  // no '=': no value
    EXPECT_STREQ(value(""), "(null)");
    EXPECT_EQ(_std_getenv(nullptr), nullptr);
    environ_() = nullptr;
    EXPECT_EQ(_std_getenv("A"), nullptr);
}

TEST(Environ, PutenvInstallsTheCallersStringOrRemoves)
{
    static char one[] = "PUT=1", two[] = "PUT=2", empty[] = "PUT=", remove[] = "PUT";
    ASSERT_EQ(_std_putenv(one), 0);
    // "PUT=" is four characters long, so a value at one + 4 proves that the caller's own buffer
    // was installed and not a copy.
    EXPECT_EQ(_std_getenv("PUT"), one + 4);
    ASSERT_EQ(_std_putenv(two), 0);  // replaces: the caller's string itself
    EXPECT_EQ(_std_getenv("PUT"), two + 4);
    EXPECT_STREQ(one, "PUT=1");
    // An '=' with nothing behind it sets an empty value; the bare name, two steps further down,
    // removes the variable.
    ASSERT_EQ(_std_putenv(empty), 0);
    EXPECT_STREQ(value("PUT"), "");
    ASSERT_EQ(_std_putenv(remove), 0);
    EXPECT_STREQ(value("PUT"), "(null)");
    *_errno() = 0;
    // errno was cleared just before, so an EINVAL left by an earlier call cannot satisfy the
    // check.
    EXPECT_EQ(_std_putenv(nullptr), -1);
    EXPECT_EQ(*_errno(), EINVAL);
}

TEST(Environ, SetenvSkipsOneLeadingEqualsAndHonoursOverwrite)
{
    ASSERT_EQ(_std_setenv("A", "=x", 1), 0);
    EXPECT_STREQ(value("A"), "x");
    // With overwrite 0 an existing variable is kept, and the call still reports success.
    ASSERT_EQ(_std_setenv("A", "y", 0), 0);
    EXPECT_STREQ(value("A"), "x");
    // One '=' is dropped and the rest is the value: "==y" is stored as "=y".
    ASSERT_EQ(_std_setenv("A", "==y", 1), 0);
    EXPECT_STREQ(value("A"), "=y");
    ASSERT_EQ(_std_setenv("A", "", 1), 0);
    EXPECT_STREQ(value("A"), "");
}

TEST(Environ, SetenvRewritesOnlyItsOwnStringsInPlace)
{
    // The six characters of this value set the room the string has: "/x" fits into it, the 19
    // characters of the third value do not.
    ASSERT_EQ(_std_setenv("P", "/a/b/c", 1), 0);
    char *pszOwn = _std_getenv("P");
    ASSERT_EQ(_std_setenv("P", "/x", 1), 0);
    EXPECT_EQ(_std_getenv("P"), pszOwn);  // shorter: written in place
    EXPECT_STREQ(pszOwn, "/x");
    ASSERT_EQ(_std_setenv("P", "/longer/than/before", 1), 0);
    EXPECT_NE(_std_getenv("P"), pszOwn);  // longer: a new string
    EXPECT_STREQ(pszOwn, "/x");           // the old one stays readable
    EXPECT_STREQ(value("P"), "/longer/than/before");

    // A string handed to putenv belongs to the caller.
    static char user[] = "Q=/user/value";
    ASSERT_EQ(_std_putenv(user), 0);
    // "/u" would fit into the caller's buffer, but setenv must still make a string of its own, as
    // the buffer is not its to write.
    ASSERT_EQ(_std_setenv("Q", "/u", 1), 0);
    EXPECT_STREQ(user, "Q=/user/value");
    EXPECT_STREQ(value("Q"), "/u");
    char *pszNew = _std_getenv("Q");
    ASSERT_EQ(_std_setenv("Q", "/v", 1), 0);  // now setenv's own string
    EXPECT_EQ(_std_getenv("Q"), pszNew);
    EXPECT_STREQ(user, "Q=/user/value");
}

// Expects the process to have been started with FROM_BLOCK=/a/b/c in its environment block; the
// assertion on the pointer stops the test otherwise.
TEST(EnvironBlock, StringsOfTheBlockAreNeverWritten)
{
    PTIB ptib;
    PPIB ppib;
    DosGetInfoBlocks(&ptib, &ppib);
    const char *pszInBlock = _std_getenv("FROM_BLOCK");
    ASSERT_NE(pszInBlock, nullptr);
    // Checks the lower bound only: the value lies at or above the start of the block.
    EXPECT_GE(pszInBlock, ppib->pib_pchenv);
    // The new value is shorter than the old one, so an in-place rewrite would be possible. The old
    // text read through the saved pointer shows that none took place.
    ASSERT_EQ(_std_setenv("FROM_BLOCK", "/x", 1), 0);
    EXPECT_STREQ(pszInBlock, "/a/b/c");
    EXPECT_STREQ(value("FROM_BLOCK"), "/x");
}

TEST(Environ, InvalidNamesAreRefusedWithEinval)
{
    struct Case {
        const char *name;
    } cases[] = {{nullptr}, {""}, {"A=B"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        *_errno() = 0;
        EXPECT_EQ(_std_setenv(c.name, "v", 1), -1);
        EXPECT_EQ(*_errno(), EINVAL);
        *_errno() = 0;
        EXPECT_EQ(_std_unsetenv(c.name), -1);
        EXPECT_EQ(*_errno(), EINVAL);
    }
    *_errno() = 0;
    // A null value is refused like a bad name, even though the name is valid.
    EXPECT_EQ(_std_setenv("A", nullptr, 1), -1);
    EXPECT_EQ(*_errno(), EINVAL);
}

TEST(Environ, UnsetenvRemovesEveryDuplicate)
{
    // "D" occurs twice with a value and once bare, and all three must go. "DD=4" shares the first
    // letter and must stay, and the survivors keep their order.
    static char d1[] = "D=1", x[] = "X=2", d3[] = "D=3", dd[] = "DD=4", dbare[] = "D";
    static char *array[] = {d1, x, d3, dd, dbare, nullptr};
    environ_() = array;
    ASSERT_EQ(_std_unsetenv("D"), 0);
    EXPECT_EQ(entries(), (std::vector<std::string>{"X=2", "DD=4"}));
    // Removing an absent name is a success, not an error.
    EXPECT_EQ(_std_unsetenv("NOT_THERE"), 0);
    EXPECT_EQ(entries(), (std::vector<std::string>{"X=2", "DD=4"}));
}

TEST(Environ, AClearedEnvironmentGetsANewArray)
{
    // With no array to extend, putenv has to build one, and setenv then adds to it.
    environ_() = nullptr;
    static char put[] = "P=1";
    ASSERT_EQ(_std_putenv(put), 0);
    ASSERT_EQ(_std_setenv("S", "2", 0), 0);
    EXPECT_EQ(entries(), (std::vector<std::string>{"P=1", "S=2"}));
    EXPECT_NE(orgEnviron(), nullptr);
    char name[32];
    // The log's name carries the process id in at least four hexadecimal digits and is looked up
    // in the current directory.
    snprintf(name, sizeof(name), "libc_%04x.log", unsigned(processId()));
    std::ifstream log(name);
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("environment not initiated!"), std::string::npos) << name;
}

TEST(Environ, AnArrayTheProgramInstalledIsCopiedNotResized)
{
    static char x[] = "X=1";
    // The second null looks like a free slot. The library cannot know the size of a foreign array,
    // so it must leave that slot alone and copy.
    static char *array[] = {x, nullptr, nullptr};
    environ_() = array;
    ASSERT_EQ(_std_setenv("Y", "2", 1), 0);
    EXPECT_NE(environ_(), array);
    EXPECT_EQ(array[1], nullptr);
    EXPECT_EQ(entries(), (std::vector<std::string>{"X=1", "Y=2"}));
    ASSERT_EQ(_std_setenv("Z", "3", 1), 0);  // its own array from now on
    EXPECT_EQ(entries(), (std::vector<std::string>{"X=1", "Y=2", "Z=3"}));
}

TEST(Environ, EverySuccessfulChangeClearsTheTimeZoneFlag)
{
    static char put[] = "TZ=UTC";
    // The rows run in order and depend on it: the first unsetenv removes TZ, so the second finds
    // nothing to change. The lambdas capture nothing and so convert to plain function pointers;
    // put is static for that reason.
    struct Case {
        const char *what;
        int (*change)();
        bool cleared;
    } cases[] = {
        {"setenv", [] { return _std_setenv("TZ", "CET", 1); }, true},
        {"putenv", [] { return _std_putenv(put); }, true},
        {"unsetenv", [] { return _std_unsetenv("TZ"); }, true},
        {"unsetenv of nothing", [] { return _std_unsetenv("TZ"); }, false},
        {"refused setenv", [] { return _std_setenv("", "x", 1); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Set before each change, so a 0 afterwards can only come from that change.
        tzsetFlag() = 1;
        c.change();
        EXPECT_EQ(tzsetFlag(), c.cleared ? 0 : 1);
    }
}

TEST(Environ, NumericGettersTakeOneSizeSuffix)
{
    // The int column also serves the long getter. Values too large for it keep their low 32 bits:
    // 2G becomes 0x80000000 and 1T, 2^40, becomes 0, while the long long column holds the full
    // value.
    struct Case {
        const char *text;
        bool ok;
        int i;
        long long ll;
    } cases[] = {
        {"12", true, 12, 12},
        {"64K", true, 65536, 65536},
        {"64k", true, 65536, 65536},
        {"0x10", true, 16, 16},
        {"010", true, 8, 8},
        {"3m", true, 3 << 20, 3LL << 20},
        {"2G", true, int(0x80000000u), 2LL << 30},
        {"1T", true, 0, 1LL << 40},
        {"-1k", true, -1024, -1024},
        {"5KB", false, 0, 0},
        {"5X", false, 0, 0},
        {"", false, 0, 0},
        {"K", false, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(_std_setenv("NUM", c.text, 1), 0);
        // 77 is a marker: a failed call must return -1 and leave the caller's variable as it was.
        int i = 77;
        long l = 77;
        long long ll = 77;
        EXPECT_EQ(_getenv_int("NUM", &i), c.ok ? 0 : -1);
        EXPECT_EQ(_getenv_long("NUM", &l), c.ok ? 0 : -1);
        EXPECT_EQ(_getenv_longlong("NUM", &ll), c.ok ? 0 : -1);
        EXPECT_EQ(i, c.ok ? c.i : 77);
        EXPECT_EQ(l, c.ok ? long(c.i) : 77);
        EXPECT_EQ(ll, c.ok ? c.ll : 77);
    }
    // An unset variable fails in the same way as unreadable text.
    ASSERT_EQ(_std_unsetenv("NUM"), 0);
    int i = 77;
    EXPECT_EQ(_getenv_int("NUM", &i), -1);
    EXPECT_EQ(i, 77);
}
