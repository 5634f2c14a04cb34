#pragma once

#include <optional>
#include <string>

namespace kestrune {

// The tabs of the Learn place.
enum class LearnTab { course, practice, progress, reference };

// Where the main window is.
struct Place {
    enum class Kind { learn, lesson, onboarding, home, drill, write, transcribe, library };
    // Places of one group share the machine's camera framing when moving between them.
    enum class Group { learn, write, transcribe };

    Kind kind = Kind::home;
    LearnTab tab = LearnTab::course; // learn
    int chapter = 0;                 // lesson

    static Place makeLearn(LearnTab tab) { return {Kind::learn, tab, 0}; }
    static Place makeLesson(int chapter) { return {Kind::lesson, LearnTab::course, chapter}; }
    static Place makeOnboarding() { return {Kind::onboarding}; }
    static Place makeHome() { return {Kind::home}; }
    static Place makeDrill() { return {Kind::drill}; }
    static Place makeWrite() { return {Kind::write}; }
    static Place makeTranscribe() { return {Kind::transcribe}; }
    static Place makeLibrary() { return {Kind::library}; }

    // Learn, a lesson and a drill form one group; Write and Transcribe each their own;
    // onboarding, home and the Library none.
    std::optional<Group> group() const;

    // "learn(course)", "lesson(3)", "home": for logs and test messages.
    std::string description() const;

    // The tab matters only for learn, the chapter only for a lesson.
    friend bool operator==(const Place& a, const Place& b) {
        return a.kind == b.kind && (a.kind != Kind::learn || a.tab == b.tab) &&
               (a.kind != Kind::lesson || a.chapter == b.chapter);
    }
};

} // namespace kestrune
