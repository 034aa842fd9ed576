/*
 * Checks a shared library file's ELF header and program headers against the file's real size
 * before the file goes to the loader. CheckImage stats the descriptor, reads the 64-byte header
 * with pread, refuses anything but a 64-bit little-endian shared object of the build's machine,
 * then reads the whole program header table and tests each segment's file range. Because every
 * read is a pread, the descriptor's position is left where it was. CheckImageFile opens and closes
 * a descriptor around CheckImage, and Loadable turns the verdict into true or an error text of the
 * form "path: reason".
 */
#include "LibraryImage.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace libraryimage {

namespace {

// Sizes of the ELF64 file header and of one program header entry; no other layout is accepted.
constexpr uint64_t HeaderSize = 64;
constexpr uint64_t ProgramHeaderSize = 56;
constexpr uint8_t ClassElf64 = 2;
constexpr uint8_t DataLittleEndian = 1;
constexpr uint8_t VersionCurrent = 1;
constexpr uint16_t TypeShared = 3; // ET_DYN
constexpr uint32_t SegmentLoad = 1;
#if defined(__x86_64__)
constexpr uint16_t ThisMachine = 62; // EM_X86_64
#elif defined(__aarch64__)
constexpr uint16_t ThisMachine = 183; // EM_AARCH64
#else
#error "the machine number of this architecture is not known here"
#endif

// Little-endian fields are assembled byte by byte, so the result does not depend on the host's
// byte order or on alignment.
uint16_t Le16(const uint8_t *p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t Le32(const uint8_t *p) {
    return static_cast<uint32_t>(Le16(p)) | static_cast<uint32_t>(Le16(p + 2)) << 16;
}
uint64_t Le64(const uint8_t *p) {
    return static_cast<uint64_t>(Le32(p)) | static_cast<uint64_t>(Le32(p + 4)) << 32;
}

// Loops until exactly size bytes have arrived, retrying on EINTR; end of file (n == 0) counts as
// failure just like an error, so a file that is shorter than expected fails here.
bool ReadAt(int fd, uint8_t *buffer, uint64_t size, uint64_t offset) {
    while (size > 0) {
        const ssize_t n = pread(fd, buffer, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        buffer += n;
        size -= static_cast<uint64_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

// Whether [offset, offset + length) lies inside a file of the given size, without overflow.
bool Inside(uint64_t offset, uint64_t length, uint64_t fileSize) {
    // Example: fileSize 100, offset 90, length 20 gives 90 <= 100 but 20 > 10, so false; an offset
    // near 2^64 fails the first test, and no sum that could wrap is ever formed.
    return offset <= fileSize && length <= fileSize - offset;
}

} // namespace

TImageCheck CheckImage(int fd) {
    struct stat st;
    // A FIFO, directory or device passes fstat but fails S_ISREG, and counts as Unreadable.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0)
        return TImageCheck::Unreadable;
    const uint64_t fileSize = static_cast<uint64_t>(st.st_size);
    if (fileSize < HeaderSize)
        return TImageCheck::HeaderCut;

    uint8_t header[HeaderSize];
    if (!ReadAt(fd, header, HeaderSize, 0))
        return TImageCheck::Unreadable;
    if (header[0] != 0x7F || header[1] != 'E' || header[2] != 'L' || header[3] != 'F')
        return TImageCheck::NotElf;
    // Standard ELF64 offsets: type at 16, machine at 18, version at 20, program header offset at
    // 32, entry size at 54 and entry count at 56.
    const uint16_t type = Le16(header + 16), machine = Le16(header + 18);
    const uint32_t version = Le32(header + 20);
    const uint64_t tableOffset = Le64(header + 32);
    const uint16_t entrySize = Le16(header + 54), entryCount = Le16(header + 56);
    // The loader reads the program headers at its own entry size and refuses any other.
    if (header[4] != ClassElf64 || header[5] != DataLittleEndian || header[6] != VersionCurrent ||
        version != VersionCurrent || type != TypeShared || machine != ThisMachine ||
        entrySize != ProgramHeaderSize)
        return TImageCheck::Foreign;

    // entryCount is at most 65535, so the size is at most 3,669,960 and cannot overflow; a table
    // of zero entries passes with nothing read.
    const uint64_t tableSize = uint64_t{entryCount} * ProgramHeaderSize;
    if (!Inside(tableOffset, tableSize, fileSize))
        return TImageCheck::TableOutside;
    std::vector<uint8_t> table(tableSize);
    if (!ReadAt(fd, table.data(), tableSize, tableOffset))
        return TImageCheck::Unreadable;
    for (uint64_t i = 0; i < entryCount; ++i) {
        const uint8_t *entry = table.data() + i * ProgramHeaderSize;
        // Within an entry, the type is at 0, the file offset at 8 and the file size at 32.
        const uint32_t segmentType = Le32(entry);
        const uint64_t offset = Le64(entry + 8), fileBytes = Le64(entry + 32);
        // Every segment with file contents is read from the file; a loadable one without any still has
        // the page at its offset mapped (and its tail zeroed) when it does not start on a page boundary.
        if ((fileBytes > 0 || segmentType == SegmentLoad) && !Inside(offset, fileBytes, fileSize))
            return TImageCheck::SegmentOutside;
    }
    return TImageCheck::Complete;
}

TImageCheck CheckImageFile(const std::string &path) {
    // Non-blocking, so that a FIFO in the library's place does not hold the start; it is refused.
    int fd;
    do
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return TImageCheck::Unreadable;
    const TImageCheck check = CheckImage(fd);
    // Once open succeeds, the descriptor is closed whatever the verdict.
    close(fd);
    return check;
}

const char *CheckText(TImageCheck check) {
    switch (check) {
    case TImageCheck::Complete:
        return "a complete shared object";
    case TImageCheck::Unreadable:
        return "cannot be read as a file";
    case TImageCheck::HeaderCut:
        return "shorter than an ELF header";
    case TImageCheck::NotElf:
        return "not an ELF file";
    case TImageCheck::Foreign:
        return "not a 64-bit shared object of this machine";
    case TImageCheck::TableOutside:
        return "program headers past the end of the file";
    case TImageCheck::SegmentOutside:
        return "a segment past the end of the file";
    }
    // Reached only for a value that is none of the enumerators.
    return "unknown";
}

// The error text is written only on refusal; on success the caller's string is left exactly as it
// was.
bool Loadable(const std::string &path, std::string &error) {
    const TImageCheck check = CheckImageFile(path);
    if (check == TImageCheck::Complete)
        return true;
    error = path + ": " + CheckText(check);
    return false;
}

} // namespace libraryimage
