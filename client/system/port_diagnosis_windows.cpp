// Why a COM port could not be opened, on Windows: the port is opened once
// more, as the library opens it, and the system's reason is told.
#include "system/port_diagnosis.h"

#include <windows.h>

namespace trk7700::client {

using Reason = PortDiagnosis::Reason;

PortDiagnosis diagnosePort(int comNumber)
{
    PortDiagnosis d;
    d.comNumber = comNumber;
    d.com = d.port = "COM" + std::to_string(comNumber);
    if (comNumber <= 0) {
        d.reason = Reason::numberedFromOne;
        return d;
    }
    const std::string device = "\\\\.\\" + d.com;
    const HANDLE port =
        CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (port != INVALID_HANDLE_VALUE) {
        CloseHandle(port);
        d.reason = Reason::opensNow;
        return d;
    }
    switch (const DWORD code = GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: d.reason = Reason::missingOnWindows; break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: d.reason = Reason::inUse; break;
    default:
        d.reason = Reason::cannotOpen;
        d.error = "Windows error " + std::to_string(code);
        break;
    }
    return d;
}

}  // namespace trk7700::client
