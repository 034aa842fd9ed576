/*
 * Exercises TSettingsTarn from end to end. It checks the byte-exact file that the demonstration
 * instrument's defaults give, and the round trip of every stored key, option and module key
 * through an exit save and a start-up load. It also checks the clamping of loaded values to the
 * capabilities, the module key interface, export and import, and the size bounds on both what is
 * read and what the exit would write. Refused start-up files kept aside and the printed info texts
 * are covered too. Most tests build components through the fixture's Demo and call
 * LoadSettingsFile before touching Options or saving. SetEveryKey moves every stored key off its
 * default, and ExpectStoredKeysEqual compares those same keys between two components.
 */
#include "settings/SettingsTarn.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "testkit/CompactSettings.h"
#include "testkit/PlantedTemporaries.h"
#include "testkit/ScriptedMessages.h"
#include "testkit/TestFolder.h"
#include "testkit/TestSettings.h"

#include "device/DemoDevice.h"
#include "platform/Platform.h"

namespace scope {

namespace fs = std::filesystem;

namespace {

// Appends CR LF after every line, the last one included, so the lines a and b give a CR LF b CR
// LF; the expected saved file is built this way, so the saved file must end with a line break as
// well.
std::string Lines(std::initializer_list<const char *> lines) {
    std::string text;
    for (const char *line : lines)
        text += std::string(line) + "\r\n";
    return text;
}

// Gives each test the folder helpers it uses (PathOf, WriteFile, ReadFile, Folder) through
// TTestFolder. It also holds one scripted message sink whose Log collects every box the components
// would show, with its text, cause, caption, kind and buttons.
class SettingsTest : public TTestFolder {
protected:
    // A component as start-up prepares it: built-in capabilities, then the demonstration instrument's.
    std::unique_ptr<TSettingsTarn> Demo(const std::string &settingsFile) {
        // Built on the heap because TSettingsTarn has a deleted copy constructor and so no
        // implicit move either; it can only be handed back through a pointer.
        auto s = std::make_unique<TSettingsTarn>();
        // The built-in capabilities come first and the demonstration device then writes its own
        // into the component, the order start-up uses. The defaults in the expected file, such as
        // two entries per channel array and eight channel on-flags, follow from this capability
        // set.
        s->SetDefaultCapabilities();
        TDAO_DEMO device;
        device.GetCapabilities(*s);
        // Only the name is set here; nothing is read until the test calls LoadSettingsFile, so a
        // test can still change the name between load and save.
        s->SettingsFileName = settingsFile;
        // Every box goes to the fixture's log. The component keeps just the pointer, which stays
        // valid because each component is a local of the test body and is destroyed before the
        // fixture's members.
        s->Messages = &Messages;
        return s;
    }
    // Settings text with the given elements inside SETTINGS.
    std::string Settings(const std::string &inside) {
        // The root carries no version attribute and no declaration, unlike a saved file, so these
        // texts also show that such a file is read. The returned path is what Demo is given as the
        // settings file.
        return WriteFile("settings.xml", "<SETTINGS>" + inside + "</SETTINGS>");
    }

