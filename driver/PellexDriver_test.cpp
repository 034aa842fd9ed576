/*
 * Tests the driver's start-up and its device functions against a simulated instrument. Each test
 * builds or restarts the driver through the fixture (MakeDriver, Start or Initialize) and then
 * issues function codes through Call. It checks the answers, the description block Desc, the
 * Disabled flag, the LinkByte set by the link callback, and the simulator's log of register
 * writes. The simulator is reached through Sim() and outlives each case, so table-driven loops
 * reset it or restart the driver before every case. SCOPED_TRACE then names the case in any
 * failure.
 */
#include "TestSupport.h"

#include "Calibration.h"
#include "ModelTables.h"
#include "testkit/DamagedLibraries.h"

#include <filesystem>
#include <unistd.h>

#include <gmock/gmock.h>

namespace pellex::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Expected description for every case marked TDesc::Fallback, whatever type was requested (-1, 0,
// 1 and 6 in the table): a type-1 description built from the default calibration.
const TDescription Fallback = BuildDescription(1, TCalibration::Defaults());

// The simulated instrument's calibration record as the driver decodes it.
TCalibration SimCalibration() {
    // Decoding the simulator's memory with the driver's own decoder makes expectations follow
    // whatever a test wrote into the record, as ProbeSelectsTheCalibratedGainSet does.
    TCalibrationBytes bytes{};
    TSim::Get().ReadMemory(CalibrationAddress, bytes.data(), CalibrationRecordSize);
    return TCalibration::Decode(bytes);
}

TEST_F(DriverTest, StartUpResultsAndTheirDescriptions) {
    // Model: a description for the requested type. Fallback: the shared default above. Untouched:
    // the 0xAA fill survives, so the driver wrote nothing into Desc.
    enum class TDesc { Model, Fallback, Untouched };
    struct TCase {
        const char *Name;
        std::function<void(DriverTest &)> Arrange;
        int32_t Type;
        int32_t Result;
        TDesc Description;
        // Whether the driver refuses function calls after this start.
        bool Disabled;
    } cases[] = {
        {"calibrated", [](DriverTest &) {}, 3, irOk, TDesc::Model, false},
        {"damaged calibration", [](DriverTest &) { Sim().DamageCalibration(); }, 4, irCalibrationInvalid,
         TDesc::Model, false},
        {"no USB library", [](DriverTest &t) { t.MakeDriver(ProgramFile("nosuchlib.so")); }, 1,
         irNoUsbLibrary, TDesc::Fallback, true},
        {"library without the entry", [](DriverTest &t) { t.MakeDriver(ProgramFile("pellexdrv.so")); }, 1,
         irNoUsbEntry, TDesc::Untouched, false},
        {"library lacking other entries",
         [](DriverTest &t) { t.MakeDriver(std::string(TEST_OUTPUT_DIRECTORY) + "/partialusb.so"); }, 1,
         irNoUsbEntry, TDesc::Untouched, false},
        {"no instrument", [](DriverTest &) {}, -1, irDeviceNotFound, TDesc::Fallback, true},
        {"logic rejects the image", [](DriverTest &) { Sim().SetImageMismatch(1); }, 0, irFpgaFailed,
         TDesc::Fallback, true},
        {"unknown model", [](DriverTest &) {}, 6, irUnknownDeviceType, TDesc::Fallback, true},
        // A link that breaks while the calibration is read is a failed start, not a success.
        {"link breaks during start-up", [](DriverTest &) { Sim().BreakLinkAfter(100); }, 1, irDeviceNotFound,
         TDesc::Fallback, true},
        {"link breaks at the first register write", [](DriverTest &) { Sim().BreakLinkAfter(4 + 256); }, 1,
         irDeviceNotFound, TDesc::Fallback, true},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // The reset and the fresh driver on the working library come before Arrange, so cases that
        // call MakeDriver replace this driver with one on another library.
        Sim().Reset();
        MakeDriver(ProgramFile("pellusb.so"));
        c.Arrange(*this);
        // A recognisable fill separates bytes the driver wrote from bytes it left alone.
        Desc.fill(0xAA);
        EXPECT_EQ(Start(c.Type), c.Result);
        if (c.Description == TDesc::Model) {
            // Only irOk uses the instrument's calibration. For "damaged calibration" the expected
            // value is BuildDescription(4, Defaults()).
            const TDescription expected =
                BuildDescription(c.Type, c.Result == irOk ? SimCalibration() : TCalibration::Defaults());
            EXPECT_THAT(Desc, ElementsAreArray(expected));
        } else if (c.Description == TDesc::Fallback) {
            EXPECT_THAT(Desc, ElementsAreArray(Fallback));
        } else {
            EXPECT_THAT(Desc, ::testing::Each(0xAA));
        }
        EXPECT_EQ(Driver->Disabled(), c.Disabled);
        // A disabled (or never started) driver answers 1 and leaves Result alone.
        if (c.Result != irOk && c.Result != irCalibrationInvalid) {
            uint8_t ret = 0;
            EXPECT_EQ(Call(dfGetDeviceType, 0, nullptr, &ret), -12345);
            EXPECT_EQ(ret, 1);
        } else {
            // irCalibrationInvalid still leaves a working driver, which answers the requested
            // type.
            EXPECT_EQ(Call(dfGetDeviceType), c.Type);
        }
    }
}

// A USB library cut short or broken is one that does not load: no instrument, and nothing reaches the loader.
TEST_F(DriverTest, DamagedUsbLibraryIsNoUsbLibrary) {
    // The process id in the folder name keeps concurrent runs of the test binary from writing into
    // the same files.
    const std::string folder = std::string(TEST_OUTPUT_DIRECTORY) + "/damagedusb_" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    // Each damaged variant of the real library is written to disk and loaded by a newly made
    // driver.
    for (const scope::TDamagedLibrary &d : scope::DamagedCopies(ProgramFile("pellusb.so"))) {
        SCOPED_TRACE(d.Name);
        const std::string path = folder + "/" + d.Name + ".so";
        scope::WriteBytes(path, d.Bytes);
        MakeDriver(path);
        Desc.fill(0xAA);
        EXPECT_EQ(Start(1), irNoUsbLibrary);
        EXPECT_THAT(Desc, ElementsAreArray(Fallback));
        EXPECT_TRUE(Driver->Disabled());
    }
    // The loop uses EXPECT rather than ASSERT, so a failing case still reaches this cleanup.
    std::filesystem::remove_all(folder);
}

// Calls Initialize directly rather than Start, with model 5 set on the simulator beforehand.
TEST_F(DriverTest, CalibratedStartUpWritesTheFirstRegistersAndLoadsTheImage) {
    Sim().Reset();
    Sim().SetModel(5);
    EXPECT_EQ(Driver->Initialize(Desc.data()), irOk);
    EXPECT_TRUE(Sim().IsConfigured());
    // Start-up's register writes, in this exact order, to registers 3, 4, 7 and 14.
    EXPECT_THAT(Sim().Log(), ElementsAre(TWrite{3, 0x8000, 1}, TWrite{4, 0x7FF0, 1}, TWrite{7, 0x7FFF, 1},
                                         TWrite{14, 0xFFFF, 1}));
    EXPECT_EQ(Call(dfGetRecordLength), 8192);
    // The serial number is the calibration's Identification. The check below keeps it apart from
    // the 0 answered on an invalid calibration.
    EXPECT_EQ(Call(dfGetSerialNumber), static_cast<int32_t>(SimCalibration().Identification));
    EXPECT_NE(Call(dfGetSerialNumber), 0);
    // The calibrated gains reach the description.
    const TCalibration cal = SimCalibration();
    ASSERT_TRUE(cal.Valid);
    const auto gains = CalibratedGains(3, cal);
    // The description's A1 gain in range row 3 must equal the first calibrated gain for index 3.
    // The non-zero check rules out a match of two zeros.
    EXPECT_EQ(LeGetU16(Desc.data(), PellRangeRow(3) + rrGainA1), gains[0]);
    EXPECT_NE(gains[0], 0);
}

TEST_F(DriverTest, InvalidCalibrationAnswersSerialZero) {
    Sim().DamageCalibration();
    ASSERT_EQ(Start(1), irCalibrationInvalid);
    EXPECT_EQ(Call(dfGetSerialNumber), 0);
}

TEST_F(DriverTest, StartingAgainAfterAFailureSucceeds) {
    // Type -1 finds no instrument and disables the driver; the next start must clear that.
    ASSERT_EQ(Start(-1), irDeviceNotFound);
    EXPECT_TRUE(Driver->Disabled());
    ASSERT_EQ(Start(2), irOk);
    EXPECT_FALSE(Driver->Disabled());
    EXPECT_EQ(Call(dfGetDeviceType), 2);
    // And again over a running device: a fresh start with a clean record and state.
    ASSERT_EQ(Call(dfSetTimeBase, 100), 3);
    ASSERT_EQ(Start(2), irOk);
    EXPECT_EQ(Call(dfGetEtsFill), -1);
}

TEST_F(DriverTest, LinkByteLeftFromABreakIsClearedByTheReopenedDevice) {
    ASSERT_EQ(Start(1), irOk);
    // With the link down, any call that reaches the instrument sets LinkByte through the callback.
    // Only a later successful start clears it.
    Sim().SetLinkUp(0);
    Call(dfSetTriggerLevelA, 10);
    EXPECT_EQ(LinkByte, 1);
    Sim().SetLinkUp(1);
    EXPECT_EQ(Start(1), irOk);
    EXPECT_EQ(LinkByte, 0);
}

TEST_F(DriverTest, DeInitializeUnregistersTheCallbackAndIsSafeTwice) {
    ASSERT_EQ(Start(1), irOk);
    // The second DeInitialize must not fail, and must leave the driver answering as a
    // never-started one does.
    Driver->DeInitialize();
    Driver->DeInitialize();
    // The instrument notices a break, but no callback reaches the byte any more.
    Sim().SetLinkUp(0);
    // The read lets the instrument notice the break. LinkByte stays 0 because the callback is
    // gone.
    Sim().SingleRead(1);
    EXPECT_EQ(LinkByte, 0);
    uint8_t ret = 0;
    EXPECT_EQ(Call(dfGetDeviceType, 0, nullptr, &ret), -12345);
    EXPECT_EQ(ret, 1);
}

struct TFunctionCase {
    const char *Name;
    int32_t Code;
    int32_t Value;
    // The whole register log after the one call, in order. Any missing, extra or reordered write
    // fails the case.
    std::vector<TWrite> Writes;
    // The capture afterwards; an armed one must not be armed again by the next poll.
    TCaptureState State = TCaptureState::Idle;
};

// Written to register 1 before most setters' own writes. Shifts, dfWriteTimeBase, trigger modes,
// centred ranges and the probe cases go without it.
constexpr TWrite Stop{1, 0, 1};

// On a calibrated type-1 instrument straight after start-up (probe value 0 selects gain set 2).
const TFunctionCase FunctionCases[] = {
    {"primary source A", dfSetPrimarySourceA, 1, {Stop, {2, 0xC001, 1}}},
    {"primary source B, low byte", dfSetPrimarySourceB, 0x100, {Stop, {2, 0xC000, 1}}},
    {"primary source Ext", dfSetPrimarySourceExt, 1, {Stop, {2, 0xC004, 1}}},
    {"primary falling A", dfSetPrimaryLeadingA, 0, {Stop, {2, 0xC008, 1}}},
    {"primary leading B", dfSetPrimaryLeadingB, 1, {Stop, {2, 0xC000, 1}}},
    {"primary falling Ext", dfSetPrimaryLeadingExt, 0, {Stop, {2, 0xC020, 1}}},
    {"secondary source A", dfSetSecondarySourceA, 1, {Stop, {2, 0xD040, 1}}},
    {"secondary source Ext", dfSetSecondarySourceExt, 5, {Stop, {2, 0xD100, 1}}},
    {"secondary source B off", dfSetSecondarySourceB, 0, {Stop, {2, 0xC000, 1}}},
    {"secondary falling A", dfSetSecondaryLeadingA, 0, {Stop, {2, 0xC200, 1}}},
    {"secondary falling Ext", dfSetSecondaryLeadingExt, 0, {Stop, {2, 0xC800, 1}}},
    {"secondary on", dfSecondaryTriggerOn, 0, {Stop, {2, 0xD000, 1}}},
    {"secondary off", dfSecondaryTriggerOff, 0, {Stop, {2, 0xC000, 1}}},
    {"compensation generator", dfSetCompensationGenerator, 1, {Stop, {2, 0xE000, 1}}},
    {"bit 14 cleared", dfSetControlBit14, 0, {Stop, {2, 0x8000, 1}}},
    {"bit 15 cleared", dfSetControlBit15, 0, {Stop, {2, 0x4000, 1}}},
    {"primary length", dfSetPrimaryLength, 100, {Stop, {3, 0x8000 - 100, 1}}},
    {"primary length above the limit", dfSetPrimaryLength, 0x8001, {Stop, {3, 0x8000, 1}}},
    {"primary count", dfSetPrimaryCount, 5, {Stop, {4, 0x7FFB, 1}}},
    {"primary count -1", dfSetPrimaryCount, -1, {Stop, {4, 0x7FFF, 1}}},
    {"primary count 16 bits", dfSetPrimaryCount, 0x18000, {Stop, {4, 0x0000, 1}}},
    {"secondary length", dfSetSecondaryLength, 7, {Stop, {5, 0x7FF9, 1}}},
    {"secondary count", dfSetSecondaryCount, 3, {Stop, {6, 0x7FFD, 1}}},
    {"hold-off", dfSetHoldOff, 10, {Stop, {7, 0x7FF7, 1}}},
    {"hold-off 0 is limited", dfSetHoldOff, 0, {Stop, {7, 0x8000, 1}}},
    {"gain A", dfSetGainA, 1234, {Stop, {8, 1234, 1}}},
    {"shift A (no stop)", dfSetShiftA, 1976, {{9, 1976, 1}}},
    {"trigger level A", dfSetTriggerLevelA, 128, {Stop, {10, 128, 1}}},
    {"gain B", dfSetGainB, 4321, {Stop, {11, 4321, 1}}},
    {"shift B (no stop)", dfSetShiftB, 1859, {{12, 1859, 1}}},
    {"trigger level B", dfSetTriggerLevelB, 77, {Stop, {13, 77, 1}}},
    {"after trigger", dfSetAfterTrigger, 1024, {Stop, {14, 0x75D3, 1}}},
    {"after trigger 16 bits", dfSetAfterTrigger, 0x10001, {Stop, {14, 0x7FFF, 1}}},
    {"range A 100 mV", dfSetRangeA, 100, {Stop, {15, 0x0028, 1}, {8, 1836, 1}}},
    {"range B 20 mV", dfSetRangeB, 20, {Stop, {15, 0x2100, 1}, {11, 3600, 1}}},
    {"range A unknown key", dfSetRangeA, 300, {Stop, {15, 0x0018, 1}, {8, 3672, 1}}},
    {"AC A", dfSetDCA, 0, {Stop, {15, 0x0002, 1}}},
    {"AC B", dfSetDCB, 0, {Stop, {15, 0x0200, 1}}},
    {"DC A", dfSetDCA, 1, {Stop, {15, 0x0000, 1}}},
    {"input bit 15", dfSetInputBit15, 1, {Stop, {15, 0x8000, 1}}},
    {"ground A (no register)", dfSetGroundA, 1, {Stop}},
    {"time base 1 us", dfSetTimeBase, 1000, {Stop, {1, 0x0000, 1}}},
    {"time base 10 ns", dfSetTimeBase, 10, {Stop, {1, 0x0C00, 1}}},
    {"time base 200 ns", dfSetTimeBase, 200, {Stop, {1, 0x0800, 1}}},
    {"time base 100 ms", dfSetTimeBase, 100000000, {Stop, {1, 31, 1}}},
    {"write time base", dfWriteTimeBase, 0, {{1, 0x0000, 1}}},
    {"arm", dfArm, 0, {Stop, {1, 0x0000, 0}, {1, 0x1000, 0}, {1, 0xF000, 1}}, TCaptureState::Armed},
    {"finish while idle", dfFinish, 0, {}},
    {"trigger mode none",
     dfSetTriggerModeNone,
     0,
     {{14, 0xFFFF, 1}, {4, 0x8000, 0}, {6, 0x8000, 0}, {3, 0x8000, 0}, {5, 0x8000, 1}}},
    {"trigger mode normal",
     dfSetTriggerModeNormal,
     0,
     {{14, 0xFFFF, 1}, {4, 0x7FF0, 0}, {6, 0x8000, 0}, {3, 0x8000, 0}, {5, 0x8000, 1}}},
    {"trigger mode auto",
     dfSetTriggerModeAuto,
     0,
     {{4, 0x7FF0, 0}, {6, 0x8000, 0}, {3, 0x8000, 0}, {5, 0x8000, 1}}},
    {"centred range A", dfSetRangeCenteredA, 100, {{15, 0x0028, 1}, {8, 1836, 1}, {9, 1982, 1}}},
    {"centred range B 2 V", dfSetRangeCenteredB, 2000, {{15, 0x3800, 1}, {11, 3600, 1}, {12, 2001, 1}}},
    {"centred range unknown key keeps the DAC",
     dfSetRangeCenteredA,
     300,
     {{15, 0x0018, 1}, {8, 3672, 1}, {9, 0, 1}}},
    {"probe A 1:1 selects gain set 1", dfSetProbeModeA, 1, {{15, 0x0018, 1}, {8, 3672, 1}}},
    {"reserved 40", dfReserved40, 0, {Stop}},
    {"reserved 43", dfReserved43, 0, {Stop}},
    {"reserved 46", dfReserved46, 0, {Stop}},
    {"no case 0", 0, 5, {}},
    {"no case 61", 61, 5, {}},
    {"memory size has no case here", dfSetMemorySize, 4096, {}},
    {"above the table", 90, 5, {}},
    {"enumeration is not served", dfEnumerateDevices, 0, {}},
    {"only the low byte of the code", 256 + dfSetTriggerLevelA, 9, {Stop, {10, 9, 1}}},
};

// Each case restarts the driver, and its exact log comparison relies on no start-up writes being
// left in the log.
TEST_F(DriverTest, RegisterWritesOfEachDeviceFunction) {
    for (const TFunctionCase &c : FunctionCases) {
        SCOPED_TRACE(c.Name);
        ASSERT_EQ(Start(1), irOk);
        Call(c.Code, c.Value);
        EXPECT_THAT(Sim().Log(), ElementsAreArray(c.Writes));
        // No case breaks the link, so a set byte means a write failed.
        EXPECT_EQ(LinkByte, 0);
        EXPECT_EQ(Driver->State().State, c.State);
        // Only the arm case expects Armed, with status 3. The poll after it must not repeat the
        // arming writes.
        if (c.State == TCaptureState::Armed) {
            EXPECT_EQ(Driver->State().Status, 3);
            // The poll only reads the status (the simulated signal may already have triggered).
            Sim().ClearRegisterLog();
            Call(dfPollStatus);
            EXPECT_THAT(Sim().Log(), ElementsAre()) << "the poll armed a second time";
            EXPECT_NE(Driver->State().State, TCaptureState::Idle);
        }
    }
}

TEST_F(DriverTest, PollOfAnIdleDeviceArmsIt) {
    ASSERT_EQ(Start(1), irOk);
    ASSERT_EQ(Driver->State().State, TCaptureState::Idle);
    Call(dfPollStatus);
    // The same three arming writes as dfArm, without the preceding stop.
    EXPECT_THAT(Sim().Log(), ElementsAre(TWrite{1, 0x0000, 0}, TWrite{1, 0x1000, 0}, TWrite{1, 0xF000, 1}));
    // Armed, or already triggered by the simulated signal seen in the same poll.
    EXPECT_NE(Driver->State().State, TCaptureState::Idle);
}

// Six trigger-word setters in a row must each keep the bits set by the others in register 2.
TEST_F(DriverTest, TriggerControlWordKeepsEveryBit) {
    ASSERT_EQ(Start(1), irOk);
    Call(dfSetPrimarySourceA, 1);
    Call(dfSetPrimaryLeadingB, 0);
    Call(dfSetSecondarySourceB, 1);
    Call(dfSetSecondaryLeadingA, 0);
    Call(dfSetCompensationGenerator, 1);
    Call(dfSetControlBit15, 0);
    // Each term is one call's bit, as FunctionCases shows: 0x0001 from source A, 0x0010 from
    // falling B, 0x1000|0x0080 from secondary source B, 0x0200 from secondary falling A, 0x2000
    // from the compensation generator. 0x4000 is what is left of 0xC000 once bit 15 is cleared.
    EXPECT_EQ(Sim().GetRegister(2), 0x4000 | 0x2000 | 0x1000 | 0x0200 | 0x0080 | 0x0010 | 0x0001);
    // Bit 12 follows the secondary sources: off with the last of them.
    Call(dfSetSecondarySourceA, 1);
    Call(dfSetSecondarySourceB, 0);
    // Bit 12 stays on while secondary source A is still on, though B was turned off.
    EXPECT_EQ(Sim().GetRegister(2) & 0x1000, 0x1000);
    Call(dfSetSecondarySourceA, 0);
    // 0x11C0 covers bit 12 and the secondary source bits of A (0x0040), B (0x0080) and Ext
    // (0x0100).
    EXPECT_EQ(Sim().GetRegister(2) & 0x11C0, 0);
    EXPECT_EQ(Sim().GetRegister(2), 0x4000 | 0x2000 | 0x0200 | 0x0010 | 0x0001);
}

TEST_F(DriverTest, ResultsOfTheFunctionsThatAnswer) {
    ASSERT_EQ(Start(3), irOk);
    // A fast time base answers 3 and starts ETS tracking (phase and fill 0). 1000 answers 2, and
    // both then read -1.
    EXPECT_EQ(Call(dfSetTimeBase, 50), 3);
    EXPECT_EQ(Call(dfGetEtsPhase), 0);
    EXPECT_EQ(Call(dfGetEtsFill), 0);
    EXPECT_EQ(Call(dfSetTimeBase, 1000), 2);
    EXPECT_EQ(Call(dfGetEtsPhase), -1);
    EXPECT_EQ(Call(dfGetEtsFill), -1);
    EXPECT_EQ(Call(dfGetDeviceType), 3);
    // 143..250 is the starting phase window, which the equivalent-time capture tests also expect.
    EXPECT_EQ(Call(dfGetPhaseMax), 250);
    EXPECT_EQ(Call(dfGetPhaseMin), 143);
    EXPECT_EQ(Call(dfGetRecordLength), 8192);
    EXPECT_EQ(Call(dfGetReadyStatus), 1); // the instrument's 0x81, masked
    uint8_t version[2] = {0, 0};
    // Each version call writes two bytes into the buffer, major first.
    Call(dfGetLibraryVersion, 0, version);
    EXPECT_EQ(version[0], 1);
    EXPECT_EQ(version[1], 9);
    Call(dfGetDriverVersion, 0, version);
    EXPECT_EQ(version[0], 2);
    EXPECT_EQ(version[1], 4);
}

TEST_F(DriverTest, ShiftRangeAndPositionOnTheDefaultCalibration) {
    // With a damaged record the driver works from the default calibration, as the
    // irCalibrationInvalid start confirms.
    Sim().DamageCalibration();
    ASSERT_EQ(Start(1), irCalibrationInvalid);
    Call(dfSetRangeA, 100);
    Call(dfSetRangeB, 100);
    // At 100 mV, position 127 maps to DAC 1976 on A and 1859 on B. dfSetShiftA/B answer the
    // position of the DAC given, so 1589 on B is position 95.
    EXPECT_EQ(Call(dfPositionToShiftA, 127), 1976);
    EXPECT_EQ(Call(dfPositionToShiftB, 127), 1859);
    EXPECT_EQ(Call(dfSetShiftA, 1976), 127);
    EXPECT_EQ(Call(dfSetShiftB, 1589), 95);
    // Asking for a position does not move the stored ground.
    EXPECT_EQ(Call(dfPositionToShiftA, 31), 1147);
    // Re-selecting 100 mV answers 1976, the stored ground, not the 1147 computed for position 31.
    EXPECT_EQ(Call(dfSetRangeA, 100), 1976);
    // A new range answers the DAC that keeps the ground where it is, without writing it.
    Sim().ClearRegisterLog();
    // Moving A to 10 mV answers 1976 + 101 = 2077. The log holds the stop, the input word and the
    // gain, but no write to shift register 9.
    EXPECT_EQ(Call(dfSetRangeA, 10), 1976 + 101);
    EXPECT_THAT(Sim().Log(), ElementsAre(Stop, TWrite{15, 0x2821, 1}, TWrite{8, 1818, 1}));
    EXPECT_EQ(Call(dfSetRangeA, 20), 2065 + 50);
    // Without calibration the default gains apply whatever the probe.
    Call(dfSetProbeModeA, 1);
    // Without valid calibration, probe value 1 writes default gain 3636 rather than a calibrated
    // set.
    EXPECT_EQ(Sim().GetRegister(8), 3636);
}

TEST_F(DriverTest, ProbeSelectsTheCalibratedGainSet) {
    // The instrument's own factors are all 1, so both gain sets would be equal: a record whose
    // decade-0 factors of the other probe values are 1.2 (A) and 0.8 (B) tells them apart.
    TCalibrationBytes record{};
    Sim().ReadMemory(CalibrationAddress, record.data(), CalibrationRecordSize);
    // Byte offsets of the factors for probe values 4 and 5: 21 and 23.
    const int f4 = 13 + 2 * 4, f5 = 13 + 2 * 5;
    record[f4] = record[f4 + 1] = 0xFF;
    record[f5] = record[f5 + 1] = 0x00;
    // The checksum is recomputed after the edit so the driver still accepts the record, which the
    // irOk start below requires.
    const uint32_t sum = CalibrationChecksum(record);
    // Stored most significant byte first: i = 0 takes bits 24..31 into byte 156.
    for (int i = 0; i < 4; ++i)
        record[156 + i] = static_cast<uint8_t>(sum >> (24 - 8 * i));
    Sim().WriteMemory(CalibrationAddress, record.data(), CalibrationRecordSize);
    ASSERT_EQ(Start(1), irOk);
    // gains[0] and gains[1] are A's sets for probe 1 and for other values; gains[2] and gains[3]
    // are B's. The asserts make the checks below tell the sets apart.
    const auto gains = CalibratedGains(0, SimCalibration());
    ASSERT_NE(gains[0], gains[1]);
    ASSERT_NE(gains[2], gains[3]);
    Call(dfSetRangeA, 10);
    // Probe 0, the default after start, selects gains[1], as does probe 2 below.
    EXPECT_EQ(Sim().GetRegister(8), gains[1]);
    Call(dfSetProbeModeA, 1);
    EXPECT_EQ(Sim().GetRegister(8), gains[0]);
    Call(dfSetProbeModeA, 2);
    EXPECT_EQ(Sim().GetRegister(8), gains[1]);
    // Only the low byte of the value counts: 257 is probe value 1.
    Call(dfSetProbeModeA, 257);
    EXPECT_EQ(Sim().GetRegister(8), gains[0]);
    Call(dfSetRangeB, 10);
    EXPECT_EQ(Sim().GetRegister(11), gains[3]);
    Call(dfSetProbeModeB, 1);
    EXPECT_EQ(Sim().GetRegister(11), gains[2]);
}

TEST_F(DriverTest, BrokenLinkStopsTheWriteSequence) {
    ASSERT_EQ(Start(1), irOk);
    // The stop goes through, the input register write breaks: no gain write, no answer.
    Sim().BreakLinkAfter(2);
    EXPECT_EQ(Call(dfSetRangeA, 100), -12345);
    EXPECT_EQ(LinkByte, 1);
    EXPECT_THAT(Sim().Log(), ElementsAre(Stop));

    Sim().SetLinkUp(1);
    ASSERT_EQ(Start(1), irOk);
    EXPECT_EQ(LinkByte, 0);
    // With a count of 1 not even the first write of the trigger-mode sequence lands, so the log
    // stays empty.
    Sim().BreakLinkAfter(1);
    Call(dfSetTriggerModeNormal);
    EXPECT_EQ(LinkByte, 1);
    EXPECT_THAT(Sim().Log(), ::testing::IsEmpty());
}

TEST_F(DriverTest, DisabledDriverChangesNothing) {
    // An unknown model disables the driver. Each listed code then answers nothing, sets the return
    // byte to 1 and writes no register.
    ASSERT_EQ(Start(6), irUnknownDeviceType);
    for (int32_t code :
         {dfSetTimeBase, dfSetTriggerLevelA, dfArm, dfPollStatus, dfReadRecord, dfGetDeviceType}) {
        uint8_t ret = 0;
        EXPECT_EQ(Call(code, 5, nullptr, &ret), -12345) << "code " << code;
        EXPECT_EQ(ret, 1) << "code " << code;
    }
    EXPECT_THAT(Sim().Log(), ::testing::IsEmpty());
}

} // namespace
} // namespace pellex::test
