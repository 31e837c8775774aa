// os2run: starts a program of the platform from a Linux shell.
//   os2run program[.exe] [arguments...]
// The program gets an OS/2 command line composed from the arguments as a
// command shell passes it, and the shell's environment as its environment
// block. os2run becomes the program: its exit status is the program's.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <os2/errors.h>

#include "commandline.h"
#include "hostutil.h"
#include "instance.h"
#include "launch.h"
#include "module_search.h"
#include "paths.h"

extern char **environ;

using namespace os2;

static const char *errorText(APIRET rc)
{
    switch (rc) {
    case ERROR_FILE_NOT_FOUND:        return "file not found";
    case ERROR_PATH_NOT_FOUND:        return "path not found";
    case ERROR_ACCESS_DENIED:         return "access denied";
    case ERROR_INVALID_EXE_SIGNATURE: return "not a program";
    case ERROR_BAD_EXE_FORMAT:        return "not a program of this platform";
    case ERROR_NOT_ENOUGH_MEMORY:     return "not enough memory";
    case ERROR_TOO_MANY_OPEN_FILES:   return "too many open files";
    default:                          return "cannot start";
    }
}

// An installed os2run finds the runtime's modules in their folder beside
// its own (bin/../lib/corvx0); one in the build tree keeps the build's.
static void findInstalledModules()
{
    char self[4096], modules[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n <= 0)
        return;
    self[n] = 0;
    char *slash = strrchr(self, '/');
    if (!slash)
        return;
    std::string folder = std::string(self, size_t(slash - self)) + "/../" OS2_INSTALL_MODULE_DIR;
    if (access((folder + "/corvx0.dll").c_str(), F_OK) == 0 && realpath(folder.c_str(), modules))
        setSystemLibraryFolder(modules, strlen(modules));
}

int main(int argc, char **argv)
{
    if (argc < 2 || argv[1][0] == 0) {
        fprintf(stderr, "usage: os2run program [arguments...]\n");
        return 2;
    }
    raiseDescriptorLimit();
    char why[512];
    if (checkDescriptorLimit(why, sizeof(why)) != NO_ERROR || !attachInstance(why, sizeof(why))) {
        fprintf(stderr, "os2run: %s\n", why);
        return 127;
    }
    findInstalledModules();
    std::string path = argv[1];
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        const char *base = strrchr(argv[1], '/');
        if (!strchr(base ? base : argv[1], '.') && stat((path + ".exe").c_str(), &st) == 0)
            path += ".exe";
    }
    char hostPath[4096], os2Path[260];
    if (!realpath(path.c_str(), hostPath)) {
        fprintf(stderr, "os2run: %s: %s\n", argv[1], errorText(ERROR_FILE_NOT_FOUND));
        return 127;
    }
    if (!hostToOs2Path(hostPath, os2Path, sizeof(os2Path))) {
        fprintf(stderr, "os2run: %s: path too long\n", argv[1]);
        return 127;
    }
    PreparedProgram prog;
    APIRET rc = prepareProgram(hostPath, &prog);
    if (rc != NO_ERROR) {
        fprintf(stderr, "os2run: %s: %s\n", argv[1], errorText(rc));
        return 127;
    }

    size_t cbArgs = composedCommandLineLength(argc - 1, argv + 1);
    std::string args(cbArgs, '\0');
    composeCommandLine(argc - 1, argv + 1, args.data());
    std::string env;
    for (char **e = environ; *e; ++e) {
        env += *e;
        env += '\0';
    }
    env += '\0';

    uint16_t pid, ppid;
    {
        InstanceLock lock;
        ProcessSlot *parent = slotByHostPid(getppid());
        ppid = parent && parent->state == SlotState::Running ? parent->pid : 0;
        ProcessSlot *slot = allocateSlot(ppid);
        if (!slot) {
            fprintf(stderr, "os2run: the process table is full\n");
            return 127;
        }
        slot->keepResult = ppid != 0;
        slot->sessionId = parent ? parent->sessionId : instance().nextSession++;
        pid = slot->pid;
    }
    keepInstanceAcrossExec();
    int startFd = makeStartBlock(pid, ppid, os2Path, args.data(), args.size(), env.data(), env.size());
    static HostCommand cmd;
    // One start: no module list to keep for a next one.
    buildHostCommand(&cmd, hostPath, env.data(), prog.imageFd, false);
    int err = startFd >= 0 ? execPrepared(prog.imageFd, startFd, &cmd) : ENOMEM;
    {
        InstanceLock lock;
        if (ProcessSlot *s = slotByPid(pid))
            s->state = SlotState::Free;
    }
    fprintf(stderr, "os2run: %s: %s\n", argv[1], errorText(apiretFromExecErrno(err)));
    return 127;
}
