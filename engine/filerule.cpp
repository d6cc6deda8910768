#include "filerule.h"

void FileRule::Set(qint64 min_size)
{
    m_min_size = min_size;
    m_enabled = true;
}
