// The drivers of the front ends' test programs: a group of checks run in a
// program of the runtime must end cleanly and print nothing (each failed
// check prints a line); the drives some groups run on.
#pragma once

#include <gtest/gtest.h>
#include <os2/hostbridge.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../sys/run_program.h"

namespace misc {

inline void expectChecksPass(const char *program, const std::string &words, const std::vector<std::string> &env = {})
{
    diag::ChildRun r = diag::runClean(program, words, env);
    EXPECT_EQ(r.out, "");
}

// D: an HPFS drive over the folder dsub, E: a FAT drive over esub.
inline void makeTestDrives()
{
    namespace fs = std::filesystem;
    fs::create_directories("dsub");
    fs::create_directories("esub");
    ASSERT_EQ(os2SetDrive(4, fs::absolute("dsub").c_str(), "HPFS"), NO_ERROR);
    ASSERT_EQ(os2SetDrive(5, fs::absolute("esub").c_str(), "FAT"), NO_ERROR);
}

}  // namespace misc
