#pragma once
// Reads the drop zone's summary of the chosen export on a thread of its own, so that the window
// stays responsive while a big workbook (or a file that never delivers its data) is read. A
// newer choice replaces an older read: the older one's result, when it comes, is dropped.
#include <QObject>
#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "engine/os/executor.h"
#include "engine/run/file_summary.h"

namespace tallyport {

struct SummaryMailbox;

class SummaryReader : public QObject {
    Q_OBJECT
public:
    // Reads the export at the path; the snapshot is the earlier read of that path, if any, to be
    // taken while the file is unchanged.
    using ReadFunction = std::function<ExportSummary(const std::filesystem::path&,
                                                     const std::shared_ptr<const ExportSnapshot>&)>;

    explicit SummaryReader(QObject* parent = nullptr);
    // A read still running goes on alone, the program's end waiting for it; what it finds is
    // dropped.
    ~SummaryReader() override;

    // Starts reading `path`; a read in progress no longer counts.
    void read(const QString& path);
    // Forgets the read in progress, if any (the path was cleared).
    void forget();
    bool reading() const { return reading_; }
    // The latest summary read for `path`, if that path was the last one read to its end.
    const ExportSummary* summary_for(const QString& path) const;
    // The export as read for `path`, handed over (the reader keeps no table of it then).
    std::shared_ptr<const ExportSnapshot> take_snapshot(const QString& path);

    // What a read does; the engine's read_export_summary unless a test sets another.
    void set_read_function(ReadFunction read) { read_ = std::move(read); }

signals:
    // On the interface thread, when the read of the current choice has ended.
    void summary_ready(const QString& path);

private:
    void take(unsigned long long generation, const QString& path, ExportSummary summary);

    ReadFunction read_;
    std::shared_ptr<SummaryMailbox> mailbox_;
    std::vector<std::unique_ptr<BackgroundTask>> reads_;  // those not seen finished
    unsigned long long generation_ = 0;
    bool reading_ = false;
    QString read_path_;
    // The hand-over point of the parsed table: the summary of read_path_, table included.
    ExportSummary last_;
};

}  // namespace tallyport
