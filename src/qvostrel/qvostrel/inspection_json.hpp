#pragma once
// The compact JSON documents of the game-folder and save-file inspections, and
// the copy of a document into the host's buffer.

#include <cstddef>
#include <cstdint>
#include <string>

#include "inspect/game_folder.hpp"
#include "inspect/save_file.hpp"

namespace qvostrel {

std::string game_inspection_json(const ostrel::inspect::GameInspection& inspection);
std::string save_inspection_json(const ostrel::inspect::SaveInspection& inspection);

// Copies `document` and its NUL into `out` when `out` is non-null and
// `capacity` non-zero: 1, or -2 (nothing written) when the capacity is below
// length + 1. A null buffer or a capacity of 0 discards the document and
// gives 1.
int32_t copy_document_to_buffer(const std::string& document, char* out, size_t capacity);

}  // namespace qvostrel
