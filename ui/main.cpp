// The desktop program's entry. It takes no command-line arguments.
#include <QApplication>
#include <QImageReader>

#include <clocale>

#include "engine/os/executor.h"
#include "ui/ledgerbeam_app.h"
#include "ui/platform/platform.h"
#include "ui/platform/running_mark.h"

namespace {

// Files dragged from the desktop shell arrive through the windowing system; the bare platforms
// (no windowing system at all) cannot deliver them.
bool drag_and_drop_available() {
    const QString platform = QGuiApplication::platformName();
    return platform != "minimal" && platform != "offscreen";
}

bool image_support_available() { return QImageReader::supportedImageFormats().contains("png"); }

}  // namespace

int main(int argc, char** argv) {
    const tallyport::RunningMark running;  // the installer asks the user to close the program
    tallyport::set_process_dpi_aware();
    tallyport::choose_font_engine();
    QApplication app(argc, argv);
    // Qt takes the user's locale for the C library too; amounts are formatted with printf and
    // must keep the point as their decimal mark whatever the desktop's language.
    std::setlocale(LC_NUMERIC, "C");
    tallyport::StartupFeatures features;
    features.drag_and_drop = drag_and_drop_available();
    features.images = image_support_available();
    const int code = [&] {
        tallyport::LedgerbeamApp window(features);
        window.show();
        return app.exec();
    }();
    tallyport::end_executor_threads();  // once the window is gone, before Qt goes
    return code;
}
