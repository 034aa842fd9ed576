// Typed values at slash-separated paths in one XML document.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <pugixml.hpp>

#include "device/DataTypesTarn.h"

namespace scope {

using TIntArray = std::vector<int32_t>;
using THexArray = std::vector<int32_t>;
// One byte per element: 0 false, 1 true.
using TBoolArray = std::vector<uint8_t>;

// The child of an element that a path segment names, found without a walk over its siblings where there are
// many (an array's items, a module's keys): such a parent gets an index of its children's names the first
// time a look-up passes MinWalk of them, kept as children are appended. Its owner must report every
// appended child and every removal, and Clear it when the document is replaced. Names compare as the
// store's paths do: a segment is in upper case, and a child's name matches it folded (ASCII letters to upper
// case) or exactly.
class TChildIndex {
public:
    // Children a look-up walks before their parent gets an index.
    static constexpr size_t MinWalk = 32;
    enum TMatch {
        // The first element child whose name, upper-cased, is the segment.
        mtFolded,
        // The first child whose name is the segment, as xml_node::child finds it.
        mtExact,
    };

    // Null when no child matches (or no parent is given).
    pugi::xml_node Child(pugi::xml_node parent, const std::string &segment, TMatch match);
    // After the child was appended as the parent's last.
    void Appended(pugi::xml_node parent, pugi::xml_node child);
    // Before every child of the element is removed: its index and those of the elements below it go.
    void RemovingChildren(pugi::xml_node element);
    void Clear() { Parents.clear(); }
    // Parents that have an index.
    size_t Size() const { return Parents.size(); }

private:
    struct TFirst {
        pugi::xml_node Folded;
        pugi::xml_node Exact;
    };
    // By upper-cased name.
    using TNames = std::unordered_map<std::string, TFirst>;

    static void Add(TNames &names, pugi::xml_node child);
    TNames &Build(pugi::xml_node parent);

    std::unordered_map<pugi::xml_node_struct *, TNames> Parents;
};

// A path names one element per segment below the current root, in upper case: "/device/horizontal/memsize"
// is DEVICE/HORIZONTAL/MEMSIZE. Writes create missing elements; reads never do and fall back to the
// caller's default. The file is the compact document re-indented with TABs and CR LF line ends.
//
// Raised where the file text would be larger than the bound it must keep, so that a caller can tell a
// document too large from a path it refuses or a file it cannot write.
class ESettingsTooLarge : public Exception {
public:
    using Exception::Exception;
};

// What the store writes it reads back: a write that would put an element deeper than MaxElementDepth
// raises Exception, one that would grow the file text past MaxFileSize (or the lower bound the caller
// gives) raises ESettingsTooLarge; either changes nothing. The store keeps the size of its file text up to
// date with each write, so the check costs no serialisation; change the document only through the store.
// Reads keep the index of the children they look up to date: no call, not even a read, may run while
// another runs.
class TXMLSettings {
public:
    // No settings tree comes near this depth; a deeper file is refused as damaged, since re-indenting it
    // would make the saved file grow with the square of its depth.
    static constexpr int MaxElementDepth = 64;

    TXMLSettings();
    TXMLSettings(const TXMLSettings &) = delete;
    TXMLSettings &operator=(const TXMLSettings &) = delete;

    // True when the file held a well-formed settings document no deeper than MaxElementDepth whose file
    // text is no larger than sizeLimit, which then replaces the current one. Otherwise the previous document
    // stays (a fresh store gets an empty SETTINGS root) and the result is false. The file text is what the
    // document is saved at, re-indented: a compact file can be far smaller.
    bool LoadFromFile(const std::string &fileName, uint64_t sizeLimit = MaxFileSize);
    // Writes through a temporary file; false leaves the old file as it was and, when asked, gives the cause
    // in the system's words. A text larger than MaxFileSize (only a document changed behind the store's
    // back can be) raises ESettingsTooLarge, the old file kept.
    bool SaveToFile(const std::string &fileName, std::string *error = nullptr) const;
    // The exact text SaveToFile writes.
    std::string FileText() const;
    // Bytes of FileText(), kept by every write.
    uint64_t SavedSize() const { return Saved; }

    void ResetRoot();
    // Paths start at the current root; record arrays point it at one item at a time.
    void SetRoot(pugi::xml_node element) { CurrentRoot = element; }
    pugi::xml_node Root() const { return CurrentRoot; }

    // The element of the path, created as needed; raises Exception for a segment that is no XML name.
    pugi::xml_node GetNode(const std::string &path);
    // Whether the path names an element below the current root: a path without a segment (empty, or
    // slashes alone) names the root itself.
    static bool NamesElementBelowRoot(const std::string &path);
    // Whether the text is a single element name, one segment of a path without its slashes.
    static bool IsElementName(const std::string &name);
    // The element of the path when its type attribute is exactly typeName; null otherwise.
    pugi::xml_node FindTypedNode(const std::string &path, const std::string &typeName) const;

