#include "platform/Platform.h"

#include "testkit/PlantedTemporaries.h"
#include "testkit/TestFolder.h"
#include "testkit/WriteTargets.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace scope {

namespace fs = std::filesystem;

namespace {

class TempFolder : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/platform_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        Dir = tmpl;
    }
    void TearDown() override {
        fs::permissions(Dir, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(Dir);
    }
    std::string Path(const std::string &name) const { return platform::JoinPath(Dir, name); }
    std::string Dir;
};

std::string Read(const std::string &path) {
    std::string s;
    EXPECT_TRUE(platform::ReadWholeFile(path, s));
    return s;
}

TEST(Paths, JoinAndSplit) {
    EXPECT_EQ(platform::JoinPath("/a/b", "c"), "/a/b/c");
    EXPECT_EQ(platform::JoinPath("/a/b/", "c"), "/a/b/c");
    EXPECT_EQ(platform::JoinPath("", "c"), "c");
    EXPECT_EQ(platform::FileName("/x/y/scope"), "scope");
    EXPECT_EQ(platform::FolderOf("/x/y/scope"), "/x/y/");
    EXPECT_EQ(platform::FolderOf("scope"), "");
    std::string folder = platform::ProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_TRUE(platform::FileExists(folder + "core_tests"));
}

TEST(Processes, CountsExecutablesByFileName) {
    const std::vector<std::string> list = {"/opt/a/scope",  "/home/u/scope",          "/usr/bin/scoped",
                                           "/usr/bin/bash", "/opt/b/scope (deleted)", "scope"};
    EXPECT_EQ(platform::CountProcessesNamed(list, "scope"), 4);
    EXPECT_EQ(platform::CountProcessesNamed(list, "bash"), 1);
    EXPECT_EQ(platform::CountProcessesNamed({}, "scope"), 0);
    // This test program is running, so the real list holds it.
    EXPECT_GE(platform::CountProcessesNamed(platform::RunningExecutables(), "core_tests"), 1);
}

TEST_F(TempFolder, NamedLockIsExclusiveAndVisible) {
    platform::TNamedLock a("TRN_DRV_TarnX_42", Dir), b("TRN_DRV_TarnX_42", Dir);
    EXPECT_FALSE(platform::TNamedLock::IsTaken("TRN_DRV_TarnX_42", Dir));
    ASSERT_TRUE(a.TryAcquire());
    EXPECT_TRUE(platform::TNamedLock::IsTaken("TRN_DRV_TarnX_42", Dir));
    EXPECT_FALSE(b.TryAcquire());
    EXPECT_FALSE(platform::TNamedLock::IsTaken("TRN_DRV_TarnX_43", Dir));
    a.Release();
    EXPECT_FALSE(platform::TNamedLock::IsTaken("TRN_DRV_TarnX_42", Dir));
    EXPECT_TRUE(b.TryAcquire());
}

TEST_F(TempFolder, SafeWriterReplacesOnlyOnCommit) {
    std::string target = Path("settings.xml");
    ASSERT_TRUE(platform::WriteFileAtomically(target, "old"));
    {
        platform::TSafeFileWriter w;
        ASSERT_TRUE(w.Open(target));
        EXPECT_TRUE(w.Write("half-written"));
        // Dropped without commit: the old file stays and no temporary file is left behind.
    }
    EXPECT_EQ(Read(target), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()), 1);
    ASSERT_TRUE(platform::WriteFileAtomically(target, "new"));
    EXPECT_EQ(Read(target), "new");
}

TEST_F(TempFolder, SafeWriterFailuresLeaveTheOldFile) {
    std::string target = Path("record.rsb");
    ASSERT_TRUE(platform::WriteFileAtomically(target, "kept"));
    chmod(target.c_str(), 0444);
    EXPECT_FALSE(platform::WriteFileAtomically(target, "lost"));
    EXPECT_EQ(Read(target), "kept");
    chmod(target.c_str(), 0644);

    EXPECT_FALSE(platform::WriteFileAtomically(Path("missing/folder/file"), "x"));
    platform::TSafeFileWriter w;
    EXPECT_FALSE(w.Commit());

    std::string s;
    EXPECT_FALSE(platform::ReadWholeFile(Path("nothing"), s));
}

