#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// One entry of a TV's list of paired remotes, as the remote reads it.
struct PairedRemoteInfo {
    QString id;
    QString name = QStringLiteral("Pult");
    std::optional<QDateTime> pairedAt;
    bool current = false; // the entry of the asking remote itself

    bool operator==(const PairedRemoteInfo&) const = default;

    // Missing or null members take their defaults; a pairing time that does not parse is unknown.
    static PairedRemoteInfo fromJson(const QJsonObject& json);
};
