// The descriptor table's entry and operations as the library lays them
// out, and its entry points, for host drivers (which cannot include the
// library's headers beside the host's).
#pragma once

#include <stddef.h>
#include <sys/types.h>

extern "C" {

// Redeclares the library's records, constants and functions by hand, so that a test built with the
// host's headers can call the library and look into its descriptor entries. The static_asserts pin
// the record sizes, since both sides read the same memory and a shifted field would go unnoticed.
// Calls whose names the host also has are declared under a libc_ name. The namespace at the end
// holds the library's own flag and errno numbers, and err() reaches the library's errno; neither
// may be mixed with the host's macros.
struct LibcFH {
    unsigned fFlags;
    int iLookAhead;
    // Null for plain files, pipes and devices adopted from the platform; otherwise closing goes
    // through this table.
    const struct LibcFHOps *pOps;
    unsigned Dev;
    unsigned long long Inode;
    void *pFsInfo;
    // Source of the text that __libc_Back_ioFHToPath copies out; an entry without one gives
    // -kENOSYS.
    char *pszNativePath;
};
// Holds only with 4-byte pointers: four 4-byte fields, the 8-byte Inode at 16 and two pointers
// make 16+8+8 = 32.
static_assert(sizeof(LibcFH) == 32);

struct LibcFHOps {
    int enmType;
    // Returns 0 or a negative errno. __libc_FHClose keeps the entry on -kEIO but frees it on
    // -kEBADF and -kENOTSOCK.
    int (*pfnClose)(LibcFH *, int);
    int (*pfnRead)(LibcFH *, int, void *, size_t, size_t *);
    int (*pfnWrite)(LibcFH *, int, const void *, size_t, size_t *);
    void *apfnRest[6];
};

LibcFH *__libc_FH(int fh);
// Reports a bad number as -kEBADF in the result, where __libc_FH returns null and sets errno.
int __libc_FHEx(int fh, LibcFH **ppFH);
// An fh of -1 lets the library choose the number, which comes back in pfh.
int __libc_FHAllocate(int fh, unsigned fFlags, size_t cb, const LibcFHOps *pOps, LibcFH **ppFH, int *pfh);
int __libc_FHClose(int fh);
int __libc_FHSetFlags(LibcFH *pFH, int fh, unsigned fFlags);
// Takes a handle number, not a count: 10100 needs a limit of at least 10101.
int __libc_FHEnsureHandles(int fh);
int __libc_FHMoreHandles(void);
int *_errno(void);
extern int _fmode_bin;
extern unsigned _sys_ino;
int _heapchk(void);

// A path-rewrite rule and the engine's entry points.
struct PathRewrite {
    unsigned fFlags;
    const char *pszFrom;
    unsigned cchFrom;
    const char *pszTo;
    unsigned cchTo;
    unsigned auReserved[3];
};
int __libc_PathRewriteAdd(const PathRewrite *paRules, unsigned cRules);
int __libc_PathRewriteRemove(const PathRewrite *paRules, unsigned cRules);
int __libc_PathRewrite(const char *pszPath, char *pszBuf, unsigned cchBuf);

// The asm label names the symbol to link to, so the C++ name can differ and not clash with the
// host's read.
int libc_read(int, void *, size_t) __asm__("_std_read");
int libc_write(int, const void *, size_t) __asm__("_std_write");
int libc_close(int) __asm__("_std_close");
int libc_eof(int) __asm__("_std_eof");
int _crlf(char *, size_t, size_t *);

// Duplication, control, locks, pipes, seek, size and status.
struct LibcFlock {
    long long l_start;
    long long l_len;
    int l_pid;
    short l_type;
    short l_whence;
};
static_assert(sizeof(LibcFlock) == 24);
struct LibcTimespec {
    long tv_sec;
    long tv_nsec;
};
struct LibcStat {
    unsigned st_dev, st_attr;
    unsigned long long st_ino;
    unsigned st_mode;
    unsigned short st_nlink;
    unsigned st_uid, st_gid, st_rdev;
    int st_lspare;
    LibcTimespec st_atim, st_mtim, st_ctim;
    long long st_size, st_blocks;
    unsigned st_blksize, st_flags, st_gen;
    LibcTimespec st_birthtim;
    unsigned spare[2];
};
// st_nlink ends at 22 and two padding bytes bring st_uid to 24. The total of 108 is no multiple of
// 8, so it needs long long aligned to 4 bytes.
static_assert(sizeof(LibcStat) == 108 && offsetof(LibcStat, st_uid) == 24 && offsetof(LibcStat, st_birthtim) == 92);
int libc_dup(int) __asm__("_std_dup");
int libc_dup2(int, int) __asm__("_std_dup2");
int libc_fcntl(int, int, ...) __asm__("_std_fcntl");
int libc_pipe(int *) __asm__("_std_pipe");
int libc_flock(int, int) __asm__("_std_flock");
int libc_lockf(int, int, long long) __asm__("_std_lockf");
int libc_setmode(int, int) __asm__("_std_setmode");
long long libc_lseek(int, long long, int) __asm__("_std_lseek");
long long libc_tell(int) __asm__("_std_tell");
long long libc_filelength(int) __asm__("_std_filelength");
int libc_chsize(int, long long) __asm__("_std_chsize");
int libc_ftruncate(int, long long) __asm__("_std_ftruncate");
int libc_fsync(int) __asm__("_std_fsync");
void libc_sync(void) __asm__("_std_sync");
int libc_fstat(int, LibcStat *) __asm__("_std_fstat");
struct LibcStatfs {
    int f_spare2, f_bsize, f_iosize, f_blocks, f_bfree, f_bavail, f_files, f_ffree;
    int f_fsid[2];
    unsigned f_owner;
    int f_type, f_flags, f_syncwrites, f_asyncwrites;
    char f_fstypename[16];
    char f_mntonname[80];
    int f_syncreads, f_asyncreads;
    short f_spares1;
    char f_mntfromname[80];
    short f_spares2;
    int f_spare[2];
};
// f_spares1 ends at 166, the 80 characters at 246 and f_spares2 at 248, so f_spare follows without
// padding.
static_assert(sizeof(LibcStatfs) == 256);
int libc_open(const char *, int, ...) __asm__("_std_open");
int libc_sopen(const char *, int, int, ...) __asm__("_std_sopen");
int libc_creat(const char *, unsigned) __asm__("_std_creat");
int libc_stat(const char *, LibcStat *) __asm__("_std_stat");
int libc_lstat(const char *, LibcStat *) __asm__("_std_lstat");
int libc_access(const char *, int) __asm__("_std_access");
int libc_eaccess(const char *, int) __asm__("_std_eaccess");
int libc_truncate(const char *, long long) __asm__("_std_truncate");
int __libc_back_fsNativeFileStat(const char *, LibcStat *);
int __libc_Back_fsStat(const char *, LibcStatfs *);
int __libc_Back_fsStatFH(int, LibcStatfs *);
int __libc_Back_fsStats(LibcStatfs *, unsigned, unsigned);
extern unsigned __libc_gfsUMask;
int __libc_spmSetUidAll(unsigned, unsigned, unsigned);
int __libc_spmSetGidAll(unsigned, unsigned, unsigned);
extern signed char g_achUnixEAsOverrides[26];
int _imphandle(int);
int __dup(int);
int __close(int);
int __libc_Back_ioFHToPath(int, char *, size_t);
int __libc_Back_ioFileSizeSet(int, long long, int);
long long __libc_Back_ioSeek(int, long long, int);
int __libc_Back_fsFileStatFH(int, LibcStat *);
char *_hstrdup(const char *);
// When zero, offsets past 2 GB are refused with kEOVERFLOW.
extern int __libc_gfHaveLFS;
extern unsigned _pipe_size;
}

