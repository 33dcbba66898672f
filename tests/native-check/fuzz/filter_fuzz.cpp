// Filter sessions over the in-memory store, with operations drawn from the input: ids for files and
// scratch data, releases, reads, writes, sizes and offsets, store failures, and the caller locking and
// unlocking its own objects behind the session. After every call the session (entries, ids, locks,
// stamps, clock), every object's bytes, position and lock count, and the result are compared with a model
// of the documented rules; the session never unlocks an object it did not lock, never frees the caller's
// objects, and leaves nothing behind when destroyed.
#include "fuzz.h"
#include "harness.h"
#include "memory_store.h"

#include <memory>
#include <vector>

using harness::Buffer;

namespace {

// ---- The model ----

struct MObject {
    // Null when the library returned no id for the object; after the object is freed the pointer
    // must not be followed.
    SwapObject *real;  // the store's object it stands for
    std::vector<unsigned char> data;
    int position = 0;
    // Counts the caller's locks and the session's together, as the store's object does.
    int locks = 0;
    bool caller = false;
    // A freed object keeps its slot, because entries and callers refer to objects by index.
    bool live = true;
};

struct MEntry {
    // Kept as an int, but compared on its low 16 bits.
    int id;
    int object;  // index into objects, -1 for NULL
    // Whether the session itself holds a lock on the object; the caller's own locks do not count.
    bool own;
    // The clock at the last successful touch. It is 0 for an entry not used yet, which makes new
    // entries the first to lose their locks.
    unsigned stamp;
};

// Replays a session's rules on plain vectors. adopt issues an id and registers an object, touch
// makes sure of a lock before a read or write, and release undoes both. At most FILTER_MAX_LOCKED
// entries own a lock, and evict makes room when that many do. lockedCount must match the number of
// entries with own set, so both change together in holds, drop, registerAs and touch.
struct Model {
    std::vector<MObject> objects;
    std::vector<MEntry> entries;  // newest first
    unsigned clock = 0;
    // The id issued last, not the next one: issue adds 1 before it looks, so the first id is 4.
    unsigned short nextId = 3;
    int lockedCount = 0;
    bool unlockedTooOften = false;

    // The pointer is good until objects grows, so it must not be kept across a push_back.
    MObject *at(int o) { return o >= 0 ? &objects[static_cast<size_t>(o)] : nullptr; }

    // The store's services, as memory_store.cpp gives them.
    int lock(int o) {
        // The failure switches are read from the store itself, so the model and the library see
        // the same failure in the same step.
        if (o < 0 || store::settings.failLock) return -1;
        ++at(o)->locks;
        return 0;
    }
    int unlock(int o) {
        if (o < 0) return -1;
        if (at(o)->locks <= 0) {
            // Remembered instead of checked on the spot; compare and end report it with the trace
            // of the step.
            unlockedTooOften = true;
            return -1;
        }
        --at(o)->locks;
        // The lock count goes down even when the unlock is set to report failure.
        return store::settings.failUnlock ? -1 : 0;
    }
    bool locked(int o) { return o >= 0 && at(o)->locks > 0; }

    int find(int id) {
        for (size_t i = 0; i < entries.size(); ++i)
            if (static_cast<unsigned short>(entries[i].id) == static_cast<unsigned short>(id)) return static_cast<int>(i);
        return -1;
    }

    // Ids run 4, 5, ..., 65535, then 3 again, skipping ids in use.
    int issue() {
        // The bound covers all 16-bit values once, so the search ends with 0 if no id is free.
        // From 65535 the addition wraps to 0, which becomes 3.
        for (unsigned tries = 0; tries <= 65535u; ++tries) {
            nextId = static_cast<unsigned short>(nextId + 1);
            if (nextId == 0) nextId = 3;
            if (nextId > 2 && find(nextId) < 0) return nextId;
        }
        return 0;
    }

