// Open-file budget: a list of the held files from the least to the most
// recently used; touching a file moves it to the end, so every step is O(1).
#include "file_budget.h"

#include <sys/resource.h>

namespace pk {

namespace {

FILE_SLOT_T* Oldest = nullptr;
FILE_SLOT_T* Newest = nullptr;
size_t Held = 0;
size_t Budget = FILES_BUDGET_MAX;
size_t Budget_chosen = 0;  // set by Files_budget_set; 0 = from the limit
unsigned Generation = 1;   // raised by every reset

bool is_held(const FILE_SLOT_T* s) { return s->held && s->generation == Generation; }

void unlink(FILE_SLOT_T* s) {
    if (s->older != nullptr)
        s->older->newer = s->newer;
    else
        Oldest = s->newer;
    if (s->newer != nullptr)
        s->newer->older = s->older;
    else
        Newest = s->older;
    s->older = s->newer = nullptr;
}

void link_newest(FILE_SLOT_T* s) {
    s->older = Newest;
    s->newer = nullptr;
    if (Newest != nullptr)
        Newest->newer = s;
    else
        Oldest = s;
    Newest = s;
}

size_t budget_from_limit() {
    struct rlimit rl {};
    if (::getrlimit(RLIMIT_NOFILE, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY) return FILES_BUDGET_MAX;
    const rlim_t limit = rl.rlim_cur;
    if (limit <= FILES_RESERVED + FILES_BUDGET_MIN) return FILES_BUDGET_MIN;
    const rlim_t room = limit - FILES_RESERVED;
    return room < FILES_BUDGET_MAX ? static_cast<size_t>(room) : FILES_BUDGET_MAX;
}

}  // namespace

void Files_budget_reset() {
    // Slots still held may belong to records that are gone: the list is
    // dropped without reading them.
    Oldest = Newest = nullptr;
    Held = 0;
    ++Generation;
    Budget = Budget_chosen != 0 ? Budget_chosen : budget_from_limit();
}

void Files_budget_set(size_t n) {
    Budget_chosen = n == 0 ? 0 : (n < FILES_BUDGET_MIN ? FILES_BUDGET_MIN : n);
    Budget = Budget_chosen != 0 ? Budget_chosen : budget_from_limit();
}
size_t Files_budget() { return Budget; }
size_t Files_held() { return Held; }

void Files_make_room() {
    FILE_SLOT_T* s = Oldest;
    while (Held >= Budget && s != nullptr) {
        FILE_SLOT_T* next = s->newer;
        if (!s->pinned && s->close_it != nullptr) s->close_it(s);
        s = next;
    }
}

void File_slot_hold(FILE_SLOT_T* slot, void* owner, void (*close_it)(FILE_SLOT_T*)) {
    slot->owner = owner;
    slot->close_it = close_it;
    if (is_held(slot)) {
        File_slot_touch(slot);
        return;
    }
    slot->held = true;
    slot->generation = Generation;
    ++Held;
    link_newest(slot);
}

void File_slot_touch(FILE_SLOT_T* slot) {
    if (!is_held(slot) || slot == Newest) return;
    unlink(slot);
    link_newest(slot);
}

void File_slot_release(FILE_SLOT_T* slot) {
    if (!is_held(slot)) {
        slot->held = false;
        return;
    }
    unlink(slot);
    slot->held = false;
    --Held;
}

}  // namespace pk
