/*
 * Builds the export menu from the defined export presets and runs an export when one of its items
 * is clicked. A click looks up its preset, and PrepareExport gathers the waveforms, scale, trigger
 * position, sample rate and decimal separator into a row writer. Export takes the sample range
 * from the preset's area and sends the rows either to a string that goes to the clipboard or, when
 * Target is 1, to a file chosen through the save dialog. The menu is rebuilt only when the last
 * settings stage is applied. Errors and questions go through the settings' messages object and are
 * dropped when there is none.
 */
#include "controllers/ExportWrapperTarn.h"

#include "MainForm.h"
#include "acquisition/DataSourceTarn.h"
#include "platform/Platform.h"
#include "platform/SaveDialog.h"
#include "screens/ScopeScreenTarn.h"
#include "settings/ExportOptionsTarn.h"
#include "settings/SettingsTarn.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <sys/stat.h>

namespace scope {

namespace {

const char *const ExportFailed = "Error has occured during export";

// True when stat succeeds on the path, whatever kind of entry it is; ChooseFile checks for folders
// before relying on this.
bool FileExists(const std::string &path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Null when the settings, their options, or an export-array option is missing; the null is passed
// on to TPresetMenuItems as it is.
TExportArrayOption *DefinedExports(TSettingsTarn *settings) {
    if (!settings || !settings->Options)
        return nullptr;
    return dynamic_cast<TExportArrayOption *>(settings->Options->GetOption(opDefinedExport));
}

} // namespace

// Only the broadcast for the last settings stage rebuilds the menu, so the rebuild sees every
// stage's changes and happens once; other messages and earlier stages are ignored.
void TExportWrapperTarn::ObjMasterMessage(int32_t Msg, int32_t Param, void *) {
    if (Msg == bmSettingsApplied && Param == SettingsStageCount - 1)
        RebuildMenu();
}

void TExportWrapperTarn::RebuildMenu() {
    Items.Rebuild(ExportMenu, TPresetMenuItems::NamesOf(DefinedExports(Settings())),
                  [this](QAction *item) { ExportClick(item); });
}

// The preset is looked up again from the current list at click time; when PresetOf finds none,
// nothing is exported.
void TExportWrapperTarn::ExportClick(QAction *item) {
    if (const auto *preset = TPresetMenuItems::PresetOf(DefinedExports(Settings()), item))
        Export(*preset);
}

// Needs Settings() to be non-null, which Export checks first. When the shown time base index is
// outside TimeBases, SampleRate keeps the input's default.
std::unique_ptr<TTextRowWriter> TExportWrapperTarn::PrepareExport(const TExportOption &preset) {
    TSettingsTarn &s = *Settings();
    const TDeviceSettings &shown = s.ShownSettings();
    TTextRowWriter::TInput in;
    in.Waves = DataSource ? &DataSource->Waveforms() : nullptr;
    in.Scale = BuildScaleTable(s);
    in.TriggerPosition = s.TriggerPosition(shown);
    if (shown.TimeBase >= 0 && shown.TimeBase < int32_t(s.TimeBases.size()))
        in.SampleRate = s.TimeBases[size_t(shown.TimeBase)].SampleRate;
    in.Separator = platform::DecimalSeparator();
    return std::make_unique<TTextRowWriter>(preset, std::move(in));
}

void TExportWrapperTarn::Export(const TExportOption &preset) {
    if (!Settings())
        return;
    TSettingsTarn &s = *Settings();
    const std::unique_ptr<TTextRowWriter> writer = PrepareExport(preset);
    // Stays default-constructed without a data source or waveforms; otherwise it is taken from
    // channel 0's waveform.
    TSampleRange range;
    if (DataSource && !DataSource->Waveforms().empty()) {
        const TScopeScreenTarn *screen = ScopeScreen;
        // The scope screen turns screen points into sample indexes; without a screen, a point is
        // used as a sample index unchanged.
        range = ExportRange(preset.Area, DataSource->Waveforms()[0], s, [screen](int32_t point) {
            return screen ? screen->PointToSample(point) : point;
        });
    }

    TStringSink text;
    TFileSink file;
    ITextSink *sink = &text;
    // Target 1 writes a file; any other value sends the text to the clipboard.
    const bool toFile = preset.Target == 1;
    if (toFile) {
        const std::string name = ChooseFile();
        if (name.empty())
            return;
        if (!file.Create(name)) {
            ShowError(name + ": " + file.Error());
            return;
        }
        sink = &file;
    }

    // The wait notice comes only after the file is created, so a cancelled dialog or a create
    // error shows none.
    if (OnWaitDisplay)
        OnWaitDisplay();
    bool failed = false;
    try {
        writer->WriteRows(range, *sink);
        // The file is put in place only once every row is in it.
        failed = toFile && !file.Commit();
    } catch (...) {
        // Any exception while writing counts as a failure, like a failed commit.
        failed = true;
    }
    // A file that was there stays as it was rather than being cut short.
    if (toFile && failed)
        file.Abort();
    if (OnWaitHide)
        OnWaitHide();
    if (failed)
        ShowError(ExportFailed);

    // What was gathered is handed over, also after a failure part of the way.
    if (!toFile)
        SetClipboardText(text.Text);
}

// Loops until a usable name is given or the dialog is cancelled; returns empty on cancel or when
// there is no dialog.
std::string TExportWrapperTarn::ChooseFile() {
    if (!SaveDialog)
        return {};
    for (;;) {
        if (!SaveDialog->Execute())
            return {};
        std::string name = SaveDialog->FileName;
        // Filter entry 1 forces the .txt extension, so a typed rows.dat becomes rows.txt; other
        // entries keep the name as typed.
        if (SaveDialog->FilterIndex == 1)
            name = ChangeFileExt(name, ".txt");
        IUserMessages *messages = Settings() ? Settings()->Messages : nullptr;
        // A folder's name cannot be written: the dialog comes back.
        if (platform::FolderExists(name)) {
            if (messages)
                messages->NotAFile(name);
            continue;
        }
        if (!FileExists(name))
            return name;
        // An existing file is taken only when the overwrite is confirmed, or without asking when
        // there is no messages object; a refusal brings the dialog back.
        if (!messages || messages->ConfirmOverwrite())
            return name;
    }
}

// Tests override this to capture the text; nothing happens when the application has no clipboard.
void TExportWrapperTarn::SetClipboardText(const std::string &text) {
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(QString::fromStdString(text));
}

// Without settings or a messages object the error is silently dropped.
void TExportWrapperTarn::ShowError(const std::string &text) {
    if (Settings() && Settings()->Messages)
        Settings()->Messages->Error(text);
}

} // namespace scope
