/* The client sample: a client module that the server drives through its callbacks.

   - It reports what it does through the runtime: a greeting printed with Q_Print and no channel, the
     other lines formatted with Q_FormatTextMaxV and handed to Q_MessageOut. Both reach the server's
     message-report operation (IApiServer slot 24), which the runtime installs as MessageHook when the
     client registers.
   - It answers commands by calling server operations through their proxies and reporting what came
     back: command 1 calls operations that return a status, a value and a flat record; command 2 ones
     that return a list, a list of texts and a text; command 3 builds a parameter list from a default
     list and calls an operation that hands back a property list. Every other command is reported as
     unknown.
   - It prints the fields of notification 75, and the arguments of every other callback.

   Build it as any client module: a DLL that links libovclient.a (Orvane::ovclient), with a version
   resource that carries the client-information keys (clientsample.rc). scripts/run.sh (ovrun in the
   SDK) runs it against the test server with session.scn. */
#include "orvane/api.h"
#include "orvane/client.h"
#include "orvane/format.h"
#include "orvane/proxies.h"
#include "orvane/util.h"

#include <stdarg.h>

/* Formats one line and reports it through the runtime. */
static void report(const char *format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    Q_FormatTextMaxV(line, (int)sizeof line, format, args);
    va_end(args);
    Q_MessageOut(line);
}

static const char *shown(const char *text) { return text ? text : "(null)"; }

/* ApiErrno tells the last failure, not the last call: cleared before each call to tell that call's. */
static void clearError(void) { ApiErrno = 0; }

void Q_API ClientOnInitialize(int code) {
    Q_Print(NULL, "Sample client: hello, server\n");
    report("initialized with code %d\n", code);
}

/* Operations with plain results: a status (family C), a value (E), a flat record (H). */
static void plainResults(void) {
    int32_t status, value;
    WordPair pair;

    clearError();
    status = Q_Api1Slot7(11);
    report("slot 7: status %d, ApiErrno %d\n", (int)status, (int)ApiErrno);

    clearError();
    value = Q_Api1Slot9(1, 2);
    report("slot 9: value %d, ApiErrno %d\n", (int)value, (int)ApiErrno);

    clearError();
    pair = Q_Api1Slot40(1, 2, 3, 4, 5, 6, 7);
    report("slot 40: pair %d %d, ApiErrno %d\n", (int)pair.word[0], (int)pair.word[1], (int)ApiErrno);
}

/* Operations whose results are copied into the client's memory: a list (M), a list of texts (N), a
   text (K). Each result is the client's and is released here. */
static void copiedResults(void) {
    QuadList quads;
    StringList names;
    char *text;
    uint32_t i;

    clearError();
    quads = Q_Api1Slot41(2);
    report("slot 41: %u quads, ApiErrno %d\n", (unsigned)quads.count, (int)ApiErrno);
    for (i = 0; i < quads.count && quads.items; ++i)
        report("  quad %u: %d %d %d %d\n", (unsigned)i + 1, (int)quads.items[i].word[0], (int)quads.items[i].word[1],
               (int)quads.items[i].word[2], (int)quads.items[i].word[3]);
    FreeQuadList(&quads);

    clearError();
    names = Q_Api1Slot43();
    report("slot 43: %u names, ApiErrno %d\n", (unsigned)names.count, (int)ApiErrno);
    for (i = 0; i < names.count && names.items; ++i) report("  name %u: %s\n", (unsigned)i + 1, shown(names.items[i]));
    FreeStringList(&names);

    clearError();
    text = Q_Api1Slot44(5);
    report("slot 44: text %s, ApiErrno %d\n", shown(text), (int)ApiErrno);
    ApiMemRelease(text);
}

static void reportProperties(const char *what, const PropVals *list) {
    uint32_t i;
    report("%s: %u entries\n", what, (unsigned)list->count);
    for (i = 0; i < list->count && list->items; ++i) {
        const PropVal *p = &list->items[i];
        if (p->value.type == 3)
            report("  %d = \"%s\"\n", (int)p->num, shown(p->value.value.text));
        else if (p->value.type == 1)
            report("  %d = %d\n", (int)p->num, (int)p->value.value.word[0]);
        else
            report("  %d: type %d\n", (int)p->num, (int)p->value.type);
    }
}

/* A parameter list from the defaults, changed where this client needs it, and an operation that keeps
   its result list (family Q): the result belongs to the operation and is not released here. */
static void parameters(void) {
    PropVals params = Q_ApiDefaultParamsA();
    PropVals *result = NULL;
    int32_t value;

    SetPropString(&params, 1006, "session.dct");
    SetPropCode1(&params, 1000, 42);
    reportProperties("parameters", &params);

    clearError();
    value = Q_Api1Slot32((int32_t)params.count, 1000, &result);
    report("slot 32: value %d, ApiErrno %d\n", (int)value, (int)ApiErrno);
    if (result) reportProperties("slot 32 result", result);

    FreePropVals(&params);
}

void Q_API ClientOnCommand(int command) {
    report("command %d\n", command);
    switch (command) {
    case 1: plainResults(); break;
    case 2: copiedResults(); break;
    case 3: parameters(); break;
    default: report("unknown command %d\n", command); break;
    }
}

void Q_API ClientOnMessage(long a, long b, long c) { report("message %ld %ld %ld\n", a, b, c); }

void Q_API ClientOnDialogEvent(long a, long b, long c) { report("dialog event %ld %ld %ld\n", a, b, c); }

void Q_API ClientOnNotify(int number, long value, const char *text, long extra) {
    if (number == Q_NOTIFY_FIELDS_NUMBER) {
        /* The runtime has split the text into fields: the first six, then the further ones. */
        const NotifyFields *fields = (const NotifyFields *)text;
        int i, count = 0;
        uint32_t j;
        for (i = 0; i < 6; ++i)
            if (fields->field[i]) count = i + 1;
        report("notification 75 (%ld, %ld): %d fields\n", value, extra, count + (int)fields->further.count);
        for (i = 0; i < count; ++i) report("  field %d: \"%s\"\n", i + 1, shown(fields->field[i]));
        for (j = 0; j < fields->further.count && fields->further.items; ++j)
            report("  field %u: \"%s\"\n", (unsigned)j + 7, shown(fields->further.items[j]));
        return;
    }
    report("notification %d (%ld, %ld): %s\n", number, value, extra, shown(text));
}
