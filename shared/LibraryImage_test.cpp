/*
 * Tests the image check against the program's built libraries, against damaged copies of them,
 * against hand-forged headers and against files that are not regular. Each test gets a fresh
 * folder under the test output directory, named by suite, test and process id, and the folder is
 * removed afterwards. The damaged copies come from the testkit helpers, each with the verdict it
 * expects. The forged cases patch one header field of a library's bytes with Put, write the result
 * into the folder and check it by path.
 */
#include "LibraryImage.h"

#include "testkit/DamagedLibraries.h"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using libraryimage::TImageCheck;
using scope::damaged::Get;
using scope::damaged::HeaderAt;
using scope::damaged::Put;
namespace fs = std::filesystem;

const std::vector<std::string> BuiltLibraries = {"modules/parmod.so", "pellexdrv.so", "pellusb.so",
                                                 "Quorvel.so"};

std::string Built(const std::string &name) {
    return std::string(PROGRAM_FOLDER) + "/" + name;
}

struct TLibraryImage : ::testing::Test {
    fs::path Folder;
    void SetUp() override {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id keeps parallel runs of the same test out of each other's folder, and
        // remove_all first clears anything left by an interrupted run.
        Folder = fs::path(TEST_OUTPUT_DIRECTORY) / info->test_suite_name() /
                 (std::string(info->name()) + "_" + std::to_string(getpid()));
        fs::remove_all(Folder);
        fs::create_directories(Folder);
    }
    void TearDown() override { fs::remove_all(Folder); }
    std::string Write(const std::string &name, const std::string &bytes) const {
        const std::string path = (Folder / name).string();
        scope::WriteBytes(path, bytes);
        return path;
    }
};

TEST_F(TLibraryImage, BuiltLibrariesAreComplete) {
    for (const std::string &name : BuiltLibraries) {
        SCOPED_TRACE(name);
        EXPECT_EQ(libraryimage::CheckImageFile(Built(name)), TImageCheck::Complete);
        // On success Loadable must leave the error text untouched, so a marker value is checked
        // afterwards.
        std::string error = "untouched";
        EXPECT_TRUE(libraryimage::Loadable(Built(name), error));
        EXPECT_EQ(error, "untouched");
    }
}

TEST_F(TLibraryImage, DamagedCopiesOfEveryBuiltLibraryAreRefused) {
    for (const std::string &name : BuiltLibraries) {
        for (const scope::TDamagedLibrary &d : scope::DamagedCopies(Built(name))) {
            SCOPED_TRACE(name + " " + d.Name);
            const std::string path = Write(d.Name + ".so", d.Bytes);
            EXPECT_EQ(libraryimage::CheckImageFile(path), d.Expected);
            std::string error;
            EXPECT_FALSE(libraryimage::Loadable(path, error));
            // The error text is exactly the path, ": " and CheckText of the expected verdict.
            EXPECT_EQ(error, path + ": " + libraryimage::CheckText(d.Expected));
        }
    }
}

