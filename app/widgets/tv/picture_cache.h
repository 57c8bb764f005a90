#pragma once

#include "app/app_export.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <optional>

// Pictures decoded once per (path, size, modification time), scaled to cover the size and cropped to it,
// with the EXIF orientation applied. Decoding runs off the UI thread; the screen asks again when told.
class KELMOR_APP_EXPORT PictureCache : public QObject {
    Q_OBJECT
public:
    struct Result {
        QImage image;  // null while decoding or after a failure
        QString error; // set after a failure
        bool pending = false;
    };

    explicit PictureCache(QObject* parent = nullptr);
    ~PictureCache() override;

    // The picture if decoded; otherwise starts its decoding (once) and reports pending.
    Result picture(const QString& path, const QSize& size);

    // Decodes on the calling thread (what the worker runs).
    static Result decode(const QString& path, const QSize& size);

Q_SIGNALS:
    // A decoding for this path finished (successfully or not): ask again.
    void finished(const QString& path);

private:
    static QString keyOf(const QString& path, const QSize& size);

    QHash<QString, Result> m_done;
    QList<QString> m_order; // oldest first, to bound the cache
    QHash<QString, bool> m_running;
};
