// The checking heap: with ORVANE_CHECK_HEAP set, every block the runtime's block functions hand out is
// known to a table beside the heap (size, the place that allocated it, its state), with guard bytes after
// it ("1") or a no-access page after it ("pages"); misuses are reported at the call that makes them, as
// one "heap check: " line each, through the message hook and on standard error, and the blocks still live
// at the end of the session are reported by the place that allocated them.
#include "util/heap_check.h"

#include "orvane/util.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <vector>

namespace ovheap {

int g_mode = kUnread;

namespace {

// ---- Settings and constants -----------------------------------------------------------------------

constexpr size_t kGuard = 16;                 // guard bytes after a checked block ("1")
constexpr unsigned char kGuardByte = 0xFD;    // guard bytes, and the bytes before a page's end ("pages")
constexpr unsigned char kNewByte = 0xCD;      // a new block that is not zero-filled
constexpr size_t kPage = 4096;
constexpr size_t kAlign = 8;                  // the start of a block against a page ("pages")
constexpr size_t kChunk = 16u << 20;          // address space reserved at a time for page runs
constexpr size_t kOwnRegionPages = 256;       // runs of this many pages or more get a region of their own
// Released blocks are remembered for a while, and kept from being handed out again meanwhile: "1" gives
// them back to the C heap, "pages" reuses their pages, only when they are forgotten.
constexpr size_t kRemembered = 4096;             // released blocks remembered
constexpr size_t kRememberedBytes = 256u << 20;  // ... and at most this many bytes (of address space) of them
constexpr int kLargest = INT_MAX - static_cast<int>(kPage);  // the largest block either mode makes

bool stopAtReport = false;

// ---- The table of blocks ---------------------------------------------------------------------------

enum class State : uint8_t { kEmpty, kLive, kHeld, kReleased };

struct Entry {
    char *block;
    uint32_t size;
    uint32_t seq;          // allocation order
    State state;
    bool leakReported;
    bool guardReported;
    Site allocated;
    Site released;
    char *run;             // "pages": the first page of the block's run, its data pages and one guard page
    uint32_t runPages;     // the data pages
};

// Open addressing with linear probing over a power-of-two array, at most half full; a removal moves the
// entries after it back, so that no probe sequence has a hole.
class Table {
public:
    Entry *find(const void *block) {
        if (slots_.empty()) return nullptr;
        for (size_t i = home(block);; i = next(i)) {
            Entry &e = slots_[i];
            if (e.state == State::kEmpty) return nullptr;
            if (e.block == block) return &e;
        }
    }

    // The entry of `block`, made empty if it is new (a released or stale entry of that address is
    // reused: the address has been handed out again).
    Entry &put(char *block) {
        if ((count_ + 1) * 2 > slots_.size()) grow();
        size_t i = home(block);
        for (; slots_[i].state != State::kEmpty; i = next(i))
            if (slots_[i].block == block) return slots_[i];
        ++count_;
        slots_[i] = Entry{};
        slots_[i].block = block;
        return slots_[i];
    }

    void remove(Entry *e) {
        size_t hole = static_cast<size_t>(e - slots_.data());
        slots_[hole].state = State::kEmpty;
        --count_;
        for (size_t i = next(hole); slots_[i].state != State::kEmpty; i = next(i)) {
            const size_t h = home(slots_[i].block);
            // The entry at i may fill the hole if its home is not in (hole, i], cyclically.
            const bool between = hole < i ? (h > hole && h <= i) : (h > hole || h <= i);
            if (between) continue;
            slots_[hole] = slots_[i];
            slots_[i].state = State::kEmpty;
            hole = i;
        }
    }

    template <typename Fn> void each(Fn fn) {
        for (Entry &e : slots_)
            if (e.state != State::kEmpty) fn(e);
    }

private:
    size_t home(const void *block) const {
        const uint32_t key = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(block) >> 3);
        return static_cast<size_t>(key * 2654435761u) & (slots_.size() - 1);
    }
    size_t next(size_t i) const { return (i + 1) & (slots_.size() - 1); }

