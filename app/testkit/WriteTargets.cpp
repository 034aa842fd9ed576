/*
 * Makes one kind of save target in a folder and checks that folder after a writer ran. The
 * constructor plants the final file (Target) with known contents and mode, then the links from
 * LinksOf; Path is the first link when there are links, else Target. ExpectOnDisk builds the set
 * of entries the folder should hold from the same link table and compares it with what is there,
 * so a leftover temporary shows as an extra entry; then it checks the target's contents and mode
 * against Saves.
 */
#include "testkit/WriteTargets.h"

#include "platform/Platform.h"

#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace scope {

namespace fs = std::filesystem;

namespace {

const char *const OldContents = "old contents";
constexpr auto OldMode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read; // 0640

void Put(const fs::path &path, fs::perms mode) {
    // Parents first: LinkToLink plants its target in "sub", LinkIntoReadOnlyFolder in "locked".
    // The mode is set after writing, so a read-only file is still filled.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << OldContents;
    fs::permissions(path, mode);
}

// A name of exactly the given bytes ending in the extension, of two-byte characters where they fit.
std::string NameOfBytes(size_t bytes, const std::string &extension) {
    std::string name;
    // Two-byte pairs while they fit, then single bytes. With ".rsb" and 255: 125 pairs make 250
    // bytes, one 'x' makes 251, plus 4 gives 255; with 256, 126 pairs (252) plus 4 give 256 and no
    // 'x'.
    while (name.size() + extension.size() + 2 <= bytes)
        name += "\xC3\xA9"; // e acute
    while (name.size() + extension.size() < bytes)
        name += 'x';
    return name + extension;
}

// Every entry below the folder, as paths relative to it.
std::set<std::string> Entries(const fs::path &folder) {
    std::set<std::string> names;
    std::error_code ec;
    // An error stops the walk with what was read so far; a missing folder gives an empty set.
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        names.insert(it->path().lexically_relative(folder).string());
    return names;
}

fs::perms Mode(const fs::path &path) {
    std::error_code ec;
    // A missing file reports unknown permissions, which masked give every bit and match no
    // expected mode.
    return fs::status(path, ec).permissions() & fs::perms::mask;
}

struct TLink {
    std::string Name, To;
};

// One table serves both to make the links and to check them afterwards. LinkToLink chains link,
// then middle, then sub/target; "To" is kept exactly as written, relative to the link's folder
// except the device.
std::vector<TLink> LinksOf(TWriteTargetKind kind, const std::string &ext) {
    switch (kind) {
    case TWriteTargetKind::LinkToFile:
    case TWriteTargetKind::LinkToReadOnlyFile:
        return {{"link" + ext, "target" + ext}};
    case TWriteTargetKind::LinkToLink:
        return {{"link" + ext, "middle" + ext}, {"middle" + ext, "sub/target" + ext}};
    case TWriteTargetKind::DanglingLink:
        return {{"link" + ext, "absent" + ext}};
    case TWriteTargetKind::LinkIntoReadOnlyFolder:
        return {{"link" + ext, "locked/target" + ext}};
    case TWriteTargetKind::LinkToDevice:
        return {{"link" + ext, "/dev/full"}};
    default:
        return {};
    }
}

} // namespace

std::vector<TWriteTargetKind> TWriteTarget::Kinds() {
    std::vector<TWriteTargetKind> kinds = {
        TWriteTargetKind::PlainFile,    TWriteTargetKind::LinkToFile,         TWriteTargetKind::LinkToLink,
        TWriteTargetKind::DanglingLink, TWriteTargetKind::LinkToReadOnlyFile, TWriteTargetKind::Name255,
        TWriteTargetKind::Name256};
    // Root writes into a folder without its write bit, so that case would not refuse the save.
    if (geteuid() != 0)
        kinds.push_back(TWriteTargetKind::LinkIntoReadOnlyFolder);
    struct stat st;
    // Only when /dev/full exists and is a character device.
    if (stat("/dev/full", &st) == 0 && S_ISCHR(st.st_mode))
        kinds.push_back(TWriteTargetKind::LinkToDevice);
    return kinds;
}

std::string TWriteTarget::KindName(TWriteTargetKind kind) {
    switch (kind) {
    case TWriteTargetKind::PlainFile:
        return "plain file";
    case TWriteTargetKind::LinkToFile:
        return "link to a file";
    case TWriteTargetKind::LinkToLink:
        return "link to a link";
    case TWriteTargetKind::DanglingLink:
        return "dangling link";
    case TWriteTargetKind::LinkToReadOnlyFile:
        return "link to a read-only file";
    case TWriteTargetKind::LinkIntoReadOnlyFolder:
        return "link into a read-only folder";
    case TWriteTargetKind::LinkToDevice:
        return "link to /dev/full";
    case TWriteTargetKind::Name255:
        return "255-byte name";
    case TWriteTargetKind::Name256:
        return "256-byte name";
    }
    // Reached only for a value outside the enumerators.
    return "?";
}

