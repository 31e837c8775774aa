/* Unix attributes of files kept in extended attributes, and the device and
   inode numbers of files without them. Internal to the library; exported
   for its tests. */
#ifndef _PELLANLIBC_UNIXATTRIBS_H_
#define _PELLANLIBC_UNIXATTRIBS_H_

#include <sys/cdefs.h>
#include <sys/types.h>

/* The value types of the attributes. */
#define __LIBC_EAT_ASCII    0xFFFD
#define __LIBC_EAT_BINARY   0xFFFE

/* One FEA2 record of a 4-byte value (the name of cchName characters), and
   the same of an 8-byte value; each is padded to 4 bytes as it comes. */
#define __LIBC_FEA2_RECORD(prefix, cchName, type, cbPad)                     \
    unsigned off##prefix;                                                    \
    unsigned char f##prefix##EA;                                             \
    unsigned char cb##prefix##Name;                                          \
    unsigned short cb##prefix##Value;                                        \
    char sz##prefix##Name[(cchName) + 1];                                    \
    unsigned short us##prefix##Type;                                         \
    unsigned short cb##prefix##Data;                                         \
    type u##prefix;                                                          \
    char ach##prefix##Align[cbPad];

/* The attributes of a new file, as one FEA2LIST of 176 bytes. */
typedef struct __attribute__((__packed__)) __libc_FsUnixAttribsCreateFEA2List {
    unsigned cbList;
    __LIBC_FEA2_RECORD(UID, 3, unsigned, 4)
    __LIBC_FEA2_RECORD(GID, 3, unsigned, 4)
    __LIBC_FEA2_RECORD(Mode, 4, unsigned, 3)
    __LIBC_FEA2_RECORD(INO, 3, unsigned long long, 4)
    __LIBC_FEA2_RECORD(RDev, 4, unsigned, 3)
    __LIBC_FEA2_RECORD(Gen, 3, unsigned, 4)
    __LIBC_FEA2_RECORD(Flags, 5, unsigned, 2)
} __LIBC_FSUNIXATTRIBSCREATEFEA2LIST;

/* The attributes of a new symbolic link: the list above with every record
   critical, then the SYMLINK record with the target. */
typedef struct __attribute__((__packed__)) __libc_FsUnixAttribsCreateSymlinkFEA2List {
    __LIBC_FSUNIXATTRIBSCREATEFEA2LIST Core;
    unsigned offSymlink;
    unsigned char fSymlinkEA;
    unsigned char cbSymlinkName;
    unsigned short cbSymlinkValue;
    char szSymlinkName[8];
    unsigned short usSymlinkType;
    unsigned short cbSymlinkData;
    char szSymlink[260];
} __LIBC_FSUNIXATTRIBSCREATESYMLINKFEA2LIST;

/* The names of all eight attributes, SYMLINK first, as one GEA2LIST. */
typedef struct __attribute__((__packed__)) __libc_FsUnixAttribsGEA2List {
#define __LIBC_GEA2_RECORD(prefix, cchPadded) \
    unsigned off##prefix;                    \
    unsigned char cb##prefix##Name;          \
    char sz##prefix##Name[cchPadded];
    unsigned cbList;
    __LIBC_GEA2_RECORD(Symlink, 11)
    __LIBC_GEA2_RECORD(UID, 7)
    __LIBC_GEA2_RECORD(GID, 7)
    __LIBC_GEA2_RECORD(Mode, 7)
    __LIBC_GEA2_RECORD(INO, 7)
    __LIBC_GEA2_RECORD(RDev, 7)
    __LIBC_GEA2_RECORD(Gen, 7)
    __LIBC_GEA2_RECORD(Flags, 7)
#undef __LIBC_GEA2_RECORD
} __LIBC_BACK_FSUNIXATTRIBSGEA2LIST;

/* GEA2 lists of one name: MODE (14 bytes) and SYMLINK (17 bytes). */
typedef struct __attribute__((__packed__)) __libc_FsUnixAttribsGEA2ListMode {
    unsigned cbList;
    unsigned off;
    unsigned char cbName;
    char szName[5];
} __LIBC_FSUNIXATTRIBSGEA2LISTMODE;

