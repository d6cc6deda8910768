#pragma once

#include <QtGlobal>

struct FileRule
{
    qint64 m_min_size = 0;
    bool m_enabled = false;

    void Set(qint64 min_size);
    // True when the rule is on and the file is strictly smaller than the minimum.
    bool TooSmall(qint64 size) const { return m_enabled && size < m_min_size; }
};
