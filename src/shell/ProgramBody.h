// The program body of Kiv2000: decides whether this copy may run, proves the
// data directory, brings the data to the program's version, clears old
// temporary files, logs a user in and runs the main window until it closes.
//
// Steps, in order: the program's icon (ProgramIcon) for every window; the
// exception handler (TFunlib::AppException); the program's
// dialogs; the running-copy search unless the first argument is "/MULTI" (any
// case): a running copy showing its main window or its log-in window brings
// it forward and this copy ends; ConnectToData; CheckDataVersion;
// DeleteOldTempFiles; a new data directory (or one without any user) goes to
// the first-run wizard; otherwise the log-in from the command line (user,
// password) or through TfrmLogin; then TfrmMain and the event loop.
//
// With KIV_SCREENSHOT=path in the environment, the main window is saved to
// that file two seconds after it shows and the program ends.
//
// REQUIRES: a QApplication exists. User-interface thread only. Failure: the
// steps show their own messages; an error that escapes a step is shown by the
// application's handler. The exit code is 1 when the data could not be used or
// a step failed, 0 otherwise (also when nobody logged in).
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace core {
class Dialogs;
}

namespace shell {

// Runs the program with `args` (without the program's name). `dialogs` are
// answer the run's messages (nullptr: the program's WindowDialogs).
int RunProgram(const QStringList& args, core::Dialogs* dialogs = nullptr);

// The log-in from the command line: the user named `userName` (upper-cased)
// with `password` (upper-cased, trimmed) and the log-on right becomes the
// logged-on user and "Login" is audited; otherwise "Unable to log in." and
// nobody is logged on. True when the user logged in.
bool CommandLineLogin(const QString& userName, const QString& password);

}  // namespace shell
