/*
 * Applies typing posts to an editable view, one after another, stopping at the first change the
 * view refuses. Each edit reads the selection afresh, because the edit before it moved the caret.
 * The view is asked through shouldChange before each replace.
 */
#include "MorseApp/TypeAnywhere/TextFieldPoster.h"

#include <utility>

namespace kestrune {

TextFieldPoster::TextFieldPoster(std::shared_ptr<EditableText> view)
    : m_view(std::move(view)) {}

int TextFieldPoster::post(const std::vector<TypedPost>& posts) {
    for (std::size_t i = 0; i < posts.size(); ++i) {
        const TypedPost& post = posts[i];
        bool done = true;
        if (post.kind == TypedPost::Kind::text) {
            done = typeText(post.text);
        } else {
            // A refusal part way leaves the earlier deletions in place: if the second of three is
            // refused, one character is gone but the post is not counted. A count of zero or less
            // deletes nothing and succeeds.
            for (int n = 0; n < post.count && done; ++n) {
                done = deleteBackward();
            }
        }
        if (!done) {
            return static_cast<int>(i);
        }
    }
    return static_cast<int>(posts.size());
}

bool TextFieldPoster::typeText(const QString& text) {
    const EditableText::Range range = m_view->selection();
    if (!m_view->shouldChange(range, text)) {
        return false;
    }
    m_view->replace(range, text);
    return true;
}

bool TextFieldPoster::deleteBackward() {
    EditableText::Range range = m_view->selection();
    if (range.length == 0) {
        if (range.location <= 0) {
            // Nothing before the caret: nothing to delete, and nothing refused.
            return true;
        }
        range = m_view->composedCharacter(range.location - 1);
    }
    if (!m_view->shouldChange(range, QString())) {
        return false;
    }
    m_view->replace(range, QString());
    return true;
}

} // namespace kestrune
