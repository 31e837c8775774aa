// The folders the file-system benchmarks work in: one beside the current
// folder, attached as U:, a drive that keeps extended attributes; and the
// tree of six components with a symbolic link that the path benchmarks
// resolve.
#pragma once

#include <os2.h>
#include <os2/hostbridge.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <string>

#include "ea_drive.h"

// Makes the folder name beside the current one and attaches it as U:
// (HPFS); its host path.
inline std::string attachBenchFolder(const char *name)
{
    char sz[PATH_MAX];
    if (!getcwd(sz, sizeof(sz)))
        abort();
    std::string host = std::string(sz) + "/" + name;
    mkdir(host.c_str(), 0777);
    os2SetDrive(21, host.c_str(), "HPFS");
    return host;
}

// usr/local/share/doc/pkg/README below the host folder top, which is the
// OS/2 folder os2Top, with "lnk" beside "pkg" a link to it (a SYMLINK
// attribute for the library) and "hostlnk" the same as a host link.
inline void makeLinkedTree(const std::string &top, const std::string &os2Top)
{
    std::string dir = top;
    for (const char *name : {"usr", "local", "share", "doc", "pkg"})
        mkdir((dir += std::string("/") + name).c_str(), 0777);
    std::ofstream(dir + "/README") << "x";
    std::ofstream(top + "/usr/local/share/doc/lnk") << "pkg";
    if (eadrive::setAttribute(os2Top + "/usr/local/share/doc/lnk", "SYMLINK", EAT_ASCII, "pkg") != NO_ERROR)
        abort();
    symlink("pkg", (top + "/usr/local/share/doc/hostlnk").c_str());
}
