#include "controls/SwatchColumn.h"

#include "controls/TextFit.h"

#include <QLabel>
#include <algorithm>

namespace scope {

// One pass finds the right-most text end plus SwatchGap over all rows, and a second moves each
// swatch there; with no rows, nothing moves.
void PlaceSwatchColumn(const std::vector<std::pair<const QLabel *, QWidget *>> &rows) {
    int left = 0;
    for (const auto &[label, swatch] : rows)
        left = std::max(left, label->x() + WidthForTexts(*label, {label->text().toStdString()}) + SwatchGap);
    for (const auto &[label, swatch] : rows)
        swatch->move(left, swatch->y());
}

} // namespace scope
