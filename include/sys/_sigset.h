/* The signal set: 64 signals in two 32-bit words, signal n at bit n-1 of
   the set. Shared by <signal.h> and the library's per-thread block. */
#ifndef _SYS__SIGSET_H_
#define _SYS__SIGSET_H_

typedef struct __sigset {
    unsigned long __bitmap[2];
} __sigset_t;

#endif
