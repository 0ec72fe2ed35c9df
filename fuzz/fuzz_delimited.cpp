// libFuzzer target: any bytes, repaired as a text record's are, read as a table, whole or cut short; and the bytes as
// classification sees them, asked whether they read as a table.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/table/delimited.hpp"
#include "core/text/utf8_decode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = brevora::core::decode_utf8_lossy({reinterpret_cast<const char*>(data), size});
    const bool cut = size > 0 && (data[0] & 1) != 0;
    (void)brevora::core::table::delimiter_by_content({reinterpret_cast<const char*>(data), size}, cut);
    (void)brevora::core::table::delimited_table_content(text, {size > 1 && (data[1] & 1) ? '\t' : '\0', cut});
    return 0;
}
