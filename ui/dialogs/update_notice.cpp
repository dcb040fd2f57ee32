/*
 * Builds the update question from the running version and the latest one and, after a Yes, hands
 * the download address on; a No or an empty address ends it quietly.
 */
#include "ui/dialogs/update_notice.h"

#include "data/update_check.h"
#include "ui/dialogs/web_address.h"
#include "ui/platform/prompts.h"

namespace tallyport {

void show_update_notification(QWidget* parent, const QString& latest_version, const QString& download_url) {
    // One arg call fills both markers in a single pass, so a "%1" inside latest_version stays as
    // text.
    const QString text = QString(
                             "A new version of Tallyport is available!\n\n"
                             "Current version: %1\nLatest version: %2\n\n"
                             "Would you like to download the update?")
                             .arg(QString::fromUtf8(APP_VERSION), latest_version);
    if (!Prompts::current().ask_yes_no_info(parent, "Update Available", text)) return;
    // The address comes from the network: only a web address goes to the browser.
    if (!download_url.isEmpty())
        open_web_address(parent, "Update Available", download_url, "The download is at");
}

}  // namespace tallyport
