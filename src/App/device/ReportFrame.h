#pragma once

#include <QByteArray>

#include <algorithm>
#include <array>
#include <cstring>

// One device report as a zero-filled 32-byte frame: replies shorter than a HID
// report (BLE notifications come in any length) are never read past their end.
class ReportFrame
{
public:
    static constexpr int Size = 32;

    ReportFrame(const unsigned char* data, int length) : m_length(data ? std::max(length, 0) : 0)
    {
        if (m_length > 0)
            std::memcpy(m_bytes.data(), data, static_cast<size_t>(std::min(m_length, Size)));
    }

    // The byte at i, 0 beyond the report.
    unsigned char operator[](int i) const { return i >= 0 && i < Size ? m_bytes[static_cast<size_t>(i)] : 0; }
    const unsigned char* data() const { return m_bytes.data(); }
    // The length the device sent.
    int length() const { return m_length; }
    // The bytes the device sent, at most 32, as hexadecimal text.
    QByteArray hex() const
    {
        return QByteArray(reinterpret_cast<const char*>(m_bytes.data()), std::min(m_length, Size)).toHex();
    }

private:
    std::array<unsigned char, Size> m_bytes{};
    int m_length;
};
