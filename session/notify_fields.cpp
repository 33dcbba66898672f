// Notification 75's text, split into the fields the client's Notify callback receives.
#include "session/client_session.h"

#include <cstring>

namespace {

const uint32_t kGrowth = 16;
const int kFixedFields = sizeof(NotifyFields::field) / sizeof(NotifyFields::field[0]);

char *copyField(const char *start, size_t length, AllocFn alloc) {
    char *copy = static_cast<char *>(alloc(static_cast<int>(length + 1)));
    if (!copy) return nullptr;
    std::memcpy(copy, start, length);
    copy[length] = '\0';
    return copy;
}

// Appends to the further fields, growing the array by kGrowth entries whenever the count is a multiple
// of it; false when it had to grow and could not.
bool appendFurther(StringList *list, char *field, AllocFn alloc, DeallocFn release) {
    if (list->count % kGrowth == 0) {
        const uint32_t capacity = list->count + kGrowth;
        char **grown = static_cast<char **>(alloc(static_cast<int>(capacity * sizeof(char *))));
        if (!grown) return false;
        if (list->count) std::memcpy(grown, list->items, list->count * sizeof(char *));
        if (list->items) release(list->items);
        list->items = grown;
    }
    list->items[list->count++] = field;
    return true;
}

}  // namespace

void FillNotifyFields(NotifyFields *fields, const char *text, AllocFn alloc, DeallocFn release) {
    if (!text) text = "";
    int index = 0;
    for (const char *start = text;;) {
        const char *end = std::strchr(start, FIELD_SEPARATOR);
        const size_t length = end ? static_cast<size_t>(end - start) : std::strlen(start);
        char *field = copyField(start, length, alloc);
        if (index < kFixedFields)
            fields->field[index++] = field;
        else if (!appendFurther(&fields->further, field, alloc, release) && field)
            release(field);
        if (!end) break;
        start = end + 1;
    }
}

void ClearNotifyFields(NotifyFields *fields, DeallocFn release) {
    for (char *&field : fields->field) {
        if (field) release(field);
        field = nullptr;
    }
    StringList &further = fields->further;
    for (uint32_t i = further.count; i-- > 0;)
        if (further.items[i]) release(further.items[i]);
    if (further.items) release(further.items);
    further.items = nullptr;
    further.count = 0;
}
