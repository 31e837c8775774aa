/* The signal information record, 80 bytes, shared by the signal engine,
   the shared process manager (which copies it whole into its queued
   signal records) and the wait code. */
#ifndef _SYS__SIGINFO_H_
#define _SYS__SIGINFO_H_

union sigval {
    int sival_int;
    void *sival_ptr;
};

/* si_flags: the signal was queued (it may be pending more than once). */
#define __LIBC_SI_QUEUED    0x00000001

typedef struct __siginfo {
    int si_signo;
    int si_errno;
    int si_code;
    unsigned si_timestamp;      /* the system's millisecond count when raised */
    unsigned si_flags;
    int si_pid;                 /* the sender */
    int si_pgrp;
    unsigned si_tid;            /* the sending thread */
    unsigned si_uid;
    int si_status;
    void *si_addr;
    union sigval si_value;
    long si_band;
    int si_fd;
    unsigned auReserved[6];     /* always zero */
} siginfo_t;

#endif
