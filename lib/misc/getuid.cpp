// getuid, geteuid, getgid and getegid: the identities the shared process
// manager holds for the process; they cannot fail.
#include <unistd.h>
#include <PellanLIBC/back_process.h>

uid_t getuid(void) { return uid_t(__libc_Back_processGetUid()); }
uid_t geteuid(void) { return uid_t(__libc_Back_processGetEffUid()); }
gid_t getgid(void) { return gid_t(__libc_Back_processGetGid()); }
gid_t getegid(void) { return gid_t(__libc_Back_processGetEffGid()); }
