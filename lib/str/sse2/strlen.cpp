// strlen for processors with SSE2.
#include "str/sse2/first_stop.h"

using namespace corvx0::sse2;

SSE2_FORM size_t strlenSse2(const char *s)
{
    return static_cast<size_t>(firstStop(s, [](Block b) { return b; }) - s);
}