// What the safe writer tells for each place it refuses: the system's words.
TEST(SafeWriter, RefusalsSayWhyAndEveryPlaceEndsAsItShould) {
    const std::filesystem::path folder = FreshTestFolder();
    int n = 0;
    for (const TWriteTargetKind kind : TWriteTarget::Kinds()) {
        const TWriteTarget target(kind, folder / std::to_string(n++), ".rsb");
        platform::TSafeFileWriter w;
        const bool saved = w.Open(target.Path) && w.Write("new contents") && w.Commit();
        target.ExpectOnDisk(saved);
        const std::map<TWriteTargetKind, std::string> why = {
            {TWriteTargetKind::LinkToReadOnlyFile, "Permission denied"},
            {TWriteTargetKind::LinkIntoReadOnlyFolder, "Permission denied"},
            {TWriteTargetKind::LinkToDevice, "Not a regular file"},
            {TWriteTargetKind::Name256, "File name too long"},
        };
        EXPECT_EQ(w.Error(), why.count(kind) ? why.at(kind) : "") << TWriteTarget::KindName(kind);
        if (saved) {
            EXPECT_EQ(target.TargetContents(), "new contents");
        }
    }
    std::filesystem::remove_all(folder);
}

// A caller of the one-call writer is given the writer's words for a refusal, and only for one.
TEST_F(TempFolder, OneCallWriterGivesTheCauseOfAFailure) {
    ASSERT_EQ(mkdir(Path("folder.xml").c_str(), 0755), 0);
    ASSERT_TRUE(platform::WriteFileAtomically(Path("read-only.xml"), "kept"));
    ASSERT_EQ(chmod(Path("read-only.xml").c_str(), 0444), 0);
    const struct {
        const char *name;
        int error; // 0: saved
    } cases[] = {
        {"folder.xml", EISDIR},
        {"read-only.xml", EACCES},
        {"missing/settings.xml", ENOENT},
        {"plain.xml", 0},
    };
    for (const auto &c : cases) {
        std::string error = "as before";
        EXPECT_EQ(platform::WriteFileAtomically(Path(c.name), "new", &error), c.error == 0) << c.name;
        EXPECT_EQ(error, c.error ? std::strerror(c.error) : "as before") << c.name;
    }
}

TEST_F(TempFolder, LinksInACircleAreRefused) {
    ASSERT_EQ(symlink("b.rsb", Path("a.rsb").c_str()), 0);
    ASSERT_EQ(symlink("a.rsb", Path("b.rsb").c_str()), 0);
    platform::TSafeFileWriter w;
    EXPECT_FALSE(w.Open(Path("a.rsb")));
    EXPECT_EQ(w.Error(), std::strerror(ELOOP));
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()), 2);
}

// Files the user may name that are no regular files: none of them is waited on or read.
TEST_F(TempFolder, ReadersOpenOnlyRegularFilesWithoutWaiting) {
    ASSERT_EQ(mkfifo(Path("pipe.rsb").c_str(), 0644), 0);
    ASSERT_EQ(symlink("/dev/zero", Path("zero.st").c_str()), 0);
    ASSERT_EQ(mkdir(Path("folder.rsb").c_str(), 0755), 0);
    ASSERT_EQ(symlink("pipe.rsb", Path("link-to-pipe.rsb").c_str()), 0);
    ASSERT_TRUE(platform::WriteFileAtomically(Path("plain.rsb"), "plain"));
    ASSERT_EQ(symlink("plain.rsb", Path("link.rsb").c_str()), 0);
    struct TCase {
        std::string Name;
        bool Opens;
    };
    for (const TCase &c : std::vector<TCase>{{"pipe.rsb", false},
                                             {"zero.st", false},
                                             {"folder.rsb", false},
                                             {"link-to-pipe.rsb", false},
                                             {"missing.rsb", false},
                                             {"plain.rsb", true},
                                             {"link.rsb", true}}) {
        SCOPED_TRACE(c.Name);
        const int fd = platform::OpenRegularFile(Path(c.Name));
        EXPECT_EQ(fd >= 0, c.Opens);
        if (fd >= 0) {
            EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
            close(fd);
        }
        std::string text = "stale";
        EXPECT_EQ(platform::ReadFileUpTo(Path(c.Name), text, 1 << 20),
                  c.Opens ? platform::TReadResult::Ok : platform::TReadResult::CannotOpen);
        EXPECT_EQ(text, c.Opens ? "plain" : "");
    }
}

