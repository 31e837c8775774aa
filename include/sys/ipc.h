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

#define IPC_PRIVATE ((key_t)0)  /* a new object that no key names */
#define IPC_CREAT   001000      /* create when the key is not found */
#define IPC_EXCL    002000      /* with IPC_CREAT: fail when it is */
#define IPC_NOWAIT  004000      /* fail rather than wait */

#define IPC_RMID    0           /* remove */
#define IPC_SET     1           /* set owner and permissions */
#define IPC_STAT    2           /* read the control record */
#define IPC_INFO    3           /* the limits */

#endif
