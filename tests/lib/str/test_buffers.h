// Buffers, random input and the direction-flag check shared by the string
// test drivers.
#pragma once

#include <stdint.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

namespace strtest {

// The string routines must leave the direction flag clear.
inline bool directionFlagClear()
{
    return (__builtin_ia32_readeflags_u32() & 0x400) == 0;
}

inline int sign(int v)
{
    return (v > 0) - (v < 0);
}

// A byte area with guard bytes on both sides: the test works on
// [data(), data() + size) and checks afterwards that the guards are intact.
class Guarded {
public:
    static constexpr size_t kGuard = 64;
    static constexpr unsigned char kPattern = 0xA5;

    Guarded(size_t size, size_t align) : bytes_(kGuard + align + size + kGuard, kPattern), align_(align), size_(size) {}

    unsigned char *data() { return bytes_.data() + kGuard + align_; }
    char *chars() { return reinterpret_cast<char *>(data()); }
    size_t size() const { return size_; }

    bool guardsIntact() const
    {
        for (size_t i = 0; i < kGuard + align_; ++i)
            if (bytes_[i] != kPattern)
                return false;
        for (size_t i = kGuard + align_ + size_; i < bytes_.size(); ++i)
            if (bytes_[i] != kPattern)
                return false;
        return true;
    }

private:
    std::vector<unsigned char> bytes_;
    size_t align_;
    size_t size_;
};

// Deterministic random input: the same cases in every run.
class Random {
public:
    explicit Random(uint32_t seed) : engine_(seed) {}

    size_t below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(engine_); }

    // Bytes from a small alphabet (so that searches find something), never 0
    // unless allowZero.
    void fill(unsigned char *p, size_t n, unsigned alphabet = 8, bool allowZero = false)
    {
        for (size_t i = 0; i < n; ++i) {
            unsigned v = static_cast<unsigned>(below(alphabet));
            p[i] = static_cast<unsigned char>(allowZero ? v : 'a' + v);
        }
    }

    // A length biased to small values, with the occasional long one.
    size_t length(size_t max)
    {
        switch (below(4)) {
        case 0: return below(8);
        case 1: return below(64);
        default: return below(max + 1);
        }
    }

private:
    std::mt19937 engine_;
};

// Accessible pages followed by one without access: data placed to end
// exactly at the boundary shows a routine that reads past its end by
// faulting; with more than one accessible page, longer data also runs
// across a page boundary that may be read.
class PageEdge {
public:
    explicit PageEdge(size_t pages = 1) : pages_(pages)
    {
        page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        void *p = mmap(nullptr, (pages_ + 1) * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        base_ = p == MAP_FAILED ? nullptr : static_cast<unsigned char *>(p);
        if (base_)
            mprotect(base_ + pages_ * page_, page_, PROT_NONE);
    }
    ~PageEdge()
    {
        if (base_)
            munmap(base_, (pages_ + 1) * page_);
    }
    bool ok() const { return base_ != nullptr; }

    // Room for n bytes that end at the inaccessible page.
    unsigned char *endingWith(size_t n) { return base_ + pages_ * page_ - n; }

    // A string of n characters of c whose terminator is the last
    // accessible byte.
    char *stringEndingWith(size_t n, char c)
    {
        char *s = reinterpret_cast<char *>(endingWith(n + 1));
        memset(s, c, n);
        s[n] = 0;
        return s;
    }

private:
    unsigned char *base_ = nullptr;
    size_t pages_;
    size_t page_ = 0;
};

}  // namespace strtest
