// The shared process manager's header, pool chunks and lock record as the
// library lays them out, and its services, for host drivers (which cannot
// include the library's headers beside the host's).
#pragma once

#include <stddef.h>

extern "C" {

struct SpmChunk {
    SpmChunk *pPrev;
    SpmChunk *pNext;
};

struct SpmFreeChunk {
    SpmChunk core;
    SpmFreeChunk *pPrev;
    SpmFreeChunk *pNext;
    unsigned cb;
};

struct SpmHeader {
    unsigned uVersion;
    unsigned cb;
    unsigned cbFree;
    SpmChunk *pPoolHead;
    SpmChunk *pPoolTail;
    SpmFreeChunk *pPoolFreeHead;
    SpmFreeChunk *pPoolFreeTail;
    unsigned cbProcess;
    void *apHeads[5];
    void *pChildNotifyFreeHead;
    void *pTcpip;
    int pidCreate;
    unsigned char abDateTime[16];
    unsigned auLoadAvg[4];
    void *pSigFreeHead;
    unsigned cSigFree;
    unsigned cSigActive;
    unsigned cSigMaxActive;
    unsigned long hevNotify;
    void *apvSysV[3];
};
static_assert(sizeof(SpmHeader) == 128);
static_assert(offsetof(SpmHeader, cSigActive) == 104);

// The fields of a process record the tests look at.
struct SpmProcess {
    SpmProcess *pNext;
    SpmProcess *pPrev;
    unsigned uVersion;
    unsigned cReferences;
    volatile int enmState;
    volatile int pid;
    int pidParent;
    unsigned auCredentials[22];
    unsigned uTimestamp;
    unsigned cSPMOpens;
    volatile unsigned fExeInited;
};
static_assert(offsetof(SpmProcess, fExeInited) == 124);

struct SpmNotice {
    SpmNotice *pNext;
    unsigned cb;
    int pid;
    int pgrp;
    int iExitCode;
    int enmDeathReason;
};
static_assert(sizeof(SpmNotice) == 24);

// The signal information record, 80 bytes (the host's macros own the
// field names).
struct SpmSigInfo {
    int signo;
    unsigned auRest[19];
};
static_assert(sizeof(SpmSigInfo) == 80);

struct SpmRegRec {
    void *apv[2];
    unsigned uFutureStuff0;
    unsigned uFutureStuff1;
};

int __libc_spmLock(SpmRegRec *pRegRec, SpmHeader **ppHdr);
int __libc_spmUnlock(SpmRegRec *pRegRec);
void *__libc_spmAllocLocked(size_t cbSize);
int __libc_spmFreeLocked(void *pv);
void *__libc_spmAlloc(size_t cbSize);
int __libc_spmFree(void *pv);
int __libc_SpmCheck(int fBreakpoint, int fVerbose);
void *__libc_spmSelf(void);
void *__libc_spmQueryProcess(int pid);
void *__libc_spmQueryProcessInState(int pid, unsigned long enmState);
int __libc_spmRelease(void *pProcess);
int __libc_spmQueryChildNotification(int pid, SpmNotice *pNotify);
int __libc_spmSigQueue(int iSignalNo, SpmSigInfo *pSigInfo, int pid, int fQueued);
int *_errno(void);
}
