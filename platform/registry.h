#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace platform {

// Which registry view a key is read in: a 32-bit program on 64-bit Windows
// sees HKEY_LOCAL_MACHINE\SOFTWARE redirected to SOFTWARE\Wow6432Node.
enum class RegistryView { Bits32, Bits64 };

// Read-only access to one registry key, given by its native path
// ("HKEY_LOCAL_MACHINE\SOFTWARE\..."). A key that does not exist has no
// children and no values.
//
// On Windows this is the real registry. Elsewhere the hives come from text
// files: the files named by DRIVESWEEP_REGISTRY (separated by the path-list
// separator; .reg exports or Wine hives), else the Wine prefix ($WINEPREFIX,
// else ~/.wine) when it exists, else nothing.
class RegistryKey
{
public:
    RegistryKey(const QString& path, RegistryView view);
    ~RegistryKey();
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    QStringList childKeys() const;
    // Strings as QString, REG_MULTI_SZ as QStringList, DWORD/QWORD as
    // numbers, binary data as QByteArray; an invalid QVariant when absent.
    QVariant value(const QString& name) const;

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

// Local path of a Windows path read from the registry (an install folder):
// on Windows the path with its environment variables ("%ProgramFiles%")
// expanded; elsewhere mapped through the Wine prefix's dosdevices/ drive
// links. Empty when the path cannot be mapped or is not absolute.
QString localPathOfWindowsPath(const QString& path);

// Where the registry is read from, for the log ("" on Windows).
QString registrySourceDescription();

// The Wine prefix the registry comes from: the commands and paths it holds
// are meant for that prefix. Empty on Windows and for hives that belong to
// no prefix (a .reg export on its own).
QString registryWinePrefix();

// Forgets the loaded hives; the next key reads the source again. For tests
// that change DRIVESWEEP_REGISTRY or WINEPREFIX; a no-op on Windows.
void reloadRegistry();

} // namespace platform
