#pragma once

#include <QString>

// Expands one leading path variable (%TEMP%, %APPDATA%, %LOCALLOWAPPDATA%,
// %LOCALAPPDATA%, %USERPROFILE%); anything else is returned unchanged.
QString ReplaceEnvPath(const QString& path);
