// The older runtime's option parser in a program of the runtime: the
// returns, optarg and optind of each call, the final argv and the
// messages on standard error (a text stream: lines end in CR-LF).
#include <gtest/gtest.h>

#include "../sys/run_program.h"

// Each case gets its own child process, so the parser's global mode and position start fresh.
TEST(YlxGetopt, TheModesSwitchCharactersAndMessages)
{
    // The words are split at blanks into mode, switch characters, option string and then argv from
    // argv[0].
    struct Case {
        const char *words, *out, *err;
    };
    // In "1 - ab prog x -a y -b z" the permuting mode finds -a at index 2 (optind 3) and -b at
    // index 4 (optind 5). At the end both stand before the operands, and optind 3 is the index of
    // x. In "-ab" optind stays 1 while a letter of the word is left.
    const Case cases[] = {
        {"0 -/ ab: prog /a -bfoo x", "97 - 2\n98 foo 3\n-1 - 3\nprog /a -bfoo x\n", ""},
        {"0 - ab: prog -b", "63 - 2\n-1 - 2\nprog -b\n", "prog: no argument for `-b' option\r\n"},
        {"0 - :ab: prog -b", "58 - 2\n-1 - 2\nprog -b\n", ""},
        {"0 - ab prog -q", "63 - 2\n-1 - 2\nprog -q\n", "prog: invalid option `-q'\r\n"},
        {"0 - ab prog -\x01", "63 - 2\n-1 - 2\nprog -\x01\n", "prog: invalid option; character code=0x01\r\n"},
        {"0 - ab: prog -a:", "97 - 1\n63 - 2\n-1 - 2\nprog -a:\n", "prog: invalid option `-:'\r\n"},
        {"1 - ab prog x -a y -b z", "97 - 3\n98 - 5\n-1 - 3\nprog -a -b x y z\n", ""},
        {"2 - ab prog x -a", "0 x 2\n97 - 3\n-1 - 3\nprog x -a\n", ""},
        {"1 - ab prog -a x -- -b", "97 - 2\n-1 - 3\nprog -a -- x -b\n", ""},
        {"0 - ab prog -a -- -b", "97 - 2\n-1 - 3\nprog -a -- -b\n", ""},
        {"0 - ab prog - -a", "-1 - 1\nprog - -a\n", ""},
        {"1 - a:b prog x -a v y -bav", "97 v 4\n98 - 5\n97 v 6\n-1 - 4\nprog -a v -bav x y\n", ""},
        {"0 - a::b prog -a -avalue", "97 - 2\n97 value 3\n-1 - 3\nprog -a -avalue\n", ""},
        {"0 - ab prog -ab", "97 - 1\n98 - 2\n-1 - 2\nprog -ab\n", ""},
        {"restart - ab prog -a x", "97 - 2\n-1 - 2\nprog -a x\n97 - 2\n-1 - 2\nprog -a x\n", ""},
        {"late - ab prog -a x -b", "97 - 2\n-1 - 2\nprog -a x -b\n97 - 2\n98 - 4\n-1 - 3\nprog -a -b x\n", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.words);
        diag::ChildRun r = diag::run("ylx_getopt", c.words, {});
        // A normal end with result 0 also shows that the program had enough words, since it
        // returns 1 for fewer than four.
        EXPECT_EQ(r.result.codeTerminate, 0u);
        EXPECT_EQ(r.result.codeResult, 0u);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}
