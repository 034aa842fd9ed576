/*
 * Checks the simulated instrument through its own class and, in the SimLibrary tests, through the
 * exports of the loaded pellusb.so. Each fixture test starts from a reset instrument set to model
 * 1, whose link callback appends every reported link state to the shared Heard list, so a test can
 * compare the exact sequence of up and down reports. The other tests cover loading the
 * programmable logic, queued and flushed register writes, the write log, breaking the link by a
 * call countdown or by a link file, the calibration memory, and how the front end maps volts to
 * screen levels.
 */
#include "ConfigImageContent.h"
#include "SimCalibration.h"
#include "SimInstrument.h"

#include "PellUsbFunctions.h"

#include <cstdio>
#include <dlfcn.h>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

namespace pellsim {
namespace {

// The buffer is ConfigBufferSize(image) bytes long. The image bytes start at offset 1, and byte 0
// and any bytes after the image stay zero, so the buffer is laid out the way ConfigureFpga checks
// it.
std::vector<uint8_t> GoodBuffer(int image) {
    std::vector<uint8_t> b(pellex::ConfigBufferSize(image), 0);
    for (size_t j = 0; j < pellex::ConfigImageSize(image); ++j)
        b[j + 1] = pellex::ConfigImageByte(image, j);
    return b;
}

class SimTest : public ::testing::Test {
protected:
    // Heard is static and outlives each test, so it must be emptied here; the reset clears what an
    // earlier test left on the instrument.
    void SetUp() override {
        Sim.Reset();
        Sim.SetModel(1);
        Sim.SetCallback(&Record);
        Heard.clear();
    }
    // Static because the link callback is a plain function pointer taking only the link state, so
    // it cannot capture the fixture.
    static void Record(uint8_t up) { Heard.push_back(up); }
    static inline std::vector<uint8_t> Heard;
    TSimInstrument Sim;
};

TEST_F(SimTest, NoInstrumentWithoutAModel) {
    Sim.SetModel(-1);
    EXPECT_NE(Sim.InitDevice(), 0);
    Sim.SetModel(5);
    EXPECT_EQ(Sim.InitDevice(), 0);
    EXPECT_EQ(Sim.DeviceId(), 5);
}

TEST_F(SimTest, ConfigurationLoadIsCheckedAgainstTheModelsImage) {
    ASSERT_EQ(Sim.InitDevice(), 0);
    std::vector<uint8_t> b = GoodBuffer(1);
    EXPECT_EQ(Sim.ConfigureFpga(b.data(), static_cast<int32_t>(b.size())), 1);
    EXPECT_TRUE(Sim.Configured());
    // A buffer one byte short is refused even though its content is intact.
    EXPECT_EQ(Sim.ConfigureFpga(b.data(), static_cast<int32_t>(b.size()) - 1), 0);
    // Flipping one bit at offset 1000 leaves the size right but the content wrong, and the failed
    // load leaves the instrument unconfigured.
    b[1000] ^= 1;
    EXPECT_EQ(Sim.ConfigureFpga(b.data(), static_cast<int32_t>(b.size())), 0);
    EXPECT_FALSE(Sim.Configured());
    // Another model's image of the same size is refused.
    const std::vector<uint8_t> other = GoodBuffer(3);
    EXPECT_EQ(Sim.ConfigureFpga(other.data(), static_cast<int32_t>(other.size())), 0);
}

TEST_F(SimTest, QueuedWritesReachTheDeviceInCallOrderAtTheFlush) {
    Sim.SetLogging(true);
    ASSERT_EQ(Sim.InitDevice(), 0);
    Sim.QueueWrite(4, 1);
    Sim.QueueWrite(4, 2);
    EXPECT_TRUE(Sim.Log().empty());
    EXPECT_EQ(Sim.Register(4), 0);
    // Registers hold 16 bits, so 0x12345 is stored as 0x2345. This flushing write also carries the
    // two queued writes ahead of it, logged in call order.
    Sim.Write(5, 0x12345);
    ASSERT_EQ(Sim.Log().size(), 3u);
    EXPECT_EQ(Sim.Log()[0].Value, 1);
    EXPECT_EQ(Sim.Log()[1].Value, 2);
    EXPECT_FALSE(Sim.Log()[1].Flushing);
    EXPECT_TRUE(Sim.Log()[2].Flushing);
    EXPECT_EQ(Sim.Register(4), 2);
    EXPECT_EQ(Sim.Register(5), 0x2345);
}

// A running program writes registers without end: nothing of it is kept unless a test asks.
TEST_F(SimTest, RegisterWritesAreLoggedOnlyWhileATestAsks) {
    TSimInstrument fresh;
    fresh.SetModel(1);
    ASSERT_EQ(fresh.InitDevice(), 0);
    for (int i = 0; i < 1000; ++i) {
        fresh.QueueWrite(3, i);
        fresh.Write(4, i);
    }
    EXPECT_TRUE(fresh.Log().empty());
    EXPECT_EQ(fresh.Register(3), 999) << "the writes still reach the registers";
    EXPECT_EQ(fresh.Register(4), 999);

    fresh.SetLogging(true);
    fresh.Write(5, 1);
    // Reset empties the log but leaves logging on, so only the write after the reset is logged.
    fresh.Reset();
    fresh.SetModel(1);
    ASSERT_EQ(fresh.InitDevice(), 0);
    fresh.Write(5, 2);
    ASSERT_EQ(fresh.Log().size(), 1u) << "a reset empties the log and keeps it on";
    EXPECT_EQ(fresh.Log()[0].Value, 2);
    fresh.SetLogging(false);
    fresh.Write(5, 3);
    EXPECT_EQ(fresh.Log().size(), 1u);
}

// The same through the library's exports, as a program loads it.
TEST(SimLibrary, LoadedLibraryLogsNoWritesUntilAsked) {
    // Must be set before dlopen so the loaded library runs against its simulated instrument.
    setenv("PELLUSB_SIMULATE", "1", 1);
    void *handle = dlopen((std::string(PROGRAM_FOLDER) + "/pellusb.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    auto init = reinterpret_cast<TUSBInitDevice>(dlsym(handle, "USBInitDevice"));
    auto write = reinterpret_cast<TUSBSingleWrite>(dlsym(handle, "USBSingleWrite"));
    auto readLog = reinterpret_cast<int32_t (*)(int32_t *, int32_t)>(dlsym(handle, "sim_ReadRegisterLog"));
    auto logWrites = reinterpret_cast<void (*)(int32_t)>(dlsym(handle, "sim_LogRegisterWrites"));
    ASSERT_TRUE(init && write && readLog && logWrites);
    ASSERT_EQ(init(), 0);
    for (int i = 0; i < 100; ++i)
        write(4, i);
    // With null cells nothing is copied and only the log length comes back; the 100 earlier writes
    // were not logged.
    EXPECT_EQ(readLog(nullptr, 0), 0);
    logWrites(1);
    write(4, 0x1234);
    // Each log entry takes three cells: register, value and the flushing flag. One entry therefore
    // fits here.
    int32_t cells[3] = {};
    ASSERT_EQ(readLog(cells, 1), 1);
    EXPECT_EQ(cells[0], 4);
    EXPECT_EQ(cells[1], 0x1234);
    logWrites(0);
    dlclose(handle);
    unsetenv("PELLUSB_SIMULATE");
}

TEST_F(SimTest, BrokenLinkIsHeardInsideTheCallThatNoticesIt) {
    ASSERT_EQ(Sim.InitDevice(), 0);
    ASSERT_EQ(Heard, std::vector<uint8_t>{1});
    // With a countdown of 2, the first flushing write still reaches the device and the second is
    // where the link drops. The queued write 9 is lost with it, so register 3 keeps 7.
    Sim.BreakLinkAfter(2);
    Sim.QueueWrite(3, 7);
    Sim.Write(4, 8); // reaches the device
    EXPECT_EQ(Heard.size(), 1u);
    Sim.QueueWrite(3, 9);
    Sim.Write(4, 10); // breaks here: neither write arrives
    EXPECT_EQ(Heard, (std::vector<uint8_t>{1, 0}));
    EXPECT_EQ(Sim.Register(3), 7);
    EXPECT_EQ(Sim.Register(4), 8);
    // Memory reads also come back as 0 while the link is down.
    EXPECT_EQ(Sim.ReadMemory(300), 0);
    Sim.SetLinkUp(true);
    EXPECT_EQ(Sim.SingleRead(4), 8);
    // The callback fires only when the link state changes, so the read after the link comes back
    // adds a single 1.
    EXPECT_EQ(Heard, (std::vector<uint8_t>{1, 0, 1}));
}

// A file named by PELLUSB_LINK_FILE holds the link down while it exists, also for the status word.
TEST_F(SimTest, LinkFileHoldsTheLinkDownWhileItExists) {
    // The process id keeps parallel runs apart. Removing any old file first makes the test start
    // with the link up.
    const std::string file = std::string(TEST_OUTPUT_DIRECTORY) + "/linkfile_" + std::to_string(getpid());
    std::remove(file.c_str());
    setenv("PELLUSB_LINK_FILE", file.c_str(), 1);
    ASSERT_EQ(Sim.InitDevice(), 0);
    std::vector<uint8_t> b = GoodBuffer(1);
    ASSERT_EQ(Sim.ConfigureFpga(b.data(), static_cast<int32_t>(b.size())), 1);
    Sim.Write(4, 8);
    EXPECT_EQ(Sim.Ready(), 0x81);
    std::ofstream(file).put('x');
    Sim.QueueWrite(3, 9);
    Sim.Write(4, 10);
    EXPECT_EQ(Sim.Register(4), 8) << "no write arrives while the file exists";
    // Of the status word, only the low bit drops with the link: 0x81 becomes 0x80.
    EXPECT_EQ(Sim.Ready(), 0x80);
    EXPECT_EQ(Heard, (std::vector<uint8_t>{1, 0}));
    EXPECT_NE(Sim.InitDevice(), 0);
    std::remove(file.c_str());
    EXPECT_EQ(Sim.SingleRead(4), 8);
    EXPECT_EQ(Heard, (std::vector<uint8_t>{1, 0, 1}));
    EXPECT_EQ(Sim.InitDevice(), 0);
    unsetenv("PELLUSB_LINK_FILE");
}

// The file, unlike the in-process controls, outlives a reload of the library as the driver's reopen does it.
TEST(SimLibrary, LinkFileSurvivesAReloadOfTheLibrary) {
    const std::string file =
        std::string(TEST_OUTPUT_DIRECTORY) + "/linkfile_reload_" + std::to_string(getpid());
    std::ofstream(file).put('x');
    setenv("PELLUSB_LINK_FILE", file.c_str(), 1);
    setenv("PELLUSB_SIMULATE", "1", 1);
    const std::string library = std::string(PROGRAM_FOLDER) + "/pellusb.so";
    // The library is loaded twice, first with the file present, where init fails, and then with it
    // removed, where init succeeds. The state comes from the file, not from anything kept by the
    // earlier load.
    for (bool present : {true, false}) {
        if (!present)
            std::remove(file.c_str());
        void *handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        auto init = reinterpret_cast<TUSBInitDevice>(dlsym(handle, "USBInitDevice"));
        ASSERT_NE(init, nullptr);
        EXPECT_EQ(init() == 0, !present);
        dlclose(handle);
    }
    unsetenv("PELLUSB_LINK_FILE");
    unsetenv("PELLUSB_SIMULATE");
}

TEST_F(SimTest, MemoryHoldsAValidCalibrationUntilDamaged) {
    TRecord r{};
    Sim.CopyMemory(256, r.data(), CalibrationSize);
    // The record's checksum is stored big-endian in bytes 156 to 159, and the record is read from
    // memory address 256.
    const uint32_t stored = (r[156] << 24) | (r[157] << 16) | (r[158] << 8) | r[159];
    EXPECT_EQ(RecordChecksum(r), stored);
    Sim.DamageCalibration();
    Sim.CopyMemory(256, r.data(), CalibrationSize);
    EXPECT_NE(RecordChecksum(r), stored);
}

TEST(SimFrontEnd, ThirtyTwoLevelsPerDivisionAtTheCalibratedGains) {
    // Bits, calibrated gain of A (from the record's bases, factors 1.0), and mV per division.
    struct TCase {
        uint16_t Bits;
        uint16_t Gain;
        double Mv;
    } cases[] = {{0x21, 1836, 10},   {0x21, 3672, 20},   {0x01, 3672, 50},
                 {0x28, 1836, 100},  {0x28, 3672, 200},  {0x08, 3672, 500},
                 {0x38, 1836, 1000}, {0x38, 3672, 2000}, {0x18, 3672, 5000}};
    // One division must span 32 levels above ground and minus two divisions 64 levels below.
    // Subtracting the ground level removes the offset DAC. The same bits with the gain doubled
    // from 1836 to 3672 double the millivolts per division, for example 0x21 goes from 10 to 20.
    for (const TCase &c : cases) {
        TInputStage s;
        s.RangeBits = c.Bits;
        s.Gain = c.Gain;
        s.OffsetDac = 2000;
        const double ground = GroundLevel(0, s);
        EXPECT_NEAR(InputLevel(0, s, c.Mv / 1000.0) - ground, 32.0, 1e-9) << "bits " << c.Bits;
        EXPECT_NEAR(InputLevel(0, s, -2 * c.Mv / 1000.0) - ground, -64.0, 1e-9) << "bits " << c.Bits;
    }
}

TEST(SimFrontEnd, GroundFollowsTheOffsetDacThroughTheCalibrationPoints) {
    TInputStage s;
    s.RangeBits = 0x28; // 100 mV: group 0, no correction
    s.Gain = 1836;
    const uint16_t a0[7] = {1153, 1430, 1708, 1982, 2250, 2511, 2773};
    const int bp[7] = {31, 63, 95, 127, 159, 191, 223};
    // The seven DAC calibration points map to ground levels 31 through 223 in steps of 32.
    for (int i = 0; i < 7; ++i) {
        s.OffsetDac = a0[i];
        EXPECT_DOUBLE_EQ(GroundLevel(0, s), bp[i]);
    }
    // The midpoint 1845 lies halfway between 1708 and 1982 (137 of 274), so the ground level comes
    // out as 95 + 16 = 111 by linear interpolation.
    s.OffsetDac = (1708 + 1982) / 2;
    EXPECT_DOUBLE_EQ(GroundLevel(0, s), 95 + 32.0 * (1845 - 1708) / (1982 - 1708));
    // 10 mV carries the correction 103 on top of group 0.
    s.RangeBits = 0x21;
    s.OffsetDac = 1982 + 103;
    EXPECT_DOUBLE_EQ(GroundLevel(0, s), 127);
}

} // namespace
} // namespace pellsim
