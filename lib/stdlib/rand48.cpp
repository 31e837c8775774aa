// The 48-bit linear congruential generators: x = (a * x + c) mod 2^48
// over three 16-bit words (the low one first), with the shared state of
// drand48, lrand48 and mrand48 and the caller's words for the others.
#include <stdlib.h>

namespace {

constexpr unsigned short kX[3] = {0x330E, 0xABCD, 0x1234};
constexpr unsigned short kA[3] = {0xE66D, 0xDEEC, 0x0005};
constexpr unsigned short kC = 0x000B;

unsigned short gX[3] = {kX[0], kX[1], kX[2]};
unsigned short gA[3] = {kA[0], kA[1], kA[2]};
unsigned short gC = kC;

// One step, in 16-bit pieces: the low 48 bits of a * x + c.
void step(unsigned short x[3])
{
    unsigned long long accu = (unsigned long long)gA[0] * x[0] + gC;
    unsigned short x0 = (unsigned short)accu;
    accu >>= 16;
    accu += (unsigned long long)gA[0] * x[1] + (unsigned long long)gA[1] * x[0];
    unsigned short x1 = (unsigned short)accu;
    accu >>= 16;
    accu += (unsigned long long)gA[0] * x[2] + (unsigned long long)gA[1] * x[1] + (unsigned long long)gA[2] * x[0];
    x[0] = x0;
    x[1] = x1;
    x[2] = (unsigned short)accu;
}

double asDouble(const unsigned short x[3])
{
    return x[0] * 0x1p-48 + x[1] * 0x1p-32 + x[2] * 0x1p-16;
}

long asNonNegative(const unsigned short x[3])
{
    return (long)(((unsigned long)x[2] << 15) | ((unsigned long)x[1] >> 1));
}

long asSigned(const unsigned short x[3])
{
    return (long)(int)(((unsigned)x[2] << 16) | x[1]);
}

void resetMultiplier()
{
    gA[0] = kA[0];
    gA[1] = kA[1];
    gA[2] = kA[2];
    gC = kC;
}

}  // namespace

double erand48(unsigned short x[3])
{
    step(x);
    return asDouble(x);
}

double drand48(void)
{
    return erand48(gX);
}

long nrand48(unsigned short x[3])
{
    step(x);
    return asNonNegative(x);
}

long lrand48(void)
{
    return nrand48(gX);
}

long jrand48(unsigned short x[3])
{
    step(x);
    return asSigned(x);
}

long mrand48(void)
{
    return jrand48(gX);
}

void srand48(long seed)
{
    gX[0] = kX[0];
    gX[1] = (unsigned short)seed;
    gX[2] = (unsigned short)((unsigned long)seed >> 16);
    resetMultiplier();
}

unsigned short *seed48(unsigned short seed16v[3])
{
    static unsigned short aOld[3];
    aOld[0] = gX[0];
    aOld[1] = gX[1];
    aOld[2] = gX[2];
    gX[0] = seed16v[0];
    gX[1] = seed16v[1];
    gX[2] = seed16v[2];
    resetMultiplier();
    return aOld;
}

void lcong48(unsigned short param[7])
{
    gX[0] = param[0];
    gX[1] = param[1];
    gX[2] = param[2];
    gA[0] = param[3];
    gA[1] = param[4];
    gA[2] = param[5];
    gC = param[6];
}
