#pragma once

#include "app/app_export.h"

#include <QLabel>
#include <QTimer>

#include <chrono>

// A message bar at the bottom of its parent that hides itself after a while; a new message replaces the
// one shown.
class KELMOR_APP_EXPORT RemoteSnackBar : public QLabel {
    Q_OBJECT
public:
    RemoteSnackBar(std::chrono::milliseconds visibleFor, QWidget* parent);

    void showMessage(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QTimer m_hide;
};
