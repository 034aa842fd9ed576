// Every writer of the program over the same places to save to: records in their three formats, the three
// picture formats, a text export to a file, settings.xml and an exported settings file. Each goes through
// the safe writer, so each lands at a link's final target, keeps its permissions, takes names up to the
// file system's limit and refuses what it cannot write with its own result, changing nothing. A settings.xml
// that the start-up could not read is kept under a name of its own before the save replaces it.
#include "export/ImageEncoders.h"
#include "export/TextExport.h"
#include "platform/Platform.h"
#include "records/SaveLoadFormatsTarn.h"
#include "settings/SettingsTarn.h"
#include "testkit/PlantedTemporaries.h"
#include "testkit/ScriptedMessages.h"
#include "testkit/TestFolder.h"
#include "testkit/WriteTargets.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace scope {

namespace {

// What a writer reports: whether it saved, and what it says otherwise.
struct TOutcome {
    bool Saved;
    std::string Told;
};

struct TWriter {
    std::string Name;
    std::string Extension;
    std::function<TOutcome(const std::string &)> Save;
    // What the writer tells about a refused save.
    std::function<std::string(TWriteTargetKind)> Refusal;
    // The suffix under which it keeps a target it could not read, if it does.
    std::string KeptAs = {};
};

const char *RecordResult(int32_t result) {
    return result == slOK ? "" : result == slCannotCreate ? "cannot create" : "write failed";
}

TWriter RecordWriter(int row) {
    const TSaveLoadFormatDescRow &format = TSaveLoadFormatDesc[size_t(row)];
    return {std::string("record ") + format.Extension, std::string(".") + format.Extension,
            [&format](const std::string &path) {
                int32_t memory = 8192;
                TAcquiredData data = {{std::vector<uint8_t>(300, 77), 0, 299}};
                std::unique_ptr<TSaveLoadFormat> f = format.Create();
                f->AddValue("MemorySize", &memory);
                f->AddValue("AcquiredData", &data);
                const int32_t result = f->SaveToFile(path);
                return TOutcome{result == slOK, RecordResult(result)};
            },
            // Every refusal comes before a byte is written.
            [](TWriteTargetKind) { return std::string("cannot create"); }};
}

TWriter ImageWriter(TImageFormat format, const char *extension) {
    return {std::string("image ") + extension, extension,
            [format](const std::string &path) {
                TRgbImage image{4, 3, std::vector<uint8_t>(4 * 3 * 3, 200)};
                const bool saved = SaveImage(image, format, path);
                return TOutcome{saved, saved ? "" : "failed"};
            },
            [](TWriteTargetKind) { return std::string("failed"); }};
}

TWriter TextWriter() {
    return {"text export", ".txt",
            [](const std::string &path) {
                TFileSink sink;
                if (!sink.Create(path))
                    return TOutcome{false, sink.Error()};
                sink.Put("0.5\t1\r\n");
                const bool saved = sink.Commit();
                return TOutcome{saved, sink.Error()};
            },
            // The system's words, shown after the file's name.
            [](TWriteTargetKind kind) {
                switch (kind) {
                case TWriteTargetKind::LinkToDevice:
                    return std::string("Not a regular file");
                case TWriteTargetKind::Name256:
                    return std::string("File name too long");
                default:
                    return std::string("Permission denied");
                }
            }};
}

// The settings component as start-up leaves it, telling the user through a scripted box.
struct TSettingsWriter {
    explicit TSettingsWriter(const std::string &settingsFile) {
        S.SetDefaultCapabilities();
        S.SettingsFileName = settingsFile;
        S.Messages = &Messages;
        S.LoadSettingsFile();
    }
    TOutcome Outcome(bool saved) {
        TOutcome o{saved, Messages.Log.empty() ? "" : Messages.Log.back().Text};
        Messages.Log.clear();
        return o;
    }
    TSettingsTarn S;
    TScriptedMessages Messages;
};

TWriter SettingsFileWriter() {
    return {"settings.xml", ".xml",
            [](const std::string &path) {
                TSettingsWriter w(path);
                return w.Outcome(w.S.SaveSettingsFile());
            },
            [](TWriteTargetKind) {
                return std::string(
                    "Unable to save settings. Please check if the settings.xml is not read-only.");
            },
            // The start-up refused the file there, which is no settings document.
            ".refused"};
}

TWriter SettingsExportWriter() {
    return {"settings export", ".st",
            [](const std::string &path) {
                TSettingsWriter w(platform::FolderOf(path) + "missing.xml");
                return w.Outcome(w.S.ExportSettings(path));
            },
            [](TWriteTargetKind) { return std::string("Unable to export settings to specified file."); }};
}

std::vector<TWriter> AllWriters() {
    return {RecordWriter(0),
            RecordWriter(1),
            RecordWriter(2),
            ImageWriter(ifPNG, ".png"),
            ImageWriter(ifJPEG, ".jpg"),
            ImageWriter(ifBMP, ".bmp"),
            TextWriter(),
            SettingsFileWriter(),
            SettingsExportWriter()};
}

class Writers : public TTestFolder {};

TEST_F(Writers, EveryWriterLandsAtTheFinalTargetOrRefusesWithItsMessageChangingNothing) {
    int folder = 0;
    for (const TWriter &writer : AllWriters()) {
        for (const TWriteTargetKind kind : TWriteTarget::Kinds()) {
            SCOPED_TRACE(writer.Name + " onto a " + TWriteTarget::KindName(kind));
            const TWriteTarget target(kind, Folder / std::to_string(folder++), writer.Extension);
            const TOutcome outcome = writer.Save(target.Path);
            target.ExpectOnDisk(outcome.Saved, writer.KeptAs);
            EXPECT_EQ(outcome.Told, target.Saves ? "" : writer.Refusal(kind));
        }
    }
}

// Every save, and the start-up's load of settings.xml from the program folder, clean their folder of the
// temporaries that killed writers left ten minutes or more ago, and of nothing else: a fresh temporary of
// a writer unknown here (another machine's save) stays, the user's dot files, whatever their shape, stay,
// and so do files of the earlier unmarked temporary forms, which no name tells from a user's file.
TEST_F(Writers, SavesAndTheStartUpRemoveOnlyTheirOwnStaleTemporaries) {
    const pid_t gone = GoneProcess();
    ASSERT_GT(gone, 0);
    const std::string dead = std::to_string(gone), own = std::to_string(getpid());
    const std::vector<std::string> stale = {MarkedTemporary("settings.xml", dead, "AbC123"),
                                            MarkedTemporary("rec004.rsb", dead, "Xy12Zw"),
                                            MarkedTemporary("shot.png", dead, "backup")};
    // Each with the seconds since its last change.
    const std::vector<std::pair<std::string, int64_t>> kept = {
        {".thesis.2023.backup", OldTemporarySeconds},
        {".photos.12345.backup", OldTemporarySeconds},
        {".notes.99.Draft2", OldTemporarySeconds},
        {".readme.1999.backup", OldTemporarySeconds},
        {".help.2024.backup", OldTemporarySeconds},
        {".photos." + dead + ".backup", OldTemporarySeconds},
        {".settings.xml." + dead + ".AbC123", OldTemporarySeconds}, // earlier form with a process id
        {".settings.xml.Xy12Zw", OldTemporarySeconds},              // earlier form without one
        {".settings.xml.backup", OldTemporarySeconds},
        {MarkedTemporary("settings.xml", own, "Live01"), 0},  // this process is writing it
        {MarkedTemporary("settings.xml", dead, "Fresh1"), 0}, // another machine is
        {MarkedTemporary("rec005.rsb", dead, "Fresh2"), OldTemporarySeconds - 2 * 60}, // nine minutes
        {MarkedTemporary("shot.png", dead, "Ahead1"), -3600}, // its clock runs ahead of the folder's
    };

    std::vector<std::pair<std::string, std::function<void(const std::string &)>>> ways;
    for (const TWriter &writer : AllWriters())
        ways.emplace_back(writer.Name + " save", [writer](const std::string &folder) {
            writer.Save(folder + "target" + writer.Extension);
        });
    ways.emplace_back("start-up",
                      [](const std::string &folder) { TSettingsWriter w(folder + "settings.xml"); });

    int n = 0;
    for (const auto &[way, run] : ways) {
        SCOPED_TRACE(way);
        const std::filesystem::path folder = Folder / std::to_string(n++);
        std::filesystem::create_directory(folder);
        for (const std::string &name : stale) {
            ASSERT_TRUE(platform::WriteFileAtomically((folder / name).string(), "mine: " + name));
            ASSERT_TRUE(ChangedAgo((folder / name).string(), OldTemporarySeconds));
        }
        for (const auto &[name, ago] : kept) {
            ASSERT_TRUE(platform::WriteFileAtomically((folder / name).string(), "mine: " + name));
            ASSERT_TRUE(ChangedAgo((folder / name).string(), ago));
        }
        run(folder.string() + "/");
        for (const std::string &name : stale)
            EXPECT_FALSE(std::filesystem::exists(folder / name)) << name;
        for (const auto &[name, ago] : kept)
            EXPECT_EQ(ReadFile((folder / name).string()), "mine: " + name);
    }
}

} // namespace

} // namespace scope
