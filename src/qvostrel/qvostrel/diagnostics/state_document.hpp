#pragma once
// The engine-state document: what the engine is doing, as JSON for the host. The full
// form is built on the worker from the running engine; the offline form from the
// session's shared status and log ring alone.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "qvostrel/logging.hpp"
#include "qvostrel/status.hpp"

namespace qvostrel {

struct WorkerContext;

inline constexpr const char* kStateSchema = "tolvane.engine_state.v1";

std::string build_engine_state_document(WorkerContext& context, bool redacted, std::optional<std::string_view> status,
                                        std::string_view safepoint, std::optional<std::string_view> fault);
std::string build_offline_state_document(SharedStatus& shared, LogRing& ring, std::string_view status,
                                         std::optional<std::string_view> fault);
// Cuts an oversized document in the documented steps (64 KiB, then 256 KiB).
void limit_state_document_size(nlohmann::json& document);
// The compact text with sorted keys; nullopt when it cannot be written.
std::optional<std::string> write_state_json(const nlohmann::json& document);

// The cached fault document (refreshed with `status` and the current log lines when
// asked), or the offline form when no fault is cached.
std::string build_state_capture_envelope(SharedStatus& shared, LogRing& ring, std::string_view status, bool refresh);

}  // namespace qvostrel
