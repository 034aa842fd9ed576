// The dialogs that show colour swatches beside labels: at the platform's font and at a wider one, every
// label's text ends a gap left of its swatch, the swatches stand in one column, and nothing is cut off.
#include "controls/ColorShape.h"
#include "controls/PageControl.h"
#include "controls/ShapeArrayTarn.h"
#include "controls/SwatchColumn.h"
#include "dialogs/ManageExportsAsImageScreen.h"
#include "dialogs/OptionsForm.h"
#include "testkit/ui/QtTestKit.h"

#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace scope {

namespace {

struct TSwatchDialog {
    const char *Name;
    std::function<std::unique_ptr<QDialog>()> Make;
    // The widget whose labels and swatches are checked.
    std::function<QWidget *(QDialog &)> Holder;
};

const TSwatchDialog Dialogs[] = {
    {"Options, Colors sheet", [] { return std::make_unique<TOptionsForm>(); },
     [](QDialog &d) { return static_cast<TOptionsForm &>(d).PageControl1->Sheet(0); }},
    {"Manage image exports", [] { return std::make_unique<TManageExportsAsImageForm>(); },
     [](QDialog &d) {
         return static_cast<QWidget *>(static_cast<TManageExportsAsImageForm &>(d).GroupBox1);
     }},
};

// The application's font for one case; the one before comes back afterwards.
struct TAppFont {
    explicit TAppFont(const QFont &font) { QApplication::setFont(font); }
    ~TAppFont() { QApplication::setFont(Before); }
    TAppFont(const TAppFont &) = delete;
    TAppFont &operator=(const TAppFont &) = delete;
    QFont Before = QApplication::font();
};

struct TFontCase {
    const char *Name;
    std::function<QFont(QFont)> From; // the platform's font in, the case's out
};

// The options dialog sets its own small size of type: there only the family changes.
const TFontCase Fonts[] = {
    {"platform font", [](QFont f) { return f; }},
    {"a serif half as large again",
     [](QFont f) {
         f.setFamily("DejaVu Serif");
         f.setPointSizeF(f.pointSizeF() * 1.5);
         return f;
     }},
};

// The label on the swatch's row: the one of the same parent that shares some of its height.
QLabel *LabelOf(QWidget &swatch) {
    QLabel *found = nullptr;
    for (QLabel *l : swatch.parentWidget()->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
        if (l->y() <= swatch.geometry().bottom() && l->geometry().bottom() >= swatch.y()) {
            EXPECT_EQ(found, nullptr) << "two labels on the row of " << swatch.objectName().toStdString();
            found = l;
        }
    return found;
}

} // namespace

TEST(SwatchLabels, EveryLabelEndsAGapLeftOfItsSwatchAndTheSwatchesLineUp) {
    TestApp();
    const QFont platform = QApplication::font();
    for (const TFontCase &font : Fonts)
        for (const TSwatchDialog &dialog : Dialogs) {
            SCOPED_TRACE(std::string(dialog.Name) + ", " + font.Name);
            TAppFont appFont(font.From(platform));
            const std::unique_ptr<QDialog> form = dialog.Make();
            // Shown, so that the sheets have their sizes.
            form->show();
            QWidget *holder = dialog.Holder(*form);
            std::vector<QWidget *> swatches;
            for (QWidget *w : holder->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                if (qobject_cast<TColorShape *>(w) || qobject_cast<TShapeArrayTarn *>(w))
                    swatches.push_back(w);
            ASSERT_EQ(swatches.size(), 5u) << "two rows and three single swatches";
            for (QWidget *swatch : swatches) {
                SCOPED_TRACE(swatch->objectName().toStdString());
                const QLabel *label = LabelOf(*swatch);
                ASSERT_NE(label, nullptr);
                const double advance = QFontMetricsF(label->font()).horizontalAdvance(label->text());
                const int textEnd = label->x() + int(std::ceil(advance));
                EXPECT_LE(textEnd + SwatchGap, swatch->x()) << label->text().toStdString();
                EXPECT_EQ(swatch->x(), swatches.front()->x()) << "one column";
                EXPECT_TRUE(holder->rect().contains(swatch->geometry())) << "cut off";
                EXPECT_TRUE(holder->rect().contains(label->geometry())) << label->text().toStdString();
            }
            form->hide();
        }
}

} // namespace scope
