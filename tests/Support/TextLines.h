#pragma once

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

#include <vector>

namespace kestrune::test {

// The tops of a text view's laid-out lines in its document, top to bottom.
inline std::vector<qreal> lineTops(const QTextEdit& view) {
    std::vector<qreal> tops;
    const QAbstractTextDocumentLayout* layout = view.document()->documentLayout();
    for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
        const QRectF box = layout->blockBoundingRect(block);
        for (int k = 0; k < block.layout()->lineCount(); ++k) {
            tops.push_back(box.top() + block.layout()->lineAt(k).y());
        }
    }
    return tops;
}

} // namespace kestrune::test
