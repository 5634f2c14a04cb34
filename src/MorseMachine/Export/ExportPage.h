#pragma once

#include <QSize>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <expected>
#include <functional>
#include <memory>

namespace kestrune {

// Why a script run in an export page gave no value.
enum class ScriptError {
    pageGone, // the page was detached or its view is gone
    notRun,   // the page did not run the script
    raised,   // the script threw, or its promise was rejected
};

// The web page an exporter renders with, apart from the exporter's rules: load, run a script,
// and report the page's messages and failures. The live one is a web view that is never shown;
// tests give one without a web engine. Main thread.
class ExportPage {
public:
    // What the page hands back to its exporter.
    struct Events {
        std::function<void(const QVariant&)> message; // a body posted by the page
        std::function<void()> failed; // a failed load, or the page's content process ended
    };
    using Evaluated = std::function<void(std::expected<QVariant, ScriptError>)>;

    virtual ~ExportPage() = default;

    virtual void load(const QUrl& url) = 0;
    // Runs `body` as the body of a function in the page's own script world with each named
    // argument bound to a local variable of that name; a promise it returns is waited for. The
    // completion gets the value, or why there is none, on the main thread.
    virtual void evaluate(const QString& body, const QVariantMap& arguments, Evaluated done) = 0;
    // Stops loading and hears nothing more from the page.
    virtual void detach() = 0;
};

// Makes a page of a size (pixels) that reports to `events`.
using MakeExportPage = std::function<std::unique_ptr<ExportPage>(QSize, ExportPage::Events)>;

} // namespace kestrune
