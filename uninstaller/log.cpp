#include "log.h"

#include <windows.h>

#include <atomic>
#include <cstdarg>
#include <cwchar>

namespace {
std::atomic<UninstallLogSink> g_sink{nullptr};
}

void SetUninstallLogSink(UninstallLogSink sink)
{
    g_sink.store(sink);
}

void UninstallLog(const wchar_t* format, ...)
{
    wchar_t line[1024];
    va_list args;
    va_start(args, format);
    int n = _vsnwprintf(line, 1022, format, args);
    va_end(args);
    if (n < 0 || n > 1021)
        n = 1021;
    line[n] = L'\0';
    if (UninstallLogSink sink = g_sink.load()) {
        sink(line);
        return;
    }
    line[n] = L'\n';
    line[n + 1] = L'\0';
    OutputDebugStringW(line);
}