    // A lock the caller took away is no longer the session's.
    bool holds(MEntry &e) {
        // Asking has a side effect: if the object has no locks left, the entry gives up its claim
        // and the count drops. A plain read of own could therefore be out of date.
        if (e.own && !locked(e.object)) {
            e.own = false;
            --lockedCount;
        }
        return e.own;
    }
    int drop(MEntry &e) {
        const int rc = unlock(e.object);
        // The claim ends even if the unlock reports failure, otherwise a second unlock would
        // follow later.
        e.own = false;
        --lockedCount;
        return rc == 0 ? 0 : -1;
    }
    // The least recently used lock goes; among equal stamps the earliest registered.
    int evict() {
        int victim = -1;
        for (size_t i = 0; i < entries.size(); ++i)
            if (holds(entries[i]) && (victim < 0 || entries[i].stamp <= entries[static_cast<size_t>(victim)].stamp))
                victim = static_cast<int>(i);
        // Calling holds on all entries may itself have lowered the count, and then no lock has to
        // go.
        if (lockedCount < FILTER_MAX_LOCKED) return 0;
        if (victim < 0) return -1;
        return drop(entries[static_cast<size_t>(victim)]);
    }
    int registerAs(int o, int id) {
        MEntry e{id, o, false, 0};
        if (lockedCount >= FILTER_MAX_LOCKED && evict() != 0) return -1;
        // A lock that cannot be had does not stop the registration; the entry goes in without one
        // and touch tries again. Only a failed eviction refuses it.
        if (lockedCount < FILTER_MAX_LOCKED && lock(o) == 0) {
            e.own = true;
            ++lockedCount;
        }
        // Inserted after the eviction, so the new entry cannot be its own victim, and at the front
        // to match the session's list.
        entries.insert(entries.begin(), e);
        return 0;
    }
    void freeObject(int o) {
        if (!at(o)->caller) at(o)->live = false;
    }
    int adopt(int o) {
        if (o < 0) return 0;
        const int id = issue();
        // Without an id or an entry nobody would own the object, so it is freed and 0 tells the
        // caller so.
        if (id == 0 || registerAs(o, id) != 0) {
            freeObject(o);
            return 0;
        }
        return id;
    }
    int touch(MEntry &e) {
        // The clock moves before anything can fail, so a touch that gets no lock still counts.
        // When it wraps, the stamps go back to 0 and the clock to 1, which keeps later stamps
        // above the old ones.
        if (++clock == 0) {
            for (MEntry &x : entries) x.stamp = 0;
            clock = 1;
        }
        if (!holds(e)) {
            if (lockedCount >= FILTER_MAX_LOCKED && evict() != 0) return -1;
            // An entry without an object fails here, because lock refuses index -1.
            if (lock(e.object) != 0) return -1;
            e.own = true;
            ++lockedCount;
        }
        e.stamp = clock;
        return 0;
    }
    void release(size_t i) {
        // The entry is copied before it is erased; holds and drop then work on the copy and adjust
        // the shared count.
        MEntry e = entries[i];
        entries.erase(entries.begin() + static_cast<long>(i));
        if (holds(e)) drop(e);
        const int id = static_cast<unsigned short>(e.id);
        // Objects under the two fixed ids belong to the caller and stay, while those with issued
        // ids go with their entry.
        if (id != FILTER_FIRST_ID && id != FILTER_SECOND_ID && e.object >= 0) freeObject(e.object);
    }
};

// ---- One run ----

const char *const kNames[] = {"a.dat", "b.dat", "missing", "", nullptr};

// Drives a real session and the Model side by side: begin, then steps, then end. Most operations
// call the library first and then replay the call on the model; read goes the other way, since the
// model must say how many bytes the buffer needs. The model and the objects must agree again
// whenever compare runs.
struct Run {
    fuzz::Input &in;
    Model m;
    FilterSession *s = nullptr;
    // Indexes into the model's objects, -1 for none; both may name the same object.
    int callers[2] = {-1, -1};
    // Locks the caller took itself, kept per id even when one object stands under both.
    int callerLocks[2] = {0, 0};
    bool undone[2] = {false, false};  // the caller took a lock of the session's away
    std::string trace;

    explicit Run(fuzz::Input &input) : in(input) {}

    int adoptReal(SwapObject *real, bool made) {
        if (!made) return -1;
        MObject o;
        o.real = real;
        o.data = real->data;
        m.objects.push_back(o);
        return static_cast<int>(m.objects.size() - 1);
    }

    void settings() {
        const unsigned b = in.byte();
        // Locks fail for one value in eight of the low three bits and unlocks for one in four of
        // the next two. The object and overlay failures share the top two bits, so at most one of
        // them is set.
        store::settings.failLock = (b & 0x07) == 1;
        store::settings.failUnlock = (b & 0x18) == 0x08;
        store::settings.failFast = (b & 0x20) != 0;
        store::settings.failObject = (b & 0xC0) == 0x40;
        store::settings.failOverlay = (b & 0xC0) == 0x80;
    }

