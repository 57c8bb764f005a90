/*
 * Queues a zero-delay timer that lays out the still hidden window, renders it into a throwaway
 * image and then calls the callback.
 */
#include "host/first_frame_source.h"

#include <QImage>
#include <QLayout>
#include <QTimer>

void RenderedFirstFrame::requestFrame(QWidget& window, std::function<void()> presented) {
    QPointer<QWidget> target(&window);
    QTimer::singleShot(0, &window, [target, presented = std::move(presented)] {
        if (!target)
            return;
        // A hidden window has not laid out its children yet.
        target->ensurePolished();
        if (auto* layout = target->layout())
            layout->activate();
        const qreal ratio = target->devicePixelRatioF();
        // A 1280x720 window at ratio 1.5 needs 1920x1080 pixels; with the ratio set below, widgets
        // still paint in logical units.
        QImage frame(target->size() * ratio, QImage::Format_ARGB32_Premultiplied);
        frame.setDevicePixelRatio(ratio);
        frame.fill(Qt::black);
        target->render(&frame);
        if (target)
            presented();
    });
}
