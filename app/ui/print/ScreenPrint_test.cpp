/*
 * Tests the print path by copying a library double into a fresh folder as Quorvel.so and letting
 * TScreenPrint load it from there. The double appends to a log file every request it gets, every
 * text and picture it asks back through the callback, and its own unloading. The tests compare
 * those log lines, the rig's message log, saved pictures or a written PDF with what the screens
 * and settings should give. Environment variables set before a print steer the double's answers.
 * Each test resets them after use so the next one starts from the defaults.
 */
#include "print/ScreenPrint.h"

#include "acquisition/AcquisitionThread.h"
#include "acquisition/DataSourceTarn.h"
#include "bus/ObjMasterTarn.h"
#include "screens/QVScreenTarn.h"
#include "screens/ScopeScreenTarn.h"
#include "settings/OptionsTarn.h"
#include "settings/SettingsTarn.h"
#include "testkit/DamagedLibraries.h"
#include "testkit/FakeDevice.h"
#include "testkit/TestFolder.h"
#include "testkit/TestSettings.h"
#include "testkit/ui/QtTestKit.h"

#include <QFontMetrics>
#include <QImage>

#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>

namespace scope {
namespace {

namespace fs = std::filesystem;

// A file that does not exist gives an empty list, which is what the no-library case compares
// against.
std::vector<std::string> ReadLines(const fs::path &file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Escapes CR and LF as the double does when it logs a text, so a multi-line text matches its
// single log line.
std::string Visible(const std::string &text) {
    std::string s;
    for (char c : text)
        s += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
    return s;
}

// The screens on a bus with settings of a small instrument and a trace on channel A; a program folder
// of the test's own with a print library double in it, logging to a file there.
struct TPrintRig {
    TTestAppFirst AppFirst;
    TObjMasterTarn Bus;
    TSettingsTarn Settings;
    TDataSourceTarn Source;
    TScopeScreenTarn Screen;
    TQVScreenTarn Strip;
    TScriptedMessages Messages;
    std::vector<std::string> DeviceLog;
    TFakeDevice Device{TFakeDevice::TScript{drOk, false, {}, drOk, "Fake Pellan"}, &DeviceLog};
    fs::path Folder;
    fs::path Log;

    // A null library copies nothing, so the folder has no Quorvel.so; the real-library tests then
    // write or choose their own.
    explicit TPrintRig(const char *library = "printdouble_recording.so") {
        Folder = FreshTestFolder();
        Log = Folder / "print.log";
        if (library)
            fs::copy_file(fs::path(PRINT_DOUBLES_DIR) / library, Folder / "Quorvel.so");
        // The unset variables may be left over from an earlier test; without them the double
        // answers with its built-in defaults.
        setenv("PRINTDOUBLE_LOG", Log.c_str(), 1);
        for (const char *v : {"PRINTDOUBLE_SETUP", "PRINTDOUBLE_SCALE", "PRINTDOUBLE_PAGE_W",
                              "PRINTDOUBLE_PAGE_H", "PRINTDOUBLE_PICTURE", "QUORVEL_PDF"})
            unsetenv(v);
        ScreenInstrument(Settings);
        Source.SetSettings(&Settings);
        Source.SetObjMaster(&Bus);
        Screen.SetSettings(&Settings);
        Screen.SetDataSource(&Source);
        Screen.SetObjMaster(&Bus);
        Strip.SetSettings(&Settings);
        Strip.SetDataSource(&Source);
        Strip.SetObjMaster(&Bus);
        // Initialization goes out before the settings are announced, so the screens are set up
        // before they read the applied settings.
        Bus.Broadcast(bmInitialize, 0, nullptr);
        BroadcastSettingsApplied(Bus);
    }
    // The double writes nothing when the variable is unset, so a library loaded after this rig
    // cannot append to a removed folder.
    ~TPrintRig() { unsetenv("PRINTDOUBLE_LOG"); }

    TPrintSources Sources() {
        TPrintSources s;
        s.ProgramFolder = Folder.string();
        s.Messages = &Messages;
        s.Settings = &Settings;
        s.Screen = &Screen;
        s.QuickView = &Strip;
        s.Device = &Device;
        return s;
    }
    // The print object lives only for this call, and the library must already be unloaded when the
    // call returns.
    void Print() {
        TScreenPrint print(Sources());
        print.Print1Click();
        EXPECT_FALSE(print.LibraryLoaded());
    }
    std::vector<std::string> Lines() const { return ReadLines(Log); }
    // The log lines that begin with the prefix.
    std::vector<std::string> Lines(const std::string &prefix) const {
        std::vector<std::string> out;
        for (const std::string &l : Lines())
            if (l.rfind(prefix, 0) == 0)
                out.push_back(l);
        return out;
    }
};

// The eight requests each block gets, in the order the blocks are declared: main screen, quick
// view, then blocks 2 to 7. Kind is 0 for the two drawn blocks, 1 for the settings texts and 2 for
// the free texts. Only blocks 1 and 2 start switched on. Request 3 carries the block's name, and
// request 16 carries "Tarnel" in the same way, because the double logs the string argument for
// those codes.
std::vector<std::string> Declarations() {
    const struct {
        int id;
        const char *name;
        int kind, height, on;
    } blocks[] = {{1, "Main screen", 0, 5000, 1},       {8, "Quickview", 0, 5000, 0},
                  {2, "General info", 1, 5000, 1},      {3, "Timebase settings", 1, 5000, 0},
                  {4, "Trigger settings", 1, 10000, 0}, {5, "Range settings", 1, 10000, 0},
                  {6, "Free text 1", 2, 10000, 0},      {7, "Free text 2", 2, 10000, 0}};
    std::vector<std::string> e{"req 1 0 0", "req 16 0 0 Tarnel"};
    for (const auto &b : blocks) {
        const std::string id = std::to_string(b.id);
        e.push_back("req 2 " + id + " 0");
        e.push_back("req 3 " + id + " 0 " + b.name);
        e.push_back("req 4 " + id + " " + std::to_string(b.kind));
        e.push_back("req 9 " + id + " 10");
        e.push_back("req 10 " + id + " 10");
        e.push_back("req 11 " + id + " 10000");
        e.push_back("req 12 " + id + " " + std::to_string(b.height));
        e.push_back("req 15 " + id + " " + std::to_string(b.on));
    }
    return e;
}

TEST(ScreenPrint, RequestsLayoutTextsAndDrawingsInTheLibrarysOrder) {
    TPrintRig rig;
    TChannelWave wave;
    // All 500 columns carry the same data, so the trace covers the whole width of the main screen.
    wave.Columns.assign(500, TColumn{200, 60, 130, 1});
    wave.FirstColumn = 0;
    wave.LastColumn = 499;
    wave.Valid = true;
    wave.PointsPerSample = 1;
    rig.Source.ScreenColumns(0) = wave;
    // Tells the screens the channel data is ready, so the main screen's picture has a trace to
    // draw.
    rig.Bus.Broadcast(bmScreenDataReady, 1, nullptr);
    rig.Print();

    std::vector<std::string> expected = Declarations();
    // 4205 and 6293 pixels at 20 pixels/cm: 2102.5 and 3146.5 mm, both rounded to the even neighbour.
    const int W = 2102, H = 3146;
    for (std::string s : {"req 14 0 0", "req 13 0 0", "req 5 0 0", "req 6 0 0", "req 7 0 0", "req 8 0 0"})
        expected.push_back(s);
    // Each row is a block id and its x, y, width and height in mm, sent as requests 9 to 12. For
    // example, the main screen sits at (20, 50) and is 2062 by 2996 mm. The two small rows sit at
    // y = 3046 and y = 3096.
    const int places[][5] = {{8, 20, 20, W - 40, 25},  {1, 20, 50, W - 40, H - 150}, {3, 20, H - 100, 50, 50},
                             {4, 70, H - 100, 50, 50}, {5, 120, H - 100, 50, 50},    {6, 20, H - 50, 50, 30},
                             {7, 70, H - 50, 50, 30},  {2, 120, H - 50, 50, 30}};
    for (const auto &p : places)
        for (int i = 0; i < 4; ++i)
            expected.push_back("req " + std::to_string(9 + i) + " " + std::to_string(p[0]) + " " +
                               std::to_string(p[1 + i]));
    EXPECT_EQ(rig.Lines("req"), expected);

    const std::vector<std::string> texts = rig.Lines("text");
    ASSERT_EQ(texts.size(), 6u);
    // The date line, CR, LF and the device line come to 41 bytes: 20 for the date part, 2 for the
    // line break and 19 for "Device: Fake Pellan".
    EXPECT_TRUE(std::regex_match(
        texts[0], std::regex(R"(text 2 41 Date: \d\d\.\d\d\.\d\d \d\d:\d\d\\r\\nDevice: Fake Pellan)")))
        << texts[0];
    const std::string info[] = {rig.Settings.HorizontalInfoText(), rig.Settings.TriggerInfoText(),
                                rig.Settings.ChannelInfoText()};
    for (int i = 0; i < 3; ++i) {
        ASSERT_FALSE(info[i].empty());
        EXPECT_EQ(texts[size_t(1 + i)], "text " + std::to_string(3 + i) + " " +
                                            std::to_string(info[i].size()) + " " + Visible(info[i]));
    }
    // The free texts are empty, so their length is 0 and the line ends in the space before the
    // text.
    EXPECT_EQ(texts[4], "text 6 0 ");
    EXPECT_EQ(texts[5], "text 7 0 ");

    const std::vector<std::string> draws = rig.Lines("draw");
    ASSERT_EQ(draws.size(), 4u);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(draws[0], m, std::regex(R"(draw 1 600x400 changed (\d+))"))) << draws[0];
    EXPECT_GT(std::stoi(m[1]), 500) << "the trace is on the paper";
    EXPECT_EQ(draws[1], "draw 8 200x20 changed 0") << "the quick view is off";
    // A zero width makes nothing drawable, and so does a null painter on the next line; the
    // application must leave the page white in both cases.
    EXPECT_EQ(draws[2], "draw 1 0x400 changed 0");
    EXPECT_EQ(draws[3], "draw 1 600x400 null changed 0");
    // The double's static destructor writes "unloaded", so this shows the library was released
    // after the print.
    EXPECT_EQ(rig.Lines().back(), "unloaded");
    EXPECT_TRUE(rig.Messages.Log.empty());

    // With the quick view on, its block draws too.
    rig.Settings.QuickViewOn = true;
    // The double appends to the log, so removing it keeps only the second print's lines.
    fs::remove(rig.Log);
    rig.Print();
    const std::vector<std::string> again = rig.Lines("draw 8");
    ASSERT_EQ(again.size(), 1u);
    EXPECT_NE(again[0], "draw 8 200x20 changed 0");
}

TEST(ScreenPrint, TheScreensTextsComeOutOnThePaper) {
    // The screen's texts in their default white: on white paper they must still show, in both print
    // modes. The texts are what a page with them has and a page without them has not.
    for (bool blackWhite : {true, false}) {
        SCOPED_TRACE(blackWhite ? "black and white" : "colour");
        TPrintRig rig;
        rig.Settings.VerCursorsOn = true;
        SetBoolOption(rig.Settings, opPrintBlackWhite, blackWhite);
        // Switches the information texts on or off, announces the change to the screens, and has
        // the double save the main screen's 600x400 picture to the named file.
        const auto page = [&rig](bool texts, const char *name) {
            SetBoolOption(rig.Settings, opDispInformation, texts);
            BroadcastSettingsApplied(rig.Bus);
            const fs::path file = rig.Folder / name;
            setenv("PRINTDOUBLE_PICTURE", file.c_str(), 1);
            rig.Print();
            // Unset at once, so the next print does not overwrite this picture.
            unsetenv("PRINTDOUBLE_PICTURE");
            return QImage(QString::fromStdString(file.string()));
        };
        const QImage with = page(true, "with.png"), without = page(false, "without.png");
        ASSERT_FALSE(with.isNull());
        ASSERT_EQ(with.size(), without.size());
        // The cursor line prints black anyway: the texts are above it (information) and below it (cursor).
        const int lineY = with.height() - QFontMetrics(rig.Screen.font()).boundingRect("TEST").height() - 6;
        int above = 0, below = 0;
        for (int y = 0; y < with.height(); ++y)
            for (int x = 0; x < with.width(); ++x) {
                // A text pixel is one that differs between the two pages and is dark, with gray
                // below 96; this leaves out pixels that the white-on-white texts only tint.
                const bool text = with.pixel(x, y) != without.pixel(x, y) && qGray(with.pixel(x, y)) < 96;
                above += text && y < lineY;
                below += text && y > lineY;
            }
        EXPECT_GT(above, 100) << "the information texts";
        EXPECT_GT(below, 30) << "the cursor text";
    }
}

TEST(ScreenPrint, DeviceNameIsAskedUnderTheAcquisitionThreadsLock) {
    TPrintRig rig;
    TAcquisitionThread thread(TAcquisitionContext{});
    // The probe gets the thread's TryLock and Unlock. The device calls it from GetDeviceName, so
    // the test can check that the lock was held while the name was asked.
    TLockProbe probe([&] { return thread.TryLock(); }, [&] { thread.Unlock(); });
    struct TProbedDevice : TFakeDevice {
        using TFakeDevice::TFakeDevice;
        TLockProbe *Probe = nullptr;
        std::string GetDeviceName() override {
            Probe->Probe();
            return "Probed";
        }
    } device(TFakeDevice::TScript{}, nullptr);
    device.Probe = &probe;
    TPrintSources sources = rig.Sources();
    sources.Device = &device;
    sources.Thread = &thread;
    TScreenPrint print(sources);
    // BlockText builds the general-info text directly, so no library is loaded in this test.
    EXPECT_NE(print.BlockText(pbGeneralInfo).find("\r\nDevice: Probed"), std::string::npos);
    EXPECT_TRUE(probe.Probed);
    EXPECT_TRUE(probe.HeldDuringCall);
}

TEST(ScreenPrint, CancelledSetUpPrintsNothingAndSaysNothing) {
    TPrintRig rig;
    // With the set-up answered 0, request 14 still comes once, but neither request 13 nor any text
    // request follows. No message is shown.
    setenv("PRINTDOUBLE_SETUP", "0", 1);
    rig.Print();
    const std::vector<std::string> lines = rig.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(rig.Lines("req 14").size(), 1u);
    EXPECT_TRUE(rig.Lines("req 13").empty());
    EXPECT_TRUE(rig.Lines("text").empty());
    EXPECT_EQ(lines.back(), "unloaded");
    EXPECT_TRUE(rig.Messages.Log.empty());
}

TEST(ScreenPrint, MissingLibraryOrEntryPointTellsOnceAndLeavesNothingLoaded) {
    for (const char *library : {static_cast<const char *>(nullptr), "printdouble_noentry.so"}) {
        SCOPED_TRACE(library ? library : "no library");
        TPrintRig rig(library);
        rig.Print();
        ASSERT_EQ(rig.Messages.Log.size(), 1u);
        EXPECT_EQ(rig.Messages.Log[0].Kind, TMsgKind::Error);
        EXPECT_EQ(rig.Messages.Log[0].Text, "Unable to initialize printer");
        // The library without the entry point was loaded and is gone again.
        EXPECT_EQ(rig.Lines(), library ? std::vector<std::string>{"unloaded"} : std::vector<std::string>{});
    }
}

TEST(ScreenPrint, DamagedLibraryIsOneThatDoesNotInitialize) {
    // Each damaged copy of the real library is written in as Quorvel.so; each must give exactly
    // one error and nothing more.
    for (const TDamagedLibrary &d : DamagedCopies(std::string(PROGRAM_FOLDER) + "/Quorvel.so")) {
        SCOPED_TRACE(d.Name);
        TPrintRig rig(nullptr);
        WriteBytes((rig.Folder / "Quorvel.so").string(), d.Bytes);
        rig.Print();
        ASSERT_EQ(rig.Messages.Log.size(), 1u);
        EXPECT_EQ(rig.Messages.Log[0].Kind, TMsgKind::Error);
        EXPECT_EQ(rig.Messages.Log[0].Text, "Unable to initialize printer");
    }
}

TEST(ScreenPrint, UnusableScaleAnswersLeaveTheLayoutAlone) {
    // The double parses these with strtod, so "nan" and "inf" arrive as NaN and infinity. None may
    // lead to any placing request after "req 8".
    for (const char *scale : {"0", "-20", "nan", "inf"}) {
        SCOPED_TRACE(scale);
        TPrintRig rig;
        setenv("PRINTDOUBLE_SCALE", scale, 1);
        rig.Print();
        std::vector<std::string> lines = rig.Lines("req");
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "req 8 0 0") << "no block was placed";
        EXPECT_EQ(rig.Lines("text").size(), 6u) << "the page still prints";
    }
}

// The hook must be a plain function pointer, so the lambda cannot capture and reaches the rig
// through this global.
TPrintRig *HookRig = nullptr;

TEST(ScreenPrint, TextThatGrowsBetweenItsLengthAndItsCopyStaysWithinTheBuffer) {
    TPrintRig rig;
    const std::string before = rig.Settings.HorizontalInfoText();
    // Holding the double open ourselves lets the test reach its hook; the print's own load shares it.
    void *handle = dlopen((rig.Folder / "Quorvel.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    auto setHook = reinterpret_cast<void (*)(void (*)(int32_t))>(dlsym(handle, "double_SetBetweenHook"));
    ASSERT_NE(setHook, nullptr);
    HookRig = &rig;
    // A record with a longer memory size arrives while the library holds the length.
    setHook([](int32_t block) {
        if (block == pbTimebase)
            HookRig->Settings.ShownSettings().MemorySize = 1048576;
    });
    rig.Print();
    // The hook is cleared before HookRig is reset and the handle closed, so no later call can
    // reach a null rig.
    setHook(nullptr);
    HookRig = nullptr;
    dlclose(handle);
    ASSERT_NE(rig.Settings.HorizontalInfoText().size(), before.size());
    const std::vector<std::string> texts = rig.Lines("text 3");
    ASSERT_EQ(texts.size(), 1u);
    // The text copied must have the length that was announced earlier, not the grown one; the
    // guard bytes after the buffer must not show an overrun.
    EXPECT_EQ(texts[0], "text 3 " + std::to_string(before.size()) + " " + Visible(before));
    for (const std::string &t : rig.Lines("text"))
        EXPECT_EQ(t.find("overrun"), std::string::npos) << t;
}

// The number of page objects and image objects in a PDF file.
void CountPdf(const fs::path &file, int &pages, int &images) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string pdf = ss.str();
    ASSERT_EQ(pdf.rfind("%PDF-", 0), 0u);
    pages = images = 0;
    // The [^s] after Page leaves out /Pages, the node of the page tree, so only real pages are
    // counted.
    const std::regex page(R"(/Type\s*/Page[^s])"), image(R"(/Subtype\s*/Image)");
    pages = int(std::distance(std::sregex_iterator(pdf.begin(), pdf.end(), page), std::sregex_iterator()));
    images = int(std::distance(std::sregex_iterator(pdf.begin(), pdf.end(), image), std::sregex_iterator()));
}

TEST(ScreenPrint, ThroughTheStandInOnePageGoesToThePdfFile) {
    TPrintRig rig(nullptr);
    const fs::path pdf = rig.Folder / "page.pdf";
    setenv("QUORVEL_PDF", pdf.c_str(), 1);
    TPrintSources sources = rig.Sources();
    // The rig copied no double, so the library comes from the program folder and writes the PDF
    // named in QUORVEL_PDF.
    sources.ProgramFolder = PROGRAM_FOLDER;
    {
        TScreenPrint print(sources);
        print.Print1Click();
    }
    unsetenv("QUORVEL_PDF");
    EXPECT_TRUE(rig.Messages.Log.empty());
    ASSERT_TRUE(fs::exists(pdf));
    int pages = 0, images = 0;
    CountPdf(pdf, pages, images);
    EXPECT_EQ(pages, 1);
    EXPECT_EQ(images, 1) << "the main screen; the quick view is off";

    // A file that cannot be written is the library's to tell, on stderr; the program stays silent.
    const fs::path nowhere = rig.Folder / "missing" / "page.pdf";
    setenv("QUORVEL_PDF", nowhere.c_str(), 1);
    testing::internal::CaptureStderr();
    {
        TScreenPrint print(sources);
        print.Print1Click();
    }
    const std::string err = testing::internal::GetCapturedStderr();
    unsetenv("QUORVEL_PDF");
    EXPECT_FALSE(fs::exists(nowhere));
    // The library must name the path on stderr, while the program's own message log stays empty.
    EXPECT_NE(err.find(nowhere.string()), std::string::npos) << err;
    EXPECT_TRUE(rig.Messages.Log.empty());
}

} // namespace
} // namespace scope
