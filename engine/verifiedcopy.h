#pragma once

#include <QString>

// Copies `source` to `target`, which must not exist yet, and checks the copy
// before anyone may rely on it: it holds as many bytes as the source (which
// did not change meanwhile), it is on the disk, and it carries the source's
// modification time. On failure no file of ours is left at `target`, and
// `error` says why.
bool VerifiedCopy(const QString& source, const QString& target, QString* error);

// Moves `source` to `target` (which must not exist yet): a verified copy, then
// the removal of the source. When the source cannot be removed the copy is
// removed again, so the file is in one place only, the one it was in. False
// and `error` when the file did not move.
bool VerifiedMove(const QString& source, const QString& target, QString* error);
