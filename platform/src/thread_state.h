// Between the thread, exception, semaphore and asynchronous-event services:
// the threads of the process and what happens when one ends.
#pragma once

#include <os2/types.h>
#include <stdint.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "threadblock.h"

namespace os2 {

constexpr uint32_t kMaxThreads = 1024;   // thread ids 1..kMaxThreads

// The block of a running thread of this process, or null.
ThreadBlock *threadBlockOf(uint32_t tid);

// The running threads of this process, lowest id first: their ids, host
// thread ids and priorities, at most max of them. Returns how many.
struct ThreadListing {
    uint16_t tid;
    pid_t    hostTid;
    uint32_t priority;
};
size_t listThreads(ThreadListing *list, size_t max);

// Does the calling host thread own the block FS points at? A host thread
// that the platform did not start inherits its creator's selector and so
// its creator's block: such a thread gets no OS/2 event or exception.
inline bool ownsThreadBlock(const ThreadBlock *tb)
{
    return tb && tb->hostTid == static_cast<pid_t>(syscall(SYS_gettid));
}

// Ends the calling thread the way DosExit(EXIT_THREAD) does: the books are
// kept, and a thread the platform started returns from its host thread.
// Thread 1 ends the process.
[[noreturn]] void endCurrentThread(uint32_t result);

// Sets up the thread table with the main thread. Start-up only.
void threadTableStart();

// The semaphore service's part of a thread's end: mutexes the thread owns
// report ERROR_SEM_OWNER_DIED from now on.
void semaphoresThreadEnded(uint16_t tid);
void semaphoresStart();

}  // namespace os2