    // Shared by every component of a test; tests that count boxes clear Log before the step they
    // check.
    TScriptedMessages Messages;
};

// A capability set small enough to reason about: one time base of 100 MS/s, two ranges.
void SmallCapabilities(TSettingsTarn &s) {
    // Replaces the default time bases with two rows, so expected values can be worked out by hand.
    // The first value of a row (1e8, then 1e6) is the one the trigger delay and the after-trigger
    // time are worked out with. The second value (1e8 in both rows) is the one the trigger filter
    // length is worked out with, as the info text tests show.
    s.SetDefaultCapabilities();
    s.TimeBases = {{1e8, 1e8, 0, 0}, {1e6, 1e8, 0, 1}};
    // Range 0 is 0.005, printed as 5mV/div, and range 2 is 10, printed as 10V/div.
    s.Ranges = {{0.005, 0}, {1.0, 1}, {10, 2}};
}

TEST_F(SettingsTest, DefaultsOfTheDemonstrationInstrumentGiveThisWholeFile) {
    // A file that does not exist loads silently and leaves every key at its default; the empty Log
    // at the end shows that no box was raised.
    auto s = Demo(PathOf("missing.xml"));
    s->LoadSettingsFile();
    // Switching the name only after the load makes the save write a fresh file while the load read
    // nothing, so the expected text is exactly the default document.
    s->SettingsFileName = PathOf("settings.xml");
    ASSERT_TRUE(s->SaveSettingsFile());
    // The whole default document: VISUAL, DEVICE and OPTIONS in this order, one tab per level,
    // typed elements, arrays with a length attribute and indexed ITEMs, floats in their shortest
    // form (0.7, 1), and no APPCONTAINER because no module wrote a key. Per-channel arrays hold
    // two items and per-source trigger arrays three, while CHANNELSON holds eight, the full
    // channel order.
    const std::string expected = Lines({
        "<SETTINGS version=\"1\">",
        "\t<VISUAL>",
        "\t\t<SCREEN>",
        "\t\t\t<CURSORS>",
        "\t\t\t\t<VERON type=\"bool\">true</VERON>",
        "\t\t\t\t<HORON type=\"bool\">true</HORON>",
        "\t\t\t\t<TRCON type=\"bool\">false</TRCON>",
        "\t\t\t\t<VERPOS0 type=\"int\">50</VERPOS0>",
        "\t\t\t\t<VERPOS1 type=\"int\">450</VERPOS1>",
        "\t\t\t\t<HORPOS0 type=\"int\">25</HORPOS0>",
        "\t\t\t\t<HORPOS1 type=\"int\">230</HORPOS1>",
        "\t\t\t\t<XON type=\"bool\">false</XON>",
        "\t\t\t</CURSORS>",
        "\t\t\t<TRANSPARENCY type=\"int\">255</TRANSPARENCY>",
        "\t\t\t<GRID>",
        "\t\t\t\t<ON type=\"bool\">true</ON>",
        "\t\t\t\t<INTENSITY type=\"float\">0.7</INTENSITY>",
        "\t\t\t</GRID>",
        "\t\t\t<DISPLAYMODE type=\"int\">3</DISPLAYMODE>",
        "\t\t\t<DISPLAYSTART type=\"int\">0</DISPLAYSTART>",
        "\t\t\t<DISPLAYRATIO type=\"float\">1</DISPLAYRATIO>",
        "\t\t\t<CHANNELSON type=\"boolarray\" length=\"8\">",
        "\t\t\t\t<ITEM index=\"0\">true</ITEM>",
        "\t\t\t\t<ITEM index=\"1\">true</ITEM>",
        "\t\t\t\t<ITEM index=\"2\">false</ITEM>",
        "\t\t\t\t<ITEM index=\"3\">false</ITEM>",
        "\t\t\t\t<ITEM index=\"4\">false</ITEM>",
        "\t\t\t\t<ITEM index=\"5\">false</ITEM>",
        "\t\t\t\t<ITEM index=\"6\">false</ITEM>",
        "\t\t\t\t<ITEM index=\"7\">false</ITEM>",
        "\t\t\t</CHANNELSON>",
        "\t\t\t<ZOOMON type=\"bool\">true</ZOOMON>",
        "\t\t\t<ZOOMRATIO type=\"float\">1</ZOOMRATIO>",
        "\t\t\t<ZOOMSTART type=\"int\">0</ZOOMSTART>",
        "\t\t</SCREEN>",
        "\t\t<QUICKVIEW>",
        "\t\t\t<RATIO type=\"int\">8</RATIO>",
        "\t\t\t<START type=\"int\">0</START>",
        "\t\t\t<ON type=\"bool\">false</ON>",
        "\t\t</QUICKVIEW>",
        "\t\t<TRIGGER>",
        "\t\t\t<ATMODE type=\"int\">0</ATMODE>",
        "\t\t\t<ATVALUEMODE type=\"int\">0</ATVALUEMODE>",
        "\t\t\t<HFMODE type=\"int\">0</HFMODE>",
        "\t\t\t<SIMPLE type=\"bool\">true</SIMPLE>",
        "\t\t\t<HOLD type=\"bool\">false</HOLD>",
        "\t\t</TRIGGER>",
        "\t</VISUAL>",
        "\t<DEVICE>",
        "\t\t<HORIZONTAL>",
        "\t\t\t<MEMSIZE type=\"int\">8192</MEMSIZE>",
        "\t\t\t<TIMEBASE type=\"int\">11</TIMEBASE>",
        "\t\t\t<WCD type=\"int\">20</WCD>",
        "\t\t\t<HOLDCHANNEL type=\"boolarray\" length=\"2\">",
        "\t\t\t\t<ITEM index=\"0\">false</ITEM>",
        "\t\t\t\t<ITEM index=\"1\">false</ITEM>",
        "\t\t\t</HOLDCHANNEL>",
        "\t\t</HORIZONTAL>",
        "\t\t<VERTICAL>",
        "\t\t\t<RANGE type=\"intarray\" length=\"2\">",
        "\t\t\t\t<ITEM index=\"0\">4</ITEM>",
        "\t\t\t\t<ITEM index=\"1\">4</ITEM>",
        "\t\t\t</RANGE>",
        "\t\t\t<SHIFT type=\"intarray\" length=\"2\">",
        "\t\t\t\t<ITEM index=\"0\">2047</ITEM>",
        "\t\t\t\t<ITEM index=\"1\">2047</ITEM>",
        "\t\t\t</SHIFT>",
        "\t\t\t<FILTERON type=\"boolarray\" length=\"2\">",
        "\t\t\t\t<ITEM index=\"0\">false</ITEM>",
        "\t\t\t\t<ITEM index=\"1\">false</ITEM>",
        "\t\t\t</FILTERON>",
        "\t\t\t<FILTERFACTOR type=\"intarray\" length=\"2\">",
        "\t\t\t\t<ITEM index=\"0\">4</ITEM>",
        "\t\t\t\t<ITEM index=\"1\">4</ITEM>",
        "\t\t\t</FILTERFACTOR>",
        "\t\t\t<PROBEMODE type=\"intarray\" length=\"2\">",
        "\t\t\t\t<ITEM index=\"0\">0</ITEM>",
        "\t\t\t\t<ITEM index=\"1\">0</ITEM>",
        "\t\t\t</PROBEMODE>",
        "\t\t\t<GROUND type=\"boolarray\" length=\"2\">",
        "\t\t\t\t<ITEM index=\"0\">false</ITEM>",
        "\t\t\t\t<ITEM index=\"1\">false</ITEM>",
        "\t\t\t</GROUND>",
        "\t\t\t<DC type=\"boolarray\" length=\"2\">",
        "\t\t\t\t<ITEM index=\"0\">true</ITEM>",
        "\t\t\t\t<ITEM index=\"1\">true</ITEM>",
        "\t\t\t</DC>",
        "\t\t</VERTICAL>",
        "\t\t<TRIGGER>",
        "\t\t\t<PRIMARY>",
        "\t\t\t\t<SOURCEON type=\"boolarray\" length=\"3\">",
        "\t\t\t\t\t<ITEM index=\"0\">true</ITEM>",
        "\t\t\t\t\t<ITEM index=\"1\">false</ITEM>",
        "\t\t\t\t\t<ITEM index=\"2\">false</ITEM>",
        "\t\t\t\t</SOURCEON>",
        "\t\t\t\t<LEADING type=\"boolarray\" length=\"3\">",
        "\t\t\t\t\t<ITEM index=\"0\">true</ITEM>",
        "\t\t\t\t\t<ITEM index=\"1\">false</ITEM>",
        "\t\t\t\t\t<ITEM index=\"2\">false</ITEM>",
        "\t\t\t\t</LEADING>",
        "\t\t\t\t<COUNT type=\"int\">1</COUNT>",
        "\t\t\t\t<LENGTH type=\"int\">0</LENGTH>",
        "\t\t\t</PRIMARY>",
        "\t\t\t<SECONDARY>",
        "\t\t\t\t<SOURCEON type=\"boolarray\" length=\"3\">",
        "\t\t\t\t\t<ITEM index=\"0\">false</ITEM>",
        "\t\t\t\t\t<ITEM index=\"1\">false</ITEM>",
        "\t\t\t\t\t<ITEM index=\"2\">false</ITEM>",
        "\t\t\t\t</SOURCEON>",
        "\t\t\t\t<LEADING type=\"boolarray\" length=\"3\">",
        "\t\t\t\t\t<ITEM index=\"0\">false</ITEM>",
        "\t\t\t\t\t<ITEM index=\"1\">false</ITEM>",
        "\t\t\t\t\t<ITEM index=\"2\">false</ITEM>",
        "\t\t\t\t</LEADING>",
        "\t\t\t\t<COUNT type=\"int\">1</COUNT>",
        "\t\t\t\t<LENGTH type=\"int\">0</LENGTH>",
        "\t\t\t</SECONDARY>",
        "\t\t\t<LEVEL type=\"intarray\" length=\"3\">",
        "\t\t\t\t<ITEM index=\"0\">127</ITEM>",
        "\t\t\t\t<ITEM index=\"1\">127</ITEM>",
        "\t\t\t\t<ITEM index=\"2\">127</ITEM>",
        "\t\t\t</LEVEL>",
        "\t\t\t<MODE type=\"int\">0</MODE>",
        "\t\t\t<AFTERTRIGGER type=\"int\">4096</AFTERTRIGGER>",
        "\t\t\t<HOLDOFF type=\"int\">4096</HOLDOFF>",
        "\t\t</TRIGGER>",
        "\t</DEVICE>",
        "\t<OPTIONS>",
        "\t\t<SAVEINCREMENTFILENAME type=\"bool\">true</SAVEINCREMENTFILENAME>",
        "\t\t<LOADINCREMENTFILENAME type=\"bool\">false</LOADINCREMENTFILENAME>",
        "\t\t<LOADAPPLYSETTINGS type=\"bool\">false</LOADAPPLYSETTINGS>",
        "\t\t<LOADALLOWXOFFSET type=\"bool\">true</LOADALLOWXOFFSET>",
        "\t\t<LOADALLOWYOFFSET type=\"bool\">true</LOADALLOWYOFFSET>",
        "\t\t<DISPALLOWSTARTCHANGE type=\"bool\">true</DISPALLOWSTARTCHANGE>",
        "\t\t<DISPALLOWVERTICALCHANGE type=\"bool\">true</DISPALLOWVERTICALCHANGE>",
        "\t\t<DISPALLOWQUICKVIEW type=\"bool\">true</DISPALLOWQUICKVIEW>",
        "\t\t<COLORSCREEN type=\"hex\">00000000</COLORSCREEN>",
        "\t\t<COLORGRID type=\"hex\">00FFFFFF</COLORGRID>",
        "\t\t<COLORCURSORS type=\"hexarray\" length=\"2\">",
        "\t\t\t<ITEM index=\"0\">000000FF</ITEM>",
        "\t\t\t<ITEM index=\"1\">00FF0000</ITEM>",
        "\t\t</COLORCURSORS>",
        "\t\t<COLORCHANNELS type=\"hexarray\" length=\"8\">",
        "\t\t\t<ITEM index=\"0\">0000FF00</ITEM>",
        "\t\t\t<ITEM index=\"1\">0000FFFF</ITEM>",
        "\t\t\t<ITEM index=\"2\">00FF8000</ITEM>",
        "\t\t\t<ITEM index=\"3\">000080FF</ITEM>",
        "\t\t\t<ITEM index=\"4\">0080FF80</ITEM>",
        "\t\t\t<ITEM index=\"5\">0080FFFF</ITEM>",
        "\t\t\t<ITEM index=\"6\">00FFFF80</ITEM>",
        "\t\t\t<ITEM index=\"7\">0080FFFF</ITEM>",
        "\t\t</COLORCHANNELS>",
        "\t\t<TOOLTIP type=\"bool\">true</TOOLTIP>",
        "\t\t<DEFAULTEXPORT>",
        "\t\t\t<NAME type=\"string\">Whole memory in mV</NAME>",
        "\t\t\t<UNITS type=\"int\">0</UNITS>",
        "\t\t\t<AREA type=\"int\">0</AREA>",
        "\t\t\t<STYLE type=\"int\">0</STYLE>",
        "\t\t\t<TARGET type=\"int\">0</TARGET>",
        "\t\t\t<SOURCE type=\"int\">3</SOURCE>",
        "\t\t</DEFAULTEXPORT>",
        "\t\t<DEFINEDEXPORT type=\"exportarray\" length=\"1\">",
        "\t\t\t<ITEM index=\"0\">",
        "\t\t\t\t<NAME type=\"string\">Whole memory in mV</NAME>",
        "\t\t\t\t<UNITS type=\"int\">0</UNITS>",
        "\t\t\t\t<AREA type=\"int\">0</AREA>",
        "\t\t\t\t<STYLE type=\"int\">0</STYLE>",
        "\t\t\t\t<TARGET type=\"int\">0</TARGET>",
        "\t\t\t\t<SOURCE type=\"int\">3</SOURCE>",
        "\t\t\t</ITEM>",
        "\t\t</DEFINEDEXPORT>",
        "\t\t<SEPARATEHOLD type=\"bool\">false</SEPARATEHOLD>",
        "\t\t<DISPINFORMATION type=\"bool\">false</DISPINFORMATION>",
        "\t\t<COLORINFO type=\"hex\">00FFFFFF</COLORINFO>",
        "\t\t<OPTIMIZEFORAERO type=\"bool\">true</OPTIMIZEFORAERO>",
        "\t\t<PRINTBLACKWHITE type=\"bool\">true</PRINTBLACKWHITE>",
        "\t\t<KEYBOARDCONTROL type=\"bool\">true</KEYBOARDCONTROL>",
        "\t\t<HOTKEY_HOLD type=\"string\">29;57;</HOTKEY_HOLD>",
        "\t\t<HOTKEY_RANGEA_UP type=\"string\">29;328;</HOTKEY_RANGEA_UP>",
        "\t\t<HOTKEY_RANGEB_UP type=\"string\">;</HOTKEY_RANGEB_UP>",
        "\t\t<HOTKEY_RANGEA_DOWN type=\"string\">29;336;</HOTKEY_RANGEA_DOWN>",
        "\t\t<HOTKEY_RANGEB_DOWN type=\"string\">;</HOTKEY_RANGEB_DOWN>",
        "\t\t<HOTKEY_SHIFTA_UP type=\"string\">29;329;</HOTKEY_SHIFTA_UP>",
        "\t\t<HOTKEY_SHIFTB_UP type=\"string\">;</HOTKEY_SHIFTB_UP>",
        "\t\t<HOTKEY_SHIFTA_DOWN type=\"string\">29;337;</HOTKEY_SHIFTA_DOWN>",
        "\t\t<HOTKEY_SHIFTB_DOWN type=\"string\">;</HOTKEY_SHIFTB_DOWN>",
        "\t\t<HOTKEY_TIMEBASE_UP type=\"string\">29;333;</HOTKEY_TIMEBASE_UP>",
        "\t\t<HOTKEY_TIMEBASE_DOWN type=\"string\">29;331;</HOTKEY_TIMEBASE_DOWN>",
        "\t\t<HOTKEY_ZOOM_IN type=\"string\">29;78;</HOTKEY_ZOOM_IN>",
        "\t\t<HOTKEY_ZOOM_OUT type=\"string\">29;74;</HOTKEY_ZOOM_OUT>",
        "\t\t<HOTKEY_SCREEN_RIGHT type=\"string\">29;77;</HOTKEY_SCREEN_RIGHT>",
        "\t\t<HOTKEY_SCREEN_LEFT type=\"string\">29;75;</HOTKEY_SCREEN_LEFT>",
        "\t\t<HOTKEY_SCREEN_RIGHT_BIG type=\"string\">29;73;</HOTKEY_SCREEN_RIGHT_BIG>",
        "\t\t<HOTKEY_SCREEN_LEFT_BIG type=\"string\">29;71;</HOTKEY_SCREEN_LEFT_BIG>",
        "\t\t<DISTINGUISHLEFTRIGHTCONTROLS type=\"bool\">false</DISTINGUISHLEFTRIGHTCONTROLS>",
        "\t\t<ENABLEAUTOSAVE type=\"bool\">false</ENABLEAUTOSAVE>",
        "\t\t<CLEARSCREENONFLAG type=\"bool\">true</CLEARSCREENONFLAG>",
        "\t\t<DEFAULTEXPORTASIMAGE>",
        "\t\t\t<NAME type=\"string\">Current screen (PNG)</NAME>",
        "\t\t\t<CHANNELCOLORS type=\"hexarray\" length=\"8\">",
        "\t\t\t\t<ITEM index=\"0\">0000FF00</ITEM>",
        "\t\t\t\t<ITEM index=\"1\">0000FFFF</ITEM>",
        "\t\t\t\t<ITEM index=\"2\">00FF8000</ITEM>",
        "\t\t\t\t<ITEM index=\"3\">000080FF</ITEM>",
        "\t\t\t\t<ITEM index=\"4\">0000FF00</ITEM>",
        "\t\t\t\t<ITEM index=\"5\">0000FFFF</ITEM>",
        "\t\t\t\t<ITEM index=\"6\">00FF8000</ITEM>",
        "\t\t\t\t<ITEM index=\"7\">000080FF</ITEM>",
        "\t\t\t</CHANNELCOLORS>",
        "\t\t\t<CURSORCOLORS type=\"hexarray\" length=\"2\">",
        "\t\t\t\t<ITEM index=\"0\">000000FF</ITEM>",
        "\t\t\t\t<ITEM index=\"1\">00FF0000</ITEM>",
        "\t\t\t</CURSORCOLORS>",
        "\t\t\t<VERCURSORSON type=\"bool\">true</VERCURSORSON>",
        "\t\t\t<HORCURSORSON type=\"bool\">true</HORCURSORSON>",
        "\t\t\t<QUICKVIEWON type=\"bool\">false</QUICKVIEWON>",
        "\t\t\t<OUTPUTFORMAT type=\"int\">0</OUTPUTFORMAT>",
        "\t\t\t<OVERRIDECOLORS type=\"bool\">true</OVERRIDECOLORS>",
        "\t\t\t<SCREENCOLOR type=\"hex\">00000000</SCREENCOLOR>",
        "\t\t\t<GRIDCOLOR type=\"hex\">00A0A0A0</GRIDCOLOR>",
        "\t\t\t<GRIDON type=\"bool\">true</GRIDON>",
        "\t\t\t<INFOCOLOR type=\"hex\">00FFFFFF</INFOCOLOR>",
        "\t\t\t<INFOON type=\"bool\">true</INFOON>",
        "\t\t</DEFAULTEXPORTASIMAGE>",
        "\t\t<DEFINEDEXPORTASIMAGE type=\"exportasimagearray\" length=\"2\">",
        "\t\t\t<ITEM index=\"0\">",
        "\t\t\t\t<NAME type=\"string\">Current screen (PNG)</NAME>",
        "\t\t\t\t<CHANNELCOLORS type=\"hexarray\" length=\"8\">",
        "\t\t\t\t\t<ITEM index=\"0\">0000FF00</ITEM>",
        "\t\t\t\t\t<ITEM index=\"1\">0000FFFF</ITEM>",
        "\t\t\t\t\t<ITEM index=\"2\">00FF8000</ITEM>",
        "\t\t\t\t\t<ITEM index=\"3\">000080FF</ITEM>",
        "\t\t\t\t\t<ITEM index=\"4\">0000FF00</ITEM>",
        "\t\t\t\t\t<ITEM index=\"5\">0000FFFF</ITEM>",
        "\t\t\t\t\t<ITEM index=\"6\">00FF8000</ITEM>",
        "\t\t\t\t\t<ITEM index=\"7\">000080FF</ITEM>",
        "\t\t\t\t</CHANNELCOLORS>",
        "\t\t\t\t<CURSORCOLORS type=\"hexarray\" length=\"2\">",
        "\t\t\t\t\t<ITEM index=\"0\">000000FF</ITEM>",
        "\t\t\t\t\t<ITEM index=\"1\">00FF0000</ITEM>",
        "\t\t\t\t</CURSORCOLORS>",
        "\t\t\t\t<VERCURSORSON type=\"bool\">true</VERCURSORSON>",
        "\t\t\t\t<HORCURSORSON type=\"bool\">true</HORCURSORSON>",
        "\t\t\t\t<QUICKVIEWON type=\"bool\">false</QUICKVIEWON>",
        "\t\t\t\t<OUTPUTFORMAT type=\"int\">0</OUTPUTFORMAT>",
        "\t\t\t\t<OVERRIDECOLORS type=\"bool\">true</OVERRIDECOLORS>",
        "\t\t\t\t<SCREENCOLOR type=\"hex\">00000000</SCREENCOLOR>",
        "\t\t\t\t<GRIDCOLOR type=\"hex\">00A0A0A0</GRIDCOLOR>",
        "\t\t\t\t<GRIDON type=\"bool\">true</GRIDON>",
        "\t\t\t\t<INFOCOLOR type=\"hex\">00FFFFFF</INFOCOLOR>",
        "\t\t\t\t<INFOON type=\"bool\">true</INFOON>",
        "\t\t\t</ITEM>",
        "\t\t\t<ITEM index=\"1\">",
        "\t\t\t\t<NAME type=\"string\">Black/white (PNG)</NAME>",
        "\t\t\t\t<CHANNELCOLORS type=\"hexarray\" length=\"8\">",
        "\t\t\t\t\t<ITEM index=\"0\">00000000</ITEM>",
        "\t\t\t\t\t<ITEM index=\"1\">00000000</ITEM>",
        "\t\t\t\t\t<ITEM index=\"2\">00000000</ITEM>",
        "\t\t\t\t\t<ITEM index=\"3\">00000000</ITEM>",
        "\t\t\t\t\t<ITEM index=\"4\">00000000</ITEM>",
        "\t\t\t\t\t<ITEM index=\"5\">00000000</ITEM>",
        "\t\t\t\t\t<ITEM index=\"6\">00000000</ITEM>",
        "\t\t\t\t\t<ITEM index=\"7\">00000000</ITEM>",
        "\t\t\t\t</CHANNELCOLORS>",
        "\t\t\t\t<CURSORCOLORS type=\"hexarray\" length=\"2\">",
        "\t\t\t\t\t<ITEM index=\"0\">00000000</ITEM>",
        "\t\t\t\t\t<ITEM index=\"1\">00000000</ITEM>",
        "\t\t\t\t</CURSORCOLORS>",
        "\t\t\t\t<VERCURSORSON type=\"bool\">false</VERCURSORSON>",
        "\t\t\t\t<HORCURSORSON type=\"bool\">false</HORCURSORSON>",
        "\t\t\t\t<QUICKVIEWON type=\"bool\">false</QUICKVIEWON>",
        "\t\t\t\t<OUTPUTFORMAT type=\"int\">0</OUTPUTFORMAT>",
        "\t\t\t\t<OVERRIDECOLORS type=\"bool\">false</OVERRIDECOLORS>",
        "\t\t\t\t<SCREENCOLOR type=\"hex\">00FFFFFF</SCREENCOLOR>",
        "\t\t\t\t<GRIDCOLOR type=\"hex\">00A0A0A0</GRIDCOLOR>",
        "\t\t\t\t<GRIDON type=\"bool\">false</GRIDON>",
        "\t\t\t\t<INFOCOLOR type=\"hex\">00000000</INFOCOLOR>",
        "\t\t\t\t<INFOON type=\"bool\">false</INFOON>",
        "\t\t\t</ITEM>",
        "\t\t</DEFINEDEXPORTASIMAGE>",
        "\t\t<ALLOWTRIGGERDRAG type=\"bool\">true</ALLOWTRIGGERDRAG>",
        "\t\t<AUTOSETATMODE type=\"bool\">true</AUTOSETATMODE>",
        "\t</OPTIONS>",
        "</SETTINGS>",
    });
    // A byte-for-byte comparison. Changing a default, the order in which keys are written, the
    // indentation, the line ends or the number format means changing this expected text as well.
    EXPECT_EQ(ReadFile(PathOf("settings.xml")), expected);
    EXPECT_TRUE(Messages.Log.empty());

    // Start-up leaves the three copies equal and sizes what is not stored.
    EXPECT_EQ(s->AcquisitionSettings().Range, s->RequestedSettings().Range);
    EXPECT_EQ(s->ShownSettings().TriggerSourceOn[0], s->RequestedSettings().TriggerSourceOn[0]);
    // GroundPosition is not in the file, yet after the load it has one entry per physical channel,
    // 128 each. GroundPositionMove is zero in every copy, and VerticalParams gets one row per
    // channel as well.
    EXPECT_EQ(s->ShownSettings().GroundPosition, (TDoubleArray{128.0, 128.0}));
    // Taking RequestedSettings through the non-const overload sets the change mark; nothing in
    // this test reads it.
    for (TDeviceSettings *copy : {&s->RequestedSettings(), &s->AcquisitionSettings(), &s->ShownSettings()})
        EXPECT_EQ(copy->GroundPositionMove, (TDoubleArray{0.0, 0.0}));
    EXPECT_EQ(s->ShownSettings().VerticalParams.size(), 2u);
    // Each virtual channel starts with module index -1, none, and the list has two entries with
    // these capabilities.
    EXPECT_EQ(s->VirtualChannels, (TVirtualChannelsAssignment{-1, -1}));
}

// Every stored key with a value other than its default.
void SetEveryKey(TSettingsTarn &s) {
    // Every value differs from the default in the expected document, for example Transparency 128
    // against 255, and Shift 100 and 4000 against 2047. Each still stays inside the demonstration
    // capabilities, so the load's clamping returns it unchanged: range 8 is the last of nine
    // ranges, time base 3 is below the last index 22, shift 4000 is below 4095 and trigger level
    // 255 is the top.
    s.VerCursorsOn = false;
    s.HorCursorsOn = false;
    s.CursorTrackOn = true;
    // The four cursor positions in array order: vertical 0 and 1, then horizontal 0 and 1.
    s.CursorPositions = {11, 22, 33, 44};
    s.CursorsXOn = true;
    s.Transparency = 128;
    s.GridOn = false;
    s.GridIntensity = 0.25;
    s.DisplayMode = 1;
    s.DisplayStart = 77;
    s.DisplayRatio = 2.5;
    // Only the first two flags differ from the default; the later channels are off in the default
    // and are switched off by every load whatever the file holds.
    s.ChannelsOn = {0, 1, 0, 0, 0, 0, 0, 0};
    s.ZoomOn = false;
    s.ZoomRatio = 0.125;
    s.ZoomStart = 99;
    s.QuickViewRatio = 16;
    s.QuickViewStart = 5;
    s.QuickViewOn = true;
    s.ATMode = 2;
    s.ATValueMode = 1;
    s.HFMode = 1;
    s.SimpleTrigger = false;
    // TriggerHold is a TSharedFlag, so this assignment is an atomic release store.
    s.TriggerHold = true;
    // One reference for a whole run of writes is enough here: the mark is set when it is taken,
    // and nothing pushes the settings before the save.
    TDeviceSettings &d = s.RequestedSettings();
    d.MemorySize = 65536;
    d.TimeBase = 3;
    d.WCD = 7;
    d.HoldChannel = {1, 0};
    d.Range = {1, 8};
    d.Shift = {100, 4000};
    d.FilterOn = {0, 1};
    d.FilterFactor = {2, 9};
    d.ProbeMode = {3, 1};
    d.Ground = {1, 0};
    d.DCCoupling = {0, 1};
    // Primary then secondary, each with one flag per trigger source in the order A, B, external.
    d.TriggerSourceOn = {TBoolArray{0, 1, 1}, TBoolArray{1, 0, 1}};
    d.TriggerLeading = {TBoolArray{0, 0, 1}, TBoolArray{1, 1, 0}};
    d.TriggerCount = {5, 6};
    d.TriggerLength = {40, 80};
    d.TriggerLevel = {10, 200, 255};
    d.TriggerMode = 3;
    d.AfterTrigger = 1000;
    d.HoldOff = 2000;
    // Options is the object the last load created. The options are reached through their concrete
    // types, and a reference dynamic_cast throws std::bad_cast if an option has another type.
    TOptions &o = *s.Options;
    dynamic_cast<TBooleanOption &>(*o.GetOption(opToolTip)).Value = false;
    dynamic_cast<TColorOption &>(*o.GetOption(opColorGrid)).Value = 0x112233;
    dynamic_cast<TColorArrayOption &>(*o.GetOption(opColorChannels)).Colors[5] = 0x445566;
    dynamic_cast<THotkeyOption &>(*o.GetOption(opHotkey_RangeB_Up)).Keys = {42, 17};
}

// Compares only what is stored: the visual keys, the requested device copy and the four options
// SetEveryKey changes. Both components are taken by non-const reference, so RequestedSettings
// below calls the writing overload and sets each component's change mark.
void ExpectStoredKeysEqual(TSettingsTarn &a, TSettingsTarn &b) {
    EXPECT_EQ(a.VerCursorsOn, b.VerCursorsOn);
    EXPECT_EQ(a.HorCursorsOn, b.HorCursorsOn);
    EXPECT_EQ(a.CursorTrackOn, b.CursorTrackOn);
    EXPECT_EQ(a.CursorPositions, b.CursorPositions);
    EXPECT_EQ(a.CursorsXOn, b.CursorsXOn);
    EXPECT_EQ(a.Transparency, b.Transparency);
    EXPECT_EQ(a.GridOn, b.GridOn);
    EXPECT_EQ(a.GridIntensity, b.GridIntensity);
    EXPECT_EQ(a.DisplayMode, b.DisplayMode);
    EXPECT_EQ(a.DisplayStart, b.DisplayStart);
    EXPECT_EQ(a.DisplayRatio, b.DisplayRatio);
    EXPECT_EQ(a.ChannelsOn, b.ChannelsOn);
    EXPECT_EQ(a.ZoomOn, b.ZoomOn);
    EXPECT_EQ(a.ZoomRatio, b.ZoomRatio);
    EXPECT_EQ(a.ZoomStart, b.ZoomStart);
    EXPECT_EQ(a.QuickViewRatio, b.QuickViewRatio);
    EXPECT_EQ(a.QuickViewStart, b.QuickViewStart);
    EXPECT_EQ(a.QuickViewOn, b.QuickViewOn);
    EXPECT_EQ(a.ATMode, b.ATMode);
    EXPECT_EQ(a.ATValueMode, b.ATValueMode);
    EXPECT_EQ(a.HFMode, b.HFMode);
    EXPECT_EQ(a.SimpleTrigger, b.SimpleTrigger);
    // TSharedFlag has no equality operator; both sides convert to bool through acquire loads and
    // compare as bools.
    EXPECT_EQ(a.TriggerHold, b.TriggerHold);
    const TDeviceSettings &x = a.RequestedSettings(), &y = b.RequestedSettings();
    EXPECT_EQ(x.MemorySize, y.MemorySize);
    EXPECT_EQ(x.TimeBase, y.TimeBase);
    EXPECT_EQ(x.WCD, y.WCD);
    EXPECT_EQ(x.HoldChannel, y.HoldChannel);
    EXPECT_EQ(x.Range, y.Range);
    EXPECT_EQ(x.Shift, y.Shift);
    EXPECT_EQ(x.FilterOn, y.FilterOn);
    EXPECT_EQ(x.FilterFactor, y.FilterFactor);
    EXPECT_EQ(x.ProbeMode, y.ProbeMode);
    EXPECT_EQ(x.Ground, y.Ground);
    EXPECT_EQ(x.DCCoupling, y.DCCoupling);
    EXPECT_EQ(x.TriggerSourceOn, y.TriggerSourceOn);
    EXPECT_EQ(x.TriggerLeading, y.TriggerLeading);
    EXPECT_EQ(x.TriggerCount, y.TriggerCount);
    EXPECT_EQ(x.TriggerLength, y.TriggerLength);
    EXPECT_EQ(x.TriggerLevel, y.TriggerLevel);
    EXPECT_EQ(x.TriggerMode, y.TriggerMode);
    EXPECT_EQ(x.AfterTrigger, y.AfterTrigger);
    EXPECT_EQ(x.HoldOff, y.HoldOff);
    // Options are compared through their getters; the hot key option has no getter here, so its
    // key list is reached through the concrete type.
    TOptions &p = *a.Options, &q = *b.Options;
    EXPECT_EQ(p.GetBoolean(opToolTip), q.GetBoolean(opToolTip));
    EXPECT_EQ(p.GetColor(opColorGrid), q.GetColor(opColorGrid));
    EXPECT_EQ(p.GetColorArray(opColorChannels), q.GetColorArray(opColorChannels));
    EXPECT_EQ(dynamic_cast<THotkeyOption &>(*p.GetOption(opHotkey_RangeB_Up)).Keys,
              dynamic_cast<THotkeyOption &>(*q.GetOption(opHotkey_RangeB_Up)).Keys);
}

TEST_F(SettingsTest, EveryKeyOptionAndModuleKeySurvivesExitAndStart) {
    for (char separator : {'.', ','}) {
        platform::SetDecimalSeparator(separator);
        // first starts from defaults, so every difference in the saved file comes from SetEveryKey
        // and the module writes.
        auto first = Demo(PathOf("missing.xml"));
        first->LoadSettingsFile();
        SetEveryKey(*first);
        // Module keys go under APPCONTAINER. The key stats/on makes a nested element, and the
        // string value holds a semicolon, a space and angle brackets, which the save must escape
        // and the load restore.
        EXPECT_TRUE(first->WriteModuleInt("parmod", "rows", -12));
        EXPECT_TRUE(first->WriteModuleBool("parmod", "stats/on", true));
        EXPECT_TRUE(first->WriteModuleFloat("parmod", "ratio", 0.375));
        EXPECT_TRUE(first->WriteModuleString("parmod", "layout", "a;b <c>"));
        first->SettingsFileName = PathOf("settings.xml");
        ASSERT_TRUE(first->SaveSettingsFile());

        // A second component reads the file as the next start would.
        auto second = Demo(PathOf("settings.xml"));
        second->LoadSettingsFile();
        ExpectStoredKeysEqual(*first, *second);
        // The changed values really differ from a fresh start's.
        auto fresh = Demo(PathOf("missing.xml"));
        fresh->LoadSettingsFile();
        EXPECT_NE(fresh->RequestedSettings().Shift, second->RequestedSettings().Shift);
        EXPECT_NE(fresh->GridIntensity, second->GridIntensity);

        int32_t i = 0;
        bool b = false;
        double f = 0;
        std::string t;
        EXPECT_TRUE(second->ReadModuleInt("parmod", "rows", i));
        EXPECT_TRUE(second->ReadModuleBool("parmod", "stats/on", b));
        EXPECT_TRUE(second->ReadModuleFloat("parmod", "ratio", f));
        EXPECT_TRUE(second->ReadModuleString("parmod", "layout", t));
        EXPECT_EQ(i, -12);
        EXPECT_TRUE(b);
        EXPECT_EQ(f, 0.375);
        EXPECT_EQ(t, "a;b <c>");
        // Saving what was read gives the same file again.
        second->SettingsFileName = PathOf("again.xml");
        ASSERT_TRUE(second->SaveSettingsFile());
        EXPECT_EQ(ReadFile(PathOf("again.xml")), ReadFile(PathOf("settings.xml")));
    }
}

// Each element is read on its own terms. Array lengths and items come from the file, a float is
// read with a comma as well as with a point, and keys the file lacks fall back to the capability
// defaults.
TEST_F(SettingsTest, StoredValuesAreReadAsThePartsOfTheFileSay) {
    auto s =
        Demo(Settings("<VISUAL><SCREEN>"
                      "<CHANNELSON type=\"boolarray\" length=\"4\"><ITEM index=\"0\">false</ITEM>"
                      "<ITEM index=\"2\">true</ITEM><ITEM index=\"3\">true</ITEM></CHANNELSON>"
                      "<GRID><INTENSITY type=\"float\">0,7</INTENSITY></GRID>"
                      "</SCREEN></VISUAL>"
                      "<DEVICE><VERTICAL><RANGE type=\"intarray\" length=\"3\"><ITEM index=\"0\">1</ITEM>"
                      "<ITEM index=\"1\">2</ITEM><ITEM index=\"2\">3</ITEM></RANGE></VERTICAL></DEVICE>"));
    // The file's CHANNELSON has length 4 and items 0, 2 and 3. Item 0 is taken as false, item 1 is
    // absent and keeps its default true, and items 2 and 3 are forced off, so all eight flags
    // remain as 0, 1, 0, 0, 0, 0, 0, 0.
    s->LoadSettingsFile();
    // Virtual and loaded-record channels start switched off whatever the file says.
    EXPECT_EQ(s->ChannelsOn, (TChannelsOn{0, 1, 0, 0, 0, 0, 0, 0}));
    // RANGE in the file has three items, but the component keeps one per physical channel, so the
    // third item, 3, is dropped and {1, 2} remains.
    EXPECT_EQ(s->RequestedSettings().Range, (TIntArray{1, 2}));
    // The file writes 0,7 with a comma, and it reads as 0.7 while the separator is a point.
    EXPECT_DOUBLE_EQ(s->GridIntensity, 0.7);
    // Keys missing from the file take their defaults from the capabilities: 23 time bases, 9 ranges.
    EXPECT_EQ(s->RequestedSettings().TimeBase, 11);
    EXPECT_EQ(s->RequestedSettings().Shift, (TIntArray{2047, 2047}));
    // The same file loaded again under the comma separator gives the same value, so the reader
    // takes either mark.
    platform::SetDecimalSeparator(',');
    s->LoadSettingsFile();
    EXPECT_DOUBLE_EQ(s->GridIntensity, 0.7);

    // Without a file the range is {4, 4}, which shows that {1, 2} above came from the file.
    auto missing = Demo(PathOf("missing.xml"));
    missing->LoadSettingsFile();
    EXPECT_EQ(missing->RequestedSettings().Range, (TIntArray{4, 4}));
}

// Out-of-range values, traced: memory size 12345 comes back as 8192, and time base 99 as 22, the
// last of 23 indices. Ranges -3 and 50 become 0 and 8, and shifts -1 and 99999 become 0 and 4095.
// Trigger levels 300 and -5 become 255 and 0, while 100 stays.
TEST_F(SettingsTest, ValuesOutsideTheCapabilitiesAreBroughtWithinThem) {
    auto s =
        Demo(Settings("<DEVICE><HORIZONTAL><MEMSIZE type=\"int\">12345</MEMSIZE>"
                      "<TIMEBASE type=\"int\">99</TIMEBASE></HORIZONTAL>"
                      "<VERTICAL><RANGE type=\"intarray\" length=\"2\"><ITEM index=\"0\">-3</ITEM>"
                      "<ITEM index=\"1\">50</ITEM></RANGE>"
                      "<SHIFT type=\"intarray\" length=\"2\"><ITEM index=\"0\">-1</ITEM>"
                      "<ITEM index=\"1\">99999</ITEM></SHIFT></VERTICAL>"
                      "<TRIGGER><LEVEL type=\"intarray\" length=\"3\"><ITEM index=\"0\">300</ITEM>"
                      "<ITEM index=\"1\">-5</ITEM><ITEM index=\"2\">100</ITEM></LEVEL></TRIGGER></DEVICE>"));
    s->LoadSettingsFile();
    // The requested copy is brought within the capabilities before it is copied on, so all three
    // copies hold the clamped values.
    for (TDeviceSettings *d : {&s->RequestedSettings(), &s->AcquisitionSettings(), &s->ShownSettings()}) {
        EXPECT_EQ(d->MemorySize, 8192);
        EXPECT_EQ(d->TimeBase, 22);
        EXPECT_EQ(d->Range, (TIntArray{0, 8}));
        EXPECT_EQ(d->Shift, (TIntArray{0, 4095}));
        EXPECT_EQ(d->TriggerLevel, (TIntArray{255, 0, 100}));
    }
    // A memory size below every allowed one is raised, here from 5 to 1024.
    auto tiny = Demo(Settings("<DEVICE><HORIZONTAL><MEMSIZE type=\"int\">5</MEMSIZE></HORIZONTAL></DEVICE>"));
    tiny->LoadSettingsFile();
    EXPECT_EQ(tiny->RequestedSettings().MemorySize, 1024);
}

// An entry that cannot be read falls back on its own and the load carries on. The hot key 29;x;
// keeps its default {29, 57}, and an index that is not a number leaves HOLDCHANNEL at its default.
// The tooltip, transparency and WCD after them are still read.
TEST_F(SettingsTest, OneUnreadableEntryDoesNotStopTheLoad) {
    auto s = Demo(Settings(
        "<OPTIONS><HOTKEY_HOLD type=\"string\">29;x;</HOTKEY_HOLD>"
        "<TOOLTIP type=\"bool\">false</TOOLTIP></OPTIONS>"
        "<VISUAL><SCREEN><CHANNELSON type=\"boolarray\" length=\"many\">"
        "<ITEM index=\"1\">false</ITEM></CHANNELSON>"
        "<TRANSPARENCY type=\"int\">100</TRANSPARENCY></SCREEN></VISUAL>"
        "<DEVICE><HORIZONTAL><HOLDCHANNEL type=\"boolarray\" length=\"2\">"
        "<ITEM index=\"one\">true</ITEM></HOLDCHANNEL><WCD type=\"int\">9</WCD></HORIZONTAL></DEVICE>"));
    // CHANNELSON has an unreadable length, yet its item 1 is still taken: the flags become 1, 0,
    // 0, 0, 0, 0, 0, 0 where the default has 1, 1 in front.
    s->LoadSettingsFile();
    EXPECT_EQ(dynamic_cast<THotkeyOption &>(*s->Options->GetOption(opHotkey_Hold)).Keys, (TKeyList{29, 57}));
    EXPECT_FALSE(s->Options->GetBoolean(opToolTip));
    EXPECT_EQ(s->ChannelsOn, (TChannelsOn{1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(s->Transparency, 100);
    EXPECT_EQ(s->RequestedSettings().HoldChannel, (TBoolArray{0, 0}));
    EXPECT_EQ(s->RequestedSettings().WCD, 9);
}

// Reads succeed only on an element of the matching type whose text converts, and every failure
// leaves the out value as it was; writes that cannot form an element path change nothing.
TEST_F(SettingsTest, ModuleKeysReportTheirSuccess) {
    auto s =
        Demo(Settings("<APPCONTAINER><PARMOD><ON type=\"bool\">yes</ON><TRUE type=\"bool\">TRUE</TRUE>"
                      "<ROWS type=\"int\">abc</ROWS><GOOD type=\"int\">7</GOOD><F type=\"float\">0,5</F>"
                      "<BADF type=\"float\">x</BADF><S type=\"string\"></S><WRONG type=\"string\">1</WRONG>"
                      "</PARMOD></APPCONTAINER>"));
    s->LoadSettingsFile();
    // b starts true, so a read that yields false is visible: the bool element holding yes reads
    // successfully as false, and TRUE in capitals reads as true.
    bool b = true;
    EXPECT_TRUE(s->ReadModuleBool("parmod", "on", b));
    EXPECT_FALSE(b);
    EXPECT_TRUE(s->ReadModuleBool("parmod", "true", b));
    EXPECT_TRUE(b);
    // ROWS is typed int, so reading it as bool fails; NONE is absent altogether.
    EXPECT_FALSE(s->ReadModuleBool("parmod", "rows", b));
    EXPECT_FALSE(s->ReadModuleBool("parmod", "none", b));

    int32_t i = 55;
    // Fails for text that is not a number, for a string-typed element and for a module without a
    // section; i keeps 55 through all three.
    EXPECT_FALSE(s->ReadModuleInt("parmod", "rows", i));
    EXPECT_FALSE(s->ReadModuleInt("parmod", "wrong", i));
    EXPECT_FALSE(s->ReadModuleInt("other", "good", i));
    EXPECT_EQ(i, 55);
    // The module name matches PARMOD whatever its case, and so do the keys, which are passed in
    // lower case while the file holds upper case.
    EXPECT_TRUE(s->ReadModuleInt("PARMOD", "good", i));
    EXPECT_EQ(i, 7);

    double f = 9;
    // BADF does not convert, so f keeps 9; F holds 0,5 with a comma and reads as 0.5.
    EXPECT_FALSE(s->ReadModuleFloat("parmod", "badf", f));
    EXPECT_EQ(f, 9);
    EXPECT_TRUE(s->ReadModuleFloat("parmod", "f", f));
    EXPECT_EQ(f, 0.5);

    std::string t = "keep";
    // GOOD is typed int, so a string read fails even though 7 is printable; an empty string
    // element reads successfully as empty.
    EXPECT_FALSE(s->ReadModuleString("parmod", "good", t));
    EXPECT_EQ(t, "keep");
    EXPECT_TRUE(s->ReadModuleString("parmod", "s", t));
    EXPECT_EQ(t, "");

    // A name that cannot be an element is refused and leaves the document as it was.
    const std::string before = DocumentText(*s);
    EXPECT_FALSE(s->WriteModuleInt("my module", "k", 1));
    EXPECT_FALSE(s->WriteModuleString("parmod", "a[1]", "x"));
    EXPECT_EQ(DocumentText(*s), before);
}

// A settings file larger than any the program writes is refused unread, at start-up and on import; the
// import's message names the limit.
TEST_F(SettingsTest, SettingsFilesPastTheSizeLimitAndSpecialFilesAreRefusedUnread) {
    // A good settings document padded with spaces after its end to the given size.
    const std::string huge = PathOf("huge.st");
    // Writes the short document and then spaces in 1 MB chunks until the file is exactly size
    // bytes, so a 64 MB file needs no 64 MB string in memory. size must be at least the document's
    // length, since the unsigned subtraction would otherwise wrap.
    auto padded = [&](uint64_t size) {
        const std::string document = "<SETTINGS><VISUAL><SCREEN><TRANSPARENCY type=\"int\">100</TRANSPARENCY>"
                                     "</SCREEN></VISUAL></SETTINGS>";
        std::ofstream out(huge, std::ios::binary | std::ios::trunc);
        out << document;
        const std::string spaces(1 << 20, ' ');
        for (uint64_t left = size - document.size(); left > 0;) {
            const size_t n = size_t(std::min<uint64_t>(left, spaces.size()));
            out.write(spaces.data(), std::streamsize(n));
            left -= n;
        }
    };
    // One byte past the bound: the import refuses it unread, the message names the bound as 64 MB,
    // and Transparency stays at 255.
    padded(TXMLSettings::MaxFileSize + 1);
    auto s = Demo(PathOf("missing.xml"));
    s->LoadSettingsFile();
    EXPECT_FALSE(s->ImportSettings(huge));
    ASSERT_EQ(Messages.Log.size(), 1u);
    EXPECT_EQ(Messages.Log[0].Text,
              "Unable to import settings from specified file: it is larger than 64 MB.");
    EXPECT_EQ(s->Transparency, 255);
    // At start-up, silently, as any unreadable settings file.
    ASSERT_EQ(mkfifo(PathOf("pipe.xml").c_str(), 0644), 0);
    fs::create_symlink("/dev/zero", PathOf("zero.xml"));
    for (const std::string &file : {huge, PathOf("pipe.xml"), PathOf("zero.xml")}) {
        SCOPED_TRACE(file);
        auto started = Demo(file);
        started->LoadSettingsFile();
        EXPECT_EQ(started->Transparency, 255);
    }
    EXPECT_EQ(Messages.Log.size(), 1u);
    // A file of just the limit is read.
    padded(TXMLSettings::MaxFileSize);
    EXPECT_TRUE(s->ImportSettings(huge));
    EXPECT_EQ(s->Transparency, 100);
    // The 64 MB file is removed at once so it does not stay on disk for the rest of the run.
    fs::remove(huge);
}

// Failed saves and exports each report once and leave existing files alone.
TEST_F(SettingsTest, FailedSaveAndExportShowTheirMessagesAndKeepTheOldFile) {
    auto s = Demo(PathOf("missing.xml"));
    s->LoadSettingsFile();
    // The read-only file holds old. The failed save must leave those bytes in place even though
    // the folder itself is writable, so a save does not replace a file it could not write.
    s->SettingsFileName = WriteFile("settings.xml", "old");
    chmod(s->SettingsFileName.c_str(), 0444);
    EXPECT_FALSE(s->SaveSettingsFile());
    EXPECT_EQ(ReadFile(s->SettingsFileName), "old");
    // no/folder does not exist, so the export cannot create its file.
    EXPECT_FALSE(s->ExportSettings(PathOf("no/folder/x.st")));
    ASSERT_EQ(Messages.Log.size(), 2u);
    EXPECT_EQ(Messages.Log[0].Text,
              "Unable to save settings. Please check if the settings.xml is not read-only.");
    EXPECT_EQ(Messages.Log[1].Text, "Unable to export settings to specified file.");
    // Both boxes are plain error boxes with the caption Error and an OK button alone.
    for (const auto &box : Messages.Log) {
        EXPECT_EQ(box.Kind, TMsgKind::Error);
        EXPECT_EQ(box.Caption, "Error");
        EXPECT_EQ(box.Buttons, unsigned(mbOK));
    }
}

// The exit save's box keeps its words whatever the cause; the cause, in the system's words, comes with it
// for a report that has room for it.
TEST_F(SettingsTest, FailedExitSaveGivesTheSystemsCauseBesideItsMessage) {
    // Three ways the exit save can fail, each paired with the errno whose std::strerror text is
    // expected as the cause: a folder where the file should be, a read-only file, and a path
    // through a missing folder.
    const std::string folder = PathOf("folder.xml"), readOnly = WriteFile("read-only.xml", "old");
    fs::create_directory(folder);
    chmod(readOnly.c_str(), 0444);
    const struct {
        std::string file;
        int error;
    } cases[] = {
        {folder, EISDIR},
        {readOnly, EACCES},
        {PathOf("no/folder/settings.xml"), ENOENT},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        Messages.Log.clear();
        auto s = Demo(PathOf("missing.xml"));
        s->LoadSettingsFile();
        s->SettingsFileName = c.file;
        // The box text is the same for every cause; only Cause varies, carrying the system's
        // wording.
        EXPECT_FALSE(s->SaveSettingsFile());
        ASSERT_EQ(Messages.Log.size(), 1u);
        EXPECT_EQ(Messages.Log[0].Kind, TMsgKind::Error);
        EXPECT_EQ(Messages.Log[0].Caption, "Error");
        EXPECT_EQ(Messages.Log[0].Text,
                  "Unable to save settings. Please check if the settings.xml is not read-only.");
        EXPECT_EQ(Messages.Log[0].Cause, std::strerror(c.error));
    }
    // The read-only file keeps its bytes after its failed save.
    EXPECT_EQ(ReadFile(readOnly), "old");
}

// source exports everything SetEveryKey changed plus one module key; target starts from defaults
// and imports it.
TEST_F(SettingsTest, ExportThenImportCarriesSettingsOptionsAndModuleKeys) {
    auto source = Demo(PathOf("missing.xml"));
    source->LoadSettingsFile();
    SetEveryKey(*source);
    source->WriteModuleInt("parmod", "rows", 3);
    ASSERT_TRUE(source->ExportSettings(PathOf("mine.st")));

    auto target = Demo(PathOf("missing.xml"));
    target->LoadSettingsFile();
    int imported = 0;
    // OnImported counts its calls; a successful import calls it once.
    target->OnImported = [&] { ++imported; };
    ASSERT_TRUE(target->ImportSettings(PathOf("mine.st")));
    EXPECT_EQ(imported, 1);
    ExpectStoredKeysEqual(*source, *target);
    int32_t rows = 0;
    EXPECT_TRUE(target->ReadModuleInt("parmod", "rows", rows));
    EXPECT_EQ(rows, 3);
    // Only the requested copy takes the import; the acquisition thread pushes it on.
    EXPECT_EQ(target->AcquisitionSettings().Shift, (TIntArray{2047, 2047}));
    EXPECT_TRUE(Messages.Log.empty());
}

// Seven unusable files in turn, each of which must leave the component exactly as it was: the same
// Options object, the same stored keys, the same document text, and the module key still readable.
TEST_F(SettingsTest, FailedImportChangesNothing) {
    auto s = Demo(PathOf("missing.xml"));
    s->LoadSettingsFile();
    SetEveryKey(*s);
    s->WriteModuleInt("parmod", "rows", 3);
    // reference gets the same changes but is never imported into, so it gives the values s must
    // keep.
    auto reference = Demo(PathOf("missing.xml"));
    reference->LoadSettingsFile();
    SetEveryKey(*reference);
    // A raw pointer to the current options; an import that was taken would replace the object, so
    // an unchanged address shows that none was.
    TOptions *options = s->Options.get();
    const std::string document = DocumentText(*s);
    int imported = 0;
    s->OnImported = [&] { ++imported; };

    // A file cut off before its closing tags, a file with another root, an empty file, a missing
    // one, a pipe, a link to /dev/zero and a folder. The paths are only computed here, and the
    // special files are created below before the loop uses them.
    const std::string damaged[] = {
        WriteFile("damaged.st",
                  "<SETTINGS><VISUAL><SCREEN><TRANSPARENCY type=\"int\">1</TRANSPARENCY></SCREEN>"),
        WriteFile("foreign.st", "<html><body>not settings</body></html>"),
        WriteFile("empty.st", ""),
        PathOf("absent.st"),
        // Special files are refused unread, without waiting for a writer or reading without end.
        PathOf("pipe.st"),
        PathOf("zero.st"),
        PathOf("folder.st"),
    };
    ASSERT_EQ(mkfifo(PathOf("pipe.st").c_str(), 0644), 0);
    fs::create_symlink("/dev/zero", PathOf("zero.st"));
    fs::create_directory(PathOf("folder.st"));
    for (const std::string &file : damaged) {
        Messages.Log.clear();
        EXPECT_FALSE(s->ImportSettings(file)) << file;
        ASSERT_EQ(Messages.Log.size(), 1u) << file;
        EXPECT_EQ(Messages.Log[0].Text, "Unable to import settings from specified file.");
        EXPECT_EQ(Messages.Log[0].Caption, "Error");
        EXPECT_EQ(Messages.Log[0].Kind, TMsgKind::Error);
        EXPECT_EQ(s->Options.get(), options) << file;
        ExpectStoredKeysEqual(*s, *reference);
        EXPECT_EQ(DocumentText(*s), document) << file;
        int32_t rows = 0;
        EXPECT_TRUE(s->ReadModuleInt("parmod", "rows", rows));
        EXPECT_EQ(rows, 3);
    }
    // OnImported runs even when an import fails, so seven refusals count seven calls.
    EXPECT_EQ(imported, 7);
}

// Element texts that no program writes, as a damaged disk, a careless hand or a hostile tool leaves them.
std::string Nested(const std::string &name, int depth, const std::string &inner) {
    // Builds depth opening tags, the inner text, then depth closing tags. The reserve counts the
    // name plus two bytes for each opening tag and the name plus three for each closing one. For
    // name N and depth 3 it reserves 3 times 7, that is 21 bytes, plus the inner text.
    std::string text;
    text.reserve(static_cast<size_t>(depth) * (2 * name.size() + 5) + inner.size());
    for (int i = 0; i < depth; ++i)
        text += "<" + name + ">";
    text += inner;
    for (int i = 0; i < depth; ++i)
        text += "</" + name + ">";
    return text;
}

// The program's keys and options as the component writes them, as the compact text of a settings file.
std::string ProgramKeysText(TSettingsTarn &s) {
    // The program's keys and options are written into an empty document, and each child of its
    // root is printed raw, without indentation. The result is those elements with no SETTINGS root
    // around them, fit to be the head of a compact settings file.
    TXMLSettings keys;
    s.SaveToXML(keys);
    std::ostringstream text;
    for (pugi::xml_node child : keys.Root().children())
        child.print(text, "", pugi::format_raw);
    return text.str();
}

// Image-export preset items that hold nothing: each is saved as a whole preset.
std::string EmptyImagePresets(int count) {
    // For count 2 the text is OPTIONS around a DEFINEDEXPORTASIMAGE of length 2 holding two
    // self-closed ITEMs. Each such item is a few bytes in the file but is written back as a whole
    // preset of thirteen elements, two of them arrays.
    std::string text = "<OPTIONS><DEFINEDEXPORTASIMAGE type=\"exportasimagearray\" length=\"" +
                       std::to_string(count) + "\">";
    for (int i = 0; i < count; ++i)
        text += "<ITEM index=\"" + std::to_string(i) + "\"/>";
    return text + "</DEFINEDEXPORTASIMAGE></OPTIONS>";
}

// An import is measured by what the exit would write of it: the file as the program saves it (a compact
// file re-indents to many times its size) with the program's keys and options written in as they will be
// saved (empty preset items grow into whole presets). One that fits is taken and written back whole at
// exit; one that would not is refused with its size named, the settings in use kept.
TEST_F(SettingsTest, ImportIsTakenOnlyWhenWhatTheExitWouldWriteOfItFits) {
    // reference holds the values the taken case should end with and the values the refused cases
    // keep, since those cases run SetEveryKey on s as well.
    auto reference = Demo(PathOf("missing.xml"));
    reference->LoadSettingsFile();
    SetEveryKey(*reference);
    const std::string keys = ProgramKeysText(*reference);
    const std::string transparency =
        "<VISUAL><SCREEN><TRANSPARENCY type=\"int\">100</TRANSPARENCY></SCREEN></VISUAL>";
    // Four cases. The first is one byte past the bound with the program's keys already in, and the
    // second is 1 KB under the bound until the program's keys push it over. The third is 5,000
    // empty presets filling up to ModuleSizeLimit, which grow when saved. The fourth sits exactly
    // at the bound with the same program keys the exit writes, and it is taken.
    const struct {
        const char *What;
        uint64_t SavedSize;
        std::string Head;
        bool Taken;
    } cases[] = {
        {"past the file bound once saved", TXMLSettings::MaxFileSize + 1, keys, false},
        {"within the bound until the program's keys are written in", TXMLSettings::MaxFileSize - 1024,
         transparency, false},
        {"5,000 empty export presets, each saved whole", TSettingsTarn::ModuleSizeLimit,
         EmptyImagePresets(5000), false},
        {"with the program's keys as they are saved, at the bound", TXMLSettings::MaxFileSize, keys, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        // Each case starts without settings.xml, so the start-up load gives defaults and the later
        // exit save meets no refused file.
        fs::remove(PathOf("settings.xml"));
        Messages.Log.clear();
        auto s = Demo(PathOf("settings.xml"));
        s->LoadSettingsFile();
        // In the taken case Transparency 90 differs from the imported 128, so taking the import is
        // visible. In the refused cases s equals reference, so any change a refusal made would
        // show.
        if (c.Taken)
            s->Transparency = 90;
        else
            SetEveryKey(*s);
        s->WriteModuleInt("parmod", "rows", 3);
        const std::string document = DocumentText(*s);
        int imported = 0;
        s->OnImported = [&] { ++imported; };
        // The compact file's saved form is exactly SavedSize bytes and starts with the given head;
        // Container is the text its APPCONTAINER must have once saved.
        const TCompactSettings file = CompactSettings(c.SavedSize, c.Head);
        const std::string name = WriteFile("big.st", file.Text);
        // The file on disk is under an eighth of MaxFileSize, so it is the saved size, not the
        // size read, that decides each case.
        ASSERT_LT(fs::file_size(name), TXMLSettings::MaxFileSize / 8);

        EXPECT_EQ(s->ImportSettings(name), c.Taken);
        // OnImported is called once whatever the outcome.
        EXPECT_EQ(imported, 1);
        TXMLSettings back;
        if (!c.Taken) {
            ASSERT_EQ(Messages.Log.size(), 1u);
            EXPECT_EQ(Messages.Log[0].Text,
                      "Unable to import settings from specified file: with the program's "
                      "own settings it could be larger than 64 MB when saved.");
            EXPECT_EQ(Messages.Log[0].Kind, TMsgKind::Error);
            ExpectStoredKeysEqual(*s, *reference);
            EXPECT_EQ(DocumentText(*s), document);
            // The session's settings reach the file at exit.
            ASSERT_TRUE(s->SaveSettingsFile());
            ASSERT_TRUE(back.LoadFromFile(PathOf("settings.xml")));
            EXPECT_EQ(back.ReadInt("/visual/screen/transparency", 0), reference->Transparency);
            EXPECT_EQ(back.ReadInt("/appcontainer/parmod/rows", 0), 3);
            continue;
        }
        EXPECT_TRUE(Messages.Log.empty());
        ExpectStoredKeysEqual(*s, *reference);
        // The document's SavedSize, read under its lock, is exactly the size the import was
        // measured at.
        EXPECT_EQ(s->WithDocument([](TXMLSettings &d) { return d.SavedSize(); }), c.SavedSize);
        // The exit writes the program's keys into it (a value of the same length), and every imported element
        // reaches the file.
        s->Transparency = 129;
        ASSERT_TRUE(s->SaveSettingsFile());
        EXPECT_TRUE(Messages.Log.empty());
        EXPECT_EQ(fs::file_size(PathOf("settings.xml")), c.SavedSize);
        ASSERT_TRUE(back.LoadFromFile(PathOf("settings.xml")));
        EXPECT_EQ(back.ReadInt("/visual/screen/transparency", 0), 129);
        std::ostringstream container;
        back.Root().child("APPCONTAINER").print(container, "", pugi::format_raw);
        // Compared with == inside EXPECT_TRUE, so that a failure prints the message rather than
        // two texts of many megabytes.
        EXPECT_TRUE(container.str() == file.Container) << "the imported elements differ once saved";
    }
}

// At start-up a settings.xml the exit could not write back is refused as a damaged one: silently, with the
// defaults; the file is kept beside the new one, byte for byte. One that the exit can write back is read
// and written back whole.
TEST_F(SettingsTest, StartUpKeepsASettingsXmlTheExitCouldNotWriteBackAndUsesTheDefaults) {
    // reference supplies the program keys used as the head of the accepted file and the stored
    // keys that file must give.
    auto reference = Demo(PathOf("missing.xml"));
    reference->LoadSettingsFile();
    SetEveryKey(*reference);
    const std::string keys = ProgramKeysText(*reference);
    const std::string file = PathOf("settings.xml");
    const struct {
        const char *What;
        uint64_t SavedSize;
        std::string Head;
    } refused[] = {
        {"within the bound until the program's keys are written in", TXMLSettings::MaxFileSize - 1024,
         "<VISUAL><SCREEN><TRANSPARENCY type=\"int\">100</TRANSPARENCY></SCREEN></VISUAL>"},
        {"5,000 empty export presets, each saved whole", TSettingsTarn::ModuleSizeLimit,
         EmptyImagePresets(5000)},
        {"past the bound once saved", TXMLSettings::MaxFileSize + 1, keys},
    };
    // Each file must be refused at start-up. The component uses the defaults and leaves the file
    // untouched at load, and its first save keeps the file as settings.xml.refused before
    // replacing it.
    for (const auto &c : refused) {
        SCOPED_TRACE(c.What);
        // The .refused name is freed first, so the kept copy takes it without a number.
        fs::remove(PathOf("settings.xml.refused"));
        const std::string text = CompactSettings(c.SavedSize, c.Head).Text;
        WriteFile("settings.xml", text);
        auto s = Demo(file);
        s->LoadSettingsFile();
        EXPECT_EQ(s->Transparency, 255);
        EXPECT_EQ(s->RequestedSettings().MemorySize, 8192);
        // The load has not touched the refused file; it is compared whole, with == so that a
        // failure does not print megabytes.
        EXPECT_TRUE(ReadFile(file) == text);
        s->Transparency = 7;
        // Keeping the file aside is reported on standard error, not in a box, so standard error is
        // captured around the save.
        testing::internal::CaptureStderr();
        EXPECT_TRUE(s->SaveSettingsFile());
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(Messages.Log.empty());
        EXPECT_NE(said.find(file + ".refused"), std::string::npos) << said;
        EXPECT_TRUE(ReadFile(file + ".refused") == text);
        EXPECT_EQ(ReadFile(file), DocumentText(*s));
    }

    // A file at exactly the bound whose program keys are those the exit writes is read, then
    // written back at the same size, with nothing kept aside and nothing said.
    const std::string text = CompactSettings(TXMLSettings::MaxFileSize, keys).Text;
    WriteFile("settings.xml", text);
    fs::remove(PathOf("settings.xml.refused"));
    auto s = Demo(file);
    s->LoadSettingsFile();
    ExpectStoredKeysEqual(*s, *reference);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(s->SaveSettingsFile());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(Messages.Log.empty());
    EXPECT_EQ(fs::file_size(file), TXMLSettings::MaxFileSize);
    EXPECT_EQ(ReadFile(file), DocumentText(*s));
    EXPECT_FALSE(fs::exists(PathOf("settings.xml.refused")));
}

// Files the start refuses as damaged, each kept under its new name byte for byte, with a line on standard
// error; the new settings.xml is the whole document of the session.
TEST_F(SettingsTest, RefusedStartUpFilesAreKeptAsideAndTheNewSettingsXmlIsWhole) {
    const std::string transparency =
        "<VISUAL><SCREEN><TRANSPARENCY type=\"int\">100</TRANSPARENCY></SCREEN></VISUAL>";
    // Nine ways a file fails to be read. They are bytes or a declared encoding other than UTF-8, a
    // NUL as a byte or as a character reference in text or in an attribute, and nesting one level
    // past the reader's limit. The rest are an entity XML does not predefine, a second root, and
    // no content at all.
    const struct {
        const char *What;
        std::string Text;
    } cases[] = {
        {"a Latin-1 byte", "<SETTINGS>" + transparency + "<LAST type=\"string\">caf\xE9</LAST></SETTINGS>"},
        {"a declaration of another encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><SETTINGS>" +
                                                  transparency +
                                                  "<LAST type=\"string\">caf\xE9</LAST></SETTINGS>"},
        {"a NUL",
         "<SETTINGS>" + transparency + std::string("<LAST type=\"string\">a\0b</LAST>", 29) + "</SETTINGS>"},
        {"a reference to NUL in a value",
         "<SETTINGS>" + transparency + "<LAST type=\"string\">ab&#0;cd</LAST></SETTINGS>"},
        {"a reference to NUL in an attribute",
         "<SETTINGS>" + transparency + "<LAST type=\"string\" note=\"&#0;\">x</LAST></SETTINGS>"},
        {"65 levels",
         "<SETTINGS>" + transparency + Nested("N", TXMLSettings::MaxElementDepth, "x") + "</SETTINGS>"},
        {"an unknown entity", "<SETTINGS>" + transparency + "<LAST type=\"string\">&nbsp;</LAST></SETTINGS>"},
        {"a second root", "<SETTINGS>" + transparency + "</SETTINGS><SETTINGS/>"},
        {"an empty file", ""},
    };
    // The NUL case builds its element from a literal with an explicit length, so the embedded NUL
    // byte stays in the text where a plain C string would end.
    const std::string file = PathOf("settings.xml");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        fs::remove(file + ".refused");
        WriteFile("settings.xml", c.Text);
        auto s = Demo(file);
        s->LoadSettingsFile();
        EXPECT_EQ(s->Transparency, 255);
        // A module write after a refused start goes into the fresh document and must reach the new
        // file.
        EXPECT_TRUE(s->WriteModuleString("parmod", "name", "kept"));
        s->Transparency = 7;
        testing::internal::CaptureStderr();
        ASSERT_TRUE(s->SaveSettingsFile());
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(Messages.Log.empty());
        // Exactly one line on standard error, and it names the kept file.
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find(file + ".refused"), std::string::npos) << said;
        EXPECT_EQ(ReadFile(file + ".refused"), c.Text);
        EXPECT_EQ(ReadFile(file), DocumentText(*s));
        // The next start reads the new file, which shows that it is whole and readable: the
        // session's Transparency 7 and the module key come back.
        auto next = Demo(file);
        next->LoadSettingsFile();
        EXPECT_EQ(next->Transparency, 7);
        std::string name;
        EXPECT_TRUE(next->ReadModuleString("parmod", "name", name));
        EXPECT_EQ(name, "kept");
    }
}

// Only a regular file that was there and was refused is kept under a new name, once, under a name nothing
// else holds, and only by a save that would replace it. Where it cannot be kept, the save fails as any save
// that cannot write and the file stays as it was.
TEST_F(SettingsTest, ARefusedSettingsXmlIsKeptOnceUnderAFreeNameAndNeverWrittenOver) {
    // An unclosed document, refused at every start in this test.
    const std::string damaged = "<SETTINGS><VISUAL>";
    const std::string file = PathOf("settings.xml");
    const std::string saveFailed =
        "Unable to save settings. Please check if the settings.xml is not read-only.";
    // Builds a component on name and loads it, as start-up does.
    auto started = [&](const std::string &name) {
        auto s = Demo(name);
        s->LoadSettingsFile();
        return s;
    };
    // Captures standard error around one save or export, returns that call's result, and leaves
    // what was written in said.
    auto quietly = [](const std::function<bool()> &save, std::string &said) {
        testing::internal::CaptureStderr();
        const bool saved = save();
        said = testing::internal::GetCapturedStderr();
        return saved;
    };
    std::string said;
    {
        // Both .refused and .refused.1 are taken, so the file is kept as .refused.2, and the other
        // two keep their contents.
        SCOPED_TRACE("names taken");
        WriteFile("settings.xml", damaged);
        WriteFile("settings.xml.refused", "first");
        WriteFile("settings.xml.refused.1", "second");
        auto s = started(file);
        ASSERT_TRUE(quietly([&] { return s->SaveSettingsFile(); }, said));
        EXPECT_NE(said.find(file + ".refused.2"), std::string::npos) << said;
        EXPECT_EQ(ReadFile(file + ".refused"), "first");
        EXPECT_EQ(ReadFile(file + ".refused.1"), "second");
        EXPECT_EQ(ReadFile(file + ".refused.2"), damaged);
        // A second save replaces the new file; nothing is kept again.
        s->Transparency = 9;
        ASSERT_TRUE(quietly([&] { return s->SaveSettingsFile(); }, said));
        EXPECT_EQ(said, "");
        EXPECT_FALSE(fs::exists(file + ".refused.3"));
        EXPECT_EQ(ReadFile(file), DocumentText(*s));
    }
    {
        // A hard link makes .refused the very same file as settings.xml. The component recognises
        // that copy as already kept, names it on standard error, and makes no .refused.1.
        SCOPED_TRACE("kept already by a save that failed after keeping it");
        for (const char *name : {"settings.xml.refused", "settings.xml.refused.1", "settings.xml.refused.2"})
            fs::remove(PathOf(name));
        WriteFile("settings.xml", damaged);
        fs::create_hard_link(file, file + ".refused");
        auto s = started(file);
        ASSERT_TRUE(quietly([&] { return s->SaveSettingsFile(); }, said));
        EXPECT_NE(said.find(file + ".refused"), std::string::npos) << said;
        EXPECT_EQ(ReadFile(file + ".refused"), damaged);
        EXPECT_FALSE(fs::exists(file + ".refused.1"));
        EXPECT_EQ(ReadFile(file), DocumentText(*s));
    }
    {
        // An export to another file does not replace settings.xml, so nothing is kept and nothing
        // is said. An export to the same file spelled with ./ does replace it, so the file is kept
        // first, and the save after that keeps nothing more.
        SCOPED_TRACE("an export to another name, then one to the same file by another spelling");
        fs::remove(file + ".refused");
        WriteFile("settings.xml", damaged);
        auto s = started(file);
        ASSERT_TRUE(quietly([&] { return s->ExportSettings(PathOf("mine.st")); }, said));
        EXPECT_EQ(said, "");
        EXPECT_EQ(ReadFile(file), damaged);
        const std::string spelling = (Folder / "." / "settings.xml").string();
        ASSERT_TRUE(quietly([&] { return s->ExportSettings(spelling); }, said));
        EXPECT_NE(said.find(".refused"), std::string::npos) << said;
        EXPECT_EQ(ReadFile(file + ".refused"), damaged);
        ASSERT_TRUE(quietly([&] { return s->SaveSettingsFile(); }, said));
        EXPECT_EQ(said, "");
        EXPECT_FALSE(fs::exists(file + ".refused.1"));
    }
    {
        // A missing file is not refused, and on the second run the file the first run wrote is
        // read; neither start keeps anything.
        SCOPED_TRACE("missing, or read");
        fs::remove(file + ".refused");
        fs::remove(file);
        for (int run = 0; run < 2; ++run) {
            auto s = started(file);
            ASSERT_TRUE(quietly([&] { return s->SaveSettingsFile(); }, said));
            EXPECT_EQ(said, "");
            EXPECT_FALSE(fs::exists(file + ".refused"));
        }
    }
    {
        // Through a symbolic link, the target is the file that would be replaced. So real.xml is
        // kept as real.xml.refused, the save writes into real.xml, and settings.xml stays a link.
        SCOPED_TRACE("through a link: its target is kept beside it, the link stays");
        fs::remove(file);
        WriteFile("real.xml", damaged);
        fs::create_symlink("real.xml", file);
        auto s = started(file);
        ASSERT_TRUE(quietly([&] { return s->SaveSettingsFile(); }, said));
        EXPECT_NE(said.find(PathOf("real.xml.refused")), std::string::npos) << said;
        EXPECT_EQ(ReadFile(PathOf("real.xml.refused")), damaged);
        EXPECT_TRUE(fs::is_symlink(file));
        EXPECT_EQ(ReadFile(PathOf("real.xml")), DocumentText(*s));
        fs::remove(file);
    }
    {
        // A read-only file would not be replaced, so it is neither kept nor written, and the save
        // fails with the usual box.
        SCOPED_TRACE("read-only: the save would not replace it, so it is not kept either");
        WriteFile("settings.xml", damaged);
        chmod(file.c_str(), 0444);
        auto s = started(file);
        Messages.Log.clear();
        EXPECT_FALSE(quietly([&] { return s->SaveSettingsFile(); }, said));
        ASSERT_EQ(Messages.Log.size(), 1u);
        EXPECT_EQ(Messages.Log[0].Text, saveFailed);
        EXPECT_EQ(ReadFile(file), damaged);
        EXPECT_FALSE(fs::exists(file + ".refused"));
        fs::remove(file);
    }
    {
        // NAME_MAX - 4 characters plus the eight of .refused exceed NAME_MAX by four, so no name
        // beside the file can hold the copy. The save then fails with the usual box, and the
        // refused file keeps its bytes.
        SCOPED_TRACE("no name beside it: the file stays and the save fails");
        const std::string longName(NAME_MAX - 4, 's');
        const std::string path = WriteFile(longName, damaged);
        auto s = started(path);
        Messages.Log.clear();
        EXPECT_FALSE(quietly([&] { return s->SaveSettingsFile(); }, said));
        ASSERT_EQ(Messages.Log.size(), 1u);
        EXPECT_EQ(Messages.Log[0].Text, saveFailed);
        EXPECT_EQ(ReadFile(path), damaged);
        // The same save writes once nothing refused is in the way.
        fs::remove(path);
        Messages.Log.clear();
        EXPECT_TRUE(quietly([&] { return s->SaveSettingsFile(); }, said));
        EXPECT_EQ(ReadFile(path), DocumentText(*s));
        fs::remove(path);
    }
    {
        // A pipe as settings.xml and a link to /dev/null: the save fails with the usual box,
        // writes nothing to standard error and keeps nothing, and both stay what they were.
        SCOPED_TRACE("special files are neither read nor replaced nor kept");
        ASSERT_EQ(mkfifo(file.c_str(), 0644), 0);
        fs::create_symlink("/dev/null", PathOf("null.xml"));
        for (const std::string &name : {file, PathOf("null.xml")}) {
            auto s = started(name);
            Messages.Log.clear();
            EXPECT_FALSE(quietly([&] { return s->SaveSettingsFile(); }, said));
            EXPECT_EQ(said, "");
            ASSERT_EQ(Messages.Log.size(), 1u);
            EXPECT_EQ(Messages.Log[0].Text, saveFailed);
            EXPECT_FALSE(fs::exists(name + ".refused"));
        }
        EXPECT_TRUE(fs::is_fifo(file));
        EXPECT_TRUE(fs::is_symlink(PathOf("null.xml")));
        EXPECT_FALSE(fs::exists("/dev/null.refused"));
    }
}

// A module's string of spaces alone is a value like any other: it reads back as written after a save and a
// restart. TABs and line breaks in a value are dropped on reading, as ever.
TEST_F(SettingsTest, AModulesStringOfSpacesSurvivesASaveAndARestart) {
    // Each value is written, saved and read by a new start. Tab, CR and LF are dropped on reading,
    // so the last value comes back as its two spaces.
    const std::pair<const char *, const char *> values[] = {
        {"spaces", "   "}, {"space", " "}, {"empty", ""}, {"padded", "  a  "}, {"breaks", " \t\r\n "},
    };
    auto s = Demo(PathOf("settings.xml"));
    s->LoadSettingsFile();
    for (const auto &[key, value] : values)
        EXPECT_TRUE(s->WriteModuleString("parmod", key, value)) << key;
    // The document's SavedSize equals the length of the text the save writes, so the module size
    // bound measures what reaches the file.
    EXPECT_EQ(s->WithDocument([](TXMLSettings &d) { return d.SavedSize(); }), DocumentText(*s).size());
    ASSERT_TRUE(s->SaveSettingsFile());
    auto next = Demo(PathOf("settings.xml"));
    next->LoadSettingsFile();
    const std::pair<const char *, const char *> read[] = {
        {"spaces", "   "}, {"space", " "}, {"empty", ""}, {"padded", "  a  "}, {"breaks", "  "},
    };
    for (const auto &[key, value] : read) {
        std::string text = "-";
        EXPECT_TRUE(next->ReadModuleString("parmod", key, text)) << key;
        EXPECT_EQ(text, value) << key;
    }
}

// Runs in the test folder with the component's default relative name, so settings.xml is resolved
// there.
TEST_F(SettingsTest, StartAndExitUseSettingsXmlInTheWorkingFolderSilently) {
    const fs::path previous = fs::current_path();
    fs::current_path(Folder);
    // Another spelling is another file; a damaged file at start-up gives the defaults without a word.
    WriteFile("SETTINGS.XML",
              "<SETTINGS><VISUAL><SCREEN><TRANSPARENCY type=\"int\">1</TRANSPARENCY></SCREEN></VISUAL>"
              "</SETTINGS>");
    // SETTINGS.XML holds a readable document but is another name and is not read. settings.xml is
    // damaged, so the start gives the defaults without a box.
    WriteFile("settings.xml", "<SETTINGS><VISUAL>");
    // A save killed earlier left its temporary; files of other names stay, one of the earlier unmarked
    // temporary form too, and so does a fresh temporary of a writer unknown here (another machine's).
    const pid_t gone = GoneProcess();
    // gone is the id of a process that no longer runs. killed carries it and is aged past
    // OldTemporarySeconds, while elsewhere carries it too but is fresh, so only killed is removed
    // at load.
    ASSERT_GT(gone, 0);
    const std::string killed = MarkedTemporary("settings.xml", std::to_string(gone), "Xy12Zw");
    const std::string elsewhere = MarkedTemporary("settings.xml", std::to_string(gone), "Fresh1");
    WriteFile(killed, "<SETTINGS>");
    ASSERT_TRUE(ChangedAgo(PathOf(killed), OldTemporarySeconds));
    WriteFile(elsewhere, "<SETTINGS>");
    // Temporaries of the older unmarked form are left alone, even one a year old, and so is
    // another file whose name starts the same way.
    WriteFile(".settings.xml.Xy12Zw", "<SETTINGS>");
    WriteFile(".settings.xml.keep", "<SETTINGS>");
    fs::last_write_time(PathOf(".settings.xml.Xy12Zw"),
                        fs::file_time_type::clock::now() - std::chrono::hours(24 * 365));
    // Only the built-in capabilities, no demonstration device, and the default SettingsFileName.
    TSettingsTarn s;
    s.SetDefaultCapabilities();
    s.Messages = &Messages;
    s.LoadSettingsFile();
    EXPECT_FALSE(fs::exists(PathOf(killed)));
    EXPECT_TRUE(fs::exists(PathOf(elsewhere)));
    EXPECT_TRUE(fs::exists(PathOf(".settings.xml.Xy12Zw")));
    EXPECT_TRUE(fs::exists(PathOf(".settings.xml.keep")));
    EXPECT_EQ(s.Transparency, 255);
    EXPECT_TRUE(Messages.Log.empty());
    s.Transparency = 7;
    EXPECT_TRUE(s.SaveSettingsFile());
    // The previous working folder is restored before the written file is read back through PathOf.
    fs::current_path(previous);
    TXMLSettings written;
    ASSERT_TRUE(written.LoadFromFile(PathOf("settings.xml")));
    EXPECT_EQ(written.ReadInt("/visual/screen/transparency", 0), 7);
}

TEST_F(SettingsTest, TriggerPositionCountsTheLatency) {
    // With the built-in capabilities there are no time bases, so the delay is 0 and the position
    // 4096. With the small set at time base 0, 9.3e-9 s at 1e8 samples per second is 0.93 samples
    // and gives 1, moving the position to 4097, and 2e-8 s gives 2. At time base 1, 1e6, the same
    // latency is 0.02 samples and gives 0, and index 7 has no row and gives 0.
    TSettingsTarn s;
    s.SetDefaultCapabilities();
    TDeviceSettings d;
    d.MemorySize = 8192;
    d.AfterTrigger = 4096;
    EXPECT_EQ(s.TriggerDelaySamples(d), 0) << "no time bases";
    EXPECT_EQ(s.TriggerPosition(d), 4096);
    SmallCapabilities(s);
    EXPECT_EQ(s.TriggerPosition(d), 4096) << "no latency";
    s.TriggerLatency = 9.3e-9;
    EXPECT_EQ(s.TriggerDelaySamples(d), 1);
    EXPECT_EQ(s.TriggerPosition(d), 4097);
    s.TriggerLatency = 2e-8;
    EXPECT_EQ(s.TriggerDelaySamples(d), 2);
    d.TimeBase = 1;
    EXPECT_EQ(s.TriggerDelaySamples(d), 0);
    d.TimeBase = 7;
    EXPECT_EQ(s.TriggerDelaySamples(d), 0) << "row outside the list";
}

// Source letters are A, B and E for 0, 1 and 2, and a space for any other index. The cursor
// setters put vertical 0 and 1 in the first two slots and horizontal 0 and 1 in the last two.
TEST_F(SettingsTest, SmallTextsAndCursorPositions) {
    EXPECT_EQ(TSettingsTarn::EdgeName(true), "leading");
    EXPECT_EQ(TSettingsTarn::EdgeName(false), "trailing");
    const std::pair<int32_t, char> letters[] = {{0, 'A'}, {1, 'B'}, {2, 'E'}, {3, ' '}, {-1, ' '}};
    for (const auto &[source, letter] : letters)
        EXPECT_EQ(TSettingsTarn::TriggerSourceLetter(source), letter) << source;

    TSettingsTarn s;
    s.SetVerCursorPos(0, 1);
    s.SetVerCursorPos(1, 2);
    s.SetHorCursorPos(0, 3);
    s.SetHorCursorPos(1, 4);
    EXPECT_EQ(s.CursorPositions, (std::array<int32_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(s.GetVerCursorPos(1), 2);
    EXPECT_EQ(s.GetHorCursorPos(0), 3);
}

// The texts are built from the shown copy, so SetUp fills only that one. It uses the point as
// separator and the small capabilities; of the six on-flags, only channels A and B ever produce
// lines.
class InfoTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetDecimalSeparator('.');
        SmallCapabilities(S);
        S.ChannelsOn = {1, 1, 0, 0, 0, 0};
        S.DisplayRatio = 1;
        TDeviceSettings &d = S.ShownSettings();
        d.MemorySize = 8192;
        d.TimeBase = 1;
        d.TriggerSourceOn = {TBoolArray{1, 1, 0}, TBoolArray{0, 0, 0}};
        d.TriggerLeading = {TBoolArray{1, 0, 0}, TBoolArray{0, 0, 1}};
        d.TriggerLength = {10, 20};
        d.TriggerCount = {1, 3};
        d.AfterTrigger = 4096;
        d.Range = {0, 2};
        d.DCCoupling = {1, 0};
        d.ProbeMode = {0, 1};
    }
    TSettingsTarn S;
};

// Each source that is on is listed with its edge after a space, hence two spaces after the colon.
// The filter is TriggerLength over the row's second value: 10 over 1e8 s is 100ns, and 20 over 1e8
// s is 200ns. After trigger is 4096 samples over the row's first value, 1e6, giving 4.096ms.
// Filter and count lines appear only for a trigger with a source on.
TEST_F(InfoTextTest, TriggerTextListsSourcesFilterCountAndAfterTrigger) {
    EXPECT_EQ(S.TriggerInfoText(), "Primary sources:  A (leading), B (trailing)\r\n"
                                   "Primary filter: 100ns\r\n"
                                   "Primary count: 1\r\n"
                                   "Secondary sources: none\r\n"
                                   "After trigger: 4.096ms");
    // Source 2 is written E, and its secondary leading flag is set, so it reads leading.
    S.ShownSettings().TriggerSourceOn = {TBoolArray{0, 0, 0}, TBoolArray{0, 0, 1}};
    EXPECT_EQ(S.TriggerInfoText(), "Primary sources: none\r\n"
                                   "Secondary sources:  E (leading)\r\n"
                                   "Secondary filter: 200ns\r\n"
                                   "Secondary count: 3\r\n"
                                   "After trigger: 4.096ms");
}

// Range index 0 is 0.005 V, printed 5mV/div, and index 2 is 10 V, printed 10V/div. A DCCoupling
// flag of 1 gives DC and 0 gives AC. Probe modes 0, 1 and 3 print 1:1, 1:10 and 1:1000, while mode
// 4 drops the probe line. Only channels that are on get lines, and channels after B give none.
TEST_F(InfoTextTest, ChannelTextHasRangeCouplingAndProbePerChannelOn) {
    EXPECT_EQ(S.ChannelInfoText(), "Channel A range: 5mV/div\r\n"
                                   "Channel A coupling: DC\r\n"
                                   "Channel A probe: 1:1\r\n"
                                   "Channel B range: 10V/div\r\n"
                                   "Channel B coupling: AC\r\n"
                                   "Channel B probe: 1:10");
    S.ChannelsOn = {0, 1, 0, 0, 0, 0};
    S.ShownSettings().ProbeMode = {0, 3};
    EXPECT_EQ(S.ChannelInfoText(), "Channel B range: 10V/div\r\n"
                                   "Channel B coupling: AC\r\n"
                                   "Channel B probe: 1:1000");
    S.ShownSettings().ProbeMode = {0, 4};
    EXPECT_EQ(S.ChannelInfoText(), "Channel B range: 10V/div\r\n"
                                   "Channel B coupling: AC");
    S.ChannelsOn = {0, 0, 1, 1, 1, 1};
    EXPECT_EQ(S.ChannelInfoText(), "");
}

TEST_F(InfoTextTest, HorizontalTextDescribesTheShownRecord) {
    // The requested values are set only to show they are ignored: the text uses the shown copy's
    // 8192 and time base 1. A division is 50 points of 2 samples, 100 samples, and 100 samples at
    // 1e6 per second are 100us.
    S.RequestedSettings().MemorySize = 1024;
    S.RequestedSettings().TimeBase = 0;
    S.DisplayRatio = 2;
    // 50 points per division times 2 samples per point at 1 MS/s.
    EXPECT_EQ(S.HorizontalInfoText(), "Memory size:8192\r\nTimebase:100us/div");
}

// An index outside its list prints N/A in place of the number and keeps the unit: time base 50
// gives N/As/div, and range -1 gives N/AV/div. A missing leading flag reads as trailing and an
// empty secondary list as none. Filter and after-trigger times without a time base row print N/As.
TEST_F(InfoTextTest, IndicesOutsideTheListsNeverReachThem) {
    TDeviceSettings &d = S.ShownSettings();
    d.TimeBase = 50;
    d.Range = {-1, 3};
    d.TriggerSourceOn = {TBoolArray{1}, TBoolArray{}};
    d.TriggerLeading = {TBoolArray{}, TBoolArray{}};
    EXPECT_EQ(S.HorizontalInfoText(), "Memory size:8192\r\nTimebase:N/As/div");
    EXPECT_EQ(S.TriggerInfoText(), "Primary sources:  A (trailing)\r\n"
                                   "Primary filter: N/As\r\n"
                                   "Primary count: 1\r\n"
                                   "Secondary sources: none\r\n"
                                   "After trigger: N/As");
    EXPECT_EQ(S.ChannelInfoText().substr(0, 26), "Channel A range: N/AV/div\r");
}

// CopyDeviceSettings resizes each destination array to the source's length: Range goes from four
// entries to two, TriggerSourceOn[1] from empty to three, and VerticalParams from two rows to one.
// It copies the scalars, StartRequest and CompensationGenerator included, but leaves
// GroundPositionMove at {5, 6, 7}.
TEST_F(SettingsTest, CopyGivesTheDestinationTheSourceLengthsButKeepsItsGroundMove) {
    TDeviceSettings source, destination;
    source.MemorySize = 2048;
    source.TimeBase = 4;
    source.Range = {1, 2};
    source.TriggerSourceOn = {TBoolArray{1, 0, 1}, TBoolArray{0, 1, 0}};
    source.TriggerCount = {3, 4};
    source.GroundPosition = {100.5, 90};
    source.GroundPositionMove = {1, 2};
    source.WCD = 9;
    source.CompensationGenerator = true;
    source.StartRequest = true;
    source.VerticalParams = {TVerticalParamsRow{1, 2, 3}};
    destination.Range = {7, 7, 7, 7};
    destination.TriggerSourceOn = {TBoolArray{1, 1, 1, 1, 1}, TBoolArray{}};
    destination.GroundPositionMove = {5, 6, 7};
    destination.VerticalParams = {TVerticalParamsRow{}, TVerticalParamsRow{}};
    TSettingsTarn::CopyDeviceSettings(source, destination);
    EXPECT_EQ(destination.MemorySize, 2048);
    EXPECT_EQ(destination.TimeBase, 4);
    EXPECT_EQ(destination.Range, (TIntArray{1, 2}));
    EXPECT_EQ(destination.TriggerSourceOn, source.TriggerSourceOn);
    EXPECT_EQ(destination.TriggerCount, source.TriggerCount);
    EXPECT_EQ(destination.GroundPosition, source.GroundPosition);
    EXPECT_EQ(destination.WCD, 9);
    EXPECT_TRUE(destination.CompensationGenerator);
    EXPECT_TRUE(destination.StartRequest);
    EXPECT_EQ(destination.VerticalParams, source.VerticalParams);
    EXPECT_EQ(destination.GroundPositionMove, (TDoubleArray{5, 6, 7}));

    TSettingsTarn s;
    // Plain assignment copies everything into the requested copy, move included. The two copy
    // steps then leave the shown copy's move empty, as a component that was never loaded starts
    // with it.
    s.RequestedSettings() = source;
    s.StartAcquisitionSettings();
    s.ShowAcquisitionSettings();
    EXPECT_EQ(s.ShownSettings().Range, source.Range);
    EXPECT_TRUE(s.ShownSettings().GroundPositionMove.empty());
}

} // namespace

std::string Repeated(const std::string &piece, int count) {
    // Puts count copies of piece end to end, so 29; three times gives 29;29;29; while zero or a
    // negative count gives an empty string.
    std::string text;
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}

// Each text is loaded at start-up and then imported into another component. A text that is not
// well-formed, goes deeper than the reader's limit or has another root gives the defaults. One
// that loads gives Transparency 100, with bad single values brought within the capabilities or
// back to their defaults.
TEST_F(SettingsTest, HostileSettingsTextsLoadFailOrAreBroughtWithinLimits) {
    const std::string transparency =
        "<VISUAL><SCREEN><TRANSPARENCY type=\"int\">100</TRANSPARENCY></SCREEN></VISUAL>";
    // The truncated case cuts valid 12 bytes short, which removes the closing SETTINGS tag and the
    // last character of the VISUAL close.
    const std::string valid = "<SETTINGS>" + transparency + "</SETTINGS>";
    // 500,000 empty S elements make 2,000,000 bytes that are wide but only one level deep, which
    // the reader takes.
    std::string siblings;
    for (int i = 0; i < 500000; ++i)
        siblings += "<S/>";
    // Each case names its outcome, the memory size and trigger level A expected after the load,
    // and the hold hot key, whose default {29, 57} applies wherever a case omits it.
    enum TOutcome { Loaded, Failed };
    struct TCase {
        const char *Name;
        std::string Text;
        // Nesting MaxElementDepth - 1 levels inside SETTINGS loads and MaxElementDepth does not,
        // so counting the root, the reader takes MaxElementDepth levels.
        TOutcome Outcome;
        // In the huge-numbers case, a memory size of 2147483647 comes back as 1048576, and a level
        // that overflows 32 bits leaves level A at 127. An item index of 2147483647 is ignored,
        // and an after-trigger of -2147483648 is brought within AfterTriggerMin and
        // AfterTriggerMax.
        int32_t MemorySize, TriggerLevelA;
        // 2 MB of digits give an empty hold key list. A list longer than KeyCodeCount, or codes
        // whose sum passes 32 bits, give the default back, while 300 keys are kept as they are.
        TKeyList Hold = {29, 57};
    } cases[] = {
        {"valid", valid, Loaded, 8192, 127},
        {"truncated", valid.substr(0, valid.size() - 12), Failed, 8192, 127},
        {"garbage", std::string("\x01\xFF<\x00>&&<<", 9) + std::string(5000, '\xC3'), Failed, 8192, 127},
        {"another root", "<CONFIG>" + transparency + "</CONFIG>", Failed, 8192, 127},
        {"hold hot key in 100,000 elements",
         "<SETTINGS><OPTIONS><HOTKEY_HOLD type=\"string\">" + Nested("K", 100000, "29;57;") +
             "</HOTKEY_HOLD></OPTIONS>" + transparency + "</SETTINGS>",
         Failed, 8192, 127},
        {"30,000 elements nobody reads",
         "<SETTINGS><UNREAD>" + Nested("N", 30000, "x") + "</UNREAD>" + transparency + "</SETTINGS>", Failed,
         8192, 127},
        {"nested to the limit",
         "<SETTINGS>" + Nested("N", TXMLSettings::MaxElementDepth - 1, "x") + transparency + "</SETTINGS>",
         Loaded, 8192, 127},
        {"one level past the limit",
         "<SETTINGS>" + Nested("N", TXMLSettings::MaxElementDepth, "x") + transparency + "</SETTINGS>",
         Failed, 8192, 127},
        {"huge numbers",
         "<SETTINGS>" + transparency +
             "<DEVICE><HORIZONTAL><MEMSIZE type=\"int\">2147483647</MEMSIZE></HORIZONTAL>"
             "<TRIGGER><LEVEL type=\"intarray\" length=\"3\"><ITEM index=\"0\">99999999999999999999</ITEM>"
             "<ITEM index=\"2147483647\">1</ITEM></LEVEL>"
             "<AFTERTRIGGER type=\"int\">-2147483648</AFTERTRIGGER></TRIGGER></DEVICE></SETTINGS>",
         Loaded, 1048576, 127},
        {"2 MB strings",
         "<SETTINGS><OPTIONS><HOTKEY_HOLD type=\"string\">" + std::string(2 << 20, '7') +
             "</HOTKEY_HOLD></OPTIONS><APPCONTAINER><PARMOD><S type=\"string\">" + std::string(2 << 20, 'x') +
             "</S></PARMOD></APPCONTAINER>" + transparency + "</SETTINGS>",
         Loaded,
         8192,
         127,
         {}},
        {"500,000 siblings", "<SETTINGS>" + siblings + transparency + "</SETTINGS>", Loaded, 8192, 127},
        // Bad hot keys go back to their defaults; the rest of the file loads.
        {"hot keys whose codes sum past 32 bits",
         "<SETTINGS><OPTIONS><HOTKEY_HOLD type=\"string\">2147483647;1;</HOTKEY_HOLD>"
         "<HOTKEY_ZOOM_IN type=\"string\">-2147483648;-1;</HOTKEY_ZOOM_IN></OPTIONS>" +
             transparency + "</SETTINGS>",
         Loaded, 8192, 127},
        {"hot key of more keys than there are key codes",
         "<SETTINGS><OPTIONS><HOTKEY_HOLD type=\"string\">" + Repeated("29;", KeyCodeCount + 1) +
             "</HOTKEY_HOLD></OPTIONS>" + transparency + "</SETTINGS>",
         Loaded, 8192, 127},
        {"hot key of 300 keys",
         "<SETTINGS><OPTIONS><HOTKEY_HOLD type=\"string\">" + Repeated("57;", 300) +
             "</HOTKEY_HOLD></OPTIONS>" + transparency + "</SETTINGS>",
         Loaded, 8192, 127, TKeyList(300, 57)},
        // Not well-formed: the whole file is refused.
        {"duplicate attribute",
         "<SETTINGS><VISUAL><SCREEN><TRANSPARENCY type=\"int\" type=\"bool\">100</TRANSPARENCY></SCREEN>"
         "</VISUAL><DEVICE><HORIZONTAL><MEMSIZE type=\"bool\" type=\"int\">4096</MEMSIZE></HORIZONTAL>"
         "</DEVICE></SETTINGS>",
         Failed, 8192, 127},
        {"two roots", valid + "<SETTINGS/>", Failed, 8192, 127},
        {"a character XML cannot hold",
         "<SETTINGS>" + transparency +
             "<OPTIONS><HOTKEY_HOLD type=\"string\">&#1;57;</HOTKEY_HOLD></OPTIONS>" + "</SETTINGS>",
         Failed, 8192, 127},
        {"bytes that are not UTF-8",
         "<SETTINGS>" + transparency + "<LAST type=\"string\">\xE9t\xE9</LAST></SETTINGS>", Failed, 8192,
         127},
    };
    // Every case must give an after-trigger value within the capabilities and keep the zoom-in hot
    // key at its default. Its exit save must also write a readable file of at most three times the
    // text plus 64 KB; for a 1 MB text that is 3 MB plus 64 KB.
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string file = WriteFile("settings.xml", c.Text);
        auto s = Demo(file);
        s->LoadSettingsFile();
        // Transparency tells loaded from refused: 100 comes from the file, and 255 is the default.
        EXPECT_EQ(s->Transparency, c.Outcome == Loaded ? 100 : 255);
        EXPECT_EQ(s->RequestedSettings().MemorySize, c.MemorySize);
        EXPECT_EQ(s->RequestedSettings().TriggerLevel[0], c.TriggerLevelA);
        EXPECT_EQ(dynamic_cast<THotkeyOption &>(*s->Options->GetOption(opHotkey_Hold)).Keys, c.Hold);
        EXPECT_EQ(dynamic_cast<THotkeyOption &>(*s->Options->GetOption(opHotkey_Zoom_In)).Keys,
                  (TKeyList{29, 78}));
        EXPECT_GE(s->RequestedSettings().AfterTrigger, s->AfterTriggerMin);
        EXPECT_LE(s->RequestedSettings().AfterTrigger, s->AfterTriggerMax);
        // The exit save rewrites the file readable and within a small multiple of what was read.
        ASSERT_TRUE(s->SaveSettingsFile());
        const size_t saved = fs::file_size(file);
        EXPECT_LE(saved, 3 * c.Text.size() + 64 * 1024);
        TXMLSettings again;
        EXPECT_TRUE(again.LoadFromFile(file));
        EXPECT_EQ(again.ReadInt("/visual/screen/transparency", 0), s->Transparency);
        THotkeyOption hold;
        hold.Keys = c.Hold;
        // The saved hold hot key is the text THotkeyOption gives for the expected list, so an
        // emptied list is saved as such.
        EXPECT_EQ(again.ReadString("/options/hotkey_hold", ""), hold.Text());

        // The same file through the settings import: refused with its message, or taken.
        auto imported = Demo(PathOf("other.xml"));
        imported->LoadSettingsFile();
        Messages.Log.clear();
        EXPECT_EQ(imported->ImportSettings(WriteFile("hostile.st", c.Text)), c.Outcome == Loaded);
        EXPECT_EQ(Messages.Log.size(), c.Outcome == Loaded ? 0u : 1u);
        EXPECT_EQ(imported->Transparency, c.Outcome == Loaded ? 100 : 255);
    }
}

} // namespace scope
