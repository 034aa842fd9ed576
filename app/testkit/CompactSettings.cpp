#include "testkit/CompactSettings.h"

#include <stdexcept>

#include "settings/XMLSettings.h"

namespace scope {

namespace {

// Levels of A below SETTINGS/APPCONTAINER/BULK: each leaf then takes 4 bytes in the file and 65 once saved,
// so a 64 MB file text needs about a million elements.
constexpr int Nesting = 56;
constexpr uint64_t LeafLevel = 3 + Nesting;
// The file text left to the frames, the head and the padding text when the leaves are counted.
constexpr uint64_t Slack = 1u << 20;

// The padding text (one byte at least) ends the deepest element's children; each of its bytes is one of the
// file text.
TCompactSettings Build(uint64_t leaves, uint64_t padding, const std::string &head) {
    TCompactSettings s;
    s.Text.reserve(static_cast<size_t>(head.size() + 4 * leaves + padding + 8 * Nesting + 96));
    s.Text = "<SETTINGS>" + head;
    const size_t container = s.Text.size();
    s.Text += "<APPCONTAINER><BULK>";
    for (int i = 0; i < Nesting; ++i)
        s.Text += "<A>";
    for (uint64_t i = 0; i < leaves; ++i)
        s.Text += "<K/>";
    s.Text += "<P>";
    s.Text.append(static_cast<size_t>(padding), 'x');
    s.Text += "</P>";
    for (int i = 0; i < Nesting; ++i)
        s.Text += "</A>";
    s.Text += "</BULK></APPCONTAINER>";
    s.Container = s.Text.substr(container);
    s.Text += "</SETTINGS>";
    return s;
}

} // namespace

TCompactSettings CompactSettings(uint64_t savedSize, const std::string &head) {
    if (savedSize < 2 * Slack)
        throw std::invalid_argument("CompactSettings: a saved size of some megabytes is needed");
    const uint64_t leaves = (savedSize - Slack) / (LeafLevel + 6);
    // Measured by the program's own re-indent, then padded to the byte.
    const uint64_t measured = TXMLSettings::Reindent(Build(leaves, 1, head).Text).size();
    if (measured > savedSize)
        throw std::invalid_argument("CompactSettings: the head leaves no room");
    return Build(leaves, 1 + savedSize - measured, head);
}

} // namespace scope
