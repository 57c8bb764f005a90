/*
 * Gives settings tabs a common way to tie a control to a field. A helper takes a pointer to a
 * member of SettingsState, so one function serves all fields of a type, and returns the widget for
 * further setup. Control changes travel through edit() to the shared RemoteScreenState, and values
 * come back through the refreshers that refresh() runs. The slider and chips helpers are templates
 * and so are defined here, where the derived tabs can instantiate them.
 */
#pragma once

#include "app/providers/settings_state.h"
#include "app/screens/remote/remote_screen_state.h"
#include "app/widgets/remote/remote_blocks.h"
#include "app/widgets/remote/remote_chips.h"
#include "app/widgets/remote/remote_color_tile.h"
#include "app/widgets/remote/remote_media_section.h"
#include "app/widgets/remote/remote_slider_row.h"
#include "app/widgets/remote/remote_switch_row.h"

#include <QWidget>

#include <cmath>
#include <functional>
#include <type_traits>
#include <vector>

class AppStrings;
class QBoxLayout;
class QCheckBox;
class QLineEdit;

// A settings tab: a scrolling, centred body of cards whose controls each edit fields of the remote's
// settings record. Controls are bound once; refresh() shows the record's current values in them
// without reporting anything back.
class RemoteTab : public QWidget {
    Q_OBJECT
public:
    // Fills nothing in, since the derived tab has bound no controls yet. A derived constructor
    // calls refresh() itself once its cards are in place.
    RemoteTab(RemoteScreenState& state, QWidget* parent = nullptr);

    // A control bound after the last call shows no record value until the next one.
    void refresh();

protected:
    using Edit = std::function<void(SettingsState&)>;
    using Refresher = std::function<void(const SettingsState&)>;

    const AppStrings& strings() const { return m_state.strings(); }
    // Handlers call this when they run instead of keeping a copy from build time, and so see the
    // current record.
    const SettingsState& settings() const { return m_state.settings(); }
    RemoteTabBody* body() const { return m_body; }
    void edit(const Edit& change);
    // Refreshers are never removed, so a widget captured by one has to live as long as refresh()
    // can be called.
    void onRefresh(Refresher refresher) { m_refreshers.push_back(std::move(refresher)); }

    // A slider for a field; whole-number fields store the rounded value.
    template <typename T>
    RemoteSliderRow* slider(QBoxLayout* into, const QString& label, T SettingsState::*field, double minimum,
                            double maximum, int steps = 0, RemoteSliderRow::Formatter formatter = {}) {
        auto* row = new RemoteSliderRow(label, minimum, maximum, steps);
        // Without a formatter the row is left with whatever it uses by default.
        if (formatter)
            row->setFormatter(std::move(formatter));
        addTo(into, row);
        connect(row, &RemoteSliderRow::moved, this, [this, field](double value) {
            edit([&](SettingsState& s) {
                // Chosen at compile time by the field's type. A plain conversion would cut 12.6
                // down to 12; rounding stores 13.
                if constexpr (std::is_integral_v<T>)
                    s.*field = T(std::lround(value));
                else
                    s.*field = value;
            });
        });
        onRefresh([row, field](const SettingsState& s) { row->setValue(double(s.*field)); });
        return row;
    }
    RemoteSwitchRow* switchRow(QBoxLayout* into, const QString& title, bool SettingsState::*field,
                               const QString& subtitle = QString());
    QCheckBox* headSwitch(RemoteSection* section, bool SettingsState::*field);
    RemoteColorTile* colorTile(QBoxLayout* into, const QString& label, quint32 SettingsState::*field);
    QLineEdit* textField(QBoxLayout* into, const QString& label, QString SettingsState::*field);
    template <typename T>
    RemoteChips* chips(QBoxLayout* into, const QList<std::pair<QString, T>>& choices,
                       T SettingsState::*field) {
        QList<RemoteChips::Choice> list;
        for (const auto& [label, value] : choices)
            list.append({label, QVariant::fromValue(value)});
        auto* row = new RemoteChips(list);
        addTo(into, row);
        // The value travels as a QVariant, so T has to be a type that QVariant can hold and give
        // back.
        connect(row, &RemoteChips::chosen, this, [this, field](const QVariant& value) {
            edit([&](SettingsState& s) { s.*field = value.value<T>(); });
        });
        // The record may hold a value that is none of the choices, and it is passed on all the
        // same.
        onRefresh([row, field](const SettingsState& s) { row->setSelected(QVariant::fromValue(s.*field)); });
        return row;
    }
    // Shown only while the condition holds for the record.
    void showWhen(QWidget* widget, std::function<bool(const SettingsState&)> condition);
    RemoteMediaSection* mediaSection(QBoxLayout* into, MediaKind kind, RemoteMediaSection::Texts texts,
                                     bool selectable = false);
    QLabel* hint(QBoxLayout* into, const QString& text);
    static QString percent(const AppStrings& strings, double value);

    // Held by reference and not owned: the state has to outlive the tab's handlers and refreshers.
    RemoteScreenState& m_state;

private:
    void addTo(QBoxLayout* into, QWidget* widget);

    RemoteTabBody* m_body;
    std::vector<Refresher> m_refreshers;
    // Kept apart from m_refreshers because these take no record; mediaSection() adds them, and
    // they read the media state themselves.
    std::vector<std::function<void()>> m_stateRefreshers;
};
