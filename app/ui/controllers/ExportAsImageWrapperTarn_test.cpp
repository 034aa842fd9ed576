/*
 * Drives the export-as-image controller through a real scope screen, settings object and message
 * bus, with scripted dialog answers and a recorded message log. The fixture wires one wrapper to a
 * menu that already holds its own separator and "Manage exports" items, so the tests can check
 * where preset items go. Each export runs from preset to dialog preselection, then to the chosen
 * entry's format and extension, and ends as a file on disk or an error message. Written files are
 * read back with Qt's decoders and compared with the screen's own rendering of the same preset.
 */
#include "controllers/ExportAsImageWrapperTarn.h"

#include "export/ImageEncoders.h"

#include "acquisition/DataSourceTarn.h"
#include "bus/ObjMasterTarn.h"
#include "screens/ScopeScreenTarn.h"
#include "settings/ExportOptionsTarn.h"
#include "settings/SettingsTarn.h"
#include "testkit/TestFolder.h"
#include "testkit/WriteTargets.h"
#include "testkit/ui/QtTestKit.h"
#include "testkit/ui/ScriptedSaveDialog.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace scope {

namespace {

class ExportAsImageFixture : public TTestFolder {
protected:
    // Settings are brought within capabilities before acquisition settings start. bmInitialize is
    // broadcast only after the source and screen are both wired to the bus.
    void SetUp() override {
        TTestFolder::SetUp();
        S.SetDefaultCapabilities();
        S.TimeBases = {{1e6, 1e6, 0, 0}};
        S.Ranges = {{1.0, 0}};
        S.Options = std::make_unique<TOptions>(&S);
        S.Messages = &Messages;
        S.BringWithinCapabilities(S.RequestedSettings());
        S.StartAcquisitionSettings();
        S.ShowAcquisitionSettings();
        S.DisplayRatio = 1;
        Source.SetSettings(&S);
        Source.SetObjMaster(&Bus);
        Screen.SetSettings(&S);
        Screen.SetDataSource(&Source);
        Screen.SetObjMaster(&Bus);
        Screen.resize(120, 80);
        Bus.Broadcast(bmInitialize, 0, nullptr);

        // These are the menu's own items; every rebuild must keep them below the preset items.
        Menu.addSeparator();
        Menu.addAction("Manage exports");
        Export.SetSettings(&S);
        Export.SetObjMaster(&Bus);
        Export.ExportMenu = &Menu;
        Export.ScopeScreen = &Screen;
        Export.SaveDialog = &Dialog;
    }
    // Returns the live option list, so edits made through it are what the wrapper reads on its
    // next rebuild or export.
    TExportAsImageArrayOption &Presets() {
        return *static_cast<TExportAsImageArrayOption *>(S.Options->GetOption(opDefinedExportAsImage));
    }
    // The black/white preset with another output format.
    TExportAsImageOption &Preset(int32_t format) {
        // The format is written into the shared option, so it stays changed for later calls and
        // exports.
        TExportAsImageOption &p = *Presets().List[1];
        p.OutputFormat = format;
        return p;
    }
    // Converting to RGB888 lets the result compare equal to files read back in whatever format
    // their decoder produced.
    QImage Rendered(const TExportAsImageOption &p) {
        QImage bitmap;
        Screen.RenderToBitmap(p, bitmap);
        return bitmap.convertToFormat(QImage::Format_RGB888);
    }

