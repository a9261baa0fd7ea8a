// Archive triples without files: the first byte splits the input into index, names
// and data; every entry is looked up and read.
#include <cstddef>
#include <cstdint>

#include "format/archive_index.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const std::span<const uint8_t> in(data + 2, size - 2);
    const size_t hed_len = std::min<size_t>(size_t(data[0]) * 8, in.size());
    const size_t nam_len = std::min<size_t>(size_t(data[1]) * 8, in.size() - hed_len);
    const auto hed = in.first(hed_len);
    const auto nam = in.subspan(hed_len, nam_len);
    const auto mrg = in.subspan(hed_len + nam_len);
    const auto entries = ostrel::format::parse_archive_index(hed, nam.empty() ? std::nullopt : std::optional(nam));
    const auto index = ostrel::format::build_archive_name_index(entries);
    for (const auto& [key, row] : index) (void)ostrel::format::archive_name_key(entries.at(row).name);
    for (size_t row = 0; row <= entries.size(); ++row) (void)ostrel::format::read_archive_entry(entries, mrg, row);
    return 0;
}
