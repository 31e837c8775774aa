/* The scheduling parameter and policies, shared by <spawn.h> and
   <sched.h>. */
#ifndef _SYS__SCHED_H_
#define _SYS__SCHED_H_

#define SCHED_FIFO      1
#define SCHED_OTHER     2
#define SCHED_RR        3

struct sched_param {
    int sched_priority;
};

#endif