    TTestAppFirst AppFirst;
    TObjMasterTarn Bus;
    TSettingsTarn S;
    TDataSourceTarn Source;
    TScopeScreenTarn Screen;
    QMenu Menu;
    TScriptedMessages Messages;
    TScriptedSaveDialog Dialog;
    TExportAsImageWrapperTarn Export;
};

TEST_F(ExportAsImageFixture, MenuHoldsOneTaggedItemPerPresetAboveItsOwnItems) {
    // Stage 3 is not the last settings stage, so the menu keeps only its own two items; only the
    // final stage adds the presets.
    Bus.Broadcast(bmSettingsApplied, 3, nullptr);
    EXPECT_EQ(Menu.actions().size(), 2);
    Bus.Broadcast(bmSettingsApplied, SettingsStageCount - 1, nullptr);
    ASSERT_EQ(Menu.actions().size(), 4);
    EXPECT_EQ(Menu.actions()[0]->text(), "Current screen (PNG)");
    EXPECT_EQ(Menu.actions()[1]->text(), "Black/white (PNG)");
    // Item data carries the preset's index in the list, which the click handler uses to find the
    // preset.
    EXPECT_EQ(Menu.actions()[1]->data().toInt(), 1);
    EXPECT_TRUE(Menu.actions()[2]->isSeparator());

    // After the move the data follows the new order, so black/white now carries 0.
    Presets().Move(1, 0);
    Export.RebuildMenu();
    ASSERT_EQ(Menu.actions().size(), 4);
    EXPECT_EQ(Menu.actions()[0]->text(), "Black/white (PNG)");
    EXPECT_EQ(Menu.actions()[0]->data().toInt(), 0);

    // With no presets only the menu's own items remain, separator first.
    Presets().Clear();
    Export.RebuildMenu();
    ASSERT_EQ(Menu.actions().size(), 2);
    EXPECT_EQ(Menu.actions()[1]->text(), "Manage exports");
}

TEST_F(ExportAsImageFixture, ChosenEntryDecidesFormatAndExtension) {
    // The JPEG preset preselects the JPG entry; PNG chosen there writes a PNG under ".png".
    const TExportAsImageOption &jpeg = Preset(1);
    // Each answer pairs a typed path with the chosen entry: 1 is PNG, 2 JPG, 3 BMP, as the cases
    // below confirm.
    Dialog.Answers = {{PathOf("picture.bmp"), 1}};
    Export.Export(jpeg);
    // Format 1 preselects entry 2, so the entry is format + 1 for formats 0 to 2.
    EXPECT_EQ(Dialog.Preselected, (std::vector<int32_t>{2}));
    EXPECT_FALSE(std::filesystem::exists(PathOf("picture.bmp")));
    const QImage png(QString::fromStdString(PathOf("picture.png")), "PNG");
    ASSERT_FALSE(png.isNull());
    EXPECT_EQ(png.convertToFormat(QImage::Format_RGB888), Rendered(jpeg));
    // Choosing another entry in the dialog leaves the preset's stored format unchanged.
    EXPECT_EQ(jpeg.OutputFormat, 1);

    struct Case {
        int32_t Format, Preselected, Entry;
        const char *Typed, *Written, *Decoder;
    } cases[] = {
        {2, 3, 3, "shot", "shot.bmp", "BMP"},
        {0, 1, 2, "shot.png", "shot.jpg", "JPG"},
        {7, 1, 1, "other.jpg", "other.png", "PNG"},
        {-1, 1, 3, "dot.ted.name.x", "dot.ted.name.bmp", "BMP"},
    };
    // Formats 7 and -1 fall outside 0..2 and preselect entry 1. The chosen entry's extension
    // replaces only the last dotted part, as in "dot.ted.name.x" to "dot.ted.name.bmp", and a name
    // without one gets it appended.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Written);
        Dialog.Preselected.clear();
        Dialog.Answers = {{PathOf(c.Typed), c.Entry}};
        const TExportAsImageOption &p = Preset(c.Format);
        Export.Export(p);
        EXPECT_EQ(Dialog.Preselected, (std::vector<int32_t>{c.Preselected}));
        const QImage read(QString::fromStdString(PathOf(c.Written)), c.Decoder);
        ASSERT_FALSE(read.isNull());
        EXPECT_EQ(read.size(), Screen.Bitmap().size());
        // JPEG is lossy, so only its size is checked.
        if (std::string(c.Decoder) != "JPG") {
            EXPECT_EQ(read.convertToFormat(QImage::Format_RGB888), Rendered(p));
        }
    }
    // None of the exports above reported an error.
    EXPECT_TRUE(Messages.Log.empty());
}

TEST_F(ExportAsImageFixture, ClickedItemExportsItsPresetAndCancelWritesNothing) {
    Export.RebuildMenu();
    // An empty path is the dialog's cancel: it is shown once and the folder stays empty.
    Dialog.Answers = {{"", 1}};
    Menu.actions()[0]->trigger();
    EXPECT_EQ(Dialog.Preselected.size(), 1u);
    EXPECT_TRUE(std::filesystem::is_empty(Folder));

    // The application's colours (first preset) against the black/white one: two different pictures.
    Dialog.Answers = {{PathOf("current"), 1}, {PathOf("bw"), 1}};
    Menu.actions()[0]->trigger();
    Menu.actions()[1]->trigger();
    const QImage current(QString::fromStdString(PathOf("current.png")));
    const QImage bw(QString::fromStdString(PathOf("bw.png")));
    ASSERT_FALSE(current.isNull());
    ASSERT_FALSE(bw.isNull());
    // The black/white preset paints the corner white, which the application's colours do not.
    EXPECT_EQ(bw.pixelColor(0, 0), QColor(Qt::white));
    EXPECT_NE(current.pixelColor(0, 0), bw.pixelColor(0, 0));
}

