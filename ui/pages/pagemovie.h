#pragma once

#include <QString>

class QLabel;
class QMovie;

// Gives `label` a stopped movie of the GIF `file` (a child of the label),
// enlarged by `scale` when it is above 1, and hides the label.
QMovie* SetPageMovie(QLabel* label, const QString& file, double scale);
