/* A filter module: converts the line ends of the text behind id 1 and writes the result to id 2.
 * It works only through the session's Filter...Func functions: the converted text is first built in a
 * scratch id, then copied to the output. */
#include "orvane/filter.h"

#include <string.h>

#define CHUNK 4096

enum { TO_CRLF = 0, TO_LF = 1 };

/* Converts one chunk; `pendingCr` carries a CR that ended the previous chunk. Returns the output length. */
static int convert(const char *in, int len, char *out, int mode, int *pendingCr) {
    int n = 0;
    int i;
    for (i = 0; i < len; ++i) {
        char c = in[i];
        if (*pendingCr) {
            *pendingCr = 0;
            if (c == '\n') {
                out[n++] = mode == TO_CRLF ? '\r' : '\n';
                if (mode == TO_CRLF) out[n++] = '\n';
                continue;
            }
            out[n++] = '\r';
        }
        if (c == '\r') {
            *pendingCr = 1;
        } else if (c == '\n') {
            if (mode == TO_CRLF) out[n++] = '\r';
            out[n++] = '\n';
        } else {
            out[n++] = c;
        }
    }
    return n;
}

/* Copies every byte of id `from` to id `to` from offset 0. 0 or -1. */
static int copyId(FilterSession *session, int from, int to) {
    char buf[CHUNK];
    int size = FilterQueryIdSizeFunc(session, from);
    int offset = 0;
    while (offset < size) {
        int got = 0;
        if (FilterReaderFunc(session, from, buf, offset, CHUNK, &got) != 0 || got <= 0) return -1;
        if (FilterWriterFunc(session, to, buf, offset, got) != 0) return -1;
        offset += got;
    }
    return 0;
}

/* Runs the conversion: mode 0 writes CR LF line ends, mode 1 LF line ends. Returns the output's size,
 * or -1 on failure. */
__declspec(dllexport) int Q_API LineEndsFilter(FilterSession *session, int mode) {
    char in[CHUNK];
    char out[2 * CHUNK + 1];
    int size, scratch, offset = 0, written = 0, pendingCr = 0, rc = 0;

    if (mode != TO_CRLF && mode != TO_LF) return -1;
    size = FilterQueryIdSizeFunc(session, 1);
    scratch = FilterQueryTempIdFunc(session, size > 0 ? size : 1);
    if (scratch == 0) return -1;

    while (rc == 0 && offset < size) {
        int got = 0, n;
        if (FilterReaderFunc(session, 1, in, offset, CHUNK, &got) != 0 || got <= 0) {
            rc = -1;
            break;
        }
        offset += got;
        n = convert(in, got, out, mode, &pendingCr);
        if (n > 0 && FilterWriterFunc(session, scratch, out, written, n) != 0) rc = -1;
        written += n;
    }
    if (rc == 0 && pendingCr) {
        out[0] = '\r';
        if (FilterWriterFunc(session, scratch, out, written, 1) != 0) rc = -1;
        ++written;
    }
    if (rc == 0) rc = copyId(session, scratch, 2);
    if (rc == 0 && FilterQueryIdSizeFunc(session, 2) != written) rc = -1;
    FilterReleaseIdFunc(session, scratch);
    return rc == 0 ? written : -1;
}
