// The machine instance: the emulated system's global state, in host shared
// memory named after the instance key (OS2_INSTANCE, "default" when unset).
// It survives the death of any process: its locks are robust, and the
// records of dead processes are swept by whoever notices them.
#pragma once

#include <pthread.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

namespace os2 {

constexpr uint32_t kMaxProcesses = 1024;

enum class SlotState : uint8_t { Free = 0, Starting, Running, Ended };

// One process of the instance.
struct ProcessSlot {
    uint16_t  pid;              // OS/2 process id, never 0
    uint16_t  ppid;             // OS/2 parent, 0 for a process started from the host
    SlotState state;
    uint8_t   keepResult;       // the parent collects the end with DosWaitChild
    uint8_t   exitRecorded;     // termCode/result were written by the process itself
    uint8_t   lifeHeld;         // the process holds its life lock (see processAlive)
    pid_t     hostPid;
    uint64_t  hostStart;        // host start time, tells a reused host pid apart
    uint32_t  termCode;         // TC_*
    uint32_t  result;           // the full exit code
    uint32_t  sessionId;
    uint32_t  priorityPending;  // a DosSetPriority from another process, kept until the target can take it
    uint8_t   priorityReady;    // the target takes such requests by hostSignalPriority()
};

struct InstanceSettings {
    uint32_t versionMajor;          // DosQuerySysInfo QSV_VERSION_MAJOR (20)
    uint32_t versionMinor;          // QSV_VERSION_MINOR (45)
    uint32_t virtualLimitMB;        // QSV_VIRTUALADDRESSLIMIT
    uint32_t refuseHighBuffers;     // calls that OS/2 refuses for buffers above 512 MB refuse them
    uint32_t codePage;              // the process code page (OS2_CODEPAGE, 850)
    uint32_t country;               // the country (OS2_COUNTRY, 1)
};

// Named sections of the instance: each service keeps its shared state in a
// section of its own, carved once and found by name in every process.
// A section of per-slot records has them at recordsOffset, cbRecord bytes
// each, in process slot order.
struct SectionEntry {
    char     name[24];
    uint32_t offset;
    uint32_t size;
    uint32_t recordsOffset;
    uint32_t cbRecord;       // 0: no per-slot records
};
constexpr uint32_t kMaxSections = 32;

constexpr uint32_t kBackingFilesUnknown = 0xFFFFFFFF;

struct InstanceHeader {
    uint32_t         magic;
    uint32_t         version;
    uint32_t         size;
    uint32_t         used;          // bytes carved so far, sections included
    uint32_t         reserved;      // bytes from the start whose host space is reserved
    pthread_mutex_t  lock;          // robust, process-shared
    InstanceSettings settings;
    uint32_t         nextPid;
    uint32_t         nextSession;
    SectionEntry     sections[kMaxSections];
    ProcessSlot      procs[kMaxProcesses];
    uint32_t         backingFiles;  // at least the shared-memory files of the instance on the host;
                                    // kBackingFilesUnknown after a life it cannot tell of
    uint32_t         slotsUsed;     // every slot below was handed out in this life, none above
};

InstanceHeader &instance();

// Robust process-shared mutexes. lockRobust() makes an abandoned mutex
// consistent again and reports that it was abandoned.
void initRobustMutex(pthread_mutex_t *m);
bool lockRobust(pthread_mutex_t *m);  // true when the previous owner died
void unlockRobust(pthread_mutex_t *m);

// The instance lock guards the process table and the section directory.
class InstanceLock {
public:
    InstanceLock();
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;
};

// A zeroed section of the instance, created on first use, its host space
// reserved. Returns null when the instance is full or the host has no room.
void *instanceSection(const char *name, size_t size);
// The same for a section of per-slot records (records[slot] at
// recordsOffset, cbRecord bytes each): a later life of the instance zeroes
// only the records of the slots the earlier one handed out.
void *instanceSlotSection(const char *name, size_t size, uint32_t recordsOffset, uint32_t cbRecord);

// Attaches this process to the instance (instance() does so on first use
// and ends the process when it cannot). False, with the reason in why,
// when the instance cannot be opened or its host space not reserved.
bool attachInstance(char *why, size_t cbWhy);

// The folder of the instance's host files: OS2_INSTANCE_DIR, by default the
// host's shared-memory folder.
const char *instanceFolder();
// The host path of an instance file: "<folder>/os2-<uid>-<key><suffix>".
void instanceFilePath(const char *suffix, char *out, size_t cbOut);

// A service's repair of its shared state after a process died holding the
// instance lock (half-done work); called with the lock held.
using InstanceRepair = void (*)();
void registerInstanceRepair(InstanceRepair fn);

// Process table (call with the instance lock held).
ProcessSlot *slotByPid(uint32_t pid);
ProcessSlot *slotByHostPid(pid_t hostPid);
ProcessSlot *allocateSlot(uint16_t ppid);
bool slotAlive(const ProcessSlot &slot);
uint64_t hostStartTime(pid_t hostPid, char *state = nullptr);
// This process's own start time, read once.
uint64_t ownHostStartTime();
uint16_t slotIndex(const ProcessSlot &slot);

// This process takes its record over: it holds the record's life lock from
// now on, a host lock that ends with the process, so that every process
// tells its liveness with one host call and without reading host files.
void takeSlotOver(ProcessSlot &slot);

// Is the process that a service recorded by its slot, OS/2 pid, host pid
// and host start time still alive? Needs no lock: the record of a live
// process does not change.
bool processAlive(uint16_t slot, uint16_t pid, pid_t hostPid, uint64_t hostStart);
// The same for a process recorded without its slot: its record is found by
// its OS/2 pid.
bool processAliveByPid(uint16_t pid, pid_t hostPid, uint64_t hostStart);

// Marks processes that died without ending properly as ended, frees ended
// records nobody will collect, and tells the services that hold per-process
// references (see registerProcessSweeper). Call with the instance lock held.
void sweepDeadProcessesLocked();
// The same for one process known to be gone (a child that was reaped).
void processGoneLocked(ProcessSlot &slot);

// A service's clean-up of what a dead process held; called with the
// instance lock held, in the process that noticed the death.
using ProcessSweeper = void (*)(uint16_t deadPid);
void registerProcessSweeper(ProcessSweeper fn);

// For a launcher that replaces itself with a program: keeps its hold on the
// instance (at kInstanceFd) across the exec, so that the program does not
// find the instance without holders and start it afresh.
void keepInstanceAcrossExec();

// The instance key of this process (OS2_INSTANCE).
// The longest instance key kept, with its terminator.
constexpr size_t kInstanceKeySize = 200;
const char *instanceKey();

}  // namespace os2
