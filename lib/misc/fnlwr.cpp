// _fnlwr2 and its kin: names found on drives that keep upper case only
// (FAT, CDFS) lower-cased. One byte per drive remembers what its file
// system does ('u' upper case only, 'p' case kept, 0 not asked yet); a
// path without a drive counts for the default drive of the cache.
#include <stdlib.h>
#include <string.h>
#include <PellanLIBC/fs_state.h>
#include <PellanLIBC/pathrewrite.h>

#include "misc/fnlwr.h"
#include "misc/path_component.h"

namespace {

unsigned char g_achDrives[26];
char g_chDefaultDrive;
constexpr size_t kRewritten = 512;

char upper(char ch)
{
    return ch >= 'a' && ch <= 'z' ? char(ch - 'a' + 'A') : ch;
}

// The drive a path is on: its prefix, that of its rewritten form, or the
// default drive; 0 when none is known.
char driveOf(const char *pszPath)
{
    if (corvx0::hasDrivePrefix(pszPath))
        return upper(pszPath[0]);
    char szRewritten[kRewritten];
    int cb = __libc_PathRewrite(pszPath, nullptr, 0);
    if (cb > 0 && size_t(cb) <= sizeof(szRewritten) && __libc_PathRewrite(pszPath, szRewritten, sizeof(szRewritten)) > 0 &&
        corvx0::hasDrivePrefix(szRewritten))
        return upper(szRewritten[0]);
    if (!g_chDefaultDrive) {
        char ch = _getdrive();
        if (ch < 'A' || ch > 'Z')
            return 0;
        g_chDefaultDrive = ch;
    }
    return g_chDefaultDrive;
}

}  // namespace

bool corvx0::namesAreUpperCaseOnly(const char *pszPath)
{
    if (corvx0::isPathSeparator(pszPath[0]) && corvx0::isPathSeparator(pszPath[1]) && pszPath[2] &&
        !corvx0::isPathSeparator(pszPath[2]))
        return false;   // a UNC name: the server decides
    char chDrive = driveOf(pszPath);
    if (chDrive < 'A' || chDrive > 'Z')
        return false;
    unsigned char &bKind = g_achDrives[chDrive - 'A'];
    if (!bKind) {
        const char szDrive[3] = {chDrive, ':', '\0'};
        char szFileSystem[16];
        if (_filesys(szDrive, szFileSystem, sizeof(szFileSystem)) != 0)
            return false;
        bKind = !strcmp(szFileSystem, "FAT") || !strcmp(szFileSystem, "CDFS") ? 'u' : 'p';
    }
    return bKind == 'u';
}

void _fnlwr2(char *pszName, const char *pszPath)
{
    if (corvx0::namesAreUpperCaseOnly(pszPath))
        strlwr(pszName);
}

void _fnlwr(char *pszName)
{
    _fnlwr2(pszName, pszName);
}

void _sfnlwr(const char *pszPath)
{
    g_chDefaultDrive = corvx0::hasDrivePrefix(pszPath) ? upper(pszPath[0]) : _getdrive();
}

void _rfnlwr(void)
{
    memset(g_achDrives, 0, sizeof(g_achDrives));
    g_chDefaultDrive = 0;
}
