#pragma once

// Windows only: fixture keys written straight into the real registry (also
// before QApplication exists), and removed again.

#include <QList>
#include <QPair>
#include <QString>

#include <windows.h>

namespace winregistry {

using Values = QList<QPair<QString, QString>>;

inline const wchar_t* wide(const QString& text)
{
    return reinterpret_cast<const wchar_t*>(text.utf16());
}

// Sets the string values of `path` below `root`, creating the key. A 32-bit
// test program writes HKEY_LOCAL_MACHINE\SOFTWARE keys into the 32-bit view
// (Wow6432Node on a 64-bit system), as a 32-bit installer does.
inline bool writeStrings(HKEY root, const QString& path, const Values& values)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(root, wide(path), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS) {
        return false;
    }
    bool ok = true;
    for (const auto& value : values) {
        const DWORD bytes = DWORD((value.second.size() + 1) * sizeof(wchar_t));
        ok = RegSetValueExW(key, wide(value.first), 0, REG_SZ,
                            reinterpret_cast<const BYTE*>(wide(value.second)), bytes) == ERROR_SUCCESS &&
             ok;
    }
    RegCloseKey(key);
    return ok;
}

inline void removeTree(HKEY root, const QString& path)
{
    RegDeleteTreeW(root, wide(path));
    RegDeleteKeyW(root, wide(path));
}

inline QString uninstallKey(const QString& name)
{
    return QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + name;
}

} // namespace winregistry
