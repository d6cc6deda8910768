#pragma once

#include <QString>

// Human-readable size for every page, view, dialog and log line:
// "0 B" for 0 or less, else two decimals and B/KB/MB/GB without a space.
QString formatSize(qint64 bytes);