    void grow() {
        std::vector<Entry> old(slots_.empty() ? 1024 : slots_.size() * 2);
        old.swap(slots_);
        count_ = 0;
        for (Entry &e : old)
            if (e.state != State::kEmpty) put(e.block) = e;
    }

    std::vector<Entry> slots_;
    size_t count_ = 0;
};

// ---- Page runs ("pages") ---------------------------------------------------------------------------

// Runs of pages: data pages followed by one page that is never committed. Runs come from large reserved
// chunks, or, when large, from a region of their own; a run given back is reused for a run of the same
// length. A page the fault handler opened is closed again before its run is reused.
class Pages {
public:
    // A run of `pages` committed data pages and its guard page, or null.
    char *take(size_t pages) {
        char *run = nullptr;
        if (pages < free_.size() && !free_[pages].empty()) {
            run = free_[pages].back();
            free_[pages].pop_back();
        } else if (pages + 1 >= kOwnRegionPages) {
            run = static_cast<char *>(VirtualAlloc(nullptr, (pages + 1) * kPage, MEM_RESERVE, PAGE_NOACCESS));
            if (run) regions_.push_back({run, (pages + 1) * kPage, true});
        } else {
            if (static_cast<size_t>(chunkEnd_ - chunkNext_) < (pages + 1) * kPage) {
                char *chunk = static_cast<char *>(VirtualAlloc(nullptr, kChunk, MEM_RESERVE, PAGE_NOACCESS));
                if (!chunk) return nullptr;
                regions_.push_back({chunk, kChunk, false});
                chunkNext_ = chunk;
                chunkEnd_ = chunk + kChunk;
            }
            run = chunkNext_;
            chunkNext_ += (pages + 1) * kPage;
        }
        if (!run) return nullptr;
        shut(run, pages);
        if (!VirtualAlloc(run, pages * kPage, MEM_COMMIT, PAGE_READWRITE)) {
            give(run, pages);
            return nullptr;
        }
        return run;
    }

    // Makes the data pages inaccessible; the run stays the block's.
    static void close(char *run, size_t pages) { VirtualFree(run, pages * kPage, MEM_DECOMMIT); }

    // A page made accessible so that a faulting access completes.
    void open(char *page) {
        if (VirtualAlloc(page, kPage, MEM_COMMIT, PAGE_READWRITE)) opened_.push_back(page);
    }

    void give(char *run, size_t pages) {
        shut(run, pages);
        for (size_t i = 0; i < regions_.size(); ++i) {
            if (regions_[i].own && regions_[i].start == run) {
                VirtualFree(run, 0, MEM_RELEASE);
                regions_.erase(regions_.begin() + static_cast<std::ptrdiff_t>(i));
                return;
            }
        }
        if (free_.size() <= pages) free_.resize(pages + 1);
        free_[pages].push_back(run);
    }

    bool contains(const void *address) const {
        const char *a = static_cast<const char *>(address);
        for (const Region &r : regions_)
            if (a >= r.start && a < r.start + r.size) return true;
        return false;
    }

private:
    // Closes the pages of the run that the fault handler opened.
    void shut(char *run, size_t pages) {
        for (size_t i = opened_.size(); i-- > 0;) {
            if (opened_[i] < run || opened_[i] >= run + (pages + 1) * kPage) continue;
            VirtualFree(opened_[i], kPage, MEM_DECOMMIT);
            opened_[i] = opened_.back();
            opened_.pop_back();
        }
    }

