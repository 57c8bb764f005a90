#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QWidget;

// What the host runs inside its window: the application with its state and services (the "engine"),
// the native plug-ins it talks to, and its root widget. Destroying it takes the application down first
// and the plug-ins after it, so the application's last calls still reach them.
class HostedApplication {
public:
    virtual ~HostedApplication() = default;

    // Registers the native plug-ins in their fixed order. A plug-in that fails is logged and left out.
    virtual void registerPlugins() = 0;
    // The root of the user interface, to be put in the window (which then owns it). Throws on failure.
    virtual QWidget* createRoot() = 0;
    // The window has gone and the event loop has ended: lets the application's last calls to its peers
    // finish, within a short limit, before it is destroyed.
    virtual void settle() {}
};

// Creates the application with the arguments after the program name; throws when it cannot.
using HostedApplicationFactory =
    std::function<std::unique_ptr<HostedApplication>(const QStringList& arguments)>;
