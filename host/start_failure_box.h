#pragma once

#include <QString>

#include <memory>

class QMessageBox;

// The message that tells the user the program could not start: title "KelmorTV", error icon.
QString startFailureText();
std::unique_ptr<QMessageBox> makeStartFailureBox();
