#pragma once
// The main window's keyboard shortcuts, each also named in its button's tooltip: Ctrl+O
// browses, Ctrl+Enter and F5 transform, Ctrl+D opens Data Management, F1 the tutorials.
namespace tallyport {

class LedgerbeamApp;

void add_window_shortcuts(LedgerbeamApp& app);

}  // namespace tallyport