    int pickId() {
        const unsigned b = in.byte();
        if (!m.entries.empty() && b < 0xC0) {
            const int id = m.entries[b % m.entries.size()].id;
            // Adding 0x10000 leaves the low 16 bits alone, so id 4 asked for as 65540 must find
            // the same entry.
            return (b & 0x20) && (b & 0x10) ? id + 0x10000 : id;  // ids compare on 16 bits
        }
        // Mostly ids that are not in use or are the fixed ones; -1 and 65535 are the same id on 16
        // bits, and 70000 is 4464.
        static const int others[] = {0, 1, 2, 3, -1, 65535, 70000, 4};
        return others[b % 8];
    }

    void begin() {
        for (int k = 0; k < 2; ++k) {
            const unsigned b = in.byte();
            if (b % 7 == 0) continue;  // no object
            if (k == 1 && b % 7 == 1 && callers[0] >= 0) {
                // The lock count of the second id stays 0 here, so the locks of the shared object
                // are counted once.
                callers[1] = callers[0];  // one object under both ids
                continue;
            }
            SwapObject *o = store::makeCallerObject(static_cast<int>(b % 40) * 7);
            o->locks = callerLocks[k] = (b & 0x80) ? 1 : 0;
            MObject mo;
            mo.real = o;
            mo.data = o->data;
            mo.locks = o->locks;
            mo.caller = true;
            m.objects.push_back(mo);
            callers[k] = static_cast<int>(m.objects.size() - 1);
        }
        SwapObject *first = callers[0] >= 0 ? m.objects[static_cast<size_t>(callers[0])].real : nullptr;
        SwapObject *second = callers[1] >= 0 ? m.objects[static_cast<size_t>(callers[1])].real : nullptr;
        const unsigned w = in.byte();
        // 0x10003 acts as 3 on 16 bits, while 4 and -1 match no case and must make the call fail.
        const int which = w < 0xF0 ? static_cast<int>(w % 5) : (w == 0xF0 ? 0x10003 : -1);
        // Drawn after the objects are made and before the session begins, so the first locks can
        // fail as well.
        settings();
        s = FilterBeginApiSession(first, second, which);
        bool ok = true;
        switch (static_cast<unsigned short>(which)) {
        case 0: break;
        case 1: ok = m.registerAs(callers[0], FILTER_FIRST_ID) == 0; break;
        case 2: ok = m.registerAs(callers[1], FILTER_SECOND_ID) == 0; break;
        case 3: {
            const bool a = m.registerAs(callers[0], FILTER_FIRST_ID) == 0;
            const bool b = m.registerAs(callers[1], FILTER_SECOND_ID) == 0;
            // Both registrations run before the results are joined, so a failure of the first does
            // not skip the second.
            ok = a && b;
            break;
        }
        default: ok = false; break;
        }
        if (!ok) {
            while (!m.entries.empty()) m.release(0);
            FUZZ_CHECK(s == nullptr, "begin with " + std::to_string(which));
            s = FilterCreateApiSession();
            // The objects stay, since the caller still owns them, while entries, clock and ids
            // start afresh like those of the new session.
            m = Model{m.objects, {}, 0, 3, 0, m.unlockedTooOften};
        }
        FUZZ_CHECK(s != nullptr, "no session");
        trace = "begin " + std::to_string(which);
        const unsigned preset = in.byte();
        // Starting at 65530 to 65535 brings the wrap of the ids within reach of a short run.
        if (preset & 1) s->nextId = m.nextId = static_cast<unsigned short>(65530 + preset % 6);
        // The clock starts 1 to 16 touches before it wraps to 0. Session and model must get the
        // same value.
        if (preset & 2) s->clock = m.clock = 0xFFFFFFF0u + (preset >> 4);
        compare();
    }

