/* The library's logging facility and its assertions. Internal to the
   library; the entry points are exported for other libraries of the
   toolchain.

   A log instance is a file, a mutex and an optional table of groups that
   can be switched on and off. The default instance (pvInstance NULL) is
   the file "libc_%04x.log" (process id in hex) in the current directory,
   opened on the first report of a process in which LIBC_LOGGING is set;
   its groups all start on and the variable's words switch them, as
   __libc_LogGroupInit reads them. Without LIBC_LOGGING nothing is logged.

   Every report names a group in fGroupAndFlags: bits 0-15 the group, bit
   16 (__LIBC_LOG_FLAGS_FLUSH) flushes the file after the line. A group at
   or above the table's count (for example 0xFFFF) is always written.

   The formats understand %d %i %u %o %x %X %p %c %s, "%Z" + any one
   character + "d" (hex bytes at a pointer), flags, width, precision and
   the sizes hh h H l t z ll L j; bad pointers never crash a report. */
#ifndef _PELLANLIBC_LOGGING_H_
#define _PELLANLIBC_LOGGING_H_

#include <sys/cdefs.h>

/* One group of a table. */
typedef struct __libc_log_group {
    int fEnabled;                   /* non-zero: lines of the group are written */
    const char *pszGroupName;
} __libc_LOGGROUP, *__libc_PLOGGROUP;

/* A table of groups; lookups index paGroups with the group number. */
typedef struct __libc_log_groups {
    unsigned uBase;                 /* at most 0xFFFF */
    unsigned cGroups;
    __libc_LOGGROUP *paGroups;
} __libc_LOGGROUPS, *__libc_PLOGGROUPS;

/* The groups of the default instance. */
#define __LIBC_LOG_GRP_NOGROUP       0
#define __LIBC_LOG_GRP_PROCESS       1
#define __LIBC_LOG_GRP_HEAP          2
#define __LIBC_LOG_GRP_STREAM        3
#define __LIBC_LOG_GRP_IO            4
#define __LIBC_LOG_GRP_STRING        5
#define __LIBC_LOG_GRP_LOCALE        6
#define __LIBC_LOG_GRP_REGEX         7
#define __LIBC_LOG_GRP_MATH          8
#define __LIBC_LOG_GRP_TIME          9
#define __LIBC_LOG_GRP_BSD_DB        10
#define __LIBC_LOG_GRP_GLIBC_POSIX   11
#define __LIBC_LOG_GRP_THREAD        12
#define __LIBC_LOG_GRP_MUTEX         13
#define __LIBC_LOG_GRP_SIGNAL        14
#define __LIBC_LOG_GRP_ENV           15
#define __LIBC_LOG_GRP_MMAN          16
#define __LIBC_LOG_GRP_FUTURE        17     /* safe semaphores, SysV IPC */
#define __LIBC_LOG_GRP_BACK_THREAD   18
#define __LIBC_LOG_GRP_BACK_PROCESS  19
#define __LIBC_LOG_GRP_BACK_SIGNAL   20
#define __LIBC_LOG_GRP_BACK_MMAN     21
#define __LIBC_LOG_GRP_BACK_LDR      22
#define __LIBC_LOG_GRP_BACK_FS       23
#define __LIBC_LOG_GRP_BACK_SPM      24
#define __LIBC_LOG_GRP_FORK          25
#define __LIBC_LOG_GRP_BACK_IO       26
#define __LIBC_LOG_GRP_INITTERM      27
#define __LIBC_LOG_GRP_BACKEND       28
#define __LIBC_LOG_GRP_MISC          29
#define __LIBC_LOG_GRP_BSD_GEN       30
#define __LIBC_LOG_GRP_GLIBC_MISC    31
#define __LIBC_LOG_GRP_SOCKET        32
#define __LIBC_LOG_GRP_TCPIP         33
#define __LIBC_LOG_GRP_ICONV         34
#define __LIBC_LOG_GRP_DLFCN         35
#define __LIBC_LOG_GRP_PTHREAD       36
#define __LIBC_LOG_GRP_DOSEX         37
#define __LIBC_LOG_GRP_COUNT         38
/* A group that no table holds: always written. */
#define __LIBC_LOG_GRP_ALWAYS        0xFFFF

