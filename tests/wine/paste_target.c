/* A paste target for the tests that run Windows programs under Wine: one
 * top-level window, "Murvela paste target", filled by a multi-line edit that
 * holds the keyboard focus. The edit's whole text is written as UTF-8 to the
 * file named on the command line at start-up (empty) and after every change,
 * through a temporary file that replaces it, so a reader never sees half a
 * text. Closing the window ends the program.
 *
 * x86_64-w64-mingw32-gcc-posix -O2 -mwindows -municode -static paste_target.c
 */
#include <windows.h>

#include <stdlib.h>

static HWND edit;
static const wchar_t *out_path;

static void save_text(void) {
    int len = GetWindowTextLengthW(edit);
    wchar_t *text = calloc((size_t)len + 1, sizeof *text);
    len = GetWindowTextW(edit, text, len + 1);
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text, len, NULL, 0, NULL, NULL);
    char *utf8 = malloc((size_t)bytes + 1);
    WideCharToMultiByte(CP_UTF8, 0, text, len, utf8, bytes, NULL, NULL);

    size_t n = wcslen(out_path);
    wchar_t *tmp = calloc(n + 5, sizeof *tmp);
    wcscpy(tmp, out_path);
    wcscat(tmp, L".tmp");
    HANDLE f = CreateFileW(tmp, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (f != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        BOOL ok = WriteFile(f, utf8, (DWORD)bytes, &written, NULL) && written == (DWORD)bytes;
        CloseHandle(f);
        if (ok)
            MoveFileExW(tmp, out_path, MOVEFILE_REPLACE_EXISTING);
    }
    free(tmp);
    free(utf8);
    free(text);
}

static LRESULT CALLBACK window_proc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_CREATE:
        edit = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"",
                               WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE |
                                   ES_AUTOVSCROLL | ES_WANTRETURN,
                               0, 0, 0, 0, wnd, NULL, ((CREATESTRUCTW *)lp)->hInstance, NULL);
        return edit ? 0 : -1;
    case WM_SIZE:
        MoveWindow(edit, 0, 0, LOWORD(lp), HIWORD(lp), TRUE);
        return 0;
    case WM_SETFOCUS:
        SetFocus(edit);
        return 0;
    case WM_COMMAND:
        if ((HWND)lp == edit && HIWORD(wp) == EN_CHANGE)
            save_text();
        return 0;
    case WM_CLOSE:
        DestroyWindow(wnd);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(wnd, msg, wp, lp);
}

int WINAPI wWinMain(HINSTANCE inst, HINSTANCE prev, LPWSTR cmd, int show) {
    (void)prev;
    (void)cmd;
    if (__argc != 2)
        return 2;
    out_path = __wargv[1];

    WNDCLASSW wc = {0};
    wc.lpfnWndProc = window_proc;
    wc.hInstance = inst;
    wc.hCursor = LoadCursorW(NULL, (LPCWSTR)IDC_IBEAM);
    wc.lpszClassName = L"MurvelaPasteTarget";
    RegisterClassW(&wc);
    HWND wnd = CreateWindowExW(0, wc.lpszClassName, L"Murvela paste target",
                               WS_OVERLAPPEDWINDOW, 100, 100, 480, 240, NULL, NULL, inst, NULL);
    if (!wnd)
        return 1;
    ShowWindow(wnd, show);
    SetForegroundWindow(wnd);
    SetFocus(edit);
    save_text();

    MSG m;
    while (GetMessageW(&m, NULL, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    return 0;
}
