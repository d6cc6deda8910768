#include "pagemovie.h"

#include <QLabel>
#include <QMovie>
#include <QPixmap>

QMovie* SetPageMovie(QLabel* label, const QString& file, double scale)
{
    auto* movie = new QMovie(file, QByteArray(), label);
    if (scale > 1) {
        const QPixmap frame(file);
        movie->setScaledSize(QSize(int(frame.width() * scale), int(frame.height() * scale)));
    }
    label->setMovie(movie);
    movie->stop();
    label->hide();
    return movie;
}
