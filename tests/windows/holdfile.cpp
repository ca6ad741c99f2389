// Holds a file open as a spreadsheet program holds its open workbook: read and write, shared
// with no one, so that no other program may open, replace or delete it.
//   holdfile FILE READY RELEASE
// Creates READY once FILE is held, and lets it go when RELEASE appears.
#include <cstdio>
#include <windows.h>

int wmain(int argc, wchar_t **argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: holdfile FILE READY RELEASE\n");
        return 2;
    }
    HANDLE held = CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    if (held == INVALID_HANDLE_VALUE) {
        fprintf(stderr, "holdfile: cannot open the file (error %lu)\n", GetLastError());
        return 1;
    }
    HANDLE ready = CreateFileW(argv[2], GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, NULL);
    if (ready == INVALID_HANDLE_VALUE) {
        fprintf(stderr, "holdfile: cannot say it is ready (error %lu)\n", GetLastError());
        return 1;
    }
    CloseHandle(ready);
    // Until told, or an hour at most should the test that started it be gone.
    for (int waited = 0; waited < 36000; ++waited) {
        if (GetFileAttributesW(argv[3]) != INVALID_FILE_ATTRIBUTES)
            break;
        Sleep(100);
    }
    CloseHandle(held);
    return 0;
}
