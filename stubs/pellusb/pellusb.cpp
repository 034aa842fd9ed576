// The Pellan family's USB access library, standing in with a simulated instrument.
#include "PellUsbFunctions.h"
#include "SimControls.h"
#include "SimInstrument.h"
#include "SimLatency.h"

// C linkage and default visibility keep the exports under their plain names, so dlsym finds them
// even when the rest of the library is built with hidden visibility.
#define PELLUSB_EXPORT extern "C" __attribute__((visibility("default")))

using pellsim::Instrument;
using pellsim::Latency;

// Each call that reaches the device first waits the simulated control-transfer latency and then
// acts on the one shared instrument.
PELLUSB_EXPORT int32_t USBInitDevice(void) {
    Latency().WaitControl();
    return Instrument().InitDevice();
}
PELLUSB_EXPORT int32_t USBFlushBuffer(void) {
    Latency().WaitControl();
    return Instrument().Flush();
}
PELLUSB_EXPORT int32_t USBConfigureFPGA(const uint8_t *Buffer, int32_t Size) {
    // Bulk transfers wait according to their byte count rather than a fixed control delay.
    Latency().WaitBulk(Size);
    return Instrument().ConfigureFpga(Buffer, Size);
}
PELLUSB_EXPORT int32_t USBSingleRead(int32_t Register) {
    Latency().WaitControl();
    return Instrument().SingleRead(Register);
}
// Queued: it travels with the next flushing write.
PELLUSB_EXPORT void USBSingleWriteWithoutFlush(int32_t Register, int32_t Value) {
    // There is no latency wait here, because nothing crosses the link until the next flushing
    // write.
    Instrument().QueueWrite(Register, Value);
}
PELLUSB_EXPORT void USBSingleWrite(int32_t Register, int32_t Value) {
    Latency().WaitControl();
    Instrument().Write(Register, Value);
}
PELLUSB_EXPORT void USBFIFORead(int32_t Channel, void *Buffer, int32_t ByteCount) {
    Latency().WaitBulk(ByteCount);
    Instrument().FifoRead(Channel, Buffer, ByteCount);
}
// The instrument takes no FIFO data and its memory is written only at the factory.
PELLUSB_EXPORT int32_t USBFIFOWrite(void) {
    // These return 0 without touching the instrument, so they neither wait nor notice the link
    // state.
    return 0;
}
PELLUSB_EXPORT int32_t USBWriteToEEPROM(void) {
    return 0;
}
PELLUSB_EXPORT int32_t USBReadFromEEPROM(int32_t Address) {
    Latency().WaitControl();
    return Instrument().ReadMemory(Address);
}
PELLUSB_EXPORT int32_t USBGetDeviceID(void) {
    Latency().WaitControl();
    return Instrument().DeviceId();
}
PELLUSB_EXPORT void USBSetCallBackFunction(TLinkStateCallback Callback) {
    // The instrument keeps this function pointer and calls it whenever the link state it last
    // reported changes.
    Instrument().SetCallback(Callback);
}
PELLUSB_EXPORT int32_t DeviceReady(void) {
    Latency().WaitControl();
    return Instrument().Ready();
}
PELLUSB_EXPORT void GetDriverVersion(uint8_t *Buffer) {
    // A null buffer is ignored, and otherwise exactly two bytes are written.
    if (Buffer) {
        Buffer[0] = 2;
        Buffer[1] = 4;
    }
}

// The sim_ exports are test controls: none of them waits for latency or passes through the link.
PELLUSB_EXPORT void sim_Reset(void) {
    Instrument().Reset();
}
PELLUSB_EXPORT void sim_SetModel(int32_t Type) {
    Instrument().SetModel(Type);
}
PELLUSB_EXPORT void sim_SetLinkUp(int32_t Up) {
    Instrument().SetLinkUp(Up != 0);
}
PELLUSB_EXPORT void sim_BreakLinkAfter(int32_t Calls) {
    Instrument().BreakLinkAfter(Calls);
}
PELLUSB_EXPORT void sim_WriteMemory(int32_t Address, const uint8_t *Bytes, int32_t Count) {
    Instrument().WriteMemory(Address, Bytes, Count);
}
PELLUSB_EXPORT void sim_ReadMemory(int32_t Address, uint8_t *Bytes, int32_t Count) {
    Instrument().CopyMemory(Address, Bytes, Count);
}
PELLUSB_EXPORT void sim_DamageCalibration(void) {
    Instrument().DamageCalibration();
}
PELLUSB_EXPORT void sim_SetImageMismatch(int32_t On) {
    Instrument().SetImageMismatch(On != 0);
}
PELLUSB_EXPORT int32_t sim_IsConfigured(void) {
    return Instrument().Configured() ? 1 : 0;
}
// Copies at most MaxEntries entries, three cells each (register, value, and 1 if the write was
// flushing), so Cells must hold 3 × MaxEntries values. The full log length is returned either way,
// so a call with null Cells asks for the count.
PELLUSB_EXPORT int32_t sim_ReadRegisterLog(int32_t *Cells, int32_t MaxEntries) {
    const auto &log = Instrument().Log();
    for (int32_t i = 0; Cells && i < MaxEntries && i < static_cast<int32_t>(log.size()); ++i) {
        Cells[3 * i] = log[i].Register;
        Cells[3 * i + 1] = log[i].Value;
        Cells[3 * i + 2] = log[i].Flushing ? 1 : 0;
    }
    return static_cast<int32_t>(log.size());
}
PELLUSB_EXPORT void sim_LogRegisterWrites(int32_t On) {
    Instrument().SetLogging(On != 0);
}
PELLUSB_EXPORT void sim_ClearRegisterLog(void) {
    Instrument().ClearLog();
}
PELLUSB_EXPORT int32_t sim_GetRegister(int32_t Register) {
    return Instrument().Register(Register);
}
PELLUSB_EXPORT void sim_SetManualTime(int32_t On) {
    Instrument().SetManualTime(On != 0);
}
PELLUSB_EXPORT void sim_AdvanceTime(double Nanoseconds) {
    Instrument().AdvanceTime(Nanoseconds);
}
PELLUSB_EXPORT void sim_SetSignal(int32_t Channel, int32_t Shape, double FrequencyHz, double AmplitudeV,
                                  double OffsetV) {
    Instrument().SetSignal(
        Channel, pellsim::TSignal{static_cast<pellsim::TShape>(Shape), FrequencyHz, AmplitudeV, OffsetV});
}
PELLUSB_EXPORT void sim_SetSeed(uint32_t Seed) {
    Instrument().SetSeed(Seed);
}
PELLUSB_EXPORT void sim_SetSampleCount(int32_t Count) {
    Instrument().SetReportedCount(Count);
}
PELLUSB_EXPORT double sim_TriggerTime(void) {
    return Instrument().LastCapture().TriggerTime();
}
PELLUSB_EXPORT double sim_SampleInterval(void) {
    return Instrument().LastCapture().SampleInterval();
}
PELLUSB_EXPORT double sim_SampleTime(int32_t Index) {
    // A sample's time depends on the instrument's current virtual time as well as on the last
    // capture.
    return Instrument().LastCapture().SampleTime(Index, Instrument().Now());
}
PELLUSB_EXPORT double sim_InputLevel(int32_t Channel, double TimeNs) {
    return Instrument().InputLevelAt(Channel, TimeNs);
}
PELLUSB_EXPORT void sim_SetPhase(int32_t Phase) {
    // Only the low 12 bits are kept, so for example 0x1234 becomes 0x234.
    Instrument().SetFixedPhase(static_cast<uint16_t>(Phase & 0xFFF));
}
