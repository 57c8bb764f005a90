#pragma once

#include "app/app_export.h"
#include "platform/fonts/font_service.h"

#include <QColor>
#include <QFont>

#include <optional>

class AppContext;

// A text style for the TV and the remote's previews.
struct TextStyle {
    QFont font;
    std::optional<QColor> color;
};

// The application's font download service: a web font service whose base address is fixed here, with
// its cache in the application's data folder.
class KELMOR_APP_EXPORT FontProvider : public FontService {
    Q_OBJECT
public:
    static inline const QUrl kBaseUrl = QUrl(QStringLiteral("https://fonts.googleapis.com"));

    explicit FontProvider(AppContext& context);
    FontProvider(QUrl baseUrl, QString cacheDir);

    // Style for a family: the built-in families directly; others through the download service, with
    // "Inter" while they load and in place of one that cannot be had. Watch familyReady to redraw.
    TextStyle style(const QString& family, double size, std::optional<QColor> color = std::nullopt,
                    std::optional<QFont::Weight> weight = std::nullopt,
                    std::optional<double> letterSpacing = std::nullopt);

private:
    void reportFailure(const QString& family, const QString& error);
};
