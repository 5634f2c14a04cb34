/*
 * Sorts places into groups and gives them a short printed form. Both switches go by the kind
 * alone; the tab is read only for learn and the chapter only for a lesson.
 */
#include "MorseCore/Place.h"

namespace kestrune {

namespace {

const char* tabName(LearnTab tab) {
    switch (tab) {
    case LearnTab::course:
        return "course";
    case LearnTab::practice:
        return "practice";
    case LearnTab::progress:
        return "progress";
    case LearnTab::reference:
        return "reference";
    }
    // Reached only by a value that is no named tab, which then prints as the course.
    return "course";
}

} // namespace

std::optional<Place::Group> Place::group() const {
    switch (kind) {
    case Kind::learn:
    case Kind::lesson:
    case Kind::drill:
        return Group::learn;
    case Kind::write:
        return Group::write;
    case Kind::transcribe:
        return Group::transcribe;
    case Kind::onboarding:
    case Kind::home:
    case Kind::library:
        return std::nullopt;
    }
    // The switch has no default label, so a compiler that checks enum switches can point out a
    // kind added later and not handled here.
    return std::nullopt;
}

std::string Place::description() const {
    switch (kind) {
    case Kind::learn:
        return std::string("learn(") + tabName(tab) + ")";
    case Kind::lesson:
        return "lesson(" + std::to_string(chapter) + ")";
    case Kind::onboarding:
        return "onboarding";
    case Kind::home:
        return "home";
    case Kind::drill:
        return "drill";
    case Kind::write:
        return "write";
    case Kind::transcribe:
        return "transcribe";
    case Kind::library:
        return "library";
    }
    return "home";
}

} // namespace kestrune
