/*
 * Publishes a window token as one word of a shared record named after the title; the object
 * Publish returns owns that record, and FindWindow reads the word from it.
 */
#include "platform/WindowFinder.h"

#include "platform/InstanceGuard.h"

namespace platform {

namespace {
constexpr size_t kWindowWord = 0;

class RecordWindow : public PublishedWindow {
public:
    RecordWindow(std::unique_ptr<SharedRecord> record, HWND window) : record_(std::move(record)), window_(window)
    {
        record_->SetWord(kWindowWord, window);
    }
    // Cleared before the record is released, so a finder that still has it open reads 0 rather
    // than the old token.
    ~RecordWindow() override { record_->SetWord(kWindowWord, 0); }
    HWND Window() const override { return window_; }

private:
    std::unique_ptr<SharedRecord> record_;
    HWND window_;
};

class RecordWindowFinder : public WindowFinder {
public:
    HWND FindWindow(const std::string& title) override
    {
        std::unique_ptr<SharedRecord> record = OpenSharedRecord(WindowRecordName(title), nullptr, RecordAccess::kLookOnly);
        // A record that did not exist before this call has no publisher.
        if (!record || !record->AlreadyExisted()) return 0;
        return record->Word(kWindowWord);
    }

    std::unique_ptr<PublishedWindow> Publish(const std::string& title, HWND window) override
    {
        std::unique_ptr<SharedRecord> record = OpenSharedRecord(WindowRecordName(title));
        // For a taken title this returns before the constructor can overwrite the holder's token.
        if (!record || record->AlreadyExisted()) return nullptr;
        return std::make_unique<RecordWindow>(std::move(record), window);
    }
};
}  // namespace

std::string WindowRecordName(const std::string& title) { return "window:" + title; }

template <>
WindowFinder& Seam<WindowFinder>::Default()
{
    static RecordWindowFinder finder;
    return finder;
}

}  // namespace platform
