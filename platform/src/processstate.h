// What the platform knows about the process it runs in.
#pragma once

#include <os2/process.h>
#include <limits.h>
#include <stddef.h>
#include <stdint.h>

#include "threadblock.h"

namespace os2 {

struct ProcessSlot;

struct ProcessState {
    uint16_t     pid;
    uint16_t     ppid;
    ProcessSlot *slot;                  // this process in the instance's table
    PIB         *pib;
    ThreadBlock *mainThread;
    char         exeOs2Path[260];       // DosQueryModuleName of pib_hmte
    char         exeHostPath[PATH_MAX];
    size_t       processBlockSize;      // the object at kProcessBlockAddress
    int          ready;                 // the start-up of the platform has run
};

extern ProcessState gProcess;

// The start of the platform in a process: called once by the platform
// module's constructor with the host's initial arguments.
void platformStart(int argc, char **argv, char **envp);

// Ends the process: runs the exit list with the termination code; at a
// normal end (fModuleTermination) the modules' termination follows; then
// the platform's own end of the process (the routines below), the end is
// recorded in the process table, and the process leaves through the host.
// Also the way out when the process is killed or traps. After a kill of
// the process by one of its own threads every end is a kill's.
[[noreturn]] void processEnd(uint32_t termCode, uint32_t result, bool fModuleTermination);

// What a service of the platform gives up when the process ends, at every
// end: run once, newest first, after the modules' termination when there
// is one.
void registerProcessEndRoutine(void (*pfn)());

// Holds every thread of the process but the calling one at its next safe
// point (a kill of the process by one of its threads).
void suspendOtherThreads();

// Arranges the end after the modules' termination; called by the
// platform's start-up, before any module termination is registered.
void processEndStart();

// Marks the process as ending in pib_flstatus and rfProcStatus.
void setProcessStatus(uint32_t bits);

}  // namespace os2