    struct Region {
        char *start;
        size_t size;
        bool own;
    };
    std::vector<Region> regions_;
    std::vector<char *> opened_;
    std::vector<std::vector<char *>> free_;  // by data pages
    char *chunkNext_ = nullptr;
    char *chunkEnd_ = nullptr;
};

size_t pagesFor(size_t size) {
    const size_t rounded = (size + kAlign - 1) & ~(kAlign - 1);
    return std::max<size_t>(1, (rounded + kPage - 1) / kPage);
}

// ---- The state, under one lock ---------------------------------------------------------------------

struct Heap {
    CRITICAL_SECTION lock;
    Table table;
    Pages pages;
    uint32_t seq = 0;
    // Released blocks, oldest first, with their allocation numbers: remembered for a while, and in
    // "pages" kept inaccessible until they are forgotten.
    std::vector<std::pair<char *, uint32_t>> remembered;
    size_t rememberedHead = 0;
    size_t rememberedBytes = 0;

    Heap() { InitializeCriticalSection(&lock); }
};

Heap &heap() {
    static Heap *h = new Heap();  // never destroyed: blocks may be released during the process's exit
    return *h;
}

class Locked {
public:
    Locked() { EnterCriticalSection(&heap().lock); }
    ~Locked() { LeaveCriticalSection(&heap().lock); }
};

// The thread's outermost scope.
struct Current {
    Site site = {nullptr, nullptr};
    bool active = false;
    bool reported = false;  // a misuse of this call has been reported
    int holding = 0;
    int emitting = 0;       // a report is being handed out
};
thread_local Current current;

Site effective(Site site) { return current.active ? current.site : site; }

// ---- Report lines ------------------------------------------------------------------------------------

class Line {
public:
    Line() { add("heap check: "); }
    void add(const char *format, ...) __attribute__((format(printf, 2, 3))) {
        va_list args;
        va_start(args, format);
        const int n = std::vsnprintf(text_ + used_, sizeof text_ - used_, format, args);
        va_end(args);
        if (n > 0) used_ = std::min(sizeof text_ - 1, used_ + static_cast<size_t>(n));
    }
    // "NAME at MODULE+0xOFFSET": the module that holds the address, by its file name's leaf.
    void place(Site site) {
        add("%s at ", site.name ? site.name : "?");
        where(site.caller);
    }
    void where(const void *address) {
        HMODULE module = nullptr;
        char path[MAX_PATH];
        if (address &&
            GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                               static_cast<LPCSTR>(address), &module) &&
            GetModuleFileNameA(module, path, sizeof path) > 0) {
            path[sizeof path - 1] = '\0';
            const char *leaf = path;
            for (const char *p = path; *p; ++p)
                if (*p == '\\' || *p == '/') leaf = p + 1;
            const char *base = reinterpret_cast<const char *>(module);
            add("%s+0x%lx", leaf, static_cast<unsigned long>(static_cast<const char *>(address) - base));
        } else {
            add("0x%08lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(address)));
        }
    }
    // "a block of N bytes allocated by PLACE[, released by PLACE]".
    void block(const Entry &e, const char *adjective = "") {
        add("a %sblock of %lu byte%s allocated by ", adjective, static_cast<unsigned long>(e.size),
            e.size == 1 ? "" : "s");
        place(e.allocated);
        if (e.state == State::kReleased) {
            add(", released by ");
            place(e.released);
        }
    }
    const char *text() const { return text_; }

private:
    char text_[600];
    size_t used_ = 0;
};

// Lines made under the lock and handed out after it, so that a message hook may call the runtime.
class Reports {
public:
    void push(const Line &line) { lines_.push_back(line); }
    // A misuse: reported once per call of the runtime.
    void misuse(const Line &line) {
        if (current.active && current.reported) return;
        if (current.active) current.reported = true;
        push(line);
    }
    ~Reports() {
        if (lines_.empty()) return;
        ++current.emitting;
        for (const Line &l : lines_) {
            std::fprintf(stderr, "%s\n", l.text());
            std::fflush(stderr);
            // A report made while another is handed out goes to standard error only.
            if (current.emitting == 1) Q_MessageOut(l.text());
        }
        --current.emitting;
        if (stopAtReport) DebugBreak();
    }

private:
    std::vector<Line> lines_;
};

// ---- Guard bytes ---------------------------------------------------------------------------------------

// The guard bytes after the block: kGuard of them ("1"), or those up to the end of its data pages.
size_t guardLength(const Entry &e) {
    if (!e.run) return kGuard;
    return static_cast<size_t>(e.run + e.runPages * kPage - (e.block + e.size));
}

void fillGuard(const Entry &e) { std::memset(e.block + e.size, kGuardByte, guardLength(e)); }

// How many bytes after the block's end reach the last changed guard byte; 0 when they are intact.
size_t guardDamage(const Entry &e) {
    const unsigned char *g = reinterpret_cast<const unsigned char *>(e.block + e.size);
    for (size_t n = guardLength(e); n > 0; --n)
        if (g[n - 1] != kGuardByte) return n;
    return 0;
}

void checkGuard(Entry &e, Reports &reports, const Site *at) {
    if (e.guardReported) return;
    const size_t damage = guardDamage(e);
    if (!damage) return;
    e.guardReported = true;
    Line l;
    if (at) {
        l.place(effective(*at));
        l.add(": ");
    } else {
        l.add("session end: ");
    }
    l.add("%lu byte%s after the end of ", static_cast<unsigned long>(damage), damage == 1 ? "" : "s");
    l.block(e);
    l.add(" overwritten");
    at ? reports.misuse(l) : reports.push(l);
}

// ---- Blocks ----------------------------------------------------------------------------------------------

// A new block of `size` bytes with its guard, zero-filled or not, or null; under the lock (the page runs
// are shared), and the table is not touched.
char *makeBlock(size_t size, bool zeroed, char **run, uint32_t *runPages) {
    char *block;
    if (g_mode == kPages) {
        const size_t pages = pagesFor(size);
        *run = heap().pages.take(pages);
        if (!*run) return nullptr;
        *runPages = static_cast<uint32_t>(pages);
        block = *run + pages * kPage - ((size + kAlign - 1) & ~(kAlign - 1));
    } else {
        *run = nullptr;
        *runPages = 0;
        block = static_cast<char *>(zeroed ? std::calloc(1, size + kGuard) : std::malloc(size + kGuard));
        if (!block) return nullptr;
    }
    if (!zeroed) std::memset(block, kNewByte, size);  // committed pages are zero already
    return block;
}

Entry &track(char *block, size_t size, char *run, uint32_t runPages, Site site) {
    Entry &e = heap().table.put(block);
    e.size = static_cast<uint32_t>(size);
    e.seq = ++heap().seq;
    e.state = current.holding ? State::kHeld : State::kLive;
    e.leakReported = false;
    e.guardReported = false;
    e.allocated = effective(site);
    e.released = Site{nullptr, nullptr};
    e.run = run;
    e.runPages = runPages;
    fillGuard(e);
    return e;
}

// "1": what the C library did with a block of the runtime's, which its own functions may release or resize.
enum class Library { kUntouched, kReleased, kResized };
Library byLibrary(const Entry &e) {
    if (e.run) return Library::kUntouched;
    const HANDLE crt = reinterpret_cast<HANDLE>(_get_heap_handle());
    if (!HeapValidate(crt, 0, e.block)) return Library::kReleased;
    return HeapSize(crt, 0, e.block) == e.size + kGuard ? Library::kUntouched : Library::kResized;
}

// What a released block keeps from being handed out again.
size_t heldBack(const Entry &e) { return e.run ? (e.runPages + 1) * kPage : e.size + kGuard; }

// Forgets the oldest remembered blocks while there are too many, and gives their memory back.
void forgetOld() {
    Heap &h = heap();
    while (h.remembered.size() - h.rememberedHead > kRemembered ||
           (h.rememberedBytes > kRememberedBytes && h.rememberedHead < h.remembered.size())) {
        const std::pair<char *, uint32_t> old = h.remembered[h.rememberedHead++];
        Entry *e = h.table.find(old.first);
        if (!e || e->state != State::kReleased || e->seq != old.second) continue;
        h.rememberedBytes -= heldBack(*e);
        if (e->run)
            h.pages.give(e->run, e->runPages);
        else if (byLibrary(*e) != Library::kReleased)  // unless the C library released it meanwhile
            std::free(e->block);
        h.table.remove(e);
    }
    if (h.rememberedHead > 4 * kRemembered) {
        h.remembered.erase(h.remembered.begin(), h.remembered.begin() + static_cast<std::ptrdiff_t>(h.rememberedHead));
        h.rememberedHead = 0;
    }
}

// The block is released: with "pages" its pages become inaccessible; with "1" its bytes stay as they
// were, so that a list released twice is read as it was and reported as released twice. Its entry stays,
// and its memory goes back when it is forgotten.
void unmake(Entry &e, Site site) {
    if (e.run) Pages::close(e.run, e.runPages);
    heap().rememberedBytes += heldBack(e);
    e.state = State::kReleased;
    e.released = effective(site);
    heap().remembered.push_back({e.block, e.seq});
    forgetOld();
}

// The entry whose block (or, with `withRun`, whose run) holds the address.
Entry *containing(const void *address, bool withRun) {
    const char *a = static_cast<const char *>(address);
    Entry *found = nullptr;
    heap().table.each([&](Entry &e) {
        const char *from = withRun && e.run ? e.run : e.block;
        const char *to = withRun && e.run ? e.run + (e.runPages + 1) * kPage : e.block + e.size;
        if (a >= from && a < to && (!found || e.seq > found->seq)) found = &e;
    });
    return found;
}

// A block the runtime cannot take back or resize: released before, not its own, or an address inside a
// block.
void refuse(const void *block, Entry *e, bool releasing, Site site, Reports &reports) {
    Line l;
    l.place(effective(site));
    l.add(": ");
    if (e) {
        l.add(releasing ? "second release of " : "resize of ");
        l.block(*e, releasing ? "" : "released ");
    } else if (Entry *inside = containing(block, false)) {
        const size_t offset = static_cast<size_t>(static_cast<const char *>(block) - inside->block);
        l.add("an address %lu byte%s into ", static_cast<unsigned long>(offset), offset == 1 ? "" : "s");
        l.block(*inside, inside->state == State::kReleased ? "released " : "");
    } else {
        l.add("not a block of the runtime's (the server's memory, another heap's, or one the C library made or "
              "moved)");
    }
    l.add("; left alone");
    reports.misuse(l);
}

// "1": a block the C library released or resized itself. One it resized is the C library's now and is
// released (true); one it released cannot be released again (false, reported).
bool untracked(Entry *e, const char *what, Site site, Reports &reports) {
    const Library library = byLibrary(*e);
    if (library == Library::kResized) std::free(e->block);
    if (library == Library::kReleased) {
        Line l;
        l.place(effective(site));
        l.add(": %s", what);
        l.block(*e);
        l.add(", released by the C library; left alone");
        reports.misuse(l);
    }
    heap().table.remove(e);
    return library == Library::kResized;
}

// ---- Faults ("pages") ------------------------------------------------------------------------------------

LONG CALLBACK onFault(EXCEPTION_POINTERS *info) {
    const EXCEPTION_RECORD *r = info->ExceptionRecord;
    if (r->ExceptionCode != EXCEPTION_ACCESS_VIOLATION || r->NumberParameters < 2) return EXCEPTION_CONTINUE_SEARCH;
    const char *address = reinterpret_cast<const char *>(r->ExceptionInformation[1]);
    const char *access = r->ExceptionInformation[0] == 1 ? "write" : "read";
    Reports reports;
    {
        Locked locked;
        if (!heap().pages.contains(address)) return EXCEPTION_CONTINUE_SEARCH;
        Line l;
        if (current.active) {
            l.place(current.site);
            l.add(": %s of ", access);
        } else {
            l.add("%s at ", access);
            l.where(r->ExceptionAddress);
            l.add(": ");
        }
        if (const Entry *e = containing(address, true)) {
            const long offset = static_cast<long>(address - e->block);
            l.add("byte %ld of ", offset);
            l.block(*e, e->state == State::kReleased ? "released " : "");
            if (e->state != State::kReleased) l.add(", past its end");
        } else {
            l.add("memory the runtime released long ago");
        }
        reports.misuse(l);
        // The page becomes accessible, so that the access completes and the process goes on.
        heap().pages.open(reinterpret_cast<char *>(reinterpret_cast<uintptr_t>(address) & ~(kPage - 1)));
    }
    return EXCEPTION_CONTINUE_EXECUTION;
}

// The handler lives as long as the module that holds this code: it goes when the module is unloaded.
void watchFaults() {
    static const struct Watch {
        PVOID handler = AddVectoredExceptionHandler(1, onFault);
        ~Watch() { RemoveVectoredExceptionHandler(handler); }
    } watch;
    (void)watch;
}

}  // namespace

