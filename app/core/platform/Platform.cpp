#include "platform/Platform.h"

#include "LibraryImage.h"
#include "platform/ExitGuard.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <limits>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace scope {

namespace platform {

std::string ProgramFolder() {
    std::vector<char> buf(4096);
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0)
        return "./";
    return FolderOf(std::string(buf.data(), static_cast<size_t>(n)));
}

bool ChangeToProgramFolder() {
    return chdir(ProgramFolder().c_str()) == 0;
}

std::string JoinPath(const std::string &folder, const std::string &name) {
    if (folder.empty())
        return name;
    if (folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

std::string FileName(const std::string &path) {
    size_t p = path.find_last_of('/');
    return p == std::string::npos ? path : path.substr(p + 1);
}

std::string FolderOf(const std::string &path) {
    size_t p = path.find_last_of('/');
    return p == std::string::npos ? std::string() : path.substr(0, p + 1);
}

bool FileExists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FolderExists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TLibrary::~TLibrary() {
    Free();
}

bool TLibrary::Load(const std::string &absolutePath) {
    Free();
    if (!libraryimage::Loadable(absolutePath, LastError))
        return false;
    Handle = dlopen(absolutePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!Handle) {
        const char *e = dlerror();
        LastError = e ? e : "unable to load " + absolutePath;
        return false;
    }
    LastError.clear();
    RenewExitGuard();
    return true;
}

void TLibrary::Free() {
    if (Handle) {
        dlclose(Handle);
        Handle = nullptr;
    }
}

void *TLibrary::Symbol(const char *name) const {
    return Handle ? dlsym(Handle, name) : nullptr;
}

std::vector<std::string> RunningExecutables() {
    std::vector<std::string> result;
    DIR *d = opendir("/proc");
    if (!d)
        return result;
    while (dirent *e = readdir(d)) {
        const char *n = e->d_name;
        bool numeric = *n != 0;
        for (const char *c = n; *c; ++c)
            numeric = numeric && *c >= '0' && *c <= '9';
        if (!numeric)
            continue;
        char buf[4096];
        std::string link = std::string("/proc/") + n + "/exe";
        ssize_t len = readlink(link.c_str(), buf, sizeof buf - 1);
        if (len > 0)
            result.emplace_back(buf, static_cast<size_t>(len));
    }
    closedir(d);
    return result;
}

int CountProcessesNamed(const std::vector<std::string> &executables, const std::string &fileName) {
    int count = 0;
    for (const auto &exe : executables) {
        std::string name = FileName(exe);
        // A replaced binary shows as "name (deleted)"; it is still the same program.
        const std::string deleted = " (deleted)";
        if (name.size() > deleted.size() &&
            name.compare(name.size() - deleted.size(), deleted.size(), deleted) == 0)
            name.resize(name.size() - deleted.size());
        if (name == fileName)
            ++count;
    }
    return count;
}

TNamedLock::TNamedLock(std::string name, std::string folder) : Path(JoinPath(folder, name)) {}

TNamedLock::~TNamedLock() {
    Release();
}

bool TNamedLock::TryAcquire() {
    if (Fd >= 0)
        return true;
    int fd = open(Path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    Fd = fd;
    return true;
}

void TNamedLock::Release() {
    if (Fd >= 0) {
        flock(Fd, LOCK_UN);
        close(Fd);
        Fd = -1;
    }
}

bool TNamedLock::IsTaken(const std::string &name, const std::string &folder) {
    std::string path = JoinPath(folder, name);
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // flock locks belong to the open file description, so a second open sees our own lock too.
    bool taken = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    if (!taken)
        flock(fd, LOCK_UN);
    close(fd);
    return taken;
}

uint32_t TSteadyClock::TickCount() {
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void TThreadSleeper::Sleep(uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

int32_t TMersenneRandom::Next(int32_t range) {
    if (range <= 1)
        return 0;
    return std::uniform_int_distribution<int32_t>(0, range - 1)(Engine);
}

double TMersenneRandom::NextDouble() {
    return std::uniform_real_distribution<double>(0.0, 1.0)(Engine);
}

namespace {
std::atomic<char> TheDecimalSeparator{'.'};
}

char DecimalSeparator() {
    return TheDecimalSeparator.load(std::memory_order_relaxed);
}

void SetDecimalSeparator(char separator) {
    TheDecimalSeparator.store(separator, std::memory_order_relaxed);
}

namespace {

bool TemporarySuffixChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

constexpr size_t TemporarySuffix = 6; // mkstemp's XXXXXX

// Wall-clock start of a process ("self" or a process id) in seconds since the epoch; 0 when /proc does
// not tell.
time_t ProcessStartTime(const std::string &process) {
    std::string stat, all;
    if (!ReadWholeFile("/proc/" + process + "/stat", stat) || !ReadWholeFile("/proc/stat", all))
        return 0;
    // Field 22 counts after the command name, which may itself hold spaces and parentheses.
    size_t at = stat.rfind(')');
    if (at == std::string::npos)
        return 0;
    unsigned long long ticks = 0;
    if (std::sscanf(stat.c_str() + at + 1,
                    " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu",
                    &ticks) != 1)
        return 0;
    size_t b = all.find("\nbtime ");
    long long boot = 0;
    if (b == std::string::npos || std::sscanf(all.c_str() + b + 7, "%lld", &boot) != 1 || boot < 0)
        return 0;
    const long hz = sysconf(_SC_CLK_TCK);
    const unsigned long long seconds = ticks / static_cast<unsigned long long>(hz > 0 ? hz : 100);
    if (seconds > static_cast<unsigned long long>(std::numeric_limits<int32_t>::max()))
        return 0;
    return static_cast<time_t>(boot + static_cast<long long>(seconds));
}

// Sits between the target's name and the writer's process id in every temporary's name; no user's file
// carries it by chance, so the clean-up touches only files the safe writer made.
constexpr char TemporaryMark[] = ".scope-tmp.";
constexpr size_t TemporaryMarkSize = sizeof(TemporaryMark) - 1;

// The writer's process id of a directory entry that is a temporary of the safe writer,
// ".<name>.scope-tmp.<process id>.XXXXXX", or -1 for anything else. Earlier forms without the mark
// (".<name>.<process id>.XXXXXX", ".<name>.XXXXXX") are not recognised: a user's ".photos.12345.backup"
// or ".notes.txt.Draft2" has the same shape, so those leftovers stay rather than put such files at risk.
long TemporaryWriter(const std::string &entry) {
    if (entry.size() < 2 + TemporaryMarkSize + 2 + TemporarySuffix || entry[0] != '.')
        return -1;
    const size_t suffixAt = entry.size() - TemporarySuffix;
    for (size_t i = suffixAt; i < entry.size(); ++i)
        if (!TemporarySuffixChar(entry[i]))
            return -1;
    if (entry[suffixAt - 1] != '.')
        return -1;
    const size_t pidEnd = suffixAt - 1;
    size_t pidAt = pidEnd;
    while (pidAt > 0 && entry[pidAt - 1] >= '0' && entry[pidAt - 1] <= '9')
        --pidAt;
    // At most the digits a process id has, and some name before the mark.
    if (pidAt == pidEnd || pidEnd - pidAt > 9 || entry[pidAt] == '0' || pidAt < 2 + TemporaryMarkSize ||
        entry.compare(pidAt - TemporaryMarkSize, TemporaryMarkSize, TemporaryMark) != 0)
        return -1;
    long pid = 0;
    for (size_t i = pidAt; i < pidEnd; ++i)
        pid = pid * 10 + (entry[i] - '0');
    return pid;
}

// Whether the process that wrote a temporary last at the given time is gone: no process has its id, or
// the one that has it started later (the id was given again). A minute allows for the coarse start time
// and for a file system whose clock differs from ours.
bool WriterGone(long pid, time_t lastWritten) {
    if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
        return true;
    const time_t started = ProcessStartTime(std::to_string(pid));
    return started > 0 && started > lastWritten + 60;
}

// The longest name the folder's file system takes.
size_t NameMax(const std::string &folder) {
    const long n = pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return n > 0 ? static_cast<size_t>(n) : 255;
}

// ".<name>.scope-tmp.<process id>.XXXXXX": the name is shortened, at a character boundary, so that the
// whole stays within the folder's name limit.
std::string TemporaryNameFor(const std::string &name, size_t nameMax) {
    std::string tail = TemporaryMark;
    tail += std::to_string(getpid());
    tail += '.';
    tail.append(TemporarySuffix, 'X');
    size_t keep = name.size();
    if (1 + keep + tail.size() > nameMax) {
        keep = nameMax > tail.size() + 2 ? nameMax - tail.size() - 1 : 1;
        // Not in the middle of a multi-byte character.
        while (keep > 1 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
            --keep;
    }
    std::string result(1, '.');
    result.append(name, 0, keep);
    result += tail;
    return result;
}

// Whether the user may replace an existing file: a file without any write permission stays as it is, as
// it would for a direct write (even for root). When not, errno says why (a read-only file system too).
bool MayWrite(const std::string &path, const struct stat &st) {
    if ((st.st_mode & 0222) == 0) {
        errno = EACCES;
        return false;
    }
    return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

// Gives a replacement the target's owner and group where the system lets us (a user may give a file only
// a group of their own); otherwise it belongs to this user, as any file the user makes. False then.
bool KeepOwner(int fd, const struct stat &target) {
    return fchown(fd, target.st_uid, target.st_gid) == 0 ||
           fchown(fd, static_cast<uid_t>(-1), target.st_gid) == 0;
}

} // namespace

bool FinalTarget(const std::string &path, std::string &target) {
    target = path;
    // As many links as the system itself follows.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return true;
        std::vector<char> buf(std::max<size_t>(static_cast<size_t>(std::max<off_t>(st.st_size, 0)), 4096) +
                              2);
        const ssize_t n = readlink(target.c_str(), buf.data(), buf.size());
        if (n <= 0 || static_cast<size_t>(n) >= buf.size())
            return true;
        const std::string next(buf.data(), static_cast<size_t>(n));
        target = next.front() == '/' ? next : JoinPath(FolderOf(target), next);
    }
    errno = ELOOP;
    return false;
}

namespace {

// Whether a directory entry is a temporary whose writer is gone: marked, a regular file of this user,
// and, given a time now, unchanged for StaleTemporarySeconds before it.
bool Orphaned(const std::string &folder, const std::string &name, const time_t *now) {
    const long writer = TemporaryWriter(name);
    if (writer <= 0)
        return false;
    struct stat st;
    const std::string full = JoinPath(folder, name);
    if (lstat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid())
        return false;
    if (now && !(st.st_mtime <= *now - StaleTemporarySeconds))
        return false;
    return WriterGone(writer, st.st_mtime);
}

// The entries of the folder whose writer is gone, of any age.
std::vector<std::string> GoneWritersTemporaries(const std::string &folder) {
    std::vector<std::string> names;
    DIR *d = opendir(folder.empty() ? "." : folder.c_str());
    if (!d)
        return names;
    while (dirent *e = readdir(d))
        if (Orphaned(folder, e->d_name, nullptr))
            names.push_back(e->d_name);
    closedir(d);
    return names;
}

// Removes those of the names still orphaned at the time now; they are looked at again, as they may have
// changed since.
int RemoveOrphaned(const std::string &folder, const std::vector<std::string> &names, time_t now) {
    int removed = 0;
    for (const std::string &name : names)
        if (Orphaned(folder, name, &now) && unlink(JoinPath(folder, name).c_str()) == 0)
            ++removed;
    return removed;
}

// Now by the clock of the folder's file system, which stamps the temporaries in it (a shared folder's
// server may run ahead of or behind this machine): the change time of a file made and removed there,
// named as this process's temporary for the name. 0 when no file can be made there (a full disk).
time_t FolderNow(const std::string &folder, const std::string &name) {
    const std::string tmpl =
        JoinPath(folder, TemporaryNameFor(name.empty() ? "scope" : name, NameMax(folder)));
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back(0);
    const int fd = mkstemp(buf.data());
    if (fd < 0)
        return 0;
    struct stat st;
    const bool known = fstat(fd, &st) == 0;
    close(fd);
    unlink(buf.data());
    return known ? st.st_mtime : 0;
}

} // namespace

int RemoveStaleTemporaries(const std::string &path, int64_t now) {
    const std::string folder = FolderOf(path);
    return RemoveOrphaned(folder, GoneWritersTemporaries(folder), static_cast<time_t>(now));
}

int RemoveStaleTemporaries(const std::string &path) {
    const std::string folder = FolderOf(path);
    const std::vector<std::string> names = GoneWritersTemporaries(folder);
    if (names.empty())
        return 0;
    // Old by both clocks: a file system whose clock runs behind ours stamps a live save as older than it is.
    time_t now = std::time(nullptr);
    if (const time_t folderNow = FolderNow(folder, FileName(path)); folderNow > 0)
        now = std::min(now, folderNow);
    return RemoveOrphaned(folder, names, now);
}

TSafeFileWriter::~TSafeFileWriter() {
    Abort();
}

bool TSafeFileWriter::Fail(int error) {
    return Fail(std::strerror(error));
}

bool TSafeFileWriter::Fail(const char *text) {
    LastError = text;
    Good = false;
    return false;
}

bool TSafeFileWriter::Open(const std::string &path) {
    Abort();
    LastError.clear();
    // A link stays a link: its target gets the new contents.
    if (!FinalTarget(path, Target))
        return Fail(ELOOP);
    const std::string folder = FolderOf(Target), name = FileName(Target);
    if (name.empty())
        return Fail(EISDIR);
    const size_t nameMax = NameMax(folder);
    if (name.size() > nameMax)
        return Fail(ENAMETOOLONG);
    struct stat st;
    const bool exists = stat(Target.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode))
        return Fail(EISDIR);
    // A FIFO or device would be replaced by a plain file, or a write to it would never end.
    if (exists && !S_ISREG(st.st_mode))
        return Fail("Not a regular file");
    if (exists && !MayWrite(Target, st))
        return Fail(errno);
    // Temporaries that killed writers left in this folder would pile up with every kill.
    RemoveStaleTemporaries(Target);
    // The process id in the name tells a later run whether its writer still runs.
    std::string tmpl = JoinPath(folder, TemporaryNameFor(name, nameMax));
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back(0);
    Fd = mkstemp(buf.data());
    if (Fd < 0)
        return Fail(errno);
    Temp = buf.data();
    Good = true;
    // Keep the target's owner and permissions, or give those a newly created file would get.
    mode_t mask = umask(0);
    umask(mask);
    if (exists)
        KeepOwner(Fd, st);
    fchmod(Fd, exists ? (st.st_mode & 07777) : (0666 & ~mask));
    return Good;
}

bool TSafeFileWriter::Write(const void *data, size_t size) {
    const char *p = static_cast<const char *>(data);
    while (Good && size > 0) {
        ssize_t n = ::write(Fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            Fail(n < 0 ? errno : EIO);
            break;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return Good;
}

bool TSafeFileWriter::Commit() {
    if (Fd < 0)
        return false;
    bool ok = Good;
    if (ok && fsync(Fd) != 0)
        ok = Fail(errno);
    if (close(Fd) != 0 && ok)
        ok = Fail(errno);
    Fd = -1;
    // The target may have become read-only while it was written.
    struct stat st;
    if (ok && stat(Target.c_str(), &st) == 0 && !MayWrite(Target, st))
        ok = Fail(errno);
    if (ok && rename(Temp.c_str(), Target.c_str()) != 0)
        ok = Fail(errno);
    if (!ok)
        unlink(Temp.c_str());
    Temp.clear();
    Good = false;
    return ok;
}

void TSafeFileWriter::Abort() {
    if (Fd >= 0) {
        close(Fd);
        Fd = -1;
    }
    if (!Temp.empty()) {
        unlink(Temp.c_str());
        Temp.clear();
    }
    Good = false;
}

bool WriteFileAtomically(const std::string &path, const std::string &contents, std::string *error) {
    TSafeFileWriter w;
    if (w.Open(path) && w.Write(contents) && w.Commit())
        return true;
    if (error)
        *error = w.Error();
    return false;
}

bool RegularFileIdentity(const std::string &path, TFileIdentity &identity) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    identity = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    return true;
}

bool KeepAside(const std::string &path, const std::string &mark, std::string &kept) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return false;
    if (!S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
        return false;
    }
    if (!MayWrite(path, st)) {
        errno = EACCES;
        return false;
    }
    // Numbered names run out only in a folder that something keeps filling.
    constexpr int MaxNumber = 9999;
    for (int number = 0; number <= MaxNumber; ++number) {
        const std::string name = path + "." + mark + (number > 0 ? "." + std::to_string(number) : "");
        // A second name for the same file: it never replaces another file, and a save that replaces the
        // first name still finds the file there, with its owner and permissions to keep.
        if (link(path.c_str(), name.c_str()) == 0) {
            kept = name;
            return true;
        }
        struct stat other;
        if (errno == EEXIST && lstat(name.c_str(), &other) == 0 && other.st_dev == st.st_dev &&
            other.st_ino == st.st_ino) {
            // Kept under that name already, by a save that then failed.
            kept = name;
            return true;
        }
        if (errno == EEXIST)
            continue;
        if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK && errno != ENOSYS)
            return false;
        // A file system without hard links: the file itself moves to a name nothing holds.
        if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) {
            kept = name;
            return true;
        }
        if (errno == EEXIST)
            continue;
        return false;
    }
    errno = EEXIST;
    return false;
}

int OpenRegularFile(const std::string &path) {
    // A look before opening: opening a device may itself do something.
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return -1;
    if (!S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
        return -1;
    }
    // Without waiting, should the name have become a FIFO since the look.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return -1;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = ENXIO;
        return -1;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

TReadResult ReadFileUpTo(const std::string &path, std::string &contents, uint64_t limit) {
    contents.clear();
    const int fd = OpenRegularFile(path);
    if (fd < 0)
        return TReadResult::CannotOpen;
    struct stat st;
    if (fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_size) > limit) {
        close(fd);
        return TReadResult::TooLarge;
    }
    // A file that grows while it is read is held to the limit all the same.
    TReadResult result = TReadResult::Ok;
    char buf[65536];
    for (;;) {
        const uint64_t room = limit - std::min<uint64_t>(limit, contents.size()) + 1;
        ssize_t n = read(fd, buf, static_cast<size_t>(std::min<uint64_t>(sizeof buf, room)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            result = TReadResult::ReadFailed;
        if (n <= 0)
            break;
        contents.append(buf, static_cast<size_t>(n));
        if (contents.size() > limit) {
            contents.clear();
            result = TReadResult::TooLarge;
            break;
        }
    }
    close(fd);
    return result;
}

bool ReadWholeFile(const std::string &path, std::string &contents) {
    return ReadFileUpTo(path, contents, std::numeric_limits<uint64_t>::max() - 1) == TReadResult::Ok;
}

} // namespace platform

} // namespace scope
