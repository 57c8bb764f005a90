/*
 * Turns a caught exception into text; the pointer form rethrows it to learn its type, then hands a
 * std::exception to the reference form.
 */
#include "platform/log/error_text.h"

namespace {
QString unknownError() {
    return QStringLiteral("noma'lum xato");
}
} // namespace

QString errorText(const std::exception& error) {
    const QString text = QString::fromUtf8(error.what());
    return text.isEmpty() ? unknownError() : text;
}

QString errorText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return errorText(e);
    } catch (...) {
        return unknownError();
    }
}
