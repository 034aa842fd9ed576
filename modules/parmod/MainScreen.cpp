/*
 * Qt main window of the waveform-parameters module: a table of parameter rows against
 * channel-by-statistic columns, with menus that show or hide rows, channels and statistics, pick
 * the range source for channels C and D, and set stay-on-top. User edits go through UserChanged,
 * which updates menu checks, refreshes the table, then StoreChanges, which saves to the host only
 * when CurrentSettings differs from the last stored copy. Row visibility changes hold the
 * parameter set's mutex, and range source changes hold the calculator's window lock. ApplySettings
 * loads stored settings, and closing the window asks the host to switch the module off.
 */
#include "MainScreen.h"
#include "ConfigureColumnsScreen.h"
#include "ConfigureRowsScreen.h"

#include <QActionGroup>
#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QListWidget>
#include <QLocale>
#include <QMenuBar>
#include <QScrollBar>

namespace parmod {

namespace {

// A comma decimal point gives ','; every other system separator maps to '.'.
char LocaleSeparator() {
    const QString point = QLocale::system().decimalPoint();
    return point == QStringLiteral(",") ? ',' : '.';
}

} // namespace

// The window flags give a title, system menu, minimize and close buttons, and no maximize button.
TMainForm::TMainForm(const THostLink &host)
    : QMainWindow(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                               Qt::WindowCloseButtonHint),
      Host(host), Calculator(host, WaveParamsPellx1, ParamStatsPellx1), Client(new QWidget(this)),
      WaveParamsTablePellx1(new TWaveParamsTablePellx(Client)),
      ScrollBar1(new QScrollBar(Qt::Horizontal, Client)) {
    setWindowTitle(QStringLiteral("Waveform parameters"));
    // The program's own main form decides when the program ends.
    setAttribute(Qt::WA_QuitOnClose, false);
    setCentralWidget(Client);
    // The fixed-size constraint makes the window follow the client size that TableResized sets.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    WaveParamsPellx1.DecimalSeparator = LocaleSeparator();
    // DefineParamRows runs each time the parameter set loads its parameters.
    WaveParamsPellx1.SetOnParamLoad([](TWaveParamsPellx &params) { DefineParamRows(params); });
    // The scroll bar starts disabled with range 0..0. The table takes it over through SetShiftBar,
    // and TableResized shows it only while it is enabled.
    ScrollBar1->setEnabled(false);
    ScrollBar1->setMinimum(0);
    ScrollBar1->setMaximum(0);
    WaveParamsTablePellx1->move(0, 0);
    WaveParamsTablePellx1->SetWaveParams(&WaveParamsPellx1);
    WaveParamsTablePellx1->SetParamsStats(&ParamStatsPellx1);
    WaveParamsTablePellx1->SetShiftBar(ScrollBar1);
    // Hiding a row from inside the table must update the menu checks and the saved settings just
    // as a menu edit does.
    WaveParamsTablePellx1->OnResize = [this] { TableResized(); };
    WaveParamsTablePellx1->OnParamDisable = [this] {
        UpdateChecks();
        StoreChanges();
    };
    BuildMenus();
    WaveParamsTablePellx1->Refresh();
}

TMainForm::~TMainForm() = default;

// Builds every menu once. Range menu v = 0 drives channel 2 (C) and v = 1 drives channel 3 (D);
// source 0 is channel A and 1 is channel B. Each QActionGroup makes its two items exclusive. The
// actions are kept in RangeItems[v][source] so UpdateChecks can tick them.
void TMainForm::BuildMenus() {
    QMenu *edit = menuBar()->addMenu(QStringLiteral("Edit"));
    QAction *copy = edit->addAction(QStringLiteral("Copy"));
    copy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    connect(copy, &QAction::triggered, this, [this] { Copy(); });
    QAction *reset = edit->addAction(QStringLiteral("Reset params"));
    reset->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    connect(reset, &QAction::triggered, this, [this] { ResetParams(); });

    QMenu *settings = menuBar()->addMenu(QStringLiteral("Settings"));
    const char *rangeMenus[2] = {"Channel C range source", "Channel D range source"};
    for (int32_t v = 0; v < 2; ++v) {
        QMenu *menu = settings->addMenu(QString::fromLatin1(rangeMenus[v]));
        auto *group = new QActionGroup(menu);
        for (int32_t source = 0; source < 2; ++source) {
            QAction *item =
                menu->addAction(source == 0 ? QStringLiteral("Channel A") : QStringLiteral("Channel B"));
            item->setCheckable(true);
            item->setData(source);
            group->addAction(item);
            // 2 + v turns the menu index into the channel number SetRangeSource accepts.
            connect(item, &QAction::triggered, this, [this, v, source] { SetRangeSource(2 + v, source); });
            RangeItems[v][source] = item;
        }
    }
    StayOnTopItem = settings->addAction(QStringLiteral("Stay on top"));
    StayOnTopItem->setCheckable(true);
    connect(StayOnTopItem, &QAction::triggered, this, [this](bool on) {
        ApplyTopStyle(on);
        StoreChanges();
    });

    QMenu *row = menuBar()->addMenu(QStringLiteral("Row"));
    RowShowMenu = row->addMenu(QStringLiteral("Show"));
    RowShowOnlyMenu = row->addMenu(QStringLiteral("Show only"));
    connect(row->addAction(QStringLiteral("Show all")), &QAction::triggered, this, [this] { ShowAllRows(); });
    connect(row->addAction(QStringLiteral("Configure rows")), &QAction::triggered, this,
            [this] { ConfigureRows(); });

    QMenu *column = menuBar()->addMenu(QStringLiteral("Column"));
    QMenu *channels = column->addMenu(QStringLiteral("Channel"));
    for (int32_t i = 0; i < ParamChannelCount; ++i) {
        ChannelItems[i] = channels->addAction(QStringLiteral("Channel ") + QChar(ChannelLetter(i)));
        ChannelItems[i]->setCheckable(true);
        ChannelItems[i]->setData(i);
        connect(ChannelItems[i], &QAction::triggered, this, [this, i] { ToggleChannel(i); });
    }
    QMenu *show = column->addMenu(QStringLiteral("Show"));
    QMenu *showOnly = column->addMenu(QStringLiteral("Show only"));
    for (int32_t j = 0; j < ParamStatCount; ++j) {
        StatItems[j] = show->addAction(QString::fromLatin1(StatLabel(j)));
        StatItems[j]->setCheckable(true);
        StatItems[j]->setData(j);
        connect(StatItems[j], &QAction::triggered, this, [this, j] { ToggleStat(j); });
        QAction *only = showOnly->addAction(QString::fromLatin1(StatLabel(j)));
        only->setData(j);
        connect(only, &QAction::triggered, this, [this, j] { ShowOnlyStat(j); });
    }
    connect(column->addAction(QStringLiteral("Show all")), &QAction::triggered, this,
            [this] { ShowAllStats(); });
    connect(column->addAction(QStringLiteral("Configure columns")), &QAction::triggered, this,
            [this] { ConfigureColumns(); });
    // The row items depend on the current parameter list; showEvent rebuilds them every time the
    // window is shown.
    RebuildRowItems();
    UpdateChecks();
}

// QMenu::clear deletes the old actions, so RowShowItems is cleared with them to avoid dangling
// pointers. Item i of each menu always refers to row i.
void TMainForm::RebuildRowItems() {
    RowShowMenu->clear();
    RowShowOnlyMenu->clear();
    RowShowItems.clear();
    for (int32_t i = 0; i < WaveParamsPellx1.Count(); ++i) {
        const QString name = QString::fromStdString(WaveParamsPellx1.Param(i).Name());
        QAction *item = RowShowMenu->addAction(name);
        item->setCheckable(true);
        item->setData(i);
        connect(item, &QAction::triggered, this, [this, i] { ToggleRow(i); });
        RowShowItems.push_back(item);
        QAction *only = RowShowOnlyMenu->addAction(name);
        only->setData(i);
        connect(only, &QAction::triggered, this, [this, i] { ShowOnlyRow(i); });
    }
}

// Returns nullptr for any row outside the current menu items.
QAction *TMainForm::RowShowAction(int32_t row) const {
    return row >= 0 && row < static_cast<int32_t>(RowShowItems.size()) ? RowShowItems[row] : nullptr;
}

// Channel 3 selects the D menu and any other channel the C menu; source 1 selects B and any other
// source A.
QAction *TMainForm::RangeAction(int32_t channel, int32_t source) const {
    return RangeItems[channel == 3 ? 1 : 0][source == 1 ? 1 : 0];
}

// The row loop is bounded by both the menu items and the parameter count, since the parameter list
// can change before RebuildRowItems runs. Only the checked range item is set; its group unchecks
// the other.
void TMainForm::UpdateChecks() {
    for (int32_t i = 0; i < static_cast<int32_t>(RowShowItems.size()) && i < WaveParamsPellx1.Count(); ++i)
        RowShowItems[i]->setChecked(WaveParamsPellx1.Param(i).Visible);
    for (int32_t i = 0; i < ParamChannelCount; ++i)
        ChannelItems[i]->setChecked(ParamStatsPellx1.ChannelVisible(i));
    for (int32_t j = 0; j < ParamStatCount; ++j)
        StatItems[j]->setChecked(ParamStatsPellx1.StatVisible(j));
    for (int32_t v = 0; v < 2; ++v)
        RangeItems[v][Calculator.RangeSource(2 + v)]->setChecked(true);
}

void TMainForm::RowsChanged() {
    UpdateChecks();
    WaveParamsTablePellx1->Refresh();
}

void TMainForm::UserChanged() {
    RowsChanged();
    StoreChanges();
}

// Saves only when something differs from the last saved copy, so an edit that changes nothing
// writes nothing.
void TMainForm::StoreChanges() {
    if (Stored != CurrentSettings())
        SaveSettings();
}

void TMainForm::SaveSettings() {
    Stored = CurrentSettings();
    Stored->Save(Host);
}

// Sizes the client area to the table, plus room for the scroll bar while it is enabled. For
// example, with a 300x200 table and a 16-pixel bar hint, the enabled case gives a 300x217 client
// with the bar at y = 201; the disabled case gives 300x200 with the bar hidden.
void TMainForm::TableResized() {
    const int32_t width = WaveParamsTablePellx1->width(), height = WaveParamsTablePellx1->height();
    int32_t clientHeight = height;
    if (ScrollBar1->isEnabled()) {
        clientHeight = height + ScrollBar1->sizeHint().height() + 1;
        ScrollBar1->show();
    } else {
        ScrollBar1->hide();
    }
    ScrollBar1->setGeometry(0, height + 1, width, ScrollBar1->sizeHint().height());
    Client->setFixedSize(width, clientHeight);
}

// The last visible row cannot be hidden: a visible row is hidden only while more than one row is
// visible. An out-of-range row changes nothing but still runs UserChanged.
void TMainForm::ToggleRow(int32_t row) {
    if (row >= 0 && row < WaveParamsPellx1.Count()) {
        std::lock_guard guard(WaveParamsPellx1.Mutex());
        TWaveParam &p = WaveParamsPellx1.Param(row);
        if (!p.Visible || WaveParamsPellx1.VisibleCount() > 1)
            p.Visible = !p.Visible;
    }
    UserChanged();
}

// Out-of-range rows leave visibility untouched; otherwise exactly one row stays visible.
void TMainForm::ShowOnlyRow(int32_t row) {
    if (row >= 0 && row < WaveParamsPellx1.Count()) {
        std::lock_guard guard(WaveParamsPellx1.Mutex());
        for (int32_t i = 0; i < WaveParamsPellx1.Count(); ++i)
            WaveParamsPellx1.Param(i).Visible = i == row;
    }
    UserChanged();
}

void TMainForm::ShowAllRows() {
    {
        std::lock_guard guard(WaveParamsPellx1.Mutex());
        for (int32_t i = 0; i < WaveParamsPellx1.Count(); ++i)
            WaveParamsPellx1.Param(i).Visible = true;
    }
    UserChanged();
}

// Same rule as rows: the last visible channel stays visible.
void TMainForm::ToggleChannel(int32_t channel) {
    const bool on = ParamStatsPellx1.ChannelVisible(channel);
    if (!on || ParamStatsPellx1.VisibleChannelCount() > 1)
        ParamStatsPellx1.SetChannelVisible(channel, !on);
    UserChanged();
}

void TMainForm::ToggleStat(int32_t statistic) {
    const bool on = ParamStatsPellx1.StatVisible(statistic);
    if (!on || ParamStatsPellx1.VisibleStatCount() > 1)
        ParamStatsPellx1.SetStatVisible(statistic, !on);
    UserChanged();
}

// An out-of-range statistic changes nothing, which avoids hiding every column.
void TMainForm::ShowOnlyStat(int32_t statistic) {
    if (statistic >= 0 && statistic < ParamStatCount)
        for (int32_t j = 0; j < ParamStatCount; ++j)
            ParamStatsPellx1.SetStatVisible(j, j == statistic);
    UserChanged();
}

void TMainForm::ShowAllStats() {
    for (int32_t j = 0; j < ParamStatCount; ++j)
        ParamStatsPellx1.SetStatVisible(j, true);
    UserChanged();
}

// Stay-on-top is dropped while the dialog runs and restored from the menu check afterwards. The
// dialog gets copies of the names and flags, so the table is changed only on Accept.
void TMainForm::ConfigureRows() {
    ApplyTopStyle(false);
    std::vector<std::string> names;
    std::vector<bool> visible;
    for (int32_t i = 0; i < WaveParamsPellx1.Count(); ++i) {
        names.push_back(WaveParamsPellx1.Param(i).Name());
        visible.push_back(WaveParamsPellx1.Param(i).Visible);
    }
    TConfigureRowsForm dialog(this, names, visible);
    if (ExecDialog(dialog) == QDialog::Accepted) {
        const std::vector<bool> checks = dialog.Checks();
        std::lock_guard guard(WaveParamsPellx1.Mutex());
        // Copies only as many checks as both the dialog and the parameter set have.
        for (int32_t i = 0; i < WaveParamsPellx1.Count() && i < static_cast<int32_t>(checks.size()); ++i)
            WaveParamsPellx1.Param(i).Visible = checks[i];
    }
    // Runs on Cancel too; StoreChanges then finds nothing changed and saves nothing.
    UserChanged();
    ApplyTopStyle(StayOnTop());
}

void TMainForm::ConfigureColumns() {
    ApplyTopStyle(false);
    std::vector<bool> channels, stats;
    for (int32_t i = 0; i < ParamChannelCount; ++i)
        channels.push_back(ParamStatsPellx1.ChannelVisible(i));
    for (int32_t j = 0; j < ParamStatCount; ++j)
        stats.push_back(ParamStatsPellx1.StatVisible(j));
    TConfigureColumnsForm dialog(this, channels, stats);
    if (ExecDialog(dialog) == QDialog::Accepted) {
        const std::vector<bool> c = dialog.ChannelChecks(), s = dialog.StatChecks();
        for (int32_t i = 0; i < ParamChannelCount && i < static_cast<int32_t>(c.size()); ++i)
            ParamStatsPellx1.SetChannelVisible(i, c[i]);
        for (int32_t j = 0; j < ParamStatCount && j < static_cast<int32_t>(s.size()); ++j)
            ParamStatsPellx1.SetStatVisible(j, s[j]);
    }
    UserChanged();
    ApplyTopStyle(StayOnTop());
}

// Changes parameter values, not visibility, so the settings are not stored.
void TMainForm::ResetParams() {
    {
        std::lock_guard guard(WaveParamsPellx1.Mutex());
        WaveParamsPellx1.ResetAll();
    }
    WaveParamsTablePellx1->Refresh();
}

// Only channels 2 (C) and 3 (D) have a selectable range source. The two locks are taken one after
// the other, never nested. The channel's parameters are reset after the source changes, and then
// the settings are stored.
void TMainForm::SetRangeSource(int32_t channel, int32_t source) {
    if (channel != 2 && channel != 3)
        return;
    {
        std::lock_guard guard(Calculator.WindowLock());
        Calculator.SetRangeSource(channel, source);
    }
    UpdateChecks();
    {
        std::lock_guard guard(WaveParamsPellx1.Mutex());
        WaveParamsPellx1.ResetChannel(channel);
    }
    WaveParamsTablePellx1->Refresh();
    StoreChanges();
}

bool TMainForm::StayOnTop() const {
    return StayOnTopItem->isChecked();
}

void TMainForm::SetStayOnTop(bool on) {
    StayOnTopItem->setChecked(on);
    ApplyTopStyle(on);
}

// Returns early when the flag already matches, so the window is not re-shown for nothing.
void TMainForm::ApplyTopStyle(bool onTop) {
    if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) == onTop)
        return;
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (shown)
        show(); // changing the style hides a window
}

