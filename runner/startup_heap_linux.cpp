#include "runner/startup_heap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Linux 6.1's synchronous collapse into a huge page (not yet named by this C library).
#ifndef MADV_COLLAPSE
#define MADV_COLLAPSE 25
#endif

namespace fenk::runner {
namespace {

constexpr int kMiB = 1024 * 1024;
constexpr std::uintptr_t kHugePage = 2 * kMiB;
// What start-up allocates up to its first frame, with room to spare: pages of
// it that are never touched cost no memory.
constexpr int kStartupReserve = 32 * kMiB;
// Blocks up to this size (the window's backing store, decoded images) come
// from the heap rather than a mapping of their own that faults page by page.
constexpr int kBigBlock = 8 * kMiB;
// The allocator's default top pad, for after start-up.
constexpr int kDefaultTopPad = 128 * 1024;

bool prepared = false;

// "always" or "madvise" in the kernel's setting; "never", or no such
// setting, leaves the heap as it is.
bool hugePagesOffered() {
    std::FILE* f = std::fopen("/sys/kernel/mm/transparent_hugepage/enabled", "re");
    if (!f) return false;
    char line[128] = {};
    const bool read = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    return read && (std::strstr(line, "[always]") || std::strstr(line, "[madvise]"));
}

}  // namespace

void prepareStartupHeap() {
    if (prepared || !hugePagesOffered()) return;
    // The next growth of the heap reserves the whole start-up's worth at once,
    // and frees never give it back before the first frame. An allocator that
    // refuses these settings (a sanitizer's) is left as it is.
    if (!mallopt(M_TOP_PAD, kStartupReserve)) return;
    prepared = true;
    mallopt(M_TRIM_THRESHOLD, 2 * kStartupReserve);
    mallopt(M_MMAP_THRESHOLD, kBigBlock);
    // The heap goes on from the next huge page boundary: the pages below it
    // are in use on small pages already, and a huge page cannot share its
    // range with them. The skipped gap is never touched, so it costs no
    // memory; the allocator starts its next growth above it.
    const auto before = reinterpret_cast<std::uintptr_t>(sbrk(0));
    const std::uintptr_t from = (before + kHugePage - 1) & ~(kHugePage - 1);
    if (sbrk(static_cast<std::intptr_t>(from - before)) == reinterpret_cast<void*>(-1)) return;
    // A block larger than what is left on top of the heap makes it grow now.
    void* grow = std::malloc(mallinfo2().keepcost + 64 * 1024);
    asm volatile("" : : "r"(grow) : "memory");  // kept, not folded away with its free
    std::free(grow);
    const std::uintptr_t to = reinterpret_cast<std::uintptr_t>(sbrk(0)) & ~(kHugePage - 1);
    if (to <= from) return;
    // Refused (no huge pages in this kernel): the heap stays on small pages.
    if (madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE) != 0) return;
    // The allocator wrote its bookkeeping on the first page before the advice,
    // which left that huge page's range to small pages; made one now. Older
    // kernels refuse, and that range stays on small pages.
    madvise(reinterpret_cast<void*>(from), kHugePage, MADV_COLLAPSE);
}

void settleStartupHeap() {
    if (!prepared) return;
    prepared = false;
    // Growth in ordinary steps again, and a free top larger than twice the
    // biggest heap block goes back to the system. Blocks up to kBigBlock stay
    // on the heap: where the allocator's own moving threshold puts them too
    // once a block that size has been freed.
    mallopt(M_TOP_PAD, kDefaultTopPad);
    mallopt(M_TRIM_THRESHOLD, 2 * kBigBlock);
}

}  // namespace fenk::runner
