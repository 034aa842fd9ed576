// Colour swatches beside their labels: one column of swatches a small gap right of the widest label, in
// the labels' own font, so that no label runs into its swatch whatever the font.
#pragma once

#include <utility>
#include <vector>

class QLabel;
class QWidget;

namespace scope {

// Pixels between the end of a label's text and the swatches.
constexpr int SwatchGap = 6;

// Moves every swatch to one left edge, SwatchGap right of where the widest label's text ends; the
// swatches keep their tops.
void PlaceSwatchColumn(const std::vector<std::pair<const QLabel *, QWidget *>> &rows);

} // namespace scope
