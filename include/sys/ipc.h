/* SysV inter-process communication: the permissions of an object. */
#ifndef _SYS_IPC_H_
#define _SYS_IPC_H_

#ifndef _KEY_T_DECLARED
typedef long key_t;
#define _KEY_T_DECLARED
#endif

struct ipc_perm {
    unsigned cuid;              /* creator's user and group */
    unsigned cgid;
    unsigned uid;               /* owner's user and group */
    unsigned gid;
    int mode;                   /* permission bits */
    unsigned short seq;         /* sequence number of the slot */
    key_t key;
};

#define IPC_R       000400      /* read */
#define IPC_W       000200      /* write or alter */
#define IPC_M       010000      /* change the control information */

#endif
