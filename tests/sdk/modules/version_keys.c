/* Prints strings of a module's version resource: version_keys MODULE KEY... writes "KEY=VALUE" (UTF-8)
   for each key of the table "040904b0" and "KEY missing" for one it lacks, then the Translation pairs,
   or "no version resource". */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

int main(int argc, char **argv) {
    WCHAR path[MAX_PATH];
    DWORD handle = 0;
    DWORD size;
    void *data;
    WORD *pairs;
    UINT length;
    int i;
    if (argc < 2) return 2;
    MultiByteToWideChar(CP_ACP, 0, argv[1], -1, path, MAX_PATH);
    size = GetFileVersionInfoSizeW(path, &handle);
    if (size == 0) {
        printf("no version resource\n");
        return 0;
    }
    data = malloc(size);
    if (!data || !GetFileVersionInfoW(path, 0, size, data)) return 1;
    for (i = 2; i < argc; ++i) {
        char narrow[256];
        WCHAR query[256];
        WCHAR *value = NULL;
        char text[1024];
        snprintf(narrow, sizeof narrow, "\\StringFileInfo\\040904b0\\%s", argv[i]);
        MultiByteToWideChar(CP_ACP, 0, narrow, -1, query, 256);
        if (VerQueryValueW(data, query, (void **)&value, &length) && value) {
            WideCharToMultiByte(CP_UTF8, 0, value, -1, text, sizeof text, NULL, NULL);
            printf("%s=%s\n", argv[i], text);
        } else {
            printf("%s missing\n", argv[i]);
        }
    }
    if (VerQueryValueW(data, L"\\VarFileInfo\\Translation", (void **)&pairs, &length)) {
        UINT k;
        for (k = 0; k + 1 < length / sizeof(WORD); k += 2) printf("translation %04x %04x\n", pairs[k], pairs[k + 1]);
    }
    free(data);
    return 0;
}