// Headers a cut cannot make but a broken or foreign file has: each must be refused, the wrapping sums too.
TEST_F(TLibraryImage, ForgedHeadersAreRefused) {
    const std::string whole = scope::damaged::ReadAll(Built("pellusb.so"));
    // HeaderAt gives the offset of a program header entry; the cases below patch its file offset
    // at +8 and its file size at +32.
    const size_t load = HeaderAt(whole, scope::damaged::LastEnding(whole, 1));
    const size_t dynamic = HeaderAt(whole, scope::damaged::LastEnding(whole, 2));
    struct TCase {
        const char *Name;
        size_t At;
        int Bytes;
        uint64_t Value;
        TImageCheck Expected;
    };
    const TCase cases[] = {
        {"no_magic", 1, 1, 'e', TImageCheck::NotElf},
        {"class_32", 4, 1, 1, TImageCheck::Foreign},
        {"big_endian", 5, 1, 2, TImageCheck::Foreign},
        {"ident_version", 6, 1, 0, TImageCheck::Foreign},
        {"executable", 16, 2, 2, TImageCheck::Foreign},
        {"other_machine", 18, 2, Get(whole, 18, 2) == 62u ? 183u : 62u, TImageCheck::Foreign},
        {"header_version", 20, 4, 2, TImageCheck::Foreign},
        {"entry_size", 54, 2, 32, TImageCheck::Foreign},
        {"table_past_end", 32, 8, whole.size() - 56, TImageCheck::TableOutside},
        {"table_offset_wraps", 32, 8, ~uint64_t{0} - 55, TImageCheck::TableOutside},
        {"load_offset_wraps", load + 8, 8, ~uint64_t{0} - Get(whole, load + 32, 8) + 2,
         TImageCheck::SegmentOutside},
        {"load_size_wraps", load + 32, 8, ~uint64_t{0}, TImageCheck::SegmentOutside},
        {"dynamic_past_end", dynamic + 8, 8, whole.size(), TImageCheck::SegmentOutside},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        std::string bytes = whole;
        Put(bytes, c.At, c.Bytes, c.Value);
        EXPECT_EQ(libraryimage::CheckImageFile(Write(std::string(c.Name) + ".so", bytes)), c.Expected);
    }

    // A loadable segment without file contents still has the page at its offset mapped.
    std::string bss = whole;
    // With zero file bytes, only the offset is checked: 0x1008 past the end is refused, while
    // exactly at the end passes as Inside(size, 0, size).
    Put(bss, load + 32, 8, 0);
    Put(bss, load + 8, 8, whole.size() + 0x1008);
    EXPECT_EQ(libraryimage::CheckImageFile(Write("load_without_contents.so", bss)),
              TImageCheck::SegmentOutside);
    Put(bss, load + 8, 8, whole.size());
    EXPECT_EQ(libraryimage::CheckImageFile(Write("load_without_contents_at_end.so", bss)),
              TImageCheck::Complete);
}

TEST_F(TLibraryImage, WhatIsNoRegularFileIsUnreadable) {
    const std::string fifo = (Folder / "fifo.so").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(libraryimage::CheckImageFile(fifo), TImageCheck::Unreadable);
    // A directory fails the regular-file test, and a missing file fails at open; both are
    // Unreadable.
    EXPECT_EQ(libraryimage::CheckImageFile(Folder.string()), TImageCheck::Unreadable);
    EXPECT_EQ(libraryimage::CheckImageFile((Folder / "missing.so").string()), TImageCheck::Unreadable);
}

// The check reads through the descriptor it is given and leaves its position alone.
TEST_F(TLibraryImage, ChecksThroughTheDescriptor) {
    const std::string whole = scope::damaged::ReadAll(Built("pellusb.so"));
    const std::string path = Write("copy.so", whole);
    // Opened read-write so that ftruncate can later shorten the original file through this
    // descriptor.
    const int fd = open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(lseek(fd, 100, SEEK_SET), 100);
    // The name now holds a cut copy; the descriptor still reaches the whole file.
    fs::remove(path);
    Write("copy.so", whole.substr(0, 8192));
    EXPECT_EQ(libraryimage::CheckImage(fd), TImageCheck::Complete);
    // The position set to 100 is unchanged, since the check reads only with pread.
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 100);
    // By path, the check now sees the 8192-byte copy, whose segments reach past its end.
    EXPECT_EQ(libraryimage::CheckImageFile(path), TImageCheck::SegmentOutside);
    // Truncating through the descriptor makes the original file short as well, and now the
    // descriptor's check refuses it too.
    ASSERT_EQ(ftruncate(fd, 8192), 0);
    EXPECT_EQ(libraryimage::CheckImage(fd), TImageCheck::SegmentOutside);
    close(fd);
}

} // namespace
