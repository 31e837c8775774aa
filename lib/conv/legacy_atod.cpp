// __legacy_atod: decimal text to a float, double or x87 value (24, 53 or 64
// significand bits), stored as an 80-bit value: at most decimal_dig
// significant digits (the others truncated), exactly rounded half to even,
// with big integers on the stack.
#include <errno.h>
#include <stdlib.h>

#include "bsd/gdtoa/gdtoaimp.h"
#include "conv/bigint.h"
#include "locale/class_words.h"

namespace {

constexpr int kcWords = 364;

void check(int ov)
{
    _BI_ASSERT(!ov);
}

bool testBit(const _bi_bigint *b, int i)
{
    return i >= 0 && (i >> 5) < b->n && (b->v[i >> 5] >> (i & 31) & 1);
}

bool anyBelow(const _bi_bigint *b, int i)
{
    for (int w = 0; w < b->n && w * 32 < i; ++w) {
        unsigned mask = i - w * 32 >= 32 ? 0xffffffffu : (1u << (i - w * 32)) - 1;
        if (b->v[w] & mask)
            return true;
    }
    return false;
}

void storeX87(void *result, bool fNegative, unsigned short usExp, unsigned long long m)
{
    unsigned char *pb = static_cast<unsigned char *>(result);
    __builtin_memcpy(pb, &m, 8);
    usExp |= fNegative ? 0x8000 : 0;
    pb[8] = static_cast<unsigned char>(usExp);
    pb[9] = static_cast<unsigned char>(usExp >> 8);
}

void storeInfinity(void *result, bool fNegative)
{
    storeX87(result, fNegative, 0x7fff, 1ULL << 63);
}

// m * 2^e as an x87 value (m below 2^64; e at least the smallest x87
// subnormal's).
void storeValue(void *result, bool fNegative, unsigned long long m, long e)
{
    if (m == 0) {
        storeX87(result, fNegative, 0, 0);
        return;
    }
    int lz = __builtin_clzll(m);
    long field = e - lz + 16446;
    if (field >= 1) {
        storeX87(result, fNegative, static_cast<unsigned short>(field), m << lz);
        return;
    }
    // An x87 subnormal: the exponent of the smallest normal, no integer bit.
    storeX87(result, fNegative, 0, (m << lz) >> (1 - field));
}

}  // namespace

