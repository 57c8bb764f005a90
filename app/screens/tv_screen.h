#pragma once

#include <QWidget>

class AppContext;

// The order board shown in the dining hall.
class TvScreen : public QWidget {
    Q_OBJECT
public:
    explicit TvScreen(AppContext& context, QWidget* parent = nullptr);
    ~TvScreen() override;

private:
    AppContext& m_context;
};
