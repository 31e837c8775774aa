/* The records a directory descriptor reads: 280 bytes each. */
#ifndef _DIRENT_H_
#define _DIRENT_H_

#include <sys/cdefs.h>
#include <sys/types.h>

#define DT_UNKNOWN  0
#define DT_DIR      4
#define DT_REG      8

struct dirent {
    unsigned d_fileno;          /* @0: the low half of the entry's inode number */
    unsigned short d_reclen;    /* @4: 280 */
    unsigned char d_type;       /* @6: DT_DIR or DT_REG */
    unsigned char d_namlen;     /* @7 */
    char d_name[257];           /* @8 */
    unsigned char d_attr;       /* @265: OS/2 attributes, when filled */
    unsigned short d_time;      /* @266 */
    unsigned short d_date;      /* @268 */
    unsigned d_size;            /* @272 */
    unsigned d_sizehigh;        /* @276 */
};

#define d_ino d_fileno

#endif
