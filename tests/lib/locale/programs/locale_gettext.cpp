// The gettext family in a program of the runtime, over the catalogs the
// driver wrote under the Unix root (usr/locale), one group per word:
//   basic      gettext and its kin in German, textdomain, the bindings, errno
//   languages  LANGUAGE, the C and POSIX locales, a locale change
//   files      byte orders, bisection, revision 1, names of a locale, aliases
//   convert    the output code set, the pool, a text of 5000 bytes
//   corrupt    damaged catalogs give the message untranslated
//   relative   a directory relative to the current one
//   threads    eight threads translate while the main one rebinds
//   fork       a child forked while two threads translate finds the tables whole
#include <errno.h>
#include <libintl.h>
#include <locale.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <os2.h>
#include <os2/infoseg.h>

#include "../../str/programs/checks.h"

namespace {

bool same(const char *psz, const char *pszWant)
{
    return psz && strcmp(psz, pszWant) == 0;
}

#define CHECK_TEXT(got, want) CHECK_IN(same((got), (want)), (want))

void checkBasic()
{
    CHECK(setlocale(LC_ALL, "") != nullptr);  // LANG=de_DE
    CHECK_TEXT(textdomain(nullptr), "messages");
    CHECK_TEXT(gettext("Hello"), "Hello");  // no catalog of "messages"
    CHECK_TEXT(textdomain("hello"), "hello");
    errno = 1234;
    CHECK_TEXT(gettext("Hello"), "Hallo");
    CHECK_EQ(errno, 1234);
    CHECK_TEXT(gettext("Not there"), "Not there");
    CHECK_EQ(errno, 1234);
    CHECK(gettext("Hello") == gettext("Hello"));
    CHECK_TEXT(dgettext("hello", "Only German"), "Nur Deutsch");
    CHECK_TEXT(dcgettext("hello", "Hello", LC_MESSAGES), "Hallo");
    CHECK_TEXT(dcgettext("hello", "Hello", LC_TIME), "Hello");  // no LC_TIME catalog
    CHECK(gettext(nullptr) == nullptr);
    // Plural forms by the catalog's rule; without a catalog msgid1 for 1.
    CHECK_TEXT(ngettext("%d file", "%d files", 1), "%d Datei");
    CHECK_TEXT(ngettext("%d file", "%d files", 0), "%d Dateien");
    CHECK_TEXT(dngettext("hello", "%d file", "%d files", 7), "%d Dateien");
    CHECK_TEXT(dcngettext("hello", "%d file", "%d files", 2, LC_MESSAGES), "%d Dateien");
    CHECK_TEXT(ngettext("%d dog", "%d dogs", 1), "%d dog");
    CHECK_TEXT(ngettext("%d dog", "%d dogs", 0), "%d dogs");
    CHECK_TEXT(ngettext("%d dog", "%d dogs", 2), "%d dogs");
    // A rule that names more forms than the text has: the first form.
    CHECK_TEXT(dngettext("forms", "%d egg", "%d eggs", 2), "%d Ei");
    CHECK_TEXT(dngettext("forms", "%d egg", "%d eggs", 5), "%d Ei");
    CHECK_TEXT(dngettext("forms", "%d egg", "%d eggs", 1), "%d Eier");
    // The default domain.
    CHECK_TEXT(textdomain("hello"), "hello");
    CHECK_TEXT(textdomain(""), "messages");
    CHECK_TEXT(gettext("Hello"), "Hello");
    CHECK_TEXT(textdomain("other"), "other");
    CHECK_TEXT(textdomain("messages"), "messages");
    // Bindings.
    CHECK(bindtextdomain(nullptr, "/x") == nullptr);
    CHECK(bindtextdomain("", "/x") == nullptr);
    CHECK_TEXT(bindtextdomain("unbound", nullptr), "/@unixroot/usr/locale");
    CHECK(bind_textdomain_codeset("unbound", nullptr) == nullptr);
    CHECK_TEXT(bindtextdomain("hello", "/@unixroot/nowhere"), "/@unixroot/nowhere");
    CHECK_TEXT(dgettext("hello", "Hello"), "Hello");  // looked up again there
    CHECK_TEXT(bindtextdomain("hello", "/@unixroot/usr/locale"), "/@unixroot/usr/locale");
    CHECK_TEXT(dgettext("hello", "Hello"), "Hallo");
    CHECK_TEXT(bind_textdomain_codeset("hello", "UTF-8"), "UTF-8");
    CHECK_TEXT(bind_textdomain_codeset("hello", nullptr), "UTF-8");
}

void checkLanguages()
{
    // LANG=C, LANGUAGE=de: the C locale ignores LANGUAGE.
    CHECK(setlocale(LC_ALL, "") != nullptr);
    CHECK_TEXT(dgettext("hello", "Hello"), "Hello");
    CHECK(setlocale(LC_MESSAGES, "POSIX") != nullptr);
    if (strcmp(setlocale(LC_MESSAGES, nullptr), "C") != 0)
        CHECK_TEXT(dgettext("hello", "Hello"), "Hallo");
    // LANGUAGE fr:de: French first, German for what French lacks.
    setenv("LANGUAGE", "fr:de", 1);
    CHECK(setlocale(LC_ALL, "de_DE") != nullptr);
    CHECK_TEXT(dgettext("hello", "Hello"), "Bonjour");
    CHECK_TEXT(dgettext("hello", "Only German"), "Nur Deutsch");
    setenv("LANGUAGE", "::de::", 1);
    CHECK_TEXT(dgettext("hello", "Hello"), "Hallo");
    setenv("LANGUAGE", "C:de", 1);
    CHECK_TEXT(dgettext("hello", "Hello"), "Hello");
    // Without LANGUAGE the locale decides, and a found message follows it.
    unsetenv("LANGUAGE");
    CHECK_TEXT(dgettext("hello", "Hello"), "Hallo");
    CHECK(setlocale(LC_MESSAGES, "fr_FR") != nullptr);
    CHECK_TEXT(dgettext("hello", "Hello"), "Bonjour");
    CHECK(setlocale(LC_MESSAGES, "de_DE") != nullptr);
    CHECK_TEXT(dgettext("hello", "Hello"), "Hallo");
}

void checkFiles()
{
    CHECK(setlocale(LC_ALL, "de_DE") != nullptr);
    CHECK_TEXT(dgettext("swapped", "Hello"), "Hallo (big-endian)");
    CHECK_TEXT(dgettext("swapped", "%d file"), "%d Datei");
    CHECK_TEXT(dngettext("swapped", "%d file", "%d files", 3), "%d Dateien");
    // Bisection over a catalog without a hash table.
    static const char *const kIds[] = {"m00", "m17", "m31", "m49"};
    static const char *const kTexts[] = {"N00", "N17", "N31", "N49"};
    for (int i = 0; i < 4; ++i)
        CHECK_TEXT(dgettext("nohash", kIds[i]), kTexts[i]);
    CHECK_TEXT(dgettext("nohash", "m50"), "m50");
    CHECK_TEXT(dgettext("nohash", "a"), "a");
    CHECK_TEXT(dgettext("nohash", "z"), "z");
    // Revision 1: the system-dependent strings with this system's formats.
    CHECK_TEXT(dgettext("sysdep", "Hello"), "Hallo");
    CHECK_TEXT(dgettext("sysdep", "%lld files"), "%lld Dateien");
    CHECK_TEXT(dgettext("sysdep", "at %lx"), "bei %lx");
    CHECK_TEXT(dgettext("sysdep", "%u of %llu"), "%u von %llu");
    CHECK_TEXT(dgettext("sysdep", "%d things"), "%d things");  // a name this system lacks
    CHECK_TEXT(dgettext("sysdep-nohash", "%lld files"), "%lld Dateien");
    // A major revision above 1 is not read.
    CHECK_TEXT(dgettext("rev2", "Hello"), "Hello");
    // Names of a locale from the most to the least specific.
    setenv("LANGUAGE", "de_DE.UTF-8@euro", 1);
    CHECK(setlocale(LC_ALL, "de_DE") != nullptr);
    CHECK_TEXT(dgettext("hello", "Hello"), "Hallo");
    setenv("LANGUAGE", "de_DE.ISO-8859-1", 1);
    CHECK_TEXT(dgettext("norm", "Hello"), "Hallo (normalised)");
    setenv("LANGUAGE", "de_AT", 1);
    CHECK_TEXT(dgettext("hello", "Hello"), "Hallo");
    // An alias of the alias file, in any case.
    setenv("LANGUAGE", "GERMAN", 1);
    CHECK_TEXT(dgettext("norm", "Hello"), "Hallo (normalised)");
    setenv("LANGUAGE", "german", 1);
    CHECK_TEXT(dgettext("hello", "Only German"), "Nur Deutsch");
    setenv("LANGUAGE", "toolong", 1);  // its line is cut after 399 characters
    CHECK_TEXT(dgettext("hello", "Hello"), "Hello");
}

void checkConvert()
{
    // LANG=de_DE: IBM-850 without OUTPUT_CHARSET, UTF-8 with it.
    CHECK(setlocale(LC_ALL, "") != nullptr);
    CHECK_TEXT(dgettext("latin1", "Greeting"), "Gr\x81\xe1 Gott");
    setenv("OUTPUT_CHARSET", "UTF-8", 1);
    CHECK_TEXT(dgettext("latin1b", "Greeting"), "Gr\xc3\xbc\xc3\x9f Gott");
    const char *psz = dgettext("latin1b", "Greeting");
    CHECK(psz == dgettext("latin1b", "Greeting"));
    CHECK(((unsigned long)psz & 3) == 0);
    // 5000 bytes of ä become 10000 bytes of UTF-8, more than a pool block.
    const char *pszLong = dgettext("latin1b", "Long");
    CHECK(pszLong && strlen(pszLong) == 10000);
    bool fAll = pszLong != nullptr;
    for (int i = 0; fAll && i < 10000; i += 2)
        fAll = pszLong[i] == '\xc3' && pszLong[i + 1] == '\xa4';
    CHECK(fAll);
    CHECK_TEXT(dgettext("latin1b", "Greeting"), "Gr\xc3\xbc\xc3\x9f Gott");
    // The binding's code set goes before OUTPUT_CHARSET, and a change of it
    // converts again.
    CHECK_TEXT(bind_textdomain_codeset("latin1b", "IBM-850"), "IBM-850");
    CHECK_TEXT(dgettext("latin1b", "Greeting"), "Gr\x81\xe1 Gott");
    CHECK_TEXT(bind_textdomain_codeset("latin1b", "UCS-2LE"), "UCS-2LE");
    psz = dgettext("latin1b", "Greeting");
    CHECK(psz && psz[0] == 'G' && psz[1] == 0 && psz[2] == 'r' && psz[4] == '\xfc');
    // A catalog's text the output code set lacks stays as it is.
    CHECK_TEXT(bind_textdomain_codeset("latin1b", "US-ASCII"), "US-ASCII");
    CHECK_TEXT(dgettext("latin1b", "Greeting"), "Gr\xfc\xdf Gott");
    // A plural text converts whole and its forms are found in the result.
    CHECK_TEXT(bind_textdomain_codeset("latin1b", "UTF-8"), "UTF-8");
    CHECK_TEXT(dngettext("latin1b", "%d day", "%d days", 1), "%d Tag");
    CHECK_TEXT(dngettext("latin1b", "%d day", "%d days", 2), "%d T\xc3\xa4ge");
}

// Appends the decimal digits of v.
char *decimal(char *p, unsigned v)
{
    char ach[12];
    int n = 0;
    do
        ach[n++] = char('0' + v % 10);
    while (v /= 10);
    while (n)
        *p++ = ach[--n];
    *p = '\0';
    return p;
}

void checkCorrupt()
{
    CHECK(setlocale(LC_ALL, "") != nullptr);
    // Every catalog the driver damaged answers with the message itself.
    static const char *const kDomains[] = {"bad-magic", "table-past-end", "table-wraps", "string-past-end",
                                           "no-nul", "slot-past-strings", "hash-past-end", "sysdep-past-end",
                                           "sysdep-segment", "segment-past-end", "empty"};
    for (const char *pszDomain : kDomains)
        CHECK_IN(same(dgettext(pszDomain, "Hello"), "Hello"), pszDomain);
    char szDomain[16] = "cut";
    for (unsigned i = 0; i < 40; ++i) {
        decimal(szDomain + 3, i);
        CHECK_IN(same(dgettext(szDomain, "Hello"), "Hello"), szDomain);
    }
    // A full hash table ends the probe.
    CHECK_TEXT(dgettext("full-hash", "Hello"), "Hallo");
    CHECK_TEXT(dgettext("full-hash", "Missing"), "Missing");
    // Plural rules: a division by zero gives form 0; a rule nested too deep
    // is replaced by the default one.
    CHECK_TEXT(dngettext("divide-by-zero", "%d file", "%d files", 5), "%d Datei");
    CHECK_TEXT(dngettext("deep-rule", "%d file", "%d files", 5), "%d Dateien");
    CHECK_TEXT(dngettext("deep-rule", "%d file", "%d files", 1), "%d Datei");
}

void checkRelative()
{
    CHECK(setlocale(LC_ALL, "") != nullptr);
    CHECK_TEXT(bindtextdomain("hello", "catalogs"), "catalogs");
    CHECK_TEXT(dgettext("hello", "Hello"), "Hallo (relative)");
    // The directory is the current one's at the time of a lookup.
    CHECK_EQ(chdir("sub"), 0);
    CHECK_TEXT(dgettext("hello", "Other"), "Anderes (sub)");
}

const char *volatile gpszDir;
volatile int gfStop, gcRunning, gcWrong, gcLookups;

void translator(void *)
{
    while (!gfStop) {
        const char *psz = dgettext("hello", "Hello");
        if (!same(psz, "Hallo") && !same(psz, "Servus"))
            __atomic_add_fetch(&gcWrong, 1, __ATOMIC_RELAXED);
        const char *pszPlural = dngettext("hello", "%d file", "%d files", 2);
        if (!same(pszPlural, "%d Dateien") && !same(pszPlural, "%d files"))
            __atomic_add_fetch(&gcWrong, 1, __ATOMIC_RELAXED);
        __atomic_add_fetch(&gcLookups, 1, __ATOMIC_RELAXED);
    }
    __atomic_sub_fetch(&gcRunning, 1, __ATOMIC_RELEASE);
}

void startTranslators(int c)
{
    gcRunning = c;
    for (int i = 0; i < c; ++i)
        CHECK(_beginthread(translator, nullptr, 65536, nullptr) != -1);
}

// Stops the translators, waiting until each has ended, and checks what
// they found.
void stopTranslators()
{
    gfStop = 1;
    while (__atomic_load_n(&gcRunning, __ATOMIC_ACQUIRE))
        DosSleep(1);
    CHECK_EQ(gcWrong, 0);
}

void checkThreads()
{
    CHECK(setlocale(LC_ALL, "") != nullptr);
    startTranslators(8);
    const ULONG ulStart = os2MsCount();
    unsigned cBinds = 0;
    while (os2MsCount() - ulStart < 2000) {
        bindtextdomain("hello", cBinds % 2 ? "/@unixroot/usr/locale" : "/@unixroot/other");
        textdomain(cBinds % 3 ? "hello" : "other");
        ++cBinds;
    }
    stopTranslators();
    CHECK(gcLookups > 0);
    CHECK(cBinds > 0);
}

// Forks while two threads keep the tables busy: a child finds the tables
// whole and their mutex free.
void checkFork()
{
    CHECK(setlocale(LC_ALL, "") != nullptr);
    startTranslators(2);
    for (int i = 0; i < 20; ++i) {
        bindtextdomain("hello", i % 2 ? "/@unixroot/usr/locale" : "/@unixroot/other");
        const int pid = fork();
        if (pid == 0) {
            const char *psz = dgettext("hello", "Hello");
            const bool fOk = same(psz, i % 2 ? "Hallo" : "Servus") && same(dgettext("hello", "Only German"),
                                                                            i % 2 ? "Nur Deutsch" : "Only German");
            DosExit(EXIT_PROCESS, fOk ? 0 : 1);
        }
        CHECK(pid > 0);
        int iStatus = -1;
        CHECK_EQ(waitpid(pid, &iStatus, 0), pid);
        CHECK(WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 0);
    }
    stopTranslators();
}

const CheckGroup kGroups[] = {
    {"basic", checkBasic},     {"languages", checkLanguages}, {"files", checkFiles},     {"convert", checkConvert},
    {"corrupt", checkCorrupt}, {"relative", checkRelative},   {"threads", checkThreads},
    {"fork", checkFork},
};

}  // namespace

int main()
{
    return runGroup(kGroups);
}
