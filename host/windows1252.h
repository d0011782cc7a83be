// Conversion between UTF-8 and Windows-1252, the code page of packages made for a Western
// Windows, done the same on every platform (never through the system's own tables).
#pragma once

#include <optional>
#include <string>

namespace host {

// Code points of the bytes 0x80 to 0x9F; the undefined ones map to the C1 control of the same
// value.
inline constexpr char32_t kWindows1252HighBlock[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

// None when the text is not valid UTF-8 or holds a character that Windows-1252 cannot represent.
std::optional<std::string> Utf8ToWindows1252(const std::string& utf8);

// Every byte converts. The five bytes that Windows-1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90,
// 0x9D) become U+0081 and so on, as Windows converts them, so they also convert back.
std::string Windows1252ToUtf8(const std::string& ansi);

}  // namespace host
