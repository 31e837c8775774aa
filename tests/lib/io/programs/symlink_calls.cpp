// Symbolic links through their back ends, each group of checks chosen by
// the first word of the command tail; the exit status is the number of
// failed checks.
//   links   creating and reading links, their limits and refusals, their
//           status and what stat through one reaches
//   eas     the attributes of the link "l" that links made, read as any
//           program of the system would
//   lan     a link on L:, a drive without Unix attributes
#include <errno.h>
#include <string.h>
#include <sys/ead.h>
#include <sys/stat.h>
#include <os2.h>
#include <PellanLIBC/filestat.h>
#include <PellanLIBC/fssymlink.h>

#include "../../str/programs/checks.h"

namespace {

void createFile(const char *pszName, const char *pszContents)
{
    HFILE h = 0;
    ULONG ulAction = 0, cb = 0;
    CHECK_EQ_IN(DosOpen(pszName, &h, &ulAction, 0, FILE_NORMAL, OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_REPLACE_IF_EXISTS,
                        OPEN_SHARE_DENYNONE | OPEN_ACCESS_READWRITE, nullptr),
                0, pszName);
    DosWrite(h, pszContents, ULONG(strlen(pszContents)), &cb);
    DosClose(h);
}

void checkLinks()
{
    CHECK_EQ(__libc_Back_fsSymlinkCreate("a/b", "l"), 0);
    char ach[300];
    memset(ach, 'X', sizeof(ach));
    CHECK_EQ(__libc_Back_fsSymlinkRead("l", ach, sizeof(ach)), 3);
    CHECK(memcmp(ach, "a/bX", 4) == 0);
    memset(ach, 'X', sizeof(ach));
    CHECK_EQ(__libc_Back_fsSymlinkRead("l", ach, 2), 2);
    CHECK(memcmp(ach, "a/X", 3) == 0);

    // The file holds the target.
    FILESTATUS3 fs = {};
    CHECK_EQ(DosQueryPathInfo("l", FIL_STANDARD, &fs, sizeof(fs)), 0);
    CHECK_EQ(fs.cbFile, 3);
    struct stat st = {};
    CHECK_EQ(__libc_Back_fsSymlinkStat("l", &st), 0);
    CHECK_EQ(st.st_mode, S_IFLNK | 0777);
    CHECK_EQ(st.st_size, 3);

    // Refusals.
    createFile("plain.txt", "plain");
    CHECK_EQ(__libc_Back_fsSymlinkRead("plain.txt", ach, sizeof(ach)), -EINVAL);
    CHECK_EQ(__libc_Back_fsSymlinkCreate("x", "plain.txt"), -EEXIST);
    CHECK_EQ(DosCreateDir("folder", nullptr), 0);
    CHECK_EQ(__libc_Back_fsSymlinkCreate("x", "folder"), -EEXIST);
    CHECK_EQ(__libc_Back_fsSymlinkCreate("x", "l"), -EEXIST);
    char achTarget[261];
    memset(achTarget, 't', 260);
    achTarget[260] = '\0';
    CHECK_EQ(__libc_Back_fsSymlinkCreate(achTarget, "l260"), -ENAMETOOLONG);
    achTarget[259] = '\0';
    CHECK_EQ(__libc_Back_fsSymlinkCreate(achTarget, "l259"), 0);
    CHECK_EQ(__libc_Back_fsSymlinkRead("l259", ach, sizeof(ach)), 259);
    CHECK(memcmp(ach, achTarget, 259) == 0);

    // stat follows the link to its target; a relative target stays so.
    createFile("t.txt", "12345");
    CHECK_EQ(__libc_Back_fsSymlinkCreate("t.txt", "lt"), 0);
    st = {};
    CHECK_EQ(__libc_Back_fsFileStat("lt", &st), 0);
    CHECK(S_ISREG(st.st_mode));
    CHECK_EQ(st.st_size, 5);
    CHECK_EQ(__libc_Back_fsSymlinkRead("lt", ach, sizeof(ach)), 5);
    CHECK(memcmp(ach, "t.txt", 5) == 0);
}

void checkEAs()
{
    static const char *const apszNames[] = {"UID", "GID", "MODE", "INO", "RDEV", "GEN", "FLAGS", "SYMLINK"};
    _ead ead = _ead_create();
    CHECK_EQ(_ead_read(ead, "l", 0, 0), 0);
    CHECK_EQ(_ead_count(ead), 8);
    for (int i = 1; i <= 8 && i <= _ead_count(ead); i++) {
        CHECK_IN(strcmp(_ead_get_name(ead, i), apszNames[i - 1]) == 0, apszNames[i - 1]);
        CHECK_EQ_IN(_ead_get_flags(ead, i), 0x80, apszNames[i - 1]);
    }
    // MODE and SYMLINK as typed values.
    const int iMode = _ead_find(ead, "MODE");
    CHECK_EQ(_ead_value_size(ead, iMode), 8);
    const unsigned char *pb = static_cast<const unsigned char *>(_ead_get_value(ead, iMode));
    CHECK(pb && pb[0] == 0xFE && pb[1] == 0xFF && pb[2] == 4 && pb[3] == 0);
    unsigned uMode;
    memcpy(&uMode, pb + 4, 4);
    CHECK_EQ(uMode, S_IFLNK | 0777);
    const int iLink = _ead_find(ead, "SYMLINK");
    CHECK_EQ(_ead_value_size(ead, iLink), 4 + 3);
    pb = static_cast<const unsigned char *>(_ead_get_value(ead, iLink));
    CHECK(pb && pb[0] == 0xFD && pb[1] == 0xFF && pb[2] == 3 && pb[3] == 0 && memcmp(pb + 4, "a/b", 3) == 0);
    _ead_destroy(ead);
}

void checkLan()
{
    CHECK_EQ(__libc_Back_fsSymlinkCreate("a", "L:/lan-link"), -ENOTSUP);
    FILESTATUS3 fs;
    CHECK_EQ(DosQueryPathInfo("L:\\lan-link", FIL_STANDARD, &fs, sizeof(fs)), ERROR_FILE_NOT_FOUND);
}

}  // namespace

int main()
{
    static const CheckGroup aGroups[] = {
        {"links", checkLinks},
        {"eas", checkEAs},
        {"lan", checkLan},
    };
    return runGroup(aGroups);
}
