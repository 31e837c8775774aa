/* The management information base of sysctl: names are arrays of
   numbers, one per level of the tree. */
#ifndef _SYS_SYSCTL_H_
#define _SYS_SYSCTL_H_

#include <sys/cdefs.h>
#include <sys/types.h>

/* The longest name, in levels. */
#define CTL_MAXNAME 24

/* The kind of an oid: flags in the high bits, the type in the low four. */
#define CTLTYPE             0x0000000f
#define CTLTYPE_NODE        1
#define CTLTYPE_INT         2
#define CTLTYPE_STRING      3

#define CTLFLAG_RD          0x80000000  /* may be read */
#define CTLFLAG_WR          0x40000000  /* may be written */
#define CTLFLAG_RW          (CTLFLAG_RD | CTLFLAG_WR)
#define CTLFLAG_NOLOCK      0x20000000  /* requests take no lock */
#define CTLFLAG_ANYBODY     0x10000000  /* anybody may write it, not only root */
#define CTLFLAG_SKIP        0x01000000  /* hidden from the "next" walk */

/* The top level. */
#define CTL_UNSPEC          0   /* the meta-nodes */
#define CTL_KERN            1   /* kernel, limits */
#define CTL_VM              2   /* virtual memory */
#define CTL_VFS             3   /* file systems */
#define CTL_NET             4   /* network */
#define CTL_DEBUG           5   /* debugging */
#define CTL_HW              6   /* hardware */
#define CTL_MACHDEP         7   /* machine dependent */
#define CTL_USER            8   /* user level */
#define CTL_OS2             9   /* OS/2 */
#define CTL_P1003_1B        10  /* POSIX 1003.1B */
#define CTL_MAXID           11

/* CTL_KERN */
#define KERN_ARGMAX         8
#define KERN_POSIX1         17
#define KERN_NGROUPS        18
#define KERN_JOB_CONTROL    19
#define KERN_SAVED_IDS      20
#define KERN_BOOTTIME       21
#define KERN_BOOTFILE       26

/* CTL_HW */
#define HW_MACHINE          1
#define HW_MODEL            2
#define HW_NCPU             3
#define HW_BYTEORDER        4
#define HW_PAGESIZE         7
#define HW_MACHINE_ARCH     11

/* CTL_USER: the POSIX.2 limits and options, answered from constants. */
#define USER_CS_PATH            1   /* string: the PATH that finds the standard utilities */
#define USER_BC_BASE_MAX        2
#define USER_BC_DIM_MAX         3
#define USER_BC_SCALE_MAX       4
#define USER_BC_STRING_MAX      5
#define USER_COLL_WEIGHTS_MAX   6
#define USER_EXPR_NEST_MAX      7
#define USER_LINE_MAX           8
#define USER_RE_DUP_MAX         9
#define USER_POSIX2_VERSION     10
#define USER_POSIX2_C_BIND      11
#define USER_POSIX2_C_DEV       12
#define USER_POSIX2_CHAR_TERM   13
#define USER_POSIX2_FORT_DEV    14
#define USER_POSIX2_FORT_RUN    15
#define USER_POSIX2_LOCALEDEF   16
#define USER_POSIX2_SW_DEV      17
#define USER_POSIX2_UPE         18
#define USER_STREAM_MAX         19
#define USER_TZNAME_MAX         20
#define USER_MAXID              21

/* The meta-nodes below CTL_UNSPEC. */
#define CTL_SYSCTL_NAME         1   /* the dotted name of the oid behind */
#define CTL_SYSCTL_NEXT         2   /* the oid after the one behind */
#define CTL_SYSCTL_NAME2OID     3   /* the numbers of the dotted name given as the new value */
#define CTL_SYSCTL_OIDFMT       4   /* the kind and the format */
#define CTL_SYSCTL_OIDDESCR     5   /* the description */

struct sysctl_oid;
struct sysctl_req;

/* A list of oids, sorted by number. */
struct sysctl_oid_list {
    struct sysctl_oid *slh_first;
};

/* The function of an oid: a node's gets the rest of the name (arg1 the
   numbers, arg2 their count), a leaf's its own two arguments. 0 or an
   errno value. */
typedef int sysctl_handler_t(struct sysctl_oid *oidp, void *arg1, int arg2, struct sysctl_req *req);

/* One oid of the tree. */
struct sysctl_oid {
    struct sysctl_oid_list *oid_parent;     /* the list it belongs to */
    struct sysctl_oid *oid_link;            /* the next in that list */
    int oid_number;                         /* -1 at registration: the next automatic number */
    unsigned int oid_kind;                  /* CTLFLAG_ | CTLTYPE_ */
    void *oid_arg1;                         /* a node's children; a leaf's value or string */
    int oid_arg2;                           /* a constant's value; a string's buffer size */
    const char *oid_name;
    sysctl_handler_t *oid_handler;
    const char *oid_fmt;                    /* "N", "I", "UI", "A", "S,timeval", ... */
    int oid_refcnt;                         /* how often an oid of this name was registered */
    const char *descr;
};

/* One request: the caller's output and input buffers and how far the
   handlers got in each. */
struct sysctl_req {
    void *td;
    int lock;
    void *oldptr;
    size_t oldlen;                          /* the size of the output buffer */
    size_t oldidx;                          /* bytes produced; may pass oldlen */
    int (*oldfunc)(struct sysctl_req *, const void *, size_t);
    const void *newptr;
    size_t newlen;
    size_t newidx;                          /* bytes consumed */
    int (*newfunc)(struct sysctl_req *, void *, size_t);
    size_t validlen;                        /* the part of the output buffer that may be written */
};

__BEGIN_DECLS

/* The value of the oid of the name (namelen numbers, 2 to CTL_MAXNAME)
   into oldp, *oldlenp bytes, with *oldlenp set to the length produced; a
   new value from newp, newlen bytes. 0, or -1 with errno. */
__LIBC_STD(int, sysctl, (const int *, unsigned int, void *, size_t *, const void *, size_t));

__END_DECLS

#endif
