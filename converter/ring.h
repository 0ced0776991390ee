// Circular doubly linked rings (prv/nxt), as units, events and channels
// form them.  A ring is reached through one of its nodes (the owner's
// current pointer); null is the empty ring.  Every walk over a ring goes
// through these helpers.
#pragma once

namespace pk {

// Links node into a ring right after cur, or makes it a ring of one when
// cur is null.
template <typename T>
void ring_insert_after(T* cur, T* node) {
    if (cur == nullptr) {
        node->prv = node;
        node->nxt = node;
        return;
    }
    node->prv = cur;
    node->nxt = cur->nxt;
    cur->nxt->prv = node;
    cur->nxt = node;
}

// Calls f(node) for every node once, from first on in nxt order; nothing
// for an empty ring.  f must not unlink or free nodes (ring_drain does).
template <typename T, typename F>
void ring_for_each(T* first, F f) {
    if (first == nullptr) return;
    T* node = first;
    do {
        f(node);
        node = node->nxt;
    } while (node != first);
}

// The first node from first on (in nxt order) for which pred holds; null
// when none does or the ring is empty.
template <typename T, typename P>
T* ring_find(T* first, P pred) {
    if (first == nullptr) return nullptr;
    T* node = first;
    do {
        if (pred(node)) return node;
        node = node->nxt;
    } while (node != first);
    return nullptr;
}

// Takes node out of its ring and returns the node that takes its place as
// the current one: its predecessor, or null when it was alone.  The node's
// own links are left as they were.
template <typename T>
T* ring_unlink(T* node) {
    if (node->nxt == node) return nullptr;
    node->prv->nxt = node->nxt;
    node->nxt->prv = node->prv;
    return node->prv;
}

// Breaks the ring open and hands every node to f, from first on in nxt
// order; f may free the node it is given (its successor is taken first).
// The caller forgets the ring afterwards.
template <typename T, typename F>
void ring_drain(T* first, F f) {
    if (first == nullptr) return;
    first->prv->nxt = nullptr;  // the ring becomes a list
    for (T* node = first; node != nullptr;) {
        T* next = node->nxt;
        f(node);
        node = next;
    }
}

}  // namespace pk
