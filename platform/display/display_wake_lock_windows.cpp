#include "platform/display/display_wake_lock.h"

#include <windows.h>

namespace {

// Tells Windows the display is in use, so neither the screensaver nor display sleep starts. The state
// belongs to the calling thread, which is always the UI thread here.
class WindowsDisplayWakeLock final : public DisplayWakeLock {
public:
    ~WindowsDisplayWakeLock() override { release(); }
    void acquire() override {
        if (SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED) != 0)
            m_held = true;
    }
    void release() override {
        if (!m_held)
            return;
        SetThreadExecutionState(ES_CONTINUOUS);
        m_held = false;
    }
    QString activeMechanisms() const override {
        return m_held ? QStringLiteral("SetThreadExecutionState") : QString();
    }

private:
    bool m_held = false;
};

} // namespace

std::unique_ptr<DisplayWakeLock> DisplayWakeLock::createForThisSystem() {
    return std::make_unique<WindowsDisplayWakeLock>();
}
