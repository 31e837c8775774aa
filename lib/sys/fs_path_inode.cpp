// Device and inode numbers of files without an INO attribute, derived from
// the native path: the CRC-32 of the path after its drive prefix in the
// high word, the 65599 hash of the same bytes in the low word.
#include <PellanLIBC/logging.h>
#include <PellanLIBC/unixattribs.h>

namespace {

constexpr unsigned kPolynomial = 0xEDB88320;

struct CrcTable {
    unsigned au[256];
    constexpr CrcTable() : au()
    {
        for (unsigned i = 0; i < 256; i++) {
            unsigned u = i;
            for (int iBit = 0; iBit < 8; iBit++)
                u = u & 1 ? (u >> 1) ^ kPolynomial : u >> 1;
            au[i] = u;
        }
    }
};
constexpr CrcTable kCrcTable;

}  // namespace

extern "C" dev_t __libc_back_fsPathCalcInodeAndDev(const char *pszNativePath, ino_t *pInode)
{
    dev_t Dev;
    const unsigned char *pb = reinterpret_cast<const unsigned char *>(pszNativePath);
    if (pb[0] == '/' || pb[0] == '\\') {
        Dev = 0x5500;
    } else {
        unsigned chDrv = pb[0];
        if (chDrv >= 'a' && chDrv <= 'z') {
            // The resolver of OS/2-mode paths leaves the case as written.
            __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_BACK_FS, __func__,
                          "lower-case drive letter in '%s'\n", pszNativePath);
            chDrv -= 0x20;
        }
        Dev = ('V' << 8) | chDrv;
    }
    if (pb[0] && pb[1] == ':')
        pb += 2;
    if (!*pb) {
        *pInode = 0;
        return Dev;
    }
    unsigned uCrc = 0xFFFFFFFF, uHash = 0;
    for (; *pb; pb++) {
        uCrc = kCrcTable.au[(uCrc ^ *pb) & 0xFF] ^ (uCrc >> 8);
        uHash = *pb + (uHash << 6) + (uHash << 16) - uHash;
    }
    *pInode = (ino_t(~uCrc) << 32) | uHash;
    return Dev;
}
