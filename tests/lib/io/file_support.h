// What the host drivers of the file calls share: the bytes of a file as
// the system reads them, and a file held by a second process.
#pragma once

#include <gtest/gtest.h>
#include <os2.h>
#include <unistd.h>

#include <stdlib.h>
#include <string>

#include "os2test.h"

namespace filetest {

// The whole content of a file, up to 128 KiB.
inline std::string fileBytes(const char *name)
{
    HFILE h = 0;
    ULONG ulAction = 0, cb = 0;
    static char buf[1 << 17];
    EXPECT_EQ(DosOpen(name, &h, &ulAction, 0, FILE_NORMAL, OPEN_ACTION_OPEN_IF_EXISTS,
                      OPEN_SHARE_DENYNONE | OPEN_ACCESS_READONLY, nullptr),
              NO_ERROR);
    DosRead(h, buf, sizeof(buf), &cb);
    DosClose(h);
    return std::string(buf, cb);
}

// The full path of a name in the scratch folder.
inline std::string scratchPath(const char *name)
{
    char *pszCwd = getcwd(nullptr, 0);
    std::string path = std::string("C:") + pszCwd + "/" + name;
    free(pszCwd);
    return path;
}

// The program file_holder holding a file of the scratch folder in the way
// its command names, from the report of the hold until release() or the
// end of the object, which kill it.
class HeldFile {
public:
    HeldFile(const char *command, const char *name)
    {
        pid_ = os2test::startProgram("file_holder", std::string(command) + " " + scratchPath(name), cap_, false);
        held_ = os2test::field(cap_.readUntil("\n"), "held") == "00000000";
        cap_.release();
    }
    ~HeldFile() { release(); }
    bool held() const { return held_; }
    void release()
    {
        if (pid_) {
            EXPECT_EQ(DosKillProcess(DKP_PROCESS, pid_), NO_ERROR);
            os2test::waitFor(pid_);
            pid_ = 0;
        }
    }

private:
    os2test::StdinHold hold_;
    os2test::StdoutCapture cap_;
    PID pid_ = 0;
    bool held_ = false;
};

}  // namespace filetest