const char *__legacy_atod(void *result, const char *s, int min_exp, int max_exp, int bias, int mant_dig,
                          int decimal_dig, int max_10_exp, int min_den_10_exp)
{
    const char *const s0 = s;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(s);
    while (__libc_GLocaleCtype.aufType[*p] & corvx0::wclass::kSpace)
        ++p;
    bool fNegative = false;
    if (*p == '+' || *p == '-')
        fNegative = *p++ == '-';
    const bool fKnownFormat = mant_dig == 24 || mant_dig == 53 || mant_dig == 64;
    {
        const char *t = reinterpret_cast<const char *>(p);
        if (__match_D2A(&t, "inf")) {
            const char *t2 = t;
            if (__match_D2A(&t2, "inity"))
                t = t2;
            if (fKnownFormat)
                storeInfinity(result, fNegative);
            return t;
        }
        if (__match_D2A(&t, "nan")) {
            if (*t == '(') {
                const char *u = t + 1;
                while ((*u >= '0' && *u <= '9') || (*u >= 'a' && *u <= 'z') || (*u >= 'A' && *u <= 'Z') || *u == '_')
                    ++u;
                if (*u == ')')
                    t = u + 1;
            }
            if (fKnownFormat)
                storeX87(result, false, 0x7fff, 0xc000000000000000ULL);
            return t;
        }
    }
    // The significant digits, at most decimal_dig of them, and the decimal
    // exponent of the first.
    const unsigned char chPoint = static_cast<unsigned char>(corvx0::gdtoa::decimalPoint());
    unsigned auD[kcWords];
    _bi_bigint D = {0, auD};
    bool fAny = false, fPoint = false;
    int cKept = 0;
    unsigned uChunk = 0;
    int cChunk = 0;
    // Zeros after a kept digit wait for a later non-zero one; those before
    // the point and those after it are counted apart.
    int cHeldInt = 0, cHeldFrac = 0;
    long lPlaces = 0;           // the value is the kept digits' integer times 10^lPlaces
    auto pushDigit = [&](unsigned d) {
        uChunk = uChunk * 10 + d;
        ++cKept;
        if (++cChunk == 9) {
            check(_bi_mul_bw(&D, kcWords, &D, 1000000000u));
            _bi_bigint c = {uChunk ? 1 : 0, &uChunk};
            check(_bi_add_bb(&D, kcWords, &D, &c));
            uChunk = 0;
            cChunk = 0;
        }
    };
    for (;; ++p) {
        if (*p == chPoint && !fPoint) {
            fPoint = true;
            continue;
        }
        if (*p < '0' || *p > '9')
            break;
        fAny = true;
        unsigned d = *p - '0';
        if (cKept == 0 && d == 0) {
            if (fPoint)
                --lPlaces;
            continue;
        }
        if (d == 0) {
            ++(fPoint ? cHeldFrac : cHeldInt);
            continue;
        }
        // The held zeros are digits now, as far as there is room.
        for (; cHeldInt > 0; --cHeldInt) {
            if (cKept < decimal_dig)
                pushDigit(0);
            else
                ++lPlaces;
        }
        for (; cHeldFrac > 0; --cHeldFrac) {
            if (cKept < decimal_dig) {
                pushDigit(0);
                --lPlaces;
            }
        }
        if (cKept < decimal_dig) {
            pushDigit(d);
            if (fPoint)
                --lPlaces;
        } else if (!fPoint) {
            ++lPlaces;
        }
    }
    lPlaces += cHeldInt;
    if (!fAny)
        return s0;
    if (cChunk) {
        static const unsigned s_auPow10[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
        check(_bi_mul_bw(&D, kcWords, &D, s_auPow10[cChunk]));
        _bi_bigint c = {uChunk ? 1 : 0, &uChunk};
        check(_bi_add_bb(&D, kcWords, &D, &c));
    }
    // Zeros held back at the end only move the place when before the point.
    const char *pszEnd = reinterpret_cast<const char *>(p);
    long e = lPlaces;
    bool fRange = false;
    if (*p == 'e' || *p == 'E') {
        const char *t = reinterpret_cast<const char *>(p + 1);
        if (*t == '+' || *t == '-')
            ++t;
        if (*t >= '0' && *t <= '9') {
            int iSaved = errno;
            errno = 0;
            char *pszExpEnd;
            long lExp = strtol(reinterpret_cast<const char *>(p + 1), &pszExpEnd, 10);
            fRange = errno == ERANGE;
            errno = iSaved;
            pszEnd = pszExpEnd;
            if (fRange)
                e = lExp > 0 ? 100000 : -100000;
            else
                e += lExp;
        }
    }
    (void)bias;
    if (!fKnownFormat)
        return pszEnd;
    if (D.n == 0) {
        storeX87(result, fNegative, 0, 0);
        return pszEnd;
    }
    // The decimal exponent of the leading digit.
    const long lLead = e + cKept - 1;
    const long emin = min_exp - mant_dig, emax = max_exp - mant_dig;
    if (fRange || lLead > max_10_exp || lLead + 1 < min_den_10_exp) {
        if (lLead > 0)
            storeInfinity(result, fNegative);
        else
            storeX87(result, fNegative, 0, 0);
        errno = ERANGE;
        return pszEnd;
    }
    // The value is D * 10^e: an integer with exponent E0 and a flag for
    // anything below it.
    unsigned auN[kcWords], auS[kcWords], auQ[kcWords];
    _bi_bigint N = {0, auN}, S = {0, auS}, Q = {0, auQ};
    long E0;
    bool fSticky = false;
    if (e >= 0) {
        check(_bi_pow5(&N, kcWords, static_cast<int>(e), 0, &D));
        E0 = e;
    } else {
        const int k = static_cast<int>(-e);
        check(_bi_pow5(&S, kcWords, k, 0, nullptr));
        E0 = static_cast<long>(_bi_fls(&D)) - _bi_fls(&S) - k - mant_dig - 2;
        if (E0 < emin - 2)
            E0 = emin - 2;
        long sh = -k - E0;
        if (sh >= 0)
            check(_bi_shl_b(&D, kcWords, &D, static_cast<int>(sh)));
        else
            check(_bi_shl_b(&S, kcWords, &S, static_cast<int>(-sh)));
        check(_bi_div_rem_bb(&D, kcWords, &Q, kcWords, &S));
        fSticky = D.n != 0;
        check(_bi_set_b(&N, kcWords, &Q));
    }
    const int L = _bi_fls(&N);
    long E = E0 + L - mant_dig;
    if (E < emin)
        E = emin;
    const long drop = E - E0;
    unsigned long long m;
    bool fHalf = false, fRest = fSticky;
    if (drop <= 0) {
        check(_bi_shl_b(&N, kcWords, &N, static_cast<int>(-drop)));
    } else {
        fHalf = testBit(&N, static_cast<int>(drop - 1));
        fRest |= anyBelow(&N, static_cast<int>(drop - 1));
        check(_bi_shr_b(&N, kcWords, &N, static_cast<int>(drop)));
    }
    m = N.n > 0 ? N.v[0] : 0;
    if (N.n > 1)
        m |= static_cast<unsigned long long>(N.v[1]) << 32;
    if (fHalf && (fRest || (m & 1))) {
        ++m;
        if (mant_dig == 64 ? m == 0 : m >> mant_dig) {
            m = 1ULL << (mant_dig - 1);
            ++E;
        }
    }
    if (E > emax) {
        storeInfinity(result, fNegative);
        errno = ERANGE;
        return pszEnd;
    }
    if (m == 0)
        errno = ERANGE;
    storeValue(result, fNegative, m, E);
    return pszEnd;
}
