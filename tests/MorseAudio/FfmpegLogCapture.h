#pragma once

extern "C" {
#include <libavutil/log.h>
}

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace kestrune::test {

// Collects every line FFmpeg is given to log, from any thread, while it lives, whatever FFmpeg's
// level lets through to standard error: so a test sees the lines a library made at all. Sets
// FFmpeg's level to `level` meanwhile; both are put back at the end.
class FfmpegLogCapture {
public:
    struct Line {
        int level = 0;
        std::string from; // the logging object's name: "libx264", "ipod", "aac", ...
        std::string text;
    };

    explicit FfmpegLogCapture(int level = av_log_get_level())
        : m_level(av_log_get_level()) {
        s_current = this;
        av_log_set_level(level);
        av_log_set_callback(&FfmpegLogCapture::handle);
    }
    ~FfmpegLogCapture() {
        av_log_set_callback(&av_log_default_callback);
        av_log_set_level(m_level);
        s_current = nullptr;
    }
    FfmpegLogCapture(const FfmpegLogCapture&) = delete;
    FfmpegLogCapture& operator=(const FfmpegLogCapture&) = delete;

    std::vector<Line> lines() const {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

    // "[from] text" of each line at `level` or more severe (AV_LOG_WARNING takes errors too).
    std::vector<std::string> atOrAbove(int level) const {
        std::vector<std::string> found;
        for (const Line& line : lines()) {
            if (line.level <= level) {
                found.push_back("[" + line.from + "] " + line.text);
            }
        }
        return found;
    }

private:
    static void handle(void* object, int level, const char* format, va_list arguments) {
        FfmpegLogCapture* capture = s_current;
        if (capture == nullptr) {
            return;
        }
        char text[1024];
        std::vsnprintf(text, sizeof text, format, arguments);
        const AVClass* kind = object != nullptr ? *static_cast<AVClass**>(object) : nullptr;
        std::lock_guard lock(capture->m_mutex);
        capture->m_lines.push_back({level, kind != nullptr ? kind->item_name(object) : "", text});
    }

    static inline FfmpegLogCapture* s_current = nullptr;
    int m_level;
    mutable std::mutex m_mutex;
    std::vector<Line> m_lines;
};

} // namespace kestrune::test