// Row flags are copied only for rows that exist and fit in ParamRowCount. SetStayOnTop updates
// both the menu check and the window flag. This path refreshes but does not store, because the
// values came from the stored settings.
void TMainForm::ApplySettings(const TModuleSettings &settings) {
    {
        std::lock_guard guard(WaveParamsPellx1.Mutex());
        for (int32_t i = 0; i < WaveParamsPellx1.Count() && i < ParamRowCount; ++i)
            WaveParamsPellx1.Param(i).Visible = settings.Rows[i];
    }
    for (int32_t i = 0; i < ParamChannelCount; ++i)
        ParamStatsPellx1.SetChannelVisible(i, settings.Channels[i]);
    for (int32_t j = 0; j < ParamStatCount; ++j)
        ParamStatsPellx1.SetStatVisible(j, settings.Stats[j]);
    {
        std::lock_guard guard(Calculator.WindowLock());
        Calculator.SetRangeSource(2, settings.RangeC);
        Calculator.SetRangeSource(3, settings.RangeD);
    }
    SetStayOnTop(settings.StayOnTop);
    RowsChanged();
}

// const_cast is needed because Param and RangeSource are non-const. Rows past the parameter count
// keep TModuleSettings' defaults.
TModuleSettings TMainForm::CurrentSettings() const {
    TModuleSettings s;
    for (int32_t i = 0; i < ParamRowCount && i < WaveParamsPellx1.Count(); ++i)
        s.Rows[i] = const_cast<TWaveParamsPellx &>(WaveParamsPellx1).Param(i).Visible;
    for (int32_t i = 0; i < ParamChannelCount; ++i)
        s.Channels[i] = ParamStatsPellx1.ChannelVisible(i);
    for (int32_t j = 0; j < ParamStatCount; ++j)
        s.Stats[j] = ParamStatsPellx1.StatVisible(j);
    s.RangeC = const_cast<TParamCalculator &>(Calculator).RangeSource(2);
    s.RangeD = const_cast<TParamCalculator &>(Calculator).RangeSource(3);
    s.StayOnTop = StayOnTop();
    return s;
}

