/*
 * Keeps parallel vectors of sheets and checkable tabs over one QStackedWidget, and each tab's
 * click selects its sheet by the index it got when added. LayOut recomputes the row height, wraps
 * the tabs into rows and puts the stack below them. It runs on every add, caption change, resize
 * and font change. Tags are stored as a dynamic "Tag" property, which TaggedControls reads to find
 * option-bound controls.
 */
#include "controls/PageControl.h"

#include <QEvent>
#include <QStackedWidget>
#include <QToolButton>
#include <QVariant>
#include <algorithm>

namespace scope {

namespace {
constexpr int TabHeight = 22;
// Room above and below a tab's caption.
constexpr int TabTextMargin = 6;
} // namespace

int TagOf(const QObject *control) {
    // A null control, or one never given a Tag, reads 0.
    return control ? control->property("Tag").toInt() : 0;
}

void SetTag(QObject *control, int tag) {
    control->setProperty("Tag", tag);
}

TPageControl::TPageControl(QWidget *parent) : QWidget(parent), Stack(new QStackedWidget(this)) {
    Stack->setFrameShape(QFrame::StyledPanel);
    LayOut();
}

QWidget *TPageControl::AddSheet(const QString &caption) {
    // Created without a parent; adding it to the stack makes the stack its parent.
    auto *sheet = new QWidget;
    SetTag(sheet, SheetTag);
    Stack->addWidget(sheet);
    auto *tab = new QToolButton(this);
    tab->setCheckable(true);
    tab->setAutoExclusive(true);
    tab->setText(caption);
    const int index = int(Sheets.size());
    // The index is fixed when the tab is created, which holds because sheets are only ever
    // appended.
    connect(tab, &QToolButton::clicked, this, [this, index] { SetCurrentSheet(index); });
    Sheets.push_back(sheet);
    Tabs.push_back(tab);
    if (index == 0)
        tab->setChecked(true);
    LayOut();
    return sheet;
}

void TPageControl::SetSheetCaption(int index, const QString &caption) {
    Tabs[size_t(index)]->setText(caption);
    LayOut();
}

void TPageControl::SetCurrentSheet(int index) {
    if (index < 0 || index >= SheetCount())
        return;
    Tabs[size_t(index)]->setChecked(true);
    Stack->setCurrentIndex(index);
}

int TPageControl::CurrentSheet() const {
    return Stack->currentIndex();
}

void TPageControl::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    LayOut();
}

void TPageControl::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        LayOut();
}

// Tabs left to right, a new row where the next would not fit; the rows as tall as their captions need.
void TPageControl::LayOut() {
    RowHeight = TabHeight;
    for (QToolButton *tab : Tabs)
        RowHeight = std::max(RowHeight, tab->fontMetrics().height() + TabTextMargin);
    int x = 0, row = 0;
    for (QToolButton *tab : Tabs) {
        const int w = tab->fontMetrics().horizontalAdvance(tab->text()) + 16;
        // Testing x > 0 keeps at least one tab on each row, even one wider than the control.
        // Example: at width 200 with tabs 80 wide, the third starts at 160, and 160 + 80 > 200, so
        // it opens row 1 at x 0 and Rows becomes 2.
        if (x > 0 && x + w > width()) {
            x = 0;
            ++row;
        }
        tab->setGeometry(x, row * RowHeight, w, RowHeight);
        x += w;
    }
    Rows = row + 1;
    Stack->setGeometry(0, Rows * RowHeight, width(), height() - Rows * RowHeight);
}

int TPageControl::HeightForSheets(int sheetHeight) const {
    // Uses Rows from the last LayOut, so the width at that time decides the result. Two rows of
    // 22, a frame of 1 and a sheet of 300 give 44 + 2 + 300 = 346.
    return Rows * RowHeight + 2 * Stack->frameWidth() + sheetHeight;
}

int TPageControl::WidthForSheets(int sheetWidth) const {
    return 2 * Stack->frameWidth() + sheetWidth;
}

std::vector<std::pair<int32_t, IOptionControl *>> TPageControl::TaggedControls() const {
    std::vector<std::pair<int32_t, IOptionControl *>> out;
    for (QWidget *sheet : Sheets) {
        if (TagOf(sheet) != SheetTag)
            continue;
        // children() lists only direct children, so controls inside nested containers are not
        // returned; qobject_cast skips children that are not widgets.
        for (QObject *child : sheet->children()) {
            auto *widget = qobject_cast<QWidget *>(child);
            if (!widget || TagOf(widget) < OptionTagBase)
                continue;
            if (auto *control = dynamic_cast<IOptionControl *>(widget))
                out.emplace_back(TagOf(widget) - OptionTagBase, control);
        }
    }
    return out;
}

} // namespace scope
