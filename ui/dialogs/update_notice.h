#pragma once
// The question shown when the update check finds a newer published release.
#include <QString>

class QWidget;

namespace tallyport {

// Asks whether to download; on Yes opens the download address when it is a web address.
void show_update_notification(QWidget* parent, const QString& latest_version, const QString& download_url);

}  // namespace tallyport
