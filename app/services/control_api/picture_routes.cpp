#include "app/services/control_api/picture_routes.h"

#include "app/app_context.h"
#include "app/providers/tv_health.h"
#include "app/services/control_api/control_api_support.h"

#include <QBuffer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>

using namespace control_api;

namespace {
constexpr int kJpegQuality = 80;
}

void PictureRoutes::addTo(HttpRouter& router, const std::shared_ptr<const RouteContext>& link) {
    auto routes = std::make_shared<PictureRoutes>(link);
    router.get(QStringLiteral("/api/screen"), bindRoute(routes, &PictureRoutes::picture));
}

AppContext& PictureRoutes::context() const {
    return m_link->get();
}

QByteArray PictureRoutes::encode(const QImage& picture, const QByteArray& format, int maxWidth) {
    if (picture.isNull())
        return {};
    const int width = std::clamp(maxWidth, 1, kMaxWidth);
    const QImage scaled =
        picture.width() > width ? picture.scaledToWidth(width, Qt::SmoothTransformation) : picture;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const bool png = format == "png";
    // JPEG has no alpha: the scene is opaque, so the format change loses nothing.
    const QImage written = png ? scaled : scaled.convertToFormat(QImage::Format_RGB32);
    if (!written.save(&buffer, png ? "PNG" : "JPEG", png ? -1 : kJpegQuality))
        return {};
    return bytes;
}

QCoro::Task<HttpResponse> PictureRoutes::picture(HttpRequest request) {
    const QString format = request.queryItem(QStringLiteral("format")).toLower();
    if (!format.isEmpty() && format != QLatin1String("png") && format != QLatin1String("jpeg") &&
        format != QLatin1String("jpg"))
        co_return error(400, QStringLiteral("Noma'lum rasm turi: ") + format);
    const bool png = format == QLatin1String("png");
    int width = kMaxWidth;
    const QString widthText = request.queryItem(QStringLiteral("width"));
    if (!widthText.isEmpty()) {
        bool ok = false;
        width = widthText.toInt(&ok);
        if (!ok || width < 1)
            co_return error(400, QStringLiteral("`width` noto'g'ri"));
        width = std::min(width, kMaxWidth);
    }

    // The copy of what is on the screen is taken here, on the UI thread, and costs one memory copy;
    // scaling and encoding run on a worker so the scene's next frame is not held up.
    const QImage shown = tvHealthProvider(context()).currentPicture();
    if (shown.isNull())
        co_return error(503, QStringLiteral("Ekran ko'rsatilmayapti"));
    const QByteArray kind = png ? QByteArrayLiteral("png") : QByteArrayLiteral("jpeg");
    // Started in a statement of its own: GCC 12 destroys a lambda that is a temporary of the co_await
    // expression twice.
    QFuture<QByteArray> encoding = QtConcurrent::run(&PictureRoutes::encode, shown, kind, width);
    const QByteArray bytes = co_await encoding;
    context(); // still serving
    if (bytes.isEmpty())
        co_return error(500, QStringLiteral("Rasm yozilmadi"));
    HttpResponse response = HttpResponse::bytes(200, bytes, png ? "image/png" : "image/jpeg");
    response.setHeader("Cache-Control", "no-store");
    co_return response;
}