TEST_F(TempFolder, ReadsStopAtTheirLimit) {
    ASSERT_TRUE(platform::WriteFileAtomically(Path("ten"), "0123456789"));
    std::string text;
    EXPECT_EQ(platform::ReadFileUpTo(Path("ten"), text, 10), platform::TReadResult::Ok);
    EXPECT_EQ(text, "0123456789");
    EXPECT_EQ(platform::ReadFileUpTo(Path("ten"), text, 9), platform::TReadResult::TooLarge);
    EXPECT_EQ(text, "");
    // Files of /proc tell no size; their reads are held to the limit as they go.
    EXPECT_EQ(platform::ReadFileUpTo("/proc/self/maps", text, 16), platform::TReadResult::TooLarge);
    EXPECT_EQ(text, "");
    EXPECT_TRUE(platform::ReadWholeFile("/proc/self/stat", text));
    EXPECT_FALSE(text.empty());
}

// Temporaries of writers killed while saving: the next save into the folder removes those with the mark
// whose writer is gone and that have not changed for ten minutes, whatever target they were for; a running
// writer's file, a fresh one whose writer runs elsewhere (another machine sharing the folder), and every
// other name stay, the user's own dot files of any shape and leftovers of the earlier unmarked forms too.
TEST_F(TempFolder, StaleTemporariesGoWithTheNextSaveIntoTheFolderForeignFilesStay) {
    const pid_t gone = GoneProcess();
    ASSERT_GT(gone, 0);
    const std::string dead = std::to_string(gone), own = std::to_string(getpid()),
                      parent = std::to_string(getppid());
    // Last written on 2000-01-01, before any process running now started.
    const int64_t y2000 = static_cast<int64_t>(std::time(nullptr)) - 946684800;

    struct TCase {
        std::string Name;
        int64_t Ago; // seconds since its last change
        bool Stale;
    };
    const std::vector<TCase> cases = {
        {MarkedTemporary("settings.xml", dead, "AbC123"), y2000, true},
        {MarkedTemporary("rec005.rsb", dead, "qwErt9"), y2000,
         true}, // another target's: auto-save numbers its names
        {MarkedTemporary("x", dead, "abcdef"), OldTemporarySeconds, true},
        {MarkedTemporary("settings.xml", own, "Old999"), y2000,
         true}, // the id was given to this process since
        {MarkedTemporary("rec.rsb", parent, "Old999"), y2000, true},
        {MarkedTemporary("settings.xml", parent, "Live01"), 0, false}, // its writer runs
        {MarkedTemporary("rec006.rsb", parent, "Live02"), 0, false},
        {MarkedTemporary("settings.xml", own, "Live03"), 0, false},
        // No writer of that id here, but still changing: a save of another machine or container.
        {MarkedTemporary("settings.xml", dead, "Fresh1"), 0, false},
        {MarkedTemporary("rec007.rsb", dead, "Fresh2"), platform::StaleTemporarySeconds - 60, false},
        // Changed "later" than now: another machine's clock ahead of the file system's.
        {MarkedTemporary("settings.xml", dead, "Ahead1"), -3600, false},
        // The user's own files, also where the number is no running process's id.
        {".thesis.2023.backup", y2000, false},
        {".photos.12345.backup", y2000, false},
        {".notes.99.Draft2", y2000, false},
        {".readme.1999.backup", y2000, false},
        {".help.2024.backup", y2000, false},
        {".photos." + dead + ".backup", y2000, false},
        {".notes." + dead + ".Draft2", y2000, false},
        {".settings.xml.bak", y2000, false},
        {".settings.xml.backup", y2000, false},
        {".settings.xml.Draft2", y2000, false},
        {".bashrc", y2000, false},
        {".config." + dead, y2000, false},
        // The earlier unmarked forms look just like those: left alone.
        {".settings.xml." + dead + ".AbC123", y2000, false},
        {".rec005.rsb." + dead + ".qwErt9", 0, false},
        {".settings.xml.Xy12Zw", y2000, false},
        // Near misses of the mark's form.
        {"settings.xml.scope-tmp." + dead + ".AbC123", y2000, false},
        {".scope-tmp." + dead + ".AbC123", y2000, false},
        {".settings.xml.scope-tmp" + dead + ".AbC123", y2000, false},
        {".settings.xml.scope-tmpx" + dead + ".AbC123", y2000, false},
        {MarkedTemporary("settings.xml", "x" + dead, "AbC123"), y2000, false},
        {MarkedTemporary("settings.xml", "0" + dead, "AbC123"), y2000, false},
        {MarkedTemporary("settings.xml", "1234567890", "AbC123"), y2000, false},
        {MarkedTemporary("settings.xml", "", "AbC123"), y2000, false},
        {MarkedTemporary("settings.xml", dead, "AbCd1!"), y2000, false},
        {MarkedTemporary("settings.xml", dead, "AbC12"), y2000, false},
        {MarkedTemporary("settings.xml", dead, "AbC1234"), y2000, false},
        {MarkedTemporary("settings.xml", dead, "AbC123") + ".txt", y2000, false},
    };
    for (const TCase &c : cases) {
        ASSERT_TRUE(platform::WriteFileAtomically(Path(c.Name), std::string(1000, 'x')));
        ASSERT_TRUE(ChangedAgo(Path(c.Name), c.Ago));
    }
    // Not regular files: a folder and a link named like temporaries.
    fs::create_directory(Path(MarkedTemporary("settings.xml", dead, "Dir123")));
    ASSERT_EQ(symlink("settings.xml", Path(MarkedTemporary("settings.xml", dead, "Lnk123")).c_str()), 0);
    ASSERT_TRUE(ChangedAgo(Path(MarkedTemporary("settings.xml", dead, "Dir123")), y2000));

    ASSERT_TRUE(platform::WriteFileAtomically(Path("settings.xml"), "saved"));
    size_t kept = 0;
    for (const TCase &c : cases) {
        EXPECT_EQ(fs::exists(Path(c.Name)), !c.Stale) << c.Name;
        kept += !c.Stale;
    }
    EXPECT_TRUE(fs::is_directory(Path(MarkedTemporary("settings.xml", dead, "Dir123"))));
    EXPECT_TRUE(fs::is_symlink(Path(MarkedTemporary("settings.xml", dead, "Lnk123"))));
    EXPECT_EQ(Read(Path("settings.xml")), "saved");
    // Nothing of the save itself is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()),
              static_cast<std::ptrdiff_t>(kept + 3));
    EXPECT_EQ(platform::RemoveStaleTemporaries(Path("settings.xml")), 0);
}

