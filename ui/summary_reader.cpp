#include "ui/summary_reader.h"

#include <exception>
#include <mutex>

#include "ui/path_text.h"

namespace tallyport {

// The reading threads post only while the reader still exists; the reader withdraws its
// address under the same lock before it goes.
struct SummaryMailbox {
    std::mutex mutex;
    SummaryReader* reader = nullptr;
};

SummaryReader::SummaryReader(QObject* parent)
    : QObject(parent),
      read_([](const std::filesystem::path& path, const std::shared_ptr<const ExportSnapshot>& earlier) {
          return read_export_summary(path, earlier);
      }),
      mailbox_(std::make_shared<SummaryMailbox>()) {
    mailbox_->reader = this;
}

SummaryReader::~SummaryReader() {
    {
        std::lock_guard lock(mailbox_->mutex);
        mailbox_->reader = nullptr;
    }
    for (std::unique_ptr<BackgroundTask>& task : reads_) BackgroundTask::finish_at_exit(std::move(task));
}

void SummaryReader::read(const QString& path) {
    const unsigned long long generation = ++generation_;
    reading_ = true;
    std::weak_ptr<SummaryMailbox> mailbox = mailbox_;
    ReadFunction read = read_;
    const std::filesystem::path file = path_of_qt_text(path);
    std::shared_ptr<const ExportSnapshot> earlier = path == read_path_ ? last_.snapshot : nullptr;
    std::erase_if(reads_, [](const std::unique_ptr<BackgroundTask>& task) { return task->finished(); });
    try {
        // A read cannot be stopped halfway, and one that never ends (a file that delivers no
        // data) must not hold up the window: its result is dropped whenever it comes.
        reads_.push_back(std::make_unique<BackgroundTask>([mailbox, read, file, earlier, path,
                                                           generation](const std::atomic<bool>&) {
            ExportSummary summary;
            try {
                summary = read(file, earlier);
            } catch (const std::exception& e) {
                summary = ExportSummary{std::string("Could not read file: ") + e.what(), nullptr, true, {}};
            } catch (...) {
                summary = ExportSummary{"Could not read file: unknown error", nullptr, true, {}};
            }
            const auto box = mailbox.lock();
            if (!box) return;
            std::lock_guard lock(box->mutex);
            SummaryReader* reader = box->reader;
            if (!reader) return;
            QMetaObject::invokeMethod(
                reader,
                [reader, generation, path, summary = std::move(summary)]() mutable {
                    reader->take(generation, path, std::move(summary));
                },
                Qt::QueuedConnection);
        }));
    } catch (const std::exception& e) {
        // No thread to be had: the zone says the file could not be read.
        take(generation, path,
             ExportSummary{std::string("Could not read file: ") + e.what(), nullptr, true, {}});
    }
}

void SummaryReader::forget() {
    ++generation_;
    reading_ = false;
}

void SummaryReader::take(unsigned long long generation, const QString& path, ExportSummary summary) {
    if (generation != generation_) return;  // an older choice's read
    reading_ = false;
    read_path_ = path;
    last_ = std::move(summary);
    emit summary_ready(path);
}

const ExportSummary* SummaryReader::summary_for(const QString& path) const {
    return !reading_ && generation_ > 0 && path == read_path_ ? &last_ : nullptr;
}

std::shared_ptr<const ExportSnapshot> SummaryReader::take_snapshot(const QString& path) {
    return summary_for(path) ? std::move(last_.snapshot) : nullptr;
}

}  // namespace tallyport
