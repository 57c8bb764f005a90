#include "host/host_window.h"

#include "host/first_frame_source.h"
#include "host/start_log.h"

#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>

HostWindow::HostWindow(ShowMode mode, std::chrono::milliseconds fallback, ShownHandler shown)
    : m_mode(mode)
    , m_shownHandler(std::move(shown)) {
    setWindowTitle(QStringLiteral("KelmorTV"));
    // Closing must not delete the window: HostRunner holds it in a unique_ptr and would free it a
    // second time.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Origin of the frame, size of the client area, both in logical pixels: the toolkit scales them to
    // the screen's pixel ratio.
    move(kOrigin);
    resize(kSize);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_fallback.setSingleShot(true);
    m_fallback.setInterval(fallback);
    connect(&m_fallback, &QTimer::timeout, this, [this] {
        showOnce(QString::fromUtf8(startlog::kShownByFallback.data(),
                                   static_cast<qsizetype>(startlog::kShownByFallback.size())));
    });
}

HostWindow::~HostWindow() {
    m_fallback.stop();
}

void HostWindow::embed(QWidget* content) {
    m_content = content;
    layout()->addWidget(content);
    content->setFocus();
}

void HostWindow::awaitFirstFrame(FirstFrameSource& source) {
    // The source may keep the callback longer than the window lives, so it holds a guarded
    // pointer.
    QPointer<HostWindow> self(this);
    source.requestFrame(*this, [self] {
        if (self)
            self->showOnce(QString::fromUtf8(startlog::kShownByFrame.data(),
                                             static_cast<qsizetype>(startlog::kShownByFrame.size())));
    });
    m_fallback.start();
}

void HostWindow::showOnce(const QString& reason) {
    if (m_shown)
        return;
    m_shown = true;
    m_fallback.stop();
    if (m_shownHandler)
        m_shownHandler(reason);
    if (m_mode == ShowMode::fullScreen)
        enterFullScreen();
    else
        showNormal();
    if (m_content)
        m_content->setFocus();
}

void HostWindow::enterFullScreen() {
    showFullScreen();
    // On an X server without a window manager nobody acts on the request: the window takes the screen's
    // area itself (under a manager it has that area already).
    if (QScreen* shownOn = screen())
        setGeometry(shownOn->geometry());
}

void HostWindow::leaveFullScreen() {
    showNormal();
    move(kOrigin);
    resize(kSize);
}

void HostWindow::keyPressEvent(QKeyEvent* event) {
    // F11 switches between full screen and a window, as in other full-screen programs.
    if (event->key() == Qt::Key_F11 && m_shown) {
        if (isFullScreen())
            leaveFullScreen();
        else
            enterFullScreen();
        return;
    }
    QWidget::keyPressEvent(event);
}
