// The credential and process-group front ends in programs of the runtime.
#include "misc_program.h"

TEST(Credentials, RootAndAChildThatGaveItUp) { misc::expectChecksPass("credentials", "root"); }