    // The session and the objects against the model.
    void compare() {
        FUZZ_CHECK(s->clock == m.clock && s->nextId == m.nextId && s->lockedCount == m.lockedCount, trace + ": session");
        int own = 0;
        size_t i = 0;
        for (FilterEntry *e = s->entries; e; e = e->next, ++i) {
            // Checked before the model's entry is read, which would otherwise lie past the end.
            FUZZ_CHECK(i < m.entries.size(), trace + ": more entries than the model");
            const MEntry &x = m.entries[i];
            const MObject *o = m.at(x.object);
            FUZZ_CHECK(static_cast<unsigned short>(e->id) == static_cast<unsigned short>(x.id) && (e->ownLock != 0) == x.own &&
                           e->stamp == x.stamp && e->object == (o ? o->real : nullptr),
                       trace + ": entry " + std::to_string(i) + " id " + std::to_string(e->id));
            // The flags are counted afresh, so a lockedCount that has drifted from the entries is
            // noticed.
            own += e->ownLock ? 1 : 0;
        }
        FUZZ_CHECK(i == m.entries.size(), trace + ": fewer entries than the model");
        FUZZ_CHECK(own == s->lockedCount && own <= FILTER_MAX_LOCKED, trace + ": locked count");
        int live = 0;
        for (const MObject &o : m.objects) {
            // The store's object is gone once live is false, so its pointer must not be read.
            if (!o.live) continue;
            if (!o.caller) ++live;
            FUZZ_CHECK(o.real->data == o.data && o.real->position == o.position && o.real->locks == o.locks,
                       trace + ": object");
        }
        // The extra record is the session's own. The caller's objects are left out of the count of
        // live ones.
        FUZZ_CHECK(store::liveObjects == live && store::liveRecords == static_cast<int>(m.entries.size()) + 1,
                   trace + ": objects or records left");
        FUZZ_CHECK(store::badUnlocks == 0 && !m.unlockedTooOften && store::freedCallerObjects == 0,
                   trace + ": unlocked an unlocked object, or freed the caller's");
    }

    void step() {
        // The failures are drawn anew for each step and hold for the whole of it.
        settings();
        const unsigned op = in.byte();
        switch (op % 10) {
        case 0: {
            const char *name = kNames[in.byte() % 5];
            static const int hows[] = {0, 1, 0, 1, -1, 2, 0x10000, 0x10001};
            const int how = hows[in.byte() % 8];
            trace = "query id " + std::string(name ? name : "(null)") + " " + std::to_string(how);
            const int id = FilterQueryIdFunc(s, name, how);
            int o = -1;
            SwapObject *made = nullptr;
            if (name && (static_cast<unsigned short>(how) == 0 || static_cast<unsigned short>(how) == 1)) {
                const bool exists = store::files.count(name) != 0;
                // How 0 needs an existing file, and how 1 also accepts a missing name and starts
                // with an empty object.
                const bool can = !store::settings.failOverlay && (static_cast<unsigned short>(how) == 1 || exists);
                if (can) {
                    // The store made an object: the new entry's, or one freed again at once.
                    made = id && s->entries ? s->entries->object : nullptr;
                    MObject mo;
                    mo.real = made;
                    if (exists) mo.data = store::files[name];
                    m.objects.push_back(mo);
                    o = static_cast<int>(m.objects.size() - 1);
                }
            }
            const int want = m.adopt(o);
            FUZZ_CHECK(id == want, trace + " gave " + std::to_string(id) + " want " + std::to_string(want));
            if (o >= 0 && !want) m.objects[static_cast<size_t>(o)].live = false;
            break;
        }
        case 1: {
            static const int counts[] = {-1, 0, 1, 7, 131072, 131073, 0x7FFFFFFF, 100};
            const int n = counts[in.byte() % 8];
            trace = "temp id " + std::to_string(n);
            const int id = FilterQueryTempIdFunc(s, n);
            // Counts from 1 to 131072 have a first way that may fail and then fall back on the
            // second; others, such as 0 or 131073, depend on failObject alone.
            const bool fast = n >= 1 && n <= 131072 && !store::settings.failFast;
            const bool made = fast || !store::settings.failObject;
            int o = -1;
            if (made) {
                MObject mo;
                mo.real = id && s->entries ? s->entries->object : nullptr;
                m.objects.push_back(mo);
                o = static_cast<int>(m.objects.size() - 1);
            }
            const int want = m.adopt(o);
            FUZZ_CHECK(id == want, trace + " gave " + std::to_string(id) + " want " + std::to_string(want));
            if (o >= 0 && !want) m.objects[static_cast<size_t>(o)].live = false;
            break;
        }
        case 2: {
            const int id = pickId();
            trace = "release " + std::to_string(id);
            // Looked up before either side releases, because the index is gone afterwards.
            const int i = m.find(id);
            const int rc = FilterReleaseIdFunc(s, id);
            if (i >= 0) m.release(static_cast<size_t>(i));
            FUZZ_CHECK(rc == (i >= 0 ? 0 : -1), trace);
            break;
        }
        case 3:
        case 4: read(); break;
        case 5: write(); break;
        case 6: {
            const int id = pickId();
            trace = "size " + std::to_string(id);
            const int i = m.find(id);
            const MObject *o = i >= 0 ? m.at(m.entries[static_cast<size_t>(i)].object) : nullptr;
            FUZZ_CHECK(FilterQueryIdSizeFunc(s, id) == (o ? static_cast<int>(o->data.size()) : 0), trace);
            break;
        }
        case 7: {
            const int id = pickId();
            const int offset = static_cast<int>(in.byte() * 2) - 20;
            trace = "offset " + std::to_string(id) + " " + std::to_string(offset);
            const int i = m.find(id);
            MObject *o = i >= 0 ? m.at(m.entries[static_cast<size_t>(i)].object) : nullptr;
            const int rc = FilterSetIdOffsetFunc(s, id, offset);
            // The position is held within the data: on 123 bytes, -20 gives 0 and 490 gives 123.
            if (o) o->position = std::max(0, std::min(offset, static_cast<int>(o->data.size())));
            FUZZ_CHECK(rc == (o ? 0 : -1), trace);
            FUZZ_CHECK(FilterQueryIdOffsetFunc(s, id) == (o ? o->position : -1), trace + ": offset read back");
            break;
        }
        default: callerAction(in.byte()); break;
        }
        compare();
    }