TWriteTarget::TWriteTarget(TWriteTargetKind kind, const fs::path &folder, const std::string &extension)
    : Kind(kind), Saves(true), Folder(folder), Extension(extension) {
    fs::create_directories(folder);
    const std::string ext = extension;
    switch (kind) {
    case TWriteTargetKind::PlainFile:
        Target = folder / ("plain" + ext);
        Put(Target, OldMode);
        break;
    case TWriteTargetKind::LinkToFile:
        Target = folder / ("target" + ext);
        Put(Target, OldMode);
        break;
    case TWriteTargetKind::LinkToLink:
        Target = folder / "sub" / ("target" + ext);
        Put(Target, OldMode);
        break;
    case TWriteTargetKind::DanglingLink:
        Target = folder / ("absent" + ext);
        break;
    case TWriteTargetKind::LinkToReadOnlyFile:
        Target = folder / ("target" + ext);
        Put(Target, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        Saves = false;
        break;
    case TWriteTargetKind::LinkIntoReadOnlyFolder:
        Target = folder / "locked" / ("target" + ext);
        Put(Target, OldMode);
        // The folder loses its write bit only after the target is planted; the destructor gives it
        // back so the folder can be removed.
        fs::permissions(folder / "locked", fs::perms::owner_read | fs::perms::owner_exec);
        Saves = false;
        break;
    case TWriteTargetKind::LinkToDevice:
        Target = "/dev/full";
        Saves = false;
        break;
    case TWriteTargetKind::Name255:
        Target = folder / NameOfBytes(255, ext);
        break;
    case TWriteTargetKind::Name256:
        Target = folder / NameOfBytes(256, ext);
        Saves = false;
        break;
    }
    const std::vector<TLink> links = LinksOf(kind, ext);
    for (const TLink &link : links)
        fs::create_symlink(link.To, folder / link.Name);
    // For the link kinds the writer gets the outermost link, never the file it resolves to.
    Path = links.empty() ? Target.string() : (folder / links.front().Name).string();
}

TWriteTarget::~TWriteTarget() {
    std::error_code ec;
    // Through the error code, so the destructor never throws.
    if (Kind == TWriteTargetKind::LinkIntoReadOnlyFolder)
        fs::permissions(Folder / "locked", fs::perms::owner_all, fs::perm_options::add, ec);
}

std::string TWriteTarget::TargetContents() const {
    std::string text;
    // The device is not read; empty is returned for it.
    if (Kind != TWriteTargetKind::LinkToDevice)
        platform::ReadWholeFile(Target.string(), text);
    return text;
}

void TWriteTarget::ExpectOnDisk(bool saved, const std::string &keptAs) const {
    SCOPED_TRACE(KindName(Kind));
    EXPECT_EQ(saved, Saves) << "the writer's result";
    for (const TLink &link : LinksOf(Kind, Extension)) {
        std::error_code ec;
        // A writer that put a file in place of a link, or repointed it, fails here.
        EXPECT_TRUE(fs::is_symlink(Folder / link.Name, ec)) << link.Name << " is no longer a link";
        EXPECT_EQ(fs::read_symlink(Folder / link.Name, ec).string(), link.To);
    }
    std::set<std::string> expected;
    for (const TLink &link : LinksOf(Kind, Extension))
        expected.insert(link.Name);
    // Only when Target lies inside the folder (not the device): the file and each folder on its
    // way are expected, e.g. "sub/target.rsb" adds it and "sub".
    if (Target.string().compare(0, Folder.string().size(), Folder.string()) == 0) {
        const fs::path inside = Target.lexically_relative(Folder);
        for (fs::path p = inside; !p.empty(); p = p.parent_path())
            expected.insert(p.string());
    }
    // A 256-byte name can never exist, and a dangling link's target exists only when a save made
    // it.
    if (Kind == TWriteTargetKind::Name256 || (Kind == TWriteTargetKind::DanglingLink && !saved))
        expected.erase(Target.lexically_relative(Folder).string());
    // The kinds whose target held the old contents before the writer ran.
    const bool existed = Kind != TWriteTargetKind::DanglingLink && Kind != TWriteTargetKind::Name255 &&
                         Kind != TWriteTargetKind::Name256 && Kind != TWriteTargetKind::LinkToDevice;
    const fs::path kept = Target.string() + keptAs;
    // Expected only for a given suffix, an existing target and a saved file: "plain.rsb" with
    // ".refused" expects "plain.rsb.refused" holding the old contents at 0640.
    const bool keeps = !keptAs.empty() && existed && saved;
    if (keeps)
        expected.insert(kept.lexically_relative(Folder).string());
    EXPECT_EQ(Entries(Folder), expected) << "files left in the folder";
    if (keeps) {
        std::string text;
        platform::ReadWholeFile(kept.string(), text);
        EXPECT_EQ(text, OldContents) << "the target kept under " << keptAs;
        EXPECT_EQ(Mode(kept), OldMode) << "the kept target's permissions";
    }

    // Nothing of the target to look at for these.
    if (Kind == TWriteTargetKind::LinkToDevice || Kind == TWriteTargetKind::Name256)
        return;
    if (Kind == TWriteTargetKind::DanglingLink && !saved)
        return;
    std::error_code ec;
    // symlink_status: the target itself must be a regular file, not a link.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Target, ec))) << Target;
    const std::string now = TargetContents();
    if (!Saves) {
        EXPECT_EQ(now, OldContents) << "a refused save changed the target";
        return;
    }
    EXPECT_FALSE(now.empty());
    EXPECT_NE(now, OldContents) << "the target was not replaced";
    // An existing target keeps 0640; a new one gets 0666 less the umask, e.g. 0644 under 022.
    if (existed) {
        EXPECT_EQ(Mode(Target), OldMode) << "the target's permissions were not kept";
    } else {
        // umask can only be read by setting it, so it is set and put back at once.
        const mode_t mask = umask(0);
        umask(mask);
        EXPECT_EQ(static_cast<mode_t>(Mode(Target)), 0666 & ~mask);
    }
}

} // namespace scope
