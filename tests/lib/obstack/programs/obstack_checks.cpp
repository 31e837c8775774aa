// Obstacks in a program of the runtime, one group of checks per word:
//   chunks     objects grown across chunks; sizes and alignment of chunks
//   free       freeing back to an object and to null; the queries
//   overflow   sizes that would overflow reach a handler that returns
//   exhausted  no chunk to be had, the default handler (exit status 9)
//   outside    freeing to an address in no chunk (aborts)
// Each failed check prints its line; the exit status is the number of
// failed checks.
#include <obstack.h>
#include <stdlib.h>
#include <string.h>

#include "../../../platform/programs/out.h"

#define obstack_chunk_alloc malloc
#define obstack_chunk_free free

namespace {

int gcFailed;

void check(bool f, int iLine)
{
    if (!f) {
        out("failed at line 0x");
        outHex(ULONG(iLine));
        out("\n");
        ++gcFailed;
    }
}
#define CHECK(f) check((f), __LINE__)

// Chunks from the heap, counted; the extra argument of the obstack.
struct Pool {
    int cAllocs;
    int cFrees;
    long cbLast;
    bool fFail;
};

void *poolAlloc(Pool *pPool, long cb)
{
    if (pPool->fFail)
        return nullptr;
    ++pPool->cAllocs;
    pPool->cbLast = cb;
    return malloc(size_t(cb));
}

void poolFree(Pool *pPool, void *pv)
{
    ++pPool->cFrees;
    free(pv);
}

int begin(obstack *h, Pool *pPool, int cbChunk, int cbAlign)
{
    return obstack_specify_allocation_with_arg(h, cbChunk, cbAlign, poolAlloc, poolFree, pPool);
}

// Grows the current object by cb bytes of a pattern that starts at seed.
void growPattern(obstack *h, int cb, unsigned char seed)
{
    for (int i = 0; i < cb; ++i)
        obstack_1grow(h, static_cast<char>(seed + i));
}

bool hasPattern(const void *pv, int cb, unsigned char seed)
{
    const unsigned char *pb = static_cast<const unsigned char *>(pv);
    for (int i = 0; i < cb; ++i)
        if (pb[i] != static_cast<unsigned char>(seed + i))
            return false;
    return true;
}

void checkChunks()
{
    // The defaults: chunks of 4072 bytes, objects aligned to 4, and a
    // failure handler that ends the program with status 1.
    CHECK(obstack_alloc_failed_handler != nullptr && obstack_exit_failure == 1);
    obstack h;
    CHECK(obstack_init(&h) == 1);
    CHECK(obstack_chunk_size(&h) == 4072);
    CHECK(obstack_alignment_mask(&h) == 3);
    CHECK(obstack_memory_used(&h) == 4072);
    CHECK(obstack_empty_p(&h));
    CHECK(reinterpret_cast<char *>(obstack_base(&h)) == reinterpret_cast<char *>(h.chunk) + 8);
    char *pchOdd = static_cast<char *>(obstack_alloc(&h, 5));
    char *pchNext = static_cast<char *>(obstack_alloc(&h, 1));
    CHECK(pchNext == pchOdd + 8);
    CHECK(!obstack_empty_p(&h));
    obstack_free(&h, nullptr);

    // An object alone in its chunk moves to a new chunk and the old one
    // goes; its bytes come along (odd sizes, word and byte copies).
    static const int acbAlign[] = {1, 2, 4, 8, 16};
    for (int cbAlign : acbAlign) {
        Pool pool = {};
        begin(&h, &pool, 256, cbAlign);
        growPattern(&h, 250, 7);
        growPattern(&h, 53, static_cast<unsigned char>(7 + 250));
        CHECK(pool.cAllocs == 2 && pool.cFrees == 1);
        CHECK(h.chunk->prev == nullptr);
        CHECK(obstack_object_size(&h) == 303);
        CHECK(reinterpret_cast<unsigned long>(obstack_base(&h)) % unsigned(cbAlign) == 0);
        char *pchObj = static_cast<char *>(obstack_finish(&h));
        CHECK(hasPattern(pchObj, 303, 7));
        obstack_free(&h, nullptr);
        CHECK(pool.cFrees == pool.cAllocs);
    }

    // With alignments above the 8 bytes of the chunk header, the first
    // object starts aligned too, and an object alone in its chunk that
    // moves again and again keeps only the newest chunk.
    static const int acbWide[] = {16, 32, 64};
    for (int cbAlign : acbWide) {
        Pool pool = {};
        begin(&h, &pool, 200, cbAlign);
        CHECK(reinterpret_cast<unsigned long>(obstack_base(&h)) % unsigned(cbAlign) == 0);
        growPattern(&h, 5000, 9);
        CHECK(pool.cAllocs > 3 && pool.cFrees == pool.cAllocs - 1);
        CHECK(h.chunk->prev == nullptr);
        CHECK(reinterpret_cast<unsigned long>(obstack_base(&h)) % unsigned(cbAlign) == 0);
        CHECK(hasPattern(obstack_finish(&h), 5000, 9));
        char *pchNext = static_cast<char *>(obstack_alloc(&h, 1));
        CHECK(reinterpret_cast<unsigned long>(pchNext) % unsigned(cbAlign) == 0);
        obstack_free(&h, nullptr);
        CHECK(pool.cFrees == pool.cAllocs);
    }

    // An object that shares its chunk with an older one leaves that chunk
    // in place, and the older object keeps its bytes.
    Pool pool = {};
    begin(&h, &pool, 256, 0);
    char *pchFirst = static_cast<char *>(obstack_copy0(&h, "first", 5));
    growPattern(&h, 300, 1);
    CHECK(pool.cAllocs == 2 && pool.cFrees == 0);
    CHECK(h.chunk->prev != nullptr);
    CHECK(strcmp(pchFirst, "first") == 0);
    CHECK(hasPattern(obstack_finish(&h), 300, 1));
    CHECK(obstack_memory_used(&h) == 256 + pool.cbLast);
    obstack_free(&h, nullptr);

    // An empty object finished at the start of a chunk keeps that chunk
    // when the next object moves on.
    pool = {};
    begin(&h, &pool, 256, 0);
    void *pvEmpty = obstack_finish(&h);
    growPattern(&h, 300, 3);
    CHECK(pool.cAllocs == 2 && pool.cFrees == 0);
    CHECK(_obstack_allocated_p(&h, pvEmpty) == 1);
    obstack_free(&h, nullptr);

    // A new chunk for an 800-byte object that needs 10 more is
    // 800 + 10 + 100 + 3 + 100 bytes, or chunk_size when that is larger.
    // Older objects fill the chunk so that 4 bytes are left after the 800.
    struct {
        int cbChunk;
        int cbOlder;
        long cbExpected;
    } const aSizes[] = {{812, 0, 1013}, {1012, 200, 1013}, {2000, 1188, 2000}};
    for (const auto &t : aSizes) {
        pool = {};
        begin(&h, &pool, t.cbChunk, 0);
        if (t.cbOlder)
            obstack_alloc(&h, t.cbOlder);
        obstack_blank(&h, 800);
        CHECK(obstack_room(&h) == 4);
        obstack_make_room(&h, 10);
        CHECK(pool.cAllocs == 2 && pool.cbLast == t.cbExpected);
        CHECK(obstack_object_size(&h) == 800);
        CHECK(pool.cFrees == (t.cbOlder ? 0 : 1));
        obstack_free(&h, nullptr);
    }

    // Pointers and ints grown into one object.
    pool = {};
    begin(&h, &pool, 64, 0);
    for (int i = 0; i < 40; ++i) {
        obstack_ptr_grow(&h, &aSizes[i % 3]);
        obstack_int_grow(&h, i);
    }
    struct Pair {
        const void *pv;
        int i;
    };
    const Pair *paPairs = static_cast<const Pair *>(obstack_finish(&h));
    bool fAll = true;
    for (int i = 0; i < 40; ++i)
        fAll = fAll && paPairs[i].pv == &aSizes[i % 3] && paPairs[i].i == i;
    CHECK(fAll);
    obstack_free(&h, nullptr);
    CHECK(pool.cFrees == pool.cAllocs);
}

void checkFree()
{
    Pool pool = {};
    obstack h;
    begin(&h, &pool, 128, 0);
    char *apch[8];
    for (int i = 0; i < 8; ++i) {
        growPattern(&h, 100, static_cast<unsigned char>(i));
        apch[i] = static_cast<char *>(obstack_finish(&h));
    }
    CHECK(pool.cAllocs == 8);
    for (char *pch : apch)
        CHECK(_obstack_allocated_p(&h, pch) == 1);
    int cbAll = obstack_memory_used(&h);

    // Back to an object of the newest chunk: nothing is freed.
    obstack_free(&h, apch[7]);
    CHECK(pool.cFrees == 0 && obstack_memory_used(&h) == cbAll);
    CHECK(obstack_next_free(&h) == apch[7]);

    // Back to an object of an older chunk: the newer chunks go, and the
    // object's place is the next to be used.
    obstack_free(&h, apch[3]);
    CHECK(pool.cFrees == 4);
    CHECK(_obstack_allocated_p(&h, apch[2]) == 1);
    CHECK(_obstack_allocated_p(&h, apch[5]) == 0);
    CHECK(obstack_base(&h) == apch[3] && obstack_next_free(&h) == apch[3]);
    CHECK(obstack_copy(&h, "x", 1) == apch[3]);
    CHECK(hasPattern(apch[2], 100, 2));

    // Back to the first object: every later chunk goes.
    obstack_free(&h, apch[0]);
    CHECK(pool.cFrees == 7 && h.chunk->prev == nullptr);
    CHECK(obstack_memory_used(&h) == 128);

    // To null: every chunk goes, and the obstack can be begun again.
    obstack_free(&h, nullptr);
    CHECK(pool.cFrees == 8 && h.chunk == nullptr);
    CHECK(obstack_memory_used(&h) == 0);
    CHECK(_obstack_allocated_p(&h, apch[0]) == 0);
    begin(&h, &pool, 0, 0);
    CHECK(obstack_copy0(&h, "again", 5) != nullptr);
    obstack_free(&h, nullptr);
    CHECK(pool.cFrees == 9);
}

int gcHandlerCalls;

void returningHandler()
{
    ++gcHandlerCalls;
}

void checkOverflow()
{
    obstack_alloc_failed_handler = returningHandler;
    Pool pool = {};
    obstack h;

    // Chunk sizes that cannot hold a chunk: refused before any request.
    static const int acbBad[] = {-1, -4072, 1, 7};
    for (int cb : acbBad) {
        gcHandlerCalls = 0;
        pool = {};
        CHECK(begin(&h, &pool, cb, 0) == 0);
        CHECK(gcHandlerCalls == 1 && pool.cAllocs == 0);
        CHECK(h.alloc_failed && h.chunk == nullptr);
        CHECK(obstack_alloc(&h, 1) != nullptr);  // the next request starts over
        CHECK(!h.alloc_failed);
        obstack_free(&h, nullptr);
    }

    // Object sizes that would overflow: the obstack stays as it was.
    pool = {};
    begin(&h, &pool, 0, 0);
    char *pchKept = static_cast<char *>(obstack_copy(&h, "kept", 4));
    growPattern(&h, 10, 5);
    static const size_t acbHuge[] = {0x7fffffff, 0x80000000u, 0xffffffffu, 0x7fffffff - 110};
    for (size_t cb : acbHuge) {
        gcHandlerCalls = 0;
        obstack_blank(&h, cb);
        CHECK(gcHandlerCalls == 1 && pool.cAllocs == 1 && h.alloc_failed);
        CHECK(obstack_object_size(&h) == 10);
        CHECK(obstack_alloc(&h, cb) == nullptr && gcHandlerCalls == 2);
        obstack_grow(&h, "", cb);
        CHECK(gcHandlerCalls == 3 && obstack_object_size(&h) == 10);
    }
    CHECK(hasPattern(obstack_finish(&h), 10, 5));
    CHECK(memcmp(pchKept, "kept", 4) == 0);

    // A chunk function that fails: the handler returns, nothing changes.
    pool.fFail = true;
    gcHandlerCalls = 0;
    CHECK(obstack_alloc(&h, 5000) == nullptr);
    CHECK(gcHandlerCalls == 1 && h.alloc_failed);
    CHECK(_obstack_allocated_p(&h, pchKept) == 1);
    pool.fFail = false;
    CHECK(obstack_alloc(&h, 5000) != nullptr && !h.alloc_failed);
    obstack_free(&h, nullptr);
    CHECK(pool.cFrees == pool.cAllocs);
}

void exhausted()
{
    Pool pool = {};
    pool.fFail = true;
    obstack_exit_failure = 9;
    obstack h;
    begin(&h, &pool, 0, 0);
    out("the default handler returned\n");
}

void outside()
{
    obstack h;
    obstack_init(&h);
    static char achElsewhere[16];
    obstack_free(&h, achElsewhere + 4);
    out("freeing to an address outside the obstack returned\n");
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2)
        return 100;
    if (!strcmp(argv[1], "chunks"))
        checkChunks();
    else if (!strcmp(argv[1], "free"))
        checkFree();
    else if (!strcmp(argv[1], "overflow"))
        checkOverflow();
    else if (!strcmp(argv[1], "exhausted"))
        exhausted();
    else if (!strcmp(argv[1], "outside"))
        outside();
    else
        return 101;
    return gcFailed;
}
