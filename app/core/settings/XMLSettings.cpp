/*
 * Keeps typed settings in an XML document under a SETTINGS root, addressed by slash-separated
 * paths whose segments are folded to upper case. Each write first calls Target to resolve the path
 * and plan byte counts, then Admit to check depth and the size limit against Saved, then Apply to
 * run the change and move Saved by the planned difference. Saved is a running count of the file
 * text's bytes. Reads go through FindNode with exact names, never create anything, and honour a
 * value only when its "type" attribute matches. TChildIndex caches lookups for parents with many
 * children and is keyed by node addresses, so every append and removal must be reported to it.
 * Loading strips tabs and line breaks before parsing; saving re-indents the compact serialisation
 * with tabs and CRLF, the layout that FrameSize counts.
 */
#include "settings/XMLSettings.h"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string_view>

#include "device/DataTypesTarn.h"
#include "format/NumberText.h"
#include "platform/Platform.h"
#include "settings/XmlWellFormed.h"

namespace scope {

namespace {

// A loaded document whose root has any other name is refused, and AppendRoot creates a root of
// this name.
const char *const RootName = "SETTINGS";
// Element name of array entries, each holding an "index" attribute next to its value text.
const char *const ItemName = "ITEM";

// Folds ASCII letters only and leaves every other byte as it is, so the result never depends on
// locale.
char UpperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string Upper(std::string s) {
    for (char &c : s)
        c = UpperAscii(c);
    return s;
}

std::string Lower(std::string s) {
    for (char &c : s)
        c = LowerAscii(c);
    return s;
}

// Whether the name, upper-cased, is the segment.
bool FoldedEquals(const char *name, const std::string &segment) {
    // The segment is already upper case, so only the name is folded. For example, "Item" matches
    // "ITEM", but "Items" fails when i reaches 4, the segment's size.
    size_t i = 0;
    for (; name[i] != '\0'; ++i)
        if (i == segment.size() || UpperAscii(name[i]) != segment[i])
            return false;
    return i == segment.size();
}

// Folded mode accepts elements only. Exact mode compares raw names, and since segments are upper
// case, only names already stored in upper case can match.
bool Matches(pugi::xml_node child, const std::string &segment, TChildIndex::TMatch match) {
    if (match == TChildIndex::mtFolded)
        return child.type() == pugi::node_element && FoldedEquals(child.name(), segment);
    return segment == child.name();
}

// Non-empty segments of a path, in upper case.
std::vector<std::string> Segments(const std::string &path) {
    // For example, "/a//b/" gives {"A","B"}; an empty path or "/" gives no segments, which means
    // the current root itself.
    std::vector<std::string> result;
    std::string upper = Upper(path);
    size_t pos = 0;
    while (pos < upper.size()) {
        size_t slash = upper.find('/', pos);
        if (slash == std::string::npos)
            slash = upper.size();
        if (slash > pos)
            result.push_back(upper.substr(pos, slash - pos));
        // Skips the slash. At the end slash equals the size, so pos passes it and the loop stops.
        pos = slash + 1;
    }
    return result;
}

// ASCII only: a loaded file must hold ASCII names too.
bool NameStart(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool NameChar(unsigned char c) {
    return NameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// A name that an XML parser reads back; no namespace prefixes.
bool ValidName(const std::string &name) {
    // The first byte must be a letter or '_': "1A" is refused and "A-1" accepted. A colon is never
    // a name byte, which excludes prefixes.
    if (name.empty() || !NameStart(static_cast<unsigned char>(name[0])))
        return false;
    for (char c : name)
        if (!NameChar(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// Concatenated text below an element, as a document object's text property gives it. Walked in document
// order without recursion, so no file can exhaust the stack.
std::string NodeText(pugi::xml_node node) {
    std::string text;
    pugi::xml_node child = node.first_child();
    // Descends into elements that have children. After a leaf or a text it climbs until a sibling
    // exists or it is back at a direct child of node, whose null next sibling ends the loop. For
    // example, <a>x<b>y</b>z</a> gives "xyz".
    while (child) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            text += child.value();
        else if (child.type() == pugi::node_element && child.first_child()) {
            child = child.first_child();
            continue;
        }
        while (!child.next_sibling() && child.parent() != node)
            child = child.parent();
        child = child.next_sibling();
    }
    return text;
}

// Deepest element nesting below the document, root counted as 1; counted without recursion.
int ElementDepth(const pugi::xml_document &document) {
    int depth = 0, deepest = 0;
    pugi::xml_node node = document.first_child();
    while (node) {
        // depth counts elements on the current path. A leaf element undoes its increment at once,
        // and each parent left while climbing takes one off. For <S><A><B/></A></S> the result is
        // 3.
        if (node.type() == pugi::node_element) {
            deepest = std::max(deepest, ++depth);
            if (node.first_child()) {
                node = node.first_child();
                continue;
            }
            --depth;
        }
        while (!node.next_sibling() && node.parent() != document) {
            node = node.parent();
            --depth;
        }
        node = node.next_sibling();
    }
    return deepest;
}

// Bytes each byte of a text or an attribute value takes in the compact serialisation, taken from the
// document object itself so that the count follows its escaping ('&' -> "&amp;", '"' -> "&quot;", ...).
struct TEscapeCosts {
    // Bytes that byte b takes as element text and inside a double-quoted attribute value. Byte 0
    // costs 0 because a C string ends there.
    uint8_t Text[256];
    uint8_t Attribute[256];
    // Whether every byte but those MayEscape lets through stands for itself.
    bool OthersPlain;
};

// The bytes the document object may write otherwise than as themselves.
bool MayEscape(unsigned char b) {
    return b < 0x20 || b == '&' || b == '<' || b == '>' || b == '"' || b == '\'';
}

const TEscapeCosts &EscapeCosts() {
    // Built once, on first use. Each byte 1 to 255 is saved alone as a text and then as an
    // attribute value, and the fixed wrapper lengths are subtracted. For '&' in text,
    // "<a>&amp;</a>" is 12 bytes, and 12 - 7 gives 5.
    static const TEscapeCosts costs = [] {
        TEscapeCosts c{};
        c.Text[0] = c.Attribute[0] = 0;
        c.OthersPlain = true;
        for (int b = 1; b < 256; ++b) {
            const std::string one(1, static_cast<char>(b));
            pugi::xml_document probe;
            pugi::xml_node a = probe.append_child("a");
            a.append_child(pugi::node_pcdata).set_value(one.c_str());
            std::ostringstream text;
            probe.save(text, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
            // The text child goes before the attribute is added, so the second save holds only the
            // attribute in an otherwise empty element.
            a.remove_child(a.first_child());
            a.append_attribute("v").set_value(one.c_str());
            std::ostringstream attribute;
            probe.save(attribute, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
            // "<a>X</a>" and "<a v=\"X\"/>" around the byte.
            c.Text[b] = static_cast<uint8_t>(text.str().size() - 7);
            c.Attribute[b] = static_cast<uint8_t>(attribute.str().size() - 9);
            if (!MayEscape(static_cast<unsigned char>(b)) && (c.Text[b] != 1 || c.Attribute[b] != 1))
                c.OthersPlain = false;
        }
        return c;
    }();
    return costs;
}

// If no byte is a candidate and every other byte stands for itself, the size is the length.
// Otherwise every byte's cost is summed.
uint64_t EscapedSize(std::string_view text, const uint8_t (&cost)[256]) {
    // Long texts rarely hold a byte that escapes: a count that vectorises finds out first.
    // Eight bytes at a time: whether any is below 0x20 or one of the five characters that may escape.
    const uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    // Nonzero when some byte of v is zero. XOR-ing v with a repeated character turns each byte
    // equal to that character into zero.
    const auto hasZero = [&](uint64_t v) { return (v - ones) & ~v & highs; };
    bool candidates = false;
    size_t i = 0;
    for (; i + 8 <= text.size() && !candidates; i += 8) {
        uint64_t v;
        std::memcpy(&v, text.data() + i, 8);
        // The first term is set when some byte is below 0x20. A set result only sends the text to
        // the exact per-byte sum.
        candidates = ((v - ones * 0x20) & ~v & highs) | hasZero(v ^ (ones * '&')) |
                     hasZero(v ^ (ones * '<')) | hasZero(v ^ (ones * '>')) | hasZero(v ^ (ones * '"')) |
                     hasZero(v ^ (ones * '\''));
    }
    // Tail bytes after the last full block of eight. Both loops stop at the first candidate.
    for (; i < text.size() && !candidates; ++i)
        candidates = MayEscape(static_cast<unsigned char>(text[i]));
    if (!candidates && EscapeCosts().OthersPlain)
        return text.size();
    uint64_t size = 0;
    for (char c : text)
        size += cost[static_cast<uint8_t>(c)];
    return size;
}

uint64_t TextSize(std::string_view text) {
    return EscapedSize(text, EscapeCosts().Text);
}

// ' name="value"' in the compact serialisation.
uint64_t AttributeSize(std::string_view name, std::string_view value) {
    // The 4 counts the space, '=' and both quotes. For name "type" and value "int", 4 + 4 + 3
    // gives 11, the length of ' type="int"'.
    return 4 + name.size() + EscapedSize(value, EscapeCosts().Attribute);
}

uint64_t AttributesSize(pugi::xml_node element) {
    uint64_t size = 0;
    for (pugi::xml_attribute a : element.attributes())
        size += AttributeSize(a.name(), a.value());
    return size;
}

// The attributes' size once each named one holds its value (the element may be one still to create).
uint64_t AttributesSizeWith(pugi::xml_node element,
                            std::initializer_list<std::pair<const char *, std::string_view>> values) {
    // Takes away the old attribute's size and adds the new one, counting the value as PutAttribute
    // stores it, after XmlText. A null element yields no attributes, so only the new ones are
    // counted.
    uint64_t size = AttributesSize(element);
    for (const auto &[name, value] : values) {
        if (pugi::xml_attribute old = element.attribute(name))
            size -= AttributeSize(old.name(), old.value());
        size += xmlcheck::IsXmlText(value) ? AttributeSize(name, value)
                                           : AttributeSize(name, xmlcheck::XmlText(value));
    }
    return size;
}

// How an element is laid out in the file text: empty (one self-closing line), with texts only (one line),
// or with child elements (opening and closing lines of their own).
enum TLayout { lyEmpty, lyText, lyElements };

TLayout LayoutOf(pugi::xml_node element) {
    if (!element.first_child())
        return lyEmpty;
    // Writes append elements: the last child tells at once for a parent they grew, whatever texts come first.
    if (element.last_child().type() == pugi::node_element)
        return lyElements;
    // Falls back to a scan when elements come earlier and the last child is text.
    for (pugi::xml_node child : element.children())
        if (child.type() == pugi::node_element)
            return lyElements;
    return lyText;
}

// Bytes of an element's own lines in the file text (Reindent of the compact serialisation), without its
// attributes and texts: indentation at its level (the root's is 0), tags and line ends.
uint64_t FrameSize(int level, size_t nameLength, TLayout layout) {
    // For example, element "A" at level 2 holding text is 2 tabs + "<A>" + "</A>" + CRLF, which is
    // 2 + 2*1 + 7 = 11 bytes. The root "S" with children is "<S>" CRLF + "</S>" CRLF, which is 11
    // bytes.
    const uint64_t l = static_cast<uint64_t>(level), n = nameLength;
    switch (layout) {
    case lyEmpty:
        return l + n + 5; // <N/>CRLF
    case lyText:
        return l + 2 * n + 7; // <N>...</N>CRLF
    default:
        return 2 * l + 2 * n + 9; // <N>CRLF ... </N>CRLF
    }
}

uint64_t TextsSize(pugi::xml_node element) {
    uint64_t size = 0;
    // A CDATA section's 12 bytes are "<![CDATA[" and "]]>". Other node kinds add nothing here.
    for (pugi::xml_node child : element.children()) {
        if (child.type() == pugi::node_pcdata)
            size += TextSize(child.value());
        else if (child.type() == pugi::node_cdata)
            size += 12 + std::char_traits<char>::length(child.value()); // <![CDATA[...]]>
    }
    return size;
}

uint64_t OwnSize(pugi::xml_node element, int level) {
    return FrameSize(level, std::char_traits<char>::length(element.name()), LayoutOf(element)) +
           AttributesSize(element) + TextsSize(element);
}

// Bytes of the element and everything below it in the file text; walked without recursion.
uint64_t SubtreeSize(pugi::xml_node top, int level) {
    // Only elements are added: each one's OwnSize already holds its texts. level rises on each
    // descent and falls on each climb. The walk stops on its return to top, so top's siblings are
    // never counted.
    uint64_t size = 0;
    pugi::xml_node node = top;
    while (node) {
        if (node.type() == pugi::node_element) {
            size += OwnSize(node, level);
            if (pugi::xml_node child = node.first_child()) {
                node = child;
                ++level;
                continue;
            }
        }
        while (node != top && !node.next_sibling()) {
            node = node.parent();
            --level;
        }
        if (node == top)
            break;
        node = node.next_sibling();
    }
    return size;
}

// The element's level in the file: the number of elements above it.
int LevelOf(pugi::xml_node element) {
    int level = 0;
    // Stops at the document node, so the root has level 0, as FrameSize expects.
    for (pugi::xml_node up = element.parent(); up && up.type() == pugi::node_element; up = up.parent())
        ++level;
    return level;
}

// Removing first keeps a name from appearing twice; an updated attribute moves to the end. The
// stored value passes through XmlText, and a failure throws.
void PutAttribute(pugi::xml_node element, const std::string &name, const std::string &value) {
    element.remove_attribute(name.c_str());
    pugi::xml_attribute attr = element.append_attribute(name.c_str());
    if (!attr || !attr.set_value(xmlcheck::XmlText(value).c_str()))
        throw Exception("Unable to set attribute \"" + name + "\"");
}

// Always eight upper-case digits, zero-padded: 255 gives "000000FF".
std::string HexText(uint32_t value) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text(8, '0');
    for (int i = 7; i >= 0; --i) {
        text[static_cast<size_t>(i)] = digits[value & 15];
        value >>= 4;
    }
    return text;
}

bool ParseFloatText(const std::string &text, double &value) {
    // The text is normalised against the platform's decimal separator before parsing.
    char sep = platform::DecimalSeparator();
    return numtext::TryParseFloat(numtext::NormaliseSeparators(text, sep), sep, value);
}

// Turns HexToCardinal's exception into false. The bits are kept as int32_t, so "FFFFFFFF" gives
// -1.
bool ParseHexText(const std::string &text, int32_t &value) {
    try {
        value = static_cast<int32_t>(TXMLSettings::HexToCardinal(text));
        return true;
    } catch (const Exception &) {
        return false;
    }
}

} // namespace

// Parents with no index are walked linearly. After MinWalk children without a match, the whole
// child list is indexed and the lookup is answered from the index, which keeps the same first
// match a walk would find. A null parent or no match gives a null node.
pugi::xml_node TChildIndex::Child(pugi::xml_node parent, const std::string &segment, TMatch match) {
    if (!parent)
        return {};
    // Keyed by the node's address, so an entry is valid only while that node's memory holds it.
    // RemovingChildren and Clear keep entries from outliving it.
    const auto indexed = Parents.find(parent.internal_object());
    const TNames *names = indexed == Parents.end() ? nullptr : &indexed->second;
    if (!names) {
        size_t walked = 0;
        for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
            if (Matches(child, segment, match))
                return child;
            if (++walked == MinWalk) {
                names = &Build(parent);
                break;
            }
        }
        if (!names)
            return {};
    }
    const auto first = names->find(segment);
    if (first == names->end())
        return {};
    return match == mtFolded ? first->second.Folded : first->second.Exact;
}

// Nameless nodes such as texts are skipped. Children are added in order, so each entry keeps the
// earliest element for folded lookups and the earliest node named in upper case for exact ones.
void TChildIndex::Add(TNames &names, pugi::xml_node child) {
    const char *name = child.name();
    if (*name == '\0')
        return;
    const std::string folded = Upper(name);
    TFirst &first = names[folded];
    if (!first.Folded && child.type() == pugi::node_element)
        first.Folded = child;
    // Only a name in upper case is ever asked for exactly.
    if (!first.Exact && folded == name)
        first.Exact = child;
}

// Clears a reused entry before indexing every child.
TChildIndex::TNames &TChildIndex::Build(pugi::xml_node parent) {
    TNames &names = Parents[parent.internal_object()];
    names.clear();
    for (pugi::xml_node child : parent.children())
        Add(names, child);
    return names;
}

// Only an existing index needs the child. Appended children come last, so they fill only names not
// seen before. An unindexed parent is walked at its next lookup.
void TChildIndex::Appended(pugi::xml_node parent, pugi::xml_node child) {
    if (Parents.empty())
        return;
    const auto indexed = Parents.find(parent.internal_object());
    if (indexed != Parents.end())
        Add(indexed->second, child);
}

void TChildIndex::RemovingChildren(pugi::xml_node element) {
    if (Parents.empty())
        return;
    // Removed nodes' memory is used again: no index may stay behind under their address.
    Parents.erase(element.internal_object());
    // Walks every descendant in document order. The element itself was erased above because its
    // child list is about to change.
    pugi::xml_node node = element.first_child();
    while (node && !Parents.empty()) {
        Parents.erase(node.internal_object());
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (!node.next_sibling() && node.parent() != element)
            node = node.parent();
        node = node.next_sibling();
    }
}

TXMLSettings::TXMLSettings() {}

// Reads at most MaxFileSize bytes; TooLarge records when the file held more. Every tab, LF and CR
// is removed, the bytes Reindent adds as layout.
bool TXMLSettings::LoadFromFile(const std::string &fileName, uint64_t sizeLimit) {
    // The document may be replaced below.
    Children.Clear();
    std::string raw;
    TooLarge = platform::ReadFileUpTo(fileName, raw, MaxFileSize) == platform::TReadResult::TooLarge;
    DocumentTooLarge = false;
    std::string text;
    text.reserve(raw.size());
    for (char c : raw)
        if (c != '\t' && c != '\n' && c != '\r')
            text.push_back(c);

    // A text of spaces alone is a value (a string of spaces) when it is all the element holds; between
    // elements it is layout.
    pugi::xml_document loaded;
    pugi::xml_parse_result parsed = loaded.load_buffer(
        text.data(), text.size(), pugi::parse_default | pugi::parse_ws_pcdata_single, pugi::encoding_utf8);
    // Only a settings document replaces the one held; anything else would silently reset every key.
    bool ok = parsed && xmlcheck::WellFormed(loaded) && xmlcheck::MarkupWellFormed(text) &&
              std::string(loaded.document_element().name()) == RootName &&
              ElementDepth(loaded) <= MaxElementDepth;
    // Measured as it would be saved: a document taken in must be one the program can write back, and a
    // compact file re-indents to many times its size.
    if (ok && SubtreeSize(loaded.document_element(), 0) > sizeLimit) {
        ok = false;
        DocumentTooLarge = true;
    }
    if (ok)
        Document.reset(loaded);
    // A failed first load leaves no root, so a fresh one with version "1" is made. A failed load
    // after a good one keeps the held document.
    if (!Document.document_element())
        AppendRoot();
    ResetRoot();
    // Saved is the byte count of the held document's file text, and each write is checked against
    // it.
    Saved = DocumentSize();
    return ok;
}

// Must produce exactly the layout that FrameSize and SubtreeSize count.
std::string TXMLSettings::FileText() const {
    std::ostringstream compact;
    Document.save(compact, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return Reindent(compact.str());
}

// Serialisation and write failures return false with the message in error. Only an oversized text
// throws, as ESettingsTooLarge, so callers can tell it apart.
bool TXMLSettings::SaveToFile(const std::string &fileName, std::string *error) const {
    std::string text;
    try {
        text = FileText();
    } catch (const std::exception &e) {
        if (error)
            *error = e.what();
        return false;
    }
    // A file the next start would refuse; the file that was there is better kept.
    if (text.size() > MaxFileSize)
        throw ESettingsTooLarge("Settings file text of " + std::to_string(text.size()) + " bytes is past " +
                                std::to_string(MaxFileSize) + " bytes");
    try {
        return platform::WriteFileAtomically(fileName, text, error);
    } catch (const std::exception &e) {
        if (error)
            *error = e.what();
        return false;
    }
}

// Scans the compact text, tracking tags and quoted attribute values. Each opening tag starts a
// line indented by its depth in tabs, and a text stays on its opening tag's line. For example,
// "<S><A>1</A><B/></S>" becomes "<S>" CRLF, TAB "<A>1</A>" CRLF, TAB "<B/>" CRLF, "</S>" CRLF.
// level starts at -1 so the root gets no tab.
std::string TXMLSettings::Reindent(const std::string &compact) {
    std::string out;
    out.reserve(compact.size() + compact.size() / 2);
    std::string tag;
    bool inTag = false;
    char quote = 0;
    bool lastWasOpening = false;
    int level = -1;
    for (size_t i = 0; i < compact.size(); ++i) {
        const char c = compact[i];
        // Outside a tag, a CDATA section is copied through its "]]>", or to the end if it is
        // unterminated.
        if (!inTag && compact.compare(i, 9, "<![CDATA[") == 0) {
            // A CDATA section is text, whatever it holds.
            const size_t end = compact.find("]]>", i + 9);
            const size_t next = end == std::string::npos ? compact.size() : end + 3;
            out.append(compact, i, next - i);
            i = next - 1;
            continue;
        }
        if (!inTag && c == '<') {
            inTag = true;
            quote = 0;
            tag.assign(1, '<');
            continue;
        }
        if (!inTag) {
            out.push_back(c);
            continue;
        }
        tag.push_back(c);
        // An attribute value may hold '>' unescaped: only the lines of elements follow their nesting.
        if (quote) {
            if (c == quote)
                quote = 0;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
            continue;
        }
        if (c != '>')
            continue;
        inTag = false;
        // A closing tag right after its opening tag stays on that line. Otherwise it starts an
        // indented line of its own.
        if (tag.size() > 1 && tag[1] == '/') {
            if (!lastWasOpening)
                out.append(static_cast<size_t>(level > 0 ? level : 0), '\t');
            out += tag;
            out += "\r\n";
            --level;
            lastWasOpening = false;
        } else {
            ++level;
            // An opening tag after another opening tag ends its parent's line.
            if (lastWasOpening)
                out += "\r\n";
            out.append(static_cast<size_t>(level > 0 ? level : 0), '\t');
            out += tag;
            lastWasOpening = true;
            // A tag ending in "/>" opens and closes, so the level is restored and the line ends.
            if (tag.size() >= 2 && tag[tag.size() - 2] == '/') {
                --level;
                out += "\r\n";
                lastWasOpening = false;
            }
        }
    }
    // An unterminated tag is copied as it is.
    if (inTag)
        out += tag;
    return out;
}

void TXMLSettings::ResetRoot() {
    // Reads and writes resolve paths from CurrentRoot.
    CurrentRoot = Document.document_element();
}

bool TXMLSettings::NamesElementBelowRoot(const std::string &path) {
    // "" and "/" name the current root itself, not an element below it.
    return !Segments(path).empty();
}

bool TXMLSettings::IsElementName(const std::string &name) {
    return ValidName(name);
}

void TXMLSettings::AppendRoot() {
    pugi::xml_node root = Document.append_child(RootName);
    if (!root)
        throw Exception("Unable to create the settings document");
    // Throws if the root cannot be created, so no write ever runs on a document without a root.
    PutAttribute(root, "version", "1");
}

void TXMLSettings::EnsureRoot() {
    if (CurrentRoot || Document.document_element())
        return;
    // Writes before the first load start the fresh document a failed load would give.
    AppendRoot();
    ResetRoot();
    Saved = DocumentSize();
}

uint64_t TXMLSettings::DocumentSize() const {
    pugi::xml_node root = Document.document_element();
    // A document with no root counts 0.
    return root ? SubtreeSize(root, 0) : 0;
}

// Every segment is validated before anything changes. Existing elements are then walked with
// folded matching. When all exist, Node is the target and, for a replacing write, OldSize is its
// subtree. Otherwise OldSize is the parent's frame, and ChainSize is that frame as lyElements plus
// the frames of the new elements above the target. For example, root "SETTINGS" with children and
// missing path "A/B" give OldSize 25 and ChainSize 25 + 13 = 38.
TXMLSettings::TTarget TXMLSettings::Target(const std::string &path, bool replacesContent) {
    EnsureRoot();
    if (!CurrentRoot)
        throw Exception("No settings element is selected");
    TTarget t;
    t.Segments = Segments(path);
    // Refused before anything is created: the file must stay readable at the next start.
    for (const std::string &segment : t.Segments)
        if (!ValidName(segment))
            throw Exception("Invalid settings path \"" + path + "\"");
    t.Parent = CurrentRoot;
    t.ParentLevel = LevelOf(CurrentRoot);
    for (; t.Found < t.Segments.size(); ++t.Found) {
        pugi::xml_node found = Children.Child(t.Parent, t.Segments[t.Found], TChildIndex::mtFolded);
        if (!found)
            break;
        t.Parent = found;
        ++t.ParentLevel;
    }
    const size_t missing = t.Segments.size() - t.Found;
    if (missing == 0) {
        t.Node = t.Parent;
        t.Level = t.ParentLevel;
        t.NameLength = std::char_traits<char>::length(t.Node.name());
        if (replacesContent)
            t.OldSize = SubtreeSize(t.Node, t.Level);
        return t;
    }
    // Level of the new leaf. Its own frame is left to the caller's newSize.
    t.Level = t.ParentLevel + static_cast<int>(missing);
    t.NameLength = t.Segments.back().size();
    // The deepest element there is gets child elements; the ones created above the target hold one each.
    t.OldSize = FrameSize(t.ParentLevel, std::char_traits<char>::length(t.Parent.name()), LayoutOf(t.Parent));
    t.ChainSize = FrameSize(t.ParentLevel, std::char_traits<char>::length(t.Parent.name()), lyElements);
    for (size_t i = t.Found; i + 1 < t.Segments.size(); ++i)
        t.ChainSize +=
            FrameSize(t.ParentLevel + static_cast<int>(i - t.Found) + 1, t.Segments[i].size(), lyElements);
    return t;
}

// Appends the missing segments below Parent in upper case, through AppendChild so the index stays
// current. A throw partway leaves the elements made so far, and Apply then recounts.
pugi::xml_node TXMLSettings::Materialise(const TTarget &t) {
    if (t.Node)
        return t.Node;
    pugi::xml_node node = t.Parent;
    for (size_t i = t.Found; i < t.Segments.size(); ++i) {
        node = AppendChild(node, t.Segments[i].c_str());
        if (!node)
            throw Exception("Unable to create settings element \"" + t.Segments[i] + "\"");
    }
    return node;
}

pugi::xml_node TXMLSettings::AppendChild(pugi::xml_node parent, const char *name) {
    pugi::xml_node child = parent.append_child(name);
    if (child)
        Children.Appended(parent, child);
    return child;
}

void TXMLSettings::RemoveChildren(pugi::xml_node node) {
    // Entries must go while the removed nodes can still be walked.
    Children.RemovingChildren(node);
    while (pugi::xml_node child = node.first_child())
        node.remove_child(child);
}

void TXMLSettings::SetText(pugi::xml_node node, const std::string &text) {
    RemoveChildren(node);
    // Empty text leaves the element empty, the lyEmpty layout the callers count.
    if (!text.empty() && !node.append_child(pugi::node_pcdata).set_value(text.c_str()))
        throw Exception("Unable to store value");
}

// deepestLevel is the level of the deepest element the write creates, or -1 when it creates none.
// Levels count from 0 at the root, so level MaxElementDepth - 1 is a depth of MaxElementDepth as
// the load measures it. Only growth is checked: a write that shrinks the file passes even when
// Saved is over the limit.
void TXMLSettings::Admit(const TTarget &t, uint64_t newSize, int deepestLevel, uint64_t sizeLimit) const {
    if (deepestLevel >= MaxElementDepth)
        throw Exception("Settings path deeper than " + std::to_string(MaxElementDepth) + " elements");
    const uint64_t grown = t.ChainSize + newSize;
    if (grown > t.OldSize && Saved + (grown - t.OldSize) > sizeLimit)
        throw ESettingsTooLarge("Settings file would grow past " + std::to_string(sizeLimit) + " bytes");
}

// Success moves Saved by the planned difference without a walk. A throw recounts the whole
// document, then rethrows.
template <typename Change> void TXMLSettings::Apply(const TTarget &t, uint64_t newSize, Change change) {
    try {
        change();
    } catch (...) {
        // Half a change: count again rather than guess.
        Saved = DocumentSize();
        throw;
    }
    Saved = Saved - t.OldSize + t.ChainSize + newSize;
}

// An existing element is returned unchecked. A new one is created empty and counted as lyEmpty
// against MaxFileSize.
pugi::xml_node TXMLSettings::GetNode(const std::string &path) {
    const TTarget t = Target(path, false);
    if (t.Node)
        return t.Node;
    const uint64_t newSize = FrameSize(t.Level, t.NameLength, lyEmpty);
    Admit(t, newSize, t.Level, MaxFileSize);
    pugi::xml_node node;
    Apply(t, newSize, [&] { node = Materialise(t); });
    return node;
}

// Reads walk the same segments with exact names and never create anything.
pugi::xml_node TXMLSettings::FindNode(const std::string &path) const {
    // Segments are upper case and matched exactly, so only elements stored in upper case are
    // found, as writes create them. An empty path gives CurrentRoot, and a missing segment gives a
    // null node.
    pugi::xml_node node = CurrentRoot;
    for (const std::string &segment : Segments(path)) {
        if (!node)
            break;
        node = Children.Child(node, segment, TChildIndex::mtExact);
    }
    return node;
}

pugi::xml_node TXMLSettings::FindTypedNode(const std::string &path, const std::string &typeName) const {
    pugi::xml_node node = FindNode(path);
    if (!node)
        return {};
    // The type must match byte for byte; an element with no "type" attribute is never found.
    pugi::xml_attribute type = node.attribute("type");
    if (!type || typeName != type.value())
        return {};
    return node;
}

void TXMLSettings::SetAttribute(pugi::xml_node element, const std::string &name, const std::string &value) {
    // No elements are created, so only the attribute set's size is compared, with -1 for depth.
    TTarget t;
    t.OldSize = AttributesSize(element);
    const uint64_t newSize = AttributesSizeWith(element, {{name.c_str(), value}});
    Admit(t, newSize, -1, MaxFileSize);
    Apply(t, newSize, [&] { PutAttribute(element, name, value); });
}

void TXMLSettings::WriteScalar(const std::string &path, const char *typeName, const std::string &text,
                               uint64_t sizeLimit) {
    // The same cleaned text is counted and stored, so Saved follows what is written. The write
    // replaces the element's whole content.
    const std::string clean = xmlcheck::XmlText(text);
    const TTarget t = Target(path, true);
    const uint64_t newSize = FrameSize(t.Level, t.NameLength, clean.empty() ? lyEmpty : lyText) +
                             AttributesSizeWith(t.Node, {{"type", typeName}}) + TextSize(clean);
    Admit(t, newSize, t.Node ? -1 : t.Level, sizeLimit);
    Apply(t, newSize, [&] {
        pugi::xml_node node = Materialise(t);
        PutAttribute(node, "type", typeName);
        SetText(node, clean);
    });
}

void TXMLSettings::WriteInt(const std::string &path, int32_t value, uint64_t sizeLimit) {
    WriteScalar(path, "int", std::to_string(value), sizeLimit);
}

int32_t TXMLSettings::ReadInt(const std::string &path, int32_t def) const {
    pugi::xml_node node = FindTypedNode(path, "int");
    int32_t value;
    // The default covers a missing element, a wrong type and an unparsable text.
    return node && numtext::TryParseInt(NodeText(node), value) ? value : def;
}

void TXMLSettings::WriteHex(const std::string &path, uint32_t value) {
    // Hex values are always checked against MaxFileSize.
    WriteScalar(path, "hex", HexText(value), MaxFileSize);
}

uint32_t TXMLSettings::ReadHex(const std::string &path, uint32_t def) const {
    pugi::xml_node node = FindTypedNode(path, "hex");
    int32_t value;
    return node && ParseHexText(NodeText(node), value) ? static_cast<uint32_t>(value) : def;
}

void TXMLSettings::WriteBool(const std::string &path, bool value, uint64_t sizeLimit) {
    WriteScalar(path, "bool", value ? "true" : "false", sizeLimit);
}

bool TXMLSettings::ReadBool(const std::string &path, bool def) const {
    pugi::xml_node node = FindTypedNode(path, "bool");
    if (!node)
        return def;
    // Case-insensitive: "TRUE" reads true, and any other text gives the default.
    std::string text = Lower(NodeText(node));
    return text == "true" ? true : text == "false" ? false : def;
}

void TXMLSettings::WriteFloat(const std::string &path, double value, uint64_t sizeLimit) {
    // Written with the platform's decimal separator, the one ParseFloatText normalises against.
    WriteScalar(path, "float", numtext::FloatToText(value, platform::DecimalSeparator()), sizeLimit);
}

double TXMLSettings::ReadFloat(const std::string &path, double def) const {
    pugi::xml_node node = FindTypedNode(path, "float");
    double value;
    return node && ParseFloatText(NodeText(node), value) ? value : def;
}

void TXMLSettings::WriteString(const std::string &path, const std::string &value, uint64_t sizeLimit) {
    WriteScalar(path, "string", value, sizeLimit);
}

std::string TXMLSettings::ReadString(const std::string &path, const std::string &def) const {
    pugi::xml_node node = FindTypedNode(path, "string");
    // The text is concatenated from every text below the element.
    return node ? NodeText(node) : def;
}

// Replaces the element's content with ITEM children indexed from 0. "length" is count, which
// BeginArray sets while passing no texts. An item "5" at level 2 counts as 17 frame + 10 for '
// index="0"' + 1 = 28 bytes. The deepest new element is an item at Level + 1.
pugi::xml_node TXMLSettings::WriteArray(const std::string &path, const std::string &typeName, size_t count,
                                        const std::vector<std::string> &texts) {
    const TTarget t = Target(path, true);
    uint64_t newSize = FrameSize(t.Level, t.NameLength, texts.empty() ? lyEmpty : lyElements) +
                       AttributesSizeWith(t.Node, {{"type", typeName}, {"length", std::to_string(count)}});
    for (size_t i = 0; i < texts.size(); ++i)
        newSize += FrameSize(t.Level + 1, std::char_traits<char>::length(ItemName),
                             texts[i].empty() ? lyEmpty : lyText) +
                   AttributeSize("index", std::to_string(i)) + TextSize(texts[i]);
    Admit(t, newSize, texts.empty() ? (t.Node ? -1 : t.Level) : t.Level + 1, MaxFileSize);
    pugi::xml_node node;
    Apply(t, newSize, [&] {
        node = Materialise(t);
        RemoveChildren(node);
        PutAttribute(node, "type", typeName);
        PutAttribute(node, "length", std::to_string(count));
        for (size_t i = 0; i < texts.size(); ++i) {
            pugi::xml_node item = AppendChild(node, ItemName);
            if (!item)
                throw Exception("Unable to add an array item");
            PutAttribute(item, "index", std::to_string(i));
            SetText(item, texts[i]);
        }
    });
    return node;
}

// Starts from def, so the result always has def's length. Items without an index attribute, or
// with an index outside def, are skipped, and a later item with the same index overwrites. An
// unparsable index or value returns def whole.
template <typename T, typename Convert>
std::vector<T> TXMLSettings::ReadArray(const std::string &path, const char *typeName,
                                       const std::vector<T> &def, Convert convert) const {
    std::vector<T> result = def;
    pugi::xml_node node = FindTypedNode(path, typeName);
    if (!node)
        return result;
    for (pugi::xml_node item : node.children(ItemName)) {
        int32_t index = -1;
        if (pugi::xml_attribute attr = item.attribute("index")) {
            if (!numtext::TryParseInt(attr.value(), index))
                return def;
        }
        if (index < 0 || static_cast<size_t>(index) >= def.size())
            continue;
        if (!convert(NodeText(item), result[static_cast<size_t>(index)]))
            return def;
    }
    return result;
}

void TXMLSettings::WriteIntArray(const std::string &path, const TIntArray &values) {
    std::vector<std::string> texts;
    for (int32_t value : values)
        texts.push_back(std::to_string(value));
    WriteArray(path, "intarray", values.size(), texts);
}

TIntArray TXMLSettings::ReadIntArray(const std::string &path, const TIntArray &def) const {
    return ReadArray(path, "intarray", def, [](const std::string &text, int32_t &value) {
        return numtext::TryParseInt(text, value);
    });
}

void TXMLSettings::WriteHexArray(const std::string &path, const THexArray &values) {
    std::vector<std::string> texts;
    for (int32_t value : values)
        texts.push_back(HexText(static_cast<uint32_t>(value)));
    WriteArray(path, "hexarray", values.size(), texts);
}

THexArray TXMLSettings::ReadHexArray(const std::string &path, const THexArray &def) const {
    return ReadArray(path, "hexarray", def, ParseHexText);
}

void TXMLSettings::WriteBoolArray(const std::string &path, const TBoolArray &values) {
    std::vector<std::string> texts;
    for (uint8_t value : values)
        texts.push_back(value ? "true" : "false");
    WriteArray(path, "boolarray", values.size(), texts);
}

TBoolArray TXMLSettings::ReadBoolArray(const std::string &path, const TBoolArray &def) const {
    // Always succeeds: an unrecognised text leaves that slot at def's value.
    return ReadArray(path, "boolarray", def, [](const std::string &text, uint8_t &value) {
        std::string lower = Lower(text);
        if (lower == "true")
            value = 1;
        else if (lower == "false")
            value = 0;
        return true;
    });
}

// Unlike the typed readers, throws when the element is missing or its type differs.
std::string TXMLSettings::ReadText(const std::string &path, const std::string &typeName) const {
    pugi::xml_node node = FindTypedNode(path, typeName);
    if (!node)
        throw Exception("Unable to obtain requested value");
    return NodeText(node);
}

pugi::xml_node TXMLSettings::BeginArray(const std::string &path, const std::string &typeName, int32_t count) {
    // A negative count is stored as 0. Items are added later through AddArrayItem.
    return WriteArray(path, typeName, static_cast<size_t>(count < 0 ? 0 : count), {});
}

// An existing element keeps its attributes and texts, so only its frame changes: OldSize is its
// present frame, and newSize is its lyElements frame plus a new empty ITEM with its index
// attribute.
pugi::xml_node TXMLSettings::AddArrayItem(const std::string &path, int32_t index) {
    TTarget t = Target(path, false);
    // The element keeps what it holds and gains one child element.
    if (t.Node)
        t.OldSize = FrameSize(t.Level, t.NameLength, LayoutOf(t.Node));
    const uint64_t newSize = FrameSize(t.Level, t.NameLength, lyElements) +
                             FrameSize(t.Level + 1, std::char_traits<char>::length(ItemName), lyEmpty) +
                             AttributeSize("index", std::to_string(index));
    Admit(t, newSize, t.Level + 1, MaxFileSize);
    pugi::xml_node item;
    Apply(t, newSize, [&] {
        item = AppendChild(Materialise(t), ItemName);
        if (!item)
            throw Exception("Unable to add an array item");
        PutAttribute(item, "index", std::to_string(index));
    });
    return item;
}

int32_t TXMLSettings::ReadArrayLength(const std::string &path, const std::string &typeName) const {
    pugi::xml_node node = FindTypedNode(path, typeName);
    if (!node)
        return -1;
    pugi::xml_attribute attr = node.attribute("length");
    int32_t length;
    // Gives -1 for a missing or mistyped element and for an absent, unparsable or negative length.
    if (!attr || !numtext::TryParseInt(attr.value(), length) || length < 0)
        return -1;
    // A length beyond the items present is damage, not a request for that many records.
    size_t present = 0;
    for (pugi::xml_node item : node.children(ItemName)) {
        (void)item;
        ++present;
    }
    // For example, length 3 with two items gives -1, and length 1 with two items gives 1.
    return static_cast<size_t>(length) > present ? -1 : length;
}

std::vector<pugi::xml_node> TXMLSettings::SelectArrayItems(const std::string &path,
                                                           const std::string &typeName) const {
    std::vector<pugi::xml_node> items;
    // Items come in document order. A missing or mistyped element gives an empty list.
    if (pugi::xml_node node = FindTypedNode(path, typeName))
        for (pugi::xml_node item : node.children(ItemName))
            items.push_back(item);
    return items;
}

int32_t TXMLSettings::ItemIndex(pugi::xml_node item) {
    int32_t index;
    pugi::xml_attribute attr = item.attribute("index");
    // An absent or unparsable index and an explicit "-1" all give -1.
    return attr && numtext::TryParseInt(attr.value(), index) ? index : -1;
}

// Case-insensitive. Digits are read from last to first with weights in powers of 16. An empty text
// gives 0, and any non-hex byte, such as the 'X' of "0x", throws.
uint32_t TXMLSettings::HexToCardinal(const std::string &text) {
    std::string upper = Upper(text);
    uint32_t result = 0;
    uint32_t weight = 1;
    for (size_t i = upper.size(); i-- > 0;) {
        char c = upper[i];
        uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<uint32_t>(c - '0');
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<uint32_t>(c - 'A' + 10);
        else
            throw Exception("Unable to convert hex into cardinal");
        result += weight * digit;
        // Unsigned arithmetic: after eight digits the weight wraps to 0, so further leading digits
        // add nothing.
        weight *= 16;
    }
    return result;
}

} // namespace scope
