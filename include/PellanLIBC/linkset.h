/* Link-time sets of the library: lists that every source file may add an
   entry to, gathered by the linker (lib/corvx0_sets.ld) into the set form:
   the word 0xFFFFFFFE, the entries, a zero word. Internal to the library.

   __crtinit1__   run forwards by the first _CRT_init
   __crtexit1__   run backwards by the last _CRT_term
   __fork_parent1__, __fork_child1__
                  pointers to the fork callbacks of the parent and the
                  child stage; the fork engine sorts them by priority
   __libc_sysctl_set__
                  the oids of the sysctl tree, registered in order
                  (lib/misc/sysctl_internal.h)

   Entries of the two C runtime sets run in the order of their key, a
   four-digit number; the library's entries take these keys:
     __crtinit1__: 0100 spmCrtInit1, 0200 dosexInit, 0300 tcpipInit (4.4
                   stack), 0310 tcpipInit (4.3 stack), 0400 _init_streams,
                   0500 _init1_tmp, 0600 waitInit
     __crtexit1__: 0100 _exit_streams, 0200 __libc_back_processWaitNotifyTerm
                   (run backwards: the wait machinery stops first) */
#ifndef _PELLANLIBC_LINKSET_H_
#define _PELLANLIBC_LINKSET_H_

#include <PellanLIBC/fork.h>

/* The set-form marker that starts every set. */
#define __LIBC_SET_MARKER 0xFFFFFFFEU

__BEGIN_DECLS
extern void *__crtinit1__[];
extern void *__crtexit1__[];
extern __LIBC_PFORKCALLBACK __fork_parent1__[];
extern __LIBC_PFORKCALLBACK __fork_child1__[];
__END_DECLS

#define __LIBC_SET_SECTION(set, key, name) ".libc_set." #set "." #key "." #name

/* Adds the function fn to __crtinit1__ or __crtexit1__ with the order key. */
#define __LIBC_CRTINIT1(key, fn) \
    static void *__crtinit1_##fn __attribute__((__used__, __section__(__LIBC_SET_SECTION(__crtinit1__, key, fn)))) = (void *)(fn)
#define __LIBC_CRTEXIT1(key, fn) \
    static void *__crtexit1_##fn __attribute__((__used__, __section__(__LIBC_SET_SECTION(__crtexit1__, key, fn)))) = (void *)(fn)

/* Adds a fork callback record {fn, priority} to the parent or child set. */
#define __LIBC_FORK_PARENT1(fn, prio) \
    static __LIBC_FORKCALLBACK __fork_parent1_rec_##fn = {(fn), (prio)}; \
    static __LIBC_PFORKCALLBACK __fork_parent1_##fn \
        __attribute__((__used__, __section__(__LIBC_SET_SECTION(__fork_parent1__, 0000, fn)))) = &__fork_parent1_rec_##fn
#define __LIBC_FORK_CHILD1(fn, prio) \
    static __LIBC_FORKCALLBACK __fork_child1_rec_##fn = {(fn), (prio)}; \
    static __LIBC_PFORKCALLBACK __fork_child1_##fn \
        __attribute__((__used__, __section__(__LIBC_SET_SECTION(__fork_child1__, 0000, fn)))) = &__fork_child1_rec_##fn

#endif
