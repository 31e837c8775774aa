// arc4random: one RC4 key stream for the process, keyed on first use from
// the time of day, the process id and 116 bytes of "/dev/urandom", with the
// first 1024 output bytes dropped; words are four output bytes, the first
// one the most significant.
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/fmutex.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

// Produces random words from one RC4 state shared by the whole process. The exported functions
// take gMutex around every use of the state and the two flags; the helpers below take no lock
// themselves and rely on that. The identity permutation must be set up before key bytes are mixed
// in, and arc4random also stirs once before its first output.
struct Arc4Stream {
    unsigned char i, j;
    unsigned char s[256];
};

Arc4Stream gStream;
bool gfInitialized, gfStirred;
_fmutex gMutex = _FMUTEX_INITIALIZER;

void lock()
{
    if (_fmutex_request(&gMutex, _FMR_IGNINT) != 0)
        _fmutex_abort(&gMutex, "request");
}

void unlock()
{
    if (_fmutex_release(&gMutex) != 0)
        _fmutex_abort(&gMutex, "release");
}

void initStream()
{
    for (int n = 0; n < 256; n++)
        gStream.s[n] = (unsigned char)n;
    gStream.i = gStream.j = 0;
    gfInitialized = true;
}

void addRandom(const unsigned char *dat, size_t datlen)
{
    // The loop steps i before using it, so from a fresh state this makes the first step land on
    // entry 0.
    gStream.i--;
    for (int n = 0; n < 256; n++) {
        gStream.i++;
        unsigned char si = gStream.s[gStream.i];
        // The key repeats when shorter than 256 bytes; datlen must not be 0, which
        // arc4random_addrandom checks.
        gStream.j = (unsigned char)(gStream.j + si + dat[size_t(n) % datlen]);
        gStream.s[gStream.i] = gStream.s[gStream.j];
        gStream.s[gStream.j] = si;
    }
    gStream.j = gStream.i;
}

unsigned char nextByte()
{
    gStream.i++;
    unsigned char si = gStream.s[gStream.i];
    gStream.j = (unsigned char)(gStream.j + si);
    unsigned char sj = gStream.s[gStream.j];
    gStream.s[gStream.i] = sj;
    gStream.s[gStream.j] = si;
    return gStream.s[(unsigned char)(si + sj)];
}

void stir()
{
    struct {
        struct timeval tv;
        pid_t pid;
        unsigned char abRandom[116];
    } Seed;
    // The whole struct serves as key, so its size is pinned: 116 bytes plus 12 for time and
    // process id, with no padding.
    static_assert(sizeof(Seed) == 128);
    gettimeofday(&Seed.tv, nullptr);
    Seed.pid = getpid();
    int fd = open("/dev/urandom", O_RDONLY | O_BINARY);
    if (fd >= 0) {
        read(fd, Seed.abRandom, sizeof(Seed.abRandom));
        close(fd);
    }
    addRandom(reinterpret_cast<const unsigned char *>(&Seed), sizeof(Seed));
    // The first RC4 output bytes are known to correlate with the key.
    for (int n = 0; n < 1024; n++)
        nextByte();
    gfStirred = true;
}

}  // namespace

extern "C" {

void arc4random_stir(void)
{
    lock();
    if (!gfInitialized)
        initStream();
    stir();
    unlock();
}

void arc4random_addrandom(unsigned char *dat, int datlen)
{
    lock();
    if (!gfInitialized)
        initStream();
    if (datlen > 0)
        addRandom(dat, size_t(datlen));
    unlock();
}

unsigned arc4random(void)
{
    lock();
    if (!gfInitialized)
        initStream();
    // Caller data from arc4random_addrandom does not set gfStirred, so the stir still happens.
    if (!gfStirred)
        stir();
    unsigned u = 0;
    for (int n = 0; n < 4; n++)
        u = u << 8 | nextByte();
    unlock();
    return u;
}

}  // extern "C"