    void read() {
        const int id = pickId();
        const unsigned b = in.byte();
        int offset = static_cast<int>(in.byte() * 2) - 20;
        int len = static_cast<int>(in.byte() * 2) - 10;
        // The largest length that can be added to the offset without overflowing an int.
        if (b & 1) len = 0x7FFFFFFF - std::max(offset, 0);
        const bool withGot = !(b & 2);
        trace = "read " + std::to_string(id) + " " + std::to_string(offset) + " " + std::to_string(len);
        const int i = m.find(id);
        // -99 stands for a count the call must not touch, as with an unknown id or a lock that
        // fails.
        int want = -1, wantGot = -99;
        long long clipped = 0;
        if (i >= 0) {
            MEntry &e = m.entries[static_cast<size_t>(i)];
            // A negative length sets the count to 0 without a touch, so neither the clock nor the
            // locks change.
            if (len < 0) {
                wantGot = 0;
            } else if (m.touch(e) == 0) {
                MObject *o = m.at(e.object);
                const long long size = o ? static_cast<long long>(o->data.size()) : 0;
                // For 123 bytes, offset 100 and length 50 the read is cut to 23. The sum is made
                // in long long because the length may be close to the largest int.
                clipped = offset + static_cast<long long>(len) > size ? std::max(0LL, size - offset) : len;
                wantGot = static_cast<int>(clipped);
                // A negative offset, or one past the end, still fails here, although the touch has
                // happened and the count has been set.
                if (o && offset >= 0 && offset + clipped <= size) {
                    want = 0;
                    o->position = static_cast<int>(offset + clipped);
                }
            }
        }
        // Exactly the clipped length, so the reader gets no spare room behind the bytes it should
        // deliver.
        Buffer buf(static_cast<size_t>(clipped));
        int got = -99;
        const int rc = FilterReaderFunc(s, id, buf.get(), offset, len, withGot ? &got : nullptr);
        FUZZ_CHECK(rc == want && (!withGot || got == wantGot), trace + " gave " + std::to_string(rc) + " got " + std::to_string(got));
        if (rc == 0 && clipped) {
            const MObject *o = m.at(m.entries[static_cast<size_t>(m.find(id))].object);
            FUZZ_CHECK(std::memcmp(buf.get(), o->data.data() + offset, static_cast<size_t>(clipped)) == 0, trace + ": bytes");
        }
    }

    void write() {
        const int id = pickId();
        const int offset = static_cast<int>(in.byte() * 2) - 20;
        const int len = static_cast<int>(in.byte()) - 5;
        trace = "write " + std::to_string(id) + " " + std::to_string(offset) + " " + std::to_string(len);
        Buffer buf(static_cast<size_t>(std::max(len, 0)));
        // Mixing in the position makes a run of equal input bytes differ, so misplaced bytes show.
        for (int k = 0; k < len; ++k) buf.get()[k] = static_cast<char>(in.byte() ^ k);
        const int i = m.find(id);
        int want = -1;
        // A bad offset or length is refused before the touch, unlike a read, where a negative
        // offset still moves the clock.
        if (i >= 0 && offset >= 0 && len >= 0) {
            MEntry &e = m.entries[static_cast<size_t>(i)];
            if (m.touch(e) == 0) {
                MObject *o = m.at(e.object);
                if (o) {
                    const size_t end = static_cast<size_t>(offset + len);
                    // A write past the end fills the gap with zeros: 10 bytes at 200 in an object
                    // of 123 make it 210 long, with zeros from 123 to 199. A write of no bytes
                    // grows it too.
                    if (o->data.size() < end) o->data.resize(end);
                    if (len) std::memcpy(o->data.data() + offset, buf.get(), static_cast<size_t>(len));
                    o->position = static_cast<int>(end);
                    want = 0;
                }
            }
        }
        FUZZ_CHECK(FilterWriterFunc(s, id, buf.get(), offset, len) == want, trace);
    }