namespace libc {

// The library's flag bits and errno values.
enum : unsigned {
    // The access mode is a number in the low two bits, and kO_RDONLY is 0, so mask with 3 and
    // compare.
    kO_RDONLY = 0, kO_WRONLY = 1, kO_RDWR = 2, kO_NONBLOCK = 4, kO_APPEND = 8, kO_NOINHERIT = 0x1000,
    kO_BINARY = 0x20000, kO_TEXT = 0x40000, kCTRLZ_SEEN = 0x100000, kCR_PENDING = 0x400000, kCRLF_TRANSLATED = 0x800000,
    // The kinds are values in one field, not separate bits: kF_PIPE equals kF_FILE | kF_DEV. Mask
    // with kTYPEMASK before comparing.
    kTYPEMASK = 0x0F000000, kF_FILE = 0x01000000, kF_DEV = 0x02000000, kF_PIPE = 0x03000000, kF_SOCKET = 0x04000000,
    kCLOEXEC = 0x10000000,
};
enum : int { kEIO = 5, kEBADF = 9, kENOMEM = 12, kEACCES = 13, kENOSPC = 28, kEPIPE = 32, kEAGAIN = 35, kENOTSOCK = 38 };
enum : int { kENOENT = 2, kEINVAL = 22, kEMFILE = 24, kESPIPE = 29, kENOSYS = 78, kEOVERFLOW = 84 };
enum : int { kF_DUPFD = 0, kF_GETFD, kF_SETFD, kF_GETFL, kF_SETFL, kF_GETOWN, kF_SETOWN, kF_GETLK, kF_SETLK, kF_SETLKW };
// Types start at 1, so a zeroed LibcFlock names no lock and is refused.
enum : short { kF_RDLCK = 1, kF_UNLCK = 2, kF_WRLCK = 3 };
enum : int { kLOCK_SH = 1, kLOCK_EX = 2, kLOCK_NB = 4, kLOCK_UN = 8 };
enum : unsigned { kO_CREAT = 0x200, kO_TRUNC = 0x400, kO_EXCL = 0x800, kO_NOFOLLOW = 0x100, kO_SIZE = 0x80000,
                  kF_DIR = 0x05000000 };
enum : int { kEEXIST = 17, kENOTDIR = 20, kEISDIR = 21, kEMLINK = 31, kEOPNOTSUPP = 45, kEFAULT = 14 };

// A reference, so a test can also clear the library's errno by assigning to it.
inline int &err()
{
    return *_errno();
}

}  // namespace libc
