#pragma once

#include "app/app_export.h"
#include "app/model/media_kind.h"

#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;
class RemoteBusyButton;

// The TV's files of one media kind: an upload button (with progress while this kind uploads), a format
// hint, then one row per file with its picture or icon, name, size and a delete button. When selectable,
// a row is chosen by a click and the chosen one is marked.
class KELMOR_APP_EXPORT RemoteMediaSection : public QWidget {
    Q_OBJECT
public:
    struct Texts {
        QString iconName;
        QString uploadLabel;
        QString emptyText;
        QString formatsHint;
        QString uploadingText; // shown while no progress text is there yet
    };
    // A picture for a file, fitted to the tile; a null image when there is none.
    using ThumbnailSource = std::function<QCoro::Task<QImage>(QString name, qint64 sizeBytes)>;

    RemoteMediaSection(MediaKind kind, Texts texts, bool selectable, QWidget* parent = nullptr);

    MediaKind kind() const { return m_kind; }
    void setThumbnailSource(ThumbnailSource source) { m_thumbnails = std::move(source); }
    // What a file's delete button is called (its tooltip and accessible name).
    void setDeleteName(std::function<QString(const QString& fileName)> name) {
        m_deleteName = std::move(name);
    }
    void setEntries(const QList<QJsonObject>& entries);
    void setUploading(bool uploading, const QString& progressText);
    void setSelectedName(const QString& name);
    RemoteBusyButton* uploadButton() const { return m_upload; }
    int rowCount() const { return int(m_entries.size()); }
    // The size text of an entry: MiB with one decimal and " MB".
    static QString sizeText(const QJsonObject& entry);

    static constexpr int kThumbnailSize = 56;

Q_SIGNALS:
    void uploadRequested();
    void deleteRequested(QString name);
    void selectRequested(QString name);

private:
    void rebuildRows();
    QWidget* makeRow(const QJsonObject& entry);
    QString iconFor(const QJsonObject& entry) const;

    MediaKind m_kind;
    Texts m_texts;
    bool m_selectable;
    QString m_selectedName;
    QList<QJsonObject> m_entries;
    ThumbnailSource m_thumbnails;
    std::function<QString(const QString&)> m_deleteName;
    RemoteBusyButton* m_upload;
    QVBoxLayout* m_rows;
    QLabel* m_empty;
};
