#pragma once

#include "host/first_frame_source.h"
#include "host/hosted_application.h"

#include <QFile>
#include <QPaintEvent>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace kelmor::test {

// A first frame that comes only when the test says so.
class HeldFirstFrame final : public FirstFrameSource {
public:
    void requestFrame(QWidget&, std::function<void()> presented) override {
        m_presented = std::move(presented);
    }
    bool requested() const { return bool(m_presented); }
    void present() {
        if (m_presented)
            m_presented();
    }

private:
    std::function<void()> m_presented;
};

// A root widget that records every paint and whether its window was visible then.
class PaintProbe : public QWidget {
public:
    using QWidget::QWidget;
    int paints = 0;
    bool paintedWhileHidden = false;

protected:
    void paintEvent(QPaintEvent*) override {
        ++paints;
        if (!window()->isVisible())
            paintedWhileHidden = true;
    }
};

// An application that records what the host did with it.
class ProbeApplication final : public HostedApplication {
public:
    explicit ProbeApplication(QStringList arguments, bool rootFails = false)
        : arguments(std::move(arguments))
        , m_rootFails(rootFails) {}
    ~ProbeApplication() override {
        if (events)
            *events << QStringLiteral("destroyed");
    }
    void registerPlugins() override { ++registrations; }
    void settle() override {
        if (events)
            *events << (root ? QStringLiteral("settled, window up") : QStringLiteral("settled, window gone"));
    }
    QWidget* createRoot() override {
        if (m_rootFails)
            throw std::runtime_error("root failed");
        root = new PaintProbe;
        return root;
    }

    QStringList arguments;
    int registrations = 0;
    QPointer<PaintProbe> root;
    // What happened at the end, in order, when given.
    QStringList* events = nullptr;

private:
    bool m_rootFails;
};

inline QStringList startLogLines(const QString& folder) {
    QFile file(folder + QStringLiteral("/start.log"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    for (const auto& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')))
        if (!line.isEmpty())
            lines << line.mid(13); // without the time stamp
    return lines;
}

} // namespace kelmor::test
