/* Runs a filter module over two files: registers file callbacks built on _lopen and _lcreat, makes swap
 * objects for the input and the output, begins a filter session with them as ids 1 and 2, and calls the
 * module's entry point.
 *
 *   filtersample FILTER.dll INPUT OUTPUT [crlf|lf]
 *
 * The output file is replaced, and removed again when the filter fails; it must not be the input file.
 * Exit code 0 on success, 1 for bad arguments, 2 for failures. */
#include "orvane/filter.h"

#include <windows.h>

#include <stdio.h>
#include <string.h>

typedef int(Q_API *LineEndsFn)(FilterSession *session, int mode);

static int idleCalls;

/* Whether two path names name the same file, as far as their full forms tell. */
static int samePath(const char *a, const char *b) {
    char fullA[MAX_PATH], fullB[MAX_PATH];
    DWORD na = GetFullPathNameA(a, MAX_PATH, fullA, NULL);
    DWORD nb = GetFullPathNameA(b, MAX_PATH, fullB, NULL);
    if (na == 0 || na >= MAX_PATH || nb == 0 || nb >= MAX_PATH) return strcmp(a, b) == 0;
    return lstrcmpiA(fullA, fullB) == 0;
}

static int WINAPI fileModDate(const char *path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    WORD date, time;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return 0;
    if (!FileTimeToDosDateTime(&data.ftLastWriteTime, &date, &time)) return 0;
    return (int)(((DWORD)date << 16) | time);
}

static int WINAPI fileSize(const char *path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return -1;
    if (data.nFileSizeHigh != 0 || data.nFileSizeLow > 0x7FFFFFFFu) return -1;
    return (int)data.nFileSizeLow;
}

static int WINAPI fileExists(const char *path) {
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

static int WINAPI idle(void) {
    ++idleCalls;
    return 0;
}

int main(int argc, char **argv) {
    DbmsIOCallbacks callbacks;
    SwapObject *input, *output;
    FilterSession *session;
    HMODULE module;
    LineEndsFn run;
    int mode = 0, result;

    if (argc < 4 || argc > 5 || (argc == 5 && strcmp(argv[4], "crlf") != 0 && strcmp(argv[4], "lf") != 0)) {
        fprintf(stderr, "usage: filtersample FILTER.dll INPUT OUTPUT [crlf|lf]\n");
        return 1;
    }
    if (argc == 5 && strcmp(argv[4], "lf") == 0) mode = 1;
    if (samePath(argv[2], argv[3])) {
        fprintf(stderr, "filtersample: the output must not be the input\n");
        return 1;
    }

    callbacks.openProc = _lopen;
    callbacks.createProc = _lcreat;
    callbacks.modDateProc = fileModDate;
    callbacks.sizeProc = fileSize;
    callbacks.existsProc = fileExists;
    callbacks.idleProc = idle;
    DBMSRegisterIOCallbacks(&callbacks);

    module = LoadLibraryA(argv[1]);
    run = module ? (LineEndsFn)(void (*)(void))GetProcAddress(module, "LineEndsFilter") : NULL;
    if (!run) {
        fprintf(stderr, "filtersample: %s is not a line-ends filter module\n", argv[1]);
        if (module) FreeLibrary(module);
        return 2;
    }

    input = DBMSOverlaySwapObjectOnFile(argv[2], 0, 0);
    if (!input) {
        fprintf(stderr, "filtersample: cannot read %s\n", argv[2]);
        FreeLibrary(module);
        return 2;
    }
    DeleteFileA(argv[3]);
    output = DBMSNewObjectOnFile(argv[3]);
    session = output ? FilterBeginApiSession(input, output, 3) : NULL;
    result = session ? run(session, mode) : -1;
    FilterDestroySession(session);

    if (result >= 0)
        printf("filtersample: %d bytes in, %d bytes out, %d idle calls\n", DBMSQuerySize(input),
               DBMSQuerySize(output), idleCalls);
    else
        fprintf(stderr, "filtersample: the filter failed\n");
    DBMSFreeObject(output);
    DBMSFreeObject(input);
    if (result < 0) DeleteFileA(argv[3]);
    FreeLibrary(module);
    return result >= 0 ? 0 : 2;
}
