#pragma once
// Enter on a focused button presses it, as Space does, in every window of the program: the
// toolkit does so only for the default buttons of dialogs.
class QApplication;

namespace tallyport {

// Installs the rule on the application; once is enough, further calls do nothing.
void install_enter_presses_focused_button(QApplication& app);

}  // namespace tallyport
