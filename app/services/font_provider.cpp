/*
 * Builds text styles for a font family and starts the download of one that is not built in. While
 * a family is not ready, style calls itself with the default family, so a caller gets a usable
 * style at once and can ask again after familyReady.
 */
#include "app/services/font_provider.h"

#include "app/app_context.h"
#include "app/data/app_fonts.h"
#include "platform/log/log.h"

#include <QStandardPaths>

FontProvider::FontProvider(AppContext&)
    : FontProvider(kBaseUrl, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                                 QStringLiteral("/fonts")) {}

FontProvider::FontProvider(QUrl baseUrl, QString cacheDir)
    : FontService(std::move(baseUrl), std::move(cacheDir)) {
    connect(this, &FontService::familyFailed, this, &FontProvider::reportFailure);
}

void FontProvider::reportFailure(const QString& family, const QString& error) {
    debugLog(QStringLiteral("Shrift topilmadi (") + family + QStringLiteral(") — ") +
             QStringLiteral("Inter") + QStringLiteral(" ishlatiladi: ") + error);
}

TextStyle FontProvider::style(const QString& family, double size, std::optional<QColor> color,
                              std::optional<QFont::Weight> weight, std::optional<double> letterSpacing) {
    TextStyle style;
    style.color = color;
    QFont& font = style.font;
    // QFont does not accept a pixel size of 0 or less; a size of 0.3 rounds to 0 and is raised to
    // 1.
    font.setPixelSize(std::max(1, qRound(size)));
    if (weight)
        font.setWeight(*weight);
    if (letterSpacing)
        font.setLetterSpacing(QFont::AbsoluteSpacing, *letterSpacing);

    const QString inter = AppFonts::defaultFamily();
    if (AppFonts::isBuiltIn(family)) {
        font.setFamily(family);
        return style;
    }
    // The request goes before the status check so that a family asked for the first time starts
    // loading. The fallback below goes one level deep at most, as the second call has the default
    // family.
    request(family);
    if (status(family) == Status::ready) {
        font.setFamily(family);
        return style;
    }
    // Loading or failed: "Inter" stands in; when "Inter" itself cannot be had, the platform default.
    if (family != inter)
        return this->style(inter, size, color, weight, letterSpacing);
    return style;
}
