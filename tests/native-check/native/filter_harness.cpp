// Filter sessions over the in-memory store: random sequences of id, read, write and offset calls with
// injected store failures, checked after every call against a model of the ids and their bytes.
#include "harness.h"
#include "memory_store.h"

#include <map>
#include <memory>

using harness::Buffer;
using harness::Rng;

namespace {

// What the session should hold for one id. The object may be null, when a caller passed none, and
// the bytes are then empty at the start.
struct ModelId {
    SwapObject *object;
    std::vector<unsigned char> bytes;
};

struct Run {
    Rng &rng;
    FilterSession *s = nullptr;
    // Keys are ids cut to 16 bits, the same form in which the checks read them from the entries.
    std::map<int, ModelId> ids;
    SwapObject *callers[2] = {nullptr, nullptr};
    // Locks the callers held before the session began. The session's own lock comes on top of
    // these, and they must be unchanged once it is destroyed.
    int callerLocks[2] = {0, 0};
    std::string trace;

    explicit Run(Rng &r) : rng(r) {}

    int pickId() {
        if (!ids.empty() && rng.chance(85)) {
            auto it = ids.begin();
            std::advance(it, rng.below(static_cast<unsigned>(ids.size())));
            return rng.chance(5) ? it->first + 0x10000 : it->first;  // ids compare on 16 bits
        }
        // Mostly ids that are not registered, though 1 and 2 may be, and a value can meet a real
        // id once cut to 16 bits: -1 becomes 65535 and 70000 becomes 4464.
        static const int others[] = {0, 1, 2, 3, -1, 65535, 70000};
        return others[rng.below(7)];
    }

    const ModelId *find(int id) {
        auto it = ids.find(static_cast<unsigned short>(id));
        return it == ids.end() ? nullptr : &it->second;
    }

    void checkSession() {
        int owned = 0, entries = 0;
        std::map<int, int> seen;
        for (FilterEntry *e = s->entries; e; e = e->next) {
            ++entries;
            int id = static_cast<unsigned short>(e->id);
            // The count for an id goes up as it is met, so a second entry with the same id fails
            // here.
            CHECK(++seen[id] == 1, trace);
            CHECK(ids.count(id) == 1 && ids[id].object == e->object, trace);
            if (e->ownLock) ++owned;
            if (e->object) {
                int pre = 0;
                for (int k = 0; k < 2; ++k)
                    if (e->object == callers[k]) pre = callerLocks[k];
                // An entry adds at most one lock to its object. A caller's object locked once
                // beforehand shows 2 while the entry has its own lock and 1 after that is given
                // up; an object made by the session shows 1 or 0.
                CHECK(e->object->locks == pre + (e->ownLock ? 1 : 0), trace);
            }
        }
        CHECK(entries == static_cast<int>(ids.size()), trace);
        // lockedCount is kept apart from the list, so it is compared with the flags actually set,
        // and the limit must hold after every call.
        CHECK(owned == s->lockedCount && owned <= FILTER_MAX_LOCKED, trace);
        CHECK(store::badUnlocks == 0 && store::freedCallerObjects == 0, trace);
    }

    void begin() {
        for (int k = 0; k < 2; ++k) {
            callers[k] = rng.chance(15) ? nullptr : store::makeCallerObject(static_cast<int>(rng.below(300)));
            callerLocks[k] = callers[k] && rng.chance(30) ? 1 : 0;
            if (callers[k]) callers[k]->locks = callerLocks[k];
        }
        // Gives 0 to 4, or at times -6 to -2. Values outside 0 to 3 must be refused, and the run
        // then goes on with a session that has no caller objects.
        int which = static_cast<int>(rng.below(5)) - (rng.chance(10) ? 6 : 0);
        s = FilterBeginApiSession(callers[0], callers[1], which);
        if (which < 0 || which > 3) {
            CHECK(s == nullptr, "begin");
            s = FilterCreateApiSession();
            which = 0;
        }
        // The values 1 and 3 register the first object, 2 and 3 the second. An id is registered
        // even for a null object.
        if (which == 1 || which == 3) ids[FILTER_FIRST_ID] = {callers[0], callers[0] ? callers[0]->data : std::vector<unsigned char>()};
        if (which == 2 || which == 3) ids[FILTER_SECOND_ID] = {callers[1], callers[1] ? callers[1]->data : std::vector<unsigned char>()};
        // Starting close to 65535 makes the id counter wrap within the run, so new ids must then
        // avoid the reserved low values and those still in use.
        if (rng.chance(20)) s->nextId = static_cast<unsigned short>(65530 + rng.below(6));
        if (rng.chance(20)) s->clock = 0xFFFFFFF0u + rng.below(16);  // the clock wraps within the run
    }

