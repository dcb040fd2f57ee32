#pragma once
// Small mapping files for the dialog tests, and ways to read what a dialog shows.
#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <filesystem>
#include <string>

#include "data/local_clock.h"
#include "support/run_fixture.h"

namespace tallyport::fixture {

inline const std::string CUSTOMER_CSV = "Customer ID,Customer Name,Discount Percent\nACME,Acme Paving,2\n";
inline const std::string ITEM_CSV = "Item ID,Item Class,G/L Sales Account\nCONC4000,Stock item,40000\n";

// The clock at a fixed local time, so that history names are known in advance.
inline void set_clock(int year, int month, int day, int hour, int minute, int second) {
    const DateTime when = *DateTime::from_fields(year, month, day, hour, minute, second);
    set_local_clock_for_testing([when] { return when; });
}

// Gives a file a modification time well in the past, to see that copies keep it.
inline std::filesystem::file_time_type age_file(const std::filesystem::path& path) {
    const auto when = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    std::filesystem::last_write_time(path, when);
    return std::filesystem::last_write_time(path);
}

inline QStringList label_texts(const QWidget* root) {
    QStringList texts;
    for (const QLabel* label : root->findChildren<QLabel*>()) texts << label->text();
    return texts;
}

inline QStringList button_texts(const QWidget* root) {
    QStringList texts;
    for (const QAbstractButton* button : root->findChildren<QAbstractButton*>()) texts << button->text();
    return texts;
}

inline QAbstractButton* button_named(const QWidget* root, const QString& text) {
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>())
        if (button->text() == text) return button;
    return nullptr;
}

// The labels of one group box, by its caption.
inline QStringList box_texts(const QWidget* root, const QString& caption) {
    for (const QGroupBox* box : root->findChildren<QGroupBox*>())
        if (box->title() == caption) return label_texts(box);
    return {};
}

}  // namespace tallyport::fixture

namespace tallyport::fixture {

inline QAbstractButton* box_button(const QWidget* root, const QString& caption, const QString& text) {
    for (const QGroupBox* box : root->findChildren<QGroupBox*>())
        if (box->title() == caption) return button_named(box, text);
    return nullptr;
}

}  // namespace tallyport::fixture
