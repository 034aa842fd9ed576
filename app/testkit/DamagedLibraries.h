// Damaged copies of a built shared library, as an interrupted copy or a broken file leaves them, with the
// finding the library check must give each. Header only, on the standard library alone, so that the
// driver's tests use it too.
#pragma once

#include "LibraryImage.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace scope {

struct TDamagedLibrary {
    std::string Name;
    std::string Bytes;
    libraryimage::TImageCheck Expected;
};

namespace damaged {

inline uint64_t Get(const std::string &b, size_t at, int bytes) {
    if (at + size_t(bytes) > b.size())
        throw std::runtime_error("library too short for its own headers");
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | uint8_t(b[at + size_t(i)]);
    return v;
}

inline void Put(std::string &b, size_t at, int bytes, uint64_t v) {
    for (int i = 0; i < bytes; ++i, v >>= 8)
        b[at + size_t(i)] = char(v & 0xFF);
}

inline std::string ReadAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Where program header i starts in the file.
inline size_t HeaderAt(const std::string &b, size_t i) {
    return size_t(Get(b, 32, 8) + i * Get(b, 54, 2));
}

// The index of the first program header of the type that ends last in the file.
inline size_t LastEnding(const std::string &b, uint32_t type) {
    size_t best = SIZE_MAX;
    uint64_t bestEnd = 0;
    for (size_t i = 0; i < Get(b, 56, 2); ++i) {
        const size_t h = HeaderAt(b, i);
        const uint64_t end = Get(b, h + 8, 8) + Get(b, h + 32, 8);
        if (Get(b, h, 4) == type && (best == SIZE_MAX || end > bestEnd)) {
            best = i;
            bestEnd = end;
        }
    }
    if (best == SIZE_MAX)
        throw std::runtime_error("library without a segment of that type");
    return best;
}

} // namespace damaged

// The damaged copies of the library file. A cut at 8 or 64 KB is left out where it would leave every
// segment whole.
inline std::vector<TDamagedLibrary> DamagedCopies(const std::string &libraryPath) {
    using libraryimage::TImageCheck;
    using namespace damaged;
    const std::string whole = ReadAll(libraryPath);
    // Past the end of the last segment's contents a file holds only what the loader never reads (debug
    // sections in a build with them): a cut there leaves a whole library.
    uint64_t contentsEnd = 0;
    for (size_t i = 0; i < Get(whole, 56, 2); ++i)
        contentsEnd = std::max(contentsEnd, Get(whole, HeaderAt(whole, i) + 8, 8) +
                                                Get(whole, HeaderAt(whole, i) + 32, 8));
    std::vector<TDamagedLibrary> out;
    auto cut = [&](const std::string &name, size_t size, TImageCheck expected) {
        if (size < whole.size() && size < contentsEnd)
            out.push_back({name, whole.substr(0, size), expected});
    };
    cut("empty", 0, TImageCheck::HeaderCut);
    cut("cut_in_elf_header", 40, TImageCheck::HeaderCut);
    cut("cut_in_program_headers", HeaderAt(whole, 1) + 20, TImageCheck::TableOutside);
    cut("cut_at_8k", 8192, TImageCheck::SegmentOutside);
    cut("cut_at_64k", 65536, TImageCheck::SegmentOutside);
    const size_t load = HeaderAt(whole, LastEnding(whole, 1));
    cut("cut_one_short_of_segment_end", size_t(Get(whole, load + 8, 8) + Get(whole, load + 32, 8) - 1),
        TImageCheck::SegmentOutside);

    std::string patched = whole;
    const uint64_t fileBytes = whole.size() - Get(whole, load + 8, 8) + 1;
    Put(patched, load + 32, 8, fileBytes);
    Put(patched, load + 40, 8, std::max(fileBytes, Get(whole, load + 40, 8)));
    out.push_back({"segment_past_end", patched, TImageCheck::SegmentOutside});

    std::string text;
    while (text.size() < 16384)
        text += "This is not a library, only a text file that has the name of one.\n";
    out.push_back({"not_elf", text, TImageCheck::NotElf});
    return out;
}

inline void WriteBytes(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), std::streamsize(bytes.size()));
}

} // namespace scope
