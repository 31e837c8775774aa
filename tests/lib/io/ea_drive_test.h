// The fixture of the tests on R:, the scratch folder on a drive that keeps
// extended attributes; host_ is its host path.
#pragma once

#include <gtest/gtest.h>

#include "../../support/os2test.h"
#include "ea_drive.h"

class EaDriveTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE((host_ = eadrive::attachCurrentFolder()).empty()); }
    std::string host_;
};

// A program of the runtime that holds a file open denying reading and
// writing, for the life of the object; held() once it has it open.
class FileHolder {
public:
    explicit FileHolder(const std::string &path)
    {
        os2test::StdoutCapture cap;
        pid_ = os2test::startProgram("unix_attribs_calls", "hold " + path, cap, false);
        line_ = cap.readUntil("\n");
    }
    ~FileHolder()
    {
        if (pid_ && DosKillProcess(DKP_PROCESS, pid_) == NO_ERROR)
            os2test::waitFor(pid_);
    }
    bool held() const { return os2test::field(line_, "held") == "00000000"; }
    const std::string &line() const { return line_; }

private:
    os2test::StdinHold stdin_;
    PID pid_ = 0;
    std::string line_;
};
