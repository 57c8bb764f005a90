#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

namespace kelmor::test {

struct Registration {
    const char* name;
    std::function<std::unique_ptr<QObject>()> make;
};

std::vector<Registration>& registry();

struct Registrar {
    Registrar(const char* name, std::function<std::unique_ptr<QObject>()> make) {
        registry().push_back({name, std::move(make)});
    }
};

} // namespace kelmor::test

// Registers a Qt Test class with the area's test executable. Run one class with "-class Name".
#define KELMOR_TEST(Class)                                                                                   \
    static const ::kelmor::test::Registrar kelmorTestRegistrar_##Class(                                      \
        #Class, [] { return std::make_unique<Class>(); });
