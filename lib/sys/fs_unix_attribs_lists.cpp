// The on-disk format of the Unix attributes: the EA names and the
// prebuilt lists that the back ends copy and fill before they hand them to
// OS/2. Every program built on the library reads and writes these bytes.
#include <PellanLIBC/unixattribs.h>

static_assert(sizeof(__LIBC_FSUNIXATTRIBSCREATEFEA2LIST) == 176);
static_assert(__builtin_offsetof(__LIBC_FSUNIXATTRIBSCREATEFEA2LIST, uMode) == 69);
static_assert(__builtin_offsetof(__LIBC_FSUNIXATTRIBSCREATEFEA2LIST, uINO) == 92);
static_assert(__builtin_offsetof(__LIBC_FSUNIXATTRIBSCREATEFEA2LIST, uFlags) == 170);
static_assert(__builtin_offsetof(__LIBC_FSUNIXATTRIBSCREATESYMLINKFEA2LIST, szSymlink) == 196);
static_assert(sizeof(__LIBC_BACK_FSUNIXATTRIBSGEA2LIST) == 104);
static_assert(sizeof(__LIBC_FSUNIXATTRIBSGEA2LISTMODE) == 14);
static_assert(sizeof(__LIBC_FSUNIXATTRIBSGEA2LISTSYMLINK) == 17);
static_assert(sizeof(__LIBC_FSUNIXATTRIBSSETMODE) == 25);
static_assert(sizeof(__LIBC_FSUNIXATTRIBSSETOWNER) == 52);

namespace {

constexpr unsigned short kBinary = __LIBC_EAT_BINARY;
constexpr unsigned char kCritical = 0x80;

// The records of the create list with the list's size, the given fEA and
// the FLAGS record's link.
#define CREATE_RECORDS(cbList, fEA, offFlagsNext)                                   \
    cbList, 24, fEA, 3, 8, "UID", kBinary, 4, 0, {}, 24, fEA, 3, 8, "GID", kBinary, 4, 0, {}, \
        24, fEA, 4, 8, "MODE", kBinary, 4, 0, {}, 28, fEA, 3, 12, "INO", kBinary, 8, 0, {}, \
        24, fEA, 4, 8, "RDEV", kBinary, 4, 0, {}, 24, fEA, 3, 8, "GEN", kBinary, 4, 0, {},  \
        offFlagsNext, fEA, 5, 8, "FLAGS", kBinary, 4, 0, {}

}  // namespace

extern "C" {

const char __libc_gszSymlinkEA[8] = "SYMLINK";
const char __libc_gszUidEA[4] = "UID";
const char __libc_gszGidEA[4] = "GID";
const char __libc_gszModeEA[5] = "MODE";
const char __libc_gszInoEA[4] = "INO";
const char __libc_gszRDevEA[5] = "RDEV";
const char __libc_gszGenEA[4] = "GEN";
const char __libc_gszFlagsEA[6] = "FLAGS";

const __LIBC_FSUNIXATTRIBSCREATEFEA2LIST __libc_gFsUnixAttribsCreateFEA2List = {CREATE_RECORDS(176, 0, 0)};

const __LIBC_FSUNIXATTRIBSCREATESYMLINKFEA2LIST __libc_gFsUnixAttribsCreateSymlinkFEA2List = {
    {CREATE_RECORDS(197, kCritical, 24)}, 0, kCritical, 7, 4, "SYMLINK", __LIBC_EAT_ASCII, 0, {}};

const __LIBC_BACK_FSUNIXATTRIBSGEA2LIST __libc_gFsUnixAttribsGEA2List = {
    104,    16, 7, "SYMLINK", 12, 3, "UID",  12, 3, "GID",  12, 4, "MODE",
    12,     3,  "INO",  12, 4, "RDEV", 12, 3, "GEN", 0,  5, "FLAGS",
};

const __LIBC_FSUNIXATTRIBSGEA2LISTMODE gGEA2ListMode = {14, 0, 4, "MODE"};
const __LIBC_FSUNIXATTRIBSGEA2LISTSYMLINK gGEA2ListSymlink = {17, 0, 7, "SYMLINK"};

}  // extern "C"