// A temporary goes only when its writer is gone from this machine and it has not changed for ten minutes
// before the clean-up's now; a live writer's stays however old, a change after now is never old.
TEST_F(TempFolder, ATemporaryGoesOnlyWhenItsWriterIsGoneAndItIsTenMinutesUnchanged) {
    const pid_t gone = GoneProcess();
    ASSERT_GT(gone, 0);
    const int64_t base = static_cast<int64_t>(std::time(nullptr)), minute = 60, day = 24 * 60 * minute;
    enum TWriter { Live, Dead, Reused };
    struct TCase {
        TWriter Writer;
        int64_t Changed, Now; // seconds after base
        bool Removed;
    };
    // This process runs: written since it started it is live; written two days ago, its id was given
    // to it since the writer ended.
    const TCase cases[] = {
        {Live, 0, 0, false},
        {Live, 0, 10 * minute, false},
        {Live, 0, day, false},
        {Dead, 0, 0, false},
        {Dead, 0, 5 * minute, false},
        {Dead, 0, 10 * minute - 1, false},
        {Dead, 0, 10 * minute, true},
        {Dead, 0, day, true},
        {Dead, 0, -1, false},          // changed a second after now
        {Dead, day, 0, false},         // a day ahead
        {Dead, 11 * minute, 0, false}, // as far ahead as it would have to be old
        {Reused, -2 * day, -2 * day + 5 * minute, false},
        {Reused, -2 * day, -2 * day + 10 * minute - 1, false},
        {Reused, -2 * day, -2 * day + 10 * minute, true},
        {Reused, -2 * day, 0, true},
    };
    const char *writers[] = {"live", "dead", "reused"};
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::string(writers[c.Writer]) + " changed " + std::to_string(c.Changed) + " now " +
                     std::to_string(c.Now));
        const std::string name = Path(
            MarkedTemporary("settings.xml", std::to_string(c.Writer == Dead ? gone : getpid()), "AbC123"));
        ASSERT_TRUE(platform::WriteFileAtomically(name, "half"));
        ASSERT_TRUE(SetLastChange(name, static_cast<time_t>(base + c.Changed)));
        EXPECT_EQ(platform::RemoveStaleTemporaries(Path("settings.xml"), base + c.Now), c.Removed ? 1 : 0);
        EXPECT_EQ(fs::exists(name), !c.Removed);
        fs::remove(name);
    }
}

