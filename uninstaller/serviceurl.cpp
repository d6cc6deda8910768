#include "serviceurl.h"

#include <windows.h>

#ifndef DRIVESWEEP_SERVICE_URL_DEFAULT
#define DRIVESWEEP_SERVICE_URL_DEFAULT "http://api.drivesweep.example"
#endif

std::string ServiceBaseUrl()
{
    std::string url = DRIVESWEEP_SERVICE_URL_DEFAULT;
    wchar_t value[1024];
    DWORD n = GetEnvironmentVariableW(L"DRIVESWEEP_SERVICE_URL", value, 1024);
    if (n > 0 && n < 1024) {
        int bytes = WideCharToMultiByte(CP_UTF8, 0, value, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
        if (bytes > 0) {
            url.assign(static_cast<size_t>(bytes), '\0');
            WideCharToMultiByte(CP_UTF8, 0, value, static_cast<int>(n), &url[0], bytes, nullptr, nullptr);
        }
    }
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    return url;
}
