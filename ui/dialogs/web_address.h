#pragma once
// A web address opened in the default browser, or, where no browser starts, given to the user to
// copy: a click that shows nothing would leave them guessing.
#include <QString>

class QWidget;

namespace tallyport {

// Opens `address`; when no browser can be started, a warning titled `title` says
// "Could not open a web browser. {where}: {address}" (where: "The tutorials are at").
void open_web_address(QWidget* parent, const QString& title, const QString& address, const QString& where);

}  // namespace tallyport
