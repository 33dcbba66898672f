// Notification 75's split of its text into fields. Input: a byte choosing the allocation that fails (or
// none), a byte of flags (bit 0: a NULL text), then the text. The fields are checked against the text
// split at every separator (the first six in the record, the others in the list), the allocations
// against the documented order (each field's copy, then the list's growth by 16 entries whenever its
// count is a multiple of 16), a failed copy against a NULL field and a failed growth against a dropped
// field, and the release against the documented order, leaving nothing behind.
#include "arena.h"
#include "fuzz.h"
#include "harness.h"

#include "session/client_session.h"

#include <memory>
#include <vector>

namespace {

using harness::arena;
using harness::arenaAlloc;
using harness::arenaRelease;

std::vector<std::string> split(const std::string &s) {
    std::vector<std::string> out(1);
    for (char c : s) {
        if (c == FIELD_SEPARATOR) out.emplace_back();
        else out.back() += c;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Input in(data, size);
    const unsigned failByte = in.byte(), flags = in.byte();
    const bool nullText = flags & 1;
    const std::string text = in.rest();
    std::unique_ptr<harness::Buffer> t(harness::terminated(text));
    const std::vector<std::string> fields = split(nullText ? std::string() : text);

    // The model: which allocation each field takes, and what the record holds afterwards.
    const long failAt = failByte == 0xFF ? -1 : static_cast<long>(failByte);
    std::vector<int> sizes;
    std::vector<const std::string *> fixed(6, nullptr);
    std::vector<const std::string *> further;  // nullptr for a field whose copy failed
    for (size_t i = 0; i < fields.size(); ++i) {
        const bool copied = static_cast<long>(sizes.size()) != failAt;
        sizes.push_back(static_cast<int>(fields[i].size() + 1));
        const std::string *field = copied ? &fields[i] : nullptr;
        if (i < 6) {
            fixed[i] = field;
            continue;
        }
        if (further.size() % 16 == 0) {
            const bool grown = static_cast<long>(sizes.size()) != failAt;
            sizes.push_back(static_cast<int>((further.size() + 16) * sizeof(char *)));
            if (!grown) continue;  // the field is dropped
        }
        further.push_back(field);
    }

    arena.reset(failAt);
    NotifyFields nf;
    std::memset(&nf, 0, sizeof nf);
    FillNotifyFields(&nf, nullText ? nullptr : t->get(), arenaAlloc, arenaRelease);
    const std::string what = "text " + fuzz::hex(text) + " failing at " + std::to_string(failAt);
    FUZZ_CHECK(arena.sizes == sizes, "allocations: " + what);
    for (int i = 0; i < 6; ++i)
        FUZZ_CHECK(fixed[i] ? nf.field[i] && *fixed[i] == nf.field[i] : !nf.field[i], "field " + std::to_string(i) + ": " + what);
    FUZZ_CHECK(nf.further.count == further.size() && (further.empty() || nf.further.items), "further fields: " + what);
    for (size_t i = 0; i < further.size(); ++i)
        FUZZ_CHECK(further[i] ? nf.further.items[i] && *further[i] == nf.further.items[i] : !nf.further.items[i],
                   "further field " + std::to_string(i) + ": " + what);

    // Released: the six fields in order, the further ones from the last to the first, then their array.
    std::vector<void *> order;
    for (char *f : nf.field)
        if (f) order.push_back(f);
    for (uint32_t i = nf.further.count; i-- > 0;)
        if (nf.further.items[i]) order.push_back(nf.further.items[i]);
    if (nf.further.items) order.push_back(nf.further.items);
    const size_t dropped = arena.released.size();  // fields released during the split, when dropped
    ClearNotifyFields(&nf, arenaRelease);
    FUZZ_CHECK(std::vector<void *>(arena.released.begin() + static_cast<long>(dropped), arena.released.end()) == order,
               "release order: " + what);
    FUZZ_CHECK(arena.live.empty() && arena.foreign == 0, "blocks left: " + what);
    for (char *f : nf.field) FUZZ_CHECK(!f, "a field left after the release: " + what);
    FUZZ_CHECK(nf.further.count == 0 && !nf.further.items, "further fields left after the release: " + what);
    if (failAt >= 0 && failAt < static_cast<long>(sizes.size())) FUZZ_COUNT("splits with a failed allocation");
    return 0;
}
