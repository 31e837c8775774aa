// __collate_range_cmp: the collation order of two characters, for the
// bracket ranges of pattern matching. Not reentrant: the characters pass
// through two static strings.
#include <string.h>

#include <PellanLIBC/locale.h>

namespace {

char gszLeft[2];
char gszRight[2];

}  // namespace

int __collate_range_cmp(int c1, int c2)
{
    gszLeft[0] = static_cast<char>(c1);
    gszRight[0] = static_cast<char>(c2);
    return strcoll(gszLeft, gszRight);
}
