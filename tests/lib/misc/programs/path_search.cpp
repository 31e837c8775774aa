// The file searches along environment lists in a program of the runtime.
// The driver makes tools\x.exe, tools\y.cmd, local.exe, the folders d and
// tools\d, and starts the program with PATH=bin;tools and no YLXPATH.
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "../../str/programs/checks.h"

namespace {

// The search calls write their result here; found() reads it, and failed() reads it and then
// spoils it for the next call.
char g_szBuf[260];

bool found(int rc, const char *pszWant)
{
    // The call in the argument has already run and filled the buffer. The comparison is exact, so
    // letter case and the kind of slash count.
    return rc == 0 && !strcmp(g_szBuf, pszWant);
}

// -1, the errno and an empty buffer.
bool failed(int rc, int iErrno)
{
    bool f = rc == -1 && errno == iErrno && g_szBuf[0] == '\0';
    // The next failing call must empty the buffer itself, since an empty string left from this one
    // would hide that it did not.
    strcpy(g_szBuf, "dirty");
    return f;
}

void checkSearch()
{
    CHECK(found(_path2("x", ".exe;.cmd", g_szBuf, sizeof g_szBuf), "tools\\x.exe"));
    // The empty entry between the two semicolons does not end the list: y exists only as y.cmd.
    CHECK(found(_path2("y", ".exe;;.cmd", g_szBuf, sizeof g_szBuf), "tools\\y.cmd"));
    // The name already ends in the suffix, case aside, so nothing is appended and the caller's
    // spelling comes back.
    CHECK(found(_path2("x.EXE", ".exe", g_szBuf, sizeof g_szBuf), "tools\\x.EXE"));
    CHECK(failed(_path2("x.EXE.exe", ".exe", g_szBuf, sizeof g_szBuf), ENOENT));
    CHECK(found(_path2("tools/x", ".exe", g_szBuf, sizeof g_szBuf), "tools/x.exe"));
    CHECK(found(_path(g_szBuf, "local.exe"), "local.exe"));
    CHECK(found(_path(g_szBuf, "x.exe"), "tools\\x.exe"));
    // A folder d exists both here and in tools, yet folders do not count as a find.
    CHECK(failed(_path(g_szBuf, "d"), ENOENT));
    CHECK(failed(_path2("nothere", ".exe", g_szBuf, sizeof g_szBuf), ENOENT));
    _searchenv("x.exe", "PATH", g_szBuf);
    CHECK(!strcmp(g_szBuf, "tools\\x.exe"));
    _searchenv("nothere", "PATH", g_szBuf);
    CHECK(g_szBuf[0] == '\0' && errno == ENOENT);

    // A drive is part of its entry; blanks around entries go.
    CHECK(found(_searchenv2_value("c:", "local.exe", 3, nullptr, g_szBuf, sizeof g_szBuf), "c:local.exe"));
    CHECK(found(_searchenv2_value(" ;c:tools ;", "x.exe", 3, nullptr, g_szBuf, sizeof g_szBuf), "c:tools\\x.exe"));
    // The colon after bin separates two entries, unlike the one after a single letter above. An
    // entry ending in a slash gets no backslash added.
    CHECK(found(_searchenv2_value("bin:tools/", "x", 3, ".exe", g_szBuf, sizeof g_szBuf), "tools/x.exe"));
    CHECK(failed(_searchenv2_value(nullptr, "x.exe", 1, nullptr, g_szBuf, sizeof g_szBuf), ENOENT));
    CHECK(found(_searchenv2("PATH", "y.cmd", 0, nullptr, g_szBuf, sizeof g_szBuf), "tools\\y.cmd"));

    // Sizes and bad arguments.
    CHECK(failed(_path2("x", ".exe", g_szBuf, 3), EOVERFLOW));
    CHECK(failed(_searchenv2("PATH", "x", 1, ".exe", g_szBuf, 1), EOVERFLOW));
    char szLong[301];
    memset(szLong, 'n', 300);
    szLong[300] = '\0';
    CHECK(failed(_path(g_szBuf, szLong), EOVERFLOW));
    CHECK(failed(_path2(nullptr, nullptr, g_szBuf, sizeof g_szBuf), EINVAL));
    CHECK(failed(_path2("x", nullptr, g_szBuf, 1), EINVAL));
    CHECK(failed(_path2("x", "", g_szBuf, sizeof g_szBuf), EINVAL));
    CHECK(failed(_searchenv2("PATH", nullptr, 1, nullptr, g_szBuf, sizeof g_szBuf), EINVAL));
    CHECK(failed(_searchenv2("PATH", "", 1, nullptr, g_szBuf, sizeof g_szBuf), ENOENT));
    CHECK_EQ(_searchenv2("PATH", "x", 1, nullptr, nullptr, 10), -1);

    struct Suffix {
        const char *pszName, *pszList;
        int fWant;
    };
    // Something must stand before the suffix, so ".exe" alone gives 0. Empty list entries match
    // nothing.
    static const Suffix s_aSuffixes[] = {
        {"a.exe", ".exe", 1}, {".exe", ".exe", 0}, {"A.EXE", "x;;.exe", 1}, {"a.ex", ".exe", 0}, {"a.cmd", "", 0},
    };
    for (const Suffix &s : s_aSuffixes)
        CHECK_EQ_IN(_searchenv2_has_suffix(s.pszName, strlen(s.pszName), s.pszList), s.fWant, s.pszName);
}

const CheckGroup s_aGroups[] = {
    {"search", checkSearch},
};

}  // namespace

int main()
{
    return runGroup(s_aGroups);
}
