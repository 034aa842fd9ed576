/*
 * Loads a USB library by path, binds its fourteen entry points into a function table, and wraps
 * the calls the driver makes: flushing and queued register writes, register reads, memory reads
 * and FIFO reads. Each call but Queue reports whether the link survived it, through LinkBroken.
 * Load always frees the current library first. Free either drops a borrowed table or unregisters
 * the callback and closes the owned handle, so Handle and F are both empty after it.
 */
#include "UsbPort.h"

#include "LibraryImage.h"

#include <dlfcn.h>

namespace pellex {

namespace {

// The slot is written even when the symbol is missing, so a failed bind leaves it null.
template <typename T> bool BindOne(void *handle, const char *name, T &slot) {
    slot = reinterpret_cast<T>(dlsym(handle, name));
    return slot != nullptr;
}

} // namespace

TUsbPort::TBindResult TUsbPort::Load(const std::string &path) {
    // Freeing first means any failed load leaves the port with no handle and an empty table,
    // rather than the previous library.
    Free();
    // A file cut short would crash the loader; it is a library that does not load.
    if (libraryimage::CheckImageFile(path) != libraryimage::TImageCheck::Complete)
        return TBindResult::NoLibrary;
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return TBindResult::NoLibrary;
    TUsbFunctions f;
    // Every function the driver calls must be there: none is ever called through a null entry.
    bool all = true;
    all &= BindOne(handle, "USBInitDevice", f.InitDevice);
    all &= BindOne(handle, "USBFlushBuffer", f.FlushBuffer);
    all &= BindOne(handle, "USBConfigureFPGA", f.ConfigureFPGA);
    all &= BindOne(handle, "USBSingleRead", f.SingleRead);
    all &= BindOne(handle, "USBSingleWriteWithoutFlush", f.SingleWriteWithoutFlush);
    all &= BindOne(handle, "USBSingleWrite", f.SingleWrite);
    all &= BindOne(handle, "USBFIFORead", f.FIFORead);
    all &= BindOne(handle, "USBFIFOWrite", f.FIFOWrite);
    all &= BindOne(handle, "USBWriteToEEPROM", f.WriteToEEPROM);
    all &= BindOne(handle, "USBReadFromEEPROM", f.ReadFromEEPROM);
    all &= BindOne(handle, "USBGetDeviceID", f.GetDeviceID);
    all &= BindOne(handle, "USBSetCallBackFunction", f.SetCallBackFunction);
    all &= BindOne(handle, "DeviceReady", f.DeviceReady);
    all &= BindOne(handle, "GetDriverVersion", f.GetDriverVersion);
    // On a missing entry, the handle is closed and the local table is dropped; Handle and F stay
    // as Free left them.
    if (!all) {
        dlclose(handle);
        return TBindResult::MissingEntry;
    }
    Handle = handle;
    F = f;
    return TBindResult::Ok;
}

void TUsbPort::Free() {
    // A borrowed table is not owned, so it is only cleared; nothing is closed or unregistered.
    if (Borrowed) {
        Borrowed = false;
        F = TUsbFunctions{};
        return;
    }
    if (!Handle)
        return;
    // The callback is unregistered while the library is still loaded, before dlclose removes its
    // code.
    F.SetCallBackFunction(nullptr);
    dlclose(Handle);
    Handle = nullptr;
    F = TUsbFunctions{};
}

// Only the low 16 bits are sent: 0x12345 goes out as 0x2345. The result is the link state after
// the write.
bool TUsbPort::Write(int32_t reg, int32_t value) {
    F.SingleWrite(reg, value & 0xFFFF);
    return !LinkBroken();
}

void TUsbPort::Queue(int32_t reg, int32_t value) {
    F.SingleWriteWithoutFlush(reg, value & 0xFFFF);
}

// The value is returned even when the link broke; callers must check ok before using it.
uint16_t TUsbPort::Read(int32_t reg, bool &ok) {
    const uint16_t value = static_cast<uint16_t>(F.SingleRead(reg));
    ok = !LinkBroken();
    return value;
}

uint8_t TUsbPort::ReadMemory(int32_t address, bool &ok) {
    const uint8_t value = static_cast<uint8_t>(F.ReadFromEEPROM(address));
    ok = !LinkBroken();
    return value;
}

bool TUsbPort::ReadFifo(void *buffer, int32_t byteCount) {
    // Reads byteCount bytes into buffer; a false return means the link broke during the transfer.
    F.FIFORead(7, buffer, byteCount);
    return !LinkBroken();
}

} // namespace pellex
