// A host double for the module's tests: serves the callbacks from plain fields and records them.
#pragma once

#include "ModuleTypesTarn.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace parmod {

class TTestHost {
public:
    // The most recently constructed host is the one Callback serves; the destructor clears the
    // pointer only while it still names this object, so destroying an older host leaves a newer
    // one registered.
    TTestHost() { Current = this; }
    ~TTestHost() {
        if (Current == this)
            Current = nullptr;
    }
    // Copying is deleted because Current holds this object's address and the lock cannot be
    // copied.
    TTestHost(const TTestHost &) = delete;
    TTestHost &operator=(const TTestHost &) = delete;

    // As the program's host, one request at a time whatever thread calls: the computation calls back from
    // the acquisition thread while the window writes its settings from the GUI thread.
    static uint8_t Callback(int32_t moduleIndex, int32_t code, int32_t value, int32_t, intptr_t param1,
                            intptr_t param2, int32_t) {
        // With no live host, every request is answered 0, as if the host did not serve it.
        if (!Current)
            return 0;
        // The mutex is recursive, so a request that reaches Callback again on the same thread
        // while one is being served does not deadlock.
        std::lock_guard guard(Current->Lock);
        return Current->Serve(moduleIndex, code, value, param1, param2);
    }

    // Channel data in the order A, B, C, D; a data request hands out the vector's address, or 0
    // when the vector is empty.
    std::array<std::vector<uint8_t>, 4> Data;
    int32_t MemorySize = 0;
    int32_t FirstSample = 0;
    double SampleRate = 1000; // samples per millisecond
    std::array<int32_t, 2> ProbeRange{1000, 1000};
    std::array<int32_t, 2> Ground{0, 0};
    std::array<uint32_t, 4> Colours{0x111111, 0x222222, 0x333333, 0x444444};
    bool HasDataC = false, HasDataD = false;
    // Stored settings as texts, by key.
    std::map<std::string, std::string> Settings;
    // Every request code is recorded in arrival order, including codes that are answered 0.
    std::vector<int32_t> Calls;
    int32_t SwitchOffs = 0;
    int32_t LastModuleIndex = -1;

    // Fills a channel and sets the memory size to its length.
    void SetChannel(int32_t channel, std::vector<uint8_t> samples) {
        // The memory size follows whichever channel was filled last, even when the other channels
        // have other lengths.
        MemorySize = static_cast<int32_t>(samples.size());
        Data[channel] = std::move(samples);
    }

private:
    static uint8_t *Cell(intptr_t p) { return reinterpret_cast<uint8_t *>(p); }
    static std::string Text(intptr_t p) { return reinterpret_cast<const char *>(p); }
    // The address written into the cell stays valid only as long as the vector is not refilled or
    // reallocated.
    void Address(intptr_t cell, const std::vector<uint8_t> &v) {
        ModuleWriteAddress(Cell(cell), v.empty() ? 0 : reinterpret_cast<intptr_t>(v.data()));
    }

    // For settings, param1 holds the key text and param2 the value cell. For data, ground, memory
    // size, first sample, colour and has-data requests, the cell is param1; for probe range and
    // sample rate it is param2.
    uint8_t Serve(int32_t moduleIndex, int32_t code, int32_t, intptr_t param1, intptr_t param2) {
        Calls.push_back(code);
        LastModuleIndex = moduleIndex;
        switch (code) {
        case hcSwitchOff:
            ++SwitchOffs;
            return 1;
        case hcWriteInt:
            // Integers are stored as decimal text and booleans as "true" or "false", so tests can
            // set and inspect settings as plain strings.
            Settings[Text(param1)] = std::to_string(ModuleReadInt32(Cell(param2)));
            return 1;
        case hcWriteBool:
            Settings[Text(param1)] = ModuleReadBool(Cell(param2)) ? "true" : "false";
            return 1;
        case hcReadInt: {
            auto it = Settings.find(Text(param1));
            // A missing key answers 0 and leaves the cell untouched, which is how the reader keeps
            // its default.
            if (it == Settings.end())
                return 0;
            // std::stoi throws on text that does not begin with a number, so a test that stores
            // such text sees the exception come out of Callback.
            ModuleWriteInt32(Cell(param2), std::stoi(it->second));
            return 1;
        }
        case hcReadBool: {
            auto it = Settings.find(Text(param1));
            if (it == Settings.end())
                return 0;
            // Any text other than exactly "true" reads back as false.
            ModuleWriteBool(Cell(param2), it->second == "true");
            return 1;
        }
        case hcGetDataA:
        case hcGetDataB:
            // The slot is picked by the code's distance from hcGetDataA; C and D are offset by 2
            // from hcGetDataC.
            Address(param1, Data[code - hcGetDataA]);
            return 1;
        case hcGetDataC:
        case hcGetDataD:
            Address(param1, Data[2 + code - hcGetDataC]);
            return 1;
        case hcGetGroundA:
        case hcGetGroundB:
            ModuleWriteInt32(Cell(param1), Ground[code - hcGetGroundA]);
            return 1;
        case hcGetProbeRangeA:
        case hcGetProbeRangeB:
            ModuleWriteInt32(Cell(param2), ProbeRange[code - hcGetProbeRangeA]);
            return 1;
        case hcGetMemorySize:
            ModuleWriteInt32(Cell(param1), MemorySize);
            return 1;
        case hcGetFirstSample:
            ModuleWriteInt32(Cell(param1), FirstSample);
            return 1;
        case hcGetSampleRate:
        case hcGetSampleRateAlt:
            ModuleWriteDouble(Cell(param2), SampleRate);
            return 1;
        case hcGetColorA:
        case hcGetColorB:
        case hcGetColorC:
        case hcGetColorD:
            // Colours are kept unsigned and passed on as the same 32 bits in a signed integer.
            ModuleWriteInt32(Cell(param1), static_cast<int32_t>(Colours[code - hcGetColorA]));
            return 1;
        case hcHasDataC:
            ModuleWriteBool(Cell(param1), HasDataC);
            return 1;
        case hcHasDataD:
            ModuleWriteBool(Cell(param1), HasDataD);
            return 1;
        // Unknown codes answer 0 but are still recorded in Calls.
        default:
            return 0;
        }
    }

    std::recursive_mutex Lock;
    static inline TTestHost *Current = nullptr;
};

} // namespace parmod