// ---- The mode ------------------------------------------------------------------------------------------

int Configure(const char *setting) {
    const char *s = setting ? setting : "";
    const char *comma = std::strchr(s, ',');
    const size_t n = comma ? static_cast<size_t>(comma - s) : std::strlen(s);
    const bool stop = comma && std::strcmp(comma, ",stop") == 0;
    int mode = kOff;
    if (n == 1 && s[0] == '1')
        mode = kChecked;
    else if (n == 5 && std::strncmp(s, "pages", 5) == 0)
        mode = kPages;
    const bool known = (mode != kOff && (!comma || stop)) || *s == '\0' || std::strcmp(s, "0") == 0;
    stopAtReport = known && stop;
    if (!known) mode = kOff;
    if (mode == kPages) watchFaults();
    Heap &h = heap();
    {
        // A new start: what the table knew is forgotten (the memory of released blocks stays taken).
        Locked locked;
        h.table = Table();
        h.remembered.clear();
        h.rememberedHead = 0;
        h.rememberedBytes = 0;
    }
    g_mode = mode;
    return known ? 0 : 1;
}

int Settle() {
    static const int once = [] {
        const char *setting = std::getenv("ORVANE_CHECK_HEAP");
        if (g_mode == kUnread && Configure(setting) != 0)
            std::fprintf(stderr, "heap check: ORVANE_CHECK_HEAP=%s is not 1, pages, 1,stop, pages,stop or 0: off\n",
                         setting);
        return 0;
    }();
    (void)once;
    return g_mode;
}

