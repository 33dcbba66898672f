// The checking heap (ORVANE_CHECK_HEAP): what the block functions and the routines that hand out blocks
// call when it is on, and the places they name. Off, each block function pays one predictable branch on
// g_mode; a build with OV_HEAP_CHECK defined as 0 has no checking path at all (the native builds, and
// the benchmarks' reference). No <windows.h> here: the data model includes this header.
#ifndef OV_UTIL_HEAP_CHECK_H
#define OV_UTIL_HEAP_CHECK_H

#ifndef OV_HEAP_CHECK
#  define OV_HEAP_CHECK 1
#endif

#if defined(_MSC_VER)
#  include <intrin.h>
#  define OV_RETURN_ADDRESS() _ReturnAddress()
#  define OV_UNLIKELY(x) (x)
#else
#  define OV_RETURN_ADDRESS() __builtin_return_address(0)
#  define OV_UNLIKELY(x) __builtin_expect(!!(x), 0)
#endif

namespace ovheap {

// A place in the runtime and the return address of its caller: the public function that allocates or
// releases, and where the client called it.
struct Site {
    const char *name;
    const void *caller;
};

enum Mode { kUnread = -1, kOff = 0, kChecked = 1, kPages = 2 };
// The mode: kUnread until ORVANE_CHECK_HEAP is read, once, at start-up or at the first block call.
extern int g_mode;

// Reads ORVANE_CHECK_HEAP if it has not been read; the mode.
int Settle();
inline bool Checking() { return g_mode > 0 || (g_mode < 0 && Settle() > 0); }

// Sets the mode from a setting as ORVANE_CHECK_HEAP takes it ("1" or "pages", either followed by ",stop";
// "0" or empty: off; anything else: off, and 1 is returned, else 0) and forgets every block the table
// knew. For tests and benchmarks, with no checked block live.
int Configure(const char *setting);

// The block functions' checking path: as the plain ones, with every block known to a table.
void *Alloc(int size, Site site);
void *AllocZeroed(int count, int size, Site site);
void *Resize(void *block, int size, Site site);
void Release(void *block, Site site);

// The outermost scope on a thread names the place of everything allocated and released inside it, and a
// misuse inside it is reported once.
bool Enter(Site site);
void Leave();
class Scope {
public:
    explicit Scope(Site site) : owner_(g_mode != kOff && Enter(site)) {}
    ~Scope() {
        if (owner_) Leave();
    }
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;

private:
    bool owner_;
};

// Blocks allocated while a Holding lives are the runtime's own state (family Q's result records), never
// reported as leaks.
void BeginHolding();
void EndHolding();
class Holding {
public:
    Holding() : on_(g_mode > kOff) {
        if (on_) BeginHolding();
    }
    ~Holding() {
        if (on_) EndHolding();
    }
    Holding(const Holding &) = delete;
    Holding &operator=(const Holding &) = delete;

private:
    bool on_;
};

// The end of the client's session: guard bytes of every live block checked, then the leak report.
void SessionEnd();

}  // namespace ovheap

#if OV_HEAP_CHECK
// The site of the public function this is written in, and a scope named by it.
#  define OV_HEAP_SITE() (::ovheap::Site{__func__, OV_RETURN_ADDRESS()})
#  define OV_HEAP_PLACE() const ::ovheap::Scope ovHeapScope_(OV_HEAP_SITE())
#  define OV_HEAP_CHECKING() OV_UNLIKELY(::ovheap::g_mode != ::ovheap::kOff && ::ovheap::Checking())
#  define OV_HEAP_SETTLE() ((void)::ovheap::Settle())
#else
#  define OV_HEAP_SITE() (::ovheap::Site{nullptr, nullptr})
#  define OV_HEAP_PLACE() ((void)0)
#  define OV_HEAP_CHECKING() false
#  define OV_HEAP_SETTLE() ((void)0)
#endif

#endif
