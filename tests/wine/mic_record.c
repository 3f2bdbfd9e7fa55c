/* Records from the default input device through WinMM (16 kHz, mono, 16-bit)
 * for the tests of the Wine desktop's microphone:
 *     mic_record.exe OUT.raw SECONDS
 * writes the raw samples to OUT.raw and "recorded N frames" to stderr; exits
 * with 3 when no input device opens.
 *
 * x86_64-w64-mingw32-gcc-posix -O2 -mwindows -municode -static mic_record.c -lwinmm
 */
#include <windows.h>
#include <mmsystem.h>

#include <stdio.h>
#include <stdlib.h>

enum { RATE = 16000, BUFFERS = 8, FRAMES = RATE / 10 };

int WINAPI wWinMain(HINSTANCE inst, HINSTANCE prev, LPWSTR cmd, int show) {
    (void)inst;
    (void)prev;
    (void)cmd;
    (void)show;
    if (__argc != 3)
        return 2;
    FILE *out = _wfopen(__wargv[1], L"wb");
    long wanted = RATE * _wtol(__wargv[2]);
    if (!out)
        return 2;

    WAVEFORMATEX fmt = {WAVE_FORMAT_PCM, 1, RATE, RATE * 2, 2, 16, 0};
    HANDLE done = CreateEventW(NULL, FALSE, FALSE, NULL);
    HWAVEIN in;
    MMRESULT r = waveInOpen(&in, WAVE_MAPPER, &fmt, (DWORD_PTR)done, 0, CALLBACK_EVENT);
    if (r != MMSYSERR_NOERROR) {
        fprintf(stderr, "waveInOpen failed: %u\n", r);
        return 3;
    }
    static short samples[BUFFERS][FRAMES];
    WAVEHDR hdr[BUFFERS] = {0};
    for (int i = 0; i < BUFFERS; i++) {
        hdr[i].lpData = (char *)samples[i];
        hdr[i].dwBufferLength = sizeof samples[i];
        waveInPrepareHeader(in, &hdr[i], sizeof hdr[i]);
        waveInAddBuffer(in, &hdr[i], sizeof hdr[i]);
    }
    waveInStart(in);
    long frames = 0;
    for (int next = 0; frames < wanted;) {
        WaitForSingleObject(done, 1000);
        /* Buffers come back in the order they were added. */
        while (hdr[next].dwFlags & WHDR_DONE) {
            fwrite(hdr[next].lpData, 1, hdr[next].dwBytesRecorded, out);
            frames += (long)hdr[next].dwBytesRecorded / 2;
            hdr[next].dwFlags &= ~WHDR_DONE;
            waveInAddBuffer(in, &hdr[next], sizeof hdr[next]);
            next = (next + 1) % BUFFERS;
        }
    }
    waveInReset(in);
    for (int i = 0; i < BUFFERS; i++)
        waveInUnprepareHeader(in, &hdr[i], sizeof hdr[i]);
    waveInClose(in);
    fclose(out);
    fprintf(stderr, "recorded %ld frames\n", frames);
    return 0;
}