    // A scalar write that grows the file text past sizeLimit is refused like one past MaxFileSize.
    void WriteInt(const std::string &path, int32_t value, uint64_t sizeLimit = MaxFileSize);
    int32_t ReadInt(const std::string &path, int32_t def) const;
    void WriteHex(const std::string &path, uint32_t value);
    uint32_t ReadHex(const std::string &path, uint32_t def) const;
    void WriteBool(const std::string &path, bool value, uint64_t sizeLimit = MaxFileSize);
    bool ReadBool(const std::string &path, bool def) const;
    void WriteFloat(const std::string &path, double value, uint64_t sizeLimit = MaxFileSize);
    double ReadFloat(const std::string &path, double def) const;
    void WriteString(const std::string &path, const std::string &value, uint64_t sizeLimit = MaxFileSize);
    std::string ReadString(const std::string &path, const std::string &def) const;

    // Reads take their length from the default: items outside it are ignored, missing ones keep the
    // default, and one unconvertible item or index gives the whole default back.
    void WriteIntArray(const std::string &path, const TIntArray &values);
    TIntArray ReadIntArray(const std::string &path, const TIntArray &def) const;
    void WriteHexArray(const std::string &path, const THexArray &values);
    THexArray ReadHexArray(const std::string &path, const THexArray &def) const;
    void WriteBoolArray(const std::string &path, const TBoolArray &values);
    TBoolArray ReadBoolArray(const std::string &path, const TBoolArray &def) const;

    // Text of the typed element; raises Exception "Unable to obtain requested value" when there is none.
    std::string ReadText(const std::string &path, const std::string &typeName) const;

    // Arrays of records: each item becomes the current root while its fields are written or read.
    pugi::xml_node BeginArray(const std::string &path, const std::string &typeName, int32_t count);
    pugi::xml_node AddArrayItem(const std::string &path, int32_t index);
    // The length attribute; -1 when the element or attribute is missing, not a number, negative or
    // larger than the items present.
    int32_t ReadArrayLength(const std::string &path, const std::string &typeName) const;
    // The ITEM children of the typed element, in document order; empty when it is missing.
    std::vector<pugi::xml_node> SelectArrayItems(const std::string &path, const std::string &typeName) const;
    // The index attribute of an item; -1 when it is missing or not a number.
    static int32_t ItemIndex(pugi::xml_node item);

    // The element must be one of this store's document.
    void SetAttribute(pugi::xml_node element, const std::string &name, const std::string &value);
    // Raises Exception "Unable to convert hex into cardinal".
    static uint32_t HexToCardinal(const std::string &text);
    // Re-indents a compact serialisation into the file text.
    static std::string Reindent(const std::string &compact);

    // No settings file comes near this size; a larger one (or an endless one) is refused unread.
    static constexpr uint64_t MaxFileSize = 64u << 20;
    // Whether the last LoadFromFile refused its file for being larger than MaxFileSize.
    bool LastFileTooLarge() const { return TooLarge; }
    // Whether the last LoadFromFile refused a settings document for a file text larger than its size limit.
    bool LastDocumentTooLarge() const { return DocumentTooLarge; }

private:
    // The element a write ends at and what the write replaces: the element's own lines when it is there,
    // or the frame of the deepest element there is, which gains the missing ones.
    struct TTarget {
        std::vector<std::string> Segments;
        pugi::xml_node Parent; // deepest element of the path there is
        int ParentLevel = 0;
        size_t Found = 0;    // segments there are
        pugi::xml_node Node; // the path's element when it is there
        int Level = 0;       // its level in the file, the root's 0
        size_t NameLength = 0;
        // Bytes of the file text the write replaces: for an element that is there, only a write that
        // replaces its content measures it.
        uint64_t OldSize = 0;
        uint64_t ChainSize = 0; // bytes of the elements created above the path's element
    };

    pugi::xml_node FindNode(const std::string &path) const;
    // The empty SETTINGS root of a fresh document.
    void AppendRoot();
    void EnsureRoot();
    uint64_t DocumentSize() const;
    // replacesContent: the write replaces everything in the element, so what is there is measured.
    TTarget Target(const std::string &path, bool replacesContent);
    pugi::xml_node Materialise(const TTarget &target);
    pugi::xml_node AppendChild(pugi::xml_node parent, const char *name);
    void RemoveChildren(pugi::xml_node node);
    // The text must be XmlText already.
    void SetText(pugi::xml_node node, const std::string &text);
    // Raises Exception when the write would break a bound; newSize is what replaces target.OldSize.
    void Admit(const TTarget &target, uint64_t newSize, int deepestLevel, uint64_t sizeLimit) const;
    template <typename Change> void Apply(const TTarget &target, uint64_t newSize, Change change);
    void WriteScalar(const std::string &path, const char *typeName, const std::string &text,
                     uint64_t sizeLimit);
    pugi::xml_node WriteArray(const std::string &path, const std::string &typeName, size_t count,
                              const std::vector<std::string> &texts);
    template <typename T, typename Convert>
    std::vector<T> ReadArray(const std::string &path, const char *typeName, const std::vector<T> &def,
                             Convert convert) const;

    pugi::xml_document Document;
    // Mutable: reads look up through it too.
    mutable TChildIndex Children;
    pugi::xml_node CurrentRoot;
    bool TooLarge = false;
    bool DocumentTooLarge = false;
    uint64_t Saved = 0;
};

} // namespace scope