TEST_F(ExportAsImageFixture, FailedSaveShowsTheFinalNameAndKeepsTheOldFile) {
    // The typed name ends in .jpg but the PNG entry is chosen, so the message names the final .png
    // path.
    const std::string missing = PathOf("missing/picture.png");
    Dialog.Answers = {{PathOf("missing/picture.jpg"), 1}};
    Export.Export(Preset(0));
    ASSERT_EQ(Messages.Log.size(), 1u);
    EXPECT_EQ(Messages.Log[0].Kind, TMsgKind::Error);
    EXPECT_EQ(Messages.Log[0].Text, "Unable to save to " + missing + ".");
    EXPECT_EQ(Messages.Log[0].Buttons, unsigned(mbOK));

    // A folder that takes no new file: the old picture stays as it was (root writes anyway).
    const std::string picture = WriteFile("old.bmp", "old picture");
    std::filesystem::permissions(Folder,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    if (access(Folder.c_str(), W_OK) != 0) {
        Dialog.Answers = {{picture, 3}};
        Export.Export(Preset(2));
        ASSERT_EQ(Messages.Log.size(), 2u);
        EXPECT_EQ(Messages.Log[1].Text, "Unable to save to " + picture + ".");
        // The refused save must not truncate or replace the existing file.
        EXPECT_EQ(ReadFile(picture), "old picture");
    }
    // Write access is restored so this export overwrites the file; "BM" is the BMP file signature.
    std::filesystem::permissions(Folder, std::filesystem::perms::owner_all);
    Dialog.Answers = {{picture, 3}};
    Export.Export(Preset(2));
    EXPECT_EQ(ReadFile(picture).substr(0, 2), "BM");
}

// The places of the writers' table, in every picture format: the picture lands at a link's final target,
// a refusal says "Unable to save to" with the name.
TEST_F(ExportAsImageFixture, PicturesLandAtTheFinalTargetAndRefusalsSayUnableToSave) {
    // n gives each target its own name under Folder so cases never share a path.
    int n = 0;
    for (int32_t entry : {1, 2, 3})
        for (const TWriteTargetKind kind : TWriteTarget::Kinds()) {
            SCOPED_TRACE(std::to_string(entry) + " onto a " + TWriteTarget::KindName(kind));
            const TWriteTarget target(kind, Folder / std::to_string(n++), ImageExtension(entry));
            Messages.Log.clear();
            Dialog.Answers = {{target.Path, entry}};
            Export.Export(Preset(entry - 1));
            // The target checks its on-disk result against whether the export stayed silent.
            target.ExpectOnDisk(Messages.Log.empty());
            if (!target.Saves) {
                ASSERT_EQ(Messages.Log.size(), 1u);
                EXPECT_EQ(Messages.Log[0].Text, "Unable to save to " + target.Path + ".");
            }
        }
}

TEST(RgbImageOf, RowsArePackedRedGreenBlue) {
    QImage bitmap(3, 2, QImage::Format_RGB32);
    bitmap.fill(QColor(1, 2, 3));
    bitmap.setPixelColor(2, 1, QColor(200, 100, 50));
    const TRgbImage rgb = RgbImageOf(bitmap);
    EXPECT_EQ(rgb.Width, 3);
    EXPECT_EQ(rgb.Height, 2);
    // 3 × 2 pixels at 3 bytes each gives 18, with no padding between rows.
    ASSERT_EQ(rgb.Pixels.size(), 18u);
    EXPECT_EQ(std::vector<uint8_t>(rgb.Pixels.begin(), rgb.Pixels.begin() + 3),
              (std::vector<uint8_t>{1, 2, 3}));
    // Pixel (2, 1) is the last of the last row, so it fills the final three bytes.
    EXPECT_EQ(std::vector<uint8_t>(rgb.Pixels.end() - 3, rgb.Pixels.end()),
              (std::vector<uint8_t>{200, 100, 50}));
    // A null image yields no bytes.
    EXPECT_TRUE(RgbImageOf(QImage()).Pixels.empty());
}

} // namespace

} // namespace scope
