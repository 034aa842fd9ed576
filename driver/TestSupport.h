// Test helpers: the simulated instrument's controls, a driver in the test process bound to it,
// and a tick counter and random source the tests move.
#pragma once

#include "PellexDriver.h"
#include "ScopeConstsPellX.h"
#include "SimControls.h"

#include <cstdlib>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace pellex::test {

// Builds a path under the compile-time PROGRAM_FOLDER. The simulator controls and every driver
// made in SetUp open the same file through this path.
inline std::string ProgramFile(const char *name) {
    return std::string(PROGRAM_FOLDER) + "/" + name;
}

// One entry of the simulator's register-write log: the register, the value, and Flushing, which is
// nonzero for a flushing write and zero for a queued one. The defaulted == lets tests compare
// whole logs with EXPECT_EQ.
struct TWrite {
    int32_t Register, Value, Flushing;
    bool operator==(const TWrite &) const = default;
};

// Lets gtest print a failing entry readably, with the value in hex: register 5, value 31, flushing
// prints as {5, 0x1f, write}.
inline std::ostream &operator<<(std::ostream &os, const TWrite &w) {
    return os << "{" << w.Register << ", 0x" << std::hex << w.Value << std::dec
              << (w.Flushing ? ", write}" : ", queue}");
}

// The simulated instrument's controls, bound from the same pellusb.so the driver loads.
struct TSim {
    // Stays null when the library could not be opened; SetUp asserts on it before anything else is
    // used.
    void *Handle = nullptr;
    Tsim_Reset Reset = nullptr;
    Tsim_SetModel SetModel = nullptr;
    Tsim_SetLinkUp SetLinkUp = nullptr;
    Tsim_BreakLinkAfter BreakLinkAfter = nullptr;
    Tsim_WriteMemory WriteMemory = nullptr;
    Tsim_ReadMemory ReadMemory = nullptr;
    Tsim_DamageCalibration DamageCalibration = nullptr;
    Tsim_SetImageMismatch SetImageMismatch = nullptr;
    Tsim_IsConfigured IsConfigured = nullptr;
    Tsim_ReadRegisterLog ReadRegisterLog = nullptr;
    Tsim_LogRegisterWrites LogRegisterWrites = nullptr;
    Tsim_ClearRegisterLog ClearRegisterLog = nullptr;
    Tsim_GetRegister GetRegister = nullptr;
    TUSBSingleRead SingleRead = nullptr;
    Tsim_SetManualTime SetManualTime = nullptr;
    Tsim_AdvanceTime AdvanceTime = nullptr;
    Tsim_SetSignal SetSignal = nullptr;
    Tsim_SetSeed SetSeed = nullptr;
    Tsim_SetPhase SetPhase = nullptr;
    Tsim_SetSampleCount SetSampleCount = nullptr;
    Tsim_TriggerTime TriggerTime = nullptr;
    Tsim_SampleInterval SampleInterval = nullptr;
    Tsim_SampleTime SampleTime = nullptr;
    Tsim_InputLevel InputLevel = nullptr;

    // Binds the controls once per process; the function-local static runs its lambda on first use
    // only. setenv with overwrite 0 keeps any latency the environment already sets. If dlopen
    // fails, it returns with every entry null. The bind lambda casts each dlsym result to its
    // slot's own pointer type, so a missing symbol leaves only that slot null. SingleRead is bound
    // to the library's USBSingleRead rather than a sim_ control.
    static TSim &Get() {
        static TSim sim = [] {
            TSim s;
            // The simulated transfers take no time here unless the environment asks for it.
            setenv("PELLUSB_LATENCY_US", "0", 0);
            s.Handle = dlopen(ProgramFile("pellusb.so").c_str(), RTLD_NOW);
            if (!s.Handle)
                return s;
            auto bind = [&](const char *name, auto &slot) {
                slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(s.Handle, name));
            };
            bind("sim_Reset", s.Reset);
            bind("sim_SetModel", s.SetModel);
            bind("sim_SetLinkUp", s.SetLinkUp);
            bind("sim_BreakLinkAfter", s.BreakLinkAfter);
            bind("sim_WriteMemory", s.WriteMemory);
            bind("sim_ReadMemory", s.ReadMemory);
            bind("sim_DamageCalibration", s.DamageCalibration);
            bind("sim_SetImageMismatch", s.SetImageMismatch);
            bind("sim_IsConfigured", s.IsConfigured);
            bind("sim_ReadRegisterLog", s.ReadRegisterLog);
            bind("sim_LogRegisterWrites", s.LogRegisterWrites);
            bind("sim_ClearRegisterLog", s.ClearRegisterLog);
            bind("sim_GetRegister", s.GetRegister);
            bind("USBSingleRead", s.SingleRead);
            bind("sim_SetManualTime", s.SetManualTime);
            bind("sim_AdvanceTime", s.AdvanceTime);
            bind("sim_SetSignal", s.SetSignal);
            bind("sim_SetSeed", s.SetSeed);
            bind("sim_SetPhase", s.SetPhase);
            bind("sim_SetSampleCount", s.SetSampleCount);
            bind("sim_TriggerTime", s.TriggerTime);
            bind("sim_SampleInterval", s.SampleInterval);
            bind("sim_SampleTime", s.SampleTime);
            bind("sim_InputLevel", s.InputLevel);
            // The driver tests read the register writes.
            if (s.LogRegisterWrites)
                s.LogRegisterWrites(1);
            return s;
        }();
        return sim;
    }

    // Uses a two-call protocol: a null buffer with count 0 returns the entry count, then the
    // second call fills three cells per entry. For example, n = 2 gives 6 cells, read back as
    // {cells[0..2]} and {cells[3..5]}.
    std::vector<TWrite> Log() const {
        const int32_t n = ReadRegisterLog(nullptr, 0);
        std::vector<int32_t> cells(3 * static_cast<size_t>(n));
        ReadRegisterLog(cells.data(), n);
        std::vector<TWrite> log;
        for (int32_t i = 0; i < n; ++i)
            log.push_back({cells[3 * i], cells[3 * i + 1], cells[3 * i + 2]});
        return log;
    }
};

