#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

// Tells the host when the application has drawn its first frame, so the window can be shown with a
// finished picture instead of an empty one.
class FirstFrameSource {
public:
    virtual ~FirstFrameSource() = default;
    // Calls presented once, on the UI thread, after the next frame of window has been drawn. Asks for
    // that frame even when nothing has changed.
    virtual void requestFrame(QWidget& window, std::function<void()> presented) = 0;
};

// Draws the still hidden window once, off screen, at its real size and pixel ratio, on the next turn
// of the event loop: every widget of the application paints as it will on screen. The picture is
// thrown away; what counts is that the application could draw it.
class RenderedFirstFrame final : public FirstFrameSource {
public:
    void requestFrame(QWidget& window, std::function<void()> presented) override;
};
