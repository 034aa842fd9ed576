// Settings files small on disk and large when saved: many small elements nested deep, without line breaks,
// which the program's re-indented file text makes many times larger.
#pragma once

#include <cstdint>
#include <string>

namespace scope {

struct TCompactSettings {
    // The file: SETTINGS holding the head given, then APPCONTAINER with the elements.
    std::string Text;
    // The APPCONTAINER element of Text, as a compact serialisation of a document holding it gives it.
    std::string Container;
};

// A file whose text, saved by the program, is exactly savedSize bytes (some megabytes at least). The head is
// compact settings text put before the container, such as program keys to read back.
TCompactSettings CompactSettings(uint64_t savedSize, const std::string &head = "");

} // namespace scope
