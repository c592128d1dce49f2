// UTF-16 to UTF-8, one code unit at a time, for playlists saved as UTF-16 (Windows PowerShell 5.1's
// ">" and Out-File, Notepad's "UTF-16").
#pragma once

#include <cstdint>
#include <string>

namespace driver {

class Utf16Decoder {
public:
    // Appends the UTF-8 bytes of what unit completes: nothing for a high surrogate, which waits
    // for its low half; U+FFFD (EF BF BD) for a surrogate without its other half, followed by the
    // character of unit itself when that is not the missing half.
    void take(std::uint16_t unit, std::string& out);
    // The code units have ended. A high surrogate still waiting becomes U+FFFD, and so does a
    // last byte that makes no whole code unit (oddByte).
    void finish(bool oddByte, std::string& out);

private:
    std::uint16_t pendingHigh = 0;  // a high surrogate waiting for its low half; 0 for none
};

}  // namespace driver
