#pragma once

// Diagnostics of the uninstaller. The user sees no errors; every failure is
// written here with the path or key involved (to the debugger output, or to
// the sink a test installs).
typedef void (*UninstallLogSink)(const wchar_t* line);

void UninstallLog(const wchar_t* format, ...);
void SetUninstallLogSink(UninstallLogSink sink);
