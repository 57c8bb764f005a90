#pragma once

#include "app/durations.h"
#include "platform/clock/clock.h"
#include "platform/prefs/preferences.h"

#include <QObject>

#include <memory>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

// Owns every service and state holder of the application, each created on first use with this context
// and destroyed with it, newest first. Tests build their own context and may provide replacements
// before first use.
class AppContext : public QObject {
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
    // production implementation through a static T::createDefault().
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
    // a test double). Must happen before first use.
    template <typename T, typename Impl> Impl& provide(std::unique_ptr<Impl> instance) {
        Impl& ref = *instance;
        store<T>(std::unique_ptr<T>(std::move(instance)));
        return ref;
    }

    template <typename T> T* find() {
        auto it = m_index.find(std::type_index(typeid(T)));
        return it == m_index.end() ? nullptr : static_cast<T*>(it->second);
    }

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
        m_index[std::type_index(typeid(T))] = instance.get();
        m_owned.push_back(std::make_unique<TypedHolder<T>>(std::move(instance)));
    }

    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<Clock> m_clock;
    Durations m_durations;
    std::unordered_map<std::type_index, void*> m_index;
    std::vector<std::unique_ptr<Holder>> m_owned;
};
