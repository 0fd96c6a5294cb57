#pragma once

#include <QString>
#include <cstdint>

class QLabel;

namespace gpc {

// Facts about the computer for the About box, from Linux's own sources.

// "%s %d.%d (Build %d: %s)": the kernel name and its release numbers, with the
// distribution's name where the service-pack text would stand; "%s %d.%d (Build %d)"
// without it.
QString osVersionText();
void GetOSVersionText(QLabel* label);

// The physical memory in kilobytes with thousands separators and " KB".
QString physicalMemoryText();
QString formatKilobytes(std::uint64_t kilobytes);
void GetPhysicalMemoryText(QLabel* label);

// "Serial No : 1A2B-3C4D" from the file-system id of the volume holding rootPath
// (0000-0000 when it cannot be read).
QString volumeSerialText(const QString& rootPath);
QString formatVolumeSerial(std::uint32_t serial);
void GetVolumeSerialText(const QString& rootPath, QLabel* label);

// The first IPv4 address the computer's own name resolves to, or empty.
QString GetLocalIPAddress();

} // namespace gpc
