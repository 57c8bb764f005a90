#pragma once

#include "app/app_export.h"
#include "app/model/media_kind.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

class RemoteScreenState;

// The selected TV's media lists, the uploads to it and deletions. A list belongs to the TV it was read
// from; an upload run stays with the TV it started for, whatever is selected meanwhile.
class KELMOR_APP_EXPORT RemoteMediaState : public QObject {
    Q_OBJECT
public:
    explicit RemoteMediaState(RemoteScreenState& state);

    // The selected TV's files of that kind; empty until they were read from it.
    const QList<QJsonObject>& mediaList(MediaKind kind) const;
    const std::optional<MediaKind>& uploadKind() const { return m_uploadKind; }
    const QString& uploadProgress() const { return m_uploadProgress; }

    QCoro::Task<> refreshMediaList(std::optional<MediaKind> kind = std::nullopt);
    void pickAndUploadMedia(MediaKind kind);
    QCoro::Task<> uploadFiles(MediaKind kind, QStringList files);
    QCoro::Task<> deleteMedia(MediaKind kind, QString name);
    void pickVoiceFolder();

private:
    RemoteScreenState& m_state;
    QMap<int, QList<QJsonObject>> m_mediaLists;
    QMap<int, QString> m_mediaListsOf; // the address each list was read from
    std::optional<MediaKind> m_uploadKind;
    QString m_uploadProgress;
};