typedef struct __attribute__((__packed__)) __libc_FsUnixAttribsGEA2ListSymlink {
    unsigned cbList;
    unsigned off;
    unsigned char cbName;
    char szName[8];
} __LIBC_FSUNIXATTRIBSGEA2LISTSYMLINK;

/* The stack lists of the mode and owner setters. */
typedef struct __attribute__((__packed__)) __libc_FsUnixAttribsSetMode {
    unsigned cbList;
    unsigned off;
    unsigned char fEA;
    unsigned char cbName;
    unsigned short cbValue;
    char szName[5];
    unsigned short usType;
    unsigned short cbData;
    unsigned u32Mode;
} __LIBC_FSUNIXATTRIBSSETMODE;

typedef struct __attribute__((__packed__)) __libc_FsUnixAttribsSetOwner {
    unsigned cbList;
    __LIBC_FEA2_RECORD(Uid, 3, unsigned, 4)
    __LIBC_FEA2_RECORD(Gid, 3, unsigned, 4)
} __LIBC_FSUNIXATTRIBSSETOWNER;

__BEGIN_DECLS

extern __LIBC_EXPORT const char __libc_gszSymlinkEA[8];
extern __LIBC_EXPORT const char __libc_gszUidEA[4];
extern __LIBC_EXPORT const char __libc_gszGidEA[4];
extern __LIBC_EXPORT const char __libc_gszModeEA[5];
extern __LIBC_EXPORT const char __libc_gszInoEA[4];
extern __LIBC_EXPORT const char __libc_gszRDevEA[5];
extern __LIBC_EXPORT const char __libc_gszGenEA[4];
extern __LIBC_EXPORT const char __libc_gszFlagsEA[6];
extern __LIBC_EXPORT const __LIBC_FSUNIXATTRIBSCREATEFEA2LIST __libc_gFsUnixAttribsCreateFEA2List;
extern __LIBC_EXPORT const __LIBC_FSUNIXATTRIBSCREATESYMLINKFEA2LIST __libc_gFsUnixAttribsCreateSymlinkFEA2List;
extern __LIBC_EXPORT const __LIBC_BACK_FSUNIXATTRIBSGEA2LIST __libc_gFsUnixAttribsGEA2List;
extern __LIBC_EXPORT const __LIBC_FSUNIXATTRIBSGEA2LISTMODE gGEA2ListMode;
extern __LIBC_EXPORT const __LIBC_FSUNIXATTRIBSGEA2LISTSYMLINK gGEA2ListSymlink;

/* Fills the INO, UID, GID and MODE values of a writable copy of the create
   list (or of the symbolic link template's Core) for a new file at the
   native path; returns the path's device number. */
__LIBC_EXPORT dev_t __libc_back_fsUnixAttribsInit(__LIBC_FSUNIXATTRIBSCREATEFEA2LIST *pFEas,
                                                  const char *pszNativePath, mode_t Mode);

/* The device number of a native path ('V' << 8 | its drive letter, 0x5500
   for a UNC path) and, through pInode, the inode number derived from it:
   the CRC-32 of the path after its drive above the 65599 hash. */
__LIBC_EXPORT dev_t __libc_back_fsPathCalcInodeAndDev(const char *pszNativePath, ino_t *pInode);

struct stat;
struct _EAOP2;
struct _FEA2LIST;

/* Reads all eight attributes of a file (by handle when hFile is not -1,
   else or then by path) into *pStat, which holds what OS/2 reported;
   fills st_ino and st_dev from the path when still 0. 0 or a negative
   errno value. */
__LIBC_EXPORT int __libc_back_fsUnixAttribsGet(int hFile, const char *pszNativePath, struct stat *pStat);

/* The MODE attribute alone: 0 with it in *pMode, -ENOTSUP (and 0) when
   the file has no valid one, or another negative errno value. */
__LIBC_EXPORT int __libc_back_fsUnixAttribsGetMode(int hFile, const char *pszNativePath, mode_t *pMode);

/* Writes an FEA2 list to a file by handle (hNative not -1) or by path,
   through the caller's EAOP2; the OS/2 return code. */
__LIBC_EXPORT unsigned __libc_back_fsNativeSetEAs(int hNative, const char *pszNativePath,
                                                  const struct _FEA2LIST *pEAs, struct _EAOP2 *pEaOp2);

__END_DECLS

#endif
