#pragma once

#include <QList>
#include <QVariant>
#include <QWidget>

class QAbstractButton;
class QButtonGroup;

// A row of choice chips that wraps onto more lines when narrow; at most one is selected.
class RemoteChips : public QWidget {
    Q_OBJECT
public:
    struct Choice {
        QString label;
        QVariant value;
    };

    explicit RemoteChips(const QList<Choice>& choices, QWidget* parent = nullptr);

    // Selects the chip of that value, or none when no chip has it. Never reports a choice.
    void setSelected(const QVariant& value);
    std::optional<QVariant> selected() const;
    QAbstractButton* chip(int index) const;
    int count() const { return int(m_choices.size()); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void chosen(QVariant value);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int arrange(int width, bool apply) const;

    QList<Choice> m_choices;
    QList<QAbstractButton*> m_buttons;
    QButtonGroup* m_group;
};
