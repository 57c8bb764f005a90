#pragma once

#include "app/app_export.h"
#include "app/durations.h"
#include "platform/clock/clock.h"
#include "platform/prefs/preferences.h"

#include <QDebug>
#include <QObject>

#include <memory>
#include <stdexcept>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

// Owns every service and state holder of the application, each created on first use with this context
// and destroyed with it, newest first. Tests build their own context and may provide replacements
// before first use. Nothing is looked up while the context is torn down.
class KELMOR_APP_EXPORT AppContext : public QObject {
    Q_OBJECT
public:
    explicit AppContext(std::unique_ptr<Preferences> preferences, std::unique_ptr<Clock> clock = nullptr,
                        QObject* parent = nullptr);
    ~AppContext() override;

    // The preferences store handed over at start; throws when none was supplied.
    Preferences& preferences();
    Clock& clock() { return *m_clock; }
    Durations& durations() { return m_durations; }

    // The one instance of T, created on first use as T(AppContext&). An interface (abstract T) names its
    // production implementation through a static T::createDefault(). Refused (std::logic_error) while the
    // context is being torn down: a service going away must not bring another back.
    template <typename T> T& get() {
        if (auto* existing = find<T>())
            return *existing;
        std::unique_ptr<T> created;
        if constexpr (std::is_abstract_v<T>)
            created = T::createDefault();
        else
            created = std::make_unique<T>(*this);
        T& ref = *created;
        store<T>(std::move(created));
        return ref;
    }

    // Puts an instance in place of the one get<T>() would create (an implementation of an interface, or
    // a test double). Only before the first use of T: a later call throws std::logic_error, since users
    // of the first instance would never see the second.
    template <typename T, typename Impl> Impl& provide(std::unique_ptr<Impl> instance) {
        if (m_index.contains(std::type_index(typeid(T))))
            refuse("provide() after first use of ", typeid(T).name());
        Impl& ref = *instance;
        store<T>(std::move(instance));
        return ref;
    }

    // The instance of T when there is one; refused while the context is being torn down.
    template <typename T> T* find() {
        if (m_tearingDown)
            refuse("look-up during teardown of ", typeid(T).name());
        auto it = m_index.find(std::type_index(typeid(T)));
        return it == m_index.end() ? nullptr : static_cast<T*>(it->second);
    }

    bool isTearingDown() const { return m_tearingDown; }

private:
    struct Holder {
        explicit Holder(std::type_index k)
            : key(k) {}
        virtual ~Holder() = default;
        std::type_index key;
    };
    template <typename T> struct TypedHolder final : Holder {
        explicit TypedHolder(std::unique_ptr<T> v)
            : Holder(std::type_index(typeid(T)))
            , value(std::move(v)) {}
        std::unique_ptr<T> value;
    };

    template <typename T> void store(std::unique_ptr<T> instance) {
        // A constructor that provided T for itself while it was being made loses to that instance.
        if (m_index.contains(std::type_index(typeid(T))))
            refuse("second instance of ", typeid(T).name());
        m_index[std::type_index(typeid(T))] = instance.get();
        m_owned.push_back(std::make_unique<TypedHolder<T>>(std::move(instance)));
    }

    [[noreturn]] static void refuse(const char* what, const char* type) {
        const QString message =
            QStringLiteral("AppContext: %1%2").arg(QString::fromLatin1(what), QString::fromLatin1(type));
        qCritical().noquote() << message;
        throw std::logic_error(message.toStdString());
    }

    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<Clock> m_clock;
    Durations m_durations;
    std::unordered_map<std::type_index, void*> m_index;
    // In creation order: an instance made with the help of others comes after them.
    std::vector<std::unique_ptr<Holder>> m_owned;
    bool m_tearingDown = false;
};
