/* File-system information objects: one per drive letter, reference
   counted, refreshed when their first reference is taken after a time
   without any. Internal to the library; exported for its tests. */
#ifndef _PELLANLIBC_FSINFO_H_
#define _PELLANLIBC_FSINFO_H_

#include <sys/cdefs.h>

typedef struct __libc_FileSystemInfo {
    volatile int cRefs;
    unsigned short fZeroNewBytes : 1;   /* the file system zeroes the bytes a file gains */
    unsigned short fUnixEAs : 1;        /* Unix attributes live in extended attributes */
    unsigned short fChOwnRestricted : 1;
    unsigned short fNoNameTrunc : 1;
    unsigned short cFileSizeBits : 7;
    unsigned short cchMaxPath;
    unsigned short cchMaxName;
    unsigned short cchMaxSymlink;
    unsigned short cMaxLinks;
    unsigned short cchMaxTermCanon;
    unsigned short cchMaxTermInput;
    unsigned cbPipeBuf;
    unsigned cbBlock;
    unsigned short uXferAlign;
    unsigned short cbXferIncr;
    unsigned cbXferMax;
    unsigned cbXferMin;
    unsigned Dev;                       /* 'V' << 8 | the drive letter */
    char szName[16];                    /* the file-system driver */
    char szMountpoint[4];               /* "C:" */
} __LIBC_FSINFO, *__LIBC_PFSINFO;

__BEGIN_DECLS

__LIBC_EXPORT __LIBC_PFSINFO __libc_back_fsInfoObjByDev(unsigned Dev);
__LIBC_EXPORT __LIBC_PFSINFO __libc_back_fsInfoObjByPath(const char *pszNativePath);
__LIBC_EXPORT __LIBC_PFSINFO __libc_back_fsInfoObjByPathCached(const char *pszNativePath, __LIBC_PFSINFO pCached);
__LIBC_EXPORT __LIBC_PFSINFO __libc_back_fsInfoObjAddRef(__LIBC_PFSINFO pFsInfo);
__LIBC_EXPORT void __libc_back_fsInfoObjRelease(__LIBC_PFSINFO pFsInfo);
__LIBC_EXPORT int __libc_back_fsInfoSupportUnixEAs(const char *pszNativePath);
__LIBC_EXPORT int __libc_back_fsInfoPathConf(__LIBC_PFSINFO pFsInfo, int iName, long *plValue);
__LIBC_EXPORT int __libc_Back_fsPathConf(const char *pszPath, int iName, long *plValue);
__LIBC_EXPORT int __libc_Back_ioPathConf(int fh, int iName, long *plValue);

__END_DECLS

#endif
