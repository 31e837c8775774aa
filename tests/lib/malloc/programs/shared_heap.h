// What the shared-heap test's parent and child agree on: the name of the
// shared object, the record at its start, and the blocks the child leaves.
#pragma once

#define kSharedHeapName "\\SHAREMEM\\CORVX0\\HEAPTEST"
#define kSharedHeapSize 0x40000u
#define kSharedBlocks 40u

struct _uheap;

struct SharedHeapArea {
    struct _uheap *heap;
    void *apvBlocks[kSharedBlocks];
    // The heap's own memory follows.
};

static inline unsigned sharedBlockSize(unsigned i) { return 1 + i * 97 % 3000; }
static inline unsigned char sharedBlockFill(unsigned i) { return (unsigned char)(0x40 + i); }
