// __ftime in this process beside the host's clock: the results never go
// back and stay within 10 ms of the host's wall clock in local time.
#include <gtest/gtest.h>
#include <time.h>

extern "C" {
struct LibcTimeb {
    long time;
    unsigned millitm;
    int timezone;
    int dstflag;
};
static_assert(sizeof(LibcTimeb) == 16);
void __ftime(LibcTimeb *ptb);
}

namespace {

long long hostMs()
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

TEST(Ftime, NeverGoesBackAndFollowsTheHostClock)
{
    LibcTimeb tb = {0, 0, 7, 7};
    __ftime(&tb);
    EXPECT_EQ(tb.timezone, 0);
    EXPECT_EQ(tb.dstflag, 0);
    // The local clock differs from UTC by whole quarter hours.
    const long long llZone = ((tb.time * 1000LL + tb.millitm - hostMs()) + 450000) / 900000 * 900000;
    long long llLast = 0;
    int cBack = 0, cOff = 0;
    for (int i = 0; i < 100000; i++) {
        const long long llBefore = hostMs();
        __ftime(&tb);
        const long long llAfter = hostMs();
        ASSERT_LT(tb.millitm, 1000u);
        const long long ll = tb.time * 1000LL + tb.millitm - llZone;
        cBack += ll < llLast;
        cOff += ll < llBefore - 10 || ll > llAfter + 10;
        llLast = ll;
    }
    EXPECT_EQ(cBack, 0);
    EXPECT_EQ(cOff, 0);
}

}  // namespace
