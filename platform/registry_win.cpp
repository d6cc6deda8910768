// The real Windows registry, through QSettings' registry formats.
#include "registry.h"

#include <QSettings>

namespace platform {

struct RegistryKey::Impl
{
    Impl(const QString& path, RegistryView view)
        : settings(path, view == RegistryView::Bits32 ? QSettings::Registry32Format : QSettings::Registry64Format)
    {
    }
    QSettings settings;
};

RegistryKey::RegistryKey(const QString& path, RegistryView view) : d(new Impl(path, view)) {}

RegistryKey::~RegistryKey() = default;

QStringList RegistryKey::childKeys() const
{
    return d->settings.childGroups();
}

QVariant RegistryKey::value(const QString& name) const
{
    return d->settings.value(name);
}

QString localPathOfWindowsPath(const QString& path)
{
    return path;
}

QString registrySourceDescription()
{
    return QString();
}

QString registryWinePrefix()
{
    return QString();
}

void reloadRegistry() {}

} // namespace platform
