#pragma once

#include <QtGlobal>

namespace platform {

// Size and free bytes (all free bytes, not only those available to the
// caller) of the system drive. Returns false when the drive cannot be queried.
bool SystemDriveSpace(quint64* total_bytes, quint64* free_bytes);

} // namespace platform
