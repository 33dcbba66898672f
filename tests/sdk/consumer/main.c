/* A C99 program built against the installed SDK: the client runtime, its COM-based helpers and
   ovdbms32.dll through its import library. */
#include <stdio.h>
#include <string.h>

#include "orvane/clip.h"
#include "orvane/dbms.h"
#include "orvane/util.h"

static int runtime_ok(void) {
    char buf[8];
    char *copy;
    int ok;
    Q_TextCopyMax(buf, "abcdefghij", (int)sizeof buf);
    copy = ApiTextDuplicate(buf);
    ok = copy != NULL && Q_TextSame(copy, "abcdefg") && Q_TextCompareNoCase("SDK", "sdk") == 0;
    ApiMemRelease(copy);
    /* Registered by name through user32: the same name gives the same format. */
    ok = ok && Q_ClipFormatFromName("Orvane SDK") != 0 &&
         Q_ClipFormatFromName("Orvane SDK") == Q_ClipFormatFromName("Orvane SDK");
    return ok;
}

static int store_ok(void) {
    char back[6] = {0};
    SwapObject *obj = DBMSNewFastObject(64);
    int ok = obj != NULL && DBMSAppendPtr(obj, "store", 5) == 0 && DBMSQuerySize(obj) == 5 &&
             DBMSFillPtr(obj, 0, back, 5) == 0 && memcmp(back, "store", 5) == 0;
    if (obj) DBMSFreeObject(obj);
    return ok;
}

int main(void) {
    int ok = runtime_ok() && store_ok();
    printf("consumer: %s\n", ok ? "ok" : "FAILED");
    return ok ? 0 : 1;
}