    struct Seen {
        const FilterEntry *entry;
        int id;
        bool own;
        unsigned stamp;
    };

    std::vector<Seen> snapshot() const {
        std::vector<Seen> v;
        for (FilterEntry *e = s->entries; e; e = e->next)
            v.push_back({e, static_cast<unsigned short>(e->id), e->ownLock != 0, e->stamp});
        return v;
    }

    // Locks given up during a call went from the least recently used entries: none of them was used
    // later than an entry that kept its lock.
    void checkEvictions(const std::vector<Seen> &before, unsigned clockBefore) {
        if (s->clock < clockBefore) return;  // the clock wrapped and the stamps started again
        std::vector<Seen> after = snapshot();
        auto find = [&](const Seen &b) -> const Seen * {
            // Pointer and id are both compared, since the address of a freed entry may be used
            // again for a new one.
            for (const Seen &a : after)
                if (a.entry == b.entry && a.id == b.id) return &a;
            return nullptr;
        };
        for (const Seen &v : before) {
            const Seen *va = find(v);
            // Looks only at entries that had a lock, still exist and no longer have it; a released
            // entry has not been evicted.
            if (!v.own || !va || va->own) continue;
            for (const Seen &k : before) {
                const Seen *ka = find(k);
                // Stamps from before the call are used, because the call itself may renew them. If
                // entries stamped 3, 7 and 9 were locked and one lock was given up, it must be the
                // one stamped 3.
                if (k.own && ka && ka->own) CHECK(v.stamp <= k.stamp, trace + " evicted a newer lock");
            }
        }
    }

    void step() {
        // Taken before the call, since afterwards the old stamps and lock flags can no longer be
        // read from the entries.
        const std::vector<Seen> before = snapshot();
        const unsigned clockBefore = s->clock;
        stepOnce();
        checkEvictions(before, clockBefore);
    }