// Tests move the driver's clock by assigning Now; it starts at 1000 and changes only when a test
// sets it.
class TTestTicks : public ITickSource {
public:
    uint32_t TickCount() override { return Now; }
    uint32_t Now = 1000;
};

// Answers from a script, each limited to its range; after the script, 0.
class TScriptedRandom : public IRandomSource {
public:
    void Seed(uint32_t) override {}
    // Folds each scripted value into [0, range), so negatives wrap: -1 with range 4 gives ((-1 %
    // 4) + 4) % 4 = 3. A range below 1 returns 0 without using up a script entry. Past the end of
    // the script, every answer is 0.
    int32_t Next(int32_t range) override {
        if (range < 1)
            return 0;
        const int32_t v = Index < Script.size() ? Script[Index++] : 0;
        return ((v % range) + range) % range;
    }
    std::vector<int32_t> Script;
    size_t Index = 0;
};

// A driver in the test process on the simulated instrument.
class DriverTest : public ::testing::Test {
public:
    // Each test starts on a reset simulator set to model 1. The assert stops the test with
    // dlerror's message if pellusb.so was not found.
    void SetUp() override {
        ASSERT_NE(Sim().Handle, nullptr) << dlerror();
        Sim().Reset();
        Sim().SetModel(1);
        MakeDriver(ProgramFile("pellusb.so"));
    }
    // Destroys the driver before resetting the simulator, so the next test's SetUp starts from a
    // fresh instrument.
    void TearDown() override {
        Driver.reset();
        Current = nullptr;
        Sim().Reset();
    }

    // The explicit reset destroys any old driver before the new one is built, so two drivers never
    // hold the library at once. Current must point to the new driver for Callback to reach it.
    // LinkByte is zeroed, and its address is handed to the driver as the link flag. Tests can pass
    // a different usbPath to load another library file.
    void MakeDriver(const std::string &usbPath) {
        Driver.reset();
        Driver = std::make_unique<TPellexDriver>(usbPath, &Callback, Ticks, Random);
        Current = Driver.get();
        LinkByte = 0;
        Call(dfSetLinkFlag, reinterpret_cast<intptr_t>(&LinkByte));
    }

    // Clears the register log after Initialize, so a test's log holds only the writes made after
    // start-up.
    int32_t Start(int32_t type) {
        Sim().SetModel(type);
        const int32_t r = Driver->Initialize(Desc.data());
        Sim().ClearRegisterLog();
        return r;
    }

    // Calls a device function; returns its Result cell (Result starts at -12345).
    int32_t Call(int32_t code, intptr_t value = 0, void *buffer = nullptr, uint8_t *ret = nullptr) {
        int32_t result = -12345;
        const uint8_t r = Driver->Function(code, buffer, value, &result);
        if (ret)
            *ret = r;
        return result;
    }

    // Polls, stepping virtual time, until the capture is complete; then reads it. Returns the read
    // result; count receives the Result cell.
    uint8_t Capture(std::vector<uint16_t> &buffer, int32_t &count, double stepNs, int maxPolls = 100000) {
        for (int i = 0; i < maxPolls; ++i) {
            uint8_t complete = 0;
            Call(dfPollStatus, 0, nullptr, &complete);
            if (complete)
                break;
            Sim().AdvanceTime(stepNs);
        }
        uint8_t read = 0;
        count = Call(dfReadRecord, 0, buffer.data(), &read);
        return read;
    }

    static TSim &Sim() { return TSim::Get(); }
    // The driver takes a plain function pointer, so this static routes the link state to whichever
    // driver Current names.
    static void Callback(uint8_t up) {
        if (Current)
            Current->LinkStateChanged(up);
    }

    // One per process and shared by all tests; MakeDriver sets it and TearDown clears it.
    static inline TPellexDriver *Current = nullptr;
    TTestTicks Ticks;
    TScriptedRandom Random;
    std::unique_ptr<TPellexDriver> Driver;
    uint8_t LinkByte = 0;
    // Zero-filled, ddSize bytes; Start passes it to Initialize as the description block.
    std::array<uint8_t, ddSize> Desc{};
};

} // namespace pellex::test
