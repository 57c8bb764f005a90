#include "host/win/com_apartment.h"

#include <objbase.h>

namespace winhost {

ComApartment::ComApartment() {
    // S_FALSE (already initialised the same way) also needs its CoUninitialize.
    const HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    m_initialised = SUCCEEDED(result);
}

ComApartment::~ComApartment() {
    if (m_initialised)
        CoUninitialize();
}

} // namespace winhost
