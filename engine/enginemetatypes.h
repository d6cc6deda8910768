#pragma once

#include <QMetaType>
#include <QStandardItem>

// Big-file rows travel through queued signals between the pool and the pages.
Q_DECLARE_METATYPE(QStandardItem*)
