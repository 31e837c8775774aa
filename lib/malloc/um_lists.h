// The free lists of a heap, inline: bucket lists of free lumps, marking an
// area free, merging a freed lump with its free neighbours, and the free
// crumb lists of the cratesets. The exported _um_lump_* entry points and
// the allocation, free and resize paths all go through these, so that the
// paths of malloc and free run as straight-line code without calls.
//
// The caller holds the heap's mutex.
#ifndef CORVX0_MALLOC_UM_LISTS_H
#define CORVX0_MALLOC_UM_LISTS_H

#include "heap_core.h"

#define UM_INLINE inline __attribute__((__always_inline__))

// ---- Doubly linked free lists ---------------------------------------------

// The free lumps of a bucket and the free crumbs of a crate set are lists
// of the same shape: nodes linked through x.free.prev and x.free.next, with
// a head and a tail.
template <class Node>
UM_INLINE void umListUnlink(Node *&head, Node *&tail, Node *node)
{
    Node *next = node->x.free.next;
    Node *prev = node->x.free.prev;
    if (prev)
        prev->x.free.next = next;
    else
        head = next;
    if (next)
        next->x.free.prev = prev;
    else
        tail = prev;
}

template <class Node>
UM_INLINE void umListPush(Node *&head, Node *&tail, Node *node)
{
    Node *first = head;
    node->x.free.prev = nullptr;
    node->x.free.next = first;
    if (first)
        first->x.free.prev = node;
    else
        tail = node;
    head = node;
}

// ---- Bucket lists ----------------------------------------------------------

UM_INLINE void umBucketUnlink(_um_bucket *bucket, _um_lump *lump)
{
    umListUnlink(bucket->head, bucket->tail, lump);
}

UM_INLINE void umBucketPush(_um_bucket *bucket, _um_lump *lump)
{
    umListPush(bucket->head, bucket->tail, lump);
}

// Puts lump in the place of old, the head of the bucket: the same lists as
// unlinking old and pushing lump, with fewer stores.
UM_INLINE void umBucketReplaceHead(_um_bucket *bucket, _um_lump *old, _um_lump *lump)
{
    _um_lump *next = old->x.free.next;
    lump->x.free.prev = nullptr;
    lump->x.free.next = next;
    if (next)
        next->x.free.prev = lump;
    else
        bucket->tail = lump;
    bucket->head = lump;
}

// The bucket of a free footprint; a footprint below 32 is a corrupt heap.
UM_INLINE _um_bucket *umBucketOf(_uheap *h, size_t footprint)
{
    if (__builtin_expect(footprint < _UM_PAGE_SIZE, 0))
        umAbortBadFootprint(footprint);
    return &h->buckets[umBucketIndex(footprint)];
}

// Marks [lump, lump + footprint) as one free lump: size word, parent word
// and trailer.
UM_INLINE void umMarkFree(_um_lump *lump, _um_seg *seg, size_t footprint)
{
    lump->size = footprint - 12;
    lump->parent_seg = reinterpret_cast<uintptr_t>(seg) | _UMS_FREE;
    *umTrailer(lump, footprint) = footprint - 12;
}

// Marks the area free and links it at the head of its bucket, unmerged.
UM_INLINE void umMakeFree(_uheap *h, _um_lump *lump, _um_seg *seg, size_t footprint)
{
    _um_bucket *bucket = umBucketOf(h, footprint);
    umMarkFree(lump, seg, footprint);
    umBucketPush(bucket, lump);
}

// Marks the area free, merges it with a free lump in front of it and a free
// lump behind it, and links the result at the head of its bucket.
UM_INLINE void umCoalesceFree(_uheap *h, _um_lump *lump, _um_seg *seg, size_t footprint)
{
    if (__builtin_expect(footprint < _UM_PAGE_SIZE, 0))
        umAbortBadFootprint(footprint);
    // The size word of a free lump is its footprint less 12, 20 modulo 32:
    // a trailer in front with any other value belongs to a lump in use,
    // whose header need not be read.
    size_t sizeBefore;
    if (reinterpret_cast<char *>(lump) != seg->start &&
        ((sizeBefore = reinterpret_cast<size_t *>(lump)[-1]) & (_UM_PAGE_SIZE - 1)) == _UM_PAGE_SIZE - 12) {
        _um_lump *before = umLumpAt(reinterpret_cast<char *>(lump) - umFootprint(sizeBefore));
        if (umStatus(before->parent_seg) == _UMS_FREE) {
            size_t g = before->size + 12;
            umBucketUnlink(umBucketOf(h, g), before);
            // The header that the lump in front absorbs says free: a second
            // free or a resize of the block ends in the report instead of
            // merging across the lumps behind it.
            lump->parent_seg = reinterpret_cast<uintptr_t>(seg) | _UMS_FREE;
            footprint += g;
            lump = before;
        }
    }
    _um_lump *after = umLumpPlus(lump, footprint);
    if (reinterpret_cast<char *>(after) != seg->end && umStatus(after->parent_seg) == _UMS_FREE) {
        size_t g = after->size + 12;
        _um_bucket *bucketAfter = umBucketOf(h, g);
        footprint += g;
        _um_bucket *bucket = umBucketOf(h, footprint);
        umMarkFree(lump, seg, footprint);
        // The merged lump takes the place of the one behind it when that
        // one headed the bucket the merged lump goes to.
        if (bucketAfter == bucket && bucket->head == after) {
            umBucketReplaceHead(bucket, after, lump);
        } else {
            umBucketUnlink(bucketAfter, after);
            umBucketPush(bucket, lump);
        }
        return;
    }
    umMakeFree(h, lump, seg, footprint);
}

// ---- Free crumbs -----------------------------------------------------------

UM_INLINE void umCrumbUnlink(_um_crateset *cs, _um_crumb *c)
{
    umListUnlink(cs->crumb_head, cs->crumb_tail, c);
}

UM_INLINE void umCrumbPush(_um_crateset *cs, _um_crumb *c)
{
    umListPush(cs->crumb_head, cs->crumb_tail, c);
}

#endif