    void stepOnce() {
        // All the failure switches are drawn again for each step, so a failure lasts for one
        // operation and the session must carry on after it.
        store::settings.failLock = rng.chance(5);
        store::settings.failUnlock = rng.chance(5);
        store::settings.failFast = rng.chance(20);
        store::settings.failObject = rng.chance(10);
        store::settings.failOverlay = rng.chance(10);
        switch (rng.below(8)) {
        case 0: {
            static const char *const names[] = {"a.dat", "b.dat", "missing", ""};
            const char *name = rng.chance(5) ? nullptr : names[rng.below(4)];
            int how = static_cast<int>(rng.below(4)) - 1;
            trace = "query id " + std::string(name ? name : "(null)") + " " + std::to_string(how);
            // Worked out before the call, which may itself change lockedCount.
            bool full = s->lockedCount >= FILTER_MAX_LOCKED && store::settings.failUnlock;
            int id = FilterQueryIdFunc(s, name, how);
            bool exists = name && store::files.count(name);
            // With 1 the file need not exist, with 0 it must, and -1 and 2 are refused. A failing
            // overlay refuses them all.
            bool can = name && !store::settings.failOverlay && (how == 1 || (how == 0 && exists));
            // With every lock slot taken and the eviction failing, the registration fails.
            CHECK(can ? (id >= 3 && id <= 65535 && !find(id)) || (full && id == 0) : id == 0, trace);
            // A new entry goes to the front of the list, so its object is read from there. The
            // model takes its own copy of the file's bytes, so later writes to the id leave the
            // file's content as it was.
            if (id) ids[id] = {s->entries->object, exists ? store::files[name] : std::vector<unsigned char>()};
            break;
        }
        case 1: {
            static const int counts[] = {-1, 0, 1, 7, 131072, 131073, 0x7FFFFFFF};
            int n = counts[rng.below(7)];
            trace = "temp id " + std::to_string(n);
            bool full = s->lockedCount >= FILTER_MAX_LOCKED && store::settings.failUnlock;
            int id = FilterQueryTempIdFunc(s, n);
            // When the ordinary object cannot be made, sizes from 1 to 131072 can still succeed by
            // the fast way unless that fails too. The counts 131072 and 131073 sit on either side
            // of that limit.
            bool can = !store::settings.failObject || (n >= 1 && n <= 131072 && !store::settings.failFast);
            CHECK(can ? (id >= 3 && id <= 65535 && !find(id)) || (full && id == 0) : id == 0, trace);
            if (id) ids[id] = {s->entries->object, {}};
            break;
        }
        case 2: {
            int id = pickId();
            trace = "release " + std::to_string(id);
            bool known = find(id) != nullptr;
            CHECK(FilterReleaseIdFunc(s, id) == (known ? 0 : -1), trace);
            if (known) ids.erase(static_cast<unsigned short>(id));
            break;
        }
        case 3:
        case 4: {
            int id = pickId();
            int offset = rng.chance(10) ? rng.range(-20, -1) : static_cast<int>(rng.below(400));
            int len = rng.chance(10) ? rng.range(-5, -1) : static_cast<int>(rng.below(300));
            // Makes offset plus length exactly the largest int, the extreme that can be reached
            // without overflow.
            if (rng.chance(3) && offset >= 0) len = 0x7FFFFFFF - offset;
            trace = "read " + std::to_string(id) + " " + std::to_string(offset) + " " + std::to_string(len);
            const ModelId *m = find(id);
            long long size = m ? static_cast<long long>(m->bytes.size()) : 0;
            // Computed in 64 bits and never below 0. With 123 bytes, offset 100 and length 50 give
            // 23; offset 200 gives -77, which becomes 0.
            long long clipped = std::max(0LL, std::min<long long>(len, size - offset));
            // At most one byte more than the expected count, so a huge length needs no huge block,
            // and a read that ignores the end of the data overruns it.
            Buffer buf(static_cast<size_t>(len < 0 ? 0 : std::min<long long>(len, clipped + 1)));
            // A value no read returns, which shows that the count was not written, as when a null
            // pointer is passed in its place.
            int got = -99;
            int rc = FilterReaderFunc(s, id, buf.get(), offset, len, rng.chance(10) ? nullptr : &got);
            if (!m) CHECK(rc == -1, trace);
            if (len < 0) CHECK(rc == -1 && (got == 0 || got == -99), trace);
            // A failure on a known id is accepted, since an injected fault may cause it. A
            // reported success must deliver the right count and bytes.
            if (rc == 0) {
                CHECK(got == -99 || got == clipped, trace);
                CHECK(clipped == 0 || std::memcmp(buf.get(), m->bytes.data() + offset, static_cast<size_t>(clipped)) == 0, trace);
            }
            break;
        }
        case 5: {
            int id = pickId();
            int offset = rng.chance(10) ? rng.range(-20, -1) : static_cast<int>(rng.below(400));
            int len = rng.chance(10) ? rng.range(-5, -1) : static_cast<int>(rng.below(200));
            trace = "write " + std::to_string(id) + " " + std::to_string(offset) + " " + std::to_string(len);
            Buffer buf(static_cast<size_t>(len < 0 ? 0 : len));
            for (int i = 0; i < len; ++i) buf.get()[i] = static_cast<char>(rng.below(256));
            int rc = FilterWriterFunc(s, id, buf.get(), offset, len);
            auto it = ids.find(static_cast<unsigned short>(id));
            if (it == ids.end() || offset < 0 || len < 0) CHECK(rc == -1, trace);
            if (rc == 0) {
                std::vector<unsigned char> &b = it->second.bytes;
                // A write past the end fills the gap with zeros, and one of length 0 still extends
                // the data up to its offset. The later size and read steps check this against the
                // session.
                if (b.size() < static_cast<size_t>(offset + len)) b.resize(static_cast<size_t>(offset + len));
                std::memcpy(b.data() + offset, buf.get(), static_cast<size_t>(len));
            }
            break;
        }
        case 6: {
            int id = pickId();
            trace = "size " + std::to_string(id);
            const ModelId *m = find(id);
            // The size must be right even while failures are injected, with 0 for an unknown id.
            CHECK(FilterQueryIdSizeFunc(s, id) == (m ? static_cast<int>(m->bytes.size()) : 0), trace);
            break;
        }
        default: {
            int id = pickId();
            int offset = rng.range(-10, 500);
            trace = "offset " + std::to_string(id) + " " + std::to_string(offset);
            const ModelId *m = find(id);
            int rc = FilterSetIdOffsetFunc(s, id, offset);
            int now = FilterQueryIdOffsetFunc(s, id);
            if (!m) CHECK(rc == -1 && now == -1, trace);
            else if (m->object && rc == 0) CHECK(now >= 0 && now <= static_cast<int>(m->bytes.size()), trace);
            break;
        }
        }
        // Runs after successes and failures alike, so a call that fails halfway may not leave the
        // list, the locks or the count out of step.
        checkSession();
    }

