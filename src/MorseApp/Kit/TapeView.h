#pragma once

#include <QPainter>
#include <QSize>
#include <QSizeF>
#include <QSizePolicy>
#include <QString>
#include <QWidget>

#include <utility>

namespace kestrune {

// What every tape view does with its model: keeps it, redraws only when it differs, renames
// itself for screen readers only when the name changes, and asks the layout again only when its
// size hint moves.
//
// `Derived` supplies
//   static void paint(QPainter&, QSizeF, const Model&)   (its result, if any, is ignored here)
//   static QString accessibleLabel(const Model&)        (empty: no name of its own)
//   static constexpr QSizePolicy sizing
// and, when it keeps something worked out from its model, hides `relayout` (run after every new
// model, before the size hint is read again) and `paintView` (to draw from what it keeps).
// Main thread only.
template <class Derived, class ModelType>
class TapeView : public QWidget {
public:
    using Model = ModelType;

    explicit TapeView(QWidget* parent = nullptr)
        : TapeView(Model{}, parent) {}

    explicit TapeView(Model model, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_model(std::move(model)) {
        setSizePolicy(Derived::sizing);
        refreshAccessibleName();
    }

    // Redraws, and tells the layout of a new size, only when the model differs.
    void setModel(Model model) {
        if (model == m_model) {
            return;
        }
        const QSize before = sizeHint();
        m_model = std::move(model);
        self().relayout();
        refreshAccessibleName();
        if (sizeHint() != before) {
            updateGeometry();
        }
        update();
    }

    const Model& model() const { return m_model; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        self().paintView(painter);
    }

    void relayout() {}

    void paintView(QPainter& painter) const { Derived::paint(painter, QSizeF(size()), m_model); }

private:
    Derived& self() { return static_cast<Derived&>(*this); }

    void refreshAccessibleName() {
        const QString name = Derived::accessibleLabel(m_model);
        if (name != accessibleName()) {
            setAccessibleName(name);
        }
    }

    Model m_model;
};

} // namespace kestrune