/* Bit of fGroupAndFlags: flush the file buffers after the line. */
#define __LIBC_LOG_FLAGS_FLUSH       0x10000

/* The entry timestamp of a report that prints no elapsed time. */
#define __LIBC_LOG_NO_TS             0xFFFFFFFFU

__BEGIN_DECLS

__LIBC_EXPORT void *__libc_LogInit(unsigned fFlags, __libc_PLOGGROUPS pGroups, const char *pszFilenameFormat, ...);
__LIBC_EXPORT void __libc_LogGroupInit(__libc_PLOGGROUPS pGroups, const char *pszEnvVar);

/* Entry: returns the timestamp that the function's later reports pass. */
__LIBC_EXPORT unsigned __libc_LogEnter(void *pvInstance, unsigned fGroupAndFlags, const char *pszFunction,
                                       const char *pszFormat, ...);
__LIBC_EXPORT void __libc_LogLeave(unsigned uEnterTS, void *pvInstance, unsigned fGroupAndFlags,
                                   const char *pszFunction, const char *pszFormat, ...);
__LIBC_EXPORT void __libc_LogErrorLeave(unsigned uEnterTS, void *pvInstance, unsigned fGroupAndFlags,
                                        const char *pszFunction, const char *pszFile, unsigned uLine,
                                        const char *pszFormat, ...);
__LIBC_EXPORT void __libc_LogMsg(unsigned uEnterTS, void *pvInstance, unsigned fGroupAndFlags,
                                 const char *pszFunction, const char *pszFormat, ...);
__LIBC_EXPORT void __libc_LogError(unsigned uEnterTS, void *pvInstance, unsigned fGroupAndFlags,
                                   const char *pszFunction, const char *pszFile, unsigned uLine,
                                   const char *pszFormat, ...);
__LIBC_EXPORT void __libc_LogDumpHex(unsigned uEnterTS, void *pvInstance, unsigned fGroupAndFlags,
                                     const char *pszFunction, const void *pvData, unsigned cbData,
                                     const char *pszFormat, ...);
__LIBC_EXPORT void __libc_LogRaw(void *pvInstance, unsigned fGroupAndFlags, const char *pszString,
                                 unsigned cchMax);

/* A failed check of the library's own invariants: six "Asrt" lines to the
   log whatever the group, echoed to standard error and followed by a
   breakpoint exception unless LIBC_STRICT_DISABLED exists. Without a log
   instance it does nothing. */
__LIBC_EXPORT void __libc_LogAssert(void *pvInstance, unsigned fGroupAndFlags, const char *pszFunction,
                                    const char *pszFile, unsigned uLine, const char *pszExpression,
                                    const char *pszFormat, ...);

/* Memory probes: 1 when the range (or the string, up to its NUL or cchMax
   characters) can be read, or read and written, without a fault; 0 when
   it cannot. A zero length gives 1 without touching memory. */
__LIBC_EXPORT int __libc_StrictMemoryR(const void *pv, unsigned long cb);
__LIBC_EXPORT int __libc_StrictMemoryRW(void *pv, unsigned long cb);
__LIBC_EXPORT int __libc_StrictStringR(const char *psz, unsigned long cchMax);

__END_DECLS

/* The library's assertions: exactly one __libc_LogAssert per failed check. */
#define __LIBC_ASSERT(grp, expr) \
    ((expr) ? (void)0 : __libc_LogAssert(0, (grp), __func__, __FILE__, __LINE__, #expr, ""))
#define __LIBC_ASSERTM(grp, expr, ...) \
    ((expr) ? (void)0 : __libc_LogAssert(0, (grp), __func__, __FILE__, __LINE__, #expr, __VA_ARGS__))

#endif
