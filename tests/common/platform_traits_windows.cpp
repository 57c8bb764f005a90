#include "tests/common/platform_traits.h"

#include <QProcess>

#include <windows.h>

namespace kelmor::test {

bool fileRightsAreModeBits() {
    return false;
}

// QProcess::terminate posts WM_CLOSE, which a console program without a window never sees; a console
// control event reaches only programs sharing the sender's console.
bool askToEnd(QProcess&) {
    return false;
}

bool underWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

} // namespace kelmor::test
