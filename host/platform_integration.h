#pragma once

#include <QString>

#include <memory>

class QWidget;

// What the host does differently on each operating system, chosen in one place. Created before the
// toolkit starts and kept for the whole run.
class PlatformIntegration {
public:
    static std::unique_ptr<PlatformIntegration> create();
    virtual ~PlatformIntegration() = default;

    // What the start-failure message advises the user to check on this system.
    static QString startFailureAdvice();

    // The top-level window exists (still hidden).
    virtual void windowCreated(QWidget& window) { (void)window; }
};
