#pragma once
// The few places where the program talks to the operating system's shell.
#include <QString>
#include <QUrl>

#include <functional>

namespace tallyport {

// Declares the process DPI-aware (system awareness) on Windows, before any window exists.
// Does nothing elsewhere; any failure is ignored. The shipped programs' manifest declares
// per-monitor awareness (v2) already, which Windows keeps: the call then fails, harmlessly.
void set_process_dpi_aware();

// On Windows, asks Qt's platform plugin for DirectWrite fonts unless the environment names a
// platform already: the GDI font engine of Qt 6.4 crashes at start on some systems. Called
// before the QApplication is made; does nothing elsewhere.
void choose_font_engine();

// Where an open-file dialog starts when the program has no better folder: the user's
// Documents (else the home folder), never the working folder, which for a program started from
// its shortcut is the program's own.
QString documents_folder();

// Shows the folder in Windows Explorer. Does nothing on other systems.
void open_folder_in_explorer(const QString& folder);

// Opens an http or https address in the default web browser. Any other text is ignored:
// handing it to the shell's opener could start a program.
// False when no browser could be started for a valid address.
bool open_in_browser(const QString& address);

// Replaces the browser, for the addresses that passed the test above (tests); an empty function
// restores the real one.
void set_browser_for_testing(std::function<void(const QUrl&)> browser);
// From now on (`fails`) the browser, real or replaced, cannot be started, as on a machine without one.
void set_browser_failing_for_testing(bool fails);

// From this call on, neither Explorer, the file manager nor the browser is ever started; an
// opening without a replacement installed is dropped. Test programs call it first: a real
// Explorer outlives its test and holds the test runner's output open.
void forbid_shell_launches_for_testing();
// Whether the call above was made.
bool shell_launches_forbidden();

}  // namespace tallyport
