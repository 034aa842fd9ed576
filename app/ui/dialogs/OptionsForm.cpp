/*
 * Builds the six-sheet options dialog from the Lines table. Each line becomes a header, a check
 * box, a swatch row, a single swatch or the hotkeys button, and every option control is tagged
 * with its option id. LayOut sizes rows to the tallest control and grows the page control and the
 * dialog until every line fits. It runs again whenever the font changes. Execute copies the
 * options into the tagged controls, then into the hotkey form's controls, and runs the dialog.
 * Only when it is accepted does it read both sets back into the settings' current options.
 */
#include "dialogs/OptionsForm.h"

#include "controls/ColorShape.h"
#include "controls/OptionCheckBox.h"
#include "controls/PageControl.h"
#include "controls/ShapeArrayTarn.h"
#include "controls/SwatchColumn.h"
#include "dialogs/HotkeysForm.h"
#include "platform/QtColors.h"
#include "settings/SettingsTarn.h"

#include <QColorDialog>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <utility>
#include <vector>

namespace scope {

namespace {

// The design size. The page control starts 8 px narrower and 36 px shorter, 314 x 337, and LayOut
// never makes the dialog smaller than this.
constexpr int ClientWidth = 322, ClientHeight = 373;
constexpr int RowStep = 24, Margin = 8, CheckLeft = 16, SwatchLabelLeft = 16;
// Room between the tallest line of a sheet and the next.
constexpr int RowGap = 5;
// Must equal the number of captions and exceed every Sheet index in Lines, because LayOut counts
// lines per sheet in an array of this size.
constexpr int Pages = 6;
constexpr const char *SheetCaptions[Pages] = {"Colors",      "Save/load", "Display",
                                              "Performance", "Printing",  "Keyboard"};

// One line of a sheet, in the sheet's order.
enum TKind { Header, Check, Row, Swatch, HotkeysButton };
// Option is the id added to OptionTagBase for Check, Row and Swatch lines. For a Row or Swatch it
// also picks which member receives the control.
struct TLine {
    int Sheet;
    TKind Kind;
    const char *Text;
    int32_t Option; // -1 for none
};
// Table order is the top-to-bottom order within each sheet.
constexpr TLine Lines[] = {
    {0, Header, "Screen colors", -1},
    {0, Row, "Channel colors:", opColorChannels},
    {0, Row, "Cursors colors:", opColorCursors},
    {0, Swatch, "Screen color:", opColorScreen},
    {0, Swatch, "Grid color:", opColorGrid},
    {0, Swatch, "Screen info color:", opColorInfo},
    {1, Header, "Save behaviour", -1},
    {1, Check, "Automatically increment filename", opSaveIncrementFilename},
    {1, Check, "Enable autosave option", opEnableAutosave},
    {1, Header, "Load behaviour", -1},
    {1, Check, "Automatically increment filename", opLoadIncrementFilename},
    {1, Check, "Automatically apply settings", opLoadApplySettings},
    {1, Header, "X and Y offset", -1},
    {1, Check, "Allow X offset change by dragging waveform", opLoadAllowXOffset},
    {1, Check, "Allow Y offset change by dragging waveform", opLoadAllowYOffset},
    {2, Header, "General", -1},
    {2, Check, "Tool tip help", opToolTip},
    {2, Check, "Separate hold of channel A and B", opSeparateHold},
    {2, Header, "Main screen", -1},
    {2, Check, "Allow display start change by dragging waveform", opDispAllowStartChange},
    {2, Check, "Allow vertical shift change by dragging waveform", opDispAllowVerticalChange},
    {2, Check, "Allow AT change by dragging mark", opAllowTriggerDrag},
    {2, Check, "Autoset trigger mode when dragging mark", opAutosetATMode},
    {2, Check, "Show information on main screen", opDispInformation},
    {2, Check, "Clear screen in single/manual mode on acq. start", opClearScreenOnFlag},
    {2, Header, "Quickview", -1},
    {2, Check, "Display quickview", opDispAllowQuickView},
    {3, Header, "Rendering", -1},
    {3, Check, "Use intermediate bitmap for update", opOptimizeForAero},
    {4, Header, "Printing", -1},
    {4, Check, "Print in black and white", opPrintBlackWhite},
    {5, Header, "General", -1},
    {5, Check, "Keyboard control", opKeyboardControl},
    {5, Check, "Distinguish between left and right shift/ctrl", opDistinguishLeftRightControls},
    {5, Header, "Hotkeys", -1},
    {5, HotkeysButton, "Configure hotkeys", -1},
};

} // namespace

// FormCreate
TOptionsForm::TOptionsForm(QWidget *parent) : QDialog(parent) {
    // The small font is set before any child exists, so the children inherit it and their size
    // hints are measured in it.
    setObjectName("OptionsForm");
    // The dialog's own small type; the sheets are laid out to whatever type it has.
    QFont small = font();
    small.setPointSize(8);
    setFont(small);
    PageControl1 = new TPageControl(this);
    PageControl1->setObjectName("PageControl1");
    // The page control starts at its design size; LayOut may grow it.
    PageControl1->setGeometry(4, 2, ClientWidth - 8, ClientHeight - 36);
    for (const char *caption : SheetCaptions)
        PageControl1->AddSheet(QString::fromLatin1(caption));
    for (const TLine &l : Lines) {
        QWidget *sheet = PageControl1->Sheet(l.Sheet);
        const QString text = QString::fromLatin1(l.Text);
        // A Check or HotkeysButton line keeps Second null, which LayOut relies on when it measures
        // lines.
        TPlacedLine placed{l.Sheet, l.Kind, nullptr, nullptr};
        switch (l.Kind) {
        case Header: {
            auto *label = new QLabel(text, sheet);
            auto *bevel = new QFrame(sheet);
            bevel->setFrameShape(QFrame::HLine);
            bevel->setFrameShadow(QFrame::Sunken);
            placed = {l.Sheet, l.Kind, label, bevel};
            break;
        }
        case Check: {
            auto *box = new TOptionCheckBox(text, sheet);
            // The tag lets PageControl1's TaggedControls return this box with its option id for
            // Execute.
            SetTag(box, TPageControl::OptionTagBase + l.Option);
            placed.Main = box;
            break;
        }
        case Row:
        case Swatch: {
            auto *label = new QLabel(text, sheet);
            QWidget *control = nullptr;
            if (l.Kind == Row) {
                // Both rows share ShapeArrayTarn2ShapeClick. The channel row is stored as
                // ShapeArrayTarn2 and the cursor row as ShapeArrayTarn1.
                auto *row = new TShapeArrayTarn(sheet);
                row->OnShapeClick = [this](TShapeArrayTarn &r, int32_t index) {
                    ShapeArrayTarn2ShapeClick(r, index);
                };
                (l.Option == opColorChannels ? ShapeArrayTarn2 : ShapeArrayTarn1) = row;
                control = row;
            } else {
                // The screen swatch becomes Shape1, the grid swatch Shape2, and the remaining one,
                // the info swatch, Shape3.
                auto *shape = new TColorShape(sheet);
                shape->OnMouseDown = [this](TColorShape &s) { Shape1MouseDown(s); };
                (l.Option == opColorScreen ? Shape1 : l.Option == opColorGrid ? Shape2 : Shape3) = shape;
                control = shape;
            }
            SetTag(control, TPageControl::OptionTagBase + l.Option);
            placed = {l.Sheet, l.Kind, label, control};
            break;
        }
        case HotkeysButton:
            Button3 = new QPushButton(text, sheet);
            Button3->setObjectName("Button3");
            connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
            placed.Main = Button3;
            break;
        }
        Placed.push_back(placed);
    }
    // These five pointers are only set inside the loop above, so their names can only be given
    // after it.
    ShapeArrayTarn2->setObjectName("ShapeArrayTarn2");
    ShapeArrayTarn1->setObjectName("ShapeArrayTarn1");
    Shape1->setObjectName("Shape1");
    Shape2->setObjectName("Shape2");
    Shape3->setObjectName("Shape3");

    OKButton = new QPushButton(this);
    OKButton->setObjectName("OKButton");
    CancelButton = new QPushButton(this);
    CancelButton->setObjectName("CancelButton");
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    ColorDialog1 = new QColorDialog(this);
    ColorDialog1->setOption(QColorDialog::DontUseNativeDialog);
    // Captions come before LayOut, since the button texts decide the button size.
    LoadCaptions();
    LayOut();
    // Created after LayOut, parented to this dialog.
    HotkeysForm = new THotkeysForm(this);
}

// FormDestroy: the hot-keys form goes with its owner.
TOptionsForm::~TOptionsForm() = default;

void TOptionsForm::LoadCaptions() {
    setWindowTitle("Options");
    OKButton->setText("OK");
    CancelButton->setText("Cancel");
}

// The lines of every sheet a row apart, a row as tall as the tallest line needs; the dialog as large as
// its design at least, and larger where the texts of its type need more room.
void TOptionsForm::LayOut() {
    // setFont in the constructor sends a FontChange before any line or button exists, so LayOut
    // must return early then.
    if (Placed.empty() || !OKButton)
        return;
    int tallest = 0;
    // Row and Swatch lines also count their control's own height; the hotkeys button is left out.
    for (const TPlacedLine &p : Placed)
        if (p.Kind != HotkeysButton)
            tallest = std::max({tallest, p.Main->sizeHint().height(),
                                p.Kind == Row || p.Kind == Swatch ? p.Second->height() : 0});
    // For example, a tallest line of 16 px keeps step at 24, while 22 px gives 27.
    const int step = std::max(RowStep, tallest + RowGap);
    int lineOnSheet[Pages] = {};
    std::vector<std::pair<const QLabel *, QWidget *>> swatchRows;
    for (const TPlacedLine &p : Placed) {
        // Each sheet counts its own lines from 0. With step 24, a sheet's third line is at 8 + 24
        // * 2 = 56.
        const int top = Margin + step * lineOnSheet[p.Sheet]++;
        switch (p.Kind) {
        case Header:
            p.Main->move(Margin, top);
            break;
        case Check:
            p.Main->move(CheckLeft, top);
            p.Main->adjustSize();
            break;
        case Row:
        case Swatch:
            // The label sits 1 px below its control's top. The control is only moved to x 0 here;
            // its column is set by PlaceSwatchColumn afterwards.
            p.Main->move(SwatchLabelLeft, top + 1);
            p.Main->adjustSize();
            p.Second->move(0, top);
            swatchRows.emplace_back(static_cast<QLabel *>(p.Main), p.Second);
            break;
        case HotkeysButton: {
            const QSize hint = p.Main->sizeHint();
            // The button is kept at least 120 x 25.
            p.Main->setGeometry(CheckLeft, top, std::max(120, hint.width()), std::max(25, hint.height()));
            break;
        }
        }
    }
    PlaceSwatchColumn(swatchRows);
    // The sheets as wide and as tall as their widest and lowest line; a header's bevel only fills the rest.
    int contentWidth = 0, contentHeight = 0;
    // For a header only the label's hinted width counts, since the bevel just fills the rest. A
    // Row or Swatch is measured by its control, a Check by its box. Heights ignore the bevel.
    for (const TPlacedLine &p : Placed) {
        QWidget *widest = p.Kind == Header ? p.Main : p.Second ? p.Second : p.Main;
        const int width = p.Kind == Header ? p.Main->sizeHint().width() : widest->width();
        contentWidth = std::max(contentWidth, widest->x() + width + Margin);
        for (QWidget *w : {p.Main, p.Kind == Header ? nullptr : p.Second})
            if (w)
                contentHeight = std::max(contentHeight, w->y() + w->height() + Margin);
    }
    // The page control is never narrower than its design width of 314.
    const int pageWidth = std::max(ClientWidth - 8, PageControl1->WidthForSheets(contentWidth));
    // The rows of tabs of this width; a hidden control is sent its resize only when shown.
    PageControl1->resize(pageWidth, PageControl1->height());
    PageControl1->LayOut();
    // The height is asked only after the first LayOut, because the rows of tabs at the new width
    // change how much height the sheets need.
    const int pageHeight = std::max(ClientHeight - 36, PageControl1->HeightForSheets(contentHeight));
    PageControl1->resize(pageWidth, pageHeight);
    PageControl1->LayOut();
    // The sheet width is the page width less the page control's own horizontal overhead,
    // WidthForSheets(0).
    const int sheetWidth = pageWidth - PageControl1->WidthForSheets(0);
    for (const TPlacedLine &p : Placed)
        if (p.Kind == Header) {
            auto *label = static_cast<QLabel *>(p.Main);
            label->adjustSize();
            p.Second->setGeometry(Margin, label->y() + label->height() / 2 + 1, sheetWidth - 2 * Margin, 2);
            PlaceSectionHeader(label, static_cast<QFrame *>(p.Second), label->text());
        }

    QSize button(75, 25);
    // Both buttons share one size, at least 75 x 25, grown to the larger of their hints.
    for (const QPushButton *b : {OKButton, CancelButton})
        button = button.expandedTo(b->sizeHint());
    // At the design size, 2 + 337 + 25 + 9 = 373 high and 4 + 314 + 4 = 322 wide, which is exactly
    // ClientHeight and ClientWidth.
    const int clientWidth = PageControl1->x() + pageWidth + 4;
    const int clientHeight = PageControl1->y() + pageHeight + button.height() + 9;
    setFixedSize(clientWidth, clientHeight);
    // For 322 x 373 with 75 x 25 buttons, top is 342, OK is at x 164 and Cancel at x 243, each 4
    // px apart.
    const int top = clientHeight - button.height() - 6;
    OKButton->setGeometry(clientWidth - 2 * (button.width() + 4), top, button.width(), button.height());
    CancelButton->setGeometry(clientWidth - (button.width() + 4), top, button.width(), button.height());
}

void TOptionsForm::changeEvent(QEvent *event) {
    QDialog::changeEvent(event);
    // A new type: every text gets the room it now needs.
    if (event->type() == QEvent::FontChange)
        LayOut();
}

// The bevel keeps its right edge and starts 3 px after the label. For example, a bevel at x 8, 298
// wide, and a label at x 8, 60 wide, give a bevel from 71, 235 wide.
void TOptionsForm::PlaceSectionHeader(QLabel *label, QFrame *bevel, const QString &text) {
    label->setText(text);
    label->adjustSize();
    const int right = bevel->x() + bevel->width();
    const int left = label->x() + label->width() + 3;
    bevel->setGeometry(left, bevel->y(), right - left, bevel->height());
}

// Settings is kept for LoadHotkeysForm and StoreHotkeysForm, so they are only usable once Execute
// has set it. A result other than Accepted returns before anything is written back.
int TOptionsForm::Execute(TSettingsTarn &settings) {
    Settings = &settings;
    TOptions &options = *settings.Options;
    for (const auto &[id, control] : PageControl1->TaggedControls())
        options.OptionToControl(id, *control);
    LoadHotkeysForm();
    const int result = ShowModal();
    if (result != QDialog::Accepted)
        return result;
    // The settings may have been replaced while the dialog was open (an import): take the current ones.
    TOptions &current = *settings.Options;
    for (const auto &[id, control] : PageControl1->TaggedControls())
        current.OptionFromControl(id, *control);
    StoreHotkeysForm();
    return result;
}

int TOptionsForm::ShowModal() {
    return exec();
}

// Tags on the hotkey form's page control map each edit to its option, just as on this dialog's
// sheets.
void TOptionsForm::LoadHotkeysForm() {
    for (const auto &[id, control] : HotkeysForm->PageControl1->TaggedControls())
        Settings->Options->OptionToControl(id, *control);
}

void TOptionsForm::StoreHotkeysForm() {
    for (const auto &[id, control] : HotkeysForm->PageControl1->TaggedControls())
        Settings->Options->OptionFromControl(id, *control);
}

void TOptionsForm::Button3Click() {
    ShowHotkeysForm();
}

// Whatever the hotkey form returns, its edits keep their contents. They reach the settings only
// through StoreHotkeysForm when this dialog is accepted.
void TOptionsForm::ShowHotkeysForm() {
    HotkeysForm->exec();
}

bool TOptionsForm::PickColor(TColor &color) {
    return ChooseColor(*ColorDialog1, color);
}

// The swatch is repainted only if PickColor returns true.
void TOptionsForm::Shape1MouseDown(TColorShape &shape) {
    TColor color = shape.FillColor();
    if (PickColor(color))
        shape.SetFillColor(color);
}

// Serves both swatch rows; the row passed in is the one clicked.
void TOptionsForm::ShapeArrayTarn2ShapeClick(TShapeArrayTarn &row, int32_t index) {
    TColor color = row.GetColor(index);
    if (PickColor(color))
        row.SetColor(index, color);
}

} // namespace scope
