/*
 * Tests for TXMLSettings, a settings store that keeps values in a pugixml document under a
 * SETTINGS root and renders it as tab-indented text with CRLF after each line, and for
 * TChildIndex, which speeds up lookups among many sibling elements. Fixture tests each get a
 * folder of their own from TTestFolder, start from a missing, loaded or never-loaded document,
 * then drive writes, reads, saves and loads and compare FileText with the exact text expected.
 * Many cases also check that SavedSize equals FileText().size() after each step, because the size
 * bound is checked against that count. Refused writes and loads are expected to throw Exception or
 * ESettingsTooLarge, or to return false, and the cases check that the document they refused is
 * left as it was.
 */
#include "settings/XMLSettings.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "testkit/CompactSettings.h"
#include "testkit/TestFolder.h"

#include "device/DataTypesTarn.h"
#include "platform/Platform.h"

namespace scope {

namespace fs = std::filesystem;

namespace {

// Stores in a folder of their own per test.
class XMLSettingsTest : public TTestFolder {
protected:
    // A store holding the given file text.
    void LoadText(TXMLSettings &store, const std::string &text) {
        // WriteFile puts the text into the test folder and returns its path. Because ASSERT_TRUE
        // sits in a void helper, a failed load records a fatal failure and leaves only the helper;
        // the calling test keeps running.
        ASSERT_TRUE(store.LoadFromFile(WriteFile("in.xml", text)));
    }
    void LoadFresh(TXMLSettings &store) { EXPECT_FALSE(store.LoadFromFile(PathOf("missing.xml"))); }
};

// One int written under three path segments makes three nested elements with upper-cased names.
// Each level adds one tab, and the saved file is expected to equal FileText byte for byte.
TEST_F(XMLSettingsTest, FreshStoreWritesTheIndentedFileWithCrLfAfterEveryLine) {
    TXMLSettings store;
    LoadFresh(store);
    store.WriteInt("/device/horizontal/memsize", 8192);
    // The element names are the path segments in upper case, and the leaf carries a type attribute
    // naming how its text is to be read.
    const std::string expected = "<SETTINGS version=\"1\">\r\n"
                                 "\t<DEVICE>\r\n"
                                 "\t\t<HORIZONTAL>\r\n"
                                 "\t\t\t<MEMSIZE type=\"int\">8192</MEMSIZE>\r\n"
                                 "\t\t</HORIZONTAL>\r\n"
                                 "\t</DEVICE>\r\n"
                                 "</SETTINGS>\r\n";
    EXPECT_EQ(store.FileText(), expected);
    ASSERT_TRUE(store.SaveToFile(PathOf("settings.xml")));
    EXPECT_EQ(ReadFile(PathOf("settings.xml")), expected);
}

// With no children, the root renders as a single self-closing line that still carries version="1"
// and ends in CRLF.
TEST_F(XMLSettingsTest, EmptyStoreIsOneSelfClosingRoot) {
    TXMLSettings store;
    LoadFresh(store);
    EXPECT_EQ(store.FileText(), "<SETTINGS version=\"1\"/>\r\n");
}

// No LoadFromFile call at all: reads must still return their defaults and an empty item list, and
// the first write builds the same versioned root a fresh store has.
TEST_F(XMLSettingsTest, StoreThatWasNeverLoadedReadsDefaultsAndWritesAFreshDocument) {
    TXMLSettings store;
    EXPECT_EQ(store.ReadInt("/a", 4), 4);
    EXPECT_TRUE(store.SelectArrayItems("/a", "intarray").empty());
    store.WriteInt("/a", 1);
    EXPECT_EQ(store.FileText(), "<SETTINGS version=\"1\">\r\n\t<A type=\"int\">1</A>\r\n</SETTINGS>\r\n");
}

// Each Write* call has one text form and one type attribute, and each form reads back through the
// matching Read* call after a save and a load.
TEST_F(XMLSettingsTest, EveryValueTypeHasItsTextForm) {
    TXMLSettings store;
    LoadFresh(store);
    store.WriteInt("/a/int", -42);
    // Hex values are written as eight upper-case digits, zero-padded: 255 becomes 000000FF.
    store.WriteHex("/a/hex", 255);
    // Casting -1 to uint32_t gives 0xFFFFFFFF, the largest value, written as FFFFFFFF.
    store.WriteHex("/a/allones", static_cast<uint32_t>(-1));
    store.WriteBool("/a/yes", true);
    store.WriteBool("/a/no", false);
    store.WriteFloat("/a/float", 0.7);
    // A large float is expected in exponent form with an upper-case E and no sign or padding on
    // the exponent: 1e20 becomes 1E20.
    store.WriteFloat("/a/big", 1e20);
    // '<' and '&' must be escaped in element text; double quotes are expected to stay as they are.
    store.WriteString("/a/text", "x<y & \"z\"");
    // An empty string still gets its typed element, rendered self-closing.
    store.WriteString("/a/empty", "");
    store.WriteIntArray("/b/ints", {3, -1});
    // The hex array's -2 is written as the 32-bit two's complement FFFFFFFE.
    store.WriteHexArray("/b/hexes", {0x10, -2});
    store.WriteBoolArray("/b/bools", {1, 0});
    // An empty array keeps its type and a length of 0 and self-closes, since it has no ITEM
    // children.
    store.WriteIntArray("/b/none", {});
    const std::string expected = "<SETTINGS version=\"1\">\r\n"
                                 "\t<A>\r\n"
                                 "\t\t<INT type=\"int\">-42</INT>\r\n"
                                 "\t\t<HEX type=\"hex\">000000FF</HEX>\r\n"
                                 "\t\t<ALLONES type=\"hex\">FFFFFFFF</ALLONES>\r\n"
                                 "\t\t<YES type=\"bool\">true</YES>\r\n"
                                 "\t\t<NO type=\"bool\">false</NO>\r\n"
                                 "\t\t<FLOAT type=\"float\">0.7</FLOAT>\r\n"
                                 "\t\t<BIG type=\"float\">1E20</BIG>\r\n"
                                 "\t\t<TEXT type=\"string\">x&lt;y &amp; \"z\"</TEXT>\r\n"
                                 "\t\t<EMPTY type=\"string\"/>\r\n"
                                 "\t</A>\r\n"
                                 "\t<B>\r\n"
                                 "\t\t<INTS type=\"intarray\" length=\"2\">\r\n"
                                 "\t\t\t<ITEM index=\"0\">3</ITEM>\r\n"
                                 "\t\t\t<ITEM index=\"1\">-1</ITEM>\r\n"
                                 "\t\t</INTS>\r\n"
                                 "\t\t<HEXES type=\"hexarray\" length=\"2\">\r\n"
                                 "\t\t\t<ITEM index=\"0\">00000010</ITEM>\r\n"
                                 "\t\t\t<ITEM index=\"1\">FFFFFFFE</ITEM>\r\n"
                                 "\t\t</HEXES>\r\n"
                                 "\t\t<BOOLS type=\"boolarray\" length=\"2\">\r\n"
                                 "\t\t\t<ITEM index=\"0\">true</ITEM>\r\n"
                                 "\t\t\t<ITEM index=\"1\">false</ITEM>\r\n"
                                 "\t\t</BOOLS>\r\n"
                                 "\t\t<NONE type=\"intarray\" length=\"0\"/>\r\n"
                                 "\t</B>\r\n"
                                 "</SETTINGS>\r\n";
    EXPECT_EQ(store.FileText(), expected);

    // What was written reads back from the saved file.
    ASSERT_TRUE(store.SaveToFile(PathOf("s.xml")));
    // A second store, loaded from the saved file, checks that every form parses back to the value
    // written.
    TXMLSettings back;
    ASSERT_TRUE(back.LoadFromFile(PathOf("s.xml")));
    EXPECT_EQ(back.ReadInt("/a/int", 0), -42);
    EXPECT_EQ(back.ReadHex("/a/hex", 0), 255u);
    EXPECT_EQ(back.ReadHex("/a/allones", 0), 0xFFFFFFFFu);
    EXPECT_TRUE(back.ReadBool("/a/yes", false));
    EXPECT_FALSE(back.ReadBool("/a/no", true));
    EXPECT_DOUBLE_EQ(back.ReadFloat("/a/float", 0), 0.7);
    EXPECT_DOUBLE_EQ(back.ReadFloat("/a/big", 0), 1e20);
    EXPECT_EQ(back.ReadString("/a/text", ""), "x<y & \"z\"");
    // An empty string element exists, so the read returns "" and not the default.
    EXPECT_EQ(back.ReadString("/a/empty", "default"), "");
    EXPECT_EQ(back.ReadIntArray("/b/ints", {0, 0}), (TIntArray{3, -1}));
    EXPECT_EQ(back.ReadHexArray("/b/hexes", {0, 0}), (THexArray{0x10, -2}));
    EXPECT_EQ(back.ReadBoolArray("/b/bools", {0, 1}), (TBoolArray{1, 0}));
    // Loading and rendering again gives the same text, so a load followed by a save does not
    // change the layout.
    EXPECT_EQ(back.FileText(), expected);
}

// Paths are matched without regard to letter case. Empty segments are skipped, so a doubled slash,
// a missing leading slash and a trailing slash all reach the same element.
TEST_F(XMLSettingsTest, WritesReuseElementsWhateverTheLetterCase) {
    TXMLSettings store;
    LoadFresh(store);
    store.WriteBool("/visual/screen/zoomon", false);
    store.WriteBool("/Visual//SCREEN/ZoomOn", true);
    // The third write reuses ZOOMON as well, so the document still holds one element per level.
    store.WriteBool("visual/screen/zoomon/", true);
    EXPECT_EQ(store.FileText(), "<SETTINGS version=\"1\">\r\n"
                                "\t<VISUAL>\r\n"
                                "\t\t<SCREEN>\r\n"
                                "\t\t\t<ZOOMON type=\"bool\">true</ZOOMON>\r\n"
                                "\t\t</SCREEN>\r\n"
                                "\t</VISUAL>\r\n"
                                "</SETTINGS>\r\n");
}

// A hand-edited file may hold a lower-case element name.
TEST_F(XMLSettingsTest, LowerCaseElementOfAHandEditedFileIsReusedByWritesButNeverRead) {
    TXMLSettings store;
    LoadText(
        store,
        "<SETTINGS version=\"1\">\r\n\t<DEVICE>\r\n\t\t<HORIZONTAL>\r\n"
        "\t\t\t<memsize type=\"int\">4096</memsize>\r\n\t\t</HORIZONTAL>\r\n\t</DEVICE>\r\n</SETTINGS>\r\n");
    // Reads match the upper-cased segment exactly, so the lower-case memsize is not found and the
    // default 11 comes back.
    EXPECT_EQ(store.ReadInt("/device/horizontal/memsize", 11), 11);
    // Writes match in any case, so this write updates the value of the existing memsize element
    // and keeps its lower-case name rather than adding MEMSIZE.
    store.WriteInt("/device/horizontal/memsize", 5);
    EXPECT_EQ(store.FileText(), "<SETTINGS version=\"1\">\r\n"
                                "\t<DEVICE>\r\n"
                                "\t\t<HORIZONTAL>\r\n"
                                "\t\t\t<memsize type=\"int\">5</memsize>\r\n"
                                "\t\t</HORIZONTAL>\r\n"
                                "\t</DEVICE>\r\n"
                                "</SETTINGS>\r\n");
}

// Each scalar reader either parses the whole text of an element of its own type or returns the
// default.
TEST_F(XMLSettingsTest, ScalarReadsConvertOrFallBackToTheDefault) {
    TXMLSettings store;
    LoadText(store, "<SETTINGS>"
                    "<I1 type=\"int\">12a</I1><I2 type=\"int\"> 7</I2><I3 type=\"int\">-15</I3>"
                    "<I4 type=\"int\">99999999999</I4><I5 type=\"hex\">7</I5>"
                    "<B1 type=\"bool\">TRUE</B1><B2 type=\"bool\">False</B2><B3 type=\"bool\">yes</B3>"
                    "<H1 type=\"hex\">ff</H1><H2 type=\"hex\"></H2><H3 type=\"hex\">1G</H3>"
                    "<H4 type=\"hex\">123456789</H4>"
                    "<F1 type=\"float\">0,7</F1><F2 type=\"float\">0.25</F2><F3 type=\"float\">nan</F3>"
                    "<F4 type=\"float\">inf</F4><F5 type=\"float\">0x10</F5><F6 type=\"float\">-1.5E3</F6>"
                    "</SETTINGS>");
    // int
    EXPECT_EQ(store.ReadInt("/i1", 3), 3);
    // A leading space makes " 7" unreadable as an int, so the default 3 comes back.
    EXPECT_EQ(store.ReadInt("/i2", 3), 3);
    // A minus sign is accepted for ints.
    EXPECT_EQ(store.ReadInt("/i3", 3), -15);
    // 99999999999 does not fit in 32 bits, so the read falls back to the default.
    EXPECT_EQ(store.ReadInt("/i4", 3), 3);
    // The text "7" would parse, but the element is typed hex, and the int reader returns the
    // default on any other type.
    EXPECT_EQ(store.ReadInt("/i5", 3), 3) << "wrong type attribute";
    EXPECT_EQ(store.ReadInt("/missing", 3), 3);
    // bool
    EXPECT_TRUE(store.ReadBool("/b1", false));
    // Bool text is compared without regard to case: "TRUE" and "False" both parse.
    EXPECT_FALSE(store.ReadBool("/b2", true));
    // "yes" is not a bool text, so each read gives its own default back; the two lines check both
    // defaults.
    EXPECT_TRUE(store.ReadBool("/b3", true));
    EXPECT_FALSE(store.ReadBool("/b3", false));
    // hex
    EXPECT_EQ(store.ReadHex("/h1", 1), 255u);
    // An empty hex text is expected to read as 0, not as the default, which matches
    // HexToCardinal("") giving 0.
    EXPECT_EQ(store.ReadHex("/h2", 1), 0u);
    // "G" is not a hex digit, so the default 1 comes back.
    EXPECT_EQ(store.ReadHex("/h3", 1), 1u);
    // Nine digits are expected to keep only the low 32 bits: 123456789 hex reads as 0x23456789.
    EXPECT_EQ(store.ReadHex("/h4", 1), 0x23456789u);
    // float under both separators
    for (char separator : {'.', ','}) {
        // Float reads take '.' or ',' as the decimal mark under either separator setting, so 0,7
        // and 0.25 both read the same in both passes of the loop.
        platform::SetDecimalSeparator(separator);
        EXPECT_DOUBLE_EQ(store.ReadFloat("/f1", 9), 0.7) << separator;
        EXPECT_DOUBLE_EQ(store.ReadFloat("/f2", 9), 0.25) << separator;
        // "nan", "inf" and the 0x form are not taken, and each gives the default 9; -1.5E3 is
        // taken and gives -1500.
        EXPECT_DOUBLE_EQ(store.ReadFloat("/f3", 9), 9) << separator;
        EXPECT_DOUBLE_EQ(store.ReadFloat("/f4", 9), 9) << separator;
        EXPECT_DOUBLE_EQ(store.ReadFloat("/f5", 9), 9) << separator;
        EXPECT_DOUBLE_EQ(store.ReadFloat("/f6", 9), -1500) << separator;
    }
}

// Written floats use the separator set at the time of the write, and reads accept either
// separator.
TEST_F(XMLSettingsTest, FloatWrittenUnderACommaLocaleReadsBackUnderAPointLocale) {
    TXMLSettings store;
    LoadFresh(store);
    // Under ',' the value 0.7 is written as 0,7.
    platform::SetDecimalSeparator(',');
    store.WriteFloat("/v", 0.7);
    store.WriteFloat("/nan", std::numeric_limits<double>::quiet_NaN());
    ASSERT_TRUE(store.SaveToFile(PathOf("c.xml")));
    EXPECT_NE(ReadFile(PathOf("c.xml")).find("<V type=\"float\">0,7</V>"), std::string::npos);
    EXPECT_NE(ReadFile(PathOf("c.xml")).find("<NAN type=\"float\">N/A</NAN>"), std::string::npos);
    platform::SetDecimalSeparator('.');
    TXMLSettings back;
    ASSERT_TRUE(back.LoadFromFile(PathOf("c.xml")));
    EXPECT_DOUBLE_EQ(back.ReadFloat("/v", 0), 0.7);
    // N/A does not parse as a float, so the read gives the default 2.
    EXPECT_DOUBLE_EQ(back.ReadFloat("/nan", 2), 2);
}

// An array read returns exactly as many values as the default holds, filled by item index and
// falling back to the default where an item is absent.
TEST_F(XMLSettingsTest, ArrayReadsTakeTheirLengthFromTheDefault) {
    TXMLSettings store;
    LoadText(store,
             "<SETTINGS>"
             "<LONG type=\"intarray\" length=\"3\"><ITEM index=\"0\">5</ITEM><ITEM index=\"1\">6</ITEM>"
             "<ITEM index=\"2\">7</ITEM></LONG>"
             "<SPARSE type=\"intarray\" length=\"3\"><ITEM index=\"2\">9</ITEM><ITEM>8</ITEM>"
             "<ITEM index=\"-1\">8</ITEM><ITEM index=\"0\">1</ITEM></SPARSE>"
             "<BADINDEX type=\"intarray\" length=\"2\"><ITEM index=\"0\">5</ITEM><ITEM index=\"x\">6</ITEM>"
             "</BADINDEX>"
             "<BADVALUE type=\"intarray\" length=\"2\"><ITEM index=\"0\">5</ITEM><ITEM index=\"1\">q</ITEM>"
             "</BADVALUE>"
             "<HEX type=\"hexarray\" length=\"2\"><ITEM index=\"1\">ff</ITEM></HEX>"
             "<BADHEX type=\"hexarray\" length=\"2\"><ITEM index=\"0\">1</ITEM><ITEM index=\"1\">z</ITEM>"
             "</BADHEX>"
             "<BOOLS type=\"boolarray\" length=\"3\"><ITEM index=\"0\">TRUE</ITEM>"
             "<ITEM index=\"1\">maybe</ITEM><ITEM index=\"2\">false</ITEM></BOOLS>"
             "</SETTINGS>");
    // The file holds three items, but a default of two values limits the result to indexes 0 and
    // 1.
    EXPECT_EQ(store.ReadIntArray("/long", {0, 0}), (TIntArray{5, 6}));
    // A default of four values reads all three items and keeps the default 0 for index 3.
    EXPECT_EQ(store.ReadIntArray("/long", {0, 0, 0, 0}), (TIntArray{5, 6, 7, 0}));
    // Index 2 gives 9 and index 0 gives 1; the item with no index and the one at -1 are skipped;
    // index 1 is absent and keeps its default 4, so the result is {1, 4, 9}.
    EXPECT_EQ(store.ReadIntArray("/sparse", {4, 4, 4}), (TIntArray{1, 4, 9}));
    // One item with an index that is not a number makes the whole read return the default.
    EXPECT_EQ(store.ReadIntArray("/badindex", {1, 2}), (TIntArray{1, 2}));
    // One item whose int text does not parse makes the whole read return the default as well.
    EXPECT_EQ(store.ReadIntArray("/badvalue", {1, 2}), (TIntArray{1, 2}));
    EXPECT_EQ(store.ReadIntArray("/hex", {1, 2}), (TIntArray{1, 2})) << "wrong type";
    // Only index 1 is present: ff gives 255, and index 0 keeps its default 1.
    EXPECT_EQ(store.ReadHexArray("/hex", {1, 2}), (THexArray{1, 255}));
    // One bad hex item makes the whole hex read return the default.
    EXPECT_EQ(store.ReadHexArray("/badhex", {3, 4}), (THexArray{3, 4}));
    // Bool items fall back one by one: TRUE gives 1, "maybe" keeps its default 1, and false gives
    // 0, for {1, 1, 0}.
    EXPECT_EQ(store.ReadBoolArray("/bools", {0, 1, 1}), (TBoolArray{1, 1, 0}));
    EXPECT_EQ(store.ReadBoolArray("/missing", {0, 1}), (TBoolArray{0, 1}));
}

// An array write clears the element's content first, whether that content was a string or a longer
// array.
TEST_F(XMLSettingsTest, ArrayWriteReplacesEverythingInTheElement) {
    TXMLSettings store;
    LoadFresh(store);
    store.WriteString("/x", "old");
    store.WriteIntArray("/x", {1, 2, 3});
    // Writing {4} over {1, 2, 3} leaves one ITEM and length="1".
    store.WriteIntArray("/x", {4});
    EXPECT_EQ(store.FileText(), "<SETTINGS version=\"1\">\r\n"
                                "\t<X type=\"intarray\" length=\"1\">\r\n"
                                "\t\t<ITEM index=\"0\">4</ITEM>\r\n"
                                "\t</X>\r\n"
                                "</SETTINGS>\r\n");
    store.WriteInt("/x", 7);
    EXPECT_EQ(store.FileText(), "<SETTINGS version=\"1\">\r\n"
                                "\t<X length=\"1\" type=\"int\">7</X>\r\n"
                                "</SETTINGS>\r\n");
}

// Tabs and line breaks in a string survive in memory but not through a save and a load: only
// "abcd" is left after the round trip.
TEST_F(XMLSettingsTest, TabsAndLineBreaksInAStringAreLostAfterSaveAndLoad) {
    TXMLSettings store;
    LoadFresh(store);
    store.WriteString("/s", "a\tb\r\nc\nd");
    EXPECT_EQ(store.ReadString("/s", ""), "a\tb\r\nc\nd");
    ASSERT_TRUE(store.SaveToFile(PathOf("t.xml")));
    TXMLSettings back;
    ASSERT_TRUE(back.LoadFromFile(PathOf("t.xml")));
    EXPECT_EQ(back.ReadString("/s", ""), "abcd");
}

// A text of spaces alone is the element's value and stays; spaces between elements are layout and go. The
// file text and its size follow either way.
TEST_F(XMLSettingsTest, SpacesAloneInAnElementAreItsTextSpacesBetweenElementsAreNot) {
    // A text that is only spaces counts as a value; the same spaces around child elements count as
    // layout.
    TXMLSettings store;
    // A holds only spaces, B a single space, C spaces around a child, E spaces mixed with a tab
    // and a line break; the spaces outside the elements are layout.
    LoadText(store, "<SETTINGS>  <A type=\"string\">   </A>  <B> </B>\r\n\t<C type=\"string\"> <D/> </C>"
                    "<E type=\"string\"> \t\r\n </E></SETTINGS>  ");
    // A's three spaces are its value and read back in full.
    EXPECT_EQ(store.ReadString("/a", "-"), "   ");
    // C's spaces sit beside the element D, so they are layout and C has no string text: the read
    // gives "".
    EXPECT_EQ(store.ReadString("/c", "-"), "");
    // The tab and line break in E are dropped, and its two spaces stay as its value.
    EXPECT_EQ(store.ReadString("/e", "-"), "  ");
    // The rendered text keeps the texts of A, B and E on their elements' lines and lays out C and
    // D like any nesting.
    EXPECT_EQ(store.FileText(), "<SETTINGS>\r\n"
                                "\t<A type=\"string\">   </A>\r\n"
                                "\t<B> </B>\r\n"
                                "\t<C type=\"string\">\r\n"
                                "\t\t<D/>\r\n"
                                "\t</C>\r\n"
                                "\t<E type=\"string\">  </E>\r\n"
                                "</SETTINGS>\r\n");
    // The kept size must match the rendered text after a load that dropped layout text.
    EXPECT_EQ(store.SavedSize(), store.FileText().size());
    // Each step changes the document so that space-only text could end up counted wrongly; the
    // size is checked after each one.
    const struct {
        const char *What;
        std::function<void()> Write;
    } steps[] = {
        {"a child below the spaces", [&] { store.WriteInt("/b/x", 1); }},
        {"spaces over a value", [&] { store.WriteString("/c", "  "); }},
        {"a new value of one space", [&] { store.WriteString("/new/s", " "); }},
        {"spaces in an array item", [&] { store.WriteIntArray("/arr", {1}); }},
    };
    // SCOPED_TRACE names the step in any failure reported inside the loop body.
    for (const auto &step : steps) {
        SCOPED_TRACE(step.What);
        step.Write();
        EXPECT_EQ(store.SavedSize(), store.FileText().size());
    }
    ASSERT_TRUE(store.SaveToFile(PathOf("spaces.xml")));
    TXMLSettings back;
    ASSERT_TRUE(back.LoadFromFile(PathOf("spaces.xml")));
    EXPECT_EQ(back.ReadString("/a", "-"), "   ");
    // C's text was replaced by two spaces, which now count as its value.
    EXPECT_EQ(back.ReadString("/c", "-"), "  ");
    EXPECT_EQ(back.ReadString("/new/s", "-"), " ");
    EXPECT_EQ(back.ReadInt("/b/x", 0), 1);
    // The space of B stands between elements now: layout, gone once read.
    std::string file = ReadFile(PathOf("spaces.xml"));
    ASSERT_EQ(file, store.FileText());
    // "<B> \r\n" is six characters; swapping it for "<B>\r\n" gives what the reloaded store
    // renders once that space is dropped as layout.
    file.replace(file.find("<B> \r\n"), 6, "<B>\r\n");
    EXPECT_EQ(back.FileText(), file);
}

// HexToCardinal takes up to any number of hex digits in either case, with no sign, prefix or
// space, and keeps the low 32 bits.
TEST_F(XMLSettingsTest, HexToCardinal) {
    const std::pair<const char *, uint32_t> good[] = {
        {"ff", 255}, {"", 0}, {"FFFFFFFF", 0xFFFFFFFF}, {"0001", 1}, {"aBc", 0xABC}, {"1000000000", 0},
    };
    for (const auto &[text, value] : good)
        EXPECT_EQ(TXMLSettings::HexToCardinal(text), value) << text;
    for (const char *text : {"1G", " 1", "-1", "0x1", "12345678Z"}) {
        try {
            TXMLSettings::HexToCardinal(text);
            ADD_FAILURE() << text;
        } catch (const Exception &e) {
            EXPECT_STREQ(e.what(), "Unable to convert hex into cardinal") << text;
        }
    }
}

// A load that fails for any reason leaves the earlier document, its values and its text in place.
TEST_F(XMLSettingsTest, DamagedOrForeignFileIsAFailedLoadThatKeepsTheDocument) {
    TXMLSettings store;
    LoadFresh(store);
    EXPECT_EQ(store.FileText(), "<SETTINGS version=\"1\"/>\r\n");
    // The document loaded here, with KEEP set to 1, is what each failed load below must leave
    // standing.
    LoadText(store, "<SETTINGS><KEEP type=\"int\">1</KEEP></SETTINGS>");
    const std::string kept = store.FileText();

    // Each text is either malformed XML, a root other than SETTINGS, including a lower-case
    // settings, or input the document object would take but a strict parser would reject; each one
    // must be refused.
    for (const char *text :
         {"<SETTINGS><KEEP type=\"int\">2</KEEP>", "<OTHER><KEEP type=\"int\">3</KEEP></OTHER>", "",
          "not xml at all", "<settings><KEEP type=\"int\">4</KEEP></settings>",
          // Not well-formed, though the document object takes them.
          "<SETTINGS><KEEP type=\"bool\" type=\"int\">5</KEEP></SETTINGS>",
          "<SETTINGS><KEEP type=\"int\">6</KEEP></SETTINGS><SETTINGS/>",
          "<SETTINGS><KEEP type=\"int\">7</KEEP><S type=\"string\">&#1;</S></SETTINGS>",
          "<SETTINGS><KEEP type=\"int\">8</KEEP><S type=\"string\">\xFF</S></SETTINGS>",
          "<SETTINGS><KEEP type=\"int\" t=\"\xED\xA0\x80\">9</KEEP></SETTINGS>",
          "<SETTINGS><KEEP type=\"int\">10</KEEP><\xC3\x9C type=\"int\">1</\xC3\x9C></SETTINGS>",
          "<SETTINGS><KEEP type=\"int\">11</KEEP><S type=\"string\">&bogus;</S></SETTINGS>",
          "<SETTINGS><KEEP type=\"int\">12</KEEP><S type=\"string\">a &amp b</S></SETTINGS>",
          "<SETTINGS><KEEP type=\"int\" t=\"a<b\">13</KEEP></SETTINGS>",
          "<SETTINGS><KEEP type=\"int\" t=\"&#x;\">14</KEEP></SETTINGS>",
          "<SETTINGS><KEEP type=\"int\">15</KEEP></SETTINGS>text after the root",
          "text before the root<SETTINGS><KEEP type=\"int\">16</KEEP></SETTINGS>",
          "<SETTINGS><KEEP type=\"int\">17</KEEP>",
          // References to characters XML does not allow; the document object ends a text at "&#0;".
          "<SETTINGS><KEEP type=\"int\">18</KEEP><S type=\"string\">ab&#0;cd</S></SETTINGS>",
          "<SETTINGS><KEEP type=\"int\" t=\"&#0;\">19</KEEP></SETTINGS>",
          "<SETTINGS><KEEP type=\"int\">20</KEEP><S type=\"string\">&#x0;&#x00000000;</S></SETTINGS>",
          "<SETTINGS><KEEP type=\"int\">21</KEEP><S type=\"string\">&#xD800;</S></SETTINGS>",
          "<SETTINGS><KEEP type=\"int\">22</KEEP><S type=\"string\">&#xFFFE;</S></SETTINGS>",
          "<SETTINGS><KEEP type=\"int\" t=\"&#x110000;\">23</KEEP></SETTINGS>",
          "<SETTINGS><KEEP type=\"int\">24</KEEP><S type=\"string\">&#4294967337;</S></SETTINGS>",
          "<SETTINGS><KEEP type=\"int\">25</KEEP><S type=\"string\">&#31;</S></SETTINGS>"}) {
        // Each bad file gets its own write; the expected read and text check that nothing of it
        // got in.
        EXPECT_FALSE(store.LoadFromFile(WriteFile("bad.xml", text))) << text;
        EXPECT_EQ(store.ReadInt("/keep", 0), 1) << text;
        EXPECT_EQ(store.FileText(), kept) << text;
    }
    // A missing file is refused and, as with a damaged one, the earlier document stays.
    EXPECT_FALSE(store.LoadFromFile(PathOf("missing.xml")));
    EXPECT_EQ(store.ReadInt("/keep", 0), 1);

    // What strict parsers take loads: a byte-order mark, a declaration, comments, references, CDATA.
    LoadText(store,
             "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- kept -->\r\n"
             "<SETTINGS a=\"&lt;&#62;&#x26;\"><K type=\"string\">&amp;&quot;<![CDATA[<&>]]></K></SETTINGS>"
             "\r\n<!-- end --><?pi x?>\r\n");
    // The entity references expand, and the CDATA contents join the text, giving &"<&>.
    EXPECT_EQ(store.ReadString("/k", ""), "&\"<&>");
    // Every character XML allows may be referred to; inside CDATA and comments "&#0;" is no reference.
    LoadText(store, "<SETTINGS t=\"&#9;&#x10FFFF;\"><!-- &#0; --><K type=\"string\">&#32;&#xE000;&#xFFFD;"
                    "&#65536;<![CDATA[&#0;]]></K></SETTINGS>");
    // Numeric references expand into their UTF-8 bytes in both the element text and the root
    // attribute; the "&#0;" inside CDATA stays as literal text.
    EXPECT_EQ(store.ReadString("/k", ""), " \xEE\x80\x80\xEF\xBF\xBD\xF0\x90\x80\x80&#0;");
    // Root() exposes the document's root element, so its attributes can be read directly.
    EXPECT_EQ(store.Root().attribute("t").value(), std::string("\t\xF4\x8F\xBF\xBF"));

    // A file's own root attributes stay; the version is not consulted.
    LoadText(store, "<SETTINGS version=\"7\" owner=\"x\"><K type=\"int\">3</K></SETTINGS>");
    // version="7" is loaded without complaint and the values are read as usual.
    EXPECT_EQ(store.ReadInt("/k", 0), 3);
    // The root keeps its own attributes, in file order; the store does not put back version="1".
    EXPECT_EQ(store.FileText(),
              "<SETTINGS version=\"7\" owner=\"x\">\r\n\t<K type=\"int\">3</K>\r\n</SETTINGS>\r\n");
}

// Path text is split on '/' and each piece is matched as an element name, so query syntax never
// selects anything.
TEST_F(XMLSettingsTest, PathsAreWalkedSegmentBySegmentNeverEvaluatedAsQueries) {
    TXMLSettings store;
    LoadText(store, "<SETTINGS><A><B type=\"int\">1</B></A><C type=\"int\">2</C></SETTINGS>");
    for (const char *path : {"/a/../c", "/*", "/*/b", "/new/*", "/a[1]/b", "/a/b[.='1']", "/a/'b'", "/a/b/.",
                             "/..//c", "/a/b/text()", "/a | /c"}) {
        // Reads through such paths must not throw and give the default -9.
        EXPECT_NO_THROW(EXPECT_EQ(store.ReadInt(path, -9), -9) << path) << path;
        // Writes through them must throw, since a piece that is not an element name cannot be
        // created.
        EXPECT_THROW(store.WriteInt(path, 5), Exception) << path;
    }
    // Empty segments are skipped, so "//a//b" reaches A/B and reads 1.
    EXPECT_EQ(store.ReadInt("//a//b", 0), 1);
    // None of the refused writes changed the document.
    EXPECT_EQ(store.FileText(), "<SETTINGS>\r\n\t<A>\r\n\t\t<B type=\"int\">1</B>\r\n\t</A>\r\n"
                                "\t<C type=\"int\">2</C>\r\n</SETTINGS>\r\n");
}

// One segment that a write can create, and nothing that walks to another element.
TEST_F(XMLSettingsTest, ElementNameIsExactlyOneSegment) {
    // IsElementName accepts a letter or '_' first, then letters, digits, '-', '.' or '_'; it
    // rejects empty names, slashes, dots alone, spaces, a leading digit or '-', ':', '*', brackets
    // and non-ASCII bytes.
    const struct {
        const char *Name;
        bool Is;
    } cases[] = {{"parmod", true}, {"Wp", true},   {"_x", true},   {"a-b.c_9", true}, {"", false},
                 {"/", false},     {"//", false},  {"/a", false},  {"a/", false},     {"a/b", false},
                 {".", false},     {"..", false},  {"./a", false}, {"a b", false},    {"1st", false},
                 {"-a", false},    {"a:b", false}, {"*", false},   {"a[1]", false},   {"\xc3\xa9", false}};
    // The quotes in the failure message show the empty name and the spaces.
    for (const auto &c : cases) {
        EXPECT_EQ(TXMLSettings::IsElementName(c.Name), c.Is) << '"' << c.Name << '"';
        // What it accepts, a write creates as one element right below the root.
        if (c.Is) {
            TXMLSettings store;
            LoadText(store, "<SETTINGS/>");
            store.WriteInt(std::string("/") + c.Name, 1);
            // Exactly one child below the root: the name was not split into more than one element.
            EXPECT_EQ(std::distance(store.Root().begin(), store.Root().end()), 1) << c.Name;
            EXPECT_EQ(store.ReadInt(std::string("/") + c.Name, 0), 1) << c.Name;
        }
    }
}

// ReadText returns an element's raw text only when its type attribute equals the asked type
// exactly.
TEST_F(XMLSettingsTest, ReadTextNeedsTheTypedElement) {
    TXMLSettings store;
    LoadText(store, "<SETTINGS><V type=\"int\">abc</V></SETTINGS>");
    EXPECT_EQ(store.ReadText("/v", "int"), "abc");
    // A different type, the same type in upper case, and an empty type all throw.
    for (const char *type : {"bool", "INT", ""}) {
        try {
            store.ReadText("/v", type);
            ADD_FAILURE() << type;
        } catch (const Exception &e) {
            EXPECT_STREQ(e.what(), "Unable to obtain requested value");
        }
    }
    // A missing element throws too, rather than giving a default.
    EXPECT_THROW(store.ReadText("/none", "int"), Exception);
}

// Record arrays: BeginArray marks the element with a type and a length and clears its content,
// AddArrayItem returns an ITEM for an index, and SetRoot makes later paths relative to that item
// until ResetRoot.
TEST_F(XMLSettingsTest, RecordArraysAreWrittenItemByItemBelowTheirOwnRoot) {
    TXMLSettings store;
    LoadFresh(store);
    // The stale string is there to show that BeginArray replaces it.
    store.WriteString("/options/exports", "stale");
    store.BeginArray("/options/exports", "exportarray", 2);
    for (int i = 0; i < 2; ++i) {
        store.SetRoot(store.AddArrayItem("/options/exports", i));
        // Below an item root, "name" and "/size/width" both resolve inside the ITEM, with or
        // without a leading slash.
        store.WriteString("name", i == 0 ? "first" : "second");
        store.WriteInt("/size/width", 100 + i);
        // ResetRoot has to come before the next AddArrayItem call, whose path is given from the
        // document root.
        store.ResetRoot();
    }
    // Each ITEM carries its index attribute, and the record fields nest below it with normal
    // indentation.
    const std::string expected = "<SETTINGS version=\"1\">\r\n"
                                 "\t<OPTIONS>\r\n"
                                 "\t\t<EXPORTS type=\"exportarray\" length=\"2\">\r\n"
                                 "\t\t\t<ITEM index=\"0\">\r\n"
                                 "\t\t\t\t<NAME type=\"string\">first</NAME>\r\n"
                                 "\t\t\t\t<SIZE>\r\n"
                                 "\t\t\t\t\t<WIDTH type=\"int\">100</WIDTH>\r\n"
                                 "\t\t\t\t</SIZE>\r\n"
                                 "\t\t\t</ITEM>\r\n"
                                 "\t\t\t<ITEM index=\"1\">\r\n"
                                 "\t\t\t\t<NAME type=\"string\">second</NAME>\r\n"
                                 "\t\t\t\t<SIZE>\r\n"
                                 "\t\t\t\t\t<WIDTH type=\"int\">101</WIDTH>\r\n"
                                 "\t\t\t\t</SIZE>\r\n"
                                 "\t\t\t</ITEM>\r\n"
                                 "\t\t</EXPORTS>\r\n"
                                 "\t</OPTIONS>\r\n"
                                 "</SETTINGS>\r\n";
    EXPECT_EQ(store.FileText(), expected);

    ASSERT_TRUE(store.SaveToFile(PathOf("r.xml")));
    TXMLSettings back;
    ASSERT_TRUE(back.LoadFromFile(PathOf("r.xml")));
    // ReadArrayLength gives the length attribute when the type matches.
    EXPECT_EQ(back.ReadArrayLength("/options/exports", "exportarray"), 2);
    std::vector<std::string> names;
    // SelectArrayItems yields the ITEM nodes in document order, and ItemIndex reads each one's
    // index attribute.
    for (pugi::xml_node item : back.SelectArrayItems("/options/exports", "exportarray")) {
        EXPECT_EQ(TXMLSettings::ItemIndex(item), static_cast<int32_t>(names.size()));
        back.SetRoot(item);
        // One path with a leading slash and one without, both relative to the item root.
        names.push_back(back.ReadString("/name", "") + std::to_string(back.ReadInt("size/width", 0)));
        back.ResetRoot();
    }
    EXPECT_EQ(names, (std::vector<std::string>{"first100", "second101"}));
    // A type other than the element's own gives no items.
    EXPECT_TRUE(back.SelectArrayItems("/options/exports", "intarray").empty());
}

// ReadArrayLength returns -1 when the length attribute is not a number, is negative, is too large
// or is missing.
TEST_F(XMLSettingsTest, ArrayLengthThatIsDamagedCountsAsMissing) {
    TXMLSettings store;
    LoadText(store, "<SETTINGS>"
                    "<OK type=\"rec\" length=\"2\"><ITEM index=\"0\"/><ITEM index=\"1\"/></OK>"
                    "<FEWER type=\"rec\" length=\"1\"><ITEM index=\"0\"/><ITEM index=\"1\"/></FEWER>"
                    "<NAN type=\"rec\" length=\"two\"><ITEM index=\"0\"/></NAN>"
                    "<HUGE type=\"rec\" length=\"2000000000\"><ITEM index=\"0\"/></HUGE>"
                    "<NEG type=\"rec\" length=\"-3\"/>"
                    "<NOLEN type=\"rec\"><ITEM index=\"0\"/></NOLEN>"
                    "</SETTINGS>");
    const std::pair<const char *, int32_t> cases[] = {
        {"/ok", 2}, {"/fewer", 1}, {"/nan", -1}, {"/huge", -1}, {"/neg", -1}, {"/nolen", -1}, {"/none", -1}};
    for (const auto &[path, length] : cases)
        EXPECT_EQ(store.ReadArrayLength(path, "rec"), length) << path;
    // A mismatched type also gives -1.
    EXPECT_EQ(store.ReadArrayLength("/ok", "other"), -1);
}

// A failed save returns false, leaves any existing target untouched and leaves no other file
// behind.
TEST_F(XMLSettingsTest, FailedSaveLeavesTheOldFileAndReportsFalse) {
    TXMLSettings store;
    LoadFresh(store);
    store.WriteInt("/v", 1);
    const std::string target = WriteFile("ro.xml", "old contents");
    // Mode 0444 makes the target read-only.
    chmod(target.c_str(), 0444);
    EXPECT_FALSE(store.SaveToFile(target));
    EXPECT_EQ(ReadFile(target), "old contents");
    // A path whose folders do not exist fails as well.
    EXPECT_FALSE(store.SaveToFile(PathOf("no/such/folder/s.xml")));
    // No temporary file is left behind.
    int entries = 0;
    // ro.xml should be the only entry left in the folder, so no partial file remains from either
    // failed save.
    for (const auto &entry : fs::directory_iterator(Folder)) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

// Reindent puts each tag on its own line, indented by nesting, and keeps text that sits outside
// tags.
TEST_F(XMLSettingsTest, ReindentKeepsTextOutsideTagsAndHandlesNesting) {
    const std::pair<const char *, const char *> cases[] = {
        {"<R/>", "<R/>\r\n"},
        {"<R><A/><B/></R>", "<R>\r\n\t<A/>\r\n\t<B/>\r\n</R>\r\n"},
        {"<R><A>t</A></R>\n", "<R>\r\n\t<A>t</A>\r\n</R>\r\n\n"},
        {"<R><A><B><C>x</C></B></A><D>y</D></R>",
         "<R>\r\n\t<A>\r\n\t\t<B>\r\n\t\t\t<C>x</C>\r\n\t\t</B>\r\n\t</A>\r\n\t<D>y</D>\r\n</R>\r\n"},
        // A '>' in an attribute value or a CDATA section is no tag: the lines still follow the nesting.
        {"<R a=\"x>y\"><A b=\"1>\"/><B/></R>", "<R a=\"x>y\">\r\n\t<A b=\"1>\"/>\r\n\t<B/>\r\n</R>\r\n"},
        {"<R><![CDATA[<A>]]><B/></R>", "<R><![CDATA[<A>]]>\r\n\t<B/>\r\n</R>\r\n"},
    };
    // The "\n" after the root in the third case is kept after the added CRLF; a '>' inside a
    // quoted attribute value or inside CDATA does not end a tag.
    for (const auto &[compact, text] : cases)
        EXPECT_EQ(TXMLSettings::Reindent(compact), text) << compact;
}

// The size the store keeps is what every bound is checked against: it must be the file text's, exactly,
// whatever the write and whatever the loaded file held.
TEST_F(XMLSettingsTest, SavedSizeIsTheFileTextsAfterEveryWrite) {
    // Each step is checked right after it runs, so that a size left wrong by one step shows up
    // before later steps can hide it.
    TXMLSettings store;
    // The loaded file mixes content with CDATA, escapes, '>' in attribute values, a lower-case
    // element and nesting, each of which its rendered size must account for.
    LoadText(store, "<SETTINGS version=\"1\" note=\"a>b &amp; &quot;c&quot; 'd'\">\r\n"
                    "\t<Mixed>lead<![CDATA[<kept> & ]]><Inner x=\"&lt;\"/>tail &gt;</Mixed>\r\n"
                    "\t<Odd x=\"1>2\"/>\r\n"
                    "\t<lower type=\"int\">1</lower>\r\n"
                    "\t<Tree><A><B><C/></B></A><D>d</D></Tree>\r\n"
                    "</SETTINGS>\r\n");
    // Each step is a different kind of document change, named for SCOPED_TRACE.
    const struct {
        const char *What;
        std::function<void()> Write;
    } steps[] = {
        {"nothing yet", [] {}},
        {"a new nested path", [&] { store.WriteInt("/new/deep/er/value", -2147483647 - 1); }},
        {"a longer text in place", [&] { store.WriteString("/new/deep/er/value", "longer than before"); }},
        {"an empty text", [&] { store.WriteString("/new/deep/er/value", ""); }},
        {"texts that escape", [&] { store.WriteString("/esc", "& < > \" ' \t\r\n ]]>"); }},
        {"text dropped by cleaning",
         [&] {
             // \x01 and \xFF are removed before storing, so the size must count the cleaned text.
             store.WriteString("/bad", "a\x01\xFF"
                                       "b");
         }},
        {"an element reused whatever its case", [&] { store.WriteBool("/LOWER", true); }},
        {"a subtree replaced by a value", [&] { store.WriteFloat("/tree", 2.5); }},
        {"mixed content replaced", [&] { store.WriteHex("/mixed", 0xABCDEF01u); }},
        {"a child below a text", [&] { store.WriteInt("/esc/child", 3); }},
        {"arrays",
         [&] {
             // Three arrays of different kinds below one new parent, each adding ITEM lines.
             store.WriteIntArray("/arr/i", {1, -22, 333});
             store.WriteHexArray("/arr/h", {0x10, -1});
             store.WriteBoolArray("/arr/b", {1, 0});
         }},
        {"an array replaced by an empty one", [&] { store.WriteIntArray("/arr/i", {}); }},
        {"an array over a value", [&] { store.WriteBoolArray("/esc", {1}); }},
        {"records",
         [&] {
             // Two records under /rec, each with a string that needs escaping and an array of its
             // own.
             store.BeginArray("/rec", "rows", 2);
             for (int32_t i = 0; i < 2; ++i) {
                 store.SetRoot(store.AddArrayItem("/rec", i));
                 store.WriteString("/name", "row \"" + std::to_string(i) + "\"");
                 store.WriteIntArray("/cols", {i});
                 store.ResetRoot();
             }
         }},
        {"an item below a path still to create", [&] { store.AddArrayItem("/more/rec", 7); }},
        {"attributes",
         [&] {
             // An attribute value with quotes, '<', '&', '>', tab, line feed and carriage return,
             // which must be escaped in the file.
             store.SetAttribute(store.GetNode("/attr"), "note", "q\"<&>\t\n\r'");
             // Setting the same attribute again, empty, shrinks the file.
             store.SetAttribute(store.GetNode("/attr"), "note", "");
             // Replacing the root's version changes the first line.
             store.SetAttribute(store.Root(), "version", "12");
         }},
        {"an element alone", [&] { store.GetNode("/only/path"); }},
        {"the root's own text", [&] { store.WriteString("", "all gone"); }},
        {"after that", [&] { store.WriteInt("/again", 1); }},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.What);
        step.Write();
        EXPECT_EQ(store.SavedSize(), store.FileText().size());
    }
    // And after a load, failed or not.
    EXPECT_FALSE(store.LoadFromFile(WriteFile("bad.xml", "<SETTINGS>")));
    EXPECT_EQ(store.SavedSize(), store.FileText().size());
    LoadText(store, "<SETTINGS><A>x</A></SETTINGS>");
    EXPECT_EQ(store.SavedSize(), store.FileText().size());
}

// Root counted as 1, as the reader counts.
TEST_F(XMLSettingsTest, NoWriteMakesTheDocumentDeeperThanTheReaderAccepts) {
    // deepest has MaxElementDepth - 1 segments; with the root counted as 1, a value there sits at
    // MaxElementDepth. If MaxElementDepth were 4, deepest would be "/d/d/d", and root plus three
    // gives 4.
    std::string deepest;
    for (int i = 1; i < TXMLSettings::MaxElementDepth; ++i)
        deepest += "/d";
    // Each case either fits and is then saved and reloaded, or is refused.
    const struct {
        const char *What;
        std::function<void(TXMLSettings &)> Write;
        bool Fits;
    } cases[] = {
        {"a value at the deepest level", [&](TXMLSettings &s) { s.WriteInt(deepest, 1); }, true},
        {"a value one deeper", [&](TXMLSettings &s) { s.WriteInt(deepest + "/d", 1); }, false},
        {"an element one deeper", [&](TXMLSettings &s) { s.GetNode(deepest + "/d"); }, false},
        {"array items at the deepest level",
         [&](TXMLSettings &s) { s.WriteIntArray(deepest.substr(2), {1}); }, true},
        {"array items one deeper", [&](TXMLSettings &s) { s.WriteIntArray(deepest, {1}); }, false},
        {"an empty array at the deepest level", [&](TXMLSettings &s) { s.WriteIntArray(deepest, {}); }, true},
        {"a record one deeper", [&](TXMLSettings &s) { s.AddArrayItem(deepest, 0); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        TXMLSettings store;
        LoadFresh(store);
        store.WriteInt("/kept", 5);
        const std::string before = store.FileText();
        // A refused write throws and must leave the text as it was, so no part of the path was
        // created.
        if (!c.Fits) {
            EXPECT_THROW(c.Write(store), Exception);
            EXPECT_EQ(store.FileText(), before);
            continue;
        }
        c.Write(store);
        ASSERT_TRUE(store.SaveToFile(PathOf("deep.xml")));
        TXMLSettings back;
        // A document that fits is one the reader accepts, and the earlier value is still there.
        EXPECT_TRUE(back.LoadFromFile(PathOf("deep.xml")));
        EXPECT_EQ(back.ReadInt("/kept", 0), 5);
    }
}

// One document at the bound: the write that fills it to the last byte is kept and reads back, one byte
// more is refused, and so is any growing write once it is full.
TEST_F(XMLSettingsTest, NoWriteGrowsTheFileTextPastTheSizeTheReaderAccepts) {
    // The store refuses any write that would make the saved text longer than MaxFileSize, and
    // accepts one that makes it exactly that long.
    TXMLSettings store;
    LoadFresh(store);
    store.WriteInt("/kept", 5);
    store.WriteString("/big", "x");
    // room is how many bytes the text can still grow by.
    const uint64_t room = TXMLSettings::MaxFileSize - store.SavedSize();
    // Replacing "x" with room + 2 characters grows the text by room + 1, one byte past the bound.
    std::string text(static_cast<size_t>(room) + 2, 'x');
    EXPECT_THROW(store.WriteString("/big", text), ESettingsTooLarge);
    // The refused write left the old one-character value.
    EXPECT_EQ(store.ReadString("/big", ""), "x");
    // room + 1 characters grow the text by room, filling it exactly.
    text.pop_back();
    store.WriteString("/big", text);
    ASSERT_EQ(store.SavedSize(), TXMLSettings::MaxFileSize);
    // Any write that adds an element is now refused.
    EXPECT_THROW(store.WriteInt("/new", 1), ESettingsTooLarge);
    // Escaping counts: one '&' is five bytes in the file.
    text.replace(0, 5, "&");
    // One more character makes it one byte over.
    EXPECT_THROW(store.WriteString("/big", text + "x"), ESettingsTooLarge);
    store.WriteString("/big", text);
    ASSERT_EQ(store.SavedSize(), TXMLSettings::MaxFileSize);
    // Writes that do not grow it still go through.
    store.WriteInt("/kept", 6);
    ASSERT_TRUE(store.SaveToFile(PathOf("settings.xml")));
    // The saved file is exactly MaxFileSize bytes, matching SavedSize.
    EXPECT_EQ(fs::file_size(PathOf("settings.xml")), TXMLSettings::MaxFileSize);
    TXMLSettings back;
    ASSERT_TRUE(back.LoadFromFile(PathOf("settings.xml")));
    EXPECT_EQ(back.ReadInt("/kept", 0), 6);
    EXPECT_EQ(back.ReadString("/big", "").size(), text.size());
}

// A compact file well within the reader's bound can re-indent past it: taking it in would leave a document
// the program cannot save. It is measured as it would be saved, against the bound the caller gives.
TEST_F(XMLSettingsTest, FileThatWouldSaveLargerThanTheBoundIsRefusedOnLoad) {
    // Each case builds a compact file that renders to SavedSize bytes and loads it with Limit as
    // the bound.
    const uint64_t max = TXMLSettings::MaxFileSize;
    const struct {
        const char *What;
        uint64_t SavedSize;
        uint64_t Limit;
        bool Taken;
    } cases[] = {
        {"one byte past the file bound", max + 1, max, false},
        {"at the file bound", max, max, true},
        {"one byte past a lower bound", max, max - 1, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        TXMLSettings store;
        LoadText(store, "<SETTINGS><KEEP type=\"int\">1</KEEP></SETTINGS>");
        const std::string kept = store.FileText();
        // The file is a fraction of the bound on disk, so only its re-indented size can cause a
        // refusal.
        const std::string file = WriteFile("compact.xml", CompactSettings(c.SavedSize).Text);
        ASSERT_LT(fs::file_size(file), max / 8);
        EXPECT_EQ(store.LoadFromFile(file, c.Limit), c.Taken);
        // The file itself is small, so LastFileTooLarge stays false; LastDocumentTooLarge reports
        // a refusal made on the rendered size.
        EXPECT_FALSE(store.LastFileTooLarge());
        EXPECT_EQ(store.LastDocumentTooLarge(), !c.Taken);
        if (!c.Taken) {
            EXPECT_EQ(store.FileText(), kept);
            // The refused load keeps both the earlier text and its size.
            EXPECT_EQ(store.SavedSize(), kept.size());
            // The next load starts afresh.
            EXPECT_FALSE(store.LoadFromFile(WriteFile("bad.xml", "<SETTINGS>")));
            // The refused load below fails for being malformed, and the size flag from the
            // previous load is cleared.
            EXPECT_FALSE(store.LastDocumentTooLarge());
            continue;
        }
        EXPECT_EQ(store.SavedSize(), c.SavedSize);
        // An accepted load replaced the document, so KEEP is gone and the default 0 comes back.
        EXPECT_EQ(store.ReadInt("/keep", 0), 0);
        ASSERT_TRUE(store.SaveToFile(PathOf("settings.xml")));
        // Saving the taken document produces a file of exactly the measured size.
        EXPECT_EQ(fs::file_size(PathOf("settings.xml")), c.SavedSize);
    }
}

// A size refusal is an error of its own, so that a caller can name the size rather than a path, a depth or
// a file it could not write; each refusal keeps what was there.
TEST_F(XMLSettingsTest, SizeRefusalsAreTheirOwnErrorApartFromOtherRefusalsAndFailedWrites) {
    // Each action is sorted by how it ended: returned true, returned false, threw
    // ESettingsTooLarge, or threw another Exception.
    enum TOutcome { Done, Failed, SizeRefused, OtherRefused };
    // MaxElementDepth segments plus the root put the leaf one level past the bound.
    std::string deep;
    for (int i = 0; i < TXMLSettings::MaxElementDepth; ++i)
        deep += "/d";
    const std::string target = PathOf("settings.xml");
    const struct {
        const char *What;
        std::function<bool(TXMLSettings &)> Act;
        TOutcome Expected;
        bool KeepsDocument = true;
    } cases[] = {
        {"a write past the bound",
         [](TXMLSettings &s) {
             // A string of MaxFileSize bytes is over the bound whatever else the document holds.
             s.WriteString("/big", std::string(TXMLSettings::MaxFileSize, 'x'));
             return true;
         },
         SizeRefused},
        {"a write past a bound the caller gives",
         [](TXMLSettings &s) {
             // Passing the current size as the bound refuses any write that grows the text.
             s.WriteInt("/new", 1, s.SavedSize());
             return true;
         },
         SizeRefused},
        {"a write too deep",
         [&](TXMLSettings &s) {
             s.WriteInt(deep, 1);
             return true;
         },
         OtherRefused},
        {"a write to a path that is no element",
         [](TXMLSettings &s) {
             // "a b" is not an element name, so the write throws an Exception other than the size
             // error.
             s.WriteInt("/a b", 1);
             return true;
         },
         OtherRefused},
        {"a save into a missing folder",
         [&](TXMLSettings &s) { return s.SaveToFile(PathOf("no/folder/s.xml")); }, Failed},
        // Only a document changed behind the store's back gets past the bound; the old file stays.
        {"a save of a document grown past the bound",
         [&](TXMLSettings &s) {
             // Changing the pugi node directly skips the store's checks, so only the save can
             // catch the size; it must throw the size error and leave the old file, and the
             // store's document has been changed.
             s.GetNode("/big")
                 .append_child(pugi::node_pcdata)
                 .set_value(std::string(TXMLSettings::MaxFileSize, 'x').c_str());
             return s.SaveToFile(target);
         },
         SizeRefused, false},
        {"a save", [&](TXMLSettings &s) { return s.SaveToFile(target); }, Done},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        WriteFile("settings.xml", "old");
        TXMLSettings store;
        LoadText(store, "<SETTINGS><KEEP type=\"int\">1</KEEP></SETTINGS>");
        const std::string kept = store.FileText();
        TOutcome outcome;
        try {
            // ESettingsTooLarge is caught first, so that it is told apart from the other Exception
            // cases.
            outcome = c.Act(store) ? Done : Failed;
        } catch (const ESettingsTooLarge &) {
            outcome = SizeRefused;
        } catch (const Exception &) {
            outcome = OtherRefused;
        }
        EXPECT_EQ(outcome, c.Expected);
        // Only the successful save replaces "old" with the store's text.
        EXPECT_EQ(ReadFile(target), c.Expected == Done ? kept : "old");
        if (c.KeepsDocument) {
            EXPECT_EQ(store.FileText(), kept);
        }
    }
}

// Texts a caller stores lose what no XML file can carry, so that every file written reads back.
TEST_F(XMLSettingsTest, CharactersXmlCannotHoldAreNeverWritten) {
    // Stored values are cleaned of what XML cannot hold before they enter the document, so that
    // the saved file loads again.
    const struct {
        const char *What;
        std::string Stored, Kept;
    } cases[] = {
        {"control characters",
         "a\x01"
         "b\x1F\x7F",
         "ab\x7F"},
        {"a byte that is no UTF-8", "x\xFFy\xC3", "xy"},
        {"an overlong form", "\xC0\xAFz", "z"},
        {"a surrogate", "\xED\xA0\x80s", "s"},
        {"U+FFFE and U+FFFF", "\xEF\xBF\xBE\xEF\xBF\xBFn", "n"},
        {"past U+10FFFF",
         "\xF4\x90\x80\x80"
         "e",
         "e"},
        {"characters it can", "\xC3\xBC \xE2\x82\xAC \xF0\x9F\x98\x80",
         "\xC3\xBC \xE2\x82\xAC \xF0\x9F\x98\x80"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        TXMLSettings store;
        LoadFresh(store);
        // Both an element text and an attribute value are cleaned, and each is checked after a
        // save and a load.
        store.WriteString("/s", c.Stored);
        store.SetAttribute(store.GetNode("/a"), "note", c.Stored);
        ASSERT_TRUE(store.SaveToFile(PathOf("clean.xml")));
        TXMLSettings back;
        ASSERT_TRUE(back.LoadFromFile(PathOf("clean.xml")));
        EXPECT_EQ(back.ReadString("/s", "?"), c.Kept);
        EXPECT_EQ(back.GetNode("/a").attribute("note").value(), c.Kept);
    }
}

// UTF-8 text is written as raw bytes, not as references, and reads back unchanged.
TEST_F(XMLSettingsTest, UnicodeTextPassesThroughUnchanged) {
    TXMLSettings store;
    LoadFresh(store);
    store.WriteString("/s", "Grüße µs");
    ASSERT_TRUE(store.SaveToFile(PathOf("u.xml")));
    EXPECT_NE(ReadFile(PathOf("u.xml")).find("Grüße µs"), std::string::npos);
    TXMLSettings back;
    ASSERT_TRUE(back.LoadFromFile(PathOf("u.xml")));
    EXPECT_EQ(back.ReadString("/s", ""), "Grüße µs");
}

// The lines of a section S holding int elements, as the file text has them.
std::string SectionText(const std::vector<std::pair<std::string, std::string>> &children) {
    // Builds the exact file text for a section S of int children, in the order given, with the
    // store's indentation.
    std::string text = "<SETTINGS version=\"1\">\r\n\t<S>\r\n";
    for (const auto &[name, value] : children)
        text += "\t\t<" + name + " type=\"int\">" + value + "</" + name + ">\r\n";
    return text + "\t</S>\r\n</SETTINGS>\r\n";
}

// The prefix followed by the number.
std::string Numbered(std::string prefix, size_t number) {
    // prefix is taken by value, so appending changes only the copy that is returned.
    return prefix += std::to_string(number);
}

// Upper-cases ASCII letters only; other bytes are left alone.
std::string UpperName(std::string name) {
    for (char &c : name)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return name;
}

// The children a walk over them finds, whether the parent has an index or not: writes take the first element
// whose name is the segment in any letter case, reads (like xml_node::child) the first named exactly so.
TEST(ChildIndexTest, FindsWhatAWalkOverTheChildrenFinds) {
    // TChildIndex has to give the same answers as a walk over the children: mtFolded, the first
    // element whose upper-cased name equals the segment; mtExact, what xml_node::child returns.
    pugi::xml_document document;
    pugi::xml_node parent = document.append_child("P");
    // The index is told of each append through Appended, so that it stays in step with the
    // document.
    TChildIndex index;
    // "NONE" is never appended, so each check also asks for a name that is absent.
    std::vector<std::string> asked{"NONE"};
    // Each appended name is also added to the asked list in upper case, so that later checks ask
    // for it.
    const auto append = [&](const std::string &name, pugi::xml_node_type type = pugi::node_element) {
        pugi::xml_node child = parent.append_child(type);
        child.set_name(name.c_str());
        index.Appended(parent, child);
        asked.push_back(UpperName(name));
    };
    // For each asked segment, the folded answer is found by a linear walk over elements and
    // compared with the index.
    const auto check = [&](const char *stage) {
        SCOPED_TRACE(stage);
        for (const std::string &segment : asked) {
            pugi::xml_node folded;
            for (pugi::xml_node child : parent.children())
                if (child.type() == pugi::node_element && UpperName(child.name()) == segment) {
                    folded = child;
                    break;
                }
            EXPECT_EQ(index.Child(parent, segment, TChildIndex::mtFolded), folded) << segment;
            EXPECT_EQ(index.Child(parent, segment, TChildIndex::mtExact), parent.child(segment.c_str()))
                << segment;
        }
    };
    // A processing instruction has a name too: found exactly, never as an element.
    append("PI", pugi::node_pi);
    // The element pi comes before Pi and PI, so the folded lookup for PI finds pi, while the exact
    // lookup finds the processing instruction.
    append("pi");
    append("Pi");
    append("PI");
    check("a few children, walked");
    // With this few children the lookups walk and no index is built.
    EXPECT_EQ(index.Size(), 0u);

    // i % (MinWalk + 7) makes names repeat, and "k" or "K" by i % 3 mixes cases, so duplicates in
    // both cases exist.
    for (size_t i = 0; i < 2 * TChildIndex::MinWalk; ++i)
        append(Numbered(i % 3 == 0 ? "k" : "K", i % (TChildIndex::MinWalk + 7)));
    check("many children, indexed");
    // Lookups on a parent with many children built one index.
    EXPECT_EQ(index.Size(), 1u);

    // The first stays the first; an exact name that only now comes is found.
    append("NEW");
    // k0 and K0 already exist earlier, so these appends must not displace the first matches.
    append("k0");
    append("K0");
    check("children appended after the index was made");

    // An element below with an index of its own goes with the rest.
    pugi::xml_node below = parent.child("NEW");
    for (size_t i = 0; i < 2 * TChildIndex::MinWalk; ++i)
        below.append_child(Numbered("B", i).c_str());
    EXPECT_FALSE(index.Child(below, "NONE", TChildIndex::mtFolded));
    // below now has an index of its own, making two.
    EXPECT_EQ(index.Size(), 2u);
    // RemovingChildren is called before the children go, and drops the entries for the parent and
    // for below.
    index.RemovingChildren(parent);
    while (parent.first_child())
        parent.remove_child(parent.first_child());
    EXPECT_EQ(index.Size(), 0u);
    for (size_t i = 0; i < 2 * TChildIndex::MinWalk; ++i)
        append(Numbered("R", i));
    // After re-adding children the index rebuilds and must match the walk again.
    check("children removed and others appended");
}

// A section of many keys as a hand-edited file may hold them: names in lower case, some twice in either
// case. Reads and writes find the elements a walk over the section finds, and the file stays exact.
TEST_F(XMLSettingsTest, ManySiblingsAreFoundAsTheFirstMatchInDocumentOrder) {
    // Four times MinWalk keys in one section, so that lookups in it go through an index.
    const int keys = 4 * static_cast<int>(TChildIndex::MinWalk);
    std::vector<std::pair<std::string, std::string>> children, later;
    // i % 4 picks one of four layouts for each key: lower case only, upper case only, lower case
    // followed later by upper case, and upper case twice.
    for (int i = 0; i < keys; ++i) {
        const std::string n = std::to_string(i);
        switch (i % 4) {
        case 0: // lower case only: written, never read
            children.push_back({"k" + n, n});
            break;
        case 1:
            children.push_back({"K" + n, n});
            break;
        case 2: // lower case first: written there, read from the upper-case one
            children.push_back({"k" + n, n});
            later.push_back({"K" + n, "1" + n});
            break;
        default: // twice in upper case: the first counts
            children.push_back({"K" + n, n});
            later.push_back({"K" + n, "2" + n});
        }
    }
    // The second copies go after all the first ones, so the first match in document order is the
    // earlier element.
    children.insert(children.end(), later.begin(), later.end());
    TXMLSettings store;
    LoadText(store, SectionText(children));
    ASSERT_EQ(store.FileText(), SectionText(children));

    // A read matches "K" + i exactly, so the expected value is that of the first child with
    // exactly that name, or -1.
    const auto expectReads = [&] {
        // The eight extra numbers have no element and expect -1.
        for (int i = 0; i < keys + 8; ++i) {
            const std::string name = Numbered("K", static_cast<size_t>(i));
            const auto exact = std::find_if(children.begin(), children.end(),
                                            [&](const auto &child) { return child.first == name; });
            EXPECT_EQ(std::to_string(store.ReadInt("/s/k" + std::to_string(i), -1)),
                      exact == children.end() ? "-1" : exact->second)
                << name;
        }
    };
    expectReads();
    // Every key written, eight of them new.
    for (int i = 0; i < keys + 8; ++i) {
        // The path mixes "/S" with a lower-case "k" segment; the write matches both without regard
        // to case.
        const std::string name = Numbered("K", static_cast<size_t>(i)), value = std::to_string(5000 + i);
        store.WriteInt("/S/k" + std::to_string(i), 5000 + i);
        // The model updates the first child whose name matches in any case, or appends a new
        // upper-case one at the end, as the write does.
        const auto first = std::find_if(children.begin(), children.end(),
                                        [&](const auto &child) { return UpperName(child.first) == name; });
        if (first == children.end())
            children.push_back({name, value});
        else
            first->second = value;
    }
    // The whole section text matches the model, so no element was added, moved or renamed.
    EXPECT_EQ(store.FileText(), SectionText(children));
    EXPECT_EQ(store.SavedSize(), store.FileText().size());
    // Lower-case-only keys were written in place and keep their names, so reads of them still give
    // -1.
    expectReads();
}

// Elements that a write or a load removes are gone from the lookups with them, whether they had many
// children of their own or sat below an element that had.
TEST_F(XMLSettingsTest, ElementsRemovedByAWriteOrALoadAreNeverFoundAgain) {
    // Every expected text ends by closing G and S, so the cases share this tail.
    const std::string head = "<SETTINGS version=\"1\">\r\n", tail = "\t\t</G>\r\n\t</S>\r\n</SETTINGS>\r\n";
    const struct {
        const char *What;
        std::function<void(TXMLSettings &)> Change;
        std::string Expected;
    } cases[] = {
        {"an array written over the keys' parent",
         [](TXMLSettings &s) {
             s.WriteIntArray("/s/g", {7});
             EXPECT_EQ(s.ReadInt("/s/g/k3", -1), -1);
             s.WriteInt("/s/g/k3", 3);
         },
         head +
             "\t<S>\r\n\t\t<G type=\"intarray\" length=\"1\">\r\n\t\t\t<ITEM index=\"0\">7</ITEM>\r\n"
             "\t\t\t<K3 type=\"int\">3</K3>\r\n" +
             tail},
        {"a value written over their grandparent, then an empty array",
         [](TXMLSettings &s) {
             // Writing an int over S removes G and everything below it.
             s.WriteInt("/s", 1);
             EXPECT_EQ(s.ReadInt("/s/g/k3", -1), -1);
             // An empty array over S leaves it with no children, so the next write builds G and K3
             // anew.
             s.WriteIntArray("/s", {});
             s.WriteInt("/s/g/k3", 3);
         },
         head + "\t<S type=\"intarray\" length=\"0\">\r\n\t\t<G>\r\n\t\t\t<K3 type=\"int\">3</K3>\r\n" +
             tail},
        {"records begun over their parent",
         [](TXMLSettings &s) {
             // BeginArray over G clears its keys; K3 is then written inside the ITEM through the
             // item root.
             s.BeginArray("/s/g", "rows", 1);
             s.SetRoot(s.AddArrayItem("/s/g", 0));
             s.WriteInt("/k3", 3);
             s.ResetRoot();
             // K3 now sits inside the ITEM, not directly below G, so the path finds nothing.
             EXPECT_EQ(s.ReadInt("/s/g/k3", -1), -1);
             s.WriteInt("/s/g/k4", 4);
         },
         head +
             "\t<S>\r\n\t\t<G type=\"rows\" length=\"1\">\r\n\t\t\t<ITEM index=\"0\">\r\n"
             "\t\t\t\t<K3 type=\"int\">3</K3>\r\n\t\t\t</ITEM>\r\n\t\t\t<K4 type=\"int\">4</K4>\r\n" +
             tail},
        {"another file loaded",
         [&](TXMLSettings &s) {
             // A new load replaces the whole document, and the lookup must not use anything from
             // the old one.
             ASSERT_TRUE(
                 s.LoadFromFile(WriteFile("other.xml", "<SETTINGS version=\"1\"><S><G>"
                                                       "<K3 type=\"int\">30</K3></G></S></SETTINGS>")));
             EXPECT_EQ(s.ReadInt("/s/g/k3", -1), 30);
             // K4 was not in the new file, so its read gives -1.
             EXPECT_EQ(s.ReadInt("/s/g/k4", -1), -1);
             s.WriteInt("/s/g/k4", 4);
         },
         head + "\t<S>\r\n\t\t<G>\r\n\t\t\t<K3 type=\"int\">30</K3>\r\n\t\t\t<K4 type=\"int\">4</K4>\r\n" +
             tail},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        TXMLSettings store;
        LoadFresh(store);
        // Keys enough below G for their lookups to go through an index.
        for (size_t i = 0; i < 2 * TChildIndex::MinWalk; ++i)
            store.WriteInt("/s/g/k" + std::to_string(i), static_cast<int32_t>(i));
        // These reads make the lookups below G go through an index before each change.
        for (size_t i = 0; i < 2 * TChildIndex::MinWalk; ++i)
            ASSERT_EQ(store.ReadInt("/s/g/k" + std::to_string(i), -1), static_cast<int32_t>(i));
        c.Change(store);
        EXPECT_EQ(store.FileText(), c.Expected);
        // The size must stay right after elements with many children have been removed.
        EXPECT_EQ(store.SavedSize(), store.FileText().size());
    }
}

} // namespace

} // namespace scope