// What a writer killed in the middle of a save leaves is what the clean-up recognises, also for a name the
// writer had to shorten, once it has not changed for ten minutes; while the writer runs, its temporary
// stays.
TEST_F(TempFolder, AKilledWritersTemporaryGoesARunningWritersStays) {
    std::string accented(200, 'n');
    for (int i = 0; i < 20; ++i)
        accented += "\xc3\xa9"; // two bytes each: the shortened name must not end inside one
    accented += ".st";
    const std::vector<std::string> targets = {"rec.rsb", std::string(255, 'n'), accented};
    for (const std::string &target : targets) {
        SCOPED_TRACE(target.size());
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            platform::TSafeFileWriter w;
            _exit(w.Open(Path(target)) && w.Write("half") ? 0 : 1);
        }
        int status = -1;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_EQ(status, 0);
        ASSERT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()), 1);
        const std::string left = fs::directory_iterator(Dir)->path().filename().string();
        EXPECT_NE(left.find(".scope-tmp." + std::to_string(child) + "."), std::string::npos) << left;

        // Fresh, it could be the live save of another machine sharing the folder.
        {
            platform::TSafeFileWriter early;
            ASSERT_TRUE(early.Open(Path(target)));
            EXPECT_TRUE(fs::exists(Path(left)));
        }
        ASSERT_TRUE(ChangedAgo(Path(left), OldTemporarySeconds));
        platform::TSafeFileWriter running;
        ASSERT_TRUE(running.Open(Path(target)));
        EXPECT_FALSE(fs::exists(Path(left)));
        ASSERT_TRUE(platform::WriteFileAtomically(Path("other.rsb"), "other"));
        EXPECT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()), 2);
        ASSERT_TRUE(running.Write("whole") && running.Commit());
        EXPECT_EQ(Read(Path(target)), "whole");
        fs::remove(Path(target));
        fs::remove(Path("other.rsb"));
    }
}

// A save through a link cleans the folder its temporary goes to: the target's.
TEST_F(TempFolder, ASaveThroughALinkCleansTheTargetsFolder) {
    const pid_t gone = GoneProcess();
    ASSERT_GT(gone, 0);
    fs::create_directory(Path("data"));
    const std::string stale = Path("data/" + MarkedTemporary("auto001.rsb", std::to_string(gone), "AbC123"));
    ASSERT_TRUE(platform::WriteFileAtomically(stale, "half"));
    ASSERT_TRUE(ChangedAgo(stale, OldTemporarySeconds));
    ASSERT_EQ(symlink("data/rec.rsb", Path("rec.rsb").c_str()), 0);
    ASSERT_TRUE(platform::WriteFileAtomically(Path("rec.rsb"), "record"));
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_EQ(Read(Path("data/rec.rsb")), "record");
}

TEST(Library, LoadFailuresAndMissingExports) {
    platform::TLibrary lib;
    EXPECT_FALSE(lib.Load("/nonexistent/pellexdrv.so"));
    EXPECT_FALSE(lib.Error().empty());
    EXPECT_EQ(lib.Symbol("InitializeDevice"), nullptr);
    ASSERT_TRUE(lib.Load(std::string(PROGRAM_FOLDER) + "/pellusb.so"));
    EXPECT_EQ(lib.Symbol("NoSuchExport"), nullptr);
    lib.Free();
    EXPECT_FALSE(lib.Loaded());
}

TEST(Seams, ManualClockAdvancesOnlyWhenTold) {
    platform::TManualClock clock;
    EXPECT_EQ(clock.TickCount(), 0u);
    clock.Sleep(250);
    clock.Advance(50);
    EXPECT_EQ(clock.TickCount(), 300u);
    platform::TMersenneRandom a(7), b(7);
    for (int i = 0; i < 20; ++i) {
        int32_t x = a.Next(10);
        EXPECT_EQ(x, b.Next(10));
        EXPECT_GE(x, 0);
        EXPECT_LT(x, 10);
    }
    EXPECT_EQ(a.Next(1), 0);
    EXPECT_EQ(a.Next(0), 0);
}

} // namespace

} // namespace scope
