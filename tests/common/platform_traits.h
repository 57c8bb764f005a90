#pragma once

class QProcess;

// What tests need to know of the system they run on, answered by one file per platform.
namespace kelmor::test {

// Whether a file's owner, group and others rights (QFileDevice::Permissions) are what the system
// enforces; on Windows they are an access list and Qt shows only the read-only attribute.
bool fileRightsAreModeBits();

// Sends a running program the termination request a service manager would (SIGTERM). False where none
// reaches a console program or one without a native window from here.
bool askToEnd(QProcess& process);

// Whether this Windows program runs under Wine, which differs from Windows in a few reported details.
bool underWine();

} // namespace kelmor::test
