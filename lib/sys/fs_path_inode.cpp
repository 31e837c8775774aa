// Device and inode numbers from native paths: the CRC-32 of the path after
// its drive prefix in the high word, and in the low word the 65599 hash of
// the same bytes (files without an INO attribute) or the next value of the
// process's 48-bit generator seeded from the time-stamp counter (new
// files, which keep it in their INO attribute).
#include <stdlib.h>
#include <sys/smutex.h>
#include <PellanLIBC/logging.h>
#include <PellanLIBC/sharedpm.h>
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

// The generator of new inode numbers: three words of nrand48 state, and a
// fourth that is set once the seed is taken.
union {
    unsigned long long u64TSC;
    unsigned short ausSeed[4];
} s_Seed;
_smutex s_smtxSeed;

// The device of a path, and where its hashed bytes begin.
dev_t deviceOf(const char *pszNativePath, const unsigned char **ppbHashed)
{
    dev_t Dev;
    const unsigned char *pb = reinterpret_cast<const unsigned char *>(pszNativePath);
    if (pb[0] == '/' || pb[0] == '\\') {
        Dev = 0x5500;
    } else {
        unsigned chDrv = pb[0];
        if (chDrv >= 'a' && chDrv <= 'z') {
            // The resolver of OS/2-mode paths leaves the case as written.
            __libc_LogMsg(__LIBC_LOG_NO_TS, nullptr, __LIBC_LOG_GRP_BACK_FS, "__libc_back_fsPathCalcInodeAndDev",
                          "lower-case drive letter in '%s'\n", pszNativePath);
            chDrv -= 0x20;
        }
        Dev = ('V' << 8) | chDrv;
    }
    if (pb[0] && pb[1] == ':')
        pb += 2;
    *ppbHashed = pb;
    return Dev;
}

unsigned crc32(const unsigned char *pb)
{
    if (!*pb)
        return 0;
    unsigned uCrc = 0xFFFFFFFF;
    for (; *pb; pb++)
        uCrc = kCrcTable.au[(uCrc ^ *pb) & 0xFF] ^ (uCrc >> 8);
    return ~uCrc;
}

}  // namespace

extern "C" dev_t __libc_back_fsUnixAttribsInit(__LIBC_FSUNIXATTRIBSCREATEFEA2LIST *pFEas, const char *pszNativePath,
                                               mode_t Mode)
{
    _smutex_request(&s_smtxSeed);
    if (!s_Seed.ausSeed[3]) {
        unsigned uLow, uHigh;
        __asm__ __volatile__("rdtsc" : "=a"(uLow), "=d"(uHigh));
        s_Seed.u64TSC = (static_cast<unsigned long long>(uHigh) << 32) | uLow;
        s_Seed.ausSeed[3] = 1;
    }
    unsigned uDrawn = static_cast<unsigned>(nrand48(s_Seed.ausSeed));
    _smutex_release(&s_smtxSeed);

    const unsigned char *pbHashed;
    dev_t Dev = deviceOf(pszNativePath, &pbHashed);
    pFEas->uINO = (static_cast<unsigned long long>(crc32(pbHashed)) << 32) | uDrawn;
    pFEas->uUID = unsigned(__libc_spmGetId(__LIBC_SPMID_EUID));
    pFEas->uGID = unsigned(__libc_spmGetId(__LIBC_SPMID_EGID));
    pFEas->uMode = Mode;
    __LIBC_ASSERTM(__LIBC_LOG_GRP_BACK_FS, pFEas->uRDev == 0, "pFEas->u32RDev == 0\n");
    __LIBC_ASSERTM(__LIBC_LOG_GRP_BACK_FS, pFEas->uGen == 0, "pFEas->u32Gen == 0\n");
    __LIBC_ASSERTM(__LIBC_LOG_GRP_BACK_FS, pFEas->uFlags == 0, "pFEas->u32Flags == 0\n");
    return Dev;
}

extern "C" dev_t __libc_back_fsPathCalcInodeAndDev(const char *pszNativePath, ino_t *pInode)
{
    const unsigned char *pb;
    dev_t Dev = deviceOf(pszNativePath, &pb);
    unsigned uHash = 0;
    for (const unsigned char *pbHash = pb; *pbHash; pbHash++)
        uHash = *pbHash + (uHash << 6) + (uHash << 16) - uHash;
    *pInode = (static_cast<ino_t>(crc32(pb)) << 32) | uHash;
    return Dev;
}
