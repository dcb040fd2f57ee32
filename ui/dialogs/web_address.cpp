/*
 * Hands an address to the default browser and falls back to a warning that holds it.
 */
#include "ui/dialogs/web_address.h"

#include "ui/platform/platform.h"
#include "ui/platform/prompts.h"

namespace tallyport {

void open_web_address(QWidget* parent, const QString& title, const QString& address, const QString& where) {
    if (open_in_browser(address)) return;
    // arg() with two values fills both places in one pass, so a percent sequence inside the
    // address stays as it is.
    Prompts::current().warning(parent, title,
                               QString("Could not open a web browser. %1: %2").arg(where, address));
}

}  // namespace tallyport
