/* posix_spawn: a program started with descriptor actions applied for it
   (closes, dup2s and opens, in order) and attributes that are kept but
   do not change how it starts. All return 0 or an errno value. */
#ifndef _SPAWN_H_
#define _SPAWN_H_

#include <sys/cdefs.h>
#include <sys/_sched.h>
#include <sys/_sigset.h>
#include <sys/types.h>

/* The flags of the attributes. */
#define POSIX_SPAWN_RESETIDS        0x01
/* Each flag is a separate bit, so flags combine with OR: 0x02 | 0x08 gives 0x0A. All six together
   make 0x3F, which fits the short that holds them. */
#define POSIX_SPAWN_SETPGROUP       0x02
#define POSIX_SPAWN_SETSIGDEF       0x04
#define POSIX_SPAWN_SETSIGMASK      0x08
#define POSIX_SPAWN_SETSCHEDPARAM   0x10
#define POSIX_SPAWN_SETSCHEDULER    0x20

/* One descriptor action. */
struct __spawn_action {
    /* The tag tells which union member is valid; reading another one misreads the record. The
       enumerators start at 0, so a zero-filled record reads as a close of descriptor 0. */
    enum { spawn_do_close, spawn_do_dup2, spawn_do_open } tag;
    union {
        struct {
            int fd;
        } close_action;
        struct {
            int fd;
            int newfd;
        } dup2_action;
        struct {
            int fd;
            /* Assigning the record copies only this pointer, so two records would then share one
               string. */
            char *path;         /* a copy of the caller's */
            int oflag;
            mode_t mode;
        } open_action;
    } action;
};

typedef struct {
    int __allocated;
    int __used;
    /* The array lies outside the object: a plain structure assignment leaves both objects pointing
       at the same actions. */
    struct __spawn_action *__actions;
    /* Callers hold this object by value, so its size is part of the binary interface. A new int
       field can take one of these 16 words without changing that size. */
    int __pad[16];
} posix_spawn_file_actions_t;

typedef struct {
    short int __flags;
    pid_t __pgrp;
    __sigset_t __sd;
    __sigset_t __ss;
    struct sched_param __sp;
    int __policy;
    int __pad[16];
} posix_spawnattr_t;

__BEGIN_DECLS

__LIBC_STD(int, posix_spawn, (pid_t *__restrict, const char *__restrict, const posix_spawn_file_actions_t *,
                              const posix_spawnattr_t *__restrict, char *const[], char *const[]));
__LIBC_STD(int, posix_spawnp, (pid_t *__restrict, const char *__restrict, const posix_spawn_file_actions_t *,
                               const posix_spawnattr_t *__restrict, char *const[], char *const[]));
/* The common back end: fUsePath searches the program on the path. */
__LIBC_EXPORT int __spawni(pid_t *__restrict, const char *__restrict, const posix_spawn_file_actions_t *,
                           const posix_spawnattr_t *__restrict, char *const[], char *const[], int __fUsePath);

/* Must run before an action is added or the object is passed to a spawn; after destroy the object
   needs it again. */
__LIBC_STD(int, posix_spawn_file_actions_init, (posix_spawn_file_actions_t *));
__LIBC_STD(int, posix_spawn_file_actions_destroy, (posix_spawn_file_actions_t *));
/* The order of the calls matters: adddup2 of 5 to 1 and then addclose of 5 leaves the file on 1,
   while closing 5 first leaves dup2 nothing to copy. */
__LIBC_STD(int, posix_spawn_file_actions_addclose, (posix_spawn_file_actions_t *, int));
__LIBC_STD(int, posix_spawn_file_actions_adddup2, (posix_spawn_file_actions_t *, int, int));
__LIBC_STD(int, posix_spawn_file_actions_addopen, (posix_spawn_file_actions_t *__restrict, int,
                                                   const char *__restrict, int, mode_t));

__LIBC_STD(int, posix_spawnattr_init, (posix_spawnattr_t *));
__LIBC_STD(int, posix_spawnattr_destroy, (posix_spawnattr_t *));
/* The getters deliver through the second pointer because the return value carries the error
   number. */
__LIBC_STD(int, posix_spawnattr_getflags, (const posix_spawnattr_t *__restrict, short int *__restrict));
__LIBC_STD(int, posix_spawnattr_setflags, (posix_spawnattr_t *, short int));
__LIBC_STD(int, posix_spawnattr_getpgroup, (const posix_spawnattr_t *__restrict, pid_t *__restrict));
__LIBC_STD(int, posix_spawnattr_setpgroup, (posix_spawnattr_t *, pid_t));
/* The sets use __sigset_t, the type behind sigset_t, so this header does not need signal.h. */
__LIBC_STD(int, posix_spawnattr_getsigdefault, (const posix_spawnattr_t *__restrict, __sigset_t *__restrict));
__LIBC_STD(int, posix_spawnattr_setsigdefault, (posix_spawnattr_t *__restrict, const __sigset_t *__restrict));
__LIBC_STD(int, posix_spawnattr_getsigmask, (const posix_spawnattr_t *__restrict, __sigset_t *__restrict));
__LIBC_STD(int, posix_spawnattr_setsigmask, (posix_spawnattr_t *__restrict, const __sigset_t *__restrict));
__LIBC_STD(int, posix_spawnattr_getschedparam, (const posix_spawnattr_t *__restrict,
                                                struct sched_param *__restrict));
__LIBC_STD(int, posix_spawnattr_setschedparam, (posix_spawnattr_t *__restrict,
                                                const struct sched_param *__restrict));
__LIBC_STD(int, posix_spawnattr_getschedpolicy, (const posix_spawnattr_t *__restrict, int *__restrict));
__LIBC_STD(int, posix_spawnattr_setschedpolicy, (posix_spawnattr_t *, int));

__END_DECLS

#endif
