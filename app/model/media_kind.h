#pragma once

#include "app/app_export.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The kinds of media a remote uploads to the TV, each in its own folder with its own file types.
class KELMOR_APP_EXPORT MediaKind {
public:
    enum Value { zastavka, musiqa, fon, ovoz, signal };

    constexpr MediaKind(Value value)
        : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    // All kinds in declaration order.
    static const QList<MediaKind>& values();
    // Exact, case-sensitive match of a kind's name.
    static std::optional<MediaKind> fromName(const QString& name);

    QString name() const;
    QString folder() const { return name(); }
    // Lower case, each with its leading dot.
    const QStringList& extensions() const;

private:
    Value m_value;
};