    // The caller locks its object, unlocks one of its own locks, or takes the session's lock away.
    void callerAction(unsigned b) {
        const int k = static_cast<int>(b & 1);
        const int o = callers[k];
        trace = "caller " + std::to_string(k) + " action " + std::to_string((b >> 1) % 3);
        if (o < 0) return;
        MObject &mo = m.objects[static_cast<size_t>(o)];
        switch ((b >> 1) % 3) {
        case 0:
            ++mo.locks;
            ++callerLocks[k];
            break;
        case 1:
            // The caller has no lock of its own under this id to give back.
            if (callerLocks[k] == 0) return;
            --mo.locks;
            --callerLocks[k];
            break;
        default:
            // Goes on only if the caller holds no lock on the object through either id and the
            // object is still locked, so the lock taken away is the session's.
            if (callerLocks[0] * (callers[0] == o) + callerLocks[1] * (callers[1] == o) != 0 || mo.locks == 0) return;
            --mo.locks;
            undone[k] = true;
            break;
        }
        // Copied to the store's object without telling the session, which finds out when it next
        // looks at the lock.
        mo.real->locks = mo.locks;
    }

    void end() {
        trace = "destroy";
        FilterDestroySession(s);
        while (!m.entries.empty()) m.release(0);
        FUZZ_CHECK(store::liveObjects == 0 && store::liveRecords == 0 && store::badUnlocks == 0 && !m.unlockedTooOften &&
                       store::freedCallerObjects == 0,
                   "after destroy");
        for (int k = 0; k < 2; ++k) {
            // An object under both ids is checked and deleted once.
            if (callers[k] < 0 || (k == 1 && callers[1] == callers[0])) continue;
            MObject &o = m.objects[static_cast<size_t>(callers[k])];
            FUZZ_CHECK(o.real->locks == o.locks, "caller's locks after destroy");
            // Only the caller's own locks are left, unless the caller took a lock of the session's away
            // and locked the object again before the session could see it gone.
            const bool shared = callers[0] == callers[1];
            const int own = shared ? callerLocks[0] + callerLocks[1] : callerLocks[k];
            if (!undone[0] && !undone[1]) FUZZ_CHECK(o.locks == own, "the session undid a lock of the caller's");
            // The caller's objects outlive the session, so the run that made them has to delete
            // them.
            delete o.real;
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The store is global, so files, failure switches and counters are set back before each input;
    // otherwise a result would depend on the inputs before it.
    store::files.clear();
    store::files["a.dat"] = std::vector<unsigned char>(123, 0xAA);
    store::files["b.dat"] = std::vector<unsigned char>();
    store::settings = store::Settings();
    store::liveObjects = store::liveRecords = store::badUnlocks = store::freedCallerObjects = 0;

    fuzz::Input in(data, size);
    Run run(in);
    run.begin();
    // The limit of 400 steps bounds the time one input can take.
    for (int steps = 0; !in.empty() && steps < 400; ++steps) run.step();
    run.end();

    // The same variable serves as buffer and as count, so the value 5 at the end shows that calls
    // without a session wrote to neither.
    int got = 5;
    FUZZ_CHECK(FilterQueryIdFunc(nullptr, "a.dat", 0) == 0 && FilterQueryTempIdFunc(nullptr, 1) == 0 &&
                   FilterReleaseIdFunc(nullptr, 3) == -1 && FilterReaderFunc(nullptr, 3, &got, 0, 1, &got) == -1 &&
                   FilterWriterFunc(nullptr, 3, &got, 0, 1) == -1 && FilterQueryIdSizeFunc(nullptr, 3) == 0 &&
                   FilterQueryIdOffsetFunc(nullptr, 3) == -1 && FilterSetIdOffsetFunc(nullptr, 3, 0) == -1 && got == 5,
               "a NULL session");
    FUZZ_CHECK(FilterFileExistsFunc("a.dat") == 0 && FilterFileExistsFunc("missing") == -1, "file exists");
    return 0;
}
