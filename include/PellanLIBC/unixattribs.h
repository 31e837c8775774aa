/* Unix attributes of files kept in extended attributes, and the device and
   inode numbers of files without them. Internal to the library; exported
   for its tests. */
#ifndef _PELLANLIBC_UNIXATTRIBS_H_
#define _PELLANLIBC_UNIXATTRIBS_H_

#include <sys/cdefs.h>
#include <sys/types.h>

__BEGIN_DECLS

/* The device number of a native path ('V' << 8 | its drive letter, 0x5500
   for a UNC path) and, through pInode, the inode number derived from it:
   the CRC-32 of the path after its drive above the 65599 hash. */
__LIBC_EXPORT dev_t __libc_back_fsPathCalcInodeAndDev(const char *pszNativePath, ino_t *pInode);

__END_DECLS

#endif