// ---- Scopes ----------------------------------------------------------------------------------------------

bool Enter(Site site) {
    if (!Checking() || current.active) return false;
    current.site = site;
    current.active = true;
    current.reported = false;
    return true;
}

void Leave() { current.active = false; }

void BeginHolding() { ++current.holding; }
void EndHolding() { --current.holding; }

// ---- The block functions' checking path --------------------------------------------------------------

namespace {
void *allocate(uint64_t bytes, bool zeroed, Site site) {
    if (bytes > static_cast<uint64_t>(kLargest)) return nullptr;
    char *run;
    uint32_t runPages;
    Locked locked;
    char *block = makeBlock(static_cast<size_t>(bytes), zeroed, &run, &runPages);
    if (!block) return nullptr;
    track(block, static_cast<size_t>(bytes), run, runPages, site);
    return block;
}
}  // namespace

void *Alloc(int size, Site site) { return size < 0 ? nullptr : allocate(static_cast<uint64_t>(size), false, site); }

void *AllocZeroed(int count, int size, Site site) {
    if (count < 0 || size < 0) return nullptr;
    return allocate(static_cast<uint64_t>(count) * static_cast<uint64_t>(size), true, site);
}

void *Resize(void *block, int size, Site site) {
    if (!block) return Alloc(size, site);
    if (size < 0 || size > kLargest) return nullptr;
    Reports reports;
    Locked locked;
    Entry *e = heap().table.find(block);
    if (!e || e->state == State::kReleased) {
        refuse(block, e, false, site, reports);
        return nullptr;
    }
    if (byLibrary(*e) == Library::kReleased) {
        untracked(e, "resize of ", site, reports);
        return nullptr;
    }
    // A block the C library resized has the size the C heap gives it, and no guard bytes.
    const bool library = byLibrary(*e) == Library::kResized;
    const size_t had = library ? HeapSize(reinterpret_cast<HANDLE>(_get_heap_handle()), 0, e->block) : e->size;
    if (!library) checkGuard(*e, reports, &site);
    char *run;
    uint32_t runPages;
    char *grown = makeBlock(static_cast<size_t>(size), false, &run, &runPages);
    if (!grown) return nullptr;
    std::memcpy(grown, e->block, std::min<size_t>(had, static_cast<size_t>(size)));
    if (library) {
        untracked(e, "", site, reports);
        track(grown, static_cast<size_t>(size), run, runPages, site);
        return grown;
    }
    const State state = e->state;
    unmake(*e, site);
    Entry &n = track(grown, static_cast<size_t>(size), run, runPages, site);
    if (state == State::kHeld) n.state = State::kHeld;
    return grown;
}

