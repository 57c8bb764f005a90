#pragma once

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>

class FirstFrameSource;

// The program's top-level window. It is created hidden and shown exactly once: when the application has
// drawn its first frame, or when the fallback delay passes without one.
class HostWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr QPoint kOrigin{10, 10};
    static constexpr QSize kSize{1280, 720};

    enum class ShowMode { normal, fullScreen };

    // Called with the reason whenever the window is shown (once).
    using ShownHandler = std::function<void(const QString& reason)>;

    HostWindow(ShowMode mode, std::chrono::milliseconds fallback, ShownHandler shown);
    ~HostWindow() override;

    // Puts the application's root in the window, filling it.
    void embed(QWidget* content);
    QWidget* content() const { return m_content; }

    // Asks source for the first frame and starts the fallback timer.
    void awaitFirstFrame(FirstFrameSource& source);

    // Shows the window unless it was shown already; the reason goes to the shown handler.
    void showOnce(const QString& reason);
    bool shownOnce() const { return m_shown; }
    bool fallbackPending() const { return m_fallback.isActive(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void enterFullScreen();
    void leaveFullScreen();

    ShowMode m_mode;
    ShownHandler m_shownHandler;
    QTimer m_fallback;
    QPointer<QWidget> m_content;
    bool m_shown = false;
};
