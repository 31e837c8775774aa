// getpid and getppid: the ids start-up stored; no call.
#include <unistd.h>

#include <PellanLIBC/initterm.h>

pid_t getpid(void) { return _sys_pid; }
pid_t getppid(void) { return _sys_ppid; }