    void end() {
        // The session goes first, while the callers' objects still exist, because it has to give
        // back the locks it holds on them. Only then can the counts be checked and the objects
        // deleted.
        FilterDestroySession(s);
        CHECK(store::liveObjects == 0 && store::liveRecords == 0, "after destroy");
        for (int k = 0; k < 2; ++k) {
            // The lock count must be back to what the caller had, neither a lock left over nor one
            // released too many.
            if (callers[k]) CHECK(callers[k]->locks == callerLocks[k], "caller locks after destroy");
            delete callers[k];
        }
    }
};

}  // namespace

int main() {
    // One file with data and one that is empty; "missing" is never added, so the queries meet all
    // three cases.
    store::files["a.dat"] = std::vector<unsigned char>(123, 0xAA);
    store::files["b.dat"] = std::vector<unsigned char>();
    Rng rng(0xF117E125ull);
    long cases = 0;
    for (int round = 0; round < 300; ++round) {
        // Each round has its own model and session, and end() checks that nothing is left alive
        // before the next one begins.
        Run run(rng);
        run.begin();
        int steps = 10 + static_cast<int>(rng.below(60));
        for (int i = 0; i < steps; ++i, ++cases) run.step();
        run.end();
    }
    // A NULL session gives every function's failure value.
    int got = 5;
    CHECK(FilterQueryIdFunc(nullptr, "a.dat", 0) == 0 && FilterQueryTempIdFunc(nullptr, 1) == 0 &&
              FilterReleaseIdFunc(nullptr, 3) == -1 && FilterReaderFunc(nullptr, 3, &got, 0, 1, &got) == -1 &&
              FilterWriterFunc(nullptr, 3, &got, 0, 1) == -1 && FilterQueryIdSizeFunc(nullptr, 3) == 0 &&
              FilterQueryIdOffsetFunc(nullptr, 3) == -1 && FilterSetIdOffsetFunc(nullptr, 3, 0) == -1,
          "null session");
    CHECK(FilterFileExistsFunc("a.dat") == 0 && FilterFileExistsFunc("missing") == -1, "file exists");
    // Destroying a null session must simply return.
    FilterDestroySession(nullptr);
    return harness::finish("filter", cases);
}
