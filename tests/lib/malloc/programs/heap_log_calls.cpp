// Calls of the malloc family whose reports the heap-logging test reads
// from the log. Without an argument: malloc of 5 bytes, calloc of 3 by 4,
// realloc of the first block to 300 bytes, the two frees, and a malloc
// that cannot succeed. With "variants": one call of each of the high, low
// and tiled variants, the queries of a block, the functions over the
// default heaps and the low heap's provider operations. With "obsolete":
// the heap core's obsolete entry point, which ends the process.
// The exit code is 0 when every call answered as it should.
#include <malloc.h>
#include <stdlib.h>
#include <string.h>
#include <umalloc.h>

extern "C" {
int _um_default_expand(Heap_t, void *, size_t, size_t *, int *);
void _um_default_release(Heap_t, void *, size_t);
void _um_default_shrink(Heap_t, void *, size_t, size_t *);
void _um_find_bucket_obsolete(void);
}

namespace {

int countBlock(const void *, size_t, int, int, const char *, size_t)
{
    return 0;
}

int variants()
{
    void *h = _hmalloc(10);
    void *hc = _hcalloc(2, 8);
    h = _hrealloc(h, 100);
    char *s = _hstrdup("text");
    void *l = _lmalloc(10);
    void *lc = _lcalloc(2, 8);
    l = _lrealloc(l, 100);
    void *t = _tmalloc(10);
    void *tc = _tcalloc(2, 8);
    t = _trealloc(t, 100);
    if (!h || !hc || !s || strcmp(s, "text") || !l || !lc || !t || !tc)
        return 1;
    if (_msize(l) != 100 || _mheap(l) != _um_low_heap)
        return 2;
    _tfree(t);
    _tfree(tc);
    if (_theapmin() != 0 || _heapchk() != _HEAPOK || _heapmin() != 0 || _heapset(0) != _HEAPOK ||
        _heap_walk(countBlock) != 0)
        return 3;
    // Memory that lies nowhere near the break: the provider leaves it alone.
    static char achNotTheBreak[64];
    size_t cb = 128;
    int fClean = 0;
    if (_um_default_expand(_um_low_heap, achNotTheBreak, 64, &cb, &fClean) != 0)
        return 4;
    _um_default_release(_um_low_heap, achNotTheBreak, 64);
    cb = 32;
    _um_default_shrink(_um_low_heap, achNotTheBreak, 64, &cb);
    if (cb != 64)
        return 5;
    free(h);
    free(hc);
    free(s);
    free(l);
    free(lc);
    return 0;
}

int family()
{
    void *p = malloc(5);
    void *q = calloc(3, 4);
    if (!p || !q)
        return 1;
    p = realloc(p, 300);
    if (!p)
        return 2;
    free(q);
    free(p);
    if (malloc(0xfffffff0u))
        return 3;
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && !strcmp(argv[1], "variants"))
        return variants();
    if (argc > 1 && !strcmp(argv[1], "obsolete")) {
        _um_find_bucket_obsolete();
        return 10;
    }
    return family();
}
