/* The process back ends: ids and credentials over the shared process
   manager, scheduling priority, and the OS/2 priority mapping. Results are
   the id, or 0, or a negated errno value. */
#ifndef _PELLANLIBC_BACK_PROCESS_H_
#define _PELLANLIBC_BACK_PROCESS_H_

#include <sys/cdefs.h>
#include <sys/types.h>

__BEGIN_DECLS

__LIBC_EXPORT int __libc_Back_processGetUid(void);
__LIBC_EXPORT int __libc_Back_processGetEffUid(void);
__LIBC_EXPORT int __libc_Back_processGetGid(void);
__LIBC_EXPORT int __libc_Back_processGetEffGid(void);
__LIBC_EXPORT int __libc_Back_processSetUid(uid_t uid);
__LIBC_EXPORT int __libc_Back_processSetUidAll(uid_t ruid, uid_t euid, uid_t svuid);
__LIBC_EXPORT int __libc_Back_processSetGid(gid_t gid);
__LIBC_EXPORT int __libc_Back_processSetGidAll(gid_t rgid, gid_t egid, gid_t svgid);
/* pid 0 or the caller's own; another process gives -EACCES. */
__LIBC_EXPORT int __libc_Back_processGetSid(pid_t pid);
__LIBC_EXPORT int __libc_Back_processGetPGrp(pid_t pid);

/* Nice values (-20..20) and OS/2 priorities (class * 256 + level). */
__LIBC_EXPORT int __libc_back_priorityUnixFromOS2(int iPrio);
__LIBC_EXPORT int __libc_back_priorityOS2FromUnix(int iNice);
/* iWhich: PRIO_PROCESS, PRIO_PGRP or PRIO_USER; idWho 0 is the caller's. */
__LIBC_EXPORT int __libc_Back_processGetPriority(int iWhich, long long idWho, int *piPrio);
__LIBC_EXPORT int __libc_Back_processSetPriority(int iWhich, long long idWho, int iPrio);

/* Spawning. The back end of __spawnve for a caller that already holds the
   exec mutex (posix_spawn, whose descriptor actions must stay unseen by
   other spawns); not exported. */
struct _new_proc;
int __libc_back_processSpawnExecHeld(struct _new_proc *pNP);
/* Whether ".cmd", ".bat" and ".btm" files are started through the command
   interpreter, and scripts whose first line names their interpreter
   through it (both 1). */
extern __LIBC_EXPORT int __libc_Back_gfProcessHandlePCBatchScripts;
extern __LIBC_EXPORT int __libc_Back_gfProcessHandleHashBangScripts;
/* The default shell into pszShell (cchShell bytes), the offset of the text
   its argument 0 is to be in *poffArg0, its option ("/c" or "-c") into
   pszOpt (at least 3 bytes): 0, -ENOENT, -ENAMETOOLONG or -EOVERFLOW. */
__LIBC_EXPORT int __libc_Back_processGetDefaultShell(char *pszShell, size_t cchShell, size_t *poffArg0, char *pszOpt,
                                                     size_t cchOpt);

__END_DECLS

#endif
