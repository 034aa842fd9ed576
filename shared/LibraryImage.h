// A look at a shared library file before it reaches the system loader. dlopen maps the file's segments
// without checking them against its length and touches them, so a copy cut short (an interrupted copy)
// ends the process with SIGBUS; a file refused here is reported as one that does not load.
#pragma once

#include <string>

namespace libraryimage {

enum class TImageCheck {
    Complete,
    Unreadable,     // cannot be opened, read, or is not a regular file
    HeaderCut,      // shorter than an ELF file header
    NotElf,         // no ELF magic
    Foreign,        // not a 64-bit little-endian shared object of this machine
    TableOutside,   // the program header table reaches past the end of the file
    SegmentOutside, // a segment's contents reach past the end of the file
};

// Checks the file behind an open descriptor: the ELF file header and the program headers, read through
// the descriptor, and every segment the loader maps or reads against the file's size.
TImageCheck CheckImage(int fd);
// The same for a file by path, opened once for the check.
TImageCheck CheckImageFile(const std::string &path);
const char *CheckText(TImageCheck check);

// True when the file may go to dlopen; otherwise false, with why in the error text.
bool Loadable(const std::string &path, std::string &error);

} // namespace libraryimage
