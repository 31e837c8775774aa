// The socket layer of the 4.3 stack, SO32DLL: bit masks by socket number
// in select, every control request through ordinal 8 with the length of
// its data, which the table below gives for each request the stack knows.
#include <PellanLIBC/linkset.h>

#include "tcpip_layer.h"

namespace {

struct Stack43 {
    static constexpr bool kf44 = false;
    static constexpr const char *kpszModule = "SO32DLL";
    static constexpr __libc_FileHandleType kType = enmFH_Socket43;
    static constexpr corvx0::tcpip::Names kNames = CORVX0_TCPIP_NAMES(43);
    static const __libc_FileHandleOperations gSocketOps;
};

// Ranges of request numbers (low 16 bits) and the length of their data.
struct LengthRange {
    unsigned short uFirst, uLast;
    unsigned short cb;
};
constexpr LengthRange kaLengths[] = {
    {0x667A, 0x667A, 2},    {0x667D, 0x667F, 4},    {0x694C, 0x694C, 4},    {0x6E2E, 0x6E2E, 4},
    {0x6E34, 0x6E35, 4},    {0x7300, 0x7303, 4},    {0x7307, 0x730D, 4},    {0x6678, 0x6678, 8},
    {0x6914, 0x6914, 8},    {0x6E2C, 0x6E2C, 16},   {0x6E31, 0x6E31, 16},   {0x6E2A, 0x6E2A, 24},
    {0x690C, 0x6913, 32},   {0x6915, 0x6918, 32},   {0x6928, 0x692B, 32},   {0x692D, 0x6930, 32},
    {0x6933, 0x6934, 32},   {0x693D, 0x6940, 32},   {0x6946, 0x6946, 32},   {0x694B, 0x694B, 32},
    {0x6996, 0x699B, 32},   {0x691E, 0x6920, 36},   {0x6E32, 0x6E32, 40},   {0x6931, 0x6932, 56},
    {0x720A, 0x720B, 64},   {0x6E2B, 0x6E2B, 92},   {0x6E29, 0x6E29, 188},  {0x6E2F, 0x6E2F, 192},
    {0x6E28, 0x6E28, 524},  {0x6951, 0x6951, 1312}, {0x6E30, 0x6E30, 4664}, {0x6E33, 0x6E33, 4664},
    {0x6E2D, 0x6E2D, 32772},
};

}  // namespace

unsigned corvx0::tcpip::ioctlLength43(unsigned uLow)
{
    for (const LengthRange &r : kaLengths)
        if (uLow >= r.uFirst && uLow <= r.uLast)
            return r.cb;
    return 0;
}

CORVX0_TCPIP_LAYER(43, Stack43, 0310)
