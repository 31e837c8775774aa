// Starting a program: the loader shared by DosExecPgm and os2run.
//
// A child gets exactly the argument and environment blocks its starter
// gave through the start block, a memory file at a fixed descriptor (the
// side channel), and runs from a memory file that holds its ELF image at
// another fixed descriptor. The host arguments and environment of every
// runtime program are the same for the same program file and OS/2
// environment, so the initial host stack is the same in every run.
#pragma once

#include "instance.h"

#include <os2/types.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

namespace os2 {

constexpr uint32_t kStartBlockMagic = 0x4B425354;  // "TSBK"

struct StartBlockHeader {
    uint32_t magic;
    uint32_t size;              // of the whole block
    uint16_t pid;
    uint16_t ppid;
    uint32_t cbArgs;
    uint32_t cbEnv;
    char     exeOs2Path[260];
    // followed by the argument block and the environment block
};

// A program file checked and copied into a memory file.
struct PreparedProgram {
    int  imageFd = -1;          // memory file holding the ELF image (close-on-exec)
    bool libraryAware = false;
};

// Opens a program file by host path and prepares its image. Returns
// ERROR_INVALID_EXE_SIGNATURE for a file that is no program at all,
// ERROR_BAD_EXE_FORMAT for an "MZ" file without a usable i386 ELF image.
APIRET prepareProgram(const char *hostPath, PreparedProgram *out);

// Writes the start block into a memory file (close-on-exec); -1 on failure.
int makeStartBlock(uint16_t pid, uint16_t ppid, const char *exeOs2Path,
                   const char *args, size_t cbArgs, const char *env, size_t cbEnv);

// Host arguments and environment of a runtime program.
struct HostCommand {
    char  path[4096];
    char  instance[sizeof("OS2_INSTANCE=") + kInstanceKeySize];
    char  folder[3100];         // OS2_INSTANCE_DIR, when the instance has a folder of its own
    char  libraryPath[8192];
    char  preload[8192];        // the program's modules by path (LD_PRELOAD), when all were found
    char *argv[2];
    char *envp[5];
};
// imageFd holds the program's ELF image; keep: this process starts programs
// again (see resolvePreloads).
void buildHostCommand(HostCommand *cmd, const char *exeHostPath, const char *envBlock, int imageFd, bool keep);

// Moves the two memory files to their fixed descriptors and replaces the
// process image. Only async-signal-safe calls: it runs between fork and
// exec. Returns the errno of the failure.
int execPrepared(int imageFd, int startFd, const HostCommand *cmd);

// Does the host's open-file hard limit leave room for the platform's fixed
// descriptors? When it does not, the text says so and the answer is
// ERROR_TOO_MANY_OPEN_FILES; NO_ERROR otherwise.
APIRET checkDescriptorLimit(char *why, size_t cbWhy);

// Starts a child that runs execPrepared without copying this process's page
// tables: it shares the memory until its exec, and this thread waits for
// that moment. Returns the child's host pid, or -1 with *err the errno of
// the failure; when the exec itself failed, the child has ended with 127
// and *err says why (it is 0 on success).
pid_t spawnPrepared(int imageFd, int startFd, const HostCommand *cmd, int *err);

// The OS/2 error for a failed exec.
APIRET apiretFromExecErrno(int err);

}  // namespace os2