// Asks the host for each channel's colour, passing the current colour as the second argument.
// Channels A and B are always flagged as having data; C and D follow the host's answers.
void TMainForm::UpdateChannelInfo() {
    static const int32_t colourCodes[ParamChannelCount] = {hcGetColorA, hcGetColorB, hcGetColorC,
                                                           hcGetColorD};
    for (int32_t i = 0; i < ParamChannelCount; ++i)
        ParamStatsPellx1.SetColour(i, static_cast<uint32_t>(Host.IntAnswer(
                                          colourCodes[i], static_cast<int32_t>(ParamStatsPellx1.Colour(i)))));
    Calculator.SetDataFlags({true, true, Host.BoolAnswer(hcHasDataC), Host.BoolAnswer(hcHasDataD)});
    WaveParamsTablePellx1->Refresh();
}

// Builds tab-separated text with CRLF line ends for the clipboard. The header begins each visible
// cell with a tab, so labels such as "\t<label> (A)" line up above the values that follow each row
// name. The calculator's window lock is held for the whole build, so the values cannot change
// mid-copy.
std::string TMainForm::TableText() {
    std::lock_guard guard(Calculator.WindowLock());
    const char separator = WaveParamsPellx1.DecimalSeparator;
    std::string text;
    for (int32_t i = 0; i < ParamChannelCount; ++i)
        for (int32_t j = 0; j < ParamStatCount; ++j)
            if (ParamStatsPellx1.CellVisible(i, j))
                text += std::string("\t") + StatLabel(j) + " (" + ChannelLetter(i) + ")";
    text += "\r\n";
    for (int32_t r = 0; r < WaveParamsPellx1.Count(); ++r) {
        TWaveParam &row = WaveParamsPellx1.Param(r);
        text += row.Name();
        for (int32_t i = 0; i < ParamChannelCount; ++i)
            for (int32_t j = 0; j < ParamStatCount; ++j)
                if (ParamStatsPellx1.CellVisible(i, j))
                    text += "\t" + row.CellText(i, j, separator);
        text += "\r\n";
    }
    return text;
}

void TMainForm::Copy() {
    QGuiApplication::clipboard()->setText(QString::fromStdString(TableText()));
}

// The parameter list can change while the window is hidden, so the row menus and checks are
// rebuilt on each show.
void TMainForm::showEvent(QShowEvent *event) {
    QMainWindow::showEvent(event);
    RebuildRowItems();
    UpdateChecks();
}

void TMainForm::closeEvent(QCloseEvent *event) {
    // The host switches the module off and later destroys the window through the module.
    Host.SwitchOff();
    event->accept();
}

} // namespace parmod
