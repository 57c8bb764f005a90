#pragma once

namespace winhost {

// COM for the UI thread, apartment-threaded, for as long as this object lives. Uninitialises only what
// it initialised.
class ComApartment {
public:
    ComApartment();
    ~ComApartment();
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

    bool initialised() const { return m_initialised; }

private:
    bool m_initialised = false;
};

} // namespace winhost
