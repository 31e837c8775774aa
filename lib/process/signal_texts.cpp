// The texts of the signals: their descriptions and short names, 64 entries
// each, constant.
#include <signal.h>

// Defines two parallel tables indexed by signal number, one of descriptions and one of short
// names, and the count of their entries. Each has 33 written entries, 0 to 32, and 31 real-time
// ones generated from the one list in RT_SIGNALS, which makes 64.
#define RT_SIGNALS(X)                                                                                   \
    X(0) X(1) X(2) X(3) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(11) X(12) X(13) X(14) X(15) X(16) X(17) \
    X(18) X(19) X(20) X(21) X(22) X(23) X(24) X(25) X(26) X(27) X(28) X(29) X(30)

// The literals join and the comma ends the entry: RT_TEXT(3) gives "Real time signal 3", as one
// element.
#define RT_TEXT(n) "Real time signal " #n,
#define RT_NAME(n) "rt" #n,

// Position is the signal number, so an entry may not be moved or dropped; real-time signal 0 lands
// at index 33.
const char *const sys_siglist[] = {
    "Signal 0",
    "Hangup",
    "Interrupt",
    "Quit",
    "Illegal instruction",
    "Trace/BPT trap",
    "Abort trap",
    "EMT trap",
    "Floating point exception",
    "Killed",
    "Bus error",
    "Segmentation fault",
    "Bad system call",
    "Broken pipe",
    "Alarm clock",
    "Terminated",
    "Urgent I/O condition",
    "Suspended (signal)",
    "Suspended",
    "Continued",
    "Child exited",
    "Stopped (tty input)",
    "Stopped (tty output)",
    "I/O possible",
    "Cputime limit exceeded",
    "Filesize limit exceeded",
    "Virtual timer expired",
    "Profiling timer expired",
    "Window size changes",
    "Information request",
    "User defined signal 1",
    "User defined signal 2",
    "Ctrl-Break",
    RT_SIGNALS(RT_TEXT)
};

const char *const sys_signame[] = {
    "Signal 0", "hup",  "int",  "quit", "ill",  "trap", "abrt", "emt",    "fpe",  "kill",  "bus",
    "segv",     "sys",  "pipe", "alrm", "term", "urg",  "stop", "tstp",   "cont", "chld",  "ttin",
    "ttou",     "io",   "xcpu", "xfsz", "vtalrm", "prof", "winch", "info", "usr1", "usr2", "break",
    RT_SIGNALS(RT_NAME)
};

// Counts entry 0 too, so valid indexes run from 0 to 63.
const int sys_nsig = sizeof(sys_siglist) / sizeof(sys_siglist[0]);

static_assert(sizeof(sys_siglist) / sizeof(sys_siglist[0]) == 64, "64 signals");
static_assert(sizeof(sys_signame) / sizeof(sys_signame[0]) == 64, "64 signal names");
