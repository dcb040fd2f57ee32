#pragma once
// The version history of one mapping file: the shipped default first, then its history copies
// newest first; restores the selected version over the user copy, or deletes a history copy.
#include <QDialog>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/history.h"

class QListWidget;

namespace tallyport {

struct VersionHistorySource {
    QString file_type;                           // "Customer List"
    std::string filename_prefix;                 // "sage_CustomerList"
    std::string extension;                       // ".CSV" or ".xlsx"
    std::filesystem::path dest_path;             // the user copy in the data folder
    std::optional<std::string> expected_column;  // none: no content test (tax mapping)
};

// The lines the list shows: "{display}  ({size_kb} KB)", the size rounded half to even.
QString version_line(const VersionEntry& entry);

class VersionHistoryDialog : public QDialog {
    Q_OBJECT
public:
    // `after_restore` runs once a restore has closed this dialog and `parent_dialog`.
    VersionHistoryDialog(VersionHistorySource source, QDialog* parent_dialog,
                         std::function<void()> after_restore);

    const std::vector<VersionEntry>& versions() const { return versions_; }
    QListWidget* list() const { return list_; }  // null when no version was found

    void restore_selected();
    void delete_selected();

private:
    void build();
    const VersionEntry* selected() const;
    bool content_test_passes(const VersionEntry& version);

    VersionHistorySource source_;
    QDialog* parent_dialog_;
    std::function<void()> after_restore_;
    std::vector<VersionEntry> versions_;
    QListWidget* list_ = nullptr;
};

// The lists' version history, with the content test on `expected_column`.
VersionHistoryDialog* show_backup_manager(const QString& file_type, const std::string& filename_prefix,
                                          const std::filesystem::path& dest_path,
                                          const std::string& expected_column, QDialog* parent_dialog,
                                          std::function<void()> after_restore);
// The tax mapping's version history: no content test, only ".xlsx" history copies.
VersionHistoryDialog* show_tax_backup_manager(const QString& file_type, const std::string& filename_prefix,
                                              const std::filesystem::path& dest_path, QDialog* parent_dialog,
                                              std::function<void()> after_restore);

}  // namespace tallyport
