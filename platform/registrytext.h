#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace platform {

enum class RegistryValueType { String, ExpandString, MultiString, DWord, QWord, Binary };

struct RegistryValue
{
    QString name; // "" for the default value ("@")
    RegistryValueType type = RegistryValueType::String;
    QVariant data;
};

struct RegistryTextKey
{
    QString path; // absolute, "HKEY_LOCAL_MACHINE\Software\...", single backslashes
    QVector<RegistryValue> values;
};

struct RegistryText
{
    QVector<RegistryTextKey> keys; // in file order; a key may appear twice
    QStringList problems;          // "line N: ...", at most kMaxProblems of them
    int problem_count = 0;         // all problems, also those not kept
    bool wine = false;             // a Wine hive ("WINE REGISTRY Version 2")
    QString wine_arch;             // "win32", "win64" or empty

    static constexpr int kMaxProblems = 100;
};

// Parses the text of a registry file: a Windows .reg export ("Windows Registry
// Editor Version 5.00" or "REGEDIT4", UTF-16LE or UTF-8) or a Wine hive
// (system.reg, user.reg). Wine hives name their keys relative to a root given
// in their header; `wine_root` is used when the header does not say
// ("HKEY_LOCAL_MACHINE" for system.reg, "HKEY_CURRENT_USER" for user.reg).
// Pure: never touches anything but its input; bad lines become problems.
RegistryText parseRegistryText(const QByteArray& bytes, const QString& wine_root = QString());

// "HKLM" -> "HKEY_LOCAL_MACHINE" and so on; unknown names give "".
QString canonicalRegistryRoot(const QString& root);

} // namespace platform
