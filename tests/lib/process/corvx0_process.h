// The library's fast mutexes, thread database and errno as a host driver
// reaches them, and helpers for threads and child programs.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <os2.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "os2test.h"

extern "C" {
// The mutex exactly as the library lays it out.
struct LibFmutex {
    volatile unsigned long hev;
    volatile signed char fs;
    unsigned char flags;
    unsigned char padding[2];
    volatile unsigned long Owner;
    const char *pszDesc;
};
unsigned _fmutex_create2(LibFmutex *, unsigned, const char *);
unsigned _fmutex_open(LibFmutex *);
unsigned _fmutex_close(LibFmutex *);
void _fmutex_dummy(LibFmutex *);
unsigned _fmutex_request_internal(LibFmutex *, unsigned, signed char);
unsigned _fmutex_request_internal_must_complete(LibFmutex *, unsigned);
unsigned _fmutex_release_internal(LibFmutex *);
unsigned _fmutex_release_internal_must_complete(LibFmutex *);
extern PLINFOSEG __libc_GpFIBLIS;

void _smutex_request_internal(volatile unsigned char *);

// The fork registry's record as the library lays it out, and its lookup.
struct DosExEntry {
    DosExEntry *pNext;
    ULONG au[3];
};
DosExEntry *__libc_dosexFind(int, ULONG);
void __libc_dosexRelease(DosExEntry *);

int *_errno(void);
void *__libc_threadCurrentSlow(void);
void *__libc_threadLookup(unsigned);
void *__libc_threadLookup2(int (*)(void *, void *, void *), void *);
int __libc_threadEnum(int (*)(void *, void *), void *);
void __libc_threadDereference(void *);
unsigned long *__threadid(void);
unsigned _gettid(void);
void **_threadstore(void);

struct TermRec {
    TermRec *pNext;
    unsigned fFlags;
    void (*pfnCallback)(TermRec *, unsigned);
};
int __libc_ThreadRegisterTermCallback(TermRec *);
void __libc_threadTermination(unsigned);
}

namespace corvx0test {

constexpr int kEINVAL = 22;
constexpr int kEEXIST = 17;

constexpr signed char kFsAvailable = 1, kFsOwned = 2, kFsOwnedWaiters = 3, kFsStatic = -1;
constexpr unsigned kFlagShared = 1, kFlagMustComplete = 2;
constexpr unsigned kRequestNoWait = 2;

inline unsigned long ownerSelf()
{
    return (unsigned long)__libc_GpFIBLIS->pidCurrent << 16 | os2CurrentTid();
}

// The inline request and release of <sys/fmutex.h>, written out for the
// host side.
inline unsigned request(LibFmutex *m, unsigned fFlags = 0)
{
    if (m->flags & kFlagMustComplete)
        return _fmutex_request_internal_must_complete(m, fFlags);
    signed char old = __atomic_exchange_n(&m->fs, kFsOwned, __ATOMIC_ACQUIRE);
    if (old == kFsAvailable) {
        __atomic_exchange_n(&m->Owner, ownerSelf(), __ATOMIC_RELAXED);
        return 0;
    }
    return _fmutex_request_internal(m, fFlags, old);
}

inline unsigned release(LibFmutex *m)
{
    if (m->flags & kFlagMustComplete)
        return _fmutex_release_internal_must_complete(m);
    __atomic_exchange_n(&m->Owner, 0UL, __ATOMIC_RELAXED);
    if (__atomic_exchange_n(&m->fs, kFsAvailable, __ATOMIC_RELEASE) == kFsOwnedWaiters)
        return _fmutex_release_internal(m);
    return 0;
}

// A thread of the platform running a callable; joined on destruction.
class Os2Thread {
public:
    template <class F>
    explicit Os2Thread(F f) : fn_(new Fn<F>(std::move(f)))
    {
        EXPECT_EQ(DosCreateThread(&tid_, &Os2Thread::entry, reinterpret_cast<ULONG>(fn_), 0, 0x40000), NO_ERROR);
    }
    ~Os2Thread() { join(); }
    void join()
    {
        if (tid_) {
            TID t = tid_;
            DosWaitThread(&t, DCWW_WAIT);
            tid_ = 0;
        }
    }
    TID tid() const { return tid_; }

private:
    struct Base {
        virtual ~Base() = default;
        virtual void run() = 0;
    };
    template <class F>
    struct Fn : Base {
        explicit Fn(F f) : f(std::move(f)) {}
        void run() override { f(); }
        F f;
    };
    static void APIENTRY entry(ULONG arg)
    {
        Base *b = reinterpret_cast<Base *>(arg);
        b->run();
        delete b;
    }
    Base *fn_;
    TID tid_ = 0;
};

// Waits, polling, until the condition holds; false after 10 s.
template <class C>
bool eventually(C cond)
{
    for (int i = 0; i < 10000; ++i) {
        if (cond())
            return true;
        DosSleep(1);
    }
    return cond();
}

using os2test::ChildRun;

// Runs a test program with "name\0tail\0\0" and waits, capturing both
// output handles.
inline ChildRun runProgram(const char *name, const std::string &tail)
{
    return os2test::runChild(name, tail);
}

}  // namespace corvx0test