void Release(void *block, Site site) {
    if (!block) return;
    Reports reports;
    Locked locked;
    Entry *e = heap().table.find(block);
    if (!e || e->state == State::kReleased) {
        refuse(block, e, true, site, reports);
        return;
    }
    if (byLibrary(*e) != Library::kUntouched) {
        untracked(e, "second release of ", site, reports);
        return;
    }
    checkGuard(*e, reports, &site);
    unmake(*e, site);
}

// ---- Session end -----------------------------------------------------------------------------------------

void SessionEnd() {
    if (g_mode <= kOff) return;
    Reports reports;
    Locked locked;
    struct Group {
        Site place;
        uint32_t first;
        unsigned long blocks;
        unsigned long bytes;
    };
    std::vector<Group> groups;
    unsigned long blocks = 0, bytes = 0;
    // Blocks the C library released or resized are its own now: neither checked nor counted.
    std::vector<char *> library;
    heap().table.each([&](Entry &e) {
        if (e.state != State::kReleased && byLibrary(e) != Library::kUntouched) library.push_back(e.block);
    });
    for (char *block : library) heap().table.remove(heap().table.find(block));
    std::vector<Entry *> live;
    heap().table.each([&](Entry &e) {
        if (e.state != State::kReleased) live.push_back(&e);
    });
    std::sort(live.begin(), live.end(), [](const Entry *a, const Entry *b) { return a->seq < b->seq; });
    for (Entry *e : live) {
        checkGuard(*e, reports, nullptr);
        if (e->state != State::kLive || e->leakReported) continue;
        e->leakReported = true;
        ++blocks;
        bytes += e->size;
        auto g = std::find_if(groups.begin(), groups.end(), [&](const Group &x) {
            return x.place.name == e->allocated.name && x.place.caller == e->allocated.caller;
        });
        if (g == groups.end()) {
            groups.push_back({e->allocated, e->seq, 0, 0});
            g = groups.end() - 1;
        }
        ++g->blocks;
        g->bytes += e->size;
    }
    for (const Group &g : groups) {
        Line l;
        l.add("session end: %lu block%s, %lu byte%s, still live, allocated by ", g.blocks, g.blocks == 1 ? "" : "s",
              g.bytes, g.bytes == 1 ? "" : "s");
        l.place(g.place);
        reports.push(l);
    }
    if (blocks) {
        Line l;
        l.add("session end: %lu block%s, %lu byte%s, leaked in all", blocks, blocks == 1 ? "" : "s", bytes,
              bytes == 1 ? "" : "s");
        reports.push(l);
    }
}

}  // namespace ovheap
